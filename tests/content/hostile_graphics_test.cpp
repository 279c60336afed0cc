// The interpreter's bounds on pages made to cost its drawing far more than their size: outline
// records of image placements, samples shared between paintings and their budgets, curve points
// per rendering and tint transforms run once per sample value.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/page_content.h"
#include "content/page_state.h"
#include "content/text_item.h"
#include "content/resource_cache.h"
#include "fixtures/hostile_graphics_pdfs.h"
#include "fixtures/hostile_text_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/surface.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::WriteTempFile;

namespace {

bool LowMemoryLoad(folio::platform::MemoryStatus& status) {
  status = folio::platform::MemoryStatus{};
  status.memoryLoad = 10;
  return true;
}

// One of the hostile pages, opened and ready to render.
struct HostilePage {
  folio::platform::MemoryStatusReader previousReader = C_SystemResourceMonitor::SetStatusReader(&LowMemoryLoad);
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;

  explicit HostilePage(const std::string& pdf) {
    const std::string path = WriteTempFile("hostile-graphics.pdf", pdf);
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
  }
  ~HostilePage() {
    interpreter.reset();
    cache.reset();
    document.Close();
    C_SystemResourceMonitor::SetStatusReader(previousReader);
  }
  C_PDF_PageNode* Node() { return document.GetPage(1, false); }
  // The text of the page's items, in order.
  std::u16string Text() {
    std::u16string text;
    C_PDF_OperationList* list = cache->GetPageOperations(1);
    if (!list || !list->pageContent) return text;
    for (const C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next)
      if (!item->vacant && item->kind == C_PDF_TextItem::kText)
        for (int32_t i = 0; i < item->glyphCount; ++i) text += item->text[i];
    return text;
  }
  // The analysis rendering at the conversion's resolution.
  bool Analyse() {
    Node()->rotationVoteDone = 1;
    const double ppp = 20.0 / 22.5;
    return interpreter->RenderPage(1, 1, nullptr, 64.0, 22.5, 792 * ppp, 612 * ppp, 1.0, 0, 0, 0, 0, 0, 0);
  }
  // The analysis, then a picture of the page at `dpi`.
  std::unique_ptr<folio::platform::Surface> Draw(double dpi) {
    Analyse();
    const double ppp = dpi / 72.0;
    auto surface = folio::platform::Surface::CreateImage(int(612 * ppp), int(792 * ppp));
    EXPECT_TRUE(interpreter->RenderPage(1, 1, surface.get(), dpi, 20.0 / ppp, 792 * ppp, 612 * ppp, 1.0, 0, 0, 0, 0,
                                        0, 0));
    return surface;
  }
};

using folio::platform::clip::Geometry;

// Paintings under a clip of many separate squares take outlines until the page's budget of
// outline records is spent; later paintings are placed without one.
TEST(HostileGraphics, PlacementOutlinesStopAtTheirBudget) {
  // 300 squares but 256 chains followed: each painting's records as the budget counts them.
  const int64_t perPainting = C_PDF_PageInterpreter::kMaxPlacementChains * (4 + 5);
  const int outlined = int(C_PDF_PageInterpreter::kMaxPlacementRecords / perPainting);
  struct Case {
    int paintings;
    int outlined;
  } cases[] = {{1, 1}, {outlined, outlined}, {outlined + 1, outlined}, {outlined + 20, outlined}};
  for (const Case& c : cases) {
    HostilePage page(folio::test::ImageUnderManyRectClip(300, c.paintings));
    ASSERT_TRUE(page.Analyse());
    std::set<int32_t> placements, outlines;
    int64_t records = 0;
    for (const C_PDF_ImagePlacement* p = page.Node()->placementHead; p; p = p->next, ++records) {
      placements.insert(p->placementNumber);
      if (p->placementNumber == 0) outlines.insert(p->outlineNumber);
    }
    EXPECT_EQ(int(placements.size()), c.outlined) << c.paintings;
    EXPECT_EQ(int(outlines.size()), C_PDF_PageInterpreter::kMaxPlacementChains) << c.paintings;
    EXPECT_LE(records, C_PDF_PageInterpreter::kMaxPlacementRecords) << c.paintings;
  }
}

// An image painted again at the same size is sampled once, at no more pixels than it covers on
// the device; painted at other sizes it is sampled once for each.
TEST(HostileGraphics, PaintingsShareTheirSample) {
  struct Case {
    int paintings;
    bool varySize;
  } cases[] = {{1, false}, {6, false}, {6, true}};
  int64_t one = 0;
  for (const Case& c : cases) {
    HostilePage page(folio::test::RepaintedImage(400, c.paintings, c.varySize));
    auto surface = page.Draw(18.0);  // the page is 153 x 198 pixels: the image's 400 are reduced
    const int64_t bytes = page.interpreter->SampledImageBytes();
    EXPECT_GT(bytes, 0);
    EXPECT_LE(bytes, int64_t(c.paintings) * (155 + 4) * 200 * 8) << c.paintings;
    if (c.paintings == 1) one = bytes;
    if (!c.varySize) EXPECT_EQ(bytes, one) << c.paintings;
    if (c.varySize) EXPECT_GT(bytes, 3 * one);
    EXPECT_NE(surface->Pixel(76, 100) & 0xFFFFFF, 0xFFFFFFu);  // the image was drawn
  }
}

// The samples of a page stop at its byte budget and each rendering's at its pixel budget: an
// image whose sample would pass either is not drawn, the rendering goes on. The first painting
// is the largest and alone covers the page's top right corner.
TEST(HostileGraphics, SamplesStopAtTheirBudgets) {
  auto sampled = [](int paintings, int64_t bytes, int64_t pixels, bool& corner, bool& middle) {
    HostilePage page(folio::test::RepaintedImage(400, paintings, true));
    page.interpreter->SetSampleBudgets(bytes, pixels);
    auto surface = page.Draw(18.0);
    corner = (surface->Pixel(150, 5) & 0xFFFFFF) != 0xFFFFFFu;
    middle = (surface->Pixel(76, 100) & 0xFFFFFF) != 0xFFFFFFu;
    return page.interpreter->SampledImageBytes();
  };
  bool corner = false, middle = false;
  const int64_t first = sampled(1, -1, -1, corner, middle), all = sampled(6, -1, -1, corner, middle);
  ASSERT_TRUE(corner && middle);
  ASSERT_GT(all, 3 * first);
  struct Case {
    int64_t bytes, pixels;
    bool corner, middle;
  } cases[] = {
      {all, -1, true, true},          {all - 1, -1, true, true},      {first - 1, -1, false, true},
      {0, -1, false, false},          {-1, first / 8 - 1, false, true}, {-1, 0, false, false},
  };
  for (const Case& c : cases) {
    const int64_t bytes = sampled(6, c.bytes, c.pixels, corner, middle);
    EXPECT_LE(bytes, c.bytes >= 0 ? c.bytes : 8 * c.pixels) << c.bytes << " " << c.pixels;
    EXPECT_EQ(corner, c.corner) << c.bytes << " " << c.pixels;
    EXPECT_EQ(middle, c.middle) << c.bytes << " " << c.pixels;
  }
}

// Curve points one rendering makes are budgeted: curves past it are painted as lines to their
// end points (the page's vector count, taken after flattening, shows how many points were made).
TEST(HostileGraphics, CurvePointsStopAtTheRenderingBudget) {
  auto points = [](int curves) {
    HostilePage page(folio::test::ManyHugeCurves(curves));
    EXPECT_TRUE(page.Analyse());
    return int64_t(page.Node()->vectorCounter);
  };
  const int64_t first = points(1) - 1, next = points(2) - 1 - first;
  ASSERT_GT(next, 100);
  // The curves the budget flattens whole: the first, then enough of the others to spend it.
  const int64_t whole = 1 + (C_PDF_PageInterpreter::kMaxCurvePointsPerRendering - first + next - 1) / next;
  for (int64_t curves : {whole, whole + 1, whole + 200}) {
    const int64_t expected = 1 + first + (std::min(curves, whole) - 1) * next + std::max<int64_t>(0, curves - whole);
    EXPECT_EQ(points(int(curves)), expected) << curves;
  }
}

// A tint transform runs once per sample value, not once per pixel whose value differs from the one
// before: a program that the rendering's calculator budget allows a few hundred runs still paints
// an image of thousands of alternating pixels in both its colours.
TEST(HostileGraphics, TintTransformsRunOncePerSampleValue) {
  HostilePage page(folio::test::LongTintTransform(60000, 64, 0));
  auto surface = page.Draw(36.0);  // 306 x 396: the 64 columns are about 4.8 pixels wide
  const int y = 390;               // near the bottom: sampled last
  std::set<uint32_t> colours;
  for (int x = 250; x < 300; ++x) colours.insert(surface->Pixel(x, y) & 0xFFFFFF);
  EXPECT_GE(colours.size(), 2u);
}

// A page painting thousands of shadings over itself paints the first of them only: the last, red
// one is past the budget and the page stays grey.
TEST(HostileGraphics, ShadingsStopAtTheirBudget) {
  HostilePage page(folio::test::ManyShadings(2 * C_PDF_PageInterpreter::kMaxShadingPaints));
  auto surface = page.Draw(36.0);
  const uint32_t pixel = surface->Pixel(150, 200);
  EXPECT_NEAR(int(pixel >> 16 & 0xFF), 128, 2);
  EXPECT_NEAR(int(pixel & 0xFF), 128, 2);
}

// A page filling itself over and over paints the fills its budget holds: the last, red one is past
// it and the page stays blue.
TEST(HostileGraphics, FillsStopAtTheirBudget) {
  HostilePage page(folio::test::ManyPageFills(int(C_PDF_PageInterpreter::kFilledPagesPerRendering) + 10));
  auto surface = page.Draw(36.0);
  EXPECT_EQ(surface->Pixel(150, 200) & 0xFFFFFF, 0x0000FFu);
}

// A page painting an image over itself over and over draws the paintings its budget holds: the
// last, of a red image, is past it and the page stays blue. The page gives as many images pictures
// of their own as it may; its picture drawn without images shows the rest.
TEST(HostileGraphics, ImagePaintingsStopAtTheirBudgetAndOwnPicturesAtTheirCap) {
  {
    HostilePage page(folio::test::ManyPageImages(int(C_PDF_PageInterpreter::kImagePagesPerRendering) + 10));
    auto surface = page.Draw(36.0);
    EXPECT_EQ(surface->Pixel(150, 200) & 0xFFFFFF, 0x0000FFu);
  }
  HostilePage page(folio::test::ManyPageImages(int(C_PDF_PageInterpreter::kMaxOwnPictures) + 2));
  ASSERT_TRUE(page.Analyse());
  EXPECT_EQ(page.interpreter->picturePlaceholders.size(), C_PDF_PageInterpreter::kMaxOwnPictures);
  auto surface = folio::platform::Surface::CreateImage(306, 396);
  const double ppp = 0.5;
  ASSERT_TRUE(page.interpreter->RenderPage(1, 1, surface.get(), 36.0, 20.0 / ppp, 792 * ppp, 612 * ppp, 1.0, 0, 0, 0,
                                           1, 0, 0));
  EXPECT_EQ(surface->Pixel(150, 200) & 0xFFFFFF, 0xFF0000u) << "the last painting, past the cap, in the picture";
}

// Clips saved at every level of a deep nesting share their shapes: the analysis and a picture of
// the page link one shape per clip and level, never a copy of the shapes above. Under a scaling no
// float holds exactly (the shapes' transform, kept in doubles, differs from the surface's in its
// last bits) each Q gives back the clip as saved, without mapping its shapes. The text stays.
TEST(HostileGraphics, NestedClipsCostOneShapePerLevel) {
  for (const bool scaled : {false, true})
    for (const int levels : {2000, 8000}) {
      SCOPED_TRACE(testing::Message() << levels << (scaled ? " scaled" : ""));
      HostilePage page(folio::test::NestedPageClips(levels, scaled));
      page.interpreter->vectorsAsShapes = true;
      const int64_t before = Geometry::ShapesLinked();
      auto surface = page.Draw(18.0);
      // Both renderings' clips, and the few a shown string sets.
      EXPECT_LE(Geometry::ShapesLinked() - before, 2 * levels + 20);
      EXPECT_EQ(page.Text(), u"P");
    }
}

// Nested clips of every shape: a level costs its own shape and a bounded part of the clip above
// it, however deep it lies, so ten times the levels cost ten times the work, in the analysis, a
// picture drawn through the clips and one whose fills become shapes. Measured by what the clip
// model counts: shapes linked, pixel rows rasterised, scans made, rectangles of earlier scans
// combined, points mapped back for clip bounds. The text at both ends of the nesting is kept.
TEST(HostileGraphics, NestedClipsOfAnyShapeCostLinearly) {
  using folio::test::NestedClipShape;
  struct Work {
    int64_t counts[5];
  };
  auto measure = [](NestedClipShape shape, int levels) {
    auto now = [] {
      return Work{{Geometry::ShapesLinked(), Geometry::RowsScanned(), Geometry::RegionsBuilt(),
                   Geometry::RectsCombined(), Geometry::BoundsPointsMapped()}};
    };
    HostilePage page(folio::test::NestedClips(shape, levels));
    const Work before = now();
    page.Draw(18.0);
    page.interpreter->vectorsAsShapes = true;
    page.Draw(18.0);
    const Work after = now();
    const std::u16string text = page.Text();
    EXPECT_NE(text.find(u"Outer"), std::u16string::npos) << levels;
    EXPECT_NE(text.find(u"Inner"), std::u16string::npos) << levels;
    Work spent;
    for (int i = 0; i < 5; ++i) spent.counts[i] = after.counts[i] - before.counts[i];
    return spent;
  };
  const char* names[] = {"shapes linked", "rows scanned", "regions built", "rects combined", "points mapped"};
  const std::pair<NestedClipShape, const char*> shapes[] = {{NestedClipShape::kTurnedRect, "turned rectangles"},
                                                            {NestedClipShape::kEvenOddHole, "even-odd holes"},
                                                            {NestedClipShape::kCurves, "curves"},
                                                            {NestedClipShape::kEvenOddHoleFilled, "filled holes"}};
  for (const auto& [shape, what] : shapes) {
    SCOPED_TRACE(what);
    const Work small = measure(shape, 1000), large = measure(shape, 10000);
    for (int i = 0; i < 5; ++i) {
      SCOPED_TRACE(names[i]);
      // Every level takes its part: none is left out of the count.
      EXPECT_GE(large.counts[i], small.counts[i]);
      EXPECT_LE(large.counts[i], 12 * small.counts[i] + 10000);
    }
    // Four renderings, each linking a level's shape once, and a few shapes for the text.
    EXPECT_LE(large.counts[0], 4 * 10000 + 100);
  }
}

// Text under a nearly singular transform: the clip a shown string draws under is its user-space
// box, which maps back to a band of millions of device pixels along the squashed axis. It is held
// to the clip's device box, so each string scans at most the page's rows, however many strings,
// and its glyphs are drawn as before.
TEST(HostileGraphics, SquashedTextScansThePageOnly) {
  const struct {
    const char* what;
    std::string pdf;
    int shows;
  } cases[] = {
      {"nearly singular, 10 shows", folio::test::NearlySingularGlyphs(10), 10},
      {"nearly singular, 100 shows", folio::test::NearlySingularGlyphs(100), 100},
      {"tiny scale twice", folio::test::TinyScaledGlyph(), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HostilePage page(c.pdf);
    const int64_t before = Geometry::RowsScanned();
    auto surface = page.Draw(18.0);
    // The analysis page is 704 rows, the picture 198.
    EXPECT_LE(Geometry::RowsScanned() - before, int64_t(c.shows) * (704 + 198));
    // The glyphs are still drawn where they lie on the page.
    EXPECT_LT(page.interpreter->glyphPixelsLeft, C_PDF_PageInterpreter::kMinGlyphPixels);
  }
}

}  // namespace
