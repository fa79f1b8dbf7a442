// XML of many template materials, as a package save writes it for its material collection,
// beside the least any writer must do: appending the same tags and pre-formatted values to
// one UTF-16 string.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchRatio.h"
#include "bridge/material/ZelkMaterial.h"

namespace {

// Each document holds 10000 materials of 20 properties, 200000 properties in all.
constexpr int kMaterials = 10000;
constexpr int kProperties = 20;

// Widens each ASCII digit of n to one UTF-16 unit, so numbered(u"Material_", 42) gives
// u"Material_42" without any locale or conversion library.
std::u16string numbered(const char16_t* stem, int n) {
  std::u16string text = stem;
  for (const char c : std::to_string(n)) text += static_cast<char16_t>(c);
  return text;
}

// Materials with ints, floats and texture texts in equal shares.
std::vector<std::unique_ptr<ZelkMaterial>> makeMaterials() {
  std::vector<std::unique_ptr<ZelkMaterial>> materials;
  for (int m = 0; m < kMaterials; ++m) {
    auto material = std::make_unique<ZelkMaterial>(numbered(u"Material_", m));
    material->setType(m % 10);
    for (int p = 0; p < kProperties; ++p) {
      // p % 3 splits the 20 properties into 7 ints (p = 0, 3, …, 18), 7 floats (p = 1, …, 19) and
      // 6 texture texts (p = 2, …, 17).
      switch (p % 3) {
        case 0: material->setIntProperty(numbered(u"Int Value ", p), m + p); break;
        case 1:
          material->setFloatProperty(numbered(u"Float Value ", p),
                                     0.25f * static_cast<float>(m + p));
          break;
        default: {
          // m * kProperties + p numbers every texture uniquely: m = 3, p = 2 gives tex_62. The
          // ampersand and spaces are left in the path.
          const std::u16string text =
              numbered(u"/textures/wood & stone/tex_", m * kProperties + p) + u".png";
          // The length passed is size() + 1, so it counts the terminating null that c_str()
          // supplies.
          material->setStringProperty(numbered(u"Texture ", p), text.c_str(), text.size() + 1);
        }
      }
    }
    materials.push_back(std::move(material));
  }
  return materials;
}

const std::vector<std::unique_ptr<ZelkMaterial>>& materials() {
  // A function-local static, built once on the first call and then shared by both benchmarks.
  static const auto made = makeMaterials();
  return made;
}

void TemplateMaterialXml(benchmark::State& state) {
  std::size_t units = 0;
  for (auto _ : state) {
    std::u16string all;
    // The whole collection is one string: each material's xml() is appended in order.
    for (const auto& material : materials()) all += material->xml();
    units = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  // units holds the last iteration's length: 5 iterations of a 1000000-unit document report
  // 10000000 bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units * sizeof(char16_t)));
}

// The same document shape from pieces prepared outside the timing: no formatting, escaping,
// name checks or printer state.
void PlainAppend(benchmark::State& state) {
  struct Piece {
    std::u16string name, value;
  };
  // Only the id, a fixed Type path and each property name with a constant value are kept, and all
  // of it is built before the timed loop.
  std::vector<std::vector<Piece>> pieces;
  for (const auto& material : materials()) {
    std::vector<Piece> own{{u"id", material->id()},
                           {u"Type", u"/Game/MatLib2/Base/Base/Base_9/m.m"}};
    for (const auto& [key, property] : material->properties())
      own.push_back({property.name, u"0.123456"});
    pieces.push_back(std::move(own));
  }
  std::size_t units = 0;
  for (auto _ : state) {
    std::u16string all;
    for (const auto& own : pieces) {
      // Every material gets the same literal tag instead of a name of its own.
      std::u16string one = u"<Material_2>";
      for (const Piece& piece : own) {
        one += u"\n    <";
        one += piece.name;
        one += u'>';
        one += piece.value;
        one += u"</";
        one += piece.name;
        one += u'>';
      }
      one += u"\n</Material_2>\n";
      all += one;
    }
    units = all.size();
    benchmark::DoNotOptimize(all.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * units * sizeof(char16_t)));
}

BENCHMARK(TemplateMaterialXml)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainAppend)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Pairs the two benchmarks so that their rates are printed as a ratio after the run.
  return zelkbench::runWithRatios(argc, argv, {{"TemplateMaterialXml", "PlainAppend"}});
}
