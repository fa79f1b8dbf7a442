#include "bridge/renderer/ClientId.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>

#include "bridge/base/FileOps.h"
#include "bridge/base/Guid.h"
#include "bridge/base/Paths.h"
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

std::string readFirstLine(const std::u16string& path) {
  const auto native = platform::nativePath(path);
  if (!native) return {};
  std::ifstream in(*native);
  if (!in) return {};
  std::string head(kMaxReadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  return trimmed(head.substr(0, head.find('\n')));
}

// Writes `id` to a temporary file beside `path`, then moves it into place: replacing an
// existing file, or (replace false) only when none exists yet. False when it is not in place.
bool publish(const std::u16string& path, const std::string& id, bool replace) {
  const auto target = platform::nativePath(path);
  if (id.empty() || !target) return false;
  const std::u16string folder = parentFolderOf(path);
  if (folder != path && !createFolderTree(folder)) return false;

  static std::atomic<unsigned> counter{0};
  auto temp = *target;
  temp += ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
  {
    std::ofstream out(temp, std::ios::trunc);
    out << id;
    out.close();
    if (!out) {
      ::unlink(temp.c_str());
      return false;
    }
  }
  const bool placed = replace ? ::rename(temp.c_str(), target->c_str()) == 0 : ::link(temp.c_str(), target->c_str()) == 0;
  if (!replace || !placed) ::unlink(temp.c_str());
  return placed;
}

}  // namespace

std::string& cachedClientId() {
  static std::string id;
  return id;
}

std::u16string launcherDataFolder() {
  const std::u16string appData = localAppDataFolder();
  return appData.empty() ? std::u16string() : appData + u"/zelk_launcher";
}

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
    writeClientId(path);  // an empty file: give it the new id
  } else if (!publish(path, cachedClientId(), false)) {
    // Lost a race with another first run (or cannot write): agree with the file if it has an id.
    std::string stored = readFirstLine(path);
    if (!stored.empty()) cachedClientId() = std::move(stored);
  }
}

bool writeClientId(const std::u16string& path) { return publish(path, cachedClientId(), true); }
