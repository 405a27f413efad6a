#pragma once
// Small media made at seed time: MP3 tones and JPEG pictures.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace service {

// A short tune of the given notes (Hz), each `noteSeconds` long, as mono 22050 Hz MP3.
std::optional<std::string> ToneMP3(const std::vector<double>& notes, double noteSeconds,
                                   std::string* error);

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, rows top to bottom
};

// A face: a round head and shoulders on a plain background of `colour` (0xRRGGBB).
Picture FacePicture(int size, std::uint32_t colour);
// A landscape: sky, sun and hills, varied by `variant`.
Picture ScenePicture(int width, int height, int variant);
std::optional<std::string> EncodeJPEG(const Picture& picture, int quality, std::string* error);

}  // namespace service
