#pragma once
// The button's outlines and edge lines are written as short scripts over W and H, close to how a
// person reads them off a drawing, and run on the drawing context:
//   "L x,y > x,y > x,y ; x,y > x,y"  a line through the points; ";" moves on without drawing
//   "A l,t,r,b,xs,ys,xe,ye"          an arc;  "R l,t,r,b,cw,ch"  a round rectangle
//   "S x,y"                          one black pixel
// Several primitives are joined with " | ". A coordinate is an expression of W, H and numbers with
// + - * /, evaluated as a real number and then rounded to the nearest integer, halves to even.
#include <string_view>
#include <vector>

#include <QPoint>

namespace folio::forms {
class DeviceContext;
}

namespace folio {

int32_t EvalShapeExpr(std::string_view expr, int w, int h);
QPoint EvalShapePoint(std::string_view point, int w, int h);
// Points separated by " > ".
std::vector<QPoint> EvalShapePoints(std::string_view points, int w, int h);
void RunShapeScript(forms::DeviceContext& dc, std::string_view script, int w, int h);

}  // namespace folio
