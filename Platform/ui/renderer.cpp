/*
 * Draws view trees and a phone-like screen into cairo-backed drawing contexts. drawView walks each
 * view: it moves into the view's space from its presentation values and tries the picture cache
 * for eligible leaves. Otherwise it draws shadow, background, content, subviews and border, inside
 * a group when the view is translucent. drawScreen layers the status bar, keyboard, action sheets
 * and alerts over the window. The keyboard and alert geometry comes from helpers shared by drawing
 * and hit testing, and the sheet's hit layout repeats its drawing arithmetic, so taps land on what
 * was drawn.
 */
#include "Platform/ui/renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <tuple>
#include <typeindex>

#include "Platform/base/context.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/screen.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"

namespace platform {

namespace {

// Starts a fresh path; a radius of 0 or less gives square corners.
void RoundedPath(DrawingContext& ctx, const Rect& r, double radius) {
  ctx.beginPath();
  if (radius > 0)
    ctx.addRoundedRect(r, radius);
  else
    ctx.addRect(r);
}

// A soft shadow: the shape repeated outwards with falling alpha.
void DrawShadow(DrawingContext& ctx, const View& v, const Rect& bounds) {
  const Layer& l = v.layer();
  if (l.shadowOpacity <= 0) return;
  Color c = l.shadowColor.value_or(Color::black());
  Rect b = bounds.offsetBy(l.shadowOffset.width, l.shadowOffset.height);
  // Example: radius 3, opacity 0.6, black: three rings grown by 3, 2 and 1 points, each with alpha
  // 0.2. Overlaps add up, so the shadow darkens towards the shape.
  int steps = std::max(1, int(std::ceil(l.shadowRadius)));
  double per = c.a * l.shadowOpacity / steps;
  for (int i = steps; i >= 1; --i) {
    double grow = l.shadowRadius * i / steps;
    ctx.setFillColor(c.withAlpha(per));
    RoundedPath(ctx, b.insetBy(-grow, -grow), l.cornerRadius + grow);
    ctx.fillPath();
  }
}

// A leaf view's own picture in its bounds' space: background, drawing (clipped to its rounded
// bounds when it masks them) and border.
// A layer's background over its rounded bounds (`local`: the bounds at the origin).
void FillLayerBackground(DrawingContext& ctx, const Layer& l, const Rect& local,
                         const std::optional<Color>& bg) {
  if (!bg || bg->isClear()) return;
  ctx.save();
  ctx.setFillColor(*bg);
  RoundedPath(ctx, local, l.cornerRadius);
  ctx.fillPath();
  ctx.restore();
}

// A layer's border, drawn inside its rounded bounds.
void StrokeLayerBorder(DrawingContext& ctx, const Layer& l, const Rect& local) {
  if (l.borderWidth <= 0) return;
  ctx.save();
  ctx.setStrokeColor(l.borderColor);
  ctx.setLineWidth(l.borderWidth);
  // Insetting by half the width keeps the stroke inside the bounds, and the smaller radius keeps
  // its outer edge on the rounded corner: width 2 and radius 10 stroke a path inset 1 with radius
  // 9.
  double half = l.borderWidth / 2;
  RoundedPath(ctx, local.insetBy(half, half), std::max(0.0, l.cornerRadius - half));
  ctx.strokePath();
  ctx.restore();
}

// Follows drawView's order without shadow or subviews, so a cached picture matches direct drawing.
void DrawLeafPicture(DrawingContext& ctx, View& v, const std::optional<Color>& bg, const Rect& b) {
  const Layer& l = v.layer();
  Rect local{0, 0, b.width(), b.height()};
  FillLayerBackground(ctx, l, local, bg);
  ctx.save();
  if (l.masksToBounds) {
    RoundedPath(ctx, local, l.cornerRadius);
    ctx.clip();
  }
  // drawRect works in bounds coordinates, so a bounds origin shifts the content.
  ctx.translate(-b.x(), -b.y());
  if (v.drawsContent()) v.drawRect(ctx, b);
  ctx.restore();
  StrokeLayerBorder(ctx, l, local);
}

// Finished pictures of leaf views that name their picture's source, made at the device's scale
// and at a quarter-pixel phase (so that a picture copied at whole pixels lands within an eighth
// of a pixel of where drawing it would have), shared by every view with the same source, size
// and look.
class PictureCache {
 public:
  // Four sub-pixel positions per axis, for each of which a picture is made separately.
  static constexpr int kPhases = 4;
  // Budget of 8 MiB of pixels, counted at four bytes per pixel.
  static constexpr std::size_t kMaxBytes = 8u << 20;

  // Draws `v` (the context in its space, from its bounds' origin) from its cached picture; false
  // when it is not drawn that way.
  static bool draw(DrawingContext& ctx, View& v, const View::Presentation& p, const Rect& b) {
    // Only untransformed leaves without shadow that give a picture source can be cached.
    if (!p.transform.isIdentity() || v.layer().shadowOpacity > 0 || !v.subviews().empty())
      return false;
    auto source = v.pictureSource();
    if (!source) return false;
    cairo_t* cr = ctx.cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    // Only an upright matrix with equal positive x and y scale qualifies; that scale is pixels per
    // point.
    if (m.xy != 0 || m.yx != 0 || m.xx <= 0 || m.xx != m.yy) return false;
    const double scale = m.xx;
    double x = 0, y = 0;
    cairo_user_to_device(cr, &x, &y);
    // The phase is the middle of its quarter: a picture inside snapped to whole pixels lands on
    // the same side as when drawn in place.
    const double px = std::floor(x), py = std::floor(y);
    // Example: a device x of 10.6 gives pixel 10 and phase int(0.6 * 4) = 2; the min guards
    // rounding that would reach 4.
    const long qx = std::min<long>(kPhases - 1, long((x - px) * kPhases));
    const long qy = std::min<long>(kPhases - 1, long((y - py) * kPhases));
    const Layer& l = v.layer();
    const Color none{0, 0, 0, 0};
    const Color bg = p.backgroundColor.value_or(none);
    // Everything that changes the pixels is in the key: view type, source identity, bounds, scale,
    // phase, corners, mask, border, and background presence and colour.
    Key key{std::type_index(typeid(v)),
            source.get(),
            b.x(),
            b.y(),
            b.width(),
            b.height(),
            scale,
            qx,
            qy,
            l.cornerRadius,
            l.masksToBounds,
            l.borderWidth,
            l.borderColor.r,
            l.borderColor.g,
            l.borderColor.b,
            l.borderColor.a,
            p.backgroundColor.has_value(),
            bg.r,
            bg.g,
            bg.b,
            bg.a};
    auto picture = find(key, source);
    if (!picture) {
      // One extra pixel makes room for the phase shift: width 100.3 at scale 2 gives ceil(200.6) +
      // 1 = 202.
      const int w = int(std::ceil(b.width() * scale)) + 1;
      const int h = int(std::ceil(b.height() * scale)) + 1;
      // Larger pictures are not cached; the view is drawn directly.
      if (w > 2048 || h > 2048) return false;
      BitmapContext bc({w / scale, h / scale}, scale);
      // Draws at the middle of the phase: phase 2 lands at 0.625 pixel, within an eighth of the
      // true 0.6.
      bc.context().translate((double(qx) + 0.5) / kPhases / scale,
                             (double(qy) + 0.5) / kPhases / scale);
      DrawLeafPicture(bc.context(), v, p.backgroundColor, b);
      picture = bc.takeImage();
      if (!picture) return false;
      keep(key, source, picture, std::size_t(w) * std::size_t(h) * 4);
    }
    cairo_save(cr);
    // Copies the picture at whole device pixels with nearest filtering, so it is neither scaled
    // nor blurred, with the context's and the view's alpha.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, picture->surface(), px, py);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_new_path(cr);
    cairo_rectangle(cr, px, py, picture->pixelWidth(), picture->pixelHeight());
    cairo_clip(cr);
    cairo_paint_with_alpha(cr, ctx.alpha() * p.alpha);
    cairo_restore(cr);
    return true;
  }

 private:
  using Key = std::tuple<std::type_index, const void*, double, double, double, double, double, long,
                         long, double, bool, double, double, double, double, double, bool, double,
                         double, double, double>;
  struct Entry {
    // Weak, so the cache does not keep sources alive and a freed source can be told apart.
    std::weak_ptr<const void> source;  // the entry holds while this is the same object
    std::shared_ptr<Image> picture;
    std::size_t bytes = 0;
  };

  // The pictures belong to the environment: a new one starts without them.
  struct Pictures {
    std::mutex mutex;
    std::map<Key, Entry> entries;
    std::size_t bytes = 0;
  };
  // find and keep take the mutex before touching the map or the byte count.
  static Pictures& pictures() { return PlatformState<Pictures>(); }

  static std::shared_ptr<Image> find(const Key& key, const std::shared_ptr<const void>& source) {
    Pictures& c = pictures();
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(key);
    if (it == c.entries.end()) return nullptr;
    // A source freed and another made at its address is not the same picture.
    if (it->second.source.lock() != source) {
      c.bytes -= it->second.bytes;
      c.entries.erase(it);
      return nullptr;
    }
    return it->second.picture;
  }

  static void keep(const Key& key, const std::shared_ptr<const void>& source,
                   std::shared_ptr<Image> picture, std::size_t size) {
    Pictures& c = pictures();
    std::lock_guard lock(c.mutex);
    if (c.bytes + size > kMaxBytes) {
      // Over budget, entries whose source is gone go first; if that is not enough, the cache is
      // emptied.
      std::erase_if(c.entries, [&](const auto& e) {
        if (!e.second.source.expired()) return false;
        c.bytes -= e.second.bytes;
        return true;
      });
      if (c.bytes + size > kMaxBytes) {
        c.entries.clear();
        c.bytes = 0;
      }
    }
    // An earlier picture under the same key is replaced and its bytes subtracted, keeping the
    // count equal to the sum of the entries.
    if (auto old = c.entries.find(key); old != c.entries.end()) {
      c.bytes -= old->second.bytes;
      c.entries.erase(old);
    }
    c.entries.emplace(key, Entry{source, std::move(picture), size});
    c.bytes += size;
  }
};

}  // namespace

void Renderer::drawView(DrawingContext& ctx, View& v) {
  // What the screen shows: the animated values while an animation runs.
  const View::Presentation p = v.presentation();
  // A hidden or nearly transparent view skips its subviews as well.
  if (v.isHidden() || p.alpha < 0.01) return;
  cairo_t* cr = ctx.cairo();
  Rect b{p.boundsOrigin, p.size};
  ctx.save();
  // Into the view's space: its untransformed frame centre, the transform, then its bounds.
  const AffineTransform& t = p.transform;
  Point c = p.center;
  ctx.translate(c.x, c.y);
  if (!t.isIdentity()) ctx.concat(t);
  // Moving to the centre, transforming, then moving back half the size makes the transform act
  // about the view's centre.
  ctx.translate(-b.width() / 2, -b.height() / 2);
  if (PictureCache::draw(ctx, v, p, b)) {
    ctx.restore();
    return;
  }
  // A group makes the whole view fade as one, so overlapping parts do not show through each other.
  bool group = p.alpha < 1;
  // A leaf that paints once, on nothing of its own, takes its alpha in that one paint.
  const bool alphaInPaint = group && v.subviews().empty() && v.drawsOneOperation() &&
                            v.layer().shadowOpacity <= 0 && v.layer().borderWidth <= 0 &&
                            (!v.backgroundColor() || v.backgroundColor()->isClear());
  // A single paint cannot overlap itself, so applying the alpha to that paint looks the same as a
  // group and costs no extra surface.
  if (alphaInPaint) {
    group = false;
    ctx.setAlpha(ctx.alpha() * p.alpha);
  }
  if (group) {
    // A group surface covers the clip: a translucent view that draws only inside its bounds (no
    // subviews, no shadow) keeps it to its own size, so many small translucent views stay cheap.
    if (v.subviews().empty() && v.layer().shadowOpacity <= 0) {
      // The clip extends by the border width on every side.
      ctx.addRect(Rect{0, 0, b.width(), b.height()}.insetBy(-v.layer().borderWidth,
                                                            -v.layer().borderWidth));
      ctx.clip();
    }
    cairo_push_group(cr);
  }

  const Layer& l = v.layer();
  Rect local{0, 0, b.width(), b.height()};
  ctx.save();
  // The shadow goes under the background, and save and restore keep its fill colour from leaking
  // into the content.
  DrawShadow(ctx, v, Rect{0, 0, b.width(), b.height()});
  FillLayerBackground(ctx, l, local, p.backgroundColor);
  ctx.restore();

  ctx.save();
  // The mask clips content and subviews but not the shadow or border.
  if (l.masksToBounds) {
    RoundedPath(ctx, local, l.cornerRadius);
    ctx.clip();
  }
  // A view's bounds origin scrolls its content and subviews.
  ctx.translate(-b.x(), -b.y());
  if (v.drawsContent()) {
    ctx.save();
    v.drawRect(ctx, b);
    ctx.restore();
  }
  // auto copies the list, so drawing that changes the subviews does not disturb this loop.
  auto subs = v.subviews();
  for (auto& s : subs) drawView(ctx, *s);
  ctx.restore();

  // The border is drawn over content and subviews, outside the mask's clip.
  StrokeLayerBorder(ctx, l, local);
  if (group) {
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, p.alpha);
  }
  ctx.restore();
}

std::shared_ptr<Image> Renderer::renderView(View& view, double scale) {
  view.layoutIfNeeded();
  Rect f = view.frame();
  BitmapContext bc(f.size, scale);
  auto& ctx = bc.context();
  // drawView places a view by its centre in its superview's space, so shifting by the frame origin
  // puts the view at the bitmap's corner.
  ctx.translate(-f.x(), -f.y());
  drawView(ctx, view);
  return bc.takeImage();
}

namespace {
std::function<std::string()>& StatusBarClock() {
  static std::function<std::string()> clock;
  return clock;
}
}  // namespace

void Renderer::setStatusBarClock(std::function<std::string()> clock) {
  StatusBarClock() = std::move(clock);
}

std::string Renderer::statusBarTime() {
  auto& clock = StatusBarClock();
  // With no clock set, the status bar shows a fixed time.
  return clock ? clock() : "9:41";
}

void Renderer::drawStatusBar(DrawingContext& ctx, const Rect& b, bool light) {
  Color c = light ? Color::white() : Color::black();
  TextStyle s;
  s.font = Font::boldSystemFont(12);
  s.color = c;
  s.alignment = TextAlignment::Center;
  ctx.drawText(statusBarTime(), Rect{0, 3, b.width(), 15}, s);
  s.font = Font::systemFont(12);
  s.alignment = TextAlignment::Left;
  ctx.drawText("TAVRI", Rect{6, 3, 80, 15}, s);
  // The battery.
  Rect bat{b.width() - 32, 6, 24, 10};
  ctx.setStrokeColor(c);
  ctx.setLineWidth(1);
  ctx.beginPath();
  ctx.addRoundedRect(bat, 2);
  ctx.strokePath();
  ctx.setFillColor(c);
  ctx.fillRect({bat.x() + 2, bat.y() + 2, bat.width() - 6, bat.height() - 4});
  ctx.fillRect({bat.maxX() + 1, bat.y() + 3, 1.5, 4});
}

namespace {

struct KeyCap {
  Rect frame;
  std::string label;  // empty for the space bar
  std::string typed;  // "\b" for the delete key, "\n" for the return key
};

// The keyboard stand-in's keys: three rows of letters, the third with the delete key at its right,
// over the space bar and the return key.
std::vector<KeyCap> KeyboardKeys(const Rect& screen) {
  const Rect k = Keyboard::frame();
  std::vector<KeyCap> keys;
  const char* rows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
  for (int r = 0; r < 3; ++r) {
    const std::string letters = rows[r];
    const double w = 26, gap = 6;
    // Each row is centred: ten letters take 10 * 26 + 9 * 6 = 314 points, so a 320-wide screen
    // starts the row at 3.
    const double total = double(letters.size()) * w + double(letters.size() - 1) * gap;
    double x = (screen.width() - total) / 2;
    // Rows start 10, 62 and 114 points below the keyboard's top; the delete key shares the third
    // row.
    const double y = k.y() + 10 + r * 52;
    for (char ch : letters) {
      // Capitals on the caps, small letters typed, as the phone's keyboard does.
      keys.push_back({{x, y, w, 40},
                      std::string(1, ch),
                      std::string(1, char(std::tolower(static_cast<unsigned char>(ch))))});
      x += w + gap;
    }
  }
  keys.push_back({{screen.width() - 42, k.y() + 114, 36, 40}, "\u232B", "\b"});
  // The space bar and return key sit at fixed x positions, 80 to 240 and 248 to 314, in a fourth
  // row at 166.
  keys.push_back({{80, k.y() + 166, 160, 40}, "", " "});
  keys.push_back({{248, k.y() + 166, 66, 40}, "\u21B5", "\n"});
  return keys;
}

}  // namespace

void Renderer::drawKeyboard(DrawingContext& ctx, const Rect& screen) {
  Rect k = Keyboard::frame();
  ctx.setFillColor(Color::rgb255(209, 213, 219));
  ctx.fillRect(k);
  TextStyle s;
  s.font = Font::systemFont(16);
  s.alignment = TextAlignment::Center;
  // Uses the same key list as keyboardKeyAt, so a tap maps to the key drawn under it.
  for (const auto& key : KeyboardKeys(screen)) {
    ctx.setFillColor(Color::white());
    ctx.beginPath();
    ctx.addRoundedRect(key.frame, 5);
    ctx.fillPath();
    if (!key.label.empty())
      ctx.drawText(key.label, Rect{key.frame.x(), key.frame.y() + 10, key.frame.width(), 20}, s);
  }
}

std::string Renderer::keyboardKeyAt(const Rect& screen, const Point& p) {
  for (const auto& key : KeyboardKeys(screen))
    if (key.frame.contains(p)) return key.typed;
  return "";
}

namespace {

struct AlertLayout {
  Rect box;
  double textH = 0;
  Size titleSize, messageSize;
  std::vector<Rect> buttons;
};

TextStyle AlertTitleStyle() {
  TextStyle title;
  title.font = Font::boldSystemFont(17);
  title.alignment = TextAlignment::Center;
  title.numberOfLines = 0;
  title.lineBreak = LineBreakMode::WordWrap;
  return title;
}

AlertLayout LayOutAlert(const AlertView& alert, const Rect& screen) {
  AlertLayout out;
  double w = 270;
  TextStyle title = AlertTitleStyle();
  TextStyle msg = title;
  msg.font = Font::systemFont(13);
  double inner = w - 32;
  out.titleSize = alert.title().empty() ? Size{0, 0} : MeasureText(alert.title(), title, inner);
  out.messageSize = alert.message().empty() ? Size{0, 0} : MeasureText(alert.message(), msg, inner);
  const Size &ts = out.titleSize, &ms = out.messageSize;
  // Example: a title 20 high and a message 32 high give 20 + 20 + 4 + 32 + 20 = 96. The 4 applies
  // only when both exist.
  out.textH = 20 + ts.height + (ts.height > 0 && ms.height > 0 ? 4 : 0) + ms.height + 20;
  int n = alert.numberOfButtons();
  // Exactly two buttons share one 44-point row; any other count stacks them, so three buttons add
  // 132.
  bool sideBySide = n == 2;
  double buttonsH = n == 0 ? 0 : (sideBySide ? 44 : 44.0 * n);
  double h = out.textH + buttonsH;
  out.box = Rect{screen.midX() - w / 2, screen.midY() - h / 2, w, h};
  double by = out.box.y() + out.textH;
  for (int i = 0; i < n; ++i)
    out.buttons.push_back(sideBySide ? Rect{out.box.x() + i * w / 2, by, w / 2, 44}
                                     : Rect{out.box.x(), by + 44.0 * i, w, 44});
  return out;
}

struct SheetLayout {
  Rect group;
  double titleH = 0;
  std::vector<Rect> buttons;  // by button index
};

SheetLayout LayOutActionSheet(const ActionSheet& sheet, const Rect& screen) {
  SheetLayout out;
  int n = sheet.numberOfButtons();
  int cancel = sheet.cancelButtonIndex();
  int mainCount = n - (cancel >= 0 ? 1 : 0);
  out.titleH = sheet.title() ? 44 : 0;
  double mainH = out.titleH + 57.0 * mainCount;
  // The cancel button sits alone 8 points above the bottom, and the group sits another 8 above it.
  // Example: height 568, a title and two other buttons plus cancel give a group 158 high at y 337.
  double y = screen.maxY() - 8 - (cancel >= 0 ? 57 + 8 : 0) - mainH;
  out.group = Rect{8, y, screen.width() - 16, mainH};
  y += out.titleH;
  // Indexed by button index, so the cancel rect sits at its own index among the others.
  out.buttons.resize(std::size_t(std::max(n, 0)));
  for (int i = 0; i < n; ++i) {
    if (i == cancel) {
      out.buttons[std::size_t(i)] = Rect{8, screen.maxY() - 8 - 57, screen.width() - 16, 57};
      continue;
    }
    out.buttons[std::size_t(i)] = Rect{out.group.x(), y, out.group.width(), 57};
    y += 57;
  }
  return out;
}

int ButtonAt(const std::vector<Rect>& buttons, const Point& p) {
  for (std::size_t i = 0; i < buttons.size(); ++i)
    if (buttons[i].contains(p)) return int(i);
  // -1 means no button contains the point.
  return -1;
}

}  // namespace

int Renderer::alertButtonAt(const AlertView& alert, const Rect& screen, const Point& p) {
  return ButtonAt(LayOutAlert(alert, screen).buttons, p);
}

int Renderer::actionSheetButtonAt(const ActionSheet& sheet, const Rect& screen, const Point& p) {
  return ButtonAt(LayOutActionSheet(sheet, screen).buttons, p);
}

void Renderer::drawAlert(DrawingContext& ctx, const AlertView& alert, const Rect& screen) {
  // Dims the whole screen to 40% black behind the alert.
  ctx.setFillColor(Color(0, 0, 0, 0.4));
  ctx.fillRect(screen);
  AlertLayout layout = LayOutAlert(alert, screen);
  const Rect& box = layout.box;
  TextStyle title = AlertTitleStyle();
  TextStyle msg = title;
  msg.font = Font::systemFont(13);
  double inner = box.width() - 32;
  const Size &ts = layout.titleSize, &ms = layout.messageSize;
  int n = alert.numberOfButtons();
  bool sideBySide = n == 2;
  ctx.setFillColor(Color::white(0.97));
  ctx.beginPath();
  ctx.addRoundedRect(box, 7);
  ctx.fillPath();
  double y = box.y() + 20;
  if (ts.height > 0) {
    ctx.drawText(alert.title(), Rect{box.x() + 16, y, inner, ts.height}, title);
    y += ts.height + 4;
  }
  if (ms.height > 0) ctx.drawText(alert.message(), Rect{box.x() + 16, y, inner, ms.height}, msg);
  TextStyle button;
  button.font = Font::systemFont(17);
  button.color = Color::systemBlue();
  button.alignment = TextAlignment::Center;
  // A title wider than its button is shortened in the middle, as the phone's are.
  button.lineBreak = LineBreakMode::TruncateMiddle;
  for (int i = 0; i < n; ++i) {
    Rect r = layout.buttons[std::size_t(i)];
    ctx.setFillColor(Color::white(0.78));
    ctx.fillRect({r.x(), r.y(), r.width(), 0.5});
    // Hairlines top every button, with a vertical one between the two side-by-side buttons.
    if (sideBySide && i == 1) ctx.fillRect({r.x(), r.y(), 0.5, r.height()});
    TextStyle bs = button;
    // The cancel button's title is bold.
    if (i == alert.cancelButtonIndex()) bs.font = Font::boldSystemFont(17);
    ctx.drawText(alert.buttonTitleAtIndex(i), Rect{r.x() + 4, r.y() + 11, r.width() - 8, 22}, bs);
  }
}

void Renderer::drawActionSheet(DrawingContext& ctx, const ActionSheet& sheet, const Rect& screen) {
  ctx.setFillColor(Color(0, 0, 0, 0.4));
  ctx.fillRect(screen);
  int n = sheet.numberOfButtons();
  int cancel = sheet.cancelButtonIndex();
  int mainCount = n - (cancel >= 0 ? 1 : 0);
  double titleH = sheet.title() ? 44 : 0;
  double mainH = titleH + 57.0 * mainCount;
  // The same geometry as LayOutActionSheet, so the drawn buttons match actionSheetButtonAt.
  double y = screen.maxY() - 8 - (cancel >= 0 ? 57 + 8 : 0) - mainH;
  Rect group{8, y, screen.width() - 16, mainH};
  ctx.setFillColor(Color::white(0.97));
  ctx.beginPath();
  ctx.addRoundedRect(group, 4);
  ctx.fillPath();
  TextStyle s;
  s.alignment = TextAlignment::Center;
  // Titles wider than the sheet are shortened in the middle, as the phone's are.
  s.lineBreak = LineBreakMode::TruncateMiddle;
  if (sheet.title()) {
    s.font = Font::systemFont(13);
    s.color = Color::gray();
    ctx.drawText(*sheet.title(), Rect{group.x() + 8, y + 14, group.width() - 16, 18}, s);
    y += titleH;
  }
  s.font = Font::systemFont(20);
  for (int i = 0; i < n; ++i) {
    if (i == cancel) continue;
    ctx.setFillColor(Color::white(0.8));
    // Without a title the first button gets no line on the group's top edge.
    if (y > group.y()) ctx.fillRect({group.x(), y, group.width(), 0.5});
    s.color =
        i == sheet.destructiveButtonIndex() ? Color::rgb255(255, 59, 48) : Color::systemBlue();
    ctx.drawText(sheet.buttonTitleAtIndex(i), Rect{group.x() + 8, y + 16, group.width() - 16, 26},
                 s);
    y += 57;
  }
  if (cancel >= 0) {
    Rect c{8, screen.maxY() - 8 - 57, screen.width() - 16, 57};
    ctx.setFillColor(Color::white());
    ctx.beginPath();
    ctx.addRoundedRect(c, 4);
    ctx.fillPath();
    s.font = Font::boldSystemFont(20);
    s.color = Color::systemBlue();
    ctx.drawText(sheet.buttonTitleAtIndex(cancel), Rect{c.x() + 8, c.y() + 16, c.width() - 16, 26},
                 s);
  }
}

std::shared_ptr<Image> Renderer::renderScreen(Window& window, double scale) {
  BitmapContext bc(window.bounds().size, scale);
  drawScreen(bc.context(), window);
  return bc.takeImage();
}

void Renderer::drawScreen(DrawingContext& ctx, Window& window) {
  // Layout comes first so the tree is drawn at its current frames.
  window.layoutIfNeeded();
  Rect screen = window.bounds();
  ctx.setFillColor(Color::black());
  ctx.fillRect(screen);
  drawView(ctx, window);
  auto barOwner = window.statusBarController();
  // The bar is hidden when either the controller asks for it or the application hides it.
  bool barHidden = (barOwner && barOwner->prefersStatusBarHidden()) ||
                   (Application::shared() && Application::shared()->isStatusBarHidden());
  if (!barHidden)
    drawStatusBar(ctx, {0, 0, screen.width(), Screen::kStatusBarHeight},
                  window.statusBarStyle() == StatusBarStyle::LightContent);
  // Later layers cover earlier ones: keyboard, then sheets, then alerts on top.
  if (Keyboard::isVisible()) drawKeyboard(ctx, screen);
  for (auto& sheet : ActionSheet::visibleSheets()) drawActionSheet(ctx, *sheet, screen);
  for (auto& alert : AlertView::visibleAlerts()) drawAlert(ctx, *alert, screen);
}

// `error`, when given, receives a message on each failure; the file is truncated before writing.
bool Renderer::writeScreenPNG(Window& window, const std::string& path, std::string* error,
                              double scale) {
  auto img = renderScreen(window, scale);
  if (!img) {
    if (error) *error = "could not draw the screen";
    return false;
  }
  auto data = img->pngData();
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  // The write itself is checked too, so a short write to a file that opened is also reported.
  if (!out) {
    if (error) *error = "cannot write " + path;
    return false;
  }
  return true;
}

}  // namespace platform
