/*
 * Reads nib attribute values and applies them to views, and keeps the registry of named nib
 * builders. NibValue's conversions turn a stored bool, number, string or geometry into the type a
 * setter wants, parsing text leniently. View and Label map attribute keys to setters through
 * static tables, with Label falling back to View. Loading or waking a nib first applies the
 * attributes of a whole view tree, parents before children, and only then calls awakeFromNib,
 * children before parents, so every awakeFromNib sees all attributes already set.
 */
#include "Platform/ui/nib.h"

#include <cctype>

#include "Platform/base/context.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/ui/label.h"
#include "Platform/ui/view.h"

namespace platform {

namespace {

// Numbers out of "{1, 2}" / "{{1, 2}, {3, 4}}".
std::vector<double> NumbersIn(const std::string& s) {
  // Every character that cannot be part of a number acts as a separator, so "{{1, 2}, {3, 4}}"
  // gives 1, 2, 3, 4 and "{1,-2.5e1}" gives 1, -25. A token ParseDouble rejects is dropped rather
  // than failing the whole string, which changes the count callers check.
  std::vector<double> out;
  std::string cur;
  auto flush = [&] {
    if (cur.empty()) return;
    if (auto d = ParseDouble(cur)) out.push_back(*d);
    cur.clear();
  };
  for (char c : s) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' ||
        c == 'e' || c == 'E')
      cur += c;
    else
      flush();
  }
  flush();
  return out;
}

// Strips leading and trailing whitespace only, so "  1.5 " becomes "1.5" and an all-space string
// becomes empty.
std::string Trim(const std::string& s) {
  std::size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

std::map<std::string, Nib::Builder>& Nibs() {
  struct Tag;
  return PlatformValue<Tag, std::map<std::string, Nib::Builder>>();
}

// Attributes go in stored order, then the recursion reaches subviews, so a parent is set before
// its children. A key no setter table knows is logged and skipped, and the rest still apply.
void ApplyAttributes(const std::shared_ptr<View>& v) {
  for (const auto& [key, value] : v->nibAttributes())
    if (!v->setValueForKey(key, value))
      Log("Unknown nib attribute " + key + " on " + v->className());
  for (const auto& s : v->subviews()) ApplyAttributes(s);
}

void Awake(const std::shared_ptr<View>& v) {
  // The loop runs over its own copy of the subview list, so an awakeFromNib that adds or removes
  // subviews of this view does not change which children are woken here.
  auto subs = v->subviews();
  for (const auto& s : subs) Awake(s);
  v->awakeFromNib();
}

}  // namespace

// A bool maps to 1 or 0, and a string is trimmed first, so " 2.5 " gives 2.5. Colors and geometry
// give no number.
std::optional<double> NibValue::asNumber() const {
  if (auto d = std::get_if<double>(&v_)) return *d;
  if (auto b = std::get_if<bool>(&v_)) return *b ? 1.0 : 0.0;
  if (auto s = std::get_if<std::string>(&v_)) return ParseDouble(Trim(*s));
  return std::nullopt;
}

// Text accepts YES/true and NO/false exactly as spelled. Other text goes to ParseDouble, so "0" is
// false and "2" is true.
std::optional<bool> NibValue::asBool() const {
  if (auto b = std::get_if<bool>(&v_)) return *b;
  if (auto d = std::get_if<double>(&v_)) return *d != 0;
  if (auto s = std::get_if<std::string>(&v_)) {
    std::string t = Trim(*s);
    if (t == "YES" || t == "true") return true;
    if (t == "NO" || t == "false") return false;
    if (auto d = ParseDouble(t)) return *d != 0;
  }
  return std::nullopt;
}

std::optional<std::string> NibValue::asString() const {
  if (auto s = std::get_if<std::string>(&v_)) return *s;
  if (auto d = std::get_if<double>(&v_)) return FormatDouble(*d, 'g', 15);
  return std::nullopt;
}

std::optional<Color> NibValue::asColor() const {
  if (auto c = std::get_if<Color>(&v_)) return *c;
  return std::nullopt;
}

// Text must hold exactly two numbers: "{3, 4}" gives width 3 and height 4, while "{3}" or "{1, 2,
// 3}" gives nullopt.
std::optional<Size> NibValue::asSize() const {
  if (auto s = std::get_if<Size>(&v_)) return *s;
  if (auto str = std::get_if<std::string>(&v_)) {
    auto n = NumbersIn(*str);
    if (n.size() == 2) return Size{n[0], n[1]};
  }
  return std::nullopt;
}

std::optional<Point> NibValue::asPoint() const {
  if (auto p = std::get_if<Point>(&v_)) return *p;
  if (auto str = std::get_if<std::string>(&v_)) {
    auto n = NumbersIn(*str);
    if (n.size() == 2) return Point{n[0], n[1]};
  }
  return std::nullopt;
}

std::optional<Rect> NibValue::asRect() const {
  if (auto r = std::get_if<Rect>(&v_)) return *r;
  if (auto str = std::get_if<std::string>(&v_)) {
    auto n = NumbersIn(*str);
    if (n.size() == 4) return Rect{n[0], n[1], n[2], n[3]};
  }
  return std::nullopt;
}

bool View::setValueForKey(const std::string& key, const NibValue& value) {
  // The table is built once and shared by all views. Most setters fall back to a default when the
  // value will not convert: an alpha of "abc" sets 1, and a tag of "x" sets 0. backgroundColor,
  // tintColor and layer.shadowColor pass the optional through as is.
  static const NibSetters<View> table{
      {"tag", [](View& v, const NibValue& x) { v.setTag(int(x.asNumber().value_or(0))); }},
      {"alpha", [](View& v, const NibValue& x) { v.setAlpha(x.asNumber().value_or(1)); }},
      {"hidden", [](View& v, const NibValue& x) { v.setHidden(x.asBool().value_or(false)); }},
      {"userInteractionEnabled",
       [](View& v, const NibValue& x) { v.setUserInteractionEnabled(x.asBool().value_or(true)); }},
      {"clipsToBounds",
       [](View& v, const NibValue& x) { v.setClipsToBounds(x.asBool().value_or(false)); }},
      {"backgroundColor", [](View& v, const NibValue& x) { v.setBackgroundColor(x.asColor()); }},
      {"tintColor", [](View& v, const NibValue& x) { v.setTintColor(x.asColor()); }},
      {"accessibilityIdentifier",
       [](View& v, const NibValue& x) { v.setAccessibilityIdentifier(x.asString().value_or("")); }},
      {"layer.cornerRadius",
       [](View& v, const NibValue& x) { v.layer().cornerRadius = x.asNumber().value_or(0); }},
      {"layer.borderWidth",
       [](View& v, const NibValue& x) { v.layer().borderWidth = x.asNumber().value_or(0); }},
      {"layer.borderColor",
       [](View& v, const NibValue& x) {
         v.layer().borderColor = x.asColor().value_or(Color::black());
       }},
      {"layer.masksToBounds",
       [](View& v, const NibValue& x) { v.layer().masksToBounds = x.asBool().value_or(false); }},
      {"layer.shadowOpacity",
       [](View& v, const NibValue& x) { v.layer().shadowOpacity = x.asNumber().value_or(0); }},
      {"layer.shadowRadius",
       [](View& v, const NibValue& x) { v.layer().shadowRadius = x.asNumber().value_or(3); }},
      {"layer.shadowColor",
       [](View& v, const NibValue& x) { v.layer().shadowColor = x.asColor(); }},
      {"layer.shadowOffset",
       [](View& v, const NibValue& x) {
         v.layer().shadowOffset = x.asSize().value_or(Size{0, -3});
       }},
  };
  return table.apply(*this, key, value);
}

bool Label::setValueForKey(const std::string& key, const NibValue& value) {
  static const NibSetters<Label> table{
      {"text", [](Label& l, const NibValue& x) { l.setText(x.asString().value_or("")); }},
      {"textColor",
       [](Label& l, const NibValue& x) { l.setTextColor(x.asColor().value_or(Color::black())); }},
      {"numberOfLines",
       [](Label& l, const NibValue& x) { l.setNumberOfLines(int(x.asNumber().value_or(1))); }},
      {"fontSize",
       [](Label& l, const NibValue& x) {
         l.setFont(l.font().withSize(x.asNumber().value_or(kLabelFontSize)));
       }},
  };
  // Label's table is tried first, so its keys win, and any other key falls back to View's table.
  // The result is false only when neither table knows the key.
  return table.apply(*this, key, value) || View::setValueForKey(key, value);
}

void WakeFromNib(const std::shared_ptr<View>& root) {
  if (!root) return;
  ApplyAttributes(root);
  Awake(root);
}

void Nib::registerNib(const std::string& name, Builder builder) {
  Nibs()[name] = std::move(builder);
}

bool Nib::has(const std::string& name) { return Nibs().count(name) > 0; }

std::vector<std::shared_ptr<View>> Nib::loadNibNamed(const std::string& name, void* owner) {
  auto it = Nibs().find(name);
  if (it == Nibs().end() || !it->second) {
    Log("No nib named " + name);
    return {};
  }
  // Every top-level tree gets its attributes before any tree is woken, so an awakeFromNib can rely
  // on the attributes of sibling top-level views too.
  auto views = it->second(owner);
  for (auto& v : views) ApplyAttributes(v);
  for (auto& v : views) Awake(v);
  return views;
}

void Nib::resetAll() { Nibs().clear(); }

}  // namespace platform
