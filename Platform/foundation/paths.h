#pragma once
// The application's home folder and the standard folders under it, and the bundle's resource root.
//
//   <home>/Documents/             databases, "Info.dat", recordings
//   <home>/Library/Preferences/   user defaults ("tavri.plist")
//   <home>/Library/Logs/          service call logs
//   <home>/Library/Caches/        caches that may be thrown away
#include <memory>
#include <string>

namespace platform {

class Paths {
 public:
  explicit Paths(std::string home);

  // $XDG_DATA_HOME/tavri, or ~/.local/share/tavri when XDG_DATA_HOME is unset or relative;
  // "" when the user has no home folder either ($HOME unset and none in the user database).
  static std::string defaultHome();

  // Creates the home folder and the standard folders that are missing, with mode 0700.
  // Existing folders below the home are tightened to 0700 (an existing home folder keeps its
  // mode), and the record ("Info.dat") and the preferences ("tavri.plist") to 0600. False (with a message) when a folder cannot be made.
  [[nodiscard]] bool prepare(std::string* error = nullptr) const;

  const std::string& home() const { return home_; }
  std::string documents() const;
  std::string library() const;
  std::string preferences() const;
  std::string logs() const;
  std::string caches() const;
  // <home>/Documents/<name>
  std::string documentsFile(const std::string& name) const;

  // The process's paths: set once at start-up (--home), replaced by tests with a temporary home.
  // Before any set, defaultHome() (the folders are not created by this call).
  static std::shared_ptr<const Paths> current();
  static void setCurrent(std::shared_ptr<const Paths> paths);
  static void setCurrentHome(const std::string& home) { setCurrent(std::make_shared<Paths>(home)); }

  // Root of the bundle's resources: the setter's value, else $TAVRI_RESOURCES, else "Resources"
  // beside the binary or one folder above it (an installed copy), else Resources/ of the source
  // tree the binary was built from.
  static std::string resourceRoot();
  // An empty text goes back to the default.
  static void setResourceRoot(const std::string& root);

 private:
  std::string home_;
};

// The current home folder (Paths::current()->home()).
std::string HomeDirectory();

}  // namespace platform
