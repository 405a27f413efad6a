#include "Voice/LameWrapper.h"

#include <fcntl.h>
#include <lame/lame.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <utility>

#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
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

struct FdCloser {
  int fd = -1;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// Rewrites the stream's first frame with its summary, through a stream of its own on the file.
bool WriteSummaryFrame(lame_t gf, int fd) {
  const int own = ::dup(fd);
  if (own < 0) return false;
  FILE* f = ::fdopen(own, "r+b");
  if (!f) {
    ::close(own);
    return false;
  }
  lame_mp3_tags_fid(gf, f);
  const bool ok = std::fflush(f) == 0 && !std::ferror(f);
  return std::fclose(f) == 0 && ok;
}

// Encodes into `outPath` (a new file); false, with a log line, on any failure.
bool Encode(const std::string& cafPath, const std::string& outPath) {
  FileCloser caf{std::fopen(cafPath.c_str(), "rb")};
  if (!caf.f) {
    platform::Log(platform::Fmt("LameWrapper: cannot open the recording %@: %@", cafPath,
                                std::strerror(errno)));
    return false;
  }

  LameCloser lame{lame_init()};
  if (!lame.gf) {
    platform::Log("LameWrapper: the encoder cannot be made");
    return false;
  }
  lame_set_in_samplerate(lame.gf, 22050);
  lame_set_scale(lame.gf, 9.54f);
  lame_set_num_channels(lame.gf, 1);
  lame_set_VBR(lame.gf, vbr_mtrh);
  if (lame_init_params(lame.gf) < 0) {
    platform::Log("LameWrapper: the encoder refused its settings");
    return false;
  }

  // Read back as well as written: the encoder fills its header frame from what it wrote.
  FdCloser mp3{::open(outPath.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)};
  if (mp3.fd < 0) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", outPath, std::strerror(errno)));
    return false;
  }

  std::fseek(caf.f, kAudioDataOffset, SEEK_SET);
  short int pcm[kFramesPerRead * kChannelsInFile];
  short int left[kFramesPerRead];
  unsigned char mp3Buffer[kMp3BufferSize];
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
      return false;
    }
    if (written > 0 && !platform::WriteAll(mp3.fd, mp3Buffer, size_t(written))) {
      platform::Log(
          platform::Fmt("LameWrapper: cannot write %@: %@", outPath, std::strerror(errno)));
      return false;
    }
    if (read == 0) break;
  }
  if (std::ferror(caf.f)) {
    platform::Log(platform::Fmt("LameWrapper: cannot read the recording %@", cafPath));
    return false;
  }
  // The first frame was kept for the stream's summary (frame count, size, seek table): without
  // it players take the file for constant bit rate and show a wrong length.
  if (!WriteSummaryFrame(lame.gf, mp3.fd)) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", outPath, std::strerror(errno)));
    return false;
  }
  const int fd = std::exchange(mp3.fd, -1);
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", outPath, std::strerror(errno)));
    return false;
  }
  return true;
}

}  // namespace

bool LameWrapper::convertCafToMP3() {
  const std::string home = platform::HomeDirectory();
  return convertCafToMP3(platform::Fmt("%@/Documents/MySound.caf", home),
                         platform::Fmt("%@/Documents/MySound.mp3", home));
}

bool LameWrapper::convertCafToMP3(const std::string& cafPath, const std::string& mp3Path) {
  // The new MP3 is made beside the current one and takes its place only when it is whole, so a
  // failed encoding (a full disk above all) never leaves an empty or cut voice behind.
  const std::string partPath = mp3Path + ".part";
  bool ok = false;
  try {
    ok = Encode(cafPath, partPath);
  } catch (const std::exception& e) {
    platform::Log(platform::Fmt("%@", e.what()));
  }
  if (ok && std::rename(partPath.c_str(), mp3Path.c_str()) != 0) {
    platform::Log(platform::Fmt("LameWrapper: cannot write %@: %@", mp3Path, std::strerror(errno)));
    ok = false;
  }
  if (!ok) ::unlink(partPath.c_str());
  struct stat st {};
  const long long size = ::stat(mp3Path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : 0;
  platform::Log(platform::Fmt("size of mp3=%@", platform::Fmt("%d K", size / 1024)));
  return ok;
}
