// The shape renderers: each cuts the window to its shape (or removes the cut), outlines the shape in
// the pen colour the paint chose, draws the edge lines of the style for the state and, for the styles
// without a focus look of their own, a grey focus outline that the paint then dots.
#include <QPainterPath>
#include <QPolygon>
#include <QRegion>
#include <string>
#include <vector>

#include "button/button.h"
#include "button/shape_script.h"
#include "button/shape_tables.h"
#include "platform/device_context.h"

namespace folio {

namespace {

constexpr OleColor kDarkShadow = 0x80000015;  // DK
constexpr OleColor kShadow = 0x80000010;      // SH
constexpr OleColor kHighlight = 0x80000014;   // HL
// A plain colour, not a system one, because the dotting compares pixels with the pen's stored
// value and a stored system colour never equals a pixel.
constexpr OleColor kFocusOutline = 0xD1D1D1;  // FO
// Red is the low byte, so 0x109ADC is red 220, green 154, blue 16, an orange; the focus ring below
// is blue. A stroke's ring index 1 to 5 picks entries 0 to 4.
constexpr OleColor kHoverRing[5] = {0x109ADC, 0x31B2F0, 0x90D6F7, 0xCEF3FF, 0x8CDBFF};
constexpr OleColor kFocusRing[5] = {0xD98D59, 0xE2A981, 0xF0D1B5, 0xF7D7BD, 0xFFE7CE};
constexpr OleColor kFramePressed = 0xCFB073;
// At rest this frame is always drawn, and the focus frame goes over it; the pressed frame replaces
// both.
constexpr OleColor kFrameRest = 0xFFFFFF;
constexpr OleColor kFrameFocus = 0xFECC04;

// One colour change and what is drawn in it. For the style-6 ring the colour is a ring index 1..5;
// for the style-7 frame it is 0 (the frame colour of the state).
struct Stroke {
  OleColor color;
  // Points at a string literal, so the static tables own no text; DrawEdges copies it into a
  // string before changing anything.
  const char* script;
};
using Branch = std::vector<Stroke>;

// The edge branches of one of the first four shapes.
struct EdgeTable {
  // The digits name the button styles a branch serves: pressed23 is the pressed look of styles 2
  // and 3, raised2hover3 the rest look of style 2 and the hover look of style 3. The tables are
  // filled by position, so a change of order here must be made in all four.
  Branch pressed1, raised1, pressed23, raised2hover3, etched4, pressed6, ring6, frame7;
};

const char* const kTopLeft1 = "L 10,0 > W-8,0 | A 17,17,0,0,10,0,0,10 | L 0,10 > 0,H-10";

// Scripts are written in terms of the control's size: with W = 100 and H = 40, "L W-1,0 > 0,0 >
// 0,H-1" runs from (99,0) through (0,0) to (0,39), the top and left edges. The tables are built
// once and live to the end of the program, so the returned reference stays valid.
const EdgeTable& EdgesOf(int shape) {
  static const EdgeTable kRect{
      {{kDarkShadow, "L W-1,0 > 0,0 > 0,H-1"}, {kShadow, "L W-1,1 > 1,1 > 1,H-1"}},
      {{kShadow, "L W-2,0 > W-2,H-2 > 0,H-2"}, {kHighlight, "L W-1,0 > 0,0 > 0,H-1"}},
      {{kDarkShadow, "L W-1,0 > 0,0 > 0,H-1"}},
      {{kHighlight, "L W-1,0 > 0,0 > 0,H-1"}},
      {{kShadow, "L W-2,1 > W-2,H-2 > 2,H-2"}, {kHighlight, "L W-1,1 > 1,1 > 1,H-1 > W-1,H-1 > W-1,1"}},
      {{kHighlight, "L 2,H-3 > W-3,H-3 > W-3,2"}},
      {{1, "L W-2,H-2 > 0,H-2"},
       {2, "L 1,1 > 1,H-3 > W-2,H-3 > W-2,1"},
       {3, "L 2,2 > 2,H-3 ; W-3,H-4 > W-3,2"},
       {4, "L 1,1 > W-1,1"},
       {5, "L 2,2 > W-2,2"}},
      {{0, "L 1,1 > 1,H-2 > W-2,H-2 > W-2,1 > 1,1"}},
  };
  // The $ in the second ring stroke is a coordinate that differs between the hover and the focus
  // ring; DrawEdges fills it in before the script is run.
  static const EdgeTable kRoundRect{
      {{kDarkShadow, "L 10,0 > W-8,0 | A 17,17,0,0,10,0,0,10 | L 0,10 > 0,H-10 | A 17,H-17,0,H-1,-16,H-16,9,H"
                     " | A 16,H-16,0,H-2,-16,H-16,8,H"},
       {kShadow, "L 10,1 > W-8,1 | A 17,17,1,1,10,1,1,10 | L 1,10 > 1,H-10 | A 17,H-16,1,H-2,-16,H-16,9,H-1"}},
      {{kShadow, "R 0,0,W-2,H-2,15,15"},
       {kHighlight, "L 10,0 > W-8,0 | A 17,17,0,0,10,0,0,10 | L 0,10 > 0,H-10 | A 17,H-17,0,H-2,-16,H-16,9,H-1"
                    " | A 17,H-17,0,H-1,-16,H-16,9,H-1"}},
      {{kDarkShadow, "L 10,0 > W-8,0 | A 17,17,0,0,10,0,0,10 | L 0,10 > 0,H-10 | A 17,H-17,0,H-1,-16,H-16,9,H-1"}},
      {{kHighlight, "L 10,0 > W-8,0 | A 17,17,0,0,10,0,0,10 | L 0,10 > 0,H-10 | A 17,H-17,0,H-1,-16,H-16,9,H-1"}},
      {{kShadow, "R 0,0,W-2,H-2,16,16"}, {kHighlight, "R 1,1,W-1,H-1,16,16"}},
      {{kHighlight, "A W-17,H-17,W-3,H-3,W-10,H-3,W-2,H-10 | L W-9,H-4 > 8,H-4 | L W-4,4 > W-4,H-9"}},
      {{1, "A 16,H-17,1,H-2,-17,H,8,H-1 | L W-8,H-3 > 8,H-3 | A W-17,H-17,W-2,H-2,W-10,H-2,W-1,H-10"},
       {2, "A 17,H-18,1,H-3,-18,H,10,$ | L 1,6 > 1,H-8 | L W-8,H-4 > 8,H-4 | A W-17,H-17,W-3,H-3,W-10,H-2,W-1,H-10"
           " | L W-3,6 > W-3,H-8"},
       {3, "L 2,7 > 2,H-7 | L W-4,7 > W-4,H-7 | A 17,17,1,1,8,0,0,8 | A W-17,17,W-2,1,W-1,8,W-12,1"
           " | A W-17,17,W-3,2,W-1,8,W-12,1 | A 17,17,2,2,8,0,0,8"},
       {4, "L 10,1 > W-7,1"},
       {5, "L 10,2 > W-8,2"}},
      {{0, "R 1,1,W-2,H-2,14,14"}},
  };
  // Shared by four branches, pressed and raised: the same arc looks sunken in the dark colour and
  // raised in the light one.
  static const char* const kUL1 = "A W-2,H-2,1,1,W-2,1,1,H-2";
  static const EdgeTable kEllipse{
      {{kDarkShadow, kUL1}, {kShadow, "A W-3,H-3,2,2,W-3,2,2,H-3"}},
      {{kShadow, "A 1,1,W-3,H-3,W/3,H/2,W-3,1"}, {kHighlight, kUL1}},
      {{kDarkShadow, kUL1}},
      {{kHighlight, kUL1}},
      {{kShadow, "A W-3,H-3,2,2,W/2,H-3,W/2,3"},
       {kHighlight, "A W-3,H-3,2,2,W/2,2,W/2,H-2"},
       {kHighlight, "A W-2,H-2,1,1,W/2,H-2,W/2,2"}},
      {{kHighlight, "A W-4,H-4,3,3,W/2,H-2,W/2,3"}},
      {{1, "A 2,2,W-3,H-3,2,H-3,W-3,H-3"},
       {2, "A 2,2,W-3,H-4,3,3,W-2,4"},
       {3, "A 3,3,W-4,H-3,2,3,W-2,3"},
       {4, "A W-3,H-2,2,2,W-3,3,3,3"},
       {5, "A W-3,H-3,3,3,W-3,4,4,4"}},
      {{0, "R 2,2,W-3,H-3,W-3,H-3"}},
  };
  // The strokes join the middles of the sides: with W = H = 40, "L W/2,0 > 0,H/2 > W/2,H-1" goes
  // from (20,0) to (0,20) to (20,39), the two left-hand sides.
  static const EdgeTable kDiamond{
      {{kDarkShadow, "L W/2,0 > 0,H/2 > W/2,H-1"}, {kShadow, "L W/2,1 > 1,H/2 > W/2,H-2"}},
      {{kShadow, "L W/2,H-2 > W-2,H/2 > W/2,1"}, {kHighlight, "L W/2,0 > 0,H/2 > W/2,H-1"}},
      {{kDarkShadow, "L W/2,0 > 0,H/2 > W/2,H-1"}},
      {{kHighlight, "L W/2,0 > 0,H/2 > W/2,H-1"}},
      {{kShadow, "L W/2,1 > W-2,H/2 > W/2,H-2"},
       {kHighlight, "L W/2,1 > 1,H/2 > W/2,H-2"},
       {kHighlight, "L W/2,0 > W-1,H/2 > W/2,H-1"}},
      {{kHighlight, "L W/2,H-4 > W-4,H/2 > W/2,3 | S W/2,1"}},
      {{1, "L W/2,H-2 > W-2,H/2"},
       {2, "L W/2,H-3 > W-3,H/2 ; 1,H/2 > W/2,H-2 ; W-2,H/2 > W/2,1"},
       {3, "L 2,H/2 > W/2,H-3 ; W-3,H/2 > W/2,2"},
       {4, "L W/2,1 > 1,H/2"},
       {5, "L W/2,2 > 2,H/2 | S W/2,1"}},
      {{0, "L 1,H/2 > W/2,H-2 > W-2,H/2 > W/2,1 > 1,H/2"}},
  };
  switch (shape) {
    case 1: return kRoundRect;
    case 2: return kEllipse;
    case 3: return kDiamond;
    // The rectangle also serves any number not listed, but DrawEdges is called here only with 0 to
    // 3.
    default: return kRect;
  }
}

}  // namespace

// The entries are bare point lists without a command letter, so one notation serves both uses:
// EvalShapePoints turns a list into polygon corners, and Line makes it a script to draw. The table
// is built on the first call, and the reference stays valid afterwards.
const PolygonShape& PolygonShapeOf(int shape) {
  static const PolygonShape kShapes[8] = {
      {// 4: triangle pointing up
       "0,H > W/2,0 > W,H", "W/2,1 > 1,H-1 > W-2,H-1 > W/2,1", "W/2,1 > 1,H-1", "W/2,3 > 3,H-3",
       "1,H-2 > W-3,H-2 > W/2,3", "W/2,2 > 1,H-1", "1,H-2 > W-3,H-2 > W/2,3",
       "W/2,3 > 2,H-1 > W-2,H-1 > W/2,1", "4,H-3 > W-5,H-3 > W/2,5",
       {"2,H-2 > W-1,H-2", "3,H-3 > W-4,H-3 > W/2,3", "W-5,H-4 > W/2,5", "W/2,3 > 3,H-3", "W/2,4 > 3,H-3"},
       "W/2,2 > 2,H-2 > W-3,H-2 > W/2,2", "7,H-5 > W/2,9 > W-8,H-5"},
      {// 5: triangle pointing left
       "0,H/2 > W,0 > W,H", "1,H/2 > W-1,1 > W-1,H-1 > 1,H/2", "W-1,1 > 1,H/2", "W-3,3 > 3,H/2",
       "2,H/2 > W-2,H-3 > W-2,1", "W-1,1 > 1,H/2", "W-2,2 > W-2,H-3 > 3,H/2",
       "3,H/2 > W-1,2 > W-1,H-1 > 1,H/2", "W-3,5 > W-3,H-5 > 5,H/2",
       {"W-2,2 > W-2,H-1", "W-3,2 > W-3,H-3 > 3,H/2", "W-3,H-4 > 5,H/2", "3,H/2 > W-3,3", "4,H/2 > W-4,4"},
       "2,H/2 > W-2,2 > W-2,H-2 > 2,H/2", "9,H/2 > W-5,7 > W-5,H-8"},
      {// 6: triangle pointing right
       "W,H/2 > 0,0 > 0,H", "W-2,H/2 > 0,1 > 0,H-1 > W-1,H/2", "W-2,H/2 > 0,1 > 0,H-1", "W-5,H/2 > 1,2 > 1,H-2",
       "1,H-3 > W-3,H/2", "W-3,H/2 > 0,1 > 0,H-1", "1,H-3 > W-3,H/2", "W-5,H/2 > 1,3 > 1,H-2 > W-1,H/2",
       "2,4 > 2,H-5 > W-6,H/2",
       {"1,2 > 1,H-1", "2,2 > 2,H-3 > W-4,H/2", "3,H-5 > W-5,H/2", "W-4,H/2 > 4,4", "W-5,H/2 > 5,5"},
       "W-3,H/2 > 1,2 > 1,H-2 > W-2,H/2", "W-10,H/2 > 4,7 > 4,H-8"},
      {// 7: triangle pointing down
       "0,1 > W/2,H > W,1", "W/2,H-1 > W-1,1 > 1,1 > W/2,H-1", "W/2,H-1 > 1,1 > W-1,1", "W/2,H-4 > 2,2 > W-3,2",
       "W-2,1 > W/2,H-3", "W/2,H-2 > 1,1 > W-1,1", "W-3,2 > W/2,H-3",
       "W-2,2 > 2,2 > W/2,H-4 ; W/2,H-1 > W-1,1", "4,3 > W-5,3 > W/2,H-5",
       {"2,2 > W-2,2", "3,3 > W-3,3 > W/2,H-3", "W-5,4 > W/2,H-4", "W/2,H-4 > 3,3", "W/2,H-5 > 4,4"},
       "W/2,H-2 > W-2,2 > 2,2 > W/2,H-2", "6,4 > W/2,H-10 > W-8,4"},
      {// 8: arrow pointing up
       "W/2,0 > 0,H/1.5 > W/3,H/1.5 > W/3,H > W/1.5,H > W/1.5,H/1.5 > W,H/1.5",
       "W/2,1 > 1,H/1.5-1 > W/3,H/1.5-1 > W/3,H-1 > W/1.5-1,H-1.5 > W/1.5-1,H/1.5-1 > W-1,H/1.5-1 > W/2,1",
       "W/2,1 > 1,H/1.5-1 > W/3,H/1.5-1 > W/3,H-1",
       "W/2,2 > 2,H/1.5-1 ; 2,H/1.5-2 > W/3+1,H/1.5-2 > W/3+1,H-1",
       "W/3,H-2 > W/1.5-2,H-2 > W/1.5-2,H/1.5-2 > W-3,H/1.5-2 > W/2,2",
       "W/2,1 > 1,H/1.5-1 > W/3,H/1.5-1 > W/3,H-1",
       "W/3,H-2 > W/1.5-2,H-2 > W/1.5-2,H/1.5-2 > W-3,H/1.5-2 > W/2,3",
       "W/2,3 > 3,H/1.5-2 > W/3+1,H/1.5-2 > W/3+1,H-1 > W/1.5-1,H-1 > W/1.5-1,H/1.5-1 > W-1,H/1.5-1 > W/2,1",
       "W/3+3,H-3 > W/1.5-3,H-2.5 > W/1.5-3,H/1.5-3 > W-5,H/1.5-3 > W/2,4",
       {"W/1.5-2,H-2 > W/3,H-2",
        "W/3+1,H-3 > W/1.5-2,H-3.5 > W/1.5-2,H/1.5-2 > W-3,H/1.5-2 > W/2,3",
        "W/1.5-3,H-4.5 > W/1.5-3,H/1.5-3 > W-5,H/1.5-3 > W/2,5",
        "W/2,3 > 3,H/1.5-2 > W/3+1,H/1.5-2 > W/3+1,H-2",
        "W/2,5 > 5,H/1.5-3 > W/3+2,H/1.5-3 > W/3+2,H-3"},
       "W/2,2 > 3,H/1.5-2 > W/3+1,H/1.5-2 > W/3+1,H-2 > W/1.5-2,H-2 > W/1.5-2,H/1.5-2 > W-3,H/1.5-2 > W/2,2",
       "W/2,6 > 9,H/1.5-5 > W/3+4,H/1.5-5 > W/3+4,H-5 > W/1.5-5,H-5 > W/1.5-5,H/1.5-5 > W-10,H/1.5-5"},
      {// 9: arrow pointing left
       "0,H/2 > W/1.5,0 > W/1.5,H/3 > W,H/3 > W,H/1.5 > W/1.5,H/1.5 > W/1.5,H",
       "W-1,H/3 > W/1.5-1,H/3 > W/1.5-1,1 > 1,H/2 > W/1.5-1,H-1 > W/1.5-1,H/1.5-1 > W-1,H/1.5-1 > W-1,H/3",
       "W-1,H/3 > W/1.5-1,H/3 > W/1.5-1,1 > 1,H/2",
       "W-1,H/3+1 > W/1.5-2,H/3+1 > W/1.5-2,3 > 2,H/2",
       "W-2,H/3+2 > W-2,H/1.5-2 > W/1.5-2,H/1.5-2 > W/1.5-2,H-3 > 2,H/2",
       "W-1,H/3 > W/1.5-1,H/3 > W/1.5-1,1 > 1,H/2",
       "W-2,H/3+2 > W-2,H/1.5-2 > W/1.5-2,H/1.5-2 > W/1.5-2,H-3 > 3,H/2",
       "W-1,H/3+1 > W/1.5-2,H/3+1 > W/1.5-2,3 > 2,H/2 ; W-1,H/3+1 > W-1,H/1.5-1 > W/1.5-1,H/1.5-1 > W/1.5-1,H-1"
       " > 1,H/2",
       "W-3,H/3+2 > W-3,H/1.5-3 > W/1.5-3,H/1.5-3 > W/1.5-3,H-5 > 5,H/2",
       {"W-2,H/3+1 > W-2,H/1.5-1",
        "W-3,H/3+1 > W-3,H/1.5-2 > W/1.5-2,H/1.5-2 > W/1.5-2,H-3 > 2,H/2",
        "W-3,H/1.5-3 > W/1.5-3,H/1.5-3 > W/1.5-3,H-5 > 4,H/2",
        "W-3,H/3+1 > W/1.5-2,H/3+1 > W/1.5-2,3 > 2,H/2",
        "W-4,H/3+2 > W/1.5-3,H/3+2 > W/1.5-3,5 > 3,H/2"},
       "W-3,H/3+1 > W/1.5-2,H/3+1 > W/1.5-2,3 > 2,H/2 > W/1.5-2,H-3 > W/1.5-2,H/1.5-2 > W-2,H/1.5-2 > W-2,H/3",
       "6,H/2 > W/1.5-5,9 > W/1.5-5,H/3+4 > W-5,H/3+4 > W-5,H/1.5-5 > W/1.5-5,H/1.5-5 > W/1.5-5,H-10"},
      {// 10: arrow pointing right
       "W,H/2 > W/3,0 > W/3,H/3 > 0,H/3 > 0,H/1.5 > W/3,H/1.5 > W/3,H",
       "0,H/1.5-1 > 0,H/3 > W/3,H/3 > W/3,1 > W-1,H/2 > W/3,H-1 > W/3,H/1.5-1 > 0,H/1.5-1",
       "0,H/1.5-1 > 0,H/3 > W/3,H/3 > W/3,1 > W-1,H/2",
       "1,H/1.5-2 > 1,H/3+1 > W/3+1,H/3+1 > W/3+1,3 > W-2,H/2",
       "W-2,H/2 > W/3+1,H-3 ; W-3,H/2 > W/3+1,H-3 > W/3+1,H/1.5-2 > 1,H/1.5-2",
       "0,H/1.5-1 > 0,H/3 > W/3,H/3 > W/3,1 > W-1,H/2",
       "W-3,H/2 > W/3+1,H-3 > W/3+1,H/1.5-2 > 0,H/1.5-2",
       "1,H/1.5-2 > 1,H/3+1 > W/3+1,H/3+1 > W/3+1,3 > W-3,H/2 ; W-1,H/2 > W/3,H-1 > W/3,H/1.5-1 > 0,H/1.5-1",
       "2,H/3+2 > 2,H/1.5-3 > W/3+2,H/1.5-3 > W/3+2,H-5 > W-5,H/2",
       {"1,H/1.5-2 > 1,H/3",
        "2,H/3+1 > 2,H/1.5-2 > W/3+1,H/1.5-2 > W/3+1,H-3 > W-2,H/2",
        "3,H/1.5-3 > W/3+2,H/1.5-3 > W/3+2,H-5 > W-3,H/2",
        "3,H/3+1 > W/3+1,H/3+1 > W/3+1,3 > W-3,H/2",
        "4,H/3+2 > W/3+2,H/3+2 > W/3+2,5 > W-4,H/2"},
       "1,H/1.5-2 > 1,H/3+1 > W/3+1,H/3+1 > W/3+1,3 > W-2,H/2-1 > W/3+1,H-3 > W/3+1,H/1.5-2 > 1,H/1.5-2",
       "W-7,H/2 > W/3+4,9 > W/3+4,H/3+4 > 4,H/3+4 > 4,H/1.5-5 > W/3+4,H/1.5-5 > W/3+4,H-10"},
      {// 11: arrow pointing down
       "W/2,H > 0,H/3 > W/3,H/3 > W/3,0 > W/1.5,0 > W/1.5,H/3 > W,H/3",
       "W/1.5,0 > W/3,0 > W/3,H/3 > 1,H/3 > W/2,H-1 > W-1,H/3 > W/1.5-1,H/3 > W/1.5-1,0",
       "W/1.5,0 > W/3,0 > W/3,H/3 > 1,H/3 > W/2,H-1",
       "W/1.5-1,1 > W/3+1,1 > W/3+1,H/3+1 > 3,H/3+1 > W/2,H-2",
       "W/1.5-2,1 > W/1.5-2,H/3+1 > W-3,H/3+1 > W/2,H-2 ; W-3,H/3+1 > W/2,H-3",
       "W/1.5,0 > W/3,0 > W/3,H/3 > 1,H/3 > W/2,H-1",
       "W/1.5-2,2 > W/1.5-2,H/3+1 > W-3,H/3+1 > W/2,H-3",
       "W/3+1,1 > W/1.5+1,1 ; W/3+1,2 > W/3+1,H/3+1 > 3,H/3+1 > W/2,H-3 ; W/1.5-1,2 > W/1.5-1,H/3 > W-1,H/3"
       " > W/2,H-1",
       "W/3+3,2 > W/1.5-3,2 > W/1.5-3,H/3+2 > W-5,H/3+2 > W/2,H-4",
       {"W/3+1,1 > W/1.5-1,1",
        "W/3+1,2 > W/1.5-2,2 > W/1.5-2,H/3+1 > W-3,H/3+1 > W/2,H-2",
        "W/1.5-3,2 > W/1.5-3,H/3+2 > W-5,H/3+2 > W/2,H-4",
        "W/3+1,2 > W/3+1,H/3+1 > 3,H/3+1 > W/2,H-3",
        "W/3+2,3 > W/3+2,H/3+2 > 4,H/3+2 > W/2,H-4"},
       "W/1.5,1 > W/3+1,1 > W/3+1,H/3+1 > 3,H/3+1 > W/2-1,H-2 > W-3,H/3+1 > W/1.5-2,H/3+1 > W/1.5-2,1",
       "W/2,H-7 > 9,H/3+4 > W/3+4,H/3+4 > W/3+4,4 > W/1.5-5,4 > W/1.5-5,H/3+4 > W-10,H/3+4"},
  };
  // Shape 4 is entry 0 and shape 11 entry 7. The shape must lie in that range; the case labels in
  // DrawShape see to it for the painting code. A new shape needs both an entry and a label.
  return kShapes[shape - 4];
}

namespace {

// Turns "W/2,1 > 1,H-1" into "L W/2,1 > 1,H-1", which RunShapeScript can draw.
std::string Line(const char* points) { return std::string("L ") + points; }

}  // namespace

void Button::DrawShape(int32_t shape) {
  switch (shape) {
    case 0: DrawShape0(); break;
    case 1: DrawShape1(); break;
    case 2: DrawShape2(); break;
    case 3: DrawShape3(); break;
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: DrawPolygonShape(shape); break;
    default: break;  // no renderer; the window keeps its region
  }
}

// shapeRegion_ holds a running number, not the region: each call counts one up, so every paint of
// a shape other than the rectangle gives a new number even if the outline is the same.
void Button::RecordShapeRegion(const QRegion& region) {
  shapeRegion_ = ++regionsMade_;
  SetWindowRegion(region);
}

// Strokes are drawn in list order, so a later one covers an earlier one where they meet. The last
// colour stays in the pen, and PaintFocusAndChevrons dots the pixels of that colour, so a focus
// outline has to be the last thing drawn. An empty list leaves the pen as it was.
void Button::RunStrokes(const std::vector<std::pair<OleColor, std::string>>& strokes) {
  const int w = ScaleWidth(), h = ScaleHeight();
  for (const auto& [color, script] : strokes) {
    forms::UserControl::SetForeColor(color);
    RunShapeScript(*dc_, script, w, h);
  }
}

// The edge lines of the first four shapes, by style and state.
void Button::DrawEdges(int shape) {
  const EdgeTable& t = EdgesOf(shape);
  const bool focusCue = focusRect_ && hasFocus_;
  // An unset isHovering_ means the mouse has not been tracked over the control yet and counts as
  // no hover.
  const bool hovering = isHovering_.value_or(false);
  std::vector<std::pair<OleColor, std::string>> strokes;
  // Copies a branch into the stroke list with its placeholders resolved: the ring index, the frame
  // colour and the $ coordinate. A caller passes nullptr, 0 or an empty string for those its
  // branch does not use.
  auto add = [&](const Branch& b, const OleColor* ring, OleColor frame, const char* arcEnd) {
    for (const Stroke& s : b) {
      OleColor color = s.color;
      // With kHoverRing, index 3 becomes entry 2, 0x90D6F7. Without a ring the stored colour is
      // used unchanged.
      if (ring && s.color >= 1 && s.color <= 5) color = ring[s.color - 1];
      // The frame branch is recognised by its address, so b must stay a reference to the table's
      // own member; a copy would keep colour 0.
      if (&b == &t.frame7) color = frame;
      std::string script = s.script;
      // Runs until no $ is left, so arcEnd must not contain one itself. Only the round rectangle's
      // ring has the mark, and both ring calls supply a value for it.
      for (size_t at; (at = script.find('$')) != std::string::npos;) script.replace(at, 1, arcEnd);
      strokes.emplace_back(color, script);
    }
  };
  // Styles without a case, 5 and 8 among them, get no edge lines; their look comes from the face
  // and the border colour.
  switch (buttonStyle_) {
    case 1: add(isPressed_ ? t.pressed1 : t.raised1, nullptr, 0, ""); break;
    case 2: add(isPressed_ ? t.pressed23 : t.raised2hover3, nullptr, 0, ""); break;
    // Flat at rest: with neither press nor hover the list stays empty and only the outline shows.
    case 3:
      if (isPressed_) {
        add(t.pressed23, nullptr, 0, "");
      } else if (hovering) {
        add(t.raised2hover3, nullptr, 0, "");
      }
      break;
    case 4:
      if (isEnabled()) add(t.etched4, nullptr, 0, "");
      break;
    // The three looks exclude each other, press before hover before focus, so a focused button
    // under the mouse shows the hover ring.
    case 6:
      if (isPressed_) {
        add(t.pressed6, nullptr, 0, "");
      } else if (hovering) {
        add(t.ring6, kHoverRing, 0, "H-1");
      } else if (focusCue) {
        add(t.ring6, kFocusRing, 0, "H");
      }
      break;
    case 7:
      if (isPressed_) {
        add(t.frame7, nullptr, kFramePressed, "");
      } else {
        // The focus frame uses the same script as the rest frame and so covers it completely; the
        // order of the two calls decides which colour is seen.
        add(t.frame7, nullptr, kFrameRest, "");
        if (focusCue) add(t.frame7, nullptr, kFrameFocus, "");
      }
      break;
    default:
      break;
  }
  RunStrokes(strokes);
}

// The excluded styles show focus in their own way: 4 by the frame around the caption, 6 by the
// ring, 7 by the frame colour. PaintFocusAndChevrons tests the same three before dotting, so both
// lists must change together.
bool Button::WantsPlainFocusOutline() const {
  return buttonStyle_ != 4 && buttonStyle_ != 6 && buttonStyle_ != 7 && focusRect_ && hasFocus_;
}

void Button::DrawShape0() {
  const int w = ScaleWidth(), h = ScaleHeight();
  // Drawn first, while the pen still has the border colour chosen in Paint; DrawEdges may replace
  // it. The other shape renderers depend on the same order.
  RunShapeScript(*dc_, "L 0,0 > 0,H-1 > W-1,H-1 > W-1,0 > 0,0", w, h);
  // An earlier paint with another shape may have left the window cut, so the rectangle has to lift
  // that region.
  RemoveWindowRegion();
  DrawEdges(0);
  // Four pixels in from each side: with W = 100 and H = 40 it runs from (4,4) to (95,35). It comes
  // last so that its colour stays in the pen for the dotting.
  if (WantsPlainFocusOutline()) RunStrokes({{kFocusOutline, "L 4,4 > 4,H-5 > W-5,H-5 > W-5,4 > 4,4"}});
}

void Button::DrawShape1() {
  const int w = ScaleWidth(), h = ScaleHeight();
  // A round-rectangle region with 15 x 15 corner ellipses.
  QPainterPath path;
  path.addRoundedRect(QRectF(0, 0, w, h), 7.5, 7.5);
  // QRegion takes whole-pixel points, so the rounded path is flattened to a polygon and its points
  // are rounded.
  RecordShapeRegion(QRegion(path.toFillPolygon().toPolygon(), Qt::WindingFill));
  RunShapeScript(*dc_, "R 0,0,W-1,H-1,16,16", w, h);
  DrawEdges(1);
  if (WantsPlainFocusOutline()) RunStrokes({{kFocusOutline, "R 4,4,W-5,H-5,15,15"}});
}

void Button::DrawShape2() {
  const int w = ScaleWidth(), h = ScaleHeight();
  RecordShapeRegion(QRegion(QRect(0, 0, w, h), QRegion::Ellipse));
  // The corner ellipse is as large as the box itself, so no straight side remains and the round
  // rectangle comes out as an ellipse: with W = 100 the box spans 1 to 98 and the corner is 98
  // wide.
  RunShapeScript(*dc_, "R 1,1,W-2,H-2,W-2,H-2", w, h);
  DrawEdges(2);
  if (WantsPlainFocusOutline()) RunStrokes({{kFocusOutline, "R 4,4,W-5,H-5,W-5,H-5"}});
}

void Button::DrawShape3() {
  const int w = ScaleWidth(), h = ScaleHeight();
  // With W = H = 40 the corners are (40,20), (20,0), (0,20) and (20,40).
  const std::vector<QPoint> region = EvalShapePoints("W,H/2 > W/2,0 > 0,H/2 > W/2,H", w, h);
  // shapePoints_ keeps the corners of the last polygon region. It must have room for the longest
  // list: four points here, seven for the arrows.
  for (size_t i = 0; i < region.size(); ++i) shapePoints_[i] = {region[i].x(), region[i].y()};
  RecordShapeRegion(QRegion(QPolygon(QList<QPoint>(region.begin(), region.end())), Qt::WindingFill));
  // The right and bottom corners are drawn at W-1 and H-1, because the region's own corners at W
  // and H lie one pixel beyond the last column and row.
  RunShapeScript(*dc_, "L 0,H/2 > W/2,H-1 > W-1,H/2 > W/2,0 > 0,H/2", w, h);
  // With a filled face the top corner's pixel one row down is the border's too.
  if (buttonStyleColors_ != FillTransparent) RunShapeScript(*dc_, "L W/2,1 > W/2,0", w, h);
  DrawEdges(3);
  // Nothing may be dotted without the outline: the pen would then still have an edge or border
  // colour, and the loop below would blacken those lines.
  if (!WantsPlainFocusOutline()) return;
  forms::UserControl::SetForeColor(kFocusOutline);
  const std::vector<QPoint> focus = EvalShapePoints("W-6,H/2 > W/2,5 > 5,H/2 > W/2,H-6", w, h);
  for (size_t i = 0; i < focus.size(); ++i) focusPoints_[i] = {focus[i].x(), focus[i].y()};
  // Polygon joins the last point to the first, so the list does not repeat its start as the line
  // scripts do.
  dc_->Polygon(focus.data(), static_cast<int>(focus.size()));
  // Odd rows of the focus colour turn black: a dotted diamond.
  const forms::ColorRef pen = forms::UserControl::ForeColor();
  const int32_t lastX = w - 2, lastY = h - 1;
  // The sides are slanted, so stepping over rows, and not over both axes, is enough to break them
  // into dots. The counters are fields and keep their final values after the loop.
  for (dotX_ = 2; dotX_ <= lastX; ++dotX_) {
    for (dotY_ = 1; dotY_ <= lastY; dotY_ += 2) {
      if (dc_->GetPixel(dotX_, dotY_) == pen) dc_->SetPixel(dotX_, dotY_, 0);
    }
  }
}

// One routine serves all eight triangles and arrows; what differs between them is the table entry.
// It cuts the window first, then draws the outline in Paint's pen, then the strokes of the style
// and state, and the focus polygon last.
void Button::DrawPolygonShape(int32_t shape) {
  const PolygonShape& s = PolygonShapeOf(shape);
  const int w = ScaleWidth(), h = ScaleHeight();
  // Paint has made the control square. For the up arrow at 60 by 60 the points are (30,0), (0,40),
  // (20,40), (20,60), (40,60), (40,40) and (60,40): a head over the top two thirds and a shaft
  // over the middle third.
  const std::vector<QPoint> region = EvalShapePoints(s.region, w, h);
  for (size_t i = 0; i < region.size(); ++i) shapePoints_[i] = {region[i].x(), region[i].y()};
  RecordShapeRegion(QRegion(QPolygon(QList<QPoint>(region.begin(), region.end())), Qt::WindingFill));
  // Must come before RunStrokes, which would replace the border colour in the pen.
  RunShapeScript(*dc_, Line(s.A), w, h);

  const bool focusCue = focusRect_ && hasFocus_;
  std::vector<std::pair<OleColor, std::string>> strokes;
  switch (buttonStyle_) {
    case 1:
      if (isPressed_) {
        strokes = {{kDarkShadow, Line(s.B)}, {kShadow, Line(s.C)}};
      } else if (shape == ShapeArrowUp) {
        // The order decides pixels that both lines cross: at 60 by 60 the light line runs down x =
        // 20 past y = 58, where the shadow line starts, so here the shadow wins that pixel. For
        // the other shapes the light line is drawn over the shadow.
        strokes = {{kHighlight, Line(s.E)}, {kShadow, Line(s.D)}};  // the up arrow draws E first
      } else {
        strokes = {{kShadow, Line(s.D)}, {kHighlight, Line(s.E)}};
      }
      break;
    case 2:
      // The pressed and raised looks use different point lists as well as different colours, one
      // stroke each.
      strokes = {isPressed_ ? std::pair{kDarkShadow, Line(s.B)} : std::pair{kHighlight, Line(s.E)}};
      break;
    case 3:
      if (isPressed_) {
        strokes = {{kDarkShadow, Line(s.B)}};
      } else if (isHovering_.value_or(false)) {
        strokes = {{kHighlight, Line(s.E)}};
      }
      break;
    case 4:
      // The shadow goes first and the highlight over it. A disabled button gets neither and keeps
      // only the outline.
      if (isEnabled()) strokes = {{kShadow, Line(s.F)}, {kHighlight, Line(s.G)}};
      break;
    case 6: {
      // Null means that no ring is drawn: either the button is pressed and gets its single
      // highlight stroke, or it has neither hover nor focus cue. Hover takes precedence over
      // focus.
      const OleColor* ring = isPressed_ ? nullptr : isHovering_.value_or(false) ? kHoverRing : focusCue ? kFocusRing : nullptr;
      if (isPressed_) {
        strokes = {{kHighlight, Line(s.H)}};
      } else if (ring) {
        // Colour and line are paired by index, so both arrays must hold five entries in matching
        // order; later lines cover earlier ones where they touch.
        for (int i = 0; i < 5; ++i) strokes.emplace_back(ring[i], Line(s.I[i]));
      }
      break;
    }
    case 7:
      if (isPressed_) {
        strokes = {{kFramePressed, Line(s.J)}};
      } else {
        strokes = {{kFrameRest, Line(s.J)}};
        // The same points again in the focus colour, so the rest frame disappears under it.
        if (focusCue) strokes.emplace_back(kFrameFocus, Line(s.J));
      }
      break;
    default:
      break;
  }
  // For styles without strokes the list is empty, and the pen still has the border colour from
  // Paint.
  RunStrokes(strokes);

  if (!WantsPlainFocusOutline()) return;
  forms::UserControl::SetForeColor(kFocusOutline);
  const std::vector<QPoint> focus = EvalShapePoints(s.K, w, h);
  // Keeps the corners of the last focus outline, three for a triangle and seven for an arrow, so
  // focusPoints_ needs room for seven.
  for (size_t i = 0; i < focus.size(); ++i) focusPoints_[i] = {focus[i].x(), focus[i].y()};
  // Drawn last and left undotted here: PaintFocusAndChevrons runs next in Paint, finds this colour
  // in the pen and blackens alternate pixels of it.
  dc_->Polygon(focus.data(), static_cast<int>(focus.size()));
}

}  // namespace folio
