#pragma once
// Helpers of the Normal layout's block writers: how an item's printed width, as a share of its
// natural width, is matched by a character scale and a character spacing, and the small words
// that every block writer writes alike.
#include <cstdint>

class C_PDF_TextItem;

namespace folio::rtf {

class C_RTF_OutputBuffer;

// The widest character scale readers take, in percent.
constexpr int32_t kMaxCharScale = 600;
// The character scale in percent ("\charscalex") for an item of mean size `h` half-points and `n`
// units printed at `s` percent of its natural width. Small type close to its natural width keeps
// scale 100 and is matched by letter spacing alone; an item measured far narrower than it prints
// gets the widest scale.
int32_t ComputeCharScale(int32_t h, int32_t n, bool numeric, double s);
// The scale for a paragraph's last line that keeps the scale `s` of the line before it: the smaller
// allowance of an item of more than 70 units.
inline int32_t KeptLineCharScale(int32_t h, double s) { return ComputeCharScale(h, 71, false, s); }
// The character spacing in twips ("\expndtw") that goes with the scale above.
int32_t ComputeCharExpansion(int32_t h, int32_t n, double s);

// Whether an item's text is a number (no-break spaces in it become blanks).
bool IsNumberItem(const C_PDF_TextItem& item);

// An item's offset `v` in half-points above its line's baseline, bounded below by its size `size`
// in half-points: a lowered item goes down at most a fifth of its size.
int32_t BoundedOffset(int32_t v, int32_t size);
// "\upN " or "\dnN " for an item `v` half-points above its line's baseline, at most 10 either way;
// "\up0 " for an offset of a half-point or less.
void WriteOffsetWord(C_RTF_OutputBuffer& out, int32_t v);

}  // namespace folio::rtf
