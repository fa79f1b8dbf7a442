#pragma once
// Shared set-up of the link tests: private block names, short time-outs, clean state.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bridge/link/LinkTestHooks.h"
#include "bridge/link/LinkTiming.h"
#include "bridge/link/RenderBlocks.h"
#include "bridge/link/ZelkLinkState.h"
#include "tests/fixtures/RendererStandin.h"

namespace linktest {

using namespace std::chrono_literals;

// A block-name prefix no other test process uses (ctest runs tests in parallel).
inline std::string uniquePrefix() {
  static std::atomic<int> counter{0};
  return "zelktest" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + "_";
}

// Bytes from hex text; blanks are ignored ("0d000000 7b00").
inline std::vector<std::uint8_t> hexBytes(std::string hex) {
  std::erase(hex, ' ');
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(std::stoi(hex.substr(i, 2), nullptr, 16));
  return out;
}

// Nine floats 1..9 (a camera transform, a scene view) and their little-endian bytes.
inline const std::array<float, 9> kNine = {1, 2, 3, 4, 5, 6, 7, 8, 9};
inline const char* const kNineHex =
    "0000803f 00000040 00004040 00008040 0000a040 0000c040 0000e040 00000041 00001041";

inline bool blockExists(const std::string& name) {
  return std::filesystem::exists("/dev/shm/" + name);
}

class LinkTest : public ::testing::Test {
protected:
  void SetUp() override {
    resetLinkProcessStateForTesting();
    prefix = uniquePrefix();
    setRendererBlockPrefix(prefix);
    auto& t = zelk::linkTimeouts();
    t.connect = 1000ms;
    t.reply = 300ms;
    t.acknowledgement = 300ms;
  }
  void TearDown() override {
    resetLinkProcessStateForTesting();
    standin.reset();
  }

  // Starts the renderer stand-in with `status` and points the link state at its port.
  zelk::standin::RendererStandin& startRenderer(std::uint16_t status = 4, int readerThreads = 1) {
    zelk::standin::StandinOptions options;
    options.blockPrefix = prefix;
    options.status = status;
    options.readerThreads = readerThreads;
    standin = std::make_unique<zelk::standin::RendererStandin>(options);
    zelkLinkState().port = standin->port();
    return *standin;
  }

  // The last record the stand-in holds once it has `expectedCount` (empty if none came).
  zelk::standin::CommandRecord lastRecord(std::size_t expectedCount) {
    EXPECT_TRUE(standin->waitForRecords(expectedCount, 5s));
    auto records = standin->records();
    return records.empty() ? zelk::standin::CommandRecord{} : records.back();
  }

  std::string prefix;
  std::unique_ptr<zelk::standin::RendererStandin> standin;
};

}  // namespace linktest
