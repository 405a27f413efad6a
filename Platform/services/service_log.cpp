/*
 * Keeps a process-wide, mutex-guarded list of service calls and mirrors it to an optional
 * JSON-lines file. record appends under the lock, then writePendingLocked writes every entry from
 * written_ onwards while a file is open. Entries recorded before setFile are therefore flushed
 * when it opens the file. clear restarts that index at zero.
 */
#include "Platform/services/service_log.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "Platform/base/context.h"
#include "Platform/base/log.h"

namespace platform {

namespace {

struct Globals {
  std::mutex mutex;
  std::shared_ptr<ServiceLog> instance;
};
// The shared instance and its guard live in the per-process state returned by PlatformState.
Globals& G() { return PlatformState<Globals>(); }

std::string JsonText(const nlohmann::ordered_json& value) {
  // Invalid UTF-8 is replaced rather than thrown on: recording never fails a caller.
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Creates the missing folders above `path`, each with mode 0700.
bool MakeParents(const std::string& path) {
  // Searching from index 1 skips the leading slash of an absolute path: "/a/b/log.jsonl" creates
  // "/a" then "/a/b", never the file itself, and folders that already exist are accepted as they
  // are.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string dir = path.substr(0, slash);
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

}  // namespace

std::string Redacted(std::string_view secret) {
  return "<redacted len=" + std::to_string(secret.size()) + ">";
}

std::shared_ptr<ServiceLog> ServiceLog::Instance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  if (!G().instance) G().instance = std::make_shared<ServiceLog>();
  return G().instance;
}

void ServiceLog::resetInstance() {
  std::lock_guard<std::mutex> lock(G().mutex);
  // Callers still holding the previous instance keep it alive through their shared_ptr and go on
  // recording into it.
  G().instance = std::make_shared<ServiceLog>();
}

ServiceLog::~ServiceLog() {
  std::lock_guard<std::mutex> lock(mutex_);
  closeLocked();
}

void ServiceLog::closeLocked() { file_.close(); }

void ServiceLog::setFile(std::optional<std::string> path, std::int64_t maxBytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  closeLocked();
  path_ = std::move(path);
  failed_ = false;
  if (!path_) return;
  if (!MakeParents(*path_)) {
    Log("Services log: cannot create the folder of " + *path_ + ": " + std::strerror(errno));
    failed_ = true;
    return;
  }
  if (std::string why; !file_.open(*path_, maxBytes, &why)) {
    Log("Services log: cannot open " + why);
    failed_ = true;
    return;
  }
  // A log left readable by others (an older version, a copy) is tightened to its owner.
  if (struct stat st{}; ::fstat(file_.fd(), &st) == 0 && (st.st_mode & 077) != 0 &&
                        ::fchmod(file_.fd(), st.st_mode & 0700) != 0) {
    Log("Services log: cannot restrict " + *path_ + ": " + std::strerror(errno));
  }
  writePendingLocked();
}

void ServiceLog::writePendingLocked() {
  if (!file_.isOpen()) return;
  std::string text;
  // written_ advances as lines are batched, so calls count as written even when the write below
  // fails, and they are not sent again.
  for (; written_ < calls_.size(); ++written_) {
    const ServiceCall& c = calls_[written_];
    // service and call go through JsonText to be quoted and escaped, while args is already JSON
    // text and is inserted as is.
    text += "{\"service\":" + JsonText(c.service) + ",\"call\":" + JsonText(c.call) +
            ",\"args\":" + c.args + "}\n";
  }
  if (text.empty() || file_.write(text)) return;
  // failed_ keeps repeated failures from flooding the console until setFile resets it.
  if (!failed_) Log("Services log: cannot write " + *path_ + ": " + std::strerror(errno));
  failed_ = true;
}

void ServiceLog::record(const std::string& service, const std::string& call,
                        const nlohmann::ordered_json& args) {
  // The arguments are serialized before the lock is taken; null arguments become "{}".
  ServiceCall entry{service, call, args.is_null() ? std::string("{}") : JsonText(args)};
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.push_back(std::move(entry));
  writePendingLocked();
}

std::vector<ServiceCall> ServiceLog::calls() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return calls_;
}

std::vector<ServiceCall> ServiceLog::calls(const std::string& service) const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<ServiceCall> out;
  for (const auto& c : calls_)
    if (c.service == service) out.push_back(c);
  return out;
}

std::vector<std::string> ServiceLog::callNames() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> out;
  out.reserve(calls_.size());
  for (const auto& c : calls_) out.push_back(c.service + "." + c.call);
  return out;
}

void ServiceLog::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  calls_.clear();
  written_ = 0;
}

}  // namespace platform
