#include "bridge/base/TextConversion.h"

#include <gtest/gtest.h>

namespace {

// Where each conversion stops, and that bad input comes out as U+FFFD rather than being lost.
TEST(TextConversion, ZeroTerminationAndReplacement) {
  const std::u16string withZero(u"ab\0cd", 5);
  EXPECT_EQ(toUtf8(withZero.c_str()), "ab");
  EXPECT_EQ(toUtf8Exact(withZero), std::string("ab\0cd", 5));
  EXPECT_EQ(toUtf8(nullptr), "");
  EXPECT_EQ(toUtf8Exact(u""), "");
  EXPECT_EQ(fromUtf8(std::string("ab\0cd", 5)), u"ab");
  EXPECT_EQ(fromAnsi(std::string("\xC3\xA9t\xC3\xA9\0x", 7)), u"\u00E9t\u00E9");

  const std::u16string lone{u'a', 0xD800, u'x'};
  EXPECT_EQ(toUtf8(lone.c_str()), "a\xEF\xBF\xBDx");
  EXPECT_EQ(toUtf8Exact(lone), "a\xEF\xBF\xBDx");
  EXPECT_EQ(fromUtf8("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(fromUtf8(toUtf8(u"Lamp \U0001F4A1 \u00E9")), u"Lamp \U0001F4A1 \u00E9");
}

}  // namespace
