/*
 * Implements the platform's file helpers on POSIX calls, turning each failure into false or
 * nullopt plus an optional message built from errno. Every write goes through WriteSome, which
 * draws on a process-wide byte budget so that tests can simulate a full disk. Both atomic writes
 * share one routine: it writes a mkostemp temporary beside the target, syncs it, renames it into
 * place and syncs the folder, and RemoveLeftoverTemporaryFiles matches the names it makes.
 * RenameAside and CopyAside share PlaceAside, which searches for a free timestamped name. The path
 * helpers at the end work on strings only and never touch the disk.
 */
#include "Platform/foundation/file_util.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <functional>

#include "Platform/base/clock.h"
#include "Platform/base/context.h"

namespace platform {
namespace {

// A null error pointer means the caller wants no message.
void SetError(std::string* error, const std::string& message) {
  if (error) *error = message;
}

// Message form: "<what> <path>: <strerror text>".
std::string Errno(const std::string& what, const std::string& path, int err) {
  return what + " " + path + ": " + std::strerror(err);
}

// Closes the descriptor when it leaves scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  // Hands the descriptor over without closing it, so the caller can close it and check the result.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Formats whole seconds as yyyyMMdd-HHmmss in UTC; floor drops the fraction, and a NaN or infinite
// value becomes the epoch, 19700101-000000.
std::string UtcStamp(double seconds) {
  if (!std::isfinite(seconds)) seconds = 0;
  std::time_t t = static_cast<std::time_t>(std::floor(seconds));
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d-%02d%02d%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

}  // namespace

namespace {

// Bytes that writes through WriteSome may still add; negative when unlimited.
struct WriteSpace {
  // -1 is the starting value, so writes are unlimited until a test sets a budget.
  std::atomic<std::int64_t> bytes{-1};
};
std::atomic<std::int64_t>& WriteSpaceLeft() { return PlatformState<WriteSpace>().bytes; }

// Takes up to `n` bytes of the remaining space; returns how many were granted.
std::size_t TakeWriteSpace(std::size_t n) {
  auto& space = WriteSpaceLeft();
  // A negative value means unlimited: everything is granted and nothing is counted. On failure
  // compare_exchange_weak reloads left, so the loop retries with the current value until its
  // subtraction is stored. Example: with 5 bytes left, n = 8 grants 5 and leaves 0, and the next
  // call grants 0.
  std::int64_t left = space.load();
  for (;;) {
    if (left < 0) return n;
    const std::int64_t granted = std::min<std::int64_t>(left, static_cast<std::int64_t>(n));
    if (space.compare_exchange_weak(left, left - granted)) return std::size_t(granted);
  }
}

// Gives back space a write did not use; with no limit set (negative) nothing changes. Like
// TakeWriteSpace, it retries until its addition is stored.
void ReturnWriteSpace(std::size_t n) {
  auto& space = WriteSpaceLeft();
  std::int64_t left = space.load();
  while (left >= 0 && !space.compare_exchange_weak(left, left + std::int64_t(n))) {
  }
}

}  // namespace

void SetWriteSpaceForTesting(std::optional<std::uint64_t> bytes) {
  // Budgets above INT64_MAX are capped so that they stay non-negative in the signed counter.
  WriteSpaceLeft().store(
      bytes ? static_cast<std::int64_t>(std::min<std::uint64_t>(*bytes, INT64_MAX)) : -1);
}

std::size_t WriteSome(int fd, const void* data, std::size_t size) {
  const char* p = static_cast<const char*>(data);
  std::size_t done = 0;
  while (done < size) {
    // Space is taken before each write and the unwritten part returned after it, so a short write
    // uses only what it wrote. Example: with a budget of 3 and size 5, 3 bytes are written, then
    // the grant is 0 and the call returns 3 with errno ENOSPC.
    const std::size_t granted = TakeWriteSpace(size - done);
    if (granted == 0) {
      errno = ENOSPC;
      return done;
    }
    const ssize_t w = ::write(fd, p + done, granted);
    if (w < 0) {
      ReturnWriteSpace(granted);
      // An interrupted write is retried after its grant is returned; any other error returns with
      // errno as write set it.
      if (errno == EINTR) continue;
      return done;
    }
    ReturnWriteSpace(granted - static_cast<std::size_t>(w));
    done += static_cast<std::size_t>(w);
  }
  return done;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
  return WriteSome(fd, data, size) == size;
}

std::optional<Bytes> ReadFileBytes(const std::string& path, std::string* error,
                                   std::size_t maxBytes) {
  // O_NONBLOCK: opening a FIFO must not wait for a writer. Whatever is not a regular file is
  // refused before any read.
  Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.fd < 0) {
    SetError(error, Errno("cannot open", path, errno));
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.fd, &st) != 0) {
    SetError(error, Errno("cannot read", path, errno));
    return std::nullopt;
  }
  if (S_ISDIR(st.st_mode)) {
    SetError(error, "cannot read " + path + ": it is a folder");
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    SetError(error, "cannot read " + path + ": it is not a regular file");
    return std::nullopt;
  }
  const std::string tooLarge =
      "cannot read " + path + ": larger than " + std::to_string(maxBytes) + " bytes";
  // A size already above the limit is refused before any read; a reported size of 0 skips this
  // test and leaves the limit to the read loop.
  if (st.st_size > 0 && static_cast<std::uintmax_t>(st.st_size) > maxBytes) {
    SetError(error, tooLarge);
    return std::nullopt;
  }
  Bytes out;
  // The reserve is only a size hint: the loop reads to the end of the file, so a file that changed
  // size meanwhile is read as it is now.
  if (st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[65536];
  for (;;) {
    ssize_t r = ::read(fd.fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      SetError(error, Errno("cannot read", path, errno));
      return std::nullopt;
    }
    // Zero bytes read means end of file. Below, the limit test subtracts instead of adding, so
    // out.size() + r cannot overflow when maxBytes is SIZE_MAX; out.size() never exceeds maxBytes.
    if (r == 0) break;
    // The file may grow while it is read.
    if (static_cast<std::size_t>(r) > maxBytes - out.size()) {
      SetError(error, tooLarge);
      return std::nullopt;
    }
    out.insert(out.end(), buf, buf + r);
  }
  return out;
}

std::optional<std::string> ReadFileText(const std::string& path, std::string* error,
                                        std::size_t maxBytes) {
  auto bytes = ReadFileBytes(path, error, maxBytes);
  if (!bytes) return std::nullopt;
  // The bytes are copied unchanged; no text encoding is checked.
  return std::string(bytes->begin(), bytes->end());
}

namespace {
// Writes `data` to a temporary file beside `path`, syncs it and moves it to `path`: over what is
// there (`replace`), or only where nothing is (else false with errno EEXIST).
bool WriteThroughTemporaryFile(const std::string& path, std::string_view data, mode_t mode,
                               bool replace, std::string* error) {
  const std::string folder = DeletingLastPathComponent(path);
  const std::string name = LastPathComponent(path);
  // Only an empty path has no last component here.
  if (name.empty()) {
    SetError(error, "cannot write " + path + ": no file name");
    return false;
  }
  // The temporary sits in the target's own folder ("." when the path has none), so the rename
  // stays on one file system. Its ".<name>.tmp-XXXXXX" shape is what RemoveLeftoverTemporaryFiles
  // looks for.
  std::string tmp = JoinPath(folder.empty() ? "." : folder, "." + name + ".tmp-XXXXXX");
  // mkostemp rewrites the XXXXXX in place, so it needs a writable, NUL-terminated buffer; tmp is
  // reloaded from it afterwards.
  std::vector<char> templ(tmp.begin(), tmp.end());
  templ.push_back('\0');
  Fd fd(::mkostemp(templ.data(), O_CLOEXEC));
  if (fd.fd < 0) {
    SetError(error, Errno("cannot create a temporary file for", path, errno));
    return false;
  }
  tmp = templ.data();
  // Saves errno before unlink can change it, removes the temporary and reports the saved error.
  auto fail = [&](const std::string& what) {
    int err = errno;
    ::unlink(tmp.c_str());
    SetError(error, Errno(what, path, err));
    return false;
  };
  // fchmod sets the mode exactly, whatever the umask and mkostemp's own 0600.
  if (::fchmod(fd.fd, mode) != 0) return fail("cannot set the mode of");
  if (!WriteAll(fd.fd, data.data(), data.size())) return fail("cannot write");
  if (::fsync(fd.fd) != 0) return fail("cannot sync");
  // Released so the close result can be checked; Fd then has nothing left to close.
  if (::close(fd.release()) != 0) return fail("cannot close");
  if (replace) {
    if (::rename(tmp.c_str(), path.c_str()) != 0) return fail("cannot rename over");
  } else if (::renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
    // RENAME_NOREPLACE refuses an existing target in the same step as the move. errno is read
    // before fail, whose unlink may change it, and set back to EEXIST afterwards, so callers can
    // tell a taken name from other failures.
    const bool exists = errno == EEXIST;
    fail("cannot rename to");
    if (exists) errno = EEXIST;
    return false;
  }
  // The rename is durable only once the folder itself is synced.
  Fd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // A folder that cannot be opened or synced does not fail the write, since the rename has already
  // put the data in place.
  if (dir.fd >= 0) ::fsync(dir.fd);
  return true;
}
}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                         std::string* error) {
  return WriteThroughTemporaryFile(path, data, mode, true, error);
}

bool WriteNewFileAtomically(const std::string& path, std::string_view data, mode_t mode,
                            std::string* error) {
  return WriteThroughTemporaryFile(path, data, mode, false, error);
}

bool WriteFileAtomically(const std::string& path, const Bytes& data, mode_t mode,
                         std::string* error) {
  return WriteFileAtomically(
      path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), mode, error);
}

std::vector<std::string> RemoveLeftoverTemporaryFiles(const std::string& folder) {
  std::vector<std::string> removed;
  auto names = ListDirectory(folder);
  if (!names) return removed;
  // Names must be '.', at least one character, ".tmp-", then 6 characters: the shortest match is
  // 13 characters, such as ".a.tmp-Ab12Cd".
  constexpr std::string_view kMark = ".tmp-";
  constexpr std::size_t kRandom = 6;  // the XXXXXX of mkostemp
  for (const std::string& name : *names) {
    if (name.size() < 1 + 1 + kMark.size() + kRandom || name[0] != '.') continue;
    // mark is where ".tmp-" must start, counted back from the end of the name.
    const std::size_t mark = name.size() - kRandom - kMark.size();
    if (name.compare(mark, kMark.size(), kMark) != 0) continue;
    const std::string path = JoinPath(folder, name);
    struct stat st {};
    // lstat is used, so a link or a folder with a matching name is left alone; only files actually
    // unlinked are returned.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlink(path.c_str()) == 0) removed.push_back(name);
  }
  return removed;
}

namespace {
// Puts what `path` holds aside under the first free name "<path>.corrupt-<UTC stamp>[-n]", never
// in place of an earlier one: `place` tries one name and answers 0 once done, EEXIST when the name
// is taken, else the errno of its failure. `what` names the step in errors.
std::optional<std::string> PlaceAside(const std::string& path, const std::string& what,
                                      const std::function<int(const std::string&)>& place,
                                      std::string* error) {
  // The stamp is taken once, so every candidate shares it: "<path>.corrupt-<stamp>" first, then
  // "-2" through "-999".
  const std::string base = path + ".corrupt-" + UtcStamp(Now());
  for (int n = 1; n < 1000; ++n) {
    std::string target = n == 1 ? base : base + "-" + std::to_string(n);
    const int err = place(target);
    if (err == 0) return target;
    // Only a taken name moves on to the next candidate; any other error ends the search.
    if (err == EEXIST) continue;
    SetError(error, Errno(what, path, err));
    return std::nullopt;
  }
  SetError(error, what + " " + path + ": too many earlier copies");
  return std::nullopt;
}
}  // namespace

std::optional<std::string> RenameAside(const std::string& path, std::string* error) {
  // FileExists follows links, so a dangling link counts as missing here.
  if (!FileExists(path)) {
    SetError(error, "cannot rename aside " + path + ": no such file");
    return std::nullopt;
  }
  return PlaceAside(
      path, "cannot rename aside",
      [&path](const std::string& target) {
        // RENAME_NOREPLACE fails when the target exists.
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
          return 0;
        // EINVAL or ENOSYS mean the flag is not supported; any other error, EEXIST included, goes
        // back to PlaceAside unchanged.
        if (errno != EINVAL && errno != ENOSYS) return errno;
        // File systems without RENAME_NOREPLACE.
        if (FileExists(target)) return EEXIST;
        // Without the flag, the existence check and the rename are two separate steps.
        return ::rename(path.c_str(), target.c_str()) == 0 ? 0 : errno;
      },
      error);
}

std::optional<std::string> CopyAside(const std::string& path, const Bytes& data,
                                     std::string* error) {
  return PlaceAside(
      path, "cannot keep a copy of",
      [&data](const std::string& target) {
        // With O_CREAT, O_EXCL makes the open fail with EEXIST when the name is taken, which sends
        // PlaceAside to the next name; O_NOFOLLOW keeps it from writing through a link. The copy
        // is owner-only (0600).
        Fd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.fd < 0) return errno;
        // The copy counts as kept only once it is written in full and synced.
        if (!WriteAll(fd.fd, data.data(), data.size()) || ::fsync(fd.fd) != 0) {
          const int err = errno;
          ::unlink(target.c_str());
          // A failed write is a failure, even one that said EEXIST.
          return err == 0 || err == EEXIST ? EIO : err;
        }
        return 0;
      },
      error);
}

std::optional<std::vector<std::string>> ListDirectory(const std::string& path, std::string* error) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) {
    SetError(error, Errno("cannot list", path, errno));
    return std::nullopt;
  }
  std::vector<std::string> names;
  // errno is cleared before each readdir because a null return means both end and error; only a
  // non-zero errno after the loop marks a failure.
  errno = 0;
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
    errno = 0;
  }
  // Saved before closedir, which may change errno.
  int err = errno;
  ::closedir(dir);
  if (err != 0) {
    SetError(error, Errno("cannot list", path, err));
    return std::nullopt;
  }
  return names;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path, std::string* error) {
  // remove deletes files and empty folders alike; errno is read only when it failed.
  if (::remove(path.c_str()) == 0 || errno == ENOENT) return true;
  SetError(error, Errno("cannot remove", path, errno));
  return false;
}

bool CreateDirectories(const std::string& path, mode_t mode, std::string* error) {
  if (path.empty()) {
    SetError(error, "cannot create a folder with an empty path");
    return false;
  }
  // An existing folder returns at once, its mode left as it is.
  if (IsDirectory(path)) return true;
  std::string parent = DeletingLastPathComponent(path);
  // Missing parents are made first by recursion; parent != path stops the recursion at "/", whose
  // parent is itself.
  if (!parent.empty() && parent != path && !IsDirectory(parent)) {
    if (!CreateDirectories(parent, mode, error)) return false;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    const int err = errno;
    // EEXIST for a folder means another creator got there first, which counts as success.
    if (err == EEXIST && IsDirectory(path)) return true;
    struct stat st {};
    if (err == EEXIST && ::lstat(path.c_str(), &st) == 0) {
      // Something that is not a folder holds the name: say what, not only "File exists". A link
      // to a file is a file in the way too.
      struct stat target {};
      // stat follows the link, so its failure means the link points nowhere; any other entry, a
      // link to a file included, is reported as a file in the way.
      const bool dangling = S_ISLNK(st.st_mode) && ::stat(path.c_str(), &target) != 0;
      SetError(error, "cannot create the folder " + path + ": " +
                          (dangling ? "it is a link to a folder that is not there"
                                    : "a file of that name is in the way"));
      return false;
    }
    SetError(error, Errno("cannot create the folder", path, err));
    return false;
  }
  // mkdir applies the umask; the folder gets exactly the mode asked for.
  if (::chmod(path.c_str(), mode) != 0) {
    SetError(error, Errno("cannot set the mode of", path, errno));
    return false;
  }
  return true;
}

bool RestrictToOwner(const std::string& path, mode_t mode, std::string* error) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    SetError(error, Errno("cannot inspect", path, errno));
    return false;
  }
  // Links, FIFOs, devices and entries of another user are left as they are and count as success.
  if (!(S_ISDIR(st.st_mode) || S_ISREG(st.st_mode)) || st.st_uid != ::geteuid()) return true;
  // The permission, setuid, setgid and sticky bits are compared with mode; chmod then sets mode
  // exactly, and an equal mode skips it.
  if ((st.st_mode & 07777) == mode) return true;
  if (::chmod(path.c_str(), mode) != 0) {
    SetError(error, Errno("cannot set the mode of", path, errno));
    return false;
  }
  return true;
}

// Examples: ("", "x") gives "x"; ("a", "/x") gives "/x"; ("a/", "x") gives "a/x"; ("a", "") gives
// "a".
std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || (!name.empty() && name.front() == '/')) return name;
  if (name.empty()) return folder;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Trailing slashes are dropped first, keeping a lone "/": "a/b/" gives "b", "/" gives "/", and "b"
// gives "b".
std::string LastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos || p == "/") return p;
  return p.substr(slash + 1);
}

// After trailing slashes are dropped: "a/b/" gives "a", "/a" gives "/", and "a" gives "". An empty
// result means no folder part, which WriteThroughTemporaryFile reads as "." and CreateDirectories
// skips.
std::string DeletingLastPathComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return p.substr(0, slash);
}

std::string PathExtension(const std::string& path) {
  std::string last = LastPathComponent(path);
  auto dot = last.rfind('.');
  // dot == 0 is a name such as ".hidden", which has no extension; "a.tar.gz" gives "gz".
  if (dot == std::string::npos || dot == 0) return "";
  return last.substr(dot + 1);
}

}  // namespace platform
