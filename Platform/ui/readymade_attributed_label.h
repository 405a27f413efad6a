#pragma once
// A label whose text carries links: http and https addresses in the text are found by themselves
// (when detection is on) and any range can be made a link; a tap on a link tells the delegate,
// which decides what to open (the label follows no link itself).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/ui/label.h"
#include "Platform/ui/text_input.h"

namespace platform {

class AttributedLabel;

class AttributedLabelDelegate {
 public:
  virtual ~AttributedLabelDelegate() = default;
  virtual void didSelectLinkWithURL(AttributedLabel& label, const std::string& url) {}
};

class AttributedLabel : public Label {
 public:
  struct Link {
    std::string url;
    TextRange range;  // UTF-16 units
  };

  AttributedLabel();
  explicit AttributedLabel(const Rect& frame);

  void setText(std::string text) override;
  bool detectsLinks() const { return detectsLinks_; }
  void setDetectsLinks(bool d);
  // A link over `range` of the current text (kept until the text changes).
  void addLinkToURL(const std::string& url, TextRange range);
  const std::vector<Link>& links() const { return links_; }
  TextAttributes linkAttributes() const { return linkAttributes_; }
  void setLinkAttributes(TextAttributes a);
  std::shared_ptr<AttributedLabelDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(std::weak_ptr<AttributedLabelDelegate> d) { delegate_ = std::move(d); }

  // The link under a point in the label's coordinates.
  std::optional<Link> linkAtPoint(const Point& p) const;
  void touchesEnded(const Touches& t) override;

 private:
  void rebuild();
  bool detectsLinks_ = true;
  std::vector<Link> links_;
  TextAttributes linkAttributes_;
  std::weak_ptr<AttributedLabelDelegate> delegate_;
};

// The http and https addresses in a text, with their UTF-16 ranges.
std::vector<AttributedLabel::Link> DetectLinks(const std::string& text);

}  // namespace platform
