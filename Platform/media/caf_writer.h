#pragma once
// Writes Core Audio Format files. The audio data always begins at byte 4096, after the header
// chunks and a padding chunk, as recordings made on the phone do.
#include <cstddef>
#include <memory>
#include <string>

#include "Platform/media/audio_settings.h"
#include "Platform/media/media_error.h"

namespace platform {

class CafWriter {
 public:
  // Offset of the first byte of audio in every file written here.
  static constexpr long kAudioDataOffset = 4096;

  virtual ~CafWriter() = default;
  // Creates (or empties) the file at `path`. Null with `error` for settings that cannot be
  // stored or a file that cannot be created.
  static std::unique_ptr<CafWriter> Create(const std::string& path,
                                           const AudioRecorderSettings& settings,
                                           MediaError* error = nullptr);
  // Checks the settings without touching any file.
  static bool Validate(const AudioRecorderSettings& settings, MediaError* error = nullptr);

  // Appends interleaved frames (samples in -1 ... 1; louder ones are clipped). False on a write
  // error; the file then keeps what was written before.
  virtual bool write(const float* samples, std::size_t frames) = 0;
  // Completes the header; false on a write error. Called by the destructor if not called.
  virtual bool close() = 0;
};

}  // namespace platform
