#include "content/vector_shapes.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>

#include "content/page_state.h"

using folio::platform::kPathPointCloseSubpath;
using folio::platform::kPathPointStart;
using folio::platform::kPathPointTypeMask;
using folio::platform::PointF;
using folio::platform::Rect;
using folio::platform::RectF;

namespace {

constexpr double kShapeFlatness = 0.3;   // points
constexpr double kOpaqueFlatness = 1.0;  // points
constexpr double kDuplicateDistance = 0.2;
constexpr int32_t kTwipsPerPoint = 20;
constexpr int32_t kEmuPerPoint = 12700;
// Clip outlines of more scan rectangles than this are not followed: every stroke segment would be
// tested against all of their corners. The clip's bounds stand in for them.
constexpr size_t kMaxChainRects = 512;
// Holes are looked for, and joined by bridges, among this many points and figures of one polygon;
// the tests are quadratic in them. A fill beyond that goes on as a new polygon.
constexpr size_t kMaxJoinedPoints = 4096;
constexpr size_t kMaxBridgedFigures = 64;

int32_t Saturate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(v);
}

// One working point: in points on the page, with its point type.
struct WorkPoint {
  ShapePoint p;
  uint8_t type;
  bool Starts() const { return (type & kPathPointTypeMask) == kPathPointStart; }
  bool Closes() const { return (type & kPathPointCloseSubpath) != 0; }
};

void InsertAtHead(C_PDF_PageState& page, C_PDF_ShapeSegment* s) {
  s->next = page.shapeHead;
  if (page.shapeHead) page.shapeHead->previous = s;
  page.shapeHead = s;
  if (!page.shapeTail) page.shapeTail = s;
}

void RecordLine(C_PDF_PageState& page, ShapePoint a, ShapePoint b, int32_t width, uint32_t colour, int32_t operation) {
  auto* s = new C_PDF_ShapeSegment();
  s->x1 = Saturate(double(a.x) * kTwipsPerPoint);
  s->y1 = Saturate(double(a.y) * kTwipsPerPoint);
  s->x2 = Saturate(double(b.x) * kTwipsPerPoint);
  s->y2 = Saturate(double(b.y) * kTwipsPerPoint);
  s->width = width;
  s->kind = 0;
  s->colour = int32_t(colour);
  s->operation = operation;
  InsertAtHead(page, s);
}

bool Inside(const std::vector<ShapePoint>& polygon, ShapePoint p, double t) {
  return PointInPolygon(polygon.data(), int32_t(polygon.size()), p, t) != 0;
}

bool RangesOverlap(int64_t a0, int64_t a1, int64_t b0, int64_t b1) {
  auto between = [](int64_t v, int64_t lo, int64_t hi) { return v >= lo && v <= hi; };
  return between(a0, b0, b1) || between(a1, b0, b1) || between(b0, a0, a1) || between(b1, a0, a1);
}

// The outline of a chain in points: the top-left corners in chain order, then the bottom-right
// corners back.
std::vector<ShapePoint> ChainOutline(const C_PDF_ScanChain& chain, double toPoints) {
  std::vector<ShapePoint> outline;
  outline.reserve(chain.rects.size() * 2);
  for (const Rect& r : chain.rects) outline.push_back({float(r.x * toPoints), float(r.y * toPoints)});
  for (auto it = chain.rects.rbegin(); it != chain.rects.rend(); ++it)
    outline.push_back({float((double(it->x) + it->width) * toPoints), float((double(it->y) + it->height) * toPoints)});
  return outline;
}

double Cross(ShapePoint o, ShapePoint a, ShapePoint b) {
  return (double(a.x) - o.x) * (double(b.y) - o.y) - (double(a.y) - o.y) * (double(b.x) - o.x);
}

// The part of a figure inside a convex quadrilateral (empty when the quadrilateral has no area).
std::vector<ShapePoint> ClipToQuad(const std::vector<ShapePoint>& figure, const ShapePoint quad[4]) {
  double area = 0.0;
  for (int i = 0; i < 4; ++i) area += Cross(quad[0], quad[i], quad[(i + 1) % 4]);
  if (!(std::fabs(area) > 1e-9)) return {};
  const double sense = area > 0 ? 1.0 : -1.0;
  std::vector<ShapePoint> current = figure, next;
  for (int e = 0; e < 4 && !current.empty(); ++e) {
    const ShapePoint a = quad[e], b = quad[(e + 1) % 4];
    next.clear();
    for (size_t i = 0; i < current.size(); ++i) {
      const ShapePoint p = current[i], q = current[(i + 1) % current.size()];
      const double sp = Cross(a, b, p) * sense, sq = Cross(a, b, q) * sense;
      if (sp >= 0) next.push_back(p);
      if ((sp >= 0) != (sq >= 0)) {
        const double t = sp / (sp - sq);
        next.push_back({float(p.x + t * (double(q.x) - p.x)), float(p.y + t * (double(q.y) - p.y))});
      }
    }
    current.swap(next);
  }
  return current;
}

// The hole-joining refinement: one polygon that runs along the outer figure and, at the point of
// each bridge, around an inner figure and back. Empty when a bridge would cross another figure.
std::vector<ShapePoint> BridgeFigures(const std::vector<std::vector<ShapePoint>>& figures) {
  const std::vector<ShapePoint>& outer = figures[0];
  std::vector<int32_t> innerAt(outer.size(), -1);  // inner figure bridged at each outer point
  std::vector<size_t> innerStart(figures.size(), 0);
  for (size_t f = 1; f < figures.size(); ++f) {
    double best = INFINITY;
    size_t bestOuter = SIZE_MAX, bestInner = 0;
    for (size_t i = 0; i < figures[f].size(); ++i)
      for (size_t o = 0; o < outer.size(); ++o) {
        if (innerAt[o] >= 0) continue;
        const double d = std::hypot(double(figures[f][i].x) - outer[o].x, double(figures[f][i].y) - outer[o].y);
        if (d < best) best = d, bestOuter = o, bestInner = i;
      }
    if (bestOuter == SIZE_MAX) return {};
    const ShapePoint a = outer[bestOuter], b = figures[f][bestInner];
    for (size_t g = 0; g < figures.size(); ++g) {
      if (g == 0 || g == f) continue;
      const std::vector<ShapePoint>& other = figures[g];
      for (size_t i = 0; i < other.size(); ++i)
        if (IntersectSegments(a, b, other[i], other[(i + 1) % other.size()], 0.05, nullptr)) return {};
    }
    innerAt[bestOuter] = int32_t(f);
    innerStart[f] = bestInner;
  }
  std::vector<ShapePoint> joined;
  for (size_t o = 0; o < outer.size(); ++o) {
    joined.push_back(outer[o]);
    if (innerAt[o] < 0) continue;
    const std::vector<ShapePoint>& inner = figures[size_t(innerAt[o])];
    const size_t s = innerStart[size_t(innerAt[o])];
    for (size_t k = 0; k <= inner.size(); ++k) {
      const ShapePoint p = inner[(s + k) % inner.size()];
      // A figure that repeats its start as its last point is not gone round twice.
      if (k > 0 && k < inner.size() && std::hypot(double(p.x) - inner[s].x, double(p.y) - inner[s].y) < 0.01)
        continue;
      joined.push_back(p);
    }
    joined.push_back(outer[o]);
  }
  return joined;
}

}  // namespace

void AddScanRectToChains(std::vector<C_PDF_ScanChain>& chains, const Rect& rect) {
  for (C_PDF_ScanChain& chain : chains) {
    const Rect& last = chain.rects.back();
    const int64_t below = int64_t(rect.y) - (int64_t(last.y) + last.height);
    const int64_t right = int64_t(rect.x) - (int64_t(last.x) + last.width);
    const bool continuesDown =
        below >= 0 && below <= 1 &&
        RangesOverlap(rect.x, int64_t(rect.x) + rect.width, last.x, int64_t(last.x) + last.width);
    const bool continuesRight =
        right >= 0 && right <= 1 &&
        RangesOverlap(rect.y, int64_t(rect.y) + rect.height, last.y, int64_t(last.y) + last.height);
    int32_t direction = continuesDown ? 1 : continuesRight ? 2 : 0;
    if (direction == 0) continue;
    if (chain.direction != 0 && chain.direction != direction) continue;
    chain.direction = direction;
    chain.rects.push_back(rect);
    return;
  }
  chains.push_back(C_PDF_ScanChain{{rect}, 0});
}

int32_t ShapeLineWidth(double lineWidth, const float* m, double zoom, double pixelsPerPoint) {
  const double det = double(m[0]) * m[4] - double(m[1]) * m[3];
  const double points = lineWidth * std::sqrt(std::fabs(det)) / (pixelsPerPoint * zoom);
  return Saturate(points * kEmuPerPoint);
}

double UserFlatness(double points, const float* m, double zoom, double pixelsPerPoint) {
  // The largest stretch of the matrix's linear part (its larger singular value), in points per unit.
  const double a = m[0], b = m[1], c = m[3], d = m[4];
  const double s1 = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  const double root = std::sqrt(std::fmax(0.0, s1 * s1 - 4.0 * det * det));
  const double stretch = std::sqrt((s1 + root) / 2.0) / (pixelsPerPoint * zoom);
  if (!(stretch > 0.0) || !std::isfinite(stretch)) return points;
  const double flatness = points / stretch;
  return std::isfinite(flatness) ? flatness : points;
}

void RecordPolygon(C_PDF_PageState& page, const ShapePoint* points, int32_t n, int32_t width, uint32_t colour,
                   int32_t operation) {
  if (n <= 2) return;
  std::vector<std::pair<int32_t, int32_t>> twips(static_cast<size_t>(n));
  int32_t left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t x = Saturate(double(points[i].x) * kTwipsPerPoint), y = Saturate(double(points[i].y) * kTwipsPerPoint);
    twips[size_t(i)] = {x, y};
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  }
  const int64_t boxWidth = int64_t(right) - left, boxHeight = int64_t(bottom) - top;
  if (boxHeight < kTwipsPerPoint && boxWidth > 200 && n >= 4) {
    const int32_t t = Saturate(double(top) + kTwipsPerPoint);
    twips = {{left, t}, {right, t}, {right, top}, {left, top}};
  } else if (boxWidth < kTwipsPerPoint && boxHeight > 200 && n >= 4) {
    const int32_t l = Saturate(double(left) + kTwipsPerPoint);
    twips = {{left, bottom}, {l, bottom}, {l, top}, {left, top}};
  }
  n = int32_t(twips.size());
  left = INT32_MAX, right = INT32_MIN, top = INT32_MAX, bottom = INT32_MIN;
  for (const auto& [x, y] : twips)
    left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
  auto* header = new C_PDF_ShapeSegment();
  header->x1 = left, header->x2 = right, header->y1 = top, header->y2 = bottom;
  header->width = width;
  header->kind = 1;
  header->colour = n;
  header->operation = operation;
  // Made before the list changes, so running out of memory leaves the list as it was.
  std::vector<C_PDF_ShapeSegment*> vertices;
  try {
    vertices.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
      auto* v = new C_PDF_ShapeSegment();
      v->x1 = twips[size_t(i)].first, v->y1 = twips[size_t(i)].second;
      v->width = width;
      v->kind = i == n - 1 ? 3 : 2;
      v->colour = int32_t(colour);
      v->operation = operation;
      vertices.push_back(v);
    }
  } catch (const std::bad_alloc&) {
    for (C_PDF_ShapeSegment* v : vertices) delete v;
    delete header;
    throw;
  }
  InsertAtHead(page, header);
  for (C_PDF_ShapeSegment* v : vertices) InsertAtHead(page, v);
}

void BuildVectorShapes(const C_PDF_ShapeSource& source, uint32_t colour, bool fill, ShapePass pass, int32_t operation,
                       bool counting) {
  const bool opaquePass = pass == ShapePass::kOpaqueAreas;
  if (!source.page || !source.path || !source.graphics || !source.matrix) return;
  if (opaquePass && !fill) return;
  C_PDF_PageState& page = *source.page;
  folio::platform::Path& path = *source.path;
  const float* m = source.matrix;
  const double scale = source.pixelsPerPoint * source.zoom;
  if (!(scale > 0.0) || !std::isfinite(scale)) return;

  // 1. Flatten so that the curves stay within the flatness on the page, however the matrix scales.
  path.Flatten(float(UserFlatness(opaquePass ? kOpaqueFlatness : kShapeFlatness, m, source.zoom,
                                  source.pixelsPerPoint)),
               source.curvePoints);
  const int32_t n = path.PointCount();
  if (n < 2) return;
  if (counting) page.vectorCounter = Saturate(double(page.vectorCounter) + n);

  // 2. A clip of more than one scan rectangle cannot be written as a rectangle.
  const std::vector<Rect> scans = source.graphics->GetClipScans();
  if (scans.size() > 1) page.vectorFlag = 1;

  // 3. Only small figures can be opaque areas.
  if (opaquePass && (n < 4 || n > 20)) return;
  // Opaque areas hide text of the page's own frame; they are found while the page is analysed.
  if (opaquePass && page.analysed) return;

  // 4. Points on the page.
  const double toPoints = 1.0 / scale;
  auto map = [&](double x, double y) {
    return ShapePoint{float((m[0] * x + m[3] * y + m[6]) * toPoints), float((m[1] * x + m[4] * y + m[7]) * toPoints)};
  };
  const RectF bounds = source.graphics->GetClipBounds();
  const ShapePoint quad[4] = {map(bounds.x, bounds.y), map(double(bounds.x) + bounds.width, bounds.y),
                              map(double(bounds.x) + bounds.width, double(bounds.y) + bounds.height),
                              map(bounds.x, double(bounds.y) + bounds.height)};
  const std::vector<ShapePoint> quadPolygon(quad, quad + 4);
  const double k = source.pixelsPerPoint * 22.5;
  bool usable = false;
  {
    bool right = false, below = false;
    for (const ShapePoint& c : quad) right |= c.x > k, below |= c.y > k;
    usable = right && below;
  }

  // 5. Near-duplicate points go, but no point that starts, closes or ends a figure.
  const std::vector<PointF>& raw = path.Points();
  const std::vector<uint8_t>& types = path.Types();
  std::vector<WorkPoint> pts;
  pts.reserve(size_t(n));
  for (int32_t i = 0; i < n; ++i) {
    const WorkPoint w{map(raw[size_t(i)].x, raw[size_t(i)].y), types[size_t(i)]};
    if (!pts.empty() && i != n - 1 && !w.Starts() && !w.Closes() &&
        std::hypot(double(w.p.x) - pts.back().p.x, double(w.p.y) - pts.back().p.y) < kDuplicateDistance)
      continue;
    pts.push_back(w);
  }
  if (pts.size() < 2 || (opaquePass && pts.size() < 4)) return;
  const int32_t width = ShapeLineWidth(source.lineWidth, m, source.zoom, source.pixelsPerPoint);

  // The clip's outline for strokes: the one chain of its scans, or else its bounds.
  auto chainsOf = [&]() {
    std::vector<C_PDF_ScanChain> chains;
    if (scans.size() > 1 && scans.size() <= kMaxChainRects)
      for (const Rect& r : scans) AddScanRectToChains(chains, r);
    return chains;
  };

  if (!fill) {
    // 6. Strokes: one line record a segment.
    std::vector<ShapePoint> clipPolygon = quadPolygon;
    if (usable && scans.size() > 1) {
      const std::vector<C_PDF_ScanChain> chains = chainsOf();
      if (chains.size() == 1) clipPolygon = ChainOutline(chains[0], toPoints);
    }
    ShapePoint figureStart = pts[0].p;
    for (size_t i = 0; i < pts.size(); ++i) {
      if (i == 0 || pts[i].Starts()) {
        figureStart = pts[i].p;
        continue;
      }
      ShapePoint p = pts[i - 1].p, q = pts[i].p;
      bool keep = true;
      if (usable) {
        const bool pIn = Inside(clipPolygon, p, 0.01), qIn = Inside(clipPolygon, q, 0.01);
        if (!(pIn && qIn)) {
          std::vector<ShapePoint> hits;
          const size_t edges = clipPolygon.size();
          for (size_t e = 0; e < edges && hits.size() < 3; ++e) {
            ShapePoint x;
            if (IntersectSegments(p, q, clipPolygon[e], clipPolygon[(e + 1) % edges], 0.05, &x)) {
              hits.push_back(x);
              if (pIn || qIn) break;
            }
          }
          if (hits.empty()) {
            keep = false;
          } else if (hits.size() == 1) {
            (pIn ? q : p) = hits[0];
          } else if (hits.size() == 2) {
            // The cut segment keeps the direction of the original.
            const bool swap = std::hypot(double(hits[0].x) - p.x, double(hits[0].y) - p.y) >
                              std::hypot(double(hits[1].x) - p.x, double(hits[1].y) - p.y);
            const ShapePoint from = hits[swap ? 1 : 0], to = hits[swap ? 0 : 1];
            p = from, q = to;
          } else {
            // The two farthest apart of three.
            double best = -1.0;
            for (size_t a = 0; a < 3; ++a)
              for (size_t b = a + 1; b < 3; ++b) {
                const double d = std::hypot(double(hits[a].x) - hits[b].x, double(hits[a].y) - hits[b].y);
                if (d > best) best = d, p = hits[a], q = hits[b];
              }
          }
        }
      }
      if (keep) RecordLine(page, p, q, width, colour, operation);
      const ShapePoint last = pts[i].p;
      if (pts[i].Closes() && (std::fabs(double(last.x) - figureStart.x) > 1.0 ||
                              std::fabs(double(last.y) - figureStart.y) > 1.0))
        RecordLine(page, figureStart, last, width, colour, operation);
    }
    return;
  }

  // 7. Fills: figures (every one closed), ordered by their smallest x.
  std::vector<std::vector<ShapePoint>> figures;
  for (size_t i = 0; i < pts.size(); ++i) {
    if (figures.empty() || pts[i].Starts()) {
      if (figures.empty() || !figures.back().empty()) figures.emplace_back();
    }
    figures.back().push_back(pts[i].p);
    if (pts[i].Closes() && i + 1 < pts.size() && !pts[i + 1].Starts()) figures.emplace_back();
  }
  while (!figures.empty() && figures.back().empty()) figures.pop_back();
  auto minX = [](const std::vector<ShapePoint>& f) {
    float v = f[0].x;
    for (const ShapePoint& p : f) v = std::min(v, p.x);
    return v;
  };
  std::stable_sort(figures.begin(), figures.end(),
                   [&](const auto& a, const auto& b) { return minX(a) < minX(b); });

  if (opaquePass) {
    // 8. A small figure that covers nearly all of its box hides what lies under it, where its clip
    // lets it paint.
    float clipX0 = quad[0].x, clipX1 = clipX0, clipY0 = quad[0].y, clipY1 = clipY0;
    for (const ShapePoint& c : quad) {
      clipX0 = std::min(clipX0, c.x), clipX1 = std::max(clipX1, c.x);
      clipY0 = std::min(clipY0, c.y), clipY1 = std::max(clipY1, c.y);
    }
    for (const std::vector<ShapePoint>& f : figures) {
      float x0 = f[0].x, x1 = x0, y0 = f[0].y, y1 = y0;
      for (const ShapePoint& p : f) x0 = std::min(x0, p.x), x1 = std::max(x1, p.x), y0 = std::min(y0, p.y), y1 = std::max(y1, p.y);
      if (!(x0 < clipX1 && clipX0 < x1 && y0 < clipY1 && clipY0 < y1)) continue;  // painted nowhere
      const int32_t bx0 = Saturate(x0), bx1 = Saturate(x1), by0 = Saturate(y0), by1 = Saturate(y1);
      const int64_t w = int64_t(bx1) - bx0, h = int64_t(by1) - by0;
      if (f.size() > 20 || w <= 5 || h <= 5 || std::max(w, h) <= 12 || operation <= 0) continue;
      int inside = 0;
      for (int i = 1; i <= 9; ++i)
        for (int j = 1; j <= 9; ++j) {
          const ShapePoint s{float(bx0 + w * i / 10.0), float(by0 + h * j / 10.0)};
          if (PointInPolygon(f.data(), int32_t(f.size()), s, 2.0) != 0) ++inside;
        }
      if (inside <= 64) continue;
      auto* area = new C_PDF_ShapeSegment();
      area->x1 = std::max(bx0, Saturate(clipX0)), area->x2 = std::min(bx1, Saturate(clipX1));
      area->y1 = std::max(by0, Saturate(clipY0)), area->y2 = std::min(by1, Saturate(clipY1));
      area->width = width;
      area->operation = operation;
      area->next = page.opaqueHead;
      if (page.opaqueHead) page.opaqueHead->previous = area;
      page.opaqueHead = area;
      if (page.firstOpaqueOperation == 0 || page.firstOpaqueOperation > operation) page.firstOpaqueOperation = operation;
      if (page.lastOpaqueOperation < operation) page.lastOpaqueOperation = operation;
    }
    return;
  }

  // 9 and 10. Fills as polygons: figures inside the clip's bounds as they are (a figure starting
  // inside the one before joins it as a hole or inner part), others cut to the bounds.
  std::vector<ShapePoint> accumulated;
  std::vector<std::vector<ShapePoint>> accumulatedFigures;
  auto flush = [&]() {
    if (accumulated.size() >= 3) {
      std::vector<ShapePoint> joined;
      // Every figure of the path inside the first: one outline with a bridge to each inner one.
      if (accumulatedFigures.size() >= 3 && accumulatedFigures.size() == figures.size() &&
          accumulatedFigures.size() <= kMaxBridgedFigures)
        joined = BridgeFigures(accumulatedFigures);
      const std::vector<ShapePoint>& out = joined.empty() ? accumulated : joined;
      RecordPolygon(page, out.data(), int32_t(out.size()), width, colour, operation);
    }
    accumulated.clear();
    accumulatedFigures.clear();
  };
  auto recordClipOutline = [&]() {
    const std::vector<C_PDF_ScanChain> chains = scans.size() > 1 ? chainsOf() : std::vector<C_PDF_ScanChain>{};
    if (chains.empty()) {
      RecordPolygon(page, quad, 4, width, colour, operation);
      return;
    }
    for (const C_PDF_ScanChain& chain : chains) {
      const std::vector<ShapePoint> outline = ChainOutline(chain, toPoints);
      RecordPolygon(page, outline.data(), int32_t(outline.size()), width, colour, operation);
    }
  };
  for (const std::vector<ShapePoint>& f : figures) {
    size_t in = 0;
    for (const ShapePoint& p : f) in += Inside(quadPolygon, p, 0.01) ? 1 : 0;
    if (in == f.size()) {
      if (!accumulated.empty() && accumulated.size() + f.size() <= kMaxJoinedPoints && Inside(accumulated, f[0], 0.01)) {
        accumulated.insert(accumulated.end(), f.begin(), f.end());
        accumulatedFigures.push_back(f);
        continue;
      }
      flush();
      accumulated = f;
      accumulatedFigures.push_back(f);
      continue;
    }
    flush();
    if (in == 0) {
      bool covered = true;
      for (const ShapePoint& c : quad) covered = covered && PointInPolygon(f.data(), int32_t(f.size()), c, 1.0) != 0;
      if (covered) {
        // The fill covers the whole clip: the clip's outline is all that shows.
        recordClipOutline();
        return;
      }
      bool crosses = false;
      for (size_t i = 0; i < f.size() && !crosses; ++i)
        for (int e = 0; e < 4 && !crosses; ++e)
          crosses = IntersectSegments(f[i], f[(i + 1) % f.size()], quad[e], quad[(e + 1) % 4], 0.005, nullptr);
      // A figure wholly outside the clip shows nothing; the path's other figures may still show.
      if (!crosses) continue;
    }
    const std::vector<ShapePoint> piece = ClipToQuad(f, quad);
    if (piece.size() > 2) RecordPolygon(page, piece.data(), int32_t(piece.size()), width, colour, operation);
  }
  flush();
}
