#include "server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Platform/base/crypto.h"
#include "Platform/base/date.h"
#include "Platform/foundation/file_util.h"
#include "service.h"

namespace service {

// Connections are served by an event-driven HTTP library: a few polling threads each watch many
// sockets, so a connection that sends slowly costs a socket and a little memory but never a
// thread. A request that has fully arrived is answered by a pool of workers while its connection
// waits suspended: a polling thread never runs a handler, so a request that takes long (a page of
// posts, a password hash, a wait for the writer) holds up no other connection that happens to
// share its polling thread, and the requests of all connections share every core.
namespace {

constexpr unsigned kPollingThreads = 8;
// Workers answering requests. More than the cores: some wait (for the writer, for a hash).
constexpr unsigned kWorkers = 16;
constexpr unsigned kMaxConnections = 1024;
// Connections one client address may hold at once (the socket's address).
constexpr unsigned kMaxConnectionsPerAddress = 128;
// A request's line and headers must be complete this long after the connection opened or after
// the previous reply on it; this also bounds an idle keep-alive connection.
constexpr double kHeadDeadlineSeconds = 5;
// A body must keep coming at this average rate once its first seconds have passed...
constexpr double kBodyGraceSeconds = 5;
constexpr double kMinBodyBytesPerSecond = 16 * 1024;
// ...and the whole request, head and body, must have arrived this long after it began.
constexpr double kRequestDeadlineSeconds = 60;
// A connection that moves no byte for this long is closed (a stalled upload or reader).
constexpr unsigned kInactivitySeconds = 15;
// Request line and headers together.
constexpr size_t kConnectionMemory = 64 * 1024;
// How often the deadlines are looked at.
constexpr double kWatchInterval = 0.25;

// Per request: the target as the client sent it and the body as far as it came. A body larger
// than an API request's (an object) goes to a file while it arrives, its digests taken on the
// way, so that neither a slow upload nor its handling holds the object in memory: the handler
// is given the file, and the object store moves it into place.
struct RequestState {
  std::string target;
  std::string body;
  size_t cap = 0;
  size_t received = 0;
  bool started = false;
  bool tooLarge = false;
  int spoolFd = -1;
  SpooledBody spool;
  std::unique_ptr<platform::DigestStream> sha256, md5;
  // The answer a worker made, to be sent when the connection is resumed.
  std::optional<HttpReply> reply;

  ~RequestState() { dropSpool(); }
  bool startSpool(const std::string& dir) {
    spool.path = dir + "/body-XXXXXX";
    spoolFd = ::mkostemp(spool.path.data(), O_CLOEXEC);
    if (spoolFd < 0) return false;
    sha256 = std::make_unique<platform::DigestStream>(platform::DigestStream::Kind::Sha256);
    md5 = std::make_unique<platform::DigestStream>(platform::DigestStream::Kind::Md5);
    return true;
  }
  bool spoolPiece(const char* data, size_t n) {
    if (!platform::WriteAll(spoolFd, data, n)) return false;
    sha256->update(std::string_view(data, n));
    md5->update(std::string_view(data, n));
    return true;
  }
  // The spooled body, complete: its size and digests.
  void finishSpool() {
    spool.size = received;
    spool.sha256 = sha256->finishHexLower();
    spool.md5 = md5->finishHexLower();
  }
  void dropSpool() {
    if (spoolFd < 0) return;
    ::close(spoolFd);
    if (!spool.taken) ::unlink(spool.path.c_str());
    spoolFd = -1;
  }
};

// A Content-Length of 1 to 19 digits; nullopt for anything else.
std::optional<std::uint64_t> ParseLength(const char* text) {
  std::string_view s(text);
  if (s.empty() || s.size() > 19) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return v;
}

}  // namespace

struct Server::Impl {
  Service* service = nullptr;
  MHD_Daemon* daemon = nullptr;
  int listenFd = -1;
  std::string cert, key;

  // Every connection, watched for its deadlines. Each holds a duplicate of its socket, so that
  // shutting it down can never reach a later connection's socket. Time that a request spends
  // sent but unread (the service is behind) is not held against it: while its socket holds
  // unread bytes, its clocks stand still.
  enum class Phase { Head, Body, Busy };
  struct Watched {
    int fd = -1;
    Phase phase = Phase::Head;
    double since = 0;      // the head's start (connection opened, or the previous reply sent)
    double bodySince = 0;  // the body's start
    std::uint64_t bodyBytes = 0;
  };
  std::mutex watchMutex;
  std::unordered_map<MHD_Connection*, Watched> watched;
  std::condition_variable wake;
  bool stopping = false;
  std::thread watchdog;

  std::mutex runMutex;
  std::condition_variable runWake;
  bool stopped = false;

  // Requests waiting for a worker, each with its suspended connection.
  struct Job {
    MHD_Connection* conn;
    RequestState* state;
    HttpRequest request;
  };
  std::mutex jobMutex;
  std::condition_variable jobWake;
  std::deque<Job> jobs;
  bool jobsClosed = false;
  std::vector<std::thread> workers;

  // Header naming the client's address when the service stands behind a proxy (empty: none).
  std::string addressHeader;
  // Where large bodies wait while they arrive (emptied at start).
  std::string spoolDir;

  static bool HasUnreadBytes(int fd) {
    int n = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &n) == 0 && n > 0;
  }

  void watch() {
    std::unique_lock<std::mutex> lock(watchMutex);
    double last = service->clock().monotonic();
    while (!stopping) {
      wake.wait_for(lock, std::chrono::duration<double>(kWatchInterval));
      const double now = service->clock().monotonic();
      const double step = now - last;
      last = now;
      for (auto& [conn, w] : watched) {
        if (w.fd < 0 || w.phase == Phase::Busy) continue;
        if (HasUnreadBytes(w.fd)) {
          w.since += step;
          w.bodySince += step;
          continue;
        }
        bool overdue = false;
        if (w.phase == Phase::Head) {
          overdue = now - w.since > kHeadDeadlineSeconds;
        } else {
          const double bodyTime = now - w.bodySince;
          overdue = now - w.since > kRequestDeadlineSeconds ||
                    (bodyTime > kBodyGraceSeconds &&
                     double(w.bodyBytes) < kMinBodyBytesPerSecond * (bodyTime - kBodyGraceSeconds));
        }
        if (overdue) {
          // The polling thread sees the end of the stream and closes the connection.
          ::shutdown(w.fd, SHUT_RDWR);
          w.phase = Phase::Busy;
        }
      }
    }
  }

  void setPhase(MHD_Connection* conn, Phase phase) {
    std::lock_guard<std::mutex> lock(watchMutex);
    auto it = watched.find(conn);
    if (it == watched.end()) return;
    Watched& w = it->second;
    const double now = service->clock().monotonic();
    if (phase == Phase::Head) w.since = now;
    if (phase == Phase::Body) {
      w.bodySince = now;
      w.bodyBytes = 0;
    }
    w.phase = phase;
  }

  void addBodyBytes(MHD_Connection* conn, size_t n) {
    std::lock_guard<std::mutex> lock(watchMutex);
    auto it = watched.find(conn);
    if (it != watched.end()) it->second.bodyBytes += n;
  }

  static void Notify(void* cls, MHD_Connection* conn, void**, MHD_ConnectionNotificationCode code) {
    auto* self = static_cast<Impl*>(cls);
    std::lock_guard<std::mutex> lock(self->watchMutex);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      const MHD_ConnectionInfo* info =
          MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
      Watched w;
      w.fd = info ? ::dup(info->connect_fd) : -1;
      w.since = self->service->clock().monotonic();
      self->watched[conn] = w;
    } else {
      auto it = self->watched.find(conn);
      if (it == self->watched.end()) return;
      if (it->second.fd >= 0) ::close(it->second.fd);
      self->watched.erase(it);
    }
  }

  static void* UriLog(void*, const char* uri, MHD_Connection*) {
    auto* state = new RequestState;
    state->target = uri ? uri : "";
    return state;
  }

  static void Completed(void* cls, MHD_Connection* conn, void** reqCls,
                        MHD_RequestTerminationCode) {
    delete static_cast<RequestState*>(*reqCls);
    *reqCls = nullptr;
    static_cast<Impl*>(cls)->setPhase(conn, Phase::Head);
  }

  // The request as far as it came: method, target, headers and the client's address.
  HttpRequest request(MHD_Connection* conn, const char* method, const RequestState& state) const {
    HttpRequest r;
    r.method = method;
    auto q = state.target.find('?');
    r.rawPath = state.target.substr(0, q);
    if (q != std::string::npos) r.rawQuery = state.target.substr(q + 1);
    MHD_get_connection_values(
        conn, MHD_HEADER_KIND,
        [](void* out, MHD_ValueKind, const char* k, const char* v) {
          static_cast<HttpRequest*>(out)->headers.emplace_back(k ? k : "", v ? v : "");
          return MHD_YES;
        },
        &r);
    if (const MHD_ConnectionInfo* info =
            MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
        info && info->client_addr) {
      char host[NI_MAXHOST] = {0};
      const sockaddr* sa = info->client_addr;
      socklen_t len = sa->sa_family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
      if (getnameinfo(sa, len, host, sizeof host, nullptr, 0, NI_NUMERICHOST) == 0) r.peer = host;
    }
    // Behind a proxy, the address it names (the last one: the proxy's own addition).
    if (!addressHeader.empty()) {
      if (auto named = r.header(addressHeader)) {
        std::string last = named->substr(named->rfind(',') + 1);
        const auto from = last.find_first_not_of(" \t");
        const auto to = last.find_last_not_of(" \t");
        if (from != std::string::npos) r.peer = last.substr(from, to - from + 1);
      }
    }
    return r;
  }

  // Every reply carries the service's own time: with a moved clock, the moved time.
  MHD_Result Queue(MHD_Connection* conn, HttpReply reply) {
    auto* body = new std::string(std::move(reply.body));
    MHD_Response* r = MHD_create_response_from_buffer_with_free_callback_cls(
        body->size(), body->data(), [](void* p) { delete static_cast<std::string*>(p); }, body);
    if (!r) {
      delete body;
      return MHD_NO;
    }
    if (!reply.contentType.empty()) {
      MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, reply.contentType.c_str());
    } else if (!body->empty()) {
      MHD_add_response_header(r, MHD_HTTP_HEADER_CONTENT_TYPE, "application/octet-stream");
    }
    for (auto& [k, v] : reply.headers) MHD_add_response_header(r, k.c_str(), v.c_str());
    MHD_add_response_header(r, MHD_HTTP_HEADER_DATE,
                            platform::HTTPDateString(service->clock().now()).c_str());
    MHD_Result ok = MHD_queue_response(conn, static_cast<unsigned>(reply.status), r);
    MHD_destroy_response(r);
    return ok;
  }

  MHD_Result Refuse(MHD_Connection* conn, int status, const char* message) {
    HttpReply r;
    r.status = status;
    r.contentType = "application/json; charset=utf-8";
    r.body = std::string("{\"success\":false,\"error\":\"") + message + "\"}";
    // The body is not read: the connection cannot carry another request.
    r.headers.emplace_back("Connection", "close");
    return Queue(conn, std::move(r));
  }

  HttpReply answer(const HttpRequest& r) {
    try {
      return service->handle(r);
    } catch (...) {
      // An unexpected failure answers a bare 500: no internal text reaches the client.
      return {500, "application/json", "{\"success\":false}", {}};
    }
  }

  // Hands the request to a worker and suspends its connection; false (the request untouched) once
  // the workers have stopped, and the caller answers it itself.
  bool post(MHD_Connection* conn, RequestState* state, HttpRequest& request) {
    {
      std::lock_guard<std::mutex> lock(jobMutex);
      if (jobsClosed || workers.empty()) return false;
      MHD_suspend_connection(conn);
      jobs.push_back({conn, state, std::move(request)});
    }
    jobWake.notify_one();
    return true;
  }

  void work() {
    for (;;) {
      std::optional<Job> job;
      {
        std::unique_lock<std::mutex> lock(jobMutex);
        jobWake.wait(lock, [&] { return jobsClosed || !jobs.empty(); });
        // Closing lets the queue run empty first: every suspended connection is resumed.
        if (jobs.empty()) return;
        job.emplace(std::move(jobs.front()));
        jobs.pop_front();
      }
      job->state->reply = answer(job->request);
      MHD_resume_connection(job->conn);
    }
  }

  void stopWorkers() {
    {
      std::lock_guard<std::mutex> lock(jobMutex);
      jobsClosed = true;
    }
    jobWake.notify_all();
    for (auto& w : workers) w.join();
    workers.clear();
  }

  static MHD_Result Access(void* cls, MHD_Connection* conn, const char*, const char* method,
                           const char*, const char* upload, size_t* uploadSize, void** reqCls) {
    auto* self = static_cast<Impl*>(cls);
    auto* state = static_cast<RequestState*>(*reqCls);
    if (!state) {
      state = new RequestState;
      *reqCls = state;
    }
    // A worker's answer, once the connection is resumed.
    if (state->reply) {
      HttpReply reply = std::move(*state->reply);
      state->reply.reset();
      return self->Queue(conn, std::move(reply));
    }
    if (!state->started) {
      state->started = true;
      // A raw space or control character has no place in a request target.
      for (unsigned char c : state->target) {
        if (c <= ' ' || c == 0x7F) {
          self->setPhase(conn, Phase::Busy);
          return self->Refuse(conn, 400, "malformed request line");
        }
      }
      // A length that is not a plain number is refused before any of the body is read.
      std::optional<std::uint64_t> length;
      if (const char* text =
              MHD_lookup_connection_value(conn, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH)) {
        length = ParseLength(text);
        if (!length) {
          self->setPhase(conn, Phase::Busy);
          return self->Refuse(conn, 400, "malformed Content-Length");
        }
      }
      // The head alone decides whether a body is taken at all: the request's signature is
      // checked and its route's limit applied before any of the body is kept.
      HttpRequest head = self->request(conn, method, *state);
      if (auto refusal = self->service->admit(head, &state->cap)) {
        self->setPhase(conn, Phase::Busy);
        refusal->headers.emplace_back("Connection", "close");
        return self->Queue(conn, std::move(*refusal));
      }
      if (length && *length > state->cap) {
        self->setPhase(conn, Phase::Busy);
        return self->Refuse(conn, 413, "request body too large");
      }
      if (state->cap > kMaxApiBody && !self->spoolDir.empty()) {
        if (!state->startSpool(self->spoolDir)) {
          self->setPhase(conn, Phase::Busy);
          return self->Refuse(conn, 503, "the upload cannot be taken now");
        }
      } else if (length) {
        state->body.reserve(static_cast<size_t>(*length));
      }
      const bool chunked =
          MHD_lookup_connection_value(conn, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING);
      self->setPhase(conn, (length && *length > 0) || chunked ? Phase::Body : Phase::Busy);
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      self->addBodyBytes(conn, *uploadSize);
      if (!state->tooLarge && state->received + *uploadSize <= state->cap) {
        if (state->spoolFd < 0) {
          state->body.append(upload, *uploadSize);
        } else if (!state->spoolPiece(upload, *uploadSize)) {
          state->dropSpool();
          self->setPhase(conn, Phase::Busy);
          return self->Refuse(conn, 507, "the upload cannot be stored");
        }
        state->received += *uploadSize;
      } else {
        state->tooLarge = true;
        state->body.clear();
        state->body.shrink_to_fit();
        state->dropSpool();
      }
      *uploadSize = 0;
      return MHD_YES;
    }
    self->setPhase(conn, Phase::Busy);
    if (state->tooLarge) return self->Refuse(conn, 413, "request body too large");

    HttpRequest r = self->request(conn, method, *state);
    r.body = std::move(state->body);
    if (state->spoolFd >= 0) {
      state->finishSpool();
      r.spooled = &state->spool;
    }
    if (self->post(conn, state, r)) return MHD_YES;
    return self->Queue(conn, self->answer(r));
  }
};

Server::Server(Service& service) : impl_(std::make_unique<Impl>()), service_(service) {
  impl_->service = &service_;
}

Server::~Server() {
  stop();
  // The workers finish what was handed to them (resuming those connections) before the listener
  // stops; requests that arrive meanwhile are answered by the polling threads themselves.
  impl_->stopWorkers();
  if (impl_->daemon) MHD_stop_daemon(impl_->daemon);
  {
    std::lock_guard<std::mutex> lock(impl_->watchMutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  if (impl_->watchdog.joinable()) impl_->watchdog.join();
  for (auto& [conn, w] : impl_->watched) {
    if (w.fd >= 0) ::close(w.fd);
  }
  if (impl_->listenFd >= 0) ::close(impl_->listenFd);
}

bool Server::bind(const ServiceOptions& options, std::string* error) {
  bool tls = !options.tlsCert.empty();
  if (tls) {
    auto cert = platform::ReadFileBytes(options.tlsCert);
    auto key = platform::ReadFileBytes(options.tlsKey);
    if (!cert || !key) {
      *error =
          "cannot read the TLS certificate " + options.tlsCert + " or its key " + options.tlsKey;
      return false;
    }
    impl_->cert.assign(cert->begin(), cert->end());
    impl_->key.assign(key->begin(), key->end());
  }

  // The listening socket is made here so that port 0 and IPv6 loopback work alike.
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(options.listenPort);
  if (getaddrinfo(options.listenHost.c_str(), port.c_str(), &hints, &found) != 0 || !found) {
    *error = "cannot listen on " + options.listenHost;
    return false;
  }
  int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, 0);
  int one = 1;
  if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  bool bound =
      fd >= 0 && ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, SOMAXCONN) == 0;
  freeaddrinfo(found);
  if (!bound) {
    if (fd >= 0) ::close(fd);
    *error = "cannot listen on " + options.listenHost + ":" + port;
    return false;
  }
  sockaddr_storage addr{};
  socklen_t addrLen = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &addrLen);
  port_ = ntohs(addr.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  impl_->listenFd = fd;
  impl_->addressHeader = options.clientAddressHeader;
  // Bodies a stop cut short are gone with it.
  if (!options.dataDir.empty()) {
    impl_->spoolDir = options.dataDir + "/spool";
    if (auto left = platform::ListDirectory(impl_->spoolDir)) {
      for (const auto& name : *left) (void)platform::RemoveFile(impl_->spoolDir + "/" + name);
    }
    if (!platform::CreateDirectories(impl_->spoolDir)) impl_->spoolDir.clear();
  }

  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME;
  if (tls) flags |= MHD_USE_TLS;
  std::vector<MHD_OptionItem> opts = {
      {MHD_OPTION_LISTEN_SOCKET, fd, nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE, kPollingThreads, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, kMaxConnections, nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, kMaxConnectionsPerAddress, nullptr},
      {MHD_OPTION_CONNECTION_TIMEOUT, kInactivitySeconds, nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(&Impl::UriLog), impl_.get()},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(&Impl::Completed), impl_.get()},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(&Impl::Notify), impl_.get()},
  };
  if (tls) {
    opts.push_back({MHD_OPTION_HTTPS_MEM_CERT, 0, impl_->cert.data()});
    opts.push_back({MHD_OPTION_HTTPS_MEM_KEY, 0, impl_->key.data()});
  }
  opts.push_back({MHD_OPTION_END, 0, nullptr});
  if (impl_->workers.empty()) {
    for (unsigned i = 0; i < kWorkers; ++i) impl_->workers.emplace_back([this] { impl_->work(); });
  }
  impl_->daemon = MHD_start_daemon(flags, 0, nullptr, nullptr, &Impl::Access, impl_.get(),
                                   MHD_OPTION_ARRAY, opts.data(), MHD_OPTION_END);
  if (!impl_->daemon) {
    *error = tls ? "cannot use the TLS certificate " + options.tlsCert + " with its key " +
                       options.tlsKey
                 : "cannot start serving on " + options.listenHost + ":" + port;
    return false;
  }
  impl_->listenFd = -1;  // the library closes it when it stops
  impl_->watchdog = std::thread([this] { impl_->watch(); });

  std::string host = options.listenHost;
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  baseURL_ = std::string(tls ? "https" : "http") + "://" + host + ":" + std::to_string(port_);
  return true;
}

bool Server::run() {
  if (!impl_->daemon) return false;
  std::unique_lock<std::mutex> lock(impl_->runMutex);
  impl_->runWake.wait(lock, [this] { return impl_->stopped; });
  return true;
}

void Server::stop() {
  {
    std::lock_guard<std::mutex> lock(impl_->runMutex);
    impl_->stopped = true;
  }
  impl_->runWake.notify_all();
}

}  // namespace service
