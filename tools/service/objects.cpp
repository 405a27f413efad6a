/*
 * Keeps a bucket's objects as files under root/bucket/key, and their type, size, ETag and time as
 * rows in the objects table, reached through the database queue. Both `put` and `putFile` validate
 * the key, create its folders, place the file atomically and only then write the row. As a result,
 * an interruption can leave a file without a row but never a row without a file. `get` looks up
 * the row before reading the file, so such a file is never served, and `removeOrphans` deletes it.
 * Temporary `.part-` files never get rows, so they are orphans as well.
 */
#include "objects.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <unordered_set>
#include <vector>

#include "Platform/base/crypto.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/sqlite.h"
#include "service.h"
#include "text_util.h"

namespace service {

ObjectStore::ObjectStore(std::string root, std::string bucket, platform::DatabaseQueue& db,
                         std::shared_ptr<const ServiceClock> clock)
    : root_(std::move(root)), bucket_(std::move(bucket)), db_(db), clock_(std::move(clock)) {}

// For example, "photo/a/b.jpg" passes. "photo/" fails on its empty rest, "photo/a//b" on an empty
// segment, "voice/../x" on "..", and "pic/x" on its folder.
bool ObjectStore::ValidKey(std::string_view key) {
  if (key.empty() || key.size() > 512) return false;
  auto slash = key.find('/');
  if (slash == std::string_view::npos) return false;
  std::string_view folder = key.substr(0, slash);
  if (folder != "icon" && folder != "photo" && folder != "voice") return false;
  std::string_view rest = key.substr(slash + 1);
  if (rest.empty()) return false;
  size_t start = 0;
  for (;;) {
    size_t p = rest.find('/', start);
    std::string_view seg = rest.substr(start, p == std::string_view::npos ? rest.npos : p - start);
    if (seg.empty() || seg == "." || seg == ".." || seg.size() > kMaxSegmentBytes) return false;
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  // This check covers the whole key, folder included, rejecting backslash, control bytes and DEL.
  for (char c : key) {
    if (c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
  }
  return true;
}

std::string ObjectStore::pathOf(const std::string& key) const {
  return root_ + "/" + bucket_ + "/" + key;
}

bool ObjectStore::conflicts(const std::string& key) const {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = pathOf(key);
  // `symlink_status` does not follow links. A status that cannot be read counts as absent, so it
  // is no conflict.
  if (fs::is_directory(fs::symlink_status(target, ec))) return true;
  const fs::path top = root_ + "/" + bucket_;
  // Walks up from the key's folder to the bucket folder. `has_relative_path` stops the loop if the
  // walk would reach the file system root.
  for (fs::path p = target.parent_path(); p != top && p.has_relative_path(); p = p.parent_path()) {
    auto st = fs::symlink_status(p, ec);
    if (fs::exists(st) && !fs::is_directory(st)) return true;
  }
  return false;
}

std::string ObjectStore::publicURL(const std::string& key) const {
  return "http://" + bucket_ + "/" + key;
}

// This is the key check for both store paths. `pathOf` is only safe to build after it passes.
bool ObjectStore::prepareFolder(const std::string& key, std::string* error) {
  if (!ValidKey(key)) {
    *error = "invalid object key";
    return false;
  }
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(pathOf(key)).parent_path(), ec);
  if (ec) {
    *error = "cannot make the folder of " + key + ": " + ec.message();
    return false;
  }
  return true;
}

bool ObjectStore::record(const std::string& key, const std::string& contentType, std::uint64_t size,
                         const std::string& etag, std::string* error) {
  platform::SqlStatus st;
  db_.inDatabase([&](platform::Database& db) {
    // INSERT OR REPLACE lets a second upload of the same key overwrite the row. The creation time
    // comes from the service clock, not the file.
    st = db.executeUpdate(
        "INSERT OR REPLACE INTO objects (bucket, key, content_type, size, etag, created) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        bucket_, key, contentType, static_cast<long long>(size), etag, clock_->now());
  });
  if (!st) {
    *error = "cannot record " + key + ": " + st.message();
    return false;
  }
  return true;
}

namespace {

// Writes a piece of data, or the whole of an open file read a piece at a time, to a new file
// beside `target`, then renames it over `target`: a reader never sees half an object.
bool WriteBeside(const std::string& target, std::string_view data, int from) {
  // Six random bytes give 12 hex characters, so the temporary name is 18 bytes longer than the
  // target's last segment. That is why segments stop at 200 bytes.
  std::string tmp = target + ".part-" + platform::HexLower(platform::RandomBytes(6));
  // O_EXCL refuses an existing file, so two writers never share a temporary file.
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  bool ok = platform::WriteAll(fd, data.data(), data.size());
  if (ok && from >= 0) {
    std::vector<char> piece(1 << 16);
    for (off_t at = 0;;) {
      // `pread` reads from offset 0 whatever the descriptor's position is, so the source is copied
      // whole.
      const ssize_t n = ::pread(from, piece.data(), piece.size(), at);
      if (n < 0) ok = false;
      if (n <= 0) break;
      if (!platform::WriteAll(fd, piece.data(), size_t(n))) {
        ok = false;
        break;
      }
      at += n;
    }
  }
  // The data is flushed to disk before the rename, so the renamed file is never empty or partial
  // after a crash.
  if (ok && ::fsync(fd) != 0) ok = false;
  ::close(fd);
  // On any failure the temporary file is removed and the target is left as it was.
  if (!ok || ::rename(tmp.c_str(), target.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ObjectStore::put(const std::string& key, std::string_view data, const std::string& contentType,
                      std::string* etag, std::string* error) {
  if (!prepareFolder(key, error)) return false;
  if (!WriteBeside(pathOf(key), data, -1)) {
    *error = "cannot write " + key;
    return false;
  }
  *etag = std::string(1, '"').append(platform::Md5HexLower(data)).append(1, '"');
  return record(key, contentType, data.size(), *etag, error);
}

bool ObjectStore::putFile(const std::string& key, const SpooledBody& body,
                          const std::string& contentType, std::string* etag, std::string* error) {
  if (!prepareFolder(key, error)) return false;
  const std::string target = pathOf(key);
  int fd = ::open(body.path.c_str(), O_RDONLY | O_CLOEXEC);
  // Spooled files get mode 0644 and are flushed before they become the object.
  bool ok = fd >= 0 && ::fchmod(fd, 0644) == 0 && ::fsync(fd) == 0;
  // `errno` is read right after the failed rename. EXDEV (another file system) falls back to
  // copying, and any other error fails. Only a rename marks the body taken: after a copy, the
  // spooled file remains for the server to remove.
  if (ok && ::rename(body.path.c_str(), target.c_str()) == 0) {
    body.taken = true;
  } else if (ok && errno == EXDEV) {
    ok = WriteBeside(target, {}, fd);
  } else {
    ok = false;
  }
  if (fd >= 0) ::close(fd);
  if (!ok) {
    *error = "cannot write " + key;
    return false;
  }
  *etag = std::string(1, '"').append(body.md5).append(1, '"');
  return record(key, contentType, body.size, *etag, error);
}

size_t ObjectStore::removeOrphans() {
  namespace fs = std::filesystem;
  std::unordered_set<std::string> known;
  bool listed = false;
  db_.inDatabase([&](platform::Database& db) {
    auto rs = db.executeQuery("SELECT key FROM objects WHERE bucket = ?", bucket_);
    while (rs.next()) known.insert(rs.text(0).value_or(""));
    listed = static_cast<bool>(rs.status());
  });
  // If the keys cannot be listed, nothing is deleted, since every file would otherwise look
  // orphaned.
  if (!listed) return 0;
  const fs::path top = root_ + "/" + bucket_;
  std::vector<fs::path> orphans;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(top, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    // Files are matched by their path relative to the bucket folder, with forward slashes, which
    // is the key's form.
    if (!known.count(fs::relative(it->path(), top, ec).generic_string())) {
      orphans.push_back(it->path());
    }
  }
  size_t removed = 0;
  for (const auto& p : orphans) removed += fs::remove(p, ec) ? 1 : 0;
  return removed;
}

std::optional<ObjectStore::Object> ObjectStore::get(const std::string& key) {
  if (!ValidKey(key)) return std::nullopt;
  Object o;
  bool known = false;
  db_.inDatabase([&](platform::Database& db) {
    auto rs = db.executeQuery("SELECT content_type, etag FROM objects WHERE bucket = ? AND key = ?",
                              bucket_, key);
    if (rs.next()) {
      known = true;
      // A row without a content type is served as application/octet-stream.
      o.contentType = rs.text(0).value_or("application/octet-stream");
      o.etag = rs.text(1).value_or("");
    }
  });
  if (!known) return std::nullopt;
  // Read in one piece of the file's size; a file larger than any upload (put there by other
  // means) is not served, so that a reply's memory stays bounded.
  std::ifstream in(pathOf(key), std::ios::binary | std::ios::ate);
  if (!in) return std::nullopt;
  std::streamoff size = in.tellg();
  // A negative `tellg` means the size could not be read, and it is treated like a missing file.
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxObjectBytes) return std::nullopt;
  o.data.resize(static_cast<size_t>(size));
  in.seekg(0);
  if (size > 0 && !in.read(o.data.data(), size)) return std::nullopt;
  return o;
}

}  // namespace service
