#pragma once
// Column groups: regions of a Normal-layout page whose cell items stand in two or more columns over
// several lines, text set in columns or a table whose columns stay apart. Each group found gets a
// record in the page content (column lefts and widths in twips); its cell items get the group's
// number and their column in it, and the cell chain is reordered so that the group's items follow
// column by column.
#include <cstdint>
#include <string>
#include <vector>

class C_PDF_PageContent;
class C_PDF_PageState;
class C_PDF_TextItem;

// One column group of a page, in twips from the page's left edge; column j (from 0) starts at
// columnLefts[j] + 10 and is columnWidths[j] wide.
struct C_ColumnGroup {
  int32_t columnCount = 0;
  std::vector<int32_t> columnLefts;   // each column's start minus 10
  std::vector<int32_t> columnWidths;  // each column's end minus its start
};

// Frees the page's group records and sets GroupCount to 0 (the layout's release calls it).
void ReleaseColumnGroups(C_PDF_PageContent* page);

// Finds the page's column groups among its cell items (CellItems). Does nothing without a page
// node. Vertical rules that cross text, or that stand too close to a longer rule, are removed from
// the node's long vertical rules for good.
void DetectColumnGroups(C_PDF_PageContent* page, C_PDF_PageState* node);

// Instruments for the probe, the tests and the corpus check; never read by the detection itself.
// When ColumnScanTrace is set, each scan event appends one line to it:
// EVENT LINE COLUMN REASON (COLUMN 0 where the item has none).
extern std::string* ColumnScanTrace;
// Pages whose detection stopped at the bound on items visited, since the program started.
extern uint64_t ColumnScanBoundHits;
// Items visited by the detection since the program started (scan steps and walks over ranges).
extern uint64_t ColumnScanVisits;

// The steps of the detection, open for the tests. A column is a pair of twips (start, end); a row
// pair names two columns (from 0, lower first) that hold two items of one visual row.
struct C_ColumnSpan {
  int32_t start = 0;
  int32_t end = 0;
};
struct C_RowPair {
  int32_t lo = 0;
  int32_t hi = 0;
};
// Columns of a candidate and, for each item of a range, its column (from 0; -1 for none).
struct C_ColumnWork {
  std::vector<C_ColumnSpan> columns;
  std::vector<C_RowPair> pairs;
  std::vector<C_PDF_TextItem*> items;
  std::vector<int32_t> itemColumn;
};

// The item's left and right edges in twips (truncated toward zero, saturated).
int32_t TwipsOf(float points);

// Moves items that touch a neighbour of another size apart.
void SeparateTouchingItems(C_PDF_PageContent* page, double tolerance);
// Moves `item` off `other` when the two touch side by side and differ in size; true when moved.
bool NudgeItemFrom(C_PDF_PageContent* page, C_PDF_TextItem* item, const C_PDF_TextItem* other, double tolerance);
void PruneVerticalRules(C_PDF_PageContent* page, C_PDF_PageState* node);
void RemoveVerticalRule(C_PDF_PageState* node, int32_t k);
// Whether the later item `a` and `b` stand in one visual row though on different lines, or one of
// them is much larger and overlaps the other.
bool OverlapsAsOneRow(const C_PDF_TextItem* a, const C_PDF_TextItem* b, double tolerance);
// Whether the work's columns over its items look like a genuine region of columns. Works on a copy;
// when the region is genuine, `merged` (if given) receives its columns with those too narrow to
// stand merged. The merges of sparse and short columns only weigh the region and are not handed out:
// kept, they would fold the short-celled columns of real tables together.
bool ValidateColumns(const C_ColumnWork& work, const C_PDF_PageState* node,
                     std::vector<C_ColumnSpan>* merged = nullptr);
bool ReconcileNarrowColumns(C_ColumnWork& work, bool withPairs, const C_PDF_PageState* node);
// Merges columns lo..hi (either order) into the lower; false when nothing was merged.
bool MergeColumnsInRange(int32_t lo, int32_t hi, C_ColumnWork& work, bool withPairs);
bool MergeColumns(int32_t lo, int32_t hi, C_ColumnWork& work);
// Renumbers the columns the work's items use to 1..n and keeps only those; true when anything changed.
bool CompactColumns(C_ColumnWork& work);
// The line at which the items of a wide column (or, with column -1, of any wide column) begin to
// stand in sub-columns, from `first` up to the line of `item`; -1 when none does.
int32_t FindSubColumns(const std::vector<C_PDF_TextItem*>& chain, size_t first, const C_PDF_TextItem* item,
                       int32_t limit, int32_t firstLine, const std::vector<C_ColumnSpan>& columns, int32_t column);
// Stores the columns as the page's next group record; false when the page has 100 already.
bool StoreColumnGroup(C_PDF_PageContent* page, const std::vector<C_ColumnSpan>& columns);
// Gives chain[first..last] the group just stored and relinks them column by column within the
// vector (the caller relinks the chain from it).
void AssignColumnGroup(C_PDF_PageContent* page, std::vector<C_PDF_TextItem*>& chain, size_t first, size_t last);
