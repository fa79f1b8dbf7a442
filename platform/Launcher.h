#pragma once
// Starting another program without a shell: the stand-in for ShellExecute's "open".
#include <string>
#include <vector>

namespace platform {

class ILauncher {
public:
  virtual ~ILauncher() = default;
  // Starts `program` with `arguments` (argv[1..], each passed as exactly one argument) in
  // `workFolder` (empty: the caller's folder) and does not wait for it to finish.
  // True when the program was started; false when it could not be executed (missing, not
  // executable, bad work folder) or a text holds a zero byte.
  [[nodiscard]] virtual bool launch(const std::string& program,
                                    const std::vector<std::string>& arguments,
                                    const std::string& workFolder) const = 0;
};

// posix_spawn, no shell, no PATH search: argv[0] is `program` itself. The child gets its own
// session, inherits no descriptor above 2 (the host's sockets stay the host's), and is reaped
// in the background so it never lingers as a zombie.
class SpawnLauncher final : public ILauncher {
public:
  [[nodiscard]] bool launch(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& workFolder) const override;
};

// The process-wide launcher.
const ILauncher& systemLauncher();

}  // namespace platform
