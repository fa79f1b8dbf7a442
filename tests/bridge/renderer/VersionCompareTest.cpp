// The dotted-version comparison: its stated results, including the lenient ones, and its
// exception types and texts.
#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/renderer/VersionCompare.h"

namespace {

// The expected result of one comparison: a boolean, or which exception type escapes it.
enum class Outcome { True, False, InvalidArgument, OutOfRange };

// Turns an escaping invalid_argument or out_of_range into its type name plus what() text, and
// returns an empty string when nothing is thrown, so the True and False rows show any unexpected
// error text in their failure message.
std::string run(const std::function<void()>& body) {
  try {
    body();
  } catch (const std::invalid_argument& e) {
    return std::string("invalid_argument: ") + e.what();
  } catch (const std::out_of_range& e) {
    return std::string("out_of_range: ") + e.what();
  }
  return "";
}

TEST(VersionEqHigher, Table) {
  const struct {
    std::u16string current, version;
    Outcome outcome;
  } cases[] = {
      {u"2.4", u"2.4", Outcome::True},
      {u"2.10", u"2.9", Outcome::True},  // numbers, not text
      {u"10", u"9.9", Outcome::True},
      {u"2.3.9", u"2.4", Outcome::False},
      {u"2.4.1", u"2.4", Outcome::True},
      {u"2.4", u"2.4.1", Outcome::True},  // only the common parts are compared
      {u"", u"2.4", Outcome::True},       // no part to compare
      {u"2.4", u"", Outcome::True},
      {u"2.", u"2.4", Outcome::True},  // a trailing dot adds no part
      {u"4b", u"4", Outcome::True},    // parsing stops at the first non-digit
      {u" +3", u"3", Outcome::True},
      {u"-1", u"0", Outcome::False},
      {u"2.4.x", u"2.4", Outcome::True},  // parts beyond the compared ones are never parsed
      {u"1.x", u"2.4", Outcome::False},   // decided before the bad part
      {u"2..4", u"2.4", Outcome::InvalidArgument},
      {u"2.x", u"2.4", Outcome::InvalidArgument},
      {u".4", u"2.4", Outcome::InvalidArgument},
      {u"2.4", u"2.-", Outcome::InvalidArgument},
      {u"99999999999", u"2", Outcome::OutOfRange},
      {u"2147483647", u"2147483646", Outcome::True},
      {u"-2147483648", u"0", Outcome::False},
      {u"2147483648", u"0", Outcome::OutOfRange},
      {u"-2147483649", u"0", Outcome::OutOfRange},
      {u"x", u"99999999999", Outcome::InvalidArgument},  // the current part is parsed first
      {u"99999999999", u"x", Outcome::OutOfRange},
  };
  // result stays false when the call throws; only the error text matters then.
  for (const auto& c : cases) {
    bool result = false;
    const std::string error = run([&] { result = versionEqHigher(c.current, c.version); });
    // Narrows each UTF-16 unit to char just to label a failure; every row here is ASCII.
    const std::string where = std::string(c.current.begin(), c.current.end()) + " vs " +
                              std::string(c.version.begin(), c.version.end());
    switch (c.outcome) {
      case Outcome::True: EXPECT_EQ(error + (result ? "true" : "false"), "true") << where; break;
      case Outcome::False: EXPECT_EQ(error + (result ? "true" : "false"), "false") << where; break;
      case Outcome::InvalidArgument:
        // The what() texts are compared in full, so a changed message fails these rows even when
        // the exception type is right.
        EXPECT_EQ(error, "invalid_argument: invalid stoi argument") << where;
        break;
      case Outcome::OutOfRange:
        EXPECT_EQ(error, "out_of_range: stoi argument out of range") << where;
        break;
    }
  }
}

// A single trailing empty part is dropped while leading and doubled dots keep theirs. For example,
// "2.4.." gives 2, 4 and one empty part, and "." gives one empty part.
TEST(VersionEqHigher, SplitsAtEveryDot) {
  const struct {
    std::u16string text;
    std::vector<std::u16string> parts;
  } cases[] = {
      {u"", {}},
      {u"2", {u"2"}},
      {u"2.", {u"2"}},
      {u".", {u""}},
      {u"..", {u"", u""}},
      {u"2..4", {u"2", u"", u"4"}},
      {u"2.4.", {u"2", u"4"}},
      {u"2.4..", {u"2", u"4", u""}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitVersion(c.text), c.parts) << c.parts.size();
}

// Leading blanks and one sign are taken, then digits up to the first non-digit, so "0x10" is 0 and
// "-5x" is -5.
TEST(VersionEqHigher, NumbersTakeBlanksAndOneSign) {
  const struct {
    std::u16string text;
    std::int32_t value;
  } cases[] = {{u"0", 0}, {u"007", 7}, {u"\t\n 12", 12}, {u"+5", 5}, {u"-5x", -5}, {u"0x10", 0}};
  for (const auto& c : cases) EXPECT_EQ(parseVersionNumber(c.text), c.value);
  // Non-ASCII digits such as Arabic-Indic and full-width ones count as no digit, so they throw
  // like the empty and sign-only texts.
  for (const std::u16string bad : {u"", u" ", u"+", u"+-1", u"- 1", u"\u0661", u"\uFF11"})
    EXPECT_THROW(parseVersionNumber(bad), std::invalid_argument);
}

}  // namespace
