/*
 * Tests the keyed archiver from both sides. The Profile and Record types are written by
 * ArchiveRootObject, read back by UnarchiveRootObject, and the bytes are checked as a property
 * list. Each type names its class, encodes its members under fixed keys and decodes the same keys
 * in initWithCoder. Reading goes through the fixture's registry, which maps class names to these
 * types. The ArchiveOf, ClassEntry, Entry and Binary helpers build archives by hand, to test forms
 * other writers produce and damaged input, which must end as an error and never as a crash.
 */
#include "Platform/foundation/keyed_archive.h"

#include <gtest/gtest.h>

#include <random>

#include "Platform/foundation/file_util.h"
#include "temp_dir.h"

using namespace platform;

namespace {

// The time of the archive's date epoch in seconds since 1970: a date of 0 is stored as NS.time of
// minus this value.
constexpr double k2001 = 978307200.0;

// Small stand-ins shaped like the own-user record and its profile.
struct Profile : Archivable {
  // Optional texts, so that an absent value, stored as a reference to "$null", differs from an
  // empty one.
  std::optional<std::string> id, name, profile;
  std::int32_t followTo = 0, posts = 0;
  bool isFollow = false;

  // Written as "$classname" and must match the name this type is registered under in the fixture,
  // or reading fails with the name in the error.
  std::string className() const override { return "UserData"; }
  // Each member goes under its own key; initWithCoder must read the same keys, since reading is by
  // key.
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeString("my_id", id);
    c.encodeString("my_name", name);
    c.encodeInt32("my_follow_to_count", followTo);
    c.encodeString("my_profile", profile);
    c.encodeBool("my_is_follow", isFollow);
    c.encodeInt32("my_post_count", posts);
  }
  void initWithCoder(KeyedUnarchiver& c) {
    id = c.decodeString("my_id");
    name = c.decodeString("my_name");
    followTo = c.decodeInt32("my_follow_to_count");
    profile = c.decodeString("my_profile");
    isFollow = c.decodeBool("my_is_follow");
    posts = c.decodeInt32("my_post_count");
  }
};

struct Record : Archivable {
  std::shared_ptr<Profile> user;
  // Pointing at the same object as user makes the archiver store one entry and two references to
  // it.
  std::shared_ptr<Profile> sameUser;  // encoded twice: must come back as one object
  std::optional<std::string> password, token;
  std::optional<double> login;
  double notify = 0;
  std::int32_t sns = 0;
  std::optional<Bytes> blob;

  std::string className() const override { return "MineUserData"; }
  // The archive's "$classes" list is this chain with "NSObject" added at its end.
  std::vector<std::string> classHierarchy() const override {
    return {"MineUserData", "BaseRecord"};
  }
  void encodeWithCoder(KeyedArchiver& c) const override {
    c.encodeString("my_password", password);
    c.encodeString("my_token", token);
    // An optional date: when set, it is stored as a separate date object that the key refers to.
    c.encodeDate("my_login", login);
    c.encodeDouble("my_notify", notify);
    c.encodeInt32("my_sns", sns);
    c.encodeObject("my_user_data", user);
    c.encodeObject("again", sameUser);
    c.encodeData("blob", blob);
    // Objects made only for the archive: each must keep its own entry.
    for (const char* key : {"temp1", "temp2"}) {
      auto temp = std::make_shared<Profile>();
      temp->name = key;
      // Each iteration makes a new object with its own name, so the decoded temps show whether
      // both entries survived.
      c.encodeObject(key, temp);
    }
  }
  void initWithCoder(KeyedUnarchiver& c) {
    password = c.decodeString("my_password");
    token = c.decodeString("my_token");
    login = c.decodeDate("my_login");
    notify = c.decodeDouble("my_notify");
    sns = c.decodeInt32("my_sns");
    user = c.decodeObject<Profile>("my_user_data");
    sameUser = c.decodeObject<Profile>("again");
    blob = c.decodeData("blob");
    // A missing or unreadable object leaves nullopt in temps instead of a name.
    auto t1 = c.decodeObject<Profile>("temp1"), t2 = c.decodeObject<Profile>("temp2");
    temps = {t1 ? t1->name : std::nullopt, t2 ? t2->name : std::nullopt};
  }
  // Filled only by decoding and never encoded; it lets tests see the temporary objects.
  std::vector<std::optional<std::string>> temps;
};

class KeyedArchiveTest : public ::testing::Test {
 protected:
  // Both classes are registered before any read, since unarchiving looks classes up in this
  // registry.
  KeyedArchiveTest() {
    RegisterArchivableClass<Profile>("UserData", registry);
    RegisterArchivableClass<Record>("MineUserData", registry);
  }
  // Returns null when unarchiving fails or the root is not a Record; the error text is copied out
  // only when asked.
  std::shared_ptr<Record> read(const Bytes& data, std::string* error = nullptr) {
    auto result = UnarchiveRootObject(data, registry);
    if (error) *error = result.error;
    return std::dynamic_pointer_cast<Record>(result.object);
  }
  ArchiveClassRegistry registry;
};

TEST_F(KeyedArchiveTest, RoundTripKeepsValuesAndWritesTheKeyedArchiverLayout) {
  auto user = std::make_shared<Profile>();
  user->id = "8F2C61D4-3B6A-4E0F-9C1D-2A7B5E9F0C13";
  user->name = "テスト \"太郎\"";
  user->followTo = -5;
  user->posts = 2147483647;
  user->isFollow = true;
  auto rec = std::make_shared<Record>();
  rec->user = user;
  rec->sameUser = user;
  rec->password = "secret";
  rec->token = "";  // empty differs from absent
  rec->login = 0;   // 1970-01-01, before the archive epoch
  rec->notify = 1714566000.5;
  rec->sns = 2;
  rec->blob = Bytes{0, 1, 2, 255};

  // The archive is a binary property list, so it starts with the 8-byte "bplist00" header.
  Bytes data = ArchiveRootObject(rec);
  ASSERT_GE(data.size(), 8u);
  EXPECT_EQ(std::string(data.begin(), data.begin() + 8), "bplist00");

  std::string error;
  auto back = read(data, &error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->password, "secret");
  EXPECT_EQ(back->token, "");
  ASSERT_TRUE(back->login);
  EXPECT_EQ(*back->login, 0.0);
  EXPECT_EQ(back->notify, 1714566000.5);
  EXPECT_EQ(back->sns, 2);
  EXPECT_EQ(back->blob, (Bytes{0, 1, 2, 255}));
  ASSERT_TRUE(back->user);
  EXPECT_EQ(back->user->id, user->id);
  EXPECT_EQ(back->user->name, user->name);
  EXPECT_FALSE(back->user->profile.has_value());
  EXPECT_EQ(back->user->followTo, -5);
  EXPECT_EQ(back->user->posts, 2147483647);
  EXPECT_TRUE(back->user->isFollow);
  // Pointer equality: the two keys that shared one object must come back sharing one decoded
  // object.
  EXPECT_EQ(back->sameUser, back->user);
  EXPECT_EQ(back->temps, (std::vector<std::optional<std::string>>{"temp1", "temp2"}));

  // The layout other keyed-archive readers expect.
  auto plist = ParsePropertyList(data);
  ASSERT_TRUE(plist);
  // The top-level keys a keyed archive carries, with root as a reference to entry 1 of "$objects".
  EXPECT_EQ(*plist->get("$archiver")->asString(), "NSKeyedArchiver");
  EXPECT_EQ(plist->get("$version")->asInteger(), 100000);
  EXPECT_EQ(plist->get("$top")->get("root")->asUid(), 1u);
  const PlistValue& objects = *plist->get("$objects");
  // Entry 0 of "$objects" is always "$null", the target of references to absent values.
  EXPECT_EQ(*objects.at(0)->asString(), "$null");
  const PlistValue& root = *objects.at(1);
  // The root's "$class" is a reference to a class entry holding the name and the class chain.
  const PlistValue& cls = *objects.at(*root.get("$class")->asUid());
  EXPECT_EQ(*cls.get("$classname")->asString(), "MineUserData");
  EXPECT_EQ(*cls.get("$classes"),
            PlistValue(PlistValue::Array{"MineUserData", "BaseRecord", "NSObject"}));
  EXPECT_EQ(root.get("my_notify")->type(), PlistValue::Type::Real);
  EXPECT_EQ(root.get("my_sns")->type(), PlistValue::Type::Integer);
  EXPECT_EQ(*objects.at(*root.get("my_password")->asUid())->asString(), "secret");
  // user and sameUser were one object, so both keys hold the same reference number.
  EXPECT_EQ(root.get("my_user_data")->asUid(), root.get("again")->asUid());
  const PlistValue& date = *objects.at(*root.get("my_login")->asUid());
  // login was 0, so NS.time is 0 minus 978307200, that is -978307200.
  EXPECT_EQ(date.get("NS.time")->asReal(), -k2001);
  EXPECT_EQ(*objects.at(*date.get("$class")->asUid())->get("$classname")->asString(), "NSDate");
  const PlistValue& profile = *objects.at(*root.get("my_user_data")->asUid());
  // An absent optional text is a reference to entry 0, "$null".
  EXPECT_EQ(profile.get("my_profile")->asUid(), 0u);  // nil
  EXPECT_EQ(profile.get("my_is_follow")->type(), PlistValue::Type::Bool);
}

TEST_F(KeyedArchiveTest, ReadsAnArchiveWrittenByAnotherWriter) {
  auto data = ReadFileBytes(foundation_test::FixturePath("mine_user_data.plist"));
  ASSERT_TRUE(data);
  std::string error;
  auto rec = read(*data, &error);
  ASSERT_TRUE(rec) << error;
  EXPECT_EQ(rec->password, "p4ssw0rd-fixture");
  EXPECT_EQ(rec->token, "token-fixture-0123456789");
  ASSERT_TRUE(rec->login);
  // Approximate equality, as the stored time is relative to the 2001 epoch and converted back.
  EXPECT_DOUBLE_EQ(*rec->login, 1714566615.25);
  EXPECT_EQ(rec->notify, 1714566000.5);
  EXPECT_EQ(rec->sns, 2);
  ASSERT_TRUE(rec->user);
  EXPECT_EQ(rec->user->id, "8F2C61D4-3B6A-4E0F-9C1D-2A7B5E9F0C13");
  EXPECT_EQ(rec->user->name, "テスト太郎");
  EXPECT_EQ(rec->user->followTo, 12);
  EXPECT_EQ(rec->user->posts, 42);
  EXPECT_TRUE(rec->user->isFollow);
  EXPECT_FALSE(rec->user->profile.has_value());  // "$null"
  EXPECT_FALSE(rec->sameUser);                   // key not in the archive
}

// Archives assembled by hand: the forms other writers produce.
PlistValue ArchiveOf(PlistValue::Array objects, PlistValue top = PlistValue()) {
  // Unless another top is given, root refers to entry 1, so the caller puts the root object there.
  PlistDict d;
  d.set("$version", 100000);
  d.set("$archiver", "NSKeyedArchiver");
  if (top.isNull()) {
    PlistDict t;
    t.set("root", PlistValue::uid(1));
    top = PlistValue(t);
  }
  d.set("$top", top);
  d.set("$objects", PlistValue(std::move(objects)));
  return PlistValue(d);
}

// A class entry whose chain is the name followed by NSObject.
PlistValue ClassEntry(const std::string& name) {
  PlistDict c;
  c.set("$classname", name);
  c.set("$classes", PlistValue::Array{name, "NSObject"});
  return PlistValue(c);
}

PlistValue Entry(std::initializer_list<std::pair<const char*, PlistValue>> members) {
  PlistDict d;
  for (const auto& [k, v] : members) d.set(k, v);
  return PlistValue(d);
}

// The helpers' archives must serialize; the tests don't check for a failed write here.
Bytes Binary(const PlistValue& v) { return WriteBinaryPropertyList(v).value(); }

TEST_F(KeyedArchiveTest, ReadsLiberalForms) {
  // Integer stored as real, NSMutableString / NSString objects, a plain date, bool as number,
  // an unknown subclass read as its registered superclass, a "$top" key other than "root".
  PlistDict top;
  // The root is found under "object", not "root", and still reads.
  top.set("object", PlistValue::uid(1));
  // Entries: 0 "$null", 1 the root, 2 a class not registered whose chain names MineUserData, 3 and
  // 5 text objects with their classes at 4 and 8, 6 the profile with its class at 7.
  PlistValue archive = ArchiveOf(
      {
          "$null",
          Entry({{"$class", PlistValue::uid(2)},
                 {"my_sns", 2.9},
                 {"my_notify", 7},
                 {"my_password", PlistValue::uid(3)},
                 {"my_token", PlistValue::uid(5)},
                 {"my_login", PlistValue::date(1000.5)},
                 {"my_user_data", PlistValue::uid(6)}}),
          Entry({{"$classname", "SpecialRecord"},
                 {"$classes", PlistValue::Array{"SpecialRecord", "MineUserData", "NSObject"}}}),
          Entry({{"$class", PlistValue::uid(4)}, {"NS.string", "mutable"}}),
          ClassEntry("NSMutableString"),
          Entry({{"$class", PlistValue::uid(8)}, {"NS.string", "plain"}}),
          Entry({{"$class", PlistValue::uid(7)},
                 {"my_is_follow", 1},
                 {"my_post_count", 1e12},
                 {"my_follow_to_count", -1e12}}),
          ClassEntry("UserData"),
          ClassEntry("NSString"),
      },
      PlistValue(top));
  std::string error;
  auto rec = read(Binary(archive), &error);
  ASSERT_TRUE(rec) << error;
  // The real 2.9 becomes the integer 2 by dropping the fraction.
  EXPECT_EQ(rec->sns, 2);
  EXPECT_EQ(rec->notify, 7.0);
  EXPECT_EQ(rec->password, "mutable");
  EXPECT_EQ(rec->token, "plain");
  EXPECT_EQ(rec->login, 1000.5);
  ASSERT_TRUE(rec->user);
  EXPECT_TRUE(rec->user->isFollow);
  // 1e12 is beyond int32, so it is limited to 2147483647 and -1e12 to -2147483648.
  EXPECT_EQ(rec->user->posts, 2147483647);  // clamped, not undefined
  EXPECT_EQ(rec->user->followTo, -2147483648);
}

TEST_F(KeyedArchiveTest, ValuesOfAnotherKindAreReadAsAbsentAndReported) {
  // The root reads; each member of another kind than asked for comes back absent (or zero) and
  // is named in the result's problems, so that a caller about to rewrite the file can tell.
  PlistValue archive = ArchiveOf({
      "$null",
      Entry({{"$class", PlistValue::uid(2)},
             {"my_password", "pw"},
             {"my_token", 12345},
             {"my_login", "yesterday"},
             {"my_sns", "two"},
             {"my_user_data", PlistValue::uid(3)}}),
      ClassEntry("MineUserData"),
      Entry({{"$class", PlistValue::uid(4)},
             {"my_id", 42},
             {"my_name", "Hana"},
             {"my_is_follow", "yes"}}),
      ClassEntry("UserData"),
  });
  // The wrong kinds don't fail the read: ok() stays true and the problems are listed apart.
  auto result = UnarchiveRootObject(Binary(archive), registry);
  ASSERT_TRUE(result.ok()) << result.error;
  auto rec = std::dynamic_pointer_cast<Record>(result.object);
  ASSERT_TRUE(rec && rec->user);
  EXPECT_EQ(rec->password, "pw");
  EXPECT_EQ(rec->token, std::nullopt);
  EXPECT_EQ(rec->login, std::nullopt);
  EXPECT_EQ(rec->sns, 0);
  EXPECT_EQ(rec->user->id, std::nullopt);
  EXPECT_EQ(rec->user->name, "Hana");
  EXPECT_FALSE(rec->user->isFollow);
  std::string all;
  for (const auto& p : result.problems) all += p + "\n";
  // Each problem names its key in double quotes; members of the right kind are never mentioned.
  for (const char* key : {"my_token", "my_login", "my_sns", "my_id", "my_is_follow"})
    EXPECT_NE(all.find(std::string("\"") + key + "\""), std::string::npos) << key << "\n" << all;
  EXPECT_EQ(all.find("my_password"), std::string::npos) << all;
  EXPECT_EQ(all.find("my_name"), std::string::npos) << all;

  // A whole archive of the right kinds reads with no problems.
  auto whole = UnarchiveRootObject(ArchiveRootObject(rec), registry);
  ASSERT_TRUE(whole.ok());
  EXPECT_TRUE(whole.problems.empty()) << whole.problems.front();
}

TEST_F(KeyedArchiveTest, CorruptInputIsAnErrorNeverACrash) {
  // An archive of a default record, cut in half below for the truncated case.
  Bytes good = ArchiveRootObject(std::make_shared<Record>());
  // Builds a root entry of class reference 2 whose my_user_data holds the given value.
  auto recordWith = [](PlistValue member) {
    return Entry({{"$class", PlistValue::uid(2)}, {"my_user_data", std::move(member)}});
  };
  struct Case {
    const char* name;
    Bytes data;
    const char* errorPart;
  };
  std::vector<Case> cases = {
      {"empty", {}, "not a property list"},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o'}, "not a property list"},
      {"header only", Bytes{'b', 'p', 'l', 'i', 's', 't', '0', '0'}, "not a property list"},
      {"truncated", Bytes(good.begin(), good.begin() + good.size() / 2), "not a property list"},
      {"not an archive", Binary(PlistValue(PlistValue::Array{1, 2})), "not a keyed archive"},
      {"objects not a list", Binary(Entry({{"$objects", 1}, {"$top", PlistValue::dict()}})),
       "not a keyed archive"},
      {"other archiver",
       Binary(Entry({{"$archiver", "Other"},
                     {"$objects", PlistValue::array()},
                     {"$top", PlistValue::dict()}})),
       "not a keyed archive"},
      {"root out of range", Binary(ArchiveOf({"$null"})), "outside"},
      {"nil root", Binary(ArchiveOf({"$null"}, Entry({{"root", PlistValue::uid(0)}}))),
       "no root object"},
      {"root is a text", Binary(ArchiveOf({"$null", "text"})), "no usable class"},
      {"class out of range", Binary(ArchiveOf({"$null", Entry({{"$class", PlistValue::uid(9)}})})),
       "outside"},
      {"class without name",
       Binary(ArchiveOf({"$null", Entry({{"$class", PlistValue::uid(2)}}), PlistValue::dict()})),
       "no usable class"},
      {"unknown class",
       Binary(
           ArchiveOf({"$null", Entry({{"$class", PlistValue::uid(2)}}), ClassEntry("Stranger")})),
       "Stranger"},
      {"root not a reference", Binary(ArchiveOf({"$null"}, Entry({{"root", 1}}))),
       "not an object reference"},
  };
  // A nested object that refers back to the root: the cycle is cut, the root still reads.
  Bytes cycle =
      Binary(ArchiveOf({"$null", recordWith(PlistValue::uid(1)), ClassEntry("MineUserData")}));
  for (const Case& c : cases) {
    std::string error;
    auto rec = read(c.data, &error);
    EXPECT_FALSE(rec) << c.name;
    EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.name << ": " << error;
  }
  {
    // Decoding through a KeyedUnarchiver directly lets the test see the cycle error while still
    // getting the root.
    KeyedUnarchiver coder(cycle, registry);
    auto rec = coder.decodeObject<Record>("root");
    ASSERT_TRUE(rec);
    EXPECT_FALSE(rec->user);
    EXPECT_NE(coder.error().find("cycle"), std::string::npos) << coder.error();
  }
  // Random damage to a real archive: any outcome but a crash, a hang or a throw.
  auto user = std::make_shared<Profile>();
  user->name = "name";
  auto rec = std::make_shared<Record>();
  rec->user = user;
  rec->password = "pw";
  rec->login = 5;
  Bytes sample = ArchiveRootObject(rec);
  std::mt19937 rng(12345);
  // Three thousand trials with a fixed seed, so failures repeat from run to run.
  for (int i = 0; i < 3000; ++i) {
    Bytes damaged = sample;
    // One to three random bytes after the 8-byte header are replaced, so the header always stays
    // intact.
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n)
      damaged[8 + rng() % (damaged.size() - 8)] = static_cast<std::uint8_t>(rng());
    auto result = UnarchiveRootObject(damaged, registry);
    // The result must agree with itself: ok exactly when there is no error and an object was made.
    EXPECT_EQ(result.ok(), result.error.empty() && result.object != nullptr);
  }
}

}  // namespace
