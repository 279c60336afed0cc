#include "content/code_to_unicode.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "content/glyph_names.h"
#include "content/radical_ideographs.h"

namespace {

// Glyph names of the form Cnnnn (five characters) carry the code in decimal; the value is the C
// runtime's integer reading of the four characters.
bool DecimalCName(const char* name, uint16_t& unit) {
  if (name[0] != 'C' || std::strlen(name) != 5) return false;
  const char* p = name + 1;
  while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int32_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) value = value * 10 + (*p - '0');
  if (negative) value = -value;
  if (value == 0) return false;
  unit = uint16_t(uint32_t(value));
  return true;
}

// Appends a character as one or two UTF-16 units while there is room; false without room.
bool AppendCharacter(char32_t c, char16_t* out, int32_t capacity, int32_t& n) {
  if (c >= 0x10000) {
    if (n + 2 > capacity) return false;
    out[n++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
    out[n++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
    return true;
  }
  if (n + 1 > capacity) return false;
  out[n++] = char16_t(c);
  return true;
}

// Upper-case hexadecimal digits only, as glyph names write them.
bool HexDigits(std::string_view digits, char32_t& value) {
  value = 0;
  for (const char c : digits) {
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    value = value * 16 + char32_t(c <= '9' ? c - '0' : c - 'A' + 10);
  }
  return true;
}

bool IsScalar(char32_t c) { return c != 0 && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

// The glyph lists, in the order text mapping consults them; Symbol names first only for the face
// named "Symbol".
bool ListedName(const char* name, const char* faceName, uint16_t& unit) {
  if (faceName != nullptr && std::strcmp(faceName, "Symbol") == 0 &&
      GlyphNameTable::Lookup(&g_symbolNames, name, unit))
    return true;
  for (const GlyphNameTable* table :
       {&g_zapfDingbatsNames, &g_adobeGlyphList, &g_mathPrivateUse, &g_additionalGlyphNames})
    if (GlyphNameTable::Lookup(table, name, unit)) return true;
  return false;
}

// One part of a name by the glyph-naming rules: a listed name, "uni" and groups of four digits (a
// character each), or "u" and four to six digits.
void AppendNamePart(std::string_view part, const char* faceName, char16_t* out, int32_t capacity, int32_t& n) {
  if (part.empty() || part.size() > 255) return;
  const std::string name(part);
  uint16_t unit = 0;
  if (ListedName(name.c_str(), faceName, unit)) {
    AppendCharacter(unit, out, capacity, n);
    return;
  }
  char32_t c = 0;
  if (part.size() >= 7 && part.substr(0, 3) == "uni" && (part.size() - 3) % 4 == 0) {
    const int32_t before = n;
    for (size_t at = 3; at < part.size(); at += 4)
      if (!HexDigits(part.substr(at, 4), c) || !IsScalar(c) || !AppendCharacter(c, out, capacity, n)) {
        n = before;
        return;
      }
  } else if (part.size() >= 5 && part.size() <= 7 && part[0] == 'u' && HexDigits(part.substr(1), c) && IsScalar(c)) {
    AppendCharacter(c, out, capacity, n);
  }
}

}  // namespace

int32_t GlyphNameToUnicode(const char* name, const char* faceName, char16_t* out, int32_t capacity) {
  if (name == nullptr || out == nullptr || capacity <= 0) return 0;
  uint16_t unit = 0;
  if (ListedName(name, faceName, unit) || DecimalCName(name, unit)) {
    out[0] = char16_t(unit);
    return 1;
  }
  // The standard rules: what follows the first period only tells a variant of the glyph; the parts
  // joined by underscores are the characters of a ligature, each named as a glyph of its own.
  const std::string_view whole(name);
  const std::string_view base = whole.substr(0, whole.find('.'));
  int32_t n = 0;
  for (size_t at = 0; at <= base.size() && n < capacity;) {
    size_t end = base.find('_', at);
    if (end == std::string_view::npos) end = base.size();
    AppendNamePart(base.substr(at, end - at), faceName, out, capacity, n);
    at = end + 1;
  }
  return n;
}

bool GlyphNameToUnicode(const char* name, const char* faceName, uint16_t& unit) {
  char16_t units[2];
  if (GlyphNameToUnicode(name, faceName, units, 2) != 1) return false;
  unit = units[0];
  return true;
}

int32_t StripControlCodes(const char* faceName, char16_t* units, int32_t count) {
  if (units == nullptr || count <= 0) return 0;
  if (faceName != nullptr && std::strstr(faceName, "Wingdings") != nullptr) return count;
  int32_t kept = 0;
  for (int32_t i = 0; i < count; ++i) {
    char16_t u = units[i];
    if (u < 0x20 || u == 0x7F || u == 0x81 || u == 0x8D || u == 0x8F || u == 0x90 || u == 0x9D) continue;
    units[kept++] = u;
  }
  return kept;
}

static void MapCode(const C_PDF_FontCodeSource& font, const uint8_t* bytes, int32_t count, int32_t codeLength,
                    char16_t* out, int32_t& unitCount, bool* unmapped) {
  unitCount = 0;
  if (unmapped != nullptr) *unmapped = false;
  if (font.kind == 0 || font.kind == -1 || bytes == nullptr || count <= 0 || out == nullptr) return;
  const bool type0 = font.kind == 1;
  if (font.toUnicode != nullptr) {
    int32_t length = codeLength;
    int32_t n = 0;
    if (ToUnicodeLookup(font.toUnicode, bytes, count, length, out, n)) {
      n = StripControlCodes(font.faceName, out, n);
      if (n > 0 || type0) {
        unitCount = n;
        return;
      }
    }
  }
  if (type0) {
    // A CID is a glyph number, never a character: the font's collection or its program's own
    // character map says which character it is, else the code gives no text.
    uint16_t cid = 0;
    bool found = true;
    if (font.cidCMap != nullptr) {
      int32_t length = codeLength;
      found = CidLookup(font.cidCMap, bytes, count, length, cid);
    } else {
      // A code cut short by the end of its string is the bytes that are left.
      cid = count >= 2 ? uint16_t((bytes[0] << 8) | bytes[1]) : bytes[0];
    }
    int32_t n = 0;
    if (found && font.cidToUnicode != nullptr) n = font.cidToUnicode->Lookup(cid, out);
    if (found && n == 0 && font.faceCidUnicode != nullptr && cid < font.faceCidUnicode->size()) {
      const char32_t c = (*font.faceCidUnicode)[cid];
      if (IsScalar(c)) AppendCharacter(c, out, kCMapMaxUnits, n);
    }
    if (found && n == 0 && font.cidIsCharacter && (cid < 0xD800 || cid > 0xDFFF)) {
      out[0] = char16_t(cid);
      n = 1;
    }
    if (n == 0 && unmapped != nullptr) *unmapped = true;
    unitCount = StripControlCodes(font.faceName, out, n);
  } else {
    // A two-byte code of a simple font whose codes are GBK's is the collection's character.
    if (font.cidCMap != nullptr && codeLength == 2 && count >= 2) {
      int32_t length = 2;
      uint16_t cid = 0;
      int32_t n = 0;
      if (font.cidToUnicode != nullptr && CidLookup(font.cidCMap, bytes, 2, length, cid))
        n = font.cidToUnicode->Lookup(cid, out);
      if (n == 0 && unmapped != nullptr) *unmapped = true;
      unitCount = StripControlCodes(font.faceName, out, n);
      return;
    }
    uint8_t code = bytes[0];
    const char* name = font.differencesNames ? font.differencesNames[code] : nullptr;
    // Names that only number their codes (a73 for the code 73) name no character: the code is its
    // own.
    const bool numbered = name != nullptr && font.namesNumberCodes;
    if (name == nullptr && font.encodingNames != nullptr) name = font.encodingNames[code];
    if (name != nullptr && std::strcmp(name, ".notdef") == 0) return;
    int32_t n = name == nullptr || numbered ? 0 : GlyphNameToUnicode(name, font.faceName, out, kCMapMaxUnits);
    if (n == 0 && name != nullptr && font.namesNumberGlyphs && font.differencesNames && font.differencesNames[code]) {
      if (unmapped != nullptr) *unmapped = true;
      return;
    }
    if (n == 0) out[n++] = char16_t(code);
    unitCount = StripControlCodes(font.faceName, out, n);
  }
}

namespace {

// Glyphs of the Symbol font to which the glyph list gives private-use values: the pieces of tall
// brackets, braces, integrals and arrows, and the sans and serif marks. Their standard characters.
struct SymbolPiece {
  const char* name;
  char16_t unit;
};
constexpr SymbolPiece kSymbolPieces[] = {
    {"arrowvertex", 0x23D0},    {"arrowhorizex", 0x23AF},   {"radicalex", 0x203E},      {"registersans", 0x00AE},
    {"copyrightsans", 0x00A9},  {"trademarksans", 0x2122},  {"registerserif", 0x00AE},  {"copyrightserif", 0x00A9},
    {"trademarkserif", 0x2122}, {"parenlefttp", 0x239B},    {"parenleftex", 0x239C},    {"parenleftbt", 0x239D},
    {"parenrighttp", 0x239E},   {"parenrightex", 0x239F},   {"parenrightbt", 0x23A0},   {"bracketlefttp", 0x23A1},
    {"bracketleftex", 0x23A2},  {"bracketleftbt", 0x23A3},  {"bracketrighttp", 0x23A4}, {"bracketrightex", 0x23A5},
    {"bracketrightbt", 0x23A6}, {"bracelefttp", 0x23A7},    {"braceleftmid", 0x23A8},   {"braceleftbt", 0x23A9},
    {"braceex", 0x23AA},        {"bracerighttp", 0x23AB},   {"bracerightmid", 0x23AC},  {"bracerightbt", 0x23AD},
    {"integralex", 0x23AE},
};

bool IsPrivateUse(char16_t c) { return c >= 0xE000 && c <= 0xF8FF; }

}  // namespace

char16_t SymbolCharacter(char16_t unit) {
  if (unit < 0xF020 || unit > 0xF0FF) return unit;
  const char* name = nullptr;
  if (!GlyphNameTable::ReverseLookup(&g_symbolEncoding, uint16_t(unit - 0xF000), name) || name == nullptr)
    return unit;
  for (const SymbolPiece& piece : kSymbolPieces)
    if (std::strcmp(piece.name, name) == 0) return piece.unit;
  uint16_t value = 0;
  if (!GlyphNameTable::Lookup(&g_adobeGlyphList, name, value) || IsPrivateUse(char16_t(value))) return unit;
  return char16_t(value);
}

void GlyphCodeToUnicode(const C_PDF_FontCodeSource& font, const uint8_t* bytes, int32_t count, int32_t codeLength,
                        char16_t* out, int32_t& unitCount, bool* unmapped) {
  MapCode(font, bytes, count, codeLength, out, unitCount, unmapped);
  // A radical is the ideograph whose glyph it shares: the writer of the map, or the font's own
  // character map read by its lowest character, named the glyph by the radical.
  for (int32_t i = 0; i < unitCount; ++i) out[i] = UnifiedIdeograph(out[i]);
  if (!font.symbolEncoded || unitCount <= 0) return;
  // The Symbol font's codes name its own glyphs, which readers find only in its private-use row and
  // draw nothing for without the font: they become the characters those glyphs stand for. A code
  // of a simple font that nothing names came out as itself; it is the Symbol code as well.
  if (font.kind != 1 && font.toUnicode == nullptr && unitCount == 1 && out[0] == bytes[0]) {
    const char* name = font.differencesNames ? font.differencesNames[bytes[0]] : nullptr;
    if (name == nullptr && font.encodingNames != nullptr) name = font.encodingNames[bytes[0]];
    uint16_t named = 0;
    if (name == nullptr || !GlyphNameToUnicode(name, font.faceName, named)) out[0] = char16_t(0xF000 + bytes[0]);
  }
  for (int32_t i = 0; i < unitCount; ++i) out[i] = SymbolCharacter(out[i]);
}

char16_t UnifiedIdeograph(char16_t unit) {
  if (unit < 0x2E80 || unit > 0x2FDF) return unit;
  const RadicalIdeograph* end = kRadicalIdeographs + kRadicalIdeographCount;
  const RadicalIdeograph* found = std::lower_bound(
      kRadicalIdeographs, end, unit, [](const RadicalIdeograph& r, char16_t u) { return r.radical < u; });
  return found != end && found->radical == unit ? found->ideograph : unit;
}
