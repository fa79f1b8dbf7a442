#pragma once
// Fakes of the outside world the renderer discovery and link consult, and a fake
// installation folder on disk.
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "bridge/renderer/RendererDiscovery.h"
#include "bridge/renderer/RendererSystem.h"
#include "tests/fixtures/ScratchFolder.h"

namespace rendererfakes {

// "DisplayIcon" values per root; any other key or value cannot be read.
class FakeRegistry final : public platform::IRegistry {
public:
  std::map<platform::RegistryRoot, std::string> displayIcon;

  std::optional<std::string> readString(platform::RegistryRoot root, std::string_view keyPath,
                                        std::string_view valueName) const override {
    if (keyPath != kUninstallKey || valueName != kDisplayIconValue) return std::nullopt;
    const auto it = displayIcon.find(root);
    if (it == displayIcon.end()) return std::nullopt;
    return it->second;
  }
};

class FakeProcessList final : public platform::IProcessList {
public:
  void start(const std::string& name) {
    std::lock_guard lock(mutex_);
    running_.insert(name);
  }
  void stop(const std::string& name) {
    std::lock_guard lock(mutex_);
    running_.erase(name);
  }
  bool isRunning(std::string_view exeName) const override {
    std::lock_guard lock(mutex_);
    return running_.count(std::string(exeName)) != 0;
  }

private:
  mutable std::mutex mutex_;
  std::set<std::string> running_;
};

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::string workFolder;
};

// Records every launch; `onLaunch` decides whether it succeeds (and may start a renderer).
class RecordingLauncher final : public platform::ILauncher {
public:
  std::function<bool()> onLaunch = [] { return true; };

  bool launch(const std::string& program, const std::vector<std::string>& arguments,
              const std::string& workFolder) const override {
    launches.push_back({program, arguments, workFolder});
    return onLaunch();
  }
  mutable std::vector<Launch> launches;
};

// A scratch folder holding the renderer's installation files and, unless `version` is
// nothing, a config.ini with that installer version.
inline void writeInstallation(const std::filesystem::path& folder,
                              const std::optional<std::string>& version) {
  for (const char* file :
       {"zelk_launcher.exe", "zelk_view.exe", "zelk_halvo/Binaries/Win64/zelk_halvo.exe"})
    zelktest::writeFile(folder / file, "");
  if (version)
    zelktest::writeFile(folder / "config.ini", "[Version]\nInstallerVersion=" + *version + "\n");
}

// The fakes as one renderer system; installed for the lifetime of the object (until a reset
// of the link's process state).
struct FakeSystem {
  FakeRegistry registry;
  FakeProcessList processes;
  RecordingLauncher launcher;
  RendererSystem system{&registry, &processes, &launcher};

  FakeSystem() { setRendererSystem(&system); }
  ~FakeSystem() { setRendererSystem(nullptr); }
  FakeSystem(const FakeSystem&) = delete;
  FakeSystem& operator=(const FakeSystem&) = delete;
};

}  // namespace rendererfakes
