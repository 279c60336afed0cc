#pragma once
// Page text collection: at the end of a page's first rendering, the glyphs that text showing
// recorded become the page's text items. Column gutters are found first on a one-point grid, the
// glyphs go through the text-item builder in showing order, then duplicates are dropped and the
// items of a line are put in order and joined where they touch.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "content/glyph_record.h"

class C_PDF_Document;
class C_PDF_PageContent;
class C_PDF_PageState;
class C_PDF_TextItem;

// A byte per square point of the displayed page, marking glyphs, empty lines and the vertical
// strips free of glyphs (gutters) that run down past many lines.
class C_PDF_GutterGrid {
 public:
  static constexpr uint8_t kEmpty = 0, kGlyph = 1, kGutter = 2, kEmptyLine = 3, kBlankGlyph = 10;
  // Pages of more square points than this (a 4,096-point square) get no grid: their glyphs are
  // never next to a gutter. The page box comes from the file.
  static constexpr int64_t kMaxCells = int64_t(4096) * 4096;
  // A page's grid covers only the box its glyphs take, and no more than this many cells per glyph
  // (a 64-point square each; kMinCells at least): a page of two columns of text needs a few hundred
  // at most, while a document of many pages each stating a huge box and showing a glyph in two far
  // corners would otherwise clear millions of cells per page. A page past it gets no grid.
  static constexpr int64_t kCellsPerGlyph = 4096;
  static constexpr int64_t kMinCells = int64_t(256) * 256;

  // Makes the grid for the whole page, unless the page is empty or too large.
  void Create(int32_t rows, int32_t columns);
  // Makes the grid for the box the upright glyphs of `glyphs` take on the page, within the limits above.
  void Create(int32_t rows, int32_t columns, const std::vector<C_PDF_GlyphRecord>& glyphs);
  bool Created() const { return !cells_.empty(); }
  void Release();
  void AddGlyph(int32_t x, int32_t extent, int32_t y, char16_t code);
  void Analyse();
  bool HasGutterLeftOf(int32_t x, int32_t y) const;

  int32_t rows = 0;     // x positions
  int32_t columns = 0;  // y positions
  int32_t minX = 0, maxX = 0, minY = 0, maxY = 0;

  uint8_t Cell(int32_t x, int32_t y) const { return cells_[Index(x, y)]; }
  uint8_t& Cell(int32_t x, int32_t y) { return cells_[Index(x, y)]; }

 private:
  // Cells for x from x0 to x1 and y from y0 to y1 (page positions), when the page takes them.
  void Allocate(int32_t r, int32_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int64_t limit);
  size_t Index(int32_t x, int32_t y) const { return size_t(x - x0_) * stride_ + size_t(y - y0_); }
  bool Holds(int32_t x0, int32_t y0, int32_t x1, int32_t y1) const {
    return x0 >= x0_ && y0 >= y0_ && x1 <= x1_ && y1 <= y1_;
  }

  std::vector<uint8_t> cells_;
  size_t stride_ = 0;
  int32_t x0_ = 0, y0_ = 0, x1_ = -1, y1_ = -1;  // the positions the cells cover
};

// Prepares a finished item: leaders of repeated characters removed, trailing blanks cut, date,
// common style, mean size and number flags set, narrow or empty items made vacant, the dot-leader
// mark given. `page` supplies the dot state (may be null).
void FinishTextItem(C_PDF_TextItem* item, uint8_t mode, C_PDF_PageContent* page, C_PDF_Document* document);

// Makes vacant every live text item that repeats an earlier one at the same place; the earlier one
// turns bold where the repeat is an overprint (OverprintedStyle).
void FlagDuplicateItems(C_PDF_PageContent* page);

// The run style of a unit that the same character is shown over again, `dx` and `dy` points away, at
// `size`: the later style `over`, made bold where the two are one face, size and colour a hair's
// breadth apart (programs thicken a face that has no bold by printing its text twice, a fraction of
// a point apart); a unit that is bold so already stays so.
uint32_t OverprintedStyle(C_PDF_Document* document, uint32_t under, uint32_t over, float dx, float dy, float size);

// Puts neighbouring items of a line into left-to-right order and joins those that touch.
void OrderAndJoinItems(C_PDF_PageContent* page);

// Drops the invisible glyphs (render mode 3) of `records` that are not the text of a scan. They are
// kept on a page that is a picture of paper (pictures cover at least half of it: `width` x `height`
// points) where they lie over a picture and no visible glyph stands at their place: an OCR layer.
// Invisible text elsewhere duplicates or hides behind what the page shows, and stays out. Chinese
// and Japanese words kept take their size from their boxes' widths where the layer's is larger.
// Returns the boxes of the words kept (neighbouring words of one baseline in one box), at most
// kMaxScanWords of them.
constexpr size_t kMaxScanWords = 100000;
std::vector<C_PDF_PageBox> KeepScanText(std::vector<C_PDF_GlyphRecord>& records,
                                        const std::vector<C_PDF_PageBox>& pictures, float width, float height);

// Turns the page's glyph records into its text items (once per page) and sets the page kind.
// `page` is the page's state (may be null), `records` are consumed.
void CollectPageText(C_PDF_PageContent* content, std::vector<C_PDF_GlyphRecord>* records, C_PDF_PageState* page,
                     C_PDF_Document* document);
