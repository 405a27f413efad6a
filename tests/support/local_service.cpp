/*
 * Runs tavri-service as a child process on loopback for tests, with its keys, settings file and
 * clock file kept in a fresh temporary folder for each instance. The constructor only picks keys
 * and paths. start() and restart() call launch(), which writes the settings and clock, forks and
 * execs the binary, and reads its standard output until the "listening on" line; the URL and port
 * on that line go back into the settings. One test CA is made per process on first use and shared
 * by every instance. advanceClock rewrites the clock file that the running service reads, stop()
 * ends the child, and the destructor also removes the folder.
 */
#include "support/local_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <vector>

#include "Platform/base/crypto.h"

namespace testsupport {

namespace {

namespace fs = std::filesystem;

// kStartSeconds bounds the whole wait for the listening line, across all reads. kStopSeconds
// bounds each wait for the child to end, both after SIGTERM and after its output closes.
constexpr int kStartSeconds = 60;
constexpr int kStopSeconds = 20;
const char* const kBucket = "media.tavri.test";

// mkdtemp fills in the trailing XXXXXX in place, so the returned path is the filled-in template.
// An empty string means no folder was made, and the callers check for it.
std::string MakeTempDir(const char* stem) {
  std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + ".XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) return {};
  return tmpl;
}

// Each random byte picks a character by its value modulo the alphabet's size, so the result has
// exactly n characters, all taken from the alphabet.
std::string RandomText(size_t n, const std::string& alphabet) {
  auto bytes = platform::RandomBytes(n);
  std::string out;
  for (auto b : bytes) out += alphabet[b % alphabet.size()];
  return out;
}

// One test CA per test process, made by scripts/make-local-ca and removed at exit.
struct TestCA {
  std::string dir, error;
  TestCA() {
    dir = MakeTempDir("tavri-ca");
    if (dir.empty()) {
      error = "cannot make a temporary folder for the test CA";
      return;
    }
    // The script gets the folder and the bucket name and its output is discarded. A non-zero exit
    // leaves a message in error, which launch() reports.
    std::string cmd = std::string("'") + TAVRI_SOURCE_DIR + "/scripts/make-local-ca' '" + dir +
                      "' " + kBucket + " >/dev/null";
    if (std::system(cmd.c_str()) != 0) error = "scripts/make-local-ca failed";
  }
  ~TestCA() {
    std::error_code ec;
    if (!dir.empty()) fs::remove_all(dir, ec);
  }
};

// A function-local static: the CA is made on the first call, which is the first LocalService
// constructed, and its folder is removed when the process exits. A failure is kept and never
// retried.
const TestCA& SharedCA() {
  static TestCA ca;
  return ca;
}

// Waits up to `seconds` for the child to end; true when it has been reaped.
bool WaitForExit(pid_t pid, int seconds, int* status) {
  // With a pidfd, poll waits until the child ends or the timeout passes, then a non-blocking
  // waitpid reaps the child if it has ended. Without a pidfd, the fallback waitpid blocks with no
  // time limit.
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    poll(&p, 1, seconds * 1000);
    close(pidfd);
    return waitpid(pid, status, WNOHANG) == pid;
  }
  return waitpid(pid, status, 0) == pid;
}

}  // namespace

LocalService::LocalService() : extra_(std::make_shared<nlohmann::json>(nlohmann::json::object())) {
  root_ = MakeTempDir("tavri-service");
  dataDir_ = root_ + "/data";
  settingsPath_ = root_ + "/settings.json";
  clockPath_ = root_ + "/clock";
  const std::string hex = "0123456789abcdef";
  applicationKey_ = RandomText(64, hex);
  clientKey_ = RandomText(64, hex);
  accessKey_ = RandomText(20, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  secretKey_ = platform::Base64Encode(platform::RandomBytes(30));  // 40 characters
  region_ = "ap-northeast-1";
  bucket_ = kBucket;
  const TestCA& ca = SharedCA();
  caPath_ = ca.dir + "/ca.pem";
  certPath_ = ca.dir + "/server.pem";
  keyPath_ = ca.dir + "/server.key";
}

LocalService::~LocalService() {
  stop();
  std::error_code ec;
  if (!root_.empty()) fs::remove_all(root_, ec);
}

void LocalService::writeSettings() {
  // Until a launch has read the service's URL, the loopback address without a port is written
  // instead.
  const std::string base = baseURL_.empty() ? std::string("https://127.0.0.1") : baseURL_;
  nlohmann::json s = {
      {"application_key", applicationKey_},
      {"client_key", clientKey_},
      {"api_base_url", base},
      {"ca_file", caPath_},
      {"storage",
       {{"access_key", accessKey_},
        {"secret_key", secretKey_},
        {"region", region_},
        {"bucket", bucket_},
        {"endpoint", base}}},
  };
  // The merged extra members are applied last, so they replace built-in members of the same name,
  // such as "ca_file". They are also written again on every later rewrite.
  for (auto& [k, v] : extra_->items()) s[k] = v;
  std::ofstream out(settingsPath_, std::ios::trunc);
  out << s.dump(2) << "\n";
}

void LocalService::writeClock() {
  // Whole or not at all: the service reads the file at any moment.
  const std::string tmp = clockPath_ + ".new";
  {
    std::ofstream out(tmp, std::ios::trunc);
    // The file holds only the offset as a JSON number; for example, it holds 3600 after
    // advanceClock(3600).
    out << nlohmann::json(clockOffset_).dump() << "\n";
  }
  std::error_code ec;
  // A failed rename is ignored, which leaves the previous clock file in place.
  fs::rename(tmp, clockPath_, ec);
}

void LocalService::advanceClock(double seconds) {
  clockOffset_ += seconds;
  writeClock();
}

double LocalService::now() const {
  using namespace std::chrono;
  // The real wall clock plus the offset built up by advanceClock, the same offset written to the
  // clock file.
  return duration<double>(system_clock::now().time_since_epoch()).count() + clockOffset_;
}

void LocalService::mergeSettings(const nlohmann::json& extra) {
  for (auto& [k, v] : extra.items()) (*extra_)[k] = v;
  writeSettings();
}

bool LocalService::start(const Options& options) {
  // Starting a service that already runs keeps its old options. port_ goes back to 0 so a fresh
  // start asks for port 0 and takes the actual port from the listening line, while restart()
  // reuses the last port.
  if (running()) return true;
  options_ = options;
  port_ = 0;
  return launch();
}

bool LocalService::restart() {
  stop();
  return launch();
}

bool LocalService::launch() {
  error_.clear();
#ifndef TAVRI_SERVICE_BIN
  error_ = "tavri-service is not built";
  return false;
#else
  if (root_.empty()) {
    error_ = "cannot make a temporary folder";
    return false;
  }
  if (!SharedCA().error.empty()) {
    error_ = SharedCA().error;
    return false;
  }
  writeSettings();
  std::vector<std::string> args = {TAVRI_SERVICE_BIN,
                                   "--settings",
                                   settingsPath_,
                                   "--data",
                                   dataDir_,
                                   "--listen",
                                   "127.0.0.1:" + std::to_string(port_),
                                   "--tls-cert",
                                   certPath_,
                                   "--tls-key",
                                   keyPath_};
  if (options_.seed) {
    args.push_back("--seed");
    // The seed is two JSON numbers joined by a comma, e.g. 35.6812,139.7671.
    args.push_back(nlohmann::json(options_.seed->first).dump() + "," +
                   nlohmann::json(options_.seed->second).dump());
  }
  // The clock file is rewritten at every launch, so a restart keeps any offset already advanced.
  writeClock();
  args.push_back("--clock-file");
  args.push_back(clockPath_);
  if (!clientAddressHeader_.empty()) {
    args.push_back("--client-address-header");
    args.push_back(clientAddressHeader_);
  }
  if (sessionLifetime_) {
    args.push_back("--session-lifetime");
    args.push_back(nlohmann::json(*sessionLifetime_).dump());
  }
  // The argument pointers are made before fork because the child must not allocate; args outlives
  // the exec.
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int fds[2];
  // O_CLOEXEC closes both pipe ends in the exec'd service. The descriptor dup2 makes does not
  // carry that flag, so only the service's standard output reaches the pipe.
  if (pipe2(fds, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe";
    return false;
  }
  const pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    error_ = "cannot start a process";
    return false;
  }
  if (pid == 0) {
    // Only async-signal-safe calls until exec.
    dup2(fds[1], STDOUT_FILENO);
    // The child gets SIGTERM if the test process dies. Checking getppid afterwards covers a parent
    // that died before prctl took effect.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The parent closes its copy of the write end, so read returns 0 once the child's standard
  // output closes.
  close(fds[1]);
  pid_ = pid;
  stdoutFd_ = fds[0];

  // Read until the "listening on <URL>" line.
  std::string out;
  const std::string marker = "listening on ";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kStartSeconds);
  for (;;) {
    // Complete lines are taken from the buffer first, and any line other than the marker line is
    // dropped.
    auto nl = out.find('\n');
    if (nl != std::string::npos) {
      std::string line = out.substr(0, nl);
      out.erase(0, nl + 1);
      if (line.rfind(marker, 0) == 0) {
        baseURL_ = line.substr(marker.size());
        port_ = std::atoi(baseURL_.substr(baseURL_.rfind(':') + 1).c_str());
        writeSettings();
        return true;
      }
      continue;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                    deadline - std::chrono::steady_clock::now())
                    .count();
    pollfd p{stdoutFd_, POLLIN, 0};
    // A timeout or a poll error ends the child through stop(), which also closes the pipe.
    if (left <= 0 || poll(&p, 1, static_cast<int>(left)) <= 0) {
      error_ = "tavri-service did not report that it listens";
      stop();
      return false;
    }
    char buf[512];
    ssize_t n = read(stdoutFd_, buf, sizeof buf);
    // End of file or a read error means the child closed its output. It is reaped here, and its
    // exit code goes into the error, or -1 when it did not exit normally.
    if (n <= 0) {
      int status = 0;
      WaitForExit(pid_, kStopSeconds, &status);
      pid_ = -1;
      close(stdoutFd_);
      stdoutFd_ = -1;
      error_ = "tavri-service ended before listening (status " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) +
               "); its messages are on standard error";
      return false;
    }
    out.append(buf, static_cast<size_t>(n));
  }
#endif
}

void LocalService::stop() {
  if (pid_ > 0) {
    int status = 0;
    // The child gets kStopSeconds to end after SIGTERM, then is killed and reaped without a time
    // limit. The pipe is closed either way, and the data folder stays for restart().
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, kStopSeconds, &status)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }
  if (stdoutFd_ >= 0) {
    close(stdoutFd_);
    stdoutFd_ = -1;
  }
}

}  // namespace testsupport
