/*
 * Sets up each record-screen test and gives tests helpers to drive the screen and inspect the
 * service. SetUp applies the device options, installs RoutingTransport as the process transport,
 * registers the storyboard scenes, signs in an account on the service, waits for a position, and
 * builds a window with a driver. Tests then call open to present the scene over home and drive it
 * with record, pickPhoto, tapId and done. They check results through rows and myPosts, which read
 * the service's SQLite file, and through object and objectCount, which read its object store on
 * disk. RoutingTransport logs every request and can be told, by URL fragment, to fail, refuse or
 * delay one, so tests can inject faults in the middle of a flow.
 */
#pragma once
// The record screen against the local service over TLS: a device with a tone microphone, a
// position, Twitter and Facebook accounts and LINE; a signed-in account; a window whose root
// presents the record scene as the home screen does. Twitter and Facebook requests are answered
// by the test (they never leave the machine); everything else goes to the local service.
#include <cairo.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Interface/MainStoryboard.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Interface/View/ImagePreview.h"
#include "Interface/View/UIShareButton.h"
#include "Location/MyLocation.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/device_options.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/transport.h"
#include "Platform/foundation/url.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/window.h"
#include "Services/AppEnvironment.h"
#include "Services/MineUserData.h"
#include "Services/MyS3File.h"
#include "Services/NETAccount.h"
#include "Services/UserData.h"
#include "Services/UserDataManager.h"
#include "Voice/MiniVoicePlayer.h"
#include "support/service_test.h"
#include "support/social_fixture.h"

namespace record_test {

using nlohmann::json;

// The sharing device with a tone microphone.
inline const std::string kDevice = [] {
  // SocialDevice supplies the base description and only the microphone entry is replaced. The
  // result is serialised once, so SetUp and tests that adjust the device parse the same text.
  auto device = testing_support::SocialDevice();
  device["microphone"] = {{"kind", "tone"}, {"frequency", 440}, {"level", -12}};
  return device.dump();
}();

// Passes requests to the real transport, except those to the Twitter and Facebook hosts, which it
// answers itself, and those whose URL contains a failing part, which fail as a lost connection.
class RoutingTransport : public platform::Transport {
 public:
  // Receives every request that record does not answer itself. A copy of this pointer goes into
  // the delayed-start closure, so the timer does not reach back through this object.
  std::shared_ptr<platform::Transport> real = platform::MakeCurlTransport();

  // One entry per request passing through record, in arrival order. The body is copied as text so
  // tests can parse the JSON sent to /posts/add.json.
  struct Seen {
    std::string method, url;
    std::string body;
  };
  // Returns a copy taken under the lock, so a test gets a stable snapshot while requests keep
  // being logged.
  std::vector<Seen> seen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seen_;
  }
  // Holds one fragment at a time: a new call replaces the old one, and std::nullopt stops the
  // failing.
  void failURLsContaining(std::optional<std::string> part) {
    std::lock_guard<std::mutex> lock(mutex_);
    failing_ = std::move(part);
  }

  // Requests whose URL contains `part` are answered by the service's refusal, {"success": false}.
  void refuseURLsContaining(std::optional<std::string> part) {
    // The reply is a 200 with a JSON body, so the transport itself succeeds and the refusal is
    // only seen by code that reads the body. As with failing, one fragment is kept and nullopt
    // clears it.
    std::lock_guard<std::mutex> lock(mutex_);
    refusing_ = std::move(part);
  }

  // Requests whose URL contains `part` start only after `seconds`.
  void delayURLsContaining(std::optional<std::string> part, double seconds) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later call overrides both the fragment and the delay; nullopt turns delaying off.
    delayed_ = std::move(part);
    delay_ = seconds;
  }

  std::shared_ptr<platform::TransportTask> start(const platform::URLRequest& request,
                                                 platform::TransportHandlers handlers) override {
    // record runs first, so every request is logged, including delayed ones. Its fail, refuse and
    // social answers also take precedence over any delay.
    auto canned = record(request);
    std::optional<std::string> delayed;
    double delay = 0;
    {
      // The delay settings are copied under the lock and used after it is released, so the timer
      // setup below does not hold the mutex.
      std::lock_guard<std::mutex> lock(mutex_);
      delayed = delayed_;
      delay = delay_;
    }
    // Delay applies only to requests record left unanswered. For example,
    // delayURLsContaining("/posts/add.json", 1.0) sends a post request to the real transport one
    // second later, while the test inspects the busy screen.
    if (!canned && delayed && request.url.find(*delayed) != std::string::npos) {
      auto task = std::make_shared<DelayedTask>();
      // The timer holds only a weak reference: if the caller drops the task before the delay ends,
      // the request is not started at all.
      std::weak_ptr<DelayedTask> weak = task;
      auto transport = real;
      task->timer = platform::Timer::schedule(delay, false, [weak, transport, request, handlers] {
        // The started real task is kept in inner so that a later cancel on the DelayedTask reaches
        // it.
        if (auto t = weak.lock()) t->inner = transport->start(request, handlers);
      });
      return task;
    }
    if (!canned) return real->start(request, std::move(handlers));
    auto task = std::make_shared<Task>();
    // Canned answers are delivered later on the main loop, as a real response would be, not inside
    // start. A cancel made before this closure runs suppresses every handler.
    platform::PostMain([task, handlers, canned] {
      if (task->cancelled) return;
      // A failure calls onFail alone. A success calls onResponse, onData with the whole body in
      // one chunk, and then onFinish.
      if (canned->error) {
        if (handlers.onFail) handlers.onFail(*canned->error);
        return;
      }
      if (handlers.onResponse) handlers.onResponse(*canned->response);
      if (handlers.onData) handlers.onData(canned->body);
      if (handlers.onFinish) handlers.onFinish();
    });
    return task;
  }
  // Synchronous path: a canned result is returned as is, otherwise the real transport performs the
  // request.
  platform::TransportResult send(const platform::URLRequest& request) override {
    auto canned = record(request);
    return canned ? *canned : real->send(request);
  }

 private:
  // Handle for a canned reply; cancel sets the flag that the posted closure checks.
  struct Task : platform::TransportTask {
    bool cancelled = false;
    void cancel() override { cancelled = true; }
  };
  // Handle for a delayed request. Cancelling stops the pending timer, or cancels the real task if
  // the timer has already started it.
  struct DelayedTask : platform::TransportTask {
    std::shared_ptr<platform::Timer> timer;
    std::shared_ptr<platform::TransportTask> inner;
    void cancel() override {
      if (timer) timer->invalidate();
      if (inner) inner->cancel();
    }
  };
  // Logs the request, then picks an answer in this order: the failing fragment, then the refusing
  // fragment, then whatever SocialReply returns. An empty result sends the request to the real
  // transport.
  std::optional<platform::TransportResult> record(const platform::URLRequest& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    seen_.push_back(
        {request.method, request.url, std::string(request.body.begin(), request.body.end())});
    if (failing_ && request.url.find(*failing_) != std::string::npos) {
      platform::TransportResult r;
      // Uses the lost-connection domain, code and description, so the app shows this description
      // as alert text, which the failure test looks for.
      r.error = platform::Error{platform::kURLErrorDomain, platform::kURLErrorNetworkConnectionLost,
                                "The network connection was lost.", request.url};
      return r;
    }
    if (refusing_ && request.url.find(*refusing_) != std::string::npos) {
      platform::TransportResult r;
      r.response = platform::URLResponse{};
      r.response->statusCode = 200;
      r.response->url = request.url;
      r.response->headers.set("Content-Type", "application/json");
      const std::string body = R"({"success": false})";
      r.body.assign(body.begin(), body.end());
      return r;
    }
    return testing_support::SocialReply(request);
  }
  mutable std::mutex mutex_;
  std::vector<Seen> seen_;
  std::optional<std::string> failing_;
  std::optional<std::string> refusing_;
  std::optional<std::string> delayed_;
  double delay_ = 0;
};

// Reads the whole file as bytes; a missing file gives an empty vector, which the tests compare
// against stored objects.
inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A picture with some structure, so that its JPEG is not trivial.
inline std::shared_ptr<platform::Image> TestPicture(double hue) {
  // 800x600 at scale 1. The hue shifts the background's red and blue components, so calls with
  // different hue values give different JPEG bytes.
  auto image = platform::Image::blank({800, 600}, 1);
  cairo_t* cr = cairo_create(image->surface());
  {
    platform::DrawingContext ctx(cr);
    ctx.setFillColor(platform::Color(hue, 0.4, 1 - hue, 1));
    ctx.fillRect({0, 0, 800, 600});
    ctx.setFillColor(platform::Color(1, 1, 1, 1));
    ctx.fillRect({100, 100, 300, 200});
    ctx.setFillColor(platform::Color(0.1, 0.1, 0.1, 1));
    ctx.fillEllipse({420, 260, 280, 280});
  }
  // The DrawingContext is scoped to end before cr is destroyed, since it draws through that cairo
  // context.
  cairo_destroy(cr);
  cairo_surface_mark_dirty(image->surface());
  return image;
}

class RecordScreenTest : public testing_support::LocalServiceTest {
 protected:
  // The transport is installed before createAccount so account traffic goes through it and is
  // logged. The window is built only after a position is known.
  void SetUp() override {
    LocalServiceTest::SetUp();
    std::string error;
    auto device = platform::DeviceOptions::fromJSONText(kDevice, &error);
    ASSERT_TRUE(device) << error;
    platform::DeviceOptions::setCurrent(*device);
    AppEnvironment::applyCurrent();
    transport = std::make_shared<RoutingTransport>();
    platform::SetTransport(transport);
    MainStoryboard::registerScenes();
    createAccount("Taro");
    // Waits up to 10 s for MyLocation to stop reporting disableGetCoord, so posts made later carry
    // lat and lng.
    ASSERT_TRUE(platform::RunLoop::main().runUntil(
        [] { return !MyLocation::Instance()->disableGetCoord(); }, 10))
        << "no position";
    window = std::make_shared<platform::Window>(platform::Screen::bounds());
    // A plain controller is the window's root: open presents the scene on it, and closed tests
    // whether anything is still presented.
    home = std::make_shared<platform::ViewController>();
    window->setRootViewController(home);
    window->makeKeyAndVisible();
    driver = std::make_unique<platform::Driver>(window);
  }
  // Releases the driver before the window it was built on, and resets the upload client before the
  // base class tears the service down.
  void TearDown() override {
    driver.reset();
    window.reset();
    home.reset();
    MyS3File::resetClient();
    LocalServiceTest::TearDown();
  }

  // Creates the account through the app's NETAccount call and spins in waitFor until the delegate
  // answers. A failed creation stops the test through the ASSERT; otherwise the result is stored
  // as the signed-in user's data.
  void createAccount(const std::string& name) {
    struct Answer : NETAccountDelegate {
      std::shared_ptr<AccountResult> result;
      bool answered = false;
      void donePost(std::shared_ptr<AccountResult> r) override {
        result = r;
        answered = true;
      }
      void failedPost() override { answered = true; }
    };
    auto answer = std::make_shared<Answer>();
    auto request = std::make_shared<NETAccount>();
    request->delegate = answer;
    // The local user id from UserDataManager is sent, so the service account is tied to the same
    // user the app treats as signed in.
    request->createAccount(name, "", "", UserDataManager::Instance()->getUserID(), "", "", 0);
    waitFor([&] { return answer->answered; });
    ASSERT_TRUE(answer->result) << "account creation failed";
    UserDataManager::Instance()->updateMyData(name, "", "", "", "", *answer->result);
  }
  std::string userId() {
    // Gives an empty string when no id is stored.
    return UserDataManager::Instance()->mineData()->userData->user_id.value_or("");
  }

  // Presents the storyboard scene over the home screen, as the post button does.
  std::shared_ptr<SceneVoiceRecord> open(
      std::shared_ptr<PostData> parent = nullptr,
      std::shared_ptr<UICommentEditorDelegate> comments = nullptr) {
    // The success message of an earlier post is answered first.
    dismissAlerts();
    // The storyboard gives a container: home presents the container, while firstScreenOf extracts
    // the SceneVoiceRecord inside it, which is what tests drive.
    auto scene = platform::Storyboard::named(MainStoryboard::kName)
                     ->instantiateViewControllerWithIdentifier("SceneVoiceRecord");
    auto screen = SceneVoiceRecord::firstScreenOf(scene);
    EXPECT_TRUE(screen);
    // EXPECT rather than ASSERT because this function returns a value; callers ASSERT on the null
    // result.
    if (!screen) return nullptr;
    // Both are set before presentation. A non-null parent puts the screen in comment mode, as the
    // comment test shows.
    screen->parentPost = parent;
    screen->delegateComment = comments;
    home->presentViewController(scene, true);
    return screen;
  }
  bool navEnabled(SceneVoiceRecord& s) {
    // The navigation bar takes touches again once recording has ended; record and several tests
    // use this as the sign that the screen is idle.
    return s.navigationController()->navigationBar()->isUserInteractionEnabled();
  }
  // Waits for the count and the HUD, records for `seconds` (0: until the HUD's limit) and waits
  // for the recorded state.
  void record(SceneVoiceRecord& s, double seconds) {
    // The HUD rising past half opacity marks the end of the count and the start of recording, so
    // the clock starts here.
    waitFor([&] { return s.voiceHud->alpha() > 0.5; });
    const double started = platform::RunLoop::main().clock().monotonic();
    // With 0 there is no tap, and the screen's own limit ends the recording.
    if (seconds > 0) {
      platform::RunLoop::main().runFor(seconds);
      std::string error;
      ASSERT_TRUE(driver->tap(s.voiceHud, &error)) << error;
    }
    // Recorded state: the record button is shown again and the bar accepts touches.
    waitFor([&] { return !s.buttonRecord->isHidden() && navEnabled(s); });
    // An upper bound on the recording length. For example, 3 s of runFor plus the wait for the
    // recorded state; the duration checks compare the MP3 against it.
    recordedFor = platform::RunLoop::main().clock().monotonic() - started;
  }
  // A missing id fails the test and prints the view tree, so the message shows what was on screen
  // instead.
  void tapId(const std::string& id) {
    std::string error;
    auto v = driver->findById(id);
    ASSERT_TRUE(v) << id << " not shown\n" << driver->describeTree();
    ASSERT_TRUE(driver->tap(v, &error)) << id << ": " << error;
  }
  // The photo the picker would hand back, as JPEG.
  void pickPhoto(SceneVoiceRecord& s, const std::shared_ptr<platform::Image>& picture) {
    // Calls the preview's picker delegate method directly with the JPEG at quality 1.0; no picker
    // is presented.
    auto picker = std::make_shared<QenImagePickerController>();
    s.imagePreview->imagePickerController(*picker, {{"data", picture->jpegData(1.0)}});
  }
  // Done; waits until the attempt ends.
  void done(SceneVoiceRecord& s) {
    // Waits until isPosting turns false, whether the attempt succeeded or failed, then answers the
    // resulting alerts so the next step starts with none up.
    tapId("record.done");
    waitFor([&] { return !s.isPosting(); });
    dismissAlerts();
  }
  // Answers every alert that is up (each was recorded in `shown` when it showed).
  void dismissAlerts() {
    while (auto a = platform::AlertView::topAlert()) a->press(0);
  }
  bool closed() { return home->presentedViewController() == nullptr; }

  // ---- what the service holds
  std::vector<std::map<std::string, std::string>> rows(const std::string& sql) {
    // Opens the service's database file read-only for each query. Every column comes back as text,
    // and NULL comes back as an empty string.
    std::vector<std::map<std::string, std::string>> out;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2((service->dataDir() + "/service.db").c_str(), &db, SQLITE_OPEN_READONLY,
                        nullptr) != SQLITE_OK) {
      ADD_FAILURE() << "cannot open the service's database";
      // sqlite3_open_v2 can return a handle even when it fails, and that handle still has to be
      // closed.
      sqlite3_close(db);
      return out;
    }
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK) {
      while (sqlite3_step(st) == SQLITE_ROW) {
        std::map<std::string, std::string> row;
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
          auto text = sqlite3_column_text(st, i);
          row[sqlite3_column_name(st, i)] = text ? reinterpret_cast<const char*>(text) : "";
        }
        out.push_back(row);
      }
    } else {
      ADD_FAILURE() << sqlite3_errmsg(db);
    }
    // sqlite3_finalize accepts a null statement, so this line is also fine when prepare failed.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  std::vector<std::map<std::string, std::string>> myPosts() {
    // The signed-in user's posts in id order, with the columns the tests check.
    return rows("SELECT id, body, image, thumb, voice, lat, lng FROM posts WHERE user_id = '" +
                userId() + "' ORDER BY id");
  }
  // The bytes of an object by its public URL ("http://<bucket>/<key>").
  std::vector<std::uint8_t> object(const std::string& url) {
    const std::string prefix = "http://" + service->bucket() + "/";
    EXPECT_EQ(url.rfind(prefix, 0), 0u) << url;
    if (url.rfind(prefix, 0) != 0) return {};
    return ReadBytes(service->dataDir() + "/objects/" + service->bucket() + "/" +
                     url.substr(prefix.size()));
  }
  // Objects stored in a folder of the bucket.
  std::size_t objectCount(const std::string& folder) {
    // Counts regular files under the folder recursively. A missing folder sets ec and counts 0, so
    // a baseline can be taken before the first upload.
    std::size_t n = 0;
    std::error_code ec;
    const auto dir = service->dataDir() + "/objects/" + service->bucket() + "/" + folder;
    for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file()) ++n;
    return n;
  }
  // Uploads refused from now on (a bucket the store does not know), or accepted again.
  void breakUploads(bool broken) {
    // Rewrites the current settings document with a bucket the store does not have, so uploads are
    // rejected; passing false puts the service's bucket back.
    json doc = platform::Settings::current()->document();
    doc["storage"]["bucket"] = broken ? "no-such-bucket" : service->bucket();
    auto settings = platform::Settings::fromJSONText(doc.dump());
    ASSERT_TRUE(settings);
    platform::Settings::setCurrent(*settings);
  }
  std::vector<std::string> alertTitles() {
    std::vector<std::string> out;
    for (auto& a : shown) out.push_back(a);
    return out;
  }

  std::shared_ptr<RoutingTransport> transport;
  std::shared_ptr<platform::Window> window;
  std::shared_ptr<platform::ViewController> home;
  std::unique_ptr<platform::Driver> driver;
  // Set by record; stays 0 until a recording has been timed.
  double recordedFor = 0;
};

}  // namespace record_test
