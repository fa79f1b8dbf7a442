// Building the lights and camera-animation documents from the engine's records (properties to
// JSON, compact print, UTF-16), beside printing an already built document of the same content
// with the JSON library alone: the floor any builder of these texts pays.

#include <benchmark/benchmark.h>

#include <string>

#include "BenchRatio.h"
#include "platform/TextCodec.h"
#include "bridge/session/ZelkSync.h"

namespace {

// 10000 lights, and 50 camera animations of 200 frames each.
constexpr int kLights = 10'000;
constexpr int kAnimations = 50;
constexpr int kFrames = 200;

// `prefix` followed by the decimal digits of `n`.
std::u16string numbered(const char* prefix, int n) {
  std::string text(prefix);
  text += std::to_string(n);
  return platform::utf8ToUtf16(text);
}

ZelkSync& lightsEngine() {
  // Built once, on the first call. Both lights benchmarks share it, so the print-only peer parses
  // exactly the document the builder makes.
  static ZelkSync* engine = [] {
    ZelkSync* e = new ZelkSync;  // lives for the whole run
    e->setModelFilePath(u"/models/house.zelkmesh", false);
    for (int i = 0; i < kLights; ++i) {
      // Names run "light-0" to "light-9999", each with the same set of properties.
      ZelkEntity& light = e->entities().addLight(numbered("light-", i)).entity;
      const float color[] = {1.0f, 0.5f, 0.25f};
      const float transform[] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, float(i), 2, 3, 1};
      light.setFloatProperty(u"intensity", 2.5f + i);
      light.setFloatArrayProperty(u"color", color, 3);
      light.setFloatArrayProperty(u"transform", transform, 16);
      light.setIntProperty(u"kind", i % 4);
      light.setIntProperty(u"castShadows", 1);
      light.setFloatProperty(u"radius", 0.1f);
      light.setFloatProperty(u"angle", 45.0f);
      light.setFloatProperty(u"temperature", 6500.0f);
      const std::u16string label = numbered("Lamp ", i);
      // The string counts include the terminating null: label.size() + 1 here, and 3 for the two
      // characters of "g1".
      light.setStringProperty(u"label", label.c_str(), label.size() + 1);
      light.setStringProperty(u"group", u"g1", 3);
      // Every hundredth light (100 of the 10000) also names the path element "g0", "g100" and so
      // on.
      if (i % 100 == 0) e->entities().setPathElementName(numbered("g", i), u"Group");
    }
    return e;
  }();
  return *engine;
}

ZelkSync& animationEngine() {
  static ZelkSync* engine = [] {
    ZelkSync* e = new ZelkSync;
    for (int a = 0; a < kAnimations; ++a) {
      ZelkAnimationEntity& animation = e->entities().addCameraAnimation(numbered("Cam", a));
      animation.setFloatProperty(u"fps", 24.0f);
      for (int f = 0; f < kFrames; ++f) {
        // Frame f sits at f / 24.0, in step with the fps of 24 set above.
        ZelkAnimationKeyFrame& frame = *animation.frame(animation.addFrame(f / 24.0));
        for (const char16_t* name : {u"focal", u"location", u"rotation"}) {
          const double values[15] = {f * 0.5, 1, 1,         1, 1, f * 0.25, 1, 1,
                                     1,       1, f * 0.125, 1, 1, 1,        1};
          // Names starting with 'f', here only "focal", take the first 5 values; location and
          // rotation take all 15.
          frame.setAnimProperty(name, values, name[0] == u'f' ? 5 : 15);
        }
      }
    }
    return e;
  }();
  return *engine;
}

void LightsDocument(benchmark::State& state) {
  ZelkSync& engine = lightsEngine();
  // Keeps the length of the last built document, for the byte rate below.
  std::size_t units = 0;
  for (auto _ : state) {
    const std::u16string text = engine.lightsJson();
    units = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  // Each UTF-16 code unit counts as 2 bytes.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * units * 2));
}

void PrintBuiltLightsDocument(benchmark::State& state) {
  // Parsing happens once, outside the loop, so only the compact dump is timed.
  const nlohmann::json document =
      nlohmann::json::parse(platform::utf16ToUtf8(lightsEngine().lightsJson()));
  for (auto _ : state) benchmark::DoNotOptimize(document.dump());
}

void CameraAnimationsDocument(benchmark::State& state) {
  ZelkSync& engine = animationEngine();
  // No byte count is set, so this pair compares on time alone.
  for (auto _ : state) benchmark::DoNotOptimize(engine.entities().cameraAnimationsJson());
}

void PrintBuiltCameraAnimationsDocument(benchmark::State& state) {
  const nlohmann::json document = nlohmann::json::parse(
      platform::utf16ToUtf8(animationEngine().entities().cameraAnimationsJson()));
  for (auto _ : state) benchmark::DoNotOptimize(document.dump());
}

// With UseRealTime, the names main pairs carry "/real_time".
BENCHMARK(LightsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PrintBuiltLightsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CameraAnimationsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(PrintBuiltCameraAnimationsDocument)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Each ratio divides the builder's real time by the print-only peer's, showing how far building
  // goes beyond the printing floor.
  return zelkbench::runWithRatios(
      argc, argv,
      {{"LightsDocument/real_time", "PrintBuiltLightsDocument/real_time"},
       {"CameraAnimationsDocument/real_time", "PrintBuiltCameraAnimationsDocument/real_time"}});
}
