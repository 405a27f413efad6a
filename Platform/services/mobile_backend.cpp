/*
 * Implements the mobile-backend client without a network. Every call is recorded in the service
 * log, while logins, saves and queries are answered from state held in MobileBackend under one
 * mutex and set up through the environment setters. BackendUser and PushInstallation keep their
 * own fields under their own mutex. On save they snapshot those fields and call back into the
 * backend through a weak pointer, so a save after the backend is destroyed returns the "client is
 * closed" error. Logins and installation queries build their results inside a task handed to
 * deliver(). Saved users and installations land in maps that later logins, queries and the test
 * accessors read.
 */
#include "Platform/services/mobile_backend.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/base/dispatch.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/system_text.h"
#include "Platform/services/service_log.h"

namespace platform {

namespace {

struct Globals {
  std::mutex mutex;
  std::shared_ptr<MobileBackend> instance;
};
Globals& G() { return PlatformState<Globals>(); }
const char kService[] = "backend";

using ojson = nlohmann::ordered_json;

// Every record of this file goes under the service name "backend".
void Record(const std::string& call, const ojson& args) {
  ServiceLog::Instance()->record(kService, call, args);
}

// User fields may hold credentials (a password kept for linking): only keys and lengths are shown.
ojson RedactedFields(const std::map<std::string, std::string>& fields) {
  ojson out = ojson::object();
  for (const auto& [key, value] : fields) out[key] = Redacted(value);
  return out;
}

// Installation fields are logged as they are, unlike user fields, which go through RedactedFields.
ojson PlainFields(const std::map<std::string, std::string>& fields) {
  ojson out = ojson::object();
  for (const auto& [key, value] : fields) out[key] = value;
  return out;
}

// Each byte is cast to unsigned char before std::tolower, because a negative char value is outside
// what tolower accepts. handleOpenURL uses this to compare the scheme with the app id regardless
// of case.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// Code -1 sets this error apart from the login errors, which this file builds with code 1.
BackendError ClientGone() { return BackendError::text(-1, "The mobile-backend client is closed."); }

}  // namespace

// ---------------------------------------------------------------- BackendACL

void BackendACL::setReadAccess(const std::string& userId, bool allowed) {
  // operator[] creates an entry with both flags false before one is set, so granting read alone
  // leaves write false.
  entries_[userId].read = allowed;
}

void BackendACL::setWriteAccess(const std::string& userId, bool allowed) {
  entries_[userId].write = allowed;
}

bool BackendACL::readAccess(const std::string& userId) const {
  auto it = entries_.find(userId);
  // An id that was never set has neither kind of access.
  return it != entries_.end() && it->second.read;
}

bool BackendACL::writeAccess(const std::string& userId) const {
  auto it = entries_.find(userId);
  return it != entries_.end() && it->second.write;
}

nlohmann::ordered_json BackendACL::toJSON() const {
  ojson out = ojson::object();
  for (const auto& [id, access] : entries_) {
    // Entries whose flags were both cleared again stay in the map but are skipped here. A user
    // given read and then denied it therefore yields {}.
    if (!access.read && !access.write) continue;
    ojson entry = ojson::object();
    if (access.read) entry["read"] = true;
    if (access.write) entry["write"] = true;
    out[id] = std::move(entry);
  }
  return out;
}

// ---------------------------------------------------------------- BackendUser

BackendUser::BackendUser(std::weak_ptr<MobileBackend> backend, std::string objectId, bool isNew,
                         std::map<std::string, std::string> fields, std::optional<BackendACL> acl)
    : backend_(std::move(backend)),
      objectId_(std::move(objectId)),
      isNew_(isNew),
      fields_(std::move(fields)),
      acl_(std::move(acl)) {}

void BackendUser::setObject(const std::string& key, std::string value) {
  // The value is redacted in the log only; the field itself keeps the plain value that save sends
  // to the backend.
  Record("user.setObject", {{"objectId", objectId_}, {"key", key}, {"value", Redacted(value)}});
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[key] = std::move(value);
}

std::optional<std::string> BackendUser::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = fields_.find(key);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

void BackendUser::setACL(BackendACL acl) {
  Record("user.setACL", {{"objectId", objectId_}, {"acl", acl.toJSON()}});
  std::lock_guard<std::mutex> lock(mutex_);
  acl_ = std::move(acl);
}

std::optional<BackendACL> BackendUser::acl() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return acl_;
}

// Copies the fields and ACL under this user's lock, then logs and saves with the lock released.
// This way the backend's mutex is never taken while this user's mutex is held.
std::optional<BackendError> BackendUser::save() {
  std::map<std::string, std::string> fields;
  std::optional<BackendACL> acl;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fields = fields_;
    acl = acl_;
  }
  Record("user.save", {{"objectId", objectId_},
                       {"fields", RedactedFields(fields)},
                       {"acl", acl ? acl->toJSON() : ojson()}});
  auto backend = backend_.lock();
  if (!backend) return ClientGone();
  // On success the backend replaces this id's stored record whole with the snapshot, so fields
  // removed locally disappear from the stored copy too.
  return backend->saveUser(objectId_, fields, acl);
}

// ---------------------------------------------------------------- PushInstallation

PushInstallation::PushInstallation(std::weak_ptr<MobileBackend> backend,
                                   std::optional<std::string> objectId,
                                   std::map<std::string, std::string> fields)
    : backend_(std::move(backend)), objectId_(std::move(objectId)), fields_(std::move(fields)) {}

// Each byte becomes two digits, high nibble first, so the bytes {0x0A, 0xFF} give "0aff".
void PushInstallation::setDeviceTokenFromData(const std::vector<std::uint8_t>& token) {
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(token.size() * 2);
  for (std::uint8_t b : token) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  Record("installation.setDeviceTokenFromData", {{"deviceToken", hex}});
  std::lock_guard<std::mutex> lock(mutex_);
  fields_["deviceToken"] = std::move(hex);
}

void PushInstallation::setObject(const std::string& key, std::string value) {
  // The id is read under the lock, and the lock is released while logging, then taken again to
  // store the value.
  std::optional<std::string> id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = objectId_;
  }
  Record("installation.setObject",
         {{"objectId", id ? ojson(*id) : ojson()}, {"key", key}, {"value", value}});
  std::lock_guard<std::mutex> lock(mutex_);
  fields_[key] = std::move(value);
}

std::optional<std::string> PushInstallation::objectForKey(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = fields_.find(key);
  if (it == fields_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> PushInstallation::objectId() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return objectId_;
}

std::optional<BackendError> PushInstallation::save() {
  std::optional<std::string> id;
  std::map<std::string, std::string> fields;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = objectId_;
    fields = fields_;
  }
  Record("installation.save",
         {{"objectId", id ? ojson(*id) : ojson()}, {"fields", PlainFields(fields)}});
  auto backend = backend_.lock();
  if (!backend) return ClientGone();
  // saveInstallation writes a new id into `id` only when the save succeeds. A failed first save
  // therefore leaves the installation without an id, and the next save asks for one again.
  auto error = backend->saveInstallation(id, fields);
  if (!error) {
    std::lock_guard<std::mutex> lock(mutex_);
    objectId_ = id;
  }
  return error;
}

// ---------------------------------------------------------------- MobileBackend

std::shared_ptr<MobileBackend> MobileBackend::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<MobileBackend>();
  return G().instance;
}

void MobileBackend::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  G().instance = std::make_shared<MobileBackend>();
}

void MobileBackend::setApplicationKey(const std::string& applicationKey,
                                      const std::string& clientKey) {
  Record("setApplicationKey",
         {{"applicationKey", Redacted(applicationKey)}, {"clientKey", Redacted(clientKey)}});
}

void MobileBackend::setTwitterConsumerKey(const std::string& consumerKey,
                                          const std::string& consumerSecret) {
  Record("setTwitterConsumerKey",
         {{"consumerKey", Redacted(consumerKey)}, {"consumerSecret", Redacted(consumerSecret)}});
}

void MobileBackend::initializeFacebook() { Record("initializeFacebook", ojson::object()); }

void MobileBackend::logInWithTwitter(LoginCompletion completion) {
  logIn(LoginProvider::Twitter, ojson::object(), std::move(completion));
}

void MobileBackend::logInWithFacebook(const std::vector<std::string>& permissions,
                                      LoginCompletion completion) {
  logIn(LoginProvider::Facebook, {{"permissions", permissions}}, std::move(completion));
}

void MobileBackend::logIn(LoginProvider provider, const nlohmann::ordered_json& args,
                          LoginCompletion completion) {
  const bool twitter = provider == LoginProvider::Twitter;
  Record(twitter ? "logInWithTwitter" : "logInWithFacebook", args);
  LoginOutcome outcome;
  Delivery delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = outcomes_.find(provider);
    // A provider with no outcome set fails with code 1 and the localized "not available" text for
    // that provider.
    outcome =
        it != outcomes_.end()
            ? it->second
            : LoginOutcome::failure(BackendError::text(
                  1, SystemText(twitter ? "Twitter login is not available on this device."
                                        : "Facebook login is not available on this device.")));
    delivery = loginDelivery_;
  }
  // The client's own texts come in the device's language, as the system's do.
  if (!outcome.error && !outcome.objectId)
    outcome.error = BackendError::text(1, SystemText("The login answered no user."));
  // The outcome and delivery mode were copied under the lock, so setters called later do not
  // change this login. The captured shared pointer keeps the backend alive until the task runs.
  deliver(delivery, [self = shared_from_this(), outcome = std::move(outcome),
                     completion = std::move(completion)] {
    std::shared_ptr<BackendUser> user;
    if (!outcome.error) {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // operator[] creates an empty stored record for an id never saved. The first login of such
      // an id yields a user with no fields and no ACL, and storedUserFields then finds that id.
      const StoredUser& stored = self->users_[*outcome.objectId];
      user = std::make_shared<BackendUser>(self, *outcome.objectId, outcome.isNew, stored.fields,
                                           stored.acl);
      // The current user is replaced before the completion runs, so the completion already sees it
      // through currentUser().
      self->currentUser_ = user;
    }
    // The check after the lock ensures an outcome without an error has an object id. Exactly one
    // of user and error reaches the completion.
    if (completion) completion(user, user ? std::nullopt : outcome.error);
  });
}

std::shared_ptr<BackendUser> MobileBackend::currentUser() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return currentUser_;
}

// Only the current-user pointer is dropped; stored users and the BackendUser objects callers still
// hold remain.
void MobileBackend::logOut() {
  Record("logOut", ojson::object());
  std::lock_guard<std::mutex> lock(mutex_);
  currentUser_.reset();
}

std::shared_ptr<PushInstallation> MobileBackend::currentInstallation() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Created on first use with no id and no fields; later calls return the same object, even after
  // logOut.
  if (!installation_)
    installation_ = std::make_shared<PushInstallation>(weak_from_this(), std::nullopt,
                                                       std::map<std::string, std::string>{});
  return installation_;
}

void MobileBackend::findInstallationsInBackground(const std::string& objectId,
                                                  InstallationsCompletion completion) {
  Record("findInstallationsInBackground", {{"objectId", objectId}});
  Delivery delivery;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    delivery = queryDelivery_;
  }
  // objectId is captured by value, since the caller's string may be gone when a worker or the main
  // loop runs the task.
  deliver(delivery, [self = shared_from_this(), objectId, completion = std::move(completion)] {
    std::vector<std::shared_ptr<PushInstallation>> found;
    std::optional<BackendError> error;
    {
      std::lock_guard<std::mutex> lock(self->mutex_);
      // A set query error wins, so the result is empty even when the installation exists.
      // Otherwise at most one installation is found, as a new object over a copy of the stored
      // fields; changing it leaves the stored map untouched until it is saved.
      error = self->queryError_;
      auto it = self->storedInstallations_.find(objectId);
      if (!error && it != self->storedInstallations_.end())
        found.push_back(std::make_shared<PushInstallation>(self, objectId, it->second));
    }
    if (completion) completion(std::move(found), std::move(error));
  });
}

void MobileBackend::handleRichPush(const nlohmann::json& payload) {
  Record("handleRichPush", {{"payload", ojson(payload)}});
}

void MobileBackend::trackAppOpened(const nlohmann::json& options) {
  Record("trackAppOpened", {{"options", ojson(options)}});
}

bool MobileBackend::handleOpenURL(const std::string& url) {
  std::string scheme;
  std::string rest = url;
  if (auto colon = url.find(':'); colon != std::string::npos) {
    scheme = url.substr(0, colon);
    rest = url.substr(colon + 1);
  }
  bool handled;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // An answer set through setOpenURLAnswer wins. Otherwise the URL is taken only when an app id
    // is set and the scheme equals "fb" plus that id ignoring case: for id "123", "FB123" is
    // taken.
    handled = openURLAnswer_
                  ? *openURLAnswer_
                  : !facebookAppId_.empty() && Lower(scheme) == "fb" + Lower(facebookAppId_);
  }
  // A login answer carries an access token in the URL: only the scheme is shown.
  Record("handleOpenURL", {{"url", scheme + ":" + Redacted(rest)}, {"handled", handled}});
  return handled;
}

void MobileBackend::setLoginDelivery(Delivery delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  loginDelivery_ = delivery;
}

void MobileBackend::setQueryDelivery(Delivery delivery) {
  std::lock_guard<std::mutex> lock(mutex_);
  queryDelivery_ = delivery;
}

// Replaces the earlier outcome for that provider. Logins already started keep the outcome they
// copied.
void MobileBackend::setLoginOutcome(LoginProvider provider, LoginOutcome outcome) {
  std::lock_guard<std::mutex> lock(mutex_);
  outcomes_[provider] = std::move(outcome);
}

void MobileBackend::setUserSaveError(std::optional<BackendError> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  userSaveError_ = std::move(error);
}

void MobileBackend::setInstallationSaveError(std::optional<BackendError> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  installationSaveError_ = std::move(error);
}

void MobileBackend::setQueryError(std::optional<BackendError> error) {
  std::lock_guard<std::mutex> lock(mutex_);
  queryError_ = std::move(error);
}

void MobileBackend::setFacebookAppId(std::string facebookAppId) {
  std::lock_guard<std::mutex> lock(mutex_);
  facebookAppId_ = std::move(facebookAppId);
}

void MobileBackend::setOpenURLAnswer(std::optional<bool> answer) {
  std::lock_guard<std::mutex> lock(mutex_);
  openURLAnswer_ = answer;
}

// The stored-state accessors return copies made under the lock, and nullopt for an id never
// stored.
std::optional<std::map<std::string, std::string>> MobileBackend::storedUserFields(
    const std::string& objectId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = users_.find(objectId);
  if (it == users_.end()) return std::nullopt;
  return it->second.fields;
}

std::optional<BackendACL> MobileBackend::storedUserACL(const std::string& objectId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = users_.find(objectId);
  if (it == users_.end()) return std::nullopt;
  return it->second.acl;
}

std::optional<std::map<std::string, std::string>> MobileBackend::storedInstallation(
    const std::string& objectId) const {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = storedInstallations_.find(objectId);
  if (it == storedInstallations_.end()) return std::nullopt;
  return it->second;
}

// MainLoop hands the task to the main run loop's post, and Worker hands it to the
// background-priority global dispatch queue. Inline runs it on the calling thread before deliver
// returns, which works because both callers release mutex_ before calling here and the task locks
// it again.
void MobileBackend::deliver(Delivery delivery, std::function<void()> task) {
  switch (delivery) {
    case Delivery::MainLoop:
      RunLoop::main().post(std::move(task));
      return;
    case Delivery::Worker:
      DispatchQueue::global(DispatchQueue::Priority::Background).async(std::move(task));
      return;
    case Delivery::Inline:
      task();
      return;
  }
}

std::optional<BackendError> MobileBackend::saveUser(
    const std::string& objectId, const std::map<std::string, std::string>& fields,
    const std::optional<BackendACL>& acl) {
  std::lock_guard<std::mutex> lock(mutex_);
  // While a save error is set, every save returns it and nothing is stored.
  if (userSaveError_) return userSaveError_;
  users_[objectId] = StoredUser{fields, acl};
  return std::nullopt;
}

std::optional<BackendError> MobileBackend::saveInstallation(
    std::optional<std::string>& objectId, const std::map<std::string, std::string>& fields) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (installationSaveError_) return installationSaveError_;
  // New ids are "installation-1", "installation-2", and so on, in the order of first successful
  // saves. The counter only advances when an id is handed out.
  if (!objectId) objectId = "installation-" + std::to_string(nextInstallation_++);
  // The stored fields for the id are replaced whole by this save's snapshot.
  storedInstallations_[*objectId] = fields;
  return std::nullopt;
}

}  // namespace platform
