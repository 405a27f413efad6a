#pragma once
// Libraries that the process opens on first use instead of at start: a library is opened by its
// name (a soname, or the path of one of our own modules) once per process, from whichever thread
// asks first, and the functions its callers use are resolved into a table of pointers. A missing
// library or function makes the table unavailable with the reason, which callers report as the
// failure of what they were doing.
#include <mutex>
#include <string>

namespace platform {

// Fills a table's pointers from an opened library.
class SymbolBinder {
 public:
  explicit SymbolBinder(void* handle) : handle_(handle) {}
  template <class F>
  void operator()(F*& fn, const char* name) {
    fn = reinterpret_cast<F*>(find(name));
  }
  // The first function that could not be found, "" when all were.
  const std::string& missing() const { return missing_; }

 private:
  void* find(const char* name);
  void* handle_;
  std::string missing_;
};

// Opens `name` (RTLD_NOW, RTLD_LOCAL); nullptr and the loader's reason in `error` when it fails.
// The library stays open for the life of the process.
void* OpenSharedLibrary(const std::string& name, std::string* error);

// The path of a module of our own, `file` in the folder of the running program.
std::string ModulePath(const std::string& file);

// A library opened on first use, with the functions of `Table` (a struct of function pointers)
// resolved by `Bind`, then readied once by `Prepare` (when given) before any caller gets the
// table. Declared as a function-local static of the code that calls the library.
template <class Table>
class LazyLibrary {
 public:
  using Bind = void (*)(SymbolBinder&, Table&);
  using Prepare = void (*)(const Table&);
  LazyLibrary(std::string name, Bind bind, Prepare prepare = nullptr)
      : name_(std::move(name)), bind_(bind), prepare_(prepare) {}
  LazyLibrary(const LazyLibrary&) = delete;
  LazyLibrary& operator=(const LazyLibrary&) = delete;

  // The table, or nullptr with the reason in `error` (when given).
  const Table* get(std::string* error = nullptr) {
    std::call_once(once_, [this] {
      void* handle = OpenSharedLibrary(name_, &error_);
      if (!handle) return;
      SymbolBinder binder(handle);
      bind_(binder, table_);
      if (!binder.missing().empty()) {
        error_ = name_ + ": no function " + binder.missing();
        return;
      }
      if (prepare_) prepare_(table_);
      ready_ = true;
    });
    if (!ready_ && error) *error = error_;
    return ready_ ? &table_ : nullptr;
  }

 private:
  std::string name_;
  Bind bind_;
  Prepare prepare_;
  std::once_flag once_;
  Table table_{};
  std::string error_;
  bool ready_ = false;
};

}  // namespace platform
