#pragma once
// Sound to the desktop's audio device through SDL2. Built only into the desktop target (the file
// audio_sink_sdl.cpp is left out of the platform library), which installs it with
// SetAudioSinkFactory(MakeSdlAudioSink).
#include <memory>

#include "Platform/media/audio_sink.h"

namespace platform {

// A sink playing on the default output device, or null when there is none.
std::shared_ptr<AudioSink> MakeSdlAudioSink();

}  // namespace platform
