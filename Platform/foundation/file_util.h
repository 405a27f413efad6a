#pragma once
// Small file helpers. Failures come back as values (false / nullopt) with a message in `error`
// when the caller passes one; nothing here throws.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using Bytes = std::vector<std::uint8_t>;

// The whole file; nullopt (and a message) when it cannot be opened or read, when it is not a
// regular file (a folder, a FIFO, a device such as /dev/zero: never waited on or read), or when it
// holds more than `maxBytes`.
std::optional<Bytes> ReadFileBytes(const std::string& path, std::string* error = nullptr,
                                   std::size_t maxBytes = SIZE_MAX);
std::optional<std::string> ReadFileText(const std::string& path, std::string* error = nullptr,
                                        std::size_t maxBytes = SIZE_MAX);

// Writes `size` bytes to `fd`, retrying short writes and interruptions; returns how many were
// written, with errno set when that is fewer (ENOSPC on a full disk). Every file write of the
// platform layer that can meet a full disk goes through here.
std::size_t WriteSome(int fd, const void* data, std::size_t size);
[[nodiscard]] bool WriteAll(int fd, const void* data, std::size_t size);
// Tests fill the disk with this: after `bytes` more bytes written through WriteSome, writes fail
// with ENOSPC (what fits is written first). nullopt lifts the limit; the shared-state reset too.
void SetWriteSpaceForTesting(std::optional<std::uint64_t> bytes);

// Replaces `path` with `data` so that readers see either the old or the new content, never a part:
// a temporary file in the same folder is written, synced and renamed over `path`, then the folder
// is synced. The file gets `mode` (owner-only by default). On failure the old file is untouched.
[[nodiscard]] bool WriteFileAtomically(const std::string& path, std::string_view data,
                                       mode_t mode = 0600, std::string* error = nullptr);
[[nodiscard]] bool WriteFileAtomically(const std::string& path, const Bytes& data,
                                       mode_t mode = 0600, std::string* error = nullptr);
// The same for a file that must not exist yet: false with errno EEXIST when `path` exists (or
// appears meanwhile), which is left untouched.
[[nodiscard]] bool WriteNewFileAtomically(const std::string& path, std::string_view data,
                                          mode_t mode = 0600, std::string* error = nullptr);

// Removes what WriteFileAtomically leaves behind when its process ends between making its
// temporary file and renaming it: the regular files of `folder` named ".<name>.tmp-XXXXXX". Only
// for a folder that no other process writes in. Returns the names removed.
std::vector<std::string> RemoveLeftoverTemporaryFiles(const std::string& folder);

// Moves a file that could not be read out of the way without deleting it:
// "<name>.corrupt-<yyyyMMdd-HHmmss>" (UTC, from platform::Now()), with "-2", "-3" ... added when
// that name is taken. Returns the new path.
std::optional<std::string> RenameAside(const std::string& path, std::string* error = nullptr);
// Keeps `data` (what was read from `path`) under the same kind of name beside it, owner-only,
// without touching `path`: for a file that was read only in part and is about to be rewritten.
std::optional<std::string> CopyAside(const std::string& path, const Bytes& data,
                                     std::string* error = nullptr);

// Names (no folder) of the folder's entries in the order the file system lists them, without
// "." and "..". nullopt when the folder cannot be listed.
std::optional<std::vector<std::string>> ListDirectory(const std::string& path,
                                                      std::string* error = nullptr);

bool FileExists(const std::string& path);  // anything at the path (follows symbolic links)
bool IsDirectory(const std::string& path);
bool IsRegularFile(const std::string& path);

// Removes a file or an empty folder. A path that does not exist counts as removed.
[[nodiscard]] bool RemoveFile(const std::string& path, std::string* error = nullptr);

// Creates the folder and any missing parents; folders made here get `mode` exactly (umask
// aside). Existing folders are left as they are.
[[nodiscard]] bool CreateDirectories(const std::string& path, mode_t mode = 0700,
                                     std::string* error = nullptr);

// Takes group and other access away from an existing folder or regular file of this user (a
// symbolic link is not followed). A missing path is fine; false (with a message) when the mode
// cannot be changed.
[[nodiscard]] bool RestrictToOwner(const std::string& path, mode_t mode,
                                   std::string* error = nullptr);

// "a/b" + "c" = "a/b/c"; an absolute `name` is returned as it is.
std::string JoinPath(const std::string& folder, const std::string& name);
// Last path component ("a/b.mp3" -> "b.mp3") and the folder part ("a/b.mp3" -> "a").
std::string LastPathComponent(const std::string& path);
std::string DeletingLastPathComponent(const std::string& path);
// Extension without the dot ("b.mp3" -> "mp3", "b" -> "", ".hidden" -> "").
std::string PathExtension(const std::string& path);

}  // namespace platform
