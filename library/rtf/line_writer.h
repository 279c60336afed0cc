#pragma once
// What the Normal block writers share for matching an item's printed width: the character scale
// and character spacing that make its natural width come out at the width it has on the page.
#include <cstdint>

namespace folio::rtf {

// The character scale in percent for an item of mean size `halfPoints`, `glyphs` units and width
// ratio `scale` (percent of its natural width); `numeric` items may be squeezed further.
int32_t ComputeCharScale(int32_t halfPoints, int32_t glyphs, bool numeric, double scale);
// The character spacing in twips that goes with it (small text close to its natural width is
// matched by letter spacing alone).
int32_t ComputeCharExpansion(int32_t halfPoints, int32_t glyphs, double scale);

}  // namespace folio::rtf
