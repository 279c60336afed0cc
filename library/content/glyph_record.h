#pragma once
// One UTF-16 unit of a shown glyph, as text showing records it for the page's text collection.
// Points in the displayed page's frame (origin top left, y down); y is the baseline and the unit's
// box runs from x to x + width and from y - height to y.
#include <cstdint>

class C_PDF_Font;

// A box on the displayed page, in points (y down).
struct C_PDF_PageBox {
  float left = 0, top = 0, right = 0, bottom = 0;
};

struct C_PDF_GlyphRecord {
  char16_t code = 0;
  float x = 0.0f;
  float width = 0.0f;
  float y = 0.0f;
  float height = 0.0f;
  int32_t operationIndex = 0;
  int32_t angle = 0;
  uint32_t colour = 0;
  const C_PDF_Font* font = nullptr;  // borrowed
  bool invisible = false;  // shown in render mode 3: kept only as the text of a scan
  bool column = false;     // vertical writing standing on a page not turned for it: a cell of a column
  // Style bits the glyph shows beyond its font's: italic for upright text its matrix slants, bold
  // for text filled and stroked thick (a face without that style, made so by the program that set
  // it).
  uint8_t style = 0;
};
