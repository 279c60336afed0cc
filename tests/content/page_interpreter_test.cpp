#include "content/page_interpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/color_space.h"
#include "content/operation_cache.h"
#include "content/resource_cache.h"
#include "content/page_content.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

constexpr double kPixelsPerPoint = 20.0 / 22.5;

TEST(RotationVote, DecidesFromTheTextDirectionCounters) {
  struct Case {
    int32_t upright, at90, at180, at270;
    int32_t expected;
    int32_t vertical = 0;  // of the 270
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0, 0},         // no text at all
      {0, 5, 0, 0, 90},        // text running at 90 degrees only
      {0, 0, 0, 5, 270},
      {0, 0, 5, 0, 180},
      {0, 5, 0, 5, 0},         // a tie between 90 and 270
      {0, 3, 5, 5, 0},         // a tie for the largest count
      {10, 0, 100, 0, 0},      // 10 >= 0.1 x 100: kept upright
      {9, 0, 100, 0, 180},
      {2, 30, 0, 1, 90},       // 2 < 3.1
      {4, 30, 0, 1, 0},
      {0, 6, 2, 7, 270},
      // Vertical writing: a page of it turns as soon as its columns outnumber the upright text.
      {30, 0, 0, 40, 270, 40},  // columns with a caption
      {40, 0, 0, 40, 0, 40},    // as much upright text as columns
      {30, 0, 0, 40, 0, 0},     // the same counts at 270 without vertical writing: kept
      {30, 0, 0, 40, 0, 20},    // columns fewer than the upright text
      {12, 50, 0, 45, 0, 45},   // more text at 90 degrees than columns: the tenth decides
      {5, 50, 0, 45, 90, 45},
  };
  for (const Case& c : cases)
    EXPECT_EQ(VoteRotation(c.upright, c.at90, c.at180, c.at270, c.vertical), c.expected)
        << c.upright << " " << c.at90 << " " << c.at180 << " " << c.at270 << " " << c.vertical;
}

// The memory load the resource cache sees while a fixture lives: low, unless a test raises it.
uint32_t fakeMemoryLoad = 10;
bool FakeStatus(folio::platform::MemoryStatus& status) {
  status = folio::platform::MemoryStatus{};
  status.memoryLoad = fakeMemoryLoad;
  return true;
}

// A document whose pages show the given content streams (US Letter, no resources but the named
// font F1).
struct Fixture {
  folio::platform::MemoryStatusReader previousReader = C_SystemResourceMonitor::SetStatusReader(&FakeStatus);
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;

  explicit Fixture(const std::vector<std::string>& pages, const std::string& pageExtra = "",
                   const std::string& resources = "/Resources << /Font << /F1 3 0 R >> >>") {
    PdfBuilder b;
    const int count = int(pages.size());
    std::string kids;
    for (int i = 0; i < count; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) +
                    " /MediaBox [0 0 612 792] >>",
                2);
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 3);
    for (int i = 0; i < count; ++i) {
      b.AddObject("<< /Type /Page /Parent 2 0 R " + resources + " /Contents " +
                      std::to_string(11 + 2 * i) + " 0 R " + pageExtra + ">>",
                  10 + 2 * i);
      b.AddStream("", pages[size_t(i)], 11 + 2 * i);
    }
    b.SetTrailer("/Root 1 0 R");
    const std::string path = WriteTempFile("interpreter.pdf", b.Build());
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
  }

  // The analysis rendering as the conversion asks for it (or a writer's picture with skipText).
  bool Render(int32_t page, uint8_t mode = 1, uint8_t skipText = 0, double height = 792 * kPixelsPerPoint,
              double width = 612 * kPixelsPerPoint) {
    return interpreter->RenderPage(page, mode, nullptr, 64.0, 22.5, height, width, 1.0, 0, 0, skipText, 0, 0, 0);
  }
  C_PDF_PageNode* Node(int32_t page) { return document.GetPage(page, false); }
  ~Fixture() {
    interpreter.reset();
    cache.reset();
    document.Close();
    C_SystemResourceMonitor::SetStatusReader(previousReader);
    fakeMemoryLoad = 10;
  }
};

TEST(PageInterpreter, ExecutesLineAndTextStateOperators) {
  struct Case {
    const char* content;
    double C_PDF_GraphicsState::*field;
    double expected;
  };
  const std::vector<Case> doubles = {
      {"2.7 w", &C_PDF_GraphicsState::lineWidth, 2.7},
      {"4.5 M", &C_PDF_GraphicsState::miterLimit, 4.5},
      {"50 Tz", &C_PDF_GraphicsState::horizontalScaling, 0.5},
      {"1.5 Tc", &C_PDF_GraphicsState::characterSpacing, 1.5},
      {"-2 Tw", &C_PDF_GraphicsState::wordSpacing, -2},
      {"14 TL", &C_PDF_GraphicsState::leading, 14},
      {"3 Ts", &C_PDF_GraphicsState::rise, 3},
      // Values set inside q ... Q are undone.
      {"q 5 w Q", &C_PDF_GraphicsState::lineWidth, 1.0},
  };
  for (const Case& c : doubles) {
    SCOPED_TRACE(c.content);
    Fixture f({c.content});
    ASSERT_TRUE(f.Render(1));
    // The current state outlives the rendering, so what the page left is readable here.
    EXPECT_DOUBLE_EQ((*f.interpreter->currentState).*c.field, c.expected);
  }
  struct IntCase {
    const char* content;
    int32_t C_PDF_GraphicsState::*field;
    int32_t expected;
  };
  const std::vector<IntCase> ints = {
      {"1.9 J", &C_PDF_GraphicsState::lineCap, 1},
      {"-1.9 j", &C_PDF_GraphicsState::lineJoin, -1},  // toward zero
      {"2.2 Tr", &C_PDF_GraphicsState::renderMode, 2},
      {"3000000000 Tr", &C_PDF_GraphicsState::renderMode, 2147483647},  // held at the end of the range
  };
  for (const IntCase& c : ints) {
    SCOPED_TRACE(c.content);
    Fixture f({c.content});
    ASSERT_TRUE(f.Render(1));
    EXPECT_EQ((*f.interpreter->currentState).*c.field, c.expected);
  }
}

TEST(PageInterpreter, ColourOperatorsSetTheStateColours) {
  struct Case {
    const char* content;
    uint32_t stroke;
    uint32_t fill;
  };
  const std::vector<Case> cases = {
      {"1 0 0 rg 0 0 1 RG", 0xFF0000FFu, 0xFFFF0000u},
      {"0.5 g", 0xFF000000u, 0xFF7F7F7Fu},  // components are truncated to bytes
      {"0 0 0 1 K", 0xFF000000u, 0xFF000000u},
      {"q 1 0 0 rg Q", 0xFF000000u, 0xFF000000u},  // restored with the state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Fixture f({c.content});
    ASSERT_TRUE(f.Render(1));
    EXPECT_EQ(f.interpreter->currentState->strokeColor, c.stroke);
    EXPECT_EQ(f.interpreter->currentState->fillColor, c.fill);
  }
  // A page without resources still has the device colour spaces.
  Fixture bare({"1 0 0 rg 0 0 1 RG"}, "", "");
  ASSERT_TRUE(bare.Render(1));
  EXPECT_EQ(bare.interpreter->currentState->fillColor, 0xFFFF0000u);
  EXPECT_EQ(bare.interpreter->currentState->strokeColor, 0xFF0000FFu);
}

TEST(PageInterpreter, StrayRestoresAndUnknownNamesDoNotFailThePage) {
  Fixture f({"Q Q 3 w /NoSuchState gs q Q Q /F1 12 Tf"});
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(f.interpreter->currentState->lineWidth, 3.0);
  // Every q/Q copy shared the page's default colour-space entry; it is still there.
  EXPECT_EQ(f.interpreter->currentState->fillColorSpace->colorSpace->kind, kColorSpaceGray);
  EXPECT_EQ(f.interpreter->LookupResource("NoSuchFont", 0, 0), nullptr);
}

TEST(PageInterpreter, EachPageStartsWithNoSavedStates) {
  // Page 1 leaves two saved states; page 2's Q must not bring back page 1's line width.
  Fixture f({"5 w q q 7 w", "Q"});
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(f.interpreter->savedStates.size(), 2u);
  ASSERT_TRUE(f.Render(2));
  EXPECT_TRUE(f.interpreter->savedStates.empty());
  EXPECT_EQ(f.interpreter->currentState->lineWidth, 1.0);
}

TEST(PageInterpreter, CmMovesTheStateMatrixAndTheDeviceTransformFollowsTheRotation) {
  Fixture f({"2 0 0 2 10 20 cm"}, "/Rotate 90");
  // The device page of a page turned a quarter is as high as the box is wide.
  ASSERT_TRUE(f.Render(1, 1, 0, 612 * kPixelsPerPoint, 792 * kPixelsPerPoint));
  const float* m = f.interpreter->currentState->matrix;
  // Turned clockwise: x' = D·y, y' = D·x, then the cm.
  EXPECT_FLOAT_EQ(m[6], float(20 * kPixelsPerPoint));
  EXPECT_FLOAT_EQ(m[7], float(10 * kPixelsPerPoint));
  EXPECT_FLOAT_EQ(m[1], float(2 * kPixelsPerPoint));
  EXPECT_FLOAT_EQ(m[3], float(2 * kPixelsPerPoint));
}

TEST(PageInterpreter, RotationVoteRerunsTheTurnedPageOnce) {
  Fixture f({"0 0 m 10 0 l S"});
  C_PDF_PageNode* node = f.Node(1);
  ASSERT_NE(node, nullptr);
  // The counters are kept as they are on an analysed page; text showing fills them otherwise.
  node->analysed = 1;
  node->glyphsAt90 = 40;
  node->uprightGlyphs = 1;
  node->rotation = 270;
  node->longHorizontalCount = 3;
  const double height = 792 * kPixelsPerPoint, width = 612 * kPixelsPerPoint;
  ASSERT_TRUE(f.Render(1, 1, 0, height, width));
  EXPECT_EQ(node->rotationVoteDone, 1);
  EXPECT_EQ(node->rotation, 0);  // 270 + 90
  EXPECT_EQ(node->addedRotation, 90);
  EXPECT_EQ(node->longHorizontalCount, 3);  // kept on an analysed page
  EXPECT_EQ(f.interpreter->pixelHeight, width);
  EXPECT_EQ(f.interpreter->pixelWidth, height);
  // The re-run built its state for rotation 0 with the swapped sizes.
  EXPECT_FLOAT_EQ(f.interpreter->currentState->matrix[7], float(width));
  // The vote is held once.
  ASSERT_TRUE(f.Render(1, 1, 0, width, height));
  EXPECT_EQ(node->rotation, 0);
}

TEST(PageInterpreter, NoVoteWhenTextIsSkippedOrThePageIsNew) {
  Fixture f({"", ""});
  C_PDF_PageNode* picture = f.Node(1);
  picture->analysed = 1;
  picture->glyphsAt180 = 50;
  ASSERT_TRUE(f.Render(1, 1, /*skipText=*/1));
  EXPECT_EQ(picture->rotationVoteDone, 0);
  EXPECT_EQ(picture->rotation, 0);

  // Not analysed: the counters are cleared before the first pass, so stale ones cannot turn it.
  C_PDF_PageNode* fresh = f.Node(2);
  fresh->glyphsAt180 = 50;
  fresh->longVerticalCount = 2;
  ASSERT_TRUE(f.Render(2));
  EXPECT_EQ(fresh->rotationVoteDone, 1);
  EXPECT_EQ(fresh->rotation, 0);
  EXPECT_EQ(fresh->glyphsAt180, 0);
  EXPECT_EQ(fresh->addedRotation, -1);
}

TEST(PageInterpreter, CountsShapesAndImagesInTheRenderingThatFindsThemUnset) {
  Fixture f({""});
  C_PDF_PageNode* node = f.Node(1);
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(node->vectorCounter, 0);
  EXPECT_EQ(node->xobjectCounter, 0);
  node->vectorCounter = 12;
  node->xobjectCounter = 3;
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(f.interpreter->countImages, 0);
  EXPECT_EQ(node->vectorCounter, 12);
}

TEST(PageInterpreter, TextIsCollectedByTheFirstRenderingOnly) {
  Fixture f({"BT ET"});
  C_PDF_OperationList* list = f.cache->GetPageOperations(1);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->pageContent, nullptr);
  EXPECT_EQ(list->pageContent->done, 0);
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(f.interpreter->pageContent, list->pageContent.get());
  EXPECT_EQ(list->pageContent->done, 1);
  EXPECT_EQ(f.interpreter->glyphList, nullptr);
}

TEST(PageInterpreter, ImageCachesLastWhilePageAndModeStay) {
  Fixture f({"", ""});
  C_PDF_PageInterpreter& in = *f.interpreter;
  auto image = [] {
    auto i = std::make_unique<C_PDF_SampledImage>();
    i->pixels.assign(16, 0);
    return i;
  };
  ASSERT_TRUE(f.Render(1));
  ASSERT_TRUE(in.StoreImage(0, image()));
  ASSERT_TRUE(f.Render(1));
  EXPECT_NE(in.CachedImage(0), nullptr);  // same page, same mode
  fakeMemoryLoad = 95;
  ASSERT_TRUE(f.Render(1));
  EXPECT_EQ(in.CachedImage(0), nullptr);  // the resource cache purged: sampled again next time
  fakeMemoryLoad = 10;
  ASSERT_TRUE(in.StoreImage(0, image()));
  ASSERT_TRUE(f.Render(1, /*mode=*/2));
  EXPECT_EQ(in.CachedImage(0), nullptr);  // another mode
  ASSERT_TRUE(in.StoreImage(0, image()));
  ASSERT_TRUE(f.Render(2, 2));
  EXPECT_EQ(in.CachedImage(0), nullptr);  // another page

  // The slots are a limit: the last one takes an image, the one after is refused.
  EXPECT_TRUE(in.StoreImage(C_PDF_PageInterpreter::kImageSlots - 1, image()));
  EXPECT_FALSE(in.StoreImage(C_PDF_PageInterpreter::kImageSlots, image()));
  EXPECT_FALSE(in.StoreImage(-1, image()));
  EXPECT_EQ(in.CachedImage(C_PDF_PageInterpreter::kImageSlots), nullptr);
  EXPECT_EQ(in.CachedImage(-1), nullptr);
}

TEST(PageInterpreter, PagesTheDocumentCannotSupplyAreNotRendered) {
  Fixture f({""});
  EXPECT_FALSE(f.Render(2));
  EXPECT_FALSE(f.Render(0));
  EXPECT_EQ(f.interpreter->graphics, nullptr);
  EXPECT_TRUE(f.Render(1));
}

}  // namespace
