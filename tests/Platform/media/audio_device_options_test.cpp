/*
 * Tests how the "microphone" entry of device-options JSON becomes AudioDeviceOptions. From wraps
 * one microphone value in a full document, parses it and converts it. The tests check the defaults
 * when the entry is absent, each input kind with its fields, and that bad values are refused with
 * an error that starts with "microphone: ".
 */
#include "Platform/media/audio_device_options.h"

#include <gtest/gtest.h>

#include "Platform/foundation/device_options.h"

using namespace platform;
using Kind = AudioInputOptions::Kind;

namespace {

std::optional<AudioDeviceOptions> From(const std::string& microphone,
                                       std::string* error = nullptr) {
  // The microphone text is spliced in raw, so it must be valid JSON by itself; `{"kind": "none"}`
  // becomes `{"microphone": {"kind": "none"}}`.
  auto device = DeviceOptions::fromJSONText(R"({"microphone": )" + microphone + "}");
  EXPECT_TRUE(device) << microphone;
  // If the JSON does not parse, the converter is never called, so `error` stays untouched and the
  // EXPECT above reports the failure instead.
  return device ? AudioDeviceOptionsFrom(*device, error) : std::nullopt;
}

TEST(AudioDeviceOptions, TheMicrophoneOfTheDeviceOptions) {
  // Default DeviceOptions has no microphone entry and still converts: silence input, permission
  // granted, category not refused.
  auto plain = AudioDeviceOptionsFrom(DeviceOptions());
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->input.kind, Kind::Silence);
  EXPECT_TRUE(plain->recordPermissionGranted);
  EXPECT_FALSE(plain->refuseCategory);

  auto tone = From(R"({"kind": "tone", "frequency": 1000, "level": -6.5, "permission": false})");
  ASSERT_TRUE(tone);
  EXPECT_EQ(tone->input.kind, Kind::Tone);
  EXPECT_EQ(tone->input.toneFrequency, 1000);
  EXPECT_EQ(tone->input.toneLevel, -6.5);
  EXPECT_FALSE(tone->recordPermissionGranted);

  auto wav = From(R"({"kind": "wav", "path": "/data/a.wav", "refuse_category": true})");
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->input.kind, Kind::WavFile);
  EXPECT_EQ(wav->input.wavPath, "/data/a.wav");
  EXPECT_TRUE(wav->refuseCategory);

  auto none = From(R"({"kind": "none"})");
  ASSERT_TRUE(none);
  EXPECT_EQ(none->input.kind, Kind::None);
}

TEST(AudioDeviceOptions, RefusesWhatCannotBeHeard) {
  // Each case fails differently: an unknown kind, wav without a path, a non-numeric level, a
  // non-boolean permission.
  for (const char* bad :
       {R"({"kind": "radio"})", R"({"kind": "wav"})", R"({"kind": "tone", "level": "loud"})",
        R"({"kind": "silence", "permission": "yes"})"}) {
    std::string error;
    EXPECT_FALSE(From(bad, &error)) << bad;
    // rfind with position 0 returns 0 only when the error begins with the prefix.
    EXPECT_EQ(error.rfind("microphone: ", 0), 0u) << error;
  }
}

}  // namespace
