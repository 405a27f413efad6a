/*
 * Parses the device options JSON into DeviceOptions and holds the process-wide current instance.
 * fromJSONText parses without exceptions and allows comments. It then runs a chain of readers and
 * checks that stops at the first failure, each one writing its message into one shared error
 * string. A member that is absent or null keeps the default set by the constructor or a member
 * initializer. Areas read further elsewhere keep a copy of their JSON in `raw` pointers, and the
 * whole document is stored only after every check passes. current and setCurrent share one mutex
 * and one slot, and current builds default options lazily while the slot is empty.
 */
#include "Platform/foundation/device_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <mutex>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/foundation/file_util.h"

namespace platform {
namespace {

using nlohmann::json;

// Passing each byte as unsigned char keeps std::tolower defined for bytes above 127.
std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// Absent or null leaves `out` untouched, so its default list stays. The new list is assigned only
// after every element proves to be text, so a bad element never leaves a partial list behind.
bool ReadStringList(const json& doc, const char* key, std::vector<std::string>& out,
                    std::string& error) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_array()) {
    error = std::string("\"") + key + "\" must be a list of texts";
    return false;
  }
  std::vector<std::string> list;
  for (const json& v : *it) {
    if (!v.is_string()) {
      error = std::string("\"") + key + "\" must be a list of texts";
      return false;
    }
    list.push_back(v.get<std::string>());
  }
  out = std::move(list);
  return true;
}

bool ReadLocation(const json& doc, LocationOptions& out, std::string& error) {
  auto it = doc.find("location");
  if (it == doc.end() || it->is_null()) return true;
  if (!it->is_object()) {
    error = "\"location\" must be an object";
    return false;
  }
  // Inside a "location" object a missing mode means "fix". A "location" that is absent or null
  // keeps the struct's None. A mode that is not text becomes "?" so that it reaches the error
  // below.
  std::string mode = "fix";
  if (auto m = it->find("mode"); m != it->end())
    mode = m->is_string() ? m->get<std::string>() : "?";
  if (mode == "fix") {
    out.mode = LocationOptions::Mode::Fix;
  } else if (mode == "none") {
    out.mode = LocationOptions::Mode::None;
  } else if (mode == "disabled") {
    out.mode = LocationOptions::Mode::Disabled;
  } else {
    error = "\"location.mode\" must be \"fix\", \"none\" or \"disabled\"";
    return false;
  }
  // A missing coordinate is an error only in fix mode; in other modes it stays 0. A coordinate
  // that is present is always range-checked: a latitude of 95 fails with "within +-90".
  auto number = [&](const char* key, double limit, double& dst) {
    auto v = it->find(key);
    if (v == it->end()) {
      if (out.mode != LocationOptions::Mode::Fix) return true;
      error = std::string("\"location.") + key + "\" is needed for a fix";
      return false;
    }
    if (!v->is_number() || !std::isfinite(v->get<double>()) ||
        std::fabs(v->get<double>()) > limit) {
      error = std::string("\"location.") + key + "\" must be a number within +-" +
              std::to_string(static_cast<int>(limit));
      return false;
    }
    dst = v->get<double>();
    return true;
  };
  // Short-circuits, so a bad latitude stops the check before longitude is read.
  return number("latitude", 90, out.latitude) && number("longitude", 180, out.longitude);
}

// Linear search of a fixed array of C strings, compared by text.
template <std::size_t N>
bool OneOf(const char* const (&names)[N], const std::string& name) {
  return std::find_if(std::begin(names), std::end(names),
                      [&](const char* n) { return name == n; }) != std::end(names);
}

// The members a device file may have. A misspelt one would otherwise leave its part of the device
// at the default without a word (a "microphon" records silence), so the file is refused, naming it.
bool KnownMembersOnly(const json& doc, std::string& error) {
  static const char* const kMembers[] = {
      "preferred_languages", "location", "microphone",      "speaker", "camera",
      "photo_library",       "accounts", "can_open_schemes"};
  // The first unknown key in the object's iteration order is the one reported, and the message
  // then lists all eight accepted names.
  for (auto it = doc.begin(); it != doc.end(); ++it) {
    if (OneOf(kMembers, it.key())) continue;
    error = "\"" + it.key() + "\" is not a device option (they are";
    for (const char* m : kMembers) error += std::string(" ") + m;
    error += ")";
    return false;
  }
  return true;
}

// The camera is a webcam, a folder of pictures or none; any other kind would be met later as no
// camera at all.
bool CheckCamera(const MediaSourceOptions& camera, std::string& error) {
  // A rate the camera cannot run at would be left at its default without a word.
  if (camera.raw && camera.raw->contains("fps")) {
    // contains was checked first, so operator[] on the const json only reads a member that exists.
    const json& fps = (*camera.raw)["fps"];
    // The range is above 0 up to 120 inclusive: 30 and 120 pass, while 0, -5 and 121 fail.
    if (!fps.is_number() || !(fps.get<double>() > 0 && fps.get<double>() <= 120)) {
      error = "\"camera.fps\" must be a number of frames a second above 0, at most 120";
      return false;
    }
  }
  // The kind is checked after fps, so the fps message comes first when both are wrong.
  if (camera.kind == "v4l2" || camera.kind == "none") return true;
  if (camera.kind == "folder") {
    // A path that is empty or not text reads as empty, so such a folder camera is refused just
    // like one with no path.
    if (!camera.path.empty()) return true;
    error = "\"camera\": a \"folder\" camera needs a \"path\"";
    return false;
  }
  error =
      "\"camera\": unknown kind \"" + camera.kind + "\" (it is \"v4l2\", \"folder\" or \"none\")";
  return false;
}

bool ReadSource(const json& doc, const char* key, MediaSourceOptions& out, std::string& error) {
  auto it = doc.find(key);
  if (it == doc.end() || it->is_null()) return true;
  // Only "kind" is required and checked here; the other members are left to the reading facility.
  if (!it->is_object() || !it->contains("kind") || !(*it)["kind"].is_string()) {
    error = std::string("\"") + key + "\" must be an object with a text \"kind\"";
    return false;
  }
  out.kind = (*it)["kind"].get<std::string>();
  // A "path" that is not text is read as no path rather than as an error.
  out.path = it->contains("path") && (*it)["path"].is_string() ? (*it)["path"].get<std::string>()
                                                               : std::string();
  // Keeps a copy of the whole object for the facility that reads its other members.
  out.raw = std::make_shared<const json>(*it);
  return true;
}

bool ReadAccounts(const json& doc, const char* type, std::vector<DeviceAccount>& out,
                  std::string& error) {
  auto accounts = doc.find("accounts");
  // An absent or null "accounts", or an absent or null list for this type, leaves `out` empty.
  if (accounts == doc.end() || accounts->is_null()) return true;
  if (!accounts->is_object()) {
    error = "\"accounts\" must be an object";
    return false;
  }
  auto list = accounts->find(type);
  if (list == accounts->end() || list->is_null()) return true;
  const std::string where = std::string("\"accounts.") + type + "\"";
  if (!list->is_array()) {
    error = where + " must be a list";
    return false;
  }
  for (const json& entry : *list) {
    if (!entry.is_object()) {
      error = where + " entries must be objects";
      return false;
    }
    DeviceAccount a;
    a.type = type;
    // identifier and username stay empty when absent or null; any other value must be text.
    for (auto [name, dst] : {std::pair<const char*, std::string*>{"identifier", &a.identifier},
                             {"username", &a.username}}) {
      auto v = entry.find(name);
      if (v == entry.end() || v->is_null()) continue;
      if (!v->is_string()) {
        error = where + " \"" + name + "\" must be a text";
        return false;
      }
      *dst = v->get<std::string>();
    }
    for (auto [name, dst] :
         {std::pair<const char*, std::shared_ptr<const json>*>{"properties", &a.properties},
          {"credentials", &a.credentials}}) {
      auto v = entry.find(name);
      if (v != entry.end() && !v->is_null() && !v->is_object()) {
        error = where + " \"" + name + "\" must be an object";
        return false;
      }
      *dst = std::make_shared<const json>(v != entry.end() && v->is_object() ? *v : json::object());
    }
    // Entries are appended, so `out` keeps the order of the file.
    a.raw = std::make_shared<const json>(entry);
    out.push_back(std::move(a));
  }
  return true;
}

// Besides the lists of accounts, "accounts" holds the user's answer to an access request per type:
// "access": {"<type>": "granted" | "denied" | true | false | {"granted": b, "error": "text"}}. A
// misspelt type or answer would be met later as access granted.
bool CheckAccountsMembers(const json& doc, std::string& error) {
  auto accounts = doc.find("accounts");
  // A non-object, non-null "accounts" has already been refused by ReadAccounts, which runs earlier
  // in the chain.
  if (accounts == doc.end() || !accounts->is_object()) return true;
  static const char* const kTypes[] = {"twitter", "facebook"};
  const auto known = [](const std::string& type) { return OneOf(kTypes, type); };
  for (auto it = accounts->begin(); it != accounts->end(); ++it) {
    if (known(it.key()) || it.key() == "access") continue;
    error =
        "\"accounts." + it.key() + "\" is not a device option (they are twitter, facebook, access)";
    return false;
  }
  auto access = accounts->find("access");
  if (access == accounts->end() || access->is_null()) return true;
  if (!access->is_object()) {
    error = "\"accounts.access\" must be an object";
    return false;
  }
  for (auto it = access->begin(); it != access->end(); ++it) {
    const std::string where = "\"accounts.access." + it.key() + "\"";
    if (!known(it.key())) {
      error = where + " is not an account type (they are twitter, facebook)";
      return false;
    }
    const json& answer = it.value();
    // "granted", false, null, {} and {"granted": true, "error": "x"} pass; "yes" and {"granted":
    // "yes"} fail.
    const bool ok =
        answer.is_null() || answer.is_boolean() ||
        (answer.is_string() && (answer == "granted" || answer == "denied")) ||
        (answer.is_object() && (!answer.contains("granted") || answer["granted"].is_boolean()) &&
         (!answer.contains("error") || answer["error"].is_string()));
    if (!ok) {
      error = where +
              " must be \"granted\", \"denied\" or {\"granted\": true or false, \"error\": text}";
      return false;
    }
  }
  return true;
}

// Each function declares its own local Tag, so the two ConfigurationValue calls have distinct type
// arguments.
std::mutex& CurrentMutex() {
  struct Tag;
  return ConfigurationValue<Tag, std::mutex>();
}
std::shared_ptr<const DeviceOptions>& CurrentSlot() {
  struct Tag;
  return ConfigurationValue<Tag, std::shared_ptr<const DeviceOptions>>();
}

}  // namespace

// raw_ starts as an empty object so that raw can always dereference it. The microphone and camera
// raw objects match their default kinds.
DeviceOptions::DeviceOptions() : raw_(std::make_shared<const json>(json::object())) {
  microphone.kind = "silence";
  microphone.raw = std::make_shared<const json>(json{{"kind", "silence"}});
  camera.kind = "none";
  camera.raw = std::make_shared<const json>(json{{"kind", "none"}});
}

std::optional<DeviceOptions> DeviceOptions::load(const std::string& path, std::string* error) {
  std::string readError;
  // Read failures and parse failures get different prefixes, and only the parse message names the
  // path.
  auto text = ReadFileText(path, &readError);
  if (!text) {
    if (error) *error = "device options: " + readError;
    return std::nullopt;
  }
  std::string parseError;
  auto d = fromJSONText(*text, &parseError);
  if (!d && error) *error = "device options " + path + ": " + parseError;
  return d;
}

std::optional<DeviceOptions> DeviceOptions::fromJSONText(const std::string& text,
                                                         std::string* error) {
  // With allow_exceptions false, bad JSON yields a discarded value instead of a throw; the last
  // argument lets the file contain comments.
  json doc = json::parse(text, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  std::string err;
  if (doc.is_discarded()) {
    err = "not valid JSON";
  } else if (!doc.is_object()) {
    err = "the top level must be a JSON object";
  }
  // err is still empty only for an object document, so the chain runs only then.
  DeviceOptions d;
  if (err.empty() && KnownMembersOnly(doc, err) &&
      ReadStringList(doc, "preferred_languages", d.preferredLanguages, err) &&
      ReadLocation(doc, d.location, err) && ReadSource(doc, "microphone", d.microphone, err) &&
      ReadSource(doc, "camera", d.camera, err) && CheckCamera(d.camera, err) &&
      ReadAccounts(doc, "twitter", d.twitterAccounts, err) &&
      ReadAccounts(doc, "facebook", d.facebookAccounts, err) && CheckAccountsMembers(doc, err) &&
      ReadStringList(doc, "can_open_schemes", d.canOpenSchemes, err)) {
    // An explicit [] in the file becomes ["en"], the same as leaving the member out.
    if (d.preferredLanguages.empty()) d.preferredLanguages = {"en"};
    // The parsed document is moved into raw_, so raw returns exactly what was read.
    d.raw_ = std::make_shared<const json>(std::move(doc));
    return d;
  }
  if (error) *error = err;
  return std::nullopt;
}

std::string DeviceOptions::preferredLanguage() const {
  return preferredLanguages.empty() ? "en" : preferredLanguages.front();
}

std::vector<std::string> DeviceOptions::languagesOfLocale(const char* language, const char* lcAll,
                                                          const char* lcMessages,
                                                          const char* lang) {
  // "ja_JP.UTF-8@mod" is the language "ja": the phone's settings list a language by its code.
  const auto tag = [](const std::string& name) {
    // Cuts at the first "_", "." or "@": "ja_JP.UTF-8" gives "ja" and "C.UTF-8" gives "C".
    return name.substr(0, name.find_first_of("_.@"));
  };
  std::string locale;
  // The first non-empty variable among LC_ALL, LC_MESSAGES and LANG wins; an empty string counts
  // as not set.
  for (const char* v : {lcAll, lcMessages, lang}) {
    if (v && *v) {
      locale = v;
      break;
    }
  }
  const std::string base = tag(locale);
  // No locale, or C or POSIX, returns English and ignores LANGUAGE altogether.
  if (base.empty() || base == "C" || base == "POSIX") return {"en"};
  std::vector<std::string> languages;
  if (language && *language) {
    std::string list = language;
    // Using start <= size lets the last piece be visited too. Pieces that come out empty, as in
    // "ja::en", are skipped, so "ja_JP::en_US" gives {"ja", "en"}.
    for (std::size_t start = 0; start <= list.size();) {
      const std::size_t colon = std::min(list.find(':', start), list.size());
      if (std::string one = tag(list.substr(start, colon - start)); !one.empty())
        languages.push_back(one);
      start = colon + 1;
    }
  }
  // When LANGUAGE gives nothing usable, the locale's own language is the only entry.
  if (languages.empty()) languages.push_back(base);
  return languages;
}

std::string DeviceOptions::languageCode(const std::string& language) {
  // Only "-" and "_" end the code, so "zh-Hans-CN" gives "zh".
  std::string code = language.substr(0, language.find_first_of("-_"));
  std::transform(code.begin(), code.end(), code.begin(),
                 [](unsigned char c) { return std::tolower(c); });
  return code;
}

bool DeviceOptions::canOpenScheme(const std::string& schemeOrURL) const {
  // The cut is at the first colon, not at "://", so "mailto:a@b" matches "mailto". A text without
  // a colon is the scheme as a whole.
  std::string scheme = Lower(schemeOrURL.substr(0, schemeOrURL.find(':')));
  return std::any_of(canOpenSchemes.begin(), canOpenSchemes.end(),
                     [&](const std::string& s) { return Lower(s) == scheme; });
}

const nlohmann::json& DeviceOptions::raw() const { return *raw_; }

std::shared_ptr<const DeviceOptions> DeviceOptions::current() {
  // The lock covers the lazy creation, so concurrent first calls create only one default instance.
  std::lock_guard<std::mutex> lock(CurrentMutex());
  auto& slot = CurrentSlot();
  // Callers hold their own shared pointer, so a later setCurrent swaps the slot without changing
  // copies already handed out.
  if (!slot) slot = std::make_shared<const DeviceOptions>();
  return slot;
}

void DeviceOptions::setCurrent(std::shared_ptr<const DeviceOptions> options) {
  std::lock_guard<std::mutex> lock(CurrentMutex());
  CurrentSlot() = std::move(options);
}

// An empty pointer makes the next current() build fresh defaults.
void DeviceOptions::resetCurrent() { setCurrent(std::shared_ptr<const DeviceOptions>()); }

}  // namespace platform
