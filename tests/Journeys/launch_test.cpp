// A first launch of the application binary maps only what its first screen needs: the libraries
// and modules opened on first use (the transport and its TLS, digests, JPEG, the webcam, the
// database, the web page engine, geodesic distances) are not in the process once the tutorial is
// on screen.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/spawn.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// The process's mapped files once the first screen has been drawn, "" when it never was.
std::string MapsOnTheFirstScreen(const testing_support::TempDir& dir) {
  const std::string script = dir / "first.txt", shots = dir / "shots";
  fs::create_directories(shots);
  std::ofstream(script) << "wait-for id:tutorialPicture 30\nscreenshot ready.png\n"
                           "wait-for id:nothing.here 120\n";
  const pid_t pid =
      testing_support::SpawnQuiet({TAVRI_APP_BIN, "--headless", "--home", dir / "home", "--script",
                                   script, "--screenshots", shots});
  if (pid < 0) return "";
  std::string maps;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return "";
    if (fs::exists(shots + "/ready.png")) {
      std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
      std::stringstream s;
      s << in.rdbuf();
      maps = s.str();
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the binary did not end cleanly";
  return maps;
}

TEST(Launch, TheFirstScreenMapsNoneOfTheLibrariesOpenedOnFirstUse) {
  testing_support::TempDir dir;
  const std::string maps = MapsOnTheFirstScreen(dir);
  ASSERT_FALSE(maps.empty()) << "the first screen was not drawn";
  // What the first screen draws with is there.
  EXPECT_NE(maps.find("/libcairo.so"), std::string::npos);
  for (const char* library : {"/libcurl", "/libssl.", "/libcrypto.", "/libturbojpeg.", "/libv4l2.",
                              "/libsqlite3.", "/liblitehtml.", "/libgumbo.", "/libGeographicLib.",
                              "/libtavri_html.so", "/libtavri_geodesic.so"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << library << " is mapped";
  }
}

}  // namespace
