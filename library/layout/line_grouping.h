#pragma once
// The first step of a page's layout: the page's text items grouped into lines by height, each
// line judged running text or a table line, consecutive lines of one kind grouped into bands,
// bands of word-spaced text flagged, numeric table items given an alignment, and the table bands'
// edges gathered for the alignment columns.
//
// Results: the page content's LineList (one node per line, with its kind and band) and LineBands
// (one band per band of table lines), and on every text item IsTextLine, BandId, IsSpreadText,
// AlignClass and, in spread bands, a widened right end.
#include <cstdint>

class C_PDF_Document;
class C_PDF_PageContent;
class C_PDF_TextItem;

// Builds the page's line list and bands afresh (freeing any that a previous call left).
void GroupPageItems(C_PDF_PageContent* page);

// Frees the page's line bands, line list and column groups and clears their slots.
void ReleasePageLayout(C_PDF_PageContent* page);

// The key by which the line list finds an item's line: the key of the line that grouping put it on,
// or its own truncated baseline before grouping.
int32_t LineLookupKey(const C_PDF_TextItem* item);

// Whether the layout takes an item in: it carries text to write and is no picture placeholder.
bool IsLayoutTextItem(const C_PDF_TextItem* item);

// The font of an item as the layout compares fonts: the face of its run style (every size and
// colour of one face is one font), as the id of the face's first style; for an item of several
// styles, the face of more than half of its non-blank units; 0 without a style or such a face.
int32_t FontIdentity(C_PDF_Document* document, const C_PDF_TextItem* item);
