// The bundle holds everything the application loads by name: every text in every shipped language,
// every picture at both scales, every curve; and every key or picture the code asks for exists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "Platform/foundation/bundle.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "Platform/graphics/image.h"
#include "Platform/graphics/tone_curve.h"
#include "Platform/media/mp3_decoder.h"
#include "inventory.h"

using namespace platform;
namespace fs = std::filesystem;

namespace {

const std::vector<std::string> kLanguages = {"en", "ja"};

// Reads the whole file as raw bytes. A missing or unreadable file gives an empty string rather
// than an error, and the strings parser then receives that empty text.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds one key-to-text map per language from its Localizable.strings. A parse failure is only a
// non-fatal expectation that reports the error line. Whatever entries were parsed are still
// stored, so later checks go on and report the missing keys.
std::map<std::string, std::unordered_map<std::string, std::string>> Tables() {
  std::map<std::string, std::unordered_map<std::string, std::string>> out;
  for (const std::string& lang : kLanguages) {
    const fs::path path =
        fs::path(Paths::resourceRoot()) / (lang + ".lproj") / "Localizable.strings";
    StringsParseResult parsed = ParseStringsTable(ReadAll(path));
    EXPECT_TRUE(parsed.ok()) << path << " line " << parsed.errorLine << ": " << parsed.error;
    out[lang] = std::move(parsed.entries);
  }
  return out;
}

// The string literals that the application's sources pass to a call matching `call`.
std::set<std::string> LiteralsPassedTo(const std::string& call) {
  // The application sources are looked for in "Internal/src" under the parent of the resource
  // root.
  const fs::path src = fs::path(Paths::resourceRoot()).parent_path() / "Internal" / "src";
  // `call` is spliced in as regex alternatives, so "A|B" matches either name. Group 1 captures the
  // first argument only when it is a string literal; escaped quotes are allowed inside it. For
  // example, LocalizedString( "Key" ) yields Key, while a call whose first argument is a variable
  // yields nothing.
  const std::regex pattern("\\b(?:" + call + ")\\s*\\(\\s*\"((?:[^\"\\\\]|\\\\.)*)\"");
  std::set<std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const std::string ext = entry.path().extension().string();
    // Only regular .cpp and .h files are read; directories and any other extension are skipped.
    if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
    const std::string text = ReadAll(entry.path());
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
      found.insert((*it)[1].str());
  }
  return found;
}

// Each inventory key must exist in every language, have non-empty text, and carry exactly the
// placeholders the inventory lists for it.
TEST(Strings, EveryKeyInEveryLanguageWithTheSamePlaceholders) {
  auto tables = Tables();
  const auto& en = tables["en"];
  for (const auto& entry : resources_test::Keys()) {
    for (const std::string& lang : kLanguages) {
      auto it = tables[lang].find(entry.key);
      // ASSERT ends the whole test at the first missing key, so the languages and keys after it
      // are not checked.
      ASSERT_NE(it, tables[lang].end()) << lang << " lacks \"" << entry.key << "\"";
      EXPECT_FALSE(it->second.empty()) << lang << " " << entry.key;
      EXPECT_EQ(PlaceholdersOf(it->second), entry.placeholders) << lang << " " << entry.key;
    }
  }
  // The languages hold the same keys, and no text uses a placeholder other than %@ and %d.
  const std::regex stray("%[^@d%]|%$");
  for (const std::string& lang : kLanguages) {
    for (const auto& [key, text] : tables[lang]) {
      // Checking each language's keys against both English and Japanese makes the two key sets
      // equal in both directions.
      EXPECT_TRUE(en.count(key)) << lang << " has \"" << key << "\" that English lacks";
      EXPECT_TRUE(tables["ja"].count(key)) << "Japanese lacks \"" << key << "\"";
      // Escaped "%%" pairs are removed first. Then a % followed by anything other than @, d or %,
      // or a % at the very end, counts as stray. For example, "50%% off" passes and "%s" fails.
      EXPECT_FALSE(std::regex_search(std::regex_replace(text, std::regex("%%"), ""), stray))
          << lang << " " << key << ": " << text;
      // English is read only for keys it holds, because en.at would throw on a key English lacks.
      if (en.count(key)) {
        EXPECT_EQ(PlaceholdersOf(text), PlaceholdersOf(en.at(key))) << lang << " " << key;
      }
    }
  }
  // The terms link is a part of the terms notice in every language.
  for (const std::string& lang : kLanguages) {
    // The link's text must appear as a substring of the notice's text in the same language.
    EXPECT_NE(tables[lang]["AgreeNotify"].find(tables[lang]["AgreeNotifyLink"]), std::string::npos)
        << lang;
  }
  // Japanese texts are written in Japanese, not copied from English (names of services aside).
  const std::set<std::string> sameInBoth = {"Facebook", "Twitter", "Line"};
  // en.at is reached only after the first loop has asserted that every inventory key exists in
  // English.
  for (const auto& entry : resources_test::Keys()) {
    if (sameInBoth.count(entry.key)) continue;
    EXPECT_NE(tables["ja"][entry.key], en.at(entry.key)) << entry.key;
  }
}

TEST(Strings, EveryKeyTheCodeAsksForExists) {
  // The lookup names are scanned from the sources. Requiring more than 10 keys catches a scan that
  // found nothing, for example because the source path resolved wrongly.
  const auto keys = LiteralsPassedTo("LocalizedString|LocalizedFormat|Localized|localizedString");
  ASSERT_GT(keys.size(), 10u) << "the scan found no lookups";
  auto tables = Tables();
  for (const std::string& key : keys) {
    for (const std::string& lang : kLanguages)
      EXPECT_TRUE(tables[lang].count(key)) << lang << " lacks \"" << key << "\" used in the code";
  }
}

// The main bundle is reset so it reloads its languages, which must come back in kLanguages order.
// FormatPlaceholders fills the text's placeholders in order from the given list.
TEST(Strings, LookUpThroughTheBundleInEachLanguage) {
  Bundle::resetMain();
  auto bundle = Bundle::main();
  EXPECT_EQ(bundle->localizations(), kLanguages);
  EXPECT_EQ(FormatPlaceholders(bundle->localizedStringForLanguage("ja", "LikeResultMessage"), {7}),
            "パワー7でいいねしました！");
  EXPECT_EQ(FormatPlaceholders(bundle->localizedStringForLanguage("en", "RegisterDoneMessage"),
                               {"alice", "alice"}),
            "alice is now linked. From now on you can log in as alice.");
}

// The named-image cache and main bundle are reset before each test, and the cache again after it.
// This keeps an image cached at one scale from being returned by a later lookup at another scale.
class Pictures : public ::testing::Test {
 protected:
  void SetUp() override {
    Image::resetNamedImages();
    Bundle::resetMain();
  }
  void TearDown() override { Image::resetNamedImages(); }
};

TEST_F(Pictures, EveryPictureDecodesAtBothScales) {
  for (const std::string& name : resources_test::Pictures()) {
    // The scale is set before each lookup. Both images must report the same point size, with the
    // pixel width doubled at scale 2. For example, a 20-point picture is 20 pixels wide at scale 1
    // and 40 at scale 2.
    Image::setNamedScale(1);
    auto one = Image::named(name);
    Image::setNamedScale(2);
    auto two = Image::named(name);
    ASSERT_TRUE(one && two) << name;
    EXPECT_EQ(one->scale(), 1) << name;
    EXPECT_EQ(two->scale(), 2) << name;
    EXPECT_EQ(two->size(), one->size()) << name;
    EXPECT_EQ(two->pixelWidth(), 2 * one->pixelWidth()) << name;
  }
}

TEST_F(Pictures, EveryPictureTheCodeNamesExists) {
  for (const std::string& name : LiteralsPassedTo("Image::named|ImageNamed|imageNamed"))
    EXPECT_TRUE(Image::named(name)) << "\"" << name << "\" is loaded in the code but missing";
}

// Each sound is resolved by name with the mp3 extension and its bytes are handed to the decoder as
// shared Bytes. It must decode as mono at 22050 Hz and last strictly between 2 and 30 seconds.
TEST(Sounds, EveryTutorialVoiceDecodesAsAShortSpokenWelcome) {
  Bundle::resetMain();
  for (const std::string& name : resources_test::Sounds()) {
    auto path = Bundle::main()->pathForResource(name, "mp3");
    ASSERT_TRUE(path) << name;
    auto bytes = ReadFileBytes(*path);
    ASSERT_TRUE(bytes) << *path;
    MediaError error;
    auto decoder = Mp3Decoder::Open(std::make_shared<const Bytes>(std::move(*bytes)), &error);
    ASSERT_TRUE(decoder) << name;
    EXPECT_EQ(decoder->sampleRate(), 22050) << name;  // the application's own MP3 settings
    EXPECT_EQ(decoder->channels(), 1) << name;
    EXPECT_GT(decoder->duration(), 2.0) << name;
    EXPECT_LT(decoder->duration(), 30.0) << name;
  }
}

// Each curve's three channel tables must differ from a default-constructed ToneCurve. They must
// also differ from every curve before it; looks accumulates them, so 4 curves make 6 pairwise
// comparisons.
TEST(Curves, EveryCurveParsesAndEachLooksItsOwnWay) {
  Bundle::resetMain();
  std::vector<std::array<ToneCurve::Table, 3>> looks;
  for (const std::string& name : resources_test::Curves()) {
    std::string error;
    auto curve = ToneCurve::named(name, &error);
    ASSERT_TRUE(curve) << name << ": " << error;
    std::array<ToneCurve::Table, 3> look = {curve->redTable(), curve->greenTable(),
                                            curve->blueTable()};
    const ToneCurve identity;
    EXPECT_NE(look, (std::array<ToneCurve::Table, 3>{identity.redTable(), identity.greenTable(),
                                                     identity.blueTable()}))
        << name;
    for (const auto& other : looks) EXPECT_NE(look, other) << name;
    looks.push_back(look);
  }
}

}  // namespace
