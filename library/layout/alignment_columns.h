#pragma once
// Alignment columns: each band of table lines gets the positions at which its items line up (by
// left edge, centre or right edge), merged only so far that no line of the band puts two items in
// one column. And the measures of a run of items that the writers ask before writing a block.
#include <cstdint>
#include <vector>

class C_CoordList;
class C_PDF_PageContent;
class C_PDF_TextItem;

// Replaces the left-edge list of every band (up to the first empty band slot) by its alignment
// columns.
void BuildAlignmentColumns(C_PDF_PageContent* page);

// The positions in `columns` (a band's alignment columns) of the columns of one line's table
// items, `line` in left-edge order; -1 for each when the list is empty. Each item's column is the
// one whose position lies nearest its centre, except in the Frame and Simple layouts for words
// set far apart from the item before them (three heights of their text), starting where no other
// item of the band starts (`bandLefts`: the band's left edges in ascending order) and lying wholly
// left of that position: they belong to the last column at or left of their own left edge (within
// the slack of a left edge), so that a wide piece by a gutter stays in its own column.
std::vector<int32_t> LineColumnIndexes(C_CoordList& columns, const std::vector<const C_PDF_TextItem*>& line,
                                       const std::vector<float>& bandLefts);

// Whether two table items of band `bandId` on one line fall into the same column of `columns`
// (a number is matched only against columns where numbers align).
bool HasCellCollision(C_CoordList& columns, C_PDF_PageContent* page, int32_t bandId);

// Fills the page's BlockBounds for the run of items from `first` along the next links that share
// its kind of line and band (items with the skip mark are passed over).
void MeasureBlock(C_PDF_PageContent* page, const C_PDF_TextItem* first);
