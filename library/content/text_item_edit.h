#pragma once
// Cutting one text item into two and joining two into one, keeping each item's units, styles and
// positions in step. The builder uses both on the items it makes, and the layout uses them again.
#include "content/text_item.h"

// Cuts `item` at x into two items, the second linked right after it, at the unit boundary nearest
// to x (a tie goes to the left unit; never before the first unit). Blanks at the cut go with
// neither part. False, and nothing changes, when x is not inside the item, the item is marked to be
// skipped, a unit lies outside the item or there is no boundary to cut at.
bool SplitTextItemAt(C_PDF_TextItem* item, float x);

// Joins the units of `source` to `target` in reading order (left to right, or top to bottom when
// the two overlap horizontally), with a blank between them unless they touch. True when the units
// were joined; `source` is then unchanged and the caller unlinks and frees it. False, and nothing
// changes, when the source has nothing to give: a placeholder of a picture, an item marked to be
// skipped, a vacant item or one without units. A caller frees the source only on true.
bool MergeTextItems(C_PDF_TextItem* target, const C_PDF_TextItem* source);
