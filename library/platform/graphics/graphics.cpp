#include "platform/graphics/graphics.h"

#include <cairo.h>

#include <cmath>

namespace folio::platform {

namespace {

// Hands a path to Cairo in device space.
struct CairoSink {
  cairo_t* cr;
  clip::Affine map;
  void MoveTo(PointF p) {
    const PointD d = map.Map({p.x, p.y});
    cairo_move_to(cr, d.x, d.y);
  }
  void LineTo(PointF p) {
    const PointD d = map.Map({p.x, p.y});
    cairo_line_to(cr, d.x, d.y);
  }
  void CurveTo(PointF p1, PointF p2, PointF p3) {
    const PointD a = map.Map({p1.x, p1.y}), b = map.Map({p2.x, p2.y}), c = map.Map({p3.x, p3.y});
    cairo_curve_to(cr, a.x, a.y, b.x, b.y, c.x, c.y);
  }
  void Close() { cairo_close_path(cr); }
};

// Hands a path to Cairo in device space as strokes of at most `piece` segments each; a figure cut
// between pieces is closed by a line back to its start.
struct PieceStrokeSink {
  cairo_t* cr;
  clip::Affine map;
  int piece;
  int segments = 0;
  bool cut = false;  // the figure began before this piece
  PointD start, last;
  void Segment() {
    if (++segments < piece) return;
    cairo_stroke(cr);
    cairo_move_to(cr, last.x, last.y);
    segments = 0;
    cut = true;
  }
  void MoveTo(PointF p) {
    start = last = map.Map({p.x, p.y});
    cut = false;
    cairo_move_to(cr, last.x, last.y);
  }
  void LineTo(PointF p) {
    last = map.Map({p.x, p.y});
    cairo_line_to(cr, last.x, last.y);
    Segment();
  }
  void CurveTo(PointF p1, PointF p2, PointF p3) {
    const PointD a = map.Map({p1.x, p1.y}), b = map.Map({p2.x, p2.y});
    last = map.Map({p3.x, p3.y});
    cairo_curve_to(cr, a.x, a.y, b.x, b.y, last.x, last.y);
    Segment();
  }
  void Close() {
    if (cut) {
      last = start;
      cairo_line_to(cr, start.x, start.y);
      Segment();
    } else {
      cairo_close_path(cr);
    }
  }
};

cairo_matrix_t ToCairo(const Matrix& m) {
  cairo_matrix_t c;
  cairo_matrix_init(&c, m.M11(), m.M12(), m.M21(), m.M22(), m.Dx(), m.Dy());
  return c;
}

bool Smooth(SmoothingMode mode) { return mode == SmoothingMode::kHighQuality || mode == SmoothingMode::kAntiAlias; }

cairo_filter_t Filter(InterpolationMode mode) {
  switch (mode) {
    case InterpolationMode::kNearestNeighbor:
      return CAIRO_FILTER_NEAREST;
    case InterpolationMode::kHighQuality:
    case InterpolationMode::kBicubic:
    case InterpolationMode::kHighQualityBicubic:
      return CAIRO_FILTER_GOOD;
    default:
      return CAIRO_FILTER_BILINEAR;
  }
}

bool Finite(const RectF& r) {
  return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.width) && std::isfinite(r.height);
}

}  // namespace

Graphics::Graphics(Surface& surface) : surface_(surface) {
  if (surface_.surface_ != nullptr) cr_ = cairo_create(surface_.surface_);
}

Graphics::~Graphics() {
  if (cr_ != nullptr) cairo_destroy(cr_);
}

void Graphics::SetClip(const RectF& rect) {
  clip_ = clip::Geometry();
  IntersectClip(rect);
}

void Graphics::IntersectClip(const Path& path) {
  // Curves that will clip by their bounds alone need no fine flattening.
  const double flatness = clip_.KeepsShapesExactly() ? clip::kClipFlatness : clip::kBoundsFlatness;
  clip_.Intersect(clip::Shape::FromPath(path, clip::Affine::From(world_), &clipCurvePoints_, flatness));
}

void Graphics::IntersectClip(const RectF& rect) {
  clip_.Intersect(clip::Shape::FromRect(rect, clip::Affine::From(world_)));
}

RectF Graphics::GetClipBounds() const { return clip::BoundsThrough(clip_, world_); }

void Graphics::ApplyClip() {
  if (clipInPlace_ && appliedClip_.Identity() == clip_.Identity()) return;
  // A narrowing that cut nothing shares its scans with the clip it narrowed: that clip is in place.
  const bool sameScans = clipInPlace_ && !clip_.IsInfinite() && !appliedClip_.IsInfinite() &&
                         &clip_.Scans() == &appliedClip_.Scans();
  appliedClip_ = clip_;
  if (sameScans) return;
  cairo_reset_clip(cr_);
  clipInPlace_ = true;
  if (clip_.IsInfinite()) return;
  const clip::ScanRegion& scans = clip_.Scans();
  int count = 0;
  const pixman_box32_t* boxes = pixman_region32_rectangles(const_cast<pixman_region32_t*>(scans.Get()), &count);
  // A clip that holds the whole surface clips nothing; Cairo draws faster without one.
  if (count == 1 && boxes[0].x1 <= 0 && boxes[0].y1 <= 0 && boxes[0].x2 >= surface_.Width() &&
      boxes[0].y2 >= surface_.Height()) {
    return;
  }
  cairo_new_path(cr_);
  for (int i = 0; i < count; ++i) {
    cairo_rectangle(cr_, boxes[i].x1, boxes[i].y1, boxes[i].x2 - boxes[i].x1, boxes[i].y2 - boxes[i].y1);
  }
  cairo_clip(cr_);  // an empty path clips everything away
}

void Graphics::PrepareToDraw(Argb color) {
  ApplyClip();
  cairo_set_source_rgba(cr_, ((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0,
                        (color >> 24) / 255.0);
  cairo_set_antialias(cr_, Smooth(smoothing_) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
}

void Graphics::AppendDevicePath(const Path& path) {
  cairo_new_path(cr_);
  CairoSink sink{cr_, clip::Affine::From(world_)};
  path.Walk(sink);
}

// Cairo stops drawing for good once a call fails (a matrix it cannot use, memory); a new
// context keeps the surface usable for the rest of the page.
void Graphics::Finish() {
  cairo_identity_matrix(cr_);
  if (cairo_status(cr_) == CAIRO_STATUS_SUCCESS) return;
  cairo_destroy(cr_);
  cr_ = cairo_create(surface_.surface_);
  clipInPlace_ = false;
  layers_ = 0;  // the new context draws on the surface itself
}

void Graphics::FillPath(const SolidBrush& brush, const Path& path) {
  if (cr_ == nullptr || path.PointCount() == 0 || clip_.IsKnownEmpty()) return;
  PrepareToDraw(brush.Color());
  if (path.PointCount() > kMaxSmoothFillPoints) {
    // The path's pixels on the surface, as the clip model scans them; the clip in place cuts them.
    clip::Geometry pixels;
    pixels.Intersect(clip::Shape::FromRect(
        {0.0f, 0.0f, static_cast<float>(surface_.Width()), static_cast<float>(surface_.Height())}, {}));
    pixels.Intersect(clip::Shape::FromPath(path, clip::Affine::From(world_), &clipCurvePoints_));
    cairo_new_path(cr_);
    for (const Rect& r : pixels.Scans().Rects()) cairo_rectangle(cr_, r.x, r.y, r.width, r.height);
    cairo_set_antialias(cr_, CAIRO_ANTIALIAS_NONE);
    cairo_fill(cr_);
    Finish();
    return;
  }
  AppendDevicePath(path);
  cairo_set_fill_rule(cr_, path.GetFillMode() == FillMode::kWinding ? CAIRO_FILL_RULE_WINDING
                                                                    : CAIRO_FILL_RULE_EVEN_ODD);
  cairo_fill(cr_);
  Finish();
}

void Graphics::DrawPath(const Pen& pen, const Path& path) {
  if (cr_ == nullptr || path.PointCount() == 0 || clip_.IsKnownEmpty()) return;
  const bool hairline = pen.IsHairline();
  if (!hairline && !world_.IsInvertible()) return;
  PrepareToDraw(pen.Color());
  static constexpr cairo_line_cap_t kCaps[] = {CAIRO_LINE_CAP_BUTT, CAIRO_LINE_CAP_SQUARE, CAIRO_LINE_CAP_ROUND};
  static constexpr cairo_line_join_t kJoins[] = {CAIRO_LINE_JOIN_MITER, CAIRO_LINE_JOIN_BEVEL, CAIRO_LINE_JOIN_ROUND};
  cairo_set_line_cap(cr_, kCaps[static_cast<int>(pen.Cap())]);
  cairo_set_line_join(cr_, kJoins[static_cast<int>(pen.Join())]);
  cairo_set_miter_limit(cr_, pen.MiterLimit());
  cairo_new_path(cr_);
  if (hairline) {
    cairo_set_line_width(cr_, 1.0);
    if (path.PointCount() > kHairlinePieceSegments) {
      PieceStrokeSink sink{cr_, clip::Affine::From(world_), kHairlinePieceSegments};
      path.Walk(sink);
    } else {
      AppendDevicePath(path);
    }
  } else {
    AppendDevicePath(path);
    // The path is already in device space; the matrix now only shapes the pen.
    const cairo_matrix_t m = ToCairo(world_);
    cairo_set_matrix(cr_, &m);
    cairo_set_line_width(cr_, pen.Width());
  }
  cairo_stroke(cr_);
  Finish();
}

void Graphics::DrawImage(const Bitmap& bitmap, const RectF& dest, const RectF& source) {
  if (cr_ == nullptr || !bitmap.IsValid() || !world_.IsInvertible() || clip_.IsKnownEmpty()) return;
  if (!Finite(dest) || !Finite(source) || !(source.width > 0.0f && source.height > 0.0f)) return;
  const double sx = dest.width / static_cast<double>(source.width), sy = dest.height / static_cast<double>(source.height);
  if (!(std::isfinite(sx) && std::isfinite(sy) && sx != 0.0 && sy != 0.0)) return;
  const int64_t clipRects = clip_.IsInfinite() ? 1 : clip_.Scans().Count();
  if (clipRects > imageClipRects_) {
    imageClipRects_ = 0;  // spent: later images are not drawn either
    return;
  }
  imageClipRects_ -= clipRects;
  cairo_surface_t* image = bitmap.Premultiplied();
  if (image == nullptr) return;
  ApplyClip();
  cairo_set_antialias(cr_, Smooth(smoothing_) ? CAIRO_ANTIALIAS_GRAY : CAIRO_ANTIALIAS_NONE);
  const cairo_matrix_t m = ToCairo(world_);
  cairo_set_matrix(cr_, &m);
  cairo_new_path(cr_);
  cairo_rectangle(cr_, dest.x, dest.y, dest.width, dest.height);
  cairo_translate(cr_, dest.x, dest.y);
  cairo_scale(cr_, sx, sy);
  cairo_translate(cr_, -source.x, -source.y);
  cairo_set_source_surface(cr_, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr_), Filter(interpolation_));
  cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
  cairo_fill(cr_);
  cairo_set_source_rgb(cr_, 0, 0, 0);  // lets go of the image
  Finish();
}

void Graphics::DrawImage(const Bitmap& bitmap, const RectF& dest) {
  DrawImage(bitmap, dest, {0.0f, 0.0f, static_cast<float>(bitmap.Width()), static_cast<float>(bitmap.Height())});
}

void Graphics::FillCoverage(Surface& coverage, int x, int y, Argb color) {
  if (cr_ == nullptr || coverage.surface_ == nullptr || clip_.IsKnownEmpty()) return;
  PrepareToDraw(color);
  cairo_mask_surface(cr_, coverage.surface_, x, y);
  Finish();
}

void Graphics::BeginLayer() {
  if (cr_ == nullptr) return;
  cairo_push_group(cr_);
  ++layers_;
}

void Graphics::EndLayer(Surface& mask) {
  if (cr_ == nullptr || layers_ == 0) return;
  --layers_;
  cairo_pop_group_to_source(cr_);
  // The context's state is back as it was when the layer began; the clip in place may not be ours.
  clipInPlace_ = false;
  if (mask.surface_ != nullptr && !clip_.IsKnownEmpty()) {
    ApplyClip();
    cairo_identity_matrix(cr_);
    cairo_mask_surface(cr_, mask.surface_, 0, 0);
  }
  cairo_set_source_rgb(cr_, 0, 0, 0);  // lets go of the layer
  Finish();
}

}  // namespace folio::platform
