// The application in its desktop window, driven as a person drives it: clicks and the close
// button through SDL's queue, the window's own loop drawing and taking them, against the seeded
// local service. Each run ends through the window's close, cleanly (the sanitizers watch).
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <nlohmann/json.hpp>
#include <thread>

#include "Interface/Scene/SceneHome.h"
#include "Interface/Scene/ScenePostDetail.h"
#include "Interface/Scene/SceneVoiceLike.h"
#include "Interface/Scene/SceneVoiceRecord.h"
#include "Location/CustomAnnotation.h"
#include "Location/UIMapHome.h"
#include "Platform/base/loop_wait.h"
#include "Platform/location/map_view.h"
#include "Platform/media/media_error.h"
#include "Platform/media/media_test_support.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/button.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/PostData.h"
#include "Services/UserData.h"
#include "support/find_screen.h"
#include "support/service_client.h"
#include "window_app.h"

using testing_support::JourneyLaunch;
using testing_support::JourneyWorld;
using testing_support::ServiceClient;
using testing_support::WindowApp;

namespace {

template <typename T>
std::shared_ptr<T> Screen(WindowApp& w) {
  auto& app = w.app();
  return app.delegate && app.delegate->window
             ? testing_support::FindScreen<T>(app.delegate->window->rootViewController())
             : nullptr;
}

class WindowJourneys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    world = new JourneyWorld();
    ASSERT_TRUE(world->start());
    // The first user's account, made through the tutorial.
    ASSERT_TRUE(testing_support::JourneyFirstRun(*world));
    // Her own post with her own comment, and a second user who likes the post and follows her:
    // unread activities for her bell.
    ServiceClient a(world->service());
    {
      testing_support::JourneyApp app(*world, world->homeA);
      ASSERT_TRUE(app.logInClient(a));
    }
    ownPost = PostWithComment(a);
    ASSERT_NE(ownPost, 0);
    ServiceClient b(world->service());
    auto made =
        b.post("/users.json", {{"id", "window-b"}, {"password", "pw-b-123"}, {"name", "Ken"}});
    ASSERT_TRUE(made.success()) << made.json.dump();
    ASSERT_TRUE(b.logIn("window-b", "pw-b-123"));
    auto like = b.post("/likes/" + std::to_string(ownPost) + ".json",
                       {{"post_id", ownPost}, {"volume", 40}});
    ASSERT_TRUE(like.success()) << like.json.dump();
    ASSERT_TRUE(b.post("/follows/" + world->userA + ".json", nlohmann::json::object()).success());
  }
  // A post of the signed-in client's own near the seed point, with a comment of her own on it.
  static std::int64_t PostWithComment(ServiceClient& a) {
    auto seeded = a.get("/posts.json?lat=" + std::to_string(JourneyWorld::kLatitude) +
                        "&lng=" + std::to_string(JourneyWorld::kLongitude) + "&range=5&page=1");
    EXPECT_TRUE(seeded.success() && seeded.data().is_array() && !seeded.data().empty())
        << seeded.json.dump();
    if (!seeded.data().is_array() || seeded.data().empty()) return 0;
    const std::string voice = seeded.data()[0].value("voice", "");
    auto post = a.post("/posts/add.json", {{"body", "Window post"},
                                           {"image", ""},
                                           {"thumb", ""},
                                           {"voice", voice},
                                           {"sns_id", ""},
                                           {"lat", JourneyWorld::kLatitude + 0.0004},
                                           {"lng", JourneyWorld::kLongitude},
                                           {"tag", {1}}});
    EXPECT_TRUE(post.success()) << post.json.dump();
    const auto id = post.data().value("id", std::int64_t(0));
    auto comment = a.post("/comments/" + std::to_string(id) + ".json",
                          {{"comment", "My own words"}, {"voice", voice}});
    EXPECT_TRUE(comment.success()) << comment.json.dump();
    return id;
  }

  static void TearDownTestSuite() {
    delete world;
    world = nullptr;
  }

  // The home map with its posts, and the detail of a post opened from its pin and card.
  static void toHome(WindowApp& w) {
    w.waitFor("the home map's posts", [&w] {
      auto home = Screen<SceneHome>(w);
      return home && !home->reloading && home->mapView->map->annotations().size() >= 3;
    });
  }
  static void toDetail(WindowApp& w, bool own) {
    toHome(w);
    w.click(own ? "own post's pin" : "another user's pin", [&w, own] {
      auto home = Screen<SceneHome>(w);
      const auto& posts = *home->currentSectionObject->arrayPostData;
      for (const auto& a : home->mapView->map->annotations()) {
        auto pin = std::dynamic_pointer_cast<CustomAnnotation>(a);
        if (!pin || pin->row < 0 || pin->row >= int(posts.size())) continue;
        const auto& author = posts[std::size_t(pin->row)]->userdata;
        const bool mine = author && author->user_id == world->userA;
        if (mine == own) return home->mapView->map->viewForAnnotation(pin.get());
      }
      return std::shared_ptr<platform::AnnotationView>();
    });
    w.click("id:card.photo");
    w.waitFor("the detail", [&w] { return Screen<ScenePostDetail>(w) != nullptr; });
    w.pause(1);
  }

  static JourneyWorld* world;
  static std::int64_t ownPost;
};

JourneyWorld* WindowJourneys::world = nullptr;
std::int64_t WindowJourneys::ownPost = 0;

// A loud tone in a WAV file of `rate` Hz: the microphone of a run.
std::string WavMicrophone(const std::string& home, int rate, int channels) {
  const std::string path = home + "/mic-" + std::to_string(rate) + ".wav";
  media_test::WriteWav(path, media_test::Sine(rate, channels, 8, 440, -6), rate, channels);
  return R"({"microphone": {"kind": "wav", "path": ")" + path + R"("}})";
}

TEST_F(WindowJourneys, ASecondLaunchDrawsTheHomeWithTheBellsUnreadCount) {
  WindowApp w(*world, world->homeA);
  ASSERT_TRUE(w.launched());
  toHome(w);
  w.waitFor("the bell's count", [&w] { return w.app().driver.findById("home.badge") != nullptr; });
  w.then([&w] { EXPECT_GE(w.window().framesDrawn(), 2); });
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, EveryQuestionIsDrawnAndAnsweredByAClick) {
  ServiceClient a(world->service());
  WindowApp w(*world, world->homeA);
  ASSERT_TRUE(w.launched());
  ASSERT_TRUE(w.app().logInClient(a));
  const std::string post = std::to_string(ownPost);
  auto comments = [&] {
    auto r = a.get("/comments/" + post + ".json?page=1");
    return r.data().is_array() ? r.data().size() : std::size_t(99);
  };
  // Another user's post, reported.
  toDetail(w, false);
  w.click("id:cell.report");
  w.answer("Yes");
  w.waitFor("the report sent", [&w] {
    auto report = w.app().driver.findById("cell.report");
    return report && std::static_pointer_cast<platform::Button>(report)->isSelected();
  });
  w.click("id:back");
  // Her own comment: kept on No, deleted on Yes.
  toDetail(w, true);
  w.click("id:cell.delete");
  w.answer("No");
  w.then([&] { EXPECT_EQ(comments(), 1u); });
  w.click("id:cell.delete");
  w.answer("Yes");
  w.waitFor("the comment deleted", [&] { return comments() == 0; });
  // Her own post, from her page.
  w.click("id:back");
  w.click("id:home.myPage");
  w.waitFor("her page", [&w] { return w.app().driver.findById("buttonSetting") != nullptr; });
  w.pause(2);
  w.click("id:cell.delete");
  w.answer("Yes");
  w.waitFor("the post deleted", [&] { return a.get("/posts/" + post + ".json").status == 404; });
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, ClosingTheWindowDuringAQuestionEndsTheRun) {
  WindowApp w(*world, world->homeA);
  ASSERT_TRUE(w.launched());
  toDetail(w, false);
  w.click("id:cell.report");
  w.waitFor("the question drawn", [&w] { return w.questionDrawn(); });
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, ALikeByAWavMicrophoneOfAnotherRate) {
  JourneyLaunch launch;
  launch.device = WavMicrophone(world->homeA, 44100, 2);
  WindowApp w(*world, world->homeA, launch);
  ASSERT_TRUE(w.launched());
  toDetail(w, false);
  w.click("id:detail.like");
  w.waitFor("the like's meter", [&w] { return Screen<SceneVoiceLike>(w) != nullptr; });
  w.answer("OK", 30);
  w.waitFor("the detail again",
            [&w] { return w.app().driver.findById("detail.table") != nullptr; });
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, ClosingTheWindowDuringARecordingEndsTheRun) {
  JourneyLaunch launch;
  launch.device = WavMicrophone(world->homeA, 16000, 1);
  WindowApp w(*world, world->homeA, launch);
  ASSERT_TRUE(w.launched());
  toHome(w);
  w.click("id:home.post");
  w.waitFor("the recording", [&w] {
    auto record = Screen<SceneVoiceRecord>(w);
    return record && record->voiceHud && record->voiceHud->alpha() > 0.99;
  });
  w.pause(2);
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, AnErrorOverHerProfileTakesTheKeysAndReturnAndEscapeAnswerIt) {
  // A name of spaces alone: its error comes up over the focused name field.
  WindowApp w(*world, world->homeA);
  ASSERT_TRUE(w.launched());
  toHome(w);
  w.click("id:home.myPage");
  w.click("id:buttonSetting");
  w.click("id:rowEdit");
  std::shared_ptr<platform::TextField> name;
  w.waitFor("her name in the form", [&] {
    name = std::dynamic_pointer_cast<platform::TextField>(w.app().driver.findById("textName"));
    return name && !name->text().empty();
  });
  w.click("id:textName");
  w.then([&] { name->setText(""); });
  w.type("   ");
  w.click("id:saveAccount");
  w.waitFor("the error drawn", [&w] { return w.questionDrawn(); });
  // Typing, Tab and Backspace reach neither the field nor the alert.
  w.type("zz");
  w.key(SDLK_TAB);
  w.key(SDLK_BACKSPACE);
  w.pause(0.5);
  w.then([&] {
    EXPECT_EQ(name->text(), "   ");
    EXPECT_TRUE(name->isFirstResponder());
    EXPECT_EQ(platform::AlertView::visibleAlerts().size(), 1u);
  });
  // Return presses the alert's one button, once; the field keeps its text and its focus.
  w.key(SDLK_RETURN);
  w.pause(0.5);
  w.then([&] {
    EXPECT_TRUE(platform::AlertView::visibleAlerts().empty());
    EXPECT_EQ(name->text(), "   ");
    EXPECT_TRUE(name->isFirstResponder());
  });
  // Saved again, Escape answers it; then the keys are the field's again.
  w.click("id:saveAccount");
  w.waitFor("the error drawn again", [&w] { return w.questionDrawn(); });
  w.key(SDLK_ESCAPE);
  w.pause(0.5);
  w.then([&] { EXPECT_TRUE(platform::AlertView::visibleAlerts().empty()); });
  w.key(SDLK_BACKSPACE);
  w.pause(0.5);
  w.then([&] {
    EXPECT_EQ(name->text(), "  ");
    EXPECT_TRUE(name->isFirstResponder());
  });
  w.closeWindow();
  EXPECT_TRUE(w.play());
}

TEST_F(WindowJourneys, ClosingTheWindowWhileADeleteWaitsForAStoppedServiceEndsAtOnce) {
  // Her own comment deleted while the service has stopped answering: the window takes no click
  // while the delete waits, and closing it ends the run at once, the request left to itself.
  ServiceClient a(world->service());
  WindowApp w(*world, world->homeA);
  ASSERT_TRUE(w.launched());
  ASSERT_TRUE(w.app().logInClient(a));
  ASSERT_NE(PostWithComment(a), 0);
  const pid_t service = world->service().pid();
  struct Resume {
    pid_t pid;
    ~Resume() { kill(pid, SIGCONT); }
  } resume{service};
  auto busy = [&w] {
    auto& d = w.app().delegate;
    return d && d->window && d->window->isBusy();
  };
  toDetail(w, true);
  w.click("id:cell.delete");
  w.then([service] { kill(service, SIGSTOP); });
  w.answer("Yes");
  w.waitFor("the delete waiting", busy);
  w.click("id:back");
  w.pause(1);
  w.then([&] {
    EXPECT_TRUE(busy());
    EXPECT_NE(w.app().driver.findById("detail.table"), nullptr) << "a click was taken";
  });
  w.closeWindow();
  EXPECT_TRUE(w.play());
  // The run ended with the request still waiting for the stopped service: it was left to itself,
  // and the process's end would not wait for it.
  EXPECT_EQ(platform::LeftWorkStillRunning(), 1);
  kill(service, SIGCONT);
  while (platform::LeftWorkStillRunning() > 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
}  // namespace
