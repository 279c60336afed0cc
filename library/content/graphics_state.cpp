/*
 * Keeps the drawing state of a page in step with the surface it is drawn on, and builds the
 * current path. The first state gets its matrix from DeviceTransform; ConcatMatrix then changes
 * surface and state together, while SaveGraphicsState and RestoreGraphicsState move whole states
 * on and off a stack owned by the caller. The clip is read from the surface at each save and put
 * back at the restore, so the two calls have to pair up. The path builder stands apart from this:
 * it carries a current point from one operator to the next in untransformed coordinates.
 */
#include "content/graphics_state.h"

#include <algorithm>
#include <cmath>

#include "content/color_space.h"
#include "content/operation.h"
#include "content/page_state.h"

using folio::platform::Graphics;
using folio::platform::Matrix;
using folio::platform::MatrixOrder;
using folio::platform::PointF;
using folio::platform::Region;

namespace {

std::shared_ptr<C_PDF_ColorSpaceEntry> MakeDeviceGrayEntry() {
  auto entry = std::make_shared<C_PDF_ColorSpaceEntry>();
  entry->colorSpace = std::make_unique<C_PDF_ColorSpace>();
  entry->colorSpace->kind = kColorSpaceGray;
  return entry;
}

}  // namespace

bool DeviceTransform(int32_t rotation, double zoom, double pixelsPerPoint, double pixelHeight, double pixelWidth,
                     double x0, double y0, Matrix& out) {
  // Points are row vectors: x' = m11·x + m21·y + dx and y' = m12·x + m22·y + dy. The quarter turns
  // therefore put their scale in m12 and m21 and leave the diagonal at 0.
  const double a = zoom, d = pixelsPerPoint, b = pixelHeight, c = pixelWidth;
  const double ad = a * d;
  double m11, m12, m21, m22, dx, dy;
  switch (rotation) {
    case 0:  // x' = A·D·(x - x0), y' = A·(B - D·(y - y0))
      // With zoom 2, 1 pixel per point, height 800 and y0 = 0, m22 is -2 and dy is 1600: y = 0
      // lands on device row 1600, the bottom, and y = 800 on row 0.
      m11 = ad, m12 = 0, m21 = 0, m22 = -ad, dx = -ad * x0, dy = a * (d * y0 + b);
      break;
    case 180:  // x' = A·(C - D·(x - x0)), y' = A·D·(y - y0)
      m11 = -ad, m12 = 0, m21 = 0, m22 = ad, dx = a * (d * x0 + c), dy = -ad * y0;
      break;
    case 270:
    case -90:  // x' = A·(C - D·(y - y0)), y' = A·(B - D·(x - x0))
      m11 = 0, m12 = -ad, m21 = -ad, m22 = 0, dx = a * (d * y0 + c), dy = a * (d * x0 + b);
      break;
    case 90:
    case -270:  // x' = A·D·(y - y0), y' = A·D·(x - x0)
      m11 = 0, m12 = ad, m21 = ad, m22 = 0, dx = -ad * y0, dy = -ad * x0;
      break;
    default:
      return false;
  }
  out = Matrix(float(m11), float(m12), float(m21), float(m22), float(dx), float(dy));
  return true;
}

C_PDF_GraphicsState::C_PDF_GraphicsState(double zoom, double pixelHeight, double pixelWidth, double pixelsPerPoint,
                                         const C_PDF_PageState* page)
    : defaultColorSpace(MakeDeviceGrayEntry()) {
  const int32_t rotation = page ? page->rotation : 0;
  const double x0 = page ? page->boxOriginX : 0, y0 = page ? page->boxOriginY : 0;
  DeviceTransform(rotation, zoom, pixelsPerPoint, pixelHeight, pixelWidth, x0, y0, gdiMatrix);
  // The state's matrix is filled from the floats already rounded into gdiMatrix, so both start out
  // identical.
  const auto& e = gdiMatrix.Elements();
  SetMatrix(e[0], e[1], e[2], e[3], e[4], e[5]);
  // These are plain pointers into the entry that defaultColorSpace keeps alive.
  strokeColorSpace = fillColorSpace = defaultColorSpace.get();
  // DeviceGray starts at 0: black.
  strokeColor = fillColor = 0xFF000000u;
}

// Each field is listed by hand: one added to the class but not here would come back from Q with
// its default value. The colour-space and font pointers are copied without ownership; the shared
// defaultColorSpace keeps the starting entry valid after `current` is freed.
C_PDF_GraphicsState::C_PDF_GraphicsState(const C_PDF_GraphicsState& current, Region clip)
    : defaultColorSpace(current.defaultColorSpace),
      gdiMatrix(current.gdiMatrix),
      clipRegion(std::move(clip)),
      strokeColorSpace(current.strokeColorSpace),
      fillColorSpace(current.fillColorSpace),
      strokeColor(current.strokeColor),
      fillColor(current.fillColor),
      characterSpacing(current.characterSpacing),
      wordSpacing(current.wordSpacing),
      horizontalScaling(current.horizontalScaling),
      leading(current.leading),
      font(current.font),
      fontSize(current.fontSize),
      renderMode(current.renderMode),
      rise(current.rise),
      lineWidth(current.lineWidth),
      lineCap(current.lineCap),
      lineJoin(current.lineJoin),
      miterLimit(current.miterLimit),
      textClip(current.textClip),
      fillAlpha(current.fillAlpha),
      blendNormal(current.blendNormal),
      groupAlpha(current.groupAlpha),
      groupBlended(current.groupBlended),
      softMask(current.softMask) {
  for (int i = 0; i < 9; ++i) matrix[i] = current.matrix[i];
}

double C_PDF_GraphicsState::FillOpacity() const {
  // A NaN or infinite alpha counts as fully opaque, and others are cut to 0 to 1. A fill at 0.5 in
  // a group at 0.5 gives 0.25.
  auto share = [](double a) { return std::isfinite(a) ? std::clamp(a, 0.0, 1.0) : 1.0; };
  return share(fillAlpha) * share(groupAlpha);
}

void C_PDF_GraphicsState::SetMatrix(double m11, double m12, double m21, double m22, double dx, double dy) {
  matrix[0] = float(m11), matrix[1] = float(m12), matrix[2] = 0.0f;
  matrix[3] = float(m21), matrix[4] = float(m22), matrix[5] = 0.0f;
  matrix[6] = float(dx), matrix[7] = float(dy), matrix[8] = 1.0f;
}

void MultiplyMatrix3(const double a[9], double b[9]) {
  // b is both an operand and the result, so the sums are collected aside; writing them straight
  // into b would spoil the values later columns and rows still read.
  double product[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double sum = 0.0;
      for (int k = 0; k < 3; ++k) sum += a[i * 3 + k] * b[k * 3 + j];
      product[i * 3 + j] = sum;
    }
  for (int i = 0; i < 9; ++i) b[i] = product[i];
}

void SaveGraphicsState(const Graphics& graphics, const C_PDF_GraphicsState& current,
                       std::vector<std::unique_ptr<C_PDF_GraphicsState>>& saved) {
  saved.push_back(std::make_unique<C_PDF_GraphicsState>(current, graphics.GetClip()));
}

bool RestoreGraphicsState(Graphics& graphics, std::unique_ptr<C_PDF_GraphicsState>& current,
                          std::vector<std::unique_ptr<C_PDF_GraphicsState>>& saved) {
  if (saved.empty()) return false;
  // Ownership is taken before pop_back, which would otherwise destroy the state.
  std::unique_ptr<C_PDF_GraphicsState> restored = std::move(saved.back());
  saved.pop_back();
  graphics.SetTransform(restored->WorldTransform());
  // The clip lies on the device: it goes back as saved, even where the state's matrix (computed
  // in doubles for shapes) differs from the surface's transform at q in its last bits. Mapping it
  // between the two would copy every shape of the clip at every Q.
  graphics.RestoreClip(restored->clipRegion);
  // This frees the replaced state, so a reference to the old *current must not be used after the
  // call.
  current = std::move(restored);
  return true;
}

void ConcatMatrix(Graphics& graphics, C_PDF_GraphicsState& state, const C_PDF_Operation& op, bool doublePrecision) {
  const double a = op.Number(1), b = op.Number(2), c = op.Number(3), d = op.Number(4), e = op.Number(5),
               f = op.Number(6);
  // Prepending makes the new matrix act on points first and the earlier transform second. Under a
  // scale of 2, a cm that moves by 10 shifts the output by 20 pixels.
  graphics.MultiplyTransform(Matrix(float(a), float(b), float(c), float(d), float(e), float(f)),
                             MatrixOrder::kPrepend);
  if (doublePrecision) {
    const float* s = state.matrix;
    // All six products are computed before SetMatrix writes anything, so reading through s, which
    // points at the same array, is sound. The results are still stored as floats.
    state.SetMatrix(a * s[0] + b * s[3], a * s[1] + b * s[4], c * s[0] + d * s[3], c * s[1] + d * s[4],
                    e * s[0] + f * s[3] + s[6], e * s[1] + f * s[4] + s[7]);
    return;
  }
  // Otherwise the state copies the surface's own product, and the two stay equal to the last bit.
  const auto& m = graphics.GetTransform().Elements();
  state.SetMatrix(m[0], m[1], m[2], m[3], m[4], m[5]);
}

void C_PDF_PathBuilder::Clear() {
  path.Reset();
  currentX = currentY = figureStartX = figureStartY = 0.0f;
}

void C_PDF_PathBuilder::Execute(const C_PDF_Operation& op) {
  auto n = [&op](int slot) { return float(op.Number(slot)); };
  const PointF current{currentX, currentY};
  // Each case sets only the end point, and the shared lines after the switch make it the current
  // point.
  PointF end = current;
  switch (op.opcode) {
    case kOpMoveTo:
      path.StartFigure();
      end = {n(1), n(2)};
      figureStartX = end.x, figureStartY = end.y;
      break;
    case kOpLineTo:
      end = {n(1), n(2)};
      path.AddLine(current, end);
      break;
    case kOpCurveTo:
      end = {n(5), n(6)};
      path.AddBezier(current, {n(1), n(2)}, {n(3), n(4)}, end);
      break;
    case kOpCurveToV:
      end = {n(3), n(4)};
      // v has no first control point of its own: the current point serves as one.
      path.AddBezier(current, current, {n(1), n(2)}, end);
      break;
    case kOpCurveToY:
      end = {n(3), n(4)};
      // y gives one control point, and the end point doubles as the second.
      path.AddBezier(current, {n(1), n(2)}, end, end);
      break;
    case kOpClosePath:
      path.CloseFigure();
      // A closed subpath leaves the current point where the figure began, so a following segment
      // without a move starts there.
      end = {figureStartX, figureStartY};
      break;
    case kOpRectangle: {
      const float x = n(1), y = n(2), w = n(3), h = n(4);
      path.StartFigure();
      // Three sides are added and closing supplies the fourth. For 10 20 30 40 the corners are
      // (10, 20), (40, 20), (40, 60) and (10, 60), and the current point returns to (10, 20).
      path.AddLine({x, y}, {x + w, y});
      path.AddLine({x + w, y}, {x + w, y + h});
      path.AddLine({x + w, y + h}, {x, y + h});
      path.CloseFigure();
      end = {x, y};
      figureStartX = x, figureStartY = y;
      break;
    }
    default:
      return;
  }
  currentX = end.x;
  currentY = end.y;
}
