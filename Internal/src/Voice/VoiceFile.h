#pragma once
// Saved voices: copies of the current MP3 ("Documents/MySound.mp3") in the folder "Voices" under
// the home folder, named by the local time of saving ("yyyy-MM-dd-HH-mm-ss.mp3"), and a saved
// voice copied back as the current MP3.
#include <optional>
#include <string>
#include <vector>

class VoiceFile {
 public:
  // Saves the current MP3 under the local time of now.
  static bool saveEffectedFile();
  // Saves the current MP3 as "<home>/Voices/<name>.mp3". Never replaces a saved voice: false
  // when that name exists or the current MP3 is missing.
  static bool saveEffectedFile(const std::string& name);
  // Names (extension included) of the saved voices whose extension is exactly "mp3", in the
  // order the folder lists them; absent when the folder cannot be listed.
  static std::optional<std::vector<std::string>> getArrayVoice();
  // Makes the saved voice `name` (as getArrayVoice lists it) the current MP3, replacing it in
  // one step: readers see the old or the new file, never a part. False when it cannot be read.
  static bool swapLocalToEffect(const std::string& name);

  static std::string voicesFolder();
  static std::string currentMP3Path();
};
