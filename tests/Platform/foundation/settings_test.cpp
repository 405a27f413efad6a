/*
 * Tests the Settings and DeviceOptions loaders: built-in defaults, values read from JSON text or a
 * file (comments allowed), lookup of nested keys by dotted path, the process-wide current
 * instance, and error messages that name the offending member. Settings is checked for keeping
 * defaults where the file is silent or null, for refusing known members in the wrong shape, and
 * for keeping secret values out of redactedDump. DeviceOptions is checked for parsing languages,
 * location, microphone, camera and accounts, for deriving languages from locale environment
 * values, and for rejecting unknown members, kinds and answers. Tests that call setCurrent end
 * with resetCurrent, so later tests see the defaults again.
 */
#include "Platform/foundation/settings.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Platform/foundation/device_options.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "temp_dir.h"

using namespace platform;

namespace {

// A default-constructed Settings already holds every built-in value, so no file is needed for the
// first half of this test.
TEST(Settings, DefaultsFileValuesAndNestedKeys) {
  Settings defaults;
  EXPECT_EQ(defaults.get(setting::kApiBaseUrl), "https://api.tavri.example");
  // The built-in keys are checked by length only, so none of their values is written out in the
  // test.
  EXPECT_EQ(defaults.get(setting::kApplicationKey).size(), 64u);
  EXPECT_EQ(defaults.get(setting::kClientKey).size(), 64u);
  EXPECT_EQ(defaults.get(setting::kCrashReportKey).size(), 40u);
  EXPECT_EQ(defaults.get(setting::kInvitationKey).size(), 32u);
  EXPECT_EQ(defaults.get(setting::kTwitterConsumerKey).size(), 19u);
  EXPECT_EQ(defaults.get(setting::kTwitterConsumerSecret).size(), 42u);
  EXPECT_EQ(defaults.get(setting::kStorageAccessKey).size(), 20u);
  EXPECT_EQ(defaults.get(setting::kStorageSecretKey).size(), 40u);
  EXPECT_EQ(defaults.storage().region, "ap-northeast-1");
  // With no file there is no host mapping at all, so mappedHost finds nothing for any name.
  EXPECT_TRUE(defaults.hosts().empty());
  // An unknown key yields the caller's fallback from get, and find gives an empty result rather
  // than an empty text.
  EXPECT_EQ(defaults.get("no_such_key", "fallback"), "fallback");
  EXPECT_FALSE(defaults.find("no_such_key"));

  std::string error;
  // The text mixes a text, a nested section, a host map with one non-text entry, a large integer,
  // a boolean, a null and an unknown nested object, to show how each shape becomes a text setting.
  auto s = Settings::fromJSONText(R"({
    // comments are allowed
    "api_base_url": "https://127.0.0.1:8443",
    "storage": {"bucket": "media.test.example"},
    "hosts": {"api.tavri.example": "127.0.0.1:8443", "bad": 5},
    "facebook_app_id": 123456789012345,
    "flag": true,
    "ca_file": null,
    "extra": {"deep": {"value": "x"}}
  })",
                                  &error);
  ASSERT_TRUE(s) << error;
  EXPECT_EQ(s->get(setting::kApiBaseUrl), "https://127.0.0.1:8443");
  EXPECT_EQ(s->storage().bucket, "media.test.example");
  // Only the members present in the file's "storage" object replace defaults; the section is
  // merged, not swapped whole.
  EXPECT_EQ(s->storage().region, "ap-northeast-1");  // other storage keys keep their defaults
  // A large integer comes back as its full decimal digits, here 123456789012345, not in exponent
  // form.
  EXPECT_EQ(s->get(setting::kFacebookAppId), "123456789012345");
  EXPECT_EQ(s->get("flag"), "true");
  // A boolean is stored as the text "true", which getBool reads back as true.
  EXPECT_TRUE(s->getBool("flag"));
  // ca_file is null in the file, so the default (an empty text) is kept and the "unset" fallback
  // is not used.
  EXPECT_EQ(s->get(setting::kCaFile, "unset"), "");  // null keeps the default
  // Unknown nested objects are flattened into dotted keys: "extra" → "deep" → "value" is found as
  // "extra.deep.value".
  EXPECT_EQ(s->get("extra.deep.value"), "x");
  EXPECT_FALSE(s->find("extra.deep"));  // objects are not texts
  // Only text entries are kept from "hosts"; "bad": 5 is dropped without failing the load, unlike
  // a "hosts" that is not an object at all.
  EXPECT_EQ(s->hosts(),
            (std::map<std::string, std::string>{{"api.tavri.example", "127.0.0.1:8443"}}));
  EXPECT_EQ(s->mappedHost("api.tavri.example"), "127.0.0.1:8443");
  EXPECT_FALSE(s->mappedHost("bad"));

  // setCurrent replaces the shared instance returned by current(); resetCurrent puts back one
  // built from defaults, so the bucket returns to its built-in value.
  Settings::setCurrent(*s);
  EXPECT_EQ(Settings::current()->storage().bucket, "media.test.example");
  Settings::resetCurrent();
  EXPECT_EQ(Settings::current()->storage().bucket, "media.tavri.example");
}

// Each case writes its content to the same file (or leaves no file) and expects load to fail with
// a message that names the problem, contains the word "settings" and contains the file's path.
TEST(Settings, LoadErrorsSayWhatIsWrong) {
  foundation_test::TempDir dir;
  struct Case {
    const char* content;  // nullptr: no file
    const char* errorPart;
  };
  // The cache_bytes cases show that a whole number must be a JSON number that is integral, not
  // negative and in range: a text, -1, 1e300 and 1.5 are all refused.
  const Case cases[] = {
      {nullptr, "cannot open"},
      {"{ \"api_base_url\": ", "not valid JSON"},
      {"[1, 2]", "JSON object"},
      // A setting in another shape than it is read in is named, not read as empty later.
      {R"({"storage": "media.tavri.test"})", "\"storage\" must be an object"},
      {R"({"hosts": ["a", "b"]})", "\"hosts\" must be an object"},
      {R"({"map": "https://tiles.test/{z}/{x}/{y}.png"})", "\"map\" must be an object"},
      {R"({"api_base_url": {"url": "https://api.test"}})", "\"api_base_url\" must be a text"},
      {R"({"storage": {"secret_key": ["a"]}})", "\"storage.secret_key\" must be a text"},
      {R"({"map": {"tile_url": {"z": 1}}})", "\"map.tile_url\" must be a text"},
      {R"({"map": {"cache_bytes": "64MB"}})", "\"map.cache_bytes\" must be a whole number"},
      {R"({"map": {"cache_bytes": -1}})", "\"map.cache_bytes\" must be a whole number"},
      {R"({"map": {"cache_bytes": 1e300}})", "\"map.cache_bytes\" must be a whole number"},
      {R"({"map": {"cache_bytes": 1.5}})", "\"map.cache_bytes\" must be a whole number"},
  };
  for (const Case& c : cases) {
    const std::string path = dir / "settings.json";
    // The file is removed before each case so that the nullptr case finds no file left by the case
    // before it; the assertion also passes on the first round, when no file exists yet.
    ASSERT_TRUE(RemoveFile(path));
    if (c.content) {
      ASSERT_TRUE(WriteFileAtomically(path, std::string(c.content)));
    }
    std::string error;
    EXPECT_FALSE(Settings::load(path, &error));
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << error;
    EXPECT_NE(error.find("settings"), std::string::npos) << error;
    EXPECT_NE(error.find(path), std::string::npos) << error;
  }
  // What the application does not read is left alone, and a whole cache size is taken.
  auto s = Settings::fromJSONText(
      R"({"extra": [1, 2], "map": {"cache_bytes": 1048576, "other": {}}, "storage": {"x": []}})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->getNumber("map.cache_bytes", 0), 1048576.0);
  // The example shipped for deployments is itself a valid settings file.
  std::string error;
  // The example is read from the resource root, so this case depends on Paths::resourceRoot
  // pointing at the shipped resources.
  EXPECT_TRUE(Settings::load(JoinPath(Paths::resourceRoot(), "settings.example.json"), &error))
      << error;
}

// Secret values, whether they come from the file or from the defaults, must be absent from
// redactedDump, while ordinary values and host mappings must be present.
TEST(Settings, SecretsNeverAppearInTheDump) {
  auto s = Settings::fromJSONText(R"({
    "client_key": "file-client-key-value",
    "storage": {"secret_key": "file-storage-secret"},
    "session_token": "file-token",
    "hosts": {"api.tavri.example": "127.0.0.1:1"},
    "legacy_user_defaults_key": "LegacyKey"
  })");
  ASSERT_TRUE(s);
  const std::string dump = s->redactedDump();
  std::vector<std::string> secrets;
  for (const char* key :
       {setting::kApplicationKey, setting::kClientKey, setting::kCrashReportKey,
        setting::kInvitationKey, setting::kMbaasApplicationKey, setting::kMbaasClientKey,
        setting::kTwitterConsumerKey, setting::kTwitterConsumerSecret, setting::kStorageAccessKey,
        setting::kStorageSecretKey, "session_token"}) {
    // Every listed key must be classed as secret and have a non-empty value, so that searching the
    // dump for it proves something; the value must then occur nowhere in the dump.
    EXPECT_TRUE(Settings::isSecretKey(key)) << key;
    const std::string value = s->get(key);
    ASSERT_FALSE(value.empty()) << key;
    EXPECT_EQ(dump.find(value), std::string::npos) << key;
  }
  // Non-secret settings, including the storage bucket and region, must appear in the dump with
  // their values.
  for (const char* key : {setting::kApiBaseUrl, setting::kFacebookAppId, setting::kAdminUserId,
                          setting::kLegacyUserDefaultsKey, setting::kStorageBucket,
                          setting::kStorageRegion, setting::kAnalyticsTrackingId}) {
    EXPECT_FALSE(Settings::isSecretKey(key)) << key;
    EXPECT_NE(dump.find(s->get(key)), std::string::npos) << key;
  }
  EXPECT_NE(dump.find("127.0.0.1:1"), std::string::npos);
  // The dump marks a hidden value with "<redacted>" rather than leaving the entry out.
  EXPECT_NE(dump.find("<redacted>"), std::string::npos);
  // A name outside the listed setting constants is also classed as secret.
  EXPECT_TRUE(Settings::isSecretKey("Password"));
}

// A default DeviceOptions prefers English, has no location, a silent microphone, no camera and an
// empty JSON object as its raw form.
TEST(DeviceOptions, DefaultsAndAFullFile) {
  DeviceOptions plain;
  EXPECT_EQ(plain.preferredLanguages, (std::vector<std::string>{"en"}));
  EXPECT_EQ(plain.location.mode, LocationOptions::Mode::None);
  EXPECT_EQ(plain.microphone.kind, "silence");
  EXPECT_EQ(plain.camera.kind, "none");
  // By default an https URL can be opened but a URL with the "line" scheme cannot.
  EXPECT_TRUE(plain.canOpenScheme("https://example.com"));
  EXPECT_FALSE(plain.canOpenScheme("line://msg/text/hi"));
  EXPECT_TRUE(plain.raw().is_object());

  std::string error;
  // A full device file: two languages, a fixed location, a looping wav microphone, accounts of two
  // services and two extra openable schemes.
  auto d = DeviceOptions::fromJSONText(R"({
    "preferred_languages": ["ja-JP", "en"],
    "location": {"mode": "fix", "latitude": 35.681, "longitude": 139.767},
    "microphone": {"kind": "wav", "path": "/tmp/voice.wav", "loop": true},
    "accounts": {
      "twitter": [{"identifier": "tw-1", "username": "tavri_dev",
                   "properties": {"user_id": "42"}, "credentials": {"oauth_token": "t"}}],
      "facebook": [{"identifier": "fb-1"}]
    },
    "can_open_schemes": ["LINE", "https"]
  })",
                                       &error);
  ASSERT_TRUE(d) << error;
  EXPECT_EQ(d->preferredLanguage(), "ja-JP");
  EXPECT_EQ(d->location.mode, LocationOptions::Mode::Fix);
  EXPECT_DOUBLE_EQ(d->location.latitude, 35.681);
  EXPECT_DOUBLE_EQ(d->location.longitude, 139.767);
  EXPECT_EQ(d->microphone.kind, "wav");
  EXPECT_EQ(d->microphone.path, "/tmp/voice.wav");
  // Members a part does not interpret, such as "loop", stay reachable through that part's raw
  // JSON.
  EXPECT_TRUE((*d->microphone.raw)["loop"].get<bool>());
  EXPECT_EQ(d->camera.kind, "none");
  ASSERT_EQ(d->twitterAccounts.size(), 1u);
  EXPECT_EQ(d->twitterAccounts[0].username, "tavri_dev");
  // properties and credentials are held through pointers to maps and are read by dereferencing.
  EXPECT_EQ((*d->twitterAccounts[0].properties)["user_id"], "42");
  EXPECT_EQ((*d->twitterAccounts[0].credentials)["oauth_token"], "t");
  ASSERT_EQ(d->facebookAccounts.size(), 1u);
  // An account given without credentials gets an empty credentials map, not a null pointer.
  EXPECT_TRUE(d->facebookAccounts[0].credentials->empty());
  EXPECT_TRUE(d->canOpenScheme("line://msg/text/hi"));
  EXPECT_FALSE(d->canOpenScheme("mailto:someone"));
  EXPECT_EQ(d->raw()["location"]["mode"], "fix");

  // As with Settings, the shared instance must be reset so the next test sees "en" again.
  DeviceOptions::setCurrent(*d);
  EXPECT_EQ(DeviceOptions::current()->preferredLanguage(), "ja-JP");
  DeviceOptions::resetCurrent();
  EXPECT_EQ(DeviceOptions::current()->preferredLanguage(), "en");
}

// languagesOfLocale takes the LANGUAGE, LC_ALL, LC_MESSAGES and LANG values in that order; a
// non-empty LC_ALL wins over LC_MESSAGES, which wins over LANG, and only the language part of a
// locale is kept (codeset, modifier and territory are dropped).
TEST(DeviceOptions, TheDesktopsLocaleGivesTheLanguages) {
  struct Case {
    const char *language, *lcAll, *lcMessages, *lang;
    std::vector<std::string> languages;
  };
  // For example "ja:en_US" in LANGUAGE gives {"ja", "en"}, while "::" lists nothing and falls back
  // to LANG, so "pt_BR" gives {"pt"}; a C, POSIX or missing locale always gives {"en"}.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, "ja_JP.UTF-8", {"ja"}},
      {nullptr, nullptr, nullptr, "de_DE@euro", {"de"}},
      {nullptr, "", "fr_FR.UTF-8", "ja_JP.UTF-8", {"fr"}},
      {nullptr, "en_GB.UTF-8", "fr_FR", "ja_JP", {"en"}},
      {"ja:en_US", nullptr, nullptr, "de_DE.UTF-8", {"ja", "en"}},
      {"::", nullptr, nullptr, "pt_BR", {"pt"}},
      // The C locale lists no languages, whatever LANGUAGE says.
      {"ja", "C.UTF-8", nullptr, "ja_JP.UTF-8", {"en"}},
      {"ja", nullptr, nullptr, "POSIX", {"en"}},
      {"ja", nullptr, nullptr, nullptr, {"en"}},
  };
  for (const Case& c : cases) {
    // Each case is labelled with its LANG and LANGUAGE, using "-" for an unset value.
    SCOPED_TRACE(std::string(c.lang ? c.lang : "-") + " " + (c.language ? c.language : "-"));
    EXPECT_EQ(platform::DeviceOptions::languagesOfLocale(c.language, c.lcAll, c.lcMessages, c.lang),
              c.languages);
  }
}

// Every case must be refused, and the error must contain the named member or phrase so a user can
// find the mistake in the file.
TEST(DeviceOptions, WrongShapesAreRefusedWithTheirName) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"preferred_languages": "ja"})", "preferred_languages"},
      {R"({"preferred_languages": ["ja", 1]})", "preferred_languages"},
      {R"({"location": {"mode": "somewhere"}})", "location.mode"},
      {R"({"location": {"mode": 3}})", "location.mode"},
      {R"({"location": {"mode": "fix", "latitude": 91, "longitude": 0}})", "location.latitude"},
      {R"({"location": {"mode": "fix", "latitude": 1}})", "location.longitude"},
      {R"({"microphone": {"path": "x"}})", "microphone"},
      {R"({"accounts": {"twitter": {"identifier": "x"}}})", "accounts.twitter"},
      {R"({"accounts": {"facebook": [{"credentials": "secret"}]}})", "credentials"},
      {R"({"accounts": {"twitter": [{"username": 5}]}})", "username"},
      {"[]", "JSON object"},
      {"{", "not valid JSON"},
      // A misspelt member, kind or answer would leave that part of the device at its default.
      {R"({"microphon": {"kind": "tone"}})", "\"microphon\" is not a device option"},
      {R"({"preferred_language": ["ja"]})", "\"preferred_language\" is not"},
      {R"({"camera": {"kind": "webcam"}})", "unknown kind \"webcam\""},
      {R"({"camera": {"kind": "folder"}})", "\"folder\" camera needs a \"path\""},
      {R"({"camera": {"kind": "v4l2", "fps": 0}})", "\"camera.fps\""},
      {R"({"camera": {"kind": "folder", "path": "/tmp", "fps": "30"}})", "\"camera.fps\""},
      {R"({"accounts": {"twiter": []}})", "\"accounts.twiter\" is not"},
      {R"({"accounts": {"access": {"twitter": "denid"}}})", "\"accounts.access.twitter\""},
      {R"({"accounts": {"access": {"line": "denied"}}})", "\"accounts.access.line\""},
  };
  // Cases cover wrong types, a latitude beyond 90, a fixed location without longitude, a
  // microphone without a kind, accounts not in a list, unknown members, unknown camera kinds, a
  // folder camera without a path, a zero or text fps, and access answers that are misspelt or for
  // an unknown service.
  for (const auto& [text, part] : cases) {
    std::string error;
    EXPECT_FALSE(DeviceOptions::fromJSONText(text, &error)) << text;
    EXPECT_NE(error.find(part), std::string::npos) << text << ": " << error;
  }
  // No fix needed when the mode says there is none.
  EXPECT_TRUE(DeviceOptions::fromJSONText(R"({"location": {"mode": "disabled"}})"));
  // Every member and answer the device may have.
  std::string error;
  // Every member and answer the parser accepts appears here at least once, so adding a required
  // field or dropping a member would make this fail.
  EXPECT_TRUE(DeviceOptions::fromJSONText(R"({
    "speaker": {"kind": "none"}, "photo_library": "~/Pictures",
    "camera": {"kind": "v4l2", "device": "/dev/video0", "fps": 15},
    "accounts": {"twitter": [], "access": {"twitter": "granted", "facebook": "denied"}}})",
                                          &error))
      << error;
  // Access answers may also be a boolean or an object with "granted" and "error", and a folder
  // camera is accepted once it has a path.
  EXPECT_TRUE(DeviceOptions::fromJSONText(
      R"({"camera": {"kind": "folder", "path": "/tmp"},
          "accounts": {"access": {"twitter": false, "facebook": {"granted": false, "error": "x"}}}})",
      &error))
      << error;
}

}  // namespace
