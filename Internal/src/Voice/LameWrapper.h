#pragma once
// Encodes the current recording ("MySound.caf" in Documents) into the current MP3
// ("MySound.mp3" beside it) with LAME: the left channel, amplified 9.54 times, at 22050 Hz,
// variable bit rate.
#include <string>

class LameWrapper {
 public:
  // Overwrites the current MP3. When the recording cannot be opened the MP3 is left as it is;
  // an encoder error ends the encoding with a log line. Logs the size of the MP3 in every case.
  static void convertCafToMP3();

  // The same between any two files (the current ones above call this). Paths are UTF-8.
  static void convertCafToMP3(const std::string& cafPath, const std::string& mp3Path);
};
