#pragma once
// URL loading in the phone's terms: asynchronous connections that report to a delegate on the main
// run loop, and synchronous requests that block their caller.
#include <memory>
#include <optional>

#include "Platform/foundation/transport.h"
#include "Platform/foundation/url_request.h"

namespace platform {

class URLConnection;

// Every callback is optional. They arrive on the main run loop, in this order: didReceiveResponse
// once, didReceiveData zero or more times, then didFinishLoading or didFailWithError (a failure
// may also come before any response). Nothing arrives after cancel().
class URLConnectionDelegate {
 public:
  virtual ~URLConnectionDelegate() = default;
  virtual void didReceiveResponse(const std::shared_ptr<URLConnection>& connection,
                                  const URLResponse& response) {}
  virtual void didReceiveData(const std::shared_ptr<URLConnection>& connection, const Bytes& data) {
  }
  virtual void didFailWithError(const std::shared_ptr<URLConnection>& connection,
                                const Error& error) {}
  virtual void didFinishLoading(const std::shared_ptr<URLConnection>& connection) {}
};

class URLConnection : public std::enable_shared_from_this<URLConnection> {
 public:
  // Starts loading at once through the process's transport. Until it finishes, fails or is
  // cancelled, the connection keeps itself and its delegate alive: the caller may drop both.
  // Main thread.
  static std::shared_ptr<URLConnection> start(const URLRequest& request,
                                              std::shared_ptr<URLConnectionDelegate> delegate);

  // Stops loading: no callback follows. The delegate is released at the loop's next turn (so a
  // delegate may cancel from any of its methods). Calling it again, or after the end, does nothing.
  void cancel();

  const URLRequest& originalRequest() const { return request_; }
  // True until the connection finishes, fails or is cancelled.
  bool isRunning() const { return running_; }

  URLConnection(const URLConnection&) = delete;
  URLConnection& operator=(const URLConnection&) = delete;

 private:
  URLConnection(URLRequest request, std::shared_ptr<URLConnectionDelegate> delegate)
      : request_(std::move(request)), delegate_(std::move(delegate)) {}
  void receiveResponse(const URLResponse& response);
  void receiveData(const Bytes& data);
  void receiveFinish();
  void receiveFailure(const Error& error);
  // The transport let the handlers go without reporting an end (it was dropped or replaced):
  // nothing will be reported, so the delegate is let go.
  void abandoned();

  URLRequest request_;
  std::shared_ptr<URLConnectionDelegate> delegate_;
  std::shared_ptr<TransportTask> task_;
  bool running_ = false;
};

// Loads and returns when the transfer has ended, up to the request's time-out. Off the main thread,
// or on it while the main loop is not running, it blocks the calling thread. Called from the
// running main loop, the transfer runs on a worker while the loop goes on drawing and firing
// timers (other callbacks may run meanwhile) and the key window takes no input; when the
// application is asked to end meanwhile, it returns at once with a cancelled error and leaves the
// transfer to finish by itself. Returns the body (for every HTTP status) or nullopt when no
// complete reply came; fills `response` and `error` when given.
std::optional<Bytes> SendSynchronousRequest(const URLRequest& request, URLResponse* response,
                                            Error* error);

}  // namespace platform
