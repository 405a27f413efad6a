#include "server.h"

#include <httplib.h>

#include "service.h"

namespace service {

namespace {
constexpr size_t kWorkers = 16;
}

struct Server::Impl {
  std::unique_ptr<httplib::Server> http;
};

Server::Server(Service& service) : impl_(std::make_unique<Impl>()), service_(service) {}

Server::~Server() { stop(); }

bool Server::bind(const ServiceOptions& options, std::string* error) {
  bool tls = !options.tlsCert.empty();
  if (tls) {
    auto s = std::make_unique<httplib::SSLServer>(options.tlsCert.c_str(), options.tlsKey.c_str());
    if (!s->is_valid()) {
      *error =
          "cannot use the TLS certificate " + options.tlsCert + " with its key " + options.tlsKey;
      return false;
    }
    impl_->http = std::move(s);
  } else {
    impl_->http = std::make_unique<httplib::Server>();
  }
  httplib::Server& http = *impl_->http;
  http.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  http.set_payload_max_length(kMaxObjectBytes + 1);
  http.set_tcp_nodelay(true);
  http.set_read_timeout(30, 0);
  http.set_write_timeout(30, 0);

  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    HttpRequest r;
    r.method = req.method;
    const std::string& target = req.target.empty() ? req.path : req.target;
    auto q = target.find('?');
    r.rawPath = target.substr(0, q);
    if (q != std::string::npos) r.rawQuery = target.substr(q + 1);
    for (auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
    r.body = req.body;
    HttpReply reply = service_.handle(r);
    // Left unset for 200, the library answers 206 to a range request.
    if (reply.status != 200) res.status = reply.status;
    for (auto& [k, v] : reply.headers) res.set_header(k, v);
    if (!reply.body.empty() || !reply.contentType.empty()) {
      res.set_content(reply.body, reply.contentType.empty() ? "application/octet-stream"
                                                            : reply.contentType.c_str());
    }
  };
  // A request without Content-Length and without chunks has no body. The library would instead
  // read such a POST until the client closes the connection, so it is answered here at once.
  http.set_pre_routing_handler([handler](const httplib::Request& req, httplib::Response& res) {
    bool mayHaveBody = req.method == "POST" || req.method == "PUT" || req.method == "PATCH";
    if (!mayHaveBody || req.has_header("Content-Length") ||
        req.get_header_value("Transfer-Encoding").find("chunked") != std::string::npos) {
      return httplib::Server::HandlerResponse::Unhandled;
    }
    handler(req, res);
    return httplib::Server::HandlerResponse::Handled;
  });
  http.Get(".*", handler);
  http.Post(".*", handler);
  http.Put(".*", handler);
  http.Delete(".*", handler);
  http.Patch(".*", handler);
  http.Options(".*", handler);
  // An unexpected failure answers a bare 500: no internal text reaches the client.
  http.set_exception_handler(
      [](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content("{\"success\":false}", "application/json");
      });
  // Replies the library makes itself (oversized body, bad request line) keep the envelope.
  http.set_error_handler([](const httplib::Request&, httplib::Response& res) {
    if (res.body.empty()) res.set_content("{\"success\":false}", "application/json");
  });

  if (options.listenPort == 0) {
    port_ = http.bind_to_any_port(options.listenHost);
    if (port_ <= 0) {
      *error = "cannot listen on " + options.listenHost;
      return false;
    }
  } else {
    if (!http.bind_to_port(options.listenHost, options.listenPort)) {
      *error = "cannot listen on " + options.listenHost + ":" + std::to_string(options.listenPort);
      return false;
    }
    port_ = options.listenPort;
  }
  std::string host = options.listenHost;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  baseURL_ = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
  return true;
}

bool Server::run() { return impl_->http && impl_->http->listen_after_bind(); }

void Server::stop() {
  if (impl_->http) impl_->http->stop();
}

}  // namespace service
