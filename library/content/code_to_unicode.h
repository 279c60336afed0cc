#pragma once
// Character codes of shown text to UTF-16: through the font's ToUnicode CMap, its CID CMap, or the
// glyph name of the code looked up in the glyph-name tables.
#include <cstdint>
#include <vector>

#include "content/cid_to_unicode.h"
#include "content/cmap.h"

// What the mapping reads of a loaded font. The font keeps owning everything pointed at.
struct C_PDF_FontCodeSource {
  int32_t kind = 0;  // 1 Type0, 2 Type1, 4 Type3, 8 TrueType, -1 another kind, 0 none
  const C_PDF_ToUnicodeCMap* toUnicode = nullptr;
  const C_PDF_CidCMap* cidCMap = nullptr;      // Type0 fonts, and simple fonts whose codes are GBK's
  const char* const* differencesNames = nullptr;  // 256 entries (null entries: none), or null
  const char* const* encodingNames = nullptr;     // 256 entries (null entries: none), or null
  const char* faceName = "";                      // the installed face that stands in for the font
  // Type0 fonts whose CIDs belong to a published collection: the collection's characters, used for
  // the codes the ToUnicode map (if any) leaves out.
  const C_PDF_CidToUnicode* cidToUnicode = nullptr;
  // Type0 fonts with an embedded program: the character of each CID through the program's own
  // Unicode character map (0: none), or null.
  const std::vector<char32_t>* faceCidUnicode = nullptr;
  // Type0 fonts with no ToUnicode map, no collection and no embedded program: nothing says what
  // their CIDs draw, and producers that write such fonts give the characters' own values as CIDs
  // (as other readers take them).
  bool cidIsCharacter = false;
  // A Symbol font: what its codes map to in the private-use row U+F020-U+F0FF is read as the
  // standard character of the Symbol code (SymbolCharacter).
  bool symbolEncoded = false;
  // A simple font other than the dingbats whose Differences names are all a letter and the number
  // of their own code (a73, g65, G065): the names tell nothing but the code, which is the text.
  bool namesNumberCodes = false;
  // A simple font whose Differences names are none the glyph lists know (g18, g152: the glyphs'
  // numbers in the producer's face), given from a code below 32 on (codes numbered in the order the
  // glyphs were first used), and no ToUnicode map: its codes are no characters, nor are the names.
  bool namesNumberGlyphs = false;
};

// Writes the UTF-16 units of the code at the start of the bytes to `out` (room for kCMapMaxUnits)
// and their number to unitCount, 0 when nothing is mapped. codeLength is the length by which the
// shown string advances; 0 lets the CMap lookups find it. A Type0 code is not its own character:
// without a ToUnicode mapping, the CID's character comes from the collection's table or the
// embedded program's character map (or is the CID, for fonts marked cidIsCharacter), else there is
// none and `unmapped` (when given) is set; so too for a Differences name of a font marked
// namesNumberGlyphs that the glyph lists do not know.
void GlyphCodeToUnicode(const C_PDF_FontCodeSource& font, const uint8_t* bytes, int32_t count, int32_t codeLength,
                        char16_t* out, int32_t& unitCount, bool* unmapped = nullptr);

// The text of a glyph name: the name through the glyph lists, in the order text mapping uses them
// (Symbol names first only for the face named "Symbol"), else by the standard rules of glyph naming
// (what follows the first period dropped, the parts joined by underscores each a glyph name,
// uniXXXX[XXXX...] and uXXXX[XX] the characters they number). Writes at most `capacity` UTF-16
// units and returns their number, 0 when the name gives none.
int32_t GlyphNameToUnicode(const char* name, const char* faceName, char16_t* out, int32_t capacity);
// The same when the name gives exactly one unit.
bool GlyphNameToUnicode(const char* name, const char* faceName, uint16_t& unit);

// The standard character that the Symbol font draws for the private-use unit U+F000 plus its code
// (U+F0B7 the bullet U+2022, U+F061 alpha U+03B1); any other unit, and a code whose character has no
// place outside the private-use area, is returned as it is.
char16_t SymbolCharacter(char16_t unit);

// Removes control units (below U+0020, and U+007F, U+0081, U+008D, U+008F, U+0090, U+009D) unless
// the face is a Wingdings face; returns the new count.
int32_t StripControlCodes(const char* faceName, char16_t* units, int32_t count);
