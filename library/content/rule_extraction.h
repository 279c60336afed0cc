#pragma once
// Finds the ruling lines of a page in the paths it paints: stroked segments and thin filled bars
// become rules, short pieces along one line merge into long rules, and larger filled boxes erase
// the parts of earlier rules they cover (a filled cell or a white patch hides the line under it).
// The results go into the page state's four rule arrays, in points on the displayed page (origin
// top left, y down). The layout finds tables and column borders in the long rules; the text item
// builder splits text at vertical rules.
#include "platform/graphics/path.h"

class C_PDF_PageState;

enum class RuleDirection { kHorizontal, kVertical };
enum class RuleMode { kStroke, kFill };

// Where a path's points land in points on the displayed page: the page's transformation matrix
// (row-major 3x3, user space to device pixels), the device page height in pixels at zoom 1 and
// the zoom (the page box height, or width on a page turned by 90 or 270, spans that height).
struct C_PDF_RuleMapping {
  const float* matrix = nullptr;
  double pixelHeight = 0.0;
  double zoom = 1.0;
};

// Adds the rules of one direction found in `path` to `page`. Nothing happens once the page is
// analysed, for a path of fewer than 2 points, when the direction's long array is full, or when
// the mapping cannot give points (no height, no zoom).
//
// Lengths in points: a segment counts when it runs within 3.0 of the direction; pieces of 5.0 or
// less are ignored; pieces up to 200 merge in the short array (position within 3.0, overlapping or
// less than 2.0 apart) and grow into the long array once longer than 200; longer segments merge in
// the long array (position within 6.0 horizontally, 3.0 vertically). Capacities: 1,000 long and
// 999 short records a direction; anything beyond is dropped.
//
// Figures: a path splits at each point that begins a figure, after a point that closes its figure
// (which adds the closing edge back to the figure's first point), and after a point that returns
// within 0.1 of its figure's start once the figure has moved more than 3.0 from it. A move between
// figures is never a segment.
void ExtractRules(C_PDF_PageState& page, const folio::platform::Path& path, const C_PDF_RuleMapping& mapping,
                  RuleDirection direction, RuleMode mode);
