#pragma once
// CJK radicals (the Kangxi radicals and the radicals supplement) and the unified ideographs they look
// the same as. Fonts map both characters to one glyph, and a program that turns a glyph back into
// text by the lowest character of it (as many PDF writers' ToUnicode maps and a font's own character
// map read that way do) gives the radical: the text then holds ⼈ for 人, ⻅ for 见. The table is
// generated at build time (library/content/tables), sorted by radical.
#include <cstddef>

struct RadicalIdeograph {
  char16_t radical;
  char16_t ideograph;
};

extern const RadicalIdeograph kRadicalIdeographs[];
extern const size_t kRadicalIdeographCount;

// The unified ideograph that `unit` looks the same as when it is a radical; else `unit`.
char16_t UnifiedIdeograph(char16_t unit);
