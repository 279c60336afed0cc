#include "platform/graphics/clip_geometry.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace folio::platform::clip {

namespace {

// What clips have cost this process, for tests to count.
std::atomic<int64_t> g_shapesLinked{0};
std::atomic<int64_t> g_rowsScanned{0};
std::atomic<int64_t> g_regionsBuilt{0};
std::atomic<int64_t> g_rectsCombined{0};
std::atomic<int64_t> g_boundsPointsMapped{0};

double Clamp(double v) {
  if (std::isnan(v)) return 0.0;
  return std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
}

// First pixel whose centre lies at or after coordinate v, within the scan limit.
int32_t PixelEdge(double v) {
  const double p = std::ceil(v - 0.5);
  return static_cast<int32_t>(std::clamp(p, -static_cast<double>(kScanLimit), static_cast<double>(kScanLimit)));
}

struct Window {
  int32_t x0 = -kScanLimit, y0 = -kScanLimit, x1 = kScanLimit, y1 = kScanLimit;
  bool IsEmpty() const { return x1 <= x0 || y1 <= y0; }
  void Intersect(const Bounds& b) {
    x0 = std::max(x0, PixelEdge(b.x0));
    y0 = std::max(y0, PixelEdge(b.y0));
    x1 = std::min(x1, PixelEdge(b.x1));
    y1 = std::min(y1, PixelEdge(b.y1));
  }
};

void Assign(ScanRegion& region, const std::vector<pixman_box32_t>& boxes) {
  pixman_region32_fini(region.Get());
  pixman_region32_init_rects(region.Get(), boxes.data(), static_cast<int>(boxes.size()));
}

struct Edge {
  double yTop, xTop, slope;
  int32_t rowFirst, rowLast;
  int dir;
};

// Where edge e crosses the centre line yc of a row. Every scan computes it this one way, so a
// crossing lands on the same pixel however the row is scanned.
inline double CrossingAt(const Edge& e, double yc) { return e.xTop + (yc - e.yTop) * e.slope; }

// The first row after y at which the spans may differ from row y's, when every active edge's
// crossing lies beyond the window (left or right, with a pixel to spare) on row y; y + 1 when
// some crossing lies inside.
int64_t RowsBeyondWindow(const std::vector<Edge>& edges, const std::vector<Edge>& active, size_t next, int32_t y,
                         const Window& w) {
  constexpr double kFar = 4e9;  // beyond any row
  double until = next < edges.size() ? edges[next].rowFirst : kFar;
  const double left = w.x0 - 1.0, right = w.x1 + 1.0;
  for (const Edge& e : active) {
    until = std::min(until, e.rowLast + 1.0);
    const double x = CrossingAt(e, y + 0.5);
    double bound;  // the x the crossing must not reach
    if (x < left) {
      if (e.slope <= 0) continue;
      bound = left;
    } else if (x > right) {
      if (e.slope >= 0) continue;
      bound = right;
    } else {
      return y + 1;
    }
    // Rows y' with the crossing still short of the bound: y' < yTop - 0.5 + (bound - xTop) / slope.
    until = std::min(until, std::ceil(e.yTop - 0.5 + (bound - e.xTop) / e.slope));
  }
  return static_cast<int64_t>(std::clamp(until, static_cast<double>(y) + 1.0, static_cast<double>(w.y1)));
}

// A row whose active edges outnumber the window's pixels by this much is scanned by counting
// crossings per pixel instead of sorting them (a clip path of 200,000 edges across a page).
constexpr int64_t kCountingScanRatio = 4;

// Rows of a counting scan computed together: each active edge is read once for all of them, so a
// list of edges larger than the processor's caches is not read again row after row.
constexpr int32_t kBlockRows = 16;
// The most bytes the block's winding steps may take (rows times the window's width), so a wide
// window computes fewer rows at once rather than a larger block.
constexpr size_t kBlockStepBytes = 256 * 1024;

// The counting scan of rows [y, y + rows), with the same active edges on every one: adds each
// edge's winding step at the first window pixel whose centre lies at or after its crossing
// (column 0 for crossings left of the window, column `stride - 1` for those past it), in the
// steps of its row (`stride` entries per row). This is PixelEdge on the crossing, clamped to the
// window, without the call to ceil: inside the window a truncation and one comparison give the
// same whole number. `near[r]` is set when a crossing of row r lies within a pixel of the window
// (the test RowsBeyondWindow makes first). The hot loop of a clip of many edges: once per crossing.
void StepWindingAtCrossings(const std::vector<Edge>& active, int32_t y, int32_t rows, const Window& w, size_t stride,
                            std::vector<int32_t>& steps, bool* near) {
  const double lo = w.x0, hi = w.x1 - 1.0, left = w.x0 - 1.0, right = w.x1 + 1.0;
  const size_t past = stride - 1;
  double yc[kBlockRows];
  for (int32_t r = 0; r < rows; ++r) {
    yc[r] = (y + r) + 0.5;
    near[r] = false;
  }
  for (const Edge& e : active) {
    int32_t* row = steps.data();
    for (int32_t r = 0; r < rows; ++r, row += stride) {
      const double x = CrossingAt(e, yc[r]);
      near[r] |= !(x < left) && !(x > right);
      const double v = x - 0.5;
      size_t at;
      if (!(v > lo)) {
        at = 0;  // ceil(v) <= x0 (and NaN, which PixelEdge also puts at the window's left)
      } else if (v > hi) {
        at = past;  // ceil(v) >= x1
      } else {
        const int32_t t = static_cast<int32_t>(v);  // v lies in (x0, x1 - 1]: the cast is exact
        at = static_cast<size_t>(t + (static_cast<double>(t) < v ? 1 : 0) - w.x0);
      }
      row[at] += e.dir;
    }
  }
}

// Scan-converts the shape's polygons inside the window, one pixel row at a time, sampling each
// row at its centre line; rows with the same spans are gathered into one band. An active-edge
// scan: the edges are sorted by their first row once, enter the active list at that row and
// leave it after their last, and a row reads only its active edges, so the work is the edges
// sorted, plus the crossings, plus the rows' pixels.
void RasterisePolygons(const Shape& shape, const Window& w, ScanRegion& out) {
  std::vector<Edge> edges;
  edges.reserve(shape.points.size());
  size_t begin = 0;
  for (uint32_t end : shape.figureEnds) {
    for (size_t i = begin; i < end; ++i) {
      const PointD a = shape.points[i];
      const PointD b = shape.points[i + 1 < end ? i + 1 : begin];
      if (a.y == b.y) continue;
      const bool down = a.y < b.y;
      const PointD top = down ? a : b, bottom = down ? b : a;
      Edge e{top.y, top.x, (bottom.x - top.x) / (bottom.y - top.y), PixelEdge(top.y), PixelEdge(bottom.y) - 1,
             down ? 1 : -1};
      e.rowFirst = std::max(e.rowFirst, w.y0);
      e.rowLast = std::min(e.rowLast, w.y1 - 1);
      if (e.rowFirst <= e.rowLast) edges.push_back(e);
    }
    begin = end;
  }
  std::sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& b) { return a.rowFirst < b.rowFirst; });

  std::vector<pixman_box32_t> boxes;
  std::vector<Edge> active;  // copies, read in order row after row
  int32_t activeUntil = INT32_MAX;  // the last row of the active edge that ends first
  std::vector<std::pair<double, int>> crossings;
  std::vector<int32_t> windingSteps;  // by row of the block and pixel column of the window
  bool near[kBlockRows];
  std::vector<std::pair<int32_t, int32_t>> spans, bandSpans;
  int32_t bandStart = 0, bandEnd = 0;  // rows [bandStart, bandEnd) share bandSpans
  auto flush = [&]() {
    for (const auto& [x0, x1] : bandSpans) boxes.push_back({x0, bandStart, x1, bandEnd});
    bandSpans.clear();
  };
  auto inside = [&](int winding) { return shape.fill == FillMode::kWinding ? winding != 0 : (winding & 1) != 0; };
  const int64_t windowWidth = int64_t(w.x1) - w.x0;
  const size_t stride = size_t(windowWidth) + 1;
  const int64_t blockRows =
      std::clamp<int64_t>(int64_t(kBlockStepBytes / (stride * sizeof(int32_t))), 1, kBlockRows);
  int64_t crossingsLeft = shape.scanCrossings;
  int64_t rowsScanned = 0;
  size_t next = 0;
  int32_t y = edges.empty() ? 0 : edges.front().rowFirst;
  while (next < edges.size() || !active.empty()) {
    if (active.empty() && edges[next].rowFirst > y) y = edges[next].rowFirst;
    for (; next < edges.size() && edges[next].rowFirst == y; ++next) {
      active.push_back(edges[next]);
      activeUntil = std::min(activeUntil, edges[next].rowLast);
    }
    const int64_t count = static_cast<int64_t>(active.size());
    // Each row computed costs its active edges from the budget; the rows it cannot pay for are
    // left out.
    const int64_t affordable = crossingsLeft / count;
    if (affordable == 0) break;
    // Many edges across a narrow window: each crossing steps the winding at its pixel, and one
    // pass along the row reads the spans off. The row costs its edges plus its pixels, where
    // sorting the crossings would cost more. Rows up to the next change of the active list are
    // counted together.
    const bool counting = windowWidth < kCountingScanRatio * count;
    int32_t rows = 1;
    if (counting) {
      int64_t until = std::min<int64_t>(int64_t(activeUntil) + 1, w.y1);
      if (next < edges.size()) until = std::min<int64_t>(until, edges[next].rowFirst);
      rows = static_cast<int32_t>(std::min({blockRows, affordable, until - y}));
      windingSteps.assign(stride * size_t(rows), 0);
      StepWindingAtCrossings(active, y, rows, w, stride, windingSteps, near);
    }
    for (int32_t r = 0; r < rows; ++r, ++y) {
      crossingsLeft -= count;
      ++rowsScanned;
      spans.clear();
      if (counting) {
        const int32_t* steps = windingSteps.data() + stride * size_t(r);
        int winding = 0;
        for (int64_t p = 0; p < windowWidth; ++p) {
          const bool was = inside(winding);
          winding += steps[p];
          const bool is = inside(winding);
          const int32_t x = static_cast<int32_t>(w.x0 + p);
          if (is && !was) spans.emplace_back(x, x + 1);
          if (is) spans.back().second = x + 1;
        }
      } else {
        const double yc = y + 0.5;
        crossings.clear();
        for (const Edge& e : active) crossings.emplace_back(CrossingAt(e, yc), e.dir);
        std::sort(crossings.begin(), crossings.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        int winding = 0;
        double spanStart = 0.0;
        for (const auto& [x, dir] : crossings) {
          const bool wasInside = inside(winding);
          winding += dir;
          const bool nowInside = inside(winding);
          if (!wasInside && nowInside) {
            spanStart = x;
          } else if (wasInside && !nowInside) {
            const int32_t x0 = std::max(PixelEdge(spanStart), w.x0), x1 = std::min(PixelEdge(x), w.x1);
            if (x0 >= x1) continue;
            if (!spans.empty() && x0 <= spans.back().second) {
              spans.back().second = std::max(spans.back().second, x1);
            } else {
              spans.emplace_back(x0, x1);
            }
          }
        }
      }
      if (spans != bandSpans || bandEnd != y) {
        flush();
        bandSpans = spans;
        bandStart = y;
      }
      bandEnd = y + 1;
      // Rows on which every active edge stays beyond the same side of the window have these same
      // spans: jump to the first row where that may change, so a huge shape costs its edges, not
      // its rows. The rows of the block past the jump are not used.
      const int64_t skipTo = counting && near[r] ? y + 1 : RowsBeyondWindow(edges, active, next, y, w);
      if (skipTo > y + 1) {
        bandEnd = static_cast<int32_t>(skipTo);
        y = static_cast<int32_t>(skipTo);
        break;
      }
    }
    // Edges leave the list after their last row; the list is walked only on a row where one does.
    if (activeUntil < y) {
      activeUntil = INT32_MAX;
      size_t kept = 0;
      for (const Edge& e : active) {
        if (e.rowLast < y) continue;
        active[kept++] = e;
        activeUntil = std::min(activeUntil, e.rowLast);
      }
      active.resize(kept);
    }
  }
  flush();
  Assign(out, boxes);
  g_rowsScanned.fetch_add(rowsScanned, std::memory_order_relaxed);
}

// The axis-aligned rectangle of the shape's bounds (which are not empty).
Shape BoundingRect(const Shape& shape) {
  Shape r;
  r.fill = shape.fill;
  const Bounds& b = shape.bounds;
  r.points = {{b.x0, b.y0}, {b.x1, b.y0}, {b.x1, b.y1}, {b.x0, b.y1}};
  r.figureEnds = {4};
  r.Finish();
  return r;
}

// Walks a path into polygon figures, mapping each point and flattening curves after the map.
struct FigureSink {
  Shape& shape;
  const Affine& map;
  int64_t* pointBudget;
  double flatness;
  std::vector<PointD> pieces;
  PointD last;
  size_t figureStart = 0;

  void EndFigure() {
    if (shape.points.size() > figureStart) shape.figureEnds.push_back(static_cast<uint32_t>(shape.points.size()));
    figureStart = shape.points.size();
  }
  void MoveTo(PointF p) {
    EndFigure();
    last = map.Map({p.x, p.y});
    shape.points.push_back(last);
  }
  void LineTo(PointF p) {
    last = map.Map({p.x, p.y});
    shape.points.push_back(last);
  }
  void CurveTo(PointF p1, PointF p2, PointF p3) {
    pieces.clear();
    const PointD end = map.Map({p3.x, p3.y});
    const bool spent = pointBudget != nullptr && *pointBudget <= 0;
    FlattenCubic(last, map.Map({p1.x, p1.y}), map.Map({p2.x, p2.y}), end, flatness, pieces,
                 spent ? 0 : kMaxFlattenDepth);
    if (pointBudget != nullptr) *pointBudget -= static_cast<int64_t>(pieces.size());
    shape.points.insert(shape.points.end(), pieces.begin(), pieces.end());
    last = end;
  }
  void Close() {}
};

}  // namespace

Affine Affine::Then(const Affine& n) const {
  return {m11 * n.m11 + m12 * n.m21, m11 * n.m12 + m12 * n.m22, m21 * n.m11 + m22 * n.m21,
          m21 * n.m12 + m22 * n.m22, dx * n.m11 + dy * n.m21 + n.dx, dx * n.m12 + dy * n.m22 + n.dy};
}

bool Affine::Inverse(Affine& out) const {
  const double det = m11 * m22 - m12 * m21;
  if (!std::isfinite(det) || det == 0.0) return false;
  const double i11 = m22 / det, i12 = -m12 / det, i21 = -m21 / det, i22 = m11 / det;
  out = {i11, i12, i21, i22, -(dx * i11 + dy * i21), -(dx * i12 + dy * i22)};
  return true;
}

Shape Shape::FromRect(const RectF& r, const Affine& toSpace) {
  Shape s;
  // A rectangle with no area (or NaN sides) clips everything away.
  if (r.width > 0.0f && r.height > 0.0f) {
    const double x0 = r.x, y0 = r.y, x1 = static_cast<double>(r.x) + r.width, y1 = static_cast<double>(r.y) + r.height;
    s.points = {toSpace.Map({x0, y0}), toSpace.Map({x1, y0}), toSpace.Map({x1, y1}), toSpace.Map({x0, y1})};
    s.figureEnds = {4};
  }
  s.Finish();
  return s;
}

Shape Shape::FromPath(const Path& path, const Affine& toSpace, int64_t* pointBudget, double flatness) {
  Shape s;
  s.fill = path.GetFillMode();
  FigureSink sink{s, toSpace, pointBudget, flatness, {}, {}, 0};
  path.Walk(sink);
  sink.EndFigure();
  s.Finish();
  return s;
}

Shape Shape::Mapped(const Affine& m) const {
  Shape s;
  s.fill = fill;
  s.figureEnds = figureEnds;
  s.scanCrossings = scanCrossings;
  s.points.reserve(points.size());
  for (const PointD& p : points) s.points.push_back(m.Map(p));
  s.Finish();
  return s;
}

void Shape::Finish() {
  for (PointD& p : points) p = {Clamp(p.x), Clamp(p.y)};
  if (points.empty()) {
    bounds = {};
    isRect = false;
    return;
  }
  bounds = {points[0].x, points[0].y, points[0].x, points[0].y};
  for (const PointD& p : points) {
    bounds.x0 = std::min(bounds.x0, p.x);
    bounds.y0 = std::min(bounds.y0, p.y);
    bounds.x1 = std::max(bounds.x1, p.x);
    bounds.y1 = std::max(bounds.y1, p.y);
  }
  // One figure of four corners whose edges run alternately along the two axes is a rectangle,
  // which covers the same pixels under either fill rule and scans without rasterising.
  isRect = false;
  if (figureEnds.size() == 1 && points.size() == 4) {
    bool alongX[4];
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
      const PointD a = points[i], b = points[(i + 1) % 4];
      const bool dx = a.x != b.x, dy = a.y != b.y;
      ok = dx != dy;
      alongX[i] = dx;
    }
    isRect = ok && alongX[0] == alongX[2] && alongX[1] == alongX[3] && alongX[0] != alongX[1];
  }
}

std::vector<Rect> ScanRegion::Rects() const {
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(&region_), &count);
  std::vector<Rect> rects;
  rects.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    rects.push_back({boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1});
  }
  return rects;
}

int64_t Geometry::ShapesLinked() { return g_shapesLinked.load(std::memory_order_relaxed); }

int64_t Geometry::RowsScanned() { return g_rowsScanned.load(std::memory_order_relaxed); }

int64_t Geometry::RegionsBuilt() { return g_regionsBuilt.load(std::memory_order_relaxed); }

int64_t Geometry::RectsCombined() { return g_rectsCombined.load(std::memory_order_relaxed); }

int64_t Geometry::BoundsPointsMapped() { return g_boundsPointsMapped.load(std::memory_order_relaxed); }

Geometry::Link::~Link() {
  std::shared_ptr<Link> next = std::move(before);
  // Assigning the link's own predecessor frees the link, whose predecessor is already taken.
  while (next && next.use_count() == 1) next = std::move(next->before);
}

std::vector<const Shape*> Geometry::InOrder() const {
  std::vector<const Shape*> shapes(last_ ? last_->count : 0);
  size_t i = shapes.size();
  for (const Link* l = last_.get(); l != nullptr; l = l->before.get()) shapes[--i] = l->shape.get();
  return shapes;
}

void Geometry::Intersect(Shape shape) {
  if (IsKnownEmpty()) {
    // Nothing is left to narrow: the clip stays as it is, the same to the surface.
    empty_ = true;
    last_.reset();
    return;
  }
  auto next = std::make_shared<Cache>();
  if (cache_->scans) {
    next->base = cache_;
    next->baseShapes = last_ ? last_->count : 0;
  } else if (cache_->base) {
    next->base = cache_->base;
    next->baseShapes = cache_->baseShapes;
  }
  cache_ = std::move(next);
  const Bounds& b = shape.bounds;
  const Bounds window = last_ ? Bounds{std::max(last_->window.x0, b.x0), std::max(last_->window.y0, b.y0),
                                       std::min(last_->window.x1, b.x1), std::min(last_->window.y1, b.y1)}
                              : b;
  // Shapes whose bounds do not meet have nothing in common.
  if (shape.points.empty() || b.IsEmpty() || window.IsEmpty()) {
    empty_ = true;
    last_.reset();
    return;
  }
  const size_t exactBefore = last_ ? last_->exact : 0;
  if (!shape.isRect && exactBefore >= kMaxExactShapes) shape = BoundingRect(shape);
  auto link = std::make_shared<Link>();
  link->window = window;
  link->count = last_ ? last_->count + 1 : 1;
  link->exact = exactBefore + (shape.isRect ? 0 : 1);
  link->lastExact = !shape.isRect ? link.get() : last_ ? last_->lastExact : nullptr;
  link->shape = std::make_shared<const Shape>(std::move(shape));
  link->before = std::move(last_);
  last_ = std::move(link);
  g_shapesLinked.fetch_add(1, std::memory_order_relaxed);
}

Geometry Geometry::Mapped(const Affine& m) const {
  Geometry g;
  g.empty_ = empty_;
  for (const Shape* s : InOrder()) g.Intersect(s->Mapped(m));
  return g;
}

Bounds Geometry::ShapeBounds(const Affine* m) const {
  if (empty_) return {};
  if (!last_) return {-kCoordinateLimit, -kCoordinateLimit, kCoordinateLimit, kCoordinateLimit};
  if (m == nullptr) return last_->window;
  Bounds all{-kCoordinateLimit, -kCoordinateLimit, kCoordinateLimit, kCoordinateLimit};
  auto narrow = [&](const std::vector<PointD>& points) {
    g_boundsPointsMapped.fetch_add(static_cast<int64_t>(points.size()), std::memory_order_relaxed);
    const PointD p0 = m->Map(points[0]);
    Bounds b{p0.x, p0.y, p0.x, p0.y};
    for (const PointD& q : points) {
      const PointD p = m->Map(q);
      b.x0 = std::min(b.x0, p.x);
      b.y0 = std::min(b.y0, p.y);
      b.x1 = std::max(b.x1, p.x);
      b.y1 = std::max(b.y1, p.y);
    }
    all = {std::max(all.x0, b.x0), std::max(all.y0, b.y0), std::min(all.x1, b.x1), std::min(all.y1, b.y1)};
  };
  // The last shapes one by one (a rectangle under a turned transform comes back exact); the ones
  // before them hold the clip within their common device box, whose corners are mapped back.
  const Link* l = last_.get();
  for (size_t mapped = 0; l != nullptr && mapped < kMaxBoundsShapes; l = l->before.get(), ++mapped)
    narrow(l->shape->points);
  if (l != nullptr) {
    const Bounds& w = l->window;
    narrow({{w.x0, w.y0}, {w.x1, w.y0}, {w.x1, w.y1}, {w.x0, w.y1}});
  }
  return all;
}

const ScanRegion& Geometry::Scans() const {
  if (cache_->scans) return *cache_->scans;
  g_regionsBuilt.fetch_add(1, std::memory_order_relaxed);
  Window w;
  if (last_) w.Intersect(last_->window);
  if (empty_ || w.IsEmpty()) {
    cache_->scans = std::make_shared<ScanRegion>();
    cache_->base.reset();
    return *cache_->scans;
  }
  const size_t from = cache_->base ? cache_->baseShapes : 0;
  // Rectangles are the window's pixels already: only the other shapes after the base's are
  // rasterised, last first (the intersection is the same in any order).
  const Link* polygons = last_ ? last_->lastExact : nullptr;
  const bool rasterise = polygons != nullptr && polygons->count > from;
  const ScanRegion* base = cache_->base ? cache_->base->scans.get() : nullptr;
  if (base != nullptr) {
    g_rectsCombined.fetch_add(base->Count(), std::memory_order_relaxed);
    const pixman_box32_t* e = pixman_region32_extents(const_cast<pixman_region32_t*>(base->Get()));
    if (!rasterise && e->x1 >= w.x0 && e->y1 >= w.y0 && e->x2 <= w.x1 && e->y2 <= w.y1) {
      // The narrowing took nothing from what the base holds: the scans are the base's.
      cache_->scans = cache_->base->scans;
      cache_->base.reset();
      return *cache_->scans;
    }
  }
  auto made = std::make_shared<ScanRegion>();
  if (base != nullptr) {
    pixman_region32_intersect_rect(made->Get(), const_cast<pixman_region32_t*>(base->Get()), w.x0, w.y0,
                                   static_cast<uint32_t>(w.x1 - w.x0), static_cast<uint32_t>(w.y1 - w.y0));
  } else {
    Assign(*made, {{w.x0, w.y0, w.x1, w.y1}});
  }
  if (rasterise) {
    for (const Link* l = polygons; l != nullptr && l->count > from; l = l->before ? l->before->lastExact : nullptr) {
      ScanRegion polygon;
      RasterisePolygons(*l->shape, w, polygon);
      pixman_region32_intersect(made->Get(), made->Get(), polygon.Get());
    }
  }
  cache_->scans = std::move(made);
  cache_->base.reset();
  return *cache_->scans;
}

RectF ToRectF(const Bounds& b) {
  if (b.IsEmpty()) return {};
  return {static_cast<float>(b.x0), static_cast<float>(b.y0), static_cast<float>(b.x1 - b.x0),
          static_cast<float>(b.y1 - b.y0)};
}

RectF BoundsThrough(const Geometry& geometry, const Matrix& space) {
  if (geometry.IsInfinite()) return kInfiniteRect;
  if (space.IsIdentity()) return ToRectF(geometry.ShapeBounds(nullptr));
  Affine back;
  if (!Affine::From(space).Inverse(back)) return {};
  return ToRectF(geometry.ShapeBounds(&back));
}

}  // namespace folio::platform::clip
