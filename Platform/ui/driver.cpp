/*
 * Drives the UI the way a person would, for scripted tests. A ViewQuery picks shown views by
 * identifier, class, tag or displayed text. Driver finds them by walking the window's visible view
 * tree, then taps, types, drags, slides, selects rows or presses alert buttons, either by sending
 * touches through the window or by calling the control directly. Touch steps refuse while an alert
 * or action sheet is up and first wait for a screen change to finish. ScriptRunner splits each
 * script line into words, runs one step per line, waits a settle time between steps and stops at
 * the first failure; RunScriptFile turns the outcome into a log line and an exit code.
 */
#include "Platform/ui/driver.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/base/run_loop.h"
#include "Platform/foundation/file_util.h"
#include "Platform/ui/action_sheet.h"
#include "Platform/ui/alert_view.h"
#include "Platform/ui/application.h"
#include "Platform/ui/renderer.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/table_view.h"
#include "Platform/ui/text_input.h"
#include "Platform/ui/window.h"

namespace platform {

namespace {

std::string Unquote(const std::string& s) {
  // Strips one pair of quotes only when both ends are quotes (`"a` stays as is); escapes inside
  // are not processed.
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Whether `r` (window points) lies at least partly inside `clip`; a view without area counts
// when its corner does.
bool Within(const Rect& r, const Rect& clip) {
  // A zero-size view counts when its corner lies inside the clip or on its edges.
  if (r.isEmpty()) {
    return r.minX() >= clip.minX() && r.minX() <= clip.maxX() && r.minY() >= clip.minY() &&
           r.minY() <= clip.maxY();
  }
  return clip.intersects(r);
}

// The shown views under `v`: not hidden, not transparent, and not wholly outside the window or
// the bounds of an ancestor that clips (a scroll view's rows and header scrolled away).
void Collect(const std::shared_ptr<View>& v, std::vector<std::shared_ptr<View>>& out,
             const Rect& clip, const View* window) {
  // A hidden or nearly transparent view prunes its whole subtree.
  if (v->isHidden() || v->alpha() < 0.01) return;
  const Rect r = v->convertRect(v->bounds(), window);
  // A view counts even when only partly inside the clip. Its subviews are visited even when it is
  // itself outside, since unclipped children can lie elsewhere.
  if (Within(r, clip)) out.push_back(v);
  Rect inner = clip;
  if (v->clipsToBounds()) {
    // A clipping view narrows the clip for its descendants; an empty intersection means none of
    // them can show.
    inner = clip.intersection(r);
    if (inner.isEmpty()) return;
  }
  // Parents come before children, in subview order; find's index counts in this order.
  for (auto& s : v->subviews()) Collect(s, out, inner, window);
}

bool Matches(const View& v, const ViewQuery& q, bool exactText) {
  switch (q.kind) {
    case ViewQuery::Kind::Id:
      return v.accessibilityIdentifier() == q.value;
    case ViewQuery::Kind::Class:
      return v.className() == q.value;
    case ViewQuery::Kind::Tag:
      // A value that fails to parse as an integer never matches.
      return ParseInt(q.value) == std::int64_t(v.tag());
    case ViewQuery::Kind::Text: {
      std::string t = v.displayedText();
      // A view with no text never matches, even an empty query.
      if (t.empty()) return false;
      return exactText ? t == q.value : t.find(q.value) != std::string::npos;
    }
  }
  return false;
}

// How long a script's tap waits for its view to come out from under what covers it.
constexpr double kCoveredWait = 10;

bool SystemOverlayUp() { return AlertView::topAlert() || ActionSheet::topSheet(); }

// The window takes no touch while screens change; the driver's finger waits for the change to
// end (running the main loop) before it touches, as a person waits for the screen to settle.
void WaitForTheScreenToSettle(const Window& w) {
  // Returns at once when nothing is changing; otherwise runs the main loop until the change ends,
  // the loop stops or the transition's remaining time passes.
  if (!w.isTransitioning()) return;
  RunLoop::main().runUntil([&] { return !w.isTransitioning() || RunLoop::main().stopped(); },
                           w.transitionTimeLeft());
}

}  // namespace

std::optional<ViewQuery> ViewQuery::parse(const std::string& text) {
  // Splits at the first colon, so `text:a:b` searches for `a:b`. An unknown kind, a missing colon
  // or a non-integer tag gives nullopt.
  auto colon = text.find(':');
  if (colon == std::string::npos) return std::nullopt;
  std::string kind = text.substr(0, colon), value = Unquote(text.substr(colon + 1));
  if (kind == "id") return ViewQuery{Kind::Id, value};
  if (kind == "text") return ViewQuery{Kind::Text, value};
  if (kind == "class") return ViewQuery{Kind::Class, value};
  if (kind == "tag" && ParseInt(value)) return ViewQuery{Kind::Tag, value};
  return std::nullopt;
}

std::string ViewQuery::describe() const {
  switch (kind) {
    case Kind::Id:
      return "id:" + value;
    case Kind::Text:
      return "text:\"" + value + "\"";
    case Kind::Class:
      return "class:" + value;
    case Kind::Tag:
      return "tag:" + value;
  }
  return value;
}

Driver::Driver(std::shared_ptr<Window> window) : window_(std::move(window)) {}

std::shared_ptr<Window> Driver::window() const {
  // With no window given, the application's key window at the time of the call is used, and it may
  // be null.
  return window_ ? window_ : Application::shared()->keyWindow();
}

std::vector<std::shared_ptr<View>> Driver::shownViews() const {
  std::vector<std::shared_ptr<View>> out;
  auto w = window();
  if (!w) return out;
  // Lays out first so that frames and visibility are current before the walk.
  w->layoutIfNeeded();
  Collect(w, out, w->bounds(), w.get());
  return out;
}

std::vector<std::shared_ptr<View>> Driver::findAll(const ViewQuery& q) const {
  auto all = shownViews();
  std::vector<std::shared_ptr<View>> out;
  for (auto& v : all)
    if (Matches(*v, q, true)) out.push_back(v);
  // Substring matches are tried only when no shown view matches exactly. Example: with "Save" and
  // "Save All" shown, `text:Save` finds only "Save", while `text:Sav` finds both.
  if (out.empty() && q.kind == ViewQuery::Kind::Text)
    for (auto& v : all)
      if (Matches(*v, q, false)) out.push_back(v);
  return out;
}

std::shared_ptr<View> Driver::find(const ViewQuery& q, std::size_t index) const {
  auto all = findAll(q);
  // An out-of-range index gives null rather than the last match.
  return index < all.size() ? all[index] : nullptr;
}

// `p` is in window points. When no view takes the begin touch, no end touch is sent.
bool Driver::tapAt(const Point& p, std::string* error) {
  auto w = window();
  if (!w) {
    if (error) *error = "no window";
    return false;
  }
  if (SystemOverlayUp()) {
    if (error) *error = "an alert or action sheet is up; press one of its buttons";
    return false;
  }
  WaitForTheScreenToSettle(*w);
  w->layoutIfNeeded();
  auto hit = w->sendTouch(TouchPhase::Began, p);
  if (!hit) {
    if (error) *error = "nothing takes a touch at " + ToString(p);
    return false;
  }
  w->sendTouch(TouchPhase::Ended, p);
  return true;
}

namespace {
// Where a tap on `v` lands in `w`, and whether it reaches `v` there: on the view, inside it, or on
// a control that contains it.
bool Reaches(Window& w, const std::shared_ptr<View>& v, Point* at, std::shared_ptr<View>* hit) {
  // Lays out before each check so the centre and hit test reflect the current frames.
  w.layoutIfNeeded();
  if (v->window().get() != &w) return false;
  *at = v->convertPoint(v->bounds().center(), nullptr);
  *hit = w.hitTest(*at);
  return *hit && ((*hit)->isDescendantOf(v.get()) || v->isDescendantOf(hit->get()));
}
}  // namespace

bool Driver::tap(const std::shared_ptr<View>& v, std::string* error) {
  // No waiting: a covered view fails at once.
  return tapWhenUncovered(v, 0, error);
}

bool Driver::tapWhenUncovered(const std::shared_ptr<View>& v, double seconds, std::string* error) {
  auto w = window();
  if (!v || !w) {
    if (error) *error = !v ? "no such view" : "no window";
    return false;
  }
  if (SystemOverlayUp()) {
    if (error) *error = "an alert or action sheet is up; press one of its buttons";
    return false;
  }
  WaitForTheScreenToSettle(*w);
  Point p;
  std::shared_ptr<View> hit;
  // Waits only if the view is not reachable now. The wait ends early when an alert or sheet
  // appears or the loop stops. The check after it recomputes the point either way.
  if (seconds > 0 && !Reaches(*w, v, &p, &hit))
    RunLoop::main().runUntil(
        [&] { return Reaches(*w, v, &p, &hit) || SystemOverlayUp() || RunLoop::main().stopped(); },
        seconds);
  if (!Reaches(*w, v, &p, &hit)) {
    if (error) {
      // The message tells apart a view outside the window, a view covered by another, and a point
      // where nothing takes touches.
      if (v->window() != w)
        *error = v->className() + " is not in the window";
      else
        *error = v->className() + " at " + ToString(p) + " is " +
                 (hit ? "covered by " + hit->className()
                      : std::string("not on screen or takes no touches"));
    }
    return false;
  }
  // tapAt checks for overlays and transitions again before touching.
  return tapAt(p, error);
}

bool Driver::type(const std::shared_ptr<View>& v, const std::string& text, std::string* error) {
  auto field = std::dynamic_pointer_cast<TextField>(v);
  auto tv = std::dynamic_pointer_cast<TextView>(v);
  if (!field && !tv) {
    if (error)
      *error = (v ? v->className() : std::string("nothing")) + " is not a text field or text view";
    return false;
  }
  // Taps the input only if it is not already editing, then requires it to have become first
  // responder.
  if (!v->isFirstResponder()) {
    if (!tap(v, error)) return false;
    if (!v->isFirstResponder()) {
      if (error) *error = "the text input did not start editing";
      return false;
    }
  }
  // The whole text goes in as one insertText call, not key by key.
  if (field)
    field->insertText(text);
  else
    tv->insertText(text);
  return true;
}

bool Driver::drag(const std::shared_ptr<View>& v, const Point& t, int steps, std::string* error) {
  auto w = window();
  if (!v || !w) {
    if (error) *error = !v ? "no such view" : "no window";
    return false;
  }
  if (SystemOverlayUp()) {
    if (error) *error = "an alert or action sheet is up";
    return false;
  }
  WaitForTheScreenToSettle(*w);
  w->layoutIfNeeded();
  // No covered check as with tap: the touch starts at the view's centre, whatever lies there.
  Point start = v->convertPoint(v->bounds().center(), nullptr);
  if (!w->sendTouch(TouchPhase::Began, start)) {
    if (error) *error = "nothing takes a touch at " + ToString(start);
    return false;
  }
  // `t` is an offset, split into equal moves. Example: start (50, 50), offset (100, 0), 10 steps
  // gives moves at x 60, 70, … 150, and the end touch at 150.
  steps = std::max(1, steps);
  Point p = start;
  for (int i = 1; i <= steps; ++i) {
    p = {start.x + t.x * i / steps, start.y + t.y * i / steps};
    w->sendTouch(TouchPhase::Moved, p);
  }
  w->sendTouch(TouchPhase::Ended, p);
  return true;
}

bool Driver::slide(const std::shared_ptr<View>& v, double value, std::string* error) {
  auto s = std::dynamic_pointer_cast<Slider>(v);
  if (!s) {
    if (error) *error = "not a slider";
    return false;
  }
  if (!s->isEnabled()) {
    if (error) *error = "the slider is disabled";
    return false;
  }
  // Sets the value through the slider directly; no touches are sent.
  s->slideTo(value);
  return true;
}

bool Driver::selectRow(const std::shared_ptr<View>& table, int section, int row,
                       std::string* error) {
  auto tv = std::dynamic_pointer_cast<TableView>(table);
  if (!tv) {
    if (error) *error = "not a table view";
    return false;
  }
  if (section < 0 || section >= tv->numberOfSections() || row < 0 ||
      row >= tv->numberOfRowsInSection(section)) {
    if (error) *error = "no row " + std::to_string(section) + "/" + std::to_string(row);
    return false;
  }
  // Scrolls the row into view without animation, then taps it through the table rather than by
  // touch.
  tv->scrollToRowAtIndexPath({section, row}, TableViewScrollPosition::None, false);
  tv->tapRowAtIndexPath({section, row});
  return true;
}

bool Driver::press(const std::string& title, std::string* error) {
  // An alert up takes precedence: the action sheet is not considered then.
  if (auto a = AlertView::topAlert()) {
    if (a->pressButtonWithTitle(title)) return true;
    if (error) *error = "the alert has no button \"" + title + "\"";
    return false;
  }
  if (auto s = ActionSheet::topSheet()) {
    if (s->pressButtonWithTitle(title)) return true;
    if (error) *error = "the action sheet has no button \"" + title + "\"";
    return false;
  }
  if (error) *error = "no alert or action sheet is up";
  return false;
}

bool Driver::pressIndex(int index, std::string* error) {
  if (auto a = AlertView::topAlert()) {
    if (a->press(index)) return true;
  } else if (auto s = ActionSheet::topSheet()) {
    if (s->press(index)) return true;
  } else {
    if (error) *error = "no alert or action sheet is up";
    return false;
  }
  // The same message covers a bad index for either an alert or a sheet.
  if (error) *error = "no button " + std::to_string(index);
  return false;
}

// Runs the main loop so that timers, animations and transitions advance during the wait.
void Driver::wait(double seconds) { RunLoop::main().runFor(seconds); }

bool Driver::screenshot(const std::string& path, std::string* error) {
  auto w = window();
  if (!w) {
    if (error) *error = "no window";
    return false;
  }
  return Renderer::writeScreenPNG(*w, path, error);
}

bool Driver::showsText(const std::string& text) const {
  // Alert and sheet texts match exactly only; views use the exact-then-substring search.
  if (auto a = AlertView::topAlert()) {
    if (a->title() == text || a->message() == text) return true;
    for (auto& b : a->buttonTitles())
      if (b == text) return true;
  }
  if (auto s = ActionSheet::topSheet()) {
    if (s->title() == text) return true;
    for (auto& b : s->buttonTitles())
      if (b == text) return true;
  }
  return !findAll({ViewQuery::Kind::Text, text}).empty();
}

std::string Driver::describeTree() const {
  std::ostringstream out;
  std::function<void(const std::shared_ptr<View>&, int)> walk = [&](const std::shared_ptr<View>& v,
                                                                    int depth) {
    // Skips hidden and transparent views as Collect does, but without the clip test, so views
    // scrolled out of sight are listed too.
    if (v->isHidden() || v->alpha() < 0.01) return;
    out << std::string(std::size_t(depth) * 2, ' ') << v->className() << " "
        << ToString(v->frame());
    if (!v->accessibilityIdentifier().empty()) out << " id:" << v->accessibilityIdentifier();
    if (auto t = v->displayedText(); !t.empty()) out << " \"" << t << "\"";
    out << "\n";
    for (auto& s : v->subviews()) walk(s, depth + 1);
  };
  if (auto w = window()) walk(w, 0);
  return out.str();
}

// ---------------------------------------------------------------- scripts

std::vector<std::string> SplitScriptLine(const std::string& line, std::string* error) {
  // Words split on space, tab or CR. Double quotes group text and may appear mid-word; inside
  // them, a backslash escapes only a quote or a backslash. Example: `type id:name "a \"b\""` gives
  // type, id:name and a "b". A bare `""` gives an empty word. An unterminated quote sets the error
  // but still returns the partial word.
  std::vector<std::string> words;
  std::string cur;
  bool inWord = false, quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (quoted) {
      if (c == '\\' && i + 1 < line.size() && (line[i + 1] == '"' || line[i + 1] == '\\')) {
        cur += line[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
      inWord = true;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r') {
      if (inWord) words.push_back(cur);
      cur.clear();
      inWord = false;
      continue;
    }
    cur += c;
    inWord = true;
  }
  if (quoted && error) *error = "unterminated quote";
  if (inWord) words.push_back(cur);
  return words;
}

ScriptRunner::ScriptRunner(Driver& driver, std::string screenshotsDir)
    : driver_(driver), dir_(std::move(screenshotsDir)) {}

ScriptRunner::Result ScriptRunner::runFile(const std::string& path) {
  // A folder or a device is no script (read as one it would pass with no step).
  std::string why;
  // A read failure ends the run as failed, before any line.
  auto text = ReadFileText(path, &why);
  if (!text) {
    Result r;
    r.ok = false;
    r.message = "the start: " + why;
    return r;
  }
  return run(*text);
}

ScriptRunner::Result ScriptRunner::run(const std::string& script) {
  Result result;
  std::istringstream in(script);
  std::string line;
  int n = 0, lastStep = 0;
  while (std::getline(in, line)) {
    // Every line is counted, blank and comment lines included, so the numbers in messages match
    // the file.
    ++n;
    auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    std::string error;
    auto words = SplitScriptLine(line, &error);
    // A line that splits into no words and no error is skipped like a blank one.
    if (words.empty() && error.empty()) continue;
    // The application is ending (a closed window, a signal, --run-for): no step more.
    if (RunLoop::main().stopped()) {
      result.message = "the application ended before line " + std::to_string(n);
      return result;
    }
    lastStep = n;
    // step runs only when splitting succeeded. A step that returns false without a message still
    // fails with a generic one.
    if (error.empty() && !step(words, &error, result) && error.empty()) error = "the step failed";
    if (!error.empty()) {
      result.ok = false;
      result.line = n;
      result.message = "line " + std::to_string(n) + " (" + line.substr(first) + "): " + error;
      return result;
    }
    // Every successful step is followed by the settle time, which gives the UI time to react.
    driver_.wait(settle_);
  }
  // Ended while its last step ran (a wait gives up when the application ends): not a pass.
  if (lastStep > 0 && RunLoop::main().stopped())
    result.message = "the application ended during line " + std::to_string(lastStep);
  return result;
}

bool ScriptRunner::step(const std::vector<std::string>& w, std::string* error, Result& result) {
  // `w` is never empty: run skips lines with no words and calls step only when splitting gave no
  // error.
  const std::string& cmd = w[0];
  auto need = [&](std::size_t n) {
    // `n` counts the command word too, so need(2) means one argument.
    if (w.size() >= n) return true;
    *error = cmd + " needs " + std::to_string(n - 1) + " argument(s)";
    return false;
  };
  auto number = [&](const std::string& s) -> std::optional<double> {
    auto d = ParseDouble(s);
    if (!d) *error = "not a number: " + s;
    return d;
  };
  auto findView = [&](const std::string& q, std::size_t index = 0) -> std::shared_ptr<View> {
    auto query = ViewQuery::parse(q);
    if (!query) {
      *error = "not a view query: " + q + " (id:, text:, class: or tag:)";
      return nullptr;
    }
    auto v = driver_.find(*query, index);
    // The failure message includes the shown view tree so a script author can see what was there.
    if (!v) *error = "no shown view " + query->describe() + "\n" + driver_.describeTree();
    return v;
  };

  if (cmd == "tap") {
    if (!need(2)) return false;
    // A first argument that is not a query means coordinates: `tap 10 20` taps a point, while `tap
    // id:ok 1` taps the second shown match.
    if (w.size() >= 3 && !ViewQuery::parse(w[1])) {
      auto x = number(w[1]), y = number(w[2]);
      return x && y && driver_.tapAt({*x, *y}, error);
    }
    std::size_t index = 0;
    if (w.size() >= 3) {
      auto i = ParseInt(w[2]);
      if (!i || *i < 0) {
        *error = "not an index: " + w[2];
        return false;
      }
      index = std::size_t(*i);
    }
    auto v = findView(w[1], index);
    return v && driver_.tapWhenUncovered(v, kCoveredWait, error);
  }
  if (cmd == "type") {
    if (!need(3)) return false;
    auto v = findView(w[1]);
    return v && driver_.type(v, w[2], error);
  }
  if (cmd == "drag") {
    if (!need(4)) return false;
    auto v = findView(w[1]);
    auto dx = number(w[2]);
    // dy is parsed only after dx parses, so the message names the first bad number.
    auto dy = dx ? number(w[3]) : std::nullopt;
    return v && dx && dy && driver_.drag(v, {*dx, *dy}, 10, error);
  }
  if (cmd == "slide") {
    if (!need(3)) return false;
    auto v = findView(w[1]);
    auto value = number(w[2]);
    return v && value && driver_.slide(v, *value, error);
  }
  if (cmd == "select") {
    if (!need(4)) return false;
    auto v = findView(w[1]);
    auto s = ParseInt(w[2]), r = ParseInt(w[3]);
    if (!s || !r) {
      *error = "select needs a section and a row";
      return false;
    }
    return v && driver_.selectRow(v, int(*s), int(*r), error);
  }
  if (cmd == "press") {
    if (!need(2)) return false;
    // A bare number is an index unless a button of the alert (else the sheet) is titled so.
    auto index = ParseInt(w[1]);
    if (index) {
      const auto alert = AlertView::topAlert();
      const auto sheet = alert ? nullptr : ActionSheet::topSheet();
      const std::vector<std::string> none;
      const auto& titles = alert ? alert->buttonTitles() : sheet ? sheet->buttonTitles() : none;
      if (std::find(titles.begin(), titles.end(), w[1]) == titles.end())
        return driver_.pressIndex(int(*index), error);
    }
    return driver_.press(w[1], error);
  }
  if (cmd == "wait") {
    if (!need(2)) return false;
    auto s = number(w[1]);
    if (!s) return false;
    if (*s < 0) {
      *error = "cannot wait a negative time";
      return false;
    }
    driver_.wait(*s);
    return true;
  }
  if (cmd == "wait-for" || cmd == "wait-for-not") {
    if (!need(2)) return false;
    auto q = ViewQuery::parse(w[1]);
    if (!q) {
      *error = "not a view query: " + w[1];
      return false;
    }
    // Waits up to 10 seconds unless a third word gives the limit.
    double limit = 10;
    if (w.size() >= 3) {
      auto s = number(w[2]);
      if (!s) return false;
      limit = *s;
    }
    const bool wanted = cmd == "wait-for";
    auto shown = [&] {
      return q->kind == ViewQuery::Kind::Text ? driver_.showsText(q->value)
                                              : bool(driver_.find(*q));
    };
    // The wait also lets a change of screens run to its end, so that the next step can touch.
    auto settled = [&] {
      auto win = driver_.window();
      return !win || !win->isTransitioning();
    };
    // A stopping loop also ends the wait as a pass; run then reports the stop.
    if (RunLoop::main().runUntil(
            [&] { return (shown() == wanted && settled()) || RunLoop::main().stopped(); }, limit))
      return true;
    *error = q->describe() + (wanted ? " not shown" : " still shown") + " after " +
             FormatDouble(limit, 'g') + " s\n" + driver_.describeTree();
    return false;
  }
  if (cmd == "screenshot") {
    if (!need(2)) return false;
    std::string name = w[1];
    // Only a plain file name is accepted, so the shot always lands directly in the screenshots
    // folder.
    if (name.empty() || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos || name == "." || name == "..") {
      *error = "a screenshot name is a plain file name: " + name;
      return false;
    }
    // The suffix check is case-sensitive: `home` becomes `home.png`, and `a.PNG` becomes
    // `a.PNG.png`.
    if (name.size() < 4 || name.compare(name.size() - 4, 4, ".png") != 0) name += ".png";
    std::error_code ec;
    // A failure to create the folder is ignored here; the write that follows reports its own
    // error.
    std::filesystem::create_directories(dir_.empty() ? "." : dir_, ec);
    std::string path = (std::filesystem::path(dir_.empty() ? "." : dir_) / name).string();
    if (!driver_.screenshot(path, error)) return false;
    result.screenshots.push_back(path);
    return true;
  }
  if (cmd == "expect" || cmd == "expect-not") {
    if (!need(2)) return false;
    auto q = ViewQuery::parse(w[1]);
    if (!q) {
      *error = "not a view query: " + w[1];
      return false;
    }
    bool shown =
        q->kind == ViewQuery::Kind::Text ? driver_.showsText(q->value) : bool(driver_.find(*q));
    if (shown == (cmd == "expect")) return true;
    *error =
        q->describe() + (shown ? " is shown" : " is not shown") + "\n" + driver_.describeTree();
    return false;
  }
  *error = "unknown step " + cmd;
  return false;
}

int RunScriptFile(const std::string& path, const std::string& screenshotsDir) {
  Driver driver;
  ScriptRunner runner(driver, screenshotsDir);
  // A tenth of a second between steps.
  runner.setSettleTime(0.1);
  auto result = runner.runFile(path);
  for (auto& s : result.screenshots) Log("Screenshot " + s);
  // The outcome is the run's answer to whoever started it: on standard error whatever the log.
  const std::string outcome =
      !result.ok
          ? "Script " + path + " failed at " + result.message
          : "Script " + path + (result.message.empty() ? " passed" : " stopped: " + result.message);
  Log(outcome);
  // Printed here only when the log does not already go to standard error, so the line never
  // appears twice.
  if (!LogWritesStandardError()) std::fprintf(stderr, "%s\n", outcome.c_str());
  // Exit code 0 for a pass or a stop, 1 for a failure.
  return result.ok ? 0 : 1;
}

}  // namespace platform
