// Files in which one object or entry cannot be read (an annotation, a form field, a field's value, a page
// of the root's Kids), or which are written unusually (box corners in the other order, an object stream index that
// wrapped, a document followed by zeros past 2 GiB), converted through the exported entry points in the three layouts as a host calls them:
// every call succeeds, and every word pdftotext reads of the file comes back when pandoc reads the
// RTF.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "../layout/producer_pdfs.h"
#include "fixtures/hostile_reader_pdfs.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

namespace {

using folio::test::HaveTool;
using folio::test::RunTool;
using folio::test::SplitWords;
using folio::test::Words;

struct DamagedCase {
  const char* file;
  // poppler takes an object stream pair that holds another object for a damaged entry and finds
  // nothing in object streams when it repairs: it reads such a file as qpdf rewrites it.
  bool readThroughQpdf = false;
  // Words the RTF must hold though poppler stops short of them (it stops at a damaged kid).
  const char* alsoRead = nullptr;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.file; }

const char kThirdPage[] = "Third page survives";

const DamagedCase kCases[] = {
    {"annots-missing-object.pdf"},      {"annots-free-entry.pdf"},
    {"widget-value-nowhere.pdf"},       {"form-fields-missing.pdf"},
    {"annots-generation-mismatch.pdf"}, {"annots-bad-on-page-two.pdf"},
    {"mediabox-reversed.pdf"},          {"cropbox-reversed.pdf"},
    {"objstm-index-wrapped.pdf", true},
    {"page-two-missing.pdf", false, kThirdPage},
    {"page-two-null.pdf", false, kThirdPage},
    {"page-two-garbage.pdf", false, kThirdPage},
    {"page-two-generation-negative.pdf", false, kThirdPage},
    {"page-two-generation-huge.pdf", false, kThirdPage},
    {"page-two-entry-generation-negative.pdf", false, kThirdPage},
    {"page-two-entry-generation-huge.pdf", false, kThirdPage},
};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Converts `pdf` in `layout` through its exported entry point, as a host calls it (the call must
// succeed), into PDF.LAYOUT.rtf, and reads that back with pandoc as plain text.
folio::test::ToolResult ConvertedAndRead(const std::string& pdf, const std::string& layout) {
  const std::string rtf = pdf + "." + layout + ".rtf";
  const auto call = RunTool(Quoted(std::string(FOLIO_BIN_DIR) + "/callexport") + " PDF_to_RTF" + layout + "_CLR " +
                            Quoted(pdf) + " " + Quoted(rtf) + " 2>/dev/null");
  EXPECT_EQ(call.output, "result 1\n");
  return RunTool("timeout 60 pandoc -f rtf -t plain " + Quoted(rtf));
}

Words Sorted(Words words) {
  std::sort(words.begin(), words.end());
  return words;
}

class DamagedFile : public testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFile, ConvertsInEveryLayoutWithEveryWord) {
  if (!HaveTool("pdftotext") || !HaveTool("pandoc") || !HaveTool("qpdf")) GTEST_SKIP() << "a reader is missing";
  const DamagedCase& c = GetParam();
  std::string bytes;
  for (const auto& [name, made] : folio::test::DamagedReaderPdfs())
    if (name == c.file) bytes = made;
  ASSERT_FALSE(bytes.empty()) << c.file << " is no fixture";
  const std::string pdf = folio::test::WriteTempFile(std::string("damaged/") + c.file, bytes);

  std::string readable = pdf;
  if (c.readThroughQpdf) {
    readable = pdf + ".plain.pdf";
    RunTool("qpdf --object-streams=disable " + Quoted(pdf) + " " + Quoted(readable));
  }
  std::string expectedText = RunTool("pdftotext -enc UTF-8 " + Quoted(readable) + " -").output;
  if (c.alsoRead && expectedText.find(c.alsoRead) == std::string::npos) expectedText += std::string(" ") + c.alsoRead;
  const Words expected = Sorted(SplitWords(expectedText));
  ASSERT_FALSE(expected.empty());

  for (const char* layout : {"Normal", "Frame", "Simple"}) {
    SCOPED_TRACE(layout);
    const auto read = ConvertedAndRead(pdf, layout);
    ASSERT_EQ(read.status, 0);
    const Words got = Sorted(SplitWords(read.output));
    EXPECT_TRUE(std::includes(got.begin(), got.end(), expected.begin(), expected.end()))
        << "pdftotext reads:\n"
        << RunTool("pdftotext " + Quoted(readable) + " -").output << "the RTF reads:\n"
        << read.output;
  }
}

INSTANTIATE_TEST_SUITE_P(Reader, DamagedFile, testing::ValuesIn(kCases), [](const auto& info) {
  std::string name = info.param.file;
  name = name.substr(0, name.rfind('.'));
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
});

}  // namespace

namespace {

// A small PDF followed by zeros up to `size` bytes: a sparse file, which costs no disk space.
std::string PaddedPdf(const std::string& name, int64_t size) {
  const std::string pdf = folio::test::WriteTempFile("large/" + name + ".pdf", folio::test::SamplePdf());
  EXPECT_EQ(::truncate(pdf.c_str(), off_t(size)), 0);
  return pdf;
}

}  // namespace

// Files of 2 GiB and more are read as far as the reader's positions reach, which holds the whole of
// a document written at their start (one saved into a larger file, say): it converts with its text,
// found from the end of the file back.
TEST(LargeFile, APdfPaddedPastTwoGibibytesConverts) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "no pandoc";
  const struct {
    const char* name;
    int64_t size;
    std::vector<const char*> layouts;
  } cases[] = {
      {"two-gibibytes", int64_t(1) << 31, {"Normal", "Frame", "Simple"}},
      {"three-billion", 3000000000, {"Normal"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pdf = PaddedPdf(c.name, c.size);
    for (const char* layout : c.layouts) {
      SCOPED_TRACE(layout);
      EXPECT_NE(ConvertedAndRead(pdf, layout).output.find("Folioverter sample page"), std::string::npos);
      std::remove((pdf + "." + layout + ".rtf").c_str());
    }
    std::remove(pdf.c_str());
  }
}
