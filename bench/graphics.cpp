// Fills and strokes 100,000 random Bezier paths on a 2,000 x 2,000 picture through the drawing
// layer, and the same paths with plain Cairo calls in the same run, then prints the ratio.
// Both draw under the same page transform (y up, scaled) with smoothing on; the layer's clip is
// the picture's rectangle, as the interpreter sets it at the start of a page.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "platform/graphics/graphics.h"

namespace {

using namespace folio::platform;

constexpr int kSide = 2000;
constexpr int kPaths = 100000;
const Matrix kPage(0.888889f, 0, 0, -0.888889f, 0, kSide);  // points to pixels, y up

struct Shape {
  PointF start;
  PointF c[3][3];  // three curves: two controls and an end each
  Argb fill, stroke;
  float width;
};

const std::vector<Shape>& Shapes() {
  static const std::vector<Shape> shapes = [] {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> page(0.0f, kSide / 0.888889f), step(-60.0f, 60.0f), width(0.0f, 3.0f);
    std::uniform_int_distribution<uint32_t> colour(0, 0xFFFFFF);
    std::vector<Shape> out(kPaths);
    for (Shape& s : out) {
      s.start = {page(rng), page(rng)};
      for (auto& curve : s.c) {
        for (PointF& p : curve) p = {s.start.x + step(rng), s.start.y + step(rng)};
      }
      s.fill = 0xFF000000 | colour(rng);
      s.stroke = 0xFF000000 | colour(rng);
      s.width = width(rng) < 0.5f ? 0.0f : width(rng);  // some hairlines
    }
    return out;
  }();
  return shapes;
}

void Layer(benchmark::State& state) {
  const auto& shapes = Shapes();
  auto surface = Surface::CreateImage(kSide, kSide);
  for (auto _ : state) {
    surface->PatBltWhiteness(0, 0, kSide, kSide);
    Graphics g(*surface);
    g.SetSmoothingMode(SmoothingMode::kHighQuality);
    g.IntersectClip(RectF{0, 0, kSide, kSide});
    g.SetTransform(kPage);
    Path path(FillMode::kWinding);
    for (const Shape& s : shapes) {
      path.Reset();
      path.SetFillMode(FillMode::kWinding);
      PointF from = s.start;
      for (const auto& curve : s.c) {
        path.AddBezier(from, curve[0], curve[1], curve[2]);
        from = curve[2];
      }
      path.CloseFigure();
      g.FillPath(SolidBrush(s.fill), path);
      Pen pen(s.stroke, s.width);
      pen.SetLineJoin(LineJoin::kRound);
      g.DrawPath(pen, path);
    }
    benchmark::DoNotOptimize(surface->Data());
  }
}

void PlainCairo(benchmark::State& state) {
  const auto& shapes = Shapes();
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSide, kSide);
  cairo_matrix_t page;
  cairo_matrix_init(&page, kPage.M11(), kPage.M12(), kPage.M21(), kPage.M22(), kPage.Dx(), kPage.Dy());
  for (auto _ : state) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    for (const Shape& s : shapes) {
      cairo_set_matrix(cr, &page);
      cairo_move_to(cr, s.start.x, s.start.y);
      for (const auto& curve : s.c) {
        cairo_curve_to(cr, curve[0].x, curve[0].y, curve[1].x, curve[1].y, curve[2].x, curve[2].y);
      }
      cairo_close_path(cr);
      cairo_set_source_rgb(cr, ((s.fill >> 16) & 0xFF) / 255.0, ((s.fill >> 8) & 0xFF) / 255.0, (s.fill & 0xFF) / 255.0);
      cairo_fill_preserve(cr);
      cairo_set_source_rgb(cr, ((s.stroke >> 16) & 0xFF) / 255.0, ((s.stroke >> 8) & 0xFF) / 255.0,
                           (s.stroke & 0xFF) / 255.0);
      if (s.width > 0) {
        cairo_set_line_width(cr, s.width);
      } else {  // a one-pixel hairline, as the layer draws width 0
        cairo_identity_matrix(cr);
        cairo_set_line_width(cr, 1.0);
      }
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(surface));
  }
  cairo_surface_destroy(surface);
}

BENCHMARK(Layer)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(PlainCairo)->Unit(benchmark::kMillisecond)->MinTime(5.0);

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The fastest repetition of each: the machine's other load only ever adds time.
    for (const auto& r : runs) {
      if (r.run_type == Run::RT_Aggregate) continue;
      const std::string name = r.benchmark_name();
      const std::string key = name.substr(0, name.find('/'));
      const auto it = times.find(key);
      if (it == times.end() || r.GetAdjustedRealTime() < it->second) times[key] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto layer = reporter.times.find("Layer"), cairo = reporter.times.find("PlainCairo");
  if (layer != reporter.times.end() && cairo != reporter.times.end() && cairo->second > 0) {
    std::printf("drawing layer / plain Cairo = %.2f (%d paths filled and stroked, %dx%d)\n",
                layer->second / cairo->second, kPaths, kSide, kSide);
  }
  benchmark::Shutdown();
  return 0;
}
