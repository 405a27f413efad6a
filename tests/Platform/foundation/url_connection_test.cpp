// URL connections and synchronous requests against the fake transport, on a manual-clock loop.
#include "Platform/foundation/url_connection.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Platform/base/log.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/url_fetch.h"
#include "support/manual_loop.h"

using namespace platform;

namespace {

// Copies the bytes into a std::string, one char per byte, so that payloads can be compared with
// string literals.
std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// Writes every callback down as a line; `hook` lets a test act inside a callback.
class Recorder : public URLConnectionDelegate {
 public:
  // `alive` counts live recorders. TearDown and several tests compare it with the number of
  // recorders they expect to still exist, which shows whether a connection still holds or has
  // freed its delegate.
  explicit Recorder(std::vector<std::string>* log) : log_(log) { ++alive; }
  ~Recorder() override { --alive; }
  void didReceiveResponse(const std::shared_ptr<URLConnection>& c, const URLResponse& r) override {
    record(c, "response " + std::to_string(r.statusCode));
  }
  void didReceiveData(const std::shared_ptr<URLConnection>& c, const Bytes& data) override {
    record(c, "data " + Text(data));
  }
  void didFailWithError(const std::shared_ptr<URLConnection>& c, const Error& e) override {
    record(c, "fail " + std::to_string(e.code) + " " + e.localizedDescription);
  }
  void didFinishLoading(const std::shared_ptr<URLConnection>& c) override { record(c, "finish"); }

  // Runs after a line has been logged, with the same connection and line, so a test can cancel
  // from inside a callback.
  std::function<void(const std::shared_ptr<URLConnection>&, const std::string&)> hook;
  // Holds the connection passed to the most recent callback. Tests that fill it reset it
  // themselves, so the recorder's own reference does not outlast the test.
  std::shared_ptr<URLConnection> seen;
  static int alive;

 private:
  void record(const std::shared_ptr<URLConnection>& c, const std::string& line) {
    seen = c;
    log_->push_back(line);
    if (hook) hook(c, line);
  }
  std::vector<std::string>* log_;
};
int Recorder::alive = 0;

class URLConnectionTest : public ::testing::Test {
 protected:
  // Install puts a fresh fake in place as the transport that connections use. Later tests call it
  // again to replace the transport mid-test.
  void SetUp() override { fake = FakeTransport::Install(); }
  void TearDown() override {
    // Runs the loop once more so that queued reports and deferred releases happen before the
    // transport is removed and live recorders are counted.
    loop.runFor(0.1);
    fake.reset();
    SetTransport(nullptr);
    EXPECT_EQ(Recorder::alive, 0) << "a delegate outlived its connection";
  }
  // Runs the manual loop for 0.01 s, long enough to deliver every report already queued.
  void spin() { loop.runFor(0.01); }

  testing_support::ManualLoop loop;
  std::shared_ptr<FakeTransport> fake;
  std::vector<std::string> log;
};

TEST_F(URLConnectionTest, ReportsOnTheLoopInOrderAndRecordsTheRequest) {
  URLRequest request("https://api.example.test/posts.json", 30);
  request.method = "POST";
  request.setValue("application/json", "Content-Type");
  request.setValue("", "X-Session-Token");
  request.setBody("{}");
  auto delegate = std::make_shared<Recorder>(&log);
  auto connection = URLConnection::start(request, delegate);
  // The fake holds the request unanswered until respond is called, so exactly one request waits
  // here.
  ASSERT_EQ(fake->pendingCount(), 1u);
  FakeReply reply = FakeReply::Text(201, "abcde");
  // With a chunk size of 2, "abcde" arrives as the three data reports "ab", "cd" and "e".
  reply.chunkSize = 2;
  fake->respond(reply);
  // respond only queues the reports; none of them reaches the delegate until the loop runs.
  EXPECT_TRUE(log.empty()) << "reports must wait for the loop";
  spin();
  EXPECT_EQ(log,
            (std::vector<std::string>{"response 201", "data ab", "data cd", "data e", "finish"}));
  EXPECT_EQ(delegate->seen, connection);
  EXPECT_FALSE(connection->isRunning());

  auto sent = fake->lastRequest();
  ASSERT_TRUE(sent);
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->timeoutInterval, 30);
  EXPECT_EQ(Text(sent->body), "{}");
  // The empty X-Session-Token header is still sent, as the second field after Content-Type, and is
  // not dropped.
  ASSERT_EQ(sent->headers.size(), 2u);
  EXPECT_EQ(sent->headers.fields()[1], (HTTPHeaders::Field{"X-Session-Token", ""}));
  // Drops the recorder's reference to the connection before TearDown counts live recorders.
  delegate->seen.reset();
}

TEST_F(URLConnectionTest, FailuresEndTheConnection) {
  struct Case {
    const char* name;
    FakeReply reply;
    std::vector<std::string> expected;
  };
  // The body arrives and then the error follows, so the delegate sees a response and data but
  // never a finish.
  FakeReply cutShort = FakeReply::Text(200, "part");
  cutShort.error = MakeURLError(kURLErrorNetworkConnectionLost);
  const Case cases[] = {
      {"no reply", FakeReply::Failure(kURLErrorTimedOut), {"fail -1001 The request timed out."}},
      {"reply cut short",
       cutShort,
       {"response 200", "data part", "fail -1005 The network connection was lost."}},
      {"HTTP error is a reply", FakeReply::Text(404, "{}"), {"response 404", "data {}", "finish"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    auto delegate = std::make_shared<Recorder>(&log);
    URLConnection::start(URLRequest("https://api.example.test/x"), delegate);
    delegate.reset();  // the running connection keeps it
    // Only the running connection still refers to the recorder, so exactly one recorder is alive
    // until the reply ends the transfer.
    EXPECT_EQ(Recorder::alive, 1);
    fake->respond(c.reply);
    spin();
    EXPECT_EQ(log, c.expected);
    EXPECT_EQ(Recorder::alive, 0) << "the ended connection lets its delegate go";
  }
}

TEST_F(URLConnectionTest, CancelStopsEveryCallback) {
  // Before the answer.
  auto delegate = std::make_shared<Recorder>(&log);
  // The first cancel removes the pending request; the second must change nothing, so the fake
  // counts one cancellation.
  auto connection = URLConnection::start(URLRequest("https://api.example.test/a"), delegate);
  connection->cancel();
  connection->cancel();
  EXPECT_EQ(fake->pendingCount(), 0u);
  EXPECT_EQ(fake->cancelledCount(), 1u);
  // Nothing is pending any more, so respond reports that it had no request to answer.
  EXPECT_FALSE(fake->respond(FakeReply::Text(200, "x")));
  spin();
  EXPECT_TRUE(log.empty());

  // Answered but not yet reported.
  connection = URLConnection::start(URLRequest("https://api.example.test/b"), delegate);
  // The reply's reports are queued on the loop, and the cancel that follows must discard them
  // before they are delivered.
  fake->respond(FakeReply::Text(200, "x"));
  connection->cancel();
  spin();
  EXPECT_TRUE(log.empty());

  // From inside a callback: what was already queued is dropped.
  delegate->hook = [](const std::shared_ptr<URLConnection>& c, const std::string&) { c->cancel(); };
  // The hook cancels on the first report, so the data and finish reports queued behind "response
  // 200" are never delivered.
  connection = URLConnection::start(URLRequest("https://api.example.test/c"), delegate);
  fake->respond(FakeReply::Text(200, "x"));
  spin();
  EXPECT_EQ(log, std::vector<std::string>{"response 200"});
  delegate->hook = nullptr;
  delegate->seen.reset();
}

TEST_F(URLConnectionTest, ADelegateOwnedOnlyByItsConnectionSurvivesItsOwnCancel) {
  // The request-frame pattern: the delegate holds the connection, cancels it when the load fails
  // and drops it, while nobody else holds either.
  struct Owner : Recorder {
    using Recorder::Recorder;
    // The owner and its connection refer to each other, and once the block ends nothing else
    // refers to either one.
    std::shared_ptr<URLConnection> connection;
    void didFailWithError(const std::shared_ptr<URLConnection>& c, const Error& e) override {
      Recorder::didFailWithError(c, e);
      // The connection is cancelled and released from inside its own callback, so it must stay
      // usable until that callback returns.
      connection->cancel();
      connection.reset();
      seen.reset();
    }
  };
  {
    auto owner = std::make_shared<Owner>(&log);
    owner->connection = URLConnection::start(URLRequest("https://api.example.test/x"), owner);
  }
  // The recorder is still alive after its scope ends, because the running connection holds it.
  EXPECT_EQ(Recorder::alive, 1);
  fake->respond(FakeReply::Failure(kURLErrorCannotConnectToHost));
  spin();
  EXPECT_EQ(log, std::vector<std::string>{"fail -1004 Could not connect to the server."});
  EXPECT_EQ(Recorder::alive, 0);

  // A cancelled connection lets its delegate go at the next turn.
  auto owner = std::make_shared<Owner>(&log);
  // The weak pointer sees the owner freed without keeping it alive.
  std::weak_ptr<Owner> weak = owner;
  owner->connection = URLConnection::start(URLRequest("https://api.example.test/y"), owner);
  auto connection = owner->connection;
  owner.reset();
  connection->cancel();
  spin();
  EXPECT_TRUE(weak.expired());
}

TEST_F(URLConnectionTest, ReplacingTheTransportDropsItsPendingRequests) {
  // Only a weak pointer is kept here, so the connection lives only as long as the transport or
  // loop holds it.
  std::weak_ptr<URLConnection> weak = URLConnection::start(URLRequest("https://api.example.test/x"),
                                                           std::make_shared<Recorder>(&log));
  // Installing a new fake discards the old one along with its pending request. After the loop
  // turns, the connection is gone and no callback has run.
  fake = FakeTransport::Install();
  spin();
  EXPECT_TRUE(weak.expired());
  EXPECT_TRUE(log.empty());
}

TEST_F(URLConnectionTest, ResponderAnswersAsynchronousAndSynchronousRequests) {
  // A nullopt from the responder leaves the request pending. Any other URL is answered with its
  // method as the body, so the body shows which method was sent.
  fake->setResponder([](const URLRequest& r) -> std::optional<FakeReply> {
    if (r.url.find("/later") != std::string::npos) return std::nullopt;
    if (r.url.find("/missing") != std::string::npos) return FakeReply::Text(404, "no");
    return FakeReply::Text(200, r.method);
  });
  URLConnection::start(URLRequest("https://api.example.test/now"),
                       std::make_shared<Recorder>(&log));
  URLConnection::start(URLRequest("https://api.example.test/later"),
                       std::make_shared<Recorder>(&log));
  spin();
  EXPECT_EQ(log, (std::vector<std::string>{"response 200", "data GET", "finish"}));
  // Only the /later request is still waiting for an answer.
  EXPECT_EQ(fake->pendingCount(), 1u);

  // The synchronous call does not run the loop: a task posted before stays queued.
  bool posted = false;
  RunLoop::main().post([&] { posted = true; });
  URLRequest del("https://api.example.test/users/1.json");
  del.method = "DELETE";
  URLResponse response;
  Error error;
  auto body = SendSynchronousRequest(del, &response, &error);
  ASSERT_TRUE(body);
  EXPECT_EQ(Text(*body), "DELETE");
  EXPECT_EQ(response.statusCode, 200);
  // SendSynchronousRequest returned without running the loop, so the task posted before it is
  // still queued.
  EXPECT_FALSE(posted);
  body = SendSynchronousRequest(URLRequest("https://api.example.test/missing"), &response, &error);
  ASSERT_TRUE(body) << "an HTTP error status still brings its body";
  EXPECT_EQ(response.statusCode, 404);

  fake->setResponder(nullptr);
  LogCapture capture;
  // With no responder, a request that is not otherwise answered fails at once with
  // kURLErrorCannotConnectToHost and records the failing URL.
  body = SendSynchronousRequest(URLRequest("https://api.example.test/x"), &response, &error);
  EXPECT_FALSE(body);
  EXPECT_EQ(error.code, kURLErrorCannotConnectToHost);
  EXPECT_EQ(error.failingURL, "https://api.example.test/x");
  // The fake has recorded five requests: /now, /later, the DELETE, /missing and /x.
  EXPECT_EQ(fake->requests().size(), 5u);
  // Answers a request still pending in the fake, so no transfer is left running when TearDown
  // runs.
  fake->respond(FakeReply::Failure(kURLErrorCancelled));
}

TEST_F(URLConnectionTest, FetchData) {
  // The process id in the folder name keeps parallel test runs from sharing files.
  auto dir = std::filesystem::temp_directory_path() / ("tavri_fetch_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  { std::ofstream(dir / "a b.bin", std::ios::binary) << std::string("\x01\x00\x02", 3); }
  // Creates the fixture file used by the file-URL cases; its name contains a space, so the file
  // URL must be percent-encoded and decoded correctly.
  fake->setResponder([](const URLRequest& r) -> std::optional<FakeReply> {
    if (r.url == "http://bucket.example.test/ok.jpg")
      return FakeReply::Text(200, "JPEG", "image/jpeg");
    if (r.url == "http://bucket.example.test/none.jpg") return FakeReply::Text(404, "<html>");
    return FakeReply::Failure(kURLErrorTimedOut);
  });
  struct Case {
    std::string url;
    std::optional<std::string> bytes;
    int code;
  };
  // Unlike SendSynchronousRequest, FetchData gives no bytes for a 404 and reports
  // kURLErrorBadServerResponse. File URLs are read from disk.
  const Case cases[] = {
      {"http://bucket.example.test/ok.jpg", "JPEG", 0},
      {"http://bucket.example.test/none.jpg", std::nullopt, kURLErrorBadServerResponse},
      {"http://bucket.example.test/slow.jpg", std::nullopt, kURLErrorTimedOut},
      {URL::fileURLWithPath((dir / "a b.bin").string()).absoluteString(),
       std::string("\x01\x00\x02", 3), 0},
      {URL::fileURLWithPath((dir / "gone.bin").string()).absoluteString(), std::nullopt,
       kURLErrorFileDoesNotExist},
      {"http://bad host/", std::nullopt, kURLErrorBadURL},
  };
  LogCapture capture;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    Error error;
    auto bytes = FetchData(c.url, 10, &error);
    // Compares presence and content in a single check, since an absent result must match a nullopt
    // in the case.
    EXPECT_EQ(bytes ? std::optional<std::string>(Text(*bytes)) : std::nullopt, c.bytes);
    if (!c.bytes) {
      EXPECT_EQ(error.code, c.code);
    }
  }
  // The timeout passed to FetchData is the one the fake received with the request.
  EXPECT_EQ(fake->lastRequest()->timeoutInterval, 10);
  std::filesystem::remove_all(dir);
}

}  // namespace

// A request object holds its running connection, and the connection its delegate: when the
// transport goes away without an answer, nothing is reported and the pair is let go.
TEST_F(URLConnectionTest, ATransferTheTransportDropsLetsItsDelegateGo) {
  // Adds a connection field so that the request object and its connection hold each other, as a
  // request frame does.
  struct Request : Recorder {
    using Recorder::Recorder;
    std::shared_ptr<URLConnection> connection;
  };
  auto request = std::make_shared<Request>(&log);
  request->connection = URLConnection::start(URLRequest("https://api.example.test/a.json"), request);
  std::weak_ptr<URLConnection> connection = request->connection;
  request.reset();
  // Only the connection holds the request object, and the request object holds the connection.
  ASSERT_EQ(Recorder::alive, 1);
  fake.reset();
  // The transport goes away with the transfer unanswered. After the loop turns, both objects must
  // be freed without any callback having run.
  SetTransport(nullptr);
  spin();
  EXPECT_TRUE(log.empty());
  EXPECT_EQ(Recorder::alive, 0);
  EXPECT_TRUE(connection.expired());
}
