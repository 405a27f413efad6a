#pragma once
// The computer's speaker and microphone through SDL2 (the desktop target only): players' sound to
// the default output device, and the default capture device as the "system" microphone.
#include <memory>

#include "Platform/media/audio_session.h"
#include "Platform/media/audio_sink.h"

namespace platform {

// A sink playing on the default output device, or null when there is none.
std::shared_ptr<AudioSink> MakeSdlAudioSink();

// True when SDL finds a capture device.
bool SdlCaptureDeviceExists();

// Installs what the device options ask for and returns the options to hand to the audio session:
// - the speaker: "system" plays through SDL when an output device exists (else nowhere), "none"
//   nowhere, "wav" into the file (one file for every player);
// - the microphone: the SDL capture device as the "system" input, which is also the default
//   when `windowMode` and no microphone was named and a capture device exists.
AudioDeviceOptions InstallDesktopAudio(const AudioDeviceOptions& options, bool windowMode);

// Removes what InstallDesktopAudio installed (players made later discard their sound).
void UninstallDesktopAudio();

}  // namespace platform
