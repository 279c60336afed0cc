#pragma once
// Helpers of the Normal layout's block writers: how an item's printed width, as a share of its
// natural width, is matched by a character scale and a character spacing, and the small words
// that every block writer writes alike.
#include <cstdint>

class C_PDF_TextItem;

namespace folio::rtf {

class C_RTF_OutputBuffer;

// The character scale in percent ("\charscalex") for an item of mean size `h` half-points and `n`
// units printed at `s` percent of its natural width. Small type close to its natural width keeps
// scale 100 and is matched by letter spacing alone.
int32_t ComputeCharScale(int32_t h, int32_t n, bool numeric, double s);
// The character spacing in twips ("\expndtw") that goes with the scale above.
int32_t ComputeCharExpansion(int32_t h, int32_t n, double s);

// Whether an item's text is a number (no-break spaces in it become blanks).
bool IsNumberItem(const C_PDF_TextItem& item);

// "\upN " or "\dnN " for an item `v` half-points above its line's baseline (a size of `size`
// half-points bounds how far down it goes); "\up0 " for offsets too small or too large to show.
void WriteOffsetWord(C_RTF_OutputBuffer& out, int32_t v, int32_t size);

}  // namespace folio::rtf
