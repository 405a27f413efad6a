#pragma once
// Stand-in of the mobile-backend client: keys, Twitter and Facebook login, the current user with
// custom fields and access lists, the push installation and its query, rich push, app-open
// tracking and Facebook URL handling. Every request is recorded in the service log (service
// "backend"; keys and user field values redacted). Logins answer with the outcome a test or
// scripted run sets (by default an error: no SNS login is available here).
//
// Completions run where a real client runs them: logins on the main loop (posted), the
// installation query on a background worker. setLoginDelivery / setQueryDelivery change that.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace platform {

class MobileBackend;

struct BackendError {
  int code = 0;
  // The error's localized description: a text, or a dictionary whose "error" entry holds the text.
  std::variant<std::string, std::map<std::string, std::string>> localizedDescription;

  static BackendError text(int code, std::string description) {
    return {code, std::move(description)};
  }
  static BackendError dictionary(int code, std::map<std::string, std::string> description) {
    return {code, std::move(description)};
  }
};

// Who may read and write an object: user object ids, plus "*" for everyone.
class BackendACL {
 public:
  BackendACL() = default;
  void setReadAccess(const std::string& userId, bool allowed);
  void setWriteAccess(const std::string& userId, bool allowed);
  void setPublicReadAccess(bool allowed) { setReadAccess("*", allowed); }
  void setPublicWriteAccess(bool allowed) { setWriteAccess("*", allowed); }
  bool readAccess(const std::string& userId) const;
  bool writeAccess(const std::string& userId) const;
  bool publicReadAccess() const { return readAccess("*"); }
  bool publicWriteAccess() const { return writeAccess("*"); }
  // {"<id>": {"read": true, "write": true}, ...} in id order; ids without any access are left out.
  nlohmann::ordered_json toJSON() const;

 private:
  struct Access {
    bool read = false;
    bool write = false;
  };
  std::map<std::string, Access> entries_;
};

// A user of the service as the client holds it. Made by a login; the fields are those last saved.
class BackendUser {
 public:
  BackendUser(std::weak_ptr<MobileBackend> backend, std::string objectId, bool isNew,
              std::map<std::string, std::string> fields, std::optional<BackendACL> acl);
  const std::string& objectId() const { return objectId_; }
  // True when the login that returned this user created it.
  bool isNew() const { return isNew_; }

  // Custom fields. Their values may be credentials: the service log shows them redacted.
  void setObject(const std::string& key, std::string value);
  std::optional<std::string> objectForKey(const std::string& key) const;
  void setACL(BackendACL acl);
  std::optional<BackendACL> acl() const;
  // Saves synchronously; nullopt on success. The error comes from MobileBackend::setUserSaveError.
  std::optional<BackendError> save();

 private:
  std::weak_ptr<MobileBackend> backend_;
  const std::string objectId_;
  const bool isNew_;
  mutable std::mutex mutex_;
  std::map<std::string, std::string> fields_;
  std::optional<BackendACL> acl_;
};

// A push installation: the device token (field "deviceToken") and custom fields such as
// "language". Safe to use from any thread.
class PushInstallation {
 public:
  PushInstallation(std::weak_ptr<MobileBackend> backend, std::optional<std::string> objectId,
                   std::map<std::string, std::string> fields);
  // Stores the lower-case hexadecimal of the token bytes.
  void setDeviceTokenFromData(const std::vector<std::uint8_t>& token);
  std::optional<std::string> deviceToken() const { return objectForKey("deviceToken"); }
  void setObject(const std::string& key, std::string value);
  std::optional<std::string> objectForKey(const std::string& key) const;
  // Absent until the first successful save.
  std::optional<std::string> objectId() const;
  // Saves synchronously (any thread); nullopt on success. The first save gives the object id.
  std::optional<BackendError> save();

 private:
  std::weak_ptr<MobileBackend> backend_;
  mutable std::mutex mutex_;
  std::optional<std::string> objectId_;
  std::map<std::string, std::string> fields_;
};

enum class LoginProvider { Twitter, Facebook };

// What a login answers: a user (object id, new or not) or an error.
struct LoginOutcome {
  std::optional<std::string> objectId;
  bool isNew = false;
  std::optional<BackendError> error;

  static LoginOutcome user(std::string objectId, bool isNew) {
    return {std::move(objectId), isNew, std::nullopt};
  }
  static LoginOutcome failure(BackendError error) {
    return {std::nullopt, false, std::move(error)};
  }
};

class MobileBackend : public std::enable_shared_from_this<MobileBackend> {
 public:
  static std::shared_ptr<MobileBackend> Instance();
  static void resetInstance();

  // --- What the application asks.
  void setApplicationKey(const std::string& applicationKey, const std::string& clientKey);
  void setTwitterConsumerKey(const std::string& consumerKey, const std::string& consumerSecret);
  void initializeFacebook();

  // Exactly one of user and error is set. The user becomes the current user first.
  using LoginCompletion =
      std::function<void(std::shared_ptr<BackendUser> user, std::optional<BackendError> error)>;
  void logInWithTwitter(LoginCompletion completion);
  void logInWithFacebook(const std::vector<std::string>& permissions, LoginCompletion completion);
  std::shared_ptr<BackendUser> currentUser() const;
  void logOut();

  // The device's installation (the same object every time).
  std::shared_ptr<PushInstallation> currentInstallation();
  using InstallationsCompletion = std::function<void(
      std::vector<std::shared_ptr<PushInstallation>> found, std::optional<BackendError> error)>;
  // Saved installations whose "objectId" equals `objectId`, as new objects.
  void findInstallationsInBackground(const std::string& objectId,
                                     InstallationsCompletion completion);

  // A push payload for rich-push display; null when there is none.
  void handleRichPush(const nlohmann::json& payload);
  // The launch options or push payload that opened the application; null when there are none.
  void trackAppOpened(const nlohmann::json& options);
  // Facebook login's URL handling: YES for a URL it takes.
  bool handleOpenURL(const std::string& url);

  // --- Environment, for the application's set-up, tests and scripted runs (not recorded).
  enum class Delivery { MainLoop, Worker, Inline };
  void setLoginDelivery(Delivery delivery);
  void setQueryDelivery(Delivery delivery);
  // The answer of every later login through `provider`.
  void setLoginOutcome(LoginProvider provider, LoginOutcome outcome);
  // The error of later user saves / installation saves (nullopt: they succeed).
  void setUserSaveError(std::optional<BackendError> error);
  void setInstallationSaveError(std::optional<BackendError> error);
  // The error of later installation queries (nullopt: they answer the saved installations).
  void setQueryError(std::optional<BackendError> error);
  // The Facebook application id; by default handleOpenURL takes URLs of the scheme "fb<id>".
  void setFacebookAppId(std::string facebookAppId);
  // Replaces the default answer of handleOpenURL (nullopt restores it).
  void setOpenURLAnswer(std::optional<bool> answer);
  // Fields of a saved user / installation as the service holds them (tests).
  std::optional<std::map<std::string, std::string>> storedUserFields(
      const std::string& objectId) const;
  std::optional<BackendACL> storedUserACL(const std::string& objectId) const;
  std::optional<std::map<std::string, std::string>> storedInstallation(
      const std::string& objectId) const;

  MobileBackend() = default;

 private:
  friend class BackendUser;
  friend class PushInstallation;
  void logIn(LoginProvider provider, const nlohmann::ordered_json& args,
             LoginCompletion completion);
  void deliver(Delivery delivery, std::function<void()> task);
  std::optional<BackendError> saveUser(const std::string& objectId,
                                       const std::map<std::string, std::string>& fields,
                                       const std::optional<BackendACL>& acl);
  // Gives a new installation its object id in `objectId`.
  std::optional<BackendError> saveInstallation(std::optional<std::string>& objectId,
                                               const std::map<std::string, std::string>& fields);

  mutable std::mutex mutex_;
  Delivery loginDelivery_ = Delivery::MainLoop;
  Delivery queryDelivery_ = Delivery::Worker;
  std::map<LoginProvider, LoginOutcome> outcomes_;
  std::optional<BackendError> userSaveError_, installationSaveError_, queryError_;
  std::string facebookAppId_;
  std::optional<bool> openURLAnswer_;
  std::shared_ptr<BackendUser> currentUser_;
  struct StoredUser {
    std::map<std::string, std::string> fields;
    std::optional<BackendACL> acl;
  };
  std::map<std::string, StoredUser> users_;  // by object id
  std::shared_ptr<PushInstallation> installation_;
  std::map<std::string, std::map<std::string, std::string>> storedInstallations_;
  std::uint64_t nextInstallation_ = 1;
};

}  // namespace platform
