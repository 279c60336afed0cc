// Annotation appearances drawn with their page: which are drawn, where their text lands, and what
// hostile values cost.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "fixtures/pdf_builder.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

constexpr double kPixelsPerPoint = 20.0 / 22.5;

struct Item {
  std::string text;  // ASCII fixtures only
  float left, top, right, baseline;
};

// A one-page document (612 x 792 points) with the page content and Annots given; objects are
// numbered by the caller from 20 on. Font 3 (Helvetica, every code half an em wide) is named F1 in
// the page's resources and in every appearance that names it.
struct AnnotatedPage {
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;
  std::vector<Item> items;
  bool rendered = false;

  AnnotatedPage(const std::string& content, const std::string& annots, const std::map<int, std::string>& objects,
                const std::map<int, std::pair<std::string, std::string>>& streams) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
    std::string widths = "/FirstChar 32 /LastChar 126 /Widths [";
    for (int c = 32; c <= 126; ++c) widths += "500 ";
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica " + widths + "] >>", 3);
    for (const auto& [number, body] : objects) b.AddObject(body, number);
    for (const auto& [number, stream] : streams) b.AddStream(stream.first, stream.second, number);
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 11 0 R /Annots " +
                    annots + " >>",
                10);
    b.AddStream("", content, 11);
    b.SetTrailer("/Root 1 0 R");
    const std::string path = WriteTempFile("annotated.pdf", b.Build());
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
    rendered = interpreter->RenderPage(1, 1, nullptr, 64.0, 22.5, 792 * kPixelsPerPoint, 612 * kPixelsPerPoint, 1.0,
                                       0, 0, 0, 0, 0, 0);
    C_PDF_OperationList* list = cache->GetPageOperations(1);
    if (!list || !list->pageContent) return;
    for (C_PDF_TextItem* it = list->pageContent->firstItem; it; it = it->next) {
      if (it->vacant || it->kind != C_PDF_TextItem::kText) continue;
      std::string text;
      for (int32_t i = 0; i < it->glyphCount; ++i) text += char(it->text[size_t(i)]);
      items.push_back({text, it->left, it->top, it->right, it->baseline});
    }
  }
  ~AnnotatedPage() {
    interpreter.reset();
    cache.reset();
    document.Close();
  }
  std::vector<std::string> Texts() const {
    std::vector<std::string> t;
    for (const Item& i : items) t.push_back(i.text);
    return t;
  }
  const Item* Find(const std::string& text) const {
    for (const Item& i : items)
      if (i.text == text) return &i;
    return nullptr;
  }
};

// An appearance stream: a form with the box, matrix and content given that shows text in F1.
std::pair<std::string, std::string> Appearance(const std::string& content, const std::string& bbox = "[0 0 100 20]",
                                               const std::string& extra = "") {
  return {"/Type /XObject /Subtype /Form /BBox " + bbox + " /Resources << /Font << /F1 3 0 R >> >> " + extra,
          content};
}

std::string Shows(const std::string& text, double x = 2, double y = 5) {
  return "BT /F1 10 Tf " + std::to_string(x) + " " + std::to_string(y) + " Td (" + text + ") Tj ET";
}

TEST(AnnotationAppearance, WidgetAndFreeTextShowTheirTextWhereTheirRectanglesAre) {
  AnnotatedPage page("BT /F1 10 Tf 72 720 Td (Body) Tj ET", "[20 0 R 21 0 R]",
                     {{20, "<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /Rect [100 600 200 620] /AP << /N 30 0 R >> >>"},
                      {21, "<< /Type /Annot /Subtype /FreeText /Rect [300 400 400 420] /AP << /N 31 0 R >> >>"}},
                     {{30, Appearance(Shows("Field"))}, {31, Appearance("1 0 0 RG 0 0 100 20 re S " + Shows("Note"))}});
  ASSERT_TRUE(page.rendered);
  // The page's own text first, then the annotations in Annots order.
  EXPECT_EQ(page.Texts(), (std::vector<std::string>{"Body", "Field", "Note"}));
  const Item* field = page.Find("Field");
  ASSERT_NE(field, nullptr);
  EXPECT_NEAR(field->left, 102.0f, 0.05f);
  EXPECT_NEAR(field->right, 127.0f, 0.05f);
  EXPECT_NEAR(field->baseline, 792.0f - 605.0f, 0.05f);
  const Item* note = page.Find("Note");
  ASSERT_NE(note, nullptr);
  EXPECT_NEAR(note->left, 302.0f, 0.05f);
  EXPECT_NEAR(note->baseline, 792.0f - 405.0f, 0.05f);
}

TEST(AnnotationAppearance, HiddenNoViewPopupAndStatesDecideWhatIsDrawn) {
  const std::string rect = " /Rect [100 600 200 620]";
  auto at = [](int y) { return " /Rect [100 " + std::to_string(y) + " 200 " + std::to_string(y + 20) + "]"; };
  AnnotatedPage page("", "[20 0 R 21 0 R 22 0 R 23 0 R 24 0 R 25 0 R 26 0 R 27 0 R]",
                     {{20, "<< /Subtype /Widget /F 2" + at(700) + " /AP << /N 30 0 R >> >>"},
                      {21, "<< /Subtype /Widget /F 32" + at(650) + " /AP << /N 31 0 R >> >>"},
                      {22, "<< /Subtype /Popup" + at(600) + " /AP << /N 32 0 R >> >>"},
                      // The state AS names, from a direct dictionary and from one referenced.
                      {23, "<< /Subtype /Widget /AS /On" + at(550) + " /AP << /N << /Off 33 0 R /On 34 0 R >> >> >>"},
                      {24, "<< /Subtype /Widget /AS /Off" + at(500) + " /AP << /N 40 0 R >> >>"},
                      {40, "<< /Off 35 0 R /On 36 0 R >>"},
                      // No AS, or an AS naming no state: nothing.
                      {25, "<< /Subtype /Widget" + at(450) + " /AP << /N << /On 37 0 R >> >> >>"},
                      {26, "<< /Subtype /Widget /AS /Maybe" + at(400) + " /AP << /N << /On 37 0 R >> >> >>"},
                      // Print and NoZoom do not hide.
                      {27, "<< /Subtype /Widget /F 12" + at(350) + " /AP << /N 38 0 R >> >>"}},
                     {{30, Appearance(Shows("Hidden"))},
                      {31, Appearance(Shows("NoView"))},
                      {32, Appearance(Shows("Popup"))},
                      {33, Appearance(Shows("FirstOff"))},
                      {34, Appearance(Shows("FirstOn"))},
                      {35, Appearance(Shows("SecondOff"))},
                      {36, Appearance(Shows("SecondOn"))},
                      {37, Appearance(Shows("Stateless"))},
                      {38, Appearance(Shows("Printed"))}});
  ASSERT_TRUE(page.rendered);
  EXPECT_EQ(page.Texts(), (std::vector<std::string>{"FirstOn", "SecondOff", "Printed"}));
}

TEST(AnnotationAppearance, FormBoxAndMatrixAreMappedOntoTheRectangle) {
  struct Case {
    const char* name;
    std::string bbox, matrix, content;
    std::string rect;
    float left, right, baseline;  // of the one item, page frame (y down)
  };
  const Case cases[] = {
      // The box's corner goes to the rectangle's corner.
      {"offset box", "[10 10 110 30]", "", Shows("Moved", 12, 15), "[100 600 200 620]", 102, 127, 792 - 605},
      // Twice the size both ways: glyphs twice as wide.
      {"scaled", "[0 0 100 20]", "", Shows("Big"), "[100 600 300 640]", 104, 134, 792 - 610},
      // A quarter turn in the matrix, undone by the content so the text stays upright: the turned
      // box [-20 0 0 100] is what is scaled (by 2) onto the rectangle.
      {"turned", "[0 0 100 20]", "/Matrix [0 1 -1 0 0 0]", "q 0 -1 1 0 0 0 cm " + Shows("Up", -18, 40) + " Q",
       "[300 500 340 700]", 304, 324, 792 - 580},
      // A matrix that moves the box: only the box's place after the matrix counts.
      {"moved by matrix", "[0 0 100 20]", "/Matrix [1 0 0 1 500 500]", Shows("Shift"), "[100 600 200 620]", 102, 127,
       792 - 605},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotatedPage page("", "[20 0 R]", {{20, "<< /Subtype /FreeText /Rect " + c.rect + " /AP << /N 30 0 R >> >>"}},
                       {{30, Appearance(c.content, c.bbox, c.matrix)}});
    ASSERT_TRUE(page.rendered);
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_NEAR(page.items[0].left, c.left, 0.05f);
    EXPECT_NEAR(page.items[0].right, c.right, 0.05f);
    EXPECT_NEAR(page.items[0].baseline, c.baseline, 0.05f);
  }
}

TEST(AnnotationAppearance, PageStateLeftBehindDoesNotMoveOrClipAppearances) {
  // Unbalanced q, a scale, a clip to a corner and a colour: none of it reaches the annotation.
  AnnotatedPage page("q 3 0 0 3 0 0 cm 0 0 1 1 re W n 1 0 0 rg BT /F1 10 Tf 20 20 Td (Body) Tj ET",
                     "[20 0 R]", {{20, "<< /Subtype /Widget /Rect [100 600 200 620] /AP << /N 30 0 R >> >>"}},
                     {{30, Appearance(Shows("Field"))}});
  ASSERT_TRUE(page.rendered);
  const Item* field = page.Find("Field");
  ASSERT_NE(field, nullptr);
  EXPECT_NEAR(field->left, 102.0f, 0.05f);
  EXPECT_NEAR(field->baseline, 792.0f - 605.0f, 0.05f);
}

TEST(AnnotationAppearance, BackgroundOfOneAppearanceDoesNotHideItsOwnText) {
  // Each field paints an opaque white background and then its text; the second field's background
  // lies elsewhere. Both texts stay.
  const std::string field = "1 g 0 0 100 20 re f 0 g " + Shows("Text");
  AnnotatedPage page("", "[20 0 R 21 0 R]",
                     {{20, "<< /Subtype /Widget /Rect [100 600 200 620] /AP << /N 30 0 R >> >>"},
                      {21, "<< /Subtype /Widget /Rect [100 500 200 520] /AP << /N 30 0 R >> >>"}},
                     {{30, Appearance(field)}});
  ASSERT_TRUE(page.rendered);
  EXPECT_EQ(page.Texts(), (std::vector<std::string>{"Text", "Text"}));
  // A later appearance whose background covers earlier text hides it, as it does on screen.
  AnnotatedPage covered("", "[20 0 R 21 0 R]",
                        {{20, "<< /Subtype /Widget /Rect [100 600 200 620] /AP << /N 30 0 R >> >>"},
                         {21, "<< /Subtype /Widget /Rect [100 600 200 620] /AP << /N 31 0 R >> >>"}},
                        {{30, Appearance(Shows("Under"))}, {31, Appearance("1 g 0 0 100 20 re f")}});
  ASSERT_TRUE(covered.rendered);
  EXPECT_TRUE(covered.items.empty());
}

TEST(AnnotationAppearance, UnusableAppearancesAreSkipped) {
  struct Case {
    const char* name;
    std::string annotation;
    std::map<int, std::pair<std::string, std::string>> streams;
  };
  const std::string rect = " /Rect [100 600 200 620]";
  const Case cases[] = {
      {"image", "<< /Subtype /Stamp" + rect + " /AP << /N 30 0 R >> >>",
       {{30, {"/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray", "x"}}}},
      {"no box", "<< /Subtype /Stamp" + rect + " /AP << /N 30 0 R >> >>",
       {{30, {"/Subtype /Form /Resources << /Font << /F1 3 0 R >> >>", Shows("NoBox")}}}},
      {"missing object", "<< /Subtype /Stamp" + rect + " /AP << /N 44 0 R >> >>", {}},
      {"not a stream", "<< /Subtype /Stamp" + rect + " /AP << /N 3 0 R >> >>", {}},
      {"state of a state", "<< /Subtype /Stamp /AS /On" + rect + " /AP << /N << /On << /On 30 0 R >> >> >> >>",
       {{30, Appearance(Shows("Deep"))}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnnotatedPage page("BT /F1 10 Tf 72 720 Td (Body) Tj ET", "[20 0 R]", {{20, c.annotation}}, c.streams);
    ASSERT_TRUE(page.rendered);
    EXPECT_EQ(page.Texts(), (std::vector<std::string>{"Body"}));
  }
  // A stream without Subtype is still drawn as a form.
  AnnotatedPage plain("", "[20 0 R]", {{20, "<< /Subtype /Stamp" + rect + " /AP << /N 30 0 R >> >>"}},
                      {{30, {"/BBox [0 0 100 20] /Resources << /Font << /F1 3 0 R >> >>", Shows("Plain")}}});
  EXPECT_EQ(plain.Texts(), (std::vector<std::string>{"Plain"}));
}

TEST(AnnotationAppearance, HostileAppearancesEndInBoundedWork) {
  // Many annotations sharing one appearance that draws itself through its own resources, plus one
  // whose box is huge and one whose matrix is degenerate: the rendering ends and keeps its text.
  std::string annots = "[";
  for (int i = 0; i < 5000; ++i) annots += "21 0 R ";
  annots += "22 0 R 23 0 R]";
  AnnotatedPage page(
      "BT /F1 10 Tf 72 720 Td (Body) Tj ET", annots,
      {{21, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 30 0 R >> >>"},
       {22, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 31 0 R >> >>"},
       {23, "<< /Subtype /Square /Rect [0 0 10 10] /AP << /N 32 0 R >> >>"}},
      {{30, Appearance("0 0 1 1 re f /Self Do /Self Do", "[0 0 10 10]",
                       "/Resources << /XObject << /Self 30 0 R >> >>")},
       {31, Appearance(Shows("Huge"), "[0 0 1e30 1e30]")},
       {32, Appearance(Shows("Flat"), "[0 0 10 10]", "/Matrix [0 0 0 0 0 0]")}});
  ASSERT_TRUE(page.rendered);
  EXPECT_EQ(page.Texts().front(), "Body");
}

}  // namespace
