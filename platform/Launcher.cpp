#include "platform/Launcher.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace platform {
namespace {

// Owns the spawn attribute objects for the one call that uses them.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  bool ok = true;

  SpawnSetup() {
    ok = posix_spawn_file_actions_init(&actions) == 0;
    if (ok && posix_spawnattr_init(&attributes) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      ok = false;
    }
  }
  ~SpawnSetup() {
    if (ok) {
      posix_spawnattr_destroy(&attributes);
      posix_spawn_file_actions_destroy(&actions);
    }
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

}  // namespace

bool SpawnLauncher::launch(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& workFolder) const {
  // A zero byte would silently cut an argument or the path short.
  const auto hasZero = [](const std::string& text) { return text.find('\0') != std::string::npos; };
  if (program.empty() || hasZero(program) || hasZero(workFolder)) return false;
  for (const std::string& argument : arguments) {
    if (hasZero(argument)) return false;
  }
  SpawnSetup setup;
  if (!setup.ok) return false;
  if (!workFolder.empty() &&
      posix_spawn_file_actions_addchdir_np(&setup.actions, workFolder.c_str()) != 0)
    return false;
  if (posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3) != 0) return false;

  // A fresh session, and default signal handling and mask whatever the host set for itself.
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // glibc's posix_spawn reports a failed chdir or exec through its result.
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) !=
      0)
    return false;

  try {
    std::thread([pid] {
      while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (...) {
    // No thread to spare: the child still runs; it stays a zombie until the host exits.
  }
  return true;
}

const ILauncher& systemLauncher() {
  static const SpawnLauncher launcher;
  return launcher;
}

}  // namespace platform
