#pragma once
// What the application loads from its bundle by name: the tables the completeness test walks.
#include <string>
#include <vector>

namespace resources_test {

struct KeyEntry {
  const char* key;
  std::vector<std::string> placeholders;  // in order, as the English text must hold them
};

// Every key of the default table.
inline const std::vector<KeyEntry>& Keys() {
  static const std::vector<KeyEntry> keys = {
      {"ACCOUNT NOT FOUND", {}},
      {"AgreeNotify", {}},
      {"AgreeNotifyLink", {}},
      {"Cancel", {}},
      {"CantGetCoord", {}},
      {"CantSaveFile", {}},
      {"cantfindGeoname", {}},
      {"ChooseShare", {}},
      {"Choose Twitter Account", {}},
      {"Close", {}},
      {"Delete_check", {}},
      {"DeleteMessage", {}},
      {"DeniedError", {}},
      {"DoFollow", {}},
      {"DoNotFollow", {}},
      {"DoneSentDirectMessage", {}},
      {"SucceedSentDirectMessage", {}},
      {"ErrorAddAccount", {}},
      {"ErrorEditAccount", {}},
      {"Facebook", {}},
      {"Twitter", {}},
      {"Line", {}},
      {"Share", {}},
      {"FaceBookError", {}},
      {"FailedGetDetail", {}},
      {"FailedGetUserMessage", {}},
      {"FailedSendImage", {}},
      {"FailedSendMessage", {}},
      {"FailedSendSound", {}},
      {"Failed_user_delete", {}},
      {"findingGeoname", {}},
      {"ForeignError", {}},
      {"NoHaveLocationInfo", {}},
      {"FromGoodSuffix", {}},
      {"FromFollowSuffix", {}},
      {"FromFavoriteSuffix", {}},
      {"FromCommentSuffix", {}},
      {"Go to Settings > Facebook", {}},
      {"Go to Settings > Facebook > %@", {"%@"}},
      {"Go to Settings > Twitter > Add Account", {}},
      {"Go to Settings > Twitter > %@", {"%@"}},
      {"ImageAlreadySet", {}},
      {"ImageDisable", {}},
      {"ImageRetake", {}},
      {"InvalidRequest", {}},
      {"Invite", {}},
      {"LINE is not installed.", {}},
      {"LikeMessage", {}},
      {"LikePageTitle", {}},
      {"LikeResultMessage", {"%d"}},
      {"Loading...", {}},
      {"NoMoreComment", {}},
      {"NotFoundComment", {}},
      {"LoginCanceled", {}},
      {"LoginError", {}},
      {"LoginErrorTitle", {}},
      {"Relogin", {}},
      {"MyPage", {}},
      {"NameErrorMessage", {}},
      {"PostError", {}},
      {"NO", {}},
      {"YES", {}},
      {"NO PERMISSIONS", {}},
      {"NoPermissionMicrophone", {}},
      {"PleasePost", {}},
      {"TapToCurrentLocation", {}},
      {"PleaseTap", {}},
      {"PostEndTitle", {}},
      {"PostEndMessage", {}},
      {"RegisterAlready", {}},
      {"RegisterDone", {}},
      {"RegisterFailed", {}},
      {"RegisterFailedMessage", {}},
      {"RegisterFailedMessageNotRegisted", {}},
      {"RegisterDoneMessage", {"%@", "%@"}},
      {"ReloginMessage", {}},
      {"ReportViolationMessage", {}},
      {"ShareMessage", {"%@", "%@"}},
      {"ShareSkip", {}},
      {"SpeakComment", {}},
      {"SpeakSomething", {}},
      {"TweetError", {}},
      {"Tutorial", {}},
      {"UseInRect", {}},
      {"VoiceTitle", {}},
  };
  return keys;
}

// Every picture, by the name the code loads it with.
inline const std::vector<std::string>& Pictures() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n = {
        "header_logo.png",
        "header_my",
        "header_new",
        "header_reload",
        "header_info.png",
        "record_logo.png",
        "controller.png",
        "controller_off.png",
        "noimage.png",
        "no_face_image.png",
        "no_face_image",
        "logo.png",
        "TutorialFace.png",
        "micro_carbon",
        "photo_bar",
        "camera-icon",
        "focus-crosshair",
        // The English last tutorial page's own picture (the storyboard's SceneFirst).
        "tutorial_05.png",
    };
    for (int i = 1; i <= 4; ++i) n.push_back("tutorial_0" + std::to_string(i) + ".png");
    for (int i = 1; i <= 5; ++i) n.push_back("tutorial_jp0" + std::to_string(i) + ".png");
    for (int i = 1; i <= 10; ++i) n.push_back(std::to_string(i) + ".jpg");
    return n;
  }();
  return names;
}

inline const std::vector<std::string>& Sounds() {
  static const std::vector<std::string> names = {"TutorialVoice-jpn", "TutorialVoice-eng"};
  return names;
}

inline const std::vector<std::string>& Curves() {
  static const std::vector<std::string> names = {"crossprocess", "02", "17",          "aqua",
                                                 "yellow-red",   "06", "purple-green"};
  return names;
}

}  // namespace resources_test
