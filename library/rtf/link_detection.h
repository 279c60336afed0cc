#pragma once
// Web addresses written in an item's text ("www.…", "http:…", "https:…") become link records of
// the item, beside the records that the page's link annotations gave it. A record stores its first
// unit plus one and the unit after its last unit, as the text-item builder stores annotation links.
#include <cstdint>

class C_PDF_TextItem;

namespace folio::rtf {

// Adds at most two records for the addresses found in the item's text; an address that overlaps a
// record the item already holds ends the search, so detecting twice adds nothing. An address that
// runs to the end of the item may take its file name from the next line (same style, later line).
void DetectLinks(C_PDF_TextItem& item);

// The units of an item that may be read: its glyph count, bounded by its arrays.
int32_t ItemUnits(const C_PDF_TextItem& item);

}  // namespace folio::rtf
