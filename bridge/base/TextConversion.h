#pragma once
// Text conversions between the bridge's UTF-16 strings and narrow UTF-8 text.
// Ill-formed input (lone surrogates, bad UTF-8 bytes) becomes U+FFFD; nothing throws except
// std::bad_alloc.
#include <string>

// UTF-8 of `text` up to its first zero unit; a null pointer gives "".
std::string toUtf8(const char16_t* text);

// UTF-8 of the whole of `text`, zero units included; "" for empty input.
std::string toUtf8Exact(const std::u16string& text);

// UTF-16 of `text` up to its first zero byte.
std::u16string fromUtf8(const std::string& text);

// UTF-16 of text in the system's narrow code page (UTF-8 here) up to its first zero byte.
std::u16string fromAnsi(const std::string& text);
