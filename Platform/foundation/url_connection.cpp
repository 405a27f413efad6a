#include "Platform/foundation/url_connection.h"

#include <exception>

#include "Platform/base/log.h"
#include "Platform/base/loop_wait.h"
#include "Platform/base/run_loop.h"

namespace platform {
namespace {

// A delegate's exception stops at the callback boundary.
template <typename F>
void Guarded(const char* what, F&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    Log(std::string("URL connection: ") + what + " threw: " + e.what());
  } catch (...) {
    Log(std::string("URL connection: ") + what + " threw");
  }
}

}  // namespace

std::shared_ptr<URLConnection> URLConnection::start(
    const URLRequest& request, std::shared_ptr<URLConnectionDelegate> delegate) {
  std::shared_ptr<URLConnection> connection(new URLConnection(request, std::move(delegate)));
  connection->running_ = true;
  // The handlers hold the connection: the transport keeps it (and so its delegate) alive until
  // the transfer ends or is cancelled, when it lets the handlers go.
  // When the last handler goes without having reported an end, the connection lets its delegate
  // go: a transfer the transport dropped must not keep its request (which holds the connection)
  // alive for ever.
  struct AbandonGuard {
    std::weak_ptr<URLConnection> connection;
    ~AbandonGuard() {
      if (auto c = connection.lock()) c->abandoned();
    }
  };
  auto guard = std::make_shared<AbandonGuard>();
  guard->connection = connection;
  TransportHandlers handlers;
  handlers.onResponse = [connection, guard](const URLResponse& response) {
    connection->receiveResponse(response);
  };
  handlers.onData = [connection, guard](const Bytes& data) { connection->receiveData(data); };
  handlers.onFinish = [connection, guard] { connection->receiveFinish(); };
  handlers.onFail = [connection, guard](const Error& error) { connection->receiveFailure(error); };
  guard.reset();
  connection->task_ = CurrentTransport()->start(request, std::move(handlers));
  return connection;
}

void URLConnection::cancel() {
  if (!running_) return;
  running_ = false;
  auto self = shared_from_this();
  auto task = std::move(task_);
  if (task) task->cancel();
  // Released at the next turn: the caller may be one of the delegate's own methods.
  RunLoop::main().post([self = std::move(self), delegate = std::move(delegate_)] {});
}

void URLConnection::abandoned() {
  if (!running_) return;
  running_ = false;
  auto self = shared_from_this();
  auto delegate = std::move(delegate_);
  task_.reset();
}

void URLConnection::receiveResponse(const URLResponse& response) {
  if (!running_) return;
  auto self = shared_from_this();
  auto delegate = delegate_;
  if (delegate)
    Guarded("didReceiveResponse", [&] { delegate->didReceiveResponse(self, response); });
}

void URLConnection::receiveData(const Bytes& data) {
  if (!running_) return;
  auto self = shared_from_this();
  auto delegate = delegate_;
  if (delegate) Guarded("didReceiveData", [&] { delegate->didReceiveData(self, data); });
}

void URLConnection::receiveFinish() {
  if (!running_) return;
  running_ = false;
  auto self = shared_from_this();
  auto delegate = std::move(delegate_);
  task_.reset();
  if (delegate) Guarded("didFinishLoading", [&] { delegate->didFinishLoading(self); });
}

void URLConnection::receiveFailure(const Error& error) {
  if (!running_) return;
  running_ = false;
  auto self = shared_from_this();
  auto delegate = std::move(delegate_);
  task_.reset();
  if (delegate) Guarded("didFailWithError", [&] { delegate->didFailWithError(self, error); });
}

std::optional<Bytes> SendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                            Error* error) {
  auto transport = CurrentTransport();
  TransportResult result;
  if (RunLoop::isMainThread() && RunLoop::main().isRunning()) {
    // Called from the running main loop: the transfer goes on a worker that owns what it uses,
    // while the loop keeps drawing and firing timers and the window takes no input, as if the
    // main thread were blocked. When the application ends meanwhile the wait stops at once and
    // the send fails as a cancelled one; the transfer runs on to its end with nothing waiting.
    auto sent = ResultTurningMainLoop<TransportResult>(
        [transport, request] { return transport->send(request); });
    if (sent) {
      result = std::move(*sent);
    } else {
      Log("URL loading: the application ends; a synchronous request is left to itself");
      result.error = MakeURLError(kURLErrorCancelled, request.url);
    }
  } else {
    result = transport->send(request);
  }
  if (response) *response = result.response.value_or(URLResponse{});
  if (result.error) {
    if (error) *error = *result.error;
    return std::nullopt;
  }
  return std::move(result.body);
}

}  // namespace platform
