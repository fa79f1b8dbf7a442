#include "bridge/renderer/ClientId.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "bridge/base/FileOps.h"
#include "bridge/base/Guid.h"
#include "bridge/base/Paths.h"
#include "platform/FileRead.h"
#include "platform/FileWrite.h"
#include "platform/NativePath.h"

namespace {

constexpr std::size_t kMaxReadBytes = 4096;

std::string trimmed(std::string text) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  text.erase(text.find_last_not_of(blanks) + 1);
  return text.substr(first);
}

// The first line of the file; "" for anything but a readable regular file (a fifo put there
// must not block the host).
[[nodiscard]] std::string readFirstLine(const std::u16string& path) {
  const auto native = platform::nativePath(path);
  if (!native) return {};
  const auto head = platform::readRegularFile(*native, kMaxReadBytes);
  return head ? trimmed(head->substr(0, head->find('\n'))) : std::string();
}

// Puts `id` at `path` only when no file is there yet: written beside it first and linked into
// place in one step, so a reader never sees half an id and a racing writer's file is kept.
[[nodiscard]] bool publishNew(const std::u16string& path, const std::string& id) {
  const auto target = platform::nativePath(path);
  if (id.empty() || !target) return false;
  const std::u16string folder = parentFolderOf(path);
  if (folder != path && !createFolderTree(folder)) return false;
  static std::atomic<unsigned> counter{0};
  auto temp = *target;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  const bool placed =
      platform::writeFileSafely(temp, id).empty() && ::link(temp.c_str(), target->c_str()) == 0;
  ::unlink(temp.c_str());
  return placed;
}

}  // namespace

std::string& cachedClientId() {
  static std::string id;
  return id;
}

std::u16string launcherDataFolder() { return appDataSubfolder(u"zelk_launcher"); }

std::u16string clientIdFilePath() {
  const std::u16string folder = launcherDataFolder();
  return folder.empty() ? std::u16string() : folder + u"/cid.dat";
}

void getClientId() {
  const std::u16string path = clientIdFilePath();
  const bool exists = !path.empty() && fileExists(path);
  if (exists) {
    std::string stored = readFirstLine(path);
    if (!stored.empty()) {
      cachedClientId() = std::move(stored);
      return;
    }
  }
  cachedClientId() = newGuidHex();
  if (cachedClientId().empty() || path.empty()) return;
  if (exists) {
    // An empty file: give it the new id (kept in this process alone when it cannot be written).
    (void)writeClientId(path);
  } else if (!publishNew(path, cachedClientId())) {
    // Lost a race with another first run (or cannot write): agree with the file if it has an id.
    std::string stored = readFirstLine(path);
    if (!stored.empty()) cachedClientId() = std::move(stored);
  }
}

bool writeClientId(const std::u16string& path) {
  const auto target = platform::nativePath(path);
  if (cachedClientId().empty() || !target) return false;
  const std::u16string folder = parentFolderOf(path);
  if (folder != path && !createFolderTree(folder)) return false;
  return platform::writeFileSafely(*target, cachedClientId()).empty();
}
