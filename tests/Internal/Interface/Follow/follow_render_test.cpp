// How the follow lists look against the seeded service, in English and Japanese: a follow list, a
// follower list with users followed back and not, and the empty lists. With TAVRI_SHOTS set, every
// picture is also written to that folder.
#include <cstdlib>

#include "Interface/View/UIUserFaceView.h"
#include "Platform/foundation/device_options.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/renderer.h"
#include "Services/UIGrayActivityIndicator.h"
#include "follow_fixture.h"
#include "support/golden.h"

namespace {

// FollowRender adds helpers on top of FollowTest: switching the device language, adding four more
// users, waiting for faces to load, and rendering the screen.
class FollowRender : public follow_test::FollowTest {
 protected:
  // Resetting the device options before the base tear-down keeps the language one test chose from
  // leaking into the next test.
  void TearDown() override {
    platform::DeviceOptions::resetCurrent();
    FollowTest::TearDown();
  }
  // For Japanese, Japanese is listed first with English after it; otherwise English is the only
  // language. The ASSERT only returns from this helper, so callers keep running after a parse
  // failure, which is still recorded as a fatal failure.
  void language(bool ja) {
    auto device = platform::DeviceOptions::fromJSONText(
        ja ? R"({"preferred_languages": ["ja", "en"]})" : R"({"preferred_languages": ["en"]})");
    ASSERT_TRUE(device);
    platform::DeviceOptions::setCurrent(*device);
  }
  // Four more people beside the seeded ones, with the seeded faces.
  std::vector<std::string> neighbours() {
    const char* names[] = {"Haruka", "Kenta", "Yui", "Daichi"};
    std::vector<std::string> ids;
    std::string sql = "BEGIN;";
    // One insert per name, all in a single transaction. Each new user copies the thumb of an
    // existing user that has a thumbnail and a nonzero creation time. The rows are ordered by
    // created then name, and the offset is (i+2)%4: 2, 3, 0, 1 for i = 0 to 3. The new rows are
    // created as 0, so the created > 0 filter never picks them up. If fewer matching users exist
    // than offset + 1, that insert adds nothing.
    for (int i = 0; i < 4; ++i) {
      ids.push_back(me() + "-n" + std::to_string(i));
      sql += "INSERT INTO users (id, password_salt, password_hash, name, thumb, created) SELECT " +
             q(ids.back()) + ", '', '', " + q(names[i]) +
             ", thumb, 0 FROM users WHERE thumb != '' AND created > 0 ORDER BY created, name "
             "LIMIT 1 OFFSET " +
             std::to_string((i + 2) % 4) + ";";
    }
    // BEGIN and COMMIT wrap all four inserts in one exec call.
    exec(sql + "COMMIT;");
    return ids;
  }
  // Waits until every shown face has its picture, then lays the screen out.
  void facesArrived(const std::shared_ptr<FollowListScene>& s) {
    // Faces with no user or no thumb never hold the wait up. Only a face whose thumb URL is not
    // yet in the image cache does.
    waitFor([&] {
      for (auto& face : driver->findAllOfType<UIUserFaceView>()) {
        auto user = face->userData();
        if (user && user->thumb &&
            !platform::ImageLoader::shared()->cachedImageForURL(*user->thumb))
          return false;
      }
      return true;
    });
    // The extra 0.3 seconds lets work queued after the last image is handled before layout is
    // forced, so the rendered picture sees the final frames.
    platform::RunLoop::main().runFor(0.3);
    app->window->layoutIfNeeded();
  }
  ::testing::AssertionResult picture(const std::string& name, bool golden) {
    // With golden false, the result is success whatever the pixels are. The picture is still
    // rendered and, when TAVRI_SHOTS is set, written as name.png in that folder.
    auto image = platform::Renderer::renderScreen(*app->window);
    if (!image) return ::testing::AssertionFailure() << "no picture";
    if (const char* dir = std::getenv("TAVRI_SHOTS"))
      platform::Renderer::writeScreenPNG(*app->window, std::string(dir) + "/" + name + ".png");
    return golden ? testing_support::MatchesGolden(*image, name) : ::testing::AssertionSuccess();
  }
};

TEST_F(FollowRender, ListsInEnglishAndJapanese) {
  auto aoi = seeded("Aoi"), ren = seeded("Ren"), mika = seeded("Mika"), sora = seeded("Sora");
  auto others = neighbours();
  // Following six; followed by four, of whom Ren and Yui are followed back.
  follow(me(), {aoi, ren, mika, others[0], others[2], others[3]});
  followedBy({ren, sora, others[1], others[2]});
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "ja" : "en");
    const std::string lang = ja ? "ja" : "en";
    language(ja);
    auto list = openFollow();
    ASSERT_TRUE(list);
    facesArrived(list);
    // One row per followed user, six in all.
    EXPECT_EQ(list->tableView()->numberOfRowsInSection(0), 6);
    EXPECT_EQ(list->navigationItem()->title(),
              std::optional<std::string>(follow_test::L("FollowCount")));
    EXPECT_TRUE(picture("follow_list_" + lang, true));
    nav->popViewController(false);

    auto followers = openFollower();
    ASSERT_TRUE(followers);
    facesArrived(followers);
    std::vector<bool> selected;
    // Rows follow the order given to followedBy: Ren, Sora, the Kenta neighbour and the Yui
    // neighbour. Only Ren and Yui are followed back, which gives true, false, false, true.
    for (int row = 0; row < 4; ++row)
      selected.push_back(button(cell(followers, 0, row))->isSelected());
    EXPECT_EQ(selected, (std::vector<bool>{true, false, false, true}));
    EXPECT_TRUE(picture("follower_list_" + lang, false));
    // Sora followed back: busy while the request runs, then "Following".
    auto sora = button(cell(followers, 0, 1));
    // The picture is taken straight after the tap, before the request answers, so it captures the
    // busy state.
    ASSERT_TRUE(tapView(sora));
    EXPECT_TRUE(picture("follower_busy_" + lang, false));
    waitFor([&] { return !sora->isBusy(); });
    app->window->layoutIfNeeded();
    EXPECT_TRUE(sora->isSelected());
    EXPECT_TRUE(picture("follower_followed_" + lang, false));
    // Unfollowed again for the next language.
    ASSERT_TRUE(tapView(sora));
    waitFor([&] { return !sora->isBusy(); });
    EXPECT_FALSE(sora->isSelected());
    // Popping back to the root lets the next open start from the same screen.
    nav->popViewController(false);
  }
}

TEST_F(FollowRender, EmptyListsInEnglishAndJapanese) {
  for (bool ja : {false, true}) {
    SCOPED_TRACE(ja ? "ja" : "en");
    const std::string lang = ja ? "ja" : "en";
    language(ja);
    // Grey and busy until the first page answers.
    auto loading = std::dynamic_pointer_cast<SceneFollow>(
        platform::Storyboard::named(MainStoryboard::kName)
            ->instantiateViewControllerWithIdentifier("FollowScene"));
    // The cast yields null if the identifier instantiates a controller of another type.
    ASSERT_TRUE(loading);
    nav->pushViewController(loading, false);
    app->window->layoutIfNeeded();
    // The indicator is checked and pictured before settle, while the first page has not answered
    // yet.
    EXPECT_FALSE(loading->indicator()->isHidden());
    EXPECT_TRUE(picture("follow_loading_" + lang, false));
    settle(loading);
    EXPECT_TRUE(loading->indicator()->isHidden());
    nav->popViewController(false);

    auto list = openFollow();
    ASSERT_TRUE(list);
    app->window->layoutIfNeeded();
    // Only the English empty list is compared with a golden image.
    EXPECT_TRUE(picture("follow_empty_" + lang, !ja));
    std::string error;
    // Row 0 of the empty list opens the invitation, which Cancel then closes before the screen is
    // popped.
    ASSERT_TRUE(driver->selectRow(list->tableView(), 0, 0, &error)) << error;
    EXPECT_TRUE(picture("follow_empty_invite_" + lang, false));
    ASSERT_TRUE(driver->press("Cancel", &error)) << error;
    nav->popViewController(false);

    auto followers = openFollower();
    ASSERT_TRUE(followers);
    app->window->layoutIfNeeded();
    EXPECT_TRUE(picture("follower_empty_" + lang, false));
    nav->popViewController(false);
  }
}

}  // namespace
