#include "Voice/VoiceFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "Platform/base/clock.h"
#include "Platform/base/date.h"
#include "Platform/base/format.h"
#include "Platform/base/log.h"
#include "Platform/foundation/file_util.h"
#include "Platform/foundation/paths.h"
#include "Services/FileHelper.h"

namespace {

// Copies `from` to `to`, which must not exist yet (created exclusively, so a file that appears
// meanwhile is not replaced either). A failed copy leaves no partial file behind.
bool CopyWithoutReplacing(const std::string& from, const std::string& to) {
  std::string error;
  auto bytes = platform::ReadFileBytes(from, &error);
  if (!bytes) {
    platform::Log("VoiceFile: " + error);
    return false;
  }
  const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno != EEXIST)
      platform::Log("VoiceFile: cannot create " + to + ": " + std::strerror(errno));
    return false;
  }
  std::size_t done = 0;
  bool ok = true;
  while (done < bytes->size()) {
    const ssize_t n = ::write(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = false;
      break;
    }
    done += std::size_t(n);
  }
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    platform::Log("VoiceFile: cannot write " + to + ": " + std::strerror(errno));
    ::unlink(to.c_str());
  }
  return ok;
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
