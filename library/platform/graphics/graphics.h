#pragma once
// Drawing on a Surface: a world transform from user space to device pixels, a clip kept in
// device space, and path filling, stroking and image drawing through Cairo. On a surface without
// pixels the drawing calls return at once; transform and clip behave the same on both kinds.
//
// The clip is an intersection of shapes (see region.h for regions and their scans). Shapes set
// through the world transform are mapped to device space when they are set, so changing the
// transform later does not move the clip. Drawing is clipped to the clip's pixel scans (whole
// pixels, no partial coverage at the clip's edge). Under a clip known to be empty nothing is drawn.
//
// A page rendering, in outline:
//   auto surface = Surface::CreateImage(w, h);      // or Surface::CreateGeometryOnly()
//   Graphics g(*surface);
//   surface->PatBltWhiteness(0, 0, w, h);
//   Region page; page.Intersect({0, 0, float(w), float(h)});
//   g.SetClip(page);  g.SetTransform(deviceMatrix);
//   saving:    Region saved = g.GetClip();  (and the matrix)
//   restoring: g.SetTransform(savedMatrix);  g.RestoreClip(saved);
//   clipping:  g.IntersectClip(path);  reading: g.GetClipBounds(), g.GetClip().GetScans(g.GetTransform())
#include <vector>

#include "platform/graphics/bitmap.h"
#include "platform/graphics/clip_geometry.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/matrix.h"
#include "platform/graphics/path.h"
#include "platform/graphics/pen.h"
#include "platform/graphics/region.h"
#include "platform/graphics/surface.h"

struct _cairo;

namespace folio::platform {

// Anti-aliasing: kHighQuality and kAntiAlias smooth edges; the others (the default among them)
// draw aliased.
enum class SmoothingMode { kDefault = 0, kHighSpeed = 1, kHighQuality = 2, kNone = 3, kAntiAlias = 4 };
// Image filtering, as near as Cairo comes: nearest neighbour; bilinear for the default, low
// quality and the bilinear modes; Cairo's "good" filter for high quality and the bicubic modes.
enum class InterpolationMode {
  kDefault = 0,
  kLowQuality = 1,
  kHighQuality = 2,
  kBilinear = 3,
  kBicubic = 4,
  kNearestNeighbor = 5,
  kHighQualityBilinear = 6,
  kHighQualityBicubic = 7,
};

class Graphics {
 public:
  // Points the curves of all clip paths set through one Graphics may be flattened to. A map page
  // with 100,000 curves flattens to a few hundred thousand; a page of 100,000 curves reaching far
  // off the page would take a thousand points each (1.6 GB). Past it, curves clip as lines.
  static constexpr int64_t kMaxClipCurvePoints = 2000000;

  // Identity transform, infinite clip, no smoothing, bilinear interpolation, source-over.
  explicit Graphics(Surface& surface);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  // Whether drawing changes pixels (a surface made for geometry alone has none).
  bool DrawsPixels() const { return surface_.HasPixels(); }

  SmoothingMode GetSmoothingMode() const { return smoothing_; }
  void SetSmoothingMode(SmoothingMode mode) { smoothing_ = mode; }
  InterpolationMode GetInterpolationMode() const { return interpolation_; }
  void SetInterpolationMode(InterpolationMode mode) { interpolation_ = mode; }

  // World transform: user space to device pixels.
  const Matrix& GetTransform() const { return world_; }
  void SetTransform(const Matrix& m) { world_ = m; }
  void ResetTransform() { world_.Reset(); }
  // Prepend: `m` acts first (the product is rounded to float, see matrix.h).
  void MultiplyTransform(const Matrix& m, MatrixOrder order = MatrixOrder::kPrepend) { world_.Multiply(m, order); }

  // The clip as a region in world coordinates. Setting it back under the same world transform
  // restores exactly the clip that was read.
  Region GetClip() const { return Region(clip_, world_); }
  void SetClip(const Region& region) { clip_ = region.GeometryIn(world_); }
  // Puts back a clip read with GetClip as it then lay on the device, whatever the world transform
  // is now: a restored graphics state's clip never moves, and its shapes are shared, not mapped.
  void RestoreClip(const Region& region) { clip_ = region.geometry_; }
  // Replaces the clip by a rectangle in world coordinates.
  void SetClip(const RectF& rect);
  // Intersects the clip with the path (in world coordinates, filled by its own fill mode) or
  // with a rectangle in world coordinates. Curves are flattened to 0.25 device pixels, within the
  // clip point budget below. A path or rectangle with no area leaves the clip empty.
  void IntersectClip(const Path& path);
  void IntersectClip(const RectF& rect);
  void ResetClip() { clip_ = clip::Geometry(); }
  // The clip's bounds in world coordinates: the intersection of the bounds of its shapes, each
  // mapped back through the inverse world transform (exact for a rectangle under a transform
  // without rotation). (0, 0, 0, 0) when the clip is empty or the transform cannot be inverted;
  // the infinite extent (-4194304, -4194304, 8388608, 8388608) when nothing clips.
  RectF GetClipBounds() const;
  // The same bounds in device pixels, whatever the world transform.
  RectF GetDeviceClipBounds() const { return clip::BoundsThrough(clip_, Matrix()); }
  // The clip's device-pixel scans (same as GetClip().GetScans(GetTransform())).
  std::vector<Rect> GetClipScans() const { return clip_.Scans().Rects(); }
  int GetClipScanCount() const { return clip_.Scans().Count(); }

  // Paths of more points than this are filled by the clip model's scan converter, whole pixels
  // without smoothing: Cairo's smoothing scan sorts its edges row by row, and a path whose edges
  // cross one another (a star of 30,000 points) costs it the square of the points. A map's
  // coastline of a few thousand points keeps its smooth edges.
  static constexpr int kMaxSmoothFillPoints = 4096;
  // A hairline stroke is handed to Cairo in pieces of this many segments: its stroker meets every
  // crossing of the outline it makes, so a self-crossing outline stroked whole costs the square of
  // its segments.
  static constexpr int kHairlinePieceSegments = 64;
  // Clip rectangles the images drawn through one Graphics may be composited through together
  // (Cairo composites an image once per rectangle of the clip). A page of a hundred images under
  // clips of a thousand rectangles takes 100,000; 2,000 paintings under a clip of 5,000 separate
  // squares would take ten million. Images past it are not drawn.
  static constexpr int64_t kMaxImageClipRects = 1000000;
  // Sets what is left of that budget (tests lower it to reach it with a few images).
  void SetImageClipRectBudget(int64_t rects) { imageClipRects_ = rects; }

  // Fills the path by its fill mode (open figures are closed for filling).
  void FillPath(const SolidBrush& brush, const Path& path);
  // Strokes the path. A hairline pen draws one device pixel wide; a wider pen's width, caps and
  // joins are mapped by the world transform, and it draws nothing when the transform cannot be
  // inverted (the path then has no extent in some direction).
  void DrawPath(const Pen& pen, const Path& path);
  // Draws the source rectangle (in bitmap pixels) of the bitmap into the destination rectangle
  // (world coordinates); pixels beyond the source's edge repeat its edge pixels, so scaled
  // images keep solid borders. Nothing is drawn for an empty source or destination, an invalid
  // bitmap or a transform that cannot be inverted.
  void DrawImage(const Bitmap& bitmap, const RectF& dest, const RectF& source);
  void DrawImage(const Bitmap& bitmap, const RectF& dest);
  // Paints the colour through a coverage image (Surface::CreateCoverage) whose top left corner
  // lies on device pixel (x, y), whatever the world transform: each pixel takes the colour as a
  // fill of that coverage would. Nothing for a surface without pixels.
  void FillCoverage(Surface& coverage, int x, int y, Argb color);
  // Drawing from BeginLayer to EndLayer goes onto a layer of its own, which EndLayer paints through
  // the coverage image `mask` (its top left corner on device pixel (0, 0), whatever the world
  // transform) under the clip then in force: each pixel of the layer shows at the mask's alpha
  // there. Layers nest; one left open is dropped with the Graphics.
  void BeginLayer();
  void EndLayer(Surface& mask);

 private:
  void PrepareToDraw(Argb color);
  void ApplyClip();
  void AppendDevicePath(const Path& path);
  void Finish();

  Surface& surface_;
  _cairo* cr_ = nullptr;
  Matrix world_;
  clip::Geometry clip_;         // device space
  int64_t clipCurvePoints_ = kMaxClipCurvePoints;  // left of the budget
  int64_t imageClipRects_ = kMaxImageClipRects;    // left of the budget
  clip::Geometry appliedClip_;  // what the Cairo context clips to (kept alive for its identity)
  bool clipInPlace_ = false;
  int layers_ = 0;  // layers begun and not ended
  SmoothingMode smoothing_ = SmoothingMode::kDefault;
  InterpolationMode interpolation_ = InterpolationMode::kDefault;
};

}  // namespace folio::platform
