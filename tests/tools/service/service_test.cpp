// The local service end to end: a real tavri-service process on a loopback port with TLS.
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "api_client.h"
#include "api_signature.h"
#include "support/local_service.h"
#include "text_util.h"

namespace {

using nlohmann::json;
using servicetest::ApiClient;
using servicetest::Headers;
using servicetest::Reply;
using testsupport::LocalService;

// All tests in the suite share one LocalService, started once. A failed start is not fatal in
// SetUpTestSuite; instead each SetUp fails with the stored error, so every test reports the cause.
// Tests create fresh accounts with new ids, so they do not rely on one another's data.
class ServiceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    svc_ = new LocalService;
    if (!svc_->start()) startError_ = svc_->error();
  }
  static void TearDownTestSuite() {
    delete svc_;
    svc_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(svc_->running()) << startError_; }

  // EXPECT is used instead of ASSERT because gtest's ASSERT cannot appear in a function that
  // returns a value. A failed creation still returns the client, and later calls then show the
  // failure.
  static ApiClient Account(const std::string& name) {
    ApiClient c(*svc_);
    EXPECT_TRUE(c.createAccount(name));
    return c;
  }
  // A post of `c`; returns its id.
  static std::int64_t AddPost(const ApiClient& c, double lat, double lng, json tags) {
    // Every field the service reads for a post is present, with empty strings for the unused ones.
    // Only lat, lng and tags decide which area and tag queries find the post.
    Reply r = c.post("/posts/add.json", {{"body", ""},
                                         {"tag", tags},
                                         {"lat", lat},
                                         {"lng", lng},
                                         {"image", ""},
                                         {"thumb", ""},
                                         {"sns_id", ""},
                                         {"voice", "http://media.tavri.test/voice/x.mp3"}});
    EXPECT_TRUE(r.success()) << r.body;
    // get throws when the reply has no numeric data.id, which ends the test with an exception.
    return r.json()["data"]["id"].get<std::int64_t>();
  }
  // The ids are returned in the order the reply lists them, so comparisons also check the
  // ordering.
  static std::vector<std::int64_t> PostIds(const Reply& r) {
    std::vector<std::int64_t> ids;
    const json j = r.json();
    for (auto& p : j["data"]) ids.push_back(p["id"].get<std::int64_t>());
    return ids;
  }

  static LocalService* svc_;
  static std::string startError_;
};

LocalService* ServiceTest::svc_ = nullptr;
std::string ServiceTest::startError_;

// Requests are signed by hand, independently of SignApiRequest. Then exactly one byte of the path,
// the query, the timestamp or the signature is changed in turn. Each change must give 401 with a
// body of exactly {"success": false}.
TEST_F(ServiceTest, IndependentlySignedRequestIsAcceptedAndAnyChangedByteRefused) {
  ApiClient a = Account("Signer");
  const std::string app = svc_->applicationKey();
  // Signed by hand with the openssl command line, from the written rules of the signature.
  auto sign = [&](const std::string& method, const std::string& path, const std::string& sorted,
                  const std::string& ts) {
    // The signed parameters are the two fixed signature fields, then the application key and the
    // timestamp, then the query pairs, which the caller passes already sorted and with a leading
    // '&'. Method, host, path and parameters are joined by newlines.
    std::string params =
        "SignatureMethod=HmacSHA256&SignatureVersion=2&X-NCMB-Application-Key=" + app +
        "&X-NCMB-Timestamp=" + ts + sorted;
    return servicetest::OpensslHmacBase64(svc_->clientKey(),
                                          method + "\n127.0.0.1\n" + path + "\n" + params);
  };
  auto headers = [&](const std::string& sig, const std::string& ts) {
    return Headers{{"X-NCMB-Application-Key", app},
                   {"X-NCMB-Object-Id", a.userId},
                   {"X-NCMB-Apps-Session-Token", a.token},
                   {"X-NCMB-Signature", sig},
                   {"X-NCMB-Timestamp", ts}};
  };
  const std::string ts = service::ApiTimestampText(service::NowSeconds());
  const std::string listPath = "/posts.json";
  const std::string listQuery = "user=" + a.userId + "&limit=100&page=1";
  // The request sends user, limit, page, but the signature covers them sorted as limit, page,
  // user. A 200 therefore shows that the service sorts the query before checking it.
  const std::string listSig = sign("GET", listPath, "&limit=100&page=1&user=" + a.userId, ts);
  const std::string userPath = "/users/" + a.userId + ".json";
  const std::string userSig = sign("GET", userPath, "", ts);
  // An empty signature means the openssl command failed. Continuing would only produce 401s that
  // mislead.
  ASSERT_FALSE(listSig.empty());

  std::string otherUserPath = userPath;
  // Index 8 is the second character of the user id, since "/users/" takes 7, so the path changes
  // while the signature still covers the original path.
  otherUserPath[8] = otherUserPath[8] == 'A' ? 'B' : 'A';
  std::string flipped = userSig;
  flipped[0] = flipped[0] == 'A' ? 'B' : 'A';
  std::string laterTs = ts;
  laterTs[22] = laterTs[22] == '0' ? '1' : '0';  // one millisecond digit
  struct Case {
    const char* name;
    std::string target, sig, ts;
    long status;
  };
  // The page-2 case differs from the signed query only in its last byte.
  const std::vector<Case> cases = {
      {"list as signed", listPath + "?" + listQuery, listSig, ts, 200},
      {"user as signed", userPath, userSig, ts, 200},
      {"one byte of the path", otherUserPath, userSig, ts, 401},
      {"one byte of the query", listPath + "?user=" + a.userId + "&limit=100&page=2", listSig, ts,
       401},
      {"one byte of the timestamp", listPath + "?" + listQuery, listSig, laterTs, 401},
      {"one byte of the signature", userPath, flipped, ts, 401},
  };
  for (const auto& c : cases) {
    Reply r = servicetest::Send(*svc_, "GET", c.target, "", headers(c.sig, c.ts));
    EXPECT_EQ(r.status, c.status) << c.name << ": " << r.body;
    if (c.status == 401) {
      EXPECT_EQ(r.json(), json({{"success", false}})) << c.name;
    }
  }
}

// The service must refuse timestamps 16 minutes (960 s) in the past or the future but accept one
// 14 minutes old, which places the allowed window in between.
TEST_F(ServiceTest, StaleTimestampsForeignTokensAndBadLoginsAreRefused) {
  ApiClient a = Account("Alice"), b = Account("Bob");
  const std::string path = "/users/" + a.userId + ".json";
  auto status = [&](Headers h) { return servicetest::Send(*svc_, "GET", path, "", h).status; };

  EXPECT_EQ(status(a.signatureHeaders("GET", path)), 200);
  EXPECT_EQ(status(a.signatureHeaders("GET", path, service::NowSeconds() - 16 * 60)), 401);
  EXPECT_EQ(status(a.signatureHeaders("GET", path, service::NowSeconds() + 16 * 60)), 401);
  EXPECT_EQ(status(a.signatureHeaders("GET", path, service::NowSeconds() - 14 * 60)), 200);

  ApiClient foreign(*svc_);
  foreign.userId = a.userId;
  // A token that is real but belongs to another user must not be accepted.
  foreign.token = b.token;  // a real token, of another user
  EXPECT_EQ(foreign.get(path).status, 401);
  foreign.token = "";
  // With an empty token, an endpoint that needs a session must still refuse the request.
  EXPECT_EQ(foreign.get("/activities/" + a.userId + ".json?after=0.000000").status, 401);
  Headers wrongApp = a.signatureHeaders("GET", path);
  // Index 0 is the application key, because signatureHeaders puts it first. It is replaced by 64
  // 'f' characters.
  wrongApp[0].second = std::string(64, 'f');
  EXPECT_EQ(status(wrongApp), 401);

  ApiClient anonymous(*svc_);
  EXPECT_EQ(anonymous.post("/users/login.json", {{"id", a.userId}, {"password", "wrong"}}).status,
            401);
  // A login by an object id that no account has linked gets 401, while a body with neither an id
  // nor an object id gets 400.
  EXPECT_EQ(anonymous.post("/users/login.json", {{"object_id", "never-linked"}}).status, 401);
  EXPECT_EQ(anonymous.post("/users/login.json", json::object()).status, 400);
  // The same id cannot be taken twice.
  EXPECT_EQ(
      anonymous.post("/users.json", {{"id", a.userId}, {"password", "p"}, {"name", "X"}}).status,
      409);
}

// Every reply, a refusal too, is dated by the service's own clock, so that a client can tell a
// signature refused for its time from one refused for its login.
TEST_F(ServiceTest, RepliesAreDatedByTheServicesClock) {
  // The service clock is moved 600 s forward and then back. In both positions, the Date of a
  // signed reply and of an unsigned (refused) reply must be within 2 s of now(). Since the EXPECTs
  // do not return early, advanceClock(-moved) always restores the clock for later tests.
  ApiClient a = Account("Dated");
  // Exactly one Date header must be present. A missing or unparsable date yields 0, which is far
  // from now() and fails EXPECT_NEAR.
  auto dateOf = [](const Reply& r) {
    std::optional<double> date;
    int dates = 0;
    for (auto& [k, v] : r.headers) {
      if (k == "Date") {
        ++dates;
        date = platform::HTTPDateFromString(v);
      }
    }
    EXPECT_EQ(dates, 1);
    return date.value_or(0);
  };
  const std::string path = "/users/" + a.userId + ".json";
  for (double moved : {0.0, 600.0}) {
    SCOPED_TRACE(moved);
    svc_->advanceClock(moved);
    EXPECT_NEAR(dateOf(a.get(path)), svc_->now(), 2.0);
    EXPECT_NEAR(dateOf(servicetest::Send(*svc_, "GET", path, "", {})), svc_->now(), 2.0);
    svc_->advanceClock(-moved);
  }
}

TEST_F(ServiceTest, SomeoneWithoutAnAccountReadsPublicDataAndNothingElse) {
  ApiClient a = Account("Author"), b = Account("Fan");
  std::int64_t post = AddPost(a, 2.0, 2.0, {1});
  ASSERT_TRUE(b.post("/likes/" + std::to_string(post) + ".json", {{"volume", 40}}).success());
  ASSERT_TRUE(b.post("/follows/" + a.userId + ".json", json()).success());
  const std::string id = std::to_string(post);

  // nobody still signs with the application key; only its object id and token are empty.
  ApiClient nobody(*svc_);  // no id and no token, as before a first login
  ApiClient ended(*svc_);   // a token that is no longer valid
  ended.userId = b.userId;
  ended.token = "ended";
  const struct {
    const char* method;
    std::string path;
    int status;  // for nobody; the ended session always gets 401
  } cases[] = {
      {"GET", "/users/" + a.userId + ".json", 200},
      {"GET", "/posts.json?lat=2.000000&lng=2.000000&range=0.010000&tag=1&page=1", 200},
      {"GET", "/posts.json?user=" + a.userId + "&page=1", 200},
      {"GET", "/posts/" + id + ".json", 200},
      {"GET", "/comments/" + id + ".json", 200},
      {"GET", "/follows/from/" + b.userId + ".json", 200},
      {"GET", "/follows/to/" + a.userId + ".json", 200},
      {"GET", "/activities/" + a.userId + ".json?after=0.000000", 401},
      {"GET", "/notifications.json?after=0.000000", 401},
      {"POST", "/posts/add.json", 401},
      {"POST", "/comments/" + id + ".json", 401},
      {"POST", "/likes/" + id + ".json", 401},
      {"POST", "/follows/" + a.userId + ".json", 401},
      {"POST", "/reports.json", 401},
      {"DELETE", "/posts/" + id + ".json", 401},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    auto send = [&](const ApiClient& who) {
      if (std::string(c.method) == "GET") return who.get(c.path);
      // Every POST path gets the same small body, and GET and DELETE send none.
      if (std::string(c.method) == "POST") return who.post(c.path, {{"volume", 10}});
      return who.del(c.path);
    };
    EXPECT_EQ(send(nobody).status, c.status);
    EXPECT_EQ(send(ended).status, 401);
  }
  // Nobody's view holds no one's own like or follow.
  json seen = nobody.get("/posts/" + id + ".json").json()["data"];
  // The total of 40 comes from b's like, while nobody's own list of likes stays empty.
  EXPECT_EQ(seen["like_volume"], 40);
  EXPECT_TRUE(seen["likes"].empty());
  EXPECT_FALSE(
      nobody.get("/users/" + a.userId + ".json").json()["data"]["is_followed"].get<bool>());
}

TEST_F(ServiceTest, OnlyTheOwnerChangesOrDeletesAPostCommentOrAccount) {
  ApiClient a = Account("Owner"), b = Account("Other");
  std::int64_t post = AddPost(a, 1.0, 1.0, {1});
  const std::string postPath = "/posts/" + std::to_string(post) + ".json";

  // A stranger's delete gets 403 and leaves the post in place, which the following successful GET
  // confirms.
  EXPECT_EQ(b.del(postPath).status, 403);
  EXPECT_TRUE(b.get(postPath).success());

  Reply comment = b.post("/comments/" + std::to_string(post) + ".json", {{"comment", "hi"},
                                                                         {"voice", "v"},
                                                                         {"image", ""},
                                                                         {"thumb", ""},
                                                                         {"lat", 1.0},
                                                                         {"lng", 1.0}});
  ASSERT_TRUE(comment.success()) << comment.body;
  const std::string commentPath =
      "/comments/" + std::to_string(comment.json()["data"]["id"].get<std::int64_t>()) + ".json";
  // Only the comment's writer can delete it, not the post's owner.
  EXPECT_EQ(a.del(commentPath).status, 403);
  EXPECT_TRUE(b.del(commentPath).success());

  EXPECT_EQ(b.post("/users/" + a.userId + ".json", {{"name", "Taken over"}}).status, 403);
  EXPECT_EQ(b.del("/users/" + a.userId + ".json").status, 403);
  Reply edited = a.post("/users/" + a.userId + ".json", {{"name", "Renamed"},
                                                         {"description", "d"},
                                                         {"favorites_area", "f"},
                                                         {"image", "i"},
                                                         {"thumb", "t"},
                                                         {"tag", {1, 2}}});
  ASSERT_TRUE(edited.success()) << edited.body;
  json user = b.get("/users/" + a.userId + ".json").json()["data"];
  EXPECT_EQ(user["name"], "Renamed");
  EXPECT_EQ(user["thumb"], "t");
  // post_count is 1 for a's single post.
  EXPECT_EQ(user["post_count"], 1);

  EXPECT_TRUE(a.del(postPath).success());
  EXPECT_EQ(a.get(postPath).status, 404);
  // A second delete of the same post gets 404 rather than success.
  EXPECT_EQ(a.del(postPath).status, 404);

  EXPECT_TRUE(a.del("/users/" + a.userId + ".json").success());
  EXPECT_EQ(b.get("/users/" + a.userId + ".json").status, 404);
  // Deleting the account ends its sessions, so a's token no longer works even for reading someone
  // else.
  EXPECT_EQ(a.get("/users/" + b.userId + ".json").status, 401);  // its sessions ended too
}

// Five posts sit around (10.5, 20.5). near1 is offset by (+0.0002, -0.0005) with tag 1, and near2
// by (-0.0009, +0.0009) with tags 2 and 7. nearOtherTag is at the centre with tag 3, outside is
// 0.0012 off in lat with tag 1, and the fifth is 0.0012 off in lng with tag 2.
TEST_F(ServiceTest, PostsArePagedAndFilteredByPositionRangeAndTag) {
  ApiClient a = Account("Mapper");
  // An area of its own: 10.5, 20.5.
  std::int64_t near1 = AddPost(a, 10.5002, 20.4995, {1});
  std::int64_t near2 = AddPost(a, 10.4991, 20.5009, {2, 7});
  std::int64_t nearOtherTag = AddPost(a, 10.5, 20.5, {3});
  std::int64_t outside = AddPost(a, 10.5012, 20.5, {1});
  AddPost(a, 10.5, 20.4988, {2});

  // The query as the application writes it ("%f" of 32-bit floats).
  Reply around = a.get("/posts.json?lat=10.500000&lng=20.500000&range=0.001000&tag=1_2&page=1");
  ASSERT_TRUE(around.success()) << around.body;
  // near2 lies about 0.00127 from the centre in a straight line, yet it is expected inside range
  // 0.001, so the range is checked per coordinate. The tag list 1_2 excludes nearOtherTag, and the
  // 0.0012 offsets exclude the other two posts.
  EXPECT_EQ(PostIds(around), (std::vector<std::int64_t>{near2, near1}));  // newest first
  EXPECT_FALSE(around.json()["pagination"]["has_next_page"].get<bool>());
  Reply allTags = a.get("/posts.json?lat=10.500000&lng=20.500000&range=0.001000&tag=1_2_3&page=1");
  EXPECT_EQ(PostIds(allTags), (std::vector<std::int64_t>{nearOtherTag, near2, near1}));
  Reply wider = a.get("/posts.json?lat=10.500000&lng=20.500000&range=0.002000&tag=1&page=1");
  // At range 0.002 with tag 1, outside now matches, and the fifth post is still left out by its
  // tag.
  EXPECT_EQ(PostIds(wider), (std::vector<std::int64_t>{outside, near1}));
  EXPECT_EQ(a.get("/posts.json?lat=10.5&lng=20.5&range=0&tag=1&page=1").status, 400);

  // Pages of a user's posts, newest first.
  auto page = [&](int p) {
    return a.get("/posts.json?user=" + a.userId + "&limit=2&page=" + std::to_string(p));
  };
  // Five posts at a limit of 2 make pages of 2, 2 and 1. Page 3 therefore holds only the oldest
  // post, near1, and reports no next page.
  Reply p1 = page(1), p3 = page(3);
  EXPECT_EQ(PostIds(p1).size(), 2u);
  EXPECT_TRUE(p1.json()["pagination"]["has_next_page"].get<bool>());
  EXPECT_EQ(PostIds(p3).size(), 1u);
  EXPECT_EQ(PostIds(p3)[0], near1);
  EXPECT_FALSE(p3.json()["pagination"]["has_next_page"].get<bool>());

  // Along a trail ("latlng": Base64 of the trail text) before a time.
  std::string trail = platform::Base64Encode(std::string("[[10.500000,20.500000]]"));
  Reply along = a.get("/posts.json?before=" + platform::FormatDouble(service::NowSeconds() + 5) +
                      "&limit=30&latlng=" + trail);
  ASSERT_TRUE(along.success()) << along.body;
  // All five posts lie along the one-point trail and before now + 5 s.
  EXPECT_EQ(PostIds(along).size(), 5u);
  // A cut-off of 1000 s after the epoch precedes every post.
  Reply earlier = a.get("/posts.json?before=1000.000000&limit=30&latlng=" + trail);
  EXPECT_TRUE(PostIds(earlier).empty());
  // "%%%" is not valid Base64, so the trail cannot be read and the request gets 400.
  EXPECT_EQ(a.get("/posts.json?before=1.0&limit=30&latlng=%%%").status, 400);

  json post = a.get("/posts/" + std::to_string(near2) + ".json").json()["data"];
  EXPECT_EQ(post["tags"], json::parse(R"([{"id":2},{"id":7}])"));
  EXPECT_EQ(post["user"]["id"], a.userId);
  EXPECT_NEAR(post["lat"].get<double>(), 10.4991, 1e-9);
}

// Three accounts take part: a writes the post, b and c react to it, and at the end a reads the
// resulting activities.
TEST_F(ServiceTest, LikesFollowsCommentsAndReportsShowInCountsListsAndActivities) {
  ApiClient a = Account("Author"), b = Account("Fan"), c = Account("Friend");
  std::int64_t post = AddPost(a, 2.0, 2.0, {4});
  const std::string id = std::to_string(post);
  const std::string likePath = "/likes/" + id + ".json";
  auto total = [](const Reply& r) { return r.json()["data"]["like_volume"].get<int>(); };

  // Totals add across users but replace within a user. b's 73 plus c's 20 gives 93, and b's change
  // to 50 gives 50 + 20 = 70.
  EXPECT_EQ(total(b.post(likePath, {{"post_id", post}, {"volume", 73}})), 73);
  EXPECT_EQ(total(c.post(likePath, {{"post_id", id}, {"volume", 20}})), 93);    // id as text
  EXPECT_EQ(total(b.post(likePath, {{"post_id", post}, {"volume", 50}})), 70);  // changed
  // A volume of 101 is out of range, and a post_id that differs from the one in the path is
  // refused as well.
  EXPECT_EQ(b.post(likePath, {{"post_id", post}, {"volume", 101}}).status, 400);
  EXPECT_EQ(b.post(likePath, {{"post_id", post + 1}, {"volume", 5}}).status, 400);
  json seen = b.get("/posts/" + id + ".json").json()["data"];
  EXPECT_EQ(seen["likes"][0]["volume"], 50);
  EXPECT_EQ(seen["like_volume"], 70);
  // Removing b's like leaves only c's 20.
  EXPECT_EQ(total(b.del(likePath)), 20);
  EXPECT_TRUE(b.get("/posts/" + id + ".json").json()["data"]["likes"].empty());

  EXPECT_TRUE(b.post("/follows/" + a.userId + ".json", nullptr).success());
  // Following oneself is refused.
  EXPECT_EQ(b.post("/follows/" + b.userId + ".json", nullptr).status, 400);
  json following = b.get("/follows/from/" + b.userId + ".json?page=1&limit=30").json();
  ASSERT_EQ(following["data"].size(), 1u);
  EXPECT_EQ(following["data"][0]["to_user"]["id"], a.userId);
  json followers = c.get("/follows/to/" + a.userId + ".json?page=1&limit=30").json();
  ASSERT_EQ(followers["data"].size(), 1u);
  EXPECT_EQ(followers["data"][0]["from_user"]["id"], b.userId);
  json author = b.get("/posts/" + id + ".json").json()["data"]["user"];
  EXPECT_EQ(author["to_user_count"], 1);
  EXPECT_TRUE(author["is_followed"].get<bool>());
  EXPECT_FALSE(author["followers"].empty());
  // followers is non-empty only for a viewer who follows the author. b follows a and c does not.
  EXPECT_TRUE(c.get("/posts/" + id + ".json").json()["data"]["user"]["followers"].empty());

  Reply commented =
      c.post("/comments/" + id + ".json", {{"comment", "nice"},
                                           {"voice", "http://media.tavri.test/voice/c.mp3"},
                                           {"image", ""},
                                           {"thumb", ""},
                                           {"lat", 0},
                                           {"lng", 0}});
  ASSERT_TRUE(commented.success());
  json comments = a.get("/comments/" + id + ".json?limit=100&page=1").json();
  ASSERT_EQ(comments["data"].size(), 1u);
  EXPECT_EQ(comments["data"][0]["comment"], "nice");
  EXPECT_EQ(comments["data"][0]["user"]["id"], c.userId);
  EXPECT_EQ(a.get("/posts/" + id + ".json").json()["data"]["comment_count"], 1);

  // The report succeeds for a real post and gets 404 for an unknown id. It is not expected among
  // a's activities below.
  EXPECT_TRUE(c.post("/reports.json", {{"post_id", post}}).success());
  EXPECT_EQ(c.post("/reports.json", {{"post_id", 999999}}).status, 404);

  json news = a.get("/activities/" + a.userId + ".json?after=0.000000").json()["data"];
  std::multiset<std::string> kinds;
  for (auto& n : news) {
    kinds.insert(n["type"].get<std::string>());
    EXPECT_EQ(n["path"],
              n["type"] == "Follow" ? "/users/" + b.userId + ".json" : "/posts/" + id + ".json");
    EXPECT_EQ(n["created"].get<std::string>().size(), 21u);  // yyyy-MM-dd HH:mm:ss.S
  }
  // The multiset allows the two Like entries, so the test checks counts per type and ignores their
  // order.
  EXPECT_EQ(kinds, (std::multiset<std::string>{"Like", "Like", "Follow", "Comment"}));
  // Nothing can be newer than one second from now.
  EXPECT_EQ(a.get("/activities/" + a.userId +
                  ".json?after=" + platform::FormatDouble(service::NowSeconds() + 1))
                .json()["data"]
                .size(),
            0u);
  // Only the owner may read their activities, but any session may read notifications.
  EXPECT_EQ(b.get("/activities/" + a.userId + ".json?after=0.000000").status, 403);
  EXPECT_TRUE(b.get("/notifications.json?after=0.000000").success());
}

TEST_F(ServiceTest, AccountsLinkToOneMobileBackendUserAndComeBackThroughIt) {
  ApiClient a = Account("Linked"), b = Account("Late");
  const std::string objectId = "obj-" + a.userId;
  // Linking an object id to a succeeds. The same id for b, or a different id for a once linked,
  // gets 412.
  EXPECT_TRUE(a.post("/users/" + a.userId + ".json", {{"id", a.userId}, {"object_id", objectId}})
                  .success());
  EXPECT_EQ(
      b.post("/users/" + b.userId + ".json", {{"id", b.userId}, {"object_id", objectId}}).status,
      412);
  EXPECT_EQ(
      a.post("/users/" + a.userId + ".json", {{"id", a.userId}, {"object_id", "another"}}).status,
      412);

  // Recovery on another installation: log in by the object id, then set a new password.
  ApiClient fresh(*svc_);
  // This userId is an arbitrary text used only to sign the login, until the login reply names the
  // real account.
  fresh.userId = "NEW-INSTALLATION";
  Reply login = fresh.post("/users/login.json", {{"object_id", objectId}});
  ASSERT_TRUE(login.success()) << login.body;
  fresh.userId = login.json()["data"]["id"];
  fresh.token = login.json()["data"]["session_token"];
  EXPECT_EQ(fresh.userId, a.userId);
  // The session from the object-id login is enough to set a new password, which then works for a
  // normal login.
  EXPECT_TRUE(fresh.post("/users/" + a.userId + ".json", {{"password", "new password"}}).success());
  EXPECT_TRUE(
      fresh.post("/users/login.json", {{"id", a.userId}, {"password", "new password"}}).success());
  EXPECT_TRUE(fresh.get("/users/" + a.userId + ".json").success());
  EXPECT_EQ(a.get("/users/" + a.userId + ".json").status, 401);  // the old session ended
}

TEST_F(ServiceTest, MalformedOversizedAndUnknownRequests) {
  ApiClient a = Account("Sloppy");
  auto raw = [&](const std::string& method, const std::string& path, const std::string& body) {
    Headers h = a.signatureHeaders(method, path);
    h.emplace_back("Content-Type", "application/json");
    return servicetest::Send(*svc_, method, path, body, h);
  };
  // Each body here fails differently: not JSON, an array, a missing lng, an empty tag list, and a
  // lat sent as text.
  EXPECT_EQ(raw("POST", "/posts/add.json", "{not json").status, 400);
  EXPECT_EQ(raw("POST", "/posts/add.json", "[1]").status, 400);
  EXPECT_EQ(raw("POST", "/posts/add.json", R"({"tag": [1], "lat": 1})").status, 400);
  EXPECT_EQ(raw("POST", "/posts/add.json", R"({"tag": [], "lat": 1, "lng": 1})").status, 400);
  EXPECT_EQ(raw("POST", "/posts/add.json", R"({"tag": [1], "lat": "1", "lng": 1})").status, 400);
  // 2 << 20 gives 2 MiB of spaces. The reply must be 413, and its body must not claim success.
  Reply big = raw("POST", "/posts/add.json", std::string(2 << 20, ' '));
  EXPECT_EQ(big.status, 413);
  EXPECT_FALSE(big.success());
  EXPECT_EQ(raw("GET", "/nothing.json", "").status, 404);
  EXPECT_EQ(raw("GET", "/posts/abc.json", "").status, 404);
  // An unsupported method on a valid-looking path gets 404 like an unknown path.
  EXPECT_EQ(raw("PATCH", "/posts/1.json", "").status, 404);
  EXPECT_EQ(raw("GET", "/posts/999999.json", "").status, 404);
  // A list request needs a user, an area or a trail; a page alone gets 400.
  EXPECT_EQ(a.get("/posts.json?page=1").status, 400);
}

// Eight threads each create an account, add three posts and read them back. done counts the
// threads that saw exactly their own three posts. Any failure returns early and leaves done short,
// so the final EXPECT catches it without asserting inside a thread.
TEST_F(ServiceTest, ConcurrentRequestsAreAllServed) {
  constexpr int kClients = 8;
  std::atomic<int> done{0};
  std::vector<std::thread> threads;
  std::vector<std::string> ids(kClients);
  for (int i = 0; i < kClients; ++i) {
    threads.emplace_back([&, i] {
      ApiClient c(*svc_);
      if (!c.createAccount("Crowd")) return;
      ids[i] = c.userId;
      for (int k = 0; k < 3; ++k) {
        Reply r = c.post("/posts/add.json",
                         {{"tag", {5}}, {"lat", -30.0}, {"lng", 60.0}, {"voice", "v"}});
        if (!r.success()) return;
      }
      if (c.get("/posts.json?user=" + c.userId + "&limit=10&page=1").json()["data"].size() == 3) {
        ++done;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(done.load(), kClients);
}

// ---- object storage ----

struct Put {
  // Stays 0 when the transfer itself fails.
  long status = 0;
  std::string body;
};

// A PUT signed by libcurl's own Signature Version 4, as the application's storage client sends it.
Put PutObject(const LocalService& svc, const std::string& key, const std::string& data,
              const std::string& secret, const std::string& claimedDigest = "") {
  Put out;
  CURL* curl = curl_easy_init();
  // This is the path-style address: bucket first, then key.
  std::string url = svc.baseURL() + "/" + svc.bucket() + "/" + key;
  std::string userpwd = svc.accessKey() + ":" + secret;
  std::string sigv4 = "aws:amz:" + svc.region() + ":s3";
  // A non-empty claimedDigest is sent in place of the body's real SHA-256, so tests can claim a
  // digest that does not match.
  std::string digest = claimedDigest.empty() ? platform::Sha256HexLower(data) : claimedDigest;
  curl_slist* h = curl_slist_append(nullptr, ("x-amz-content-sha256: " + digest).c_str());
  h = curl_slist_append(h, "Content-Type: audio/mpeg");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CAINFO, svc.caPath().c_str());
  // PATH_AS_IS stops libcurl from squashing "../" segments, so the service receives such keys as
  // written.
  curl_easy_setopt(curl, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, "PUT");
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, data.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(data.size()));
  // The "provider:provider:region:service" string makes libcurl sign with Signature Version 4,
  // using the access key and secret taken from USERPWD.
  curl_easy_setopt(curl, CURLOPT_AWS_SIGV4, sigv4.c_str());
  curl_easy_setopt(curl, CURLOPT_USERPWD, userpwd.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, h);
  // The unary + turns the captureless lambda into a plain function pointer, which is what
  // libcurl's variadic setopt needs.
  curl_easy_setopt(
      curl, CURLOPT_WRITEFUNCTION, +[](char* d, size_t s, size_t n, void* o) {
        static_cast<std::string*>(o)->append(d, s * n);
        return s * n;
      });
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &out.body);
  if (curl_easy_perform(curl) == CURLE_OK)
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &out.status);
  curl_slist_free_all(h);
  curl_easy_cleanup(curl);
  return out;
}

TEST_F(ServiceTest, ObjectUploadsAreCheckedWithSignatureVersion4) {
  const std::string data = "ID3 voice bytes \x01\x02";
  const std::string key = "voice/2014-06-01/0cc175b9c0f1b6a831c399e269772661.mp3";
  // The altered secret has the same length but different bytes. The upload must fail with
  // SignatureDoesNotMatch and must store nothing, as the 404 that follows confirms.
  Put bad = PutObject(*svc_, key, data, svc_->secretKey().substr(1) + "x");
  EXPECT_EQ(bad.status, 403);
  EXPECT_NE(bad.body.find("SignatureDoesNotMatch"), std::string::npos) << bad.body;
  EXPECT_EQ(servicetest::Send(*svc_, "GET", "/" + svc_->bucket() + "/" + key, "", {}).status, 404);
  // A claimed digest of 64 zeros does not match the data and is refused. So are a key that climbs
  // out with "../" and one outside the accepted top-level folders.
  EXPECT_EQ(PutObject(*svc_, key, data, svc_->secretKey(), std::string(64, '0')).status, 400);
  EXPECT_EQ(PutObject(*svc_, "voice/../../service.db", data, svc_->secretKey()).status, 400);
  EXPECT_EQ(PutObject(*svc_, "elsewhere/x.mp3", data, svc_->secretKey()).status, 400);

  Put good = PutObject(*svc_, key, data, svc_->secretKey());
  ASSERT_EQ(good.status, 200) << good.body;
  Reply pathStyle = servicetest::Send(*svc_, "GET", "/" + svc_->bucket() + "/" + key, "", {});
  EXPECT_EQ(pathStyle.status, 200);
  EXPECT_EQ(pathStyle.body, data);
  // In host style the Host header names the bucket and the path is only the key. The reply must
  // keep the content type given at upload.
  Reply hostStyle = servicetest::Send(*svc_, "GET", "/" + key, "", {{"Host", svc_->bucket()}});
  EXPECT_EQ(hostStyle.body, data);
  bool typed = false;
  for (auto& [k, v] : hostStyle.headers) typed |= (k == "Content-Type" && v == "audio/mpeg");
  EXPECT_TRUE(typed);
  // The thumbnail key form with its ":thumb" extension.
  EXPECT_EQ(PutObject(*svc_, "photo/2014-06-01/abc.jpg:thumb", "jpeg", svc_->secretKey()).status,
            200);
}

// A large upload is taken from its spooled file as it stands; one whose digest does not match
// what arrived leaves neither an object nor a file behind, and the object it would replace stays.
TEST_F(ServiceTest, LargeUploadsAreStoredExactlyAndMismatchesLeaveNothing) {
  std::string data(20 << 20, '\0');  // the largest object taken
  // A deterministic shift-and-xor generator fills the 20 MiB with varied bytes, so a truncated or
  // misordered store cannot pass by chance.
  std::uint32_t x = 2463534242u;
  for (char& c : data) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x);
  }
  const std::string key = "voice/2015-01-01/large.mp3";
  const std::string url = "/" + svc_->bucket() + "/" + key;
  Put good = PutObject(*svc_, key, data, svc_->secretKey());
  ASSERT_EQ(good.status, 200) << good.body;
  Reply back = servicetest::Send(*svc_, "GET", url, "", {});
  EXPECT_EQ(back.status, 200);
  EXPECT_TRUE(back.body == data) << "got " << back.body.size() << " bytes";
  bool tagged = false;
  for (auto& [k, v] : back.headers)
    tagged |= (k == "ETag" && v == "\"" + platform::Md5HexLower(data) + "\"");
  EXPECT_TRUE(tagged);

  const std::string folder = svc_->dataDir() + "/objects/" + svc_->bucket() + "/voice/2015-01-01";
  std::string other = data;
  // Flipping one bit at byte 12345 while claiming the original's digest produces a mismatch that
  // is found only after the whole body has arrived.
  other[12345] ^= 1;
  // The first target replaces an existing object and the second would create a new one. The
  // existing object must stay unchanged and the new one must stay absent.
  for (const std::string& target : {key, std::string("voice/2015-01-01/fresh.mp3")}) {
    Put bad = PutObject(*svc_, target, other, svc_->secretKey(), platform::Sha256HexLower(data));
    EXPECT_EQ(bad.status, 400) << target;
    EXPECT_NE(bad.body.find("XAmzContentSHA256Mismatch"), std::string::npos) << bad.body;
  }
  EXPECT_TRUE(servicetest::Send(*svc_, "GET", url, "", {}).body == data);
  EXPECT_EQ(
      servicetest::Send(*svc_, "GET", "/" + svc_->bucket() + "/voice/2015-01-01/fresh.mp3", "", {})
          .status,
      404);
  // The folder must hold only large.mp3, with no temporary file left by either refused upload, and
  // the spool directory must be empty.
  std::set<std::string> files;
  for (auto& e : std::filesystem::directory_iterator(folder))
    files.insert(e.path().filename().string());
  EXPECT_EQ(files, std::set<std::string>{"large.mp3"});
  EXPECT_TRUE(std::filesystem::is_empty(svc_->dataDir() + "/spool"));
}

// Keys that the service cannot store must give 4xx answers, not failures.
TEST_F(ServiceTest, ObjectKeysThatCannotBeStoredAreRefusedNotFailed) {
  auto put = [&](const std::string& key) { return PutObject(*svc_, key, "x", svc_->secretKey()); };
  // Long segments: accepted up to the limit and then readable; refused above it.
  const std::string longest = "photo/" + std::string(200, 'a');
  // A segment of 200 characters is the longest accepted; 201 and more get 400.
  EXPECT_EQ(put(longest).status, 200);
  EXPECT_EQ(servicetest::Send(*svc_, "GET", "/" + svc_->bucket() + "/" + longest, "", {}).status,
            200);
  for (size_t n : {201, 238, 300}) EXPECT_EQ(put("photo/" + std::string(n, 'b')).status, 400) << n;
  // An object where a folder of objects is, and the other way round.
  ASSERT_EQ(put("photo/dir/x").status, 200);
  // An object cannot take a name that is already a folder of objects, and no key can put a folder
  // under an existing object. Both cases get 409.
  EXPECT_EQ(put("photo/dir").status, 409);
  ASSERT_EQ(put("photo/f").status, 200);
  EXPECT_EQ(put("photo/f/x").status, 409);
  EXPECT_EQ(put("photo/f/x/y").status, 409);
  EXPECT_EQ(put("photo/f").status, 200);  // replacing an object stays fine

  // The bucket host with only a query.
  for (const std::string target : {"?a=b", "/?a=b"}) {
    Reply r = servicetest::Send(*svc_, "GET", target, "", {{"Host", svc_->bucket()}});
    EXPECT_GE(r.status, 400) << target;
    EXPECT_LT(r.status, 500) << target;
    for (auto& [k, v] : r.headers) EXPECT_NE(k, "EXCEPTION_WHAT") << v;
  }
}

// ---- its own processes ----

TEST(ServiceRestartTest, RestartKeepsAccountsPostsAndObjects) {
  // This test uses its own LocalService, separate from the suite's shared one, because it restarts
  // the process.
  LocalService svc;
  ASSERT_TRUE(svc.start()) << svc.error();
  ApiClient a(svc);
  ASSERT_TRUE(a.createAccount("Keeper"));
  Reply added =
      a.post("/posts/add.json", {{"tag", {9}}, {"lat", 3.0}, {"lng", 4.0}, {"voice", "v"}});
  ASSERT_TRUE(added.success());
  const std::string key = "icon/2014-06-01/face.jpg";
  ASSERT_EQ(PutObject(svc, key, "face", svc.secretKey()).status, 200);
  const int port = svc.port();
  // The settings file is ready for the application too.
  std::ifstream settingsFile(svc.settingsPath());
  json settings = json::parse(settingsFile, nullptr, false);
  EXPECT_EQ(settings["api_base_url"], svc.baseURL());
  EXPECT_EQ(settings["storage"]["endpoint"], svc.baseURL());
  EXPECT_EQ(settings["ca_file"], svc.caPath());

  // What uploads cut short by a kill left: a temporary file, and a file never recorded.
  const std::string folder = svc.dataDir() + "/objects/" + svc.bucket() + "/icon/2014-06-01/";
  // Each temporary ofstream writes "half" and closes at the end of its statement, before the
  // restart.
  for (const char* orphan : {"face.jpg.part-0123456789ab", "never-recorded.jpg"})
    std::ofstream(folder + orphan) << "half";
  // An upload's body waits on disk while it arrives and goes once handled...
  EXPECT_TRUE(std::filesystem::is_empty(svc.dataDir() + "/spool"));
  // ...unless the service stops meanwhile.
  const std::string spooled = svc.dataDir() + "/spool/body-abcdef";
  std::ofstream(spooled) << "half";

  // The restart must keep the port and remove both orphans and the spooled body, while the
  // existing session token and the stored object still work.
  ASSERT_TRUE(svc.restart()) << svc.error();
  EXPECT_EQ(svc.port(), port);
  for (const char* orphan : {"face.jpg.part-0123456789ab", "never-recorded.jpg"})
    EXPECT_FALSE(std::filesystem::exists(folder + orphan)) << orphan;
  EXPECT_FALSE(std::filesystem::exists(spooled));
  Reply posts = a.get("/posts.json?user=" + a.userId + "&limit=10&page=1");  // same session
  ASSERT_TRUE(posts.success()) << posts.body;
  EXPECT_EQ(posts.json()["data"].size(), 1u);
  EXPECT_EQ(servicetest::Send(svc, "GET", "/" + svc.bucket() + "/" + key, "", {}).body, "face");
}

TEST(ServiceSeedTest, ASeededServiceShowsALivingNeighbourhood) {
  LocalService svc;
  // The service is started with one seed point, and the query below asks for tags 1 to 18 around
  // it.
  ASSERT_TRUE(svc.start({std::make_pair(35.6812, 139.7671)})) << svc.error();
  ApiClient a(svc);
  ASSERT_TRUE(a.createAccount("Visitor"));
  Reply around = a.get(
      "/posts.json?lat=35.681198&lng=139.767105&range=0.001000&tag=1_2_3_4_5_6_7_8_9_10_11_12_13_"
      "14_15_16_17_18&page=1");
  ASSERT_TRUE(around.success()) << around.body;
  json posts = around.json()["data"];
  // At least ten posts are expected, with some liked, some commented and some with a photo. Every
  // author must have a thumbnail.
  ASSERT_GE(posts.size(), 10u);
  int liked = 0, commented = 0, withPhoto = 0;
  for (auto& p : posts) {
    liked += p["like_volume"].get<int>() > 0;
    commented += p["comment_count"].get<int>() > 0;
    withPhoto += !p["image"].get<std::string>().empty();
    EXPECT_FALSE(p["user"]["thumb"].get<std::string>().empty());
  }
  EXPECT_GT(liked, 0);
  EXPECT_GT(commented, 0);
  EXPECT_GT(withPhoto, 0);

  // The regions a first visit of the home shows hold voices too, two of them at one spot.
  for (const char* firstVisit : {"lat=40.758759&lng=-73.984756", "lat=34.704735&lng=135.510391"}) {
    SCOPED_TRACE(firstVisit);
    json there = a.get(std::string("/posts.json?") + firstVisit +
                       "&range=0.001000&tag=1_2_3_4_5_6_7_8_9_10_11_12_13_14_15_16_17_18&page=1")
                     .json()["data"];
    ASSERT_GE(there.size(), 4u);
    std::set<std::pair<double, double>> spots;
    for (auto& p : there) spots.emplace(p["lat"].get<double>(), p["lng"].get<double>());
    EXPECT_EQ(spots.size(), there.size() - 1);
  }

  // The voice is an MP3 served under the bucket's public host name.
  const std::string voice = posts[0]["voice"];
  const std::string prefix = "http://" + svc.bucket() + "/";
  // rfind(prefix, 0) == 0 is a starts-with check, and the part after the prefix is the key fetched
  // in host style.
  ASSERT_EQ(voice.rfind(prefix, 0), 0u) << voice;
  Reply mp3 = servicetest::Send(svc, "GET", "/" + voice.substr(prefix.size()), "",
                                {{"Host", svc.bucket()}});
  ASSERT_EQ(mp3.status, 200);
  ASSERT_GT(mp3.body.size(), 400u);
  EXPECT_EQ(static_cast<unsigned char>(mp3.body[0]), 0xFF);  // an MPEG frame starts at once

  json notices = a.get("/notifications.json?after=0.000000").json()["data"];
  // Exactly two notifications are expected, and each body is the URL of a page served by the
  // service itself.
  ASSERT_EQ(notices.size(), 2u);
  const std::string page = notices[0]["body"];
  ASSERT_EQ(page.rfind(svc.baseURL() + "/notices/", 0), 0u) << page;
  EXPECT_EQ(servicetest::Send(svc, "GET", page.substr(svc.baseURL().size()), "", {}).status, 200);

  // Seeding happens once: a restart with the same point adds nothing.
  ASSERT_TRUE(svc.restart()) << svc.error();
  // After a restart with the same seed point, the notification count must still be two.
  EXPECT_EQ(a.get("/notifications.json?after=0.000000").json()["data"].size(), 2u);
}

}  // namespace
