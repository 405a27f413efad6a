/*
 * Finds http and https addresses in a label's text and styles them, along with ranges added by
 * hand, as links; a tap that ends on one is passed to the delegate. setText clears the links,
 * detects new ones when detection is on and calls rebuild, which lays the link attributes over a
 * fresh attributed copy of the text. Link ranges are in UTF-16 units, so detection converts byte
 * offsets, and linkAtPoint compares the character index it gets from the layout against them.
 */
#include "Platform/ui/readymade_attributed_label.h"

#include <cctype>

namespace platform {

std::vector<AttributedLabel::Link> DetectLinks(const std::string& text) {
  std::vector<AttributedLabel::Link> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t http = text.find("http://", pos), https = text.find("https://", pos);
    // npos is the largest size_t, so min picks whichever scheme comes first and is npos only when
    // neither appears.
    std::size_t start = std::min(http, https);
    if (start == std::string::npos) break;
    std::size_t end = start;
    // The address runs to the first space, quote, bracket or non-ASCII character.
    while (end < text.size()) {
      unsigned char c = static_cast<unsigned char>(text[end]);
      if (c <= ' ' || c >= 0x7f || c == '"' || c == '<' || c == '>' || c == '\'' || c == ')' ||
          c == '(')
        break;
      ++end;
    }
    // Trailing punctuation belongs to the sentence.
    while (end > start && std::string(".,;:!?").find(text[end - 1]) != std::string::npos) --end;
    std::size_t schemeLen = text.compare(start, 8, "https://") == 0 ? 8 : 7;
    if (end > start + schemeLen) {
      std::size_t loc = Utf16OffsetOfByte(text, start);
      out.push_back({text.substr(start, end - start), {loc, Utf16OffsetOfByte(text, end) - loc}});
    }
    // Scanning resumes after the address, and always at least past the scheme, so the loop moves
    // on even when no link was added.
    pos = std::max(end, start + schemeLen);
  }
  return out;
}

AttributedLabel::AttributedLabel() : AttributedLabel(Rect{}) {}

AttributedLabel::AttributedLabel(const Rect& frame) : Label(frame) {
  setUserInteractionEnabled(true);
  linkAttributes_.foregroundColor = Color::systemBlue();
  linkAttributes_.underline = true;
}

void AttributedLabel::setText(std::string text) {
  Label::setText(std::move(text));
  links_.clear();
  // Detection reads this->text(), the label's stored copy, because the parameter has been moved
  // from.
  if (detectsLinks_) links_ = DetectLinks(this->text());
  rebuild();
}

void AttributedLabel::setDetectsLinks(bool d) {
  detectsLinks_ = d;
  // Re-setting the current text also drops hand-added links, since setText clears links_.
  setText(text());
}

void AttributedLabel::addLinkToURL(const std::string& url, TextRange range) {
  std::size_t len = Utf16Length(text());
  // A range that is empty or starts at or past the end is ignored; one that runs past the end is
  // cut, e.g. text of 5 units and range {3, 10} becomes {3, 2}.
  if (range.location >= len || range.length == 0) return;
  range.length = std::min(range.length, len - range.location);
  links_.push_back({url, range});
  rebuild();
}

void AttributedLabel::setLinkAttributes(TextAttributes a) {
  linkAttributes_ = std::move(a);
  rebuild();
}

void AttributedLabel::rebuild() {
  // With no links nothing is rebuilt and the label's attributed text is not touched.
  if (links_.empty()) return;
  AttributedString s(text());
  for (auto& l : links_) {
    // Each link gets a copy of the shared attributes plus its own URL.
    TextAttributes a = linkAttributes_;
    a.link = l.url;
    s.addAttributes(a, l.range.location, l.range.length);
  }
  Label::setAttributedText(s);
}

std::optional<AttributedLabel::Link> AttributedLabel::linkAtPoint(const Point& p) const {
  if (links_.empty()) return std::nullopt;
  // The point is shifted to the text rect's origin before asking which character lies under it.
  Rect r = textRectForBounds(bounds(), numberOfLines());
  auto index =
      CharacterIndexAtPoint(text(), effectiveStyle(), r.width(), {p.x - r.x(), p.y - r.y()});
  if (!index) return std::nullopt;
  for (auto& l : links_)
    if (*index >= l.range.location && *index < l.range.location + l.range.length) return l;
  return std::nullopt;
}

void AttributedLabel::touchesEnded(const Touches& t) {
  if (t.empty()) return;
  auto link = linkAtPoint(t.front().locationInView(this));
  if (!link) {
    // Touches that are not on a link get Label's own handling.
    Label::touchesEnded(t);
    return;
  }
  // The strong reference keeps the label alive through the delegate callback, even if the delegate
  // drops its own reference.
  auto keep = shared_from_this();
  if (auto d = delegate_.lock()) d->didSelectLinkWithURL(*this, link->url);
}

}  // namespace platform
