// The desktop window under SDL's offscreen video driver: synthetic SDL events arrive as touches,
// wheel scrolls, pinches and typed text at the right points at both scales; the window shows what
// the renderer draws; an idle window draws nothing; closing it ends the application.
#include "Platform/desktop/desktop_window.h"

#include <SDL.h>
#include <arpa/inet.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "Platform/base/loop_wait.h"
#include "Platform/foundation/fake_transport.h"
#include "Platform/foundation/url_connection.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/button.h"
#include "Platform/ui/gesture_recognizer.h"
#include "Platform/ui/label.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"
#include "support/closed_port.h"
#include "support/golden.h"
#include "support/manual_loop.h"
#include "support/spawn.h"

using namespace platform;

namespace testing_support {
// x_pointer.cpp
bool XLeftButton(Uint32 sdlWindowId, bool press, int x, int y);
bool XShowWindow(Uint32 sdlWindowId, bool shown);
bool XFocusWindow(Uint32 sdlWindowId, bool focused);
bool XTakesDrops(Uint32 sdlWindowId);
}  // namespace testing_support
bool PushX11KeyPress(unsigned keycode);  // x11_key_press.cpp

namespace {

// A view that writes down the touches it gets (window coordinates).
class TouchPad : public View {
 public:
  using View::View;
  void touchesBegan(const Touches& t) override { began.push_back(t.front().location); }
  void touchesEnded(const Touches& t) override { ended.push_back(t.front().location); }
  std::vector<Point> began, ended;
};

class ReturnWatcher : public TextFieldDelegate {
 public:
  bool textFieldShouldReturn(TextField&) override {
    ++returns;
    return true;
  }
  int returns = 0;
};

class DesktopTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Application::resetShared();
    window = std::make_shared<Window>();
    root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    DesktopWindowOptions options;
    options.scale = GetParam();
    std::string error;
    desktop = DesktopWindow::open(options, &error);
    ASSERT_TRUE(desktop) << error;
    ASSERT_EQ(desktop->scale(), GetParam());
  }
  void TearDown() override {
    desktop.reset();
    AlertView::resetRegistry();
    ActionSheet::resetRegistry();
    Keyboard::reset();
    if (auto fr = View::currentFirstResponder()) fr->resignFirstResponder();
    Application::resetShared();
  }

  // Two text fields on the root view, the first watched for the return key.
  struct TwoFields {
    std::shared_ptr<TextField> field;
    std::shared_ptr<ReturnWatcher> watcher;
    std::shared_ptr<TextField> other;
  };
  TwoFields addTwoFields() {
    TwoFields f{std::make_shared<TextField>(Rect{20, 100, 280, 30}),
                std::make_shared<ReturnWatcher>(),
                std::make_shared<TextField>(Rect{20, 150, 280, 30})};
    f.field->setDelegate(f.watcher);
    root->view()->addSubview(f.field);
    root->view()->addSubview(f.other);
    return f;
  }
  // Pixel coordinates of a point.
  int px(double points) const { return int(std::lround(points * GetParam())); }
  void push(SDL_Event e) {
    e.common.timestamp = SDL_GetTicks();
    ASSERT_EQ(SDL_PushEvent(&e), 1);
  }
  // What the desktop tells of the window (hidden, focus lost, its close button clicked).
  void pushWindowEvent(Uint8 event) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = event;
    e.window.windowID = desktop->windowID();
    push(e);
  }
  // The person closes the window (its close button).
  void pushClose() { pushWindowEvent(SDL_WINDOWEVENT_CLOSE); }
  void mouse(Uint32 type, double x, double y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
      e.motion.windowID = desktop->windowID();
      e.motion.x = px(x);
      e.motion.y = px(y);
      e.motion.state = SDL_BUTTON_LMASK;
    } else {
      e.button.windowID = desktop->windowID();
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = px(x);
      e.button.y = px(y);
    }
    push(e);
  }
  void tap(double x, double y) {
    mouse(SDL_MOUSEBUTTONDOWN, x, y);
    mouse(SDL_MOUSEBUTTONUP, x, y);
    desktop->update();
  }
  // `notches` turned away from the user, `across` to the right.
  void wheel(double x, double y, float notches, float across = 0) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = desktop->windowID();
    e.wheel.y = int(notches);
    e.wheel.preciseY = notches;
    e.wheel.x = int(across);
    e.wheel.preciseX = across;
    e.wheel.mouseX = px(x);
    e.wheel.mouseY = px(y);
    push(e);
    desktop->update();
  }
  void text(Uint32 type, const char* s) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_TEXTINPUT) {
      e.text.windowID = desktop->windowID();
      std::snprintf(e.text.text, sizeof e.text.text, "%s", s);
    } else {
      e.edit.windowID = desktop->windowID();
      std::snprintf(e.edit.text, sizeof e.edit.text, "%s", s);
    }
    push(e);
    desktop->update();
  }
  void key(SDL_Keycode k, Uint16 mod = KMOD_NONE, bool repeat = false) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = desktop->windowID();
    e.key.keysym.sym = k;
    e.key.keysym.mod = mod;
    e.key.repeat = repeat;
    push(e);
    desktop->update();
  }

  testing_support::ManualLoop loop;
  std::shared_ptr<Window> window;
  std::shared_ptr<ViewController> root;
  std::unique_ptr<DesktopWindow> desktop;
};

// A message shown before the application has a window (a second launch on a home in use) is
// drawn with the screens' own fonts, whatever its language: its words whole, the OK button
// under them.
TEST(DesktopMessage, DrawnWholeInEnglishAndJapanese) {
  const std::pair<const char*, const char*> messages[] = {
      {"message_en", "TAVRI is already open."},
      {"message_ja", "TAVRIはすでに開いています。"},
      {"message_long_en",
       "The home folder /home/someone/.local/share/tavri cannot be locked: "
       "permission denied."}};
  for (const auto& [name, text] : messages) {
    auto picture = DesktopWindow::messagePicture(text, 2);
    ASSERT_TRUE(picture) << name;
    EXPECT_TRUE(testing_support::MatchesGolden(*picture, name));
  }
}

TEST(DesktopScale, LargestThatFits) {
  struct Case {
    int requested, usable, expected;
  } cases[] = {{0, 0, 2}, {0, 1200, 2}, {0, 1100, 1}, {2, 1136, 2}, {2, 700, 1}, {1, 2000, 1}};
  for (auto& c : cases)
    EXPECT_EQ(DesktopWindow::chooseScale(c.requested, c.usable), c.expected)
        << c.requested << " in " << c.usable;
}

TEST_P(DesktopTest, MouseIsTheFingerAtThePointUnderIt) {
  auto pad = std::make_shared<TouchPad>(Rect{20, 100, 100, 100});
  root->view()->addSubview(pad);
  int taps = 0;
  auto tapper = std::make_shared<TapGestureRecognizer>();
  tapper->setCancelsTouchesInView(false);
  tapper->addTarget(this, "tap", [&](GestureRecognizer&) { ++taps; });
  pad->addGestureRecognizer(tapper);

  tap(30, 150);
  ASSERT_EQ(pad->began.size(), 1u);
  // Within the pixel pressed.
  EXPECT_NEAR(pad->began[0].x, 30, 0.5);
  EXPECT_NEAR(pad->began[0].y, 150, 0.5);
  ASSERT_EQ(pad->ended.size(), 1u);
  EXPECT_EQ(taps, 1);
  // Outside the pad nothing reaches it.
  tap(200, 150);
  EXPECT_EQ(pad->began.size(), 1u);
}

TEST_P(DesktopTest, DragWheelAndPinchMoveWhatIsUnderThePointer) {
  auto list = std::make_shared<ScrollView>(Rect{0, 64, 320, 400});
  list->setContentSize({320, 2000});
  list->addSubview(std::make_shared<View>(Rect{0, 0, 320, 2000}));
  root->view()->addSubview(list);

  // A drag of 100 points upwards moves the content by as much.
  mouse(SDL_MOUSEBUTTONDOWN, 160, 400);
  for (int i = 1; i <= 10; ++i) mouse(SDL_MOUSEMOTION, 160, 400 - 10 * i);
  mouse(SDL_MOUSEBUTTONUP, 160, 300);
  desktop->update();
  EXPECT_NEAR(list->contentOffset().y, 100, 0.5);

  // The wheel turned towards the user shows what lies below; away, what lies above.
  wheel(160, 300, -2);
  EXPECT_NEAR(list->contentOffset().y, 180, 0.5);
  wheel(160, 300, 1);
  EXPECT_NEAR(list->contentOffset().y, 140, 0.5);
  // Over no scroll view the wheel moves nothing.
  wheel(160, 500, -1);
  EXPECT_NEAR(list->contentOffset().y, 140, 0.5);
  // A strip that scrolls sideways: the wheel turned to the right shows what lies to the right,
  // to the left what lies to the left.
  auto strip = std::make_shared<ScrollView>(Rect{0, 0, 320, 60});
  strip->setContentSize({1000, 60});
  strip->addSubview(std::make_shared<View>(Rect{0, 0, 1000, 60}));
  list->addSubview(strip);
  strip->setFrame({0, list->contentOffset().y, 320, 60});
  wheel(160, 94, 0, 2);
  EXPECT_NEAR(strip->contentOffset().x, 80, 0.5);
  wheel(160, 94, 0, -1);
  EXPECT_NEAR(strip->contentOffset().x, 40, 0.5);
  EXPECT_NEAR(list->contentOffset().y, 140, 0.5);
  strip->removeFromSuperview();

  // Ctrl + wheel pinches around the pointer, and the pinch ends when the wheel rests.
  auto target = std::make_shared<View>(Rect{0, 470, 320, 98});
  root->view()->addSubview(target);
  auto pinch = std::make_shared<PinchGestureRecognizer>();
  std::vector<GestureRecognizer::State> states;
  Point where;
  double scale = 0;
  pinch->addTarget(this, "pinch", [&](GestureRecognizer& g) {
    states.push_back(g.state());
    where = g.locationInView(nullptr);
    scale = static_cast<PinchGestureRecognizer&>(g).scale();
  });
  target->addGestureRecognizer(pinch);
  SDL_SetModState(KMOD_LCTRL);
  wheel(100, 500, 2);
  wheel(100, 500, 1);
  SDL_SetModState(KMOD_NONE);
  EXPECT_NEAR(where.x, 100, 0.5);
  EXPECT_NEAR(where.y, 500, 0.5);
  EXPECT_NEAR(scale, std::pow(1.1, 3), 1e-6);
  loop.runFor(0.5);
  using S = GestureRecognizer::State;
  EXPECT_EQ(states, (std::vector<S>{S::Began, S::Changed, S::Changed, S::Ended}));
  EXPECT_NEAR(list->contentOffset().y, 140, 0.5) << "a pinch scrolls nothing";
}

TEST_P(DesktopTest, KeyboardTypesIntoTheFirstResponderWithComposition) {
  auto [field, watcher, other] = addTwoFields();
  tap(100, 115);
  ASSERT_TRUE(field->isFirstResponder());
  desktop->update();
  EXPECT_TRUE(SDL_IsTextInputActive());

  text(SDL_TEXTEDITING, "にほん");
  EXPECT_EQ(desktop->composition(), "にほん");
  EXPECT_EQ(field->text(), "") << "a composition is not typed yet";
  key(SDLK_BACKSPACE);  // belongs to the input method while composing
  text(SDL_TEXTINPUT, "日本");
  EXPECT_EQ(desktop->composition(), "");
  text(SDL_TEXTINPUT, "go");
  EXPECT_EQ(field->text(), "日本go");
  key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "日本g");
  key(SDLK_RETURN);
  EXPECT_EQ(watcher->returns, 1);
  key(SDLK_TAB);
  EXPECT_TRUE(other->isFirstResponder());
  text(SDL_TEXTINPUT, "x");
  EXPECT_EQ(other->text(), "x");
  other->resignFirstResponder();
  desktop->update();
  EXPECT_FALSE(SDL_IsTextInputActive());
}

TEST_P(DesktopTest, ATouchFindsTheCompositionTypedIntoTheFieldItWasComposedIn) {
  auto [field, watcher, other] = addTwoFields();
  tap(100, 115);
  text(SDL_TEXTINPUT, "ab");
  text(SDL_TEXTEDITING, "とうきょう");
  // Another field tapped: what was composed is the first field's, typed once, and the input
  // method starts afresh for the other.
  tap(100, 165);
  ASSERT_TRUE(other->isFirstResponder());
  EXPECT_EQ(field->text(), "abとうきょう");
  EXPECT_EQ(other->text(), "");
  EXPECT_EQ(desktop->composition(), "");
  EXPECT_TRUE(SDL_IsTextInputActive());
  // A touch elsewhere (a button, say) finds the field holding it too.
  text(SDL_TEXTEDITING, "えき");
  tap(160, 400);
  EXPECT_EQ(other->text(), "えき");
  EXPECT_EQ(desktop->composition(), "");
}

TEST_P(DesktopTest, ALongCompositionIsShownAndTypedWhole) {
  // SDL cuts a composition at 32 bytes unless told to send a long one whole, in an event whose
  // text the window frees.
  EXPECT_TRUE(SDL_GetHintBoolean(SDL_HINT_IME_SUPPORT_EXTENDED_TEXT, SDL_FALSE));
  auto [field, watcher, other] = addTwoFields();
  tap(100, 115);
  const std::string phrase = "とうきょうとちよだくまるのうちいっちょうめ";
  ASSERT_GT(phrase.size(), sizeof(SDL_TextEditingEvent::text));
  SDL_Event e{};
  e.type = SDL_TEXTEDITING_EXT;
  e.editExt.windowID = desktop->windowID();
  e.editExt.text = SDL_strdup(phrase.c_str());
  push(e);
  desktop->update();
  EXPECT_EQ(desktop->composition(), phrase);
  tap(100, 165);
  EXPECT_EQ(field->text(), phrase) << "a touch types all that was composed";
}

TEST_P(DesktopTest, TheInputMethodsCandidatesOpenBelowTheCompositionNotOverIt) {
  auto [field, watcher, other] = addTwoFields();
  tap(100, 115);
  text(SDL_TEXTEDITING, "きしゃ");
  desktop->update();
  // The composition is drawn under the field, underlined.
  const auto frame = desktop->readFrame();
  double underline = -1;
  for (double y = 130; y < 200 && underline < 0; y += 1.0 / GetParam()) {
    const Color c = frame->pixelAt(px(26), int(y * GetParam()));
    if (c.r < 0.2 && c.g < 0.2 && c.b < 0.2) underline = y;
  }
  ASSERT_GT(underline, 130);
  // The input method is told of the field and that box: its window opens below both.
  const Rect told = desktop->textInputRect();
  EXPECT_EQ(told.y(), 100);
  EXPECT_EQ(told.x(), 20);
  EXPECT_GT(told.maxY(), underline);
}

TEST_P(DesktopTest, KeysAnInputMethodUnderXTakesDoNotReachTheField) {
  // Under X the input method gets each key press first and SDL reports the key at once; the X
  // server delivers the press to the window afterwards only when the method did not want it.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  auto [field, watcher, other] = addTwoFields();
  tap(100, 115);
  ASSERT_TRUE(field->isFirstResponder());
  text(SDL_TEXTINPUT, "abc");
  constexpr unsigned kBackspace = 22, kReturn = 36, kLeft = 113;
  // The press, then SDL's key, in one turn (or the key alone: reported as the press went on).
  auto press = [&](std::optional<unsigned> delivered, std::optional<SDL_Keycode> reported) {
    if (delivered) {
      ASSERT_TRUE(PushX11KeyPress(*delivered));
    }
    if (reported) {
      SDL_Event e{};
      e.type = SDL_KEYDOWN;
      e.key.windowID = desktop->windowID();
      e.key.keysym.sym = *reported;
      push(e);
    }
    desktop->update();
  };

  // No input method: the press reaches the window, then its key.
  press(kBackspace, SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "ab");
  // Composing: the method takes Backspace and Return, and Return's commit is typed once, the
  // field kept (Return neither leaves it nor reaches its delegate).
  press(std::nullopt, SDLK_BACKSPACE);
  press(std::nullopt, SDLK_RETURN);
  EXPECT_EQ(field->text(), "ab");
  ASSERT_TRUE(PushX11KeyPress(0));
  text(SDL_TEXTINPUT, "日本");
  EXPECT_EQ(field->text(), "ab日本");
  EXPECT_EQ(watcher->returns, 0);
  EXPECT_TRUE(field->isFirstResponder());
  // Handed back: the key acts once its press reaches the window (SDL reports no second key).
  press(std::nullopt, SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "ab日本");
  press(kBackspace, std::nullopt);
  EXPECT_EQ(field->text(), "ab日");
  // Two keys with the method at once: the first handed back comes with its key again.
  press(std::nullopt, SDLK_LEFT);
  press(std::nullopt, SDLK_BACKSPACE);
  press(kLeft, SDLK_LEFT);
  press(kBackspace, std::nullopt);
  EXPECT_EQ(field->text(), "a日");
  EXPECT_EQ(field->selectedRange().location, 1u);
  press(std::nullopt, SDLK_RETURN);
  press(kReturn, std::nullopt);
  EXPECT_EQ(watcher->returns, 1);
  SDL_EventState(SDL_SYSWMEVENT, SDL_DISABLE);
}

TEST_P(DesktopTest, TheCaretMovesWithLeftAndRightAndBlinksOnTheLoopsClock) {
  root->view()->setBackgroundColor(Color::white());
  auto field = std::make_shared<TextField>(Rect{20, 100, 280, 30});
  field->setFont(Font::systemFont(16));
  auto view = std::make_shared<TextView>(Rect{20, 200, 280, 100});
  view->setFont(Font::systemFont(16));
  root->view()->addSubview(field);
  root->view()->addSubview(view);
  tap(100, 115);
  ASSERT_TRUE(field->isFirstResponder());
  const auto caretAt = [&] { return field->selectedRange().location; };

  // Typing goes in at the caret, Backspace takes the character before it, by whole characters.
  text(SDL_TEXTINPUT, "日本語");
  EXPECT_EQ(caretAt(), 3u);
  key(SDLK_LEFT);
  key(SDLK_LEFT);
  EXPECT_EQ(caretAt(), 1u);
  text(SDL_TEXTINPUT, "a");
  EXPECT_EQ(field->text(), "日a本語");
  EXPECT_EQ(caretAt(), 2u);
  key(SDLK_BACKSPACE);
  key(SDLK_BACKSPACE);
  EXPECT_EQ(field->text(), "本語");
  EXPECT_EQ(caretAt(), 0u);
  key(SDLK_BACKSPACE);  // nothing before the caret
  key(SDLK_LEFT);
  EXPECT_EQ(field->text(), "本語");
  EXPECT_EQ(caretAt(), 0u);
  for (int i = 0; i < 5; ++i) key(SDLK_RIGHT);
  EXPECT_EQ(caretAt(), 2u) << "the caret stops at the end";
  // Home and End: the field's start and end.
  key(SDLK_HOME);
  EXPECT_EQ(caretAt(), 0u);
  key(SDLK_END);
  EXPECT_EQ(caretAt(), 2u);

  // An input method's composition is typed at the caret; its keys are its own.
  key(SDLK_LEFT);
  text(SDL_TEXTEDITING, "にほん");
  key(SDLK_LEFT);
  EXPECT_EQ(caretAt(), 1u);
  text(SDL_TEXTINPUT, "日本");
  EXPECT_EQ(field->text(), "本日本語");
  EXPECT_EQ(caretAt(), 3u);

  // The caret is drawn where the field says it stands, and blinks on the loop's clock.
  const auto caretPixel = [&] {
    Rect r = field->convertRect(field->caretRect(), nullptr);
    EXPECT_GE(r.height(), 14);
    return desktop->readFrame()->pixelAt(px(r.midX()), px(r.midY()));
  };
  desktop->update();
  Color on = caretPixel();
  EXPECT_GT(on.b - on.r, 0.4) << "the caret's blue";
  int frames = desktop->framesDrawn();
  loop.runFor(TextCaret::kBlinkInterval + 0.01);
  EXPECT_EQ(desktop->framesDrawn(), frames + 1);
  Color off = caretPixel();
  EXPECT_GT(off.r, 0.9) << "off: the field's white";
  // Focused and idle: only the blink draws, twice a second.
  frames = desktop->framesDrawn();
  loop.runFor(5);
  EXPECT_NEAR(desktop->framesDrawn() - frames, 10, 1);
  // A key shows the caret at once.
  key(SDLK_RIGHT);
  desktop->update();
  Color shown = caretPixel();
  EXPECT_GT(shown.b - shown.r, 0.4);
  // Another window takes the keyboard: no caret, nothing drawn; back, the caret blinks again.
  const auto focus = [&](Uint8 event) {
    pushWindowEvent(event);
    desktop->update();
  };
  focus(SDL_WINDOWEVENT_FOCUS_LOST);
  EXPECT_GT(caretPixel().r, 0.9) << "no caret in a window without the keyboard";
  frames = desktop->framesDrawn();
  loop.runFor(3);
  EXPECT_EQ(desktop->framesDrawn(), frames);
  focus(SDL_WINDOWEVENT_FOCUS_GAINED);
  EXPECT_GT(caretPixel().b - caretPixel().r, 0.4);
  frames = desktop->framesDrawn();
  loop.runFor(2);
  EXPECT_NEAR(desktop->framesDrawn() - frames, 4, 1);

  // A text view: the caret crosses lines; the return key's new line goes in at the caret too.
  tap(100, 250);
  ASSERT_TRUE(view->isFirstResponder());
  text(SDL_TEXTINPUT, "ab");
  key(SDLK_RETURN);
  text(SDL_TEXTINPUT, "cd");
  const double lastLine = view->caretRect().y();
  for (int i = 0; i < 3; ++i) key(SDLK_LEFT);
  EXPECT_LT(view->caretRect().y(), lastLine) << "back on the first line";
  text(SDL_TEXTINPUT, "X");
  EXPECT_EQ(view->text(), "abX\ncd");
  key(SDLK_RETURN);
  EXPECT_EQ(view->text(), "abX\n\ncd");
  EXPECT_EQ(view->selectedRange().location, 4u);

  // Home and End: the start and end of the line as drawn (a wrapped one ends before the space it
  // breaks at), with Ctrl of the whole text.
  const std::string words = "one two three four five six seven eight nine ten eleven twelve";
  view->setText(words);
  const auto at = [&] { return view->selectedRange().location; };
  const double second = view->caretRect().y();
  key(SDLK_HOME);
  const std::size_t secondStarts = at();
  EXPECT_GT(secondStarts, 0u) << "the text wraps";
  EXPECT_EQ(view->caretRect().y(), second);
  EXPECT_EQ(words[secondStarts - 1], ' ');
  key(SDLK_END);
  EXPECT_EQ(at(), words.size());
  key(SDLK_HOME, KMOD_LCTRL);
  EXPECT_EQ(at(), 0u);
  const double first = view->caretRect().y();
  key(SDLK_END);
  EXPECT_EQ(at(), secondStarts - 1) << "before the space the line breaks at";
  EXPECT_EQ(view->caretRect().y(), first);
  key(SDLK_END, KMOD_LCTRL);
  EXPECT_EQ(at(), words.size());

  // Nothing focused: no caret, nothing drawn while idle.
  view->resignFirstResponder();
  desktop->update();
  frames = desktop->framesDrawn();
  loop.runFor(3);
  EXPECT_EQ(desktop->framesDrawn(), frames);
}

TEST_P(DesktopTest, DeleteTakesTheCharacterAfterTheCaretAndUpAndDownMoveByLines) {
  // Delete asks the delegate about the whole character after the caret, as Backspace does.
  struct Ranges : TextFieldDelegate {
    bool shouldChangeCharactersInRange(TextField&, const TextRange& r,
                                       const std::string& replacement) override {
      asked.push_back(r);
      return replacement.empty();
    }
    std::vector<TextRange> asked;
  };
  auto ranges = std::make_shared<Ranges>();
  auto field = std::make_shared<TextField>(Rect{20, 100, 280, 30});
  field->setDelegate(ranges);
  auto view = std::make_shared<TextView>(Rect{20, 200, 280, 100});
  view->setFont(Font::systemFont(16));
  root->view()->addSubview(field);
  root->view()->addSubview(view);
  tap(100, 115);
  ASSERT_TRUE(field->isFirstResponder());
  field->setText("ae\u0301\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5z");
  key(SDLK_HOME);
  key(SDLK_RIGHT);
  key(SDLK_DELETE);  // the accented letter
  EXPECT_EQ(field->text(), "a\U0001F44D\U0001F3FD\U0001F1EF\U0001F1F5z");
  key(SDLK_DELETE);  // the thumb with its skin tone
  key(SDLK_DELETE);  // the flag
  EXPECT_EQ(field->text(), "az");
  EXPECT_EQ(field->selectedRange().location, 1u);
  EXPECT_EQ(ranges->asked, (std::vector<TextRange>{{1, 2}, {1, 4}, {1, 4}}));
  key(SDLK_END);
  key(SDLK_DELETE);  // nothing after the caret
  EXPECT_EQ(field->text(), "az");
  EXPECT_EQ(ranges->asked.size(), 3u);

  // A text view: Delete joins a line to the next; Up and Down move the caret a line, keeping to
  // the column they began in across shorter lines (and the text's start, where Up goes from the
  // first line; Down from the last goes to the end); Left or Right begins a new column.
  tap(100, 250);
  ASSERT_TRUE(view->isFirstResponder());
  view->setText("abcdefgh\nab\n\nabcdefgh");
  const auto at = [&] { return view->selectedRange().location; };
  key(SDLK_HOME, KMOD_LCTRL);
  for (int i = 0; i < 6; ++i) key(SDLK_RIGHT);
  const double offset = view->contentOffset().y;
  struct Step {
    SDL_Keycode key;
    std::size_t caret;
  };
  for (const Step& step :
       {Step{SDLK_DOWN, 11}, Step{SDLK_DOWN, 12}, Step{SDLK_DOWN, 19}, Step{SDLK_UP, 12},
        Step{SDLK_UP, 11}, Step{SDLK_UP, 6}, Step{SDLK_UP, 0}, Step{SDLK_DOWN, 11},
        Step{SDLK_LEFT, 10}, Step{SDLK_DOWN, 12}, Step{SDLK_DOWN, 14}, Step{SDLK_DOWN, 21}}) {
    key(step.key);
    EXPECT_EQ(at(), step.caret) << SDL_GetKeyName(step.key);
  }
  EXPECT_EQ(view->contentOffset().y, offset) << "the text fits: nothing scrolls";
  key(SDLK_HOME, KMOD_LCTRL);
  key(SDLK_DOWN);
  key(SDLK_END);
  key(SDLK_DELETE);
  EXPECT_EQ(view->text(), "abcdefgh\nab\nabcdefgh");
  key(SDLK_END, KMOD_LCTRL);
  key(SDLK_DELETE);
  EXPECT_EQ(view->text(), "abcdefgh\nab\nabcdefgh");
}

TEST_P(DesktopTest, AlertButtonsTakeThePointer) {
  auto pad = std::make_shared<TouchPad>(Rect{0, 0, 320, 568});
  root->view()->addSubview(pad);
  struct Pressed : AlertViewDelegate {
    void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
    int index = -1;
  };
  auto pressed = std::make_shared<Pressed>();
  auto alert =
      std::make_shared<AlertView>("Title", "Message", pressed, std::optional<std::string>("Cancel"),
                                  std::vector<std::string>{"OK"});
  alert->show();
  // A press beside the box goes nowhere: the alert is modal.
  tap(10, 10);
  EXPECT_TRUE(pad->began.empty());
  EXPECT_EQ(pressed->index, -1);
  // The second button lies right of the middle, below the text.
  double y = 284;
  while (y < 568 && Renderer::alertButtonAt(*alert, window->bounds(), {230, y}) != 1) y += 2;
  ASSERT_LT(y, 568);
  tap(230, y + 10);
  EXPECT_EQ(pressed->index, 1);
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_P(DesktopTest, ClicksWhileScreensChangeGoNowhere) {
  // A double click on something that presents a screen: the second click lands while the new
  // screen slides in, on neither screen and not on an alert that came up with it.
  auto next = std::make_shared<ViewController>();
  auto pad = std::make_shared<TouchPad>(Rect{0, 0, 320, 568});
  next->view()->addSubview(pad);
  root->presentViewController(next, true);
  struct Pressed : AlertViewDelegate {
    void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
    int index = -1;
  };
  auto pressed = std::make_shared<Pressed>();
  auto alert =
      std::make_shared<AlertView>("Title", "Message", pressed, std::optional<std::string>("OK"));
  tap(160, 300);
  EXPECT_TRUE(pad->began.empty());
  alert->show();
  double y = 284;
  while (y < 568 && Renderer::alertButtonAt(*alert, window->bounds(), {160, y}) != 0) y += 2;
  ASSERT_LT(y, 568);
  tap(160, y + 10);
  EXPECT_EQ(pressed->index, -1);

  // Once the change has run its time, clicks act again.
  loop.runFor(Window::kModalTransitionDuration);
  tap(160, y + 10);
  EXPECT_EQ(pressed->index, 0);
  tap(160, 300);
  EXPECT_EQ(pad->began.size(), 1u);
}

// The centre of the alert's button `index`, as drawn.
Point AlertButtonCentre(const AlertView& alert, const Rect& screen, int index) {
  double sx = 0, sy = 0;
  int n = 0;
  for (double y = 0; y < screen.height(); y += 2)
    for (double x = 0; x < screen.width(); x += 2)
      if (Renderer::alertButtonAt(alert, screen, {x, y}) == index) {
        sx += x;
        sy += y;
        ++n;
      }
  return n ? Point{sx / n, sy / n} : Point{-1, -1};
}

// Counts what an alert or a sheet tells its delegate.
struct Answers : AlertViewDelegate, ActionSheetDelegate {
  void clickedButtonAtIndex(AlertView&, int i) override { clicked.push_back(i); }
  void didDismissWithButtonIndex(AlertView&, int) override { ++dismissed; }
  void clickedButtonAtIndex(ActionSheet&, int i) override { clicked.push_back(i); }
  void didDismissWithButtonIndex(ActionSheet&, int) override { ++dismissed; }
  std::vector<int> clicked;
  int dismissed = 0;
};

TEST_P(DesktopTest, AnAlertOrSheetUpTakesTheKeysAndReturnOrEscapeAnswersIt) {
  // The alert's buttons: the cancel button (drawn bold) first when there is one.
  enum class Shown { CancelAndOk, OkOnly, TwoWithoutCancel, SheetWithCancel, SheetWithoutCancel };
  struct Case {
    const char* name;
    Shown shown;
    SDL_Keycode key;      // 0: typed text
    int pressed;          // the button the key presses, -1 none
    bool repeat = false;  // the key held down repeating
  };
  const Case cases[] = {
      {"text", Shown::CancelAndOk, 0, -1},
      {"tab", Shown::CancelAndOk, SDLK_TAB, -1},
      {"backspace", Shown::CancelAndOk, SDLK_BACKSPACE, -1},
      {"left", Shown::CancelAndOk, SDLK_LEFT, -1},
      {"return presses the bold cancel", Shown::CancelAndOk, SDLK_RETURN, 0},
      {"keypad enter", Shown::CancelAndOk, SDLK_KP_ENTER, 0},
      {"escape presses cancel", Shown::CancelAndOk, SDLK_ESCAPE, 0},
      {"return held down: its repeats", Shown::CancelAndOk, SDLK_RETURN, -1, true},
      {"escape held down: its repeats", Shown::CancelAndOk, SDLK_ESCAPE, -1, true},
      {"return presses the only button", Shown::OkOnly, SDLK_RETURN, 0},
      {"escape: no cancel button", Shown::OkOnly, SDLK_ESCAPE, -1},
      {"return: no button drawn bold", Shown::TwoWithoutCancel, SDLK_RETURN, -1},
      {"escape: no cancel, two buttons", Shown::TwoWithoutCancel, SDLK_ESCAPE, -1},
      {"sheet: escape presses cancel", Shown::SheetWithCancel, SDLK_ESCAPE, 2},
      {"sheet: return presses nothing", Shown::SheetWithCancel, SDLK_RETURN, -1},
      {"sheet: tab", Shown::SheetWithCancel, SDLK_TAB, -1},
      {"sheet: text", Shown::SheetWithCancel, 0, -1},
      {"sheet without cancel: escape", Shown::SheetWithoutCancel, SDLK_ESCAPE, -1},
  };
  auto [field, watcher, other] = addTwoFields();
  for (bool focused : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (focused ? ", a field focused" : ", nothing focused"));
      field->setText("ab");
      if (focused) {
        tap(100, 115);
        ASSERT_TRUE(field->isFirstResponder());
      } else if (auto fr = View::currentFirstResponder()) {
        fr->resignFirstResponder();
      }
      watcher->returns = 0;
      auto answers = std::make_shared<Answers>();
      std::shared_ptr<AlertView> alert;
      std::shared_ptr<ActionSheet> sheet;
      switch (c.shown) {
        case Shown::CancelAndOk:
          alert = std::make_shared<AlertView>("Error", "", answers, std::string("Cancel"),
                                              std::vector<std::string>{"OK"});
          break;
        case Shown::OkOnly:
          alert = std::make_shared<AlertView>("Error", "", answers, std::nullopt,
                                              std::vector<std::string>{"OK"});
          break;
        case Shown::TwoWithoutCancel:
          alert = std::make_shared<AlertView>("Error", "", answers, std::nullopt,
                                              std::vector<std::string>{"A", "B"});
          break;
        case Shown::SheetWithCancel:
          sheet = std::make_shared<ActionSheet>("Photo", answers, std::string("Cancel"),
                                                std::string("Remove"),
                                                std::vector<std::string>{"Retake"});
          break;
        case Shown::SheetWithoutCancel:
          sheet = std::make_shared<ActionSheet>("Photo", answers, std::nullopt, std::nullopt,
                                                std::vector<std::string>{"Retake"});
          break;
      }
      if (alert) alert->show();
      if (sheet) sheet->showInView(root->view());
      desktop->update();

      if (c.key)
        key(c.key, KMOD_NONE, c.repeat);
      else
        text(SDL_TEXTINPUT, "x");

      // Nothing reached the field behind.
      EXPECT_EQ(field->text(), "ab");
      EXPECT_EQ(field->isFirstResponder(), focused);
      EXPECT_FALSE(other->isFirstResponder());
      EXPECT_EQ(watcher->returns, 0);
      // The key answered once, as a click on that button does, or not at all.
      if (c.pressed >= 0) {
        EXPECT_EQ(answers->clicked, std::vector<int>{c.pressed});
        EXPECT_EQ(answers->dismissed, 1);
      } else {
        EXPECT_TRUE(answers->clicked.empty());
        EXPECT_EQ(answers->dismissed, 0);
      }
      const bool up = alert ? alert->isVisible() : sheet->isVisible();
      EXPECT_EQ(up, c.pressed < 0);
      AlertView::resetRegistry();
      ActionSheet::resetRegistry();
      desktop->update();
    }
  }
  // The alert gone, the keys are the field's again.
  tap(100, 115);
  key(SDLK_RETURN);
  EXPECT_EQ(watcher->returns, 1);
}

TEST_P(DesktopTest, AKeyAnswerLeavesAClickOnTheAlertNothingToPressOnTheNextOne) {
  // A click held on an alert's button while Return answers it; the answer brings up another
  // alert with a button where the click is let go: the click presses nothing.
  auto second = std::make_shared<Answers>();
  auto next = std::make_shared<AlertView>("Sure?", "", second, std::string("NO"),
                                          std::vector<std::string>{"YES"});
  struct AskAgain : AlertViewDelegate {
    void clickedButtonAtIndex(AlertView&, int i) override {
      clicked.push_back(i);
      next->show();
    }
    std::shared_ptr<AlertView> next;
    std::vector<int> clicked;
  };
  auto first = std::make_shared<AskAgain>();
  first->next = next;
  auto alert = std::make_shared<AlertView>("Delete?", "", first, std::string("NO"),
                                           std::vector<std::string>{"YES"});
  alert->show();
  Point yes = AlertButtonCentre(*alert, window->bounds(), 1);
  ASSERT_EQ(Renderer::alertButtonAt(*next, window->bounds(), yes), 1);
  mouse(SDL_MOUSEBUTTONDOWN, yes.x, yes.y);
  desktop->update();
  key(SDLK_RETURN);
  EXPECT_EQ(first->clicked, std::vector<int>{0});
  ASSERT_TRUE(next->isVisible());
  mouse(SDL_MOUSEBUTTONUP, yes.x, yes.y);
  desktop->update();
  EXPECT_TRUE(second->clicked.empty());
  EXPECT_TRUE(next->isVisible());
  key(SDLK_ESCAPE);
  EXPECT_EQ(second->clicked, std::vector<int>{0});
  EXPECT_TRUE(AlertView::visibleAlerts().empty());
}

TEST_P(DesktopTest, APressUnderWayWhenTheWindowIsHiddenEndsCancelled) {
  // Iconified or unmapped in the middle of a press, the window never sees the button let go: SDL
  // goes on reporting the button held on every move after the window is back, and the next
  // release it reports belongs to no press. The press ends cancelled as the window hides: the
  // drag stops where it was, the button pressed neither fires nor stays highlighted, and the
  // alert's button pressed is not pressed.
  for (Uint8 hidden : {SDL_WINDOWEVENT_HIDDEN, SDL_WINDOWEVENT_MINIMIZED}) {
    SCOPED_TRACE(hidden == SDL_WINDOWEVENT_HIDDEN ? "hidden" : "minimized");
    auto hide = [&] {
      pushWindowEvent(hidden);
      desktop->update();
    };
    auto list = std::make_shared<ScrollView>(Rect{0, 200, 320, 368});
    list->setContentSize({320, 2000});
    list->addSubview(std::make_shared<View>(Rect{0, 0, 320, 2000}));
    root->view()->addSubview(list);
    mouse(SDL_MOUSEBUTTONDOWN, 160, 500);
    for (int i = 1; i <= 5; ++i) mouse(SDL_MOUSEMOTION, 160, 500 - 10 * i);
    desktop->update();
    ASSERT_NEAR(list->contentOffset().y, 50, 0.5);
    hide();
    for (int i = 1; i <= 5; ++i) mouse(SDL_MOUSEMOTION, 160, 450 - 10 * i);
    mouse(SDL_MOUSEBUTTONUP, 160, 400);
    desktop->update();
    loop.runFor(1);
    EXPECT_NEAR(list->contentOffset().y, 50, 0.5) << "the drag ended with the window hidden";
    EXPECT_FALSE(list->isDragging());
    list->removeFromSuperview();

    int fired = 0;
    auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
    button->addTarget(
        nullptr, "fire", [&](Control&) { ++fired; }, ControlEventTouchUpInside);
    root->view()->addSubview(button);
    mouse(SDL_MOUSEBUTTONDOWN, 60, 120);
    desktop->update();
    ASSERT_TRUE(button->isHighlighted());
    hide();
    EXPECT_FALSE(button->isHighlighted());
    mouse(SDL_MOUSEBUTTONUP, 60, 120);
    desktop->update();
    EXPECT_EQ(fired, 0);
    // The next click is a click of its own.
    tap(60, 120);
    EXPECT_EQ(fired, 1);
    button->removeFromSuperview();

    auto answers = std::make_shared<Answers>();
    auto alert = std::make_shared<AlertView>("Delete?", "", answers, std::string("NO"),
                                             std::vector<std::string>{"YES"});
    alert->show();
    Point yes = AlertButtonCentre(*alert, window->bounds(), 1);
    mouse(SDL_MOUSEBUTTONDOWN, yes.x, yes.y);
    desktop->update();
    hide();
    mouse(SDL_MOUSEBUTTONUP, yes.x, yes.y);
    desktop->update();
    EXPECT_TRUE(answers->clicked.empty());
    EXPECT_TRUE(alert->isVisible());
    key(SDLK_ESCAPE);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
  }
}

TEST_P(DesktopTest, AnAlertOrSheetComingUpCancelsThePressBehindIt) {
  // A button held when a question comes up (an answer arriving meanwhile, or the press itself
  // asking): the press ends cancelled, so the button is neither left highlighted under the
  // question nor fired by the release, and the question stays until it is answered.
  enum class Comes { AlertAfterThePress, SheetFromThePress };
  for (Comes comes : {Comes::AlertAfterThePress, Comes::SheetFromThePress}) {
    SCOPED_TRACE(comes == Comes::AlertAfterThePress ? "alert" : "sheet");
    auto answers = std::make_shared<Answers>();
    auto alert = std::make_shared<AlertView>("Failed", "", answers, std::string("OK"));
    auto sheet = std::make_shared<ActionSheet>("Share", answers, std::string("Cancel"),
                                               std::nullopt, std::vector<std::string>{"LINE"});
    int fired = 0;
    bool asked = false;
    auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
    button->addTarget(
        nullptr, "fire", [&](Control&) { ++fired; }, ControlEventTouchUpInside);
    if (comes == Comes::SheetFromThePress)
      button->addTarget(
          nullptr, "ask",
          [&](Control&) {
            if (!std::exchange(asked, true)) sheet->showInView(root->view());
          },
          ControlEventTouchDown);
    root->view()->addSubview(button);

    mouse(SDL_MOUSEBUTTONDOWN, 60, 120);
    if (comes == Comes::AlertAfterThePress) {
      desktop->update();
      ASSERT_TRUE(button->isHighlighted());
      alert->show();
      desktop->update();
      EXPECT_FALSE(button->isHighlighted());
    }
    mouse(SDL_MOUSEMOTION, 62, 120);
    mouse(SDL_MOUSEBUTTONUP, 62, 120);
    desktop->update();
    EXPECT_EQ(fired, 0);
    EXPECT_FALSE(button->isHighlighted());
    EXPECT_TRUE(answers->clicked.empty());
    key(SDLK_ESCAPE);
    EXPECT_EQ(answers->clicked.size(), 1u);
    EXPECT_TRUE(AlertView::visibleAlerts().empty() && !ActionSheet::topSheet());
    tap(60, 120);
    EXPECT_EQ(fired, 1) << "the next click is taken";
    AlertView::resetRegistry();
    ActionSheet::resetRegistry();
    button->removeFromSuperview();
  }
}

TEST_P(DesktopTest, AWindowResizedByTheDesktopShowsThePhoneFromItsTopLeftCorner) {
  // A window manager that does not keep to the window's fixed size makes it smaller or larger:
  // the phone's frame is shown from the top left corner as far as the window reaches (nothing
  // written past the window's pixels), the rest of a larger window is black, and clicks still
  // land at the point under the pointer.
  root->view()->setBackgroundColor(Color::white());
  auto corner = std::make_shared<View>(Rect{0, 20, 40, 30});
  corner->setBackgroundColor(Color::red());
  root->view()->addSubview(corner);
  auto pad = std::make_shared<TouchPad>(Rect{20, 60, 20, 20});
  root->view()->addSubview(pad);
  SDL_Window* sdl = SDL_GetWindowFromID(desktop->windowID());
  const int phoneW = px(320), phoneH = px(568);
  struct Case {
    int w, h;
  } cases[] = {{px(50), px(90)}, {phoneW + 200, phoneH + 100}, {phoneW, phoneH}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    SDL_SetWindowSize(sdl, c.w, c.h);
    desktop->update();
    desktop->drawFrame();
    SDL_Surface* shown = SDL_GetWindowSurface(sdl);
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->w, c.w);
    auto pixel = [&](int x, int y) {
      Uint8 r = 0, g = 0, b = 0;
      const auto* row = static_cast<const Uint8*>(shown->pixels) + y * shown->pitch;
      SDL_GetRGB(*reinterpret_cast<const Uint32*>(row + x * 4), shown->format, &r, &g, &b);
      return std::array<int, 3>{r, g, b};
    };
    EXPECT_EQ(pixel(px(10), px(30)), (std::array<int, 3>{255, 0, 0}));
    if (c.w > phoneW) {
      EXPECT_EQ(pixel(phoneW - 1, px(100)), (std::array<int, 3>{255, 255, 255}));
      EXPECT_EQ(pixel(c.w - 1, c.h - 1), (std::array<int, 3>{0, 0, 0}));
    }
    EXPECT_EQ(desktop->readFrame()->pixelAt(px(10), px(30)).g, 0);
    tap(30, 70);
    ASSERT_FALSE(pad->began.empty());
    EXPECT_NEAR(pad->began.back().x, 30, 0.5);
    EXPECT_NEAR(pad->began.back().y, 70, 0.5);
  }
  EXPECT_EQ(pad->began.size(), std::size(cases));
}

// An X server of the test's own, on a free display number; ended with the test.
class OwnXServer {
 public:
  OwnXServer() {
    namespace fs = std::filesystem;
    for (int n = 200 + getpid() % 50; n < 300 && pid_ < 0; ++n) {
      if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
      name_ = ":" + std::to_string(n);
      pid_ = testing_support::SpawnQuiet(
          {"Xvfb", name_, "-screen", "0", "640x640x24", "-nolisten", "tcp"}, "/dev/null");
      if (pid_ < 0) return;
      for (int i = 0; i < 100 && !fs::exists("/tmp/.X11-unix/X" + std::to_string(n)); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~OwnXServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool running() const { return pid_ > 0; }
  const std::string& name() const { return name_; }

 private:
  pid_t pid_ = -1;
  std::string name_;
};

// The window on an X server of the test's own, with a button that counts its clicks; the
// pointer's events come from the server as a person's would.
class DesktopOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!server.running()) GTEST_SKIP() << "no Xvfb";
    const char* display = std::getenv("DISPLAY");
    keptDisplay = display ? std::optional<std::string>(display) : std::nullopt;
    DesktopWindow::shutDown();
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("DISPLAY", server.name().c_str(), 1);
    Application::resetShared();
    window = std::make_shared<Window>();
    auto root = std::make_shared<ViewController>();
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    button = std::make_shared<Button>(Rect{20, 100, 120, 44});
    button->addTarget(
        nullptr, "fire", [this](Control&) { ++fired; }, ControlEventTouchUpInside);
    root->view()->addSubview(button);
    DesktopWindowOptions options;
    options.scale = 1;
    std::string error;
    desktop = DesktopWindow::open(options, &error);
    ASSERT_TRUE(desktop) << error;
    id = desktop->windowID();
    ASSERT_TRUE(pumpUntil([&] { return desktop->framesDrawn() > 0; }));
  }
  void TearDown() override {
    if (!server.running()) return;
    desktop.reset();
    window.reset();
    button.reset();
    Application::resetShared();
    DesktopWindow::shutDown();
    if (keptDisplay)
      setenv("DISPLAY", keptDisplay->c_str(), 1);
    else
      unsetenv("DISPLAY");
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
  }
  // Turns the window's loop until `done` holds (the X server answers in its own time).
  bool pumpUntil(const std::function<bool()>& done, int turns = 300) {
    for (int i = 0; i < turns && !done(); ++i) {
      desktop->update();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
  }
  // A click on the button.
  void click() {
    ASSERT_TRUE(testing_support::XLeftButton(id, true, 60, 120));
    ASSERT_TRUE(testing_support::XLeftButton(id, false, 60, 120));
  }

  OwnXServer server;
  std::optional<std::string> keptDisplay;
  testing_support::ManualLoop loop;
  std::shared_ptr<Window> window;
  std::shared_ptr<Button> button;
  int fired = 0;
  std::unique_ptr<DesktopWindow> desktop;
  Uint32 id = 0;
};

TEST_F(DesktopOnX, AClickAfterAPressLostToAHiddenWindowIsTaken) {
  // Pressed, then iconified before the button is let go: SDL never sees the release and takes
  // the button for held, so it would drop the next press as no change and the person's first
  // click on the restored window would do nothing. Once the window knows the button is up, SDL
  // hears of the release it missed, and the next click is a click.
  auto sdlHolds = [] { return (SDL_GetMouseState(nullptr, nullptr) & SDL_BUTTON_LMASK) != 0; };
  ASSERT_TRUE(testing_support::XLeftButton(id, true, 60, 120));
  ASSERT_TRUE(pumpUntil([&] { return button->isHighlighted(); }));
  ASSERT_TRUE(testing_support::XShowWindow(id, false));
  ASSERT_TRUE(pumpUntil([&] { return !button->isHighlighted(); }));
  ASSERT_TRUE(testing_support::XShowWindow(id, true));
  EXPECT_TRUE(pumpUntil([&] { return !sdlHolds(); })) << "SDL still takes the button for held";
  pumpUntil([] { return false; }, 5);
  click();
  EXPECT_TRUE(pumpUntil([&] { return fired == 1; }));
  EXPECT_EQ(fired, 1);
}

TEST_F(DesktopOnX, AFileDraggedOverTheWindowIsToldItCannotBeDroppedThere) {
  // Nothing is taken by dropping it on the window: SDL would say otherwise, and each drop would
  // then come as an event holding the file's name that nobody reads or lets go of.
  pumpUntil([] { return false; }, 5);
  EXPECT_FALSE(testing_support::XTakesDrops(id));
  // One that comes all the same (another program sending it) is let go of with the rest.
  SDL_Event drop{};
  drop.type = SDL_DROPFILE;
  drop.drop.file = SDL_strdup("/home/hana/Pictures/beach.jpg");
  drop.drop.windowID = id;
  if (SDL_PushEvent(&drop) != 1) SDL_free(drop.drop.file);
  pumpUntil([] { return false; }, 5);
}

TEST_F(DesktopOnX, TheClickThatFocusesTheWindowActs) {
  // Another window had the keyboard; the person clicks the button, and the window manager hands
  // the window the focus as the click arrives: the click acts, as a tap on the phone does.
  ASSERT_TRUE(testing_support::XFocusWindow(id, false));
  pumpUntil([] { return false; }, 5);
  ASSERT_TRUE(testing_support::XFocusWindow(id, true));
  click();
  EXPECT_TRUE(pumpUntil([&] { return fired == 1; }));
  EXPECT_EQ(fired, 1);
}

TEST_P(DesktopTest, AClickHeldOnAnAlertPressesNothingOnAnotherThatComesUpOverIt) {
  // A click held on an alert's button when another alert comes up over it (an answer arriving
  // meanwhile), with a button where the click is let go: neither alert is answered by it.
  auto first = std::make_shared<Answers>();
  auto second = std::make_shared<Answers>();
  auto alert = std::make_shared<AlertView>("Delete?", "", first, std::string("NO"),
                                           std::vector<std::string>{"YES"});
  auto over = std::make_shared<AlertView>("Failed", "", second, std::string("NO"),
                                          std::vector<std::string>{"YES"});
  alert->show();
  Point yes = AlertButtonCentre(*alert, window->bounds(), 1);
  ASSERT_EQ(Renderer::alertButtonAt(*over, window->bounds(), yes), 1);
  mouse(SDL_MOUSEBUTTONDOWN, yes.x, yes.y);
  desktop->update();
  over->show();
  mouse(SDL_MOUSEBUTTONUP, yes.x, yes.y);
  desktop->update();
  EXPECT_TRUE(first->clicked.empty());
  EXPECT_TRUE(second->clicked.empty());
  EXPECT_TRUE(over->isVisible());
  // Its own click answers it.
  tap(yes.x, yes.y);
  EXPECT_EQ(second->clicked, std::vector<int>{1});
}

TEST_P(DesktopTest, PasteGoesIntoTheFocusedFieldThroughItsDelegateAsOneEdit) {
  // A field that takes at most six characters, and a text view of at most four lines: the
  // delegates see a paste whole, once, and take it or leave it.
  struct Six : TextFieldDelegate {
    bool shouldChangeCharactersInRange(TextField& tf, const TextRange&,
                                       const std::string& r) override {
      asked.push_back(r);
      return tf.text().size() + r.size() <= 6;
    }
    bool textFieldShouldReturn(TextField&) override {
      ++returns;
      return true;
    }
    int returns = 0;
    std::vector<std::string> asked;
  };
  struct FourLines : TextViewDelegate {
    bool shouldChangeTextInRange(TextView& tv, const TextRange&, const std::string& r) override {
      asked.push_back(r);
      return std::count(tv.text().begin(), tv.text().end(), '\n') +
                 std::count(r.begin(), r.end(), '\n') <
             4;
    }
    std::vector<std::string> asked;
  };
  auto six = std::make_shared<Six>();
  auto four = std::make_shared<FourLines>();
  auto field = std::make_shared<TextField>(Rect{20, 100, 280, 30});
  field->setDelegate(six);
  auto view = std::make_shared<TextView>(Rect{20, 200, 280, 100});
  view->setDelegate(four);
  root->view()->addSubview(field);
  root->view()->addSubview(view);

  struct Case {
    const char* name;
    bool intoView;
    const char* clipboard;
    SDL_Keycode key;
    Uint16 mod;
    const char* expected;
    const char* asked;  // what the delegate was asked about after the typed "x"
  };
  const Case cases[] = {
      {"ctrl+v", false, "abcde", SDLK_v, KMOD_LCTRL, "xabcde", "abcde"},
      {"ctrl+v, too long for the delegate", false, "abcdefgh", SDLK_v, KMOD_LCTRL, "x", "abcdefgh"},
      {"shift+insert", false, "abc", SDLK_INSERT, KMOD_RSHIFT, "xabc", "abc"},
      {"ctrl+shift+v", false, "abc", SDLK_v, KMOD_LCTRL | KMOD_LSHIFT, "xabc", "abc"},
      {"a line break in a field is no return", false, "a\nb", SDLK_v, KMOD_LCTRL, "xa b", "a b"},
      {"empty clipboard", false, "", SDLK_v, KMOD_LCTRL, "x", nullptr},
      {"bytes that are no UTF-8", false, "P\xE3\x81", SDLK_v, KMOD_LCTRL, "xP\xEF\xBF\xBD",
       "P\xEF\xBF\xBD"},
      {"v alone", false, "abc", SDLK_v, KMOD_NONE, "x", nullptr},
      {"insert alone", false, "abc", SDLK_INSERT, KMOD_NONE, "x", nullptr},
      {"ctrl+alt+v", false, "abc", SDLK_v, KMOD_LCTRL | KMOD_LALT, "x", nullptr},
      {"text view: line ends", true, "1\r\n2\r3", SDLK_v, KMOD_RCTRL, "x1\n2\n3", "1\n2\n3"},
      {"text view: a fifth line", true, "1\n2\n3\n4\n5", SDLK_v, KMOD_RCTRL, "x", "1\n2\n3\n4\n5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    field->setText("");
    view->setText("");
    tap(100, c.intoView ? 250 : 115);
    ASSERT_TRUE(c.intoView ? view->isFirstResponder() : field->isFirstResponder());
    text(SDL_TEXTINPUT, "x");
    six->asked.clear();
    four->asked.clear();
    ASSERT_EQ(SDL_SetClipboardText(c.clipboard), 0);
    key(c.key, c.mod);
    EXPECT_EQ(c.intoView ? view->text() : field->text(), c.expected);
    const auto& asked = c.intoView ? four->asked : six->asked;
    EXPECT_EQ(asked, c.asked ? std::vector<std::string>{c.asked} : std::vector<std::string>{});
    EXPECT_EQ(six->returns, 0);
    EXPECT_TRUE(c.intoView ? view->isFirstResponder() : field->isFirstResponder());
  }

  // Nothing focused, or an alert up over the field: the paste goes nowhere.
  ASSERT_EQ(SDL_SetClipboardText("abc"), 0);
  field->setText("");
  view->setText("");
  tap(100, 115);
  auto alert = std::make_shared<AlertView>("Error", "", std::weak_ptr<AlertViewDelegate>{},
                                           std::string("OK"));
  alert->show();
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "");
  AlertView::resetRegistry();
  field->resignFirstResponder();
  key(SDLK_v, KMOD_LCTRL);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(view->text(), "");
  SDL_SetClipboardText("");
}

TEST_P(DesktopTest, AQuestionAskedByAClickIsDrawnAndAnsweredInTheWindow) {
  // A button asks a question and spins the loop until it is answered, as the application's
  // yes/no questions do; the click that asked is still being handled meanwhile. The window goes
  // on drawing and taking the pointer; closing it ends the wait.
  enum class Then { Yes, No, Close };
  for (Then then : {Then::Yes, Then::No, Then::Close}) {
    SCOPED_TRACE(int(then));
    struct Answer : AlertViewDelegate {
      void clickedButtonAtIndex(AlertView&, int i) override { index = i; }
      int index = -1;
    };
    auto answer = std::make_shared<Answer>();
    std::shared_ptr<AlertView> alert;
    bool waited = false;
    int framesBefore = 0, framesDuring = 0;
    auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
    button->addTarget(
        nullptr, "ask",
        [&](Control&) {
          alert = std::make_shared<AlertView>("Delete?", "", answer, std::string("NO"),
                                              std::vector<std::string>{"YES"});
          alert->show();
          framesBefore = desktop->framesDrawn();
          RunLoop::main().runUntil([&] { return answer->index >= 0 || RunLoop::main().stopped(); },
                                   60);
          framesDuring = desktop->framesDrawn() - framesBefore;
          waited = true;
        },
        ControlEventTouchUpInside);
    root->view()->addSubview(button);
    // The answer comes a second into the question.
    auto later = Timer::schedule(1, false, [&] {
      if (then == Then::Close) {
        pushClose();
        return;
      }
      ASSERT_TRUE(alert);
      Point p = AlertButtonCentre(*alert, window->bounds(), then == Then::Yes ? 1 : 0);
      mouse(SDL_MOUSEBUTTONDOWN, p.x, p.y);
      mouse(SDL_MOUSEBUTTONUP, p.x, p.y);
    });
    mouse(SDL_MOUSEBUTTONDOWN, 80, 122);
    mouse(SDL_MOUSEBUTTONUP, 80, 122);
    loop.runFor(5);
    EXPECT_TRUE(waited);
    EXPECT_GE(framesDuring, 1) << "the question is drawn while it waits";
    if (then == Then::Close) {
      EXPECT_TRUE(desktop->isClosed());
      EXPECT_EQ(answer->index, -1);
      return;  // the window is gone
    }
    EXPECT_EQ(answer->index, then == Then::Yes ? 1 : 0);
    EXPECT_TRUE(AlertView::visibleAlerts().empty());
    button->removeFromSuperview();
  }
}

TEST_P(DesktopTest, ATransferWaitedForByAClickKeepsDrawingAndClosingEndsTheWait) {
  // A click starts a transfer that never answers and waits for it with the loop turning (an
  // upload to a service that stopped): the window goes on drawing what changes meanwhile, and
  // closing it ends the wait at once, the transfer left to itself.
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto label = std::make_shared<Label>(Rect{20, 200, 200, 30});
  label->setText("Sending");
  root->view()->addSubview(label);
  desktop->setCloseHandler([] { RunLoop::main().stop(); });
  std::optional<std::optional<bool>> outcome;
  int framesBefore = 0, framesDuring = 0;
  auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
  button->addTarget(
      nullptr, "send",
      [&](Control&) {
        framesBefore = desktop->framesDrawn();
        outcome = ResultTurningMainLoop<bool>([release] {
          while (!release->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
          return true;
        });
        framesDuring = desktop->framesDrawn() - framesBefore;
      },
      ControlEventTouchUpInside);
  root->view()->addSubview(button);
  auto change = Timer::schedule(0.05, false, [&] { label->setText("Still sending"); });
  auto close = Timer::schedule(0.15, false, [&] { pushClose(); });
  mouse(SDL_MOUSEBUTTONDOWN, 80, 122);
  mouse(SDL_MOUSEBUTTONUP, 80, 122);
  loop.loop().run();
  release->store(true);
  ASSERT_TRUE(outcome.has_value()) << "the wait did not end";
  EXPECT_FALSE(outcome->has_value()) << "a left transfer is not reported as done";
  EXPECT_GE(framesDuring, 1) << "nothing was drawn while the transfer was waited for";
  EXPECT_TRUE(desktop->isClosed());
  while (LeftWorkStillRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// A loopback peer that takes connections and never answers (a service that stopped).
class SilentPeer {
 public:
  SilentPeer() { fd_ = testing_support::ListenOnLoopback(8, &port_); }
  ~SilentPeer() { stop(); }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Goes away: the connections it held are reset.
  void stop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_P(DesktopTest, ASynchronousSendFromAClickKeepsDrawingRefusesInputAndClosingEndsIt) {
  // A click sends a synchronous request to a peer that never answers: the window goes on drawing
  // what changes, refuses clicks and keys meanwhile, and closing it ends the wait at once with a
  // cancelled request, the transfer left to itself.
  SilentPeer peer;
  auto field = std::make_shared<TextField>(Rect{20, 300, 280, 30});
  root->view()->addSubview(field);
  tap(100, 315);
  ASSERT_TRUE(field->isFirstResponder());
  auto pad = std::make_shared<TouchPad>(Rect{20, 400, 200, 100});
  root->view()->addSubview(pad);
  auto label = std::make_shared<Label>(Rect{20, 200, 200, 30});
  label->setText("Deleting");
  root->view()->addSubview(label);
  desktop->setCloseHandler([] { RunLoop::main().stop(); });

  bool returned = false, busyDuring = false;
  std::optional<Bytes> body;
  Error error;
  int framesBefore = 0, framesDuring = 0;
  auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
  button->addTarget(
      nullptr, "delete",
      [&](Control&) {
        framesBefore = desktop->framesDrawn();
        URLResponse response;
        body =
            SendSynchronousRequest(URLRequest(peer.url("/comments/7.json"), 30), &response, &error);
        returned = true;
        framesDuring = desktop->framesDrawn() - framesBefore;
      },
      ControlEventTouchUpInside);
  root->view()->addSubview(button);
  bool busyPointer = false;
  auto change = Timer::schedule(0.05, false, [&] {
    busyDuring = window->isBusy();
    busyPointer = desktop->showsBusyPointer();
    label->setText("Still deleting");
  });
  auto poke = Timer::schedule(0.1, false, [&] {
    mouse(SDL_MOUSEBUTTONDOWN, 100, 450);
    mouse(SDL_MOUSEBUTTONUP, 100, 450);
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = desktop->windowID();
    std::snprintf(e.text.text, sizeof e.text.text, "%s", "x");
    push(e);
    e = SDL_Event{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = desktop->windowID();
    e.key.keysym.sym = SDLK_BACKSPACE;
    push(e);
    push(e);
  });
  field->insertText("ab");
  auto close = Timer::schedule(0.3, false, [&] { pushClose(); });
  mouse(SDL_MOUSEBUTTONDOWN, 80, 122);
  mouse(SDL_MOUSEBUTTONUP, 80, 122);
  loop.loop().run();

  ASSERT_TRUE(returned) << "the send did not return";
  EXPECT_TRUE(desktop->isClosed());
  // Closing ended the wait: the send gave up as a cancelled one while the peer still had not
  // answered.
  EXPECT_FALSE(body.has_value());
  EXPECT_EQ(error.code, kURLErrorCancelled);
  EXPECT_GE(framesDuring, 1) << "nothing was drawn while the request was waited for";
  EXPECT_TRUE(busyDuring);
  EXPECT_TRUE(busyPointer) << "the pointer did not say the application was busy";
  EXPECT_FALSE(window->isBusy());
  EXPECT_TRUE(pad->began.empty()) << "a click was taken while the request was waited for";
  EXPECT_EQ(field->text(), "ab") << "keys were taken while the request was waited for";
  // The process's end does not wait for the transfer: it is left running.
  EXPECT_EQ(LeftWorkStillRunning(), 1);
  peer.stop();
  while (LeftWorkStillRunning() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

TEST_P(DesktopTest, ASynchronousSendFromAClickAnswersAsFromAPlainCall) {
  // Waited for on the running loop, a synchronous send hands back what the same send gives
  // outside it: body, status and error alike; the window takes clicks again afterwards.
  auto fake = FakeTransport::Install();
  std::atomic<bool> answeredOffMain{false};
  fake->setResponder([&](const URLRequest& r) -> std::optional<FakeReply> {
    if (!RunLoop::isMainThread()) answeredOffMain = true;
    if (r.url.find("/gone") != std::string::npos) return FakeReply::Text(404, "{\"error\":1}");
    if (r.url.find("/slow") != std::string::npos) return FakeReply::Failure(kURLErrorTimedOut);
    return FakeReply::Text(200, "{\"result\":\"ok\"}");
  });
  struct Outcome {
    std::optional<Bytes> body;
    int status = 0;
    int errorCode = 0;
  };
  auto sendTo = [](const std::string& url) {
    Outcome o;
    URLResponse response;
    Error error;
    o.body = SendSynchronousRequest(URLRequest(url), &response, &error);
    o.status = response.statusCode;
    o.errorCode = o.body ? 0 : error.code;
    return o;
  };
  std::string url;
  Outcome clicked;
  auto button = std::make_shared<Button>(Rect{20, 100, 120, 44});
  button->addTarget(
      nullptr, "send", [&](Control&) { clicked = sendTo(url); }, ControlEventTouchUpInside);
  root->view()->addSubview(button);
  for (const char* path : {"/comments/7.json", "/gone", "/slow"}) {
    SCOPED_TRACE(path);
    url = std::string("https://api.example.test") + path;
    clicked = Outcome{};
    mouse(SDL_MOUSEBUTTONDOWN, 80, 122);
    mouse(SDL_MOUSEBUTTONUP, 80, 122);
    loop.runFor(0.1);
    const Outcome plain = sendTo(url);
    EXPECT_EQ(clicked.body, plain.body);
    EXPECT_EQ(clicked.status, plain.status);
    EXPECT_EQ(clicked.errorCode, plain.errorCode);
    EXPECT_FALSE(window->isBusy());
  }
  EXPECT_EQ(fake->requests().size(), 6u) << "a click did not send";
  EXPECT_TRUE(answeredOffMain) << "the clicked send ran on the main thread";
}

TEST_P(DesktopTest, ClicksOnTheDrawnKeyboardTypeItsKeys) {
  auto field = std::make_shared<TextField>(Rect{20, 100, 280, 30});
  root->view()->addSubview(field);
  tap(100, 115);
  ASSERT_TRUE(field->isFirstResponder());
  ASSERT_TRUE(Keyboard::isVisible());
  const Rect screen = window->bounds(), board = Keyboard::frame();
  auto keyAt = [&](const std::string& typed) {
    for (double y = board.y(); y < board.maxY(); y += 2)
      for (double x = 0; x < screen.width(); x += 2)
        if (Renderer::keyboardKeyAt(screen, {x, y}) == typed) return Point{x + 4, y + 4};
    return Point{-1, -1};
  };
  for (const char* k : {"h", "i", " ", "q"}) {
    Point p = keyAt(k);
    ASSERT_GE(p.x, 0) << k;
    tap(p.x, p.y);
  }
  EXPECT_EQ(field->text(), "hi q");
  // Between the keys, or let go over another key: nothing is typed, and editing goes on.
  tap(2, board.y() + 2);
  Point a = keyAt("a"), s = keyAt("s");
  mouse(SDL_MOUSEBUTTONDOWN, a.x, a.y);
  mouse(SDL_MOUSEBUTTONUP, s.x, s.y);
  desktop->update();
  EXPECT_EQ(field->text(), "hi q");
  EXPECT_TRUE(field->isFirstResponder());
  // The desktop keyboard types as before.
  text(SDL_TEXTINPUT, "!");
  EXPECT_EQ(field->text(), "hi q!");
  // The delete key takes the character before the caret; the return key is the field's.
  struct ReturnWatch : TextFieldDelegate {
    bool textFieldShouldReturn(TextField&) override {
      ++returns;
      return true;
    }
    int returns = 0;
  };
  auto watch = std::make_shared<ReturnWatch>();
  field->setDelegate(watch);
  for (const char* k : {"\b", "\b"}) {
    Point p = keyAt(k);
    ASSERT_GE(p.x, 0) << "the delete key";
    tap(p.x, p.y);
  }
  EXPECT_EQ(field->text(), "hi ");
  Point ret = keyAt("\n");
  ASSERT_GE(ret.x, 0) << "the return key";
  tap(ret.x, ret.y);
  EXPECT_EQ(watch->returns, 1);
  EXPECT_EQ(field->text(), "hi ");
}

TEST_P(DesktopTest, TheFrameIsTheRenderersPictureAndIdleDrawsNothing) {
  root->view()->setBackgroundColor(Color::white());
  auto label = std::make_shared<Label>(Rect{20, 100, 280, 40});
  label->setText("Hello");
  root->view()->addSubview(label);
  desktop->update();
  int frames = desktop->framesDrawn();
  ASSERT_GE(frames, 1);

  auto shown = desktop->readFrame();
  auto expected = Renderer::renderScreen(*window, GetParam());
  ASSERT_EQ(shown->pixelWidth(), expected->pixelWidth());
  ASSERT_EQ(shown->pixelHeight(), expected->pixelHeight());
  int differing = 0;
  for (int y = 0; y < shown->pixelHeight(); y += 3)
    for (int x = 0; x < shown->pixelWidth(); x += 3) {
      Color a = shown->pixelAt(x, y), b = expected->pixelAt(x, y);
      if (std::abs(a.r - b.r) > 0.01 || std::abs(a.g - b.g) > 0.01 || std::abs(a.b - b.b) > 0.01)
        ++differing;
    }
  EXPECT_EQ(differing, 0);
  // Presented again, nothing drawn: the window shows the same frame.
  desktop->presentFrame();
  EXPECT_EQ(desktop->framesDrawn(), ++frames);
  EXPECT_EQ(desktop->readFrame()->pngData(), shown->pngData());

  // Idle: the loop runs, nothing is drawn.
  loop.runFor(5);
  EXPECT_EQ(desktop->framesDrawn(), frames);
  // A change reaches the screen in the next frame.
  label->setText("Bye");
  desktop->update();
  EXPECT_EQ(desktop->framesDrawn(), frames + 1);

  // An animation draws frames over its duration, shows the values between, and completes.
  bool finished = false;
  View::animate(
      0.5, [&] { label->setAlpha(0); }, [&](bool) { finished = true; });
  EXPECT_EQ(label->alpha(), 0) << "code reads the new value at once";
  loop.runFor(0.25);
  EXPECT_GT(label->presentation().alpha, 0.1);
  EXPECT_LT(label->presentation().alpha, 0.9);
  EXPECT_FALSE(finished);
  loop.runFor(0.5);
  EXPECT_TRUE(finished);
  EXPECT_EQ(label->presentation().alpha, 0);
  int animated = desktop->framesDrawn() - (frames + 1);
  EXPECT_GE(animated, 20) << "about 60 frames a second while it runs";
  EXPECT_LE(animated, 40);
  int after = desktop->framesDrawn();
  loop.runFor(3);
  EXPECT_EQ(desktop->framesDrawn(), after);
}

// The status bar's clock reads the loop's wall clock in the zone the system has now, so a zone set
// while the application runs (a laptop that wakes up in another one) shows at its next minute.
TEST_P(DesktopTest, TheStatusBarClockIsInTheZoneTheSystemHasNow) {
  const char* saved = std::getenv("TZ");
  const std::string before = saved ? saved : "";
  loop.clock->setWallNow(1401613503);  // 2014-06-01 09:05:03 UTC
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(Renderer::statusBarTime(), "9:05");
  setenv("TZ", "Asia/Tokyo", 1);
  EXPECT_EQ(Renderer::statusBarTime(), "18:05");
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

class Terminating : public ApplicationDelegate {
 public:
  explicit Terminating(std::string path) : path_(std::move(path)) {}
  void willTerminate() override { std::ofstream(path_) << "saved"; }

 private:
  std::string path_;
};

TEST_P(DesktopTest, ClosingTheWindowEndsTheApplication) {
  std::string record = testing::TempDir() + "/desktop-record.txt";
  std::remove(record.c_str());
  Application::shared()->setDelegate(std::make_shared<Terminating>(record));
  desktop->setCloseHandler([] {
    Application::shared()->terminate();
    RunLoop::main().stop();
  });
  pushClose();
  loop.loop().run();  // returns once the window is closed
  EXPECT_TRUE(desktop->isClosed());
  std::ifstream in(record);
  std::string saved;
  in >> saved;
  EXPECT_EQ(saved, "saved");
}

INSTANTIATE_TEST_SUITE_P(Scales, DesktopTest, ::testing::Values(1, 2));

}  // namespace
