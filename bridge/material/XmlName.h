#pragma once
// Whether a UTF-16 text may stand as an XML element name as it is, so that names coming from
// host scripts can never break a document or smuggle markup into it.
#include <string_view>

// True when `name` is an XML 1.0 Name: not empty, a name-start character first and name
// characters after it. Surrogate pairs count as one character; a lone surrogate, a zero
// unit, white space and markup characters ("<", ">", "&", "/", "=", quotes) make it false.
bool isXmlName(std::u16string_view name);
