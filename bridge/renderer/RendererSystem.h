#pragma once
// The outside world the renderer discovery and link consult: the registry, the list of
// running programs and the launcher. Production uses the system's; C++ tests install fakes.
#include "platform/Launcher.h"
#include "platform/ProcessList.h"
#include "platform/Registry.h"

struct RendererSystem {
  const platform::IRegistry* registry;
  const platform::IProcessList* processes;
  const platform::ILauncher* launcher;
};

// The system in force: the system registry, process list and launcher unless a test
// installed others.
const RendererSystem& rendererSystem();

// Installs `system` (not owned; it and its members must outlive their use) or, with nullptr,
// the system's own again.
void setRendererSystem(const RendererSystem* system);
