// Painting operators through the interpreter: rules, drawing, clipping, counters and shapes of
// pages made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/resource_cache.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

constexpr double kPixelsPerPoint = 20.0 / 22.5;

// One US Letter page showing `content`; `pageExtra` goes into the page dictionary, `resources`
// into its resources, and each of `streams` (a dictionary's entries and its data) is object 10, 11…
struct PaintFixture {
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;
  int32_t rotation = 0;

  explicit PaintFixture(const std::string& content, const std::string& pageExtra = "",
                        const std::string& resources = "",
                        const std::vector<std::pair<std::string, std::string>>& streams = {}) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << " + resources + " >> /Contents 4 0 R " + pageExtra + ">>", 3);
    b.AddStream("", content, 4);
    for (size_t i = 0; i < streams.size(); ++i) b.AddStream(streams[i].first, streams[i].second, int(10 + i));
    b.SetTrailer("/Root 1 0 R");
    const std::string path = WriteTempFile("painting.pdf", b.Build());
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
  }
  ~PaintFixture() {
    if (C_PDF_PageNode* node = Node()) node->FreeShapes();
    interpreter.reset();
    cache.reset();
    document.Close();
  }
  C_PDF_PageNode* Node() { return document.GetPage(1, false); }
  double Height() { return (Node()->rotation % 180 ? 612 : 792) * kPixelsPerPoint; }
  double Width() { return (Node()->rotation % 180 ? 792 : 612) * kPixelsPerPoint; }
  // The analysis rendering, on a surface without pixels unless one is given.
  C_PDF_PageNode& Analyse(folio::platform::Surface* surface = nullptr) {
    EXPECT_TRUE(interpreter->RenderPage(1, 1, surface, 64.0, 22.5, Height(), Width(), 1.0, 0, 0, 0, 0, 0, 0));
    return *Node();
  }
  // A rendering whose vectors become shapes, as a page picture's does. Pictures are rendered
  // after the page's text is collected, which marks the page analysed.
  C_PDF_PageNode& RenderShapes() {
    Node()->analysed = 1;
    interpreter->vectorsAsShapes = true;
    interpreter->RenderPage(1, 1, nullptr, 64.0, 22.5, Height(), Width(), 1.0, 0, 0, 1, 1, 1, 0);
    interpreter->vectorsAsShapes = false;
    return *Node();
  }
  C_PDF_PageNode& RecordShapes() {
    Analyse();
    return RenderShapes();
  }
};

// A page painted on pixels, each probe's colour as expected: a user point, the colour, opaque,
// each channel within 24. The page is analysed first, as a conversion does before its pictures.
struct ColourProbe {
  double x, y;
  uint32_t argb;
};
struct ColourCase {
  const char* name;
  const char* content;
  std::vector<ColourProbe> probes;
};

bool NearColour(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 24) return false;
  return true;
}

void ExpectColours(const std::vector<ColourCase>& cases, const std::string& resources,
                   const std::vector<std::pair<std::string, std::string>>& streams) {
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content, "", resources, streams);
    f.Analyse();
    auto surface = folio::platform::Surface::CreateImage(544, 704);
    f.Analyse(surface.get());
    for (const ColourProbe& p : c.probes) {
      const int x = int(p.x * 8 / 9), y = int((792 - p.y) * 8 / 9);
      EXPECT_PRED2(NearColour, surface->Pixel(x, y), p.argb) << p.x << "," << p.y;
    }
  }
}

using Rules = std::vector<std::vector<double>>;
Rules Read(const C_PDF_RuleRecord* rules, int32_t count) {
  Rules out;
  for (int32_t i = 0; i < count; ++i) out.push_back({rules[i].start, rules[i].end, rules[i].position});
  return out;
}

void ExpectNear(const Rules& actual, const Rules& expected, const char* what) {
  ASSERT_EQ(actual.size(), expected.size()) << what;
  for (size_t i = 0; i < actual.size(); ++i)
    for (size_t k = 0; k < 3; ++k) EXPECT_NEAR(actual[i][k], expected[i][k], 0.01) << what << " record " << i;
}

struct RuleCase {
  const char* name;
  std::string content;
  std::string pageExtra;
  Rules longH, shortH, longV, shortV;
};

TEST(Painting, FindsTheRulesOfPagesMadeHere) {
  // A 3 x 3 table of cells stroked one by one: neighbours share an edge, and each line of the grid
  // comes out as one rule (the 300-wide rows become long rules, the 150-high columns stay short).
  std::string table;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      table += std::to_string(100 + 100 * col) + " " + std::to_string(600 + 50 * row) + " 100 50 re S\n";
  const std::vector<RuleCase> cases = {
      {"a ruled table", table, "",
       {{100, 400, 192}, {100, 400, 142}, {100, 400, 92}, {100, 400, 42}},
       {{100, 400, 192}, {100, 400, 142}, {100, 400, 92}, {100, 400, 42}},
       {},
       {{42, 192, 200}, {42, 192, 100}, {42, 192, 300}, {42, 192, 400}}},
      // The short records keep growing with the long ones while pieces join them.
      {"a white box painted over a rule erases what it covers", "50 600 m 500 600 l S 1 g 150 590 100 30 re f", "",
       {{50, 150, 192}, {250, 500, 192}}, {}, {}, {{172, 202, 250}, {172, 202, 150}}},
      {"a rule painted after the box stays", "1 g 150 590 100 30 re f 0 g 140 600 m 260 600 l S", "",
       {}, {{140, 260, 192}}, {}, {{172, 202, 250}, {172, 202, 150}}},
      {"a dashed line is one rule", "[4 2] 0 d 50 400 m 450 400 l S", "", {{50, 450, 392}}, {}, {}, {}},
      {"a rectangle of four separate lines",
       "100 100 m 400 100 l S 400 100 m 400 400 l S 400 400 m 100 400 l S 100 400 m 100 100 l S", "",
       {{100, 400, 692}, {100, 400, 392}}, {}, {{392, 692, 400}, {392, 692, 100}}, {}},
      // On a page turned by 90 degrees a line across the paper runs down the displayed page.
      {"a rotated page", "100 300 m 400 300 l S", "/Rotate 90", {}, {}, {{100, 400, 300}}, {}},
      {"a cm that scales the path", "2 0 0 2 0 0 cm 50 200 m 200 200 l S", "", {{100, 400, 392}}, {}, {}, {}},
      {"n paints nothing and finds nothing", "50 400 m 450 400 l n", "", {}, {}, {}, {}},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content, c.pageExtra);
    C_PDF_PageNode& page = f.Analyse();
    ExpectNear(Read(page.longHorizontal, page.longHorizontalCount), c.longH, "long horizontal");
    ExpectNear(Read(page.shortHorizontal, page.shortHorizontalCount), c.shortH, "short horizontal");
    ExpectNear(Read(page.longVertical, page.longVerticalCount), c.longV, "long vertical");
    ExpectNear(Read(page.shortVertical, page.shortVerticalCount), c.shortV, "short vertical");
  }
}

TEST(Painting, RulesAreFoundOnlyWhileThePageIsAnalysed) {
  PaintFixture f("50 400 m 450 400 l S");
  C_PDF_PageNode& page = f.Analyse();
  ASSERT_EQ(page.longHorizontalCount, 1);
  page.longHorizontalCount = 0;
  page.analysed = 1;  // as the page's text collection leaves it
  f.Analyse();
  EXPECT_EQ(page.longHorizontalCount, 0);
}

TEST(Painting, DrawsClipsAndEndsPaths) {
  struct Probe {
    int x, y;        // device pixel
    uint32_t argb;   // expected, opaque
  };
  struct Case {
    const char* name;
    const char* content;
    std::vector<Probe> probes;
  };
  // Device pixels of user point (x, y): (x * 8 / 9, (792 - y) * 8 / 9).
  const uint32_t black = 0xFF000000u, white = 0xFFFFFFFFu, red = 0xFFFF0000u;
  const std::vector<Case> cases = {
      {"a fill", "0 0 1 rg 90 90 180 180 re f", {{160, 544, 0xFF0000FFu}, {40, 544, white}}},
      // The clip narrows after the n; the fill that follows is cut to it.
      {"a clip by re W n", "90 90 90 90 re W n 0 0 612 792 re f", {{120, 584, black}, {300, 584, white}}},
      {"W* clips by the even-odd rule",
       "0 0 m 450 0 l 450 450 l 0 450 l h 90 90 m 360 90 l 360 360 l 90 360 l h W* n 0 0 612 792 re f",
       {{20, 684, black}, {200, 504, white}}},
      // B fills and strokes one path; the clip comes after both and only once.
      {"B with a pending clip", "1 0 0 RG 10 w 90 90 180 180 re W B 0 0 612 792 re f",
       {{160, 544, black}, {77, 544, red}, {400, 300, white}}},
      {"s closes the figure it strokes", "1 0 0 RG 8 w 90 90 m 270 90 l 270 270 l s",
       {{140, 624, red}, {160, 544, red}}},
      {"a path ends with its painting", "90 90 m 270 90 l 270 270 l 90 270 l f 1 0 0 RG 8 w 300 300 m 400 300 l S",
       {{160, 544, black}, {300, 436, red}, {76, 544, white}}},
      {"q and Q restore the clip", "q 90 90 90 90 re W n Q 0 0 612 792 re f", {{300, 300, black}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content);
    auto surface = folio::platform::Surface::CreateImage(544, 704);
    f.Analyse(surface.get());
    for (const Probe& p : c.probes)
      EXPECT_EQ(surface->Pixel(p.x, p.y), p.argb) << p.x << "," << p.y;
  }
}

// The shading operator paints axial and radial shadings over the clip and the shading's box; a
// transparency group is painted at the alpha in force where it is drawn, whatever alpha its
// content sets, while a form that is no group takes the alphas its content sets.
TEST(Painting, PaintsShadingsAndTransparencyGroups) {
  const std::string redToBlue = "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >>";
  const std::string resources =
      "/Shading << "
      "/Across << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] " + redToBlue + " >> "
      "/Middle << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [200 0 400 0] " + redToBlue + " >> "
      "/Ring << /ShadingType 3 /ColorSpace /DeviceRGB /Coords [306 396 0 306 396 100] " + redToBlue + " >> "
      "/Boxed << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 612 0] /Extend [true true] /BBox [0 0 100 100] " +
      redToBlue + " >> "
      "/Mesh << /ShadingType 4 /ColorSpace /DeviceRGB >> >> "
      "/ExtGState << /Clear << /ca 0 >> /Half << /ca 0.5 >> >> "
      "/XObject << /Group 10 0 R /Plain 11 0 R >>";
  // Each form fills the page black at full opacity.
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /ExtGState << /Opaque << /ca 1 >> >> >> ";
  const std::vector<std::pair<std::string, std::string>> forms = {
      {form + "/Group << /S /Transparency >>", "/Opaque gs 0 g 0 0 612 792 re f"},
      {form, "/Opaque gs 0 g 0 0 612 792 re f"}};
  const uint32_t white = 0xFFFFFFFFu, red = 0xFFFF0000u, blue = 0xFF0000FFu, mid = 0xFF800080u;
  const std::vector<ColourCase> cases = {
      {"an axial shading over the page", "/Across sh", {{2, 400, red}, {306, 400, mid}, {610, 400, blue}}},
      {"not extended, only between its ends", "/Middle sh", {{150, 400, white}, {300, 400, mid}, {450, 400, white}}},
      {"a radial one inside its circle", "/Ring sh", {{306, 397, red}, {356, 396, mid}, {306, 550, white}}},
      {"cut by the clip", "0 0 100 792 re W n /Across sh", {{50, 400, 0xFFDF0020u}, {300, 400, white}}},
      {"cut by its box", "/Boxed sh", {{50, 50, 0xFFDF0020u}, {50, 300, white}, {300, 50, white}}},
      {"a mesh paints nothing", "/Mesh sh", {{306, 396, white}}},
      {"at half opacity", "/Half gs /Across sh", {{2, 400, 0xFFFF8080u}}},
      {"a group drawn clear", "/Clear gs /Group Do", {{306, 396, white}}},
      {"a group drawn at half", "/Half gs /Group Do", {{306, 396, 0xFF808080u}}},
      {"a plain form takes its own alpha", "/Clear gs /Plain Do", {{306, 396, 0xFF000000u}}},
  };
  ExpectColours(cases, resources, forms);
}

// What is painted under a soft mask shows through the mask's group: by its luminosity over the
// backdrop (black unless BC names another), or by its alpha. A mask made of a grey image, as a
// layout program exports a picture's mask, lets a black box show only where the image is light.
TEST(Painting, PaintsThroughSoftMasks) {
  const std::string form = "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Group << /S /Transparency >> ";
  const std::vector<std::pair<std::string, std::string>> groups = {
      {form, "1 g 0 0 306 792 re f"},                                          // 10: light on the left
      {form + "/Resources << /ExtGState << /Half << /ca 0.5 >> >> >>", "/Half gs 0 g 0 0 306 792 re f"},  // 11
      {form + "/Resources << /XObject << /Im 13 0 R >> >>", "q 612 0 0 792 0 0 cm /Im Do Q"},  // 12
      {"/Type /XObject /Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
       std::string("\xFF\x00", 2)},                                            // 13: white, black
      {form, ""}};                                                             // 14: paints nothing
  const std::string resources =
      "/ExtGState << /Light << /SMask << /S /Luminosity /G 10 0 R >> >> "
      "/Alpha << /SMask << /S /Alpha /G 11 0 R >> >> "
      "/Picture << /SMask << /S /Luminosity /G 12 0 R >> >> "
      "/WhiteBackdrop << /SMask << /S /Luminosity /G 14 0 R /BC [1] >> >> "
      "/Unmasked << /SMask /None >> >>";
  const uint32_t white = 0xFFFFFFFFu, red = 0xFFFF0000u, black = 0xFF000000u;
  const std::vector<ColourCase> cases = {
      {"by luminosity", "/Light gs 1 0 0 rg 0 0 612 792 re f", {{100, 400, red}, {500, 400, white}}},
      {"by alpha", "/Alpha gs 1 0 0 rg 0 0 612 792 re f", {{100, 400, 0xFFFF8080u}, {500, 400, white}}},
      {"by an image's luminosity", "/Picture gs 0 g 0 0 612 792 re f", {{100, 400, black}, {500, 400, white}}},
      {"over a white backdrop", "/WhiteBackdrop gs 0 g 0 0 612 792 re f", {{500, 400, black}}},
      {"until SMask /None", "/Light gs /Unmasked gs 0 g 0 0 612 792 re f", {{500, 400, black}}},
      {"restored by Q", "q /Light gs Q 0 g 0 0 612 792 re f", {{500, 400, black}}},
  };
  ExpectColours(cases, resources, groups);
}

TEST(Painting, CountsVectorsAndFlagsClipsThatAreNotRectangles) {
  struct Case {
    const char* name;
    const char* content;
    int32_t vectors;
    uint8_t flag;
  };
  const std::vector<Case> cases = {
      {"a stroke counts its points", "0 0 m 10 0 l 20 5 l S", 3, 0},
      // A figure that starts where the last one ended continues it.
      {"a repeated start point is dropped", "0 0 m 10 0 l 10 0 m 20 0 l S", 3, 0},
      {"a fill counts its flattened points", "0 0 100 100 re f", 4, 0},
      {"n counts nothing", "0 0 100 100 re n", 0, 0},
      {"a fill under a turned clip", "q 0.7 0.7 -0.7 0.7 300 300 cm 0 0 100 100 re W n 0 0 50 50 re f Q", 4, 1},
      {"a fill under a rectangle clip", "100 100 200 200 re W n 0 0 50 50 re f", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content);
    C_PDF_PageNode& page = f.Analyse();
    EXPECT_EQ(page.vectorCounter, c.vectors);
    EXPECT_EQ(page.vectorFlag, c.flag);
  }
}

// The shape list read in painting order: lines as {0, x1, y1, x2, y2, width}, polygons as {1, n,
// x, y, x, y ...} (twips, EMU).
std::vector<std::vector<int64_t>> ShapesOf(const C_PDF_PageState& page) {
  std::vector<std::vector<int64_t>> out;
  for (const C_PDF_ShapeSegment* s = page.shapeTail; s; s = s->previous) {
    if (s->kind == 0) out.push_back({0, s->x1, s->y1, s->x2, s->y2, s->width});
    if (s->kind == 1) out.push_back({1, s->colour});
    if (s->kind >= 2) {
      out.back().push_back(s->x1);
      out.back().push_back(s->y1);
    }
  }
  return out;
}

// Coordinates are truncated from float arithmetic: a point that lands a hair below a whole twip
// gives the twip below. Kinds, counts and widths must match exactly.
void ExpectShapes(const std::vector<std::vector<int64_t>>& actual, const std::vector<std::vector<int64_t>>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (size_t i = 0; i < actual.size(); ++i) {
    ASSERT_EQ(actual[i].size(), expected[i].size()) << "shape " << i;
    const bool line = actual[i][0] == 0;
    for (size_t k = 0; k < actual[i].size(); ++k) {
      const bool coordinate = line ? (k >= 1 && k <= 4) : k >= 2;
      EXPECT_NEAR(actual[i][k], expected[i][k], coordinate ? 1 : 0) << "shape " << i << " value " << k;
    }
  }
}

TEST(Painting, RecordsShapesInTwips) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<std::vector<int64_t>> shapes;
  };
  const std::vector<Case> cases = {
      {"a line", "10 782 m 110 782 l S", {{0, 200, 200, 2200, 200, 12700}}},
      {"a line cut by the clip", "50 700 30 100 re W n 10 782 m 110 782 l S", {{0, 1000, 200, 1600, 200, 12700}}},
      // The width is measured on the page: 2 units of a cm scaled by 2 are 4 points.
      {"a line width through the matrix", "2 0 0 2 0 0 cm 2 w 5 391 m 55 391 l S", {{0, 200, 200, 2200, 200, 50800}}},
      {"a thin bar is one point thick", "10 700 300 0.5 re f",
       {{1, 4, 200, 1850, 6200, 1850, 6200, 1830, 200, 1830}}},
      {"a fill inside the clip", "10 700 100 50 re f", {{1, 4, 200, 1840, 2200, 1840, 2200, 840, 200, 840}}},
      // A fill over the whole clip is the clip.
      {"a background under a clip", "100 592 100 100 re W n 0 0 612 792 re f",
       {{1, 4, 2000, 4000, 4000, 4000, 4000, 2000, 2000, 2000}}},
      // A figure outside the clip shows nothing, and the figures after it still show.
      {"figures after one outside the clip", "300 0 312 792 re W n 10 100 50 50 re 400 700 100 50 re f",
       {{1, 4, 8000, 1840, 10000, 1840, 10000, 840, 8000, 840}}},
      // A ring: the inner figure starts inside the outer one and joins it as a hole.
      {"a ring", "10 600 100 100 re 30 620 20 20 re f",
       {{1, 8, 200, 3840, 2200, 3840, 2200, 1840, 200, 1840, 600, 3440, 1000, 3440, 1000, 3040, 600, 3040}}},
      // Two holes: the outline goes round each from the nearest corner of the outer figure.
      {"two holes joined by bridges", "10 600 100 100 re 30 620 20 20 re 70 620 20 20 re f",
       {{1, 16, 200, 3840, 600, 3440, 1000, 3440, 1000, 3040, 600, 3040, 600, 3440, 200, 3840,
         2200, 3840, 1800, 3440, 1800, 3040, 1400, 3040, 1400, 3440, 1800, 3440, 2200, 3840, 2200, 1840, 200, 1840}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content);
    ExpectShapes(ShapesOf(f.RecordShapes()), c.shapes);
  }
}

TEST(Painting, CutsFillsAtTheClip) {
  // Where the cut polygon starts is free; its corners are those of the visible part.
  PaintFixture f("0 0 100 792 re W n 50 700 100 50 re f");
  auto shapes = ShapesOf(f.RecordShapes());
  ASSERT_EQ(shapes.size(), 1u);
  std::vector<std::pair<int64_t, int64_t>> corners;
  // Rounded to whole points against the truncation of float arithmetic.
  for (size_t i = 2; i + 1 < shapes[0].size(); i += 2)
    corners.push_back({(shapes[0][i] + 10) / 20, (shapes[0][i + 1] + 10) / 20});
  std::sort(corners.begin(), corners.end());
  corners.erase(std::unique(corners.begin(), corners.end()), corners.end());
  const std::vector<std::pair<int64_t, int64_t>> expected = {{50, 42}, {50, 92}, {100, 42}, {100, 92}};
  EXPECT_EQ(corners, expected);
}

TEST(Painting, FlattensCurvesToThePageWhateverTheScale) {
  // A circle of radius 1 unit at 100 points a unit. Its outline stays within the flatness of the
  // page: 0.3 points for a stroke, 1.0 for a fill (flattened first for its opaque-area test). A
  // flatness taken in user units would leave a polygon of a few corners.
  struct Case {
    const char* paint;
    double flatness;
  };
  for (const Case& c : {Case{"S", 0.3}, Case{"f", 1.0}}) {
    SCOPED_TRACE(c.paint);
    const double k = 0.5523;
    char circle[512];
    std::snprintf(circle, sizeof circle,
                  "100 0 0 100 300 400 cm 0.01 w 1 0 m 1 %g %g 1 0 1 c -%g 1 -1 %g -1 0 c -1 -%g -%g -1 0 -1 c "
                  "%g -1 1 -%g 1 0 c %s",
                  k, k, k, k, k, k, k, k, c.paint);
    PaintFixture f(circle);
    const auto shapes = ShapesOf(f.RecordShapes());
    // The outline's corners, in points.
    std::vector<std::pair<double, double>> corners;
    for (const auto& s : shapes) {
      if (s[0] == 0) corners.push_back({s[1] / 20.0, s[2] / 20.0});
      for (size_t i = 2; s[0] == 1 && i + 1 < s.size(); i += 2) corners.push_back({s[i] / 20.0, s[i + 1] / 20.0});
    }
    ASSERT_GT(corners.size(), 16u);
    for (size_t i = 0; i < corners.size(); ++i) {
      const auto [x0, y0] = corners[i];
      const auto [x1, y1] = corners[(i + 1) % corners.size()];
      // Corners on the circle (centre 300, 392 on the page), chords' middles within the flatness.
      EXPECT_NEAR(std::hypot(x0 - 300, y0 - 392), 100, 0.15) << i;
      EXPECT_GT(std::hypot((x0 + x1) / 2 - 300, (y0 + y1) / 2 - 392), 100 - c.flatness - 0.15) << i;
    }
  }
}

TEST(Painting, FindsOpaqueAreas) {
  struct Case {
    const char* name;
    const char* content;
    std::vector<std::vector<int32_t>> areas;  // x1 y1 x2 y2 operation, newest first
  };
  const std::vector<Case> cases = {
      {"a square", "1 g 100 100 100 100 re f", {{100, 592, 200, 692, 3}}},
      // 57 of the 81 samples fall inside a diamond: too few.
      {"a diamond", "1 g 300 300 m 350 350 l 300 400 l 250 350 l h f", {}},
      {"too small", "1 g 100 100 5 5 re f", {}},
      {"a stroke is no area", "100 100 100 100 re S", {}},
      {"two squares, newest first", "100 100 100 100 re f 300 100 50 50 re f",
       {{300, 642, 350, 692, 4}, {100, 592, 200, 692, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PaintFixture f(c.content);
    C_PDF_PageNode& page = f.Analyse();
    std::vector<std::vector<int32_t>> areas;
    for (const C_PDF_ShapeSegment* a = page.opaqueHead; a; a = a->next)
      areas.push_back({a->x1, a->y1, a->x2, a->y2, a->operation});
    EXPECT_EQ(areas, c.areas);
    // A picture's rendering of the page adds none.
    f.RenderShapes();
    size_t again = 0;
    for (const C_PDF_ShapeSegment* a = page.opaqueHead; a; a = a->next) ++again;
    EXPECT_EQ(again, c.areas.size());
  }
}

}  // namespace
