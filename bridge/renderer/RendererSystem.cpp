/*
 * Keeps a process-wide pointer to an installed RendererSystem and falls back to defaults from the
 * platform while none is installed.
 */
#include "bridge/renderer/RendererSystem.h"

namespace {

const RendererSystem& systemDefaults() {
  // Built on first use as a function-local static, so it is made only once a call finds no system
  // installed.
  static const RendererSystem defaults{&platform::systemRegistry(), &platform::systemProcessList(),
                                       &platform::systemLauncher()};
  return defaults;
}

const RendererSystem* installed = nullptr;

}  // namespace

const RendererSystem& rendererSystem() {
  return installed != nullptr ? *installed : systemDefaults();
}

void setRendererSystem(const RendererSystem* system) { installed = system; }
