#pragma once
// Draws view trees with cairo and pango: backgrounds, rounded corners and borders, shadows,
// clipping, every view's custom drawing, and, for a whole screen, the status bar, the keyboard
// stand-in, and the shown alerts and action sheets over everything.
#include <functional>
#include <memory>
#include <string>

#include "Platform/graphics/drawing_context.h"
#include "Platform/graphics/image.h"
#include "Platform/ui/view.h"

namespace platform {

class AlertView;
class ActionSheet;
class Window;

class Renderer {
 public:
  // The view and its subviews, laid out first, as a picture of its bounds' size.
  static std::shared_ptr<Image> renderView(View& view, double scale = 2);
  // The screen as a person would see it: the window (the phone's 320 x 568 points) and what
  // the system shows over it.
  static std::shared_ptr<Image> renderScreen(Window& window, double scale = 2);
  // Draws the screen into `ctx` (points; 320 x 568 from the origin): what renderScreen pictures,
  // for a window on the desktop that redraws into one surface.
  static void drawScreen(DrawingContext& ctx, Window& window);
  // renderScreen written as PNG; false (and `error`) when the file cannot be written.
  static bool writeScreenPNG(Window& window, const std::string& path, std::string* error = nullptr,
                             double scale = 2);

  // Draws `view` in its superview's coordinates (the context's current space).
  static void drawView(DrawingContext& ctx, View& view);
  static void drawStatusBar(DrawingContext& ctx, const Rect& bounds, bool light);
  // The time the status bar shows: a fixed "9:41" (pictures stay comparable) unless a clock is
  // set (the desktop window sets the real time); an empty function restores the fixed time.
  static void setStatusBarClock(std::function<std::string()> clock);
  static std::string statusBarTime();
  static void drawKeyboard(DrawingContext& ctx, const Rect& screen);
  // What the keyboard stand-in's key under `p` (screen points) types, or empty between its keys.
  static std::string keyboardKeyAt(const Rect& screen, const Point& p);
  static void drawAlert(DrawingContext& ctx, const AlertView& alert, const Rect& screen);
  static void drawActionSheet(DrawingContext& ctx, const ActionSheet& sheet, const Rect& screen);
  // The index of the button drawn under `p` (screen points), or -1 (a pointer pressing it).
  static int alertButtonAt(const AlertView& alert, const Rect& screen, const Point& p);
  static int actionSheetButtonAt(const ActionSheet& sheet, const Rect& screen, const Point& p);
};

}  // namespace platform
