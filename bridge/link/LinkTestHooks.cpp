/*
 * Closes the connection, then replaces the process record with a freshly constructed one.
 */
#include "bridge/link/LinkTestHooks.h"

#include <utility>

#include "bridge/link/LinkProcess.h"
#include "bridge/link/RenderSocket.h"

void resetLinkProcessStateForTesting() {
  RenderSocket::instance().close();
  LinkProcess atLoad;
  std::swap(linkProcess(), atLoad);
}
