#include "Platform/foundation/paths.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"

#ifndef TAVRI_SOURCE_DIR
#define TAVRI_SOURCE_DIR "."
#endif

namespace platform {
namespace {

std::mutex& Mutex() {
  struct Tag;
  return ConfigurationValue<Tag, std::mutex>();
}
std::shared_ptr<const Paths>& CurrentSlot() {
  struct Tag;
  return ConfigurationValue<Tag, std::shared_ptr<const Paths>>();
}
std::string& ResourceOverride() {
  struct Tag;
  return ConfigurationValue<Tag, std::string>();
}

// The user's home folder: $HOME, else the user database's; "" when neither names one (a shared
// folder such as /tmp is no place for the record's password and session).
std::string UserHome() {
  if (const char* h = std::getenv("HOME"); h && *h) return h;
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
  return "";
}

}  // namespace

Paths::Paths(std::string home) : home_(std::move(home)) {
  while (home_.size() > 1 && home_.back() == '/') home_.pop_back();
}

std::string Paths::defaultHome() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is invalid and must be ignored.
  if (xdg && xdg[0] == '/') return JoinPath(xdg, "tavri");
  const std::string user = UserHome();
  return user.empty() ? std::string() : JoinPath(user, ".local/share/tavri");
}

bool Paths::prepare(std::string* error) const {
  for (const std::string& folder : {home_, documents(), preferences(), logs(), caches()}) {
    if (!CreateDirectories(folder, 0700, error)) return false;
  }
  // Folders and files left by an older version or copied in may be open to other users; the
  // record and the preferences hold the password and the session.
  auto tighten = [](const std::string& path, mode_t mode) {
    std::string why;
    if (!RestrictToOwner(path, mode, &why)) Log("home folder: " + why);
  };
  // The home folder itself keeps the mode it was found with: it may be one the person named that
  // is not the application's alone (their own folder, or /tmp given by mistake), and the folders
  // below it are what keep the record and the preferences to the owner.
  for (const std::string& folder : {documents(), library(), preferences(), logs(), caches()})
    tighten(folder, 0700);
  tighten(documentsFile("Info.dat"), 0600);
  tighten(JoinPath(preferences(), "tavri.plist"), 0600);
  return true;
}

std::string Paths::documents() const { return JoinPath(home_, "Documents"); }
std::string Paths::library() const { return JoinPath(home_, "Library"); }
std::string Paths::preferences() const { return JoinPath(library(), "Preferences"); }
std::string Paths::logs() const { return JoinPath(library(), "Logs"); }
std::string Paths::caches() const { return JoinPath(library(), "Caches"); }
std::string Paths::documentsFile(const std::string& name) const {
  return JoinPath(documents(), name);
}

std::shared_ptr<const Paths> Paths::current() {
  std::lock_guard<std::mutex> lock(Mutex());
  auto& slot = CurrentSlot();
  if (!slot) slot = std::make_shared<Paths>(defaultHome());
  return slot;
}

void Paths::setCurrent(std::shared_ptr<const Paths> paths) {
  std::lock_guard<std::mutex> lock(Mutex());
  CurrentSlot() = std::move(paths);
}

std::string Paths::resourceRoot() {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (!ResourceOverride().empty()) return ResourceOverride();
  }
  if (const char* env = std::getenv("TAVRI_RESOURCES"); env && *env) return env;
  // Installed: "Resources" beside the binary, or in the folder above it (bin/../Resources).
  char exe[4096];
  ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n > 0) {
    std::string dir(exe, std::size_t(n));
    dir = dir.substr(0, dir.find_last_of('/'));
    for (const std::string& candidate :
         {JoinPath(dir, "Resources"), JoinPath(dir, "../Resources")}) {
      if (IsDirectory(candidate)) return candidate;
    }
  }
  // Run from the build tree: the checkout's own folder.
  return JoinPath(TAVRI_SOURCE_DIR, "Resources");
}

void Paths::setResourceRoot(const std::string& root) {
  std::lock_guard<std::mutex> lock(Mutex());
  ResourceOverride() = root;
}

std::string HomeDirectory() { return Paths::current()->home(); }

}  // namespace platform
