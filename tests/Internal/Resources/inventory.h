/*
 * Tables of everything the application loads by name. They cover string keys with their
 * placeholders, pictures, sounds, curve names, nib files with their owner class, outlets and
 * actions, and storyboard scenes. Each accessor builds its table once in a function-local static
 * and returns a reference, so every caller shares one vector. The namespace is opened three times,
 * once for the assets, once for the nibs and once for the scenes.
 */
#pragma once
// What the application loads from its bundle by name: the tables the completeness test walks.
#include <string>
#include <vector>

namespace resources_test {

// The key is used verbatim as the lookup string. An empty placeholder list means the text must
// hold no format specifier.
struct KeyEntry {
  const char* key;
  std::vector<std::string> placeholders;  // in order, as the English text must hold them
};

// Every key of the default table.
inline const std::vector<KeyEntry>& Keys() {
  // Keys may contain spaces, capitals and punctuation exactly as the code asks for them. Some,
  // such as "Go to Settings > Twitter > %@", even contain their own placeholder.
  static const std::vector<KeyEntry> keys = {
      {"ACCOUNT NOT FOUND", {}},
      {"AgreeNotify", {}},
      {"AgreeNotifyLink", {}},
      {"Back", {}},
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
      {"FollowListEmpty", {}},
      {"FollowerListEmpty", {}},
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
      {"NotEnoughSpace", {}},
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
      {"ReplyTooLarge", {}},
      {"Invite", {}},
      {"LINE is not installed.", {}},
      {"LikeMessage", {}},
      {"LikePageTitle", {}},
      {"LikeResultMessage", {"%d"}},
      {"Loading...", {}},
      {"NoMoreComment", {}},
      {"NotFoundComment", {}},
      {"TapToLoadComment", {}},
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
  // Built by a lambda that runs once, so the loops can append generated names after the fixed
  // list. Some names carry ".png" and some carry no extension. "no_face_image.png" and
  // "no_face_image" are separate entries.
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
    // Appends tutorial_01.png to tutorial_04.png; tutorial_05.png is listed above on its own.
    for (int i = 1; i <= 4; ++i) n.push_back("tutorial_0" + std::to_string(i) + ".png");
    // Appends tutorial_jp01.png to tutorial_jp05.png.
    for (int i = 1; i <= 5; ++i) n.push_back("tutorial_jp0" + std::to_string(i) + ".png");
    // Appends 1.jpg to 10.jpg, with no zero padding, so the tenth is "10.jpg".
    for (int i = 1; i <= 10; ++i) n.push_back(std::to_string(i) + ".jpg");
    return n;
  }();
  return names;
}

inline const std::vector<std::string>& Sounds() {
  // Sound names are listed without an extension.
  static const std::vector<std::string> names = {"TutorialVoice-jpn", "TutorialVoice-eng"};
  return names;
}

inline const std::vector<std::string>& Curves() {
  // Names such as "02" and "17" are strings, so their leading zero is kept.
  static const std::vector<std::string> names = {"crossprocess", "02", "17",          "aqua",
                                                 "yellow-red",   "06", "purple-green"};
  return names;
}

}  // namespace resources_test

namespace resources_test {

// The owner class can differ from the nib's name: "QenImagePicker" is owned by
// "QenImagePickerController". Actions are selector names, where a trailing colon marks one
// argument, as in "toggleFlash:" versus "switchCamera".
struct NibEntry {
  const char* name;
  const char* ownerClass;
  std::vector<std::string> outlets;
  std::vector<std::string> actions;
};

inline const std::vector<NibEntry>& Nibs() {
  // Both voice player nibs share the same outlets and the single "onPush:" action.
  static const std::vector<NibEntry> nibs = {
      {"MiniVoicePlayer", "MiniVoicePlayer", {"sliderProgress", "buttonPlayStop"}, {"onPush:"}},
      {"MiniVoicePlayerArray",
       "MiniVoicePlayerArray",
       {"sliderProgress", "buttonPlayStop"},
       {"onPush:"}},
      {"ProfileTopCell",
       "ProfileTopCell",
       {"labelFollower", "labelFollow", "imageFace", "labelName", "labelProfile", "buttonToFollow",
        "buttonFollower", "buttonSetting", "buttonFollow"},
       {"onSetting:"}},
      {"QenImagePicker",
       "QenImagePickerController",
       {"cameraToggleButton", "photoCaptureButton", "blurToggleButton", "flashToggleButton",
        "cancelButton", "retakeButton", "filtersToggleButton", "libraryToggleButton",
        "filterScrollView", "filtersBackgroundImageView", "photoBar", "topBar"},
       {"takePhoto:", "retakePhoto:", "cancel:", "switchToLibrary:", "switchCamera",
        "toggleFlash:", "toggleBlur:", "toggleFilters:"}},
  };
  return nibs;
}

}  // namespace resources_test

namespace resources_test {

// The identifier can differ from the screen class: "FollowScene" holds "SceneFollow".
struct SceneEntry {
  const char* identifier;
  const char* screenClass;  // the screen the scene holds (first screen when navigation-wrapped)
  bool inNavigation;        // instantiated as a navigation controller around the screen
  // Outlets (views whose accessibility identifier is the outlet's name) and actions (sent by a
  // control of the screen's view or a bar button item of its navigation item).
  std::vector<std::string> outlets;
  std::vector<std::string> actions;
};

// The storyboard "Main_iPhone". Scenes reached only by transitions may be registered either bare
// or inside a navigation controller (inNavigation is then not checked).
inline const std::vector<SceneEntry>& Scenes() {
  // Only SceneHome, SceneVoiceRecord and SceneTutorial are wrapped in a navigation controller;
  // every other scene is listed as bare.
  static const std::vector<SceneEntry> scenes = {
      {"SceneHome", "SceneHome", true, {}, {}},
      {"SceneVoiceRecord",
       "SceneVoiceRecord",
       true,
       {"buttonRecord", "buttonSave", "buttonLoad", "buttonPictureRelease", "viewPositionPlayer",
        "labelVoice", "labelPhoto", "labelShare", "viewBorder", "viewBorder1", "buttonTwitter",
        "buttonFacebook", "buttonLine", "imagePreview"},
       {"btnRecordTapped:", "btnSaveTapped:", "btnLoadTapped:", "onPictureRelease:"}},
      {"SceneTutorial", "SceneTutorial", true, {}, {}},
      {"SceneFirst", "SceneFirst", false, {"imageView", "imageBack"}, {"reqEnd"}},
      {"FollowScene", "SceneFollow", false, {}, {}},
      {"FollowerScene", "SceneFollower", false, {}, {}},
      {"SceneSetting",
       "SceneSetting",
       false,
       {},
       {"onAppStore:", "onFaq:", "onWebSite:", "onAgreement:", "onPolicy:", "onNews:", "onInvite:",
        "onTutorial:"}},
      {"SceneActivity", "SceneActivity", false, {}, {}},
      {"SceneSNSLogIn", "SceneSNSLogIn", false, {"baseView"}, {"onTwitterLogin:", "onFBLogin:"}},
      {"SceneRegistration",
       "SceneRegistration",
       false,
       {"buttonTwitter"},
       {"onTwitter:", "onFacebook:"}},
      {"SceneFirstAccount",
       "SceneFirstAccount",
       false,
       {"textName", "textProfile", "textArea", "imageFace", "scrollView", "labelNotify"},
       {"onAccept:", "onFaceChange:", "reqHideKeybord"}},
      {"SceneAccountEdit",
       "SceneAccountEdit",
       false,
       {"textName", "textProfile", "textArea", "imageFace", "scrollView"},
       {"onAccountDelete:", "onFaceChange:", "reqHideKeybord"}},
      {"SceneNotification", "SceneNotification", false, {}, {}},
      {"TwitterFriendList", "TwitterFriendList", false, {}, {}},
  };
  return scenes;
}

// Exact, case-sensitive comparison against six identifiers. All six are listed in Scenes() with
// inNavigation false, and for them that value goes unchecked.
inline bool ReachedByTransitionOnly(const std::string& identifier) {
  for (const char* id : {"SceneSNSLogIn", "SceneRegistration", "SceneFirstAccount",
                         "SceneAccountEdit", "SceneNotification", "TwitterFriendList"}) {
    if (identifier == id) return true;
  }
  return false;
}

}  // namespace resources_test
