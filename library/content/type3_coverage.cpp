// Type 3 glyphs shown again from a kept coverage, and the budget on what glyph procedures may
// cost the rasteriser. A glyph whose procedure only fills paints one coverage in the colour it is
// shown in; running the procedure once per device matrix and quarter-pixel position and painting
// that coverage at each showing gives the same pixels at a fraction of the cost (a glyph of 2,000
// points costs the rasteriser a millisecond, its coverage a few microseconds).
#include <algorithm>
#include <cmath>

#include "content/font.h"
#include "content/page_interpreter.h"
#include "reader/page_node.h"

using folio::platform::Graphics;
using folio::platform::Matrix;
using folio::platform::RectF;
using folio::platform::Region;
using folio::platform::Surface;

namespace {

// Device coordinates beyond this are no glyph's position on any page: such a glyph is not kept.
constexpr double kMaxPosition = 1 << 24;

}  // namespace

bool C_PDF_PageInterpreter::SpendGlyphFillWork(double margin) {
  if (!inGlyphProcedure || !graphics || !graphics->DrawsPixels()) return true;
  const std::vector<folio::platform::PointF>& points = currentPath.path.Points();
  const std::vector<uint8_t>& types = currentPath.path.Types();
  if (points.empty()) return true;
  const Matrix& m = graphics->GetTransform();
  const RectF clip = graphics->GetDeviceClipBounds();
  const double clipTop = clip.y, clipBottom = double(clip.y) + clip.height;
  // The rows each edge of the path's outline (curves by their control points) crosses inside the
  // clip's rows, one more for each edge, and the box the path covers there.
  double edgeRows = 0, x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  auto edge = [&](double ya, double yb) {
    const double top = std::max(std::min(ya, yb) - margin, clipTop);
    const double bottom = std::min(std::max(ya, yb) + margin, clipBottom);
    edgeRows += (bottom > top ? bottom - top : 0) + 1;
  };
  double figureY = 0, lastY = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    const double x = double(m.M11()) * points[i].x + double(m.M21()) * points[i].y + m.Dx();
    const double y = double(m.M12()) * points[i].x + double(m.M22()) * points[i].y + m.Dy();
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    if ((types[i] & folio::platform::kPathPointTypeMask) == folio::platform::kPathPointStart) {
      if (i > 0) edge(lastY, figureY);  // the closing edge of the figure before
      figureY = y;
    } else {
      edge(lastY, y);
    }
    lastY = y;
  }
  edge(lastY, figureY);
  const double w = std::min(x1 + margin, double(clip.x) + clip.width) - std::max(x0 - margin, double(clip.x));
  const double h = std::min(y1 + margin, clipBottom) - std::max(y0 - margin, clipTop);
  const double work = std::ceil(edgeRows + (w > 0 && h > 0 ? (std::ceil(w) + 1) * (std::ceil(h) + 1) / 16 : 0));
  // NaN from a path at infinity fails the comparison: such a painting is refused like one too big.
  if (!(work <= double(glyphFillWorkLeft))) {
    glyphFillWorkLeft = 0;
    return false;
  }
  glyphFillWorkLeft -= int64_t(work);
  return true;
}

bool C_PDF_PageInterpreter::MakeGlyphCoverage(const C_PDF_Type3Glyph& glyph, const double fontMatrix[6],
                                              const Matrix& world, int phaseX, int phaseY, GlyphCoverage& out) {
  const C_PDF_ParsedGlyphProcedure& procedure = *glyph.procedure;
  const Matrix caller = graphics->GetTransform();
  // The device box of the procedure's points with the glyph's origin at the phase, two pixels wider
  // on every side for the fills' hairline outlines, their smoothing and float rounding.
  const double* b = procedure.bounds;
  const double ox = phaseX / 4.0, oy = phaseY / 4.0;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (const double x : {b[0], b[2]})
    for (const double y : {b[1], b[3]}) {
      const double dx = double(world.M11()) * x + double(world.M21()) * y + ox;
      const double dy = double(world.M12()) * x + double(world.M22()) * y + oy;
      x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
    }
  const double left = std::floor(x0) - 2, top = std::floor(y0) - 2;
  const double width = std::ceil(x1) + 2 - left, height = std::ceil(y1) + 2 - top;
  if (!(width * height <= double(kMaxGlyphCoveragePixels))) return false;
  const int w = int(width), h = int(height);
  const int64_t bytes = int64_t((w + 3) & ~3) * h;
  if (glyphCoverageBytes_ + bytes > glyphCoverageBudget_) return false;
  std::unique_ptr<Surface> mask = Surface::CreateCoverage(w, h);
  if (!mask) return false;

  // The procedure runs on the coverage image as it would on the page: the caller's transform moved
  // so that the glyph's origin lands at the phase inside the image, clipped to the image.
  auto scratch = std::make_unique<Graphics>(*mask);
  scratch->SetSmoothingMode(graphics->GetSmoothingMode());
  scratch->SetInterpolationMode(graphics->GetInterpolationMode());
  Region all;
  all.Intersect(RectF{0.0f, 0.0f, float(w), float(h)});
  scratch->SetClip(all);
  scratch->SetTransform(Matrix(caller.M11(), caller.M12(), caller.M21(), caller.M22(),
                               float(double(caller.Dx()) - world.Dx() + ox - left),
                               float(double(caller.Dy()) - world.Dy() + oy - top)));
  std::swap(graphics, scratch);
  struct PutBack {
    std::unique_ptr<Graphics>& a;
    std::unique_ptr<Graphics>& b;
    ~PutBack() { std::swap(a, b); }
  } putBack{graphics, scratch};
  RunGlyphProcedure(glyph.operations, fontMatrix, &procedure.pathRuns);
  glyphCoverageBytes_ += bytes;
  out.left = int32_t(left);
  out.top = int32_t(top);
  out.mask = std::move(mask);
  return true;
}

void C_PDF_PageInterpreter::ShowType3Glyph(const C_PDF_Type3Glyph& glyph, const double fontMatrix[6]) {
  const C_PDF_ParsedGlyphProcedure* procedure = glyph.procedure.get();
  const auto run = [&] {
    RunGlyphProcedure(glyph.operations, fontMatrix, procedure ? &procedure->pathRuns : nullptr);
  };
  // Only a glyph whose procedure could leave nothing but pixels, and some: it builds a path, is
  // shown on a surface with pixels, at the text's own level, with no path or clip of the caller's
  // pending that its first painting would take, in an opaque colour (overlapping fills of a
  // translucent one darken where they overlap), on a page already analysed (its rules and opaque
  // areas found) and not counted or made shapes.
  if (!procedure || !procedure->fillsOnly || procedure->bounds[0] > procedure->bounds[2] || !currentState ||
      !graphics || !graphics->DrawsPixels() || glyphDepth > 0 || inGlyphProcedure || vectorsAsShapes ||
      countVectorShapes || skipVectorPaint || (pageNode && !pageNode->analysed) ||
      currentPath.path.PointCount() > 0 || clipPendingNonzero || clipPendingEvenOdd ||
      (currentState->fillColor >> 24) != 0xFF || glyphWork + procedure->operationCount > kMaxGlyphWorkPerPage)
    return run();
  Matrix world = graphics->GetTransform();
  world.Multiply(Matrix(float(fontMatrix[0]), float(fontMatrix[1]), float(fontMatrix[2]), float(fontMatrix[3]),
                        float(fontMatrix[4]), float(fontMatrix[5])));
  if (!(std::fabs(world.Dx()) < kMaxPosition && std::fabs(world.Dy()) < kMaxPosition) ||
      !std::isfinite(world.M11() + world.M12() + world.M21() + world.M22()))
    return run();
  // The origin to a quarter pixel: the pixel it lies in and the quarter within.
  const int64_t qx = std::llround(double(world.Dx()) * 4), qy = std::llround(double(world.Dy()) * 4);
  const int phaseX = int(qx & 3), phaseY = int(qy & 3);
  const int64_t pixelX = (qx - phaseX) / 4, pixelY = (qy - phaseY) / 4;
  const GlyphCoverageKey key{procedure, world.M11(), world.M12(), world.M21(), world.M22(), phaseX, phaseY};
  auto found = glyphCoverages_.find(key);
  if (found == glyphCoverages_.end()) {
    GlyphCoverage made;
    if (!MakeGlyphCoverage(glyph, fontMatrix, world, phaseX, phaseY, made)) return run();
    found = glyphCoverages_.emplace(key, std::move(made)).first;
    ++glyphCoveragesKept_;
  } else {
    // The procedure's records count as run, as they do when its built paths stand for them.
    glyphWork += procedure->operationCount;
    operationIndex += procedure->operationCount;
  }
  const GlyphCoverage& coverage = found->second;
  const int64_t x = pixelX + coverage.left, y = pixelY + coverage.top;
  const RectF box{float(x), float(y), float(coverage.mask->Width()), float(coverage.mask->Height())};
  if (!SpendGlyphPixels(graphics.get(), this, box)) return;
  graphics->FillCoverage(*coverage.mask, int(x), int(y), currentState->fillColor);
}
