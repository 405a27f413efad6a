#pragma once
// Encodes the current recording ("MySound.caf" in Documents) into the current MP3
// ("MySound.mp3" beside it) with LAME: the left channel, amplified 9.54 times, at 22050 Hz,
// variable bit rate.
#include <string>

class LameWrapper {
 public:
  // Replaces the current MP3. True when the new MP3 was written whole; on any failure (the
  // recording cannot be opened or read, the encoder fails, the disk is full) the current MP3 is
  // left as it was and the result is false. A recording without samples gives the encoder's flush
  // alone. Logs the size of the MP3 in every case.
  static bool convertCafToMP3();

  // The same between any two files (the current ones above call this). Paths are UTF-8.
  static bool convertCafToMP3(const std::string& cafPath, const std::string& mp3Path);
};
