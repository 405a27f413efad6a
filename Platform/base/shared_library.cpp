/*
 * Opens libraries with dlopen and resolves table functions through dlsym, keeping the first name
 * that failed; our own modules are found beside the running program.
 */
#include "Platform/base/shared_library.h"

#include <dlfcn.h>

#include <filesystem>

namespace platform {

void* SymbolBinder::find(const char* name) {
  void* fn = dlsym(handle_, name);
  // Later misses leave the first missing name in place.
  if (!fn && missing_.empty()) missing_ = name;
  return fn;
}

void* OpenSharedLibrary(const std::string& name, std::string* error) {
  void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle && error) {
    const char* why = dlerror();
    *error = why ? why : name + ": cannot be opened";
  }
  return handle;
}

std::string ModulePath(const std::string& file) {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return file;
  return (exe.parent_path() / file).string();
}

}  // namespace platform
