#include "bridge/renderer/RendererLink.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/renderer/RendererDiscovery.h"
#include "bridge/link/ZelkLinkState.h"
#include "platform/Diagnostics.h"
#include "platform/SharedMemoryBlock.h"

namespace {

using platform::diagLine;
using platform::DiagStream;

// How many polls the link waits for a freshly started renderer's status block.
constexpr int kStatusBlockPolls = 15;
constexpr std::u16string_view kRealtimeSuffix = u"[M_Realtime]";

// True when the renderer's status block exists, usable or not: a block that cannot be read
// still means something runs under that name, so no second renderer is started.
bool statusBlockExists() {
  platform::SharedMemoryBlock block;
  return platform::SharedMemoryBlock::openExisting(
             rendererBlockName(kStatusBlockName), 0, platform::SharedMemoryBlock::Access::ReadOnly,
             block) != platform::SharedMemoryBlock::OpenStatus::Missing;
}

// The result when the status block has gone away during the link.
ConnectRet statusBlockLost() { return isRendererUpdating() ? RENDER_BUSY_UPDATING : UNKNOW_ERROR; }

// One link call: every wait of every run ends by the one deadline, and the renderer is
// started at most once.
struct LinkCall {
  std::chrono::steady_clock::time_point deadline =
      zelk::waitClock().now() + zelk::linkTimeouts().rendererWait;
  bool launched = false;
};

// Polls `step` until it gives a result, bounded by the call's deadline; UNKNOW_ERROR there.
template <class Step>
[[nodiscard]] ConnectRet pollUntilResult(const LinkCall& call, Step&& step) {
  std::optional<ConnectRet> result;
  zelk::waitUntil([&] { return (result = step()).has_value(); }, zelk::timeLeft(call.deadline),
                  zelk::linkTimeouts().linkPoll);
  return result.value_or(UNKNOW_ERROR);
}

// Step 1 for a running renderer: a result, or nothing to go on waiting for it.
[[nodiscard]] std::optional<ConnectRet> probeRunningRenderer(ZelkLinkState& state) {
  if (state.installDir.empty()) setInstallDir(u"");
  if (isRendererUpdating()) return RENDER_BUSY_UPDATING;
  if (!readRenderPort(state)) return UNKNOW_ERROR;
  if (!readRenderStatus(false)) return UNKNOW_ERROR;
  if (state.renderStatus == ZelkRenderInProject) return SUCCESS;
  if (state.renderStatus == ZelkRenderNotReadyRendering) return RENDER_BUSY_RENDERING;
  return std::nullopt;
}

std::optional<ConnectRet> startResult(StartRendererResult started) {
  switch (started) {
    case StartRendererResult::Started: return std::nullopt;
    case StartRendererResult::NoInstallation: return NOT_INSTALLED;
    case StartRendererResult::UnsupportedVersion: return UNSUPPORTED_VERSION;
    case StartRendererResult::LaunchFailed: return UNKNOW_ERROR;
  }
  return UNKNOW_ERROR;
}

}  // namespace

bool reportSyncStatus() {
  diagLine(DiagStream::Out, "Sync status");
  readRenderStatus(false);
  const ZelkLinkState& state = zelkLinkState();
  diagLine(DiagStream::Out, std::to_string(static_cast<std::int32_t>(state.renderStatus)));
  return state.renderStatus == ZelkRenderNotInProject;
}

namespace {

// One run of the link within `call`.
[[nodiscard]] ConnectRet runLink(LinkCall& call) {
  ZelkLinkState& state = zelkLinkState();
  const zelk::LinkTimeouts& timeouts = zelk::linkTimeouts();

  // 1. Probe: is the renderer running? A renderer this call started and that is gone again
  // is not started a second time: the caller learns at once instead of after another wait.
  std::optional<ConnectRet> probed;
  if (statusBlockExists()) {
    probed = probeRunningRenderer(state);
  } else if (call.launched) {
    return UNKNOW_ERROR;
  } else {
    call.launched = true;
    probed = startResult(startRenderer());
  }
  if (probed) return *probed;

  // 2. A renderer just started needs a moment to publish its status block.
  zelk::waitUntil(statusBlockExists,
                  std::min(kStatusBlockPolls * timeouts.linkPoll, zelk::timeLeft(call.deadline)),
                  timeouts.linkPoll);

  // 3. Wait until it runs without a project.
  const ConnectRet idle = pollUntilResult(call, []() -> std::optional<ConnectRet> {
    if (reportSyncStatus()) return SUCCESS;
    if (isRendererUpdating()) return RENDER_BUSY_UPDATING;
    return std::nullopt;
  });
  if (idle != SUCCESS) return idle;

  // 4. Still idle?
  if (!reportSyncStatus()) return UNKNOW_ERROR;

  // 5. Wait for its command port.
  bool firstPortRead = true;
  const ConnectRet portKnown = pollUntilResult(call, [&]() -> std::optional<ConnectRet> {
    if (!firstPortRead && !readRenderStatus(false)) return statusBlockLost();
    firstPortRead = false;
    if (readRenderPort(state)) return SUCCESS;
    return std::nullopt;
  });
  if (portKnown != SUCCESS) return portKnown;

  // 6. The renderer runs no command server.
  if (state.port == 0xFFFF) return NETWORK_ERROR;

  // A cancel left in the block from an earlier link must not answer this one.
  readRenderStatus(true);
  state.userCancel = 0;

  // 7, 8. The link command.
  switch (sendLinkFileCommand(state.port, state.linkFilePath)) {
    case LinkFileSend::NotConnected:
      diagLine(DiagStream::Out, "Socket cannot connect!");
      return NETWORK_ERROR;
    case LinkFileSend::SendFailed: return NETWORK_ERROR;
    case LinkFileSend::Sent: break;
  }

  // 9. Wait for the renderer's answer in its status block.
  zelk::pauseFor(std::min(timeouts.linkPoll, zelk::timeLeft(call.deadline)), timeouts.linkPoll);
  return pollUntilResult(call, [&]() -> std::optional<ConnectRet> {
    if (!readRenderStatus(true)) return statusBlockLost();
    if ((state.userCancel & 0xFF) != 0) return USER_CANCEL;
    if (state.renderStatus == ZelkRenderInProject) return SUCCESS;
    return std::nullopt;
  });
}

}  // namespace

ConnectRet startLink() {
  LinkCall call;
  return runLink(call);
}

ConnectRet startLinkZelkRender(const std::u16string& filePath) {
  ZelkLinkState& state = zelkLinkState();
  state.linkFilePath = filePath;
  if (state.syncMode == SyncMode::KORVO) state.linkFilePath += kRealtimeSuffix;
  LinkCall call;
  ConnectRet result = runLink(call);
  // The retry must fit in the same bound: a first run that waited it out is not run again.
  const zelk::LinkTimeouts& timeouts = zelk::linkTimeouts();
  if (result == UNKNOW_ERROR && zelk::timeLeft(call.deadline) > timeouts.linkRetryPause) {
    zelk::pauseFor(timeouts.linkRetryPause, timeouts.linkPoll);
    result = runLink(call);
  }
  return result;
}

ZelkRenderStatus refreshRenderStatus() {
  readRenderStatus(true);
  return zelkLinkState().renderStatus;
}
