// A scene of one mesh of a million vertices (positions, normals, tangents, one UV set) and two
// million triangles, about 72 MB, sent by a send pass (begin fence, one set message, end fence)
// to the scene-sync server stand-in on loopback, which reads every byte; beside a plain
// loopback socket transfer of the same bytes (a new connection, one send call, the receiver
// reading into a buffer of the same size as the stand-in's). The pass measures its body twice,
// once through the counting stream for its "Content-Length" and once into the request: the
// counting pass is measured beside the write into memory and beside the whole send.
// Prints each time as a ratio to its peer's after the Google Benchmark output.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "bench/BenchBuffers.h"
#include "bench/BenchMesh.h"
#include "bench/BenchRatio.h"
#include "ku/counter_stream.h"
#include "kv/client/AsyncSceneSender.h"
#include "kv/scene/SetMessage.h"
#include "tests/fixtures/SyncStandin.h"

namespace {

const std::shared_ptr<kv::Mesh>& mesh() {
  // A smoke run takes a thousand vertices.
  static const auto m = zelkbench::makeLargeMesh(zelkbench::smokeOr<size_t>(1000000, 1000));
  return m;
}

// The set message of the pass.
kv::SetMessage& message() {
  static kv::SetMessage m = [] {
    kv::SetMessage set;
    set.scene->entities = {mesh()};
    return set;
  }();
  return m;
}

const std::string& wire() {
  static const std::string bytes = zelkbench::wireBytes(message());
  return bytes;
}

zelk::syncstandin::SyncStandin& standin() {
  static zelk::syncstandin::SyncStandin s(zelk::syncstandin::Options{0, false});
  return s;
}

void BM_SendPass(benchmark::State& state) {
  kv::AsyncSceneSender sender(1);
  sender.clientSettings.port = standin().port();
  bool ok = true;
  for (auto _ : state) {
    sender.entities = {mesh()};
    sender.onFailure = [&ok] { ok = false; };
    sender.send();
  }
  standin().clearRequests();
  if (!ok) state.SkipWithError("the stand-in refused a message");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire().size()));
}

// The peer: the same bytes over a fresh loopback connection in one send call.
void BM_PlainSocket(benchmark::State& state) {
  const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::listen(listener, 4);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const size_t size = wire().size();
  std::thread receiver([&] {
    std::unique_ptr<char[]> buffer(new char[1 << 20]);
    for (;;) {
      const int fd = ::accept(listener, nullptr, nullptr);
      if (fd < 0) return;
      size_t got = 0;
      ssize_t n = 0;
      while ((n = ::recv(fd, buffer.get(), 1 << 20, 0)) > 0) got += size_t(n);
      ::close(fd);
      if (got == 0) return;  // the end of the benchmark
    }
  });
  const auto connect = [&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    return fd;
  };
  for (auto _ : state) {
    const int fd = connect();
    for (size_t done = 0; done < size;) {
      const ssize_t n = ::send(fd, wire().data() + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += size_t(n);
    }
    ::shutdown(fd, SHUT_WR);
    char c;
    [[maybe_unused]] const ssize_t end = ::recv(fd, &c, 1, 0);  // the receiver has read all
    ::close(fd);
  }
  ::close(connect());  // an empty connection ends the receiver
  receiver.join();
  ::close(listener);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_CountPass(benchmark::State& state) {
  for (auto _ : state) {
    ku::CounterStream counter;
    message().serialize(counter);
    counter.flush();
    benchmark::DoNotOptimize(counter.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(wire().size()));
}

// The body written into memory sized for it, as the request stream would take it if sending
// cost nothing.
void BM_WritePass(benchmark::State& state) {
  zelkbench::timeWrite(state, wire().size(), [](std::ostream& out) { message().serialize(out); });
}

BENCHMARK(BM_SendPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainSocket)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CountPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WritePass)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_SendPass", "BM_PlainSocket"},
                                   {"BM_CountPass", "BM_SendPass"},
                                   {"BM_CountPass", "BM_WritePass"}});
}
