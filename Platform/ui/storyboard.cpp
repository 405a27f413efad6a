/*
 * Keeps a registry of storyboards by name and, inside each, scene builders and segue entries.
 * named makes and stores an empty storyboard the first time a name is asked for, so later calls
 * share it until resetAll. Instantiating runs the scene's builder or makes a placeholder, then
 * tags the screen with this storyboard and the identifier; performSegue finds its entry through
 * that identifier, lets the source veto and prepare, then pushes or presents a fresh destination.
 */
#include "Platform/ui/storyboard.h"

#include "Platform/base/context.h"
#include "Platform/base/log.h"
#include "Platform/ui/label.h"
#include "Platform/ui/navigation_controller.h"
#include "Platform/ui/screen.h"

namespace platform {

namespace {
// The name-to-storyboard map, held by PlatformValue under a tag type declared only here.
std::map<std::string, std::shared_ptr<Storyboard>>& Storyboards() {
  struct Tag;
  return PlatformValue<Tag, std::map<std::string, std::shared_ptr<Storyboard>>>();
}
}  // namespace

std::shared_ptr<Storyboard> Storyboard::named(const std::string& name) {
  auto& all = Storyboards();
  auto it = all.find(name);
  if (it != all.end()) return it->second;
  auto sb = std::make_shared<Storyboard>(name);
  all[name] = sb;
  return sb;
}

void Storyboard::resetAll() { Storyboards().clear(); }

// Registering an identifier again replaces its builder.
void Storyboard::registerScene(const std::string& identifier, Builder builder) {
  scenes_[identifier] = std::move(builder);
}

bool Storyboard::hasScene(const std::string& identifier) const {
  return scenes_.count(identifier) > 0;
}

// Read from a std::map, so the identifiers come out in ascending order.
std::vector<std::string> Storyboard::sceneIdentifiers() const {
  std::vector<std::string> ids;
  for (auto& [id, b] : scenes_) ids.push_back(id);
  return ids;
}

void Storyboard::registerSegue(const std::string& segueIdentifier, const std::string& destination,
                               SegueKind kind, const std::string& sourceScene) {
  // An empty source is the entry every scene falls back to; registering the same source and
  // identifier again replaces it.
  segues_[{sourceScene, segueIdentifier}] = Segue{destination, kind};
}

// An unknown identifier, an empty builder or a builder returning null all give a placeholder.
// weak_from_this is empty unless a shared_ptr owns this storyboard.
std::shared_ptr<ViewController> Storyboard::instantiateViewControllerWithIdentifier(
    const std::string& identifier) {
  std::shared_ptr<ViewController> vc;
  auto it = scenes_.find(identifier);
  if (it != scenes_.end() && it->second) vc = it->second();
  if (!vc) vc = std::make_shared<PlaceholderViewController>(identifier);
  vc->storyboard_ = weak_from_this();
  vc->storyboardIdentifier_ = identifier;
  return vc;
}

// With no initial scene set, the identifier "initial" is looked up; unless registered, that yields
// a placeholder titled "initial".
std::shared_ptr<ViewController> Storyboard::instantiateInitialViewController() {
  return instantiateViewControllerWithIdentifier(initial_.empty() ? std::string("initial")
                                                                  : initial_);
}

bool Storyboard::performSegue(const std::shared_ptr<ViewController>& source,
                              const std::string& segueIdentifier, const void* sender) {
  if (!source) return false;
  // The source scene: the screen's own identifier, or that of its navigation controller.
  std::string sourceScene = source->storyboardIdentifier();
  // An entry for this exact source scene wins; otherwise the entry with an empty source applies.
  auto it = segues_.find({sourceScene, segueIdentifier});
  if (it == segues_.end()) it = segues_.find({std::string(), segueIdentifier});
  if (it == segues_.end()) {
    Log("No segue " + segueIdentifier + " in storyboard " + name_);
    return false;
  }
  // The source can veto before any destination is built.
  if (!source->shouldPerformSegueWithIdentifier(segueIdentifier, sender)) return false;
  Segue segue = it->second;
  // A new destination is built for each segue, and prepareForSegue sees it before it is shown.
  StoryboardSegue s{segueIdentifier, source,
                    instantiateViewControllerWithIdentifier(segue.destination)};
  source->prepareForSegue(s, sender);
  auto nav = source->navigationController();
  // A push with no navigation controller around the source is presented modally instead.
  if (segue.kind == SegueKind::Push && nav)
    nav->pushViewController(s.destination, true);
  else
    source->presentViewController(s.destination, true);
  return true;
}

PlaceholderViewController::PlaceholderViewController(std::string sceneIdentifier)
    : scene_(std::move(sceneIdentifier)) {
  setTitle(scene_);
}

void PlaceholderViewController::loadView() {
  // Fills the screen's bounds; the label is inset 10 points on each side and resizes with the
  // view.
  auto v = std::make_shared<View>(Screen::bounds());
  v->setBackgroundColor(Color::white());
  v->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  v->setAccessibilityIdentifier("placeholder");
  label_ = std::make_shared<Label>(Rect{10, 0, v->bounds().width() - 20, v->bounds().height()});
  label_->setText(scene_);
  label_->setTextAlignment(TextAlignment::Center);
  label_->setNumberOfLines(0);
  label_->setFont(Font::boldSystemFont(20));
  label_->setTextColor(Color::darkGray());
  label_->setAccessibilityIdentifier("placeholder.label");
  label_->setAutoresizingMask(AutoresizingFlexibleWidth | AutoresizingFlexibleHeight);
  v->addSubview(label_);
  setView(v);
}

}  // namespace platform
