#include "content/text_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/font.h"
#include "content/font_list.h"
#include "content/graphics_state.h"
#include "content/page_content.h"
#include "content/page_text.h"
#include "content/text_item.h"
#include "content/xobject.h"
#include "content/text_item_edit.h"
#include "reader/annotation.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

struct ComposeRow {
  char16_t base;
  char16_t accent;
  char16_t composed;
};

// Base letter, accent printed over it, the letter they make; searched in order, first match wins.
constexpr ComposeRow kComposeRows[] = {
    {0x0041, 0x00B4, 0x00C1},
    {0x0043, 0x00B4, 0x0106},
    {0x0045, 0x00B4, 0x00C9},
    {0x0049, 0x00B4, 0x00CD},
    {0x004F, 0x00B4, 0x00D3},
    {0x0055, 0x00B4, 0x00DA},
    {0x0059, 0x00B4, 0x00DD},
    {0x0061, 0x00B4, 0x00E1},
    {0x0063, 0x00B4, 0x0107},
    {0x0065, 0x00B4, 0x00E9},
    {0x0131, 0x00B4, 0x00ED},
    {0x006F, 0x00B4, 0x00F3},
    {0x0075, 0x00B4, 0x00FA},
    {0x0079, 0x00B4, 0x00FD},
    {0x0041, 0x02C6, 0x00C2},
    {0x0043, 0x02C6, 0x0108},
    {0x0045, 0x02C6, 0x00CA},
    {0x0047, 0x02C6, 0x011C},
    {0x0048, 0x02C6, 0x0124},
    {0x0049, 0x02C6, 0x00CE},
    {0x004A, 0x02C6, 0x0134},
    {0x004F, 0x02C6, 0x00D4},
    {0x0053, 0x02C6, 0x015C},
    {0x0055, 0x02C6, 0x00DB},
    {0x0057, 0x02C6, 0x0174},
    {0x0059, 0x02C6, 0x0176},
    {0x0061, 0x02C6, 0x00E2},
    {0x0063, 0x02C6, 0x0109},
    {0x0065, 0x02C6, 0x00EA},
    {0x0067, 0x02C6, 0x011D},
    {0x0068, 0x02C6, 0x0125},
    {0x0131, 0x02C6, 0x00EE},
    {0xF6BE, 0x02C6, 0x0135},
    {0x006F, 0x02C6, 0x00F4},
    {0x0073, 0x02C6, 0x015D},
    {0x0075, 0x02C6, 0x00FB},
    {0x0077, 0x02C6, 0x0175},
    {0x0079, 0x02C6, 0x0177},
    {0x0041, 0x00A8, 0x00C4},
    {0x0045, 0x00A8, 0x00CB},
    {0x0049, 0x00A8, 0x00CF},
    {0x004F, 0x00A8, 0x00D6},
    {0x0055, 0x00A8, 0x00DC},
    {0x0059, 0x00A8, 0x0178},
    {0x0061, 0x00A8, 0x00E4},
    {0x0065, 0x00A8, 0x00EB},
    {0x0131, 0x00A8, 0x00EF},
    {0x006F, 0x00A8, 0x00F6},
    {0x0075, 0x00A8, 0x00FC},
    {0x0079, 0x00A8, 0x00FF},
    {0x0041, 0x0060, 0x00C0},
    {0x0045, 0x0060, 0x00C8},
    {0x0049, 0x0060, 0x00CC},
    {0x004F, 0x0060, 0x00D2},
    {0x0055, 0x0060, 0x00D9},
    {0x0061, 0x0060, 0x00E0},
    {0x0065, 0x0060, 0x00E8},
    {0x0131, 0x0060, 0x00EC},
    {0x006F, 0x0060, 0x00F2},
    {0x0075, 0x0060, 0x00F9},
    {0x0041, 0x02DA, 0x00C5},
    {0x0055, 0x02DA, 0x016E},
    {0x0061, 0x02DA, 0x00E5},
    {0x0075, 0x02DA, 0x016F},
    {0x0041, 0x02DC, 0x00C3},
    {0x0049, 0x02DC, 0x0128},
    {0x004E, 0x02DC, 0x00D1},
    {0x004F, 0x02DC, 0x00D5},
    {0x0055, 0x02DC, 0x0168},
    {0x0061, 0x02DC, 0x00E3},
    {0x0131, 0x02DC, 0x0129},
    {0x006E, 0x02DC, 0x00F1},
    {0x006F, 0x02DC, 0x00F5},
    {0x0075, 0x02DC, 0x0169},
    {0x0041, 0x02C9, 0x0100},
    {0x0045, 0x02C9, 0x0112},
    {0x0048, 0x02C9, 0x0126},
    {0x0049, 0x02C9, 0x012A},
    {0x004F, 0x02C9, 0x014C},
    {0x0055, 0x02C9, 0x016A},
    {0x0061, 0x02C9, 0x0101},
    {0x0064, 0x02C9, 0x0111},
    {0x0065, 0x02C9, 0x0113},
    {0x0068, 0x02C9, 0x0127},
    {0x0131, 0x02C9, 0x012B},
    {0x006F, 0x02C9, 0x014D},
    {0x0075, 0x02C9, 0x016B},
    {0x0041, 0x02D8, 0x0102},
    {0x0045, 0x02D8, 0x0114},
    {0x0047, 0x02D8, 0x011E},
    {0x0049, 0x02D8, 0x012C},
    {0x004F, 0x02D8, 0x014E},
    {0x0055, 0x02D8, 0x016C},
    {0x0061, 0x02D8, 0x0103},
    {0x0065, 0x02D8, 0x0115},
    {0x0067, 0x02D8, 0x011F},
    {0x0131, 0x02D8, 0x012D},
    {0x006F, 0x02D8, 0x014F},
    {0x0075, 0x02D8, 0x016D},
    {0x0041, 0x02DB, 0x0104},
    {0x0045, 0x02DB, 0x0118},
    {0x0049, 0x02DB, 0x012E},
    {0x004F, 0x02DB, 0x01EA},
    {0x0055, 0x02DB, 0x0172},
    {0x0061, 0x02DB, 0x0105},
    {0x0065, 0x02DB, 0x0119},
    {0x0131, 0x02DB, 0x012F},
    {0x006F, 0x02DB, 0x01EB},
    {0x0075, 0x02DB, 0x0173},
    {0x0041, 0x02C7, 0x01CD},
    {0x0043, 0x02C7, 0x010C},
    {0x0044, 0x02C7, 0x010E},
    {0x0045, 0x02C7, 0x011A},
    {0x0047, 0x02C7, 0x01E6},
    {0x0049, 0x02C7, 0x01CF},
    {0x004B, 0x02C7, 0x01E8},
    {0x004C, 0x02C7, 0x013D},
    {0x004E, 0x02C7, 0x0147},
    {0x004F, 0x02C7, 0x01D1},
    {0x0052, 0x02C7, 0x0158},
    {0x0053, 0x02C7, 0x0160},
    {0x0053, 0x02C7, 0x0160},
    {0x0054, 0x02C7, 0x0164},
    {0x0055, 0x02C7, 0x01D3},
    {0x005A, 0x02C7, 0x017D},
    {0x005A, 0x02C7, 0x017D},
    {0x0061, 0x02C7, 0x01CE},
    {0x0063, 0x02C7, 0x010D},
    {0x0065, 0x02C7, 0x011B},
    {0x0067, 0x02C7, 0x01E7},
    {0x0131, 0x02C7, 0x01D0},
    {0xF6BE, 0x02C7, 0x01F0},
    {0x006B, 0x02C7, 0x01E9},
    {0x006C, 0x02C7, 0x013E},
    {0x006E, 0x02C7, 0x0148},
    {0x006F, 0x02C7, 0x01D2},
    {0x0072, 0x02C7, 0x0159},
    {0x0073, 0x02C7, 0x0161},
    {0x0073, 0x02C7, 0x0161},
    {0x0074, 0x02C7, 0x0165},
    {0x0075, 0x02C7, 0x01D4},
    {0x007A, 0x02C7, 0x017E},
    {0x007A, 0x02C7, 0x017E},
    {0x0041, 0x030F, 0x0200},
    {0x0045, 0x030F, 0x0204},
    {0x0049, 0x030F, 0x0208},
    {0x004F, 0x030F, 0x020C},
    {0x0052, 0x030F, 0x0210},
    {0x0055, 0x030F, 0x0214},
    {0x0061, 0x030F, 0x0201},
    {0x0065, 0x030F, 0x0205},
    {0x0131, 0x030F, 0x0209},
    {0x006F, 0x030F, 0x020D},
    {0x0072, 0x030F, 0x0211},
    {0x0075, 0x030F, 0x0215},
    {0x0041, 0x0311, 0x0202},
    {0x0045, 0x0311, 0x0206},
    {0x0049, 0x0311, 0x020A},
    {0x004F, 0x0311, 0x020E},
    {0x0052, 0x0311, 0x0212},
    {0x0055, 0x0311, 0x0216},
    {0x0061, 0x0311, 0x0203},
    {0x0065, 0x0311, 0x0207},
    {0x0131, 0x0311, 0x020B},
    {0x006F, 0x0311, 0x020F},
    {0x0072, 0x0311, 0x0213},
    {0x0075, 0x0311, 0x0217},
    {0x0043, 0x00B8, 0x00C7},
    {0x0063, 0x00B8, 0x00E7},
    {0x0043, 0x25CB, 0x00A9},
    {0x0052, 0x25CB, 0x00AE},
    {0x0063, 0x25CB, 0x00A9},
    {0x0043, 0x25E6, 0x00A9},
    {0x0052, 0x25E6, 0x00AE},
    {0x0063, 0x25E6, 0x00A9},
    {0x0043, 0x25EF, 0x00A9},
    {0x0052, 0x25EF, 0x00AE},
    {0x0063, 0x25EF, 0x00A9},
    {0x0043, 0x20DD, 0x00A9},
    {0x0052, 0x20DD, 0x00AE},
    {0x0063, 0x20DD, 0x00A9},
    {0x0043, 0x02D9, 0x010A},
    {0x0045, 0x02D9, 0x0116},
    {0x0047, 0x02D9, 0x0120},
    {0x0049, 0x02D9, 0x0130},
    {0x005A, 0x02D9, 0x017B},
    {0x0063, 0x02D9, 0x010B},
    {0x0065, 0x02D9, 0x0117},
    {0x0067, 0x02D9, 0x0121},
    {0x007A, 0x02D9, 0x017C},
    {0x0044, 0x002D, 0x00D0},
    {0x0054, 0x002D, 0x0166},
    {0x005A, 0x002D, 0x01B5},
    {0x002B, 0x002D, 0x00B1},
    {0x0074, 0x002D, 0x0167},
    {0x007A, 0x002D, 0x01B6},
    {0x0044, 0x00AD, 0x00D0},
    {0x0054, 0x00AD, 0x0166},
    {0x005A, 0x00AD, 0x01B5},
    {0x0074, 0x00AD, 0x0167},
    {0x007A, 0x00AD, 0x01B6},
    {0x0047, 0x002C, 0x0122},
    {0x004B, 0x002C, 0x0136},
    {0x004C, 0x002C, 0x013B},
    {0x004E, 0x002C, 0x0145},
    {0x0052, 0x002C, 0x0156},
    {0x0053, 0x002C, 0x015E},
    {0x0054, 0x002C, 0x0162},
    {0x006B, 0x002C, 0x0137},
    {0x006C, 0x002C, 0x013C},
    {0x006E, 0x002C, 0x0146},
    {0x0072, 0x002C, 0x0157},
    {0x0073, 0x002C, 0x015F},
    {0x0074, 0x002C, 0x0163},
    {0x0047, 0x02CA, 0x01F4},
    {0x004C, 0x02CA, 0x0139},
    {0x004E, 0x02CA, 0x0143},
    {0x0052, 0x02CA, 0x0154},
    {0x0053, 0x02CA, 0x015A},
    {0x005A, 0x02CA, 0x0179},
    {0x0067, 0x02CA, 0x01F5},
    {0x006C, 0x02CA, 0x013A},
    {0x006E, 0x02CA, 0x0144},
    {0x0072, 0x02CA, 0x0155},
    {0x0073, 0x02CA, 0x015B},
    {0x007A, 0x02CA, 0x017A},
    {0x004C, 0x002F, 0x0141},
    {0x004F, 0x002F, 0x00D8},
    {0x0063, 0x002F, 0x00A2},
    {0x006C, 0x002F, 0x0142},
    {0x003D, 0x002F, 0x2260},
    {0x006F, 0x002F, 0x00F8},
    {0x004F, 0x02DD, 0x0150},
    {0x0055, 0x02DD, 0x0170},
    {0x006F, 0x02DD, 0x0151},
    {0x0075, 0x02DD, 0x0171},
    {0x0059, 0x003D, 0x00A5},
    {0x0064, 0x02BC, 0x010F},
    {0x0067, 0x02BB, 0x0123},
    {0x002B, 0x005F, 0x00B1},
};

constexpr char16_t kBlank = 0x20, kUnderscore = 0x5F, kDot = 0x2E;

bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Letters by the C runtime's idea of a letter in the 8-bit range and the Unicode letter blocks above.
bool IsLetter(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  if (c < 0xC0) return c == 0xAA || c == 0xB5 || c == 0xBA;
  if (c == 0xD7 || c == 0xF7) return false;
  if (c < 0x2000) return true;
  return c >= 0x3040 && c < 0xD800;
}

double EntrySize(C_PDF_Document* document, uint32_t style) {
  const C_PDF_FontListEntry* e = FindFontListEntry(document, style);
  return e ? e->size : 0.0;
}

// A size in whole points, as the overstrike rules compare them.
int32_t WholeSize(double size) {
  if (!(size > 0.0)) return 0;
  return size >= 1000.0 ? 1000 : int32_t(size);
}

uint32_t StyleKey(C_PDF_Document* document, const C_PDF_Font* font, uint32_t colour, double h, char16_t code,
                  uint8_t style) {
  if (!document) return 0;
  return FindOrAddFontListEntry(document->fontList, font, colour & 0x00FFFFFFu, h, code, style);
}

bool IsSymbolFont(const C_PDF_Font* font) {
  if (!font) return false;
  const size_t n = strnlen(font->faceName, sizeof font->faceName);
  const std::string face(font->faceName, n);
  return face == "Symbol" || face.find("Wingdings") != std::string::npos;
}

// Inserts `item` into the list right after `after`.
void LinkAfter(C_PDF_TextItem* after, C_PDF_TextItem* item) {
  item->next = after->next;
  if (after->next) after->next->previous = item;
  after->next = item;
  item->previous = after;
}

void Empty(C_PDF_TextItem* item) {
  item->vacant = 1;
  item->isText = 0;
}

// An item that a glyph of another run lands on ends there and keeps its text: the glyph starts an
// item of its own and later glyphs no longer overstrike the split-off one. (Made vacant it would
// lose its text unless the next item rejoined it.)
void SplitOff(C_PDF_TextItem* item) { item->splitOff = 1; }

// Whether a glyph's style is of another face, size or colour than a character it lands on: such a
// glyph is text of its own drawn over the run (a seal's text over a signature), not a correction
// of that character, and both stay.
bool OtherStyle(C_PDF_Document* doc, uint32_t a, uint32_t b) {
  if (a == b) return false;
  const C_PDF_FontListEntry* x = FindFontListEntry(doc, a);
  const C_PDF_FontListEntry* y = FindFontListEntry(doc, b);
  if (!x || !y) return false;
  return x->colour != y->colour || WholeSize(x->size) != WholeSize(y->size) ||
         std::strcmp(x->faceName, y->faceName) != 0;
}

// What the overstrike rules decided for a glyph.
enum class Overstrike { kNone, kDrop, kNewItem };

struct Glyph {
  char16_t code;
  float x, y, w, h;
  uint32_t colour;
  const C_PDF_Font* font;
  int32_t operation;
  int32_t angle;
  bool symbol;
  uint8_t style;  // style bits beyond the font's (C_PDF_GlyphRecord::style)
};

void Underscore(C_PDF_PageContent* page, const Glyph& g) {
  RemoveUnderscoreChain(page->currentItem, g.x, g.y);
  page->underscoreSeen = 1;
}

Overstrike OverstrikeCurrent(C_PDF_PageContent* page, C_PDF_TextItem* item, const Glyph& g, uint32_t gStyle,
                             int32_t gSize, bool& nextItem) {
  C_PDF_Document* doc = page->document;
  const float x = g.x, w = g.w, h = g.h;
  const float t = std::max(0.35f * w, std::min(0.2f * h, 0.45f * w));
  const int32_t n = item->glyphCount;
  int32_t found = -1;
  for (int32_t i = 0; i < n; ++i) {
    const float xi = item->positions[size_t(i)];
    if (std::fabs(x - xi) > 0.5f * w) continue;
    bool near = false;
    for (int32_t k = i + 1; k <= i + 2 && k < n; ++k)
      if (std::fabs(item->positions[size_t(k)] - x) < t) near = true;
    if (near) continue;
    if (!FindFontListEntry(doc, item->styles[size_t(i)])) continue;
    if (g.code == kDot && i == n - 1 && item->text[size_t(i)] != kDot) continue;
    found = i;
    break;
  }
  nextItem = false;
  if (found < 0) return Overstrike::kNone;
  const int32_t i = found;
  const char16_t u = item->text[size_t(i)];
  const int32_t e = WholeSize(EntrySize(doc, item->styles[size_t(i)]));
  const float xi = item->positions[size_t(i)];
  if (i == n - 1 && u == kDot && 0.7 * e > gSize && g.y < item->baseline - 0.2f * float(e)) {
    nextItem = true;  // a dot above the line: look at the predecessor
    return Overstrike::kNone;
  }
  if (std::fabs(x - xi) < t && u == g.code) {
    // A larger copy of the letter is a mark of its own: it starts an item, and the item it lands
    // on keeps its text. (Emptying that item lost its other letters.)
    if (e + 2 < gSize) {
      SplitOff(item);
      return Overstrike::kNewItem;
    }
    item->styles[size_t(i)] = OverprintedStyle(doc, item->styles[size_t(i)], gStyle, x - xi, g.y - item->baseline, g.h);
    return Overstrike::kDrop;
  }
  auto widenInk = [&](bool wasBlank, char16_t now) {
    if (wasBlank && now != kBlank && item->end + 0.2f * w < item->farRight) item->end = item->farRight;
  };
  if (std::fabs(x - xi) >= 0.2f * w && u != kBlank) {
    if (g.code == kUnderscore) {
      Underscore(page, g);
      return Overstrike::kDrop;
    }
    if (g.code == 0xA8 && !g.symbol) return Overstrike::kDrop;
    if (g.code == kBlank && i == n - 1) return Overstrike::kDrop;
    SplitOff(item);
    return Overstrike::kNewItem;
  }
  char16_t composed;
  uint32_t style;
  if (ComposeOverstrike(u, item->styles[size_t(i)], g.code, gStyle, composed, style)) {
    item->text[size_t(i)] = composed;
    item->numberScan.Forget();
    item->styles[size_t(i)] = style;
    widenInk(u == kBlank, composed);
    return Overstrike::kDrop;
  }
  if (u != kBlank && OtherStyle(doc, item->styles[size_t(i)], gStyle)) {
    SplitOff(item);
    return Overstrike::kNewItem;
  }
  if (gSize < e + 2 && gSize < 50) {
    item->text[size_t(i)] = g.code;
    item->styles[size_t(i)] = gStyle;
    item->numberScan.Forget();
    widenInk(u == kBlank, g.code);
    return Overstrike::kDrop;
  }
  if (g.code == kUnderscore) {
    Underscore(page, g);
    return Overstrike::kDrop;
  }
  SplitOff(item);
  return Overstrike::kNewItem;
}

Overstrike OverstrikeEarlier(C_PDF_PageContent* page, C_PDF_TextItem* item, const Glyph& g, uint32_t gStyle,
                             int32_t gSize, int32_t itemSize) {
  C_PDF_Document* doc = page->document;
  if (itemSize > 70 && itemSize < 1000 && gSize < itemSize - 2) {
    // Smaller text on a big letter (a heading, an initial) writes no overstrike over it: the big
    // item keeps its text but takes no more overstrikes, and the walk goes on.
    SplitOff(item);
    return Overstrike::kNone;
  }
  if (g.code == kDot) return Overstrike::kNone;
  const float x = g.x, w = g.w;
  const int32_t n = item->glyphCount;
  const auto& p = item->positions;
  auto between = [&](int32_t i) { return i > 0 && p[size_t(i - 1)] < x && x < p[size_t(i)]; };
  int32_t found = -1;
  for (int32_t i = 0; i < n; ++i) {
    if (!FindFontListEntry(doc, item->styles[size_t(i)])) continue;
    if (!(std::fabs(x - p[size_t(i)]) <= 0.5f * w || between(i))) continue;
    if (i != n - 1 && std::fabs(x - p[size_t(i)]) > std::fabs(x - p[size_t(i + 1)])) continue;
    found = i;
    break;
  }
  if (found < 0) return Overstrike::kNone;
  const int32_t i = found;
  const char16_t u = item->text[size_t(i)];
  const int32_t e = WholeSize(EntrySize(doc, item->styles[size_t(i)]));
  const float t = std::max(0.2f * w, 1.0f);
  const float dx = std::fabs(x - p[size_t(i)]);
  if (dx < t && u == g.code) {
    if (e + 2 < gSize) {
      SplitOff(item);
      return Overstrike::kNewItem;
    }
    item->styles[size_t(i)] = OverprintedStyle(doc, item->styles[size_t(i)], gStyle, x - p[size_t(i)],
                                               g.y - item->baseline, g.h);
    return Overstrike::kDrop;
  }
  if ((dx >= t && u != kBlank && !between(i)) || e + 2 <= gSize) {
    if (g.code == kUnderscore) {
      Underscore(page, g);
      return Overstrike::kDrop;
    }
    SplitOff(item);
    return Overstrike::kNewItem;
  }
  if (dx <= 0.5f * w) {
    if (g.code == kUnderscore && g.y > item->baseline - 1.0f) {
      Underscore(page, g);
      return Overstrike::kDrop;
    }
    if (u != kBlank && OtherStyle(doc, item->styles[size_t(i)], gStyle)) {
      SplitOff(item);
      return Overstrike::kNewItem;
    }
    item->text[size_t(i)] = g.code;
    item->styles[size_t(i)] = gStyle;
    item->numberScan.Forget();
    return Overstrike::kDrop;
  }
  if (n < item->capacity - 1 && size_t(n) < item->text.size()) {
    for (int32_t k = n; k > i; --k) {
      item->text[size_t(k)] = item->text[size_t(k - 1)];
      item->styles[size_t(k)] = item->styles[size_t(k - 1)];
      item->positions[size_t(k)] = item->positions[size_t(k - 1)];
    }
    item->text[size_t(i)] = g.code;
    item->styles[size_t(i)] = gStyle;
    item->numberScan.Forget();
    item->positions[size_t(i)] = x;
    ++item->glyphCount;
    for (int32_t r = 0; r < item->scriptRunCount && r < C_PDF_TextItem::kScriptRuns; ++r) {
      C_PDF_ScriptRun& run = item->scriptRuns[size_t(r)];
      if (run.first >= i) ++run.first;
      if (run.last >= i) ++run.last;
    }
  }
  return Overstrike::kDrop;
}

// The order guard's test of one earlier item `it` of the current item `cur`'s chain: a live item
// whose left lies in [lo, hi) (between the current item's left and the glyph) on the current line.
bool Interposed(const C_PDF_TextItem* cur, const C_PDF_TextItem* it, float lo, float hi) {
  if (it->vacant || it->kind != C_PDF_TextItem::kText) return false;
  const float centre = (it->baseline + it->top) / 2;
  return lo <= it->left && it->left < hi && centre <= cur->baseline && centre >= cur->top;
}

// The span the order guard looks into for a glyph: the current item's left to the glyph. False
// when it is empty (each glyph of a string shown at a tiny scale lands at the item's left).
bool GuardSpan(const C_PDF_TextItem* cur, const Glyph& g, float& lo, float& hi) {
  if (!cur) return false;
  lo = std::min(cur->left, g.x), hi = std::max(cur->left, g.x);
  return lo < hi;
}

// The overstrike walk over the current item and its predecessors. When it decides nothing (kNone),
// it has passed the chain the order guard walks (one item short of it, which it looks at last), and
// `ordered` gets the guard's answer: one walk of the chain per glyph instead of two.
Overstrike Overstrikes(C_PDF_PageContent* page, const Glyph& g, bool& ordered) {
  C_PDF_Document* doc = page->document;
  const uint32_t gStyle = StyleKey(doc, g.font, g.colour, g.h, g.code, g.style);
  const int32_t gSize = WholeSize(EntrySize(doc, gStyle));
  C_PDF_TextItem* const cur = page->currentItem;
  float lo = 0.0f, hi = 0.0f;
  bool guard = GuardSpan(cur, g, lo, hi);  // still looking for an item in the span
  ordered = false;
  int32_t steps = 0;
  C_PDF_TextItem* item = cur;
  for (; item && steps < kBuilderWalkLimit; item = item->predecessor, ++steps) {
    if (guard && steps > 0 && Interposed(cur, item, lo, hi)) guard = false, ordered = true;
    if (item->vacant || item->splitOff || item->angle != 0 || item->kind != C_PDF_TextItem::kText) continue;
    const bool current = item == page->currentItem;
    const float mgw = item->meanGlyphWidth;
    if (!(g.x + 0.8f * std::min(g.w, mgw) < item->farRight)) continue;
    if (!(item->left < g.x + g.w / 2)) continue;
    if (!(g.y - g.h / 2 < item->baseline)) continue;
    if (!((item->baseline - item->top) * 0.1f + item->top < g.y - std::min(0.4f * g.h, 7.0f))) continue;
    if (!current && !(item->meanSize > 2.0 && item->meanSize < 1000.0)) continue;
    if (item->glyphCount >= 1000 || item->glyphCount <= 0) continue;
    if (g.code == kBlank && !(current && g.x + g.w >= item->farRight - 0.2f * mgw)) return Overstrike::kDrop;
    if (g.w > 100.0f) return Overstrike::kDrop;
    if (current) {
      bool nextItem = false;
      Overstrike r = OverstrikeCurrent(page, item, g, gStyle, gSize, nextItem);
      if (r != Overstrike::kNone) return r;
      continue;
    }
    const int32_t size = WholeSize(std::clamp(item->meanSize, 0.0, 1000.0));
    Overstrike r = OverstrikeEarlier(page, item, g, gStyle, gSize, size);
    if (r != Overstrike::kNone) return r;
  }
  // The guard's chain starts one item further back and so ends one item further back.
  if (guard && item && steps == kBuilderWalkLimit && Interposed(cur, item, lo, hi)) ordered = true;
  return Overstrike::kNone;
}

// Whether a picture covers nine tenths of the displayed page or more: a page scan. Text shown
// before it is the scan's recognised text layer, kept by every reader, not text the picture hides.
bool CoversPage(const C_PDF_PageState& state, const C_PDF_TextItem* picture) {
  const bool sideways = state.rotation % 180 != 0;
  const double width = sideways ? state.boxHeight : state.boxWidth;
  const double height = sideways ? state.boxWidth : state.boxHeight;
  if (!(width > 0.0) || !(height > 0.0)) return false;
  const double w = std::fabs(double(picture->right) - picture->left);
  const double h = std::fabs(double(picture->baseline) - picture->top);
  return w * h >= 0.9 * width * height;
}

bool HiddenGlyph(C_PDF_PageContent* page, const Glyph& g) {
  if (g.operation <= 0 || !page->pageNode) return false;
  const C_PDF_PageState& state = *page->pageNode;
  const float cx = g.x + g.w / 2, cy = g.y - g.h / 2;
  if (g.operation < state.lastOpaqueOperation) {
    int32_t steps = 0;
    // Only an area painted by a later operation hides the glyph. Everything a form paints shares
    // the index of its Do, so an area of the glyph's own index may be the background the form
    // filled before its text: that one hides nothing.
    for (const C_PDF_ShapeSegment* r = state.opaqueHead; r && r->operation > g.operation && steps < kBuilderWalkLimit;
         r = r->next, ++steps)
      if (cx >= float(r->x1) && cx <= float(r->x2) && cy >= float(r->y1) && cy <= float(r->y2)) return true;
  }
  if (g.operation < state.lastPlaceholderOperation) {
    int32_t steps = 0;
    // Pictures are painted before the page's glyphs reach the builder, so their placeholders head
    // the list.
    for (const C_PDF_TextItem* it = page->firstItem; it && it != page->currentItem && steps < kBuilderWalkLimit;
         it = it->next, ++steps) {
      if (it->kind != C_PDF_TextItem::kPicture || !(it->colour & 0xFF000000u) || it->operationIndex <= g.operation)
        continue;
      if (CoversPage(state, it)) continue;
      if (cx >= std::min(it->left, it->right) && cx <= std::max(it->left, it->right) &&
          cy >= std::min(it->top, it->baseline) && cy <= std::max(it->top, it->baseline))
        return true;
    }
  }
  return false;
}

// Whether another live item of the chain lies between the current item's left and the glyph.
bool OrderGuard(C_PDF_PageContent* page, const Glyph& g) {
  C_PDF_TextItem* cur = page->currentItem;
  float lo, hi;
  if (!GuardSpan(cur, g, lo, hi)) return false;
  int32_t steps = 0;
  for (C_PDF_TextItem* it = cur->predecessor; it && steps < kBuilderWalkLimit; it = it->predecessor, ++steps)
    if (Interposed(cur, it, lo, hi)) return true;
  return false;
}

bool CrossesVerticalRule(const C_PDF_PageContent* page, const C_PDF_TextItem* item, const Glyph& g) {
  if (!page->pageNode || item->glyphCount <= 0) return false;
  const C_PDF_PageState& s = *page->pageNode;
  const double cy = g.y - g.h / 2;
  const int32_t longs = std::clamp(s.longVerticalCount, 0, C_PDF_PageState::kRuleCapacity);
  for (int32_t i = 0; i < longs; ++i) {
    const C_PDF_RuleRecord& r = s.longVertical[i];
    if (cy >= r.start && cy <= r.end && item->end <= r.position && r.position <= g.x) return true;
  }
  const int32_t shorts = std::clamp(s.shortVerticalCount, 0, C_PDF_PageState::kRuleCapacity);
  for (int32_t i = 0; i < shorts; ++i) {
    const C_PDF_RuleRecord& r = s.shortVertical[i];
    if (r.start <= (g.y - g.h) + 2 && g.y - 1 <= r.end && item->end <= r.position && r.position <= g.x) return true;
  }
  return false;
}

bool IsRaised(const C_PDF_TextItem* item, const Glyph& g) {
  const float H = item->baseline - item->top;
  return g.y > item->baseline + 0.3f * H && 0.87f * g.h > H && g.y - g.h < item->baseline && item->glyphCount < 5;
}

bool EndsWithCurrencyAfterNumber(const C_PDF_TextItem* item) {
  int32_t n = item->glyphCount, blanks = 0;
  while (n > 0 && item->text[size_t(n - 1)] == kBlank && blanks <= 4) --n, ++blanks;
  if (blanks > 4 || n <= 0) return false;
  const char16_t last = item->text[size_t(n - 1)];
  return IsUnicodeDigit(last) || last == u')';
}

bool TooManyDots(const C_PDF_TextItem* item, char16_t code) {
  int32_t marks = 1;
  for (int32_t i = item->glyphCount - 1; i >= 0; --i) {
    const char16_t c = item->text[size_t(i)];
    if (c == code)
      ++marks;
    else if (c != kBlank)
      break;
  }
  return marks > 3;
}

// Whether the item's whole text reads as a number (the text tests may change no-break spaces).
// Asked at every glyph: the item's scan reads each unit once.
bool ItemIsNumber(C_PDF_TextItem* item, bool trailingMinus) {
  return item->numberScan.IsNumber(item->text.Prefix(size_t(std::max(item->glyphCount, 0))), item->glyphCount,
                                   trailingMinus);
}

void ScriptRuns(C_PDF_PageContent* page, C_PDF_TextItem* item, const Glyph& g, bool raised) {
  const int32_t n = item->glyphCount;
  const bool candidate = n > 1 || (n == 1 && IsAsciiDigit(g.code)) || raised || (item->end < g.x && g.x < item->end + 0.5f * g.w);
  if (!candidate || item->vacant || !page->document) return;
  const double gSize = EntrySize(page->document, StyleKey(page->document, g.font, g.colour, g.h, g.code, g.style));
  if (!(gSize > 0.0) || item->scriptRunCount >= C_PDF_TextItem::kScriptRuns || n <= 0) return;
  const float H = item->baseline - item->top;
  const double lastSize = EntrySize(page->document, item->styles[size_t(n - 1)]);
  C_PDF_ScriptRun* last = item->scriptRunCount > 0 ? &item->scriptRuns[size_t(item->scriptRunCount - 1)] : nullptr;
  if (g.h < 0.93f * H && (g.y - item->baseline > 1.0f || item->baseline - g.y > 0.25 * lastSize)) {
    if (!last || last->last < n - 1) {
      C_PDF_ScriptRun& r = item->ScriptRunsForWrite()[item->scriptRunCount++];
      r.first = r.last = n;
      r.kind = g.y - item->baseline > 1.0f ? -1 : +1;
    } else if (last->last == n - 1 && gSize == lastSize) {
      last->last = n;
    }
  } else if (!last && raised) {
    int32_t first = n - 1;
    while (first > 0 && EntrySize(page->document, item->styles[size_t(first - 1)]) == lastSize) --first;
    C_PDF_ScriptRun& r = item->ScriptRunsForWrite()[item->scriptRunCount++];
    r.first = first;
    r.last = n - 1;
    r.kind = +1;
  }
}

// The number of a finished item split between two numbers that a run of blanks separates.
void NumberSplit(C_PDF_PageContent* page, C_PDF_TextItem* item) {
  const int32_t n = item->glyphCount;
  int32_t start = -1;
  for (int32_t i = 2; i < n - 2; ++i)
    if (item->text[size_t(i)] == kBlank) {
      start = i;
      break;
    }
  if (start < 0) return;
  int32_t last = start;
  while (last + 1 < n && item->text[size_t(last + 1)] == kBlank) ++last;
  const bool minus = Options.bTrailMinusesExcel;
  char16_t* t = item->text.Prefix(size_t(n));
  if (!IsNumberText(t, 0, start, minus) || !IsSignAndSeparatorValid(t, 0, start, minus)) return;
  if (!IsNumberText(t, last, n, minus) || !IsSignAndSeparatorValid(t, last, n, minus)) return;
  if (SplitTextItemAt(item, item->positions[size_t(start)])) page->lastFinishedItem = item->next;
}

void Rejoin(C_PDF_PageContent* page) {
  C_PDF_TextItem* last = page->lastFinishedItem;
  if (!last) return;
  C_PDF_TextItem* pred = last->predecessor;
  // The item merged into must be live: one the finish removed (narrower than a point) would take
  // the word with it. The split-off item may have been removed: the merge gives it its text back.
  if (!pred || !pred->splitOff || last->vacant) return;
  const bool wasVacant = pred->vacant;
  if (!(last->meanSize > 2.0 && last->meanSize < 30.0) || !(last->meanGlyphWidth < 15.0f)) return;
  if (!(pred->glyphCount > 5 || last->glyphCount > 5)) return;
  if (pred->angle != 0 || last->angle != 0) return;
  if (!(std::fabs(pred->meanSize - last->meanSize) < 2.0)) return;
  const double pc = (pred->baseline + pred->top) / 2.0, lc = (last->baseline + last->top) / 2.0;
  if (!(std::fabs(pc - lc) < 0.2 * last->meanSize)) return;
  const float d = pred->end - last->left;
  if (!(d > 0.0f && d < 0.5 * last->meanSize)) return;
  if (pred->glyphCount <= 0) return;
  pred->vacant = 0;
  pred->isText = 1;
  last->left = pred->end;
  last->right += d;
  last->end += d;
  last->farRight += d;
  for (int32_t i = 0; i < last->glyphCount; ++i) last->positions[size_t(i)] += d;
  if (MergeTextItems(last, pred))
    FreeTextItem(page, pred);
  else if (wasVacant)
    Empty(pred);
}

// A new item for the page, or null when the page has all the items it may have.
C_PDF_TextItem* MakeItem(C_PDF_PageContent* page, float x, float y, float w, float h) {
  if (page->itemsMade >= C_PDF_PageContent::kMaxItems) return nullptr;
  ++page->itemsMade;
  return new C_PDF_TextItem(x, y, x + w, y - h, page->builderFlag);
}

void StartNewItem(C_PDF_PageContent* page, const Glyph& g) {
  C_PDF_TextItem* cur = page->currentItem;
  C_PDF_TextItem* item = nullptr;
  if ((!cur || !cur->vacant || cur->splitOff) && page->itemsMade >= C_PDF_PageContent::kMaxItems) return;
  if (cur && (!cur->vacant || cur->splitOff)) {
    FinishTextItem(cur, 0, page, page->document);
    item = MakeItem(page, g.x, g.y, g.w, g.h);
    item->operationIndex = g.operation;
    item->angle = g.angle;
    LinkAfter(cur, item);
    item->predecessor = cur;
    page->lastFinishedItem = cur;
    page->currentItem = item;
    if (cur->angle == 0 && !cur->vacant) NumberSplit(page, cur);
    Rejoin(page);
  } else if (cur) {
    item = cur;
    item->left = g.x;
    if (item->angle == 0) {
      item->right = std::max(item->right, item->left);
      item->end = std::max(item->end, item->right);
      item->farRight = std::max(item->farRight, item->end);
    }
  } else {
    item = MakeItem(page, g.x, g.y, g.w, g.h);
    item->operationIndex = g.operation;
    item->angle = g.angle;
    page->firstItem = item;
    page->currentItem = item;
  }
  if (item->glyphCount > 0 || !IsBlankLike(g.code)) {
    AppendGlyphToItem(page, g.code, g.x, g.y, g.w, g.h, g.colour, g.font, -1, g.angle, g.operation, g.style);
    if (g.angle == 0) AttachLinkRun(page, g.x + g.w / 2, g.y - g.h / 2);
  }
  item->farRight = g.x + g.w;
  item->end = IsBlankLike(g.code) ? g.x : item->farRight;
}

}  // namespace

bool IsBlankLike(char16_t c) {
  return c == 0xA0 || c == 0x20 || c == 0x0D || c == 0x0C || c == 0x0A || c == 0x09 || c == 0x00;
}

namespace {

void AddPicture(C_PDF_PageContent* page, float x, float y, float w, float h, C_PDF_ImageRecord* image,
                const char* linkTarget, uint32_t pictureColour, uint32_t orientation, int32_t operation,
                const float* crop, int32_t placement, int32_t angle) {
  auto* item = MakeItem(page, x, y, w, h);
  if (!item) return;
  item->end = item->right = x + w;
  item->farRight = item->end;
  item->predecessor = page->lastFinishedItem;
  item->operationIndex = operation;
  item->placementNumber = placement;
  item->angle = angle;
  if (crop && crop[0] > -0.01f && crop[0] < 1.0f && crop[1] > -0.01f && crop[1] < 1.0f &&
      crop[0] + crop[2] < 1.01f && crop[1] + crop[3] < 1.01f) {
    item->cropX = crop[0];
    item->cropY = crop[1];
    item->cropWidth = crop[2];
    item->cropHeight = crop[3];
  }
  if (angle == 0 && item->left > item->right) std::swap(item->left, item->right);
  item->vacant = 0;
  item->kind = C_PDF_TextItem::kPicture;
  if (image && image->number == -1) {
    item->inlinePicture = image;
  } else if (image) {
    item->pictureObjectNumber = image->number;
    item->pictureGeneration = image->generation;
  }
  item->colour = pictureColour;
  item->pictureOrientation = orientation;
  if (linkTarget) item->linkTarget = std::make_unique<std::string>(linkTarget);
  if (C_PDF_TextItem* cur = page->currentItem) {
    FinishTextItem(cur, 0, page, page->document);
    LinkAfter(cur, item);
  } else if (!page->firstItem) {
    page->firstItem = item;
  } else {
    C_PDF_TextItem* tail = page->firstItem;
    while (tail->next) tail = tail->next;
    LinkAfter(tail, item);
  }
  page->currentItem = item;
}

void CloseDotRun(C_PDF_PageContent* page) {
  if (page->dotCount > 5) {
    page->leaderFlag = 1;
  } else {
    page->dotCount = 0;
    page->lastDotX = page->lastDotY = 0.0;
  }
}

void TrackDots(C_PDF_PageContent* page, char16_t code, float x, float y, float w) {
  if (code == kBlank) return;
  if (code == kDot) {
    const double dx = x - page->lastDotX;
    if (page->dotCount == 0 || (dx > 0.0 && dx < 2.0 * w && std::fabs(y - page->lastDotY) < 2.0)) {
      ++page->dotCount;
      page->lastDotX = x;
      page->lastDotY = y;
      return;
    }
  }
  CloseDotRun(page);
}

// Makes a vacant item fresh for its first glyph. Reset forgets list links; the item stays where it
// is in the page's list.
void ResetVacant(C_PDF_PageContent* page, C_PDF_TextItem* item, float x, float y, float w, float h,
                 int32_t operation, int32_t placement, int32_t angle) {
  C_PDF_TextItem* next = item->next;
  C_PDF_TextItem* previous = item->previous;
  item->Reset(x, y, x + w, y - h, operation, placement, page->builderFlag, angle);
  item->next = next;
  item->previous = previous;
  item->predecessor = page->lastFinishedItem == item ? nullptr : page->lastFinishedItem;
}

// The break tests of a glyph against the current item: true when the glyph starts a new item.
// `face` gets the face name of the glyph's style when the size test ran.
bool BreaksItem(C_PDF_PageContent* page, C_PDF_TextItem* item, const Glyph& g, double& f, uint8_t noSpacing,
                std::string& face, float previousY) {
  C_PDF_Document* doc = page->document;
  const int32_t n = item->glyphCount;
  const char16_t lastUnit = n > 0 ? item->text[size_t(n - 1)] : 0;
  const bool lastDigit = n > 0 && IsUnicodeDigit(lastUnit);
  if (!lastDigit && (IsLetter(g.code) || g.code == u'&' || g.code == u'"' || g.code == u'\'' || g.code == kBlank) &&
      !g.symbol) {
    f *= 2.8;
    if (ItemIsNumber(item, true)) f *= 0.8;
  }
  const double mgw = item->meanGlyphWidth;
  const double farLimit = item->end + f * mgw;
  const double nearLimit = item->left + 0.1 * f * mgw;
  if (g.code == u'(' && n > 0 && (lastDigit || lastUnit == u')') && ItemIsNumber(item, false)) return true;
  if (!noSpacing && IsCurrencySymbol(g.code) && n > 0 && EndsWithCurrencyAfterNumber(item)) return true;
  if ((g.code == kDot || g.code == u'*') && TooManyDots(item, g.code)) return true;
  if (item->builderFlag == 0 && n > 0 && doc) {
    const double L = EntrySize(doc, item->styles[size_t(n - 1)]);
    const uint32_t style = StyleKey(doc, g.font, g.colour, g.h, g.code, g.style);
    const C_PDF_FontListEntry* e = FindFontListEntry(doc, style);
    const double gs = e ? e->size : 0.0;
    if (e) face.assign(e->faceName, strnlen(e->faceName, sizeof e->faceName));
    if ((L > 3 * gs && gs >= 4) || (L > 2.5 * gs && gs >= 8) || (L > 2 * gs && gs >= 10)) return true;
  }
  if (CrossesVerticalRule(page, item, g)) return true;
  // Back to the left and down from the glyph before: the next line of a string moved on with a
  // line feed. An item that a taller mark opened reaches below the smaller text beside it, and
  // would take the next line's first letters for its own.
  if (n > 0 && g.x < item->end - 2.0 * mgw && g.y - previousY > 0.6f * g.h) return true;
  const bool raised = IsRaised(item, g);
  const float H = item->baseline - item->top;
  if (!(nearLimit < g.x && g.x < farLimit)) return true;
  // Smaller text beside a lone mark (a triangle or a box set before a note of two lines, an icon
  // before a button's label, a blank or a few between them) stands on its own baseline, above the
  // mark's: it is no part of the mark's line. (Looked past without a bound, an item's blanks would
  // be read again for every glyph that joins it.)
  constexpr int32_t kBlanksAfterMark = 3;
  int32_t marks = n;
  while (marks > 0 && n - marks < kBlanksAfterMark && item->text[size_t(marks - 1)] == kBlank) --marks;
  const char16_t mark = marks > 0 ? item->text[size_t(marks - 1)] : 0;
  if (marks == 1 && !IsLetter(mark) && !IsUnicodeDigit(mark) && g.code != kBlank && g.h < 0.75f * H &&
      item->baseline - g.y > 0.3f * g.h)
    return true;
  const float mid = g.y - g.h / 4;
  if (item->top < mid && mid < item->baseline) return false;
  if (item->end - 0.5f * g.w < g.x && g.x < item->end + 1.3f * g.w) {
    const bool lowered = item->baseline < g.y && g.y < item->baseline + 0.44f * H && 0.5f * H < g.h && g.h < 0.93f * H;
    if (lowered || raised) return false;
  }
  return true;
}

// Appends the glyph with the blanks its distance from the item's end asks for.
void AppendWithBlanks(C_PDF_PageContent* page, C_PDF_TextItem* item, const Glyph& g, double f, uint8_t noSpacing,
                      const std::string& face) {
  C_PDF_Document* doc = page->document;
  if (item->vacant) ResetVacant(page, item, g.x, g.y, g.w, g.h, g.operation, -1, g.angle);
  item->vacant = 0;
  item->ReserveForAppend();
  const uint32_t style = StyleKey(doc, g.font, g.colour, g.h, g.code, g.style);
  const bool blankLike = IsBlankLike(g.code);
  const int32_t n = item->glyphCount;
  if (Options.bForceSpaces && !noSpacing && g.angle == 0 && n > 0 && !blankLike) {
    double b = item->meanGlyphWidth;
    const double half = EntrySize(doc, item->styles[size_t(n - 1)]) / 2;
    if (half > 0.8 * b && half < 5 * b) b = half;
    const float lastX = item->positions[size_t(n - 1)];
    if (item->text[size_t(n - 1)] == kBlank && lastX > item->left && lastX < item->end - 0.2 * b &&
        item->end - lastX < b)
      b = item->end - lastX;
    const double limit = item->end + 0.08 * b * f;
    char16_t one[1] = {g.code};
    const bool numbers = ItemIsNumber(item, false) && IsNumberText(one, 0, 1, false) && g.x <= item->end + 0.8 * b;
    // Chinese and Japanese set no blanks between their characters: a gap between two of them is
    // letter spacing (a title spaced out with Tc or positioning), not a word space. Only where the
    // last two stand edge to edge does a gap of half a character or more part two words (the
    // menu or the trail of a web page: 首页  国内  国际).
    bool edgeToEdge = SetEdgeToEdge(item->text.data(), n, one, 1);
    if (edgeToEdge && n >= 2 && SetEdgeToEdge(item->text.data(), n - 1, item->text.data() + n - 1, 1)) {
      const double width = item->end - lastX, pitch = lastX - item->positions[size_t(n - 2)];
      edgeToEdge = !(width > 0.0 && std::fabs(pitch - width) < 0.05 * width && g.x - item->end >= 0.5 * width);
    }
    if (!numbers && !edgeToEdge && g.x > std::max(item->end + 0.15 * b, limit)) {
      int32_t count = item->text[size_t(n - 1)] != kBlank ? 1 : 0;
      if (b > 1.0) {
        const bool fixed = face.find("Console") != std::string::npos || face.find("Courier") != std::string::npos;
        const double more = (fixed ? 1.0 : 1.25) * (g.x - limit) / b;
        count += more >= 100000.0 ? 100000 : int32_t(more);
      }
      for (int32_t k = 1; k <= count && item->glyphCount < item->capacity - 2; ++k) {
        const int32_t at = item->glyphCount;
        item->text[size_t(at)] = kBlank;
        item->styles[size_t(at)] = style;
        item->positions[size_t(at)] = float(item->end + (g.x - item->end) * double(k - 1) / count);
        item->glyphCount = at + 1;
      }
    }
  }
  const int32_t at = item->glyphCount;
  item->text[size_t(at)] = g.code;
  item->positions[size_t(at)] = g.x;
  item->styles[size_t(at)] = style;
  item->glyphCount = at + 1;
  item->lastGlyphHeight = g.h;
  if (!blankLike) {
    item->meanGlyphWidth = (float(at) * item->meanGlyphWidth + std::fabs(g.w)) / float(at + 1);
    AttachLinkRun(page, g.x + g.w / 2, g.y - g.h / 2);
  }
}

}  // namespace

void AppendGlyphToItem(C_PDF_PageContent* page, char16_t code, float x, float y, float w, float h,
                       uint32_t colour, const C_PDF_Font* font, int32_t placement, int32_t angle,
                       int32_t operationIndex, uint8_t style) {
  C_PDF_TextItem* item = page ? page->currentItem : nullptr;
  if (!item) return;
  if (item->vacant) ResetVacant(page, item, x, y, w, h, operationIndex, placement, angle);
  item->vacant = 0;
  item->ReserveForAppend();
  const int32_t at = item->glyphCount;
  item->text[size_t(at)] = code;
  item->positions[size_t(at)] = x;
  item->lastGlyphHeight = h;
  item->styles[size_t(at)] = StyleKey(page->document, font, colour, h, code, style);
  item->glyphCount = at + 1;
  item->meanGlyphWidth = (float(at) * item->meanGlyphWidth + std::fabs(w)) / float(at + 1);
}

bool ComposeOverstrike(char16_t oldUnit, uint32_t oldStyle, char16_t newUnit, uint32_t newStyle, char16_t& unit,
                       uint32_t& style) {
  if (oldUnit == kBlank) {
    unit = newUnit, style = newStyle;
    return true;
  }
  if (newUnit == kBlank) {
    unit = oldUnit, style = oldStyle;
    return true;
  }
  for (const ComposeRow& r : kComposeRows)
    if (r.base == oldUnit && r.accent == newUnit) {
      unit = r.composed, style = oldStyle;
      return true;
    }
  for (const ComposeRow& r : kComposeRows)
    if (r.base == newUnit && r.accent == oldUnit) {
      unit = r.composed, style = newStyle;
      return true;
    }
  return false;
}

void RemoveUnderscoreChain(C_PDF_TextItem* start, float x, float y) {
  int32_t steps = 0;
  for (C_PDF_TextItem* item = start; item && steps < kBuilderWalkLimit; item = item->predecessor, ++steps) {
    if (item->glyphCount <= 0 || std::fabs(item->end - x) > 1.0f || std::fabs(item->baseline - y) > 1.0f ||
        item->text[0] != kUnderscore)
      break;
    x = item->left;
    bool onlyUnderscores = true;
    for (int32_t i = 0; i < item->glyphCount; ++i)
      if (item->text[size_t(i)] != kUnderscore) onlyUnderscores = false;
    if (onlyUnderscores) {
      Empty(item);
      item->left = item->right = item->end = item->baseline = item->top = -100000.0f;
    }
  }
}

void AttachLinkRun(C_PDF_PageContent* page, float x, float y) {
  C_PDF_TextItem* item = page ? page->currentItem : nullptr;
  if (!item || !page->pageNode) return;
  const C_PDF_PageState& state = *page->pageNode;
  const C_PDF_AnnotationList* links = state.annotations;
  if (!links || links->linkCount <= 0) {
    item->openLink = -1;
    return;
  }
  // Link rectangles are in default user space; glyphs are in the displayed page's frame, so the
  // rectangle turns with the page.
  const bool sideways = state.rotation % 180 != 0;
  const double height = sideways ? state.boxWidth : state.boxHeight;
  const double width = sideways ? state.boxHeight : state.boxWidth;
  folio::platform::Matrix m;
  if (!DeviceTransform(state.rotation, 1.0, 1.0, height, width, state.boxOriginX, state.boxOriginY, m)) return;
  const auto& e = m.Elements();
  // Whether the point lies in a box of default user space, turned with the page.
  auto inside = [&](float x1, float y1, float x2, float y2) {
    const float ax = e[0] * x1 + e[2] * y1 + e[4], ay = e[1] * x1 + e[3] * y1 + e[5];
    const float bx = e[0] * x2 + e[2] * y2 + e[4], by = e[1] * x2 + e[3] * y2 + e[5];
    return x >= std::min(ax, bx) && x < std::max(ax, bx) && y > std::min(ay, by) && y < std::max(ay, by);
  };
  // The links in key order, walked rather than looked up key by key.
  for (const auto& [key, link] : links->links) {
    if (++page->linkTests > C_PDF_PageContent::kMaxLinkTests) break;
    const float* r = link->rect;
    if (!inside(r[0], r[1], r[2], r[3])) continue;
    // A link that lists its quadrilaterals covers only them: its rectangle bounds the lines they
    // lie on, and words beside the link on those lines are in the rectangle too.
    const std::vector<float>& quads = link->quads;
    page->linkTests += int64_t(quads.size() / 4);
    bool covered = quads.empty();
    for (size_t q = 0; q + 3 < quads.size() && !covered; q += 4)
      covered = inside(quads[q], quads[q + 1], quads[q + 2], quads[q + 3]);
    if (!covered) continue;
    // The glyph at the point is the item's last unit: runs are [first, end) of units. A glyph of
    // another link (one to another target) ends the open run.
    const bool open = item->openLink >= 0 && item->linkRunCount > 0;
    if (open && (item->openLink == key || item->linkRuns[item->linkRunCount - 1].uri == link->uri)) {
      item->linkRuns[item->linkRunCount - 1].end = item->glyphCount;
      item->openLink = key;
    } else if (item->linkRunCount < C_PDF_TextItem::kLinkRuns && item->glyphCount > 0) {
      C_PDF_LinkRun& run = item->linkRuns[item->linkRunCount++];
      item->openLink = key;
      run.uri = link->uri;
      run.first = item->glyphCount - 1;
      run.end = item->glyphCount;
    } else {
      item->openLink = -1;
    }
    return;
  }
  item->openLink = -1;
}

void FreeTextItem(C_PDF_PageContent* page, C_PDF_TextItem* item) {
  if (!page || !item) return;
  // Only items started after this one can have it as predecessor, and the builder frees an item
  // while few have been: the items after it are looked at, within the walk limit.
  int32_t steps = 0;
  for (C_PDF_TextItem* it = item->next; it && steps < kBuilderWalkLimit; it = it->next, ++steps)
    if (it->predecessor == item) it->predecessor = item->predecessor;
  if (page->currentItem && page->currentItem->predecessor == item) page->currentItem->predecessor = item->predecessor;
  if (item->previous) item->previous->next = item->next;
  if (item->next) item->next->previous = item->previous;
  if (page->firstItem == item) page->firstItem = item->next;
  if (page->currentItem == item) page->currentItem = item->previous;
  if (page->lastFinishedItem == item) page->lastFinishedItem = item->predecessor;
  item->Release();
  delete item;
}

void AddGlyphToPage(C_PDF_PageContent* page, char16_t code, float x, float y, float w, float h, uint32_t colour,
                    const C_PDF_Font* font, uint8_t placeholder, C_PDF_ImageRecord* image, const char* linkTarget,
                    uint32_t pictureColour, uint32_t pictureOrientation, uint8_t noSpacing, uint8_t gutter,
                    uint8_t noOverstrike, int32_t operationIndex, const float* crop, int32_t placement,
                    int32_t angle, uint8_t style) {
  if (!page) return;
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) return;
  const bool symbol = IsSymbolFont(font);
  // A glyph of no width is still a mark on the page (a combining accent, a vowel sign of a shaped
  // script, or a glyph the font gave no advance): only a negative or undefined width is dropped.
  if (!placeholder && !(w >= 0.0f)) return;
  if (code == page->lastCode && code == kUnderscore && page->underscoreSeen) return;
  page->lastCode = code;
  page->underscoreSeen = 0;
  if (code == 0xB7 && w > 0.9f * h) w = 0.4f * h;
  if ((code == 0x25 || code == 0x29) && w < 0.1f * h) w = 0.3f * h;
  if (IsBlankLike(code)) w = std::min(w, 0.3f * h);

  if (angle == 0 && code >= 0xFB00 && code <= 0xFB04) {
    static const char16_t parts[5][3] = {{u'f', u'f', 0}, {u'f', u'i', 0}, {u'f', u'l', 0},
                                         {u'f', u'f', u'i'}, {u'f', u'f', u'l'}};
    const int n = code <= 0xFB02 ? 2 : 3;
    for (int k = 0; k < n; ++k)
      AddGlyphToPage(page, parts[code - 0xFB00][k], x + float(k) * w / float(n), y, w / float(n), h, colour, font,
                     placeholder, image, linkTarget, pictureColour, pictureOrientation, noSpacing, 0, noOverstrike,
                     operationIndex, crop, placement, angle, style);
    return;
  }
  if (angle == 0) TrackDots(page, code, x, y, w);
  if (placeholder) {
    AddPicture(page, x, y, w, h, image, linkTarget, pictureColour, pictureOrientation, operationIndex, crop,
               placement, angle);
    return;
  }
  Glyph g{code, x, y, w, h, colour, font, operationIndex, angle, symbol, style};
  const float previousY = page->lastGlyphY;
  if (angle == 0) page->lastGlyphY = y;
  if (C_PDF_TextItem* cur = page->currentItem; cur && cur->kind == C_PDF_TextItem::kPicture) {
    if (page->itemsMade + 2 > C_PDF_PageContent::kMaxItems) return;
    auto* item = MakeItem(page, x, y, w, h);
    item->operationIndex = operationIndex;
    item->predecessor = page->lastFinishedItem;
    LinkAfter(cur, item);
    page->currentItem = item;
    StartNewItem(page, g);
    return;
  }
  if (code == 0x0A || code == 0x0D) return;
  if (HiddenGlyph(page, g)) return;
  bool walked = false, ordered = false;
  if (angle == 0 && page->document && !noOverstrike) {
    switch (Overstrikes(page, g, ordered)) {
      case Overstrike::kDrop: return;
      case Overstrike::kNewItem: StartNewItem(page, g); return;
      case Overstrike::kNone: walked = true; break;
    }
  }
  if (angle == 0 && (walked ? ordered : OrderGuard(page, g))) {
    StartNewItem(page, g);
    return;
  }
  C_PDF_TextItem* item = page->currentItem;
  if (item) item->ReserveForAppend();
  double f = Options.DEFAULT_CONVERSION_FACTOR_DX * page->spacingFactor * 0.01;
  if (g.code == 0x2012 || g.code == 0x2013) g.code = u'-';
  if (g.code == 0) g.code = kBlank;
  if (angle == 0 && gutter) {
    const int32_t n = item ? item->glyphCount : 0;
    const bool joins = item && item->meanGlyphWidth > 0 && std::fabs(y - item->baseline) < 1.0f &&
                       x - item->end < 0.99999f * item->meanGlyphWidth && n >= 1 &&
                       !IsUnicodeDigit(item->text[size_t(n - 1)]) && !IsUnicodeDigit(g.code);
    if (!joins) {
      StartNewItem(page, g);
      return;
    }
  }
  if (!item || std::abs(item->angle - angle) > 1 || item->kind != C_PDF_TextItem::kText) {
    StartNewItem(page, g);
    return;
  }
  std::string face;
  bool raised = false;
  if (angle == 0) {
    if (BreaksItem(page, item, g, f, noSpacing, face, previousY)) {
      StartNewItem(page, g);
      return;
    }
    raised = IsRaised(item, g);
    ScriptRuns(page, item, g, raised);
    item->left = std::min(item->left, x);
    item->top = std::min(item->top, y - h);
    const bool inRun = item->scriptRunCount > 0 && item->scriptRuns[size_t(item->scriptRunCount - 1)].last == item->glyphCount;
    if (!inRun) item->baseline = std::max(item->baseline, y);
  }
  if (item->glyphCount > 0 || !IsBlankLike(g.code)) AppendWithBlanks(page, item, g, f, noSpacing, face);
  item->farRight = std::max(x + w, item->end);
  if (!IsBlankLike(g.code)) item->end = item->farRight;
}
