/*
 * Backs the registry interface with two INI files, one per root, where the key path is the section
 * and the value name the key. SystemRegistry builds a fresh IniFileRegistry from the current
 * environment on every read.
 */
#include "platform/Registry.h"

#include <cstdlib>

#include "platform/IniFile.h"

namespace platform {
namespace {

std::string absoluteEnv(const char* name) {
  const char* value = std::getenv(name);
  // A relative or empty value counts as unset, so the file's location never depends on the working
  // folder.
  return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

// Follows the user's environment at every read, so a changed HOME is seen at once.
class SystemRegistry final : public IRegistry {
public:
  std::optional<std::string> readString(RegistryRoot root, std::string_view keyPath,
                                        std::string_view valueName) const override {
    return IniFileRegistry(currentUserRegistryFile(), localMachineRegistryFile())
        .readString(root, keyPath, valueName);
  }
};

}  // namespace

IniFileRegistry::IniFileRegistry(std::string currentUserFile, std::string localMachineFile)
    : currentUserFile_(std::move(currentUserFile)), localMachineFile_(std::move(localMachineFile)) {
}

std::optional<std::string> IniFileRegistry::readString(RegistryRoot root, std::string_view keyPath,
                                                       std::string_view valueName) const {
  return readIniValue(root == RegistryRoot::CurrentUser ? currentUserFile_ : localMachineFile_,
                      keyPath, valueName);
}

std::string currentUserRegistryFile() {
  std::string config = absoluteEnv("XDG_CONFIG_HOME");
  if (config.empty()) {
    const std::string home = absoluteEnv("HOME");
    // With neither variable absolute the current-user file is "", which readIniValue answers with
    // nothing.
    if (home.empty()) return {};
    config = home + "/.config";
  }
  // XDG_CONFIG_HOME=/c gives a file under /c; with it unset and HOME=/h, the file is under
  // /h/.config.
  return config + "/zelk/registry.ini";
}

std::string localMachineRegistryFile() { return "/etc/zelk/registry.ini"; }

const IRegistry& systemRegistry() {
  static const SystemRegistry registry;
  return registry;
}

}  // namespace platform
