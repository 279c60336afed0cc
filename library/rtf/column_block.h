#pragma once
// The pieces of the Normal writer's column sections that need no writer: the column spacing that a
// gap between two columns gets, the section words with each column's width, the tests for a foot
// frame, a drop capital and an item set apart in a text box, the line spacing of a column paragraph
// and the lowering of a space before that was written already.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class C_PDF_PageContent;
class C_PDF_TextItem;

namespace folio::rtf {

// One column group of a page as the writer reads it: per column its left edge (10 twips left of
// its text) and width, in twips from the page's left edge. Reading a column the group does not
// have gives 0.
struct C_ColumnGroupView {
  std::vector<int32_t> lefts;
  std::vector<int32_t> widths;
  int32_t count() const { return int32_t(lefts.size()); }
  int32_t Left(int32_t c) const { return c >= 0 && c < count() ? lefts[size_t(c)] : 0; }
  int32_t Width(int32_t c) const { return c >= 0 && c < int32_t(widths.size()) ? widths[size_t(c)] : 0; }
};

// The column groups the layout found on a page, group 1 first.
std::vector<C_ColumnGroupView> ColumnGroupViews(C_PDF_PageContent& page);

// The spacing in twips that RTF gets for a gap (twips) between two columns: narrow gaps keep a
// small spacing, wide ones at most 150.
int32_t ColumnSpacing(int32_t gap);

// The right edge (twips from the page's left edge) of column `i` of a section: its spacing left of
// the next column's left edge, or the page's right edge for the last.
int64_t ColumnTextRight(const C_ColumnGroupView& group, int32_t i, int32_t pageWidth);

// "\sect\sectd\sbknone\colsN" and each column's "\colnoI\colwW\colsrS" for a group on a page
// `pageWidth` points wide whose text starts `marginLeft` points in. The widths run from the left
// margin for the first column and to the page's right edge for the last, the widths and spacings
// filling the page; a group of one column has only the last column's width.
std::string ColumnSectionWords(const C_ColumnGroupView& group, int32_t pageWidth, double marginLeft);

// Whether a block whose first item stands at `bottom` on a page `pageHeight` points high belongs
// in a frame at the page foot: within the last 20 points, or the last 50 once the page writes
// frames. A page without a height has no foot.
bool IsFootFrameCandidate(bool frameMode, double bottom, int32_t pageHeight);

// The words that open a foot frame: its left `posx`, top `topTwips` below the top margin and width;
// a first line that would reach past the page foot (`pageHeight` points, text top `top` points,
// size `g` half-points) gets an exact height, at least 1 twip.
std::string FootFrameWords(int32_t pageHeight, double top, int32_t g, int32_t posx, int32_t topTwips,
                           int32_t width);

// Lowers the space before written at `text` ("\sb" and up to ten digits) by 60 twips, not below 0,
// in the same number of digits (a shorter value gets a leading 0, a longer one keeps its last
// digits). Writes no NUL. False when `text` holds no "\sb" with digits.
bool LowerSpaceBefore(char* text, size_t length);

// Whether `item`, alone on its line in its column, is a mark (no letter or digit) that spans lines
// of text near it: a line less than two thirds its height ends between the mark's top and its
// baseline, as beside a brace that groups two rows of a form. Set in a column, its height would
// push every line below it down.
bool SpansLinesBeside(const C_PDF_TextItem& item);

// Whether a paragraph of one line and one item, `first` (`mean` its size in half-points), is a
// short label beside the line before it whose top reaches more than a point up over that line's
// baseline, as "Here" under "Sign" beside a form's declaration. Set below that line, it and every
// line after it would stand lower than the source has them. The line before must not close a
// column section.
bool IsLabelBesideLineAbove(const C_PDF_TextItem& first, int32_t items, int32_t lines, int32_t mean);

// Whether a block of `items` items whose first one (`first`, `units` units long) is followed by
// `next` is a drop capital: one large character standing just above the text of its column
// (`g` its size in half-points).
bool IsDropCapital(int32_t items, const C_PDF_TextItem& first, const C_PDF_TextItem* next, int32_t g);

// The exact line spacing (twips) of a column paragraph. `g` and `a` are its largest and mean
// sizes in half-points, `lines` its line count, `deepest` the lowest bottom of its items; `next`
// and `previous` the items around its first one (either may be null). `suppressSpace` tells
// whether the space before is to be left out. `textHeight` (points, 0 when unknown) is how far the
// paragraph's tallest line reaches above its baseline: where the source's line pitch is known (the
// paragraph's own lines, or the line above it in the same column of its group) and that text fits
// in it, the spacing is the pitch, however tight, so that the lines stand where the source has them.
int32_t ColumnLineSpacing(int32_t g, int32_t a, int32_t lines, double deepest, const C_PDF_TextItem& first,
                          const C_PDF_TextItem* next, const C_PDF_TextItem* previous, bool& suppressSpace,
                          double textHeight = 0.0);

// The box of a text-box item: left and right edges from the page's left edge, top and bottom below
// the top margin (twips), its line spacing and the character scale that gives it its printed width
// (`natural` is its natural width in points).
struct C_TextBoxBox {
  int32_t left = 0, top = 0, right = 0, bottom = 0, spacing = 0;
  double scale = 100.0;
};
C_TextBoxBox TextBoxBox(const C_PDF_TextItem& item, double natural, double marginTop);

}  // namespace folio::rtf
