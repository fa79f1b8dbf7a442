// Cost of the renderer link's commands against the renderer stand-in, beside the bare
// loopback exchange that carries the same bytes (the floor any client pays).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/BenchRatio.h"
#include "bridge/link/LinkTestHooks.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/RenderCommands.h"
#include "bridge/link/RenderSocket.h"
#include "platform/TcpConnection.h"
#include "tests/fixtures/RendererStandin.h"

namespace {

using namespace std::chrono_literals;

zelk::standin::RendererStandin& renderer() {
  static zelk::standin::RendererStandin standin([] {
    const std::string prefix = "zelkbench" + std::to_string(::getpid()) + "_";
    setRendererBlockPrefix(prefix);
    zelk::standin::StandinOptions o;
    o.blockPrefix = prefix;
    return o;
  }());
  zelkLinkState().port = standin.port();
  return standin;
}

// One-shot text command: status block read, connect, code + string, close.
void OneShotCommand(benchmark::State& state) {
  renderer();
  for (auto _ : state) benchmark::DoNotOptimize(sendTextCommand(kCmdCameraJson, u"{}"));
}

// Peer: the same 12 bytes over a fresh loopback connection, nothing else.
void BareLoopbackExchange(benchmark::State& state) {
  const std::uint16_t port = renderer().port();
  const std::uint8_t bytes[12] = {12, 0, 0, 0, 2, 0, 0, 0, '{', 0, '}', 0};
  for (auto _ : state) {
    auto c = platform::TcpConnection::connectTo("127.0.0.1", port, 1s);
    (void)c.sendAll(bytes, sizeof bytes, 1s);  // a failed send shows as a missing answer
  }
}

// Sync connect answered 0, then disconnect.
void SyncConnectCycle(benchmark::State& state) {
  renderer();
  for (auto _ : state) {
    bool connected = false;
    benchmark::DoNotOptimize(
        syncConnect(zelkLinkState().port, kCmdSyncConnect, u"m", u"", connected));
    disConnect(connected);
  }
}

// Peer: the same request and a 4-byte answer over a bare connection.
void BareRequestAnswer(benchmark::State& state) {
  const std::uint16_t port = renderer().port();
  const std::uint8_t bytes[10] = {7, 0, 0, 0, 1, 0, 0, 0, 'm', 0};
  for (auto _ : state) {
    auto c = platform::TcpConnection::connectTo("127.0.0.1", port, 1s);
    std::int32_t answer = -1;
    (void)c.sendAll(bytes, sizeof bytes, 1s);  // a failed send shows as a missing answer
    benchmark::DoNotOptimize(c.receiveExact(&answer, 4, 1s));
  }
}

BENCHMARK(OneShotCommand)->UseRealTime();
BENCHMARK(BareLoopbackExchange)->UseRealTime();
BENCHMARK(SyncConnectCycle)->UseRealTime();
BENCHMARK(BareRequestAnswer)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  zelkbench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.printRatio("OneShotCommand", "BareLoopbackExchange");
  reporter.printRatio("SyncConnectCycle", "BareRequestAnswer");
  resetLinkProcessStateForTesting();
  return 0;
}
