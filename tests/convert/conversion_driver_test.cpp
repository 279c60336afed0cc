// The conversion driver: the order of one conversion, what the page interpreter is given, the
// switches it resets, failures and the release of everything after them, one conversion at a time.
#include "convert/conversion_driver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "codecs/decode_scratch.h"
#include "common/conversion_options.h"
#include "common/internal_error.h"
#include "content/page_interpreter.h"
#include "content/system_font_table.h"
#include "convert/ansi_string.h"
#include "convert/counting_writer.h"
#include "fixtures/pdf_builder.h"
#include "conversion_test_support.h"

using namespace folio::test;
using folio::platform::BstrHolder;

// The test program is the library's host: it records what the library shows.
extern "C" void FolioverterHost_ShowMessage(const char* text, const char* caption, int32_t icon) {
  // The host callback only appends to one list shared by the whole program, so tests that check
  // messages empty it first and then rely on the count and on index 0.
  HostMessages().push_back({text, caption, icon});
}

namespace folio::test {

// The list is a function-local static, built on the first call. A message can therefore be
// recorded at any time, whatever the order in which other static objects are initialised.
std::vector<HostMessage>& HostMessages() {
  static std::vector<HostMessage> messages;
  return messages;
}

// The holders keep the three strings alive until the call has returned. The last argument, 0,
// makes a failure come back as false; the failure test passes 1 there to get an exception instead.
bool Convert(const std::string& input, const std::string& output, const std::string& templateName, int32_t mode) {
  BstrHolder in(Bytes(input)), out(Bytes(output)), name(Bytes(templateName));
  return ConvertPdfToRtf(in.get(), out.get(), name.get(), mode, 0);
}

}  // namespace folio::test

namespace {

// A PDF whose page tree lists the given page dictionaries (inner text, without Type and Parent) and
// claims `count` pages.
std::string PagesPdf(const std::vector<std::string>& pages, int count) {
  // Objects are numbered in the order they are added: 1 catalog, 2 page tree, 3 the shared content
  // stream, 4 and up the pages. The references written as text below depend on that order, so a
  // new object has to go after the pages or the numbers must change with it.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  // Two pages give "4 0 R 5 0 R ".
  for (size_t i = 0; i < pages.size(); ++i) kids += std::to_string(4 + i) + " 0 R ";
  // The count is written as given, not taken from the list, so a test can claim more pages than
  // the tree holds.
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(count) + " >>");
  // The second string is moved down 20 points to a line of its own, which makes each page yield
  // two text items.
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (Hello) Tj 0 -20 Td (again) Tj ET");
  for (const std::string& page : pages)
    b.AddObject("<< /Type /Page /Parent 2 0 R " + page +
                " /Contents 3 0 R /Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

struct RenderCall {
  int32_t page;
  uint8_t mode;
  folio::platform::Surface* surface;
  double dotsPerInch, twipsPerPixel, height, width, zoom;
  // The bytes are unsigned and cannot cancel out, so a sum of 0 proves that all six were 0.
  int options;  // the six option bytes, added up
};

// Stands in for the page interpreter: it records the arguments and reports success without reading
// the page, so the conversion carries on to the next one. It keeps only a reference to the list,
// which must outlive it.
class SpyInterpreter : public C_PDF_PageInterpreterBase {
 public:
  explicit SpyInterpreter(std::vector<RenderCall>& calls) : calls_(calls) {}
  bool RenderPage(int32_t page, uint8_t mode, folio::platform::Surface* surface, double dpi, double twips,
                  double height, double width, double zoom, uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint8_t e,
                  uint8_t f) override {
    calls_.push_back({page, mode, surface, dpi, twips, height, width, zoom, a + b + c + d + e + f});
    return true;
  }

 private:
  std::vector<RenderCall>& calls_;
};

// Routes every conversion made during its lifetime to a spy interpreter. The factory captures this
// object's address, so the object must stay where it is while conversions run; the calls of
// successive conversions collect in the same list.
struct SpyConversion {
  ScopedSeams seams;
  std::vector<RenderCall> calls;
  SpyConversion() {
    ActiveConversionSeams.makeInterpreter = [this](C_PDF_OperationCache*, C_PDF_Document*) {
      return std::make_unique<SpyInterpreter>(calls);
    };
  }
};

// Creates an empty file and returns its path, so the output path exists and lies in the temporary
// folder before the conversion starts.
std::string OutputPath(const std::string& name) { return WriteTempFile(name, ""); }

// These globals belong to a single conversion and must be null after it, whether it succeeded or
// failed.
void ExpectReleased() {
  EXPECT_EQ(SystemFontTable, nullptr);
  EXPECT_EQ(DecodeScratch1, nullptr);
  EXPECT_EQ(DecodeScratch2, nullptr);
}

}  // namespace

// A point is 20 twips and a pixel 22.5 twips, so 792 points become 15840 / 22.5 = 704 pixels and
// 612 become 544. Rotations of 90 and 270 swap height and width; 180 leaves them as they are.
TEST(ConversionDriver, InterpreterGetsEachPageUprightInAnalysisPixels) {
  const std::string pdf = WriteTempFile(
      "sizes.pdf", PagesPdf({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792] /Rotate 90",
                             "/MediaBox [0 0 595 842]", "/MediaBox [0 0 612 792] /Rotate 270",
                             "/MediaBox [0 0 612 792] /Rotate 180"},
                            5));
  SpyConversion spy;
  ASSERT_TRUE(Convert(pdf, OutputPath("sizes.rtf")));
  const struct {
    double height, width;
  } expected[] = {{704.0, 544.0}, {544.0, 704.0}, {748.4444444444445, 528.8888888888889}, {544.0, 704.0},
                  {704.0, 544.0}};
  // Must stop the test on a mismatch, because the loop indexes the expected sizes by call number.
  ASSERT_EQ(spy.calls.size(), std::size(expected));
  for (size_t i = 0; i < spy.calls.size(); ++i) {
    SCOPED_TRACE(i);
    const RenderCall& c = spy.calls[i];
    EXPECT_EQ(c.page, int32_t(i + 1));
    EXPECT_EQ(c.height, expected[i].height);  // exactly: the same doubles as the writers' own arithmetic
    EXPECT_EQ(c.width, expected[i].width);
    EXPECT_EQ(c.mode, 1);
    EXPECT_EQ(c.surface, nullptr);
    // The resolution and the twips per pixel belong together: 64 * 22.5 = 1440 twips, one inch.
    EXPECT_EQ(c.dotsPerInch, 64.0);
    EXPECT_EQ(c.twipsPerPixel, 22.5);
    EXPECT_EQ(c.zoom, 1.0);
    EXPECT_EQ(c.options, 0);
  }
  EXPECT_EQ(spy.seams.view.pageCount, 5);
}

TEST(ConversionDriver, PixelsAreTwipsTimesTheNearestDoubleToOneOver22_5) {
  // Dividing by 22.5 differs in the last bit for some lengths; the product is what the writers expect.
  EXPECT_EQ(AnalysisPixels(842), 748.4444444444445);
  EXPECT_EQ(AnalysisPixels(1), 20.0 * 0.044444444444444446);
  EXPECT_EQ(AnalysisPixels(0), 0.0);
}

// The tree claims six pages but lists two. The conversion still succeeds, and the document's page
// count is brought down to the pages found.
TEST(ConversionDriver, PageTreePromisingTooManyPagesEndsAtTheFirstMissingPage) {
  const std::string pdf = WriteTempFile("promise.pdf", PagesPdf({"/MediaBox [0 0 200 300]", "/MediaBox [0 0 200 300]"}, 6));
  SpyConversion spy;
  ASSERT_TRUE(Convert(pdf, OutputPath("promise.rtf")));
  EXPECT_EQ(spy.calls.size(), 2u);
  EXPECT_EQ(spy.seams.view.pageCount, 2);
}

TEST(ConversionDriver, CountingWriterSeesEveryPageAndItsText) {
  const std::string pdf = WriteTempFile("count.pdf", PagesPdf({"/MediaBox [0 0 612 792]", "/MediaBox [0 0 612 792]"}, 2));
  ScopedSeams seams;
  C_PageTally tally;
  ActiveConversionSeams.makeWriter = [&](int32_t) { return std::make_unique<C_CountingWriter>(tally); };
  // An empty output path is accepted here because the counting writer replaces the default one;
  // with the default writer the same path makes the conversion fail.
  ASSERT_TRUE(Convert(pdf, ""));
  EXPECT_EQ(tally.pages, 2);
  EXPECT_EQ(tally.items, 4);  // "Hello" and "again" on each page
  ExpectReleased();
}

TEST(ConversionDriver, LayoutModesChooseTheirWriterAndLayoutVariant) {
  const std::string pdf = WriteTempFile("modes.pdf", SamplePdf());
  ScopedSeams seams;
  const struct {
    int32_t mode;
    bool normalLayout;
  } cases[] = {{kLayoutNormal, true}, {kLayoutSimple, false}, {kLayoutNormal, true}, {kLayoutFrame, false}};
  // Normal comes again after Simple to show that the layout switch is set anew by each conversion,
  // in both directions.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    ASSERT_TRUE(Convert(pdf, OutputPath("modes.rtf"), "", c.mode));
    EXPECT_EQ(seams.view.layoutMode, c.mode);
    EXPECT_EQ(Options.NormalLayout, c.normalLayout);
  }
  Options.NormalLayout = false;
}

// Each case converts three times: a failure reported as false, the same failure reported by an
// exception, then a good conversion with the default writer. The last one shows that nothing left
// by the failures blocks later work.
TEST(ConversionDriver, FailuresReleaseEverythingAndTheNextConversionWorks) {
  const std::string pdf = WriteTempFile("fail.pdf", SamplePdf());
  const std::string rtf = OutputPath("fail.rtf");
  ScopedSeams seams;
  // A copy of the default factory, used by the cases that fail for other reasons and put back
  // before each good conversion.
  const auto token = ActiveConversionSeams.makeWriter;
  struct Throwing : C_LayoutWriter {
    bool WriteDocument(C_PDF_OperationCache&, C_PDF_Document&, const std::string&, C_PDF_PageInterpreterBase&) override {
      FatalInternalError(29);
    }
  };
  const struct {
    const char* what;
    std::string input, output;
    std::function<std::unique_ptr<C_LayoutWriter>(int32_t)> writer;
  } cases[] = {
      {"missing file", pdf + ".missing", rtf, token},
      {"empty input path", "", rtf, token},
      {"empty output path", pdf, "", token},
      {"output folder missing", pdf, rtf + ".d/x.rtf", token},
      {"no writer for the layout", pdf, rtf, [](int32_t) { return nullptr; }},
      {"writer failure", pdf, rtf, [](int32_t) { return std::make_unique<Throwing>(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ActiveConversionSeams.makeWriter = c.writer;
    EXPECT_FALSE(Convert(c.input, c.output));
    ExpectReleased();
    BstrHolder in(Bytes(c.input)), out(Bytes(c.output)), name(Bytes(""));
    try {
      ConvertPdfToRtf(in.get(), out.get(), name.get(), kLayoutNormal, 1);
      ADD_FAILURE() << "no throw";
    } catch (char* text) {
      // The handler matches only a thrown char*; an exception of another type would pass it by and
      // fail the test.
      EXPECT_STREQ(text, "Conversion Failed");
    }
    ExpectReleased();
    ActiveConversionSeams.makeWriter = token;
    EXPECT_TRUE(Convert(pdf, rtf));
    ExpectReleased();
  }
}

// A Normal RTF that cannot be saved is a warning to the user: the exclamation icon, not the error one.
TEST(ConversionDriver, TheSaveFailureMessageCarriesTheExclamationIcon) {
  const std::string pdf = WriteTempFile("unsaved.pdf", SamplePdf());
  // Earlier failures may have left messages in the shared list, and the count below must cover
  // this conversion alone.
  ClearHostMessages();
  EXPECT_FALSE(Convert(pdf, OutputPath("unsaved.rtf") + ".d/x.rtf"));
  ASSERT_EQ(HostMessages().size(), 1u);
  EXPECT_EQ(HostMessages()[0].text,
            "Converted Document Could Not be Saved - Check Disk Writting Permissions and Disk Space");
  EXPECT_EQ(HostMessages()[0].icon, 0x30);
  ClearHostMessages();
}

TEST(ConversionDriver, SwitchesResetPerConversionAndTheRestCarryOver) {
  const std::string pdf = WriteTempFile("switches.pdf", SamplePdf());
  const std::string xml = WriteTempFile("switches.xml",
                                        "<Template><Options><UseOCR>3</UseOCR><bImagesToBkgrnd>1</bImagesToBkgrnd>"
                                        "<SmartVectGr>0</SmartVectGr></Options></Template>");
  // Conversions write to the global options, so the whole set is saved here and put back at the
  // end for the tests that follow.
  const ConversionOptions saved = Options;
  ScopedSeams seams;
  ASSERT_TRUE(Convert(pdf, OutputPath("s1.rtf"), xml));
  EXPECT_EQ(Options.UseOCR, 3);
  EXPECT_TRUE(Options.bImagesToBkgrnd);
  ASSERT_TRUE(Convert(pdf, OutputPath("s2.rtf")));  // no template this time
  EXPECT_EQ(Options.UseOCR, 1);                     // the new document
  EXPECT_FALSE(Options.bImagesToBkgrnd);            // the driver
  EXPECT_FALSE(Options.SmartVectGr);                // as the first conversion left it
  Options = saved;
}

// The order of the three conversions matters: the unreadable template comes after a good one, so a
// KVLines of 2 left over from that one would show up instead of -1.
TEST(ConversionDriver, TemplateFieldsOfTheDocument) {
  const std::string pdf = WriteTempFile("tfields.pdf", SamplePdf());
  const std::string xml = WriteTempFile(
      "tfields.xml", "<Template><ExcelParams><KVLines>2</KVLines><aVLines>5 6</aVLines>"
                     "<aVLineTypes>L R</aVLineTypes></ExcelParams></Template>");
  const std::string missing = xml + ".missing";
  ScopedSeams seams;
  ClearHostMessages();

  ASSERT_TRUE(Convert(pdf, OutputPath("t0.rtf")));
  EXPECT_FALSE(seams.view.templateRead);
  EXPECT_EQ(seams.view.templateName, "");
  EXPECT_EQ(seams.view.KVLines, -1);

  ASSERT_TRUE(Convert(pdf, OutputPath("t1.rtf"), xml));
  EXPECT_TRUE(seams.view.templateRead);
  EXPECT_EQ(seams.view.templateName, xml);
  EXPECT_EQ(seams.view.KVLines, 2);
  EXPECT_TRUE(HostMessages().empty());

  // An unreadable template is shown once per read and the conversion goes on without it.
  ASSERT_TRUE(Convert(pdf, OutputPath("t2.rtf"), missing));
  EXPECT_FALSE(seams.view.templateRead);
  EXPECT_EQ(seams.view.templateName, "");
  EXPECT_EQ(seams.view.KVLines, -1);
  ASSERT_EQ(HostMessages().size(), 1u);
  EXPECT_EQ(HostMessages()[0].text, "XML Parsing error");
  EXPECT_EQ(HostMessages()[0].caption, "Error in XPS parsing");
  EXPECT_EQ(HostMessages()[0].icon, 0x10);
  ClearHostMessages();
}

TEST(ConversionDriver, ACallFromInsideAConversionFails) {
  const std::string pdf = WriteTempFile("reenter.pdf", SamplePdf());
  const std::string rtf = OutputPath("reenter.rtf");
  ScopedSeams seams;
  const auto token = ActiveConversionSeams.makeWriter;
  // Starts as true so that the check below passes only if the nested call really ran and returned
  // false.
  bool inner = true;
  struct Reentering : C_LayoutWriter {
    std::function<void()> call;
    bool WriteDocument(C_PDF_OperationCache&, C_PDF_Document&, const std::string&, C_PDF_PageInterpreterBase&) override {
      call();
      return true;
    }
  };
  ActiveConversionSeams.makeWriter = [&](int32_t) {
    auto writer = std::make_unique<Reentering>();
    // Runs on the same thread while the outer conversion is still inside its writer. Waiting for
    // that conversion to finish would never end, so the nested call has to be refused at once, and
    // the outer one must still succeed.
    writer->call = [&] { inner = Convert(pdf, rtf); };
    return writer;
  };
  EXPECT_TRUE(Convert(pdf, rtf));
  EXPECT_FALSE(inner);
  ActiveConversionSeams.makeWriter = token;
  // Shows that the refused call has not left the driver marked as busy.
  EXPECT_TRUE(Convert(pdf, rtf));
}

TEST(ConversionDriver, AnotherThreadWaitsForTheRunningConversion) {
  const std::string pdf = WriteTempFile("threads.pdf", SamplePdf());
  ScopedSeams seams;
  std::atomic<int> running{0}, overlaps{0};
  struct Slow : C_LayoutWriter {
    std::atomic<int>& running;
    std::atomic<int>& overlaps;
    Slow(std::atomic<int>& r, std::atomic<int>& o) : running(r), overlaps(o) {}
    bool WriteDocument(C_PDF_OperationCache&, C_PDF_Document&, const std::string&, C_PDF_PageInterpreterBase&) override {
      // fetch_add returns the value before the addition. A writer entering while another is inside
      // gets 1 or more and counts an overlap; with conversions taking turns it always gets 0.
      if (running.fetch_add(1) != 0) ++overlaps;
      // Holds the writer open long enough for the other threads to arrive, so that missing mutual
      // exclusion would show as an overlap.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      running.fetch_sub(1);
      return true;
    }
  };
  // The factory is installed before any thread starts and stays unchanged until all are joined.
  ActiveConversionSeams.makeWriter = [&](int32_t) { return std::make_unique<Slow>(running, overlaps); };
  // Each thread writes only its own element, and the array is read after the joins, so it needs no
  // lock.
  bool results[3] = {};
  std::vector<std::thread> threads;
  for (int i = 0; i < 3; ++i)
    threads.emplace_back([&, i] { results[i] = Convert(pdf, OutputPath("threads" + std::to_string(i) + ".rtf")); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  for (bool r : results) EXPECT_TRUE(r);
}
