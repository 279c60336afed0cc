#pragma once
// Alignment columns: each band of table lines gets the positions at which its items line up (by
// left edge, centre or right edge), merged only so far that no line of the band puts two items in
// one column. And the measures of a run of items that the writers ask before writing a block.
#include <cstdint>
#include <utility>
#include <vector>

class C_CoordList;
class C_PDF_PageContent;
class C_PDF_TextItem;

// Replaces the left-edge list of every band (up to the first empty band slot) by its alignment
// columns.
void BuildAlignmentColumns(C_PDF_PageContent* page);

// What the column numbering of a band's lines needs of the whole band: its items' left edges in
// ascending order, and the stretches of x its items cover, split at the gutters that no item of the
// band crosses (each stretch one column of the band's text), in ascending order.
struct C_BandEdges {
  std::vector<float> lefts;
  std::vector<std::pair<float, float>> stretches;
};
C_BandEdges BandEdgesOf(const std::vector<const C_PDF_TextItem*>& items);

// The positions in `columns` (a band's alignment columns) of the columns of one line's table
// items, `line` in left-edge order; -1 for each when the list is empty. Each item's column is the
// one whose position lies nearest its centre, except in the Frame and Simple layouts for pieces of
// words that start where no other item of the band starts (`band.lefts`) and lie wholly left of
// that position: when that position stands beyond a gutter of the band (outside the piece's
// stretch), or when the piece is set far apart from the one before it (three heights of its text),
// the piece belongs to the last column at or left of its own left edge (within the slack of a left
// edge), provided that column lies in its stretch: a wide piece by a gutter stays in the column
// whose edges hold it.
std::vector<int32_t> LineColumnIndexes(C_CoordList& columns, const std::vector<const C_PDF_TextItem*>& line,
                                       const C_BandEdges& band);

// Whether two table items of band `bandId` on one line fall into the same column of `columns`
// (a number is matched only against columns where numbers align).
bool HasCellCollision(C_CoordList& columns, C_PDF_PageContent* page, int32_t bandId);

// Fills the page's BlockBounds for the run of items from `first` along the next links that share
// its kind of line and band (items with the skip mark are passed over).
void MeasureBlock(C_PDF_PageContent* page, const C_PDF_TextItem* first);
