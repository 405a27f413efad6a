#pragma once
// Layout constraints in the visual format ("|-10-[_face(50)]-[_name(100)]", "V:|[_photo(120)]")
// and the small solver that turns them into frames. The solver handles equalities between
// edges, sizes and centres of sibling views and their superview: it propagates known values
// until nothing changes; a size nothing fixes is the view's intrinsic size (or its frame's), and
// an edge nothing fixes stays where the frame has it. Inequalities are kept but not enforced.
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class View;

struct LayoutConstraint {
  enum class Attribute { None, Left, Right, Top, Bottom, Width, Height, CenterX, CenterY };
  enum class Relation { Equal, LessOrEqual, GreaterOrEqual };
  std::weak_ptr<View> first;
  Attribute firstAttribute = Attribute::None;
  Relation relation = Relation::Equal;
  std::weak_ptr<View> second;  // empty: a constant
  Attribute secondAttribute = Attribute::None;
  double multiplier = 1;
  double constant = 0;
  double priority = 1000;
};

// The constraints of one visual-format line; empty (and `error` set) when it cannot be read.
// Standard spacing ("-") is 8 points between views and 20 to the superview's edge.
std::vector<LayoutConstraint> ConstraintsWithVisualFormat(
    const std::string& format, const std::map<std::string, std::shared_ptr<View>>& views,
    const std::map<std::string, double>& metrics = {}, std::string* error = nullptr);

// Sets the frames of the views that `constraints` (installed on `holder`) position. Views that
// still translate their autoresizing masks keep their frames and serve as fixed references.
void SolveConstraints(View& holder, const std::vector<LayoutConstraint>& constraints);

}  // namespace platform
