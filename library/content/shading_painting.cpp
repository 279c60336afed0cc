// The shading operator of the page interpreter: sh paints an axial or a radial shading over the
// clip (and the shading's own box), so that light text set on a gradient stays readable.
#include <algorithm>
#include <cmath>
#include <optional>

#include "content/operation.h"
#include "content/page_interpreter.h"
#include "content/resources.h"
#include "platform/graphics/bitmap.h"
#include "reader/page_node.h"

using folio::platform::Bitmap;
using folio::platform::Matrix;
using folio::platform::Region;
using folio::platform::RectF;

namespace {

// The shading's parameter (0 at its start, 1 at its end) at point (x, y) of its space; none where
// the shading paints nothing.
std::optional<double> Parameter(const C_PDF_ShadingPaint& s, double x, double y) {
  const double* c = s.coords;
  auto limited = [&](double t) -> std::optional<double> {
    if (t < 0.0) return s.extend[0] ? std::optional<double>(0.0) : std::nullopt;
    if (t > 1.0) return s.extend[1] ? std::optional<double>(1.0) : std::nullopt;
    return t;
  };
  if (s.type == 2) {
    const double dx = c[2] - c[0], dy = c[3] - c[1], length = dx * dx + dy * dy;
    if (!(length > 0.0)) return std::nullopt;
    return limited(((x - c[0]) * dx + (y - c[1]) * dy) / length);
  }
  // Radial: the largest t whose circle, of radius r0 + t (r1 - r0) >= 0, passes through the point.
  const double cx = c[3] - c[0], cy = c[4] - c[1], dr = c[5] - c[2];
  const double px = x - c[0], py = y - c[1];
  const double a = cx * cx + cy * cy - dr * dr, b = px * cx + py * cy + c[2] * dr, k = px * px + py * py - c[2] * c[2];
  double roots[2];
  int count = 0;
  if (std::fabs(a) < 1e-12) {
    if (b != 0.0) roots[count++] = k / (2.0 * b);
  } else {
    const double discriminant = b * b - a * k;
    if (discriminant < 0.0) return std::nullopt;
    const double root = std::sqrt(discriminant);
    roots[0] = (b + root) / a, roots[1] = (b - root) / a;
    if (roots[0] < roots[1]) std::swap(roots[0], roots[1]);
    count = 2;
  }
  for (int i = 0; i < count; ++i) {
    const double t = roots[i];
    if (!std::isfinite(t) || c[2] + t * dr < 0.0) continue;
    if (auto kept = limited(t)) return kept;
  }
  return std::nullopt;
}

}  // namespace

void C_PDF_PageInterpreter::PaintShading(const C_PDF_Operation& op) {
  if (graphics && !inGlyphProcedure) {
    const RectF painted = graphics->GetDeviceClipBounds();
    NotePainted(painted.x, painted.y, double(painted.x) + painted.width, double(painted.y) + painted.height);
  }
  if (skipVectorPaint || !drawsPixels_ || inGlyphProcedure || !pageNode || !pageNode->resources || !currentState)
    return;
  const char* name = op.String(1);
  const double opacity = currentState->FillOpacity();
  if (!name || !(opacity > 0.0) || shadingPaintsLeft_ <= 0) return;
  --shadingPaintsLeft_;
  const C_PDF_ShadingPaint* shading = pageNode->resources->ShadingPaint(name);
  if (!shading) return;

  const Matrix world = graphics->GetTransform();
  const double m11 = world.M11(), m12 = world.M12(), m21 = world.M21(), m22 = world.M22(), dx = world.Dx(),
               dy = world.Dy();
  const double determinant = m11 * m22 - m12 * m21;
  if (!std::isfinite(determinant) || std::fabs(determinant) < 1e-12) return;

  // The shading's box narrows the clip while it paints.
  const Region savedClip = graphics->GetClip();
  if (shading->hasBBox) {
    const double* b = shading->bbox;
    graphics->IntersectClip(RectF{float(b[0]), float(b[1]), float(b[2] - b[0]), float(b[3] - b[1])});
  }
  // The device pixels it may paint: the clip's bounds on the page.
  const RectF clip = graphics->GetDeviceClipBounds();
  const double left = std::max(0.0, std::floor(double(clip.x)));
  const double top = std::max(0.0, std::floor(double(clip.y)));
  const double right = std::min(std::ceil(pixelWidth * zoom), std::ceil(double(clip.x) + clip.width));
  const double bottom = std::min(std::ceil(pixelHeight * zoom), std::ceil(double(clip.y) + clip.height));
  const double area = (right - left) * (bottom - top);
  if (right > left && bottom > top && std::isfinite(area) && area <= shadingPixelsLeft_) {
    shadingPixelsLeft_ -= area;
    // Sampled on a grid of at most kShadingSide a side and stretched over the area: the colours
    // change smoothly, and a sample costs the same whatever the page's resolution.
    const int across = int(std::min(right - left, double(kShadingSide)));
    const int down = int(std::min(bottom - top, double(kShadingSide)));
    Bitmap bitmap(std::max(across, 1), std::max(down, 1));
    const uint32_t alpha = uint32_t(std::lround(opacity * 255.0)) << 24;
    const double stepX = (right - left) / bitmap.Width(), stepY = (bottom - top) / bitmap.Height();
    for (int j = 0; j < bitmap.Height(); ++j)
      for (int i = 0; i < bitmap.Width(); ++i) {
        // The sample's centre on the device, back in the shading's space.
        const double u = left + (i + 0.5) * stepX - dx, v = top + (j + 0.5) * stepY - dy;
        const double x = (u * m22 - v * m21) / determinant, y = (v * m11 - u * m12) / determinant;
        const std::optional<double> t = Parameter(*shading, x, y);
        if (!t) continue;
        const int step = std::clamp(int(std::lround(*t * (C_PDF_ShadingPaint::kSteps - 1))), 0,
                                    C_PDF_ShadingPaint::kSteps - 1);
        const uint32_t c = shading->colors[size_t(step)];  // 0x00BBGGRR
        bitmap.SetPixel(i, j, alpha | (c & 0xFFu) << 16 | (c & 0xFF00u) | (c >> 16 & 0xFFu));
      }
    graphics->SetTransform(Matrix());
    graphics->DrawImage(bitmap, RectF{float(left), float(top), float(right - left), float(bottom - top)});
    graphics->SetTransform(world);
    picturePainted = 1;
  }
  graphics->SetClip(savedClip);
}
