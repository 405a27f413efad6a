#pragma once
// The application on the desktop: an SDL2 window showing the key window at 1 or 2 pixels a point,
// with the status bar's real time, from its top left corner whatever size the desktop gives it.
// The mouse is the finger (press, drag, release; the click that focuses the window acts too; a
// press under way ends cancelled, as a touch the system ends, when the window is hidden or
// iconified or an alert or action sheet comes up over it), the wheel scrolls the scroll view
// under the pointer, Ctrl + wheel pinches around it, and the keyboard types into the first
// responder through SDL's text input at its blinking caret, which Left and Right move, and Up
// and Down by lines in a text view (an input method's composition is shown at the field, and a
// touch types it there); Backspace and Delete remove the character before and after it, and
// Ctrl+V or Shift+Insert pastes the clipboard's text as one edit; a click on a key of the drawn
// phone keyboard types it.
// An alert or action sheet takes the keyboard while it is up: Escape presses its cancel button,
// Return an alert's bold (cancel) or only button, and no key reaches what is behind it. Frames
// are drawn only when the view tree changed or an animation runs, from the main run loop, just
// before it waits; closing the window runs the close handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Platform/graphics/geometry.h"

union SDL_Event;

namespace platform {

class Image;
class Window;

struct DesktopWindowOptions {
  // Pixels per point: 1 or 2, as asked; 0 for 2, lowered to 1 when the display is too short.
  int scale = 0;
  std::string title = "TAVRI";
};

class DesktopWindow {
 public:
  // True when the environment names a display (DISPLAY or WAYLAND_DISPLAY), or SDL is told to use
  // its offscreen driver (SDL_VIDEODRIVER=offscreen).
  static bool displayAvailable();
  // The scale to use: `requested` (2 when 0), lowered while the phone's height at that scale does
  // not fit `usableHeight` pixels (0: unknown, no limit); 1 at least.
  static int chooseScale(int requested, int usableHeight);

  // Ends SDL for the process once the window and the sound devices are closed: its subsystems
  // quit (devices, threads and the display connection closed). A later open() starts it again.
  // After the X server's connection was lost, SDL's video is left as it is (the rest ends).
  static void shutDown();

  // Starts SDL's video (the display connection and its input method), as open() does when it has
  // not been started. To be called before the process starts threads of its own: the session
  // bus's client may fork a helper process meanwhile (a child forked while another thread holds a
  // lock can hang on it), and Xlib reads the input method's compose table a character at a time
  // through stdio, which locks every read once a process has a second thread. False with `error`
  // when SDL has no video.
  static bool startVideo(std::string* error = nullptr);
  // A message the person must acknowledge before the process goes on (a small window with one OK
  // button, which Return, Escape or closing it answer too), for what ends the application before
  // it has a window. False when there is no display to show it on.
  static bool showMessage(const std::string& title, const std::string& message);
  // The picture of that window at `scale` pixels a point: the message drawn with the screens'
  // own fonts (the desktop's stock message box draws with the display server's core fonts, which
  // often have no Japanese), the OK button under it.
  static std::shared_ptr<Image> messagePicture(const std::string& message, int scale);
  // Opens the window and hooks it to the main run loop. Null with `error` when SDL has no video.
  static std::unique_ptr<DesktopWindow> open(const DesktopWindowOptions& options,
                                             std::string* error = nullptr);
  ~DesktopWindow();
  DesktopWindow(const DesktopWindow&) = delete;
  DesktopWindow& operator=(const DesktopWindow&) = delete;

  int scale() const { return scale_; }
  std::uint32_t windowID() const;
  // Window pixels to the phone's points.
  Point pointFromPixels(double x, double y) const { return {x / scale_, y / scale_}; }

  // What the window shows (default: the application's key window at each frame).
  void setWindow(std::shared_ptr<Window> window) { window_ = std::move(window); }
  std::shared_ptr<Window> window() const;

  // Runs when the user closes the window (default: the loop stops).
  void setCloseHandler(std::function<void()> fn) { onClose_ = std::move(fn); }
  bool isClosed() const { return closed_; }

  // Handles the pending SDL events, then draws a frame when something changed. The main run loop
  // calls it each time before it waits.
  void update();
  void handleEvent(const SDL_Event& event);
  // Draws and presents a frame now.
  void drawFrame();
  // Presents the frame last drawn again, nothing drawn.
  void presentFrame();
  // Frames presented so far.
  int framesDrawn() const { return frames_; }
  // Whether the pointer shows that the application is busy (it waits for blocking work).
  bool showsBusyPointer() const { return busyCursor_; }
  // The pixels of the frame last presented (read back from the window).
  std::shared_ptr<Image> readFrame() const;
  // The input method's text being composed (shown at the first responder), empty when none.
  const std::string& composition() const { return composition_; }
  // Where the input method is told the text is typed (window points): the field and the
  // composition drawn under it. Its candidates open beside it.
  const Rect& textInputRect() const { return textInputRect_; }

 private:
  DesktopWindow() = default;
  struct Sdl;
  // Points cairo at the window's own pixels when it can draw there, else at a picture of ours.
  void attachCanvas();
  void pumpEvents();
  void mouseDown(const Point& p, int clicks);
  void mouseMoved(const Point& p);
  void mouseUp(const Point& p);
  // The press under way ends without its release: a touch is cancelled where it last was, a
  // press on an alert's, a sheet's or the drawn keyboard's button presses nothing.
  void cancelPress();
  // A touch under way when an alert or action sheet is up ends cancelled. True when it did.
  bool cancelPressBehindModal();
  // After a hide during a press: tells SDL of the release it missed once the button is up.
  void settleLeftButton();
  void wheel(const Point& p, double dx, double dy, bool pinch);
  // `repeat`: the key held down repeats.
  void keyDown(int keycode, unsigned modifiers, bool repeat = false);
  // Types the input method's composition into the field as it stands (a touch ends it).
  void commitComposition();
  // The held key, handed back by the input method, acts.
  void releaseHeldKey();
  void textInput(const std::string& text);
  // A key while an alert or action sheet is up: answers it (Escape, Return) or goes nowhere.
  // False when none is up.
  bool modalKey(int keycode, bool repeat);
  // Puts the clipboard's text into the focused field or text view, as one edit.
  void paste(bool intoField);
  void focusNextField(bool backwards);
  void syncTextInput();
  // The pointer: the desktop's wait pointer while the key window is held busy.
  void syncCursor();
  void scheduleTimers(bool animating);
  void close();

  std::unique_ptr<Sdl> sdl_;
  int scale_ = 2;
  std::shared_ptr<Window> window_;
  std::function<void()> onClose_;
  bool closed_ = false;
  int frames_ = 0;
  std::uint64_t drawnGeneration_ = 0;
  bool forceDraw_ = true;
  bool drawing_ = false;
  bool busyCursor_ = false;
  // The pointer: a touch in progress, or a press on an alert's or sheet's button.
  bool touching_ = false;
  Point lastPress_;  // where the touch in progress last was
  // The window was hidden while SDL held the left button: its release may never reach SDL.
  bool releaseUnseen_ = false;
  int modalButton_ = -1;
  bool modalPress_ = false;
  std::weak_ptr<const void> modalPressed_;  // the alert or sheet the press began on
  bool pinching_ = false;
  // A press on the drawn keyboard, and the key it pressed (empty: between keys).
  bool keyPress_ = false;
  std::string pressedKey_;
  std::string composition_;
  bool textInputOn_ = false;
  Rect textInputRect_;
  // Keys under X: an input method gets each key press first, and SDL reports the key as soon as
  // the press goes to it. The key is the window's only when the X server then delivers the press
  // to the window (the method did not want it, or there is no method), which SDL reports before
  // the key, or without the key when the key was reported already.
  struct HeldKey {
    int keycode;
    unsigned modifiers;
    bool repeat;
  };
  bool keysThroughX_ = false;       // events come from the X server
  bool pressDelivered_ = false;     // a press just reached the window: its key may follow
  std::optional<HeldKey> heldKey_;  // the last key reported while its press was with the method
};

}  // namespace platform
