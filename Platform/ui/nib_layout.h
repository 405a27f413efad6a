#pragma once
// Nib layouts described in code and bound by name. A layout is a tree of views, each of a class
// named by text; a class is made from the table of classes that registered themselves
// (NibClass<T>), else from the platform's own views ("UIView", "UIButton", "UISlider", "UILabel",
// "UIImageView", "UIScrollView", "UITableViewCell"). Outlets and actions are named too and bound
// through the class table of the file's owner, so a layout never needs its classes at compile
// time. Whatever cannot be bound (a class nobody registered, an outlet or an action the owner's
// class lacks) is logged and kept in the layout's problem list, never fatal: a missing class is
// made as its platform base class.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Platform/ui/control.h"
#include "Platform/ui/nib.h"
#include "Platform/ui/view.h"

namespace platform {

// What the layouts know of one class.
struct NibClassInfo {
  // Makes a view of the class (absent for classes that are not views, such as screens).
  std::function<std::shared_ptr<View>(const Rect&)> makeView;
  // The object of the class inside a view of the layout (null when the view is another class).
  std::function<void*(View&)> fromView;
  // Outlet setters and action senders on an object of the class. A setter answers false when
  // the view is not of the outlet's type.
  std::map<std::string, std::function<bool(void*, const std::shared_ptr<View>&)>> outlets;
  std::map<std::string, std::function<void(void*, Control&)>> actions;
};

class NibClasses {
 public:
  static void add(const std::string& name, NibClassInfo info);
  // Registered classes first, then the platform's views; null for an unknown name.
  static const NibClassInfo* find(const std::string& name);
};

// Registers class T under `name`:
//   NibClass<MiniVoicePlayer>("MiniVoicePlayer").view()
//       .outlet("sliderProgress", &MiniVoicePlayer::sliderProgress)
//       .action("onPush:", [](MiniVoicePlayer& p, Control&) { p.onPush(); })
//       .add();
template <typename T>
class NibClass {
 public:
  explicit NibClass(std::string name) : name_(std::move(name)) {
    info_.fromView = [](View& v) -> void* {
      if constexpr (std::is_base_of_v<View, T>) return dynamic_cast<T*>(&v);
      return nullptr;
    };
  }
  // T is a view made from its frame.
  NibClass& view() {
    info_.makeView = [](const Rect& frame) -> std::shared_ptr<View> {
      return std::make_shared<T>(frame);
    };
    return *this;
  }
  // A member holding the view, strongly (std::shared_ptr<V>) or weakly (std::weak_ptr<V>).
  template <typename Pointer>
  requires requires { typename Pointer::element_type; }
  NibClass& outlet(const std::string& name, Pointer T::*member) {
    info_.outlets[name] = [member](void* object, const std::shared_ptr<View>& view) {
      auto typed = std::dynamic_pointer_cast<typename Pointer::element_type>(view);
      if (!typed) return false;
      static_cast<T*>(object)->*member = typed;
      return true;
    };
    return *this;
  }
  // An outlet set through a function (for classes whose outlets are not plain members).
  NibClass& outlet(const std::string& name,
                   std::function<bool(T&, const std::shared_ptr<View>&)> setter) {
    info_.outlets[name] = [setter](void* object, const std::shared_ptr<View>& view) {
      return setter(*static_cast<T*>(object), view);
    };
    return *this;
  }
  NibClass& action(const std::string& name, std::function<void(T&, Control&)> send) {
    info_.actions[name] = [send](void* object, Control& sender) {
      send(*static_cast<T*>(object), sender);
    };
    return *this;
  }
  void add() { NibClasses::add(name_, info_); }

 private:
  std::string name_;
  NibClassInfo info_;
};

// One view of a layout.
struct NibView {
  std::string className{};  // the class to make ("ProfileTopCell", "UIButton")
  std::string
      baseClass{};  // the platform class made when `className` is unknown ("UIView" if empty)
  Rect frame{};
  std::string outlet{};  // the owner's outlet that receives this view
  // Actions this control sends to the owner: (action name, control events).
  std::vector<std::pair<std::string, unsigned>> actions{};
  int tag = 0;
  std::string accessibilityIdentifier{};   // the outlet name when empty
  NibAttributes attributes{};              // user-defined attributes (applied when the nib wakes)
  std::function<void(View&)> configure{};  // the other properties the nib sets
  bool inContentView = false;              // for the children of a cell: placed in its content view
  std::vector<NibView> children{};
};

struct NibLayout {
  std::string name{};
  std::string ownerClass{};
  // The file's owner is the first top-level object itself (a view class binding its own outlets);
  // otherwise the owner is the object passed to Nib::loadNibNamed, which must point to an
  // object of exactly `ownerClass` (e.g. `loadNibNamed("QenImagePicker", this)` from that class).
  bool ownerIsFirstObject = true;
  std::vector<NibView> topLevel{};
};

// Registers the layout as the nib `layout.name`.
void RegisterNibLayout(NibLayout layout);
// The registered layout (null when none).
const NibLayout* FindNibLayout(const std::string& name);
// What the last load of the nib could not bind ("class ProfileTopCell", "outlet labelName",
// "action onPush:"); empty when everything was bound.
std::vector<std::string> NibLayoutProblems(const std::string& name);

}  // namespace platform
