/*
 * Tests the state and geometry behind page drawing: the transform from page to device, the save,
 * concat and restore steps, and the building of paths from operators. Most expected values are
 * worked out by hand, while one rotation test compares with the word boxes that pdftotext prints.
 * The state tests watch the Graphics transform and clip, the state's own nine-element matrix and
 * the vector of saved states, which have to stay in step. In that matrix the translation sits in
 * elements 6 and 7.
 */
#include "content/graphics_state.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "content/color_space.h"
#include "content/operation.h"
#include "content/page_state.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

using folio::platform::Graphics;
using folio::platform::Matrix;
using folio::platform::Path;
using folio::platform::PointF;
using folio::platform::RectF;
using folio::platform::Region;
using folio::platform::Surface;

namespace {

// Equals 8/9, so a page of 612 x 792 points measures 544 x 704 pixels, the literals used further
// down.
constexpr double kPixelsPerPoint = 20.0 / 22.5;

struct TestPage : C_PDF_PageState {
  C_PDF_ImageRecord* LoadXObject(int32_t, int32_t) override { return nullptr; }
};

// A record with the given opcode and numbers in slots 1, 2, ...
struct Op : C_PDF_OperationWithNumbers {
  // Values go in from room[0], so slot 1 is room[0]: {2, 0, 0, 2, 10, 20} leaves 20 in room[5].
  // The list must fit in room, as its length is not checked.
  Op(int32_t code, std::initializer_list<double> values) {
    opcode = code;
    int i = 0;
    for (double v : values) room[i++] = v;
  }
};

PointF Map(const Matrix& m, double x, double y) {
  double ox, oy;
  m.Apply(x, y, ox, oy);
  return {float(ox), float(oy)};
}

// Negative rotations equal their positive counterparts: -270 behaves as 90 and -90 as 270. An
// angle such as 45 is refused.
TEST(DeviceTransform, PlacesPagePointsForEachRotation) {
  // A 612 x 792 page with its box corner at (30, 40), zoom 1 and zoom 2.
  const double d = kPixelsPerPoint, w = 612 * d, h = 792 * d;
  struct Case {
    int32_t rotation;
    double zoom;
    double x, y;            // user space
    double deviceX, deviceY;  // expected, pixels
  };
  const std::vector<Case> cases = {
      {0, 1, 30, 40, 0, h},           // box corner: bottom left
      {0, 1, 30, 40 + 792, 0, 0},     // top left
      {0, 2, 30 + 100, 40, 2 * 100 * d, 2 * h},
      {90, 1, 30, 40, 0, 0},          // turned clockwise: the corner goes to the top left
      {90, 1, 30, 40 + 100, 100 * d, 0},
      {-270, 1, 30 + 100, 40, 0, 100 * d},
      {180, 1, 30, 40, w, 0},         // upside down: the corner goes to the top right
      {180, 1, 30 + 612, 40 + 792, 0, h},
      {270, 1, 30, 40, h, w},         // turned anticlockwise: the corner goes to the bottom right
      {-90, 1, 30, 40 + 792, 0, w},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "rotation " << c.rotation << " zoom " << c.zoom);
    const bool sideways = c.rotation % 180 != 0;
    Matrix m;
    // The page size goes in height first, as the rotated page shows it, so a page on its side
    // passes w as its height. It is also passed before zoom: the zoom 2 case hands over h and
    // expects the bottom edge at 2 * h.
    ASSERT_TRUE(DeviceTransform(c.rotation, c.zoom, d, sideways ? w : h, sideways ? h : w, 30, 40, m));
    PointF p = Map(m, c.x, c.y);
    EXPECT_NEAR(p.x, c.deviceX, 1e-3);
    EXPECT_NEAR(p.y, c.deviceY, 1e-3);
  }
  // Values unlike any real result, so that a write by the refused call would show.
  Matrix untouched(7, 0, 0, 7, 0, 0);
  EXPECT_FALSE(DeviceTransform(45, 1, d, h, w, 0, 0, untouched));
  EXPECT_EQ(untouched, Matrix(7, 0, 0, 7, 0, 0));
}

TEST(DeviceTransform, PageStateGivesRotationAndCorner) {
  TestPage page;
  page.rotation = 0;
  page.boxOriginX = 0;
  page.boxOriginY = 0;
  C_PDF_GraphicsState state(1.0, 792 * kPixelsPerPoint, 612 * kPixelsPerPoint, kPixelsPerPoint, &page);
  EXPECT_EQ(state.WorldTransform(), state.gdiMatrix);
  PointF top = Map(state.WorldTransform(), 0, 792), bottom = Map(state.WorldTransform(), 0, 0);
  EXPECT_NEAR(top.x, 0, 1e-4);
  EXPECT_NEAR(top.y, 0, 1e-4);
  EXPECT_NEAR(bottom.y, 704, 1e-3);
  EXPECT_EQ(state.matrix[2], 0.0f);
  EXPECT_EQ(state.matrix[8], 1.0f);
  ASSERT_NE(state.fillColorSpace, nullptr);
  EXPECT_EQ(state.fillColorSpace->colorSpace->kind, kColorSpaceGray);
  EXPECT_EQ(state.fillColor, 0xFF000000u);
  EXPECT_EQ(state.miterLimit, 10.0);
  EXPECT_EQ(state.fontSize, -1.0);
}

// The word a rotated page shows must land where a separate PDF reader places it.
TEST(DeviceTransform, AgreesWithTextPlacementOfAnotherReader) {
  if (!folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const double d = kPixelsPerPoint;
  for (int rotation : {0, 90, 180, 270}) {
    SCOPED_TRACE(rotation);
    folio::test::PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
    // The box is 612 x 792 with its corner at (30, 40), matching the arguments given to
    // DeviceTransform below. The text starts 100 points right of that corner and 600 above it.
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [30 40 642 832] /Rotate " + std::to_string(rotation) +
                    " /Resources << /Font << /F1 5 0 R >> >> /Contents 4 0 R >>",
                3);
    b.AddStream("", "BT /F1 24 Tf 130 640 Td (Hello) Tj ET", 4);
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 5);
    b.SetTrailer("/Root 1 0 R");
    const std::string path = folio::test::WriteTempFile("rotated" + std::to_string(rotation) + ".pdf", b.Build());
    int status = -1;
    const std::string html = folio::test::RunTool("pdftotext -bbox '" + path + "' -", status);
    ASSERT_EQ(status, 0);
    // <word xMin="…" yMin="…" xMax="…" yMax="…">Hello</word>
    const size_t word = html.find(">Hello<");
    ASSERT_NE(word, std::string::npos) << html;
    const size_t tag = html.rfind("<word", word);
    ASSERT_NE(tag, std::string::npos) << html;
    auto attribute = [&](const char* name) {
      const size_t at = html.find(std::string(name) + "=\"", tag);
      // A match counts only if it lies before ">Hello<", so an attribute of a later word is not
      // taken; a missing one gives -1. The added 2 skips the equals sign and opening quote, and
      // stod stops at the closing quote.
      return at < word ? std::stod(html.substr(at + std::strlen(name) + 2)) : -1.0;
    };
    const double xMin = attribute("xMin") * d, yMin = attribute("yMin") * d;
    const double xMax = attribute("xMax") * d, yMax = attribute("yMax") * d;

    const bool sideways = rotation % 180 != 0;
    Matrix t;
    ASSERT_TRUE(DeviceTransform(rotation, 1.0, d, (sideways ? 612 : 792) * d, (sideways ? 792 : 612) * d, 30, 40, t));
    // Two points inside the word's glyphs, near its start and near its end: both map into its box,
    // which also fixes the direction the word runs in.
    for (double along : {4.0, 48.0}) {
      // At 24 points "Hello" in Helvetica is about 54.7 points wide, so offsets 4 and 48 both fall
      // inside it. The 6 lifts the point off the baseline into the letters.
      PointF p = Map(t, 130 + along, 640 + 6);
      EXPECT_GE(p.x, xMin);
      EXPECT_LE(p.x, xMax);
      EXPECT_GE(p.y, yMin);
      EXPECT_LE(p.y, yMax);
    }
  }
}

TEST(GraphicsState, SaveConcatClipRestoreRoundTrip) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  Region page;
  page.Intersect(RectF{0, 0, 544, 704});
  g.SetClip(page);
  auto current = std::make_unique<C_PDF_GraphicsState>(1.0, 704, 544, kPixelsPerPoint, nullptr);
  g.SetTransform(current->WorldTransform());
  const Matrix transformBefore = g.GetTransform();
  const std::vector<folio::platform::Rect> clipBefore = g.GetClipScans();
  float matrixBefore[9];
  std::copy(current->matrix, current->matrix + 9, matrixBefore);

  std::vector<std::unique_ptr<C_PDF_GraphicsState>> saved;
  SaveGraphicsState(g, *current, saved);
  ASSERT_EQ(saved.size(), 1u);
  ConcatMatrix(g, *current, Op(kOpConcat, {2, 0, 0, 2, 10, 20}), false);
  // The product: cm first, then the old transform.
  PointF origin = Map(g.GetTransform(), 0, 0);
  // The matrix moves (0, 0) to (10, 20), and the page transform then gives about (8.89, 686.22).
  // Multiplied the other way round, the origin would land at (10, 1428).
  EXPECT_NEAR(origin.x, 10 * kPixelsPerPoint, 1e-3);
  EXPECT_NEAR(origin.y, 704 - 20 * kPixelsPerPoint, 1e-3);
  EXPECT_FLOAT_EQ(current->matrix[0], 2 * matrixBefore[0]);
  Path clip;
  clip.AddLine({0, 0}, {50, 0});
  clip.AddLine({50, 0}, {50, 50});
  clip.AddLine({50, 50}, {0, 50});
  clip.CloseFigure();
  g.IntersectClip(clip);
  // Shows that the clip really changed; otherwise finding it equal after the restore would prove
  // nothing.
  ASSERT_NE(g.GetClipScans(), clipBefore);
  current->lineWidth = 9;

  // Restore replaces the state that current owns, so a pointer or reference taken into the old
  // state must not be used afterwards.
  ASSERT_TRUE(RestoreGraphicsState(g, current, saved));
  EXPECT_TRUE(saved.empty());
  EXPECT_EQ(g.GetTransform(), transformBefore);
  EXPECT_EQ(g.GetClipScans(), clipBefore);
  EXPECT_TRUE(std::equal(current->matrix, current->matrix + 9, matrixBefore));
  EXPECT_EQ(current->lineWidth, 1.0);
  // A Q with nothing saved changes nothing.
  EXPECT_FALSE(RestoreGraphicsState(g, current, saved));
  EXPECT_EQ(g.GetTransform(), transformBefore);
}

TEST(GraphicsState, SavedCopiesKeepTheDefaultColourSpaceAlive) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  auto current = std::make_unique<C_PDF_GraphicsState>(1.0, 100, 100, 1.0, nullptr);
  std::vector<std::unique_ptr<C_PDF_GraphicsState>> saved;
  SaveGraphicsState(g, *current, saved);
  // The first state, owner of the entry both point at, is freed by Q here.
  ASSERT_TRUE(RestoreGraphicsState(g, current, saved));
  ASSERT_NE(current->strokeColorSpace, nullptr);
  // Reading through the pointer after the first state is gone is the point of the test: a saved
  // copy that merely borrowed the entry would be left dangling.
  EXPECT_EQ(current->strokeColorSpace->colorSpace->kind, kColorSpaceGray);
}

TEST(GraphicsState, DoublePrecisionConcatUsesTheStateMatrix) {
  auto surface = Surface::CreateGeometryOnly();
  Graphics g(*surface);
  C_PDF_GraphicsState state(1.0, 100, 100, 1.0, nullptr);
  state.SetMatrix(1, 0, 0, -1, 0, 100);
  g.SetTransform(state.WorldTransform());
  ConcatMatrix(g, state, Op(kOpConcat, {0.1, 0, 0, 0.1, 3, 4}), true);
  EXPECT_FLOAT_EQ(state.matrix[0], 0.1f);
  EXPECT_FLOAT_EQ(state.matrix[4], -0.1f);
  // The state matrix maps y to 100 - y, so the translation (3, 4) becomes (3, 96), and the y scale
  // of 0.1 turns negative.
  EXPECT_FLOAT_EQ(state.matrix[6], 3.0f);
  EXPECT_FLOAT_EQ(state.matrix[7], 96.0f);
  EXPECT_EQ(g.GetTransform(), Matrix(0.1f, 0, 0, -0.1f, 3, 96));
}

TEST(GraphicsState, MultiplyMatrix3IsRowMajorProductIntoTheSecond) {
  const double a[9] = {1, 2, 0, 3, 4, 0, 5, 6, 1};
  double b[9] = {0, 1, 0, 1, 0, 0, 7, 8, 1};
  // The result is a times b, not b times a: the first row is 1 * (0, 1, 0) + 2 * (1, 0, 0) = (2,
  // 1, 0), while the other order would give (3, 4, 0). Later rows still need the old first row of
  // b, so it must not be overwritten before they are computed.
  MultiplyMatrix3(a, b);
  const double expected[9] = {2, 1, 0, 4, 3, 0, 13, 13, 1};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(b[i], expected[i]) << i;
}

struct PathCase {
  const char* name;
  std::vector<std::pair<int32_t, std::vector<double>>> ops;
  std::vector<PointF> points;
  std::vector<uint8_t> types;
  PointF current;
};

// A move only sets the current point; the start point is stored when a segment follows, which is
// why move then close leaves the path empty. Closing returns the current point to the figure's
// start, so a line after it opens a new figure there with its own start point, (1, 1) in the last
// case.
TEST(PathBuilder, BuildsFiguresInUserSpace) {
  using folio::platform::kPathPointBezier;
  using folio::platform::kPathPointCloseSubpath;
  using folio::platform::kPathPointLine;
  using folio::platform::kPathPointStart;
  const uint8_t S = kPathPointStart, L = kPathPointLine, B = kPathPointBezier, C = kPathPointCloseSubpath;
  const std::vector<PathCase> cases = {
      {"move then close adds nothing", {{kOpMoveTo, {10, 10}}, {kOpClosePath, {}}}, {}, {}, {10, 10}},
      {"a chain of lines stores one point each",
       {{kOpMoveTo, {0, 0}}, {kOpLineTo, {5, 0}}, {kOpLineTo, {5, 5}}},
       {{0, 0}, {5, 0}, {5, 5}},
       {S, L, L},
       {5, 5}},
      {"re with a negative width runs the other way and stays at its corner",
       {{kOpRectangle, {10, 20, -4, 3}}},
       {{10, 20}, {6, 20}, {6, 23}, {10, 23}},
       {S, L, L, uint8_t(L | C)},
       {10, 20}},
      {"v takes the current point as first control, y the end as second",
       {{kOpMoveTo, {1, 1}}, {kOpCurveToV, {2, 2, 3, 3}}, {kOpCurveToY, {4, 4, 5, 5}}},
       {{1, 1}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {5, 5}},
       {S, B, B, B, B, B, B},
       {5, 5}},
      {"c uses all six numbers",
       {{kOpMoveTo, {0, 0}}, {kOpCurveTo, {1, 2, 3, 4, 5, 6}}},
       {{0, 0}, {1, 2}, {3, 4}, {5, 6}},
       {S, B, B, B},
       {5, 6}},
      {"after h a line starts where the figure began",
       {{kOpMoveTo, {1, 1}}, {kOpLineTo, {9, 1}}, {kOpClosePath, {}}, {kOpLineTo, {1, 9}}},
       {{1, 1}, {9, 1}, {1, 1}, {1, 9}},
       {S, uint8_t(L | C), S, L},
       {1, 9}},
  };
  for (const PathCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new builder, because the path and the current point carry over from one
    // Execute call to the next.
    C_PDF_PathBuilder builder;
    for (const auto& [code, numbers] : c.ops) {
      Op op(code, {});
      std::copy(numbers.begin(), numbers.end(), op.room);
      builder.Execute(op);
    }
    EXPECT_EQ(builder.path.Points(), c.points);
    EXPECT_EQ(builder.path.Types(), c.types);
    EXPECT_EQ(builder.currentX, c.current.x);
    EXPECT_EQ(builder.currentY, c.current.y);
  }
}

}  // namespace
