/*
 * Turns visual format strings into LayoutConstraint lists and solves constraint lists into view
 * frames. Parser walks the string with one cursor, turning size predicates on each [view] and the
 * connections between views and superview edges into constraints; a syntax error throws a message,
 * and parse turns that into an empty result. SolveConstraints gives each involved view per-axis
 * unknowns (lead, trail, size) and fixes the views that keep their frames. It then repeatedly
 * propagates Equal constraints and settles each axis, fills the remaining gaps from intrinsic
 * sizes and current frames, and writes the frames back.
 */
#include "Platform/ui/layout_constraint.h"

#include <cctype>
#include <cmath>
#include <optional>
#include <set>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/ui/view.h"

namespace platform {

namespace {

using Attr = LayoutConstraint::Attribute;
using Rel = LayoutConstraint::Relation;

// One parsed predicate term: a relation (Equal by default), then a literal constant, a metric's
// value, or the name of another view whose same dimension is matched, and a priority (1000 by
// default).
struct Predicate {
  Rel relation = Rel::Equal;
  std::optional<double> constant;
  std::string viewName;  // "(==other)"
  double priority = 1000;
};

class Parser {
 public:
  Parser(const std::string& s, const std::map<std::string, std::shared_ptr<View>>& views,
         const std::map<std::string, double>& metrics)
      : s_(s), views_(views), metrics_(metrics) {}

  std::vector<LayoutConstraint> parse(std::string* error) {
    std::vector<LayoutConstraint> out;
    try {
      bool vertical = false;
      // An optional H: or V: prefix picks the axis; with neither prefix the format is horizontal.
      if (s_.compare(0, 2, "V:") == 0) {
        vertical = true;
        i_ = 2;
      } else if (s_.compare(0, 2, "H:") == 0) {
        i_ = 2;
      }
      // The edges and dimension of the chosen axis, e.g. Top, Bottom and Height for V:.
      Attr lead = vertical ? Attr::Top : Attr::Left, trail = vertical ? Attr::Bottom : Attr::Right;
      Attr size = vertical ? Attr::Height : Attr::Width;

      bool fromSuper = false;
      std::vector<Predicate> pending;  // connection before the next view
      std::shared_ptr<View> prev;
      skipSpaces();
      // A leading | means the first view is spaced from the superview's leading edge.
      if (peek() == '|') {
        ++i_;
        fromSuper = true;
        pending = connection(true);
      }
      while (true) {
        skipSpaces();
        if (peek() != '[') fail("a view in [brackets]");
        ++i_;
        std::string name = identifier();
        auto it = views_.find(name);
        if (it == views_.end() || !it->second) fail("a known view name, not " + name);
        auto view = it->second;
        skipSpaces();
        if (peek() == '(') {
          ++i_;
          // Each predicate becomes a size constraint on this view with its constant (0 when none
          // was parsed); with a view name it instead relates to that view's same dimension, with
          // the constant reset to 0.
          for (auto& p : predicateList()) {
            LayoutConstraint c{
                view, size, p.relation, {}, Attr::None, 1, p.constant.value_or(0), p.priority};
            if (!p.viewName.empty()) {
              auto other = views_.find(p.viewName);
              if (other == views_.end()) fail("a known view name, not " + p.viewName);
              c.second = other->second;
              c.secondAttribute = size;
              c.constant = 0;
            }
            out.push_back(c);
          }
          expect(')');
        }
        expect(']');
        // The connection from the previous item to this view.
        if (prev || fromSuper) {
          for (auto& p : pending) {
            // Default gaps are 8 between views and 20 from the superview's edge. A bare '-' leaves
            // the constant empty and gets these defaults, while adjacent views get an explicit 0.
            double gap = p.constant.value_or(prev ? 8 : 20);
            LayoutConstraint c;
            c.first = view;
            c.firstAttribute = lead;
            c.relation = p.relation;
            c.constant = gap;
            c.priority = p.priority;
            if (prev) {
              c.second = prev;
              c.secondAttribute = trail;
            } else {
              // From the superview, the view's lead edge is related to the superview's lead edge,
              // with the gap as the constant.
              c.second = view->superview();
              c.secondAttribute = lead;
            }
            out.push_back(c);
          }
        }
        prev = view;
        // fromSuper applies only to the first view; every later connection links to prev.
        fromSuper = false;
        skipSpaces();
        if (i_ >= s_.size()) break;
        // A connection follows: to the next view or to the superview's edge.
        std::size_t save = i_;
        auto conn = connection(false);
        skipSpaces();
        if (peek() == '|') {
          ++i_;
          for (auto& p : conn) {
            LayoutConstraint c;
            // The trailing constraint is written superview first, relating the superview's
            // trailing edge to the view's, with the relation kept as parsed.
            c.first = view->superview();
            c.firstAttribute = trail;
            c.relation = p.relation == Rel::Equal            ? Rel::Equal
                         : p.relation == Rel::GreaterOrEqual ? Rel::GreaterOrEqual
                                                             : Rel::LessOrEqual;
            c.second = view;
            c.secondAttribute = trail;
            c.constant = p.constant.value_or(20);
            c.priority = p.priority;
            out.push_back(c);
          }
          skipSpaces();
          // Nothing may follow a trailing |.
          if (i_ < s_.size()) fail("the end after |");
          break;
        }
        if (i_ == save && peek() != '[') fail("a connection or a view");
        pending = conn;
      }
    } catch (const std::string& what) {
      if (error) *error = what;
      return {};
    }
    if (error) error->clear();
    return out;
  }

 private:
  // Errors are thrown as std::string and caught only in parse; the message carries the format and
  // the cursor position.
  [[noreturn]] void fail(const std::string& expected) {
    throw "Visual format \"" + s_ + "\": expected " + expected + " at " + std::to_string(i_);
  }
  char peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
  void skipSpaces() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  void expect(char c) {
    skipSpaces();
    if (peek() != c) fail(std::string("'") + c + "'");
    ++i_;
  }
  std::string identifier() {
    skipSpaces();
    std::size_t start = i_;
    while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '_'))
      ++i_;
    if (i_ == start) fail("a name");
    return s_.substr(start, i_ - start);
  }
  double number() {
    skipSpaces();
    std::size_t start = i_;
    // The scan collects only a sign, digits and dots; ParseDouble decides whether they form a
    // number.
    if (peek() == '-' || peek() == '+') ++i_;
    while (i_ < s_.size() && (std::isdigit(static_cast<unsigned char>(s_[i_])) || s_[i_] == '.'))
      ++i_;
    auto d = ParseDouble(s_.substr(start, i_ - start));
    if (!d) fail("a number");
    return *d;
  }
  Predicate predicate() {
    Predicate p;
    skipSpaces();
    // A predicate with no relation operator keeps Equal.
    if (s_.compare(i_, 2, "==") == 0) {
      i_ += 2;
    } else if (s_.compare(i_, 2, ">=") == 0) {
      p.relation = Rel::GreaterOrEqual;
      i_ += 2;
    } else if (s_.compare(i_, 2, "<=") == 0) {
      p.relation = Rel::LessOrEqual;
      i_ += 2;
    }
    skipSpaces();
    // A leading digit, '-' or '.' starts a literal number. A name is looked up among the metrics
    // first and is otherwise kept as a view name.
    if (std::isdigit(static_cast<unsigned char>(peek())) || peek() == '-' || peek() == '.') {
      p.constant = number();
    } else {
      std::string name = identifier();
      auto m = metrics_.find(name);
      if (m != metrics_.end())
        p.constant = m->second;
      else
        p.viewName = name;
    }
    skipSpaces();
    if (peek() == '@') {
      ++i_;
      p.priority = number();
    }
    return p;
  }
  std::vector<Predicate> predicateList() {
    std::vector<Predicate> list{predicate()};
    skipSpaces();
    while (peek() == ',') {
      ++i_;
      list.push_back(predicate());
      skipSpaces();
    }
    return list;
  }
  // "-", "-n-", "-(list)-" or nothing (adjacent).
  std::vector<Predicate> connection(bool afterSuper) {
    skipSpaces();
    // No '-' means the views touch: an explicit 0 gap at priority 1000.
    if (peek() != '-') return {Predicate{Rel::Equal, 0.0, {}, 1000}};
    ++i_;
    skipSpaces();
    // A bare '-' before a view or '|' is standard spacing; the constant is left empty for the
    // caller's default.
    if (peek() == '[' || peek() == '|') return {Predicate{}};  // standard spacing
    std::vector<Predicate> list;
    if (peek() == '(') {
      ++i_;
      list = predicateList();
      expect(')');
    } else {
      list.push_back(predicate());
    }
    expect('-');
    return list;
  }

  // The parser holds references, so the string and maps must outlive it; it is only used inside
  // ConstraintsWithVisualFormat.
  const std::string& s_;
  const std::map<std::string, std::shared_ptr<View>>& views_;
  const std::map<std::string, double>& metrics_;
  std::size_t i_ = 0;
};

// Per-view unknowns of one axis: lead, trail, size (and centre derived).
struct AxisVars {
  // Each unknown stays empty until a constraint, a fixed frame or a fallback sets it; settle fills
  // the third from any two, e.g. lead 10 and size 30 give trail 40.
  std::optional<double> lead, trail, size;
  bool complete() const { return lead && trail && size; }
  bool settle() {
    bool changed = false;
    if (lead && size && !trail) trail = *lead + *size, changed = true;
    if (trail && size && !lead) lead = *trail - *size, changed = true;
    if (lead && trail && !size) size = *trail - *lead, changed = true;
    return changed;
  }
};

struct Vars {
  AxisVars x, y;
  // set never writes into fixed views, so constraints can only solve for the other side.
  bool fixed = false;  // a frame-positioned view or the superview
};

}  // namespace

std::vector<LayoutConstraint> ConstraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, std::shared_ptr<View>>& views,
    const std::map<std::string, double>& metrics, std::string* error) {
  std::string err;
  Parser parser(format, views, metrics);
  auto out = parser.parse(&err);
  // Errors are logged as well as returned, and the result is then empty.
  if (!err.empty()) {
    Log(err);
    if (error) *error = err;
  } else if (error) {
    error->clear();
  }
  return out;
}

void SolveConstraints(View& holder, const std::vector<LayoutConstraint>& constraints) {
  // The views involved, with the superview of the constrained ones as the reference frame.
  std::map<View*, Vars> vars;
  std::vector<std::shared_ptr<View>> keep;
  // touch registers a view and keeps a strong reference, so the View* keys stay valid for the
  // whole solve; expired weak pointers are skipped.
  auto touch = [&](const std::weak_ptr<View>& w) -> View* {
    auto v = w.lock();
    if (!v) return nullptr;
    keep.push_back(v);
    if (!vars.count(v.get())) vars[v.get()] = Vars{};
    return v.get();
  };
  for (auto& c : constraints) {
    touch(c.first);
    touch(c.second);
  }
  // Which views are the reference (superviews of others) and which keep their frames.
  std::set<View*> supers;
  // Only superviews that themselves appear in the map count as references.
  for (auto& [v, var] : vars)
    if (auto s = v->superview(); s && vars.count(s.get())) supers.insert(s.get());
  // A reference that does not translate its autoresizing mask takes the size its subviews'
  // constraints give it (keeping its origin); where they give none, it keeps its own.
  std::set<View*> sizedSupers;
  for (auto& [v, var] : vars) {
    // Such a reference starts at 0,0 in its own coordinates with its size unknown, so subview
    // constraints can determine that size.
    if (supers.count(v) && !v->translatesAutoresizingMaskIntoConstraints()) {
      var.x.lead = 0.0;
      var.y.lead = 0.0;
      sizedSupers.insert(v);
    } else if (supers.count(v)) {
      // Other references are fixed to their bounds, the coordinate space in which their subviews'
      // edges are measured.
      Rect b = v->bounds();
      var.x = {0.0, b.width(), b.width()};
      var.y = {0.0, b.height(), b.height()};
      var.fixed = true;
    } else if (v->translatesAutoresizingMaskIntoConstraints()) {
      // A non-reference view that translates its mask is fixed to its frame; all other views start
      // fully unknown.
      Rect f = v->frame();
      var.x = {f.minX(), f.maxX(), f.width()};
      var.y = {f.minY(), f.maxY(), f.height()};
      var.fixed = true;
    }
  }
  auto axisOf = [](Vars& v, Attr a) -> AxisVars& {
    return (a == Attr::Left || a == Attr::Right || a == Attr::Width || a == Attr::CenterX) ? v.x
                                                                                           : v.y;
  };
  auto get = [&](View* v, Attr a) -> std::optional<double> {
    auto& ax = axisOf(vars[v], a);
    switch (a) {
      case Attr::Left:
      case Attr::Top:
        return ax.lead;
      case Attr::Right:
      case Attr::Bottom:
        return ax.trail;
      case Attr::Width:
      case Attr::Height:
        return ax.size;
      case Attr::CenterX:
      case Attr::CenterY:
        // A centre can only be read once both edges are known, and set only writes lead from a
        // known size.
        if (ax.lead && ax.trail) return (*ax.lead + *ax.trail) / 2;
        return std::nullopt;
      default:
        return std::nullopt;
    }
  };
  auto set = [&](View* v, Attr a, double value) -> bool {
    auto& var = vars[v];
    if (var.fixed) return false;
    auto& ax = axisOf(var, a);
    std::optional<double>* slot = nullptr;
    switch (a) {
      case Attr::Left:
      case Attr::Top:
        slot = &ax.lead;
        break;
      case Attr::Right:
      case Attr::Bottom:
        slot = &ax.trail;
        break;
      case Attr::Width:
      case Attr::Height:
        slot = &ax.size;
        break;
      case Attr::CenterX:
      case Attr::CenterY:
        if (ax.size && !ax.lead) {
          ax.lead = value - *ax.size / 2;
          return true;
        }
        return false;
      default:
        return false;
    }
    // A slot that already holds a value is never overwritten: the first constraint to reach it
    // wins, and later conflicting ones are ignored.
    if (slot->has_value()) return false;
    *slot = value;
    return true;
  };
  auto propagate = [&] {
    bool changed = true;
    int guard = 0;
    // Loops until a pass changes nothing, capped at 100 passes.
    while (changed && guard++ < 100) {
      changed = false;
      for (auto& c : constraints) {
        // Only equalities are solved; inequalities and priorities are not read here.
        if (c.relation != Rel::Equal) continue;
        auto f = c.first.lock();
        if (!f) continue;
        auto s = c.second.lock();
        if (!s) {
          // Without a second view, only a constraint whose second attribute is None sets its
          // constant directly.
          if (c.secondAttribute == Attr::None)
            changed |= set(f.get(), c.firstAttribute, c.constant);
          continue;
        }
        // first = second * m + k  (for edges in the same reference frame)
        auto fv = get(f.get(), c.firstAttribute);
        auto sv = get(s.get(), c.secondAttribute);
        // Each constraint is solved in the direction of the unknown: for first = second*2 + 10,
        // second 50 gives 110, and first 110 gives (110-10)/2 = 50. A zero multiplier is never
        // inverted.
        if (sv && !fv) changed |= set(f.get(), c.firstAttribute, *sv * c.multiplier + c.constant);
        if (fv && !sv && c.multiplier != 0)
          changed |= set(s.get(), c.secondAttribute, (*fv - c.constant) / c.multiplier);
      }
      for (auto& [v, var] : vars) {
        changed |= var.x.settle();
        changed |= var.y.settle();
      }
    }
  };
  propagate();
  // Sizes nothing fixed: the intrinsic size, else the frame's; then edges from the frame.
  for (int pass = 0; pass < 2; ++pass) {
    for (auto& [v, var] : vars) {
      if (var.fixed) continue;
      Size in = v->intrinsicContentSize();
      Rect f = v->frame();
      if (pass == 0) {
        if (!var.x.size && !(var.x.lead && var.x.trail))
          var.x.size = in.width >= 0 ? in.width : f.width();
        if (!var.y.size && !(var.y.lead && var.y.trail))
          var.y.size = in.height >= 0 ? in.height : f.height();
      } else {
        if (!var.x.lead && !var.x.trail) var.x.lead = f.minX();
        if (!var.y.lead && !var.y.trail) var.y.lead = f.minY();
      }
    }
    propagate();
  }
  for (auto& [v, var] : vars) {
    // Fixed views and views left with any unknown keep their current frame; solved sizes are
    // clamped to at least 0.
    if (var.fixed || !var.x.complete() || !var.y.complete()) continue;
    // Self-sizing references keep their own origin and take only the solved size, because their
    // lead was forced to 0 in their own coordinates.
    if (sizedSupers.count(v)) {
      const Rect f = v->frame();
      v->setFrame({f.minX(), f.minY(), std::max(0.0, *var.x.size), std::max(0.0, *var.y.size)});
      continue;
    }
    v->setFrame({*var.x.lead, *var.y.lead, std::max(0.0, *var.x.size), std::max(0.0, *var.y.size)});
  }
}

}  // namespace platform
