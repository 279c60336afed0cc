#pragma once
// How text from a PDF enters RTF. Page text is written unit by unit; font names and link targets
// come from the file too, and are made harmless where they enter the header or a field.
#include <string>
#include <string_view>

#include "rtf/output_buffer.h"

namespace folio::rtf {

// One UTF-16 unit of page text: "{", "}" and "\" behind a backslash, units 1 to 127 as that byte, a
// unit 0 as "X", units from 128 up as "\uN\'hh" with N the unit read as a signed 16-bit number and
// hh the unit itself from A0 to FF, else "?" (3f). The body stays 7-bit whatever the characters.
void AppendEscapedUnit(C_RTF_OutputBuffer& out, char16_t unit);

// A face name for a font-table entry: "\", "{" and "}" behind a backslash, ";" and control bytes
// dropped (either would end the entry early), bytes from 0x80 up as \'hh.
std::string EscapeFontName(std::string_view name);

// A link target for a field instruction, to stand between double quotes: blanks, quotes, "\", "{",
// "}", control bytes and bytes from 0x80 up percent-encoded, so that the target can neither end the
// field or its group nor add a switch.
std::string EscapeLinkTarget(std::string_view target);

// The UTF-8 form of UTF-16 units (a lone surrogate becomes U+FFFD).
std::string Utf8(const char16_t* units, size_t count);

}  // namespace folio::rtf
