// Launches of the application binary. A first launch maps only what its first screen needs: the
// libraries and modules opened on first use (the transport and its TLS, digests, JPEG, the
// webcam, the database, the web page engine, geodesic distances) are not in the process once the
// tutorial is on screen. A second launch on a home in use leaves it to the first.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// The application started headless on `dir`/home, once its first screen has been drawn (it then
// waits until it is ended); -1 when it never was (the process is then gone).
pid_t StartedOnItsFirstScreen(const testing_support::TempDir& dir) {
  const std::string script = dir / "first.txt", shots = dir / "shots";
  fs::create_directories(shots);
  fs::remove(shots + "/ready.png");
  std::ofstream(script) << "wait-for id:tutorialPicture 30\nscreenshot ready.png\n"
                           "wait-for id:nothing.here 120\n";
  const pid_t pid =
      testing_support::SpawnQuiet({TAVRI_APP_BIN, "--headless", "--home", dir / "home", "--script",
                                   script, "--screenshots", shots});
  if (pid < 0) return -1;
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - start < std::chrono::seconds(120)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return -1;
    if (fs::exists(shots + "/ready.png")) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// Ends a process with SIGTERM; its exit status, or -1 when it did not exit normally.
int Terminated(pid_t pid) {
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The process's mapped files once the first screen has been drawn, "" when it never was.
std::string MapsOnTheFirstScreen(const testing_support::TempDir& dir) {
  const pid_t pid = StartedOnItsFirstScreen(dir);
  if (pid < 0) return "";
  std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(Terminated(pid), 0) << "the binary did not end cleanly";
  return s.str();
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

namespace {

// Two processes on one home would overwrite each other's records, stores and preferences: a
// second launch says so and ends at once, the first runs on, and once it has ended the home can
// be opened again.
TEST(Launch, ASecondLaunchOnAHomeInUseEndsAndLeavesTheFirstRunning) {
  testing_support::TempDir dir;
  const pid_t first = StartedOnItsFirstScreen(dir);
  ASSERT_GT(first, 0) << "the first screen was not drawn";
  const std::string errors = dir / "second.err";
  const pid_t second = testing_support::SpawnQuiet(
      {TAVRI_APP_BIN, "--headless", "--home", dir / "home", "--run-for", "60"}, errors);
  ASSERT_GT(second, 0);
  int status = 0;
  waitpid(second, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
  std::stringstream said;
  said << std::ifstream(errors).rdbuf();
  EXPECT_NE(said.str().find("already running with this home"), std::string::npos) << said.str();
  EXPECT_EQ(waitpid(first, nullptr, WNOHANG), 0) << "the first process ended";
  EXPECT_EQ(Terminated(first), 0);

  const pid_t third = testing_support::SpawnQuiet(
      {TAVRI_APP_BIN, "--headless", "--home", dir / "home", "--run-for", "0"});
  ASSERT_GT(third, 0);
  waitpid(third, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace

namespace {

struct Answer {
  int status = -1;
  std::string out, err;
};

// Runs the binary with `args` to its end (it has nothing to wait for): its status and what it
// wrote on standard output and standard error.
Answer RunToTheEnd(const testing_support::TempDir& dir, const std::string& args,
                   const std::string& environment = "") {
  const std::string outFile = dir / "out.txt", errFile = dir / "err.txt";
  const std::string command = environment + " " + std::string(TAVRI_APP_BIN) + " " + args + " >" +
                              outFile + " 2>" + errFile + " </dev/null";
  Answer a;
  const int raw = std::system(command.c_str());
  a.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  std::stringstream out, err;
  out << std::ifstream(outFile).rdbuf();
  err << std::ifstream(errFile).rdbuf();
  a.out = out.str();
  a.err = err.str();
  return a;
}

// Asked for help, the binary answers on standard output with success, so that it can be read
// through a pager; a wrong command line is refused on standard error with status 2 before
// anything starts.
TEST(Launch, HelpSucceedsAndAWrongCommandLineIsRefused) {
  testing_support::TempDir dir;
  for (const char* help : {"--help", "-h"}) {
    const Answer a = RunToTheEnd(dir, help);
    EXPECT_EQ(a.status, 0) << help;
    EXPECT_NE(a.out.find("usage: tavri"), std::string::npos) << help << ": " << a.out;
    EXPECT_NE(a.out.find("--settings FILE"), std::string::npos) << a.out;
    EXPECT_EQ(a.err, "") << help;
  }
  struct Case {
    const char* args;
    const char* said;
  };
  const Case cases[] = {
      {"--bogus", "unknown option --bogus"},
      {"--home", "missing value for --home"},
      {"--scale 3", "--scale takes 1 or 2"},
      {"--run-for -1", "--run-for takes a number of seconds"},
      {"--run-for nan", "--run-for takes a number of seconds"},
      {"--run-for inf", "--run-for takes a number of seconds"},
      {"--screenshots /tmp", "--screenshots goes with --script"},
  };
  for (const Case& c : cases) {
    const Answer a =
        RunToTheEnd(dir, std::string("--headless --home ") + (dir / "home") + " " + c.args);
    EXPECT_EQ(a.status, 2) << c.args;
    EXPECT_NE(a.err.find(c.said), std::string::npos) << c.args << ": " << a.err;
    EXPECT_NE(a.err.find("usage: tavri"), std::string::npos) << c.args;
    EXPECT_EQ(a.out, "") << c.args;
  }
  EXPECT_FALSE(fs::exists(dir / "home")) << "a refused command line started the application";
}

// A process killed between writing the temporary file of the record or the preferences and
// renaming it over them leaves that file, with its copy of the password and the session; the next
// launch, once it holds the home, removes such files and nothing else.
TEST(Launch, TemporaryFilesOfAnUnfinishedWriteGoAtTheNextLaunch) {
  testing_support::TempDir dir;
  const fs::path documents = dir / "home/Documents", preferences = dir / "home/Library/Preferences",
                 voices = dir / "home/Voices";
  for (const auto& folder : {documents, preferences, voices}) fs::create_directories(folder);
  const fs::path leftovers[] = {documents / ".Info.dat.tmp-rLUrPX",
                                preferences / ".tavri.plist.tmp-a1B2c3",
                                voices / ".2026-12-15-09-00-00.mp3.tmp-Zz09aB"};
  const fs::path kept[] = {documents / "notes.tmp-rLUrPX", documents / ".Info.dat.tmp-"};
  for (const auto& f : leftovers) std::ofstream(f) << "session";
  for (const auto& f : kept) std::ofstream(f) << "mine";
  const Answer a = RunToTheEnd(dir, "--headless --home " + (dir / "home") + " --run-for 0");
  EXPECT_EQ(a.status, 0) << a.err;
  for (const auto& f : leftovers) EXPECT_FALSE(fs::exists(f)) << f;
  for (const auto& f : kept) EXPECT_TRUE(fs::exists(f)) << f;
}

// A display that is named but cannot be opened (its server gone, a session without one) gives no
// window, and the person is told so: the application does not draw where nobody sees it.
TEST(Launch, ADisplayThatCannotBeOpenedIsToldNotDrawnUnseen) {
  testing_support::TempDir dir;
  ASSERT_FALSE(fs::exists("/tmp/.X11-unix/X9876"));
  const Answer a = RunToTheEnd(dir, "--home " + (dir / "home") + " --run-for 0",
                               "env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY DISPLAY=:9876");
  EXPECT_EQ(a.status, 0);
  EXPECT_NE(a.err.find("tavri: no window (the display cannot be opened (DISPLAY=:9876))"),
            std::string::npos)
      << a.err;
}

// A user without a home folder ($HOME unset, none in the user database: a container's numeric
// user) is told to name one; the record's password and session never go to a shared folder.
TEST(Launch, WithoutAnyHomeFolderItStopsAndAsksForOne) {
  if (::geteuid() != 0 || !fs::exists("/usr/bin/setpriv"))
    GTEST_SKIP() << "needs root and setpriv to run as a user the system does not know";
  testing_support::TempDir dir;
  const Answer a = RunToTheEnd(
      dir, "--headless --run-for 0",
      "cd / && setpriv --reuid=54321 --regid=54321 --clear-groups env -u HOME -u XDG_DATA_HOME");
  EXPECT_EQ(a.status, 1) << a.err;
  EXPECT_NE(a.err.find("no home folder: HOME is not set and the user has none; give one with "
                       "--home DIR"),
            std::string::npos)
      << a.err;
}

}  // namespace
