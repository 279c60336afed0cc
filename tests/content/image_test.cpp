#include <gtest/gtest.h>

#include "content/text_item.h"

#include <memory>
#include <string>
#include <vector>

#include "content/image_sampling.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/graphics/surface.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::HaveTool;
using folio::test::PdfBuilder;
using folio::test::ReadFile;
using folio::test::RunTool;
using folio::test::WriteTempFile;

namespace {

uint32_t fakeMemoryLoad = 10;
bool FakeStatus(folio::platform::MemoryStatus& status) {
  status = folio::platform::MemoryStatus{};
  status.memoryLoad = fakeMemoryLoad;
  return true;
}

// One XObject of the page's resources: its name, stream dictionary (inner text) and data.
struct XObjectSpec {
  std::string name;
  std::string dict;
  std::string data;
};

// A 100 x 100 point page whose resources name the given XObjects (objects 20, 21, ... in order) and
// whose content is `content`. `extra` objects (number, body) are added as they stand.
struct ImageDoc {
  folio::platform::MemoryStatusReader previousReader = C_SystemResourceMonitor::SetStatusReader(&FakeStatus);
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;

  ImageDoc(const std::vector<XObjectSpec>& xobjects, const std::string& content,
           const std::vector<std::pair<int, std::string>>& extra = {},
           const std::vector<std::pair<int, XObjectSpec>>& extraStreams = {}) {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 100 100] >>", 2);
    std::string names;
    for (size_t i = 0; i < xobjects.size(); ++i)
      names += "/" + xobjects[i].name + " " + std::to_string(20 + i) + " 0 R ";
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /XObject << " + names + ">> >> /Contents 4 0 R >>", 3);
    b.AddStream("", content, 4);
    for (size_t i = 0; i < xobjects.size(); ++i) b.AddStream(xobjects[i].dict, xobjects[i].data, int(20 + i));
    for (const auto& [number, body] : extra) b.AddObject(body, number);
    for (const auto& [number, spec] : extraStreams) b.AddStream(spec.dict, spec.data, number);
    b.SetTrailer("/Root 1 0 R");
    const std::string path = WriteTempFile("images.pdf", b.Build());
    EXPECT_TRUE(document.Open(path.c_str(), ""));
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
  }
  ~ImageDoc() {
    interpreter.reset();
    cache.reset();
    document.Close();
    C_SystemResourceMonitor::SetStatusReader(previousReader);
  }

  C_PDF_PageNode* Node() { return document.GetPageWithResources(1, false); }
  C_PDF_ImageRecord* Record(const char* name) {
    C_PDF_PageNode* node = Node();
    if (!node || !node->resources) return nullptr;
    return static_cast<C_PDF_ImageRecord*>(node->resources->Lookup(name, 0, 1, 1));
  }
  // The analysis rendering at one pixel per point (places images, collects text).
  bool Analyse() {
    Node()->rotationVoteDone = 1;
    return interpreter->RenderPage(1, 1, nullptr, 72.0, 20.0, 100, 100, 1.0, 0, 0, 0, 0, 0, 0);
  }
  // The analysis rendering, then the page drawn on a 100 x 100 picture.
  std::unique_ptr<folio::platform::Surface> Draw() {
    Analyse();
    auto surface = folio::platform::Surface::CreateImage(100, 100);
    EXPECT_TRUE(interpreter->RenderPage(1, 1, surface.get(), 72.0, 20.0, 100, 100, 1.0, 0, 0, 0, 0, 0, 0));
    return surface;
  }
};

// The colour bytes of a premultiplied opaque pixel as 0xRRGGBB.
uint32_t Rgb(folio::platform::Surface& s, int x, int y) { return s.Pixel(x, y) & 0xFFFFFFu; }

// The sampled pixels of a record as 0xAARRGGBB words, row by row (spare pixels left out).
std::vector<uint32_t> Sample(C_PDF_ImageRecord* record, uint32_t maskColor = 0xFF000000u, uint8_t opaque = 0,
                             uint8_t reduce = 1) {
  std::vector<uint8_t> pixels;
  auto bitmap = SampleImage(record, nullptr, pixels, reduce, maskColor, opaque);
  std::vector<uint32_t> out;
  if (!bitmap) return out;
  const int rowLength = bitmap->Width() - bitmap->Width() % 4 + 4;
  for (int y = 0; y < bitmap->Height(); ++y)
    for (int x = 0; x < bitmap->Width(); ++x) {
      const uint8_t* p = pixels.data() + (size_t(y) * rowLength + x) * 4;
      out.push_back(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
    }
  return out;
}

std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(char(v));
  return s;
}

TEST(ImageSampling, EveryColourFamilyAndDepthGivesTheWrittenColours) {
  struct Case {
    const char* what;
    std::string dict;
    std::string data;
    std::vector<uint32_t> expected;  // opaque pixels, left to right
  };
  const std::string gray4 = "/Width 4 /Height 1 /ColorSpace /DeviceGray ";
  const std::vector<Case> cases = {
      {"gray 1", gray4 + "/BitsPerComponent 1", Bytes({0x50}), {0xFF000000, 0xFFFFFFFF, 0xFF000000, 0xFFFFFFFF}},
      {"gray 2", gray4 + "/BitsPerComponent 2", Bytes({0x1B}), {0xFF000000, 0xFF555555, 0xFFAAAAAA, 0xFFFFFFFF}},
      {"gray 4", gray4 + "/BitsPerComponent 4", Bytes({0x0F, 0x84}),
       {0xFF000000, 0xFFFFFFFF, 0xFF888888, 0xFF444444}},
      {"gray 8", gray4 + "/BitsPerComponent 8", Bytes({0, 17, 128, 255}),
       {0xFF000000, 0xFF111111, 0xFF808080, 0xFFFFFFFF}},
      {"gray 16 by its high byte", gray4 + "/BitsPerComponent 16", Bytes({0, 0, 0x12, 0x34, 0x80, 0xFF, 0xFF, 0xFF}),
       {0xFF000000, 0xFF121212, 0xFF808080, 0xFFFFFFFF}},
      {"rgb 8", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8", Bytes({255, 0, 0, 0, 128, 255}),
       {0xFFFF0000, 0xFF0080FF}},
      {"rgb 16", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 16", Bytes({0xFF, 0xFF, 0x40, 0, 0, 0}),
       {0xFFFF4000}},
      {"rgb 4", "/Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 4", Bytes({0xF0, 0x0F, 0x80}),
       {0xFFFF0000, 0xFFFF8800}},
      {"cmyk 8", "/Width 2 /Height 1 /ColorSpace /DeviceCMYK /BitsPerComponent 8", Bytes({0, 0, 0, 0, 0, 0, 0, 255}),
       {0xFFFFFFFF, 0xFF000000}},
      {"indexed 8", "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] /BitsPerComponent 8",
       Bytes({2, 0, 1}), {0xFF0000FF, 0xFFFF0000, 0xFF00FF00}},
      {"indexed 2", "/Width 3 /Height 1 /ColorSpace [/Indexed /DeviceRGB 2 <FF0000 00FF00 0000FF>] /BitsPerComponent 2",
       Bytes({0x24}), {0xFFFF0000, 0xFF0000FF, 0xFF00FF00}},
      {"separation", "/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace [/Separation /Spot /DeviceGray "
                     "<< /FunctionType 2 /Domain [0 1] /C0 [1] /C1 [0] /N 1 >>]",
       Bytes({0, 255}), {0xFFFFFFFF, 0xFF000000}},
      {"devicen of two colourants",
       "/Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace [/DeviceN [/A /B] /DeviceRGB "
       "<< /FunctionType 2 /Domain [0 1 0 1] /C0 [0 0 0] /C1 [1 1 1] /N 1 >>]",
       Bytes({255, 0}), {0xFFFFFFFF}},
      {"gray with Decode [1 0]", gray4 + "/BitsPerComponent 8 /Decode [1 0]", Bytes({0, 17, 128, 255}),
       {0xFFFFFFFF, 0xFFEEEEEE, 0xFF7F7F7F, 0xFF000000}},
      {"rgb with a Decode range", "/Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /Decode [1 0 0 1 0 0.5]",
       Bytes({255, 255, 255}), {0xFF00FF80}},
      {"short data reads as zeros", gray4 + "/BitsPerComponent 8", Bytes({255, 255}),
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0xFF000000}},
  };
  for (const Case& c : cases) {
    ImageDoc doc({{"Im", "/Type /XObject /Subtype /Image " + c.dict, c.data}}, "");
    C_PDF_ImageRecord* record = doc.Record("Im");
    ASSERT_NE(record, nullptr) << c.what;
    EXPECT_EQ(Sample(record), c.expected) << c.what;
  }
}

// JPEG 2000 images carry their depth and components in the code-stream; 16-bit samples keep their
// high byte. Made by opj_compress from 16-bit PNM files.
TEST(ImageSampling, SixteenBitJpxSamplesByTheirPrecision) {
  if (!HaveTool("opj_compress")) GTEST_SKIP() << "opj_compress not installed";
  auto jpx = [](const std::string& name, const std::string& pnm) {
    const std::string in = WriteTempFile(name + ".pnm", pnm);
    const std::string out = in + ".jp2";
    int status = 0;
    RunTool("opj_compress -n 1 -i " + in + " -o " + out + " >/dev/null 2>&1", status);
    EXPECT_EQ(status, 0);
    return ReadFile(out);
  };
  const std::string gray = jpx("gray16", "P5\n4 1\n65535\n" + Bytes({0, 0, 0x12, 0x34, 0x80, 0xFF, 0xFF, 0xFF}));
  const std::string rgb = jpx("rgb16", "P6\n2 1\n65535\n" + Bytes({0xFF, 0xFF, 0, 0, 0x40, 0, 0, 0, 0x80, 0, 0xFF, 0xFF}));
  ImageDoc doc({{"G", "/Subtype /Image /Width 4 /Height 1 /Filter /JPXDecode", gray},
                {"C", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /Filter /JPXDecode", rgb}},
               "");
  EXPECT_EQ(Sample(doc.Record("G")), (std::vector<uint32_t>{0xFF000000, 0xFF121212, 0xFF808080, 0xFFFFFFFF}));
  EXPECT_EQ(Sample(doc.Record("C")), (std::vector<uint32_t>{0xFFFF0040, 0xFF0080FF}));
  EXPECT_EQ(doc.Record("C")->bitsPerComponent, 16);
}

TEST(ImageSampling, MasksGiveAlpha) {
  // An image mask in the mask colour, transparent (or opaque white) where it does not paint.
  {
    ImageDoc doc({{"M", "/Subtype /Image /Width 4 /Height 1 /ImageMask true /BitsPerComponent 8", Bytes({0x50})}}, "");
    C_PDF_ImageRecord* mask = doc.Record("M");
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->bitsPerComponent, 1);
    EXPECT_EQ(Sample(mask, 0xFFFF0000u), (std::vector<uint32_t>{0xFFFF0000, 0x00FFFFFF, 0xFFFF0000, 0x00FFFFFF}));
    EXPECT_EQ(Sample(mask, 0xFFFF0000u, 1), (std::vector<uint32_t>{0xFFFF0000, 0xFFFFFFFF, 0xFFFF0000, 0xFFFFFFFF}));
  }
  // A soft mask's gray samples, a stencil mask and a colour-key range.
  ImageDoc doc({{"S", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 30 0 R",
                 Bytes({255, 0, 0, 0, 0, 255})},
                {"E", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask 31 0 R",
                 Bytes({10, 20})},
                {"K", "/Subtype /Image /Width 3 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Mask [5 9]",
                 Bytes({4, 5, 9})}},
               "", {},
               {{30, {"", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({255, 64})}},
                {31, {"", "/Subtype /Image /Width 2 /Height 1 /ImageMask true", Bytes({0x40})}}});
  EXPECT_EQ(Sample(doc.Record("S")), (std::vector<uint32_t>{0xFFFF0000, 0x400000FF}));
  EXPECT_EQ(Sample(doc.Record("E")), (std::vector<uint32_t>{0xFF0A0A0A, 0x00141414}));
  EXPECT_EQ(Sample(doc.Record("K")), (std::vector<uint32_t>{0xFF040404, 0x00050505, 0x00090909}));
}

// A letter drawn as a 2 x 2 black image under a 400 x 100 soft mask shaped like a T: the picture
// takes the mask's grid, so the T's shape is painted (read on the image's 2 x 2 grid the mask
// would give two solid blocks, and no stem). On the page, within the device area.
TEST(ImageSampling, AFinerSoftMaskPaintsItsShape) {
  std::string tee;
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 400; ++x) tee += char(y < 30 || (x >= 150 && x < 250) ? 255 : 0);
  ImageDoc doc({{"Im", "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8 /SMask 30 0 R",
                 std::string(12, '\0')}},
               "q 80 0 0 20 10 40 cm /Im Do Q", {},
               {{30, {"", "/Subtype /Image /Width 400 /Height 100 /ColorSpace /DeviceGray /BitsPerComponent 8", tee}}});
  C_PDF_ImageRecord* record = doc.Record("Im");
  ASSERT_NE(record, nullptr);
  const std::vector<uint32_t> pixels = Sample(record);
  ASSERT_EQ(pixels.size(), size_t(400) * 100);
  EXPECT_EQ(record->sampledWidth, 400);
  EXPECT_EQ(pixels[size_t(10) * 400 + 20], 0xFF000000u);   // the bar
  EXPECT_EQ(pixels[size_t(80) * 400 + 200], 0xFF000000u);  // the stem
  EXPECT_EQ(pixels[size_t(80) * 400 + 50] >> 24, 0u);      // beside the stem
  EXPECT_EQ(pixels[size_t(80) * 400 + 350] >> 24, 0u);
  // Bounded by the device: 40 x 10 pixels at most.
  std::vector<uint8_t> fitted;
  auto small = SampleImage(record, nullptr, fitted, 1, 0xFF000000u, 0, 40, 10);
  ASSERT_NE(small, nullptr);
  EXPECT_LE(small->Width(), 41);
  EXPECT_LE(small->Height(), 11);

  auto surface = doc.Draw();
  ASSERT_NE(surface, nullptr);
  // The image covers x 10 to 90 and y 40 to 60; the bar is its top 6 points, the stem x 40 to 60.
  EXPECT_EQ(Rgb(*surface, 20, 43), 0x000000u);
  EXPECT_EQ(Rgb(*surface, 50, 56), 0x000000u);
  EXPECT_EQ(Rgb(*surface, 20, 56), 0xFFFFFFu);
  EXPECT_EQ(Rgb(*surface, 80, 56), 0xFFFFFFu);
}

// Images each under a large soft mask of its own: once an image is sampled its mask's samples stay
// decoded only while the page's decoded masks fit their budget, and a mask let go is decoded again,
// with the same result, when its image is sampled again.
TEST(ImageSampling, DecodedSoftMasksStayWithinTheirBudget) {
  const int side = 2000, images = 12;
  std::string mask(size_t(side) * side, '\0');
  for (size_t i = 0; i < mask.size(); i += 2) mask[i] = char(255);
  const std::string packed = folio::test::Deflate(mask);
  std::vector<XObjectSpec> specs;
  std::vector<std::pair<int, XObjectSpec>> masks;
  for (int i = 0; i < images; ++i) {
    specs.push_back({"Im" + std::to_string(i),
                     "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask " +
                         std::to_string(40 + i) + " 0 R",
                     std::string(4, '\0')});
    masks.push_back({40 + i,
                     {"", "/Subtype /Image /Width 2000 /Height 2000 /ColorSpace /DeviceGray /BitsPerComponent 8 "
                          "/Filter /FlateDecode",
                      packed}});
  }
  ImageDoc doc(specs, "", {}, masks);
  std::vector<C_PDF_ImageRecord*> records;
  for (int i = 0; i < images; ++i) {
    records.push_back(doc.Record(("Im" + std::to_string(i)).c_str()));
    ASSERT_NE(records.back(), nullptr);
    ASSERT_NE(records.back()->softMask, nullptr);
  }
  auto sampled = [](C_PDF_ImageRecord* record) {
    std::vector<uint8_t> pixels;
    auto bitmap = SampleImage(record, nullptr, pixels, 1, 0xFF000000u, 0, 40, 40);
    return bitmap ? pixels : std::vector<uint8_t>{};
  };
  const std::vector<uint8_t> first = sampled(records[0]);
  ASSERT_FALSE(first.empty());
  for (int i = 1; i < images; ++i) ASSERT_FALSE(sampled(records[size_t(i)]).empty());
  int64_t held = 0;
  for (C_PDF_ImageRecord* record : records)
    if (record->softMask->data) held += record->softMask->dataLength;
  EXPECT_GT(held, 0);  // the masks used last stay for the images after them
  EXPECT_LE(held, C_PDF_XObjectList::kMaxDecodedMaskBytes);
  EXPECT_EQ(records[0]->softMask->data, nullptr);
  EXPECT_EQ(sampled(records[0]), first);
}

TEST(ImageSampling, ReductionAveragesBoxesAlongTheRightAxes) {
  // 4,000 x 1,500: each pixel averages two columns and one row. Columns alternate 0 and 255, so
  // every pixel is the mean of the two; were the axes swapped, pixels would read one column only.
  std::string data(size_t(4000) * 1500, '\0');
  for (size_t i = 1; i < data.size(); i += 2) data[i] = char(255);
  ImageDoc doc({{"Im", "/Subtype /Image /Width 4000 /Height 1500 /ColorSpace /DeviceGray /BitsPerComponent 8", data}}, "");
  C_PDF_ImageRecord* record = doc.Record("Im");
  ASSERT_NE(record, nullptr);
  const std::vector<uint32_t> pixels = Sample(record);
  EXPECT_EQ(record->sampledWidth, 1400);
  EXPECT_EQ(record->sampledHeight, 1150);
  ASSERT_EQ(pixels.size(), size_t(1400) * 1150);
  EXPECT_EQ(pixels[0], 0xFF7F7F7Fu);
  EXPECT_EQ(pixels[pixels.size() - 1], 0xFF7F7F7Fu);
  // The bottom row is as bright as the top: no box reaches below the image.
  EXPECT_EQ(pixels[size_t(1149) * 1400 + 700], pixels[700]);

  struct Side {
    int32_t samples;
    int32_t sampled;
  };
  for (Side s : {Side{1111, 1111}, Side{1112, 1111}, Side{6601, 1660}, Side{100, 100}})
    EXPECT_EQ(int32_t(s.samples / ReductionFactor(s.samples, true)), s.sampled) << s.samples;
}

TEST(ImageSampling, StatedSizesBeyondTheDataDoNotSizeTheBuffer) {
  // 2^31 - 1 square samples stated over four bytes: the product overflows 32 and 64-bit sizes alike
  // and no buffer may follow it.
  ImageDoc doc({{"Big", "/Subtype /Image /Width 2147483647 /Height 2147483647 /ColorSpace /DeviceRGB /BitsPerComponent 16",
                 Bytes({1, 2, 3, 4})},
                {"Tall", "/Subtype /Image /Width 1 /Height 40000 /ColorSpace /DeviceGray /BitsPerComponent 8", Bytes({9})}},
               "");
  for (const char* name : {"Big", "Tall"}) {
    C_PDF_ImageRecord* record = doc.Record(name);
    ASSERT_NE(record, nullptr);
    std::vector<uint8_t> pixels;
    auto bitmap = SampleImage(record, nullptr, pixels, 1, 0xFF000000u, 0);
    ASSERT_NE(bitmap, nullptr) << name;
    EXPECT_LE(pixels.size(), size_t(4) << 20) << name;
    EXPECT_LE(bitmap->Width(), kMaxSampledSide);
    EXPECT_LE(bitmap->Height(), kMaxSampledSide);
  }
}

TEST(XObjects, ImageRecordsAreReadOnceWithTheirValues) {
  ImageDoc doc({{"A", "/Subtype /Image /Width 40 0 R /Height [7] /ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]",
                 std::string(2, 'x')},
                {"P", "/Subtype /PS", "x"},
                {"N", "/Width 1 /Height 1", "x"},
                {"M", "/Subtype /Image /Width 8 /Height 1 /ImageMask true /ColorSpace /DeviceRGB /BitsPerComponent 8",
                 "x"}},
               "", {{40, "2"}});
  C_PDF_ImageRecord* a = doc.Record("A");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->width, 2);   // through the reference
  EXPECT_EQ(a->height, 1);  // an array reads as 1
  EXPECT_EQ(a->decodeInverted, 1);
  EXPECT_EQ(a->dataLength, -1);  // decoded when first sampled, not when read
  LoadImageData(a);
  EXPECT_EQ(a->dataLength, 2);
  LoadImageData(a);  // once only
  EXPECT_EQ(a->dataLength, 2);
  // Named again (by the node's own loader): the same record, read once.
  EXPECT_EQ(doc.Node()->LoadXObject(20, 0), a);
  ASSERT_NE(doc.Record("P"), nullptr);
  EXPECT_EQ(doc.Record("P")->width, -1);
  EXPECT_EQ(doc.Node()->resources->Lookup("N", 0, 1, 1), nullptr);  // no Subtype: no entry
  C_PDF_ImageRecord* m = doc.Record("M");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->bitsPerComponent, 1);
  EXPECT_EQ(m->imageMask, 1);
}

TEST(ImagePainting, ImagesLandInTheUnitSquareTurnedAndFlipped) {
  // A 2 x 2 image: red, green on the top row; blue, white below.
  const XObjectSpec image{"Im", "/Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
                          Bytes({255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255})};
  struct Case {
    const char* what;
    const char* cm;
    uint32_t topLeft, topRight, bottomLeft, bottomRight;  // quadrants of the page
  };
  const std::vector<Case> cases = {
      {"upright", "100 0 0 100 0 0 cm", 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF},
      {"flipped", "100 0 0 -100 0 100 cm", 0x0000FF, 0xFFFFFF, 0xFF0000, 0x00FF00},
      // x' = 100 - 100 y, y' = 100 x: the image's top row runs up the page's left edge.
      {"quarter turn", "0 100 -100 0 100 0 cm", 0x00FF00, 0xFFFFFF, 0xFF0000, 0x0000FF},
  };
  for (const Case& c : cases) {
    ImageDoc doc({image}, std::string(c.cm) + " /Im Do");
    auto surface = doc.Draw();
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(Rgb(*surface, 10, 10), c.topLeft) << c.what;
    EXPECT_EQ(Rgb(*surface, 90, 10), c.topRight) << c.what;
    EXPECT_EQ(Rgb(*surface, 10, 90), c.bottomLeft) << c.what;
    EXPECT_EQ(Rgb(*surface, 90, 90), c.bottomRight) << c.what;
  }
}

TEST(ImagePainting, OnlyARenderingWithPixelsSamplesImages) {
  const XObjectSpec image{"Im", "/Subtype /Image /Width 2 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          Bytes({0, 255})};
  ImageDoc doc({image}, "100 0 0 100 0 0 cm /Im Do");
  ASSERT_TRUE(doc.Analyse());
  EXPECT_EQ(doc.interpreter->CachedImage(0), nullptr);  // placed, not decoded
  EXPECT_EQ(doc.interpreter->picturePlaceholders.size(), 0u);  // 2 x 1 samples: too small for one
  auto surface = doc.Draw();
  ASSERT_NE(doc.interpreter->CachedImage(0), nullptr);  // the drawing rendering sampled and kept it
  EXPECT_LT(Rgb(*surface, 25, 50) & 0xFF, 0x10u);  // black sample, give or take the filtering
  EXPECT_GT(Rgb(*surface, 75, 50) & 0xFF, 0xF0u);
}

TEST(ImagePainting, ImageMaskPaintsTheFillColourAndInlineImagesDraw) {
  ImageDoc doc({{"M", "/Subtype /Image /Width 2 /Height 1 /ImageMask true", Bytes({0x40})}},
               "0 0 1 rg q 100 0 0 100 0 0 cm /M Do Q "
               "q 20 0 0 20 40 40 cm BI /W 1 /H 1 /CS /RGB /BPC 8 ID \xff\x80\x00 EI Q");
  auto surface = doc.Draw();
  EXPECT_EQ(Rgb(*surface, 10, 10), 0x0000FFu);  // sample 0: painted blue
  EXPECT_EQ(Rgb(*surface, 90, 10), 0xFFFFFFu);  // sample 1: the paper shows
  EXPECT_EQ(Rgb(*surface, 50, 50), 0xFF8000u);  // the inline image on top
  EXPECT_EQ(doc.interpreter->picturePainted, 1);
}

TEST(ImagePainting, PlacesPlaceholdersAndTheOutlineOfAClippedImage) {
  const XObjectSpec image{"Im", "/Subtype /Image /Width 30 /Height 30 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(900, '\x80')};
  // An L-shaped clip of two rectangles over the image's 100 x 100 points.
  ImageDoc doc({image}, "0 0 100 50 re 0 50 50 50 re W n 100 0 0 100 0 0 cm /Im Do");
  ASSERT_TRUE(doc.Analyse());
  ASSERT_EQ(doc.interpreter->picturePlaceholders.size(), 1u);
  const C_PDF_PicturePlaceholder& p = doc.interpreter->picturePlaceholders[0];
  EXPECT_FLOAT_EQ(p.x, 0);
  EXPECT_FLOAT_EQ(p.y, 100);
  EXPECT_FLOAT_EQ(p.width, 100);
  EXPECT_FLOAT_EQ(p.height, 100);
  EXPECT_EQ(p.orientation, 1u);
  EXPECT_EQ(p.placementNumber, 0);
  // The page's text holds the picture as a placeholder item with the image's box.
  C_PDF_OperationList* list = doc.cache->GetPageOperations(1);
  ASSERT_TRUE(list && list->pageContent);
  int pictures = 0;
  for (const C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next)
    if (item->kind == C_PDF_TextItem::kPicture && !item->vacant) {
      ++pictures;
      EXPECT_FLOAT_EQ(item->left, 0);
      EXPECT_FLOAT_EQ(item->right, 100);
    }
  EXPECT_EQ(pictures, 1);

  // One chain of two rectangles: a head record and 4 x 2 + 4 vertices, newest first.
  std::vector<C_PDF_ImagePlacement*> records;
  for (C_PDF_ImagePlacement* r = doc.Node()->placementTail; r; r = r->previous) records.push_back(r);
  ASSERT_EQ(records.size(), 13u);
  EXPECT_EQ(records[0]->x, 2000);  // the visible picture, 100 points in twips
  EXPECT_EQ(records[0]->y, 2000);
  EXPECT_EQ(records[0]->vertexCount, 12);
  for (const C_PDF_ImagePlacement* r : records) {
    EXPECT_EQ(r->placementNumber, 0);
    EXPECT_GE(r->x, 0);
    EXPECT_LE(r->x, 2000);
    EXPECT_GE(r->y, 0);
    EXPECT_LE(r->y, 2000);
  }
  // The walk passes the image's top-left corner.
  bool corner = false;
  for (size_t i = 1; i < records.size(); ++i) corner = corner || (records[i]->x == 0 && records[i]->y == 0);
  EXPECT_TRUE(corner);
}

TEST(ImagePainting, SmallAndInvisibleImagesGetNoPlaceholder) {
  const XObjectSpec small{"S", "/Subtype /Image /Width 20 /Height 20 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(400, '\0')};
  const XObjectSpec large{"L", "/Subtype /Image /Width 21 /Height 21 /ColorSpace /DeviceGray /BitsPerComponent 8",
                          std::string(441, '\0')};
  struct Case {
    const char* what;
    std::string content;
    size_t placeholders;
  };
  const std::vector<Case> cases = {
      {"20 samples", "q 50 0 0 50 0 0 cm /S Do Q", 0},
      {"21 samples drawn 19 points", "q 19 0 0 19 0 0 cm /L Do Q", 0},
      {"21 samples drawn 50 points", "q 50 0 0 50 0 0 cm /L Do Q", 1},
      {"clipped away", "0 0 10 10 re W n q 50 0 0 50 20 20 cm /L Do Q", 0},
  };
  for (const Case& c : cases) {
    ImageDoc doc({small, large}, c.content);
    ASSERT_TRUE(doc.Analyse());
    EXPECT_EQ(doc.interpreter->picturePlaceholders.size(), c.placeholders) << c.what;
  }
}

TEST(ImagePainting, AnImageThatShowsWhatIsPaintedUnderItGetsNoPlaceholder) {
  // A picture of its own is opaque, its clear parts white paper: an image whose soft mask lets
  // something painted under it show stays in the page's picture. Over nothing (or white paper), or
  // with a mask opaque everywhere (or one that cannot be read), it gets a picture of its own.
  const std::string clear(441, '\0'), opaque(441, '\xFF');
  std::string oneThrough = opaque;
  oneThrough[200] = '\xFE';
  const std::string image = "q 50 0 0 50 0 0 cm /L Do Q";
  const std::string under = "0 0 1 rg 10 10 20 20 re f ";
  struct Case {
    const char* what;
    std::string content, mask, samples;  // the soft mask's entries after its size, then its samples
    size_t placeholders;
  };
  const std::vector<Case> cases = {
      {"a clear mask over a blue box", under + image, "/BitsPerComponent 8", clear, 0},
      {"a clear mask over a stroke", "0 0 1 RG 2 w 5 40 m 45 40 l S " + image, "/BitsPerComponent 8", clear, 0},
      {"one sample not quite opaque", under + image, "/BitsPerComponent 8", oneThrough, 0},
      {"samples missing: the rest is clear", under + image, "/BitsPerComponent 8", std::string(100, '\xFF'), 0},
      {"every sample opaque", under + image, "/BitsPerComponent 8", opaque, 1},
      {"opaque through an inverted Decode", under + image, "/BitsPerComponent 8 /Decode [1 0]", clear, 1},
      {"one bit a sample, all set", under + image, "/BitsPerComponent 1", std::string(21 * 3, '\xFF'), 1},
      {"a mask that does not decode", under + image, "/BitsPerComponent 8 /Filter /FlateDecode", "not deflated", 1},
      {"a clear mask over nothing", image, "/BitsPerComponent 8", clear, 1},
      {"over a white box", "1 g 10 10 20 20 re f " + image, "/BitsPerComponent 8", clear, 1},
      {"beside a blue box", "0 0 1 rg 60 60 20 20 re f " + image, "/BitsPerComponent 8", clear, 1},
      {"in a frame drawn round it", "0 0 1 RG 1 w -2 -2 54 54 re S " + image, "/BitsPerComponent 8", clear, 1},
      {"under a blue box painted after it", image + " 0 0 1 rg 10 10 20 20 re f", "/BitsPerComponent 8", clear, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ImageDoc doc({{"L", "/Subtype /Image /Width 21 /Height 21 /ColorSpace /DeviceGray /BitsPerComponent 8 /SMask 30 0 R",
                   std::string(441, '\0')}},
                 c.content, {},
                 {{30, {"", "/Type /XObject /Subtype /Image /Width 21 /Height 21 /ColorSpace /DeviceGray " + c.mask,
                        c.samples}}});
    ASSERT_TRUE(doc.Analyse());
    EXPECT_EQ(doc.interpreter->picturePlaceholders.size(), c.placeholders);
  }
}

TEST(FormXObjects, RunWithTheirMatrixClipAndResources) {
  // The form draws its image over its whole 1 x 1 box, scaled by its matrix to the left half;
  // the box clips the image to the lower half of that.
  const std::string inner = "/Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceRGB /BitsPerComponent 8";
  ImageDoc doc({{"F", "/Subtype /Form /BBox [0 0 1 0.5] /Matrix [50 0 0 100 0 0] /Resources << /XObject << /Red 30 0 R >> >>"
                      " /Ref << >> /Metadata 31 0 R /PieceInfo << >>",
                 "1 0 0 1 0 0 cm /Red Do"}},
               "/F Do", {{31, "<< >>"}}, {{30, {"", inner, Bytes({255, 0, 0})}}});
  auto surface = doc.Draw();
  EXPECT_EQ(Rgb(*surface, 25, 75), 0xFF0000u);  // inside the box
  EXPECT_EQ(Rgb(*surface, 25, 25), 0xFFFFFFu);  // above it
  EXPECT_EQ(Rgb(*surface, 75, 75), 0xFFFFFFu);  // beyond the matrix
  // The page's own resources are back, and a stray Q inside a form did not undo the page's q.
  EXPECT_EQ(doc.Node()->resources->Lookup("Red", 0, 1, 1), nullptr);
}

TEST(FormXObjects, SelfPaintingAndFanOutFormsEnd) {
  // F paints itself; G paints H twice, H paints I twice, ... down 40 distinct forms: without bounds
  // the first never ends and the second does 2^40 paints.
  std::vector<std::pair<int, XObjectSpec>> chain;
  for (int i = 0; i < 40; ++i) {
    const std::string next = std::to_string(31 + i);
    chain.push_back({30 + i, {"", "/Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /N " + next + " 0 R >> >>",
                              "q Q Q Q /N Do /N Do"}});
  }
  ImageDoc doc({{"F", "/Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /F 20 0 R >> >>", "q /F Do"},
                {"G", "/Subtype /Form /BBox [0 0 100 100] /Resources << /XObject << /N 30 0 R >> >>", "/N Do /N Do"}},
               "q /F Do /G Do", {}, chain);
  ASSERT_TRUE(doc.Analyse());
  EXPECT_LE(doc.interpreter->formOperations, doc.interpreter->formOperationBudget);
  EXPECT_LT(doc.interpreter->formOperationBudget, 2 * C_PDF_PageInterpreter::kFormOperationAllowance);
  EXPECT_EQ(doc.interpreter->formDepth, 0);
  // The page's one q stays saved: Qs inside forms never reach it.
  EXPECT_EQ(doc.interpreter->savedStates.size(), 1u);
}

}  // namespace
