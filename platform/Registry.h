#pragma once
// Read access to the registry, the stand-in for the Windows registry calls the renderer
// discovery needs: one narrow string value under a key of the current user or the machine.
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class RegistryRoot { CurrentUser, LocalMachine };

class IRegistry {
public:
  virtual ~IRegistry() = default;
  // The string value `valueName` under `keyPath` of `root`; nothing when the key or the value
  // cannot be read.
  [[nodiscard]] virtual std::optional<std::string> readString(RegistryRoot root,
                                                              std::string_view keyPath,
                                                              std::string_view valueName) const = 0;
};

// The registry as INI files: the section is the key path verbatim (backslashes kept), the
// entry name the value name, both matched case-insensitively; the value is the rest of the
// line, trimmed, as UTF-8. A missing file, section or entry cannot be read.
class IniFileRegistry final : public IRegistry {
public:
  // Reads `currentUserFile` and `localMachineFile`; an empty path is a root that has nothing.
  IniFileRegistry(std::string currentUserFile, std::string localMachineFile);
  [[nodiscard]] std::optional<std::string> readString(RegistryRoot root, std::string_view keyPath,
                                                      std::string_view valueName) const override;

private:
  std::string currentUserFile_, localMachineFile_;
};

// The current user's registry file: ${XDG_CONFIG_HOME}/zelk/registry.ini when XDG_CONFIG_HOME
// is an absolute path, else $HOME/.config/zelk/registry.ini when HOME is absolute, else "".
// Read from the environment on every call.
std::string currentUserRegistryFile();

// The machine's registry file, "/etc/zelk/registry.ini".
std::string localMachineRegistryFile();

// The process-wide registry: an IniFileRegistry over the two files above, their names taken
// afresh on every read.
const IRegistry& systemRegistry();

}  // namespace platform
