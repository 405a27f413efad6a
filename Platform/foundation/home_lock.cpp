/*
 * Takes an exclusive non-blocking flock on a lock file in the home's Library folder. The returned
 * HomeLock owns the descriptor, and its destructor closes it, which releases the lock. Failures
 * yield null and fill whichever out-parameters are given.
 */
#include "Platform/foundation/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::unique_ptr<HomeLock> HomeLock::acquire(const std::string& libraryFolder, Failure* failure,
                                            std::string* error) {
  auto fail = [&](Failure why, const std::string& message) -> std::unique_ptr<HomeLock> {
    if (failure) *failure = why;
    if (error) *error = message;
    return nullptr;
  };
  const std::string path = libraryFolder + "/tavri.lock";
  // Close-on-exec: a helper process the application starts must not keep the home locked.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return fail(Failure::CannotLock, path + ": " + std::strerror(errno));
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can overwrite it. EWOULDBLOCK from LOCK_NB means another process
    // holds the lock.
    const int e = errno;
    close(fd);
    if (e == EWOULDBLOCK) return fail(Failure::HeldByAnother, "already running with this home");
    return fail(Failure::CannotLock, path + ": " + std::strerror(e));
  }
  if (failure) *failure = Failure::None;
  return std::unique_ptr<HomeLock>(new HomeLock(fd));
}

HomeLock::~HomeLock() { close(fd_); }

}  // namespace platform
