#include "content/font_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "content/font.h"
#include "reader/document.h"

namespace {

void SetFace(C_PDF_Font& font, const char* face, uint8_t matched = 1) {
  std::strncpy(font.faceName, face, sizeof font.faceName - 1);
  font.matched = matched;
}

}  // namespace

TEST(FontList, SameFaceSizeAndColourShareAnIdAndANewColourGetsANewOne) {
  C_PDF_FontList list;
  C_PDF_Font arial, times;
  SetFace(arial, "Arial");
  SetFace(times, "Times New Roman Bold");
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0x000000, 12.0, u'a'), 2u);  // the first id is 2
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0x000000, 12.0, u'b'), 2u);
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0xFF0000, 12.0, u'a'), 3u);  // new colour
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0x000000, 10.0, u'a'), 4u);  // new size
  EXPECT_EQ(FindOrAddFontListEntry(list, &times, 0x000000, 12.0, u'a'), 5u);  // new face
  arial.style = 1;
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0x000000, 12.0, u'a'), 6u);  // new style byte
  arial.style = 0;
  EXPECT_EQ(FindOrAddFontListEntry(list, &arial, 0xFF0000, 12.0, u'z'), 3u);
  // Entries stand in the list in the order they were made.
  uint32_t expected = 2;
  for (C_PDF_FontListEntry* e = list.first.get(); e; e = e->next.get()) EXPECT_EQ(e->id, expected++);
  EXPECT_EQ(expected, 7u);
  EXPECT_EQ(list.lastId, 6);
}

TEST(FontList, SizesAndFacesAsRegistered) {
  C_PDF_FontList list;
  C_PDF_Font type3, type3Em, unmatched, italic, unicode, symbol;
  type3.kind = C_PDF_Font::kType3;
  SetFace(type3, "Arial");
  // A Type 3 font whose matrix is the inverse of a units-per-em, flipped as a browser writes it.
  type3Em.kind = C_PDF_Font::kType3;
  type3Em.type3Glyphs = std::make_unique<C_PDF_Type3Glyphs>();
  type3Em.type3Glyphs->fontMatrix[3] = -0.001;
  SetFace(type3Em, "Noto Sans CJK SC");
  SetFace(unmatched, "Ignored", 0);
  SetFace(italic, "Ignored", 0);
  italic.italic = 1;
  SetFace(unicode, "Arial Unicode MS");
  SetFace(symbol, "Symbol");
  struct Case {
    const C_PDF_Font* font;
    double size;
    char16_t character;
    double registeredSize;
    const char* face;
  } cases[] = {
      {&unmatched, 0.5, u'a', 12.0, "Times New Roman"},  // below 1: the size last registered
      {&type3Em, 21.0, u'a', 21.0, "Noto Sans CJK SC"},  // a Type 3 font of a stated em: its size
      {&type3, 30.0, u'a', 8.0, "Arial"},                // any other Type 3 font 8
      {&unmatched, 0.0, u'a', 8.0, "Times New Roman"},   // which is now 8
      {&italic, 9.0, u'a', 9.0, "Times New Roman Italic"},
      {&italic, std::numeric_limits<double>::quiet_NaN(), u'a', 9.0, "Times New Roman Italic"},
      {&unicode, 9.0, u'\u2018', 9.0, "Arial"},  // curly quotes of that face are written in Arial
      {&unicode, 9.0, u'\u201B', 9.0, "Arial"},
      {&unicode, 9.0, u'\u201C', 9.0, "Arial Unicode MS"},
      {&symbol, 9.0, u'\u2022', 9.0, "Times New Roman"},  // its codes are read as standard characters
      {nullptr, 11.0, u'a', 11.0, "Times New Roman"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    uint32_t id = FindOrAddFontListEntry(list, c.font, 0, c.size, c.character);
    C_PDF_FontListEntry* e = FindFontListEntry(list, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->size, c.registeredSize);
    EXPECT_STREQ(e->faceName, c.face);
    EXPECT_EQ(list.lastSize, c.registeredSize);
  }
}

TEST(FontList, LookupsByIdAndByFace) {
  C_PDF_Document document;
  C_PDF_FontList& list = document.fontList;
  C_PDF_Font a, b;
  SetFace(a, "Arial");
  SetFace(b, "Courier New");
  EXPECT_EQ(FindFontListEntry(&document, 2), nullptr);
  uint32_t a12 = FindOrAddFontListEntry(list, &a, 0, 12.0, u'x');
  uint32_t b12 = FindOrAddFontListEntry(list, &b, 0, 12.0, u'x');
  uint32_t a20 = FindOrAddFontListEntry(list, &a, 0x00FF00, 20.0, u'x');
  for (uint32_t id : {a12, b12, a20}) {
    C_PDF_FontListEntry* e = FindFontListEntry(&document, id);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, id);
    for (double w : e->advanceWidths) EXPECT_EQ(w, 0.0);
  }
  for (uint32_t id : {0u, 1u, 5u, 0xFFFFFFFFu}) EXPECT_EQ(FindFontListEntry(&document, id), nullptr);
  EXPECT_EQ(FindFontListEntry(static_cast<C_PDF_Document*>(nullptr), a12), nullptr);

  // Measured widths live on the first entry of a face, whatever size or colour asks.
  C_PDF_FontListEntry* metrics = FindMetricsEntry(list, *FindFontListEntry(list, a20));
  ASSERT_NE(metrics, nullptr);
  EXPECT_EQ(metrics->id, a12);
  EXPECT_EQ(FindMetricsEntry(list, *FindFontListEntry(list, b12))->id, b12);
  C_PDF_FontListEntry stranger;
  std::strcpy(stranger.faceName, "Not Registered");
  EXPECT_EQ(FindMetricsEntry(list, stranger), nullptr);
  C_PDF_FontList empty;
  EXPECT_EQ(FindMetricsEntry(empty, *FindFontListEntry(list, a12)), nullptr);
}

// A style in which East Asian characters were shown is marked so, once any of its glyphs is one,
// whichever glyph asked first; other styles of the same face are not.
TEST(FontList, StylesOfEastAsianTextAreMarked) {
  C_PDF_FontList list;
  C_PDF_Font sans;
  SetFace(sans, "Noto Sans CJK SC");
  const uint32_t latin = FindOrAddFontListEntry(list, &sans, 0, 12.0, u'A');
  EXPECT_FALSE(FindFontListEntry(list, latin)->eastAsian);
  for (const char16_t c : {u'中', u'か', u'한', u'\uFF41', u'\u3001', u'\uFF76', u'\xD840'}) {
    C_PDF_FontList marks;
    const uint32_t id = FindOrAddFontListEntry(marks, &sans, 0, 12.0, u'A');
    EXPECT_EQ(FindOrAddFontListEntry(marks, &sans, 0, 12.0, c), id);  // the same style, asked again
    EXPECT_TRUE(FindFontListEntry(marks, id)->eastAsian) << std::hex << int(c);
  }
  EXPECT_EQ(FindOrAddFontListEntry(list, &sans, 0, 12.0, u'中'), latin);
  const uint32_t other = FindOrAddFontListEntry(list, &sans, 0, 10.0, u'é');
  EXPECT_TRUE(FindFontListEntry(list, latin)->eastAsian);
  EXPECT_FALSE(FindFontListEntry(list, other)->eastAsian);
  for (const char16_t c : {u'\u2022', u'\u00D7', u'\xDC00', u'\xD83D'}) FindOrAddFontListEntry(list, &sans, 0, 10.0, c);
  EXPECT_FALSE(FindFontListEntry(list, other)->eastAsian);
}

TEST(FontList, LongFaceNamesAreCutToTheirField) {
  C_PDF_FontList list;
  C_PDF_Font font;
  std::memset(font.faceName, 'x', sizeof font.faceName);  // no terminating zero at all
  font.matched = 1;
  C_PDF_FontListEntry* e = FindFontListEntry(list, FindOrAddFontListEntry(list, &font, 0, 12.0, u'a'));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(std::strlen(e->faceName), sizeof font.faceName);
}

// The list stops growing at its limit: a style past it takes the first entry of its face, or the
// last entry made when its face has none; styles already listed keep their own entries.
TEST(FontList, StylesPastTheLimitShareEntries) {
  C_PDF_FontList list;
  C_PDF_Font arial, courier;
  SetFace(arial, "Arial");
  SetFace(courier, "Courier New");
  const uint32_t firstArial = FindOrAddFontListEntry(list, &arial, 0, 10.0, u'x');
  uint32_t lastMade = firstArial;
  for (size_t i = 1; i < C_PDF_FontList::kMaxEntries; ++i)
    lastMade = FindOrAddFontListEntry(list, &arial, uint32_t(i), 10.0, u'x');
  ASSERT_EQ(list.byPosition.size(), C_PDF_FontList::kMaxEntries);
  const struct {
    C_PDF_Font* font;
    uint32_t colour;
    double size;
    uint32_t id;
  } cases[] = {
      {&arial, 7, 10.0, firstArial + 7},                              // listed before the limit
      {&arial, 0xABCDEF, 10.0, firstArial},                           // a new colour
      {&arial, 0, 31.5, firstArial},                                  // a new size
      {&courier, 0, 10.0, lastMade},                                  // a face never listed
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindOrAddFontListEntry(list, c.font, c.colour, c.size, u'x'), c.id) << c.colour << " " << c.size;
    EXPECT_EQ(list.byPosition.size(), C_PDF_FontList::kMaxEntries);
  }
}

// The list answers an ask like the one before it without a lookup: an ask that differs from the
// last in any one part (size, colour, style byte, face, or a face a curly quote changes) still gets
// its own entry, and asking again gives the same id.
TEST(FontList, AnAskThatDiffersFromTheLastInOnePartGetsItsOwnEntry) {
  C_PDF_FontList list;
  C_PDF_Font arial, arialBold, unicode, times;
  SetFace(arial, "Arial");
  SetFace(arialBold, "Arial");
  arialBold.style = 1;
  SetFace(unicode, "Arial Unicode MS");
  SetFace(times, "Times New Roman");
  const struct {
    const C_PDF_Font* font;
    uint32_t colour;
    double size;
    char16_t character;
    uint32_t id;
  } cases[] = {
      {&arial, 0, 10.0, u'x', 2},
      {&arial, 0, 10.5, u'x', 3},      // size
      {&arial, 1, 10.5, u'x', 4},      // colour
      {&arialBold, 1, 10.5, u'x', 5},  // style byte
      {&times, 1, 10.5, u'x', 6},      // face
      {&unicode, 1, 10.5, u'x', 7},
      {&unicode, 1, 10.5, u'\u2018', 4},  // the quote is Arial's: the entry of step 3
      {&unicode, 1, 10.5, u'x', 7},
      {&arial, 0, 0.5, u'x', 3},       // below 1 takes the last size, 10.5
      {&arial, 0, 10.0, u'x', 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(FindOrAddFontListEntry(list, c.font, c.colour, c.size, c.character), c.id);
    EXPECT_EQ(FindOrAddFontListEntry(list, c.font, c.colour, c.size, c.character), c.id);
  }
}
