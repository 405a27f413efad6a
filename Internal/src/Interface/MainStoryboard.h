#pragma once
// The application's storyboard "Main_iPhone": every scene identifier and what it builds, listed in
// one table (MainStoryboard.cpp, one line a scene). A scene whose screen is not built yet answers a
// placeholder screen that names it.
#include <memory>

#include "Platform/ui/storyboard.h"

namespace MainStoryboard {
constexpr const char* kName = "Main_iPhone";
// The first-run screens begin with the tutorial.
constexpr const char* kInitialScene = "SceneTutorial";

// Fills the storyboard's table (idempotent).
void registerScenes();

// Builders for the table's lines.
template <typename T>
platform::Storyboard::Builder Screen() {
  return [] { return std::make_shared<T>(); };
}
// A navigation controller whose first screen is a new T.
platform::Storyboard::Builder InNavigation(platform::Storyboard::Builder first);
template <typename T>
platform::Storyboard::Builder ScreenInNavigation() {
  return InNavigation(Screen<T>());
}
// A scene whose screen is not built yet (the storyboard answers a placeholder naming it).
inline platform::Storyboard::Builder NotBuilt() { return nullptr; }
}  // namespace MainStoryboard
