#pragma once
// The second step of a page's layout: every text item numbered by line and column, the items of
// each cell (one line, one column) merged into one cell item, and the paragraph alignment of
// running text decided. The page content's CellItems chain is what the writers walk.
//
// The Normal layout runs LayoutFlowPage; the Frame and Simple layouts number and gather the cells
// themselves, then compact the numbers and merge overlapping columns.
#include <cstdint>

class C_PDF_PageContent;
class C_PDF_PageState;
class C_PDF_TextItem;

// LineNumber and LineKey of every text item from the page's line list; LineCount and MaxBandId.
void NumberLines(C_PDF_PageContent* page);
// ColumnNumber of every text item: its place on a running-text line, or its alignment column in
// a table band; ColumnCount.
void NumberColumns(C_PDF_PageContent* page);
// Hands the column numbers of the items of each line and band round so that they follow x.
void OrderColumnsByX(C_PDF_PageContent* page);
// Frees the previous CellItems and returns the new chain: copies of the picture placeholders,
// then one merged item per (line, column) cell, lines top to bottom, columns left to right. The
// caller stores it as CellItems.
C_PDF_TextItem* BuildCellItems(C_PDF_PageContent* page);
// ParaAlign of the cell items of running text: 1 left, 2 centre, 3 right, 4 justified.
void ClassifyParagraphAlignment(C_PDF_PageContent* page);

// The Frame and Simple steps, on the cell items.
void CompactLineNumbers(C_PDF_PageContent* page);
void CompactColumnNumbers(C_PDF_PageContent* page);
void MergeOverlappingColumns(C_PDF_PageContent* page);
void MeasureColumnGlyphs(C_PDF_PageContent* page);

// The Normal layout's cells of a page already grouped and given alignment columns; the first
// cell item (or null). In either family, the cells whose line a drawn bullet labels are marked
// (drawn_labels.h).
C_PDF_TextItem* LayoutFlowPage(C_PDF_PageContent* page, C_PDF_PageState* node);

// A page laid out exactly as each writer family's page loop lays it out before writing. The
// caller sets the conversion switches of the family (the Normal layout switch above all).
// Normal: items with the skip mark stop being text; the node's written page height is set.
C_PDF_TextItem* LayoutNormalPage(C_PDF_PageContent* page, C_PDF_PageState* node);
// Frame and Simple lay a page out alike.
C_PDF_TextItem* LayoutFramePage(C_PDF_PageContent* page);
