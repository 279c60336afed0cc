#pragma once
// Fixed tables of (glyph name, code) pairs: the published glyph lists, whose codes are UTF-16 units,
// and the standard encodings, whose codes are one-byte character codes. The pair arrays are
// generated at build time (library/content/tables); each table's first-byte index and its names
// by hash are built once when the library loads.
#include <cstdint>
#include <string_view>
#include <unordered_map>

struct GlyphNamePair {
  const char* name;  // null for a separator (code 1) and for the end pair (code 0)
  uint16_t code;
};

class GlyphNameTable {
 public:
  // The pair array starts with (".notdef", 0); names come in groups by first byte, each group ends
  // with a separator, and a nameless pair with code 0 ends the array.
  explicit GlyphNameTable(const GlyphNamePair* pairs) { Build(this, pairs); }

  // Fills the index: the position of the first pair whose name starts with each byte 1..127, or -1.
  // Names starting with a byte of 128 or more are never indexed (the first byte counts as signed).
  static void Build(GlyphNameTable* table, const GlyphNamePair* pairs);
  // The code of the first pair with exactly this name among the names that the index reaches (those
  // of the first group of the name's first byte). A hash lookup: a glyph list holds thousands of
  // names and every glyph shown asks for one.
  static bool Lookup(const GlyphNameTable* table, const char* name, uint16_t& code);
  // The name of the first pair with this code; a hash lookup too, since every font loaded asks for
  // the names of all 256 codes of its encoding.
  static bool ReverseLookup(const GlyphNameTable* table, uint16_t code, const char*& name);

  const GlyphNamePair* Pairs() const { return pairs_; }
  int32_t IndexOf(uint8_t firstByte) const { return index_[firstByte]; }

 private:
  const GlyphNamePair* pairs_ = nullptr;
  int32_t index_[256];
  std::unordered_map<std::string_view, uint16_t> byName_;
  std::unordered_map<uint16_t, const char*> byCode_;
};

// Glyph lists (codes are UTF-16 units).
extern GlyphNameTable g_adobeGlyphList;        // names with their Unicode values
extern GlyphNameTable g_zapfDingbatsNames;     // a1..a206 and space
extern GlyphNameTable g_symbolNames;           // Symbol font names, U+F000 plus their code
extern GlyphNameTable g_mathPrivateUse;        // math delimiters, operators and their variants
extern GlyphNameTable g_additionalGlyphNames;  // further symbol, letter-like and Arabic names
// Encodings (codes are one-byte character codes).
extern GlyphNameTable g_standardEncoding;
extern GlyphNameTable g_macRomanEncoding;      // with nbspace at 202
extern GlyphNameTable g_winAnsiEncoding;       // with Euro, nbspace and softhyphen
extern GlyphNameTable g_macExpertEncoding;
extern GlyphNameTable g_zapfDingbatsEncoding;  // the font's built-in encoding
extern GlyphNameTable g_symbolEncoding;        // the font's built-in encoding, Euro at 160
extern GlyphNameTable g_zapfDingbatsFace;      // codes of the Windows face's Unicode map
extern GlyphNameTable g_macOsRoman;            // the Mac OS character set of TrueType 'post' names
extern GlyphNameTable g_pdfDocEncoding;
