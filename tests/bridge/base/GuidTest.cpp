/*
 * Draws 1000 GUIDs and checks each against isGuidText, checks for '4' at index 12, and checks that
 * no GUID repeats.
 */
#include "bridge/base/Guid.h"

#include <gtest/gtest.h>

#include <set>

#include "tests/bridge/base/GuidText.h"

namespace {

TEST(Guid, NewGuidHexIsThirtyTwoUpperHexDigitsAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string guid = newGuidHex();
    ASSERT_TRUE(zelktest::isGuidText(guid)) << guid;
    EXPECT_EQ(guid[12], '4') << "random GUIDs are version 4";
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
