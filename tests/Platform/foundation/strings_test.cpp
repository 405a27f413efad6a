/*
 * Tests ParseStringsTable on strings-file text (quoted and bare keys, both comment styles,
 * escapes, UTF-16 with a byte order mark, and error reporting by line), then Bundle lookups of
 * localized strings and resources. BundleTest writes a small resource tree into a temporary
 * folder, points the resource root at it and rebuilds the main bundle, while the preferred
 * languages are set through the current DeviceOptions. The last test reads the shipped English and
 * Japanese tables and requires both to parse and to share the same keys.
 */
#include <gtest/gtest.h>

#include "Platform/foundation/bundle.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/localized_strings.h"
#include "Platform/foundation/paths.h"
#include "temp_dir.h"

using namespace platform;

namespace {

// Each case must parse without error and give the expected value for its key; the cases cover
// escapes, \U escapes with four hex digits, surrogate pairs, octal escapes, bare keys, a key
// standing alone as its own value, a later duplicate winning, an empty value and a leading byte
// order mark.
TEST(StringsTable, ParsesEntriesCommentsAndEscapes) {
  struct Case {
    const char* text;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {R"("OK" = "Fine";)", "OK", "Fine"},
      {"/* block\n \"x\" = \"no\"; */ \"k\" = \"v\"; // line \"y\" = \"no\";\n", "k", "v"},
      {R"("q" = "say \"hi\" \\ back";)", "q", "say \"hi\" \\ back"},
      {R"("nl" = "a\nb\tc\rd";)", "nl", "a\nb\tc\rd"},
      {R"("u" = "\U00e9\U3042 \u00E9";)", "u", "éあ é"},
      {R"("pair" = "\UD83D\UDE00";)", "pair", "😀"},
      {R"("lone" = "\UD83Dx";)", "lone", "\xEF\xBF\xBDx"},
      {R"("oct" = "\101\12";)", "oct", "A\n"},
      {"Bare_key.1 = bare-value;", "Bare_key.1", "bare-value"},
      {R"("self";)", "self", "self"},
      {"\"%@ items\"\n  =\n  \"%1$@ 件\" ;", "%@ items", "%1$@ 件"},
      {R"("dup" = "first"; "dup" = "second";)", "dup", "second"},
      {R"("empty" = "";)", "empty", ""},
      {"\xEF\xBB\xBF\"bom\" = \"utf8\";", "bom", "utf8"},
  };
  for (const Case& c : cases) {
    StringsParseResult r = ParseStringsTable(c.text);
    EXPECT_TRUE(r.ok()) << c.text << ": " << r.error;
    auto it = r.entries.find(c.key);
    ASSERT_NE(it, r.entries.end()) << c.text;
    EXPECT_EQ(it->second, c.value) << c.text;
  }
  // A text of comments only parses to no entries.
  EXPECT_EQ(ParseStringsTable("/* only a comment */\n// and another").entries.size(), 0u);
}

// Builds UTF-16 bytes: first the byte order mark for the chosen order, then each code unit as two
// bytes; u'A' (0x0041) becomes 0x41 0x00 in little-endian order and 0x00 0x41 in big-endian order.
std::string Utf16(const std::u16string& text, bool littleEndian) {
  std::string out = littleEndian ? "\xFF\xFE" : "\xFE\xFF";
  for (char16_t u : text) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    out += littleEndian ? std::string{lo, hi} : std::string{hi, lo};
  }
  return out;
}

// Characters outside the basic plane are two code units in a u16string, so the emoji checks that
// surrogate pairs are joined in both byte orders.
TEST(StringsTable, ReadsUtf16WithByteOrderMark) {
  const std::u16string text = u"/* c */\n\"YES\" = \"はい\";\n\"emoji\" = \"😀\";\n";
  for (bool le : {true, false}) {
    StringsParseResult r = ParseStringsTable(Utf16(text, le));
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.entries["YES"], "はい");
    EXPECT_EQ(r.entries["emoji"], "😀");
  }
}

TEST(StringsTable, ReportsErrorsWithTheirLineAndKeepsEarlierEntries) {
  struct Case {
    const char* text;
    int line;
    const char* errorPart;
  };
  const Case cases[] = {
      {"\"a\" = \"1\";\n\"b\" = \"2\"\n\"c\" = \"3\";", 3, "';'"},
      {"\"a\" = \"1\";\n\"b\" = \"never ends;\n", 2, "unterminated text"},
      {"\"a\" = \"1\";\n/* open", 2, "unterminated comment"},
      {"\"a\" = \"1\";\n\"b\" \"2\";", 2, "'='"},
      {"\"a\" = \"1\";\n\"b\" = ;", 2, "unexpected character"},
      {"\"a\" = \"1\";\n\"b\" =", 2, "end"},
  };
  for (const Case& c : cases) {
    StringsParseResult r = ParseStringsTable(c.text);
    EXPECT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.errorLine, c.line) << c.text;
    EXPECT_NE(r.error.find(c.errorPart), std::string::npos) << c.text << ": " << r.error;
    EXPECT_EQ(r.entries["a"], "1") << c.text;
  }
}

// SetUp lays out English and Japanese tables, one localized image per language, a root file and
// nested folders, then points the resource root there and rebuilds the main bundle; TearDown
// undoes all three settings so other tests see the defaults.
class BundleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write("en.lproj/Localizable.strings", "\"YES\" = \"Yes\"; \"OnlyEn\" = \"english\";");
    write("ja.lproj/Localizable.strings", "\"YES\" = \"はい\";");
    write("ja.lproj/picture.png", "ja");
    write("en.lproj/picture.png", "en");
    write("sound.mp3", "root");
    write("Images/icon.png", "nested");
    write("Images/Deeper/icon.png", "deeper");
    write("Images/Deeper/only.acv", "deep");
    Paths::setResourceRoot(root.path());
    Bundle::resetMain();
  }
  void TearDown() override {
    Paths::setResourceRoot("");
    Bundle::resetMain();
    DeviceOptions::resetCurrent();
  }
  void write(const std::string& name, const std::string& content) {
    // Parent folders are created first, because writing a file does not create missing folders.
    ASSERT_TRUE(CreateDirectories(DeletingLastPathComponent(root / name)));
    ASSERT_TRUE(WriteFileAtomically(root / name, content));
  }
  // Sets the preferred languages by installing a DeviceOptions as the current one.
  void prefer(std::vector<std::string> languages) {
    DeviceOptions d;
    d.preferredLanguages = std::move(languages);
    DeviceOptions::setCurrent(d);
  }
  foundation_test::TempDir root;
};

TEST_F(BundleTest, ChoosesTheTableByTheFirstPreferredLanguage) {
  struct Case {
    std::vector<std::string> languages;
    const char* yes;
  };
  // A language tag is reduced to its language without regard to case, so "JA_jp" finds the
  // Japanese table; a tag that is not a plain language such as "../ja", or an empty list, falls
  // back to English.
  const Case cases[] = {
      {{"ja"}, "はい"},   {{"ja-JP"}, "はい"},   {{"JA_jp"}, "はい"},
      {{"en"}, "Yes"},    {{"fr", "ja"}, "Yes"},  // only the first language counts
      {{"../ja"}, "Yes"}, {{}, "Yes"},
  };
  for (const Case& c : cases) {
    prefer(c.languages);
    EXPECT_EQ(LocalizedString("YES"), c.yes) << (c.languages.empty() ? "" : c.languages[0]);
  }
  prefer({"ja"});
  EXPECT_EQ(LocalizedString("OnlyEn"), "english");   // missing in ja: English
  EXPECT_EQ(LocalizedString("Nowhere"), "Nowhere");  // missing everywhere: the key
  // With an explicit fallback, a key found nowhere yields the fallback instead of the key itself.
  EXPECT_EQ(Bundle::main()->localizedString("Nowhere", "fallback"), "fallback");
  // The bundle lists the languages that have a .lproj folder.
  EXPECT_EQ(Bundle::main()->localizations(), (std::vector<std::string>{"en", "ja"}));
}

// A name may carry its extension itself; the preferred language's folder wins over the root, a
// language without a folder falls back to English, shallower folders are searched before deeper
// ones, and a name containing ".." is refused.
TEST_F(BundleTest, FindsResourcesByName) {
  prefer({"ja"});
  auto b = Bundle::main();
  auto read = [&](const std::string& name, const std::string& ext) {
    auto path = b->pathForResource(name, ext);
    return path ? *ReadFileText(*path) : std::string("(none)");
  };
  EXPECT_EQ(read("sound", "mp3"), "root");
  EXPECT_EQ(read("sound.mp3", ""), "root");
  EXPECT_EQ(read("picture", "png"), "ja");
  EXPECT_EQ(read("icon", "png"), "nested");  // shallower folder first
  EXPECT_EQ(read("only", "acv"), "deep");
  EXPECT_EQ(read("missing", "png"), "(none)");
  EXPECT_EQ(read("../sound", "mp3"), "(none)");
  prefer({"de"});
  EXPECT_EQ(read("picture", "png"), "en");
}

// Reads the shipped tables rather than a temporary tree, so a syntax error or a key added to only
// one language fails here.
TEST(ShippedStrings, BothLanguagesReadCleanlyWithTheSameKeys) {
  Bundle shipped(Paths::resourceRoot());
  std::unordered_map<std::string, std::string> tables[2];
  const char* languages[] = {"en", "ja"};
  for (int i = 0; i < 2; ++i) {
    auto text = ReadFileText(
        JoinPath(shipped.resourcePath(), std::string(languages[i]) + ".lproj/Localizable.strings"));
    ASSERT_TRUE(text) << languages[i];
    StringsParseResult r = ParseStringsTable(*text);
    ASSERT_TRUE(r.ok()) << languages[i] << " line " << r.errorLine << ": " << r.error;
    tables[i] = r.entries;
  }
  for (const auto& [key, value] : tables[0]) EXPECT_TRUE(tables[1].count(key)) << key;
  for (const auto& [key, value] : tables[1]) EXPECT_TRUE(tables[0].count(key)) << key;
  // These keys must be present in the English table, and by the two-way check above also in the
  // Japanese one.
  for (const char* key : {"CantSaveFile", "LoginError", "NO", "YES", "InvalidRequest",
                          "LoginErrorTitle", "Relogin"}) {
    EXPECT_TRUE(tables[0].count(key)) << key;
  }
}

}  // namespace
