#include "platform/TextCodec.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/platform/WellFormedUtf16.h"

namespace {

using platform::utf16ToUtf8;
using platform::utf8ToUtf16;

const std::string kFffd = "\xEF\xBF\xBD";

struct Utf16Case {
  const char* what;
  std::u16string in;
  std::string out;
};

TEST(TextCodec, Utf16ToUtf8EncodesAndReplacesLoneSurrogates) {
  const Utf16Case cases[] = {
      {"empty", u"", ""},
      {"ascii", u"abc", "abc"},
      {"two bytes", u"\u00E9", "\xC3\xA9"},
      {"three bytes", u"\u20AC", "\xE2\x82\xAC"},
      {"last BMP unit", u"\uFFFF", "\xEF\xBF\xBF"},
      {"surrogate pair", u"\U0001F600", "\xF0\x9F\x98\x80"},
      {"highest code point", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
      {"embedded zero kept", std::u16string(u"a\0b", 3), std::string("a\0b", 3)},
      {"lone high", std::u16string{0xD800}, kFffd},
      {"lone low", std::u16string{0xDC00}, kFffd},
      {"high then ascii", std::u16string{0xD800, u'x'}, kFffd + "x"},
      {"reversed pair", std::u16string{0xDC00, 0xD800}, kFffd + kFffd},
      {"two highs then low", std::u16string{0xD800, 0xD801, 0xDC00}, kFffd + "\xF0\x90\x90\x80"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf16ToUtf8(c.in), c.out) << c.what;
}

struct Utf8Case {
  const char* what;
  std::string in;
  std::u16string out;
};

TEST(TextCodec, Utf8ToUtf16ReplacesEachMaximalIllFormedSubsequence) {
  const std::u16string r(1, 0xFFFD);
  const Utf8Case cases[] = {
      {"ascii", "abc", u"abc"},
      {"mixed", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", u"\u00E9\u20AC\U0001F600"},
      {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
      {"bad byte",
       "a\xFF"
       "b",
       u"a" + r + u"b"},
      {"stray continuation", "\x80", r},
      {"overlong two bytes", "\xC0\x80", r + r},
      {"overlong three bytes", "\xE0\x80\x80", r + r + r},
      {"encoded surrogate", "\xED\xA0\x80", r + r + r},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"lead F5", "\xF5\x80", r + r},
      {"truncated at end", "\xE2\x82", r},
      {"truncated before ascii", "\xF0\x9F\x98x", r + u"x"},
      {"truncated before new lead", "\xE2\x82\xE2\x82\xAC", r + u"\u20AC"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8ToUtf16(c.in), c.out) << c.what;
}

// Every scalar value survives both directions; this also pins the boundaries between 1-, 2-,
// 3- and 4-byte forms.
TEST(TextCodec, EveryScalarValueRoundTrips) {
  std::u16string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    if (cp < 0x10000) {
      all.push_back(static_cast<char16_t>(cp));
    } else {
      all.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      all.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
  }
  const std::string utf8 = utf16ToUtf8(all);
  EXPECT_EQ(utf8.size(), 0x7Fu + 2 * 0x780u + 3 * (0x10000u - 0x800u - 0x800u) + 4 * 0x100000u);
  EXPECT_EQ(utf8ToUtf16(utf8), all);
}

// The ASCII fast paths work on blocks: a non-ASCII unit at any offset must end a block
// correctly, whatever the alignment.
TEST(TextCodec, NonAsciiAtEveryOffsetOfAnAsciiRun) {
  for (std::size_t at = 0; at < 20; ++at) {
    std::u16string wide(20, u'a');
    wide[at] = u'\u00E9';
    std::string narrow = std::string(at, 'a') + "\xC3\xA9" + std::string(19 - at, 'a');
    EXPECT_EQ(utf16ToUtf8(wide), narrow) << at;
    EXPECT_EQ(utf8ToUtf16(narrow), wide) << at;
    // A bad byte in the middle of a run.
    std::string bad(20, 'a');
    bad[at] = '\xFF';
    std::u16string replaced(20, u'a');
    replaced[at] = 0xFFFD;
    EXPECT_EQ(utf8ToUtf16(bad), replaced) << at;
  }
}

// Whatever the bytes, the result is well-formed and converting it again changes nothing.
TEST(TextCodec, ArbitraryBytesGiveWellFormedStableText) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes(1 + round % 13, '\0');
    for (char& b : bytes) b = static_cast<char>(byte(random) | (round % 3 == 0 ? 0x80 : 0));
    const std::u16string wide = utf8ToUtf16(bytes);
    ASSERT_TRUE(zelktest::wellFormedUtf16(wide));
    const std::string narrow = utf16ToUtf8(wide);
    ASSERT_EQ(utf8ToUtf16(narrow), wide);
    std::u16string units(1 + round % 7, u'\0');
    for (char16_t& u : units)
      u = static_cast<char16_t>(0xD7F0 + byte(random) * 4);  // around the surrogates
    const std::u16string cleaned = utf8ToUtf16(utf16ToUtf8(units));
    ASSERT_TRUE(zelktest::wellFormedUtf16(cleaned));
    ASSERT_EQ(utf16ToUtf8(cleaned), utf16ToUtf8(units));
  }
}

// File names are bytes: those that are not UTF-8 travel as U+DC80..U+DCFF, as a Python str
// from os.fsdecode carries them (the expected texts are what os.fsdecode gives), and come back
// as the same bytes, never as U+FFFD.
TEST(TextCodec, FileNamesKeepEveryByte) {
  const struct {
    const char* what;
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"UTF-8", "sc\xC3\xA9ne \xF0\x9F\x98\x80", u"sc\u00E9ne \U0001F600"},
      {"a byte that is not UTF-8",
       "sc\xFF"
       "ene",
       u"sc\xDCFF"
       u"ene"},
      {"U+FFFD itself",
       "sc\xEF\xBF\xBD"
       "ene",
       u"sc\uFFFD"
       u"ene"},
      {"truncated sequence", "\xE2\x82", u"\xDCE2\xDC82"},
      {"encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
      {"overlong", "\xC0\xAF", u"\xDCC0\xDCAF"},
      {"Latin-1 name", "caf\xE9.zelkmesh", u"caf\xDCE9.zelkmesh"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::fileNameToUtf16(c.bytes), c.text) << c.what;
    EXPECT_EQ(platform::utf16ToFileName(c.text), c.bytes) << c.what;
  }
  // Escapes that spell valid UTF-8 give those bytes, as os.fsencode does.
  EXPECT_EQ(platform::utf16ToFileName(u"\xDCC3\xDCA9"), "\xC3\xA9");
  // Units that stand for no byte name no file, rather than another one.
  for (const std::u16string& text :
       {std::u16string{u'a', 0xD800, u'b'}, std::u16string{0xDC7F}, std::u16string{0xDC00},
        std::u16string{0xDD00}, std::u16string{0xDBFF}}) {
    EXPECT_EQ(platform::utf16ToFileName(text), std::nullopt);
  }
  // Every byte value, alone and after a lead byte, survives the round trip.
  for (int b = 1; b < 256; ++b) {
    const std::string alone(1, static_cast<char>(b));
    std::string afterLead = "\xE2";
    afterLead += alone;
    for (const std::string& bytes : {alone, afterLead})
      EXPECT_EQ(platform::utf16ToFileName(platform::fileNameToUtf16(bytes)), bytes) << b;
  }
}

}  // namespace
