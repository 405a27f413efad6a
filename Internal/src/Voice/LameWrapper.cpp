#include "Voice/LameWrapper.h"

#include <lame/lame.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/paths.h"

namespace {

// Where the samples start in a recording: after the container's header region.
constexpr long kAudioDataOffset = 4096;
constexpr int kFramesPerRead = 8192;
constexpr int kChannelsInFile = 2;
constexpr int kMp3BufferSize = 8192;

struct FileCloser {
  FILE* f = nullptr;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

struct LameCloser {
  lame_t gf = nullptr;
  ~LameCloser() {
    if (gf) lame_close(gf);
  }
};

void Encode(const std::string& cafPath, const std::string& mp3Path) {
  FileCloser caf{std::fopen(cafPath.c_str(), "rb")};
  if (!caf.f) {
    platform::Log(platform::Fmt("LameWrapper: cannot open the recording %@: %@", cafPath,
                                std::strerror(errno)));
    return;
  }

  LameCloser lame{lame_init()};
  if (!lame.gf) {
    platform::Log("LameWrapper: the encoder cannot be made");
    return;
  }
  lame_set_in_samplerate(lame.gf, 22050);
  lame_set_scale(lame.gf, 9.54f);
  lame_set_num_channels(lame.gf, 1);
  lame_set_VBR(lame.gf, vbr_mtrh);
  if (lame_init_params(lame.gf) < 0) {
    platform::Log("LameWrapper: the encoder refused its settings");
    return;
  }

  // Read back as well as written: the encoder fills its header frame from what it wrote.
  FileCloser mp3{std::fopen(mp3Path.c_str(), "w+b")};
  if (!mp3.f) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", mp3Path, std::strerror(errno)));
    return;
  }

  std::fseek(caf.f, kAudioDataOffset, SEEK_SET);
  short int pcm[kFramesPerRead * kChannelsInFile];
  short int left[kFramesPerRead];
  unsigned char mp3Buffer[kMp3BufferSize];
  bool whole = false;
  for (;;) {
    const size_t read = std::fread(pcm, 2 * sizeof(short int), kFramesPerRead, caf.f);
    int written;
    if (read > 0) {
      // One input channel: the first sample of each frame.
      for (size_t i = 0; i < read; ++i) left[i] = pcm[i * kChannelsInFile];
      written = lame_encode_buffer(lame.gf, left, left, static_cast<int>(read), mp3Buffer,
                                   kMp3BufferSize);
    } else {
      written = lame_encode_flush(lame.gf, mp3Buffer, kMp3BufferSize);
    }
    if (written < 0) {
      platform::Log(platform::Fmt("LameWrapper: encoding failed (%d)", written));
      break;
    }
    if (written > 0 && std::fwrite(mp3Buffer, 1, size_t(written), mp3.f) != size_t(written)) {
      platform::Log(
          platform::Fmt("LameWrapper: cannot write %@: %@", mp3Path, std::strerror(errno)));
      break;
    }
    if (read == 0) {
      whole = true;
      break;
    }
  }
  // The first frame was kept for the stream's summary (frame count, size, seek table): without
  // it players take the file for constant bit rate and show a wrong length.
  if (whole) lame_mp3_tags_fid(lame.gf, mp3.f);
  if (lame.gf) {
    lame_close(lame.gf);
    lame.gf = nullptr;
  }
  // Taken from its closer first, so that nothing holds the closed file.
  FILE* out = std::exchange(mp3.f, nullptr);
  if (std::fclose(out) != 0) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", mp3Path, std::strerror(errno)));
  }
}

}  // namespace

void LameWrapper::convertCafToMP3() {
  const std::string home = platform::HomeDirectory();
  convertCafToMP3(platform::Fmt("%@/Documents/MySound.caf", home),
                  platform::Fmt("%@/Documents/MySound.mp3", home));
}

void LameWrapper::convertCafToMP3(const std::string& cafPath, const std::string& mp3Path) {
  try {
    Encode(cafPath, mp3Path);
  } catch (const std::exception& e) {
    platform::Log(platform::Fmt("%@", e.what()));
  }
  struct stat st {};
  const long long size = ::stat(mp3Path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  platform::Log(platform::Fmt("size of mp3=%@", platform::Fmt("%d K", size / 1024)));
}
