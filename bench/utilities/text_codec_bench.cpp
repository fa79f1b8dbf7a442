// UTF-16 <-> UTF-8 conversion against memcpy of the same input bytes.
#include <cstring>

#include "bench/BenchRatio.h"
#include "platform/TextCodec.h"

namespace {

// 1 Mi units of text: plain ASCII (names, JSON keys, paths) or mixed (accents, CJK, emoji).
std::u16string sampleText(bool mixed) {
  // The mixed piece holds one code point above U+FFFF, a surrogate pair in UTF-16, so the
  // conversions meet multi-unit sequences.
  const std::u16string piece = mixed ? u"Matériau 材料 \U0001F600 roughness=0.5; "
                                     : u"{\"Roughness\":0.5,\"Name\":\"Lamp 1\"} ";
  std::u16string text;
  while (text.size() < (1u << 20)) text += piece;
  return text;
}

template <bool Mixed>
void BM_utf16ToUtf8(benchmark::State& state) {
  const std::u16string text = sampleText(Mixed);
  for (auto _ : state) benchmark::DoNotOptimize(platform::utf16ToUtf8(text));
  // Counted in input bytes, two per UTF-16 unit, as the matching memcpy run counts its copy.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

template <bool Mixed>
void BM_utf8ToUtf16(benchmark::State& state) {
  // The input is the UTF-8 form of the same text, built before the timed loop.
  const std::string text = platform::utf16ToUtf8(sampleText(Mixed));
  for (auto _ : state) benchmark::DoNotOptimize(platform::utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

// The peer: copying the input bytes into a fresh buffer of the same size.
template <bool Mixed, bool Wide>
void BM_memcpy(benchmark::State& state) {
  const std::u16string wide = sampleText(Mixed);
  const std::string narrow = platform::utf16ToUtf8(wide);
  const char* source = Wide ? reinterpret_cast<const char*>(wide.data()) : narrow.data();
  // These are the same input bytes the matching conversion run reports: UTF-16 units times two, or
  // the UTF-8 string's length.
  const std::size_t size = Wide ? wide.size() * 2 : narrow.size();
  for (auto _ : state) {
    // A fresh output buffer each iteration, as each conversion returns a new string.
    std::string copy(size, '\0');
    std::memcpy(copy.data(), source, size);
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

BENCHMARK(BM_utf16ToUtf8<false>)->Name("utf16ToUtf8/ascii");
BENCHMARK(BM_memcpy<false, true>)->Name("memcpy/utf16-ascii");
BENCHMARK(BM_utf16ToUtf8<true>)->Name("utf16ToUtf8/mixed");
BENCHMARK(BM_memcpy<true, true>)->Name("memcpy/utf16-mixed");
BENCHMARK(BM_utf8ToUtf16<false>)->Name("utf8ToUtf16/ascii");
BENCHMARK(BM_memcpy<false, false>)->Name("memcpy/utf8-ascii");
BENCHMARK(BM_utf8ToUtf16<true>)->Name("utf8ToUtf16/mixed");
BENCHMARK(BM_memcpy<true, false>)->Name("memcpy/utf8-mixed");

}  // namespace

int main(int argc, char** argv) {
  // Each pair names a conversion run and its memcpy peer by the Name() strings registered above.
  return zelkbench::runWithRatios(argc, argv,
                                  {{"utf16ToUtf8/ascii", "memcpy/utf16-ascii"},
                                   {"utf16ToUtf8/mixed", "memcpy/utf16-mixed"},
                                   {"utf8ToUtf16/ascii", "memcpy/utf8-ascii"},
                                   {"utf8ToUtf16/mixed", "memcpy/utf8-mixed"}});
}
