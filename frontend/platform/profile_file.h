#pragma once
// Profile (INI) files as the program keeps its settings: "[Section]" headers and "key=value" lines,
// UTF-8, names matched without regard to ASCII case. Our own reader and writer, so that every value
// that is written comes back unchanged (no length limit, no escaping, no lines of our own added).
#include <optional>
#include <string>

namespace folio::forms {

// The value of `key` in `section` of `file`, or nothing when the file, section or key is missing.
// Section and key names match case-blind with surrounding blanks ignored; the first matching
// section and key win. The value is the text after the first "=", without surrounding blanks and
// tabs; a value wholly enclosed in a pair of matching quotes (' or ") loses them.
std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                             const std::string& key);

// Writes `key=value` into `section` of `file`: replaces the key's first line, or appends the key
// after the section's last entry, or appends the section at the end; every other line is kept.
// A value that would not read back as it stands (blanks at its ends, a quote at either end) is
// written in double quotes. Creates the file, never its folder. The new text goes to a temporary
// file in the same folder that then replaces the old one, so a failed write leaves the old file.
// Returns false when nothing was written: a value holding a line break, or a failing file.
bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value);

}  // namespace folio::forms
