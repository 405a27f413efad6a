/*
 * Turns NibLayout descriptions into views and binds them to their owner by name. RegisterNibLayout
 * stores a layout and registers a Nib builder. At load time the builder copies the layout, makes
 * the view tree from the class table (registered classes first, then the platform's), resolves the
 * owner, and binds outlets and actions before recording what could not be bound. The class, layout
 * and problem maps share one mutex. The builder returns its views to Nib::loadNibNamed, which then
 * applies attributes and wakes them.
 */
#include "Platform/ui/nib_layout.h"

#include <mutex>

#include "Platform/base/log.h"
#include "Platform/ui/button.h"
#include "Platform/ui/image_view.h"
#include "Platform/ui/label.h"
#include "Platform/ui/scroll_view.h"
#include "Platform/ui/slider.h"
#include "Platform/ui/table_view.h"

namespace platform {
namespace {

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}
std::map<std::string, NibClassInfo>& Classes() {
  static std::map<std::string, NibClassInfo> c;
  return c;
}
std::map<std::string, NibLayout>& Layouts() {
  static std::map<std::string, NibLayout> l;
  return l;
}
std::map<std::string, std::vector<std::string>>& Problems() {
  static std::map<std::string, std::vector<std::string>> p;
  return p;
}

template <typename T>
NibClassInfo PlatformClass() {
  NibClassInfo info;
  info.makeView = [](const Rect& frame) -> std::shared_ptr<View> {
    return std::make_shared<T>(frame);
  };
  info.fromView = [](View& v) -> void* { return dynamic_cast<T*>(&v); };
  return info;
}

const std::map<std::string, NibClassInfo>& PlatformClasses() {
  static const std::map<std::string, NibClassInfo> classes = {
      {"UIView", PlatformClass<View>()},
      {"UIButton", PlatformClass<Button>()},
      {"UISlider", PlatformClass<Slider>()},
      {"UILabel", PlatformClass<Label>()},
      {"UIImageView", PlatformClass<ImageView>()},
      {"UIScrollView", PlatformClass<ScrollView>()},
      {"UITableViewCell", PlatformClass<TableViewCell>()},
  };
  return classes;
}

// A view made from its spec, with the views made for its children.
struct Made {
  std::shared_ptr<View> view;
  // Holds exactly one entry per spec child, in the same order; bind relies on this when it walks
  // both trees by index.
  std::vector<Made> children;
};

struct Binding {
  const NibLayout& layout;
  const NibClassInfo* ownerInfo = nullptr;
  void* owner = nullptr;
  std::vector<std::string> problems;

  // Each distinct text is logged and recorded once per load, so ten views of the same unknown
  // class give one "class X" entry.
  void problem(const std::string& what) {
    for (const auto& p : problems) {
      if (p == what) return;
    }
    problems.push_back(what);
    Log("nib " + layout.name + ": " + what + " not bound");
  }

  Made make(const NibView& spec) {
    const NibClassInfo* info = NibClasses::find(spec.className);
    // An unknown class falls back to baseClass, or to "UIView" when that is empty. If even the
    // fallback cannot make a view, a plain View is made, so make always returns a view.
    if (!info || !info->makeView) {
      problem("class " + spec.className);
      info = NibClasses::find(spec.baseClass.empty() ? "UIView" : spec.baseClass);
    }
    Made made;
    made.view =
        info && info->makeView ? info->makeView(spec.frame) : std::make_shared<View>(spec.frame);
    View& view = *made.view;
    view.setTag(spec.tag);
    view.setAccessibilityIdentifier(
        !spec.accessibilityIdentifier.empty() ? spec.accessibilityIdentifier : spec.outlet);
    // Attributes are only stored here; they are applied when the nib wakes, after the whole tree
    // exists.
    for (const auto& [key, value] : spec.attributes) view.addNibAttribute(key, value);
    if (spec.configure) spec.configure(view);
    auto* cell = dynamic_cast<TableViewCell*>(&view);
    for (const NibView& child : spec.children) {
      Made part = make(child);
      // A child marked inContentView goes into a cell's content view when there is one; otherwise
      // it goes into the view itself.
      if (cell && child.inContentView && cell->contentView()) {
        cell->contentView()->addSubview(part.view);
      } else {
        view.addSubview(part.view);
      }
      made.children.push_back(std::move(part));
    }
    return made;
  }

  void bind(const NibView& spec, const Made& made) {
    if (!spec.outlet.empty()) {
      bool bound = false;
      // An outlet counts as bound only with an owner, an owner class, an outlet of that name, and
      // a setter that accepts the view's type.
      if (owner && ownerInfo) {
        auto it = ownerInfo->outlets.find(spec.outlet);
        bound = it != ownerInfo->outlets.end() && it->second(owner, made.view);
      }
      if (!bound) problem("outlet " + spec.outlet);
    }
    for (const auto& [action, events] : spec.actions) {
      auto* control = dynamic_cast<Control*>(made.view.get());
      std::function<void(void*, Control&)> send;
      if (owner && ownerInfo) {
        auto it = ownerInfo->actions.find(action);
        if (it != ownerInfo->actions.end()) send = it->second;
      }
      // The view must be a Control and the owner's class must know the action; otherwise the
      // action becomes a problem and the loop moves to the next one.
      if (!control || !send) {
        problem("action " + action);
        continue;
      }
      // The owner holds its nib's controls, so it outlives them; the target key lets the owner
      // see that the action is connected already.
      void* target = owner;
      control->addTarget(
          target, action, [send, target](Control& c) { send(target, c); }, events);
    }
    for (std::size_t i = 0; i < spec.children.size(); ++i) bind(spec.children[i], made.children[i]);
  }
};

}  // namespace

void NibClasses::add(const std::string& name, NibClassInfo info) {
  std::lock_guard<std::mutex> lock(Mutex());
  Classes()[name] = std::move(info);
}

const NibClassInfo* NibClasses::find(const std::string& name) {
  {
    // Registered classes shadow a platform class of the same name.
    std::lock_guard<std::mutex> lock(Mutex());
    auto it = Classes().find(name);
    if (it != Classes().end()) return &it->second;
  }
  auto it = PlatformClasses().find(name);
  return it == PlatformClasses().end() ? nullptr : &it->second;
}

void RegisterNibLayout(NibLayout layout) {
  const std::string name = layout.name;
  {
    std::lock_guard<std::mutex> lock(Mutex());
    Layouts()[name] = std::move(layout);
  }
  // The builder captures only the name and looks the layout up on each load, so registering a
  // layout again changes what later loads build.
  Nib::registerNib(name, [name](void* owner) -> std::vector<std::shared_ptr<View>> {
    const NibLayout* found = FindNibLayout(name);
    if (!found) return {};
    const NibLayout copy = *found;  // a layout registered again meanwhile does not move under us
    const NibLayout* layout = &copy;
    Binding binding{copy, nullptr, nullptr, {}};
    std::vector<Made> made;
    std::vector<std::shared_ptr<View>> views;
    // Views are made before the owner is resolved, because with ownerIsFirstObject the owner is
    // the first top-level view.
    for (const NibView& spec : layout->topLevel) {
      made.push_back(binding.make(spec));
      views.push_back(made.back().view);
    }
    binding.ownerInfo = NibClasses::find(layout->ownerClass);
    if (!binding.ownerInfo) binding.problem("class " + layout->ownerClass);
    if (layout->ownerIsFirstObject) {
      // The owner is null when there is no top-level view, no owner class or fromView, or the
      // first view is not of the owner class. Every outlet and action then becomes a problem.
      binding.owner = binding.ownerInfo && !views.empty() && binding.ownerInfo->fromView
                          ? binding.ownerInfo->fromView(*views.front())
                          : nullptr;
    } else {
      binding.owner = owner;
    }
    for (std::size_t i = 0; i < made.size(); ++i) binding.bind(layout->topLevel[i], made[i]);
    // The lock is taken only now because make and bind call NibClasses::find, which takes the same
    // non-recursive mutex. Each load replaces the layout's earlier problem list.
    std::lock_guard<std::mutex> lock(Mutex());
    Problems()[name] = std::move(binding.problems);
    return views;
  });
}

const NibLayout* FindNibLayout(const std::string& name) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Layouts().find(name);
  return it == Layouts().end() ? nullptr : &it->second;
}

std::vector<std::string> NibLayoutProblems(const std::string& name) {
  std::lock_guard<std::mutex> lock(Mutex());
  auto it = Problems().find(name);
  return it == Problems().end() ? std::vector<std::string>{} : it->second;
}

}  // namespace platform
