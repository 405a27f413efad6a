#include "Voice/VoiceFile.h"

#include <cerrno>

#include "Platform/base/clock.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Services/FileHelper.h"

namespace {

// Copies `from` to `to`, which must not exist yet (a file that appears meanwhile is not replaced
// either). The copy is written aside, synced and then named `to`: a failed copy, or one cut short
// by the process's end or the machine's, leaves no partial voice behind.
bool CopyWithoutReplacing(const std::string& from, const std::string& to) {
  std::string error;
  auto bytes = platform::ReadFileBytes(from, &error);
  if (!bytes) {
    platform::Log("VoiceFile: " + error);
    return false;
  }
  const std::string_view data(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (platform::WriteNewFileAtomically(to, data, 0644, &error)) return true;
  if (errno != EEXIST) platform::Log("VoiceFile: " + error);
  return false;
}

}  // namespace

std::string VoiceFile::voicesFolder() {
  return platform::Fmt("%@/Voices", platform::HomeDirectory());
}

std::string VoiceFile::currentMP3Path() {
  return platform::Fmt("%@/Documents/MySound.mp3", platform::HomeDirectory());
}

bool VoiceFile::saveEffectedFile() {
  const platform::DateFormatter formatter("yyyy-MM-dd-HH-mm-ss", platform::TimeZone::local());
  return saveEffectedFile(formatter.stringFromDate(platform::Now()));
}

bool VoiceFile::saveEffectedFile(const std::string& name) {
  (void)platform::CreateDirectories(voicesFolder(), 0700);
  const std::string to = platform::Fmt("%@/Voices/%@.mp3", platform::HomeDirectory(), name);
  return CopyWithoutReplacing(currentMP3Path(), to);
}

std::optional<std::vector<std::string>> VoiceFile::getArrayVoice() {
  return FileHelper().fileNamesAtDirectoryPath(voicesFolder(), "mp3");
}

bool VoiceFile::swapLocalToEffect(const std::string& name) {
  std::string error;
  auto bytes = platform::ReadFileBytes(voicesFolder() + "/" + name, &error);
  if (!bytes) {
    platform::Log("VoiceFile: " + error);
    return false;
  }
  if (!platform::WriteFileAtomically(currentMP3Path(), *bytes, 0644, &error)) {
    platform::Log("VoiceFile: " + error);
    return false;
  }
  return true;
}
