// A list of rows with faces, photos and player bars in a window, driven like a finger would:
// pictures arrive through the loader, a tap on a row's button plays that row, a tap on another
// row moves the playing display, and a scroll rebinds reused rows without losing the state.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "Interface/View/UIUserFaceView.h"
#include "Interface/View/URLImageView.h"
#include "Internal/Voice/voice_test_support.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/font.h"
#include "Platform/media/media_url.h"
#include "Platform/services/image_loader.h"
#include "Platform/ui/driver.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/window.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayerArray.h"

using namespace platform;

namespace {

// 12 rows of 134 points against a 568-point window, so only part of the list is on screen at once.
constexpr int kRows = 12;

// The face, photo and bar are built once per cell. Rebinding a reused cell only resets their data
// in cellForRowAtIndexPath.
class RowCell : public TableViewCell {
 public:
  explicit RowCell(const std::string& id) : TableViewCell(Style::Default, id) {
    face = std::make_shared<UIUserFaceView>(Rect(10, 10, 44, 44));
    face->setCornerCircle(true);
    // A view made in code applies its circle only on doLayout.
    face->doLayout();
    photo = std::make_shared<URLImageView>(Rect(64, 8, 120, 74));
    photo->setContentMode(ContentMode::ScaleAspectFill);
    photo->setClipsToBounds(true);
    bar = MiniVoicePlayerArray::makeFromXIB();
    bar->setFrame(Rect(64, 86, 246, 40));
    for (auto v : {std::static_pointer_cast<View>(face), std::static_pointer_cast<View>(photo),
                   std::static_pointer_cast<View>(bar)})
      contentView()->addSubview(v);
  }
  std::shared_ptr<UIUserFaceView> face;
  std::shared_ptr<URLImageView> photo;
  std::shared_ptr<MiniVoicePlayerArray> bar;
};

class Rows : public TableViewDataSource {
 public:
  std::shared_ptr<AudioManager> manager;
  int numberOfRowsInSection(TableView&, int) override { return kRows; }
  std::shared_ptr<TableViewCell> cellForRowAtIndexPath(TableView& tv,
                                                       const IndexPath& ip) override {
    // The cast relies on "row" being registered with the RowCell factory below.
    auto cell = std::static_pointer_cast<RowCell>(tv.dequeueReusableCellWithIdentifier("row", ip));
    auto user = std::make_shared<UserData>();
    user->user_id = "u" + std::to_string(ip.row);
    // Faces repeat every three rows (rows 0, 3, 6 and 9 share face/0), so later rows can be served
    // from the loader's cache.
    user->thumb = "https://img.example/face/" + std::to_string(ip.row % 3);
    cell->face->setUserData(user);
    cell->photo->setImageURLString("https://img.example/photo/" + std::to_string(ip.row));
    // Binds the bar to this row's item in the shared manager. A reused cell takes the new row's
    // state from here.
    cell->bar->setManager(manager, ip.row);
    // Lets the driver find a row's bar by its row number.
    cell->bar->setAccessibilityIdentifier("bar" + std::to_string(ip.row));
    return cell;
  }
};

std::vector<std::uint8_t> Picture(Size size, int seed) {
  BitmapContext bc(size, 1);
  auto& ctx = bc.context();
  // The seed varies the colour, so neighbouring pictures differ in the screenshot.
  ctx.setFillColor(Color(0.3 + 0.2 * (seed % 3), 0.5, 0.8 - 0.2 * (seed % 4)));
  ctx.fillRect({0, 0, size.width, size.height});
  ctx.setFillColor(Color(1, 0.85, 0.4));
  ctx.fillEllipse({size.width * 0.55, size.height * 0.15, size.width * 0.3, size.width * 0.3});
  return bc.image()->pngData();
}

class ListInWindowTest : public voice_test::VoiceFixture {
 protected:
  ListInWindowTest() : transport(FakeTransport::Install()) { ImageLoader::resetShared(); }
  ~ListInWindowTest() override {
    // The window and its cells are released before the loader and the transport they load through.
    window.reset();
    ImageLoader::resetShared();
    SetTransport(nullptr);
  }
  std::shared_ptr<FakeTransport> transport;
  std::shared_ptr<Window> window;
};

std::string Glyph(const std::shared_ptr<View>& bar) {
  auto b = std::static_pointer_cast<MiniVoicePlayerArray>(bar);
  // The play/stop button is held weakly. A missing title reads as an empty string.
  return b->buttonPlayStop.lock()->titleForState(ControlStateNormal).value_or("");
}

TEST_F(ListInWindowTest, RowsShowTheirPicturesAndPlayFromTheirBars) {
  transport->setResponder([](const URLRequest& r) {
    FakeReply reply;
    // The number after the last slash picks the picture: ".../face/2" gives a 64×64 picture with
    // seed 7, and ".../photo/2" gives a 160×100 picture with seed 2.
    const int n = std::stoi(r.url.substr(r.url.rfind('/') + 1));
    reply.body = r.url.find("/face/") != std::string::npos ? Picture({64, 64}, n + 5)
                                                           : Picture({160, 100}, n);
    return std::optional<FakeReply>(reply);
  });
  auto rows = std::make_shared<Rows>();
  rows->manager = std::make_shared<AudioManager>();
  // Starts from an empty manager, so only the 12 items set below exist.
  rows->manager->clear();
  for (int i = 0; i < kRows; ++i) {
    // Each voice lasts 1.5 s. That length is what the final wait relies on.
    const std::string path = documents(std::string("v").append(std::to_string(i)).append(".mp3"));
    voice_test::WriteBytes(path, voice_test::Mp3Bytes(1.5));
    // Row 2 has no voice.
    rows->manager->setItemURLAt_stringURL(
        i, i == 2 ? std::nullopt : std::optional(MediaFileURL(path)));
  }
  auto table = std::make_shared<TableView>(Rect{0, 0, 320, 568});
  table->registerCellClass("row",
                           [](const std::string& id) { return std::make_shared<RowCell>(id); });
  table->setRowHeight(134);
  table->setDataSource(rows);
  auto screen = std::make_shared<ViewController>();
  screen->setView(table);
  window = std::make_shared<Window>();
  window->setRootViewController(screen);
  window->makeKeyAndVisible();
  Driver driver(window);
  // Lets the responder's replies reach the visible rows before they are checked.
  driver.wait(0.1);

  for (auto& cell : table->visibleCells()) {
    auto row = std::static_pointer_cast<RowCell>(cell);
    EXPECT_TRUE(row->photo->image());
    EXPECT_TRUE(row->face->image());
  }
  const auto playGlyph = IconGlyph("fa-play");
  const auto pauseGlyph = IconGlyph("fa-pause");
  // Row 2 has no voice, so its bar shows the broken-chain glyph instead of play.
  EXPECT_EQ(Glyph(driver.findById("bar2")), IconGlyph("fa-chain-broken"));

  auto button = [&](int row) {
    auto bar = std::static_pointer_cast<MiniVoicePlayerArray>(
        driver.findById("bar" + std::to_string(row)));
    return std::static_pointer_cast<View>(bar->buttonPlayStop.lock());
  };
  std::string error;
  ASSERT_TRUE(driver.tap(button(0), &error)) << error;
  driver.wait(0.5);
  EXPECT_EQ(Glyph(driver.findById("bar0")), pauseGlyph);
  ASSERT_TRUE(driver.tap(button(1), &error)) << error;
  driver.wait(0.1);
  // Playing row 1 moves the pause glyph off row 0 and onto row 1.
  EXPECT_EQ(Glyph(driver.findById("bar0")), playGlyph);
  EXPECT_EQ(Glyph(driver.findById("bar1")), pauseGlyph);
  EXPECT_EQ(rows->manager->player()->currentItem(), rows->manager->getPlayerItem(1));
  // The result is ignored: a tap on a row without a voice must simply leave row 1 as the current
  // item.
  driver.tap(button(2));
  EXPECT_EQ(rows->manager->player()->currentItem(), rows->manager->getPlayerItem(1))
      << "a row without a voice plays nothing";

  const auto dir = std::filesystem::temp_directory_path() / "tavri-views-shots";
  std::filesystem::create_directories(dir);
  ASSERT_TRUE(driver.screenshot((dir / "list_playing.png").string(), &error)) << error;

  // Scroll the playing row away and back: reused rows take their own state.
  table->setContentOffset({0, 134 * 5});
  driver.wait(0.1);
  for (auto& cell : table->visibleCells()) {
    auto row = std::static_pointer_cast<RowCell>(cell);
    EXPECT_EQ(row->bar->status(), 0) << row->bar->soundIndex();
    // Rebinding a reused bar must not pile up observations on the manager.
    EXPECT_EQ(row->bar->observationCount() <= 2, true);
  }
  table->setContentOffset({0, 0});
  driver.wait(0.2);
  // Scrolling back, row 1 picks up its playing state again from the manager.
  EXPECT_EQ(Glyph(driver.findById("bar1")), pauseGlyph);
  // About 0.1 + 0.1 + 0.2 + 1.5 = 1.9 s have passed since row 1 started, longer than its 1.5 s
  // voice.
  driver.wait(1.5);
  EXPECT_EQ(Glyph(driver.findById("bar1")), playGlyph) << "its voice ended";
}

}  // namespace
