#pragma once
// The point lists of the triangles (shapes 4 to 7) and arrows (8 to 11), in the script form of
// shape_script.h, lettered as the style table that picks them names them.
namespace folio {

struct PolygonShape {
  const char* region;  // the window region's vertices
  const char* A;       // outline
  const char* B;       // sunken outer line
  const char* C;       // sunken inner line
  const char* D;       // raised shadow
  const char* E;       // raised highlight
  const char* F;       // etched shadow
  const char* G;       // etched highlight
  const char* H;       // style 6 pressed
  const char* I[5];    // style 6 ring
  const char* J;       // style 7 frame
  const char* K;       // focus polygon
};

// shape: 4 to 11.
const PolygonShape& PolygonShapeOf(int shape);

}  // namespace folio
