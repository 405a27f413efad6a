#pragma once
// How a recording is stored: the recorder's settings dictionary as a struct.
#include <string>

namespace platform {

struct AudioRecorderSettings {
  // Four-character format: "lpcm" (linear PCM) or "ima4" (IMA 4:1 ADPCM).
  std::string formatID = "lpcm";
  double sampleRate = 44100.0;
  int numberOfChannels = 2;
  // Linear PCM only.
  int linearPCMBitDepth = 16;  // 8, 16, 24 or 32 (32 with linearPCMIsFloat for float samples)
  bool linearPCMIsBigEndian = false;
  bool linearPCMIsFloat = false;
};

}  // namespace platform
