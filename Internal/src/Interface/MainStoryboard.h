#pragma once
// The application's storyboard "Main_iPhone": its initial scene and the scenes built so far.
// Scenes not registered here answer a placeholder screen that names them.
namespace MainStoryboard {
constexpr const char* kName = "Main_iPhone";
// The first-run screens begin with the tutorial.
constexpr const char* kInitialScene = "SceneTutorial";
void registerScenes();
}  // namespace MainStoryboard
