// Page pictures, vector shapes and embedded pictures of the Normal writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/page_state.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/page_picture.h"
#include "rtf_conversion.h"
#include "../platform/jpeg_tools.h"

namespace {

using folio::rtf::C_RTF_FlowWriter;
using folio::test::PdfBuilder;

// Options are process-wide: each test puts back what it found.
struct OptionsGuard {
  ConversionOptions saved = Options;
  ~OptionsGuard() { Options = saved; }
};

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Whether every group of the text closes, escapes skipped.
bool Balanced(const std::string& text) {
  int depth = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '{') ++depth;
    else if (text[i] == '}' && --depth < 0) return false;
  }
  return depth == 0;
}

// ---- Page picture size and policy ----

TEST(PagePicture, SizeZoomAndMarginCut) {
  struct Case {
    const char* what;
    int32_t width, height;
    double marginLeft, marginTop;
    bool made;
    int32_t bitmapWidth, bitmapHeight, cropLeft, cropTop;
  };
  const std::vector<Case> cases = {
      {"A4 portrait: 1,000 high, truncated to 999", 595, 842, 0, 0, true, 706, 999, 0, 0},
      {"A4 landscape: the width is the longer side", 842, 595, 0, 0, true, 999, 706, 0, 0},
      {"letter, margins of 36 points at zoom 1.42: 45 columns", 612, 792, 36, 36, true, 772, 1000, 45, 45},
      {"a margin of 0.01 point cuts nothing", 612, 792, 0.01, 0.01, true, 772, 1000, 0, 0},
      {"a margin past the bitmap cuts all of it", 612, 792, 5000, 0, true, 772, 1000, 772, 0},
      {"a page side of 0 gets no picture", 0, 842, 0, 0, false, 0, 0, 0, 0},
      {"nor a negative one", 595, -3, 0, 0, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    folio::rtf::PagePictureSize size;
    EXPECT_EQ(folio::rtf::ComputePagePictureSize(c.width, c.height, c.marginLeft, c.marginTop, size), c.made) << c.what;
    if (!c.made) continue;
    EXPECT_EQ(size.width, c.bitmapWidth) << c.what;
    EXPECT_EQ(size.height, c.bitmapHeight) << c.what;
    EXPECT_EQ(size.cropLeft, c.cropLeft) << c.what;
    EXPECT_EQ(size.cropTop, c.cropTop) << c.what;
  }
}

TEST(PagePicture, Policy) {
  C_PDF_PageNode plain;  // no image, few path points, upright text, rectangular fills
  plain.xobjectCounter = 0;
  plain.vectorCounter = 4999;
  auto with = [&](void (*change)(C_PDF_PageNode&)) {
    auto node = std::make_unique<C_PDF_PageNode>();
    node->xobjectCounter = plain.xobjectCounter;
    node->vectorCounter = plain.vectorCounter;
    change(*node);
    return node;
  };
  const auto image = with([](C_PDF_PageNode& n) { n.xobjectCounter = 1; });
  const auto points = with([](C_PDF_PageNode& n) { n.vectorCounter = 5000; });
  const auto turned = with([](C_PDF_PageNode& n) { n.nonUprightGlyphs = 1; });
  const auto region = with([](C_PDF_PageNode& n) { n.vectorFlag = 1; });
  struct Case {
    const char* what;
    int32_t useOcr;
    bool imageBased;
    int32_t textKind;
    bool smart;
    const C_PDF_PageState* page;
    bool render, images, vectors;
  };
  const std::vector<Case> cases = {
      {"UseOCR 1, text document, text page", 1, false, 1, false, &plain, true, false, true},
      {"UseOCR 1, text document, page without text", 1, false, 2, false, &plain, true, false, true},
      {"UseOCR 1, image-based document, page with text", 1, true, 3, false, &plain, true, false, true},
      {"UseOCR 1, image-based document, page without text", 1, true, 2, false, &plain, false, false, false},
      {"UseOCR 2: never", 2, false, 1, false, &plain, false, false, false},
      {"UseOCR 2, image-based, no text", 2, true, 2, false, &plain, false, false, false},
      {"UseOCR 3: always", 3, true, 2, false, &plain, true, false, true},
      {"smart, plain page: vectors as shapes, images out", 1, false, 1, true, &plain, true, false, true},
      {"smart, an image: all in the picture", 1, false, 1, true, image.get(), true, true, false},
      {"smart, 5,000 path points", 1, false, 1, true, points.get(), true, true, false},
      {"smart, turned text", 1, false, 1, true, turned.get(), true, true, false},
      {"smart, a fill of more than one rectangle", 1, false, 1, true, region.get(), true, true, false},
  };
  for (const Case& c : cases) {
    const auto policy = folio::rtf::DecidePagePicture(c.useOcr, c.imageBased, c.textKind, c.smart,
                                                      /*vectorsToRtf=*/true, /*imagesToBackground=*/false, c.page);
    EXPECT_EQ(policy.render, c.render) << c.what;
    if (!c.render) continue;
    EXPECT_EQ(policy.imagesToBackground, c.images) << c.what;
    EXPECT_EQ(policy.vectorsAsShapes, c.vectors) << c.what;
  }
  // Without the smart switch, the template's switches stand.
  const auto kept = folio::rtf::DecidePagePicture(1, false, 1, false, false, true, image.get());
  EXPECT_TRUE(kept.imagesToBackground);
  EXPECT_FALSE(kept.vectorsAsShapes);
}

// ---- Vector shapes from records ----

struct ShapeList {
  C_PDF_PageNode page;
  // Appends a record as the newest (painted last).
  void Add(int32_t kind, int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t operation,
           int32_t width = 12700) {
    auto* r = new C_PDF_ShapeSegment{nullptr, nullptr, x1, x2, y1, y2, width, kind, colour, operation};
    r->next = page.shapeHead;
    if (page.shapeHead) page.shapeHead->previous = r;
    page.shapeHead = r;
    if (!page.shapeTail) page.shapeTail = r;
  }
  void Segment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour = 0xFF, int32_t operation = 1) {
    Add(0, x1, y1, x2, y2, colour, operation);
  }
  std::string Write(int32_t limit = -1) {
    C_RTF_FlowWriter writer;
    writer.out.Open();
    writer.WriteVectorShapes(page, limit);
    return std::string(writer.out.Text());
  }
};

TEST(VectorShapes, LinesChainsAndOutlines) {
  struct Case {
    const char* what;
    void (*build)(ShapeList&);
    size_t lines, freeforms;
    std::vector<std::string> holds;
  };
  const std::vector<Case> cases = {
      {"a rectangle of four connected segments: one freeform of 5 vertices",
       [](ShapeList& s) {
         s.Segment(100, 100, 300, 100), s.Segment(300, 100, 300, 200);
         s.Segment(300, 200, 100, 200), s.Segment(100, 200, 100, 100);
       },
       0, 1,
       {"\\shpleft100\\shptop100\\shpright300\\shpbottom200", "{\\sv 8;5;(0,0);(200,0);(200,100);(0,100);(0,0)}}",
        "{\\sv 2;11;16384;45824;1;45824;1;45824;1;45824;1;45824;32768}}", "{\\sp{\\sn lineWidth}{\\sv 12700}}",
        "{\\sp{\\sn lineColor}{\\sv 255}}\n}}"}},
      {"two touching segments of two colours: two lines",
       [](ShapeList& s) { s.Segment(0, 0, 50, 0, 0xFF), s.Segment(50, 0, 50, 50, 0xFF00); }, 2, 0,
       {"\n{\\shp {\\*\\shpinst\\shpleft0\\shptop0\\shpright50\\shpbottom0\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3"
        "\\shpwrk0\\shpfblwtxt1\\shpz1\\shplid0{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
        "{\\sp{\\sn lineColor}{\\sv 255}}{\\sp{\\sn lineWidth}{\\sv 12700}}\n}}",
        "\\shplid1{\\sp{\\sn shapeType}{\\sv 20}}"}},
      {"two touching segments of two operations: two lines",
       [](ShapeList& s) { s.Add(0, 0, 0, 50, 0, 0, 3), s.Add(0, 50, 0, 50, 50, 0, 4); }, 2, 0, {"\\shpz3", "\\shpz4"}},
      {"1,500 connected segments: 1,001 vertices, then the rest",
       [](ShapeList& s) {
         for (int i = 0; i < 1500; ++i) s.Segment(i * 10, (i % 2) * 10, (i + 1) * 10, ((i + 1) % 2) * 10);
       },
       0, 2, {"{\\sv 8;1001;", "{\\sv 8;501;", "{\\sv 2;2003;"}},
      {"a filled triangle: three vertices, 8 segment elements",
       [](ShapeList& s) {
         s.Add(1, 100, 100, 300, 250, 3, 7);
         s.Add(2, 100, 100, 0, 0, 0, 7), s.Add(2, 300, 100, 0, 0, 0, 7), s.Add(3, 200, 250, 0, 0, 0xFF0000, 7);
       },
       0, 1,
       {"\\shpleft100\\shptop100\\shpright300\\shpbottom250", "{\\sp{\\sn geoRight}{\\sv 200}}{\\sp{\\sn geoBottom}{\\sv 150}}",
        "{\\sv 8;3;(0,0);(200,0);(100,150)}}", "{\\sv 2;8;16384;45824;1;45824;1;45824;24577;32768}}",
        "{\\sp{\\sn fillColor}{\\sv 16711680}}"}},
      {"an outline short of its count is dropped whole",
       [](ShapeList& s) { s.Add(1, 0, 0, 10, 10, 4, 7), s.Add(2, 0, 0, 0, 0, 0, 7), s.Add(3, 10, 10, 0, 0, 0, 7); }, 0, 0,
       {}},
      {"vertices without a first record, and an outline of no vertices, are dropped",
       [](ShapeList& s) {
         s.Add(2, 0, 0, 0, 0, 0, 7), s.Add(3, 10, 10, 0, 0, 0, 7);
         s.Add(1, 0, 0, 10, 10, 0, 8), s.Add(3, 10, 10, 0, 0, 0, 8);
       },
       0, 0, {}},
      {"a stroke amid an outline breaks it; the stroke is written",
       [](ShapeList& s) { s.Add(1, 0, 0, 10, 10, 2, 7), s.Add(2, 0, 0, 0, 0, 0, 7), s.Segment(0, 0, 9, 9), s.Add(3, 1, 1, 0, 0, 0, 7); },
       1, 0, {}},
  };
  for (const Case& c : cases) {
    ShapeList shapes;
    c.build(shapes);
    const std::string text = shapes.Write();
    EXPECT_EQ(Count(text, "{\\sv 20}}"), c.lines) << c.what;
    EXPECT_EQ(Count(text, "{\\sv 0}}{\\sp{\\sn fFlipH}"), c.freeforms) << c.what;
    for (const std::string& h : c.holds) EXPECT_NE(text.find(h), std::string::npos) << c.what << ": " << h;
    EXPECT_TRUE(Balanced(text)) << c.what;
    EXPECT_EQ(shapes.page.shapeHead, nullptr) << c.what;  // every record taken and freed
    EXPECT_EQ(shapes.page.shapeTail, nullptr) << c.what;
  }
}

TEST(VectorShapes, LimitStopsAtItsOperation) {
  ShapeList shapes;
  for (int op = 50; op <= 60; ++op) shapes.Add(0, op, 0, op, 100, 0, op);
  const std::string first = shapes.Write(57);
  EXPECT_EQ(Count(first, "{\\sv 20}}"), 7u);  // operations 50 to 56
  ASSERT_NE(shapes.page.shapeTail, nullptr);
  EXPECT_EQ(shapes.page.shapeTail->operation, 57);
  EXPECT_EQ(shapes.page.shapeTail->next, nullptr);
  const std::string rest = shapes.Write(-1);
  EXPECT_EQ(Count(rest, "{\\sv 20}}"), 4u);
  EXPECT_NE(rest.find("\\shpz57\\shplid0"), std::string::npos);  // numbers start again in every call
  EXPECT_EQ(shapes.page.shapeHead, nullptr);
}

// ---- Whole pages: page pictures and embedded pictures ----

// A builder holding a letter page (object 3) whose contents are object 4, its image Im1 object 5
// and its font F1 object 6.
PdfBuilder LetterPageWithImageAndFont() {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Im1 5 0 R >> /Font << /F1 6 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  return b;
}

// A one-page PDF (letter) with a line of text and a 32 x 32 RGB image named Im1.
std::string PagePdf(const std::string& name, const std::string& content) {
  PdfBuilder b = LetterPageWithImageAndFont();
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (Hello pictures) Tj ET " + content, 4);
  std::string pixels;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels += {char(x * 8), char(y * 8), char(128)};
  b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels,
              5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile("pictures/" + name + ".pdf", b.Build());
}

struct Converted {
  std::string rtf;
  int32_t pictures = 0;
};

Converted Convert(const std::string& pdf, bool failingEncoder = false) {
  folio::test::FlowConversion c;
  if (failingEncoder) c.writer.encodePicture = [](const folio::platform::Image&) { return std::vector<uint8_t>(); };
  EXPECT_TRUE(c.Run(pdf, ""));
  return {std::string(c.writer.out.Text()), c.writer.pictureCounter};
}

// The hexadecimal data of every picture, in order.
std::vector<std::string> PictureData(const std::string& rtf) {
  std::vector<std::string> data;
  const std::string start = "\\pict\\jpegblip\n";
  for (size_t at = rtf.find(start); at != std::string::npos; at = rtf.find(start, at + 1)) {
    const size_t from = at + start.size();
    data.push_back(rtf.substr(from, rtf.find('}', from) - from));
  }
  return data;
}

std::vector<uint8_t> Bytes(const std::string& hex) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

TEST(EmbeddedPictures, PlainAndClippedPlacements) {
  OptionsGuard guard;
  Options.SmartVectGr = false;  // images stay out of the page picture and are embedded
  Options.bImagesToBkgrnd = false;
  {
    // No clip: one plain picture shape behind the text, at the image's box.
    const Converted c = Convert(PagePdf("plain", "q 200 0 0 100 100 300 cm /Im1 Do Q"));
    EXPECT_EQ(Count(c.rtf, "{\\sp{\\sn shapeType}{\\sv 75}}"), 1u);
    EXPECT_NE(c.rtf.find("\\shpleft2000\\shptop7840\\shpright6000\\shpbottom9840\\shpwr3\\shpfblwtxt1"),
              std::string::npos);
    EXPECT_EQ(c.pictures, 2);  // the page picture (which shows nothing) and the image
    EXPECT_NE(c.rtf.find("\\shplid1"), std::string::npos);
    const auto data = PictureData(c.rtf);
    ASSERT_EQ(data.size(), 1u);
    const auto decoded = folio::test::DecodeJpeg(Bytes(data[0]));
    EXPECT_EQ(decoded.width, 32);
    EXPECT_EQ(decoded.height, 32);
  }
  {
    // A clip of two separate squares: two clipped shapes with one picture, one counter step.
    const Converted c =
        Convert(PagePdf("clipped", "q 100 300 80 80 re 220 300 80 80 re W n 200 0 0 100 100 300 cm /Im1 Do Q"));
    EXPECT_EQ(Count(c.rtf, "{\\sv 75}}"), 0u);
    EXPECT_EQ(Count(c.rtf, "{\\sp{\\sn fillType}{\\sv 3}}"), 2u);
    EXPECT_EQ(Count(c.rtf, "\\shplid1\n{\\sp{\\sn shapeType}{\\sv 0}}"), 2u);
    EXPECT_EQ(c.pictures, 2);
    const auto data = PictureData(c.rtf);
    ASSERT_EQ(data.size(), 2u);
    EXPECT_EQ(data[0], data[1]);
    EXPECT_TRUE(Balanced(c.rtf));
  }
}

// A page (letter) with a line of text, a 4,000 x 2,000 image in stripes (/Big, 1 bit, compressed)
// and a 32 x 32 one (/Small).
std::string ShownPdf(const std::string& name, const std::string& content) {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /XObject << /Big 5 0 R /Small 7 0 R >> "
              "/Font << /F1 6 0 R >> >> /Contents 4 0 R >>",
              3);
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (Shown pictures) Tj ET " + content, 4);
  b.AddStream("/Type /XObject /Subtype /Image /Width 4000 /Height 2000 /ColorSpace /DeviceGray "
              "/BitsPerComponent 1 /Filter /FlateDecode",
              folio::test::Deflate(std::string(4000 / 8 * 2000, '\x0f')), 5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  std::string pixels;
  for (int i = 0; i < 32 * 32; ++i) pixels += {char(i * 8), char(i / 4), char(128)};
  b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8", pixels,
              7);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile("pictures/" + name + ".pdf", b.Build());
}

struct EmbeddedShape {
  double width = 0, height = 0;  // of the box, in points
  folio::test::DecodedPicture picture;
};

// Every picture shape of the text with its box and its decoded picture.
std::vector<EmbeddedShape> EmbeddedShapes(const std::string& rtf) {
  std::vector<EmbeddedShape> shapes;
  for (size_t at = rtf.find("\\shpleft"); at != std::string::npos; at = rtf.find("\\shpleft", at + 1)) {
    int left = 0, top = 0, right = 0, bottom = 0;
    if (std::sscanf(rtf.c_str() + at, "\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d", &left, &top, &right,
                    &bottom) != 4)
      continue;
    const size_t pict = rtf.find("\\pict\\jpegblip\n", at), next = rtf.find("{\\shp", at);
    if (pict == std::string::npos || (next != std::string::npos && next < pict)) continue;
    const size_t from = pict + 15;
    shapes.push_back({(right - left) / 20.0, (bottom - top) / 20.0,
                      folio::test::DecodeJpeg(Bytes(rtf.substr(from, rtf.find('}', from) - from)))});
  }
  return shapes;
}

// The RTF of the page in the Frame layout, or the Normal one.
std::string EmbeddingRtf(const std::string& pdf, bool frame) {
  if (!frame) return Convert(pdf).rtf;
  folio::test::FrameConversion conversion;
  EXPECT_TRUE(conversion.Run(pdf, "", false));
  return std::string(conversion.writer.out.Text());
}

// An image is sampled at the size its box shows it: a large one shown small keeps no more pixels
// than the box holds at the pictures' resolution, give or take the rounding of its fit (and no
// fewer: it stays sharp), turned or cropped as it is shown; a small one keeps its own pixels. Both
// writers that embed pictures.
TEST(EmbeddedPictures, SampledAtTheSizeTheyAreShown) {
  OptionsGuard guard;
  Options.SmartVectGr = false;  // images stay out of the page picture and are embedded
  Options.bImagesToBkgrnd = false;
  struct Case {
    const char* what;
    const char* content;
    bool small;
    size_t shapes = 1;
  };
  const std::vector<Case> cases = {
      {"large image in a box of 1 x 0.5 inch", "q 72 0 0 36 100 300 cm /Big Do Q", false},
      {"large image turned a quarter: its rows run down the box", "q 0 72 -36 0 136 300 cm /Big Do Q", false},
      {"large image cropped to its left half: the half fills the box",
       "q 100 300 36 36 re W n 72 0 0 36 100 300 cm /Big Do Q", false},
      {"large image over most of the page", "q 400 0 0 200 100 300 cm /Big Do Q", false},
      {"large image twice, at two sizes: each at its own",
       "q 72 0 0 36 100 300 cm /Big Do Q q 216 0 0 108 100 400 cm /Big Do Q", false, 2},
      {"small image in a large box", "q 200 0 0 100 100 300 cm /Small Do Q", true},
  };
  const double perPoint = folio::rtf::kPictureItemPixelsPerInch / 72.0;
  for (const bool frame : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(frame ? "Frame: " : "Normal: ") + c.what;
      static int serial = 0;
      const std::string pdf = ShownPdf("shown-" + std::to_string(serial++), c.content);
      const std::vector<EmbeddedShape> shapes = EmbeddedShapes(EmbeddingRtf(pdf, frame));
      ASSERT_EQ(shapes.size(), c.shapes) << what;
      for (const EmbeddedShape& shape : shapes) {
        ASSERT_FALSE(shape.picture.Empty()) << what;
        if (c.small) {
          EXPECT_EQ(shape.picture.width, 32) << what;
          EXPECT_EQ(shape.picture.height, 32) << what;
          continue;
        }
        // Fits go up in steps of a quarter octave: at least the box's pixels, at most a fifth more.
        const double across = shape.width * perPoint, down = shape.height * perPoint;
        EXPECT_GE(shape.picture.width, across - 2) << what << ", box " << shape.width;
        EXPECT_LE(shape.picture.width, 1.2 * across + 3) << what << ", box " << shape.width;
        EXPECT_GE(shape.picture.height, down - 2) << what << ", box " << shape.height;
        EXPECT_LE(shape.picture.height, 1.2 * down + 3) << what << ", box " << shape.height;
      }
    }
  }
}

// A large image painted over and over at sizes near one another samples alike in the Frame writer:
// it is sampled and encoded once, and every painting gets its picture.
TEST(EmbeddedPictures, LargeImageAtNearbySizesIsEncodedOnce) {
  OptionsGuard guard;
  Options.bImagesToBkgrnd = false;
  const std::string pdf = ShownPdf("nearby-sizes", "q 77 0 0 38.5 100 300 cm /Big Do Q q 80 0 0 40 100 350 cm /Big Do Q "
                                                   "q 83 0 0 41.5 100 400 cm /Big Do Q");
  folio::test::FrameConversion c;
  int encoded = 0;
  c.CountEncodings(encoded);
  ASSERT_TRUE(c.Run(pdf, "", false));
  EXPECT_EQ(encoded, 1);
  EXPECT_EQ(EmbeddedShapes(std::string(c.writer.out.Text())).size(), 3u);
}

// A picture reaching a trillion points off its page (a damaged or hostile file: here flipped, from
// the middle of the page down) is held to the positions a page can have: the Frame layout converts
// the page with its picture, and a word processor opens the result with the page's text.
TEST(EmbeddedPictures, PictureReachingFarOffThePageIsHeldToThePage) {
  OptionsGuard guard;
  Options.SmartVectGr = false;  // images stay out of the page picture and are embedded
  Options.bImagesToBkgrnd = false;
  const std::string pdf = PagePdf("far-below", "q 200 0 0 -1000000000000 100 300 cm /Im1 Do Q");
  folio::test::FrameConversion c;
  ASSERT_TRUE(c.Run(pdf, "", false));
  const std::string rtf(c.writer.out.Text());
  EXPECT_TRUE(Balanced(rtf));
  const std::vector<EmbeddedShape> shapes = EmbeddedShapes(rtf);
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_GT(shapes[0].height, 0);
  EXPECT_LE(shapes[0].height, folio::rtf::kMaxPosition / 20.0);
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string saved = folio::test::WriteTempFile("pictures/far-below-frame.rtf", rtf);
  const std::string folder = saved.substr(0, saved.rfind('/'));
  folio::test::RunTool("cd '" + folder + "' && timeout 120 soffice -env:UserInstallation=file://" + folder +
                       "/profile-far-below --headless --convert-to pdf far-below-frame.rtf >/dev/null 2>&1");
  const std::string text = folio::test::RunTool("pdftotext '" + folder + "/far-below-frame.pdf' -").output;
  EXPECT_NE(text.find("Hello pictures"), std::string::npos);
}

// A page with a 32 x 32 RGB image, black on its left half and blue on its right, shown in a box of
// 200 x 100 points; `image` adds its mask entry, and `mask` (object 7) is the mask's stream when
// one is given.
std::string MaskedPdf(const std::string& name, const std::string& image, const std::string& maskDictionary,
                      const std::string& mask) {
  PdfBuilder b = LetterPageWithImageAndFont();
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (Masked picture) Tj ET q 200 0 0 100 100 300 cm /Im1 Do Q", 4);
  std::string pixels;
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) pixels += x < 16 ? std::string(3, '\0') : std::string{'\0', '\0', char(255)};
  b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceRGB /BitsPerComponent 8 " + image,
              pixels, 5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  if (!mask.empty()) b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 " + maskDictionary, mask, 7);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile("pictures/" + name + ".pdf", b.Build());
}

// Where an image's mask leaves it transparent, its picture shows the paper: white, whatever colour
// the image holds there (black, as producers commonly leave it). Where the mask is opaque, and in an
// image without a mask, the image's own colours stay. In both writers that embed pictures.
TEST(EmbeddedPictures, TransparentPartsShowTheWhitePaper) {
  OptionsGuard guard;
  Options.SmartVectGr = false;  // images stay out of the page picture and are embedded
  Options.bImagesToBkgrnd = false;
  std::string softMask, stencil;
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) softMask += char(x < 16 ? 0 : 255);
    stencil += std::string("\xff\xff\x00\x00", 4);  // an explicit mask paints where it is 0
  }
  struct Case {
    const char* what;
    std::string image, maskDictionary, mask;
    bool leftWhite;
  };
  const std::vector<Case> cases = {
      {"soft mask", "/SMask 7 0 R", "/ColorSpace /DeviceGray /BitsPerComponent 8", softMask, true},
      {"explicit mask", "/Mask 7 0 R", "/ImageMask true /BitsPerComponent 1", stencil, true},
      {"colour-key mask on black", "/Mask [0 0 0 0 0 0]", "", "", true},
      {"no mask", "", "", "", false},
  };
  for (const bool frame : {false, true}) {
    for (const Case& c : cases) {
      const std::string what = std::string(frame ? "Frame: " : "Normal: ") + c.what;
      static int serial = 0;
      const std::string pdf = MaskedPdf("masked-" + std::to_string(serial++), c.image, c.maskDictionary, c.mask);
      const std::vector<EmbeddedShape> shapes = EmbeddedShapes(EmbeddingRtf(pdf, frame));
      ASSERT_EQ(shapes.size(), 1u) << what;
      const folio::test::DecodedPicture& picture = shapes[0].picture;
      ASSERT_EQ(picture.width, 32) << what;
      ASSERT_EQ(picture.height, 32) << what;
      for (const int y : {2, 16, 29}) {
        const uint8_t* left = picture.At(4, y);
        const uint8_t* right = picture.At(27, y);
        for (int k = 0; k < 3; ++k) {
          if (c.leftWhite) EXPECT_GE(left[k], 245) << what << ", row " << y << ", channel " << k;
          else EXPECT_LE(left[k], 10) << what << ", row " << y << ", channel " << k;
          EXPECT_NEAR(right[k], k == 2 ? 255 : 0, 10) << what << ", row " << y << ", channel " << k;
        }
      }
    }
  }
}

// A letter drawn as a 2 x 2 black image under a 400 x 100 soft mask shaped like a T (as browsers
// print titles): both writers embed it as a picture of the T, on white where the mask is clear.
TEST(EmbeddedPictures, ASmallImageUnderAFinerSoftMaskKeepsTheMasksShape) {
  OptionsGuard guard;
  Options.SmartVectGr = false;
  Options.bImagesToBkgrnd = false;
  PdfBuilder b = LetterPageWithImageAndFont();
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (A masked title) Tj ET q 200 0 0 50 100 300 cm /Im1 Do Q", 4);
  b.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 7 0 R",
              std::string(12, '\0'), 5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  std::string tee;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) tee += char(y < 30 || (x >= 150 && x < 250) ? 255 : 0);
  b.AddStream("/Type /XObject /Subtype /Image /Width 400 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8", tee,
              7);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("pictures/masked-title.pdf", b.Build());
  for (const bool frame : {false, true}) {
    const char* what = frame ? "Frame" : "Normal";
    const std::vector<EmbeddedShape> shapes = EmbeddedShapes(EmbeddingRtf(pdf, frame));
    ASSERT_EQ(shapes.size(), 1u) << what;
    const folio::test::DecodedPicture& picture = shapes[0].picture;
    ASSERT_GT(picture.width, 40) << what;
    ASSERT_GT(picture.height, 10) << what;
    auto at = [&picture](double fx, double fy) {
      const uint8_t* p = picture.At(int(fx * picture.width), int(fy * picture.height));
      return (int(p[0]) + p[1] + p[2]) / 3;
    };
    EXPECT_LE(at(0.1, 0.1), 40) << what << ": the bar";
    EXPECT_LE(at(0.5, 0.8), 40) << what << ": the stem";
    EXPECT_GE(at(0.1, 0.8), 215) << what << ": beside the stem";
    EXPECT_GE(at(0.9, 0.8), 215) << what << ": beside the stem";
  }
}

TEST(EmbeddedPictures, AFailingEncoderWritesNoShapeButCounts) {
  OptionsGuard guard;
  Options.SmartVectGr = false;  // the rule goes into a page picture, the image is embedded
  const Converted c = Convert(PagePdf("failing", "2 w 0 0 0 RG 72 72 m 500 72 l S q 200 0 0 100 100 300 cm /Im1 Do Q"), true);
  EXPECT_EQ(c.rtf.find("{\\shp"), std::string::npos);
  EXPECT_EQ(c.rtf.find("NO PIC"), std::string::npos);
  EXPECT_EQ(c.pictures, 2);
  EXPECT_TRUE(Balanced(c.rtf));
}

TEST(PagePicture, DrawingsGoIntoThePictureOrBecomeShapes) {
  OptionsGuard guard;  // (opening a document sets UseOCR to 1)
  const std::string pdf = PagePdf("ruled", "2 w 0 0 0 RG 72 72 m 500 72 l S 72 400 m 500 400 l S");
  {
    // The smart switch: a page of a few rules gets them as shapes and no page picture shape.
    Options.SmartVectGr = true;
    const Converted c = Convert(pdf);
    EXPECT_EQ(Count(c.rtf, "{\\sp{\\sn shapeType}{\\sv 20}}"), 2u);
    EXPECT_EQ(Count(c.rtf, "\\pict"), 0u);
    EXPECT_EQ(c.pictures, 1);
  }
  {
    // Without it (and no vectors to RTF), the rules are in the picture: 772 x 1,000 less the margins.
    Options.SmartVectGr = false;
    Options.VectorGraphicsToRTF = false;
    Options.MarginLeft = Options.MarginTop = 36;
    const Converted c = Convert(pdf);
    EXPECT_EQ(Count(c.rtf, "{\\sv 20}}"), 0u);
    ASSERT_EQ(Count(c.rtf, "{\\sp{\\sn shapeType}{\\sv 75}}"), 1u);
    EXPECT_NE(c.rtf.find("{\\shp\n{\\*\\shpinst\\shpleft0\\shptop0\\shpright11520\\shpbottom15120\\shpwr3\\shpfblwtxt1"
                         "\\shpz-10000\\shplid0"),
              std::string::npos);
    const auto data = PictureData(c.rtf);
    ASSERT_EQ(data.size(), 1u);
    const auto decoded = folio::test::DecodeJpeg(Bytes(data[0]));
    EXPECT_EQ(decoded.width, 772 - 45);
    EXPECT_EQ(decoded.height, 1000 - 45);
    // The rule at 72 points from the bottom: dark in the picture; the text is not drawn.
    const double perPoint = 1000.0 / 792.0;
    const int ruleY = int((792 - 72) * perPoint) - 45, textY = int((792 - 700 - 4) * perPoint) - 45;
    EXPECT_LT(decoded.At(300, ruleY)[0], 128);
    EXPECT_GT(decoded.At(int(80 * perPoint) - 45, textY)[0], 200);
  }
}

// Pages of one size are drawn on one kept bitmap: each page's picture starts white, whatever the
// page before drew, and a page of another size gets a bitmap of its own size.
TEST(PagePicture, EveryPageStartsOnWhitePaper) {
  OptionsGuard guard;
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", 3);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Contents 7 0 R >>", 4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 792 612] /Contents 7 0 R >>", 5);
  b.AddStream("", "0 g 0 0 612 792 re f", 6);  // the whole page black
  b.AddStream("", "4 w 0 G 72 72 m 500 72 l S", 7);  // one rule near the foot
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("pictures/black-then-ruled.pdf", b.Build());

  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "Frame" : "Normal");
    Options.SmartVectGr = false;
    Options.VectorGraphicsToRTF = false;
    Options.MarginLeft = Options.MarginTop = 0;
    std::string rtf;
    if (frame) {
      folio::test::FrameConversion c;
      ASSERT_TRUE(c.Run(pdf, "", false));
      rtf = std::string(c.writer.out.Text());
    } else {
      rtf = Convert(pdf).rtf;
    }
    const auto data = PictureData(rtf);
    ASSERT_EQ(data.size(), 3u);
    const auto black = folio::test::DecodeJpeg(Bytes(data[0]));
    const auto ruled = folio::test::DecodeJpeg(Bytes(data[1]));
    const auto wide = folio::test::DecodeJpeg(Bytes(data[2]));
    ASSERT_GT(black.width, 0);
    EXPECT_LT(black.At(black.width / 2, black.height / 2)[0], 64);
    ASSERT_EQ(ruled.width, black.width);
    ASSERT_EQ(ruled.height, black.height);
    EXPECT_GT(ruled.At(ruled.width / 2, ruled.height / 2)[0], 230);
    EXPECT_LT(ruled.At(ruled.width / 2, int((792 - 72) * ruled.height / 792.0))[0], 128);
    // Landscape: the longer side is across.
    EXPECT_GT(wide.width, wide.height);
    EXPECT_EQ(wide.width, ruled.height);
    EXPECT_GT(wide.At(wide.width / 2, wide.height / 2)[0], 230);
    EXPECT_LT(wide.At(wide.width / 2, int((612 - 72) * wide.height / 612.0))[0], 128);
  }
}

TEST(VectorShapes, TheRestGoBeforeThePageText) {
  // A shaded box behind a line of text. Written after the text, LibreOffice would paint the box over
  // the words; the shapes left after the page's pictures open the page's body instead.
  OptionsGuard guard;
  Options.SmartVectGr = true;
  const Converted c = Convert(PagePdf(
      "shaded", "0.9 g 60 640 300 30 re f 0 g BT /F1 12 Tf 72 650 Td (Shaded words) Tj ET 1 w 0 G 72 72 m 500 72 l S"));
  const size_t box = c.rtf.find("{\\sp{\\sn fFilled}{\\sv 1}}");
  const size_t rule = c.rtf.find("{\\sp{\\sn shapeType}{\\sv 20}}");
  const size_t page = c.rtf.find("\\paperh15840");
  const size_t bookmark = c.rtf.find("{\\bkmkstart Pg1}");
  const size_t text = c.rtf.find("Shaded words");
  ASSERT_NE(box, std::string::npos);
  ASSERT_NE(rule, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  EXPECT_LT(page, box);
  EXPECT_LT(box, rule);  // drawing order kept among the shapes
  EXPECT_LT(rule, bookmark);
  EXPECT_LT(bookmark, text);
  EXPECT_TRUE(Balanced(c.rtf));
}

}  // namespace
