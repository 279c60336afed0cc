#pragma once
// Joins a page's glyphs, one at a time in showing order, into text items: a glyph extends the item
// being built, starts a new one, overstrikes a glyph already there (bold by double printing,
// accents, underlines of underscores), is hidden by something painted later, or is dropped.
// Pictures enter the same list as placeholder items so that they take part in the reading order.
// Geometry is in points, origin at the top left of the displayed page, y down; y is the baseline.
#include <cstdint>

class C_PDF_Font;
class C_PDF_PageContent;
class C_PDF_TextItem;
struct C_PDF_ImageRecord;

// Predecessor chains, opaque areas and placeholders are walked at most this far back for one
// glyph, so that a page of many items costs time in proportion to its glyphs.
constexpr int32_t kBuilderWalkLimit = 400;

bool IsBlankLike(char16_t c);

// One glyph (or, with `placeholder` 1, one picture) for the page's items. `style` adds bold or
// italic to the font's own.
void AddGlyphToPage(C_PDF_PageContent* page, char16_t code, float x, float y, float w, float h, uint32_t colour,
                    const C_PDF_Font* font, uint8_t placeholder, C_PDF_ImageRecord* image, const char* linkTarget,
                    uint32_t pictureColour, uint32_t pictureOrientation, uint8_t noSpacing, uint8_t gutter,
                    uint8_t noOverstrike, int32_t operationIndex, const float* crop, int32_t placement,
                    int32_t angle, uint8_t style = 0);

// Appends one unit to the current item (resetting it first when it is vacant).
void AppendGlyphToItem(C_PDF_PageContent* page, char16_t code, float x, float y, float w, float h,
                       uint32_t colour, const C_PDF_Font* font, int32_t placement, int32_t angle,
                       int32_t operationIndex, uint8_t style = 0);

// The letter an accent printed over a base letter makes (either may come first), or a blank
// yielding to the other unit. False when the two do not compose.
bool ComposeOverstrike(char16_t oldUnit, uint32_t oldStyle, char16_t newUnit, uint32_t newStyle, char16_t& unit,
                       uint32_t& style);

// Removes, from `start` back along the predecessor chain, the items of underscores that an
// underline at (x, y) continues.
void RemoveUnderscoreChain(C_PDF_TextItem* start, float x, float y);

// Starts, extends or closes the current item's run of a link annotation for a glyph centred at
// (x, y).
void AttachLinkRun(C_PDF_PageContent* page, float x, float y);

// Unlinks `item` from the page's list and every chain that reaches it, then frees it.
void FreeTextItem(C_PDF_PageContent* page, C_PDF_TextItem* item);
