#pragma once
// Storyboards as registries of named scene builders. A storyboard has an initial scene and scenes
// by identifier; an identifier nobody registered answers a plain placeholder screen that names the
// scene it stands for. Transitions (segues) name a destination scene and how it is shown.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/ui/view_controller.h"

namespace platform {

class Label;

class Storyboard : public std::enable_shared_from_this<Storyboard> {
 public:
  using Builder = std::function<std::shared_ptr<ViewController>()>;
  enum class SegueKind { Push, Modal };

  // The storyboard of that name (made empty on first use, so lookups never fail).
  static std::shared_ptr<Storyboard> named(const std::string& name);
  // Forgets every storyboard (tests).
  static void resetAll();

  explicit Storyboard(std::string name) : name_(std::move(name)) {}
  const std::string& name() const { return name_; }

  void registerScene(const std::string& identifier, Builder builder);
  bool hasScene(const std::string& identifier) const;
  std::vector<std::string> sceneIdentifiers() const;
  // The initial scene is one of the registered identifiers.
  void setInitialScene(const std::string& identifier) { initial_ = identifier; }
  const std::string& initialSceneIdentifier() const { return initial_; }

  // A transition named `segueIdentifier` to the scene `destination`. With a source scene the entry
  // serves only that scene; without one it serves every scene (an entry for the source wins).
  void registerSegue(const std::string& segueIdentifier, const std::string& destination,
                     SegueKind kind, const std::string& sourceScene = {});

  // A new screen for the scene (a placeholder when the identifier is unknown).
  std::shared_ptr<ViewController> instantiateViewControllerWithIdentifier(
      const std::string& identifier);
  // A new screen for the initial scene (a placeholder named "initial" when none is set).
  std::shared_ptr<ViewController> instantiateInitialViewController();

  bool performSegue(const std::shared_ptr<ViewController>& source,
                    const std::string& segueIdentifier, const void* sender);

 private:
  struct Segue {
    std::string destination;
    SegueKind kind;
  };
  std::string name_;
  std::map<std::string, Builder> scenes_;
  std::string initial_;
  std::map<std::pair<std::string, std::string>, Segue> segues_;  // (source, id)
};

// The stand-in for a scene nobody built yet: a white screen with a centred label naming the scene.
class PlaceholderViewController : public ViewController {
 public:
  explicit PlaceholderViewController(std::string sceneIdentifier);
  const std::string& sceneIdentifier() const { return scene_; }
  void loadView() override;
  std::shared_ptr<Label> label() const { return label_; }

 private:
  std::string scene_;
  std::shared_ptr<Label> label_;
};

}  // namespace platform
