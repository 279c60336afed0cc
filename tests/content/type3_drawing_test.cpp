// Type 3 text in page pictures: whole strings drawn, glyphs that only fill drawn from coverages kept
// per device matrix and quarter-pixel position, and the budgets on those coverages and on the
// rasterising work of glyph procedures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "content/font.h"
#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/resources.h"
#include "fixtures/pdf_builder.h"
#include "platform/graphics/graphics.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::platform::Graphics;
using folio::platform::Matrix;
using folio::platform::Surface;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// Glyph procedures of the font /T (codes A to F), 1000 units to the em, advance one em each.
const std::vector<std::string> kProcedures = {
    // A: a plain fill.
    "1000 0 0 0 800 800 d1 100 0 m 700 0 l 700 700 l 100 700 l h f",
    // B: a clip of its own between q and Q.
    "1000 0 0 0 800 800 d1 q 100 0 400 700 re W n 100 0 m 700 0 l 400 700 l h f Q",
    // C: a cm of its own; f* after it.
    "1000 0 d0 q 0.5 0 0 0.5 0 0 cm 200 0 1200 1400 re 500 300 400 400 re f* Q",
    // D: coloured: it runs at every showing.
    "1000 0 d0 0 0 1 rg 100 100 600 600 re f",
    // E: a stroke: it runs at every showing.
    "1000 0 d0 150 w 100 100 m 700 700 l S",
    // F: a path left pending: it runs at every showing.
    "1000 0 d0 100 100 600 600 re f 0 0 m 500 500 l",
};

// A one-page document (200 x 200 points) showing `content` with the Type 3 font /T.
struct Type3Page {
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;

  explicit Type3Page(const std::string& content, const std::vector<std::string>& procedures = kProcedures) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 200 200] >>", 2);
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /T 5 0 R >> >> /Contents 4 0 R >>", 3);
    b.AddStream("", content, 4);
    std::string names, procs, widths;
    for (size_t i = 0; i < procedures.size(); ++i) {
      names += " /g" + std::to_string(i);
      procs += " /g" + std::to_string(i) + " " + std::to_string(10 + i) + " 0 R";
      widths += " 1000";
      b.AddStream("", procedures[i], int(10 + i));
    }
    b.AddObject("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs <<" + procs + " >> /Encoding << /Differences [65" + names + "] >> /FirstChar 65 "
                "/LastChar " + std::to_string(64 + procedures.size()) + " /Widths [" + widths + "] >>",
                5);
    b.SetTrailer("/Root 1 0 R");
    EXPECT_TRUE(document.Open(WriteTempFile("type3.pdf", b.Build()).c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
  }
  ~Type3Page() {
    interpreter.reset();
    cache.reset();
    document.Close();
  }
  C_PDF_Font* Font() {
    C_PDF_PageNode* node = document.GetPageWithResources(1, false);
    return node && node->resources
               ? static_cast<C_PDF_Font*>(node->resources->Lookup("T", 0, 1, 0, C_PDF_ResourceEntry::kFont))
               : nullptr;
  }
  const C_PDF_Type3Glyph& Glyph(char code) { return *Font()->type3Glyphs->Find(uint8_t(code)); }
  // The analysis, then the page's picture at 72 dpi: one pixel a point, y down from the top.
  std::unique_ptr<Surface> Draw(int64_t coverageBytes = C_PDF_PageInterpreter::kMaxGlyphCoverageBytes) {
    EXPECT_TRUE(interpreter->RenderPage(1, 1, nullptr, 72, 20, 200, 200, 1.0, 0, 0, 0, 0, 0, 0));
    interpreter->SetGlyphCoverageBudget(coverageBytes);
    auto surface = Surface::CreateImage(200, 200);
    EXPECT_TRUE(interpreter->RenderPage(1, 1, surface.get(), 72, 20, 200, 200, 1.0, 0, 0, 0, 0, 0, 0));
    return surface;
  }
};

// Pixels of the box (device pixels, right and bottom edges excluded) that are not white, and those
// of them that are mostly red.
struct Ink {
  int any = 0, red = 0;
};
Ink InkIn(Surface& s, int x0, int y0, int x1, int y1) {
  Ink ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const uint32_t p = s.Pixel(x, y);
      ink.any += (p & 0xFFFFFFu) != 0xFFFFFFu;
      ink.red += (p >> 16 & 0xFF) > 0xC0 && (p >> 8 & 0xFF) < 0x40 && (p & 0xFF) < 0x40;
    }
  return ink;
}

// An interpreter drawing on its own white image with no page: glyphs are shown by hand.
struct GlyphCanvas {
  C_PDF_OperationCache operations;
  C_PDF_PageInterpreter interpreter;
  std::unique_ptr<Surface> surface = Surface::CreateImage(300, 200);
  explicit GlyphCanvas(C_PDF_Document* document) : operations(document), interpreter(&operations, document, nullptr, 0) {
    surface->PatBltWhiteness(0, 0, 300, 200);
    interpreter.graphics = std::make_unique<Graphics>(*surface);
    interpreter.graphics->SetSmoothingMode(folio::platform::SmoothingMode::kHighQuality);
    interpreter.currentState = std::make_unique<C_PDF_GraphicsState>(1.0, 200, 300, 1.0, nullptr);
    interpreter.countVectorShapes = 0;  // as in a page picture's rendering
  }
  // Shows the glyph with its origin at (x, y) device pixels, `size` pixels to the em.
  void Show(Type3Page& page, char code, float x, float y, float size, uint32_t colour = 0xFF000000u) {
    interpreter.currentState->fillColor = colour;
    interpreter.graphics->SetTransform(Matrix(size, 0, 0, -size, x, y));
    interpreter.ShowType3Glyph(page.Glyph(code), page.Font()->type3Glyphs->fontMatrix);
  }
};

}  // namespace

// Every glyph of a Type 3 string is drawn in the page's picture, whatever the procedures before it
// did with q, Q, cm and clips, at two sizes and in the colour of each showing; drawn from kept
// coverages (where they only fill) the picture is the one their procedures draw.
TEST(Type3Drawing, StringsAreDrawnWhole) {
  Type3Page page("BT /T 20 Tf 10 150 Td (ABCDEFA) Tj ET BT /T 40 Tf 10 60 Td (ACB) Tj ET "
                 "1 0 0 rg BT /T 20 Tf 10 100 Td (ABC) Tj ET");
  ASSERT_NE(page.Font(), nullptr);
  auto kept = page.Draw();
  // A, B and C at each size; D, E and F run.
  EXPECT_EQ(page.interpreter->GlyphCoverageCount(), 6);
  Type3Page direct("BT /T 20 Tf 10 150 Td (ABCDEFA) Tj ET BT /T 40 Tf 10 60 Td (ACB) Tj ET "
                   "1 0 0 rg BT /T 20 Tf 10 100 Td (ABC) Tj ET");
  auto drawn = direct.Draw(0);
  EXPECT_EQ(direct.interpreter->GlyphCoverageCount(), 0);

  const struct {
    const char* what;
    int x, baseline, size;
    bool red;
  } glyphs[] = {
      {"A", 10, 50, 20, false},  {"B", 30, 50, 20, false},  {"C", 50, 50, 20, false},  {"D", 70, 50, 20, false},
      {"E", 90, 50, 20, false},  {"F", 110, 50, 20, false}, {"A again", 130, 50, 20, false},
      {"A at 40", 10, 140, 40, false}, {"C at 40", 50, 140, 40, false}, {"B at 40", 90, 140, 40, false},
      {"red A", 10, 100, 20, true}, {"red B", 30, 100, 20, true},   {"red C", 50, 100, 20, true},
  };
  for (Surface* s : {kept.get(), drawn.get()}) {
    for (const auto& g : glyphs) {
      SCOPED_TRACE(std::string(g.what) + (s == kept.get() ? " kept" : " run"));
      const Ink ink = InkIn(*s, g.x, g.baseline - g.size, g.x + g.size, g.baseline);
      EXPECT_GT(ink.any, g.size * g.size / 16);
      if (g.red) {
        EXPECT_GT(ink.red, g.size * g.size / 16);
      }
    }
  }
  int differing = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x) {
      const uint32_t a = kept->Pixel(x, y), b = drawn->Pixel(x, y);
      for (int shift : {0, 8, 16}) differing += std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 1;
    }
  EXPECT_EQ(differing, 0);
}

// What a procedure is classed as, at parse time: fills only or not, and the bounds of its points.
TEST(Type3Drawing, ProceduresThatOnlyFill) {
  const struct {
    const char* procedure;
    bool fillsOnly;
    std::vector<double> bounds;  // empty: no path
  } cases[] = {
      {"1000 0 d0 0 0 m 10 0 l 10 20 l h f", true, {0, 0, 10, 20}},
      {"q 2 0 0 2 5 5 cm 0 0 10 10 re f Q 1 1 m 2 2 l 3 3 4 4 5 -1 c F", true, {1, -1, 25, 25}},
      {"0 0 10 10 re W n 0 0 20 20 re W* f", true, {0, 0, 20, 20}},
      {"0 0 m 1 1 l 2 2 1 0 v f 5 w 1 J 1 j 4 M [1] 0 d /Tag BMC EMC", true, {0, 0, 2, 2}},
      {"1000 0 0 0 800 800 d1", true, {}},
      {"1 0 0 rg 0 0 1 1 re f", false, {}},
      {"0 0 1 1 re S", false, {}},
      {"0 0 1 1 re B", false, {}},
      {"0 0 m 1 1 l", false, {}},          // left pending
      {"1 1 l f", false, {}},              // no m: it would go on from the caller's point
      {"W n 0 0 1 1 re f", false, {}},     // a clip with no path
      {"/G 1 Tf", false, {}},
      {"/Im Do", false, {}},
      {"0 0 1 1 re f /S sh", false, {}},
      {"0 0 1 1 re f /GS gs", false, {}},
  };
  std::vector<std::string> procedures;
  for (const auto& c : cases) procedures.push_back(c.procedure);
  Type3Page page("", procedures);
  ASSERT_NE(page.Font(), nullptr);
  for (size_t i = 0; i < procedures.size(); ++i) {
    const auto& c = cases[i];
    SCOPED_TRACE(c.procedure);
    const C_PDF_ParsedGlyphProcedure& p = *page.Glyph(char('A' + i)).procedure;
    EXPECT_EQ(p.fillsOnly, c.fillsOnly);
    if (!c.fillsOnly) continue;  // its bounds are of no use
    if (c.bounds.empty()) {
      EXPECT_GT(p.bounds[0], p.bounds[2]);
    } else {
      EXPECT_EQ(std::vector<double>(p.bounds, p.bounds + 4), c.bounds);
    }
  }
  EXPECT_EQ(page.Glyph('A').procedure->operationCount, 6);
}

// Coverages are kept per procedure, device matrix and quarter-pixel position, and painted in the
// colour of each showing; glyphs that do not only fill, or are shown in a translucent colour, run
// their procedures. Every showing counts the procedure's records as run.
TEST(Type3Drawing, CoveragesAreKeptPerMatrixAndQuarterPixel) {
  Type3Page page("");
  ASSERT_NE(page.Font(), nullptr);
  GlyphCanvas canvas(&page.document);
  C_PDF_PageInterpreter& in = canvas.interpreter;
  const struct {
    const char* what;
    char code;
    float x, y, size;
    uint32_t colour;
    int32_t kept;  // coverages after the showing
  } showings[] = {
      {"first", 'A', 10.0f, 50, 20, 0xFF000000u, 1},
      {"moved by whole pixels", 'A', 40.0f, 60, 20, 0xFF000000u, 1},
      {"an eighth of a pixel off", 'A', 70.1f, 50, 20, 0xFF000000u, 1},
      {"a quarter pixel off", 'A', 100.25f, 50, 20, 0xFF000000u, 2},
      {"half a pixel lower", 'A', 130.0f, 50.5f, 20, 0xFF000000u, 3},
      {"larger", 'A', 160.0f, 50, 30, 0xFF000000u, 4},
      {"another glyph", 'B', 200.0f, 50, 20, 0xFF000000u, 5},
      {"in red", 'A', 10.0f, 120, 20, 0xFFFF0000u, 5},
      {"coloured procedure", 'D', 40.0f, 120, 20, 0xFF000000u, 5},
      {"translucent", 'A', 70.0f, 120, 20, 0x80FF0000u, 5},
  };
  const int32_t records = page.Glyph('A').procedure->operationCount;
  for (const auto& s : showings) {
    SCOPED_TRACE(s.what);
    const int64_t work = in.glyphWork;
    const int32_t index = in.operationIndex;
    canvas.Show(page, s.code, s.x, s.y, s.size, s.colour);
    EXPECT_EQ(in.GlyphCoverageCount(), s.kept);
    if (s.code == 'A') {
      EXPECT_EQ(in.glyphWork - work, records);
      EXPECT_EQ(in.operationIndex - index, records);
    }
    EXPECT_GT(InkIn(*canvas.surface, int(s.x), int(s.y - s.size), int(s.x + s.size), int(s.y)).any, 20);
  }
  EXPECT_GT(InkIn(*canvas.surface, 10, 100, 30, 120).red, 100);
  EXPECT_TRUE(in.savedStates.empty());
  EXPECT_EQ(in.inGlyphProcedure, 0);
}

// The coverages' byte budget and size limit, at and past them: a coverage that does not fit is not
// kept, and its glyph is drawn all the same.
TEST(Type3Drawing, CoveragesStopAtTheirBudgets) {
  Type3Page page("");
  ASSERT_NE(page.Font(), nullptr);
  int64_t one = 0;  // the bytes of A's coverage at 20 pixels
  {
    GlyphCanvas canvas(&page.document);
    canvas.Show(page, 'A', 10, 190, 20);
    one = canvas.interpreter.GlyphCoverageBytes();
  }
  ASSERT_GT(one, 0);
  // A covers 0.6 x 0.7 em: its coverage at 1,500 pixels to the em has just under a million pixels
  // (905 x 1,055), at 1,600 just over (965 x 1,125).
  const struct {
    const char* what;
    int64_t budget;
    float size;
    int32_t kept;
  } cases[] = {
      {"at the budget", one, 20, 1},
      {"past the budget", one - 1, 20, 0},
      {"under the largest coverage", int64_t(1) << 30, 1500, 2},
      {"over the largest coverage", int64_t(1) << 30, 1600, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphCanvas canvas(&page.document);
    canvas.interpreter.SetGlyphCoverageBudget(c.budget);
    canvas.Show(page, 'A', 10, 190, c.size);
    const int first = InkIn(*canvas.surface, 0, 0, 300, 200).any;
    canvas.Show(page, 'A', 10.5f, 190, c.size, 0xFFFF0000u);  // another position
    EXPECT_EQ(canvas.interpreter.GlyphCoverageCount(), c.kept);
    EXPECT_GT(first, 100);
    EXPECT_GT(InkIn(*canvas.surface, 0, 0, 300, 200).red, 20);
  }
}

// The rasterising work of glyph procedures, at and past its budget: a painting that fits is drawn,
// one past it is not, nor any after it, while text keeps its positions.
TEST(Type3Drawing, GlyphPaintingsStopAtTheWorkBudget) {
  Type3Page page("");
  ASSERT_NE(page.Font(), nullptr);
  int64_t cost = 0;  // of one showing of D (one fill)
  {
    GlyphCanvas canvas(&page.document);
    const int64_t before = canvas.interpreter.glyphFillWorkLeft;
    canvas.Show(page, 'D', 10, 50, 20);
    cost = before - canvas.interpreter.glyphFillWorkLeft;
  }
  ASSERT_GT(cost, 0);
  const struct {
    const char* what;
    int64_t budget;
    bool first, second;
  } cases[] = {
      {"room for two", 2 * cost, true, true},
      {"room for one", 2 * cost - 1, true, false},
      {"at the budget", cost, true, false},
      {"past the budget", cost - 1, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GlyphCanvas canvas(&page.document);
    canvas.interpreter.glyphFillWorkLeft = c.budget;
    canvas.Show(page, 'D', 10, 50, 20);
    canvas.Show(page, 'D', 40, 50, 20);
    EXPECT_EQ(InkIn(*canvas.surface, 10, 30, 30, 50).any > 0, c.first);
    EXPECT_EQ(InkIn(*canvas.surface, 40, 30, 60, 50).any > 0, c.second);
  }
  // A surface without pixels spends nothing.
  GlyphCanvas geometry(&page.document);
  auto none = Surface::CreateGeometryOnly();
  geometry.interpreter.graphics = std::make_unique<Graphics>(*none);
  geometry.interpreter.glyphFillWorkLeft = 1;
  geometry.Show(page, 'D', 10, 50, 20);
  EXPECT_EQ(geometry.interpreter.glyphFillWorkLeft, 1);
}
