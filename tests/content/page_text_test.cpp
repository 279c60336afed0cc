// Text showing through page text collection: small PDFs rendered as the conversion's first pass,
// and the text items they leave.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/page_text.h"
#include "content/resource_cache.h"
#include "content/text_item.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

constexpr double kPixelsPerPoint = 20.0 / 22.5;

// Every code of 32 to 126 half an em wide.
std::string HalfEmWidths() {
  std::string w = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int c = 32; c <= 126; ++c) w += "500 ";
  return w + "]";
}

struct Item {
  std::u16string text;
  float left, top, right, baseline;
  std::vector<float> positions;
  std::vector<std::pair<int32_t, int32_t>> links;  // [first, end) of each link run
};

// A one-page document (media box 612 x 792 points) showing `content` with the font objects given (font F1 is
// object 3, more objects from 4 on), rendered as the conversion's first pass.
struct TextPage {
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;
  std::vector<Item> items;
  int32_t rotation = 0;

  TextPage(const std::string& content, const std::map<int, std::string>& objects, const std::string& pageExtra = "",
           const std::map<int, std::pair<std::string, std::string>>& streams = {},
           const std::string& moreResources = "") {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
    for (const auto& [number, body] : objects) b.AddObject(body, number);
    for (const auto& [number, stream] : streams) b.AddStream(stream.first, stream.second, number);
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> " + moreResources +
                    " >> /Contents 11 0 R " + pageExtra + ">>",
                10);
    b.AddStream("", content, 11);
    b.SetTrailer("/Root 1 0 R");
    const std::string path = WriteTempFile("text.pdf", b.Build());
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
    C_PDF_PageNode* node = document.GetPage(1, false);
    if (!node) return;
    const bool sideways = node->rotation % 180 != 0;
    const double height = (sideways ? node->boxWidth : node->boxHeight) * kPixelsPerPoint;
    const double width = (sideways ? node->boxHeight : node->boxWidth) * kPixelsPerPoint;
    EXPECT_TRUE(interpreter->RenderPage(1, 1, nullptr, 64.0, 22.5, height, width, 1.0, 0, 0, 0, 0, 0, 0));
    rotation = node->rotation;
    C_PDF_OperationList* list = cache->GetPageOperations(1);
    if (!list || !list->pageContent) return;
    for (C_PDF_TextItem* it = list->pageContent->firstItem; it; it = it->next) {
      if (it->vacant || it->kind != C_PDF_TextItem::kText) continue;
      Item item{std::u16string(it->text.data(), size_t(it->glyphCount)), it->left, it->top, it->right, it->baseline,
                {}};
      item.positions.assign(it->positions.begin(), it->positions.begin() + it->glyphCount);
      for (int32_t r = 0; r < it->linkRunCount; ++r)
        item.links.emplace_back(it->linkRuns[r].first, it->linkRuns[r].end);
      items.push_back(item);
    }
  }
  ~TextPage() {
    interpreter.reset();
    cache.reset();
    document.Close();
  }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> t;
    for (const Item& i : items) t.push_back(i.text);
    return t;
  }
};

const std::map<int, std::string> kHelvetica = {
    {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + HalfEmWidths() + " >>"}};

using Texts = std::vector<std::u16string>;

// A ToUnicode map over the code space given as "<low> <high>" with its bfchar pairs.
std::string ToUnicodeMap(const char* codeSpace, int count, const char* pairs) {
  return std::string("/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Test def\n") +
         "1 begincodespacerange " + codeSpace + " endcodespacerange\n" + std::to_string(count) + " beginbfchar " +
         pairs + " endbfchar\nendcmap CMapName currentdict /CMap defineresource pop end end";
}

TEST(PageText, ArraySpacingInsertsABlankOnlyForAWordGap) {
  struct Case {
    const char* array;
    Texts expected;
  };
  const Case cases[] = {
      {"[(AB) -500 (C)]", {u"AB C"}},  // a gap of one glyph width
      {"[(AB) -100 (C)]", {u"ABC"}},   // kerning
      {"[(AB) 0 (C)]", {u"ABC"}},
      {"[(AB) -3000 (C)]", {u"AB", u"C"}},  // too far for one item
      {"[-500 (ABC)]", {u"ABC"}},
      {"[(AB) Tc -500 (C)]", {u"AB C"}},  // an operator that strayed into the array shows nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.array);
    TextPage page(std::string("BT /F1 10 Tf 72 700 Td ") + c.array + " TJ ET", kHelvetica);
    EXPECT_EQ(page.Texts(), c.expected);
  }
  // A number after a string widens the advance of its last code: C lands 5 points further on.
  TextPage plain("BT /F1 10 Tf 72 700 Td (ABC) Tj ET", kHelvetica);
  TextPage spaced("BT /F1 10 Tf 72 700 Td [(AB) -500 (C)] TJ ET", kHelvetica);
  ASSERT_EQ(plain.items.size(), 1u);
  ASSERT_EQ(spaced.items.size(), 1u);
  EXPECT_NEAR(plain.items[0].positions[2], 82.0f, 0.01f);
  EXPECT_NEAR(spaced.items[0].positions.back(), 87.0f, 0.01f);
  // Displayed frame: origin top left, y down.
  EXPECT_NEAR(plain.items[0].baseline, 92.0f, 0.01f);
  EXPECT_NEAR(plain.items[0].top, 82.0f, 0.01f);
}

TEST(PageText, RotatedPageGivesBoxesOfTheDisplayedPage) {
  // Text running up the unrotated page reads left to right once the page is turned by 90 degrees.
  TextPage page("BT /F1 10 Tf 0 1 -1 0 100 72 Tm (Hello) Tj ET", kHelvetica, "/Rotate 90");
  EXPECT_EQ(page.rotation, 90);
  ASSERT_EQ(page.Texts(), Texts({u"Hello"}));
  EXPECT_NEAR(page.items[0].left, 72.0f, 0.01f);
  EXPECT_NEAR(page.items[0].baseline, 100.0f, 0.01f);
  EXPECT_NEAR(page.items[0].top, 90.0f, 0.01f);
  EXPECT_NEAR(page.items[0].right, 97.0f, 0.01f);
}

TEST(PageText, TextTurnedOnAnUprightPageTurnsThePage) {
  // Most text runs upwards: the page is read turned, and its text comes out upright.
  TextPage page("BT /F1 10 Tf 0 1 -1 0 100 72 Tm (Sideways) Tj ET", kHelvetica);
  EXPECT_NE(page.rotation, 0);
  EXPECT_EQ(page.Texts(), Texts({u"Sideways"}));
}

TEST(PageText, CondensedTextIsScaledOnce) {
  TextPage page("BT /F1 10 Tf 50 Tz 72 700 Td (Condensed text) Tj ET", kHelvetica);
  ASSERT_EQ(page.Texts(), Texts({u"Condensed text"}));
  // 14 glyphs of 2.5 points each.
  EXPECT_NEAR(page.items[0].right, 72.0f + 14 * 2.5f, 0.01f);
  EXPECT_NEAR(page.items[0].positions[1] - page.items[0].positions[0], 2.5f, 0.01f);
}

TEST(PageText, ToUnicodeMapsCodesToOneOrMoreUnits) {
  const std::string cmap = ToUnicodeMap("<00> <FF>", 2, "<41> <0416> <42> <00660069>");
  TextPage page("BT /F1 10 Tf 72 700 Td (AB) Tj ET",
                {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + HalfEmWidths() + " /ToUnicode 4 0 R >>"}},
                "", {{4, {"", cmap}}});
  ASSERT_EQ(page.Texts(), Texts({u"\u0416fi"}));
  // The two units of B share its width.
  EXPECT_NEAR(page.items[0].positions[1], 77.0f, 0.01f);
  EXPECT_NEAR(page.items[0].positions[2], 79.5f, 0.01f);
}

TEST(PageText, RightToLeftTextIsCollectedAsItStandsOnThePage) {
  // The codes A, B, C show the Hebrew letters gimel, bet, alef from left to right. The page's text
  // keeps that order (its words are compared with other tools' words, which keep it too); only the
  // writers turn it into reading order.
  const std::string cmap = ToUnicodeMap("<00> <FF>", 3, "<41> <05D2> <42> <05D1> <43> <05D0>");
  TextPage page("BT /F1 10 Tf 72 700 Td (ABC) Tj ET",
                {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + HalfEmWidths() + " /ToUnicode 4 0 R >>"}},
                "", {{4, {"", cmap}}});
  ASSERT_EQ(page.Texts(), Texts({u"\u05D2\u05D1\u05D0"}));
  EXPECT_NEAR(page.items[0].positions[0], 72.0f, 0.01f);
}

TEST(PageText, Type3GlyphsAreCollectedOnceNotFromTheirProcedures) {
  // The glyph procedures show text of another font and set a text matrix of their own; only the
  // Type 3 glyphs themselves count, and the string's positions are the string's.
  const std::map<int, std::string> objects = {
      {3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 4 0 R /b 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [500 600] /Resources << /Font << /F2 6 0 R >> >> >>"},
      {6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + HalfEmWidths() + " >>"}};
  const std::map<int, std::pair<std::string, std::string>> streams = {
      {4, {"", "500 0 d0 0 0 500 500 re f 9 0 0 9 300 300 Tm BT /F2 100 Tf (x) Tj ET"}}, {5, {"", "600 0 d0 0 0 600 600 re f"}}};
  TextPage page("BT /F1 10 Tf 72 700 Td (abab) Tj ET", objects, "", streams);
  ASSERT_EQ(page.Texts(), Texts({u"abab"}));
  EXPECT_NEAR(page.items[0].positions[1], 77.0f, 0.01f);
  EXPECT_NEAR(page.items[0].positions[2], 83.0f, 0.01f);
}

TEST(PageText, ChinesePage) {
  const std::string cmap =
      ToUnicodeMap("<0000> <FFFF>", 4, "<0001> <4E2D> <0002> <6587> <0003> <6587> <0004> <5B57>");
  const std::map<int, std::string> objects = {
      {3, "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [5 0 R] "
          "/ToUnicode 4 0 R >>"},
      {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /DW 1000 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> /FontDescriptor 6 0 R >>"},
      {6, "<< /Type /FontDescriptor /FontName /SimSun /Flags 4 /FontBBox [0 -141 1000 859] /ItalicAngle 0 "
          "/Ascent 859 /Descent -141 /CapHeight 859 /StemV 80 >>"}};
  TextPage page("BT /F1 12 Tf 72 700 Td <0001000200040001> Tj 0 -20 Td <00020004> Tj ET", objects, "",
                {{4, {"", cmap}}});
  ASSERT_EQ(page.Texts(), Texts({u"\u4E2D\u6587\u5B57\u4E2D", u"\u6587\u5B57"}));
  EXPECT_NEAR(page.items[0].positions[1], 84.0f, 0.01f);
  EXPECT_NEAR(page.items[0].right, 120.0f, 0.01f);
}

TEST(PageText, PagePictureRenderingDrawsOnlyTurnedText) {
  const struct {
    const char* content;
    bool painted;
  } cases[] = {
      {"BT /F1 10 Tf 72 700 Td (upright) Tj ET", false},
      {"BT /F1 10 Tf 72 700 Td (upright) Tj ET BT /F1 10 Tf 0 1 -1 0 300 300 Tm (up) Tj ET", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TextPage page(c.content, kHelvetica);
    const auto items = page.Texts();
    page.interpreter->picturePainted = 0;
    ASSERT_TRUE(page.interpreter->RenderPage(1, 1, nullptr, 64.0, 22.5, 792 * kPixelsPerPoint, 612 * kPixelsPerPoint,
                                             1.0, 0, 0, 1, 0, 0, 0));
    EXPECT_EQ(page.interpreter->picturePainted != 0, c.painted);
  }
}

TEST(PageText, InvisibleAndClippedTextIsNotCollected) {
  const struct {
    const char* content;
    Texts expected;
  } cases[] = {
      {"BT /F1 10 Tf 3 Tr 72 700 Td (hidden) Tj 0 Tr (shown) Tj ET", {u"shown"}},
      {"q 0 0 100 100 re W n BT /F1 10 Tf 72 700 Td (outside) Tj ET Q BT /F1 10 Tf 72 50 Td (inside) Tj ET",
       {u"inside"}},
      {"BT 72 700 Td (no font yet) Tj ET", {}},
      {"BT /F9 10 Tf 72 700 Td (unknown font) Tj ET", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TextPage page(c.content, kHelvetica);
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

TEST(PageText, InvisibleTextIsCollectedOnlyAsTheTextOfAScan) {
  const std::map<int, std::pair<std::string, std::string>> image = {
      {20, {"/Type /XObject /Subtype /Image /Width 30 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(900, char(0xE0))}}};
  const std::string resources = "/XObject << /Im1 20 0 R >>";
  const struct {
    const char* what;
    const char* content;
    Texts expected;
  } cases[] = {
      {"an OCR layer over a picture of the whole page",
       "q 612 0 0 792 0 0 cm /Im1 Do Q BT /F1 10 Tf 3 Tr 72 700 Td (scanned) Tj ET", {u"scanned"}},
      {"invisible text over a logo on a page of no picture else",
       "q 100 0 0 100 72 650 cm /Im1 Do Q BT /F1 10 Tf 3 Tr 80 700 Td (hidden) Tj ET", {}},
      {"a picture of half the page: what lies over it is its text, what lies beside it is not",
       "q 612 0 0 400 0 392 cm /Im1 Do Q BT /F1 10 Tf 3 Tr 72 700 Td (over) Tj 0 -600 Td (beside) Tj ET",
       {u"over"}},
      {"visible text and its invisible copy over a scan: once",
       "q 612 0 0 792 0 0 cm /Im1 Do Q BT /F1 10 Tf 72 700 Td (shown) Tj ET BT /F1 10 Tf 3 Tr 72 700 Td (shown) Tj "
       "ET",
       {u"shown"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TextPage page(c.content, kHelvetica, "", image, resources);
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

TEST(PageText, OcrWordsSetUpToTheNextWordStayApart) {
  // An OCR tool that sets each word with its closing blank up to where the next word starts (or a
  // little past it, its measure narrower than the font's): the words must stay apart. "Hello " is
  // 30 points wide in this 10-point font of half-em glyphs; `next` is where "world " starts.
  const std::map<int, std::pair<std::string, std::string>> image = {
      {20, {"/Type /XObject /Subtype /Image /Width 30 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(900, char(0xE0))}}};
  const struct {
    const char* what;
    double next;
  } cases[] = {
      {"the blank reaching the next word", 102.0},
      {"the blank reaching a point and a half past it", 100.5},
      {"a gap of a fifth of a letter", 103.2},
      {"a gap of half a letter", 105.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string content = "q 612 0 0 792 0 0 cm /Im1 Do Q BT /F1 10 Tf 3 Tr 1 0 0 1 72 700 Tm (Hello )Tj 1 0 0 1 " +
                                std::to_string(c.next) + " 700 Tm (world )Tj ET";
    TextPage page(content, kHelvetica, "", image, "/XObject << /Im1 20 0 R >>");
    EXPECT_EQ(page.Texts(), Texts{u"Hello world"});
  }
}

TEST(PageText, TheCropBoxFramesTheCollectedText) {
  // Only what shows inside the page box is collected, glyph by glyph, measured from the box's
  // top-left corner; a crop box reaching past the paper is cut to the media box.
  const std::string content =
      "BT /F1 10 Tf 150 300 Td (Inside) Tj ET BT /F1 10 Tf 72 700 Td (Outside) Tj ET "
      "BT /F1 10 Tf 285 350 Td (Edge) Tj ET";
  const struct {
    const char* box;
    std::vector<std::pair<std::u16string, std::pair<float, float>>> expected;  // text, (left, baseline)
  } cases[] = {
      // The e whose centre lies past the right edge is lost; the rest of its word stays.
      {"/CropBox [100 200 300 400]", {{u"Inside", {50.0f, 100.0f}}, {u"Edg", {185.0f, 50.0f}}}},
      {"/CropBox [-50 -50 700 900]",
       {{u"Inside", {150.0f, 492.0f}}, {u"Outside", {72.0f, 92.0f}}, {u"Edge", {285.0f, 442.0f}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.box);
    TextPage page(content, kHelvetica, c.box);
    ASSERT_EQ(page.items.size(), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
      EXPECT_EQ(page.items[i].text, c.expected[i].first);
      EXPECT_NEAR(page.items[i].left, c.expected[i].second.first, 0.01f);
      EXPECT_NEAR(page.items[i].baseline, c.expected[i].second.second, 0.01f);
    }
  }
}

// A 32 x 32 grey picture (object 20) and a form (object 21) whose content is given; the same
// picture with a soft mask (22, its mask 23), with a stencil mask (24, its mask 25) and with a
// colour-key mask (26).
std::map<int, std::pair<std::string, std::string>> PictureAndForm(const std::string& form) {
  const std::string grey =
      "/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8";
  const std::string samples(32 * 32, '\x80');
  return {{20, {grey, samples}},
          {21, {"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >>", form}},
          {22, {grey + " /SMask 23 0 R", samples}},
          {23, {grey, std::string(32 * 32, '\0')}},
          {24, {grey + " /Mask 25 0 R", samples}},
          {25, {"/Type /XObject /Subtype /Image /Width 32 /Height 32 /ImageMask true", std::string(32 * 4, '\xFF')}},
          {26, {grey + " /Mask [120 140]", samples}}};
}

TEST(PageText, OnlyWhatIsPaintedLaterOverTextHidesIt) {
  const std::string text = "BT /F1 10 Tf 72 700 Td (Some text) Tj ET ";
  const struct {
    std::string content;
    std::string form;
    Texts expected;
  } cases[] = {
      // A white box painted over the text hides it.
      {text + "1 g 60 690 200 30 re f", "", {}},
      // A form paints its background, then its text: all of it shares the Do's operation. (The box
      // painted later elsewhere makes the page's areas reach past the form.)
      {"/Fm Do 1 g 300 100 100 50 re f", "0.9 g 0 0 612 792 re f 0 g " + text, {u"Some text"}},
      // A picture over part of the page hides the text under it; a scan over the whole page keeps
      // the text layer shown before it.
      // (Text elsewhere comes first: the first glyph after a picture always starts an item.)
      {"BT /F1 10 Tf 72 400 Td (Kept) Tj ET " + text + "q 200 0 0 50 60 680 cm /Im Do Q", "", {u"Kept"}},
      {"BT /F1 10 Tf 72 400 Td (Kept) Tj ET " + text + "q 612 0 0 792 0 0 cm /Im Do Q", "", {u"Kept", u"Some text"}},
      // A picture with a mask of any kind paints only some of its box: the text under it stays.
      {"BT /F1 10 Tf 72 400 Td (Kept) Tj ET " + text + "q 200 0 0 50 60 680 cm /Soft Do Q", "",
       {u"Kept", u"Some text"}},
      {"BT /F1 10 Tf 72 400 Td (Kept) Tj ET " + text + "q 200 0 0 50 60 680 cm /Stencil Do Q", "",
       {u"Kept", u"Some text"}},
      {"BT /F1 10 Tf 72 400 Td (Kept) Tj ET " + text + "q 200 0 0 50 60 680 cm /Keyed Do Q", "",
       {u"Kept", u"Some text"}},
      // Text shown as a clip (render mode 7) is drawn by the fill painted through it; once Q ends
      // the clip, a fill covers it again.
      {"BT /F1 10 Tf 7 Tr 72 700 Td (Some text) Tj ET 0 0 1 rg 60 690 200 30 re f", "", {u"Some text"}},
      {"q BT /F1 10 Tf 7 Tr 72 700 Td (Some text) Tj ET Q 1 g 60 690 200 30 re f", "", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TextPage page(c.content, kHelvetica, "", PictureAndForm(c.form),
                  "/XObject << /Im 20 0 R /Fm 21 0 R /Soft 22 0 R /Stencil 24 0 R /Keyed 26 0 R >>");
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

TEST(PageText, AClipAFormLeavesPendingDoesNotClipThePage) {
  // The form ends on a W with no path to paint: the page's next fill must not become a clip that
  // cuts off the text after it.
  TextPage page("/Fm Do 0.9 g 60 600 100 20 re f 0 g BT /F1 10 Tf 72 500 Td (Below the fill) Tj ET", kHelvetica, "",
                PictureAndForm("q 0 0 10 10 re f Q W"), "/XObject << /Fm 21 0 R >>");
  EXPECT_EQ(page.Texts(), Texts({u"Below the fill"}));
}

TEST(PageText, NegativeSizeOrScalingGivesUprightTextWithPositiveBoxes) {
  const struct {
    const char* content;
    const char* pageExtra;
    float left, baseline;
  } cases[] = {
      // A negative size turns the glyphs by 180 degrees: upright on a page turned by 180.
      {"BT /F1 -10 Tf 1 0 0 1 300 100 Tm (Mirror) Tj ET", "/Rotate 180", 312.0f, 100.0f},
      // Negative size and scaling under a flipped y axis: upright, running right.
      {"1 0 0 -1 0 792 cm BT /F1 -10 Tf -100 Tz 312 100 Td (Mirror) Tj ET", "", 312.0f, 100.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.content);
    TextPage page(c.content, kHelvetica, c.pageExtra);
    ASSERT_EQ(page.Texts(), Texts({u"Mirror"}));
    const Item& item = page.items[0];
    EXPECT_NEAR(item.left, c.left, 0.01f);
    EXPECT_NEAR(item.right, c.left + 30.0f, 0.01f);
    EXPECT_NEAR(item.baseline, c.baseline, 0.01f);
    EXPECT_NEAR(item.top, c.baseline - 10.0f, 0.01f);
    for (size_t i = 1; i < item.positions.size(); ++i)
      EXPECT_NEAR(item.positions[i] - item.positions[i - 1], 5.0f, 0.01f);
  }
}

TEST(PageText, ALineSplitOffByAnOverlappingLineKeepsItsText) {
  // The tall arrow reaches down into the next line, whose first glyphs then land on glyphs of the
  // first line: the first line is split off, and both lines keep their text.
  TextPage page("BT /F1 13 Tf 465.1 655.36 Td (>) Tj ET BT /F1 7 Tf 484.8 662.64 Td (Make sure the SSN above) Tj ET "
                "BT /F1 7 Tf 489.8 654.24 Td (and on line 6c) Tj ET",
                kHelvetica);
  bool first = false, second = false;
  for (const std::u16string& t : page.Texts()) {
    first = first || t.find(u"Make sure the SSN above") != std::u16string::npos;
    second = second || t.find(u"and on line") != std::u16string::npos;
  }
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
}

TEST(PageText, AGlyphWithoutAdvanceIsKept) {
  // The font gives the circumflex no width, as fonts do for marks set over the glyph before them.
  std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
  for (int c = 32; c <= 126; ++c) widths += c == '^' ? "0 " : "500 ";
  TextPage page("BT /F1 10 Tf 72 700 Td (A^) Tj ET",
                {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths + "] >>"}});
  ASSERT_EQ(page.Texts(), Texts({u"A^"}));
  EXPECT_NEAR(page.items[0].positions[1], 77.0f, 0.01f);
}

TEST(PageText, WordSpacingWidensTheOneByteCode32Only) {
  // Tw 10 at size 10: the code 32 of a simple font advances 10 points more, whatever its text;
  // another code is not widened even when its text is a blank, nor is a two-byte code.
  const std::string toUnicode = ToUnicodeMap("<0000> <FFFF>", 3, "<0024> <0041> <0003> <0020> <0025> <0042>");
  const std::map<int, std::string> cid = {
      {3, "<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H /DescendantFonts [5 0 R] "
          "/ToUnicode 4 0 R >>"},
      {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /DW 500 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}};
  auto simple = [](const std::string& differences) {
    return std::map<int, std::string>{
        {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + HalfEmWidths() +
                " /Encoding << /Type /Encoding /Differences [" + differences + "] >> >>"}};
  };
  const struct {
    const char* shown;
    std::map<int, std::string> objects;
    std::u16string text;
    float lastX;
  } cases[] = {
      {"(A B)", kHelvetica, u"AB", 92.0f},
      {"(A B)", simple("32 /X"), u"AXB", 92.0f},     // code 32 drawn as X
      {"(A!B)", simple("33 /space"), u"AB", 82.0f},  // a blank that is not code 32
      {"<002400030025>", cid, u"AB", 82.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TextPage page(std::string("BT /F1 10 Tf 10 Tw 72 700 Td ") + c.shown + " Tj ET", c.objects, "",
                  {{4, {"", toUnicode}}});
    ASSERT_EQ(page.items.size(), 1u);
    // The builder may add blanks of its own for a wide gap; the letters are what count.
    std::u16string letters;
    for (char16_t u : page.items[0].text)
      if (u != u' ') letters += u;
    EXPECT_EQ(letters, c.text);
    EXPECT_NEAR(page.items[0].positions.back(), c.lastX, 0.01f);
  }
  // A Type 3 glyph on code 32 stays as tall as its own advance: the word spacing only moves on.
  std::string widths = "[1000";
  for (int c = 33; c <= 65; ++c) widths += " 1000";
  TextPage page("BT /F1 10 Tf 50 Tw 100 100 Td (A A) Tj ET",
                {{3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                     "/CharProcs << /A 4 0 R >> /Encoding << /Type /Encoding /Differences [32 /A 65 /A] >> "
                     "/FirstChar 32 /LastChar 65 /Widths " + widths + "] >>"}},
                "", {{4, {"", "1000 0 d0 0 0 1000 1000 re f"}}});
  ASSERT_EQ(page.Texts(), Texts({u"AAA"}));
  EXPECT_NEAR(page.items[0].positions[2], 170.0f, 0.01f);
  EXPECT_NEAR(page.items[0].baseline - page.items[0].top, 10.0f, 0.01f);
}

// A Type 3 font whose glyphs are named by their codes (a65 for 65) reads as its codes; in the
// dingbat font the same names are dingbats, and a Type 3 font in the dingbats' layout (a1 at 33)
// keeps them too.
TEST(PageText, GlyphsNamedByTheirCodesReadAsTheirCodes) {
  auto type3 = [](const std::string& differences) {
    return std::map<int, std::string>{
        {3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
            "/CharProcs << >> /Encoding << /Type /Encoding /Differences [" + differences + "] >> " +
            HalfEmWidths() + " >>"}};
  };
  const struct {
    const char* shown;
    std::map<int, std::string> objects;
    std::u16string text;
  } cases[] = {
      {"(HIAa)", type3("65 /a65 72 /g72 /G073 97 /c97"), u"HIAa"},
      {"(!\")", type3("33 /a1 /a2"), u"\u2701\u2702"},
      {"(I)", {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats /Encoding << /Differences [73 /a73] >> >>"}},
       u"\u25A0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TextPage page(std::string("BT /F1 10 Tf 72 700 Td ") + c.shown + " Tj ET", c.objects);
    EXPECT_EQ(page.Texts(), Texts({c.text}));
  }
}

// The standard Symbol font without an Encoding reads its codes by its own encoding.
TEST(PageText, SymbolWithoutAnEncodingReadsItsOwnCodes) {
  TextPage page("BT /F1 10 Tf 72 700 Td (abp\\243\\263\\261) Tj ET",
                {{3, "<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>"}});
  EXPECT_EQ(page.Texts(), Texts({u"\u03B1\u03B2\u03C0\u2264\u2265\u00B1"}));
}

// A blank whose advance word spacing cancels parts no words; a blank that advances does.
TEST(PageText, ABlankTheSpacingCancelsPartsNoWords) {
  const struct {
    const char* spacing;
    const char* shown;
    Texts texts;
  } cases[] = {
      {"-4.5 Tw", "(hav e) Tj", {u"have"}},         // 5-point blank, 0.5 point left
      {"-0.5 Tc -4 Tw", "(hav e) Tj", {u"have"}},   // both spacings: the letters close up too
      {"0 Tw", "[(hav ) 450 (e)] TJ", {u"have"}},  // a kern takes the blank's room
      {"0 Tw", "(have it) Tj", {u"have it"}},
      {"-1 Tw", "(have it) Tj", {u"have it"}},      // a tight line's blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shown);
    TextPage page(std::string("BT /F1 10 Tf ") + c.spacing + " 72 700 Td " + c.shown + " ET", kHelvetica);
    EXPECT_EQ(page.Texts(), c.texts);
  }
}

TEST(PageText, TextPastTheRenderingsBudgetShowsNothing) {
  // A million array numbers use up what one rendering shows: the string after them is not shown.
  std::string numbers = "[";
  numbers.reserve(size_t(C_PDF_PageInterpreter::kMaxShownPerRendering) * 2 + 10);
  for (int64_t i = 0; i < C_PDF_PageInterpreter::kMaxShownPerRendering; ++i) numbers += "0 ";
  numbers += "] TJ";
  TextPage few("BT /F1 10 Tf 100 700 Td [0 0 0] TJ (late) Tj ET", kHelvetica);
  EXPECT_EQ(few.Texts(), (Texts{u"late"}));
  TextPage many("BT /F1 10 Tf 100 700 Td " + numbers + " (late) Tj ET", kHelvetica);
  EXPECT_EQ(many.Texts(), Texts{});
}

TEST(PageText, ShownArrayPassesOverWhatIsNeitherStringNorNumber) {
  // An operator written inside the brackets, a name or a boolean is no text; the numbers around
  // it still move the next string.
  const struct {
    const char* array;
    std::u16string text;
    float lastX;
  } cases[] = {
      {"[(AB) 0 Tc -500 (C)]", u"AB C", 87.0f},
      {"[(AB) /N (C)]", u"ABC", 82.0f},
      {"[(AB) true -500 (C)]", u"AB C", 87.0f},
      {"[Tc (ABC)]", u"ABC", 82.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.array);
    TextPage page(std::string("BT /F1 10 Tf 72 700 Td ") + c.array + " TJ ET", kHelvetica);
    ASSERT_EQ(page.Texts(), Texts({c.text}));
    EXPECT_NEAR(page.items[0].positions.back(), c.lastX, 0.01f);
  }
}

// The text each case's reader sees (pdftotext shows the same characters for these pages).
TEST(PageText, TextThatReadersShowIsKept) {
  const std::map<int, std::string> type3 = {
      {3, "<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
          "/CharProcs << /a 4 0 R /b 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
          "/FirstChar 97 /LastChar 98 /Widths [500 600] >>"}};
  // The procedure of a restores three states it never saved.
  const std::map<int, std::pair<std::string, std::string>> procedures = {
      {4, {"", "500 0 d0 Q Q Q 0 0 500 500 re f"}}, {5, {"", "600 0 d0 0 0 600 600 re f"}}};
  auto type0 = [](const std::string& more) {
    return std::map<int, std::string>{
        {3, "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity /DescendantFonts [5 0 R] " +
                more + " >>"},
        {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /DW 500 "
            "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}};
  };
  const std::map<int, std::pair<std::string, std::string>> toUnicode = {
      {4, {"", ToUnicodeMap("<0000> <FFFF>", 2, "<0041> <0041> <0042> <0042>")}}};
  std::string allWidths = "/FirstChar 32 /LastChar 255 /Widths [";
  for (int c = 32; c <= 255; ++c) allWidths += "500 ";
  const std::map<int, std::string> winAnsi = {
      {3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding " + allWidths + "] >>"}};
  const struct {
    const char* name;
    std::string content;
    std::map<int, std::string> objects;
    std::string pageExtra;
    std::map<int, std::pair<std::string, std::string>> streams;
    Texts expected;
  } cases[] = {
      // A page turned by no quarter turn shows unturned.
      {"rotation of 45 degrees", "BT /F1 10 Tf 72 700 Td (Tilted page) Tj ET", kHelvetica, "/Rotate 45", {},
       {u"Tilted page"}},
      // The procedure's Q would restore the page's state of one unit = 1000 points down.
      {"unbalanced Q in a glyph procedure",
       "1 0 0 1 0 -1000 cm q 1 0 0 1 0 1000 cm BT /F1 10 Tf 72 700 Td (a) Tj ET BT /F1 10 Tf 100 700 Td (bbb) Tj ET Q",
       type3, "", procedures, {u"a", u"bbb"}},
      // A CMap name with no file behind it: the codes are two bytes each.
      {"unknown CMap name with a ToUnicode map", "BT /F1 10 Tf 72 700 Td <00410042> Tj ET",
       type0("/ToUnicode 4 0 R"), "", toUnicode, {u"AB"}},
      {"unknown CMap name without a map", "BT /F1 10 Tf 72 700 Td (AB) Tj ET", type0(""), "", {}, {u"\u4142"}},
      // Shown strings are codes: FE FF is no byte-order mark.
      {"string starting FE FF", "BT /F1 10 Tf 72 700 Td (\\376\\377AB) Tj ET", winAnsi, "", {},
       {u"\u00FE\u00FFAB"}},
      // Small text laid over a big initial: both stay.
      {"small text on a big letter",
       "BT /F1 80 Tf 72 700 Td (W) Tj ET BT /F1 10 Tf 300 700 Td (elcome) Tj ET BT /F1 10 Tf 80 720 Td (tiny) Tj ET",
       kHelvetica, "", {}, {u"W", u"elcome", u"tiny"}},
      // A larger copy of the first letter over a word: the word keeps its letters.
      {"larger repeat of a letter", "BT /F1 10 Tf 72 700 Td (abc) Tj ET BT /F1 14 Tf 72 700 Td (a) Tj ET", kHelvetica,
       "", {}, {u"abc", u"a"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page(c.content, c.objects, c.pageExtra, c.streams);
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

// Annotation appearances are drawn after the page: what they paint hides the text under it only
// where it is painted, opaque and normally blended.
TEST(PageText, OnlyAnOpaqueAppearanceHidesText) {
  const struct {
    const char* name;
    std::string extGState;
    std::string fill;
    const char* rect;
    const char* bbox;
    Texts expected;
  } cases[] = {
      {"opaque fill", "", "1 1 0 rg 0 0 100 17 re f", "[70 695 170 712]", "[0 0 100 17]", {}},
      {"multiplied fill", "<< /BM /Multiply >>", "/GS0 gs 1 1 0 rg 0 0 100 17 re f", "[70 695 170 712]",
       "[0 0 100 17]", {u"Highlighted words"}},
      {"blend modes listed", "<< /BM [/Multiply /Normal] >>", "/GS0 gs 1 1 0 rg 0 0 100 17 re f", "[70 695 170 712]",
       "[0 0 100 17]", {u"Highlighted words"}},
      {"translucent fill", "<< /ca 0.4 >>", "/GS0 gs 1 1 0 rg 0 0 100 17 re f", "[70 695 170 712]", "[0 0 100 17]",
       {u"Highlighted words"}},
      {"normal and opaque again", "<< /ca 1 /BM /Normal >>", "/GS0 gs 1 1 0 rg 0 0 100 17 re f", "[70 695 170 712]",
       "[0 0 100 17]", {}},
      // The form's BBox clips the fill to the annotation's small rectangle elsewhere on the page.
      {"fill reaching past the form's box", "", "1 g -230 0 240 415 re f", "[300 300 310 310]", "[0 0 10 10]",
       {u"Highlighted words"}},
      {"fill wholly outside the form's box", "", "1 g -230 395 100 20 re f", "[300 300 310 310]", "[0 0 10 10]",
       {u"Highlighted words"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objects = kHelvetica;
    objects[12] = std::string("<< /Type /Annot /Subtype /Highlight /Rect ") + c.rect + " /AP << /N 14 0 R >> >>";
    if (!c.extGState.empty()) objects[13] = c.extGState;
    const std::string resources = c.extGState.empty() ? "" : " /Resources << /ExtGState << /GS0 13 0 R >> >>";
    TextPage page("BT /F1 10 Tf 72 700 Td (Highlighted words) Tj ET", objects, "/Annots [12 0 R]",
                  {{14, {std::string("/Type /XObject /Subtype /Form /BBox ") + c.bbox + resources, c.fill}}});
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

TEST(PageText, LinkRunsCoverTheLinkedGlyphs) {
  // Glyphs are 5 points wide: "here", units 4 to 7, has its centres from 94.5 to 109.5 along the
  // line. The link's rectangle is in default user space whatever the page's box and rotation.
  const struct {
    const char* name;
    const char* content;
    const char* page;
    const char* link;
  } cases[] = {
      {"plain", "BT /F1 10 Tf 72 700 Td (see here now) Tj ET", "", "/Rect [91 695 112 712] /A 13 0 R"},
      {"cropped", "BT /F1 10 Tf 72 700 Td (see here now) Tj ET", "/CropBox [50 600 400 792]",
       "/Rect [91 695 112 712] /A 13 0 R"},
      // The line runs up the page, upright once the page is turned a quarter clockwise.
      {"turned", "BT /F1 10 Tf 0 1 -1 0 300 72 Tm (see here now) Tj ET", "/Rotate 90",
       "/Rect [285 93 310 112] /A 13 0 R"},
      // Action, URI and rectangle in objects of their own.
      {"indirect", "BT /F1 10 Tf 72 700 Td (see here now) Tj ET", "", "/Rect 14 0 R /A << /S /URI /URI 15 0 R >>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objects = kHelvetica;
    objects[12] = std::string("<< /Type /Annot /Subtype /Link ") + c.link + " >>";
    objects[13] = "<< /S /URI /URI (http://example.com/) >>";
    objects[14] = "[91 695 112 712]";
    objects[15] = "(http://example.com/)";
    TextPage page(c.content, objects, std::string("/Annots [12 0 R] ") + c.page);
    ASSERT_EQ(page.Texts(), Texts({u"see here now"}));
    EXPECT_EQ(page.items[0].links, (std::vector<std::pair<int32_t, int32_t>>{{4, 8}}));
  }
}

TEST(PageText, QuadPointsNarrowALinkToTheWordsTheyCover) {
  // Two lines of 5-point glyphs: "one two three" on the baseline 700 ("three", units 8 to 12, from
  // x 112 to 137) and "four five six" on 686 ("four", units 0 to 3, from 72 to 92). A link whose
  // rectangle takes both lines whole, as a link broken over a line end has it, lists the two boxes
  // of "three" and "four".
  const std::string content = "BT /F1 10 Tf 72 700 Td (one two three) Tj 0 -14 Td (four five six) Tj ET";
  const std::string rect = "/Rect [70 680 150 714] ";
  const std::string quads = "[112 712 137 712 112 698 137 698 72 698 92 698 72 684 92 684]";
  using Runs = std::vector<std::pair<int32_t, int32_t>>;
  const struct {
    const char* name;
    std::string quadPoints;
    Runs first, second;
  } cases[] = {
      {"quadrilaterals", "/QuadPoints " + quads, {{8, 13}}, {{0, 4}}},
      // In counter-clockwise order, and the array in an object of its own.
      {"other order", "/QuadPoints [112 698 137 698 137 712 112 712 72 684 92 684 92 698 72 698]", {{8, 13}}, {{0, 4}}},
      {"indirect", "/QuadPoints 14 0 R", {{8, 13}}, {{0, 4}}},
      // Without a usable entry the rectangle counts: both lines whole.
      {"absent", "", {{0, 13}}, {{0, 13}}},
      {"not eight numbers each", "/QuadPoints [112 712 137 712 112 698 137 698 72]", {{0, 13}}, {{0, 13}}},
      {"a point outside the rectangle", "/QuadPoints [112 712 137 712 112 698 137 698 72 698 92 698 72 684 92 670]",
       {{0, 13}}, {{0, 13}}},
      {"not a number", "/QuadPoints [112 712 137 712 112 698 137 /x]", {{0, 13}}, {{0, 13}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objects = kHelvetica;
    objects[12] = "<< /Type /Annot /Subtype /Link " + rect + c.quadPoints + " /A << /S /URI /URI (http://a.example/) >> >>";
    objects[14] = quads;
    TextPage page(content, objects, "/Annots [12 0 R]");
    ASSERT_EQ(page.Texts(), Texts({u"one two three", u"four five six"}));
    EXPECT_EQ(page.items[0].links, c.first);
    EXPECT_EQ(page.items[1].links, c.second);
  }
}

TEST(PageText, AdjacentLinksToOtherTargetsGetARunEach) {
  // "see" (units 0 to 2, x 72 to 87) and "here" (units 4 to 7, x 92 to 112) under two links that
  // meet between the words; the second link's glyphs start a run of their own. A link of the same
  // target that meets the first one goes on with its run.
  const struct {
    const char* name;
    const char* secondTarget;
    std::vector<std::pair<int32_t, int32_t>> runs;
  } cases[] = {
      {"other target", "(http://b.example/)", {{0, 3}, {4, 8}}},
      {"same target", "(http://a.example/)", {{0, 8}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> objects = kHelvetica;
    objects[12] = "<< /Type /Annot /Subtype /Link /Rect [70 695 89 712] /A << /S /URI /URI (http://a.example/) >> >>";
    objects[13] = std::string("<< /Type /Annot /Subtype /Link /Rect [89 695 113 712] /A << /S /URI /URI ") +
                  c.secondTarget + " >> >>";
    TextPage page("BT /F1 10 Tf 72 700 Td (see here now) Tj ET", objects, "/Annots [12 0 R 13 0 R]");
    ASSERT_EQ(page.Texts(), Texts({u"see here now"}));
    EXPECT_EQ(page.items[0].links, c.runs);
  }
}

TEST(PageText, LinkSearchesStopAtThePagesBudget) {
  // Every glyph looks through the links before the last one, which alone covers "here" on the first
  // and the last line. Five thousand links that miss every glyph and four thousand glyphs between
  // the two lines use up the page's tests: a file of many links and many glyphs must not cost their
  // product, so the last line takes no link.
  constexpr int kMisses = 5000;
  constexpr int kFillerLines = 40, kFillerGlyphs = 100;
  static_assert(int64_t(kMisses + 1) * kFillerLines * kFillerGlyphs > C_PDF_PageContent::kMaxLinkTests);
  std::string annots = "[";
  for (int i = 0; i < kMisses; ++i) annots += "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI (http://m/) >> >> ";
  annots += "<< /Subtype /Link /Rect [91 60 112 712] /A << /S /URI /URI (http://a.example/) >> >>]";
  std::string content = "BT /F1 10 Tf 72 700 Td (see here now) Tj /F1 5 Tf 6 TL 150 -10 Td";
  for (int line = 0; line < kFillerLines; ++line) content += " T* (" + std::string(kFillerGlyphs, 'x') + ") Tj";
  content += " /F1 10 Tf -150 -400 Td (see here now) Tj ET";
  TextPage page(content, kHelvetica, "/Annots " + annots);
  ASSERT_GE(page.items.size(), 2u);
  const Item &first = page.items.front(), &last = page.items.back();
  ASSERT_EQ(first.text, u"see here now");
  ASSERT_EQ(last.text, u"see here now");
  EXPECT_EQ(first.links, (std::vector<std::pair<int32_t, int32_t>>{{4, 8}}));
  EXPECT_TRUE(last.links.empty());
}

TEST(PageText, AGlyphIsCollectedWhenItsCentreLiesInsideTheClip) {
  // The clip runs from x 100 to 300 and from y 702 up. Glyphs are 5 points wide and 10 tall on the
  // baseline y 700: a centres at 95.5, b at 100.5, c at 295.5, d at 300.5; the line's centre is
  // at 705 although its baseline lies below the clip.
  TextPage page("q 100 702 200 90 re W n BT /F1 10 Tf 93 700 Td (ab) Tj 200 0 Td (cd) Tj ET Q", kHelvetica);
  EXPECT_EQ(page.Texts(), Texts({u"b", u"c"}));
}

TEST(PageText, SkewedTextIsCollectedOnlyWhenSlantedLikeItalics) {
  const struct {
    const char* matrix;
    Texts expected;
  } cases[] = {
      {"1 0 0 1 72 700", {u"Text"}},
      {"1 0 0.3 1 72 700", {u"Text"}},  // slanted by 17 degrees: upright
      {"1 0 0.7 1 72 700", {}},         // by 35 degrees: too far
      {"1 0.1 0 1 72 700", {}},         // the baseline climbs by 6 degrees
      {"1 0.01 0.3 1 72 700", {u"Text"}},  // by less than one degree
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.matrix);
    TextPage page(std::string("BT /F1 10 Tf ") + c.matrix + " Tm (Text) Tj ET", kHelvetica);
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

TEST(PageText, FontsArePreparedAtTheSizeShownOnThePage) {
  // The size the glyphs are drawn at, in points on the page: the font size times the matrices'
  // scale, widened by horizontal scaling above 100 but never narrowed by one below.
  const struct {
    const char* state;
    double size;
  } cases[] = {
      {"/F1 10 Tf 72 700 Td", 10.0}, {"/F1 10 Tf 50 Tz 72 700 Td", 10.0}, {"/F1 10 Tf 200 Tz 72 700 Td", 20.0},
      {"/F1 -10 Tf 72 700 Td", 10.0}, {"/F1 10 Tf 2 0 0 2 72 700 Tm", 20.0}, {"/F1 10 Tf 0 2 -2 0 72 700 Tm", 20.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    TextPage page(std::string("BT ") + c.state + " (Text) Tj ET", kHelvetica);
    ASSERT_NE(page.document.resourceCache, nullptr);
    const auto& fonts = page.document.resourceCache->fonts->fonts;
    ASSERT_EQ(fonts.size(), 1u);
    EXPECT_NEAR(fonts[0]->glyphSize, c.size, 1e-4);
  }
}

TEST(PageText, FormsRunThirtyTwoDeep) {
  // Each of 40 forms shows its line and then draws the next: the first 32 run, the rest do not.
  std::map<int, std::pair<std::string, std::string>> forms;
  for (int i = 1; i <= 40; ++i) {
    const bool last = i == 40;
    forms[20 + i] = {"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> " +
                         (last ? std::string() : "/XObject << /Fm " + std::to_string(21 + i) + " 0 R >> ") + ">>",
                     "BT /F1 10 Tf 72 " + std::to_string(770 - 18 * i) + " Td (L" + std::to_string(i) + ") Tj ET" +
                         (last ? "" : " /Fm Do")};
  }
  TextPage page("/Fm Do", kHelvetica, "", forms, "/XObject << /Fm 21 0 R >>");
  ASSERT_EQ(page.items.size(), size_t(C_PDF_PageInterpreter::kMaxFormDepth));
  EXPECT_EQ(page.items.back().text, u"L32");
}

TEST(PageText, ASymbolFaceWithAToUnicodeMapReadsAsText) {
  std::string widths = "/FirstChar 31 /LastChar 126 /Widths [";
  for (int c = 31; c <= 126; ++c) widths += "500 ";
  widths += "]";
  auto font = [&](const char* subtype, const char* name, const std::string& more) {
    return std::map<int, std::string>{
        {3, std::string("<< /Type /Font /Subtype /") + subtype + " /BaseFont /" + name + " " + widths +
                " /FontDescriptor 5 0 R " + more + " >>"},
        {5, std::string("<< /Type /FontDescriptor /FontName /") + name +
                " /Flags 4 /FontBBox [0 -200 1000 900] /ItalicAngle 0 /Ascent 900 /Descent -200 /CapHeight 700 "
                "/StemV 80 >>"}};
  };
  const std::map<int, std::pair<std::string, std::string>> toUnicode = {
      {4, {"", ToUnicodeMap("<00> <FF>", 3, "<61> <0061> <62> <0062> <63> <0063>")}}};
  const struct {
    const char* name;
    std::map<int, std::string> objects;
    const char* shown;
    Texts expected;
  } cases[] = {
      // A symbol font's characters (read as the Greek letters its codes draw) keep a narrow gap to
      // the next item: 12 points apart, c is one.
      {"Symbol", font("Type1", "Symbol", ""), "[(ab) -1200 (c)] TJ", {u"\u03B1\u03B2", u"\u03C7"}},
      // Mapped to text, the face stands for an ordinary one: c joins the item after blanks.
      {"Symbol with a ToUnicode map", font("Type1", "Symbol", "/ToUnicode 4 0 R"), "[(ab) -1200 (c)] TJ",
       {u"ab   c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page(std::string("BT /F1 10 Tf 72 700 Td ") + c.shown + " ET", c.objects, "", toUnicode);
    EXPECT_EQ(page.Texts(), c.expected);
  }
}

}  // namespace

namespace {

C_PDF_GlyphRecord GridGlyph(float x, float y) {
  C_PDF_GlyphRecord r;
  r.code = u'a';
  r.x = x;
  r.y = y;
  r.width = 5;
  return r;
}

}  // namespace

// A page's gutter grid covers the box its glyphs take, and a box larger than its glyphs can stand
// for gets no grid: the grid's cost follows the glyphs, not the page box the file states.
TEST(GutterGrid, CoversTheGlyphsBoxWithinItsBudget) {
  // Two columns of 30 lines on a page of 400 points square.
  std::vector<C_PDF_GlyphRecord> columns;
  for (int line = 0; line < 30; ++line) {
    for (int x = 20; x < 185; x += 6) columns.push_back(GridGlyph(float(x), float(20 + 12 * line)));
    for (int x = 215; x < 380; x += 6) columns.push_back(GridGlyph(float(x), float(20 + 12 * line)));
  }
  const int64_t far = 3000;  // two glyphs this far apart span 9 million cells
  std::vector<C_PDF_GlyphRecord> corners = {GridGlyph(1, 1), GridGlyph(far, far)};
  std::vector<C_PDF_GlyphRecord> crowded = corners;
  while (int64_t(crowded.size()) * C_PDF_GutterGrid::kCellsPerGlyph < (far + 6) * (far + 3))
    crowded.push_back(GridGlyph(10, 10));
  const struct {
    const char* what;
    int32_t page;  // square points
    const std::vector<C_PDF_GlyphRecord>* glyphs;
    bool created;
  } cases[] = {
      {"two columns", 400, &columns, true},
      {"two far corners", 4000, &corners, false},
      {"far corners among enough glyphs", 4000, &crowded, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    C_PDF_GutterGrid grid;
    grid.Create(c.page, c.page, *c.glyphs);
    EXPECT_EQ(grid.Created(), c.created);
    for (const C_PDF_GlyphRecord& r : *c.glyphs) grid.AddGlyph(int32_t(r.x), int32_t(r.width + 0.5), int32_t(r.y), r.code);
    grid.Analyse();
    if (c.glyphs == &columns) {
      EXPECT_TRUE(grid.HasGutterLeftOf(215, 20 + 12 * 10));
      EXPECT_FALSE(grid.HasGutterLeftOf(100, 20 + 12 * 10));
    }
  }
}

namespace {

// A Type 0 font whose ToUnicode map gives look-alike Kangxi radicals (一 as U+2F00, 日 as U+2F47)
// for codes 1 and 2, which read as those ideographs, and the ideograph 中 for code 3.
std::map<int, std::string> RadicalFont() {
  return {{3, "<< /Type /Font /Subtype /Type0 /BaseFont /NotoSansCJKsc-Regular /Encoding /Identity-H "
              "/DescendantFonts [5 0 R] /ToUnicode 4 0 R >>"},
          {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /NotoSansCJKsc-Regular /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}};
}

std::map<int, std::pair<std::string, std::string>> RadicalMap() {
  return {{4, {"", ToUnicodeMap("<0000> <FFFF>", 3, "<0001> <2F00> <0002> <2F47> <0003> <4E2D>")}}};
}

}  // namespace

TEST(PageText, ActualTextStandsForTheGlyphsOfItsSpan) {
  struct Case {
    const char* name;
    std::string content;
    Texts texts;
  } cases[] = {
      {"one span a glyph",
       "BT /F1 12 Tf 72 700 Td /Span <</ActualText <FEFF4E00>>> BDC <0001> Tj EMC "
       "/Span <</ActualText <FEFF65E5>>> BDC <0002> Tj EMC <0003> Tj ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"a nested span gives nothing of its own",
       "BT /F1 12 Tf 72 700 Td /Span <</ActualText <FEFF4E00>>> BDC /Span <</ActualText <FEFF0041>>> BDC "
       "<0001> Tj EMC EMC <0003> Tj ET",
       {u"\u4E00\u4E2D"}},
      {"a span over two text objects",
       "/Span <</ActualText <FEFF4E0065E5>>> BDC BT /F1 12 Tf 72 700 Td <0001> Tj ET "
       "BT /F1 12 Tf 84 700 Td <0002> Tj ET EMC BT /F1 12 Tf 96 700 Td <0003> Tj ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"more characters than glyphs share the last glyph",
       "BT /F1 12 Tf 72 700 Td /Span <</ActualText <FEFF4E0065E54E2D>>> BDC <0001> Tj EMC ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"a span without ActualText and an unbalanced EMC change nothing: the radicals read as ideographs",
       "BT /F1 12 Tf 72 700 Td EMC /P <</MCID 0>> BDC <00010002> Tj EMC ET",
       {u"\u4E00\u65E5"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page(c.content, RadicalFont(), "", RadicalMap());
    EXPECT_EQ(page.Texts(), c.texts);
  }
}

TEST(PageText, ActualTextOfANamedPropertyListStandsForTheGlyphsOfItsSpan) {
  // The page's property lists: MC0 and MC1 direct, MC2 through a reference to a list whose
  // ActualText is itself a reference; MC3 a list of two characters; MC4 in PDFDocEncoding.
  const std::string properties =
      "/Properties << /MC0 << /ActualText <FEFF4E00> >> /MC1 << /ActualText <FEFF65E5> >> /MC2 20 0 R "
      "/MC3 << /ActualText <FEFF4E0065E5> >> /MC4 << /ActualText <84> >> >>";
  struct Case {
    const char* name;
    std::string content;
    Texts texts;
  } cases[] = {
      {"one span a glyph",
       "BT /F1 12 Tf 72 700 Td /Span /MC0 BDC <0001> Tj EMC /Span /MC1 BDC <0002> Tj EMC <0003> Tj ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"a list and its text through references", "BT /F1 12 Tf 72 700 Td /Span /MC2 BDC <0002> Tj EMC ET", {u"\u4E2D"}},
      {"PDFDocEncoding", "BT /F1 12 Tf 72 700 Td /Span /MC4 BDC <0001> Tj EMC ET", {u"\u2014"}},
      {"a named span inside a named one gives nothing of its own",
       "BT /F1 12 Tf 72 700 Td /Span /MC3 BDC <0001> Tj /Span /MC0 BDC <0001> Tj EMC EMC <0003> Tj ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"an inline span inside a named one",
       "BT /F1 12 Tf 72 700 Td /Span /MC0 BDC /Span <</ActualText <FEFF0041>>> BDC <0001> Tj EMC EMC <0003> Tj ET",
       {u"\u4E00\u4E2D"}},
      {"a named span inside an inline one",
       "BT /F1 12 Tf 72 700 Td /Span <</ActualText <FEFF65E5>>> BDC /Span /MC0 BDC <0001> Tj EMC EMC <0003> Tj ET",
       {u"\u65E5\u4E2D"}},
      {"a named span over two text objects",
       "/Span /MC3 BDC BT /F1 12 Tf 72 700 Td <0001> Tj ET BT /F1 12 Tf 84 700 Td <0002> Tj ET EMC "
       "BT /F1 12 Tf 96 700 Td <0003> Tj ET",
       {u"\u4E00\u65E5\u4E2D"}},
      {"a name the page's lists do not hold", "BT /F1 12 Tf 72 700 Td /Span /MCX BDC <0001> Tj EMC ET", {u"\u4E00"}},
      {"an empty name", "BT /F1 12 Tf 72 700 Td /Span / BDC <0001> Tj EMC ET", {u"\u4E00"}},
  };
  const std::map<int, std::string> objects = {{20, "<< /ActualText 21 0 R >>"}, {21, "<FEFF4E2D>"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> all = RadicalFont();
    all.insert(objects.begin(), objects.end());
    TextPage page(c.content, all, "", RadicalMap(), properties);
    EXPECT_EQ(page.Texts(), c.texts);
  }
}

TEST(PageText, NamedPropertyListsOfAFormAreTheForm) {
  // The page and the form both name a list MC0: the form's own resources hold while it runs, the
  // page's again after it.
  std::map<int, std::string> objects = RadicalFont();
  std::map<int, std::pair<std::string, std::string>> streams = RadicalMap();
  streams[30] = {"/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> "
                 "/Properties << /MC0 << /ActualText <FEFF65E5> >> >> >>",
                 "BT /F1 12 Tf 84 700 Td /Span /MC0 BDC <0001> Tj EMC ET"};
  TextPage page("BT /F1 12 Tf 72 700 Td /Span /MC0 BDC <0001> Tj EMC ET /Fm0 Do "
                "BT /F1 12 Tf 96 700 Td /Span /MC0 BDC <0001> Tj EMC ET",
                objects, "", streams,
                "/XObject << /Fm0 30 0 R >> /Properties << /MC0 << /ActualText <FEFF4E00> >> >>");
  EXPECT_EQ(page.Texts(), Texts({u"\u4E00\u65E5\u4E00"}));
}

TEST(PageText, BrokenNamedPropertyListsLeaveTheGlyphsTheirOwnText) {
  struct Case {
    const char* name;
    std::string properties;
    std::map<int, std::string> objects;
  } cases[] = {
      {"a list that is no dictionary", "/Properties << /MC0 (text) >>", {}},
      {"a list that is a number", "/Properties << /MC0 7 >>", {}},
      {"an ActualText that is a name", "/Properties << /MC0 << /ActualText /Text >> >>", {}},
      {"an ActualText that is an array", "/Properties << /MC0 << /ActualText [(a)] >> >>", {}},
      {"Properties that are no dictionary", "/Properties [/MC0]", {}},
      {"a list that refers to itself", "/Properties << /MC0 20 0 R >>", {{20, "20 0 R"}}},
      {"lists that refer to each other", "/Properties << /MC0 20 0 R >>", {{20, "21 0 R"}, {21, "20 0 R"}}},
      {"Properties that refer to themselves", "/Properties 20 0 R", {{20, "20 0 R"}}},
      {"an ActualText that refers to itself", "/Properties << /MC0 << /ActualText 20 0 R >> >>", {{20, "20 0 R"}}},
      {"a list that no object holds", "/Properties << /MC0 40 0 R >>", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::map<int, std::string> all = RadicalFont();
    all.insert(c.objects.begin(), c.objects.end());
    TextPage page("BT /F1 12 Tf 72 700 Td /Span /MC0 BDC <0001> Tj EMC <0003> Tj ET", all, "", RadicalMap(),
                  c.properties);
    EXPECT_EQ(page.Texts(), Texts({u"\u4E00\u4E2D"}));
  }
}

TEST(PageText, AHugeNamedActualTextIsCutShort) {
  // 300,000 characters of ActualText named by three spans: each gives its glyph no more than a
  // few thousand of them.
  std::string hex = "<FEFF";
  for (int i = 0; i < 150000; ++i) hex += "4E0065E5";
  hex += ">";
  std::string content = "BT /F1 12 Tf 72 700 Td ";
  for (int i = 0; i < 3; ++i) content += "/Span /MC0 BDC <0001> Tj EMC ";
  content += "ET";
  std::map<int, std::string> objects = RadicalFont();
  objects[20] = hex;
  TextPage page(content, objects, "", RadicalMap(), "/Properties << /MC0 << /ActualText 20 0 R >> >>");
  size_t units = 0;
  for (const Item& item : page.items) {
    units += item.text.size();
    EXPECT_EQ(item.text.find_first_not_of(u"\u4E00\u65E5 "), std::u16string::npos);
  }
  EXPECT_GE(units, 3u);
  EXPECT_LT(units, 3u * 4100u);
}

// Chinese and Japanese characters letter-spaced gain no blanks between them; words whose characters
// stand edge to edge and which stand apart are words.
TEST(PageText, LetterSpacedChineseAndJapaneseGainNoBlanks) {
  // One em-wide CID font: 房屋租赁合同 at codes 1-6, A B C at 7-9, 계약서 at 10-12, U+20000 at
  // 13, か at 14.
  const std::string cmap = ToUnicodeMap(
      "<0000> <FFFF>", 14,
      "<0001> <623F> <0002> <5C4B> <0003> <79DF> <0004> <8D41> <0005> <5408> <0006> <540C> <0007> <0041> "
      "<0008> <0042> <0009> <0043> <000A> <ACC4> <000B> <C57D> <000C> <C11C> <000D> <D840DC00> <000E> <304B>");
  const std::map<int, std::string> font = {
      {3, "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [5 0 R] "
          "/ToUnicode 4 0 R >>"},
      {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /DW 1000 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"}};
  struct Case {
    const char* name;
    const char* shown;
    Texts texts;
  } cases[] = {
      {"8 points of character spacing on an 18-point title", "8 Tc <000100020003000400050006> Tj",
       {u"\u623F\u5C4B\u79DF\u8D41\u5408\u540C"}},
      {"half an em between the characters", "[<0001> -500 <0002> -500 <0003> -500 <0004>] TJ",
       {u"\u623F\u5C4B\u79DF\u8D41"}},
      {"a character beyond the basic plane", "8 Tc <0001000D0002000D> Tj", {u"\u623F\U00020000\u5C4B\U00020000"}},
      {"kana", "8 Tc <0005000E0006> Tj", {u"\u5408\u304B\u540C"}},
      {"Chinese, then a Latin word an em off", "[<00050006> -1000 <000700080009>] TJ", {u"\u5408\u540C ABC"}},
      {"a Latin word, then Chinese an em off", "[<000700080009> -1000 <00050006>] TJ", {u"ABC \u5408\u540C"}},
      {"Korean words keep their word space", "[<000A000B> -500 <000C>] TJ", {u"\uACC4\uC57D \uC11C"}},
      // A web page's menu: words of characters edge to edge, an em and a third between the words.
      {"words of a menu", "[<00010002> -1333 <00030004> -1333 <00050006>] TJ",
       {u"\u623F\u5C4B  \u79DF\u8D41  \u5408\u540C"}},
      {"words two thirds of an em apart", "[<00010002> -667 <00030004>] TJ", {u"\u623F\u5C4B \u79DF\u8D41"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page(std::string("BT /F1 18 Tf 72 700 Td ") + c.shown + " ET", font, "", {{4, {"", cmap}}});
    EXPECT_EQ(page.Texts(), c.texts);
  }
}

TEST(PageText, ChineseWordsOfAScanTakeTheirSizeFromTheirWidths) {
  // One em-wide CID font: 房屋租赁 at codes 1-4, A B C at 7-9. Over a picture of the whole page,
  // each word placed and stretched to its box by Tz as OCR layers are.
  const std::string cmap = ToUnicodeMap("<0000> <FFFF>", 7,
                                        "<0001> <623F> <0002> <5C4B> <0003> <79DF> <0004> <8D41> <0007> <0041> "
                                        "<0008> <0042> <0009> <0043>");
  const std::map<int, std::string> font = {
      {3, "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H /DescendantFonts [5 0 R] "
          "/ToUnicode 4 0 R >>"},
      {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /DW 1000 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> >>"}};
  const std::map<int, std::pair<std::string, std::string>> streams = {
      {4, {"", cmap}},
      {20, {"/Type /XObject /Subtype /Image /Width 30 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8",
            std::string(900, char(0xE0))}}};
  // Words of one character (or ABC) at `size`, each character boxed `box` points wide, one every `pitch`.
  auto words = [](double size, double box, double pitch, const std::vector<const char*>& codes) {
    std::string s = "q 612 0 0 792 0 0 cm /Im1 Do Q BT 3 Tr /F1 " + std::to_string(size) +
                    " Tf";
    double x = 72;
    for (const char* code : codes) {
      const double units = double(std::string(code).size() / 4);
      s += " 1 0 0 1 " + std::to_string(x) + " 700 Tm " + std::to_string(100.0 * box / size) +
           " Tz <" + code + "> Tj";
      x += pitch * units;
    }
    return s + " ET";
  };
  const std::vector<const char*> chinese = {"0001", "0002", "0003", "0004"};
  struct Case {
    const char* name;
    std::string content;
    std::u16string text;
    float height;
  } cases[] = {
      {"Chinese of a scan set solid: the layer at 22 points, the characters 16 apart: the line's pitch",
       words(22, 15, 16, chinese), u"\u623F\u5C4B\u79DF\u8D41", 63.0f / 4.0f},
      {"spaced out, 28 apart: the layer's size", words(17, 15, 28, chinese), u"\u623F\u5C4B\u79DF\u8D41",
       17.0f},
      {"characters wider than the layer's 12 points: the layer's size", words(12, 15, 16, chinese),
       u"\u623F\u5C4B\u79DF\u8D41", 12.0f},
      {"a Latin word keeps the layer's size however it is stretched", words(14, 15, 16, {"000700080009"}), u"ABC",
       14.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TextPage page(c.content, font, "", streams, "/XObject << /Im1 20 0 R >>");
    ASSERT_EQ(page.Texts(), Texts{c.text});
    EXPECT_NEAR(page.items[0].baseline - page.items[0].top, c.height, 0.05f);
  }
}

TEST(PageText, Type3TextIsAsTallAsItsFontMatrixMakesIt) {
  // Two glyphs, a wide and a narrow one, shown at a 28-unit size under a 0.75 scale: 21 pt for an em
  // of one text unit.
  const struct {
    const char* name;
    const char* matrix;
    const char* box;
    const char* widths;
    std::pair<const char*, const char*> procedures;
    float height;
  } cases[] = {
      // A browser's face: glyph space of 1000 units an em, flipped.
      {"units per em", "0.001 0 0 -0.001 0 0", "0 120 1000 -880", "1000 300",
       {"1000 0 d0 0 -800 1000 800 re f", "300 0 d0 0 -800 300 800 re f"}, 21.0f},
      // Glyphs drawn on a grid of their own, flipped as well: an em is the box's height, 100 units.
      {"a grid of a hundred units", "0.01 0 0 -0.01 0 0", "0 12 100 -88", "100 30",
       {"100 0 d0 0 -80 100 80 re f", "30 0 d0 0 -80 30 80 re f"}, 21.0f},
      // A box fifty times as tall as any glyph says nothing of an em: each glyph as tall as its
      // advance, the wider half an em.
      {"a box that does not hold the glyphs", "0.01 0 0 -0.01 0 0", "0 120 100 -3880", "50 30",
       {"50 0 d0 0 -80 50 80 re f", "30 0 d0 0 -80 30 80 re f"}, 10.5f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::map<int, std::string> objects = {
        {3, std::string("<< /Type /Font /Subtype /Type3 /FontBBox [") + c.box + "] /FontMatrix [" + c.matrix +
                "] /CharProcs << /a 4 0 R /b 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a /b] >> "
                "/FirstChar 97 /LastChar 98 /Widths [" + c.widths + "] /FontDescriptor 6 0 R >>"},
        {6, "<< /Type /FontDescriptor /FontName /AAAAAA+NotoSansCJKsc-Bold /Flags 4 /FontWeight 700 "
            "/ItalicAngle 0 >>"}};
    const std::map<int, std::pair<std::string, std::string>> streams = {{4, {"", c.procedures.first}},
                                                                        {5, {"", c.procedures.second}}};
    TextPage page("0.75 0 0 -0.75 0 792 cm BT /F1 28 Tf 1 0 0 -1 40 72 Tm (abab) Tj ET", objects, "", streams);
    // Glyph procedures that fill one rectangle (a square glyph such as 日) are the glyphs' own ink,
    // which hides none of their text.
    ASSERT_EQ(page.Texts(), Texts({u"abab"}));
    EXPECT_NEAR(page.items[0].baseline - page.items[0].top, c.height, 1.5f);
  }
}

TEST(PageText, TextOfAnotherColourAndSizeOverARunKeepsEveryCharacter) {
  // A seal's red text, larger, drawn over the middle of a black signature.
  const std::string cmap = ToUnicodeMap("<0000> <FFFF>", 4, "<0001> <653F> <0002> <5E9C> <0003> <529E> <0004> <516C>");
  const std::map<int, std::string> objects = {
      {3, "<< /Type /Font /Subtype /Type0 /BaseFont /SimSun /Encoding /Identity-H /DescendantFonts [5 0 R] "
          "/ToUnicode 4 0 R >>"},
      {5, "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /SimSun /DW 1000 "
          "/CIDSystemInfo << /Registry (Adobe) /Ordering (GB1) /Supplement 2 >> >>"}};
  TextPage page("BT /F1 12 Tf 72 700 Td <000100020001> Tj ET 1 0 0 rg BT /F1 14 Tf 84 699 Td <00030004> Tj ET",
                objects, "", {{4, {"", cmap}}});
  std::u16string all;
  for (const std::u16string& t : page.Texts()) all += t;
  EXPECT_NE(all.find(u"\u653F\u5E9C\u653F"), std::u16string::npos);
  EXPECT_NE(all.find(u"\u529E\u516C"), std::u16string::npos);
}
