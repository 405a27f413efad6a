#pragma once
// Nibs as registries of named builders, and the user-defined attributes a nib sets on its views:
// a view built from a nib carries its attributes (name -> value, in nib order); when the nib
// wakes, each attribute goes through the view's class setter table (setValueForKey), then every
// view gets awakeFromNib. Numbers written as text are read the same way whatever the locale.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/graphics/color.h"
#include "Platform/graphics/geometry.h"

namespace platform {

class View;

class NibValue {
 public:
  using Variant = std::variant<std::monostate, bool, double, std::string, Color, Size, Point, Rect>;
  NibValue() = default;
  NibValue(bool b) : v_(b) {}
  NibValue(int n) : v_(double(n)) {}
  NibValue(double n) : v_(n) {}
  NibValue(const char* s) : v_(std::string(s)) {}
  NibValue(std::string s) : v_(std::move(s)) {}
  NibValue(Color c) : v_(c) {}
  NibValue(Size s) : v_(s) {}
  NibValue(Point p) : v_(p) {}
  NibValue(Rect r) : v_(r) {}
  const Variant& value() const { return v_; }
  bool isNull() const { return std::holds_alternative<std::monostate>(v_); }

  // A number, a string holding one (any locale), or a boolean as 0/1.
  std::optional<double> asNumber() const;
  std::optional<bool> asBool() const;
  // A string, or a number written as text.
  std::optional<std::string> asString() const;
  std::optional<Color> asColor() const;
  // A size, or a string "{w, h}".
  std::optional<Size> asSize() const;
  std::optional<Point> asPoint() const;
  std::optional<Rect> asRect() const;

 private:
  Variant v_;
};

using NibAttributes = std::vector<std::pair<std::string, NibValue>>;

// A class's table of attribute setters: used inside a view's setValueForKey override.
template <typename T>
class NibSetters {
 public:
  using Setter = std::function<void(T&, const NibValue&)>;
  NibSetters(std::initializer_list<std::pair<const std::string, Setter>> entries)
      : table_(entries) {}
  bool apply(T& target, const std::string& key, const NibValue& value) const {
    auto it = table_.find(key);
    if (it == table_.end()) return false;
    it->second(target, value);
    return true;
  }
  bool has(const std::string& key) const { return table_.count(key) > 0; }

 private:
  std::map<std::string, Setter> table_;
};

// Applies every view's nib attributes (pre-order), then sends awakeFromNib to every view
// (children before parents).
void WakeFromNib(const std::shared_ptr<View>& root);

class Nib {
 public:
  // Builds the nib's top-level views; `owner` is the file's owner (outlets are set on it).
  using Builder = std::function<std::vector<std::shared_ptr<View>>(void* owner)>;
  static void registerNib(const std::string& name, Builder builder);
  static bool has(const std::string& name);
  // The top-level views, woken; empty (and logged) for an unknown nib.
  static std::vector<std::shared_ptr<View>> loadNibNamed(const std::string& name,
                                                         void* owner = nullptr);
  static void resetAll();
};

}  // namespace platform
