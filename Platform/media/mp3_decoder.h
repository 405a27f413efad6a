#pragma once
// MPEG audio (MP3) decoding from bytes in memory with libmpg123. The whole stream is scanned when
// opened, so the length is exact (encoder delay and padding removed when the stream says so).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Platform/media/media_error.h"

namespace platform {

class Mp3Decoder {
 public:
  using Bytes = std::vector<std::uint8_t>;
  // Null with `error` when the bytes hold no MPEG audio.
  static std::unique_ptr<Mp3Decoder> Open(std::shared_ptr<const Bytes> bytes,
                                          MediaError* error = nullptr);
  ~Mp3Decoder();
  Mp3Decoder(const Mp3Decoder&) = delete;
  Mp3Decoder& operator=(const Mp3Decoder&) = delete;

  long sampleRate() const { return rate_; }
  int channels() const { return channels_; }
  std::int64_t lengthFrames() const { return length_; }
  double duration() const { return double(length_) / double(rate_); }

  // Decodes up to `frames` interleaved 16-bit frames from the current position; returns how many
  // (0 at the end or on a decoding error).
  std::size_t read(std::int16_t* out, std::size_t frames);
  // Moves to the frame `frame` (clamped to the stream); false on failure.
  bool seek(std::int64_t frame);

 private:
  struct Reader;
  Mp3Decoder() = default;
  void* handle_ = nullptr;  // mpg123_handle
  std::unique_ptr<Reader> reader_;
  long rate_ = 0;
  int channels_ = 0;
  std::int64_t length_ = 0;
};

}  // namespace platform
