// The image views on the fake transport: cache hits, loads that must never land on a reused
// view, the face placeholder and its tap, and the circle and height layout.
#include <cairo.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Interface/Scene/SceneProfile.h"
#include "Interface/View/UICustomImageView.h"
#include "Interface/View/UIImageAsyncLoader.h"
#include "Interface/View/UIImageViewAsync.h"
#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/services/analytics.h"
#include "Platform/services/backend_file.h"
#include "Platform/services/image_loader.h"
#include "Platform/services/service_log.h"
#include "Platform/ui/application.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/window.h"
#include "Services/AppDelegate.h"
#include "Services/UIGrayActivityIndicator.h"
#include "support/app_env.h"

using platform::FakeReply;
using platform::Image;
using testing_support::AppEnv;

namespace {

// Encodes a solid w×h picture as the PNG body of a reply, so a test can check the decoded
// pixelWidth against w.
FakeReply PngReply(int w, int h) {
  FakeReply r;
  r.body = Image::withColor(platform::Color::blue(), {double(w), double(h)})->pngData();
  return r;
}

// Builds a picture in memory with no transport involved; tests use it to seed the cache or to set
// an image directly.
std::shared_ptr<Image> Pic(double w, double h) {
  return Image::withColor(platform::Color::green(), {w, h});
}

// Each test starts with a fresh fake transport and an empty shared loader. A cache left by an
// earlier test could otherwise satisfy a URL without a request, and the request counts checked
// below would be wrong.
class ImageViewsTest : public ::testing::Test {
 protected:
  ImageViewsTest() : transport(platform::FakeTransport::Install()) {
    platform::ImageLoader::resetShared();
  }
  ~ImageViewsTest() override {
    // Undoes everything a test may have set: the shared cache, the BackendFile provider from the
    // async view test, and the transport. Later tests then start clean.
    platform::ImageLoader::resetShared();
    platform::BackendFile::setProvider(nullptr);
    platform::SetTransport(nullptr);
  }
  std::shared_ptr<platform::ImageLoader> loader() { return platform::ImageLoader::shared(); }
  // Answers the oldest pending request and lets the answer arrive.
  void answer(FakeReply reply) {
    // Fails if no request is pending to answer. Being an ASSERT inside a void helper, it only
    // returns from the helper, and the test carries on.
    ASSERT_TRUE(transport->respond(std::move(reply)));
    // The reply is delivered through the run loop, so the loop must turn before the view can see
    // the picture.
    env.runFor(0.05);
  }

  AppEnv env;
  std::shared_ptr<platform::FakeTransport> transport;
};

TEST_F(ImageViewsTest, CustomImageViewCircleAndHeightFromItsPicture) {
  // A surface 0 pixels wide and 10 high gives the "picture without width" case. There the height
  // from the picture must come out as 0, not a division by zero.
  cairo_surface_t* zeroWide = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 10);
  const struct {
    const char* name;
    bool circle, resize;
    std::shared_ptr<Image> image;
    double radius, height;
  } cases[] = {
      {"circle", true, false, Pic(10, 10), 30, 80},
      {"height from a 2:1 picture", false, true, Pic(200, 100), 0, 30},
      {"no picture", false, true, nullptr, 0, 0},
      {"picture without width", false, true, Image::fromSurface(zeroWide, 1), 0, 0},
      {"both", true, true, Pic(60, 120), 30, 120},
  };
  // Every view is 60 wide and 80 high. Circle gives a radius of half the width, 30. With resize
  // on, height = 60 × picture height / picture width: 200×100 gives 30, and 60×120 gives 120. With
  // no picture or a zero-wide one, the height is 0. Without resize, the height stays 80.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto v = std::make_shared<UICustomImageView>(platform::Rect(5, 5, 60, 80));
    v->setCornerCircle(c.circle);
    v->setResizeFromImage(c.resize);
    v->setImage(c.image);
    // Setting the options and the image changes nothing until doLayout runs.
    EXPECT_EQ(v->frame().height(), 80) << "a view made in code waits for doLayout";
    v->doLayout();
    EXPECT_EQ(v->layer().cornerRadius, c.radius);
    EXPECT_EQ(v->clipsToBounds(), c.circle);
    EXPECT_EQ(v->frame(), platform::Rect(5, 5, 60, c.height));
  }

  // Woken from a nib, the view follows every new picture.
  auto nib = std::make_shared<UICustomImageView>(platform::Rect(0, 0, 100, 10));
  // Nib attributes are read on wake. The string "NO" turns the circle off, as the last check
  // shows.
  nib->addNibAttribute("resizeFromImage", true);
  nib->addNibAttribute("cornerCircle", "NO");
  platform::WakeFromNib(nib);
  // Woken with resize on and no picture yet, the height collapses to 0.
  EXPECT_EQ(nib->frame().height(), 0);
  nib->setImage(Pic(50, 100));
  // Width 100 and a 50×100 picture give 100 × 100 / 50 = 200. This happens at once on setImage,
  // with no doLayout.
  EXPECT_EQ(nib->frame().height(), 200);
  nib->setImage(nullptr);
  EXPECT_EQ(nib->frame().height(), 0);
  EXPECT_FALSE(nib->cornerCircle());
}

TEST_F(ImageViewsTest, URLImageViewShowsCachedPicturesAtOnceAndFadesLoadedOnesIn) {
  auto view = std::make_shared<URLImageView>(platform::Rect(0, 0, 80, 80));
  // The spinner is on by default, so the first load makes one.
  EXPECT_TRUE(view->showActivityIndicator());
  view->setImageURLString("https://img.example/p1.jpg");
  ASSERT_TRUE(view->activityView());
  EXPECT_TRUE(view->activityView()->isAnimating());
  // Centred in the 80×80 bounds.
  EXPECT_EQ(view->activityView()->center(), platform::Point(40, 40));
  answer(PngReply(8, 8));
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixelWidth(), 8);
  EXPECT_FALSE(view->activityView()->isAnimating());
  ASSERT_TRUE(view->lastTransition());
  // Only a picture that arrived over the transport fades in, over 0.1 s.
  EXPECT_EQ(view->lastTransition()->type, "kCATransitionFade");
  EXPECT_DOUBLE_EQ(view->lastTransition()->duration, 0.1);

  // Another view of the same picture: shown inside the call, no spinner, no request.
  auto other = std::make_shared<URLImageView>(platform::Rect(0, 0, 80, 80));
  other->setImageURLString("https://img.example/p1.jpg");
  // The cached picture is the very same object, and the request count stays at the one from the
  // first view.
  EXPECT_EQ(other->image(), view->image());
  EXPECT_FALSE(other->activityView());
  EXPECT_EQ(transport->requests().size(), 1u);

  // A failed load leaves nothing spinning.
  auto failing = std::make_shared<URLImageView>(platform::Rect(0, 0, 80, 80));
  failing->setImageURLString("https://img.example/broken.jpg");
  // A body that is not a picture leaves the image empty but still stops the spinner.
  answer(FakeReply::Text(200, "garbage", "image/jpeg"));
  EXPECT_FALSE(failing->image());
  EXPECT_FALSE(failing->activityView()->isAnimating());

  // A changed style drops the spinner; the next load makes one in that style.
  failing->setActivityIndicatorStyle(0);
  EXPECT_FALSE(failing->activityView());
  failing->setImageURLString("https://img.example/again.jpg");
  EXPECT_EQ(failing->activityView()->style(), platform::ActivityIndicatorView::Style::WhiteLarge);
}

TEST_F(ImageViewsTest, AReusedViewNeverShowsThePictureItWasLoadingBefore) {
  // Row reused for a picture that is loading, then for one in the cache.
  loader()->cache().setImage("https://img.example/cached.jpg", Pic(3, 3));
  auto view = std::make_shared<URLImageView>(platform::Rect(0, 0, 80, 80));
  view->setImageURLString("https://img.example/old.jpg");
  view->setImageURLString("https://img.example/cached.jpg");
  // old.jpg was requested and then cancelled. cached.jpg is served from the cache, so nothing is
  // pending.
  EXPECT_EQ(transport->pendingCount(), 0u) << "the earlier load is cancelled";
  // Turning the loop shows that no late old.jpg answer replaces the cached 3-pixel picture.
  env.runFor(0.1);
  EXPECT_EQ(view->image()->pixelWidth(), 3);

  // Row reused for another picture to load: only the second lands.
  view->setImageURLString("https://img.example/a.jpg");
  view->setImageURLString("https://img.example/b.jpg");
  // a.jpg was cancelled when b.jpg was set, so the one reply can only be b's.
  ASSERT_EQ(transport->pendingCount(), 1u);
  EXPECT_EQ(transport->pendingRequests()[0].url, "https://img.example/b.jpg");
  answer(PngReply(5, 5));
  EXPECT_EQ(view->image()->pixelWidth(), 5);

  // A view that goes away cancels its load.
  view->setImageURLString("https://img.example/c.jpg");
  // Dropping the last reference to the view cancels its pending load.
  view.reset();
  EXPECT_EQ(transport->pendingCount(), 0u);
  // Turning the loop shows that no callback reaches the destroyed view.
  env.runFor(0.1);
}

TEST_F(ImageViewsTest, FaceViewPlaceholderSameFaceAndNoFace) {
  auto face = std::make_shared<UIUserFaceView>(platform::Rect(0, 0, 40, 40));
  auto user = std::make_shared<UserData>();
  user->user_id = "u1";
  user->thumb = "https://img.example/u1.png";
  face->setUserData(user);
  EXPECT_TRUE(face->isUserInteractionEnabled());
  // Only the path part of the thumb URL is kept here.
  EXPECT_EQ(face->stringLargeImageURL(), "/u1.png");
  ASSERT_EQ(transport->pendingCount(), 1u);
  ASSERT_TRUE(face->image());
  // The placeholder is shown while the face loads.
  EXPECT_EQ(face->image()->name(), "no_face_image.png") << "until the face arrives";
  answer(PngReply(6, 6));
  ASSERT_TRUE(face->image());
  EXPECT_EQ(face->image()->pixelWidth(), 6);

  // The same face again: no request, no flash of the placeholder.
  const auto shown = face->image();
  // The fade count is noted, to show that setting the same user again neither fades nor shows the
  // placeholder.
  const int fades = face->transitionCount();
  face->setUserData(user);
  EXPECT_EQ(face->image(), shown);
  EXPECT_EQ(face->transitionCount(), fades);
  EXPECT_EQ(transport->requests().size(), 1u);

  // A reused row given a user without a face, while the previous face still loads.
  auto other = std::make_shared<UserData>(*user);
  other->user_id = "u2";
  other->thumb = "https://img.example/u2.png";
  face->setUserData(other);
  ASSERT_EQ(transport->pendingCount(), 1u);
  auto noFace = std::make_shared<UserData>();
  noFace->user_id = "u3";
  // A user without a thumb cancels the u2 load, clears the remembered path and shows the
  // placeholder.
  face->setUserData(noFace);
  EXPECT_EQ(transport->pendingCount(), 0u) << "the earlier face's load stops";
  EXPECT_FALSE(face->stringLargeImageURL());
  EXPECT_EQ(face->image()->name(), "no_face_image.png");
  // Even after the loop turns, no u2 reply replaces the placeholder.
  env.runFor(0.1);
  EXPECT_EQ(face->image()->name(), "no_face_image.png");

  // Back to the first user: the remembered path was cleared, so the face is shown again.
  face->setUserData(user);
  // The first face is still in the shared cache, so the same image object comes back with no new
  // request.
  EXPECT_EQ(face->image(), shown) << "from the cache";
}

TEST_F(ImageViewsTest, TappingAFaceOpensThatUsersPageOnlyWithAnId) {
  // The tap's analytics event is looked for in the ServiceLog below; a tracker is made first.
  platform::Analytics::Instance()->trackerWithTrackingId("UA-test");
  auto app = platform::Application::shared();
  // The profile page is pushed onto the navigation controller reached through the application
  // delegate's window, so that chain is built here.
  auto delegate = std::make_shared<AppDelegate>();
  app->setDelegate(delegate);
  delegate->window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 568));
  auto nav = platform::NavigationController::withRoot(std::make_shared<platform::ViewController>());
  delegate->window->setRootViewController(nav);

  auto face = std::make_shared<UIUserFaceView>(platform::Rect(0, 0, 40, 40));
  const platform::Touches tap{platform::Touch{}};
  // A tap with no id at all, and one with an empty id, both push nothing.
  face->touchesEnded(tap);
  face->setUserID("");
  face->touchesEnded(tap);
  EXPECT_EQ(nav->viewControllers().size(), 1u) << "no id, no page";

  auto user = std::make_shared<UserData>();
  user->user_id = "u9";  // and no face URL
  // A user with an id but no thumb gets no request and shows the placeholder, yet the tap still
  // works.
  face->setUserData(user);
  EXPECT_EQ(transport->requests().size(), 0u);
  ASSERT_TRUE(face->image());
  EXPECT_EQ(face->image()->name(), "no_face_image.png");
  face->touchesEnded(tap);
  auto profile = std::dynamic_pointer_cast<SceneProfile>(nav->topViewController());
  ASSERT_TRUE(profile);
  EXPECT_EQ(profile->userID(), "u9");
  bool sent = false;
  // At least one sendEvent call must name both UserFace and the user's id.
  for (const auto& c : platform::ServiceLog::Instance()->calls("analytics"))
    sent |= c.call == "sendEvent" && c.args.find("UserFace") != std::string::npos &&
            c.args.find("u9") != std::string::npos;
  EXPECT_TRUE(sent);
  // The shared application would otherwise keep this delegate for later tests.
  app->setDelegate(nullptr);
}

// ---- the loader of one picture and its view

struct RecordingDelegate : UIImageAsyncLoaderDelegate {
  // Counts each callback and keeps the last delivered picture, so a test can tell a repeat from a
  // fresh delivery.
  int done = 0, failed = 0;
  std::shared_ptr<Image> last;
  bool doneDownLoad(std::shared_ptr<Image> image) override {
    ++done;
    last = std::move(image);
    return true;
  }
  bool failedDownLoad() override {
    ++failed;
    return true;
  }
};

TEST_F(ImageViewsTest, AsyncLoaderDeliversOnceAndStartsAfreshWhenUsedAgain) {
  auto loader = std::make_shared<UIImageAsyncLoader>();
  auto first = std::make_shared<RecordingDelegate>();
  auto fallback = Pic(1, 1);
  loader->loadImage("https://img.example/a.png", fallback, first);
  // The fallback is shown until the load answers.
  EXPECT_EQ(loader->image(), fallback);
  answer(PngReply(4, 2));
  EXPECT_EQ(first->done, 1);
  ASSERT_TRUE(first->last);
  EXPECT_TRUE(loader->isDataLoaded());

  // A late delegate gets the picture at once.
  auto late = std::make_shared<RecordingDelegate>();
  // A delegate added after delivery is told at once, with the same picture object.
  loader->addDelegate(late);
  EXPECT_EQ(late->done, 1);
  EXPECT_EQ(late->last, first->last);

  // Used again: the new delegate waits for the new picture, not the old one.
  auto second = std::make_shared<RecordingDelegate>();
  // Calling loadImage again resets the loaded state, so the new delegate waits for b.png.
  loader->loadImage("https://img.example/b.png", fallback, second);
  EXPECT_EQ(second->done, 0);
  answer(PngReply(2, 2));
  EXPECT_EQ(second->done, 1);
  EXPECT_EQ(second->last->pixelWidth(), 2);

  const struct {
    const char* name;
    std::string url;
    std::optional<FakeReply> reply;
    int done, failed;
  } cases[] = {
      {"not http", "httpx://img.example/a.png", std::nullopt, 0, 1},
      {"file", "file:///etc/passwd", std::nullopt, 0, 1},
      {"404", "https://img.example/404.png", FakeReply::Text(404, "", "text/plain"), 0, 1},
      {"not a picture", "https://img.example/x.png", FakeReply::Text(200, "x", "image/png"), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = std::make_shared<RecordingDelegate>();
    loader->loadImage(c.url, fallback, d);
    // Only the cases that reach the network get an answer. The loop turn after it lets the
    // immediate failures arrive too.
    if (c.reply) answer(*c.reply);
    env.runFor(0.05);
    EXPECT_EQ(d->done, c.done);
    EXPECT_EQ(d->failed, c.failed);
    if (c.done) {
      EXPECT_EQ(d->last, nullptr) << "no image, never an abort";
    }
    // Whatever the case, no request is left pending.
    EXPECT_EQ(transport->pendingCount(), 0u);
  }
}

TEST_F(ImageViewsTest, AsyncImageViewLoadsWebPicturesAndStoreFilesAndLaysThemOut) {
  auto view = std::make_shared<UIImageViewAsync>(platform::Rect(10, 10, 100, 50));
  // Resize is set before the wake, so the view follows every new picture as in the nib case above.
  view->setResizeFromImage(true);
  platform::WakeFromNib(view);
  view->loadImage("https://img.example/photo.png");
  ASSERT_TRUE(view->indicator());
  EXPECT_FALSE(view->indicator()->isHidden());
  answer(PngReply(50, 100));
  EXPECT_TRUE(view->indicator()->isHidden());
  // 100 wide and a 50×100 picture give a height of 100 × 100 / 50 = 200.
  EXPECT_EQ(view->frame(), platform::Rect(10, 10, 100, 200));

  view->loadImage(std::nullopt);
  // No source collapses the size to 0×0 and keeps the origin.
  EXPECT_EQ(view->frame(), platform::Rect(10, 10, 0, 0));

  // Names that are not web URLs are read through this provider. Only face.png returns data; any
  // other name returns nothing.
  platform::BackendFile::setProvider([](const std::string& name) {
    std::optional<platform::BackendFile::Data> data;
    if (name == "face.png") data = Image::withColor(platform::Color::red(), {20, 10})->pngData();
    return data;
  });
  view->loadImage("face.png");
  env.runFor(0.05);
  ASSERT_TRUE(view->image());
  EXPECT_EQ(view->image()->pixelWidth(), 20);
  // Width 100 and a 20×10 picture give 100 × 10 / 20 = 50.
  EXPECT_EQ(view->frame(), platform::Rect(10, 10, 100, 50));
  view->loadImage("missing.png");
  env.runFor(0.05);
  EXPECT_FALSE(view->image());

  // A view that goes away while loading hears nothing more.
  view->loadImage("https://img.example/late.png");
  // Dropping the view cancels late.png, and the loop turn shows that nothing reaches it
  // afterwards.
  view.reset();
  EXPECT_EQ(transport->pendingCount(), 0u);
  env.runFor(0.1);
}

}  // namespace
