// The player bars against real players in virtual time: glyphs per status, the seek bar, the
// observations they register and remove, and the list bar's follow step.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "Internal/Voice/voice_test_support.h"
#include "Platform/graphics/font.h"
#include "Platform/media/media_url.h"
#include "Platform/ui/nib.h"
#include "Services/UIGrayActivityIndicator.h"
#include "Voice/AudioManager.h"
#include "Voice/MiniVoicePlayer.h"
#include "Voice/MiniVoicePlayerArray.h"

using Status = platform::PlayerItem::Status;

namespace {

const std::string kPlay = platform::IconGlyph("fa-play");
const std::string kPause = platform::IconGlyph("fa-pause");
const std::string kBroken = platform::IconGlyph("fa-chain-broken");

template <typename Bar>
std::string Glyph(const Bar& bar) {
  return bar.buttonPlayStop.lock()->titleForState(platform::ControlStateNormal).value_or("");
}
template <typename Bar>
bool Enabled(const Bar& bar) {
  return bar.buttonPlayStop.lock()->isEnabled() && bar.sliderProgress.lock()->isEnabled();
}
template <typename Bar>
void Push(Bar& bar) {
  bar.buttonPlayStop.lock()->sendActionsForControlEvents(platform::ControlEventTouchUpInside);
}
template <typename Bar>
std::shared_ptr<platform::Slider> SliderOf(Bar& bar) {
  return bar.sliderProgress.lock();
}

class PlayerBarTest : public voice_test::VoiceFixture {
 protected:
  ~PlayerBarTest() override { platform::Nib::resetAll(); }

  // A voice file of the application (under its home folder), as a file URL.
  std::string voice(double seconds) {
    const std::string path = documents("v" + std::to_string(files++) + ".mp3");
    voice_test::WriteBytes(path, voice_test::Mp3Bytes(seconds));
    return platform::MediaFileURL(path);
  }
  std::shared_ptr<AudioManager> managerOf(const std::vector<std::optional<std::string>>& urls) {
    auto m = std::make_shared<AudioManager>();
    m->clear();
    for (std::size_t i = 0; i < urls.size(); ++i) m->setItemURLAt_stringURL(int(i), urls[i]);
    return m;
  }
  // A list's row bars, bound like the cells bind them.
  std::vector<std::shared_ptr<MiniVoicePlayerArray>> rows(const std::shared_ptr<AudioManager>& m,
                                                          int n) {
    std::vector<std::shared_ptr<MiniVoicePlayerArray>> out;
    for (int i = 0; i < n; ++i) {
      out.push_back(MiniVoicePlayerArray::makeFromXIB());
      out.back()->setManager(m, i);
    }
    return out;
  }

  int files = 0;
};

// ---- list bars

TEST_F(PlayerBarTest, ListBarsShowTheirSlotsStateAndFollowTheSharedPlayer) {
  auto m = managerOf({voice(1.0), voice(1.0), std::nullopt});
  auto bars = rows(m, 3);
  auto outside = MiniVoicePlayerArray::makeFromXIB();
  outside->setManager(m, 7);  // a row past the end, e.g. after a comment was deleted

  EXPECT_EQ(Glyph(*bars[0]), kPlay);
  EXPECT_TRUE(Enabled(*bars[0]));
  for (auto* bar : {bars[2].get(), outside.get()}) {
    EXPECT_EQ(Glyph(*bar), kBroken);
    EXPECT_FALSE(Enabled(*bar));
    Push(*bar);
    EXPECT_EQ(m->player()->currentItem(), nullptr) << "an unavailable row offers no play";
  }

  Push(*bars[0]);
  EXPECT_EQ(Glyph(*bars[0]), kPause);
  loop.runFor(0.35);
  EXPECT_NEAR(SliderOf(*bars[0])->maximumValue(), 1.0, 0.05);
  EXPECT_GT(SliderOf(*bars[0])->value(), 0.2);

  // Playing the second row turns the first back within one follow step.
  Push(*bars[1]);
  EXPECT_EQ(Glyph(*bars[1]), kPause);
  loop.runFor(0.1);
  EXPECT_EQ(Glyph(*bars[0]), kPlay);
  EXPECT_EQ(Glyph(*bars[1]), kPause);

  // Its end shows the play glyph again.
  loop.runFor(1.2);
  EXPECT_EQ(Glyph(*bars[1]), kPlay);

  // Pushing while playing pauses the manager.
  Push(*bars[0]);
  loop.runFor(0.2);
  Push(*bars[0]);
  EXPECT_EQ(Glyph(*bars[0]), kPlay);
  EXPECT_EQ(m->player()->rate(), 0);
}

TEST_F(PlayerBarTest, AnotherListsVoiceStopsThisOneAndItsBarShowsPlay) {
  // A user's page pushed over a post's detail: one voice at a time.
  auto under = managerOf({voice(3.0)});
  auto over = managerOf({voice(3.0)});
  auto underBar = rows(under, 1)[0];
  auto overBar = rows(over, 1)[0];
  Push(*underBar);
  loop.runFor(0.5);
  ASSERT_EQ(Glyph(*underBar), kPause);

  Push(*overBar);
  EXPECT_EQ(under->player()->rate(), 0);
  EXPECT_GT(over->player()->rate(), 0);
  loop.runFor(0.2);
  EXPECT_EQ(Glyph(*underBar), kPlay) << "the pause glyph over a silent voice";
  EXPECT_EQ(Glyph(*overBar), kPause);
  EXPECT_EQ(under->player()->rate(), 0);

  // The first one played again from its bar stops the second in turn.
  Push(*underBar);
  loop.runFor(0.2);
  EXPECT_GT(under->player()->rate(), 0);
  EXPECT_EQ(over->player()->rate(), 0);
  EXPECT_EQ(Glyph(*underBar), kPause);
  EXPECT_EQ(Glyph(*overBar), kPlay);
}

TEST_F(PlayerBarTest, ARowsSliderSeeksItsOwnVoice) {
  auto m = managerOf({voice(2.0), voice(2.0)});
  auto bars = rows(m, 2);
  m->playAtIndex(1);
  loop.runFor(0.2);
  m->playAtIndex(0);  // slot 1 is ready now, slot 0 plays
  loop.runFor(0.3);
  ASSERT_EQ(m->getPlayerItemStatus(1), 1);
  bars[1]->setManager(m, 1);  // sync with the ready slot
  const double playing = m->getPlayerItem(0)->currentTime();

  SliderOf(*bars[1])->slideTo(1.5);
  EXPECT_NEAR(m->getPlayerItem(1)->currentTime(), 1.5, 1e-6);
  EXPECT_NEAR(m->getPlayerItem(0)->currentTime(), playing, 1e-6) << "the playing row stays";

  SliderOf(*bars[0])->slideTo(0.5);
  EXPECT_NEAR(m->getPlayerItem(0)->currentTime(), 0.5, 1e-6) << "the current row seeks as before";
}

TEST_F(PlayerBarTest, ARowBarBoundToAnUnknownOrEmptyDurationNeverShowsNaN) {
  auto m = managerOf({voice(1.0), voice(1.0)});
  auto bars = rows(m, 2);
  // Slot 1 is not yet known (never played): its bar waits with a zero bar.
  EXPECT_EQ(m->getPlayerItemStatus(1), 0);
  auto slider = SliderOf(*bars[1]);
  EXPECT_EQ(slider->maximumValue(), 0);
  m->playAtIndex(0);
  for (int i = 0; i < 8; ++i) {
    loop.runFor(0.1);
    EXPECT_TRUE(std::isfinite(slider->value()));
    EXPECT_EQ(slider->value(), 0);
  }
}

TEST_F(PlayerBarTest, ListBarsRemoveEveryObservationWhenReboundOrGone) {
  auto m = managerOf({voice(1.0), voice(1.0)});
  auto other = managerOf({voice(1.0)});
  auto item0 = m->getPlayerItem(0);
  auto item1 = m->getPlayerItem(1);
  const auto base0 = item0->observerCount();  // the manager's own
  const auto base1 = item1->observerCount();

  auto bar = MiniVoicePlayerArray::makeFromXIB();
  bar->setManager(m, 0);
  EXPECT_EQ(item0->observerCount(), base0 + 2) << "its end and its status";
  m->playAtIndex(0);
  loop.runFor(0.2);
  EXPECT_EQ(m->player()->timeObserverCount(), 1u);

  // Reused for another row: nothing is left on the former one.
  bar->setManager(m, 1);
  EXPECT_EQ(item0->observerCount(), base0);
  EXPECT_EQ(m->player()->timeObserverCount(), 0u);
  EXPECT_EQ(item1->observerCount(), base1 + 2);

  // Given another list's manager: nothing is left on the first list.
  bar->setManager(other, 0);
  EXPECT_EQ(item1->observerCount(), base1);

  // Gone while its voice plays: nothing of it is called again.
  bar->setManager(m, 0);
  m->playAtIndex(0);
  loop.runFor(0.2);
  bar.reset();
  EXPECT_EQ(item0->observerCount(), base0);
  EXPECT_EQ(m->player()->timeObserverCount(), 0u);
  loop.runFor(1.5);  // the voice ends; ASan would catch a call into the freed bar
}

TEST_F(PlayerBarTest, ListBarReboundToThePlayingSlotKeepsItsDisplay) {
  auto m = managerOf({voice(2.0)});
  auto bar = rows(m, 1)[0];
  Push(*bar);
  loop.runFor(0.5);
  bar->setManager(m, 0);
  EXPECT_EQ(Glyph(*bar), kPause);
  EXPECT_NEAR(SliderOf(*bar)->value(), 0.5, 0.05) << "shows where the voice is";

  // A reused cell's bar that showed a broken row, given the row playing, is usable again.
  bar->setManager(m, 5);
  ASSERT_EQ(Glyph(*bar), kBroken);
  bar->setManager(m, 0);
  EXPECT_EQ(Glyph(*bar), kPause);
  EXPECT_TRUE(Enabled(*bar));
  loop.runFor(0.3);
  EXPECT_EQ(Glyph(*bar), kPause);
  Push(*bar);
  EXPECT_EQ(m->player()->rate(), 0) << "its button pauses the voice";
}

// ---- single bar

TEST_F(PlayerBarTest, SingleBarLoadsOnPushPlaysAndReturnsToStartAtTheEnd) {
  auto bar = MiniVoicePlayer::makeFromXIB();
  EXPECT_EQ(Glyph(*bar), kPlay);
  bar->setSoundFromURL(voice(1.0));
  Push(*bar);
  ASSERT_TRUE(bar->player());
  EXPECT_EQ(bar->status(), 1);
  EXPECT_EQ(Glyph(*bar), kPause);
  EXPECT_NEAR(SliderOf(*bar)->maximumValue(), 1.0, 0.05);
  loop.runFor(0.5);
  EXPECT_NEAR(bar->player()->currentTime(), 0.5, 0.06);

  // Pausing keeps the place; the next push resumes from it.
  Push(*bar);
  EXPECT_EQ(Glyph(*bar), kPlay);
  const double paused = bar->player()->currentTime();
  loop.runFor(0.3);
  EXPECT_EQ(bar->player()->currentTime(), paused);
  Push(*bar);
  EXPECT_EQ(bar->player()->rate(), 1);

  SliderOf(*bar)->slideTo(0.2);
  EXPECT_NEAR(bar->player()->currentTime(), 0.2, 1e-6);

  loop.runFor(1.0);
  EXPECT_EQ(Glyph(*bar), kPlay);
  EXPECT_EQ(SliderOf(*bar)->value(), 0);
  EXPECT_TRUE(bar->indicator()->isHidden());
}

TEST_F(PlayerBarTest, SingleBarUnavailableAfterABadVoiceAndPlayableAfterAGoodOne) {
  auto bar = MiniVoicePlayer::makeFromXIB();
  const struct {
    const char* name;
    std::string url;
  } bad[] = {
      {"missing file", platform::MediaFileURL(documents("MySound.mp3"))},
      {"empty file",
       [&] {
         const auto p = documents("empty.mp3");
         voice_test::WriteBytes(p, {});
         return platform::MediaFileURL(p);
       }()},
      {"outside the application", "file:///etc/hostname"},
      {"not a URL", "no url"},
  };
  for (const auto& c : bad) {
    SCOPED_TRACE(c.name);
    bar->setSoundFromURL(c.url);
    EXPECT_FALSE(bar->load());
    loop.runFor(0.01);
    EXPECT_EQ(bar->status(), 2);
    EXPECT_EQ(Glyph(*bar), kBroken);
    EXPECT_FALSE(Enabled(*bar));
    EXPECT_TRUE(bar->indicator()->isHidden()) << "nothing left spinning";
    EXPECT_TRUE(std::isfinite(SliderOf(*bar)->maximumValue()));

    // The next recording is a good one.
    bar->setSoundFromURL(voice(0.5));
    EXPECT_TRUE(bar->load());
    loop.runFor(0.01);
    EXPECT_EQ(bar->status(), 0);
    EXPECT_EQ(Glyph(*bar), kPlay);
    EXPECT_TRUE(Enabled(*bar));
  }
}

TEST_F(PlayerBarTest, SingleBarFollowsALentPlayerAndLetsGoOfIt) {
  auto first = platform::AudioPlayer::Create(platform::PlayerItem::Create(voice(1.0)));
  auto second = platform::AudioPlayer::Create(platform::PlayerItem::Create(voice(1.0)));
  auto item = first->currentItem();
  auto bar = MiniVoicePlayer::makeFromXIB();
  bar->setPlayer(first);
  EXPECT_EQ(item->observerCount(), 1u) << "waits for the status";
  first->play();
  loop.runFor(0.3);
  EXPECT_EQ(bar->status(), 1);
  EXPECT_EQ(Glyph(*bar), kPause);
  EXPECT_EQ(first->timeObserverCount(), 1u);
  EXPECT_GT(SliderOf(*bar)->value(), 0.1);

  bar->setPlayer(second);
  EXPECT_EQ(item->observerCount(), 0u);
  EXPECT_EQ(first->timeObserverCount(), 0u);
  loop.runFor(0.1);

  auto failed = platform::AudioPlayer::Create(
      platform::PlayerItem::Create(platform::MediaFileURL(documents("none.mp3"))));
  bar->setPlayer(failed);
  loop.runFor(0.1);
  EXPECT_EQ(Glyph(*bar), kBroken);

  bar->setPlayer(first);
  EXPECT_EQ(bar->status(), 1) << "a ready item syncs at once";
  bar.reset();
  EXPECT_EQ(item->observerCount(), 0u);
  EXPECT_EQ(first->timeObserverCount(), 0u);
  EXPECT_EQ(first->rate(), 0) << "paused when the bar goes";
  loop.runFor(1.0);
}

TEST_F(PlayerBarTest, SingleBarShowsALentPlayerStoppedByItsOwnerAsStopped) {
  auto lent = platform::AudioPlayer::Create(platform::PlayerItem::Create(voice(2.0)));
  auto bar = MiniVoicePlayer::makeFromXIB();
  lent->play();
  bar->setPlayer(lent);
  loop.runFor(0.5);
  ASSERT_EQ(Glyph(*bar), kPause);

  // The owner pauses and rewinds its player, as the home map does when it leaves.
  lent->pause();
  lent->currentItem()->seekToTime(0);
  loop.runFor(0.2);
  EXPECT_EQ(bar->status(), 0);
  EXPECT_EQ(Glyph(*bar), kPlay);
  EXPECT_FLOAT_EQ(SliderOf(*bar)->value(), 0);

  // A ready player lent while it stands still shows the play glyph too.
  auto other = MiniVoicePlayer::makeFromXIB();
  other->setPlayer(lent);
  EXPECT_EQ(Glyph(*other), kPlay);

  // The push plays it again from where it stands.
  Push(*bar);
  EXPECT_EQ(Glyph(*bar), kPause);
  EXPECT_GT(lent->rate(), 0);
  loop.runFor(0.5);
  EXPECT_GT(lent->currentTime(), 0.3);
  EXPECT_EQ(bar->status(), 1);
}

TEST_F(PlayerBarTest, SetSoundWhilePlayingDropsThePlayerAndKeepsTheGlyphUntilThePush) {
  auto bar = MiniVoicePlayer::makeFromXIB();
  bar->setSoundFromURL(voice(1.0));
  bar->loadToPlay();
  auto player = bar->player();
  loop.runFor(0.2);
  bar->setSoundFromURL(voice(1.0));
  EXPECT_FALSE(bar->player());
  EXPECT_EQ(player->rate(), 0);
  EXPECT_EQ(player->timeObserverCount(), 0u);
  EXPECT_EQ(Glyph(*bar), kPause);
  Push(*bar);
  EXPECT_EQ(Glyph(*bar), kPlay);
}

TEST_F(PlayerBarTest, BarsFromARegisteredNibRunTheirActionOnce) {
  // A nib whose builder connects the button to the bar itself, as a nib file does.
  platform::Nib::registerNib("MiniVoicePlayer", [](void*) {
    auto bar = MiniVoicePlayer::makeLayout();
    std::weak_ptr<MiniVoicePlayer> weak = bar;
    bar->buttonPlayStop.lock()->addTarget(
        bar.get(), "onPush:",
        [weak](platform::Control&) {
          if (auto b = weak.lock()) b->onPush();
        },
        platform::ControlEventTouchUpInside);
    return std::vector<std::shared_ptr<platform::View>>{bar};
  });
  platform::Nib::registerNib("MiniVoicePlayerArray", [](void*) {
    return std::vector<std::shared_ptr<platform::View>>{MiniVoicePlayerArray::makeLayout()};
  });
  auto bar = MiniVoicePlayer::makeFromXIB();
  bar->setSoundFromURL(voice(1.0));
  Push(*bar);
  EXPECT_EQ(bar->status(), 1);
  EXPECT_EQ(bar->buttonPlayStop.lock()->targetActionCount(), 1u);

  auto m = managerOf({voice(1.0)});
  auto row = MiniVoicePlayerArray::makeFromXIB();
  row->setManager(m, 0);
  Push(*row);
  EXPECT_EQ(Glyph(*row), kPause);
  EXPECT_EQ(row->buttonPlayStop.lock()->titleLabel()->font(), platform::Font::iconFont(20));
}

}  // namespace
