// The account screens' base: the face uploads and their failures, removing the face, the keyboard
// offset, the four-line limit of the profile texts, the lengths the texts take and the names
// refused as blank.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "Interface/Scene/SceneAccountSub.h"
#include "Interface/Scene/SceneFirstAccount.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/settings.h"
#include "Platform/foundation/url_connection.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/storyboard.h"
#include "Platform/ui/text_input.h"
#include "Services/MyS3File.h"
#include "Services/NETBase.h"
#include "Services/UIGrayActivityIndicator.h"
#include "screens_fixture.h"
#include "support/api_env.h"
#include "support/app_env.h"
#include "support/object_store_server.h"

using testing_support::AppEnv;

namespace {

const testing_support::ObjectStoreServer::Keys kKeys{"AKIDTESTTESTTEST0000",
                                                     "abcdEFGH/ijkl+MNOP0123456789abcdefghijkl",
                                                     "ap-northeast-1", "media.example.test"};

// A bare account screen with a face, a scroll view and the three text controls.
struct Form {
  explicit Form(const std::string& secret = kKeys.secretKey) {
    savedConfig = platform::GetURLLoadingConfig();
    dir =
        std::filesystem::temp_directory_path() / ("account_sub_test_" + std::to_string(::getpid()));
    store = std::make_unique<testing_support::ObjectStoreServer>(dir.string(), kKeys);
    store->install();
    platform::Settings::setCurrent(*platform::Settings::fromJSONText(
        R"({"storage": {"access_key": ")" + kKeys.accessKey + R"(", "secret_key": ")" + secret +
        R"(", "region": ")" + kKeys.region + R"(", "bucket": ")" + kKeys.bucket +
        R"(", "endpoint": ")" + store->endpoint() + R"("}})"));
    MyS3File::resetClient();
    screen = std::make_shared<SceneAccountSub>();
    auto root = screen->view();
    scroll = std::make_shared<platform::ScrollView>(root->bounds());
    root->addSubview(scroll);
    face = std::make_shared<URLImageView>(platform::Rect(100, 10, 96, 96));
    scroll->addSubview(face);
    name = std::make_shared<platform::TextField>(platform::Rect(0, 20, 280, 36));
    profile = std::make_shared<platform::TextView>(platform::Rect(0, 20, 280, 80));
    area = std::make_shared<platform::TextView>(platform::Rect(0, 20, 280, 60));
    nameBox = box(60, name);
    profileBox = box(200, profile);
    areaBox = box(300, area);
    screen->InitializeSub(face, scroll);
    screen->SetTextView(name, profile, area);
  }
  ~Form() {
    platform::AlertView::resetRegistry();
    MyS3File::resetClient();
    platform::Settings::resetCurrent();
    store.reset();
    platform::SetURLLoadingConfig(savedConfig);
    std::filesystem::remove_all(dir);
  }
  // What reached the store: "thumb" or "image" per PUT, with its status.
  std::vector<std::string> puts() const {
    std::vector<std::string> out;
    for (const auto& p : store->puts())
      out.push_back(std::string(p.rawPath.find("thumb") != std::string::npos ? "thumb" : "image") +
                    " " + std::to_string(p.status));
    return out;
  }
  std::shared_ptr<platform::View> box(double y, const std::shared_ptr<platform::View>& control) {
    auto b = std::make_shared<platform::View>(platform::Rect(16, y, 288, 100));
    b->addSubview(control);
    scroll->addSubview(b);
    return b;
  }
  void pick() {
    auto photo = platform::Image::withColor(platform::Color::rgb255(30, 60, 90), {240, 320});
    QenImagePickerController picker;
    screen->imagePickerController(picker, {{"data", photo->jpegData(0.9)}});
  }

  AppEnv env;
  platform::URLLoadingConfig savedConfig;
  std::filesystem::path dir;
  std::unique_ptr<testing_support::ObjectStoreServer> store;
  std::shared_ptr<SceneAccountSub> screen;
  std::shared_ptr<platform::ScrollView> scroll;
  std::shared_ptr<URLImageView> face;
  std::shared_ptr<platform::TextField> name;
  std::shared_ptr<platform::TextView> profile;
  std::shared_ptr<platform::TextView> area;
  std::shared_ptr<platform::View> nameBox, profileBox, areaBox;
};

}  // namespace

TEST(AccountSub, SavingWithoutAPickedFaceUploadsNothingAndKeepsTheURLs) {
  Form f;
  f.screen->imageURL = "http://media.test/icon/old.jpg";
  f.screen->thumbURL = "http://media.test/icon/old.jpg:thumb";
  EXPECT_TRUE(f.screen->postImages());
  EXPECT_TRUE(f.puts().empty());
  EXPECT_EQ(f.screen->imageURL, "http://media.test/icon/old.jpg");
  EXPECT_EQ(f.screen->thumbURL, "http://media.test/icon/old.jpg:thumb");
  EXPECT_FALSE(f.screen->nameUUIDFile.empty());  // a new stem on every call
}

TEST(AccountSub, PickedFaceIsPreparedAndUploadedThumbnailFirst) {
  Form f;
  f.pick();
  ASSERT_TRUE(f.screen->image && f.screen->thumb);
  EXPECT_EQ(f.screen->image->size().width, 128);
  EXPECT_EQ(f.screen->thumb->size().width, 64);
  EXPECT_EQ(f.face->image(), f.screen->image);
  ASSERT_TRUE(f.screen->postImages());
  EXPECT_EQ(f.puts(), (std::vector<std::string>{"thumb 200", "image 200"}));
  const std::string stem = f.screen->nameUUIDFile;
  EXPECT_EQ(f.screen->thumbURL, "http://media.example.test/icon/" + stem + ".jpg:thumb");
  EXPECT_EQ(f.screen->imageURL, "http://media.example.test/icon/" + stem + ".jpg");
  auto stored = f.store->object("icon/" + stem + ".jpg:thumb");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->contentType, "image/jpeg");
}

// A refused thumbnail skips the image and leaves both URLs as they were.
TEST(AccountSub, RefusedThumbnailSkipsTheImage) {
  Form f("wrong-secret");
  f.screen->imageURL = "http://media.example.test/icon/old.jpg";
  f.pick();
  EXPECT_FALSE(f.screen->postImages());
  ASSERT_EQ(f.puts().size(), 1u);
  EXPECT_EQ(f.puts()[0].substr(0, 5), "thumb");
  EXPECT_FALSE(f.screen->thumbURL);
  EXPECT_EQ(f.screen->imageURL, "http://media.example.test/icon/old.jpg");
}

TEST(AccountSub, RemovingTheFaceClearsTheThumbnailToo) {
  Form f;
  f.screen->imageURL = "http://media.test/icon/old.jpg";
  f.screen->thumbURL = "http://media.test/icon/old.jpg:thumb";
  f.pick();
  f.screen->onFaceChange();
  auto sheet = platform::ActionSheet::topSheet();
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->numberOfButtons(), 3);
  EXPECT_EQ(sheet->cancelButtonIndex(), 2);
  ASSERT_TRUE(sheet->press(0));
  EXPECT_FALSE(f.screen->image);
  EXPECT_FALSE(f.screen->thumb);
  EXPECT_FALSE(f.screen->imageURL);
  EXPECT_FALSE(f.screen->thumbURL);
  EXPECT_TRUE(f.screen->postImages());
  EXPECT_TRUE(f.puts().empty());
  platform::ActionSheet::resetRegistry();
}

TEST(AccountSub, EditedControlMovesUpToEightyPointsBelowTheVisibleTop) {
  Form f;
  struct Case {
    std::shared_ptr<platform::View> box;
    double contentOffset;
    double expected;
  };
  const Case cases[] = {
      {f.nameBox, 0, 0}, {f.profileBox, 0, 120}, {f.areaBox, 100, 120}, {f.areaBox, 250, 0}};
  for (const Case& c : cases) {
    f.scroll->setContentSize({320, 2000});
    f.scroll->setContentOffset({0, c.contentOffset});
    auto control = c.box->subviews().back();
    ASSERT_TRUE(control->becomeFirstResponder());
    EXPECT_EQ(f.screen->keyboardOffset, c.expected) << c.box->frame().y();
    EXPECT_EQ(f.scroll->frame().y(), -c.expected);
    f.screen->touchesOtherView();
    EXPECT_EQ(f.screen->keyboardOffset, 0);
    EXPECT_EQ(f.scroll->frame().y(), 0);
  }
}

TEST(AccountSub, ProfileTextsHoldAtMostFourLines) {
  struct Case {
    std::string text;
    platform::TextRange range;
    std::string replacement;
    bool allowed;
  };
  const Case cases[] = {
      {"a\nb\nc", {5, 0}, "\n", true},                 // the fourth line
      {"a\nb\nc\nd", {7, 0}, "\n", false},             // a fifth
      {"a\nb\nc\nd", {0, 7}, "", true},                // emptied
      {"", {0, 0}, "1\n2\n3\n4\n5", false},            // pasted
      {"あ\nい\nう", {1, 1}, "", true},                // UTF-16 ranges
      {"😀\n\n\n", {2, 1}, "x", true},                  // a surrogate pair counts two units
      {"a\r\nb\n", {5, 0}, "\n", false},               // CR and LF both count
      {"x\n\n\n\n\n", {1, 1}, "", false},              // too many from the service: still too many
      {"x\n\n\n\n\n", {1, 2}, "", true},               // edited down to three
      {"a\u2028b\u0085c\f", {6, 0}, "\u2029", false},  // the other newline characters count too
      {"a\u2028b\u0085c", {1, 1}, "\n", true},         // one replaced by another
  };
  Form f;
  for (const Case& c : cases) {
    const std::string next = SceneAccountSub::ReplacedText(c.text, c.range, c.replacement);
    EXPECT_EQ(SceneAccountSub::AllowedLines(next), c.allowed) << c.text << " -> " << next;
    // The text view's question answers the same.
    f.profile->setText(c.text);
    EXPECT_EQ(f.screen->shouldChangeTextInRange(*f.profile, c.range, c.replacement), c.allowed)
        << c.text << " -> " << next;
  }
  EXPECT_EQ(SceneAccountSub::ReplacedText("😀ab", {2, 1}, "X"), "😀Xb");

  // through the text view: a fourth newline typed is refused
  f.profile->setText("a\nb\nc\nd");
  f.profile->becomeFirstResponder();
  f.profile->insertText("\n");
  EXPECT_EQ(f.profile->text(), "a\nb\nc\nd");
}

TEST(AccountSub, TextsTakeNoMoreThanTheServiceKeepsCutBetweenCharacters) {
  const std::string a63(63, 'a'), a64(64, 'a'), a70(70, 'a');
  const std::string thumb = "\U0001F44D\U0001F3FD";                         // two code points
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // five
  struct Case {
    std::string text;
    platform::TextRange range;
    std::string replacement;
    std::size_t most;
    bool fourLines;
    std::optional<std::string> fitting;
  };
  const Case cases[] = {
      {"", {0, 0}, a70, 64, false, a64},                               // a long paste is cut
      {a63, {63, 0}, "b", 64, false, "b"},                             // typing up to the limit
      {a64, {64, 0}, "b", 64, false, std::nullopt},                    // and no further
      {std::string(62, 'a'), {62, 0}, thumb + "b", 64, false, thumb},  // cut after the emoji
      {a63, {63, 0}, thumb, 64, false, std::nullopt},                  // never inside it
      {std::string(60, 'a'), {60, 0}, family, 64, false, std::nullopt},
      {a63, {63, 0}, "e\u0301", 64, false, std::nullopt},  // nor inside an accented letter
      {a64, {10, 1}, "", 64, false, ""},                   // deleting
      {a70, {0, 1}, "", 64, false, ""},                    // a text already too long
      {a70, {0, 1}, "b", 64, false, "b"},                  //   grows no longer
      {a70, {0, 1}, "bc", 64, false, "b"},
      {"", {0, 0}, "1\n2\n3\n4\n5", 500, true, "1\n2\n3\n4"},  // four lines at most
      {"a\nb\nc\nd", {7, 0}, "\n", 500, true, std::nullopt},
      {"x\n\n\n\n\n", {1, 1}, "", 500, true, std::nullopt},  // from the service: still too many
      {"x\n\n\n\n\n", {1, 2}, "", 500, true, ""},
      {"\u3042", {1, 0}, std::string(20000, 'p'), 500, true, std::string(499, 'p')},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        SceneAccountSub::FittingReplacement(c.text, c.range, c.replacement, c.most, c.fourLines),
        c.fitting)
        << c.text.size() << " bytes + " << c.replacement.substr(0, 40);
  }

  // Through the form: a paste into each text goes in cut to its limit, the caret after it; typing
  // beyond the limit goes nowhere.
  Form f;
  const std::string pasted = std::string(20000, 'p');
  f.name->pasteText(pasted);
  EXPECT_EQ(f.name->text(), std::string(64, 'p'));
  EXPECT_EQ(f.name->selectedRange().location, 64u);
  EXPECT_EQ(f.name->insertText("q"), 0u);
  EXPECT_EQ(f.name->text(), std::string(64, 'p'));
  f.profile->setText("ab");
  f.profile->setSelectedRange({1, 0});
  f.profile->pasteText(pasted);
  EXPECT_EQ(f.profile->text(), "a" + std::string(498, 'p') + "b");
  EXPECT_EQ(f.profile->selectedRange().location, 499u);
  f.area->pasteText(pasted);
  EXPECT_EQ(f.area->text(), std::string(200, 'p'));
}

TEST(AccountSub, ANameMustShowSomething) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {" ", true},
      {" \t ", true},
      {"\u3000\u3000", true},        // ideographic spaces
      {"\u00A0\u200B\uFEFF", true},  // no-break space, zero-width space, byte order mark
      {"\u3164", true},              // a filler drawn as nothing
      {"a", false},
      {" Taro ", false},
      {"\u592A\u90CE", false},
      {"\U0001F600", false},
      {"\u3002", false},
  };
  for (const auto& [name, blank] : cases)
    EXPECT_EQ(SceneAccountSub::IsBlankName(name), blank) << name;
}

// The account is created but the login after it fails: the screen stays, its overlay stopped,
// and the own record already holds the new account.
TEST(FirstAccount, CreationWhoseLoginFailsStaysWithTheAccountStored) {
  testing_support::ApiEnv env;
  env.route("POST", "/users.json",
            testing_support::ApiEnv::Json(
                200, R"({"success": true, "data": {"id": "acc-1", "session_token": "tok-1"}})"));
  env.route("POST", "/users/login.json",
            testing_support::ApiEnv::Json(200, R"({"success": false})"));
  auto app = accounts_test::LaunchApp();
  auto nav = platform::Storyboard::named("Main_iPhone")
                 ->instantiateViewControllerWithIdentifier("SceneFirstAccount");
  app->window->setRootViewController(nav);
  auto screen = accounts_test::FindScreen<SceneFirstAccount>(nav);
  ASSERT_TRUE(screen);
  screen->textName.lock()->setText("Taro");
  screen->onAccept();
  env.loop.runFor(1);
  EXPECT_EQ(app->window->rootViewController(), nav);
  EXPECT_TRUE(screen->indicator->isHidden());
  ASSERT_FALSE(env.shown.empty());
  EXPECT_EQ(env.shown.back().message, NETBase::Localized("LoginCanceled"));
  auto saved = env.saved();
  EXPECT_EQ(saved->userData->name, "Taro");
  EXPECT_TRUE(saved->password && saved->password->size() == 44u);
  const auto body =
      nlohmann::json::parse(testing_support::ApiEnv::BodyOf(env.requestsTo("/users.json").at(0)));
  EXPECT_EQ(body["image"], "");
  EXPECT_EQ(body["thumb"], "");
  EXPECT_EQ(body["tag"].size(), 18u);  // category -1: all 18
}
