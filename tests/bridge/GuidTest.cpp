/*
 * Draws 1000 GUIDs and checks that each is 32 upper-case hex digits with '4' at index 12, and that
 * all are distinct.
 */
#include "bridge/Guid.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(Guid, NewGuidHexIsThirtyTwoUpperHexDigitsAndFresh) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string guid = newGuidHex();
    ASSERT_TRUE(std::regex_match(guid, std::regex("[0-9A-F]{32}"))) << guid;
    EXPECT_EQ(guid[12], '4') << "random GUIDs are version 4";
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
