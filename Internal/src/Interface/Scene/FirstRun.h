#pragma once
// What the screens that end the first run share: making a new "SceneHome" the window's root.
#include <memory>

#include "Platform/ui/view_controller.h"

namespace FirstRun {
// Instantiates "SceneHome" from `from`'s storyboard (the main one when it has none), tells its
// home screen whether this is the first time, and makes it the application window's root.
// Returns the new root.
std::shared_ptr<platform::ViewController> MakeHomeRoot(platform::ViewController& from,
                                                       bool firstTime);
}  // namespace FirstRun
