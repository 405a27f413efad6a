#include "Interface/MainStoryboard.h"

#include "Interface/Scene/SceneVoiceRecord.h"
#include "Platform/ui/storyboard.h"

namespace MainStoryboard {

void registerScenes() {
  auto board = platform::Storyboard::named(kName);
  if (board->initialSceneIdentifier().empty()) board->setInitialScene(kInitialScene);
  board->registerScene(SceneVoiceRecord::kSceneIdentifier, &SceneVoiceRecord::instantiateScene);
}

}  // namespace MainStoryboard
