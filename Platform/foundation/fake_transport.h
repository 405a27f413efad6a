#pragma once
// A transport for tests: it records every request and answers only when the test says so, or
// through a responder function. Answers reach the caller on the main run loop, as real ones do.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/transport.h"

namespace platform {

struct FakeReply {
  int status = 200;
  HTTPHeaders headers;
  Bytes body;
  // A transport failure. With status 0 it is the only report; otherwise it comes after the
  // response and the body (a reply cut short).
  std::optional<Error> error;
  // Above 0: the body is reported in chunks of at most this many bytes.
  std::size_t chunkSize = 0;

  static FakeReply Text(int status, const std::string& body,
                        const std::string& contentType = "application/json");
  // A failure with the URL loading error `code` (kURLErrorTimedOut...) and its standard text.
  static FakeReply Failure(int code);
};

class FakeTransport : public Transport, public std::enable_shared_from_this<FakeTransport> {
 public:
  // Returns the answer for a request, or nullopt to leave it unanswered.
  using Responder = std::function<std::optional<FakeReply>(const URLRequest&)>;

  // Makes a fake and installs it as the process's transport.
  static std::shared_ptr<FakeTransport> Install();

  FakeTransport() = default;
  // Drops the unanswered requests: they never report anything.
  ~FakeTransport() override;

  std::shared_ptr<TransportTask> start(const URLRequest& request,
                                       TransportHandlers handlers) override;
  // Answered by the responder at once; without an answer the send fails with "Could not connect
  // to the server.".
  TransportResult send(const URLRequest& request) override;

  // Answers each new request, asynchronous ones at the loop's next turn; an asynchronous request
  // it gives no answer for stays pending.
  void setResponder(Responder responder);

  // Every request, asynchronous and synchronous, in the order they were made.
  std::vector<URLRequest> requests() const;
  std::optional<URLRequest> lastRequest() const;
  // Asynchronous requests neither answered nor cancelled, oldest first.
  std::vector<URLRequest> pendingRequests() const;
  std::size_t pendingCount() const;
  // Answers the pending request at `index` (0: the oldest); false when there is none.
  bool respond(std::size_t index, FakeReply reply);
  bool respond(FakeReply reply) { return respond(0, std::move(reply)); }
  // Asynchronous requests cancelled before their answer was fully reported.
  std::size_t cancelledCount() const;

 private:
  class Task;
  friend class Task;
  void taskCancelled(Task* task);

  mutable std::mutex mutex_;
  Responder responder_;
  std::vector<URLRequest> requests_;
  std::vector<std::shared_ptr<Task>> pending_;
  std::size_t cancelled_ = 0;
};

}  // namespace platform
