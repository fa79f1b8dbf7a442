#pragma once
// UTF-16 <-> UTF-8 conversion of whole buffers. Ill-formed input never fails: each lone
// surrogate, and each maximal ill-formed UTF-8 subsequence, becomes U+FFFD, so every result
// is well-formed and safe to hand to JSON printers, zip entry names or the wire.
#include <string>
#include <string_view>

namespace platform {

// Converts every unit of `text` (zero units included) to UTF-8.
// Lone or reversed surrogates become U+FFFD (EF BF BD). Never throws except std::bad_alloc.
std::string utf16ToUtf8(std::u16string_view text);

// Converts every byte of `text` (zero bytes included) to UTF-16.
// Bytes that do not form a valid UTF-8 sequence (overlongs, encoded surrogates, values past
// U+10FFFF, truncated or stray continuation bytes) become U+FFFD, one per maximal ill-formed
// subsequence. Never throws except std::bad_alloc.
std::u16string utf8ToUtf16(std::string_view text);

}  // namespace platform
