/*
 * Writes small PDF files, opens them and checks what the annotation list of a page and the
 * interactive form of the catalog make of them: links with their targets, rectangles and
 * quadrilaterals, form fields, and appearances to draw. Most tests go the same way: a builder puts
 * the annotations on page object 3, Write stores the file, Opened reads it, and PageAnnotations or
 * C_PDF_AcroForm parses the result. Broken input has to cost only the entry it stands in, and
 * cycles, depth and counts have to stay bounded. The encryption tests take qpdf as their
 * reference.
 */
#include "reader/annotation.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/opened_pdf.h"
#include "reader/acro_form.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

using folio::test::Opened;
using folio::test::PdfBuilder;

// The shell returns 0 only when it finds qpdf and the program runs, so the tests that need it can
// skip themselves on machines without it.
bool HaveQpdf() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

int fileCounter = 0;
// The counter gives each call a name of its own, so a test can hold several files at once and
// derive further names from one.
std::string Write(const std::string& bytes) {
  return folio::test::WriteTempFile("annot" + std::to_string(fileCounter++) + ".pdf", bytes);
}

// Page 3 carries the annotations; object 1 is the catalog with an optional AcroForm.
std::string PdfWithAnnots(const std::string& annots, const std::vector<std::string>& extra,
                          const std::string& acroForm = "") {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R " + acroForm + " >>");
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + annots + " >>");
  // These bodies are numbered from 4 in the order given, which is why the tests write 4 0 R for
  // the first of them, 5 0 R for the second and so on. Inserting a body shifts every reference
  // after it.
  for (const std::string& body : extra) b.AddObject(body);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

// The URI is pasted in as raw PDF syntax, so the caller brings the delimiters: (text), <hex>, a
// reference such as 6 0 R, or something that is no string at all.
std::string Link(const std::string& uri, const std::string& rect = "[72 720.5 200 740]") {
  return "<< /Type /Annot /Subtype /Link /Rect " + rect + " /A << /S /URI /URI " + uri + " >> >>";
}

// The annotation list page 3 gets.
std::unique_ptr<C_PDF_AnnotationList> PageAnnotations(Opened& doc) {
  // The page object is released when this returns, while the tests read the list afterwards. The
  // page's number and generation go along because strings in annotations written directly in the
  // page are encrypted under the page's key.
  std::unique_ptr<C_PDF_Object> page = doc.Load(3);
  C_PDF_Object* annots = nullptr;
  page->Lookup("Annots", annots);
  return std::make_unique<C_PDF_AnnotationList>(annots, doc.store.get(), false, page->number, page->generation);
}

struct Rect {
  float x1, y1, x2, y2;
};
Rect LinkRect(const C_PDF_AnnotationList& list, int32_t key) {
  // Starts from -1 so that a rectangle the list did not write differs from the zeros it must give
  // for an unknown key.
  Rect r{-1, -1, -1, -1};
  list.GetLinkRect(key, r.x1, r.y1, r.x2, r.y2);
  return r;
}

// Keys count recorded links, not places in the array: of the five annotations the first gets key 0
// and the last key 1, and the three between them use up no number.
TEST(AnnotationList, LinksWithoutUriAreNotNumbered) {
  Opened doc(Write(PdfWithAnnots(
      "[4 0 R 5 0 R 6 0 R 7 0 R 8 0 R]",
      {Link("(http://one.example/)"),
       "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [3 0 R /Fit] >> >>",
       // Subtype missing and another annotation type: skipped.
       "<< /Type /Annot /Rect [0 0 1 1] /A << /S /URI /URI (http://none.example/) >> >>",
       "<< /Type /Annot /Subtype /Text /Contents (note) >>",
       Link("(http://three.example/)", "[10 20 30 40]")})));
  ASSERT_EQ(doc.code, 0);
  auto list = PageAnnotations(doc);
  EXPECT_EQ(list->linkCount, 2);
  EXPECT_EQ(list->GetLinkUri(0), "http://one.example/");
  EXPECT_EQ(list->GetLinkUri(1), "http://three.example/");
  Rect r = LinkRect(*list, 1);
  EXPECT_EQ(r.x1, 10);
  EXPECT_EQ(r.y1, 20);
  EXPECT_EQ(r.x2, 30);
  EXPECT_EQ(r.y2, 40);
  EXPECT_TRUE(list->formFields.empty());
}

TEST(AnnotationList, MissingKeysGiveZerosAndEmptyText) {
  Opened doc(Write(PdfWithAnnots("[4 0 R]", {Link("(http://a/)")})));
  auto list = PageAnnotations(doc);
  // Key 0 is the only valid one here; the loop tries one below it, one just past it and one far
  // beyond.
  for (int32_t key : {-1, 1, 7}) {
    EXPECT_EQ(list->GetLinkUri(key), "");
    Rect r = LinkRect(*list, key);
    EXPECT_EQ(r.x1, 0);
    EXPECT_EQ(r.y1, 0);
    EXPECT_EQ(r.x2, 0);
    EXPECT_EQ(r.y2, 0);
  }
}

// A target keeps every character, as UTF-8, for the writer to encode; control characters go.
TEST(AnnotationList, UrisKeepTheirCharactersAsUtf8) {
  struct Case {
    std::string written;
    std::string uri;
  } cases[] = {
      // Not UTF-8, so PDFDocEncoding: 0x80 is a bullet, 0xFF a y with diaeresis; LF and DEL go, braces,
      // backslash and quote stay.
      {"<687474703a2f2f612f0a7b787d80ff7f5c22>", "http://a/{x}\u2022\u00ff\\\""},
      {"(http://a/b\\tc\\r\\nd)", "http://a/bcd"},
      // "caf\u00e9" in UTF-8, UTF-8 after a byte-order mark, PDFDocEncoding and UTF-16BE.
      {"<687474703a2f2f612f636166c3a9>", "http://a/caf\u00e9"},
      {"<efbbbf687474703a2f2f612f636166c3a9>", "http://a/caf\u00e9"},
      {"(http://a/caf\\351)", "http://a/caf\u00e9"},
      {"<feff0068007400740070003a002f002f0061002f006300610066 00e9>", "http://a/caf\u00e9"},
      // Nothing left after cleaning: no link.
      {"<0a0d7f>", ""},
      {"()", ""},
      // A string that is not one: no link.
      {"/http", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    Opened doc(Write(PdfWithAnnots("[4 0 R]", {Link(c.written)})));
    auto list = PageAnnotations(doc);
    // An empty expected target stands for a link that was not recorded: the count is then 0, and
    // key 0 answers like any unknown key, with empty text.
    EXPECT_EQ(list->linkCount, c.uri.empty() ? 0 : 1);
    EXPECT_EQ(list->GetLinkUri(0), c.uri);
  }
}

// A link's rectangle is reported as written, without sorting its corners, and a short array is
// filled up with zeros: [1 2] gives 1, 2, 0, 0. The appearances tested further down do sort
// theirs.
TEST(AnnotationList, RectKeepsArrayOrderAndFollowsReferences) {
  struct Case {
    std::string rect;
    Rect expected;
  } cases[] = {
      {"[72 720.5 200 740]", {72, 720.5f, 200, 740}},
      {"[200 740 72 720.5]", {200, 740, 72, 720.5f}},
      {"[1 2]", {1, 2, 0, 0}},
      {"[1 2 3 4 5 6]", {1, 2, 3, 4}},
      // The array, or its numbers, in objects of their own; a missing one counts 0.
      {"5 0 R", {9, 9, 9, 9}},
      {"[6 0 R 2 6 0 R 4]", {7.5f, 2, 7.5f, 4}},
      {"[40 0 R 2 3 4]", {0, 2, 3, 4}},
      {"40 0 R", {0, 0, 0, 0}},
      // Beyond the float range: clamped; not a number: 0.
      {"[100000000000000000000000000000000000000000000.0 -100000000000000000000000000000000000000000000.0 (x) 4]", {FLT_MAX, -FLT_MAX, 0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rect);
    // Object 5 is the array of nines and object 6 the number 7.5, so [6 0 R 2 6 0 R 4] reads as
    // 7.5, 2, 7.5, 4. There is no object 40.
    Opened doc(Write(PdfWithAnnots("[4 0 R]", {Link("(http://a/)", c.rect), "[9 9 9 9]", "7.5"})));
    auto list = PageAnnotations(doc);
    ASSERT_EQ(list->linkCount, 1);
    Rect r = LinkRect(*list, 0);
    EXPECT_EQ(r.x1, c.expected.x1);
    EXPECT_EQ(r.y1, c.expected.y1);
    EXPECT_EQ(r.x2, c.expected.x2);
    EXPECT_EQ(r.y2, c.expected.y2);
  }
}

// Each group of eight numbers, four corner points, becomes one box of smallest x, smallest y,
// largest x and largest y: the corners (10,30) (20,30) (10,20) (20,20) give 10, 20, 20, 30. One
// bad group discards all the boxes of the link, as the case with true in its second group shows,
// and so does one group too many.
TEST(AnnotationList, QuadPointsBecomeBoxesWithinTheRectOrNothing) {
  std::string many = "[";  // one quadrilateral more than a link keeps
  for (size_t q = 0; q <= C_PDF_LinkAnnotation::kMaxQuads; ++q) many += "10 30 20 30 10 20 20 20 ";
  many += "]";
  const struct {
    std::string quads;
    std::vector<float> boxes;
  } cases[] = {
      {"[10 30 20 30 10 20 20 20 100 60 150 60 150 45 100 45]", {10, 20, 20, 30, 100, 45, 150, 60}},
      {"[10 30 6 0 R 30 10 20 6 0 R 20]", {10, 20, 30, 30}},  // a number by reference
      {"5 0 R", {1, 2, 3, 4}},
      {"[]", {}},
      {"(10 30 20 30 10 20 20 20)", {}},
      {"[10 30 20 30 10 20 20]", {}},
      {"[10 30 20 30 10 20 20 20 true 30 20 30 10 20 20 20]", {}},
      {"[10 30 10 30 10 20 10 20]", {}},                 // no area
      {"[10 30 20 30 10 20 20 20000000]", {}},           // beyond any page
      {"[10 30 20 30 10 20 20 101.5]", {}},              // past the rectangle's top
      {"[10 30 20 30 10 20 20 100.5]", {10, 20, 20, 100.5f}},  // within a point of it
      {many, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.quads);
    // Object 5 holds a whole array, whose box is 1, 2, 3, 4, and object 6 the number 30. The
    // rectangle ends at y = 100, so a corner at 100.5 still passes while one at 101.5 does not.
    Opened doc(Write(PdfWithAnnots(
        "[4 0 R]", {"<< /Type /Annot /Subtype /Link /Rect [0 0 200 100] /QuadPoints " + c.quads +
                        " /A << /S /URI /URI (http://a/) >> >>",
                    "[1 4 3 4 1 2 3 2]", "30"})));
    auto list = PageAnnotations(doc);
    // The link itself is recorded whatever its quadrilaterals are worth.
    ASSERT_EQ(list->linkCount, 1);
    EXPECT_EQ(list->GetLinkQuads(0), c.boxes);
  }
  Opened doc(Write(PdfWithAnnots("[4 0 R]", {Link("(http://a/)")})));
  EXPECT_TRUE(PageAnnotations(doc)->GetLinkQuads(7).empty());
}

// Word processors and web browsers put the action, and its URI, in objects of their own.
TEST(AnnotationList, IndirectActionsAndUrisAreFollowed) {
  struct Case {
    std::string action;
    std::string uri;  // "" when no link is recorded
  } cases[] = {
      {"5 0 R", "http://action.example/"},
      {"<< /S /URI /URI 6 0 R >>", "http://string.example/"},
      {"7 0 R", "http://string.example/"},
      // An object that is missing or is no action costs the link, never the page.
      {"40 0 R", ""},
      {"<< /S /URI /URI 40 0 R >>", ""},
      {"6 0 R", ""},
      {"<< /S /URI /URI 5 0 R >>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    // The direct link stands after the one under test. When that one is dropped, the direct link
    // moves up to key 0 and the count falls to 1, which shows both that the bad link is gone and
    // that reading went on past it.
    Opened doc(Write(PdfWithAnnots(
        "[4 0 R " + Link("(http://direct.example/)") + "]",
        {"<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A " + c.action + " >>",
         "<< /S /URI /URI (http://action.example/) >>", "(http://string.example/)", "<< /S /URI /URI 6 0 R >>"})));
    auto list = PageAnnotations(doc);
    ASSERT_EQ(list->linkCount, c.uri.empty() ? 1 : 2);
    EXPECT_EQ(list->GetLinkUri(0), c.uri.empty() ? "http://direct.example/" : c.uri);
    if (!c.uri.empty()) EXPECT_EQ(list->GetLinkUri(1), "http://direct.example/");
  }
}

// The widget comes first in the array, yet the link after it has key 0: widgets go to formFields
// and take no link number. Kind 2 stands for a /Tx field; the form tests below pin 1 for /Btn, 3
// for /Ch, 4 for /Sig and 0 for a dictionary without /FT.
TEST(AnnotationList, WidgetsBecomeFormFieldsAndLeaveLinksAlone) {
  Opened doc(Write(PdfWithAnnots(
      "[4 0 R 5 0 R]", {"<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 4096 /F 4 /V (hello) /Rect [0 0 9 9] >>",
                        Link("(http://a/)")})));
  auto list = PageAnnotations(doc);
  ASSERT_EQ(list->formFields.size(), 1u);
  const C_PDF_FormField& field = *list->formFields[0];
  EXPECT_EQ(field.kind, 2);
  EXPECT_EQ(field.fieldFlags, 4096);
  EXPECT_EQ(field.annotationFlags, 4);
  EXPECT_EQ(field.valueText, "hello");
  EXPECT_EQ(list->linkCount, 1);
  EXPECT_EQ(list->GetLinkUri(0), "http://a/");
}

// An element that cannot be read (a missing object, a free entry of the table, an object whose
// header names another generation) is skipped: the links around it keep their keys in order.
// Object 4 is a link to /a/, 5 a free entry, 6 a link whose header says generation 1, 7 a link to /b/.
TEST(AnnotationList, UnreadableElementsCostOnlyThemselves) {
  struct Case {
    std::string annots;
    std::vector<std::string> uris;
  } cases[] = {
      {"[4 0 R 40 0 R 7 0 R]", {"http://a/", "http://b/"}},
      {"[5 0 R 4 0 R 7 0 R]", {"http://a/", "http://b/"}},
      {"[4 0 R 6 0 R 7 0 R]", {"http://a/", "http://b/"}},
      {"[4 0 R 6 1 R 7 0 R]", {"http://a/", "http://c/", "http://b/"}},  // the header's own generation reads
      {"[40 0 R 5 0 R 6 0 R]", {}},
      {"40 0 R", {}},  // the array itself
      {"5 0 R", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annots);
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Annots " + c.annots + " >>");
    // The explicit numbers leave out 5, which makes it the free entry of the cross-reference
    // table.
    b.AddObject(Link("(http://a/)"), 4);
    b.AddObject(Link("(http://c/)"), 6);
    b.AddObject(Link("(http://b/)"), 7);
    b.SetTrailer("/Root 1 0 R");
    std::string file = b.Build();
    // Only the object's header changes, and by text of the same length, so the byte offsets stored
    // in the cross-reference table still point at their objects.
    file.replace(file.find("\n6 0 obj"), 8, "\n6 1 obj");
    Opened doc(Write(file));
    auto list = PageAnnotations(doc);
    ASSERT_EQ(list->linkCount, int32_t(c.uris.size()));
    for (size_t k = 0; k < c.uris.size(); ++k) EXPECT_EQ(list->GetLinkUri(int32_t(k)), c.uris[k]);
  }
}

TEST(AnnotationList, DrawnAppearancesSkipHiddenPopupsAndBadRectangles) {
  const std::string ap = " /AP << /N 9 0 R >>";
  // With 400 digits the number is beyond the range of a double as well as of a float, so the case
  // covers a coordinate that cannot be held at all.
  const std::string huge = "[0 0 " + std::string(400, '9') + ".0 10]";
  struct Case {
    std::string annotation;
    bool drawn;
    float rect[4];
  } cases[] = {
      {"<< /Subtype /Widget /Rect [10 20 110 40]" + ap + " >>", true, {10, 20, 110, 40}},
      {"<< /Subtype /FreeText /Rect [110 40 10 20]" + ap + " >>", true, {10, 20, 110, 40}},  // corners swapped
      {"<< /Subtype /Square /F 4 /Rect [1 2 3 4]" + ap + " >>", true, {1, 2, 3, 4}},        // Print alone
      {"<< /Rect [1 2 3 4]" + ap + " >>", true, {1, 2, 3, 4}},                               // no Subtype
      {"<< /Subtype /Widget /F 2 /Rect [1 2 3 4]" + ap + " >>", false, {}},                  // Hidden
      {"<< /Subtype /Widget /F 32 /Rect [1 2 3 4]" + ap + " >>", false, {}},                 // NoView
      {"<< /Subtype /Widget /F 36 /Rect [1 2 3 4]" + ap + " >>", false, {}},
      {"<< /Subtype /Popup /Rect [1 2 3 4]" + ap + " >>", false, {}},
      {"<< /Subtype /Widget" + ap + " >>", false, {}},
      {"<< /Subtype /Widget /Rect [1 2 1 4]" + ap + " >>", false, {}},  // no width
      {"<< /Subtype /Widget /Rect [1 2 3]" + ap + " >>", false, {}},
      {"<< /Subtype /Widget /Rect [1 2 3 /x]" + ap + " >>", false, {}},
      {"<< /Subtype /Widget /Rect [0 0 2000000 10]" + ap + " >>", false, {}},
      {"<< /Subtype /Widget /Rect " + huge + ap + " >>", false, {}},
      {"<< /Subtype /Widget /Rect [1 2 3 4] >>", false, {}},
      {"<< /Subtype /Widget /Rect [1 2 3 4] /AP << /D 9 0 R >> >>", false, {}},
      {"<< /Subtype /Widget /Rect [1 2 3 4] /AP 9 0 R >>", false, {}},  // AP names no dictionary
  };
  // The annotation flags are bits: 2 is Hidden, 4 Print and 32 NoView. 36 is therefore Print and
  // NoView together, and it is not drawn, since Print does not outweigh NoView.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.annotation);
    // Object 9 is the string (x). As a target of /N it is still recorded, so the list does not
    // judge what the reference leads to; as the target of /AP itself it is refused, because a
    // dictionary is needed there to find /N.
    Opened doc(Write(PdfWithAnnots("[4 0 R]", {c.annotation, "<< >>", "<< >>", "<< >>", "<< >>", "(x)"})));
    auto list = PageAnnotations(doc);
    ASSERT_EQ(list->appearances.size(), c.drawn ? 1u : 0u);
    // A skipped annotation leaves the list empty, so there is no first appearance to compare.
    if (!c.drawn) continue;
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list->appearances[0].rect[i], c.rect[i]);
  }
}

TEST(AnnotationList, DrawnAppearancesKeepStateOrderAndLinks) {
  Opened doc(Write(PdfWithAnnots(
      "[4 0 R 5 0 R 6 0 R]",
      {"<< /Subtype /Widget /Rect [0 0 9 9] /AS /On /AP 7 0 R >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 9 9] /A << /S /URI /URI (http://a/) >> /AP << /N 8 0 R >> >>",
       "<< /Subtype /Widget /Rect [0 0 9 9] /AS 3 /AP << /N << /On 8 0 R >> >> >>",
       "<< /N << /On 8 0 R /Off 9 0 R >> >>"})));
  // In the first annotation /AP is a reference and is followed to object 7, whose /N is a
  // dictionary of states. In the second, /N is itself a reference and is kept as one, with number
  // 8; the file has no object 8, so recording the appearance cannot depend on loading it.
  auto list = PageAnnotations(doc);
  ASSERT_EQ(list->appearances.size(), 3u);
  EXPECT_EQ(list->appearances[0].state, "On");
  EXPECT_EQ(list->appearances[0].normal->type, kPdfDictionary);
  EXPECT_EQ(list->appearances[1].normal->type, kPdfReference);
  EXPECT_EQ(list->appearances[1].normal->number, 8);
  EXPECT_EQ(list->appearances[2].state, "");  // AS that is no name
  // The link with an appearance is still a link.
  EXPECT_EQ(list->linkCount, 1);
  EXPECT_EQ(list->GetLinkUri(0), "http://a/");
}

TEST(AnnotationList, DrawnAppearancesAreBounded) {
  std::string annots = "[";
  // The annotations written directly in the array exceed the limit by 50. The surplus is dropped
  // and the list stays usable, unlike too many quadrilaterals, which cost a link all of its boxes.
  for (size_t i = 0; i < C_PDF_AnnotationList::kMaxAppearances + 50; ++i)
    annots += "<< /Subtype /Square /Rect [0 0 9 9] /AP << /N 4 0 R >> >> ";
  annots += "]";
  Opened doc(Write(PdfWithAnnots(annots, {"<< >>"})));
  auto list = PageAnnotations(doc);
  EXPECT_EQ(list->appearances.size(), C_PDF_AnnotationList::kMaxAppearances);
}

TEST(AcroForm, FieldKindsAndKidsCyclesEnd) {
  // 4 -> 5 -> 6 -> (5, 4, itself): every field built once, and the walk ends.
  Opened doc(Write(PdfWithAnnots(
      "[]",
      {"<< /FT /Btn /T (a) /Kids [5 0 R] >>", "<< /FT /Ch /T (b) /Kids [6 0 R 4 0 R] >>",
       "<< /FT /Sig /T (c) /Kids [5 0 R 4 0 R 6 0 R] /MK << /CA (OK) >> >>", "<< /Fields [4 0 R 7 0 R] >>",
       "<< /FT /Unknown /T (d) /Kids [7 0 R] >>"},
      "/AcroForm 7 0 R")));
  ASSERT_EQ(doc.code, 0);
  std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
  C_PDF_Object* value = nullptr;
  catalog->Lookup("AcroForm", value);
  C_PDF_AcroForm form(value, doc.store.get());
  ASSERT_TRUE(form.fields);
  // Two fields are listed at the top, objects 4 and 7. Object 4 takes 5 as its kid and 5 takes 6;
  // every kid that 6 names has been built by then, so the chain ends there with no children.
  ASSERT_EQ(form.fields->formFields.size(), 2u);
  const C_PDF_FormField& a = *form.fields->formFields[0];
  EXPECT_EQ(a.kind, 1);
  ASSERT_EQ(a.children.size(), 1u);
  const C_PDF_FormField& b = *a.children[0];
  EXPECT_EQ(b.kind, 3);
  ASSERT_EQ(b.children.size(), 1u);
  const C_PDF_FormField& c = *b.children[0];
  EXPECT_EQ(c.kind, 4);
  EXPECT_EQ(c.caption, "OK");
  EXPECT_TRUE(c.children.empty());
  // Object 7 is the form dictionary itself, read as a field with kind 0.
  EXPECT_EQ(form.fields->formFields[1]->kind, 0);
  EXPECT_EQ(form.fields->linkCount, 0);
}

TEST(AcroForm, DeepKidsChainIsBounded) {
  std::vector<std::string> objects;
  const int depth = 3000;
  // Every field has the next object as its only kid, so the file holds a chain of 3,001 fields,
  // the last one included. The chain has to stay longer than the depth limit, or the test would no
  // longer reach it.
  for (int i = 0; i < depth; ++i)
    objects.push_back("<< /T (f) /Kids [" + std::to_string(i + 5) + " 0 R] >>");  // object i + 4
  objects.push_back("<< /T (last) >>");
  Opened doc(Write(PdfWithAnnots("[]", objects, "/AcroForm << /Fields [4 0 R] >>")));
  std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
  C_PDF_Object* value = nullptr;
  catalog->Lookup("AcroForm", value);
  C_PDF_AcroForm form(value, doc.store.get());
  int levels = 0;
  for (const C_PDF_FormField* f = form.fields->formFields[0].get(); f;
       f = f->children.empty() ? nullptr : f->children[0].get())
    ++levels;
  // The top field counts as depth 0, hence one level more than kMaxDepth.
  EXPECT_EQ(levels, C_PDF_FormField::kMaxDepth + 1);
}

TEST(AcroForm, AbsentOrUnreadableFormIsEmpty) {
  // Without a form value the constructor must manage without a store too.
  C_PDF_AcroForm none(nullptr, nullptr);
  EXPECT_FALSE(none.dictionary);
  EXPECT_FALSE(none.fields);

  // Here the catalog does have the entry, but it names an object the file does not contain. The
  // result is the same empty form, with no exception.
  Opened doc(Write(PdfWithAnnots("[]", {}, "/AcroForm 90 0 R")));
  std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
  C_PDF_Object* value = nullptr;
  catalog->Lookup("AcroForm", value);
  C_PDF_AcroForm form(value, doc.store.get());
  EXPECT_FALSE(form.dictionary);
  EXPECT_FALSE(form.fields);
}

// A field entry or kid that names an object which cannot be read leaves out only that: the field
// keeps its other entries and kids, and the fields beside it stay.
TEST(AcroForm, UnreadableFieldsEntriesAndKidsCostOnlyThemselves) {
  // Objects 90 to 95 do not exist. Their references stand before and after the good entries in
  // /Fields and /Kids, so a reader that gave up at the first failure would lose fields or kids
  // that the checks below expect. Object 6 has an unreadable /Kids array as a whole and stays as a
  // field without children.
  Opened doc(Write(PdfWithAnnots(
      "[]",
      {"<< /FT /Tx /Ff 2 /T (a) /V 90 0 R /AP 91 0 R /MK 92 0 R /Kids [93 0 R 5 0 R 94 0 R] >>",  // 4
       "<< /FT /Btn /T (kid) /V (on) /MK << /CA (OK) >> >>",                                       // 5
       "<< /FT /Ch /T (b) /Kids 95 0 R >>"},                                                        // 6
      "/AcroForm << /Fields [90 0 R 4 0 R 91 0 R 6 0 R] >>")));
  std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
  C_PDF_Object* value = nullptr;
  catalog->Lookup("AcroForm", value);
  C_PDF_AcroForm form(value, doc.store.get());
  ASSERT_TRUE(form.fields);
  ASSERT_EQ(form.fields->formFields.size(), 2u);
  const C_PDF_FormField& a = *form.fields->formFields[0];
  EXPECT_EQ(a.kind, 2);
  EXPECT_EQ(a.fieldFlags, 2);
  EXPECT_FALSE(a.value);
  EXPECT_EQ(a.valueText, "");
  EXPECT_FALSE(a.appearance);
  EXPECT_FALSE(a.characteristics);
  ASSERT_EQ(a.children.size(), 1u);
  EXPECT_EQ(a.children[0]->kind, 1);
  EXPECT_EQ(a.children[0]->valueText, "on");
  EXPECT_EQ(a.children[0]->caption, "OK");
  EXPECT_EQ(form.fields->formFields[1]->kind, 3);
  EXPECT_TRUE(form.fields->formFields[1]->children.empty());
}

// The same links read from qpdf's encryption of a file and from qpdf's decryption of that.
TEST(AnnotationList, EncryptedLinksAndValuesMatchQpdfDecryptOracle) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  // The third link is direct: its string uses the page's key. The fourth and fifth hold their
  // strings in an action, and a string, of their own.
  std::string plain = PdfWithAnnots(
      "[4 0 R 5 0 R 6 0 R " + Link("(http://direct.example/)") + " 7 0 R 8 0 R]",
      {Link("(http://secret.example/a?b=1)"), Link("(http://second.example/{x})", "[1 2 3 4]"),
       "<< /Type /Annot /Subtype /Widget /FT /Tx /V <FEFF00410042> /MK << /CA (Cap) >> /Rect [0 0 1 1] >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A 9 0 R >>",
       "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /A << /S /URI /URI 10 0 R >> >>",
       "<< /S /URI /URI (http://action.example/) >>", "(http://string.example/)"});
  std::string in = Write(plain);
  // Both rounds use RC4, with keys of 40 and 128 bits; AES is turned off in the second and has a
  // test of its own below. The file names stand in single quotes for the shell, and the second
  // round overwrites the files of the first.
  for (const char* arguments : {"'' owner 40", "'' owner 128 --use-aes=n"}) {
    SCOPED_TRACE(arguments);
    std::string encrypted = in + "-enc.pdf", decrypted = in + "-dec.pdf";
    ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt " + std::string(arguments) + " -- '" + in + "' '" +
                           encrypted + "'")
                              .c_str()),
              0);
    ASSERT_EQ(std::system(("qpdf --decrypt '" + encrypted + "' '" + decrypted + "'").c_str()), 0);
    Opened enc(encrypted), dec(decrypted);
    ASSERT_EQ(enc.code, 0);
    ASSERT_TRUE(enc.security);
    auto a = PageAnnotations(enc);
    auto b = PageAnnotations(dec);
    ASSERT_EQ(a->linkCount, 5);
    ASSERT_EQ(b->linkCount, 5);
    // Agreement alone would also hold if both sides came out empty, so the literal targets are
    // checked as well. The widget takes no key, which is why the direct link, fourth in the array,
    // has key 2.
    for (int32_t key = 0; key < 5; ++key) EXPECT_EQ(a->GetLinkUri(key), b->GetLinkUri(key));
    EXPECT_EQ(a->GetLinkUri(2), "http://direct.example/");
    EXPECT_EQ(a->GetLinkUri(3), "http://action.example/");
    EXPECT_EQ(a->GetLinkUri(4), "http://string.example/");
    EXPECT_EQ(a->GetLinkUri(0), "http://secret.example/a?b=1");
    EXPECT_EQ(a->GetLinkUri(1), "http://second.example/{x}");
    ASSERT_EQ(a->formFields.size(), 1u);
    // The value <FEFF00410042> is UTF-16BE after its byte-order mark: 0041 is A and 0042 is B.
    // Getting AB shows that the string was decrypted before its encoding was looked at.
    EXPECT_EQ(a->formFields[0]->valueText, "AB");
    EXPECT_EQ(a->formFields[0]->caption, "Cap");
  }
}

// Through the document: the handler is made at open, a page reads its links with resources, and
// documents the handler refuses fail the open with its code.
TEST(AnnotationList, DocumentReadsEncryptedLinksAndRefusesAes) {
  if (!HaveQpdf()) GTEST_SKIP() << "qpdf not installed";
  std::string in = Write(PdfWithAnnots("[4 0 R]", {Link("(http://doc.example/{p})")}, "/AcroForm << /Fields [] >>"));
  struct Case {
    const char* arguments;
    int code;
  } cases[] = {{"'' owner 40", 0}, {"'' owner 128 --use-aes=n", 0}, {"'' owner 128 --use-aes=y", 4}, {"u o 40", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string out = in + "-doc" + std::to_string(fileCounter++) + ".pdf";
    ASSERT_EQ(std::system(("qpdf --allow-weak-crypto --encrypt " + std::string(c.arguments) + " -- '" + in + "' '" +
                           out + "'")
                              .c_str()),
              0);
    C_PDF_Document document;
    try {
      document.Open(out.c_str(), nullptr);
      // Reached only when Open did not throw, so a file that should have been refused but opened
      // fails here.
      ASSERT_EQ(c.code, 0);
    } catch (const C_PDF_Exception& e) {
      EXPECT_EQ(e.code, c.code);
      // A refused open must leave no handler behind, and the store, if it was already made, must
      // not point to one either.
      EXPECT_EQ(document.securityHandler, nullptr);
      if (document.store) {
        EXPECT_EQ(document.store->security, nullptr);
      }
      // Only the documents that opened go on to the page and form checks.
      continue;
    }
    ASSERT_TRUE(document.securityHandler);
    C_PDF_PageNode* page = document.GetPageWithResources(1, false);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->annotations);
    EXPECT_EQ(page->annotations->linkCount, 1);
    EXPECT_EQ(page->annotations->GetLinkUri(0), "http://doc.example/{p}");
    ASSERT_TRUE(document.acroForm);
    ASSERT_TRUE(document.acroForm->fields);
  }
}

// Random damage to a file full of annotations and fields: any outcome but a crash or a hang.
TEST(AnnotationList, FuzzedAnnotationsNeverCrash) {
  std::string base = PdfWithAnnots(
      "[4 0 R 5 0 R 6 0 R " + Link("(http://d/)") + "]",
      {Link("(http://a/{b}\\n)"), "<< /Subtype /Widget /FT /Btn /Kids [6 0 R 5 0 R] /AP << /N 7 0 R >> >>",
       "<< /Subtype /Widget /FT /Tx /Kids [5 0 R] /V (v) /MK << /CA (c) >> >>", "<< /Fields [5 0 R 6 0 R] >>"},
      "/AcroForm 7 0 R");
  // The seed is constant, so every run makes the same 300 damaged files and a failure can be
  // repeated.
  std::mt19937 rng(1108);
  for (int iteration = 0; iteration < 300; ++iteration) {
    std::string mutated = base;
    // Every fifth file is also cut short, possibly to nothing. The loop below therefore checks for
    // an empty string before it takes a remainder by the size.
    if (iteration % 5 == 0) mutated.resize(rng() % mutated.size());
    int flips = 1 + int(rng() % 6);
    for (int i = 0; i < flips && !mutated.empty(); ++i) {
      size_t at = rng() % mutated.size();
      // Half of the changes draw from PDF delimiters, digits and R, which tend to bend arrays,
      // names and references into other valid syntax; the rest are arbitrary bytes. The size less
      // 1 leaves out the terminating zero of the array.
      const char pool[] = "[]<>()/R0123456789 {}\n";
      mutated[at] = (rng() % 2) ? pool[rng() % (sizeof pool - 1)] : char(rng() & 0xFF);
    }
    Opened doc(folio::test::WriteTempFile("annot-fuzz.pdf", mutated));
    // A damaged file that does not open is an accepted outcome, as are the two exception types
    // caught below; any other exception fails the test.
    if (doc.code) continue;
    try {
      auto list = PageAnnotations(doc);
      // Whatever the damage, a numbered link has a target, because links whose URI is absent or
      // empty are never counted.
      for (int32_t key = 0; key < list->linkCount; ++key) EXPECT_FALSE(list->GetLinkUri(key).empty());
      std::unique_ptr<C_PDF_Object> catalog = doc.Load(1);
      C_PDF_Object* value = nullptr;
      catalog->Lookup("AcroForm", value);
      C_PDF_AcroForm form(value, doc.store.get());
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
  }
}

}  // namespace
