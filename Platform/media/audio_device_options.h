#pragma once
// The audio part of the device options file: its "microphone" member as the audio session takes
// it (AudioSession::setDeviceOptions).
//
//   "microphone": {"kind": "silence"}                                 digital silence (default)
//                 {"kind": "tone", "frequency": 440, "level": -20}    a sine (Hz, dBFS)
//                 {"kind": "wav", "path": "/data/voice.wav"}          a sound file from its start
//                 {"kind": "none"}                                    no input hardware
//                 {"kind": "system"}                                  the computer's microphone
//   with, in any of them, "permission": false (the user refuses the microphone; default true)
//   and "refuse_category": true (the session refuses category changes; default false).
//
//   "speaker": {"kind": "system"}                       the default output device (default)
//              {"kind": "none"}                         nowhere
//              {"kind": "wav", "path": "/tmp/out.wav"}  what would be heard, into a WAV file
#include <optional>
#include <string>

#include "Platform/media/audio_session.h"

namespace platform {

class DeviceOptions;

// nullopt with a message for an unknown kind, a member of the wrong type, or a "wav" without a
// path (of either member).
std::optional<AudioDeviceOptions> AudioDeviceOptionsFrom(const DeviceOptions& options,
                                                         std::string* error = nullptr);

}  // namespace platform
