#pragma once
// One automation API for tests and scripted runs: find views, tap through hit-testing, type,
// drag, press the buttons of alerts and action sheets, let time pass, take screenshots; and a
// runner for scripts of such steps (one per line):
//
//   # a comment
//   tap id:login            tap text:"OK"      tap class:Button 2     tap 160 300
//   type id:name "Taro"     drag id:list 0 -130                        press "YES"   press 1
//   slide id:seek 3.5       select id:list 0 3 (section, row)          wait 1.5
//   screenshot home.png     expect text:"Home"                         expect-not id:spinner
//   wait-for id:home 10     wait-for-not id:spinner (at most 10 s by default; both also let a
//                           running change of screens end, so that the next step can touch)
//
// Queries: id:<accessibility identifier>, text:"<shown text>" (exact, else contained),
// class:<class name>, tag:<number>; only views that are shown count.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/graphics/geometry.h"
#include "Platform/ui/view.h"

namespace platform {

class Window;

struct ViewQuery {
  enum class Kind { Id, Text, Class, Tag };
  Kind kind = Kind::Id;
  std::string value;
  // "id:foo", "text:\"Sign in\"", "class:Label", "tag:3"; nullopt when it is none of those.
  static std::optional<ViewQuery> parse(const std::string& text);
  std::string describe() const;
};

class Driver {
 public:
  // Drives `window` (null: the application's key window at each step).
  explicit Driver(std::shared_ptr<Window> window = nullptr);
  std::shared_ptr<Window> window() const;

  // Shown views matching the query, in drawing order (back to front).
  std::vector<std::shared_ptr<View>> findAll(const ViewQuery& q) const;
  std::shared_ptr<View> find(const ViewQuery& q, std::size_t index = 0) const;
  std::shared_ptr<View> findById(const std::string& id) const {
    return find({ViewQuery::Kind::Id, id});
  }
  std::shared_ptr<View> findByText(const std::string& t) const {
    return find({ViewQuery::Kind::Text, t});
  }
  std::shared_ptr<View> findByClass(const std::string& c) const {
    return find({ViewQuery::Kind::Class, c});
  }
  template <typename T>
  std::vector<std::shared_ptr<T>> findAllOfType() const {
    std::vector<std::shared_ptr<T>> out;
    for (auto& v : shownViews())
      if (auto t = std::dynamic_pointer_cast<T>(v)) out.push_back(t);
    return out;
  }
  // Every shown view, back to front.
  std::vector<std::shared_ptr<View>> shownViews() const;

  // A tap at the view's centre, delivered through hit-testing (as a finger would). Fails when
  // the view is not on screen, covered by another, or an alert or sheet is up. Taps and drags
  // first let a running change of screens end (the main loop runs until it has), since the
  // window takes no touch during one.
  bool tap(const std::shared_ptr<View>& v, std::string* error = nullptr);
  // The same tap, once the view has come out from under what covers it (a spinner over a screen
  // that loads), as a person waits before touching: the main loop runs meanwhile, for at most
  // `seconds`.
  bool tapWhenUncovered(const std::shared_ptr<View>& v, double seconds,
                        std::string* error = nullptr);
  bool tapAt(const Point& windowPoint, std::string* error = nullptr);
  // Focuses the text field or view (by tapping it when needed) and types the text.
  bool type(const std::shared_ptr<View>& v, const std::string& text, std::string* error = nullptr);
  // A finger drag from the view's centre by `translation`, in `steps` moves.
  bool drag(const std::shared_ptr<View>& v, const Point& translation, int steps = 10,
            std::string* error = nullptr);
  // A slider dragged to `value`.
  bool slide(const std::shared_ptr<View>& v, double value, std::string* error = nullptr);
  // A table row tapped (scrolled into view first).
  bool selectRow(const std::shared_ptr<View>& table, int section, int row,
                 std::string* error = nullptr);
  // The top alert's (else the top action sheet's) button.
  bool press(const std::string& title, std::string* error = nullptr);
  bool pressIndex(int index, std::string* error = nullptr);
  // Runs the main loop for `seconds` of its clock.
  void wait(double seconds);
  bool screenshot(const std::string& path, std::string* error = nullptr);
  // True when a shown view, or the alert or sheet that is up, shows the text.
  bool showsText(const std::string& text) const;
  // The shown view tree as indented lines (for failure messages).
  std::string describeTree() const;

 private:
  std::shared_ptr<Window> window_;
};

class ScriptRunner {
 public:
  struct Result {
    bool ok = true;
    int line = 0;
    std::string message;
    std::vector<std::string> screenshots;
  };
  // Screenshots go into `screenshotsDir` (made when missing); names are plain file names.
  ScriptRunner(Driver& driver, std::string screenshotsDir);
  Result run(const std::string& script);
  Result runFile(const std::string& path);
  // Each step is followed by this much run-loop time so that queued work settles (default 0).
  void setSettleTime(double seconds) { settle_ = seconds; }

 private:
  bool step(const std::vector<std::string>& words, std::string* error, Result& result);
  Driver& driver_;
  std::string dir_;
  double settle_ = 0;
};

// What `tavri --script FILE --screenshots DIR` runs once the application has launched: the
// script against the key window, each step followed by 0.1 s of the run loop. Logs the failing
// step and returns the process's exit status (0 when every step passed).
int RunScriptFile(const std::string& path, const std::string& screenshotsDir);

// Splits a script line into words; double-quoted words may hold spaces and \" \\ escapes.
std::vector<std::string> SplitScriptLine(const std::string& line, std::string* error = nullptr);

}  // namespace platform
