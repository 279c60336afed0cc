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

// Text of a right-to-left script (Hebrew, Arabic and their relatives) stands on the page, and so in
// an item, from left to right as it is seen; a reader of the converted text expects it in reading
// order. Turns the units of a level item into that order, keeping styles, positions, link and
// script runs with their units: an item whose right-to-left letters are at least as many as its
// other letters reads from the right as a whole, with runs of other letters and digits kept left
// to right inside it; otherwise only its right-to-left runs turn. Brackets inside a right-to-left
// run are mirrored, as a reader shows them. An item without right-to-left letters, a turned item
// and a picture placeholder stay as they are.
void PutRightToLeftInReadingOrder(C_PDF_TextItem* item);
