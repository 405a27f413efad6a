#pragma once
// One application process to a home folder: two processes writing the same records, stores and
// preferences would overwrite each other's files. The lock is an advisory lock on a file in the
// home's Library folder, held for the process's life and let go by the system when it ends, so a
// process that was killed leaves nothing to clean up.
#include <memory>
#include <string>

namespace platform {

class HomeLock {
 public:
  enum class Failure { None, HeldByAnother, CannotLock };

  // Locks the home whose Library folder (which must exist) is `libraryFolder`. Null with
  // `failure` and a message when another process holds it or the lock file cannot be opened.
  static std::unique_ptr<HomeLock> acquire(const std::string& libraryFolder, Failure* failure,
                                           std::string* error);
  ~HomeLock();
  HomeLock(const HomeLock&) = delete;
  HomeLock& operator=(const HomeLock&) = delete;

 private:
  explicit HomeLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace platform
