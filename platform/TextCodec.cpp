#include "platform/TextCodec.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

inline bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
inline bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

inline char* putUtf8(char* out, char32_t cp) {
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  return out;
}

// Copies the ASCII units at `in` to `out`, eight bytes of input per step, up to the first
// block holding a unit above 0x7F (the scalar loop takes it from there). Used where SSE2 is not.
template <typename From, typename To>
inline void copyAsciiBlocks(const From*& in, const From* end, To*& out) {
  constexpr std::ptrdiff_t kUnits = sizeof(std::uint64_t) / sizeof(From);
  constexpr std::uint64_t kHigh = sizeof(From) == 1 ? 0x8080808080808080ull : 0xFF80FF80FF80FF80ull;
  while (end - in >= kUnits) {
    std::uint64_t block;
    std::memcpy(&block, in, sizeof block);
    if (block & kHigh) break;
    for (std::ptrdiff_t i = 0; i < kUnits; ++i) out[i] = static_cast<To>(in[i]);
    in += kUnits;
    out += kUnits;
  }
}

}  // namespace

std::string utf16ToUtf8(std::u16string_view text) {
  // At most 3 bytes per unit (a surrogate pair gives 4 bytes for 2 units).
  std::string result(text.size() * 3, '\0');
  char* out = result.data();
  const char16_t* in = text.data();
  const char16_t* const end = in + text.size();
  while (in != end) {
    // Runs of ASCII are the common case (names, JSON keys, paths): a block per step.
#if defined(__SSE2__)
    while (end - in >= 8) {
      const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      const __m128i high = _mm_and_si128(units, _mm_set1_epi16(static_cast<short>(0xFF80)));
      if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF) break;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(units, units));
      in += 8;
      out += 8;
    }
#else
    copyAsciiBlocks(in, end, out);
#endif
    if (in == end) break;
    char32_t unit = *in++;
    if (isHighSurrogate(unit) && in != end && isLowSurrogate(*in)) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(*in++) - 0xDC00);
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      unit = kReplacement;
    }
    out = putUtf8(out, unit);
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

namespace {

// The units of the ill-formed bytes [from, to): one U+FFFD, or each byte escaped.
template <bool kEscape>
inline char16_t* putIllFormed(char16_t* out, const unsigned char* from, const unsigned char* to) {
  if (!kEscape) {
    *out++ = kReplacement;
    return out;
  }
  while (from != to) *out++ = static_cast<char16_t>(0xDC00 + *from++);
  return out;
}

// UTF-8 to UTF-16. Each maximal ill-formed subsequence becomes U+FFFD, or with `kEscape`
// each of its bytes the lone surrogate U+DC00 + byte, as Python's "surrogateescape" gives it.
template <bool kEscape>
std::u16string decodeUtf8(std::string_view text) {
  // Every byte yields at most one unit: a 4-byte sequence gives two, a bad byte at most one.
  std::u16string result(text.size(), u'\0');
  char16_t* out = result.data();
  const auto* in = reinterpret_cast<const unsigned char*>(text.data());
  const auto* const end = in + text.size();
  while (in != end) {
#if defined(__SSE2__)
    while (end - in >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
      if (_mm_movemask_epi8(bytes) != 0) break;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                       _mm_unpacklo_epi8(bytes, _mm_setzero_si128()));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8),
                       _mm_unpackhi_epi8(bytes, _mm_setzero_si128()));
      in += 16;
      out += 16;
    }
#else
    copyAsciiBlocks(in, end, out);
#endif
    if (in == end) break;
    const unsigned lead = *in;
    if (lead < 0x80) {
      *out++ = static_cast<char16_t>(lead);
      ++in;
      continue;
    }
    // Length and the allowed range of the second byte (Unicode table 3-7); later bytes are
    // always 80..BF. A lead that no valid sequence starts with is a subsequence of its own.
    int length = 0;
    unsigned low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    if (length == 0) {
      out = putIllFormed<kEscape>(out, in, in + 1);
      ++in;
      continue;
    }
    char32_t cp = lead & (0xFF >> (length + 1));
    const unsigned char* p = in + 1;
    bool complete = true;
    for (int i = 1; i < length; ++i, ++p) {
      const unsigned lo = i == 1 ? low : 0x80;
      const unsigned hi = i == 1 ? high : 0xBF;
      if (p == end || *p < lo || *p > hi) {
        complete = false;
        break;
      }
      cp = (cp << 6) | (*p & 0x3F);
    }
    if (!complete) {
      out = putIllFormed<kEscape>(out, in, p);
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      *out++ = static_cast<char16_t>(0xD800 + (cp >> 10));
      *out++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      *out++ = static_cast<char16_t>(cp);
    }
    in = p;  // a broken sequence restarts at the byte that broke it
  }
  result.resize(static_cast<std::size_t>(out - result.data()));
  return result;
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) { return decodeUtf8<false>(text); }

std::optional<std::string> utf16ToFileName(std::u16string_view text) {
  std::string bytes;
  bytes.reserve(text.size() * 3);
  char buffer[4];
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t unit = text[i];
    if (isHighSurrogate(unit) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
      unit = 0x10000 + ((unit - 0xD800) << 10) + (static_cast<char32_t>(text[++i]) - 0xDC00);
    } else if (unit >= 0xDC80 && unit <= 0xDCFF) {
      bytes += static_cast<char>(unit - 0xDC00);  // an escaped byte
      continue;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      return std::nullopt;  // stands for no byte: no name has it
    }
    bytes.append(buffer, putUtf8(buffer, unit));
  }
  return bytes;
}

std::u16string fileNameToUtf16(std::string_view bytes) { return decodeUtf8<true>(bytes); }

}  // namespace platform
