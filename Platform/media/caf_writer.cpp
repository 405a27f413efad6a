/*
 * Writes recordings as CAF files in one of two ways, chosen by the settings' format: linear PCM
 * through libsndfile, or IMA 4:1 ADPCM through its own encoder. Create() validates the settings,
 * opens the path itself and hands the descriptor to the chosen writer, which then closes it. The
 * PCM path sends libsndfile's I/O through FdIo so that short writes count as failures. The IMA
 * path writes a fixed header with an unknown data size, buffers samples into 64-frame packets and
 * patches in the size at close().
 */
#include "Platform/media/caf_writer.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Platform/foundation/file_util.h"
#include "Platform/foundation/system_text.h"
#include "Platform/media/audio_recorder.h"

namespace platform {

namespace {

constexpr const char* kDomain = "platform.media.recorder";

MediaError SettingsError(const std::string& reason) {
  return {
      kDomain, 1, SystemText("The recording settings are not supported."), {{"reason", reason}}};
}

// Maps bit depth and the float flag to a libsndfile subtype, or 0 when unsupported; for example,
// 24-bit integer gives PCM_24, while 24-bit float gives 0.
int SndfileSubtype(const AudioRecorderSettings& s) {
  if (s.linearPCMIsFloat) {
    if (s.linearPCMBitDepth == 32) return SF_FORMAT_FLOAT;
    if (s.linearPCMBitDepth == 64) return SF_FORMAT_DOUBLE;
    return 0;
  }
  switch (s.linearPCMBitDepth) {
    case 8:
      return SF_FORMAT_PCM_S8;
    case 16:
      return SF_FORMAT_PCM_16;
    case 24:
      return SF_FORMAT_PCM_24;
    case 32:
      return SF_FORMAT_PCM_32;
    default:
      return 0;
  }
}

// The file under libsndfile, written through the platform's file layer (so that a full disk
// shows the same way everywhere).
struct FdIo {
  int fd = -1;
  bool failed = false;

  static sf_count_t Length(void* user) {
    struct stat st {};
    return ::fstat(static_cast<FdIo*>(user)->fd, &st) == 0 ? sf_count_t(st.st_size) : -1;
  }
  static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    return sf_count_t(::lseek(static_cast<FdIo*>(user)->fd, off_t(offset), whence));
  }
  static sf_count_t Read(void* ptr, sf_count_t count, void* user) {
    const ssize_t n = ::read(static_cast<FdIo*>(user)->fd, ptr, std::size_t(count));
    // A read error is reported to libsndfile as zero bytes read.
    return n < 0 ? 0 : sf_count_t(n);
  }
  static sf_count_t Write(const void* ptr, sf_count_t count, void* user) {
    auto* self = static_cast<FdIo*>(user);
    const std::size_t n = WriteSome(self->fd, ptr, std::size_t(count));
    // A short write marks the file as failed, and write() and close() return false from then on.
    if (n < std::size_t(count)) self->failed = true;
    return sf_count_t(n);
  }
  static sf_count_t Tell(void* user) {
    return sf_count_t(::lseek(static_cast<FdIo*>(user)->fd, 0, SEEK_CUR));
  }
};

// Linear PCM through libsndfile, which lays out its CAF header so that audio starts at 4096.
class PcmCafWriter : public CafWriter {
 public:
  PcmCafWriter(SNDFILE* file, std::unique_ptr<FdIo> io) : file_(file), io_(std::move(io)) {}
  ~PcmCafWriter() override { close(); }

  bool write(const float* samples, std::size_t frames) override {
    // The flag is checked again after writing, since a short write made inside libsndfile shows
    // only there.
    if (!file_ || io_->failed) return false;
    return sf_writef_float(file_, samples, sf_count_t(frames)) == sf_count_t(frames) &&
           !io_->failed;
  }

  bool close() override {
    if (!file_) return !io_->failed;
    // sf_close may still write the header through FdIo, so the descriptor is closed after it, and
    // those writes still set the failed flag.
    const int rc = sf_close(file_);
    file_ = nullptr;
    if (::close(io_->fd) != 0) io_->failed = true;
    io_->fd = -1;
    return rc == 0 && !io_->failed;
  }

 private:
  SNDFILE* file_;
  std::unique_ptr<FdIo> io_;
};

// IMA 4:1 ADPCM in the phone's packet layout: per packet and channel 34 bytes, a big-endian
// header (upper 9 bits of the predictor, 7 bits of step index) and 64 four-bit codes, low nibble
// first. libsndfile does not write this codec into CAF, so the file is written here.
class Ima4CafWriter : public CafWriter {
 public:
  static constexpr int kFramesPerPacket = 64;
  static constexpr int kBytesPerChannelPacket = 34;

  // Each channel keeps its own ADPCM state; pending_ holds one packet's interleaved samples.
  Ima4CafWriter(int fd, int channels) : fd_(fd), channels_(channels), states_(channels) {
    pending_.reserve(kFramesPerPacket * channels);
  }
  ~Ima4CafWriter() override { close(); }

  bool writeHeader(double sampleRate) {
    std::vector<std::uint8_t> h;
    auto u16 = [&](std::uint16_t v) {
      h.push_back(v >> 8);
      h.push_back(v & 0xFF);
    };
    auto u32 = [&](std::uint32_t v) {
      u16(v >> 16);
      u16(v & 0xFFFF);
    };
    auto u64 = [&](std::uint64_t v) {
      u32(std::uint32_t(v >> 32));
      u32(std::uint32_t(v & 0xFFFFFFFFu));
    };
    auto tag = [&](const char* t) {
      for (int i = 0; i < 4; ++i) h.push_back(std::uint8_t(t[i]));
    };
    // File header: the tag, version 1 and flags 0.
    tag("caff");
    u16(1);
    u16(0);
    tag("desc");
    // The desc chunk body is 32 bytes: the rate's IEEE bits big-endian, format, flags, bytes per
    // packet (68 for stereo), frames per packet, channels and bits per channel.
    u64(32);
    std::uint64_t rateBits;
    std::memcpy(&rateBits, &sampleRate, 8);
    u64(rateBits);
    tag("ima4");
    u32(0);
    u32(std::uint32_t(kBytesPerChannelPacket * channels_));
    u32(kFramesPerPacket);
    u32(std::uint32_t(channels_));
    u32(0);
    // Padding so that the data chunk's audio (after its 12-byte header and 4-byte edit count)
    // begins at kAudioDataOffset.
    const std::uint64_t freeSize = kAudioDataOffset - h.size() - 12 - 12 - 4;
    tag("free");
    u64(freeSize);
    h.resize(h.size() + freeSize, 0);
    tag("data");
    // Remembered so that close() can overwrite the all-ones size with the real one.
    dataSizeOffset_ = long(h.size());
    u64(~std::uint64_t(0));  // unknown until close
    u32(0);                  // edit count
    return WriteAll(fd_, h.data(), h.size());
  }

  bool write(const float* samples, std::size_t frames) override {
    if (fd_ < 0 || failed_) return false;
    for (std::size_t i = 0; i < frames * std::size_t(channels_); ++i) {
      // Samples are clamped, then scaled; for example, 1.2 becomes 32767 and -1.0 becomes -32767.
      const float v = std::clamp(samples[i], -1.0f, 1.0f);
      pending_.push_back(std::int16_t(std::lrint(v * 32767.0f)));
      // Each time a full packet (64 frames times the channel count) has been gathered, it is
      // encoded and written.
      if (pending_.size() == std::size_t(kFramesPerPacket * channels_)) {
        if (!flushPacket()) return false;
      }
    }
    return true;
  }

  bool close() override {
    if (fd_ < 0) return !failed_;
    if (!pending_.empty()) {
      // For example, 100 stereo frames make one full packet plus a second holding 36 real frames
      // and 28 frames of silence.
      pending_.resize(kFramesPerPacket * channels_, 0);  // the last packet is filled with silence
      flushPacket();
    }
    if (!failed_) {
      // The data chunk size counts the 4-byte edit count plus the packets; for example, two stereo
      // packets give 4 + 2 * 68 = 140.
      const std::uint64_t size = 4 + audioBytes_;
      std::uint8_t b[8];
      for (int i = 0; i < 8; ++i) b[i] = std::uint8_t(size >> (56 - 8 * i));
      // If this seek or write fails, the size stays all ones and close() returns false.
      failed_ = ::lseek(fd_, dataSizeOffset_, SEEK_SET) < 0 || !WriteAll(fd_, b, 8);
    }
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    return !failed_;
  }

 private:
  struct State {
    int predictor = 0;
    int index = 0;
  };

  static std::uint8_t encodeSample(State& s, int sample) {
    static const int kSteps[89] = {
        7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
        25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
        88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
        307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
        1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
        3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
        12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
    static const int kIndexShift[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};
    // Codes a sign bit and three magnitude bits against the current step, then moves the predictor
    // by the same delta a decoder rebuilds. Example: index 0 (step 7), predictor 0, sample 10
    // gives code 6, predictor 10 and index 6.
    int diff = sample - s.predictor;
    std::uint8_t code = 0;
    if (diff < 0) {
      code = 8;
      diff = -diff;
    }
    int step = kSteps[s.index];
    // Delta starts at step/8, the decoder's rounding term.
    int delta = step >> 3;
    if (diff >= step) {
      code |= 4;
      diff -= step;
      delta += step;
    }
    step >>= 1;
    if (diff >= step) {
      code |= 2;
      diff -= step;
      delta += step;
    }
    step >>= 1;
    if (diff >= step) {
      code |= 1;
      delta += step;
    }
    s.predictor = std::clamp(code & 8 ? s.predictor - delta : s.predictor + delta, -32768, 32767);
    // Large codes enlarge the step and small ones shrink it; the index stays inside the 89-entry
    // table.
    s.index = std::clamp(s.index + kIndexShift[code], 0, 88);
    return code;
  }

  bool flushPacket() {
    std::vector<std::uint8_t> packet(std::size_t(kBytesPerChannelPacket * channels_));
    for (int c = 0; c < channels_; ++c) {
      State& s = states_[c];
      // The decoder starts from the predictor's upper 9 bits: encode from the same value.
      const std::uint16_t header =
          std::uint16_t((std::uint16_t(std::int16_t(s.predictor)) & 0xFF80) | (s.index & 0x7F));
      s.predictor = std::int16_t(header & 0xFF80);
      std::uint8_t* out = packet.data() + c * kBytesPerChannelPacket;
      out[0] = std::uint8_t(header >> 8);
      out[1] = std::uint8_t(header & 0xFF);
      for (int i = 0; i < kFramesPerPacket; i += 2) {
        // Frames i and i+1 share a byte, with the earlier frame in the low nibble.
        const std::uint8_t lo = encodeSample(s, pending_[i * channels_ + c]);
        const std::uint8_t hi = encodeSample(s, pending_[(i + 1) * channels_ + c]);
        out[2 + i / 2] = std::uint8_t(lo | (hi << 4));
      }
    }
    // The buffer is cleared before writing, so a failed write still discards the packet.
    pending_.clear();
    if (!WriteAll(fd_, packet.data(), packet.size())) {
      failed_ = true;
      return false;
    }
    audioBytes_ += packet.size();
    return true;
  }

  int fd_;
  int channels_;
  std::vector<State> states_;
  std::vector<std::int16_t> pending_;
  std::uint64_t audioBytes_ = 0;
  long dataSizeOffset_ = 0;
  bool failed_ = false;
};

}  // namespace

bool CafWriter::Validate(const AudioRecorderSettings& s, MediaError* error) {
  // Written as a negated range test, so a NaN rate is rejected too.
  if (!(s.sampleRate >= 1000.0 && s.sampleRate <= 384000.0)) {
    return FailWith(error, SettingsError("sample rate out of range"));
  }
  if (s.numberOfChannels < 1 || s.numberOfChannels > 8) {
    return FailWith(error, SettingsError("number of channels out of range"));
  }
  // IMA skips the bit-depth check, because its encoder always works from 16-bit samples.
  if (s.formatID == "ima4") return true;
  if (s.formatID != "lpcm") {
    return FailWith(error, SettingsError("format \"" + s.formatID + "\" cannot be recorded"));
  }
  if (!SndfileSubtype(s)) return FailWith(error, SettingsError("bit depth not supported"));
  return true;
}

std::unique_ptr<CafWriter> CafWriter::Create(const std::string& path,
                                             const AudioRecorderSettings& s, MediaError* error) {
  if (!Validate(s, error)) return nullptr;
  auto fileError = [&](const std::string& reason, bool noSpace = false) {
    FailWith(error, {kDomain,
                     noSpace ? kRecorderErrorNoSpace : 2,
                     noSpace ? "There is not enough space to record."
                             : "The recording file cannot be created.",
                     {{"path", path}, {"reason", reason}}});
  };
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    // ENOSPC and EDQUOT are reported as the recorder's no-space error; any other errno uses code
    // 2.
    fileError(std::strerror(err), err == ENOSPC || err == EDQUOT);
    return nullptr;
  }
  if (s.formatID == "ima4") {
    auto w = std::make_unique<Ima4CafWriter>(fd, s.numberOfChannels);
    if (!w->writeHeader(s.sampleRate)) {
      // Returning here destroys w, whose destructor closes the descriptor.
      const int err = errno;
      fileError(std::string("the header cannot be written: ") + std::strerror(err),
                err == ENOSPC || err == EDQUOT);
      return nullptr;
    }
    return w;
  }
  SF_INFO info{};
  // libsndfile takes an integer rate, so, for example, 22050.4 is stored as 22050.
  info.samplerate = int(std::lround(s.sampleRate));
  info.channels = s.numberOfChannels;
  info.format = SF_FORMAT_CAF | SndfileSubtype(s) |
                (s.linearPCMIsBigEndian ? SF_ENDIAN_BIG : SF_ENDIAN_LITTLE);
  auto io = std::make_unique<FdIo>();
  io->fd = fd;
  SF_VIRTUAL_IO calls{&FdIo::Length, &FdIo::Seek, &FdIo::Read, &FdIo::Write, &FdIo::Tell};
  SNDFILE* file = sf_open_virtual(&calls, SFM_WRITE, &info, io.get());
  // A full disk can show up as a failed header write even when a handle came back, so the flag is
  // checked too, and that case is reported as no space.
  if (!file || io->failed) {
    const bool full = io->failed;
    if (file) sf_close(file);
    ::close(fd);
    fileError(full ? std::strerror(ENOSPC) : sf_strerror(nullptr), full);
    return nullptr;
  }
  // With clipping on, float samples beyond -1...1 saturate in integer formats rather than
  // wrapping.
  sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return std::make_unique<PcmCafWriter>(file, std::move(io));
}

}  // namespace platform
