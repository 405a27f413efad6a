// The image loader and its cache, on the fake transport and a manual clock.
#include "Platform/services/image_loader.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/image.h"
#include "support/manual_loop.h"

using platform::FakeReply;
using platform::Image;
using platform::ImageCache;
using platform::ImageLoader;

namespace {

// Encodes a solid red picture of the given size as PNG bytes, so a decoded reply can be checked
// against a known pixel width.
std::vector<std::uint8_t> Png(int w, int h) {
  return Image::withColor(platform::Color::red(), {double(w), double(h)})->pngData();
}

// A successful reply with a w by h PNG body and an image/png Content-Type; most tests check widths
// against the default 4x3.
FakeReply PngReply(int w = 4, int h = 3) {
  FakeReply r;
  r.body = Png(w, h);
  r.headers.set("Content-Type", "image/png");
  return r;
}

// What one target received: each delivery, null for "no image".
struct Received {
  std::vector<std::shared_ptr<Image>> images;
  // The completion captures this, so a Received must outlive every load it was handed to; a null
  // delivery is stored too, which is how the tests see a refusal.
  ImageLoader::Completion sink() {
    return [this](std::shared_ptr<Image> img) { images.push_back(std::move(img)); };
  }
};

class ImageLoaderTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so the fake transport is installed before the loader
  // member is built; the destructor clears the process transport for the next test.
  ImageLoaderTest() : transport(platform::FakeTransport::Install()) {}
  ~ImageLoaderTest() override { platform::SetTransport(nullptr); }

  testing_support::ManualLoop loop;
  std::shared_ptr<platform::FakeTransport> transport;
  std::shared_ptr<ImageLoader> loader = std::make_shared<ImageLoader>();
  // Only the addresses of a and b are used, as two distinct targets.
  int a = 0, b = 0;  // targets
};

TEST(ImageCacheTest, BoundedInBytesDroppingTheLeastRecentlyUsed) {
  // Each 10x10 picture counts 10*10*4 = 400 bytes, so a bound of 1200 holds exactly three.
  ImageCache cache(3 * 100 * 4);  // room for three 10x10 pictures
  auto pic = [] { return Image::withColor(platform::Color::red(), {10, 10}); };
  cache.setImage("a", pic());
  cache.setImage("b", pic());
  cache.setImage("c", pic());
  EXPECT_EQ(cache.totalBytes(), 1200u);
  ASSERT_TRUE(cache.imageForKey("a"));  // "a" is now the most recent
  // Adding "d" would bring the total to 1600, so one entry must go; reading "a" left "b" as the
  // oldest.
  cache.setImage("d", pic());
  EXPECT_FALSE(cache.contains("b")) << "the least recently used goes first";
  EXPECT_TRUE(cache.contains("a"));
  EXPECT_TRUE(cache.contains("d"));
  EXPECT_EQ(cache.count(), 3u);

  // 40*40*4 = 6400 bytes is more than the whole bound, so the picture is refused rather than
  // emptying the cache to fit it.
  cache.setImage("huge", Image::withColor(platform::Color::red(), {40, 40}));
  EXPECT_FALSE(cache.contains("huge")) << "a picture larger than the bound is not kept";
  EXPECT_EQ(cache.count(), 3u);

  cache.setImage("a", Image::withColor(platform::Color::red(), {5, 5}));
  // "a" shrinks to 5*5*4 = 100 bytes, beside "c" and "d" at 400 each: 900.
  EXPECT_EQ(cache.totalBytes(), 800u + 100u) << "replacing a key recounts its bytes";
  cache.setMaxBytes(400);
  EXPECT_LE(cache.totalBytes(), 400u);
  cache.clear();
  EXPECT_EQ(cache.totalBytes(), 0u);
}

TEST_F(ImageLoaderTest, LoadsOnceCachesAndServesLaterCallsAtOnce) {
  Received first, second;
  loader->loadImage("https://img.example/face.png", &a, first.sink());
  EXPECT_EQ(loader->loadingURLForTarget(&a), "https://img.example/face.png");
  loader->loadImage("https://img.example/face.png", &b, second.sink());
  // Two targets asking for the same URL share one transport request.
  ASSERT_EQ(transport->pendingCount(), 1u) << "one fetch for both targets";
  EXPECT_EQ(transport->pendingRequests()[0].method, "GET");
  EXPECT_TRUE(first.images.empty());
  ASSERT_TRUE(transport->respond(PngReply(4, 3)));
  loop.runFor(0.1);
  ASSERT_EQ(first.images.size(), 1u);
  ASSERT_EQ(second.images.size(), 1u);
  ASSERT_TRUE(first.images[0]);
  EXPECT_EQ(first.images[0]->pixelWidth(), 4);
  EXPECT_EQ(first.images[0], second.images[0]);
  // After delivery the target no longer has a URL loading.
  EXPECT_FALSE(loader->loadingURLForTarget(&a));

  Received third;
  loader->loadImage("https://img.example/face.png", &a, third.sink());
  ASSERT_EQ(third.images.size(), 1u) << "a cached picture comes inside the call";
  EXPECT_EQ(third.images[0], first.images[0]);
  // The third call was answered from the cache, so the transport saw one request and the loader
  // started one fetch in all.
  EXPECT_EQ(transport->requests().size(), 1u);
  EXPECT_EQ(loader->startedFetchCount(), 1u);
}

TEST_F(ImageLoaderTest, CancelledOrReplacedLoadsNeverLand) {
  Received ra, rb;
  loader->loadImage("https://img.example/1.png", &a, ra.sink());
  loader->loadImage("https://img.example/1.png", &b, rb.sink());
  // Cancelling only a's wait keeps the request running, because b still waits on it.
  loader->cancelLoading("https://img.example/1.png", &a);
  EXPECT_EQ(transport->pendingCount(), 1u) << "b still waits";
  // a moves on to another picture (a reused row): the first must never reach it.
  loader->loadImage("https://img.example/2.png", &a, ra.sink());
  ASSERT_EQ(transport->pendingCount(), 2u);
  // respond(0, ...) answers the oldest pending request, 1.png; a has moved to 2.png, so only b
  // gets the 1x1 picture.
  transport->respond(0, PngReply(1, 1));
  loop.runFor(0.1);
  EXPECT_TRUE(ra.images.empty());
  ASSERT_EQ(rb.images.size(), 1u);
  EXPECT_EQ(rb.images[0]->pixelWidth(), 1);
  // The remaining pending request is 2.png, and its 2x2 picture now reaches a.
  transport->respond(0, PngReply(2, 2));
  loop.runFor(0.1);
  ASSERT_EQ(ra.images.size(), 1u);
  EXPECT_EQ(ra.images[0]->pixelWidth(), 2);

  // The last waiter leaving stops the fetch.
  loader->loadImage("https://img.example/3.png", &a, ra.sink());
  // a is the only waiter for 3.png, so cancelling it cancels the transport request; the earlier
  // cancel for 1.png never reached the transport, hence a count of one.
  loader->cancelLoadingForTarget(&a);
  EXPECT_EQ(transport->pendingCount(), 0u);
  EXPECT_EQ(transport->cancelledCount(), 1u);
  EXPECT_EQ(loader->runningFetchCount(), 0u);
}

TEST_F(ImageLoaderTest, OnlyHttpPicturesWithinTheLimitsAreShown) {
  platform::ImageLoaderLimits limits;
  limits.maxBodyBytes = 4096;
  limits.maxPixelDimension = 64;
  loader->setLimits(limits);
  auto bigBody = [] {
    FakeReply r = PngReply(4, 4);
    r.body.resize(5000, 0);  // trailing bytes: still a long body
    return r;
  };
  auto noLength = [&] {
    FakeReply r = bigBody();
    // A Content-Length of -1 and a body sent in 1000-byte chunks mean the 4096-byte limit has to
    // hold while bytes arrive, without help from the header.
    r.headers.set("Content-Length", "-1");
    r.chunkSize = 1000;
    return r;
  };
  auto broken = [] { return FakeReply::Text(200, "<html>not a picture</html>", "text/html"); };
  auto notFound = [] { return FakeReply::Text(404, "gone", "text/plain"); };
  struct Case {
    const char* name;
    std::string url;
    std::optional<FakeReply> reply;  // none: no request may go out
  } cases[] = {
      {"file scheme", "file:///etc/passwd", std::nullopt},
      {"ftp scheme", "ftp://img.example/a.png", std::nullopt},
      {"data URL", "data:image/png;base64,AAAA", std::nullopt},
      {"no host", "http:///a.png", std::nullopt},
      {"not a URL", "face one.png", std::nullopt},
      {"long body by its length", "https://img.example/long.png", bigBody()},
      {"long body without length", "https://img.example/chunks.png", noLength()},
      {"too many pixels", "https://img.example/wide.png", PngReply(65, 2)},
      {"not a picture", "https://img.example/page.png", broken()},
      {"empty body", "https://img.example/empty.png", FakeReply::Text(200, "", "image/png")},
      {"status 404", "https://img.example/404.png", notFound()},
      {"transport failure", "https://img.example/down.png", FakeReply::Failure(-1001)},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = transport->requests().size();
    Received r;
    loader->loadImage(c.url, &a, r.sink());
    // Every outcome, refusal included, is delivered later through the loop and never during
    // loadImage.
    EXPECT_TRUE(r.images.empty()) << "never inside the call";
    if (c.reply) {
      ASSERT_EQ(transport->pendingCount(), 1u);
      transport->respond(*c.reply);
    } else {
      EXPECT_EQ(transport->requests().size(), before) << "refused before any request";
    }
    loop.runFor(0.1);
    ASSERT_EQ(r.images.size(), 1u);
    // Each case ends with one null delivery, nothing cached, no fetch running and nothing pending
    // at the transport.
    EXPECT_EQ(r.images[0], nullptr);
    EXPECT_FALSE(loader->cachedImageForURL(c.url));
    EXPECT_EQ(loader->runningFetchCount(), 0u);
    EXPECT_EQ(transport->pendingCount(), 0u);
  }
}

TEST_F(ImageLoaderTest, RedirectsAreFollowedToHttpOnly) {
  auto redirect = [](const std::string& to) {
    FakeReply r = FakeReply::Text(302, "", "");
    r.headers.set("Location", to);
    return r;
  };
  Received ok;
  loader->loadImage("http://img.example/a.png", &a, ok.sink());
  transport->respond(redirect("https://cdn.example/a.png"));
  loop.runFor(0.1);
  transport->respond(redirect("/b.png"));
  loop.runFor(0.1);
  ASSERT_EQ(transport->pendingCount(), 1u);
  EXPECT_EQ(transport->pendingRequests()[0].url, "https://cdn.example/b.png");
  transport->respond(PngReply());
  loop.runFor(0.1);
  ASSERT_EQ(ok.images.size(), 1u);
  EXPECT_TRUE(ok.images[0]);
  EXPECT_TRUE(loader->cachedImageForURL("http://img.example/a.png")) << "kept by the asked URL";

  Received refused;
  loader->loadImage("https://img.example/c.png", &a, refused.sink());
  // A redirect to a non-http scheme ends the load with a null delivery and no further request.
  transport->respond(redirect("file:///home/user/secret.png"));
  loop.runFor(0.1);
  EXPECT_EQ(transport->pendingCount(), 0u);
  ASSERT_EQ(refused.images.size(), 1u);
  EXPECT_EQ(refused.images[0], nullptr);

  Received looping;
  loader->loadImage("https://img.example/loop.png", &a, looping.sink());
  // At most ten replies are fed; the loop stops as soon as the loader gives up and nothing is
  // pending.
  for (int i = 0; i < 10 && transport->pendingCount() > 0; ++i) {
    transport->respond(redirect("https://img.example/loop.png"));
    loop.runFor(0.1);
  }
  EXPECT_EQ(transport->pendingCount(), 0u);
  ASSERT_EQ(looping.images.size(), 1u);
  EXPECT_EQ(looping.images[0], nullptr);
  // Three requests from the first load, one from c.png, and six here: the first request plus five
  // followed redirects before the loader refuses.
  EXPECT_EQ(transport->requests().size(), 3u + 1u + 6u) << "the first and five redirects";
}

TEST_F(ImageLoaderTest, ALoaderGoneCancelsItsFetches) {
  Received r;
  loader->loadImage("https://img.example/x.png", &a, r.sink());
  // Dropping the test's pointer to the loader should cancel its fetch at once and leave the target
  // with no delivery afterwards.
  loader.reset();
  EXPECT_EQ(transport->cancelledCount(), 1u);
  loop.runFor(0.1);
  EXPECT_TRUE(r.images.empty());
}

}  // namespace
