/*
 * Implements a test transport that records each request under a mutex and answers it either at
 * once through the responder or later through respond(). Task::answer splits an asynchronous
 * answer into separate main-loop posts: the response, each body chunk, then the finish or the
 * failure. Each post checks the task's done_ flag, so cancel() or drop() silences whatever has not
 * run yet. Unanswered tasks stay in pending_ until respond() takes them, cancel() removes them
 * through taskCancelled(), or the transport's destructor drops them. Tasks hold only a weak
 * pointer back to the transport, so a task that outlives it never touches it.
 */
#include "Platform/foundation/fake_transport.h"

#include <algorithm>
#include <cstdlib>

#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"

namespace platform {

// Copies the text into the byte body; an empty contentType leaves the headers without a
// Content-Type.
FakeReply FakeReply::Text(int status, const std::string& body, const std::string& contentType) {
  FakeReply reply;
  reply.status = status;
  reply.body.assign(body.begin(), body.end());
  if (!contentType.empty()) reply.headers.set("Content-Type", contentType);
  return reply;
}

// Status 0 means no response is reported: answer() and send() then report only the error.
FakeReply FakeReply::Failure(int code) {
  FakeReply reply;
  reply.status = 0;
  reply.error = MakeURLError(code);
  return reply;
}

namespace {

// A Content-Length header wins and is parsed as decimal; strtoll turns unparsable text into 0.
// Without that header the body size is used, unless the reply carries an error, in which case
// expectedContentLength keeps its default.
URLResponse ResponseOf(const FakeReply& reply, const URLRequest& request) {
  URLResponse response;
  response.statusCode = reply.status;
  response.headers = reply.headers;
  response.url = request.url;
  if (auto length = reply.headers.get("Content-Length")) {
    response.expectedContentLength = std::strtoll(length->c_str(), nullptr, 10);
  } else if (!reply.error) {
    response.expectedContentLength = std::int64_t(reply.body.size());
  }
  return response;
}

}  // namespace

// Every report captures shared_from_this(), so a task stays alive until its queued posts have run,
// even after the caller lets go of it.
class FakeTransport::Task : public TransportTask, public std::enable_shared_from_this<Task> {
 public:
  Task(URLRequest request, TransportHandlers handlers, std::weak_ptr<FakeTransport> owner)
      : request_(std::move(request)), handlers_(std::move(handlers)), owner_(std::move(owner)) {}

  const URLRequest& request() const { return request_; }

  void cancel() override {
    // Off the main thread the cancel is re-posted to the main loop, the same loop on which the
    // report posts check done_.
    if (!RunLoop::isMainThread()) {
      RunLoop::main().post([self = shared_from_this()] { self->cancel(); });
      return;
    }
    // A second cancel, or one after the final report ran, does nothing and is not counted again.
    if (done_) return;
    // keep holds the task alive while taskCancelled erases the transport's shared pointer to it
    // from pending_, which may be its last owner.
    auto keep = shared_from_this();
    done_ = true;
    // Clearing the handlers releases what the caller's callbacks captured; reports already queued
    // hold their own copies but skip them once done_ is set.
    handlers_ = {};
    if (auto owner = owner_.lock()) owner->taskCancelled(this);
  }

  // Reports `reply` event by event on the main loop; each step checks that nobody cancelled.
  void answer(const FakeReply& reply) {
    auto self = shared_from_this();
    // Status 0 skips the response and the body; only the final failure or finish is posted.
    if (reply.status > 0) {
      URLResponse response = ResponseOf(reply, request_);
      post([fn = handlers_.onResponse, response] {
        if (fn) fn(response);
      });
      // chunkSize 0 sends the body as one chunk. Example: a 10-byte body with chunkSize 4 gives
      // chunks of 4, 4 and 2 bytes; an empty body gives no data report at all.
      std::size_t step = reply.chunkSize > 0 ? reply.chunkSize : reply.body.size();
      for (std::size_t at = 0; at < reply.body.size(); at += step) {
        Bytes chunk(reply.body.begin() + std::ptrdiff_t(at),
                    reply.body.begin() + std::ptrdiff_t(std::min(reply.body.size(), at + step)));
        post([fn = handlers_.onData, chunk = std::move(chunk)] {
          if (fn) fn(chunk);
        });
      }
    }
    // The request URL is filled in only when the reply's error did not name one.
    std::optional<Error> error = reply.error;
    if (error && error->failingURL.empty()) error->failingURL = request_.url;
    // The final report takes the handlers for itself, so the task keeps none once it has answered.
    auto handlers = std::move(handlers_);
    handlers_ = {};
    post([self, handlers = std::move(handlers), error] {
      // Setting done_ here makes any later cancel a no-op, so an answered request is not counted
      // as cancelled.
      self->done_ = true;
      if (error) {
        if (handlers.onFail) handlers.onFail(*error);
      } else if (handlers.onFinish) {
        handlers.onFinish();
      }
    });
  }

  // The transport is gone: nothing will be reported.
  void drop() {
    // Unlike cancel(), this does not call taskCancelled, so cancelledCount is unchanged.
    done_ = true;
    handlers_ = {};
  }

 private:
  // Runs `fn` at the loop's next turn unless cancelled. Reports carry copies of their handlers,
  // so a report the loop never runs leaves nothing behind.
  void post(std::function<void()> fn) {
    // The check runs when the loop reaches the report, so a cancel that lands between posting and
    // running suppresses it.
    RunLoop::main().post([self = shared_from_this(), fn = std::move(fn)] {
      if (!self->done_) fn();
    });
  }

  URLRequest request_;
  TransportHandlers handlers_;
  std::weak_ptr<FakeTransport> owner_;
  bool done_ = false;
};

// The returned pointer is how a test drives the fake that SetTransport installed.
std::shared_ptr<FakeTransport> FakeTransport::Install() {
  auto fake = std::make_shared<FakeTransport>();
  SetTransport(fake);
  return fake;
}

FakeTransport::~FakeTransport() {
  for (auto& task : pending_) task->drop();
}

std::shared_ptr<TransportTask> FakeTransport::start(const URLRequest& request,
                                                    TransportHandlers handlers) {
  // The task gets a weak pointer, so it never keeps the transport alive.
  auto task = std::make_shared<Task>(request, std::move(handlers), weak_from_this());
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    // The responder is copied under the lock and called outside it, so a responder may call back
    // into the fake (requests(), setResponder()) without deadlocking on the non-recursive mutex.
    responder = responder_;
  }
  std::optional<FakeReply> reply;
  if (responder) reply = responder(request);
  // A task the responder answered never enters pending_; answer() only posts, so the caller sees
  // the reports at a later turn of the main loop, after start() has returned.
  if (reply) {
    task->answer(*reply);
  } else {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.push_back(task);
  }
  return task;
}

// Nothing goes through the loop here: status, body and error come back together in the result.
TransportResult FakeTransport::send(const URLRequest& request) {
  Responder responder;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    responder = responder_;
  }
  std::optional<FakeReply> reply;
  if (responder) reply = responder(request);
  TransportResult result;
  if (!reply) {
    Log("URL loading: the fake transport has no answer for " + request.method + " " + request.url);
    result.error = MakeURLError(kURLErrorCannotConnectToHost, request.url);
    return result;
  }
  // Status 0 leaves the response and the body empty, so a pure failure carries only the error.
  if (reply->status > 0) {
    result.response = ResponseOf(*reply, request);
    result.body = reply->body;
  }
  if (reply->error) {
    result.error = reply->error;
    if (result.error->failingURL.empty()) result.error->failingURL = request.url;
  }
  return result;
}

void FakeTransport::setResponder(Responder responder) {
  std::lock_guard<std::mutex> lock(mutex_);
  responder_ = std::move(responder);
}

std::vector<URLRequest> FakeTransport::requests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

std::optional<URLRequest> FakeTransport::lastRequest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (requests_.empty()) return std::nullopt;
  return requests_.back();
}

std::vector<URLRequest> FakeTransport::pendingRequests() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<URLRequest> out;
  for (const auto& task : pending_) out.push_back(task->request());
  return out;
}

std::size_t FakeTransport::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pending_.size();
}

// The task leaves pending_ under the lock and is answered outside it, so the callbacks that
// answer() posts never run while the lock is held.
bool FakeTransport::respond(std::size_t index, FakeReply reply) {
  std::shared_ptr<Task> task;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index >= pending_.size()) return false;
    task = pending_[index];
    pending_.erase(pending_.begin() + std::ptrdiff_t(index));
  }
  task->answer(reply);
  return true;
}

std::size_t FakeTransport::cancelledCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return cancelled_;
}

// Erases by address; a task no longer in pending_ (already answered) is still counted.
void FakeTransport::taskCancelled(Task* task) {
  std::lock_guard<std::mutex> lock(mutex_);
  ++cancelled_;
  pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                [&](const auto& t) { return t.get() == task; }),
                 pending_.end());
}

}  // namespace platform
