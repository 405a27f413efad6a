/*
 * Makes the seed media. `ToneMP3` synthesises mono samples note by note and encodes them with
 * LAME. `FacePicture` and `ScenePicture` paint RGB buffers pixel by pixel through `Put`, and
 * `EncodeJPEG` compresses such a buffer with TurboJPEG. Encoder failures return nullopt and leave
 * a message in `*error`.
 */
#include "media.h"

#include <lame/lame.h>
#include <turbojpeg.h>

#include <algorithm>
#include <cmath>

namespace service {

namespace {
constexpr int kSampleRate = 22050;
constexpr double kPi = 3.14159265358979323846;

// Interpolates linearly from a to b and clamps to a byte. For a=100, b=255, t=0.5 this gives
// 177.5, truncated to 177.
std::uint8_t Mix(std::uint8_t a, std::uint8_t b, double t) {
  return static_cast<std::uint8_t>(std::clamp(a + (b - a) * t, 0.0, 255.0));
}

// Pixels outside the picture are ignored. The colour is 0xRRGGBB, stored at byte offset
// (y*width+x)*3.
void Put(Picture& p, int x, int y, std::uint32_t c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  auto* px = &p.rgb[(static_cast<size_t>(y) * p.width + x) * 3];
  px[0] = static_cast<std::uint8_t>(c >> 16);
  px[1] = static_cast<std::uint8_t>(c >> 8);
  px[2] = static_cast<std::uint8_t>(c);
}

// Moves each channel toward white by t, where t=0 keeps the colour and t=1 gives white.
std::uint32_t Lighter(std::uint32_t c, double t) {
  std::uint8_t r = c >> 16, g = c >> 8, b = c;
  return (std::uint32_t(Mix(r, 255, t)) << 16) | (std::uint32_t(Mix(g, 255, t)) << 8) |
         Mix(b, 255, t);
}

}  // namespace

std::optional<std::string> ToneMP3(const std::vector<double>& notes, double noteSeconds,
                                   std::string* error) {
  // Truncated to whole samples: 0.25 s gives 5512 samples per note.
  const int perNote = static_cast<int>(noteSeconds * kSampleRate);
  std::vector<short> pcm;
  pcm.reserve(static_cast<size_t>(perNote) * notes.size());
  for (double f : notes) {
    for (int i = 0; i < perNote; ++i) {
      double t = static_cast<double>(i) / kSampleRate;
      // Short attack and release so notes do not click.
      double env = std::min({1.0, i / 400.0, (perNote - i) / 1200.0});
      // A fundamental plus its second harmonic. The peak of at most 1.0 times 9000 stays well
      // inside the range of a short.
      double v = std::sin(2 * kPi * f * t) * 0.8 + std::sin(4 * kPi * f * t) * 0.2;
      pcm.push_back(static_cast<short>(v * env * 9000));
    }
  }
  lame_global_flags* gf = lame_init();
  if (!gf) {
    *error = "the MP3 encoder cannot start";
    return std::nullopt;
  }
  lame_set_num_channels(gf, 1);
  lame_set_in_samplerate(gf, kSampleRate);
  lame_set_out_samplerate(gf, kSampleRate);
  lame_set_mode(gf, MONO);
  lame_set_brate(gf, 32);
  lame_set_quality(gf, 5);
  lame_set_bWriteVbrTag(gf, 0);
  if (lame_init_params(gf) < 0) {
    lame_close(gf);
    *error = "the MP3 encoder refused its parameters";
    return std::nullopt;
  }
  // Room for 1.25 times the sample count plus 7200 bytes, the encoder's worst case for one encode
  // and its flush.
  std::vector<unsigned char> out(pcm.size() * 5 / 4 + 7200);
  // The same samples are passed as both the left and right input, because the stream is mono.
  int n = lame_encode_buffer(gf, pcm.data(), pcm.data(), static_cast<int>(pcm.size()), out.data(),
                             static_cast<int>(out.size()));
  // The flush appends after the n bytes already written, and it is skipped when encoding already
  // failed.
  int m = n >= 0 ? lame_encode_flush(gf, out.data() + n, static_cast<int>(out.size()) - n) : -1;
  lame_close(gf);
  if (n < 0 || m < 0) {
    *error = "MP3 encoding failed";
    return std::nullopt;
  }
  return std::string(reinterpret_cast<char*>(out.data()), static_cast<size_t>(n + m));
}

Picture FacePicture(int size, std::uint32_t colour) {
  Picture p{size, size, std::vector<std::uint8_t>(static_cast<size_t>(size) * size * 3)};
  // The shirt is the colour lightened by 0.45. The background goes from the colour at the top
  // toward 25% lighter at the bottom.
  const std::uint32_t skin = 0xF1C9A5, shirt = Lighter(colour, 0.45);
  const double cx = size / 2.0, headY = size * 0.40, headR = size * 0.20;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      std::uint32_t c = Lighter(colour, 0.25 * y / size);
      double dx = x + 0.5 - cx, dy = y + 0.5 - headY;
      double sy = y + 0.5 - size * 1.02;
      // The shoulders are a circle of radius 0.38×size centred just below the bottom edge
      // (1.02×size), so only its top arc shows. The head is tested afterwards so it is drawn over
      // the shoulders.
      if (dx * dx + sy * sy < (size * 0.38) * (size * 0.38)) c = shirt;
      if (dx * dx + dy * dy < headR * headR) c = skin;
      Put(p, x, y, c);
    }
  }
  return p;
}

Picture ScenePicture(int width, int height, int variant) {
  Picture p{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height * 3)};
  static const std::uint32_t skies[] = {0x6FA8DC, 0xF6B26B, 0x8E7CC3, 0x76A5AF};
  static const std::uint32_t grounds[] = {0x6AA84F, 0x7F6000, 0x38761D, 0x45818E};
  // The variant picks a palette modulo 4 and the sun's x modulo 5. For variant 6 this gives
  // palette 2 and the sun at 0.35 of the width.
  const std::uint32_t sky = skies[variant % 4], ground = grounds[variant % 4];
  const double sunX = width * (0.2 + 0.15 * (variant % 5)), sunY = height * 0.25,
               sunR = height * 0.08;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      double hill = height * (0.62 + 0.08 * std::sin((x * 3.0 / width + variant) * kPi));
      std::uint32_t c =
          y > hill ? Lighter(ground, 0.3 * (height - y) / height) : Lighter(sky, 0.6 * y / height);
      double dx = x - sunX, dy = y - sunY;
      // The sun is painted only above the hill line, so hills can cover it.
      if (y <= hill && dx * dx + dy * dy < sunR * sunR) c = 0xFFE599;
      Put(p, x, y, c);
    }
  }
  return p;
}

std::optional<std::string> EncodeJPEG(const Picture& picture, int quality, std::string* error) {
  tjhandle tj = tjInitCompress();
  if (!tj) {
    *error = "the JPEG encoder cannot start";
    return std::nullopt;
  }
  unsigned char* buf = nullptr;
  unsigned long size = 0;
  // A pitch of 0 means rows are tightly packed at width×3 bytes. Chroma is subsampled 4:2:0.
  int rc = tjCompress2(tj, picture.rgb.data(), picture.width, 0, picture.height, TJPF_RGB, &buf,
                       &size, TJSAMP_420, quality, TJFLAG_ACCURATEDCT);
  std::optional<std::string> out;
  if (rc == 0) {
    out = std::string(reinterpret_cast<char*>(buf), size);
  } else {
    *error = std::string("JPEG encoding failed: ") + tjGetErrorStr2(tj);
  }
  // The library allocates the output buffer, and it is freed here on success and failure alike.
  tjFree(buf);
  tjDestroy(tj);
  return out;
}

}  // namespace service
