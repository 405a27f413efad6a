#include "support/journeys.h"

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "Interface/Scene/Scene.h"
#include "Interface/Scene/SceneAutoLogin.h"
#include "Interface/Scene/SceneFirstAccount.h"
#include "Interface/Scene/SceneHome.h"
#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/View/QenImagePickerController.h"
#include "Location/CustomAnnotation.h"
#include "Location/UIMapHome.h"
#include "Platform/base/clock.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/user_defaults.h"
#include "Platform/location/map_view.h"
#include "Platform/media/audio_player.h"
#include "Platform/media/audio_sink.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/AppEnvironment.h"
#include "Services/PostData.h"
#include "Services/UserDataManager.h"
#include "support/app_env.h"
#include "support/find_screen.h"
#include "support/golden.h"

namespace testing_support {

namespace fs = std::filesystem;
using ::testing::AssertionFailure;
using ::testing::AssertionSuccess;

namespace {

std::string MakeTempDir(const std::string& stem) {
  std::string templ = (fs::temp_directory_path() / (stem + "-XXXXXX")).string();
  return ::mkdtemp(templ.data()) ? templ : std::string();
}

using testing_support::FindScreen;

// The screen of type T among the window's screens: root, navigation stacks and presented.
template <typename T>
std::shared_ptr<T> FindScreen(const JourneyApp& app) {
  return app.delegate && app.delegate->window
             ? FindScreen<T>(app.delegate->window->rootViewController())
             : nullptr;
}

#define JOURNEY_CHECK(outcome) \
  do {                         \
    auto _o = (outcome);       \
    if (!_o) return _o;        \
  } while (0)

#define JOURNEY_EXPECT(condition, message)                                                         \
  do {                                                                                             \
    if (!(condition)) return AssertionFailure() << __FILE__ << ":" << __LINE__ << ": " << message; \
  } while (0)

}  // namespace

// ---- the world

JourneyWorld::JourneyWorld() : root_(MakeTempDir("tavri-journeys")) {}

JourneyWorld::~JourneyWorld() {
  service_.stop();
  std::error_code ec;
  if (!root_.empty() && !std::getenv("TAVRI_KEEP_JOURNEYS")) fs::remove_all(root_, ec);
}

Outcome JourneyWorld::start() {
  if (root_.empty()) return AssertionFailure() << "no temporary folder";
  testsupport::LocalService::Options options;
  options.seed = std::make_pair(kLatitude, kLongitude);
  if (!service_.start(options)) return AssertionFailure() << service_.error();
  // The store's public host name (voices and pictures) leads to the service's port.
  service_.mergeSettings(
      {{"hosts", {{service_.bucket(), "https://127.0.0.1:" + std::to_string(service_.port())}}}});
  return AssertionSuccess();
}

std::string JourneyWorld::newHome(const std::string& name) {
  std::string home = root_ + "/" + name;
  std::error_code ec;
  fs::remove_all(home, ec);
  fs::create_directories(home, ec);
  fs::permissions(home, fs::perms::owner_all, ec);
  return home;
}

std::string JourneyWorld::deviceFile(const std::string& home, const std::string& language,
                                     const std::string& extra) {
  const std::string path = home + "/device.json";
  nlohmann::json device = {
      {"preferred_languages", {language}},
      {"location", {{"mode", "fix"}, {"latitude", kLatitude}, {"longitude", kLongitude}}},
      {"microphone", {{"kind", "tone"}, {"frequency", 440}, {"level", -12}}},
      {"camera", {{"kind", "folder"}, {"path", TestsPath("Journeys/camera")}}},
      {"speaker", {{"kind", "wav"}, {"path", speakerFile(home)}}},
  };
  if (!extra.empty()) device.update(nlohmann::json::parse(extra));
  std::ofstream(path, std::ios::trunc) << device.dump(2) << "\n";
  return path;
}

// ---- one launch

JourneyApp::JourneyApp(JourneyWorld& world, const std::string& home, const std::string& language)
    : JourneyApp(world, home, JourneyLaunch{language, "", nullptr}) {}

JourneyApp::JourneyApp(JourneyWorld& world, const std::string& home, const JourneyLaunch& launch)
    : world_(world), home_(home) {
  // A manual clock set to the real time (the service checks the time of signatures): waits jump
  // from timer to timer, and keep the real pace while a request is on its way.
  platform::RunLoop::resetMain(
      std::make_shared<platform::ManualClock>(platform::RealClock().wallNow()));
  AppEnvironmentOptions options;
  options.home = home;
  options.settingsFile = world.service().settingsPath();
  options.deviceFile = world.deviceFile(home, launch.language, launch.device);
  if (!AppEnvironment::configure(options, &error_)) return;
  // The speaker the device options name, as the binary installs it: one WAV file for every player.
  std::error_code gone;
  fs::remove(JourneyWorld::speakerFile(home), gone);  // each launch hears afresh
  auto speaker = std::make_shared<platform::WavFileSink>(JourneyWorld::speakerFile(home));
  platform::SetAudioSinkFactory([speaker] { return speaker; });
  auto defaults = platform::UserDefaults::standard();
  defaults->setBool(true, "UIDisableLegacyTextView");
  defaults->synchronize();
  if (launch.beforeLaunch) launch.beforeLaunch();
  delegate = ApplicationMain(nlohmann::json::object());
  if (delegate && delegate->window) firstRoot = delegate->window->rootViewController();
  // The launch settles as the binary lets it before a script runs.
  platform::RunLoop::main().runFor(0.1);
}

void JourneyApp::terminate() {
  if (!delegate || terminated_) return;
  terminated_ = true;
  platform::Application::shared()->terminate();
  platform::AudioPlayer::pauseAll();
}

JourneyApp::~JourneyApp() {
  if (delegate) {
    terminate();
    platform::RunLoop::main().runFor(0.05);
    platform::UserDefaults::standard()->synchronize();
    Scene::setTopViewController(nullptr);
    delegate->window.reset();
    delegate.reset();
  }
  // The rest goes with the application context and the environment.
}

Outcome JourneyApp::logInClient(ServiceClient& client) const {
  auto mine = UserDataManager::Instance()->mineData();
  const std::string id = mine->userData->user_id.value_or("");
  if (id.empty() || !client.logIn(id, mine->password.value_or("")))
    return AssertionFailure() << "the service refuses the installation's user \"" << id << "\"";
  return AssertionSuccess();
}

Outcome JourneyApp::launched() const {
  if (!error_.empty()) return AssertionFailure() << error_;
  if (!delegate || !delegate->window) return AssertionFailure() << "the application did not launch";
  return AssertionSuccess();
}

Outcome JourneyApp::run(const std::string& script) {
  platform::ScriptRunner runner(driver, world_.shotsDir());
  runner.setSettleTime(0.1);
  auto result = runner.run(script);
  if (!result.ok) return AssertionFailure() << result.message;
  return AssertionSuccess();
}

Outcome JourneyApp::waitUntil(const std::function<bool()>& done, double seconds,
                              const std::string& what) {
  if (platform::RunLoop::main().runUntil(done, seconds)) return AssertionSuccess();
  return AssertionFailure() << what << " did not happen in " << seconds << " s\n"
                            << driver.describeTree();
}

std::shared_ptr<platform::Image> JourneyApp::screen() const {
  return platform::Renderer::renderScreen(*delegate->window);
}

std::shared_ptr<platform::Image> JourneyApp::shoot(const std::string& name) {
  auto shot = screen();
  if (!shot) return nullptr;
  std::error_code ec;
  fs::create_directories(world_.shotsDir(), ec);
  shot->writePNG(world_.shotsDir() + "/" + name + ".png");
  return shot;
}

namespace {
// What differs from one run of a journey to the next: the shown dates (posts, comments and
// activities are made while it runs), the map (its pins stand where the posts found around the
// device at that moment stand) and the seek bars (the voices play on the real clock).
void CollectChanging(const platform::View& v, std::vector<platform::Rect>& out) {
  static const std::regex kDate(R"(\d{4}[./-]\d{2}[./-]\d{2})");
  if (v.isHidden() || v.alpha() < 0.01) return;
  auto* label = dynamic_cast<const platform::Label*>(&v);
  if (label && std::regex_search(label->text(), kDate)) {
    // A date's width changes with the day (its weekday, its digits), and a label sized to its
    // text grows or shrinks with it: a quarter of its width more on either side changes too.
    const platform::Rect r = v.convertRect(v.bounds(), nullptr);
    const double more = r.width() / 4;
    out.push_back({r.x() - more, r.y(), r.width() + 2 * more, r.height()});
    return;
  }
  if (dynamic_cast<const platform::MapView*>(&v) || dynamic_cast<const platform::Slider*>(&v)) {
    out.push_back(v.convertRect(v.bounds(), nullptr));
    return;
  }
  for (const auto& sub : v.subviews()) CollectChanging(*sub, out);
}
}  // namespace

Outcome JourneyApp::look(const std::string& name, std::vector<platform::Rect> changing) {
  // Animations end before the picture is taken.
  platform::RunLoop::main().runFor(0.4);
  auto shot = shoot(name);
  if (!shot) return AssertionFailure() << "no screen to draw";
  // The status bar reads on every screen.
  if (auto window = delegate ? delegate->window : nullptr) {
    // 4.5:1 for dark text; the light text kept over the red bar reads as its white title does.
    const double contrast = StatusBarContrast(*window);
    const double least =
        window->statusBarStyle() == platform::StatusBarStyle::LightContent ? 3.0 : 4.5;
    if (contrast != 0 && contrast < least)
      return AssertionFailure() << name << ": the status bar's contrast is " << contrast << ":1";
  }
  if (!world_.compareGoldens) return AssertionSuccess();
  GoldenTolerance tolerance;
  tolerance.ignore = std::move(changing);
  if (auto window = delegate ? delegate->window : nullptr)
    CollectChanging(*window, tolerance.ignore);
  return MatchesGolden(*shot, name, tolerance);
}

// ---- the journeys

namespace {

std::shared_ptr<SceneHome> HomeOf(const JourneyApp& app) { return FindScreen<SceneHome>(app); }

// The home screen once its load around the device has been shown.
Outcome HomeLoaded(JourneyApp& app) {
  return app.waitUntil(
      [&] {
        auto home = HomeOf(app);
        return home && home->currentSectionObject && !home->reloading &&
               app.driver.findById("home.post");
      },
      20, "the home map's load");
}

// The pin of a post on the home map (absent when the map does not show it).
std::shared_ptr<platform::View> PinOf(const JourneyApp& app, std::int64_t postId) {
  auto home = HomeOf(app);
  if (!home || !home->currentSectionObject || !home->currentSectionObject->arrayPostData)
    return nullptr;
  const auto& posts = *home->currentSectionObject->arrayPostData;
  for (const auto& a : home->mapView->map->annotations()) {
    auto pin = std::dynamic_pointer_cast<CustomAnnotation>(a);
    if (!pin || pin->row < 0 || pin->row >= static_cast<int>(posts.size())) continue;
    const auto& id = posts[static_cast<std::size_t>(pin->row)]->dataID;
    if (id && id->is_number_integer() && id->get<std::int64_t>() == postId)
      return home->mapView->map->viewForAnnotation(pin.get());
  }
  return nullptr;
}

// The loudest stretch of the speaker's WAV file since `fromByte` (16-bit samples), as RMS in
// 0..1; 0 when nothing was heard.
double HeardLevel(const std::string& wav, std::size_t fromByte, double skipSeconds = 0) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() > 44 && skipSeconds > 0) {
    // The header's channels and rate give the bytes of a second.
    auto u16 = [&](std::size_t at) {
      return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]) |
                                   (static_cast<unsigned char>(bytes[at + 1]) << 8));
    };
    const double perSecond = 2.0 * u16(22) * (u16(24) | (u16(26) << 16));
    fromByte += static_cast<std::size_t>(skipSeconds * perSecond);
  }
  if (bytes.size() <= fromByte + 44) return 0;
  double loudest = 0, sum = 0;
  std::size_t n = 0;
  for (std::size_t i = std::max<std::size_t>(44, fromByte) & ~std::size_t(1); i + 1 < bytes.size();
       i += 2) {
    const auto sample = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[i]) |
                                                  (static_cast<unsigned char>(bytes[i + 1]) << 8));
    sum += (sample / 32768.0) * (sample / 32768.0);
    if (++n == 2205) {  // windows of about 0.1 s
      loudest = std::max(loudest, std::sqrt(sum / static_cast<double>(n)));
      sum = 0;
      n = 0;
    }
  }
  return loudest;
}

std::size_t FileSize(const std::string& path) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

// Taps a pin where a finger can reach it: its centre, else the first uncovered point of a grid
// over it (pins may overlap one another).
Outcome TapPin(JourneyApp& app, const std::shared_ptr<platform::View>& pin) {
  if (!pin) return AssertionFailure() << "no pin to tap";
  std::string error;
  if (app.driver.tap(pin, &error)) return AssertionSuccess();
  auto window = app.delegate->window;
  const platform::Rect b = pin->bounds();
  for (double fy : {0.5, 0.2, 0.8, 0.35, 0.65})
    for (double fx : {0.5, 0.2, 0.8, 0.35, 0.65}) {
      const platform::Point p =
          pin->convertPoint({b.x() + b.width() * fx, b.y() + b.height() * fy}, nullptr);
      auto hit = window->hitTest(p);
      if (hit && (hit == pin || hit->isDescendantOf(pin.get())))
        return app.driver.tapAt(p, &error) ? AssertionSuccess() : AssertionFailure() << error;
    }
  return AssertionFailure() << error;
}

// A screen that was closed is freed once its closing has settled.
template <typename T>
Outcome Freed(JourneyApp& app, const std::weak_ptr<T>& screen, const std::string& what) {
  if (screen.expired()) return AssertionSuccess();
  return app.waitUntil([&] { return screen.expired(); }, 3, what + " freed after closing");
}

// A script word in double quotes.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

bool IsJPEG(const std::string& data) {
  return data.size() > 3 && data.substr(0, 3) == "\xFF\xD8\xFF";
}

// The first run through the window: the tutorial's pages, account creation with the texts and
// (with `face`) a face from the camera with a filter, up to the home map's first load.
Outcome CreateAccountThroughTheTutorial(JourneyApp& app, const std::string& name,
                                        const std::string& profile, const std::string& area,
                                        bool face, const std::string& shots) {
  JOURNEY_CHECK(app.run("wait-for id:tutorialPicture"));
  if (!shots.empty()) JOURNEY_CHECK(app.look(shots + "_tutorial"));
  std::weak_ptr<QenImagePickerController> picker;
  JOURNEY_CHECK(app.run(R"(
    drag id:tutorialPicture -200 0
    wait 0.4
    drag id:tutorialPicture -200 0
    wait 0.4
    drag id:tutorialPicture -200 0
    wait-for id:tutorialSoundPicture
    drag id:tutorialSoundPicture -200 0
    wait-for id:firstCreateAccount
    tap id:firstCreateAccount
    wait-for id:faceButton
  )"));
  if (face) {
    JOURNEY_CHECK(app.run(R"(
      tap id:faceButton
      wait-for id:photoCaptureButton
      wait 1
      tap id:photoCaptureButton
      tap id:filtersToggleButton
      wait 0.5
      tap id:filter-2
      wait 0.5
    )"));
    if (!shots.empty()) JOURNEY_CHECK(app.look(shots + "_face_filter"));
    picker = FindScreen<QenImagePickerController>(app);
    JOURNEY_CHECK(app.run(R"(
      tap id:photoCaptureButton
      wait-for-not id:photoCaptureButton
    )"));
  }
  JOURNEY_CHECK(app.run("type id:textName " + Quote(name) + "\ntype id:textProfile " +
                        Quote(profile) + "\ntype id:textArea " + Quote(area)));
  if (!shots.empty()) JOURNEY_CHECK(app.look(shots + "_account"));
  std::weak_ptr<SceneFirstAccount> account = FindScreen<SceneFirstAccount>(app);
  JOURNEY_CHECK(app.run("tap id:doneAccount"));
  JOURNEY_CHECK(HomeLoaded(app));
  // A first visit shows the tutorial's region and points at the button that finds the device;
  // from there the search loads the posts around it.
  if (!shots.empty()) JOURNEY_CHECK(app.look(shots + "_first_home"));
  JOURNEY_CHECK(app.run(R"(
    expect id:home.tip
    tap id:home.center
    wait 1
    tap id:home.search
  )"));
  JOURNEY_CHECK(HomeLoaded(app));
  // The first run's screens are gone with the picker the account screen kept.
  JOURNEY_CHECK(Freed(app, account, "the account screen"));
  return Freed(app, picker, "the camera picker");
}

}  // namespace

Outcome JourneyFirstRun(JourneyWorld& world) {
  world.homeA = world.newHome("first-user");
  JourneyApp app(world, world.homeA);
  JOURNEY_CHECK(app.launched());
  JOURNEY_CHECK(CreateAccountThroughTheTutorial(app, "Hana", "Voices from the station",
                                                "Marunouchi", true, "journey1"));
  auto home = HomeOf(app);
  JOURNEY_EXPECT(home->mapView->map->annotations().size() >= JourneyWorld::kSeededPosts,
                 "the map shows " << home->mapView->map->annotations().size() << " pins");
  JOURNEY_CHECK(app.look("journey1_home"));

  // The service holds the account with its texts and its face.
  ServiceClient client(world.service());
  JOURNEY_CHECK(app.logInClient(client));
  world.userA = client.userId();
  auto user = client.get("/users/" + world.userA + ".json");
  JOURNEY_EXPECT(user.success(), "no user on the service: " << user.json.dump());
  JOURNEY_EXPECT(user.data().value("name", "") == "Hana", user.json.dump());
  JOURNEY_EXPECT(user.data().value("description", "") == "Voices from the station",
                 user.json.dump());
  JOURNEY_EXPECT(user.data().value("favorites_area", "") == "Marunouchi", user.json.dump());
  JOURNEY_EXPECT(IsJPEG(client.fetchMedia(user.data().value("image", ""))),
                 "the face is not in the store: " << user.json.dump());
  world.done = 1;
  return AssertionSuccess();
}

}  // namespace testing_support

namespace testing_support {

Outcome JourneyRecordAndPost(JourneyWorld& world) {
  if (world.done < 1) JOURNEY_CHECK(JourneyFirstRun(world));
  JourneyApp app(world, world.homeA);
  JOURNEY_CHECK(app.launched());
  JOURNEY_CHECK(HomeLoaded(app));
  // Record five seconds of the microphone's tone after the count-down.
  JOURNEY_CHECK(app.run(R"(
    tap id:home.post
    wait-for id:record.hud
  )"));
  JOURNEY_CHECK(app.waitUntil(
      [&] {
        auto record = FindScreen<SceneVoiceRecord>(app);
        return record && record->voiceHud->alpha() > 0.99;
      },
      10, "the recording after the count-down"));
  JOURNEY_CHECK(app.run("wait 5"));
  app.shoot("journey2_recording");
  JOURNEY_CHECK(app.run(R"(
    tap id:record.hud
    wait-for id:preview.play 10
    tap id:imagePreview
  )"));
  JOURNEY_CHECK(app.run(R"(
    wait-for id:photoCaptureButton
    wait 1
    tap id:photoCaptureButton
    tap id:filtersToggleButton
    wait 0.5
    tap id:filter-3
    wait 0.5
    tap id:photoCaptureButton
    wait-for-not id:photoCaptureButton
  )"));
  JOURNEY_CHECK(app.look("journey2_recorded"));
  std::weak_ptr<SceneVoiceRecord> recordScreen = FindScreen<SceneVoiceRecord>(app);
  JOURNEY_CHECK(app.run(R"(
    tap id:record.done
    wait-for id:share.skip
    tap id:share.skip
    wait-for text:"OK" 30
    press OK
    wait-for id:home.post
  )"));
  JOURNEY_CHECK(Freed(app, recordScreen, "the record screen"));

  // The service holds the post: the voice of about five seconds, the photo, where the device is.
  ServiceClient client(world.service());
  JOURNEY_CHECK(app.logInClient(client));
  auto posts = client.get("/posts.json?user=" + world.userA + "&page=1");
  JOURNEY_EXPECT(posts.success() && posts.data().is_array() && posts.data().size() == 1,
                 "the first user's posts: " << posts.json.dump());
  const auto& post = posts.data()[0];
  world.postId = post.value("id", std::int64_t(0));
  JOURNEY_EXPECT(std::abs(post.value("lat", 0.0) - JourneyWorld::kLatitude) < 0.001 &&
                     std::abs(post.value("lng", 0.0) - JourneyWorld::kLongitude) < 0.001,
                 "the post is not where the device stands: " << post.dump());
  const std::string voice = client.fetchMedia(post.value("voice", ""));
  JOURNEY_EXPECT(voice.size() > 8000, "the voice in the store has " << voice.size() << " bytes");
  JOURNEY_EXPECT(IsJPEG(client.fetchMedia(post.value("image", ""))), post.dump());
  JOURNEY_EXPECT(IsJPEG(client.fetchMedia(post.value("thumb", ""))), post.dump());

  // The pin on the map (after a reload around the device), its card, its detail playing.
  JOURNEY_CHECK(app.run("tap id:home.search"));
  JOURNEY_CHECK(HomeLoaded(app));
  JOURNEY_CHECK(
      app.waitUntil([&] { return bool(PinOf(app, world.postId)); }, 10, "the new post's pin"));
  JOURNEY_CHECK(TapPin(app, PinOf(app, world.postId)));
  JOURNEY_CHECK(app.run(R"(
    wait-for text:"Hana"
    wait 1
    tap id:card.photo
    wait-for id:detail.table
    wait 1
  )"));
  JOURNEY_CHECK(app.look("journey2_detail"));
  const std::size_t heardFrom = FileSize(JourneyWorld::speakerFile(world.homeA));
  JOURNEY_CHECK(app.run(R"(
    tap id:detail.playAll
    wait 2
  )"));
  JOURNEY_EXPECT(HeardLevel(JourneyWorld::speakerFile(world.homeA), heardFrom) > 0.05,
                 "the detail did not play the recorded voice");

  // The post on the own page.
  JOURNEY_CHECK(app.run(R"(
    tap id:back
    wait-for id:home.myPage
    tap id:home.myPage
    wait-for id:mypage.table
    wait-for id:cell.player 15
    expect text:"Hana"
    wait 1
  )"));
  JOURNEY_CHECK(app.look("journey2_my_page"));
  world.done = 2;
  return AssertionSuccess();
}

}  // namespace testing_support

namespace testing_support {

Outcome JourneySecondUser(JourneyWorld& world) {
  if (world.done < 2) JOURNEY_CHECK(JourneyRecordAndPost(world));
  world.homeB = world.newHome("second-user");
  JourneyApp app(world, world.homeB, "ja");
  JOURNEY_CHECK(app.launched());
  JOURNEY_CHECK(
      CreateAccountThroughTheTutorial(app, "けんじ", "駅の音を集めています", "丸の内", false, ""));
  ServiceClient client(world.service());
  JOURNEY_CHECK(app.logInClient(client));
  world.userB = client.userId();

  // The first user's post among the pins around the device: its card, then its detail.
  JOURNEY_CHECK(
      app.waitUntil([&] { return bool(PinOf(app, world.postId)); }, 10, "the first user's pin"));
  JOURNEY_CHECK(TapPin(app, PinOf(app, world.postId)));
  JOURNEY_CHECK(app.run(R"(
    wait-for text:"Hana"
    wait 0.5
  )"));
  JOURNEY_CHECK(app.look("journey3_card_ja"));
  JOURNEY_CHECK(app.run(R"(
    tap id:card.photo
    wait-for id:detail.table
    wait 1
  )"));

  // Liked by voice: the count-down, five seconds of the microphone, the volume, OK.
  JOURNEY_CHECK(app.run(R"(
    tap id:detail.like
    wait-for id:like.checker
    wait-for text:"OK" 15
  )"));
  JOURNEY_CHECK(app.look("journey3_like_ja"));
  std::weak_ptr<SceneVoiceLike> likeScreen = FindScreen<SceneVoiceLike>(app);
  JOURNEY_CHECK(app.run(R"(
    press OK
    wait-for id:detail.table 10
    wait 0.5
  )"));
  JOURNEY_CHECK(Freed(app, likeScreen, "the like screen"));
  auto post = client.get("/posts/" + std::to_string(world.postId) + ".json");
  JOURNEY_EXPECT(post.success() && post.data().value("like_count", 0) == 1 &&
                     post.data().value("like_volume", 0) > 0,
                 "the like on the service: " << post.json.dump());

  // A comment by voice: the record screen in comment mode, five seconds, done.
  JOURNEY_CHECK(app.run(R"(
    tap id:detail.comment
    wait-for id:record.hud
  )"));
  JOURNEY_CHECK(app.waitUntil(
      [&] {
        auto record = FindScreen<SceneVoiceRecord>(app);
        return record && record->voiceHud->alpha() > 0.99;
      },
      10, "the comment's recording"));
  std::weak_ptr<SceneVoiceRecord> commentScreen = FindScreen<SceneVoiceRecord>(app);
  JOURNEY_CHECK(app.run(R"(
    wait 3
    tap id:record.hud
    wait-for id:preview.play 10
    tap id:record.done
  )"));
  // The share chooser asks for a comment too; nothing is shared.
  JOURNEY_CHECK(app.run(R"(
    wait-for id:share.skip
    tap id:share.skip
    wait-for text:"OK" 30
    press OK
    wait-for id:detail.table
    wait 1
  )"));
  JOURNEY_CHECK(app.look("journey3_commented_ja"));
  JOURNEY_CHECK(Freed(app, commentScreen, "the record screen of the comment"));

  // The author's page from the name in the detail, and a follow.
  JOURNEY_CHECK(app.run(R"(
    tap text:"Hana"
    wait-for id:buttonFollow 15
    wait 1
    tap id:buttonFollow
    wait 1.5
  )"));
  JOURNEY_CHECK(app.look("journey3_profile_ja"));
  auto followers = client.get("/follows/to/" + world.userA + ".json?page=1");
  bool follows = false;
  if (followers.data().is_array())
    for (const auto& f : followers.data())
      follows =
          follows || (f.contains("from_user") && f["from_user"].value("id", "") == world.userB);
  JOURNEY_EXPECT(follows, "the first user's followers: " << followers.json.dump());
  world.followed = true;
  auto comments = client.get("/comments/" + std::to_string(world.postId) + ".json?page=1");
  JOURNEY_EXPECT(comments.success() && comments.data().is_array() && comments.data().size() == 1,
                 "the comments on the service: " << comments.json.dump());
  const auto& comment = comments.data()[0];
  JOURNEY_EXPECT(comment["user"].value("id", "") == world.userB, comment.dump());
  JOURNEY_EXPECT(client.fetchMedia(comment.value("voice", "")).size() > 4000,
                 "the comment's voice is not in the store: " << comment.dump());
  world.done = 3;
  return AssertionSuccess();
}

}  // namespace testing_support

namespace testing_support {

Outcome JourneyFirstUserHears(JourneyWorld& world) {
  if (world.done < 3) JOURNEY_CHECK(JourneySecondUser(world));
  JourneyApp app(world, world.homeA);
  JOURNEY_CHECK(app.launched());
  JOURNEY_CHECK(HomeLoaded(app));

  // The service holds the second user's like and comment (and follow) as the first user's news.
  ServiceClient client(world.service());
  JOURNEY_CHECK(app.logInClient(client));
  auto news = client.get("/activities/" + world.userA + ".json");
  JOURNEY_EXPECT(news.success() && news.data().is_array(), news.json.dump());
  std::set<std::string> kinds;
  for (const auto& a : news.data())
    if (a.contains("from_user") && a["from_user"].value("id", "") == world.userB)
      kinds.insert(a.value("type", ""));
  const std::size_t expected = world.followed ? 3 : 2;
  JOURNEY_EXPECT(
      kinds.count("Like") && kinds.count("Comment") && (!world.followed || kinds.count("Follow")),
      "the first user's activities: " << news.json.dump());
  // The comment plays in the post's detail, opened from the own page.
  JOURNEY_CHECK(app.run(R"(
    tap id:home.myPage
    wait-for id:cell.photo 15
    wait 1
    tap id:cell.photo
    wait-for id:detail.table
    wait-for id:buttonPlayStop 10
    wait 1
  )"));
  const std::size_t heardFrom = FileSize(JourneyWorld::speakerFile(world.homeA));
  // Played in turn: the post's five seconds, then the comment, looked at while it plays.
  JOURNEY_CHECK(app.run(R"(
    tap id:detail.playAll
    wait 6.5
  )"));
  JOURNEY_CHECK(app.look("journey4_comment_playing"));
  JOURNEY_CHECK(app.run("wait 1.5"));
  JOURNEY_EXPECT(HeardLevel(JourneyWorld::speakerFile(world.homeA), heardFrom, 5.5) > 0.05,
                 "the detail did not play the second user's comment");
  std::weak_ptr<ScenePostDetail> detail = FindScreen<ScenePostDetail>(app);
  // Back on the home map, the badge counts them as unread.
  JOURNEY_CHECK(app.run(R"(
    tap id:back
    wait-for id:mypage.table
    tap id:back
    wait-for id:home.post
  )"));
  JOURNEY_CHECK(Freed(app, detail, "the post's detail"));
  JOURNEY_CHECK(app.run("wait-for text:\"" + std::to_string(expected) + "\" 10"));
  JOURNEY_CHECK(app.look("journey4_badge"));

  // The activities: the follow, the comment and the like, newest first.
  JOURNEY_CHECK(app.run(R"(
    tap id:home.activity
    wait-for id:activity.row.2 15
    wait 1
  )"));
  JOURNEY_CHECK(app.look("journey4_activities"));
  // The follower on the own page's follower list, and the notifications from the settings.
  JOURNEY_CHECK(app.run(R"(
    tap id:back
    wait-for id:home.myPage
    tap id:home.myPage
    wait-for id:buttonFollower 15
    tap id:buttonFollower
    wait-for text:"けんじ" 15
    wait 1
  )"));
  JOURNEY_CHECK(app.look("journey4_followers"));
  JOURNEY_CHECK(app.run(R"(
    tap id:back
    wait-for id:buttonSetting 10
    tap id:buttonSetting
    wait-for id:rowNotification
    tap id:rowNotification
    wait-for text:"Notifications"
    wait 2
  )"));
  // (The service's notices are older than the account: the list asks only for newer ones.)
  JOURNEY_CHECK(app.look("journey4_notifications"));

  world.done = 4;
  return AssertionSuccess();
}

}  // namespace testing_support

namespace testing_support {

Outcome JourneySessionAndLeaving(JourneyWorld& world) {
  if (world.done < 4) JOURNEY_CHECK(JourneyFirstUserHears(world));
  {
    // The device's last login was thirteen hours ago.
    JourneyApp app(world, world.homeA);
    JOURNEY_CHECK(app.launched());
    auto manager = UserDataManager::Instance();
    manager->mineData()->latestLogin = platform::Now() - 13 * 3600;
    JOURNEY_EXPECT(manager->saveMineData(), "the own-user record was not saved");
  }
  JourneyApp app(world, world.homeA);
  JOURNEY_CHECK(app.launched());
  // The re-login splash first, then the home map.
  JOURNEY_EXPECT(std::dynamic_pointer_cast<SceneAutoLogin>(app.firstRoot),
                 "a stale login does not start at the re-login splash");
  JOURNEY_CHECK(HomeLoaded(app));
  JOURNEY_EXPECT(
      UserDataManager::Instance()->mineData()->latestLogin.value_or(0) > platform::Now() - 60,
      "the login was not renewed");

  // The session ends on the service (the password set again from elsewhere ends every other
  // session): the next request asks to log in again, and the splash logs in.
  ServiceClient client(world.service());
  JOURNEY_CHECK(app.logInClient(client));
  auto mine = UserDataManager::Instance()->mineData();
  auto reset =
      client.post("/users/" + world.userA + ".json", {{"password", mine->password.value_or("")}});
  JOURNEY_EXPECT(reset.success(), "the service kept the session: " << reset.json.dump());
  JOURNEY_CHECK(app.run(R"(
    tap id:home.search
    wait-for text:"YES" 20
  )"));
  JOURNEY_CHECK(app.look("journey5_relogin"));
  std::string error;
  JOURNEY_EXPECT(app.driver.press("YES", &error), error);
  JOURNEY_EXPECT(FindScreen<SceneAutoLogin>(app), "no re-login splash over the home map");
  JOURNEY_CHECK(app.waitUntil([&] { return !FindScreen<SceneAutoLogin>(app); }, 20,
                              "the end of the re-login"));
  JOURNEY_CHECK(app.run("tap id:home.search"));
  JOURNEY_CHECK(HomeLoaded(app));
  JOURNEY_EXPECT(!platform::AlertView::topAlert(), "an alert is up after the new login");
  JOURNEY_CHECK(app.waitUntil([&] { return bool(PinOf(app, world.postId)); }, 10,
                              "the posts after the new login"));

  // The settings from the own page, the tutorial from them (four pages and a close).
  JOURNEY_CHECK(app.run(R"(
    tap id:home.myPage
    wait-for id:buttonSetting 15
    tap id:buttonSetting
    wait-for id:rowTutorial
  )"));
  JOURNEY_CHECK(app.look("journey5_settings"));
  JOURNEY_CHECK(app.run(R"(
    tap id:rowTutorial
    wait-for id:closeTutorial
  )"));
  JOURNEY_CHECK(app.look("journey5_tutorial"));
  JOURNEY_CHECK(app.run(R"(
    drag id:tutorialPicture -200 0
    wait 0.4
    drag id:tutorialPicture -200 0
    wait 0.4
    drag id:tutorialPicture -200 0
    wait-for id:tutorialSoundPicture
    drag id:tutorialSoundPicture -200 0
    wait 0.4
    expect id:tutorialSoundPicture
    tap id:closeTutorial
    wait-for-not id:closeTutorial
    wait-for id:rowEdit
    tap id:rowEdit
    wait-for id:deleteAccount
    wait-for-not class:UIGrayActivityIndicator 15
    tap id:deleteAccount
    wait-for text:"YES"
    press YES
    wait-for id:tutorialPicture 20
  )"));
  // Back at the first run: nothing of the account left on the device or on the service.
  JOURNEY_EXPECT(!UserDataManager::Instance()->isCreatedUser(), "the device keeps the user");
  auto gone = client.get("/users/" + world.userA + ".json");
  JOURNEY_EXPECT(!gone.success(), "the service keeps the user: " << gone.json.dump());
  ServiceClient again(world.service());
  JOURNEY_EXPECT(!again.logIn(world.userA, mine->password.value_or("")),
                 "the deleted account still logs in");
  JOURNEY_CHECK(app.look("journey5_first_run_again"));
  world.done = 5;
  return AssertionSuccess();
}

}  // namespace testing_support
