#pragma once
// Which programs are running: the stand-in for the Windows process snapshot.
#include <string>
#include <string_view>

namespace platform {

class IProcessList {
public:
  virtual ~IProcessList() = default;
  // True when a running process has `exeName` (a bare file name, no folder) as its name.
  virtual bool isRunning(std::string_view exeName) const = 0;
};

// Reads /proc (or a folder laid out like it, for tests). A process matches when, compared
// case-insensitively (ASCII), `exeName` equals the base name of its executable (/proc/N/exe,
// readable for our own processes), the base name of its argv[0] (/proc/N/cmdline), or its
// `comm` when `exeName` is short enough not to be truncated there (15 bytes).
// Processes that vanish or cannot be read while listing are skipped; an unreadable root or an
// empty name gives false.
class ProcProcessList final : public IProcessList {
public:
  explicit ProcProcessList(std::string procRoot = "/proc");
  bool isRunning(std::string_view exeName) const override;

private:
  std::string procRoot_;
};

// The process-wide list reading the real /proc.
const IProcessList& systemProcessList();

}  // namespace platform
