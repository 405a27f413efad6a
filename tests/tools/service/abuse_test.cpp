// The local service under abuse: over-long texts, stored rows beyond the limits, password
// guessing, old sessions, lying lengths and connections that trickle their headers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>

#include "Platform/base/uuid.h"
#include "api_client.h"
#include "login_throttle.h"
#include "support/local_service.h"

namespace {

using nlohmann::json;
using servicetest::ApiClient;
using servicetest::Reply;
using testsupport::LocalService;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point t) {
  return std::chrono::duration<double>(Clock::now() - t).count();
}

std::string Header(const Reply& r, const std::string& name) {
  for (auto& [k, v] : r.headers) {
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  }
  return "";
}

// A TLS connection of its own, to send what no well-behaved client sends.
class RawTls {
 public:
  RawTls(const LocalService& svc) {
    // TLS may answer the service's closing of a connection with an alert: writing it to the closed
    // socket is an error here, never the end of the test process.
    signal(SIGPIPE, SIG_IGN);
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_load_verify_locations(ctx_, svc.caPath().c_str(), nullptr);
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(svc.port()));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return;
    timeval tv{20, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    ssl_ = SSL_new(ctx_);
    SSL_set_fd(ssl_, fd_);
    connected_ = SSL_connect(ssl_) == 1;
  }
  ~RawTls() {
    if (ssl_) SSL_free(ssl_);
    if (fd_ >= 0) close(fd_);
    SSL_CTX_free(ctx_);
  }
  bool connected() const { return connected_; }
  bool send(const std::string& text) {
    return connected_ && SSL_write(ssl_, text.data(), static_cast<int>(text.size())) > 0;
  }
  // What arrives until the reply's head is complete, the peer closes or 20 s pass.
  std::string readHead() {
    std::string got;
    char buf[4096];
    while (got.find("\r\n\r\n") == std::string::npos) {
      int n = SSL_read(ssl_, buf, sizeof buf);
      if (n <= 0) break;
      got.append(buf, static_cast<size_t>(n));
    }
    return got;
  }
  // Reads what is left; true when the service then closes the connection, false when it stays
  // open past the receive timeout.
  bool closedByPeer() {
    char buf[4096];
    int n;
    while ((n = SSL_read(ssl_, buf, sizeof buf)) > 0) {
    }
    return SSL_get_error(ssl_, n) != SSL_ERROR_WANT_READ;
  }

 private:
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  int fd_ = -1;
  bool connected_ = false;
};

class ServiceAbuseTest : public ::testing::Test {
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

  static LocalService* svc_;
  static std::string startError_;
};

LocalService* ServiceAbuseTest::svc_ = nullptr;
std::string ServiceAbuseTest::startError_;

TEST_F(ServiceAbuseTest, EveryStoredTextHasALimitAndLongerOnesAreRefused) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Writer"));
  const std::string me = "/users/" + a.userId + ".json";
  Reply post = a.post("/posts/add.json", {{"tag", {1}}, {"lat", 1.0}, {"lng", 2.0}});
  ASSERT_TRUE(post.success()) << post.body;
  const std::string comments = "/comments/" + post.json()["data"]["id"].dump() + ".json";
  const json place = {{"tag", {1}}, {"lat", 1.0}, {"lng", 2.0}};
  struct Case {
    std::string path, member;
    size_t limit;
    json base;
  };
  const std::vector<Case> cases = {
      {me, "name", 64, json::object()},
      {me, "description", 500, json::object()},
      {me, "favorites_area", 200, json::object()},
      {me, "image", 1024, json::object()},
      {me, "thumb", 1024, json::object()},
      {"/posts/add.json", "body", 1000, place},
      {"/posts/add.json", "voice", 1024, place},
      {"/posts/add.json", "sns_id", 128, place},
      {comments, "comment", 500, json::object()},
      {comments, "voice", 1024, json::object()},
  };
  for (const Case& c : cases) {
    json at = c.base, over = c.base;
    // Characters, not bytes: a Japanese text of the limit's length fits.
    std::string full;
    for (size_t i = 0; i < c.limit; ++i) full += "\xE3\x81\x82";  // あ
    at[c.member] = full;
    over[c.member] = full + "a";
    Reply ok = a.post(c.path, at);
    EXPECT_TRUE(ok.success()) << c.path << " " << c.member << ": " << ok.body;
    Reply refused = a.post(c.path, over);
    EXPECT_EQ(refused.status, 400) << c.path << " " << c.member;
    EXPECT_NE(
        refused.json()
            .value("error", "")
            .find("\"" + c.member + "\" is longer than " + std::to_string(c.limit) + " characters"),
        std::string::npos)
        << refused.body;
  }
  // Account creation and login check theirs before anything else happens.
  ApiClient anonymous(*svc_);
  Reply longName = anonymous.post(
      "/users.json",
      {{"id", platform::NewUUIDString()}, {"password", "p"}, {"name", std::string(65, 'n')}});
  EXPECT_EQ(longName.status, 400);
  Reply longPassword = anonymous.post("/users/login.json",
                                      {{"id", a.userId}, {"password", std::string(100000, 'p')}});
  EXPECT_EQ(longPassword.status, 400);
  EXPECT_EQ(
      anonymous.post("/users/login.json", {{"id", std::string(100000, 'i')}, {"password", "p"}})
          .status,
      400);
  // Pages hold at most 100 posts whatever limit is asked for.
  EXPECT_TRUE(a.get("/posts.json?user=" + a.userId + "&limit=100000&page=1").success());
}

TEST_F(ServiceAbuseTest, RepliesStayBoundedWhateverWasStoredBefore) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Hoarder"));
  Reply post = a.post("/posts/add.json", {{"tag", {2}}, {"lat", 5.0}, {"lng", 6.0}});
  ASSERT_TRUE(post.success());
  // Rows written before there were limits, straight into the store.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((svc_->dataDir() + "/service.db").c_str(), &db), SQLITE_OK);
  sqlite3_busy_timeout(db, 10000);
  const std::string huge(2 << 20, 'x');
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "UPDATE users SET name = ?1, description = ?1 WHERE id = ?2", -1, &st,
                     nullptr);
  sqlite3_bind_text(st, 1, huge.c_str(), static_cast<int>(huge.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, a.userId.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_prepare_v2(db, "UPDATE posts SET body = ?1 WHERE user_id = ?2", -1, &st, nullptr);
  sqlite3_bind_text(st, 1, huge.c_str(), static_cast<int>(huge.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(st, 2, a.userId.c_str(), -1, SQLITE_TRANSIENT);
  EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
  sqlite3_finalize(st);
  sqlite3_close(db);

  Reply list = a.get("/posts.json?user=" + a.userId + "&limit=100&page=1");
  ASSERT_TRUE(list.success()) << list.body.substr(0, 200);
  EXPECT_LT(list.body.size(), 8000u);
  json p = list.json()["data"][0];
  EXPECT_EQ(p["body"].get<std::string>().size(), 1000u);
  EXPECT_EQ(p["user"]["name"].get<std::string>().size(), 64u);
  EXPECT_EQ(p["user"]["description"].get<std::string>().size(), 500u);
}

TEST_F(ServiceAbuseTest, OnlyTheNewestSessionsOfAUserStayValid) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Roamer"));
  // createAccount logged in with a random password; give the account a known one.
  ASSERT_TRUE(a.post("/users/" + a.userId + ".json", {{"password", "known"}}).success());
  const std::string first = a.token;
  std::string last;
  for (int i = 0; i < 10; ++i) {
    Reply login = a.post("/users/login.json", {{"id", a.userId}, {"password", "known"}});
    ASSERT_TRUE(login.success()) << login.body;
    last = login.json()["data"]["session_token"];
  }
  ApiClient old = a, fresh = a;
  old.token = first;
  fresh.token = last;
  const std::string me = "/users/" + a.userId + ".json";
  EXPECT_EQ(old.get(me).status, 401);
  EXPECT_EQ(fresh.get(me).status, 200);
}

TEST_F(ServiceAbuseTest, LyingLengthsAreAnsweredAtOnce) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Liar"));
  struct Case {
    std::string length;
    int status;
  };
  for (const Case& c : std::vector<Case>{
           {"-5", 400}, {"99999999999999999999", 413}, {"12abc", 400}, {"1073741824", 413}}) {
    RawTls conn(*svc_);
    ASSERT_TRUE(conn.connected());
    auto start = Clock::now();
    std::string request = "POST /posts/add.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (auto& [k, v] : a.signatureHeaders("POST", "/posts/add.json")) {
      request += k + ": " + v + "\r\n";
    }
    request += "Content-Length: " + c.length + "\r\n\r\n";
    ASSERT_TRUE(conn.send(request));
    std::string head = conn.readHead();
    EXPECT_EQ(head.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u)
        << c.length << ": " << head;
    // Answered without waiting for a body that never comes (the old wait was 30 s).
    EXPECT_LT(SecondsSince(start), 10.0) << c.length;
  }
}

TEST_F(ServiceAbuseTest, SlowHeadersNeitherBlockOthersNorStayOpen) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Patient"));
  // A kept-alive connection that had its answer and then stays silent.
  const std::string me = "/users/" + a.userId + ".json";
  RawTls idle(*svc_);
  ASSERT_TRUE(idle.connected());
  std::string request = "GET " + me + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (auto& [k, v] : a.signatureHeaders("GET", me)) request += k + ": " + v + "\r\n";
  ASSERT_TRUE(idle.send(request + "\r\n"));
  EXPECT_EQ(idle.readHead().rfind("HTTP/1.1 200", 0), 0u);
  // More trickling connections than the service has threads.
  std::vector<std::unique_ptr<RawTls>> slow;
  for (int i = 0; i < 24; ++i) {
    slow.push_back(std::make_unique<RawTls>(*svc_));
    ASSERT_TRUE(slow.back()->connected()) << i;
    ASSERT_TRUE(slow.back()->send("GET /posts.json HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: "));
  }
  auto start = Clock::now();
  Reply other = a.get(me);
  EXPECT_EQ(other.status, 200);
  EXPECT_LT(SecondsSince(start), 10.0);
  // The trickle goes on, and the service ends each connection when its head is overdue (5 s on the
  // service's clock, moved past it rather than waited for).
  for (auto& c : slow) c->send("a");
  svc_->advanceClock(6);
  for (auto& c : slow) EXPECT_TRUE(c->closedByPeer());
  EXPECT_TRUE(idle.closedByPeer());
  EXPECT_LT(SecondsSince(start), 19.0);
  EXPECT_EQ(a.get(me).status, 200);
}

// ---- services of their own: the throttle and the clock of sessions outlive one test ----

TEST(ServiceLoginThrottleTest, GuessingIsAnswered429PerAccountAndPerAddress) {
  // Behind a proxy that names each client's address: the victim's device and the guesser's are
  // told apart by it.
  LocalService svc;
  svc.setClientAddressHeader("X-Forwarded-For");
  ASSERT_TRUE(svc.start()) << svc.error();
  ApiClient victim(svc);
  victim.extraHeaders = {{"X-Forwarded-For", "192.0.2.1"}};
  ASSERT_TRUE(victim.createAccount("Victim"));
  ASSERT_TRUE(victim.post("/users/" + victim.userId + ".json", {{"password", "right"}}).success());
  ApiClient guesser(svc);
  // A forged address before the proxy's own is not believed.
  guesser.extraHeaders = {{"X-Forwarded-For", "192.0.2.1, 198.51.100.7"}};
  auto login = [&](const std::string& id, const std::string& password) {
    return guesser.post("/users/login.json", {{"id", id}, {"password", password}});
  };
  for (int i = 0; i < 5; ++i) EXPECT_EQ(login(victim.userId, "wrong").status, 401) << i;
  Reply throttled = login(victim.userId, "wrong");
  EXPECT_EQ(throttled.status, 429);
  EXPECT_GE(std::atoi(Header(throttled, "Retry-After").c_str()), 1) << throttled.body;
  EXPECT_FALSE(throttled.success());
  // While the account waits even the right password is not looked at, except from the device
  // the owner logged in from before.
  EXPECT_EQ(login(victim.userId, "right").status, 429);
  EXPECT_TRUE(
      victim.post("/users/login.json", {{"id", victim.userId}, {"password", "right"}}).success());
  for (int i = 0; i < 5; ++i) login(victim.userId, "wrong");
  EXPECT_EQ(login(victim.userId, "right").status, 429);
  // The wait passes and the right password works again.
  svc.advanceClock(1.1);
  EXPECT_TRUE(login(victim.userId, "right").success());

  // Spread over many accounts, the guesses of one address are held back as well.
  int refusedBefore429 = 0;
  Reply r;
  for (int i = 0; i < 30; ++i) {
    r = login(platform::NewUUIDString(), "guess");
    if (r.status != 401) break;
    ++refusedBefore429;
  }
  EXPECT_EQ(r.status, 429);
  EXPECT_GE(refusedBefore429, 10);
  EXPECT_FALSE(Header(r, "Retry-After").empty());
}

TEST(ServiceSessionTest, SessionsExpire) {
  LocalService svc;
  svc.setSessionLifetime(60.0);
  ASSERT_TRUE(svc.start()) << svc.error();
  ApiClient a(svc);
  ASSERT_TRUE(a.createAccount("Brief"));
  ASSERT_TRUE(a.post("/users/" + a.userId + ".json", {{"password", "pw"}}).success());
  const std::string me = "/users/" + a.userId + ".json";
  EXPECT_EQ(a.get(me).status, 200);
  svc.advanceClock(61);
  EXPECT_EQ(a.get(me).status, 401);
  // A new login gives a new session.
  Reply login = a.post("/users/login.json", {{"id", a.userId}, {"password", "pw"}});
  ASSERT_TRUE(login.success()) << login.body;
  a.token = login.json()["data"]["session_token"];
  EXPECT_EQ(a.get(me).status, 200);
}

// ---- the throttle's own arithmetic ----

TEST(LoginThrottleUnitTest, WaitsDoubleUpToTheCeilingAndSurviveAFloodOfKeys) {
  service::LoginThrottle t;
  const double now = 1000;
  for (int i = 0; i < 4; ++i) t.failed("victim", "", now);
  EXPECT_EQ(t.wait("victim", "", now), 0);
  t.failed("victim", "", now);  // the fifth
  EXPECT_DOUBLE_EQ(t.wait("victim", "", now), 1);
  t.failed("victim", "", now);
  EXPECT_DOUBLE_EQ(t.wait("victim", "", now), 2);
  for (int i = 0; i < 40; ++i) t.failed("victim", "", now);
  EXPECT_DOUBLE_EQ(t.wait("victim", "", now), service::LoginThrottle::kAccount.longestWait);
  // An address is held back only after more failures, whatever the accounts.
  for (int i = 0; i < 19; ++i) t.failed("", "10.0.0.1", now);
  EXPECT_EQ(t.wait("someone", "10.0.0.1", now), 0);
  t.failed("", "10.0.0.1", now);
  EXPECT_GT(t.wait("someone", "10.0.0.1", now), 0);
  // A flood of made-up accounts neither grows without end nor frees the blocked one.
  for (int i = 0; i < 150000; ++i) t.failed("made-up-" + std::to_string(i), "", now + 1);
  EXPECT_GT(t.wait("victim", "", now + 2), 0);
  // A right password clears the account; an hour without failures clears everything.
  t.succeeded("victim");
  EXPECT_EQ(t.wait("victim", "", now + 2), 0);
  EXPECT_EQ(t.wait("", "10.0.0.1", now + 2 + 3601), 0);
}

// Concurrent guesses are counted before any is judged; a known device passes the account's wait;
// the account waits at most a short while whatever the guesses.
TEST(LoginThrottleUnitTest, AttemptsAreCountedBeforeJudgedAndKnownDevicesPass) {
  service::LoginThrottle t;
  const double now = 1000;
  std::atomic<int> admitted{0};
  std::vector<std::thread> guessers;
  for (int i = 0; i < 64; ++i) {
    guessers.emplace_back([&, i] {
      if (t.begin("victim", "10.0.0." + std::to_string(i % 8), now) == 0) ++admitted;
    });
  }
  for (auto& g : guessers) g.join();
  EXPECT_EQ(admitted.load(), service::LoginThrottle::kAccount.freeFailures);

  // The owner logged in from 10.1.1.1 before; guessing elsewhere does not keep that device out.
  service::LoginThrottle u;
  ASSERT_EQ(u.begin("owner", "10.1.1.1", now), 0);
  u.succeeded("owner", "10.1.1.1");
  for (int i = 0; i < 200; ++i) u.begin("owner", "10.9.9." + std::to_string(i % 100), now + i);
  EXPECT_GT(u.wait("owner", "10.2.2.2", now + 200), 0);
  EXPECT_LE(u.wait("owner", "10.2.2.2", now + 200), service::LoginThrottle::kAccount.longestWait);
  EXPECT_LE(service::LoginThrottle::kAccount.longestWait, 60);
  EXPECT_EQ(u.begin("owner", "10.1.1.1", now + 200), 0);
  u.succeeded("owner", "10.1.1.1");
  // A right password takes back its own count from the address.
  for (int i = 0; i < 100; ++i) {
    ASSERT_EQ(u.begin("owner", "10.1.1.1", now + 300), 0) << i;
    u.succeeded("owner", "10.1.1.1");
  }
  // An attempt the service could not judge is not counted.
  for (int i = 0; i < 30; ++i) {
    ASSERT_EQ(u.begin("other", "10.3.3.3", now + 400), 0) << i;
    u.undone("other", "10.3.3.3");
  }
}

// Nothing of a body is taken before its head shows a signed request for a route that takes one:
// each refusal comes at once, without the body ever being sent.
TEST_F(ServiceAbuseTest, NoBodyIsTakenBeforeTheHeadIsSigned) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Signer"));
  const std::string put = "PUT /" + svc_->bucket() + "/voice/2014-06-01/x.mp3 HTTP/1.1\r\n";
  struct Case {
    std::string head;
    int status;
  };
  const std::vector<Case> cases = {
      {"POST /posts/add.json HTTP/1.1\r\nContent-Length: 1048576\r\n", 401},
      {put + "Content-Length: 20971520\r\nx-amz-content-sha256: " + std::string(64, '0') + "\r\n",
       403},
      {"POST /no/such/thing.json HTTP/1.1\r\nContent-Length: 100\r\n", 404},
      {"GET /share/1 HTTP/1.1\r\nContent-Length: 10\r\n", 413},
      // A raw space or control character in the target is not a request line.
      {"GET /users/a b.json HTTP/1.1\r\n", 400},
      {"GET /users/a\x01.json HTTP/1.1\r\n", 400},
  };
  for (const Case& c : cases) {
    RawTls conn(*svc_);
    ASSERT_TRUE(conn.connected());
    auto start = Clock::now();
    ASSERT_TRUE(conn.send(c.head + "Host: 127.0.0.1\r\n\r\n"));
    std::string head = conn.readHead();
    EXPECT_EQ(head.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u) << c.head << head;
    EXPECT_LT(SecondsSince(start), 3.0) << c.head;
    EXPECT_TRUE(conn.closedByPeer()) << c.head;
  }
}

// A signed body that trickles is cut once it falls below the least rate, and others are served
// meanwhile.
TEST_F(ServiceAbuseTest, ATricklingBodyIsCut) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Trickler"));
  RawTls conn(*svc_);
  ASSERT_TRUE(conn.connected());
  std::string request = "POST /posts/add.json HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (auto& [k, v] : a.signatureHeaders("POST", "/posts/add.json")) {
    request += k + ": " + v + "\r\n";
  }
  ASSERT_TRUE(conn.send(request + "Content-Length: 500000\r\n\r\n{\"tag\""));
  auto start = Clock::now();
  EXPECT_EQ(a.get("/users/" + a.userId + ".json").status, 200);
  EXPECT_TRUE(conn.closedByPeer());
  // Past the first seconds' grace, well before the connection's idle limit.
  EXPECT_GT(SecondsSince(start), 4.0);
  EXPECT_LT(SecondsSince(start), 12.0);
}

// A text holding U+0000 is refused, never stored cut at it.
TEST_F(ServiceAbuseTest, ATextWithANulCharacterIsRefused) {
  ApiClient a(*svc_);
  ASSERT_TRUE(a.createAccount("Nul"));
  const std::string text("before\0after", 12);
  Reply post =
      a.post("/posts/add.json", {{"tag", {1}}, {"lat", 1.0}, {"lng", 2.0}, {"body", text}});
  EXPECT_EQ(post.status, 400) << post.body;
  Reply edit = a.post("/users/" + a.userId + ".json", {{"name", text}});
  EXPECT_EQ(edit.status, 400) << edit.body;
  EXPECT_EQ(a.get("/users/" + a.userId + ".json").json()["data"]["name"], "Nul");
}

}  // namespace
