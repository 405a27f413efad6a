// Voices as they arrive from storage: MP3 bytes opened, read to the end in a player's chunks,
// then read again from the middle.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "Platform/media/mp3_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  auto data = std::make_shared<const platform::Mp3Decoder::Bytes>(bytes, bytes + size);
  auto decoder = platform::Mp3Decoder::Open(data);
  if (!decoder) return 0;
  if (decoder->channels() < 1 || decoder->channels() > 2 || decoder->sampleRate() <= 0) {
    std::fprintf(stderr, "broken: a voice opened with %d channels at %ld Hz\n",
                 decoder->channels(), decoder->sampleRate());
    __builtin_trap();
  }
  constexpr std::size_t kChunk = 1024;
  std::vector<std::int16_t> pcm(kChunk * std::size_t(decoder->channels()));
  std::int64_t total = 0;
  while (std::size_t got = decoder->read(pcm.data(), kChunk)) {
    if (got > kChunk) __builtin_trap();
    total += std::int64_t(got);
  }
  decoder->seek(decoder->lengthFrames() / 2);
  (void)decoder->read(pcm.data(), kChunk);
  (void)total;
  return 0;
}
