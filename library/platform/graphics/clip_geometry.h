#pragma once
// The clip model behind Region and Graphics (internal to the drawing layer): an intersection of
// shapes (rectangles and flattened paths with their fill rule) in one coordinate space, with the
// exact bounds of each shape kept as doubles and the pixel scans made on demand.
//
// Pixel rule of the scans: pixel (x, y) is inside when its centre (x + 0.5, y + 0.5) is inside
// the shape; a centre on a left or top edge is inside, one on a right or bottom edge is not. An
// axis-aligned rectangle [l, r) x [t, b) therefore covers the columns ceil(l - 0.5) to
// ceil(r - 0.5) - 1 and the rows ceil(t - 0.5) to ceil(b - 0.5) - 1: its edges round to the
// nearest whole pixel, and it scans as one rectangle however fractional its edges are.
// Scans are limited to the square of +-2^22 pixels, the extent of an infinite region.
#include <pixman.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/bezier.h"
#include "platform/graphics/geometry.h"
#include "platform/graphics/matrix.h"
#include "platform/graphics/path.h"

namespace folio::platform::clip {

constexpr int32_t kScanLimit = 1 << 22;
// Coordinates are clamped to this before any arithmetic, and NaN becomes 0.
constexpr double kCoordinateLimit = 1073741824.0;
// Tolerance, in device pixels, of the flattening of curves that clip.
constexpr double kClipFlatness = 0.25;
// The same for curves of a clip that keeps only their bounds (see kMaxExactShapes).
constexpr double kBoundsFlatness = 2.0;

// An affine map in double precision (same element order as Matrix).
struct Affine {
  double m11 = 1, m12 = 0, m21 = 0, m22 = 1, dx = 0, dy = 0;
  static Affine From(const Matrix& m) { return {m.M11(), m.M12(), m.M21(), m.M22(), m.Dx(), m.Dy()}; }
  PointD Map(PointD p) const { return {m11 * p.x + m21 * p.y + dx, m12 * p.x + m22 * p.y + dy}; }
  Affine Then(const Affine& next) const;  // this map, then next
  bool Inverse(Affine& out) const;
};

struct Bounds {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool IsEmpty() const { return !(x1 > x0 && y1 > y0); }
};

// Edge crossings one shape's scan may compute: its active edges summed over the rows it computes.
// Real pages need a few million at most (a map clipped to 100,000 curves, some 800,000 edges a few
// pixels tall, at 300 dpi). A hostile clip of 200,000 edges each spanning a page crosses 107
// million at 50 dpi, computed whole in a few tenths of a second, but 1.3 billion at 600 dpi; rows
// past the budget are left out of the shape.
constexpr int64_t kMaxScanCrossings = 150000000;

struct Shape {
  FillMode fill = FillMode::kAlternate;
  bool isRect = false;             // one axis-aligned rectangle: points are its four corners
  std::vector<PointD> points;      // polygon figures, each implicitly closed
  std::vector<uint32_t> figureEnds;  // index one past each figure's last point
  Bounds bounds;                   // of the points
  int64_t scanCrossings = kMaxScanCrossings;  // the budget of its scan (lowered by tests)

  static Shape FromRect(const RectF& rect, const Affine& toSpace);
  // With `pointBudget`, the points that curves are flattened to are taken from it, and once it is
  // spent each further curve becomes the line to its end point.
  static Shape FromPath(const Path& path, const Affine& toSpace, int64_t* pointBudget = nullptr,
                        double flatness = kClipFlatness);
  Shape Mapped(const Affine& m) const;
  void Finish();  // clamps the points, sets the bounds and the rectangle flag
};

// An owned pixman region: y-x banded, coalesced rectangles.
class ScanRegion {
 public:
  ScanRegion() { pixman_region32_init(&region_); }
  ~ScanRegion() { pixman_region32_fini(&region_); }
  ScanRegion(const ScanRegion&) = delete;
  ScanRegion& operator=(const ScanRegion&) = delete;
  pixman_region32_t* Get() { return &region_; }
  const pixman_region32_t* Get() const { return &region_; }
  int Count() const { return pixman_region32_n_rects(const_cast<pixman_region32_t*>(&region_)); }
  std::vector<Rect> Rects() const;

 private:
  pixman_region32_t region_;
};

// Shapes other than rectangles one clip keeps exactly. A clip narrowed by more (a hostile page
// nests thousands, each cutting a few pixels of its own) clips to the bounds of the further ones,
// so that its scans, and the work of every narrowing and drawing under it, stay those of a
// bounded number of outlines. Real pages nest a handful.
constexpr size_t kMaxExactShapes = 64;
// Shapes whose bounds GetClipBounds maps back one by one, the last first; the bounds of the ones
// before them are mapped back as their common device box.
constexpr size_t kMaxBoundsShapes = 8;

class Geometry {
 public:
  Geometry() = default;  // infinite
  bool IsInfinite() const { return !empty_ && !last_; }
  // True when nothing is left inside: a shape with nothing in it was intersected (an empty
  // rectangle or path), the shapes' bounds no longer meet, or the scans made came out empty.
  // Further narrowings then add nothing.
  bool IsKnownEmpty() const { return empty_ || (cache_->scans && cache_->scans->Count() == 0); }
  // False once the next shape other than a rectangle would clip by its bounds alone.
  bool KeepsShapesExactly() const { return !last_ || last_->exact < kMaxExactShapes; }
  void Intersect(Shape shape);
  Geometry Mapped(const Affine& m) const;
  // Intersection of the bounds of every shape after mapping its points by m (identity: null).
  // Empty when the geometry is known empty; meaningless for an infinite geometry.
  Bounds ShapeBounds(const Affine* m) const;
  // The pixel scans; computed once and shared by every copy of this geometry.
  const ScanRegion& Scans() const;
  // Equal for copies of one geometry; tells the surface that its clip is already in place.
  const void* Identity() const { return cache_.get(); }
  // What clips have cost so far in this process, for tests to count: the shapes linked into
  // geometries (each Intersect that keeps its shape, each shape of a Mapped copy), and the pixel
  // rows the scans of shapes other than rectangles computed.
  static int64_t ShapesLinked();
  static int64_t RowsScanned();
  // The scans made (one per clip that was drawn through or read), and the rectangles of earlier
  // scans that making them started from.
  static int64_t RegionsBuilt();
  static int64_t RectsCombined();
  // The points mapped back to find clip bounds in another space.
  static int64_t BoundsPointsMapped();

 private:
  // The shapes, last first, each link holding the one before it. Copies share the chain and a
  // narrowed copy adds one link in front of it, so the clips saved at every level of a deep
  // nesting of q cost one link per level, not a copy of every shape above them.
  struct Link {
    std::shared_ptr<const Shape> shape;
    std::shared_ptr<Link> before;  // never changed once linked, except by the destructor
    size_t count = 0;              // shapes in the chain from here back to the first
    size_t exact = 0;              // of those, the ones other than rectangles
    const Link* lastExact = nullptr;  // the nearest link from here back whose shape is one of those
    Bounds window;                 // intersection of the bounds of those shapes
    Link() = default;
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    // Frees the links only this one holds one by one, not by recursion: a chain of tens of
    // thousands would use up the stack.
    ~Link();
  };
  // The shapes in the order they were intersected.
  std::vector<const Shape*> InOrder() const;
  // Scans of a narrowed clip start from the scans of the clip it narrowed, when those were made,
  // so a clip narrowed again and again costs one rasterising per narrowing. The chain is never
  // longer than one link: a cache lets go of its base once its own scans are made.
  struct Cache {
    // Shared with the base when narrowing left its scans as they were.
    std::shared_ptr<const ScanRegion> scans;
    std::shared_ptr<const Cache> base;  // has scans; they cover the first baseShapes shapes
    size_t baseShapes = 0;
  };
  std::shared_ptr<Link> last_;
  bool empty_ = false;
  std::shared_ptr<Cache> cache_ = std::make_shared<Cache>();
};

RectF ToRectF(const Bounds& b);
// The geometry's bounds seen from the space that `space` maps into it: its shapes' bounds after
// the inverse map (none needed for the identity, so rectangles come back exact). The infinite
// extent for an infinite geometry; (0, 0, 0, 0) when empty or when `space` cannot be inverted.
RectF BoundsThrough(const Geometry& geometry, const Matrix& space);
// The bounds an infinite region reports.
constexpr RectF kInfiniteRect{-4194304.0f, -4194304.0f, 8388608.0f, 8388608.0f};

}  // namespace folio::platform::clip
