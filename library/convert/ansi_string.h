#pragma once
// Strings crossing the library's boundary. Inside, paths and names are 8-bit text in the library's
// code page (UTF-8); the entry points take them as byte-counted UTF-16 strings or as 8-bit text.
#include <string>

#include "platform/bstr.h"

// The 8-bit text of a boundary string (empty for null). A string whose memory holds 8-bit text, as
// some hosts pass their paths, is recognised by its byte count: it equals the length up to its first
// zero byte, and the bytes are UTF-8 (or an odd count, which no UTF-16 string has); those bytes are
// taken as they stand. Any other string is UTF-16 and is converted.
std::string BstrToAnsiString(const char16_t* text);
