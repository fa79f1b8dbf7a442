/*
 * Answers whether any process under a /proc-like root matches a name. It walks the numeric entries
 * and tries three sources for each process in turn: the exe link, argv[0] from cmdline, then comm.
 * A source that cannot be read yields no match, so a vanished or unreadable process just falls
 * through to the next source or entry.
 */
#include "platform/ProcessList.h"

#include <dirent.h>
#include <unistd.h>

#include <cctype>
#include <memory>

#include "platform/FileRead.h"

namespace platform {
namespace {

constexpr std::size_t kCommLength = 15;  // the kernel truncates comm to 15 bytes

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string_view baseName(std::string_view path) {
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// At most `limit` bytes of a small /proc file; empty when it cannot be read.
[[nodiscard]] std::string readSmallFile(const std::string& path, std::size_t limit) {
  return readRegularFile(path, limit).value_or(std::string());
}

bool processMatches(const std::string& dir, std::string_view exeName) {
  char target[4096];
  // readlink adds no terminating zero and cuts silently at the buffer size, so n serves as the
  // length; a failure (n < 0) skips straight to cmdline.
  const ssize_t n = ::readlink((dir + "/exe").c_str(), target, sizeof target);
  if (n > 0) {
    std::string_view exe(target, static_cast<std::size_t>(n));
    constexpr std::string_view deleted = " (deleted)";
    // The kernel appends " (deleted)" to the link of an executable removed while it runs;
    // stripping it lets the base name still compare.
    if (exe.size() > deleted.size() && exe.substr(exe.size() - deleted.size()) == deleted)
      exe.remove_suffix(deleted.size());
    if (equalsIgnoreCase(baseName(exe), exeName)) return true;
  }
  const std::string cmdline = readSmallFile(dir + "/cmdline", 4096);
  // cmdline separates arguments with zero bytes, so the C string stops after argv[0]; an
  // unreadable or empty file gives an empty view.
  const std::string_view argv0(cmdline.c_str());  // up to the first zero byte
  if (!argv0.empty() && equalsIgnoreCase(baseName(argv0), exeName)) return true;
  // A longer name could only match a truncated comm by its prefix, so comm is consulted only when
  // the name fits: "mytool" matches comm "mytool\n" once the newline is dropped.
  if (exeName.size() <= kCommLength) {
    std::string comm = readSmallFile(dir + "/comm", 64);
    if (!comm.empty() && comm.back() == '\n') comm.pop_back();
    if (equalsIgnoreCase(comm, exeName)) return true;
  }
  return false;
}

}  // namespace

ProcProcessList::ProcProcessList(std::string procRoot) : procRoot_(std::move(procRoot)) {}

bool ProcProcessList::isRunning(std::string_view exeName) const {
  if (exeName.empty()) return false;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(procRoot_.c_str()), ::closedir);
  if (!dir) return false;
  while (const dirent* entry = ::readdir(dir.get())) {
    const char* name = entry->d_name;
    // Skips ".", ".." and entries such as "self" that do not start with a digit.
    if (!std::isdigit(static_cast<unsigned char>(name[0]))) continue;  // not a process folder
    if (processMatches(procRoot_ + "/" + name, exeName)) return true;
  }
  return false;
}

const IProcessList& systemProcessList() {
  static const ProcProcessList list;
  return list;
}

}  // namespace platform
