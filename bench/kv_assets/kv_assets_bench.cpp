// Animation clips on their hot paths: writing a 64 MiB clip (256 curves of 16384 float3
// keys) beside memcpy of its key bytes, reading it back from a memory stream (views), and
// reduce over a curve of 4 million equal float keys (32 MiB, every key compared) beside
// memcpy of those bytes. Prints each time as a ratio to its memcpy after the Google
// Benchmark output (all in one unit, so the ratios compare like with like).
#include <benchmark/benchmark.h>

#include <cstring>
#include <sstream>
#include <string>

#include "bench/BenchBuffers.h"
#include "bench/BenchRatio.h"
#include "ku/aligned_array.h"
#include "ku/memory_stream.h"
#include "kv/animation/AnimationClip.h"

namespace {

constexpr size_t kCurves = 256;
// 64 MiB of clip keys and 4 Mi reduce keys; a small fraction in a smoke run.
const size_t kKeysPerCurve = zelkbench::smokeOr<size_t>(16384, 256);
const size_t kClipKeyBytes = kCurves * kKeysPerCurve * sizeof(kv::AnimationKey<ku::float3>);
const size_t kReduceKeys = zelkbench::smokeOr<size_t>(size_t(4) << 20, size_t(64) << 10);
const size_t kReduceBytes = kReduceKeys * sizeof(kv::AnimationKey<float>);

const kv::AnimationClip& clip() {
  static const std::shared_ptr<kv::AnimationClip> clip = [] {
    auto c = kv::AnimationClip::create();
    c->name = "walk";
    for (size_t a = 0; a < kCurves / 4; ++a) {
      auto animation = kv::Animation::create();
      animation->path = "/rig/bone" + std::to_string(a);
      for (const char* property :
           {"Transform.position", "Transform.rotation", "Transform.scale", "Custom.offset"}) {
        auto curve = kv::AnimationCurve::create();
        curve->name = property;
        kv::CurveKeys<ku::float3> keys(*curve);
        curve->keys.resizeDiscard(kKeysPerCurve * sizeof(kv::AnimationKey<ku::float3>));
        for (size_t i = 0; i < kKeysPerCurve; ++i)
          *keys.at(i) = {float(i), {float(a), float(i), 0.5f}};
        animation->curves.push_back(curve);
      }
      c->animations.push_back(animation);
    }
    return c;
  }();
  return *clip;
}

const std::string& clipWire() {
  static const std::string bytes = [] {
    std::ostringstream out;
    clip().serialize(out);
    return out.str();
  }();
  return bytes;
}

void BM_SerializeClip(benchmark::State& state) {
  const size_t size = clipWire().size();
  char* to = zelkbench::outputBuffer(size);
  for (auto _ : state) {
    zelkbench::FixedBuf buf(to, size);
    std::ostream out(&buf);
    clip().serialize(out);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kClipKeyBytes));
}

void BM_MemcpyClipKeys(benchmark::State& state) {
  const std::string& from = clipWire();
  char* to = zelkbench::outputBuffer(from.size());
  for (auto _ : state) {
    std::memcpy(to, from.data(), kClipKeyBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kClipKeyBytes));
}

void BM_ReadClipFromMemoryStream(benchmark::State& state) {
  const std::string& wire = clipWire();
  for (auto _ : state) {
    ku::MemoryStream in(wire.data(), wire.size());
    benchmark::DoNotOptimize(kv::Asset::create(in));
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kClipKeyBytes));
}

// Equal keys: reduce compares every one before the curve is left with two.
const ku::AlignedArray<uint8_t>& constantKeys() {
  static const ku::AlignedArray<uint8_t> keys = [] {
    ku::AlignedArray<uint8_t> k;
    k.resizeDiscard(kReduceBytes);
    auto* key = reinterpret_cast<kv::AnimationKey<float>*>(k.mutableData());
    for (size_t i = 0; i < kReduceKeys; ++i) key[i] = {float(i), 1.0f};
    return k;
  }();
  return keys;
}

void BM_ReduceConstantCurve(benchmark::State& state) {
  auto curve = kv::AnimationCurve::create();
  curve->dataType = kv::KeyType<float>::code;
  curve->keys.resizeDiscard(kReduceBytes);
  for (auto _ : state) {
    state.PauseTiming();
    curve->keys.resizeDiscard(kReduceBytes);  // within the block: nothing moves
    std::memcpy(curve->keys.mutableData(), constantKeys().data(), kReduceBytes);
    state.ResumeTiming();
    curve->reduce(true);
    benchmark::DoNotOptimize(curve->keys.data());
  }
  if (curve->size() != 2) state.SkipWithError("reduce left other than two keys");
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReduceBytes));
}

void BM_MemcpyCurveKeys(benchmark::State& state) {
  char* to = zelkbench::outputBuffer(kReduceBytes);
  for (auto _ : state) {
    std::memcpy(to, constantKeys().data(), kReduceBytes);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kReduceBytes));
}

BENCHMARK(BM_SerializeClip)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyClipKeys)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadClipFromMemoryStream)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReduceConstantCurve)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyCurveKeys)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  return zelkbench::runWithRatios(argc, argv,
                                  {{"BM_SerializeClip", "BM_MemcpyClipKeys"},
                                   {"BM_ReadClipFromMemoryStream", "BM_MemcpyClipKeys"},
                                   {"BM_ReduceConstantCurve", "BM_MemcpyCurveKeys"}});
}
