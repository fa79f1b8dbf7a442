// Fuzzes the UTF-8/UTF-16 codec with arbitrary bytes, read both as UTF-8 and as UTF-16 units.
// Checks: results are well-formed, converting a result again changes nothing, and text only
// changes on the way through when it was ill-formed (then U+FFFD shows where). As file names,
// any bytes come back unchanged, and a text names either no file or bytes that read back as a
// text naming the same bytes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/TextCodec.h"
#include "tests/platform/WellFormedUtf16.h"

namespace {

void check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = platform::utf8ToUtf16(bytes);
  check(wide.size() <= bytes.size());
  check(zelktest::wellFormedUtf16(wide));
  const std::string narrow = platform::utf16ToUtf8(wide);
  check(platform::utf8ToUtf16(narrow) == wide);
  if (narrow != bytes) check(wide.find(u'\uFFFD') != std::u16string::npos);

  std::u16string units(size / 2, u'\0');
  if (!units.empty()) std::memcpy(units.data(), data, units.size() * 2);
  const std::string encoded = platform::utf16ToUtf8(units);
  const std::u16string decoded = platform::utf8ToUtf16(encoded);
  check(zelktest::wellFormedUtf16(decoded));
  check(platform::utf16ToUtf8(decoded) == encoded);
  if (decoded != units) check(decoded.find(u'\uFFFD') != std::u16string::npos);

  check(platform::utf16ToFileName(platform::fileNameToUtf16(bytes)) == bytes);
  if (const auto name = platform::utf16ToFileName(units))
    check(platform::utf16ToFileName(platform::fileNameToUtf16(*name)) == name);
  return 0;
}
