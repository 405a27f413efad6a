/*
 * Tests the property-list-backed defaults store kept under a temporary home's Library/Preferences
 * folder. The fixture points Paths at that home and resets the shared standard instance before and
 * after each test, so no state carries from one test to the next. The tests read a file written by
 * another program, write each change through to disk with owner-only modes, and set unreadable or
 * unopenable files aside under a suffix built from the clock. They also check that a FIFO is never
 * read, that reads are size-capped, and that Paths::prepare tightens existing folders and files.
 */
#include "Platform/foundation/user_defaults.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/keyed_archive.h"
#include "Platform/foundation/paths.h"
#include "support/manual_loop.h"
#include "temp_dir.h"

using namespace platform;

namespace {

// The stat result is not checked; a missing path leaves st zeroed and yields 0. Masking with 07777
// drops the file-type bits, so the result compares directly against 0600 or 0700.
mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

class UserDefaultsTest : public ::testing::Test {
 protected:
  // The home must be set before the reset so the next standard() resolves its path under this
  // test's directory.
  void SetUp() override {
    Paths::setCurrentHome(home.path());
    UserDefaults::resetStandard();
  }
  // The shared instance is reset before Paths is cleared, so it does not outlive the home it
  // points into.
  void TearDown() override {
    UserDefaults::resetStandard();
    Paths::setCurrent(nullptr);
  }
  std::string plistPath() const { return home / "Library/Preferences/tavri.plist"; }
  // A failed ASSERT here returns only from this helper; the calling test carries on.
  void installFixture() {
    ASSERT_TRUE(CreateDirectories(home / "Library/Preferences"));
    auto bytes = ReadFileBytes(foundation_test::FixturePath("legacy_defaults.plist"));
    ASSERT_TRUE(bytes);
    ASSERT_TRUE(WriteFileAtomically(plistPath(), *bytes));
  }
  foundation_test::TempDir home;
};

// A minimal reader of the archived record: enough to see the legacy value is intact.
struct RecordPeek : Archivable {
  // Stays empty when the archive holds no "my_token" string.
  std::optional<std::string> token;
  // Must match the class name stored in the fixture's archive and the name registered for
  // unarchiving.
  std::string className() const override { return "MineUserData"; }
  void encodeWithCoder(KeyedArchiver&) const override {}
  void initWithCoder(KeyedUnarchiver& c) { token = c.decodeString("my_token"); }
};

TEST_F(UserDefaultsTest, ReadsAFileWrittenByAnotherProgram) {
  installFixture();
  auto d = UserDefaults::standard();
  EXPECT_EQ(d->path(), plistPath());
  EXPECT_TRUE(d->boolForKey("UIDisableLegacyTextView"));
  EXPECT_EQ(d->integerForKey("count"), 42);
  EXPECT_EQ(d->integerForKey("negative"), -3);
  EXPECT_EQ(d->doubleForKey("ratio"), 0.25);
  // A real value read as an integer: 0.25 is expected to come back as 0.
  EXPECT_EQ(d->integerForKey("ratio"), 0);
  EXPECT_EQ(d->stringForKey("name"), "たぶり");
  // A number read as a string gives its text, and numeric text read as an integer gives its value.
  EXPECT_EQ(d->stringForKey("count"), "42");
  EXPECT_EQ(d->integerForKey("numeric_text"), 17);
  EXPECT_EQ(d->objectForKey("when")->asDate(), 1583020798.0);
  EXPECT_EQ(*d->objectForKey("list"), PlistValue(PlistValue::Array{1, "two", false}));
  EXPECT_FALSE(d->stringForKey("list"));
  EXPECT_FALSE(d->dataForKey("name"));
  EXPECT_FALSE(d->boolForKey("missing"));
  EXPECT_FALSE(d->objectForKey("missing"));

  auto legacy = d->dataForKey("my_data");
  ASSERT_TRUE(legacy);
  ArchiveClassRegistry registry;
  RegisterArchivableClass<RecordPeek>("MineUserData", registry);
  auto result = UnarchiveRootObject(*legacy, registry);
  ASSERT_TRUE(result.ok()) << result.error;
  EXPECT_EQ(std::dynamic_pointer_cast<RecordPeek>(result.object)->token,
            "token-fixture-0123456789");
}

TEST_F(UserDefaultsTest, ChangesReachTheFileAtOnceOwnerOnly) {
  // Under umask 022 a plain create would leave 0644 and 0755. Expecting 0600 and 0700 shows the
  // store sets the modes itself.
  const mode_t savedMask = ::umask(022);
  auto d = UserDefaults::standard();
  d->setBool(true, "UIDisableLegacyTextView");
  d->setInteger(-7, "i");
  d->setDouble(1.5, "d");
  d->setString("テキスト", "s");
  d->setData(Bytes{0, 9}, "b");
  d->setObject(PlistValue::date(0), "t");
  d->setString("gone", "r");
  d->removeObjectForKey("r");
  // The null inside the array makes the whole value refused, so "bad" is never stored (checked at
  // 106).
  d->setObject(PlistValue(PlistValue::Array{PlistValue()}), "bad");  // refused: holds a null
  EXPECT_EQ(ModeOf(plistPath()), 0600u);
  EXPECT_EQ(ModeOf(home / "Library/Preferences"), 0700u);
  ::umask(savedMask);

  UserDefaults fresh(plistPath());
  EXPECT_TRUE(fresh.boolForKey("UIDisableLegacyTextView"));
  EXPECT_EQ(fresh.integerForKey("i"), -7);
  EXPECT_EQ(fresh.doubleForKey("d"), 1.5);
  EXPECT_EQ(fresh.stringForKey("s"), "テキスト");
  EXPECT_EQ(fresh.dataForKey("b"), (Bytes{0, 9}));
  EXPECT_EQ(fresh.objectForKey("t")->asDate(), 0.0);
  EXPECT_FALSE(fresh.objectForKey("r"));
  EXPECT_FALSE(fresh.objectForKey("bad"));
  // Keys keep insertion order; the removed "r" and the refused "bad" are absent.
  EXPECT_EQ(fresh.dictionaryRepresentation().keys(),
            (std::vector<std::string>{"UIDisableLegacyTextView", "i", "d", "s", "b", "t"}));
  EXPECT_TRUE(fresh.synchronize());

  // Another program rewrites the file; reload picks it up.
  UserDefaults other(plistPath());
  other.setInteger(8, "i");
  // d keeps its in-memory copy until reload() reads the file again.
  EXPECT_EQ(d->integerForKey("i"), -7);
  EXPECT_TRUE(d->reload());
  EXPECT_EQ(d->integerForKey("i"), 8);
}

TEST_F(UserDefaultsTest, UnreadableFileIsMovedAsideNotLost) {
  // A fixed clock makes the .corrupt- suffix predictable.
  testing_support::ManualLoop loop(1700000000);  // 2023-11-14 22:13:20 UTC
  ASSERT_TRUE(CreateDirectories(home / "Library/Preferences"));
  // A damaged binary header and an empty file both count as unreadable.
  for (const std::string& content : {std::string("bplist00 broken"), std::string("")}) {
    ASSERT_TRUE(WriteFileAtomically(plistPath(), content));
    LogCapture log;
    UserDefaults d(plistPath());
    EXPECT_FALSE(d.objectForKey("anything"));
    EXPECT_TRUE(log.contains("moved to")) << content;
    d.setBool(true, "after");
    EXPECT_TRUE(UserDefaults(plistPath()).boolForKey("after"));
    // The file written through by setBool is removed so the next bad content starts fresh. Each
    // later copy on the same clock takes the next number.
    ASSERT_TRUE(RemoveFile(plistPath()));
  }
  // Both bad copies are kept, the second under a numbered name.
  auto kept = ReadFileText(plistPath() + ".corrupt-20231114-221320");
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, "bplist00 broken");
  EXPECT_TRUE(FileExists(plistPath() + ".corrupt-20231114-221320-2"));

  // A property list whose top level is not a dictionary is unreadable too.
  ASSERT_TRUE(WriteFileAtomically(plistPath(), *WriteBinaryPropertyList(PlistValue(3))));
  // Construction alone moves the unreadable file aside.
  UserDefaults d(plistPath());
  EXPECT_FALSE(FileExists(plistPath()));
  EXPECT_TRUE(FileExists(plistPath() + ".corrupt-20231114-221320-3"));
}

TEST_F(UserDefaultsTest, FileThatCannotBeOpenedIsSetAsideNotOverwritten) {
  testing_support::ManualLoop loop(1700000000);
  ASSERT_TRUE(CreateDirectories(home / "Library/Preferences"));
  const std::string aside = plistPath() + ".corrupt-20231114-221320";
  // A file without read permission (not a barrier for root), and a folder in its place.
  for (const std::string kind : {"no-permission", "folder"}) {
    if (kind == "no-permission") {
      UserDefaults(plistPath()).setString("kept", "value");
      ASSERT_EQ(::chmod(plistPath().c_str(), 0), 0);
      // Root can still read a mode-0 file, so that case is skipped rather than failed.
      if (::access(plistPath().c_str(), R_OK) == 0) {
        ASSERT_TRUE(RemoveFile(plistPath()));
        continue;
      }
    } else {
      ASSERT_TRUE(CreateDirectories(plistPath()));
      ASSERT_TRUE(WriteFileAtomically(plistPath() + "/inside", std::string("kept")));
    }
    {
      LogCapture log;
      UserDefaults d(plistPath());
      EXPECT_TRUE(log.contains("moved to")) << kind;
      d.setBool(true, "after");
    }
    EXPECT_TRUE(UserDefaults(plistPath()).boolForKey("after")) << kind;
    if (kind == "no-permission") {
      // The copy set aside keeps mode 0 and must be opened up before it can be read back.
      ASSERT_EQ(::chmod(aside.c_str(), 0600), 0);
      EXPECT_EQ(UserDefaults(aside).stringForKey("value"), "kept");
      ASSERT_TRUE(RemoveFile(aside));
    } else {
      EXPECT_EQ(ReadFileText(aside + "/inside"), "kept");
    }
    ASSERT_TRUE(RemoveFile(plistPath()));
  }
}

TEST_F(UserDefaultsTest, FifoOrDeviceIsNeverReadAndFilesAreCapped) {
  ASSERT_TRUE(CreateDirectories(home / "Library/Preferences"));
  ASSERT_EQ(::mkfifo(plistPath().c_str(), 0600), 0);
  {
    // Opening a FIFO for reading would block until a writer appears, so the store must refuse it
    // without opening it.
    UserDefaults d(plistPath());  // must not wait for a writer
    d.setBool(true, "after");
  }
  // The write-through replaced the FIFO with a regular file.
  EXPECT_TRUE(IsRegularFile(plistPath()));
  EXPECT_TRUE(UserDefaults(plistPath()).boolForKey("after"));

  std::string error;
  EXPECT_FALSE(ReadFileBytes("/dev/zero", &error));
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  ASSERT_TRUE(WriteFileAtomically(home / "big", std::string(100, 'x')));
  EXPECT_FALSE(ReadFileBytes(home / "big", &error, 99));
  EXPECT_NE(error.find("larger than 99"), std::string::npos) << error;
  EXPECT_TRUE(ReadFileBytes(home / "big", &error, 100));
}

TEST_F(UserDefaultsTest, PrepareTightensExistingFoldersAndSecretFiles) {
  ASSERT_TRUE(CreateDirectories(home / "Library/Preferences", 0755));
  ASSERT_TRUE(CreateDirectories(home / "Documents", 0777));
  ASSERT_TRUE(WriteFileAtomically(plistPath(), std::string("x"), 0644));
  ASSERT_TRUE(WriteFileAtomically(home / "Documents/Info.dat", std::string("x"), 0666));
  // Existing looser modes (0755, 0777, 0644, 0666) are all narrowed to 0700 for folders and 0600
  // for files.
  ASSERT_TRUE(Paths::current()->prepare());
  EXPECT_EQ(ModeOf(home / "Documents"), 0700u);
  EXPECT_EQ(ModeOf(home / "Library"), 0700u);
  EXPECT_EQ(ModeOf(home / "Library/Preferences"), 0700u);
  EXPECT_EQ(ModeOf(plistPath()), 0600u);
  EXPECT_EQ(ModeOf(home / "Documents/Info.dat"), 0600u);
}

}  // namespace
