#pragma once
// UTF-16 <-> UTF-8 conversion of whole buffers. Ill-formed input never fails: each lone
// surrogate, and each maximal ill-formed UTF-8 subsequence, becomes U+FFFD, so every result
// is well-formed and safe to hand to JSON printers, zip entry names or the wire.
#include <optional>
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

// File names, which are bytes, carried as UTF-16 text the way Python carries them in a str
// (os.fsdecode / os.fsencode): UTF-8 decoded, and each byte that is not part of valid UTF-8 as
// the lone surrogate U+DC00 + byte (U+DC80..U+DCFF), so every name survives the round trip.
// The bytes of the name `text` stands for; nothing when a unit stands for no byte (a lone
// surrogate outside U+DC80..U+DCFF): such a text names no file, and must never name another.
[[nodiscard]] std::optional<std::string> utf16ToFileName(std::u16string_view text);
// The text of the file name `bytes`; never fails (except std::bad_alloc).
std::u16string fileNameToUtf16(std::string_view bytes);

}  // namespace platform
