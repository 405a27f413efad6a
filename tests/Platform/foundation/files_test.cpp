#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Platform/foundation/property_list.h"
#include "support/manual_loop.h"
#include "temp_dir.h"

using namespace platform;

namespace {

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Runs with a permissive umask, so modes come from the code and not from the process.
class UmaskGuard {
 public:
  explicit UmaskGuard(mode_t mask) : old_(::umask(mask)) {}
  ~UmaskGuard() { ::umask(old_); }

 private:
  mode_t old_;
};

TEST(AtomicWrite, ReplacesWholeFilesOwnerOnlyAndLeavesNoTemporaries) {
  UmaskGuard mask(0);
  foundation_test::TempDir dir;
  const std::string path = dir / "Info.dat";
  ASSERT_TRUE(WriteFileAtomically(path, std::string("first version, longer")));
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_TRUE(WriteFileAtomically(path, Bytes{'n', 'e', 'w'}));
  EXPECT_EQ(ReadFileText(path), "new");
  EXPECT_EQ(ModeOf(path), 0600u);
  ASSERT_TRUE(WriteFileAtomically(dir / "shared.txt", std::string("x"), 0644));
  EXPECT_EQ(ModeOf(dir / "shared.txt"), 0644u);
  auto names = ListDirectory(dir.path());
  ASSERT_TRUE(names);
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"Info.dat", "shared.txt"}));

  // A write that cannot happen reports why and leaves the old file as it was.
  std::string error;
  EXPECT_FALSE(WriteFileAtomically(dir / "missing/Info.dat", std::string("x"), 0600, &error));
  EXPECT_NE(error.find("missing/Info.dat"), std::string::npos) << error;
  // The rename fails (a folder holds the name): the temporary file goes, the folder stays.
  ASSERT_TRUE(CreateDirectories(dir / "occupied"));
  ASSERT_TRUE(WriteFileAtomically(dir / "occupied/inside", std::string("keep")));
  EXPECT_FALSE(WriteFileAtomically(dir / "occupied", std::string("x"), 0600, &error));
  EXPECT_EQ(ReadFileText(dir / "occupied/inside"), "keep");
  names = ListDirectory(dir.path());
  EXPECT_EQ(names->size(), 3u);
}

TEST(Paths, PreparesTheHomeFoldersOwnerOnly) {
  UmaskGuard mask(022);
  foundation_test::TempDir dir;
  Paths paths(dir / "home/");
  EXPECT_EQ(paths.home(), dir / "home");
  ASSERT_TRUE(paths.prepare());
  for (const std::string& folder : {paths.home(), paths.documents(), paths.library(),
                                    paths.preferences(), paths.logs(), paths.caches()}) {
    EXPECT_TRUE(IsDirectory(folder)) << folder;
    EXPECT_EQ(ModeOf(folder), 0700u) << folder;
  }
  EXPECT_EQ(paths.documentsFile("Info.dat"), dir / "home/Documents/Info.dat");
  EXPECT_EQ(paths.preferences(), dir / "home/Library/Preferences");

  // A folder named as the home that already exists keeps its mode (a shared folder such as /tmp,
  // given by mistake, is not closed to everyone); the folders below it are the owner's only.
  ASSERT_TRUE(CreateDirectories(dir / "shared", 0700));
  ASSERT_EQ(::chmod((dir / "shared").c_str(), 01777), 0);
  ASSERT_TRUE(Paths(dir / "shared").prepare());
  EXPECT_EQ(ModeOf(dir / "shared"), 01777u);
  EXPECT_EQ(ModeOf(dir / "shared/Documents"), 0700u);
  EXPECT_EQ(ModeOf(dir / "shared/Library/Preferences"), 0700u);

  // A file where a folder should be is reported, not ignored.
  ASSERT_TRUE(WriteFileAtomically(dir / "blocked", std::string()));
  std::string error;
  EXPECT_FALSE(Paths(dir / "blocked").prepare(&error));
  EXPECT_NE(error.find("a file of that name is in the way"), std::string::npos) << error;
  EXPECT_NE(error.find(dir / "blocked"), std::string::npos) << error;
  // So is a link to a folder that is not there.
  ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "link").c_str()), 0);
  EXPECT_FALSE(Paths(dir / "link").prepare(&error));
  EXPECT_NE(error.find("it is a link to a folder that is not there"), std::string::npos) << error;
  // A link to a file is a file in the way.
  ASSERT_EQ(::symlink((dir / "blocked").c_str(), (dir / "to-file").c_str()), 0);
  EXPECT_FALSE(Paths(dir / "to-file").prepare(&error));
  EXPECT_NE(error.find("a file of that name is in the way"), std::string::npos) << error;

  Paths::setCurrentHome(paths.home());
  EXPECT_EQ(HomeDirectory(), paths.home());
  Paths::setCurrent(nullptr);
}

TEST(Paths, DefaultHomeFollowsXdgDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  std::string savedValue = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(Paths::defaultHome(), "/data/home/tavri");
  ::setenv("XDG_DATA_HOME", "relative", 1);  // ignored, as the convention says
  EXPECT_EQ(Paths::defaultHome(), std::string(std::getenv("HOME")) + "/.local/share/tavri");
  if (saved) {
    ::setenv("XDG_DATA_HOME", savedValue.c_str(), 1);
  } else {
    ::unsetenv("XDG_DATA_HOME");
  }
}

TEST(RenameAside, KeepsEveryBadCopyUnderATimestampedName) {
  testing_support::ManualLoop loop(1700000000);  // 2023-11-14 22:13:20 UTC
  foundation_test::TempDir dir;
  const std::string path = dir / "Info.dat";
  ASSERT_TRUE(WriteFileAtomically(path, std::string("one")));
  EXPECT_EQ(RenameAside(path), path + ".corrupt-20231114-221320");
  ASSERT_TRUE(WriteFileAtomically(path, std::string("two")));
  EXPECT_EQ(RenameAside(path), path + ".corrupt-20231114-221320-2");
  EXPECT_EQ(ReadFileText(path + ".corrupt-20231114-221320"), "one");
  EXPECT_EQ(ReadFileText(path + ".corrupt-20231114-221320-2"), "two");
  EXPECT_FALSE(FileExists(path));
  std::string error;
  EXPECT_FALSE(RenameAside(path, &error));
  EXPECT_FALSE(error.empty());
}

TEST(FileHelpers, ListingReadingRemovingAndPathParts) {
  foundation_test::TempDir dir;
  std::string error;
  EXPECT_FALSE(ListDirectory(dir / "none", &error));
  EXPECT_NE(error.find("none"), std::string::npos);
  EXPECT_EQ(ListDirectory(dir.path())->size(), 0u);
  EXPECT_FALSE(ReadFileBytes(dir / "none", &error));
  EXPECT_FALSE(ReadFileBytes(dir.path(), &error));  // a folder is not a file
  EXPECT_TRUE(RemoveFile(dir / "none"));            // already gone counts as removed
  ASSERT_TRUE(WriteFileAtomically(dir / "a.mp3", std::string()));
  EXPECT_TRUE(RemoveFile(dir / "a.mp3"));
  EXPECT_FALSE(FileExists(dir / "a.mp3"));

  struct Case {
    const char* path;
    const char* last;
    const char* folder;
    const char* ext;
  };
  const Case cases[] = {
      {"/a/b/c.mp3", "c.mp3", "/a/b", "mp3"},
      {"c.MP3", "c.MP3", "", "MP3"},
      {"/a/b/", "b", "/a", ""},
      {"/a/.hidden", ".hidden", "/a", ""},
      {"/x.tar.gz", "x.tar.gz", "/", "gz"},
      {"noext", "noext", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastPathComponent(c.path), c.last) << c.path;
    EXPECT_EQ(DeletingLastPathComponent(c.path), c.folder) << c.path;
    EXPECT_EQ(PathExtension(c.path), c.ext) << c.path;
  }
  EXPECT_EQ(JoinPath("a/", "b"), "a/b");
  EXPECT_EQ(JoinPath("a", "/abs"), "/abs");
}

TEST(PropertyList, BinaryAndXmlKeepEveryType) {
  PlistDict d;
  d.set("bool", true);
  d.set("neg", -5);
  d.set("min", static_cast<long long>(INT64_MIN));
  d.set("real", 0.1);
  d.set("text", "日本語 & <xml>");
  d.set("data", Bytes{0, 255, 7});
  d.set("date", PlistValue::date(978307199.5));  // half a second before 2001
  d.set("old", PlistValue::date(0));
  d.set("array", PlistValue::Array{1, "two", PlistValue::dict()});
  d.set("uid", PlistValue::uid(12));
  const PlistValue value(d);

  auto bin = WriteBinaryPropertyList(value);
  ASSERT_TRUE(bin);
  auto fromBin = ParsePropertyList(*bin);
  ASSERT_TRUE(fromBin);
  EXPECT_EQ(*fromBin, value);
  EXPECT_EQ(fromBin->asDict()->keys(), value.asDict()->keys());  // order kept

  PlistDict noUid = d;
  noUid.remove("uid");
  noUid.remove("date");  // the XML form keeps whole seconds
  auto xml = WriteXMLPropertyList(PlistValue(noUid));
  ASSERT_TRUE(xml);
  auto fromXml = ParsePropertyList(*xml);
  ASSERT_TRUE(fromXml);
  EXPECT_EQ(*fromXml, PlistValue(noUid));

  std::string error;
  EXPECT_FALSE(WriteBinaryPropertyList(PlistValue(PlistValue::Array{PlistValue()}), &error));
  EXPECT_NE(error.find("null"), std::string::npos);
  EXPECT_FALSE(ParsePropertyList(std::string("{}"), &error));
}

}  // namespace

namespace {

// A binary property list assembled from object encodings (1-byte offsets and references).
std::string HandMadeBinary(const std::vector<std::string>& objects) {
  std::string out = "bplist00";
  std::vector<std::size_t> offsets;
  for (const std::string& o : objects) {
    offsets.push_back(out.size());
    out += o;
  }
  const std::size_t table = out.size();
  for (std::size_t off : offsets) out += static_cast<char>(off);
  std::string trailer(32, '\0');
  trailer[6] = 1;  // offset size
  trailer[7] = 1;  // reference size
  trailer[15] = static_cast<char>(objects.size());
  trailer[31] = static_cast<char>(table);
  return out + trailer;
}

TEST(PropertyList, DamagedBinaryListsAreRefused) {
  const std::pair<std::string, const char*> cases[] = {
      {HandMadeBinary({std::string("\xA1\x00", 2)}), "cycle"},  // an array holding itself
      {HandMadeBinary({std::string("\xA1\x05", 2)}), "out of range"},
      {HandMadeBinary({std::string("\xD1\x01\x01", 3), std::string("\x10\x01", 2)}),
       "key is not a text"},
      {HandMadeBinary({std::string("\x5F\x10\x7F", 3) + "abc"}), "bad text"},  // length past end
      {HandMadeBinary({std::string("\x00", 1)}), "unsupported"},
      // Twenty levels of arrays that each hold the next one twice: a million values from a
      // few bytes.
      {[] {
         std::vector<std::string> objs;
         for (int i = 0; i < 20; ++i) objs.push_back({'\xA2', char(i + 1), char(i + 1)});
         objs.push_back("\x09");
         return HandMadeBinary(objs);
       }(),
       "too many values"},
  };
  for (const auto& [data, part] : cases) {
    std::string error;
    EXPECT_FALSE(ParsePropertyList(data, &error)) << part;
    EXPECT_NE(error.find(part), std::string::npos) << error;
  }
  // The same builder makes a good list, so the refusals above are about the damage alone.
  auto ok = ParsePropertyList(HandMadeBinary({std::string("\xA2\x01\x01", 3), "\x09"}));
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, PlistValue(PlistValue::Array{true, true}));
}

}  // namespace
