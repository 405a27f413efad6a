#pragma once
// The whole application end to end, as a person uses it: journeys through the window, driven
// with the Driver's script steps, against the seeded local service over TLS. Each launch starts
// the application as the binary does (home folder, settings and device options from files), on
// a device with a tone microphone, a folder camera, a fixed location and a speaker written to a
// WAV file. What the service holds is checked through ServiceClient, signed on its own.
//
// Used by the journey tests (tests/Journeys) and by the memory benchmark that runs journeys 1-4
// in one process (bench/journeys_service_bench.cpp), so the steps report failures as values.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AppSingletons.h"
#include "Platform/base/context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/driver.h"
#include "support/local_service.h"
#include "support/service_client.h"

class AppDelegate;

namespace testing_support {

using Outcome = ::testing::AssertionResult;

// The service, the device and what the journeys leave for the ones after them.
class JourneyWorld {
 public:
  // The seeded neighbourhood around Tokyo Station, where every device stands.
  static constexpr double kLatitude = 35.6812;
  static constexpr double kLongitude = 139.7671;
  // The posts the service seeds around that point.
  static constexpr std::size_t kSeededPosts = 12;

  JourneyWorld();
  ~JourneyWorld();
  JourneyWorld(const JourneyWorld&) = delete;
  JourneyWorld& operator=(const JourneyWorld&) = delete;

  Outcome start();
  testsupport::LocalService& service() { return service_; }

  // A fresh home folder under the world's root.
  std::string newHome(const std::string& name);
  // The device options file of a home: language, tone microphone, folder camera, fixed
  // location, the speaker into <home>/speaker.wav.
  std::string deviceFile(const std::string& home, const std::string& language = "en",
                         const std::string& extra = "");
  // The speaker's WAV of a home.
  static std::string speakerFile(const std::string& home) { return home + "/speaker.wav"; }
  // Whether JourneyApp::look compares with the goldens (the benchmark does not).
  bool compareGoldens = true;
  // Where journeys leave their screenshots (kept for a look after the run).
  std::string shotsDir() const { return root_ + "/shots"; }

  // Left by the journeys for the ones after them.
  std::string homeA, homeB;  // the first and the second user's installations
  std::string userA, userB;  // their user ids on the service
  std::int64_t postId = 0;   // the first user's post of journey 2
  bool followed = false;     // the second user follows the first
  int done = 0;              // the last journey that passed
  // Steps a journey had to leave out because the build lacks what they need.
  std::vector<std::string> notes;

 private:
  testsupport::LocalService service_;
  std::string root_;
};

// How a launch differs from the journeys' own.
struct JourneyLaunch {
  std::string language = "en";
  // Members of the device options replacing the journeys' (a JSON object's text, e.g. another
  // microphone).
  std::string device;
  // Runs once the installation is set up, just before the application launches (a desktop
  // window opens there, as the binary opens it).
  std::function<void()> beforeLaunch;
};

// One launch of the application from a home folder, in the window a phone would show.
class JourneyApp {
 public:
  JourneyApp(JourneyWorld& world, const std::string& home, const std::string& language = "en");
  JourneyApp(JourneyWorld& world, const std::string& home, const JourneyLaunch& launch);
  // Ends the application as the binary does, then drops every process-wide state.
  ~JourneyApp();
  JourneyApp(const JourneyApp&) = delete;
  JourneyApp& operator=(const JourneyApp&) = delete;

  // Ends the application as the binary does (once; the destructor does it too).
  void terminate();
  Outcome launched() const;
  // Logs the client in as this installation's user (a session of its own).
  Outcome logInClient(ServiceClient& client) const;
  // Runs script steps (one a line, as `tavri --script` runs them: 0.1 s after each).
  Outcome run(const std::string& script);
  // Runs the loop until `done` holds (real time, at most `seconds`).
  Outcome waitUntil(const std::function<bool()>& done, double seconds, const std::string& what);
  // The window as the renderer draws it.
  std::shared_ptr<platform::Image> screen() const;
  // The screen written to the shots folder as NAME.png (for a look, not compared).
  std::shared_ptr<platform::Image> shoot(const std::string& name);
  // The screen compared with a golden, also written to the shots folder as NAME.png; `changing`
  // names further regions (in points) that differ from run to run; the shown dates, the map and
  // the seek bars are always left out (see CollectChanging in journeys.cpp).
  Outcome look(const std::string& name, std::vector<platform::Rect> changing = {});

  // A fresh process: its environment on the real clock and its application context, gone (the
  // application's state first, the loop last) when the launch ends.
  platform::Environment environment;
  AppContext application;
  platform::Driver driver;
  std::shared_ptr<AppDelegate> delegate;
  // The window's first screen at launch.
  std::shared_ptr<platform::ViewController> firstRoot;

 private:
  JourneyWorld& world_;
  std::string home_, error_;
  bool terminated_ = false;
};

// The journeys; each brings the ones before it when they have not run.
Outcome JourneyFirstRun(JourneyWorld& world);           // 1: tutorial, account with a face, home
Outcome JourneyRecordAndPost(JourneyWorld& world);      // 2: record, photo, post, pin, page, play
Outcome JourneySecondUser(JourneyWorld& world);         // 3: find, like, comment, follow
Outcome JourneyFirstUserHears(JourneyWorld& world);     // 4: activities, notifications, followers
Outcome JourneySessionAndLeaving(JourneyWorld& world);  // 5: re-login, tutorial, deletion

}  // namespace testing_support
