/*
 * Turns the device options' "microphone" and "speaker" members into AudioDeviceOptions, stopping
 * at the first bad value with nullopt and, when error is given, a message prefixed by the member
 * it concerns. The microphone's kind picks the input, then optional keys of its raw object
 * overwrite the defaults. The speaker is read straight from the raw document and is left as it was
 * when absent or null.
 */
#include "Platform/media/audio_device_options.h"

#include <nlohmann/json.hpp>

#include "Platform/foundation/device_options.h"

namespace platform {

namespace {

// Returns false so that a reader can return its result directly; error may be null.
bool Fail(std::string* error, const std::string& message) {
  if (error) *error = "microphone: " + message;
  return false;
}

// A missing or null key succeeds and leaves out unchanged; only a present non-number fails, so
// "level": null keeps the default while "level": "-20" fails.
bool ReadNumber(const nlohmann::json& m, const char* key, double& out, std::string* error) {
  auto it = m.find(key);
  if (it == m.end() || it->is_null()) return true;
  if (!it->is_number()) return Fail(error, std::string("\"") + key + "\" must be a number");
  out = it->get<double>();
  return true;
}

bool ReadBool(const nlohmann::json& m, const char* key, bool& out, std::string* error) {
  auto it = m.find(key);
  if (it == m.end() || it->is_null()) return true;
  if (!it->is_boolean()) return Fail(error, std::string("\"") + key + "\" must be true or false");
  out = it->get<bool>();
  return true;
}

}  // namespace

std::optional<AudioDeviceOptions> AudioDeviceOptionsFrom(const DeviceOptions& options,
                                                         std::string* error) {
  AudioDeviceOptions out;
  const MediaSourceOptions& mic = options.microphone;
  static const nlohmann::json kEmpty = nlohmann::json::object();
  // An absent or non-object raw member becomes an empty object, so every read below finds nothing
  // and keeps its default.
  const nlohmann::json& m = mic.raw && mic.raw->is_object() ? *mic.raw : kEmpty;
  out.inputSpecified = options.raw().is_object() && options.raw().contains("microphone");

  // An empty kind counts as silence.
  if (mic.kind.empty() || mic.kind == "silence") {
    out.input.kind = AudioInputOptions::Kind::Silence;
  } else if (mic.kind == "tone") {
    out.input.kind = AudioInputOptions::Kind::Tone;
  } else if (mic.kind == "wav") {
    out.input.kind = AudioInputOptions::Kind::WavFile;
    out.input.wavPath = mic.path;
    if (mic.path.empty()) {
      Fail(error, "a \"wav\" input needs a \"path\"");
      return std::nullopt;
    }
  } else if (mic.kind == "none") {
    out.input.kind = AudioInputOptions::Kind::None;
  } else if (mic.kind == "system") {
    out.input.kind = AudioInputOptions::Kind::System;
  } else {
    Fail(error, "unknown kind \"" + mic.kind + "\"");
    return std::nullopt;
  }
  // The || chain stops at the first failing key, so error names only that key; the tone keys are
  // read whatever the kind.
  if (!ReadNumber(m, "frequency", out.input.toneFrequency, error) ||
      !ReadNumber(m, "level", out.input.toneLevel, error) ||
      !ReadBool(m, "permission", out.recordPermissionGranted, error) ||
      !ReadBool(m, "refuse_category", out.refuseCategory, error)) {
    return std::nullopt;
  }

  const nlohmann::json& doc = options.raw();
  if (doc.is_object() && doc.contains("speaker") && !doc["speaker"].is_null()) {
    const nlohmann::json& sp = doc["speaker"];
    // Speaker messages start with "speaker: " rather than the microphone prefix that Fail adds.
    auto fail = [&](const std::string& message) {
      if (error) *error = "speaker: " + message;
      return std::nullopt;
    };
    if (!sp.is_object()) return fail("must be an object");
    // A speaker object without "kind" means the system output.
    std::string kind = "system";
    if (sp.contains("kind")) {
      if (!sp["kind"].is_string()) return fail("\"kind\" must be a string");
      kind = sp["kind"].get<std::string>();
    }
    if (kind == "system") {
      out.output.kind = AudioOutputOptions::Kind::System;
    } else if (kind == "none") {
      out.output.kind = AudioOutputOptions::Kind::None;
    } else if (kind == "wav") {
      out.output.kind = AudioOutputOptions::Kind::Wav;
      // The path must be present, a string and non-empty.
      if (!sp.contains("path") || !sp["path"].is_string() || sp["path"].get<std::string>().empty())
        return fail("a \"wav\" speaker needs a \"path\"");
      out.output.wavPath = sp["path"].get<std::string>();
    } else {
      return fail("unknown kind \"" + kind + "\"");
    }
  }
  return out;
}

}  // namespace platform
