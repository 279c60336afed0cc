// What LibreOffice and pandoc read back from the RTF the Normal writer makes of a small PDF: the
// words, the links as links, and escaped text as the text it stands for. Each reader converts the
// RTF once per test run; the results are kept in the build folder by the RTF's hash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "content/font_list.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "fixtures/cid_text_pdf.h"
#include "fixtures/layout_probe.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/producers.h"
#include "fixtures/run_tool.h"
#include "layout/alignment_columns.h"
#include "layout/line_grouping.h"
#include "reader/document.h"
#include "rtf/flow_writer.h"
#include "rtf_conversion.h"
#include "rtf_test_support.h"

namespace {

using folio::test::ReadFile;
using folio::test::RunTool;

// A one-page letter PDF whose content shows text in Helvetica (/F1), written to a temporary file.
std::string HelveticaPagePdf(const std::string& name, const std::string& content) {
  return folio::test::WriteTempFile(name, folio::test::OneFontPagePdf(content));
}

// A page of seven lines: plain words, braces and a backslash, Latin-1 letters, a written address,
// a link annotation over the word "here" whose target is made to break a field, and an author's
// line ending in a raised mark above a line of its own.
std::string ReaderPdf() {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 3);
  // "here" starts at 72 + width of "Click " (Helvetica: C 722, l 222, i 222, c 500, k 500, blank 278).
  b.AddObject("<< /Type /Annot /Subtype /Link /Rect [100 596 126 612] /Border [0 0 0] "
              "/A << /S /URI /URI (http://example.com/a\"b}{c d\\\\fldrslt) >> >>",
              4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents 11 0 R /Annots [4 0 R] >>",
              10);
  b.AddStream("",
              "BT /F1 12 Tf 72 700 Td (Plain words alpha beta) Tj 0 -24 Td (Braces {curly} and back\\\\slash) Tj "
              "0 -24 Td (Caf\\351 na\\357ve \\374ber) Tj 0 -24 Td (Visit www.example.org today) Tj "
              "0 -24 Td (Click here now) Tj 0 -24 Td (Michael Franz) Tj /F1 7 Tf 4 Ts (+) Tj 0 Ts /F1 12 Tf "
              "0 -24 Td (Mozilla Corporation) Tj ET",
              11);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

// The RTF of the reader PDF, written once per process.
const std::string& ReaderRtf() {
  static const std::string path = [] {
    const std::string pdf = folio::test::WriteTempFile("readers.pdf", ReaderPdf());
    const std::string rtf = folio::test::WriteTempFile("readers.rtf", "");
    folio::test::FlowConversion c;
    EXPECT_TRUE(c.Run(pdf, rtf));
    return rtf;
  }();
  return path;
}

// The lines of `text`.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder in the build tree for one RTF's conversions, named by the RTF's hash.
std::string CacheFolder(const std::string& rtf) {
  const std::string folder = std::string(FOLIO_BIN_DIR) + "/../rtf-readers/" +
                             std::to_string(std::hash<std::string>()(ReadFile(rtf)));
  RunTool("mkdir -p '" + folder + "'");
  return folder;
}

// LibreOffice's conversion of the RTF to `format` (its own profile folder, a time limit), made once;
// `filter` names an export filter and its options where the format's own is not wanted.
std::string LibreOffice(const std::string& rtf, const std::string& format, const std::string& filter = "") {
  const std::string folder = CacheFolder(rtf);
  const std::string out = folder + "/readers." + format;
  if (ReadFile(out).empty()) {
    RunTool("cp '" + rtf + "' '" + folder + "/readers.rtf' && cd '" + folder +
            "' && timeout 120 soffice -env:UserInstallation=file://" + folder + "/profile --headless --convert-to '" +
            format + (filter.empty() ? "" : ":" + filter) + "' readers.rtf >/dev/null 2>&1");
  }
  return ReadFile(out);
}

// pandoc's native reading of the RTF, as the file stands (its body is 7-bit).
std::string Pandoc(const std::string& rtf) {
  const std::string out = CacheFolder(rtf) + "/readers.native";
  if (ReadFile(out).empty()) RunTool("timeout 60 pandoc -f rtf -t native -o '" + out + "' '" + rtf + "'");
  return ReadFile(out);
}

// The text of LibreOffice's PDF of the RTF (its text layer holds only characters some face drew);
// empty when LibreOffice made none.
std::string ShownText(const std::string& rtf) {
  if (LibreOffice(rtf, "pdf").empty()) return "";
  return RunTool("pdftotext '" + CacheFolder(rtf) + "/readers.pdf' -").output;
}

TEST(RtfReaders, LibreOfficeReadsWordsEscapesAndLinks) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::string html = LibreOffice(ReaderRtf(), "html");
  ASSERT_FALSE(html.empty());
  std::replace(html.begin(), html.end(), '\n', ' ');  // LibreOffice wraps long lines
  for (const char* words : {"Plain words alpha beta", "Braces {curly} and back\\slash", "Café naïve über", "Visit",
                            "today", "Click", "now"})
    EXPECT_NE(html.find(words), std::string::npos) << words;
  EXPECT_NE(html.find("href=\"http://www.example.org/\""), std::string::npos);
  EXPECT_NE(html.find(">www.example.org<"), std::string::npos);
  // The hostile target is one whole link, its text "here", and nothing of it leaks into the page.
  EXPECT_NE(html.find("href=\"http://example.com/a%22b%7D%7Bc%20d%5Cfldrslt\""), std::string::npos) << html;
  EXPECT_NE(html.find(">here<"), std::string::npos);
  EXPECT_EQ(html.find("fldrslt<"), std::string::npos);
  // A raised run left open up to its paragraph's end, LibreOffice moves into the next paragraph and
  // joins the two; the mark stays where it is only when the run is ended first.
  const size_t franz = html.find("Michael Franz"), mark = html.find(">+<", franz),
               next = html.find("Mozilla Corporation");
  ASSERT_NE(mark, std::string::npos) << html;
  ASSERT_NE(next, std::string::npos);
  EXPECT_LT(mark, next);
  EXPECT_NE(html.substr(franz, mark - franz).find("<sup>"), std::string::npos);
  EXPECT_NE(html.substr(mark, next - mark).find("</p>"), std::string::npos) << html.substr(franz, 900);
}

TEST(RtfReaders, PandocReadsWordsEscapesAndLinks) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::string native = Pandoc(ReaderRtf());
  ASSERT_FALSE(native.empty());
  for (const char* words : {"Str \"alpha\"", "Str \"{curly}\"", "Str \"back\\\\slash\"", "Str \"Caf\\233\"",
                            "Str \"na\\239ve\"", "Str \"today\"", "Str \"now\""})
    EXPECT_NE(native.find(words), std::string::npos) << words << "\n" << native;
  EXPECT_NE(native.find("( \"http://www.example.org/\" , \"\" )"), std::string::npos) << native;
  EXPECT_NE(native.find("( \"http://example.com/a%22b%7D%7Bc%20d%5Cfldrslt\" , \"\" )"), std::string::npos);
}

// Characters from U+0080 up: U+0080 to U+009F (which the text builder keeps and no code page reads
// from raw bytes as themselves), Latin-1 letters and a no-break space, and characters past Latin-1.
// Each stands between brackets, so that a reader losing a neighbour shows.
TEST(RtfReaders, CharactersFromU0080UpReadBackAsThemselves) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pandoc")) GTEST_SKIP() << "a reader is missing";
  C_PDF_FontList fonts;
  folio::rtf::C_RTF_FlowWriter writer;
  writer.fontList = &fonts;
  writer.out.Open();
  writer.out.Append("\\viewkind1\\viewscale100\\pard ");
  auto item = folio::test::MakeItem(u"w[\u0080][\u0085][\u009f][\u00a0][\u00e9][\u00df][\u00ff][\u20ac][\u201c]x",
                                    folio::test::AddStyle(fonts, "Arial", 12));
  writer.WriteTextItem(*item, 0, true, false);
  writer.out.Append("\\par");
  writer.out.Finish(folio::rtf::DocumentHeader(&fonts, false));
  const std::string rtf = folio::test::WriteTempFile("characters.rtf", "");
  ASSERT_TRUE(writer.out.Save(rtf.c_str()));
  const std::string data = ReadFile(rtf);
  EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](char ch) { return uint8_t(ch) < 0x80; }));

  const std::string text = LibreOffice(rtf, "txt", "Text (encoded):UTF8");
  EXPECT_NE(text.find("w[\u0080][\u0085][\u009f][\u00a0][\u00e9][\u00df][\u00ff][\u20ac][\u201c]x"), std::string::npos)
      << text;
  const std::string native = Pandoc(rtf);
  EXPECT_NE(native.find("\"w[\\128][\\133][\\159][\\160][\\233][\\223][\\255][\\8364][\\8220]x\""),
            std::string::npos)
      << native;
}

// A run style whose face name would end its font-table entry and open groups, and a link whose
// target would end its field.
TEST(RtfReaders, HostileFaceNameIsOneFontAndHostileTargetOneLink) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  C_PDF_FontList fonts;
  const uint32_t evil = folio::test::AddStyle(fonts, "Evil;}{\\b Bold}{\\f2 X", 12);
  folio::rtf::C_RTF_FlowWriter writer;
  writer.fontList = &fonts;
  writer.out.Open();
  writer.out.Append("\\viewkind1\\viewscale100\\pard ");
  auto item = folio::test::MakeItem(u"styled words", evil);
  item->linkRunCount = 1;
  item->linkRuns[0] = {7, 12, "http://e.org/x\"}{\\fldrslt y"};  // over "words"
  writer.WriteTextItem(*item, 0, true, false);
  writer.out.Append("\\par");
  writer.out.Finish(folio::rtf::DocumentHeader(&fonts, false));
  const std::string rtf = folio::test::WriteTempFile("hostile-face.rtf", "");
  ASSERT_TRUE(writer.out.Save(rtf.c_str()));
  const std::string fodt = LibreOffice(rtf, "fodt");
  ASSERT_FALSE(fodt.empty());
  EXPECT_NE(fodt.find(">styled </text:span>"), std::string::npos);
  EXPECT_NE(fodt.find("style:font-name=\"Evil}{\\b Bold}{\\f2 X\""), std::string::npos) << fodt.substr(0, 3000);
  EXPECT_EQ(fodt.find("fo:font-weight=\"bold\""), std::string::npos);
  EXPECT_NE(fodt.find("xlink:href=\"http://e.org/x%22%7D%7B%5Cfldrslt%20y\""), std::string::npos);
  EXPECT_NE(fodt.find(">words</text:span></text:a>"), std::string::npos);
}

// The text properties LibreOffice gives the span (or, outside one, the paragraph) that holds `text`
// in its flat document: the span's first, then its paragraph's. Empty when the text is not there.
std::string TextProperties(const std::string& fodt, const std::string& text) {
  const size_t at = fodt.find(">" + text);
  if (at == std::string::npos) return "";
  auto styleOf = [&](const std::string& opening) {
    const size_t open = fodt.rfind(opening, at);
    if (open == std::string::npos) return std::string();
    const size_t name = fodt.find("text:style-name=\"", open);
    if (name == std::string::npos || name > at) return std::string();
    const size_t from = name + 17;
    return fodt.substr(from, fodt.find('"', from) - from);
  };
  auto properties = [&](const std::string& style) {
    const size_t s = style.empty() ? std::string::npos : fodt.find("<style:style style:name=\"" + style + "\"");
    if (s == std::string::npos) return std::string();
    const size_t p = fodt.find("<style:text-properties", s), end = fodt.find("</style:style>", s);
    return p == std::string::npos || p > end ? std::string() : fodt.substr(p, fodt.find("/>", p) - p);
  };
  const size_t paragraph = fodt.rfind("<text:p ", at), span = fodt.rfind("<text:span ", at);
  const bool inSpan = span != std::string::npos && (paragraph == std::string::npos || span > paragraph);
  return (inSpan ? properties(styleOf("<text:span ")) : std::string()) + "|" + properties(styleOf("<text:p "));
}

// A page of a bold title, two plain lines and an italic one, in the fonts whose dictionary entries
// after /Subtype /Type1 are `bold`, `plain` and `italic`.
std::string StyledFacesPdf(const std::string& name, const std::string& bold, const std::string& plain,
                           const std::string& italic) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 " + bold + " >>", 3);
  b.AddObject("<< /Type /Font /Subtype /Type1 " + plain + " >>", 4);
  b.AddObject("<< /Type /Font /Subtype /Type1 " + italic + " >>", 5);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /B 3 0 R /R 4 0 R /I 5 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  b.AddStream("",
              "BT /B 18 Tf 72 700 Td (Heading in bold) Tj /R 12 Tf 0 -30 Td (Body text set plain) Tj "
              "0 -18 Td (Second line of the body) Tj /I 12 Tf 0 -18 Td (Slanted words here) Tj ET",
              11);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile(name + ".pdf", b.Build());
}

// LibreOffice finds each line of the styled-faces page in `family`, bold or italic as the source
// shows it, in the Normal and the Frame layout (and the Simple one when asked); the font table
// names no face with style words.
void ExpectStyledFacesComeBack(const std::string& pdf, const std::string& family, bool simpleToo) {
  enum Layout { kNormal, kFrame, kSimple };
  for (const Layout layout : {kNormal, kFrame, kSimple}) {
    if (layout == kSimple && !simpleToo) continue;
    const char* name = layout == kNormal ? "Normal" : layout == kFrame ? "Frame" : "Simple";
    SCOPED_TRACE(name);
    const std::string rtf = pdf + "." + name + ".rtf";
    if (layout == kNormal) {
      folio::test::FlowConversion c;
      ASSERT_TRUE(c.Run(pdf, rtf));
    } else {
      folio::test::FrameConversion c;
      ASSERT_TRUE(c.Run(pdf, rtf, layout == kSimple));
    }
    const std::string data = ReadFile(rtf);
    EXPECT_EQ(data.find(family + " Bold"), std::string::npos);
    EXPECT_EQ(data.find(family + " Italic"), std::string::npos);
    const std::string fodt = LibreOffice(rtf, "fodt");
    ASSERT_FALSE(fodt.empty());
    const std::string bold = TextProperties(fodt, "Heading in bold"), plain = TextProperties(fodt, "Body text set"),
                      italic = TextProperties(fodt, "Slanted words");
    for (const std::string* p : {&bold, &plain, &italic})
      EXPECT_NE(p->find("style:font-name=\"" + family + "\""), std::string::npos) << *p;
    EXPECT_NE(bold.find("fo:font-weight=\"bold\""), std::string::npos) << bold;
    EXPECT_EQ(bold.find("fo:font-style=\"italic\""), std::string::npos) << bold;
    EXPECT_EQ(plain.find("fo:font-weight=\"bold\""), std::string::npos) << plain;
    EXPECT_EQ(plain.find("fo:font-style=\"italic\""), std::string::npos) << plain;
    EXPECT_NE(italic.find("fo:font-style=\"italic\""), std::string::npos) << italic;
    EXPECT_EQ(italic.find("fo:font-weight=\"bold\""), std::string::npos) << italic;
  }
}

// The base fonts whose faces have full names with style words ("Times New Roman Bold").
TEST(RtfReaders, BoldAndItalicFacesComeBackInTheirFamily) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  ExpectStyledFacesComeBack(
      StyledFacesPdf("bold-faces", "/BaseFont /Times-Bold", "/BaseFont /Times-Roman", "/BaseFont /Times-Italic"),
      "Times New Roman", false);
}

// TeX's Times faces, named with the abbreviations of their maker ("Medi", "ReguItal") and described
// as pdfTeX describes them (symbolic, the slant in ItalicAngle only): no word of those names is a
// style word of the installed faces, which they still find.
TEST(RtfReaders, AbbreviatedStyleNamesComeBackBoldAndItalic) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  // Matched against this machine's faces, as a conversion matches them.
  folio::test::InstalledFaces installed(folio::platform::ListInstalledFaces());
  auto font = [](const std::string& name, const char* angle) {
    return "/BaseFont /ABCDEF+" + name + " /FontDescriptor << /Type /FontDescriptor /FontName /ABCDEF+" + name +
           " /Flags 4 /ItalicAngle " + angle + " /FontBBox [-168 -341 1000 960] /Ascent 678 /Descent -216"
           " /CapHeight 662 /StemV 85 >>";
  };
  ExpectStyledFacesComeBack(StyledFacesPdf("tex-faces", font("NimbusRomNo9L-Medi", "0"),
                                           font("NimbusRomNo9L-Regu", "0"), font("NimbusRomNo9L-ReguItal", "-15.5")),
                            "Nimbus Roman", true);
}

// TeX's Computer Modern faces as pdfTeX describes them: flagged symbolic and nothing else, their
// style in the letters of the name ("CMBX12", "CMTI10"), their codes named in the encoding. They
// spell letters, so they come back in a serif face, the bold title bold and the emphasis italic.
TEST(RtfReaders, TeXFacesComeBackSerifWithTheirBoldAndItalic) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  std::string letters = "32 /space";
  for (char c = 'A'; c <= 'Z'; ++c) letters += std::string(c == 'A' ? " 65 /" : " /") + c;
  for (char c = 'a'; c <= 'z'; ++c) letters += std::string(c == 'a' ? " 97 /" : " /") + c;
  auto font = [&letters](const std::string& name, const char* angle) {
    return "/BaseFont /" + name + " /Encoding << /Differences [" + letters +
           "] >> /FontDescriptor << /Type /FontDescriptor /FontName /" + name + " /Flags 4 /ItalicAngle " +
           angle + " /FontBBox [-40 -250 1009 750] /Ascent 694 /Descent -194 /CapHeight 683 /StemV 69 >>";
  };
  ExpectStyledFacesComeBack(StyledFacesPdf("cm-faces", font("ABCDEF+CMBX12", "0"), font("GHIJKL+CMR10", "0"),
                                           font("MNOPQR+CMTI10", "-14.04")),
                            "Times New Roman", true);
}

// A groff page set in Times (its faces embedded as subsets and flagged symbolic, as the distiller
// writes them) comes back in a serif face, its bold and italic words bold and italic, in the
// Normal and the Frame layout.
TEST(RtfReaders, GroffTimesComesBackSerifWithItsBoldAndItalic) {
  if (!folio::test::HaveTool("groff") || !folio::test::HaveTool("soffice")) GTEST_SKIP() << "groff or LibreOffice is missing";
  const std::string pdf = folio::test::Groff(
      "times", ".PP\nPlain words set in the body, \\fBbold words\\fP and then \\fIitalic words\\fP end the line.\n",
      "-ms");
  ASSERT_FALSE(pdf.empty());
  // Matched against this machine's faces, as a conversion matches them.
  folio::test::InstalledFaces installed(folio::platform::ListInstalledFaces());
  for (const bool normal : {true, false}) {
    SCOPED_TRACE(normal ? "Normal" : "Frame");
    const std::string rtf = pdf + (normal ? ".Normal.rtf" : ".Frame.rtf");
    if (normal) {
      folio::test::FlowConversion c;
      ASSERT_TRUE(c.Run(pdf, rtf));
    } else {
      folio::test::FrameConversion c;
      ASSERT_TRUE(c.Run(pdf, rtf, false));
    }
    // The faces LibreOffice sets the page in: serif ones only, the plain, bold and italic ones.
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    std::set<std::string> faces;
    std::istringstream listed(RunTool("pdffonts '" + CacheFolder(rtf) + "/readers.pdf'").output);
    for (std::string line; std::getline(listed, line);)
      if (const size_t plus = line.find('+'); plus != std::string::npos && plus < line.find(' '))
        faces.insert(line.substr(plus + 1, line.find(' ') - plus - 1));
    EXPECT_EQ(faces, (std::set<std::string>{"LiberationSerif", "LiberationSerif-Bold", "LiberationSerif-Italic"}));
    // And which words are bold and italic.
    const std::string fodt = LibreOffice(rtf, "fodt");
    ASSERT_FALSE(fodt.empty());
    const std::string plain = TextProperties(fodt, "Plain words"), bold = TextProperties(fodt, " bold words"),
                      italic = TextProperties(fodt, " italic words");
    EXPECT_EQ(plain.find("fo:font-weight=\"bold\""), std::string::npos) << plain;
    EXPECT_EQ(plain.find("fo:font-style=\"italic\""), std::string::npos) << plain;
    EXPECT_NE(bold.find("fo:font-weight=\"bold\""), std::string::npos) << bold;
    EXPECT_EQ(bold.find("fo:font-style=\"italic\""), std::string::npos) << bold;
    EXPECT_NE(italic.find("fo:font-style=\"italic\""), std::string::npos) << italic;
    EXPECT_EQ(italic.find("fo:font-weight=\"bold\""), std::string::npos) << italic;
  }
}

// The number of pages pdfinfo counts in a PDF; 0 when it reads none.
int PageCount(const std::string& pdf) {
  std::smatch m;
  const std::string info = RunTool("pdfinfo '" + pdf + "'").output;
  return std::regex_search(info, m, std::regex(R"re(\nPages:\s+(\d+))re")) ? std::stoi(m[1]) : 0;
}

// Documents of several pages from real producers come back with as many pages as their source, in
// the Normal and the Frame layout: no empty page at the end, none lost.
TEST(RtfReaders, PageCountEqualsTheSources) {
  if (!folio::test::HaveTool("groff") || !folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdfinfo"))
    GTEST_SKIP() << "a producer or reader is missing";
  std::string groff, office;
  for (const std::string& paragraph : Lines(folio::test::Prose(24, 5))) {
    groff += ".PP\n" + paragraph + "\n";
    office += "<text:p text:style-name=\"J\">" + paragraph + "</text:p>\n";
  }
  const std::string pdfs[] = {folio::test::Groff("pages", groff + ".bp\n.PP\nA last page of one line.\n", "-ms"),
                              folio::test::LibreOffice("pages", folio::test::FlatOdt(office))};
  for (const std::string& pdf : pdfs) {
    SCOPED_TRACE(pdf);
    ASSERT_FALSE(pdf.empty());
    const int pages = PageCount(pdf);
    ASSERT_GE(pages, 3);
    for (const bool normal : {true, false}) {
      SCOPED_TRACE(normal ? "Normal" : "Frame");
      const std::string rtf = pdf + (normal ? ".Normal.rtf" : ".Frame.rtf");
      if (normal) {
        folio::test::FlowConversion c;
        ASSERT_TRUE(c.Run(pdf, rtf));
      } else {
        folio::test::FrameConversion c;
        ASSERT_TRUE(c.Run(pdf, rtf, false));
      }
      ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
      EXPECT_EQ(PageCount(CacheFolder(rtf) + "/readers.pdf"), pages);
    }
  }
}

// The page and top (points) of each word's first showing in a PDF, as pdftotext reads them.
struct WordPlace {
  int page = 0;
  double top = 0.0;
};
std::map<std::string, WordPlace> WordPlaces(const std::string& pdf) {
  std::map<std::string, WordPlace> places;
  std::istringstream html(RunTool("pdftotext -bbox '" + pdf + "' -").output);
  const std::regex word(R"re(<word xMin="[^"]*" yMin="([^"]*)"[^>]*>([^<]*)</word>)re");
  int page = 0;
  std::smatch m;
  for (std::string line; std::getline(html, line);) {
    if (line.find("<page ") != std::string::npos) ++page;
    if (std::regex_search(line, m, word)) places.emplace(m[2].str(), WordPlace{page, std::stod(m[1].str())});
  }
  return places;
}

// A page whose picture stands behind its text (an image and an underline drawn in it) and whose
// last line is a foot line at the bottom edge, then a second page, in the Normal layout. LibreOffice
// sets the text where the source has it (so the underline stays under its word) and keeps the foot
// line on its own page.
TEST(RtfReaders, NormalTextStaysOnItsPagePictureAndTheFootLineOnItsPage) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R 12 0 R] /Count 2 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>", 3);
  b.AddStream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
              std::string("\x00\x80\x80\x00", 4), 4);
  const std::string resources = "/Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R >> >>";
  b.AddObject("<< /Type /Page /Parent 2 0 R " + resources + " /Contents 11 0 R >>", 10);
  b.AddStream("",
              "q 40 0 0 40 72 700 cm /Im Do Q BT /F1 12 Tf 72 660 Td (Heading words) Tj 0 -40 Td "
              "(Running text with underlined words) Tj ET 0.6 w 72 618 m 300 618 l S "
              "BT /F1 9 Tf 72 12 Td (Footline of page one) Tj ET",
              11);
  b.AddObject("<< /Type /Page /Parent 2 0 R " + resources + " /Contents 13 0 R >>", 12);
  b.AddStream("", "BT /F1 12 Tf 72 700 Td (Second page text) Tj ET", 13);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("page-picture-foot.pdf", b.Build());
  const std::string rtf = folio::test::WriteTempFile("page-picture-foot.rtf", "");
  {
    folio::test::FlowConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const auto source = WordPlaces(pdf), read = WordPlaces(CacheFolder(rtf) + "/readers.pdf");
  for (const char* word : {"Heading", "Running", "Footline"}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(source.count(word) && read.count(word));
    EXPECT_EQ(read.at(word).page, 1);
    EXPECT_NEAR(read.at(word).top, source.at(word).top, 5.0);
  }
  ASSERT_TRUE(read.count("Second"));
  EXPECT_EQ(read.at("Second").page, 2);
}

// A left-aligned paragraph in the Frame layout: LibreOffice sets every word on the line the source
// has it on, though a word of a line would fit at the end of the shorter line above it and the
// longest line fills the block to a fraction of a point.
TEST(RtfReaders, FrameRaggedParagraphKeepsItsLines) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const std::string pdf = HelveticaPagePdf("frame-ragged.pdf",
              "BT /F1 12 Tf 14 TL 72 700 Td (Ragged lines in one paragraph keep the breaks) Tj T* "
              "(their source gives them, even where a word) Tj T* (beginning the next would fit at the end of) Tj "
              "T* (shorter lines above it in a word processor.) Tj T* (Closing line) Tj ET");
  const std::string rtf = folio::test::WriteTempFile("frame-ragged.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const auto source = WordPlaces(pdf), read = WordPlaces(CacheFolder(rtf) + "/readers.pdf");
  ASSERT_EQ(source.size(), 29u);
  for (const auto& [word, place] : source) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(read.count(word));
    EXPECT_EQ(read.at(word).page, 1);
    EXPECT_NEAR(read.at(word).top, place.top, 5.0);  // the next line is 14 points away
  }
}

// Links typeset by real producers: every target that pdfinfo lists comes back as a HYPERLINK field
// (one per line a link runs over, and no other), and LibreOffice reads the fields as links over
// the words they covered.
struct ProducedLink {
  const char* target;
  const char* text;
};

void ExpectLinksComeBack(const std::string& pdf, const std::vector<ProducedLink>& links) {
  ASSERT_FALSE(pdf.empty()) << "the producer made no PDF";
  std::set<std::string> listed;
  std::istringstream info(RunTool("pdfinfo -url '" + pdf + "'").output);
  for (std::string line; std::getline(info, line);) {
    std::istringstream fields(line);
    std::string page, type, target;
    if (fields >> page >> type >> target && type == "Annotation") listed.insert(target);
  }
  std::set<std::string> expected;
  for (const ProducedLink& l : links) expected.insert(l.target);
  ASSERT_EQ(listed, expected) << "the producer wrote other links than the test means";

  const std::string rtf = pdf + ".rtf";
  {
    folio::test::FlowConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf));
  }
  std::set<std::string> fields;
  const std::string data = ReadFile(rtf);
  const std::regex field(R"re(HYPERLINK "([^"]*)")re");
  for (std::sregex_iterator m(data.begin(), data.end(), field), end; m != end; ++m) fields.insert((*m)[1]);
  EXPECT_EQ(fields, expected);

  std::string html = LibreOffice(rtf, "html");
  ASSERT_FALSE(html.empty());
  std::replace(html.begin(), html.end(), '\n', ' ');
  // The words of each target's anchors, in order, tags dropped and blanks made single.
  std::map<std::string, std::string> anchored;
  const std::regex anchor(R"re(<a href="([^"]*)"[^>]*>(.*?)</a>)re");
  for (std::sregex_iterator m(html.begin(), html.end(), anchor), end; m != end; ++m) {
    std::string href = std::regex_replace((*m)[1].str(), std::regex("&amp;"), "&");
    std::string words = std::regex_replace((*m)[2].str(), std::regex("<[^>]*>"), "");
    anchored[href] += " " + words;
  }
  for (auto& [href, words] : anchored) words = std::regex_replace(words, std::regex(" +"), " ");
  for (const ProducedLink& l : links) {
    SCOPED_TRACE(l.target);
    ASSERT_TRUE(anchored.count(l.target)) << html;
    EXPECT_NE(anchored[l.target].find(l.text), std::string::npos) << anchored[l.target];
  }
}

TEST(RtfReaders, GroffPdfLinksComeBackWhole) {
  if (!folio::test::HaveTool("groff") || !folio::test::HaveTool("soffice")) GTEST_SKIP() << "groff or LibreOffice is missing";
  const std::string source =
      ".LP\nThe quick brown dog jumps over the lazy river stone. See the\n"
      ".pdfhref W -D https://www.gnu.org/software/groff/ -A , -- groff home page\n"
      "and the\n.pdfhref W -D http://example.com/a?b=1&c=2 -- example page\n"
      "for more about the garden and the house by the road. A long link that breaks over a line:\n"
      ".pdfhref W -D https://example.org/long/path -- this link text is long enough that it runs across the end "
      "of the line and goes on\n"
      "to the next. Write to\n.pdfhref W -D mailto:someone@example.net -- the editor\nwith questions.\n"
      ".LP\n.pdfhref W -D http://example.net/second -- One more page\nstarts the second paragraph.\n";
  ExpectLinksComeBack(folio::test::GroffPdf("links", source, "-ms"),
                      {{"https://www.gnu.org/software/groff/", "groff home page"},
                       {"http://example.com/a?b=1&c=2", "example page"},
                       {"https://example.org/long/path",
                        "this link text is long enough that it runs across the end of the line and goes on"},
                       {"mailto:someone@example.net", "the editor"},
                       {"http://example.net/second", "One more page"}});
}

TEST(RtfReaders, LibreOfficeLinksComeBackWhole) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  auto a = [](const std::string& href, const std::string& text) {
    return "<text:a xlink:type=\"simple\" xlink:href=\"" + href + "\">" + text + "</text:a>";
  };
  const std::string body =
      "<text:p text:style-name=\"L\">Read the " + a("https://www.example.org/guide", "user guide") + " and " +
      a("mailto:someone@example.com", "write to us") +
      " today. The quick brown dog jumps over the lazy river stone while the " +
      a("http://example.com/a?b=1&amp;c=2", "morning light across the ancient mountain road reaches the garden") +
      " of the modern house.</text:p>\n<text:p text:style-name=\"J\">" + a("https://example.net/start", "Start") +
      " of a paragraph, and a link at its " + a("https://example.net/end/", "end") + "</text:p>";
  ExpectLinksComeBack(folio::test::LibreOffice("links", folio::test::FlatOdt(body)),
                      {{"https://www.example.org/guide", "user guide"},
                       {"mailto:someone@example.com", "write to us"},
                       {"http://example.com/a?b=1&c=2", "morning light across the ancient mountain road reaches the garden"},
                       {"https://example.net/start", "Start"},
                       {"https://example.net/end/", "end"}});
}

// The faces LibreOffice sets a PDF export in, as pdffonts lists them (subset tags dropped).
std::set<std::string> ExportedFaces(const std::string& rtf) {
  if (LibreOffice(rtf, "pdf").empty()) return {};
  std::set<std::string> faces;
  std::istringstream listed(RunTool("pdffonts '" + CacheFolder(rtf) + "/readers.pdf'").output);
  for (std::string line; std::getline(listed, line);) {
    const std::string name = line.substr(0, line.find(' '));
    const size_t plus = name.find('+');
    if (!name.empty() && name != "name" && name[0] != '-') faces.insert(plus == std::string::npos ? name : name.substr(plus + 1));
  }
  return faces;
}

bool AnyFaceHolds(const std::set<std::string>& faces, const std::string& part) {
  return std::any_of(faces.begin(), faces.end(), [&](const std::string& f) { return f.find(part) != std::string::npos; });
}

const folio::test::Layout kLayouts[] = {folio::test::Layout::kNormal, folio::test::Layout::kFrame,
                                        folio::test::Layout::kSimple};
const char* LayoutName(folio::test::Layout layout) {
  return layout == folio::test::Layout::kNormal ? "Normal" : layout == folio::test::Layout::kFrame ? "Frame" : "Simple";
}

// Chinese text keeps the family of its source in every layout: a sans CID font (an installed CJK
// face, and one that only a Latin face stands in for) comes back in a sans CJK face and no serif
// one, a serif font the other way round. Without a face named for East Asian text, LibreOffice
// sets it in its default East Asian face, a serif one.
TEST(RtfReaders, ChineseTextKeepsItsSansOrSerifFamily) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdffonts")) GTEST_SKIP() << "a reader is missing";
  const std::vector<folio::test::CidTextLine> lines = {
      {72, 700, u"在山脚下的小村庄里住了很多年，村里的人们每天早上都去田里工作。"},
      {72, 680, u"我们对一批技术文件进行了转换测试。"}};
  const struct {
    const char* family;
    std::string installed, standIn;
    int flags;
    const char* kept;
    const char* lost;
  } sources[] = {{"sans", "NotoSansCJKsc-Regular", "SimHei", 32, "SansCJK", "SerifCJK"},
                 {"serif", "NotoSerifCJKsc-Regular", "SimSun", 34, "SerifCJK", "SansCJK"}};
  for (const auto& source : sources) {
    const std::string pdf = folio::test::WriteTempFile(
        std::string("chinese-") + source.family + ".pdf",
        folio::test::CidTextPdf({{source.installed, source.flags, lines}, {source.standIn, source.flags, lines}}));
    for (const folio::test::Layout layout : kLayouts) {
      SCOPED_TRACE(std::string(source.family) + " " + LayoutName(layout));
      const std::string rtf =
          folio::test::WriteTempFile(std::string("chinese-") + source.family + "-" + LayoutName(layout) + ".rtf", "");
      ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
      const std::set<std::string> faces = ExportedFaces(rtf);
      std::string listed;
      for (const std::string& f : faces) listed += f + " ";
      EXPECT_TRUE(AnyFaceHolds(faces, source.kept)) << listed;
      EXPECT_FALSE(AnyFaceHolds(faces, source.lost)) << listed;
    }
  }
}

// A Word-made page draws its list bullets in the Symbol font (not embedded, its own encoding) and
// its operators in an embedded Symbol font whose ToUnicode map gives the private-use units
// U+F020 and up. LibreOffice shows the bullets and the operators, and each bullet line is an item of
// its own.
TEST(RtfReaders, SymbolBulletsAndOperatorsAreShown) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const std::string ttf = ReadFile("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");
  if (ttf.empty()) GTEST_SKIP() << "Liberation Sans is not installed";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("",
              "BT /F2 11 Tf 72 700 Td (\\267) Tj ET BT /F1 11 Tf 90 700 Td (The first item of the list) Tj ET\n"
              "BT /F2 11 Tf 72 686 Td (\\267) Tj ET BT /F1 11 Tf 90 686 Td (The second item of the list) Tj ET\n"
              "BT /F1 11 Tf 72 650 Td (Sums: ) Tj /F3 11 Tf (1+2=3) Tj ET\n",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Symbol >>", 6);
  b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /ABCDEF+SymbolMT /FirstChar 32 /LastChar 126 "
              "/FontDescriptor 8 0 R /ToUnicode 10 0 R >>",
              7);
  b.AddObject("<< /Type /FontDescriptor /FontName /ABCDEF+SymbolMT /Flags 4 /FontBBox [0 -220 1113 1005] "
              "/ItalicAngle 0 /Ascent 1005 /Descent -220 /CapHeight 693 /StemV 80 /FontFile2 9 0 R >>",
              8);
  b.AddStream("", ttf, 9);
  b.AddStream("",
              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Symbol-UCS def /CMapType 2 "
              "def 1 begincodespacerange <00> <FF> endcodespacerange 1 beginbfrange <20> <7E> <F020> endbfrange "
              "endcmap CMapName currentdict /CMapResource defineresource pop end end",
              10);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("symbol-bullets.pdf", b.Build());
  for (const folio::test::Layout layout : kLayouts) {
    SCOPED_TRACE(LayoutName(layout));
    const std::string rtf = folio::test::WriteTempFile(std::string("symbol-bullets-") + LayoutName(layout) + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    const std::string shown = ShownText(rtf);
    ASSERT_FALSE(shown.empty());
    size_t bullets = 0;
    for (size_t at = shown.find("\u2022"); at != std::string::npos; at = shown.find("\u2022", at + 1)) ++bullets;
    EXPECT_EQ(bullets, 2u) << shown;
    EXPECT_NE(shown.find("1+2=3"), std::string::npos) << shown;
    if (layout != folio::test::Layout::kNormal) continue;
    // The bullet is a list label: each item a paragraph of its own, as pandoc reads it.
    const std::vector<std::string> lines = Lines(RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + rtf + "'").output);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("\u2022", 0) == 0 && l.find("item of the list") != std::string::npos; }),
              2)
        << RunTool("pandoc -f rtf -t plain '" + rtf + "'").output;
  }
}

// The three layouts, each with its name.
const std::pair<folio::test::Layout, const char*> kEachLayout[] = {
    {folio::test::Layout::kNormal, "Normal"}, {folio::test::Layout::kFrame, "Frame"}, {folio::test::Layout::kSimple, "Simple"}};

// A red headline above black text: LibreOffice reads the headline red and the text black, in each
// layout. Two ways of showing it: a browser's Type 3 font (the glyphs are procedures that take the
// colour they are shown in, as browsers embed their faces), and a headline filled with a gradient
// from red to a darker red (a shading pattern, as office programs fill their title text), which
// reads in the gradient's colour halfway along, not a pattern's grey.
std::string ColouredHeadlinePdf(bool type3) {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /Pattern << /Red 6 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", std::string(type3 ? "0.8 0 0 rg" : "/Pattern cs /Red scn") +
                      " BT /F1 24 Tf 72 700 Td (headline) Tj ET 0 g BT /F1 12 Tf 72 660 Td (body) Tj ET",
              4);
  b.AddObject("<< /PatternType 2 /Matrix [0 21 21 0 72 690] /Shading << /ShadingType 2 /ColorSpace /DeviceRGB "
              "/Coords [0 0 1 0] /Extend [true true] "
              "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0.6 0 0] /N 1 >> >> >>",
              6);
  if (!type3) {
    b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 5);
  } else {
    std::string procs, widths, names;
    for (char c = 'a'; c <= 'z'; ++c) {
      const int object = 10 + (c - 'a');
      procs += std::string("/") + c + " " + std::to_string(object) + " 0 R ";
      names += std::string(" /") + c;
      widths += "600 ";
      b.AddStream("", "600 0 0 0 500 700 d1 0 0 500 700 re f", object);
    }
    b.AddObject("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 600 700] /FontMatrix [0.001 0 0 0.001 0 0] "
                "/CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [97" + names +
                    "] >> /FirstChar 97 /LastChar 122 /Widths [" + widths + "] >>",
                5);
  }
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

TEST(RtfReaders, TextKeepsTheColourItIsShownIn) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  for (const bool type3 : {true, false}) {
    const std::string stem = type3 ? "type3-colour" : "gradient-colour";
    const std::string pdf = folio::test::WriteTempFile(stem + ".pdf", ColouredHeadlinePdf(type3));
    for (const auto& [layout, name] : kEachLayout) {
      SCOPED_TRACE(stem + " " + name);
      const std::string rtf = folio::test::WriteTempFile(stem + "-" + name + ".rtf", "");
      ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
      const std::string html = LibreOffice(rtf, "html");
      // The colour a word is read in: the last one set before it.
      auto colourOf = [&](const std::string& word, size_t from) {
        const size_t at = html.find(word, from), colour = html.rfind("color=\"#", at);
        return at == std::string::npos || colour == std::string::npos ? std::string() : html.substr(colour + 7, 7);
      };
      const size_t body = html.find("<body");
      EXPECT_EQ(colourOf("headline", body), "#cc0000") << html;
      EXPECT_EQ(colourOf("body", html.find("headline", body)), "#000000") << html;
    }
  }
}

// A paragraph of Chinese in Normal, its lines full to the same right edge (each character an em,
// as Chinese faces set them): LibreOffice breaks its lines where the source does, none taking the
// next line's first character. Also where the lines are justified (a quarter point after each
// character) and one's closing comma hangs an em past their edge, as word processors set Chinese:
// the paragraph stays as wide as its full lines (measured with the comma, it was written an em
// wider and ragged, and each line took the next line's first character).
TEST(RtfReaders, ChineseParagraphLinesBreakWhereTheSourceBreaksThem) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  folio::test::InstalledFaces installed(folio::platform::ListInstalledFaces());
  const struct {
    const char* name;
    const char* font;
    int flags;
    double spacing;
    std::vector<std::u16string> lines;
  } cases[] = {
      {"even", "SimSun", 6, 0.0, {u"甲方将其所有的位于青川市东城区建设路十八号的房屋出", u"租给乙方使用房屋建筑面积为八十五平方米房屋用途为居",
                u"住甲方保证享有所有权"}},
      {"hung-comma", "NotoSerifCJKsc-Regular", 34, 0.25,
       {u"甲方将其所有的位于青川市东城区建设路十八号的房屋出", u"租给乙方使用房屋建筑面积为八十五平方米房屋用途为居，",
        u"住甲方保证对出租房屋享有所有权并已取得共有人同意乙", u"方应按时交纳租金。"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<folio::test::CidTextLine> lines;
    for (size_t k = 0; k < c.lines.size(); ++k) lines.push_back({72, 700 - 18.0 * double(k), c.lines[k], c.spacing});
    const std::string stem = std::string("chinese-lines-") + c.name;
    const std::string pdf = folio::test::WriteTempFile(stem + ".pdf", folio::test::CidTextPdf({{c.font, c.flags, lines}}));
    const std::string rtf = folio::test::WriteTempFile(stem + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, folio::test::Layout::kNormal));
    const std::string laid = folio::test::WriteTempFile(stem + "-laid.pdf", LibreOffice(rtf, "pdf"));
    std::vector<std::string> read;
    for (const std::string& line : Lines(RunTool("pdftotext '" + laid + "' -").output))
      if (!line.empty() && line != "\f") read.push_back(line);
    ASSERT_GE(read.size(), c.lines.size()) << RunTool("pdftotext '" + laid + "' -").output;
    // LibreOffice draws a hung mark in some paragraphs and not in others: the lines are compared
    // without it.
    auto unhung = [](std::string line) {
      const std::string comma = folio::test::Utf8(u"，");
      if (line.size() >= comma.size() && line.compare(line.size() - comma.size(), comma.size(), comma) == 0)
        line.resize(line.size() - comma.size());
      return line;
    };
    for (size_t k = 0; k < c.lines.size(); ++k) EXPECT_EQ(unhung(read[k]), unhung(folio::test::Utf8(c.lines[k]))) << k;
  }
}

// The words of a PDF's first page as pdftotext boxes them (points from the page's top left), in
// its order.
struct WordBox {
  double left, right, top, bottom;
};
std::vector<std::pair<std::string, WordBox>> FirstPageWords(const std::string& pdf) {
  const std::regex word(R"re(<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)<)re");
  std::vector<std::pair<std::string, WordBox>> words;
  std::istringstream html(RunTool("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -").output);
  std::smatch m;
  for (std::string line; std::getline(html, line);)
    if (std::regex_search(line, m, word))
      words.push_back({m[5].str(), WordBox{std::stod(m[1].str()), std::stod(m[3].str()), std::stod(m[2].str()),
                                           std::stod(m[4].str())}});
  return words;
}

// The words of a PDF's first page that it shows once.
std::map<std::string, WordBox> UniqueWords(const std::string& pdf) {
  std::map<std::string, WordBox> words;
  std::set<std::string> repeated;
  for (const auto& [text, box] : FirstPageWords(pdf))
    if (!words.emplace(text, box).second) repeated.insert(text);
  for (const std::string& text : repeated) words.erase(text);
  return words;
}

// Justified text in two columns, a Chinese document made by LibreOffice and a paper set by groff:
// Normal writes each as a section of two columns, and LibreOffice ends every full line of a column
// where the source ends it; so does Frame the Chinese one's lines. (The paragraphs reached up to two
// ems past their source's right edge and the word processor stretched each full line to that edge,
// into the gutter and past the page's text: the Chinese lines ended 16 to 21 points past their
// source's. Frame set each Chinese line at its characters' own width, 8.7 points short.)
TEST(RtfReaders, JustifiedColumnLinesEndWhereTheSourceEndsThem) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext") || !folio::test::HaveTool("groff"))
    GTEST_SKIP() << "a tool is missing";
  static const char16_t pool[] = u"为进一步加强公司内部管理规范工作流程提高效率经总理办会研究决定自明年月日起施行新修订的办法各部门"
                                 u"要切实增强做好安全生产责任感和紧迫感排查隐患强化应急值守";
  static const char* const words[] = {"copyright", "software", "foundation", "street", "floor", "everyone",
                                      "permitted", "verbatim", "copies", "license", "document", "changing",
                                      "the", "of", "and", "to", "is", "for", "a", "it", "by", "we", "you"};
  uint32_t state = 7;
  auto next = [&state](uint32_t n) {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % n;
  };
  std::string chinese, latin = ".nr HY 0\n.nh\n.2C\n";
  for (int p = 0; p < 10; ++p) {
    std::u16string text;
    for (int k = 0; k < 110; ++k) text += k % 23 == 22 ? u'，' : pool[next(std::size(pool) - 1)];
    chinese += "<text:p text:style-name=\"B\">" + folio::test::Utf8(text + u"。") + "</text:p>";
    latin += ".PP\n";
    for (int w = 0; w < 45; ++w)
      latin += std::string(w ? " " : "") + words[next(std::size(words))] + (w % 3 == 0 ? std::to_string(p * 45 + w) : "");
    latin += ".\n";
  }
  const std::string office = folio::test::LibreOffice(
      "justified-columns",
      folio::test::FlatOdt("<text:section text:style-name=\"S2\" text:name=\"s\">" + chinese + "</text:section>",
                           "<style:style style:name=\"S2\" style:family=\"section\"><style:section-properties>"
                           "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.8cm\"/></style:section-properties></style:style>"
                           "<style:style style:name=\"B\" style:family=\"paragraph\"><style:paragraph-properties "
                           "fo:text-align=\"justify\" fo:text-indent=\"21pt\"/><style:text-properties "
                           "style:font-family-asian=\"'Noto Serif CJK SC'\" style:font-size-asian=\"10.5pt\"/></style:style>"));
  const std::string groff = folio::test::Groff("justified-columns", latin, "-ms");
  ASSERT_FALSE(office.empty());
  ASSERT_FALSE(groff.empty());
  for (const auto& [name, pdf, layout] :
       {std::tuple{"office", office, folio::test::Layout::kNormal}, std::tuple{"groff", groff, folio::test::Layout::kNormal},
        std::tuple{"office-frame", office, folio::test::Layout::kFrame}}) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("justified-columns-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    if (layout == folio::test::Layout::kNormal) {
      ASSERT_NE(ReadFile(rtf).find("\\cols2"), std::string::npos);
    }
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    const auto source = UniqueWords(pdf), read = UniqueWords(CacheFolder(rtf) + "/readers.pdf");
    // Each column's right edge and last line, and the words that end a full line at that edge; the
    // last line of a paragraph (its full stop) or of a column is not spread.
    double edge[2] = {0.0, 0.0}, foot[2] = {0.0, 0.0};
    for (const auto& [text, box] : source) {
      const bool right = box.left > 300.0;
      edge[right] = std::max(edge[right], box.right);
      foot[right] = std::max(foot[right], box.top);
    }
    const std::string stop = folio::test::Utf8(u"。");
    size_t checked = 0;
    for (const auto& [text, box] : source) {
      const bool right = box.left > 300.0;
      const bool last = text.back() == '.' || box.top > foot[right] - 1.0 ||
                        (text.size() >= stop.size() && text.rfind(stop) == text.size() - stop.size());
      if (box.right < edge[right] - 1.0 || last || !read.count(text)) continue;
      ++checked;
      EXPECT_NEAR(read.at(text).right, box.right, 2.5) << text;
    }
    EXPECT_GT(checked, 12u);
  }
}

// A web page's menu: Chinese words of two characters each, set apart by an em and a third (each
// word shown on its own). Each layout keeps them words: LibreOffice's PDF reads each word whole and
// nothing else on the line. (They were one run of evenly spread characters, 首 页 国 内 国 际.)
TEST(RtfReaders, WordsOfAChineseMenuStayWords) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  folio::test::InstalledFaces installed(folio::platform::ListInstalledFaces());
  const std::u16string menu[] = {u"首页", u"国内", u"国际", u"财经", u"科技", u"体育"};
  folio::test::CidTextPage page{"NotoSansCJKsc-Regular", 32, {}};
  page.size = 10.5;
  for (size_t k = 0; k < std::size(menu); ++k) page.lines.push_back({72 + 34.5 * double(k), 700, menu[k]});
  const std::string pdf = folio::test::WriteTempFile("chinese-menu.pdf", folio::test::CidTextPdf({page}));
  std::set<std::string> expected;
  for (const std::u16string& word : menu) expected.insert(folio::test::Utf8(word));
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("chinese-menu-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    std::set<std::string> read;
    for (const auto& [text, box] : UniqueWords(CacheFolder(rtf) + "/readers.pdf")) read.insert(text);
    EXPECT_EQ(read, expected);
  }
}

// The characters of a spaced-out `title` on a PDF's first page, each read as a word of its own,
// with their left edges: the words that are one of its characters on the line of its first
// character, as pdftotext reads them.
std::vector<std::pair<std::string, double>> TitleWords(const std::string& pdf, const std::u16string& title) {
  const std::regex word(R"re(<word xMin="([^"]*)" yMin="([^"]*)" xMax="[^"]*" yMax="[^"]*">([^<]*)<)re");
  std::vector<std::tuple<double, double, std::string>> words;  // top, left, text
  std::istringstream html(RunTool("pdftotext -f 1 -l 1 -bbox '" + pdf + "' -").output);
  std::smatch m;
  for (std::string line; std::getline(html, line);)
    if (std::regex_search(line, m, word)) words.emplace_back(std::stod(m[2].str()), std::stod(m[1].str()), m[3].str());
  const auto first = std::find_if(words.begin(), words.end(), [&](const auto& w) {
    return std::get<2>(w) == folio::test::Utf8(title.substr(0, 1));
  });
  std::vector<std::pair<std::string, double>> found;
  if (first == words.end()) return found;
  for (const auto& [top, left, text] : words)
    if (std::fabs(top - std::get<0>(*first)) < 2.0 && folio::test::Utf8(title).find(text) != std::string::npos)
      found.emplace_back(text, left);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return found;
}

// A Chinese title letter-spaced as official documents head theirs (26-point characters, 12 points
// apart): in Normal and Frame each character stands where the source sets it. (Normal set the title
// in characters stretched to 135 % of their width, so that its characters ran together and ended 5
// points short of the source's last.) So too a spaced heading over the first of two columns, which
// Normal writes in a section of two columns.
TEST(RtfReaders, LetterSpacedChineseTitleKeepsEachCharacterInPlace) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  folio::test::InstalledFaces installed(folio::platform::ListInstalledFaces());
  folio::test::CidTextPage alone{"NotoSansCJKsc-Regular", 32, {{190, 760, u"某某集团文件", 12}}};
  alone.size = 26;
  std::string paragraphs;
  for (int k = 0; k < 6; ++k)
    paragraphs += "<text:p text:style-name=\"B\">" +
                  folio::test::Utf8(u"为进一步加强公司内部管理，规范工作流程，提高工作效率，经公司总经理办公会研究决定，"
                                    u"自明年一月一日起施行新修订的管理办法。") +
                  "</text:p>";
  const std::u16string heading = u"第一章总则";
  const std::string columns = folio::test::LibreOffice(
      "spaced-heading-columns",
      folio::test::FlatOdt("<text:section text:style-name=\"S2\" text:name=\"s\"><text:p text:style-name=\"H\">" +
                               folio::test::Utf8(heading) + "</text:p>" + paragraphs + "</text:section>",
                           "<style:style style:name=\"S2\" style:family=\"section\"><style:section-properties>"
                           "<style:columns fo:column-count=\"2\" fo:column-gap=\"0.8cm\"/></style:section-properties></style:style>"
                           "<style:style style:name=\"H\" style:family=\"paragraph\"><style:paragraph-properties "
                           "fo:margin-bottom=\"8pt\"/><style:text-properties style:font-family-asian=\"'Noto Sans CJK SC'\" "
                           "style:font-size-asian=\"14pt\" fo:letter-spacing=\"14pt\"/></style:style>"
                           "<style:style style:name=\"B\" style:family=\"paragraph\"><style:paragraph-properties "
                           "fo:text-align=\"justify\" fo:text-indent=\"21pt\"/><style:text-properties "
                           "style:font-family-asian=\"'Noto Serif CJK SC'\" style:font-size-asian=\"10.5pt\"/></style:style>"));
  ASSERT_FALSE(columns.empty());
  const struct {
    const char* name;
    std::string pdf;
    std::u16string title;
  } cases[] = {
      {"alone", folio::test::WriteTempFile("spaced-title.pdf", folio::test::CidTextPdf({alone})), alone.lines[0].text},
      {"over a column", columns, heading},
  };
  for (const auto& c : cases) {
    const std::vector<std::pair<std::string, double>> source = TitleWords(c.pdf, c.title);
    ASSERT_EQ(source.size(), c.title.size()) << c.name;
    for (const auto& [layout, name] : {std::pair{folio::test::Layout::kNormal, "Normal"},
                                       std::pair{folio::test::Layout::kFrame, "Frame"}}) {
      SCOPED_TRACE(std::string(c.name) + " " + name);
      const std::string rtf = folio::test::WriteTempFile(std::string("spaced-title-") + c.name + "-" + name + ".rtf", "");
      ASSERT_TRUE(folio::test::ConvertTo(c.pdf, rtf, layout));
      if (c.pdf == columns && layout == folio::test::Layout::kNormal) {
        ASSERT_NE(ReadFile(rtf).find("\\cols2"), std::string::npos);
      }
      ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
      const std::vector<std::pair<std::string, double>> read = TitleWords(CacheFolder(rtf) + "/readers.pdf", c.title);
      ASSERT_EQ(read.size(), source.size());
      for (size_t k = 0; k < source.size(); ++k) {
        EXPECT_EQ(read[k].first, source[k].first) << k;
        EXPECT_NEAR(read[k].second, source[k].second, 2.0) << k;
      }
    }
  }
}

// A page set in a two-byte font whose ToUnicode map gives French ligatures and curly quotes and
// Thai letters with their vowel and tone marks: every character comes back as itself in each layout,
// none as "?" or as a neighbouring letter of its block.
TEST(RtfReaders, CharactersAToUnicodeMapGivesReadBackInEachLayout) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::u16string french = u"Le bœuf à l’Èbre, “dit-il” — fin";
  const std::u16string thai = u"เวกเตอร์ในภาษาไทย";
  const std::vector<folio::test::CidTextLine> lines = {{72, 700, french}, {72, 660, thai}};
  const std::string pdf = folio::test::WriteTempFile(
      "mapped-characters.pdf", folio::test::CidTextPdf({{"ArialUnicodeMS", 32, lines}}));
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("mapped-characters-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    const std::string text = RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + rtf + "'").output;
    for (const std::u16string& line : {french, thai})
      EXPECT_NE(text.find(folio::test::Utf8(line)), std::string::npos) << folio::test::Utf8(line) << " not in: " << text;
  }
}

// A Chinese line in an embedded face that maps each of four glyphs from both a radical and the
// ideograph it looks like (⼈ and 人, ⻅ and 见, ⽇ and 日, ⻓ and 长), as Chinese faces do: shown
// once through a ToUnicode map that names the glyphs by their radicals (as word processors write
// it), once with no map (the face's own map read backwards). LibreOffice reads the ideographs back
// in each layout, never a radical.
TEST(RtfReaders, GlyphsNamedByRadicalsReadBackAsTheirIdeographs) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  if (RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").status != 0) GTEST_SKIP() << "python3-fonttools missing";
  const std::string ttf = folio::test::MadeTrueType(folio::test::WriteTempFile("radical-glyphs/SimSun.ttf", ""), "SimSun",
      "names = ['g1', 'g2', 'g3', 'g4']\n"
      "fb.setupGlyphOrder(['.notdef'] + names)\n"
      "fb.setupCharacterMap({0x2F08: 'g1', 0x4EBA: 'g1', 0x2EC5: 'g2', 0x89C1: 'g2', 0x2F47: 'g3', 0x65E5: 'g3',\n"
      "                      0x2ED3: 'g4', 0x957F: 'g4'})\n"
      "def box(h):\n"
      "    p = TTGlyphPen(None); p.moveTo((100, -80)); p.lineTo((100, h)); p.lineTo((900, h)); p.lineTo((900, -80))\n"
      "    p.closePath(); return p.glyph()\n"
      "fb.setupGlyf(dict([('.notdef', TTGlyphPen(None).glyph())] + [(n, box(600 + 50 * i)) for i, n in enumerate(names)]))\n"
      "fb.setupHorizontalMetrics(dict((n, (1000, 0)) for n in ['.notdef'] + names))\n"
      "fb.setupHorizontalHeader(ascent=880, descent=-120)\n");
  ASSERT_GT(ttf.size(), 100u);
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("", "BT /F1 16 Tf 72 700 Td <0001000200030004> Tj ET BT /F2 16 Tf 72 660 Td <0004000300020001> Tj ET", 4);
  const std::string descendant =
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+SimSun /CIDToGIDMap /Identity /DW 1000 "
      "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>";
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+SimSun /Encoding /Identity-H "
              "/DescendantFonts [" + descendant + "] /ToUnicode 7 0 R >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+SimSun /Encoding /Identity-H "
              "/DescendantFonts [" + descendant + "] >>",
              6);
  b.AddStream("",
              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Adobe-Identity-UCS def "
              "/CMapType 2 def 1 begincodespacerange <0000> <FFFF> endcodespacerange 4 beginbfchar "
              "<0001> <2F08> <0002> <2EC5> <0003> <2F47> <0004> <2ED3> endbfchar "
              "endcmap CMapName currentdict /CMapResource defineresource pop end end",
              7);
  b.AddObject("<< /Type /FontDescriptor /FontName /ABCDEF+SimSun /Flags 6 /FontBBox [0 -120 1000 880] "
              "/ItalicAngle 0 /Ascent 880 /Descent -120 /CapHeight 700 /StemV 80 /FontFile2 9 0 R >>",
              8);
  b.AddStream("", ttf, 9);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("radical-glyphs.pdf", b.Build());
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("radical-glyphs-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    const std::string shown = ShownText(rtf);
    ASSERT_FALSE(shown.empty());
    EXPECT_NE(shown.find(folio::test::Utf8(u"人见日长")), std::string::npos) << shown;
    EXPECT_NE(shown.find(folio::test::Utf8(u"长日见人")), std::string::npos) << shown;
    for (const char16_t radical : {u'\u2F08', u'\u2EC5', u'\u2F47', u'\u2ED3'})
      EXPECT_EQ(shown.find(folio::test::Utf8(std::u16string(1, radical))), std::string::npos) << shown;
  }
}

// A program of a Chinese system names a font it does not embed in GBK ("黑体" as its bytes BA DA CC
// E5) and writes the font's text in GBK too, two bytes an ideograph, digits one byte each: each
// layout, read back through LibreOffice, has the Chinese line (it had "¹ØÓÚ¿ªÕ¹"), and a font named
// in ASCII keeps its codes one byte each ("Café").
TEST(RtfReaders, TextOfAFontNamedInGbkReadsAsChinese) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  std::string widths;
  for (int code = 32; code < 256; ++code) widths += "500 ";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("", "BT /F1 16 Tf 72 700 Td <B9D8D3DABFAAD5B9B0B2C8ABBCECB2E932303236C4EACDA8D6AA> Tj ET "
                  "BT /F2 16 Tf 72 660 Td (Caf\\351 au lait) Tj ET",
              4);
  const std::string descriptor = "/FontDescriptor << /Type /FontDescriptor /FontName /SimHei /Flags 32 /FontBBox "
                                 "[0 -200 1000 1000] /ItalicAngle 0 /Ascent 1000 /Descent -200 /CapHeight 1000 "
                                 "/StemV 100 /MissingWidth 1000 >>";
  b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /#BA#DA#CC#E5 /Encoding /WinAnsiEncoding /FirstChar 32 "
              "/LastChar 255 /Widths [" + widths + "] " + descriptor + " >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /SimHei /Encoding /WinAnsiEncoding /FirstChar 32 "
              "/LastChar 255 /Widths [" + widths + "] " + descriptor + " >>",
              6);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("gbk-named.pdf", b.Build());
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("gbk-named-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    std::string shown = ShownText(rtf);
    ASSERT_FALSE(shown.empty());
    std::erase(shown, ' ');
    EXPECT_NE(shown.find(folio::test::Utf8(u"关于开展安全检查2026年通知")), std::string::npos) << shown;
    EXPECT_NE(shown.find(folio::test::Utf8(u"Caféaulait")), std::string::npos) << shown;
  }
}

// The boxes of the words of a PDF's first page that hold `mark`.
std::vector<WordBox> BoxesHolding(const std::string& pdf, const std::string& mark) {
  std::vector<WordBox> boxes;
  for (const auto& [text, box] : FirstPageWords(pdf))
    if (text.find(mark) != std::string::npos) boxes.push_back(box);
  return boxes;
}

// A red-header document as office programs set one: the issuer's name in 48-point characters
// squeezed to 60 % of their width (by the text matrix), a Latin headline squeezed to half, and a
// body line under them. In every layout the headlines stand as tall beside the body as in the
// source; in Normal and Frame, as narrow too. (Their size was taken from their area: the Chinese
// headline came back 37 points tall, the Latin one 25.)
TEST(RtfReaders, HeadlinesSqueezedByTheirProgramKeepTheirHeight) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const std::string header = folio::test::Utf8(u"某某市人民政府文件"), body = folio::test::Utf8(u"各区县人民政府");
  const std::string pdf = folio::test::LibreOffice(
      "squeezed-headlines",
      folio::test::FlatOdt(
          "<text:p text:style-name=\"C\"><text:span text:style-name=\"H\">" + header + "</text:span></text:p>"
          "<text:p text:style-name=\"C\"><text:span text:style-name=\"N\">Squeezed</text:span></text:p>"
          "<text:p text:style-name=\"B\">" + body + folio::test::Utf8(u"，市政府各部门：现就有关事项通知如下。") + "</text:p>",
          "<style:style style:name=\"H\" style:family=\"text\"><style:text-properties fo:color=\"#e00000\" "
          "style:text-scale=\"60%\" style:font-family-asian=\"'Noto Serif CJK SC'\" style:font-size-asian=\"48pt\"/>"
          "</style:style><style:style style:name=\"N\" style:family=\"text\"><style:text-properties "
          "style:text-scale=\"50%\" fo:font-size=\"36pt\"/></style:style><style:style style:name=\"B\" "
          "style:family=\"paragraph\"><style:text-properties style:font-family-asian=\"'Noto Serif CJK SC'\" "
          "style:font-size-asian=\"16pt\"/></style:style>"));
  ASSERT_FALSE(pdf.empty());
  // Each headline's height over the body line's, and its width, in a PDF.
  auto measure = [&](const std::string& file, const std::string& mark, double& tall, double& wide) {
    const auto marks = BoxesHolding(file, mark), bodies = BoxesHolding(file, body);
    ASSERT_EQ(marks.size(), 1u) << mark;
    ASSERT_FALSE(bodies.empty());
    tall = (marks[0].bottom - marks[0].top) / (bodies[0].bottom - bodies[0].top);
    wide = marks[0].right - marks[0].left;
  };
  for (const std::string& mark : {header, std::string("Squeezed")}) {
    SCOPED_TRACE(mark);
    double sourceTall = 0, sourceWide = 0;
    measure(pdf, mark, sourceTall, sourceWide);
    for (const auto& [layout, name] : kEachLayout) {
      SCOPED_TRACE(name);
      const std::string rtf = folio::test::WriteTempFile(std::string("squeezed-headlines-") + name + ".rtf", "");
      ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
      ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
      double tall = 0, wide = 0;
      measure(CacheFolder(rtf) + "/readers.pdf", mark, tall, wide);
      EXPECT_NEAR(tall, sourceTall, 0.1 * sourceTall);
      if (layout != folio::test::Layout::kSimple) {
        EXPECT_NEAR(wide, sourceWide, 0.15 * sourceWide);
      }
    }
  }
}

// A Chinese notice's headline in a Type 3 font whose glyphs are drawn on a grid of a hundred units
// (font matrix 0.01, box 100 units tall), as programs write a face they may not embed, at 22
// points above a 12-point line: LibreOffice sets the headline at its size in each layout, not at 8
// points (the size such a font had, its matrix stating no em).
TEST(RtfReaders, Type3HeadlineOnAGridOfItsOwnKeepsItsSize) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const std::u16string headline = u"关于开展安全检查的通知";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>", 3);
  std::string codes, procs, names, widths, cmap;
  for (size_t k = 0; k < headline.size(); ++k) {
    const int code = 65 + int(k), object = 10 + int(k);
    codes += char(code);
    procs += "/g" + std::to_string(k) + " " + std::to_string(object) + " 0 R ";
    names += " /g" + std::to_string(k);
    widths += "100 ";
    char entry[32];
    std::snprintf(entry, sizeof entry, "<%02X> <%04X> ", code, unsigned(headline[k]));
    cmap += entry;
    // Two strokes of a character, different for each glyph, within the grid.
    b.AddStream("", "100 0 d0 8 " + std::to_string(60 + 2 * int(k)) + " 84 8 re f 46 -8 8 90 re f", object);
  }
  b.AddStream("", "BT /F1 22 Tf 150 700 Td (" + codes + ") Tj ET BT /F2 12 Tf 72 650 Td (Body text below it) Tj ET", 4);
  b.AddObject("<< /Type /Font /Subtype /Type3 /FontBBox [0 -12 100 88] /FontMatrix [0.01 0 0 0.01 0 0] "
              "/CharProcs << " + procs + ">> /Encoding << /Type /Encoding /Differences [65" + names +
                  "] >> /FirstChar 65 /LastChar " + std::to_string(64 + int(headline.size())) + " /Widths [" + widths +
                  "] /ToUnicode 7 0 R >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 6);
  b.AddStream("",
              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /T3-UCS def /CMapType 2 def "
              "1 begincodespacerange <00> <FF> endcodespacerange " + std::to_string(headline.size()) +
                  " beginbfchar " + cmap + "endbfchar endcmap CMapName currentdict /CMapResource defineresource pop end end",
              7);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("type3-headline.pdf", b.Build());
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("type3-headline-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    const std::string exported = CacheFolder(rtf) + "/readers.pdf";
    const std::string boxes = RunTool("pdftotext -bbox '" + exported + "' -").output;
    // The width of the headline's characters as laid out: eleven em-wide characters.
    const std::regex word(R"re(<word xMin="([^"]*)" yMin="[^"]*" xMax="([^"]*)" yMax="[^"]*">([^<]*)<)re");
    double left = 1e9, right = -1e9;
    std::istringstream in(boxes);
    std::smatch m;
    for (std::string line; std::getline(in, line);)
      if (std::regex_search(line, m, word) && m[3].str().find(folio::test::Utf8(u"关")) != std::string::npos)
        left = std::stod(m[1].str()), right = std::stod(m[2].str());
    ASSERT_LT(left, right) << boxes;
    EXPECT_NEAR(right - left, 22.0 * double(headline.size()), 22.0) << boxes;
  }
}

// A Japanese list whose items are labelled with full-width letters: each item stays a paragraph of
// its own after the justified line above it, in the Normal layout as pandoc reads it.
TEST(RtfReaders, FullWidthListLabelsStartTheirOwnParagraphs) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  // Lines of 40 characters at 12 points run from 72 to the right margin at 552.
  const std::vector<folio::test::CidTextLine> lines = {
      {72, 700, u"電気用品の技術上の基準を定める省令の解釈について、次の各号のいずれかに該当する場合は"},
      {72, 684, u"この限りでない。ただし、端子の構造が次に掲げる条件のいずれにも該当しないとき。"},
      {72, 668, u"ａ　ねじ止め端子であること。"},
      {72, 652, u"ｂ　絶縁電線は耐熱性に優れた材料を用いること。"},
      {72, 636, u"①　長期間にわたって安定した性能を発揮すること。"},
      {72, 620, u"（二）取扱説明書に記載すること。"}};
  const std::string pdf = folio::test::WriteTempFile(
      "full-width-labels.pdf", folio::test::CidTextPdf({{"MS-Mincho", 34, lines}}));
  const std::string rtf = folio::test::WriteTempFile("full-width-labels.rtf", "");
  ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, folio::test::Layout::kNormal));
  const std::string text = RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none '" + rtf + "'").output;
  std::vector<std::string> paragraphs;
  for (const std::string& line : Lines(text))
    if (!line.empty()) paragraphs.push_back(line);
  ASSERT_GE(paragraphs.size(), 5u) << text;
  // The labelled lines begin paragraphs; the justified lines above them are one paragraph.
  for (const char* label : {"ａ", "ｂ", "①", "（二）"})
    EXPECT_EQ(std::count_if(paragraphs.begin(), paragraphs.end(),
                            [&](const std::string& p) { return p.rfind(label, 0) == 0; }),
              1)
        << label << "\n" << text;
  EXPECT_EQ(text.find("とき。ａ"), std::string::npos) << text;
}

// ---- The Frame layout as LibreOffice shows it ----

// Page 1 of LibreOffice's PDF of an RTF as grey levels at 36 dots per inch (half a point a pixel).
using GreyPage = folio::test::GreyPicture;

GreyPage Grey(const std::string& pdf) {
  const std::string stem = pdf + "-grey";
  RunTool("pdftoppm -r 36 -gray -f 1 -l 1 -singlefile '" + pdf + "' '" + stem + "'");
  return folio::test::ReadGreyPicture(stem + ".pgm");
}

// The share of the pixels of `page` in the box (points from the page's top left corner) whose grey
// level lies in [low, high].
double Share(const GreyPage& page, double left, double top, double right, double bottom, int low, int high) {
  int all = 0, in = 0;
  for (int y = int(top * 0.5); y < int(bottom * 0.5) && y < page.height; ++y)
    for (int x = int(left * 0.5); x < int(right * 0.5) && x < page.width; ++x) {
      const int grey = page.At(x, y);
      ++all;
      in += grey >= low && grey <= high;
    }
  return all ? double(in) / all : 0.0;
}

// A white heading on a dark bar and lines of text over a grey picture, in the Frame layout: the
// frames that hold the text let the bar and the picture of the page behind them show, and the
// heading shows white on its bar. pandoc reads the text of the frames too.
TEST(RtfReaders, FrameTextLetsTheBarAndThePictureBehindItShow) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftoppm") || !folio::test::HaveTool("pandoc"))
    GTEST_SKIP() << "a reader is missing";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 3);
  // A mid-grey picture of 40 by 40 samples (the Frame layout leaves out pictures of a few samples
  // a side).
  b.AddStream("/Type /XObject /Subtype /Image /Width 40 /Height 40 /ColorSpace /DeviceGray /BitsPerComponent 8",
              std::string(1600, '\x80'), 4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  // The bar spans 62 to 102 points from the top, the picture 192 to 392; the lines over the
  // picture stand at 232 and 250.
  b.AddStream("",
              "0.1 0.1 0.3 rg 60 690 492 40 re f q 300 0 0 200 72 400 cm /Im Do Q "
              "BT 1 1 1 rg /F1 20 Tf 72 703 Td (WHITE HEADING ON ITS BAR) Tj ET "
              "BT 0 0 0 rg /F1 12 Tf 18 TL 90 560 Td (Lines of text set over the picture) Tj T* "
              "(in one paragraph that covers part of it) Tj ET",
              11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("frame-over-bar.pdf", b.Build());
  const std::string rtf = folio::test::WriteTempFile("frame-over-bar.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const std::string shown = CacheFolder(rtf) + "/readers.pdf";
  const GreyPage page = Grey(shown);
  ASSERT_GT(page.width, 0);
  // Where the heading stands the bar stays dark around the letters, and the letters show white.
  EXPECT_GT(Share(page, 80, 66, 330, 98, 0, 100), 0.5);
  EXPECT_GT(Share(page, 80, 66, 330, 98, 200, 255), 0.03);
  // The picture shows grey below the lines and where the frames of the lines stand, between their
  // letters (an opaque frame would leave that box white), and it stands where the source has it:
  // grey just inside its top and bottom edges, white just outside them.
  EXPECT_GT(Share(page, 80, 300, 360, 380, 100, 180), 0.9);
  EXPECT_GT(Share(page, 95, 222, 290, 256, 100, 180), 0.6);
  EXPECT_GT(Share(page, 80, 194, 360, 204, 100, 180), 0.9);
  EXPECT_GT(Share(page, 80, 380, 360, 390, 100, 180), 0.9);
  EXPECT_GT(Share(page, 80, 180, 360, 190, 230, 255), 0.9);
  EXPECT_GT(Share(page, 80, 396, 360, 406, 230, 255), 0.9);
  const std::string text = RunTool("pdftotext '" + shown + "' -").output;
  EXPECT_NE(text.find("WHITE HEADING ON ITS BAR"), std::string::npos) << text;
  EXPECT_NE(text.find("Lines of text set over the picture"), std::string::npos) << text;
  const std::string plain = RunTool("pandoc -f rtf -t plain '" + rtf + "'").output;
  for (const char* words : {"WHITE HEADING ON ITS BAR", "Lines of text set over the picture", "covers part of it"})
    EXPECT_NE(plain.find(words), std::string::npos) << words << "\n" << plain;
}

// A page of two justified columns by groff through PostScript (its wide spaces are glyph offsets,
// read as blanks in a row), in the Frame layout: LibreOffice sets every word of the first page on
// the line the source has it on (lines are 12 points apart), so that no frame runs longer than its
// column and over the text below it.
TEST(RtfReaders, FrameGroffColumnsKeepEveryLine) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("groff") || !folio::test::HaveTool("ps2pdf"))
    GTEST_SKIP() << "a tool is missing";
  static const char* const words[] = {"copyright", "software", "foundation", "street", "floor", "everyone",
                                      "permitted", "verbatim", "copies", "license", "document", "changing",
                                      "released", "version", "successor", "library", "public", "number",
                                      "licenses", "designed", "freedom", "share", "change", "contrast",
                                      "intended", "guarantee", "free", "users", "the", "of", "and", "to",
                                      "is", "for", "a", "it", "by", "we", "you"};
  std::string source = ".nr HY 0\n.nh\n.2C\n";
  std::set<std::string> written;
  uint32_t state = 5;
  for (int p = 0; p < 12; ++p) {
    source += ".PP\n";
    for (int w = 0; w < 45; ++w) {
      state = state * 1103515245u + 12345u;
      // Every third word is made one of its kind by a number.
      const std::string one = std::string(words[(state >> 16) % std::size(words)]) +
                              (w % 3 == 0 ? std::to_string(p * 45 + w) : "");
      written.insert(one);
      source += std::string(w ? " " : "") + one;
    }
    source += ".\n";
  }
  const std::string ms = folio::test::WriteTempFile("frame-groff.ms", source);
  const std::string pdf = ms + ".pdf";
  RunTool("groff -ms -Tps '" + ms + "' 2>/dev/null | ps2pdf - '" + pdf + "'");
  const std::string rtf = folio::test::WriteTempFile("frame-groff.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  // The words that stand once on the first page, on the line the source has them or the one above
  // (lines are 12 points apart). A word the source's reading splits where the font kerns (ev|ery) is
  // no word of the page.
  std::map<std::string, int> count;
  std::istringstream html(RunTool("pdftotext -bbox -f 1 -l 1 '" + pdf + "' -").output);
  const std::regex word(R"re(<word [^>]*>([^<]*)</word>)re");
  std::smatch m;
  for (std::string line; std::getline(html, line);)
    if (std::regex_search(line, m, word)) ++count[m[1].str()];
  const auto placed = WordPlaces(pdf), read = WordPlaces(CacheFolder(rtf) + "/readers.pdf");
  size_t checked = 0;
  for (const auto& [text, n] : count) {
    if (n != 1 || !written.count(text) || !placed.count(text) || placed.at(text).page != 1) continue;
    SCOPED_TRACE(text);
    ++checked;
    ASSERT_TRUE(read.count(text));
    EXPECT_EQ(read.at(text).page, 1);
    EXPECT_NEAR(read.at(text).top, placed.at(text).top, 5.0);
  }
  EXPECT_GT(checked, 100u);
}

// The raised mark of the reader page stays raised in the Frame layout, and a line that ends in a
// hyphen keeps it as LibreOffice reads the frame.
TEST(RtfReaders, FrameKeepsRaisedTextAndLineEndHyphens) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string pdf = HelveticaPagePdf("frame-raised.pdf",
              "BT /F1 12 Tf 72 700 Td (The field GF\\(p) Tj /F1 8 Tf 5 Ts (m) Tj 0 Ts /F1 12 Tf (\\) of order) Tj ET "
              "BT /F1 12 Tf 14 TL 72 600 Td (Ragged lines of a paragraph) Tj T* (that ends with Anti-) Tj ET");
  const std::string rtf = folio::test::WriteTempFile("frame-raised.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  const std::string fodt = LibreOffice(rtf, "fodt");
  ASSERT_FALSE(fodt.empty());
  const std::string raised = TextProperties(fodt, "m");
  const std::regex position(R"(style:text-position="([0-9]+)%)");
  std::smatch m;
  ASSERT_TRUE(std::regex_search(raised, m, position)) << raised;
  EXPECT_GT(std::stoi(m[1].str()), 10) << raised;
  // The text on either side of the mark stands on the baseline.
  EXPECT_EQ(TextProperties(fodt, ") of order").find("text-position"), std::string::npos);
  EXPECT_NE(fodt.find("that ends with Anti-<"), std::string::npos) << fodt.substr(fodt.find("Ragged"), 800);
}

// A Chinese table of contents as a word processor sets one: each entry's page number at a right tab
// stop that dots lead to. In Frame the dots stand between the entry and its number again (they are
// no text of the page, and the number's frame began at the number, the dots lost), and each number
// stands where the source has it. Simple, which writes the entries as a table of two columns, ends
// each entry's cell in a leader (it kept three of the dots on either side).
TEST(RtfReaders, ContentsLinesKeepTheirDotLeaders) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  // Each entry, its page number and a word of it that only its line holds.
  const std::vector<std::tuple<std::u16string, std::string, std::u16string>> entries = {
      {u"第一章　总则", "1", u"总则"},
      {u"第二章　组织机构与职责", "3", u"组织机构"},
      {u"第三章　预算编制", "7", u"第三章"},
      {u"附件：预算编制表格样式", "15", u"附件"}};
  std::string body;
  for (const auto& [entry, page, key] : entries)
    body += "<text:p text:style-name=\"T\">" + folio::test::Utf8(entry) + "<text:tab/>" + page + "</text:p>";
  const std::string pdf = folio::test::LibreOffice(
      "contents-leaders",
      folio::test::FlatOdt(body, "<style:style style:name=\"T\" style:family=\"paragraph\"><style:paragraph-properties "
                                 "fo:margin-top=\"6pt\"><style:tab-stops><style:tab-stop style:position=\"16cm\" "
                                 "style:type=\"right\" style:leader-style=\"dotted\" style:leader-text=\".\"/>"
                                 "</style:tab-stops></style:paragraph-properties><style:text-properties "
                                 "style:font-family-asian=\"'Noto Sans CJK SC'\"/></style:style>"));
  ASSERT_FALSE(pdf.empty());
  // The right edge of each page number (a word that ends in it: the dots before it may be part of
  // the word), by its text, in the source and in LibreOffice's page.
  const auto numbers = [](const std::string& file) {
    const std::regex word(R"re(<word xMin="[^"]*" yMin="[^"]*" xMax="([^"]*)" yMax="[^"]*">[.]*([0-9]+)<)re");
    std::map<std::string, double> found;
    std::istringstream html(RunTool("pdftotext -bbox '" + file + "' -").output);
    std::smatch m;
    for (std::string line; std::getline(html, line);)
      if (std::regex_search(line, m, word)) found[m[2].str()] = std::stod(m[1].str());
    return found;
  };
  const std::map<std::string, double> source = numbers(pdf);
  for (const bool frame : {true, false}) {
    SCOPED_TRACE(frame ? "Frame" : "Simple");
    const std::string rtf =
        folio::test::WriteTempFile(std::string("contents-leaders-") + (frame ? "Frame" : "Simple") + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, frame ? folio::test::Layout::kFrame : folio::test::Layout::kSimple));
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    const std::string exported = CacheFolder(rtf) + "/readers.pdf";
    const std::map<std::string, double> read = numbers(exported);
    const std::vector<std::string> lines = Lines(RunTool("pdftotext -layout '" + exported + "' -").output);
    for (const auto& [entry, page, key] : entries) {
      SCOPED_TRACE(folio::test::Utf8(entry));
      ASSERT_EQ(source.count(page), 1u);
      ASSERT_EQ(read.count(page), 1u) << RunTool("pdftotext -bbox '" + exported + "' -").output;
      if (frame) {
        EXPECT_NEAR(read.at(page), source.at(page), 2.0);
      }
      const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find(folio::test::Utf8(key)) != std::string::npos;
      });
      ASSERT_NE(line, lines.end());
      EXPECT_NE(line->find(std::string(40, '.')), std::string::npos) << *line;
    }
  }
}

// A frame of running text whose lines reach much further right than most of its pieces (a formula
// set in pieces), and a frame of two lines just below it: LibreOffice sets the first frame's text
// in no more lines than the source, so it grows over none of the text below.
// Cell items of spread-text blocks for the Frame writer, chained in the order added, and the RTF of
// a page the writer makes of the blocks that start at the items named.
struct SpreadBlocks {
  C_PDF_FontList fonts;
  std::vector<std::unique_ptr<C_PDF_TextItem>> items;
  void Add(const std::u16string& text, uint32_t style, float left, float right, float baseline, int32_t line,
           int32_t column) {
    items.push_back(folio::test::MakeItem(text, style, left, baseline));
    C_PDF_TextItem* item = items.back().get();
    item->right = item->end = right;
    item->LineNumber = line;
    item->ColumnNumber = column;
    item->IsTextLine = 0;
    item->IsSpreadText = 1;
    if (items.size() > 1) {
      items[items.size() - 2]->next = item;
      item->previous = items[items.size() - 2].get();
    }
  }
  std::string Body(const std::vector<C_PDF_TextItem*>& firsts) {
    C_PDF_PageContent content;
    folio::rtf::C_RTF_FrameWriter w;
    w.fontList = &fonts;
    w.pageContent = &content;
    w.pageWidth = 612;
    w.out.Open();
    for (C_PDF_TextItem* first : firsts) {
      MeasureBlock(&content, first);
      w.tableLineBand = first->BandId;
      w.WriteColumnLines(first);
    }
    return std::string(w.out.Text());
  }
  static std::string Page(const std::string& name, const std::string& body) {
    return folio::test::WriteTempFile(name, "{\\rtf1\\ansi{\\fonttbl{\\f2 Arial;}{\\f3 Arial;}}"
                                            "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue0;}"
                                            "\\margl0\\margr0\\margt0\\margb0\\pgwsxn12240\\pghsxn15840" +
                                                body + "\\par\\pard}");
  }
};

TEST(RtfReaders, FrameOfWideLinesKeepsEachLineOnItsLine) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  SpreadBlocks blocks;
  const uint32_t style = folio::test::AddStyle(blocks.fonts, "Arial", 10);
  std::vector<std::unique_ptr<C_PDF_TextItem>>& items = blocks.items;
  auto add = [&](const std::u16string& text, float left, float right, float baseline, int32_t line, int32_t column) {
    blocks.Add(text, style, left, right, baseline, line, column);
  };
  // Six lines of three pieces: most pieces end by 170 points, every line at 330.
  const char16_t* ends[] = {u"aa ab ac ad ae", u"ba bb bc bd be", u"ca cb cc cd ce",
                            u"da db dc dd de", u"ea eb ec ed ee", u"fa fb fc fd fe"};
  for (int32_t l = 0; l < 6; ++l) {
    const float baseline = 100.0f + 14.0f * float(l);
    const std::u16string tag(1, char16_t(u'p' + l));
    add(tag + u"1 =", 72, 100, baseline, l + 1, 1);
    add(tag + u"2 +", 110, 170, baseline, l + 1, 1);
    add(ends[l], 200, 330, baseline, l + 1, 1);
  }
  add(u"below the formula one line", 72, 230, 184, 7, 1);
  add(u"and its second line here", 72, 220, 198, 8, 1);
  items[17]->next = nullptr;  // the formula is one block, the two lines below another
  items[18]->previous = nullptr;
  const std::string body = blocks.Body({items[0].get(), items[18].get()});
  const std::string rtf = SpreadBlocks::Page("frame-wide-lines.rtf", body);
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  // The justified lines keep their breaks in a frame as wide as the widest: no more lines than the source's.
  EXPECT_NE(body.find("\\absw5211"), std::string::npos) << body;  // and 1% for a wider face
  // The words' boxes (points) as LibreOffice set them: the formula's in no more than six lines, and
  // none of the lines below over any of them.
  struct Box {
    double x0, y0, x1, y1;
  };
  std::vector<Box> formula, under;
  std::set<double> tops;
  std::istringstream html(RunTool("pdftotext -bbox '" + CacheFolder(rtf) + "/readers.pdf' -").output);
  const std::regex word(R"re(<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)</word>)re");
  std::smatch m;
  const std::set<std::string> belowWords = {"below", "the", "formula", "one", "line", "and", "its", "second", "here"};
  for (std::string line; std::getline(html, line);) {
    if (!std::regex_search(line, m, word)) continue;
    const Box box{std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str())};
    if (belowWords.count(m[5].str())) {
      under.push_back(box);
    } else {
      formula.push_back(box);
      tops.insert(box.y0);
    }
  }
  EXPECT_EQ(formula.size(), 54u);
  EXPECT_EQ(under.size(), 10u);
  EXPECT_LE(tops.size(), 6u);
  for (const Box& a : formula)
    for (const Box& b : under)
      EXPECT_FALSE(a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1)
          << "a word below at " << b.x0 << "," << b.y0 << " lies over a formula word at " << a.x0 << "," << a.y0;
}

// A figure beside a column of justified lines: most of its labels stand in a column of their own,
// two (numbered into a column that overlaps no other) between the text and them, on the rows of
// two of its lines. The labels are set where the source has them, in frames of their own, and the
// text's frame is as wide as its lines: LibreOffice ends every line of it within its column. (The
// two labels went into the text's run: its frame reached past them, every justified line was
// stretched to that width and the labels were set at the ends of two lines.)
TEST(RtfReaders, FrameFigureLabelsBesideAColumnStandApartFromIt) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  SpreadBlocks blocks;
  const uint32_t text = folio::test::AddStyle(blocks.fonts, "Arial", 10);
  const uint32_t label = folio::test::AddStyle(blocks.fonts, "Arial", 6);
  for (int32_t l = 0; l < 8; ++l) {
    const float baseline = 200.0f + 12.0f * float(l);
    std::u16string words;
    for (char16_t w = 0; w < 8; ++w) words += std::u16string(words.empty() ? u"" : u" ") + char16_t(u'a' + l) + char16_t(u'a' + w) + u"xyz";
    blocks.Add(words, text, 54, 290, baseline, l + 1, 1);
    if (l == 3) blocks.Add(u"abort", label, 335, 348, baseline + 0.7f, l + 1, 2);
    if (l == 4) blocks.Add(u"recording", label, 331, 356, baseline - 0.6f, l + 1, 2);
    blocks.Add(u"mon" + std::u16string(1, char16_t(u'0' + l)), label, 420, 445, baseline - 3.0f, l + 1, 3);
  }
  blocks.items.back()->next = nullptr;
  const std::string rtf =
      SpreadBlocks::Page("frame-figure-labels.rtf", blocks.Body({blocks.items.front().get()}));
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const std::map<std::string, WordBox> read = UniqueWords(CacheFolder(rtf) + "/readers.pdf");
  ASSERT_TRUE(read.count("abort") && read.count("recording") && read.count("mon0")) << ReadFile(rtf);
  EXPECT_NEAR(read.at("abort").left, 335.0, 3.0);
  EXPECT_NEAR(read.at("recording").left, 331.0, 3.0);
  EXPECT_NEAR(read.at("mon0").left, 420.0, 3.0);
  size_t words = 0;
  for (const auto& [word, box] : read)
    if (word.size() == 5 && word.compare(2, 3, "xyz") == 0) {
      ++words;
      EXPECT_LT(box.right, 300.0) << word;
    }
  EXPECT_EQ(words, 64u);
}

// The baseline (points from the page's top) of each word LibreOffice exports: poppler boxes the
// faces of its export, which declare no ascent, 0.95 em above the baseline and 0.35 em below.
std::map<std::string, double> ExportedBaselines(const std::string& pdf) {
  std::map<std::string, double> baselines;
  std::istringstream html(RunTool("pdftotext -bbox '" + pdf + "' -").output);
  const std::regex word(R"re(<word xMin="[^"]*" yMin="([^"]*)" xMax="[^"]*" yMax="([^"]*)">([^<]*)</word>)re");
  std::smatch m;
  for (std::string line; std::getline(html, line);)
    if (std::regex_search(line, m, word)) {
      const double top = std::stod(m[1].str()), bottom = std::stod(m[2].str());
      baselines.emplace(m[3].str(), top + (bottom - top) * 0.95 / 1.3);
    }
  return baselines;
}

// Two columns on shared baselines 10.9 points apart in 10-point Helvetica, as a voucher's
// instructions and details: the right column opens with a heading and single-line list items, then
// items of several lines. In Frame every line of it stands on its source line. (A single-line item
// took the height of a line with no pitch measured, 12 points, and a paragraph after it cannot
// stand closer: by the fifth item every line stood 4.7 points low.)
TEST(RtfReaders, FrameListItemsOfOneLineKeepTheLinesBelowThemInPlace) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const char16_t* const left[] = {u"Instructions",
                              u"Please call the front desk at the hall to reserve your",
                              u"classes or a time on the challenge course outside.",
                              u"For the shuttle service from the station, please call",
                              u"the front desk upon your arrival at the station.",
                              u"Bring this voucher with you on your first visit here.",
                              u"Wear shoes you can climb in, or rent a pair of ours.",
                              u"Lockers are free for members and for their guests.",
                              u"Rentals of harness and rope are at the front counter.",
                              u"Parking is behind the hall and along the side street.",
                              u"Doors open at nine in the morning on every weekday."};
  const char16_t* const right[] = {u"Details",
                               u"\u2022 Limit one voucher per person; three as gifts.",
                               u"\u2022 Alpha location must be selected at checkout.",
                               u"\u2022 Bravo gives a month of climbing, and the thirty",
                               u"days begin with your first visit; bring the voucher.",
                               u"\u2022 Charlie needs a class to be booked ahead of time.",
                               u"\u2022 Delta visits come on a punch card, and the card",
                               u"is handed out at the desk when you come in; keep it",
                               u"with you on your first trip to the gym.",
                               u"\u2022 Echo is for ages twelve and over with a parent.",
                               u"\u2022 Foxtrot keeps lockers for the day at no cost."};
  // The two columns as the layout hands them to the writer: one block of spread text, a row a line.
  SpreadBlocks blocks;
  const uint32_t style = folio::test::AddStyle(blocks.fonts, "Arial", 10);
  auto baselineOf = [](size_t line) { return 52.0 + 10.9 * double(line) + (line > 0 ? 7.0 : 0.0); };
  for (size_t k = 0; k < std::size(left); ++k) {
    const float baseline = float(baselineOf(k));
    blocks.Add(left[k], style, 36, 36 + 4.6f * float(std::u16string(left[k]).size()), baseline,
               int32_t(k + 1), 1);
    blocks.Add(right[k], style, 306, 306 + 4.6f * float(std::u16string(right[k]).size()), baseline,
               int32_t(k + 1), 2);
  }
  blocks.items.back()->next = nullptr;
  const std::string rtf = SpreadBlocks::Page("frame-one-line-items.rtf", blocks.Body({blocks.items.front().get()}));
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const auto read = ExportedBaselines(CacheFolder(rtf) + "/readers.pdf");
  const std::pair<const char*, size_t> words[] = {{"Details", 0}, {"Limit", 1},   {"Alpha", 2},  {"Bravo", 3},
                                                  {"begin", 4},   {"Charlie", 5}, {"Delta", 6},  {"handed", 7},
                                                  {"gym.", 8},    {"Echo", 9},    {"Foxtrot", 10}};
  for (const auto& [word, line] : words) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(read.count(word));
    EXPECT_NEAR(read.at(word), baselineOf(line), 2.0) << ReadFile(rtf);
  }
}

// Lines of one block at no one pitch (a form's questions), in the Frame layout: LibreOffice sets
// the block's first line on its source baseline, and every line within the gaps' spread of its own.
TEST(RtfReaders, FrameBlockOfUnevenLinesStandsOnItsFirstBaseline) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  // Baselines 700, 685, 664, 650, 631 (92, 107, 128, 142 and 161 points from the top).
  const std::string pdf = HelveticaPagePdf("frame-uneven.pdf",
              "BT /F1 11 Tf 72 700 Td (Alpha question asks your name and address) Tj 0 -15 Td "
              "(Bravo question asks where you were born) Tj 0 -21 Td (Charlie question asks your trade) Tj "
              "0 -14 Td (Delta question asks your employer) Tj 0 -19 Td (Echo question asks your years) Tj ET");
  const std::string rtf = folio::test::WriteTempFile("frame-uneven.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const auto read = ExportedBaselines(CacheFolder(rtf) + "/readers.pdf");
  const std::pair<const char*, double> lines[] = {
      {"Alpha", 92}, {"Bravo", 107}, {"Charlie", 128}, {"Delta", 142}, {"Echo", 161}};
  for (const auto& [word, baseline] : lines) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(read.count(word));
    EXPECT_NEAR(read.at(word), baseline, word == lines[0].first ? 1.0 : 4.0);
  }
}

// A slide's label drawn as a masked image 10 points high (too small for a picture of its own), in
// the Frame layout: the page's picture shows it where the source has it.
TEST(RtfReaders, FrameSmallMaskedImageShowsInThePagePicture) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftoppm")) GTEST_SKIP() << "a reader is missing";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 3);
  // A mask of 64 by 8 samples, every one painted (a 0 sample paints), set 100 by 10 points at
  // 72 points from the left, 62 to 72 points from the top, in dark blue.
  b.AddStream("/Type /XObject /Subtype /Image /Width 64 /Height 8 /ImageMask true /BitsPerComponent 1",
              std::string(64, '\x00'), 4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  b.AddStream("", "q 0.1 0.1 0.5 rg 100 0 0 10 72 720 cm /Im Do Q BT /F1 12 Tf 72 600 Td (Slide text) Tj ET", 11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("frame-small-mask.pdf", b.Build());
  const std::string rtf = folio::test::WriteTempFile("frame-small-mask.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const GreyPage page = Grey(CacheFolder(rtf) + "/readers.pdf");
  ASSERT_GT(page.width, 0);
  EXPECT_GT(Share(page, 76, 64, 168, 70, 0, 120), 0.8);
  EXPECT_GT(Share(page, 76, 40, 168, 56, 200, 255), 0.9);  // nothing above it
}

// A browser's print: a dark bar and a line of text, then a shadow over the whole page drawn as a
// black image under a soft mask that is clear but for its lower right corner. In the Frame layout
// the bar shows through the shadow, as in the source, and the corner is dark.
TEST(RtfReaders, FrameImageThePageShowsThroughHidesNothingUnderIt) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftoppm")) GTEST_SKIP() << "a reader is missing";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 3);
  // 32 by 32 samples; the mask opaque in its last 8 rows and columns (the page's lower right
  // corner, from 459 points across and 594 down).
  std::string mask;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) mask += row >= 24 && column >= 24 ? '\xFF' : '\0';
  b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8",
              mask, 5);
  b.AddStream("/Type /XObject /Subtype /Image /Width 32 /Height 32 /ColorSpace /DeviceGray /BitsPerComponent 8 "
              "/SMask 5 0 R",
              std::string(32 * 32, '\0'), 4);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> /XObject << /Im 4 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  // The bar: 72 to 272 points across, 142 to 192 down.
  b.AddStream("", "0.2 0.2 0.2 rg 72 600 200 50 re f BT 0 g /F1 12 Tf 72 500 Td (Page text) Tj ET "
                  "q 612 0 0 792 0 0 cm /Im Do Q",
              11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("frame-see-through.pdf", b.Build());
  const std::string rtf = folio::test::WriteTempFile("frame-see-through.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const GreyPage page = Grey(CacheFolder(rtf) + "/readers.pdf");
  ASSERT_GT(page.width, 0);
  EXPECT_GT(Share(page, 80, 150, 260, 185, 0, 120), 0.9) << "the bar under the shadow";
  EXPECT_GT(Share(page, 470, 610, 600, 780, 0, 120), 0.9) << "the shadow's dark corner";
  EXPECT_GT(Share(page, 300, 300, 440, 560, 200, 255), 0.9) << "the clear part of the shadow";
}

// A paragraph of Times text whose last line sets a file name in Courier, then a bold heading 31
// points below it (the paragraph's lines are 12 apart) and a reference line under the heading that
// shares its baseline with a large letter of a drawing in the left column (so that the line's mean
// size outweighs the paragraph's pitch and the gap tests leave the pair alone). The line of two
// faces reads as the face of most of its text, so the heading's font change still ends the
// paragraph's band in every layout; in the Frame layout the heading starts its own frame and
// LibreOffice sets every word on its source line.
std::string HeadingUnderMixedLinePdf() {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>", 3);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>", 4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Times-Bold /Encoding /WinAnsiEncoding >>", 5);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> "
              "/Contents 11 0 R >>",
              10);
  b.AddStream("",
              "BT /F1 10 Tf 12 TL 302 700 Td (It is also possible to cite works from a) Tj T* "
              "(database, here we cite two of them from the) Tj T* /F2 10 Tf (sample.bib) Tj "
              "/F1 10 Tf ( file distributed with the program.) Tj ET "
              "BT /F3 14 Tf 302 645 Td (References) Tj ET "
              "BT /F1 10 Tf 317 624 Td (Hoekstra. Typesetting. Journal,) Tj ET "
              "BT /F1 100 Tf 151 624 Td (A) Tj ET",
              11);
  b.SetTrailer("/Root 1 0 R");
  return folio::test::WriteTempFile("heading-under-mixed-line.pdf", b.Build());
}

TEST(RtfReaders, HeadingUnderALineOfTwoFacesStartsItsOwnBand) {
  const std::string pdf = HeadingUnderMixedLinePdf();
  for (const auto family : {folio::test::LayoutFamily::kNormal, folio::test::LayoutFamily::kFrame,
                            folio::test::LayoutFamily::kSimple}) {
    folio::test::SetLayoutSwitches(family);
    C_PDF_Document document;
    ASSERT_TRUE(document.Open(pdf.c_str(), ""));
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, 1);
    ASSERT_NE(content, nullptr);
    ReleasePageLayout(content);
    GroupPageItems(content);
    const std::string report = folio::test::LinesReport(*content);
    SCOPED_TRACE(report);
    // (kind, band) of the line holding each word.
    std::map<std::string, std::string> bandOf;
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);) {
      std::istringstream in(line);
      std::string what, kind, word;
      int32_t baseline = 0, band = 0, x0 = 0, x1 = 0;
      if (!(in >> what >> baseline >> kind >> band >> x0 >> x1) || what != "line") continue;
      while (in >> word) bandOf[word] = kind + " " + std::to_string(band);
    }
    for (const char* word : {"possible", "database,", "sample.bib", "file", "References"}) ASSERT_TRUE(bandOf.count(word)) << word;
    EXPECT_EQ(bandOf["possible"], bandOf["sample.bib"]);
    EXPECT_EQ(bandOf["sample.bib"], bandOf["file"]);
    EXPECT_NE(bandOf["References"], bandOf["sample.bib"]);
    EXPECT_NE(bandOf["References"], bandOf["possible"]);
    ReleasePageLayout(content);
  }
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const std::string rtf = folio::test::WriteTempFile("heading-under-mixed-line.rtf", "");
  {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, rtf, false));
  }
  ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
  const auto source = WordPlaces(pdf), read = WordPlaces(CacheFolder(rtf) + "/readers.pdf");
  for (const char* word : {"possible", "database,", "sample.bib", "distributed", "References", "Hoekstra."}) {
    SCOPED_TRACE(word);
    ASSERT_TRUE(source.count(word) && read.count(word));
    EXPECT_EQ(read.at(word).page, 1);
    EXPECT_NEAR(read.at(word).top, source.at(word).top, 5.0);  // sunk to the heading's pitch, a line is 9 off
  }
}

}  // namespace

namespace {

// Two columns of a paper's references in 8-point Times: each opens with its bracketed number, its
// turned-over lines hang under its text, its lines 9 points apart and the references 11.7. The
// right column opens with the last line of a reference turned over from the left one. Its
// baselines fall between the left column's, so the two are laid out side by side as one block.
// Each line's first word (its tag, "a3b2": column a, reference 3, line 2) is unique; the rest of
// it is filler. Returns the content and every tag's place (points from the left and the top).
struct TagPlace {
  double x, baseline;
  bool turnedOver;  // a line after a reference's first
};
std::pair<std::string, std::map<std::string, TagPlace>> ReferenceColumns() {
  const int linesOf[2][6] = {{2, 3, 2, 2, 3, 2}, {1, 3, 2, 3, 2, 2}};
  // Every line is as wide as its characters, a little widened (Times at 8 points runs about 3.5
  // points a character): full lines end together a little short of the column's right edge.
  std::string content = "BT /F1 8 Tf 110 Tz";
  std::map<std::string, TagPlace> places;
  int number = 0;
  for (int c = 0; c < 2; ++c) {
    const double labelX = c == 0 ? 58 : 317, textX = labelX + 17;
    double y = c == 0 ? 720.0 : 716.5;
    for (int r = 0; r < 6; ++r) {
      const bool turnedOver = c == 1 && r == 0;
      for (int l = 0; l < linesOf[c][r]; ++l) {
        const bool last = l + 1 == linesOf[c][r];
        const std::string tag = std::string(1, char('a' + c)) + std::to_string(r + 1) + "b" + std::to_string(l + 1);
        if (l == 0 && !turnedOver)
          content += " 1 0 0 1 " + std::to_string(labelX) + " " + std::to_string(y) + " Tm ([" +
                     std::to_string(++number) + "]) Tj";
        // The turned-over line that opens the right column is long, but for a few words.
        const char* const rest = turnedOver ? " pages 291-300, ACM Press, New York, NY, USA, 1998."
                                 : last     ? " Press, 2000."
                                            : " dynamic optimization system in proceedings of the";
        content += " 1 0 0 1 " + std::to_string(textX) + " " + std::to_string(y) + " Tm (" + tag + rest + ") Tj";
        places[tag] = {textX, 792.0 - y, l > 0 || turnedOver};
        y -= last ? 11.7 : 9.0;
      }
    }
  }
  return {content + " ET", places};
}

// A paper's two columns of references, with hanging indents: in Normal and Frame LibreOffice sets
// every line on its source baseline and no word over another, and in Frame each turned-over line
// at its source indent. (A turned-over line was taken for a paragraph's indented first line, so a
// reference's lines were paired across the paragraphs; after a turned-over line that opens a
// column, a reference's own turned-over lines stood at the column's edge.)
TEST(RtfReaders, HangingReferencesInTwoColumnsStandOnTheirLines) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext")) GTEST_SKIP() << "a reader is missing";
  const auto [content, places] = ReferenceColumns();
  const std::string pdf =
      folio::test::WriteTempFile("references.pdf", folio::test::OneFontPagePdf(content, "Times-Roman"));
  for (const bool frame : {false, true}) {
    SCOPED_TRACE(frame ? "Frame" : "Normal");
    const std::string rtf = folio::test::WriteTempFile(frame ? "references-frame.rtf" : "references-normal.rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, frame ? folio::test::Layout::kFrame : folio::test::Layout::kNormal));
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    const std::string exported = CacheFolder(rtf) + "/readers.pdf";
    const auto read = ExportedBaselines(exported);
    // Each tag's left edge, and every word's box.
    struct Box {
      double x0, y0, x1, y1;
    };
    std::vector<Box> boxes;
    std::map<std::string, double> lefts;
    std::istringstream html(RunTool("pdftotext -bbox '" + exported + "' -").output);
    const std::regex word(R"re(<word xMin="([^"]*)" yMin="([^"]*)" xMax="([^"]*)" yMax="([^"]*)">([^<]*)<)re");
    std::smatch m;
    for (std::string line; std::getline(html, line);)
      if (std::regex_search(line, m, word)) {
        boxes.push_back({std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str()), std::stod(m[4].str())});
        lefts.emplace(m[5].str(), boxes.back().x0);
      }
    // Every line on its baseline; in Frame a turned-over line hangs under its text, at its indent
    // (a first line's text follows its label, set in the word processor's face).
    for (const auto& [tag, place] : places) {
      ASSERT_TRUE(read.count(tag)) << tag;
      EXPECT_NEAR(read.at(tag), place.baseline, 2.0) << tag;
      if (frame && place.turnedOver) {
        EXPECT_NEAR(lefts.at(tag), place.x, 2.0) << tag;
      }
    }
    // No two words share more than a third of the smaller one's box.
    int overlapping = 0;
    for (size_t i = 0; i < boxes.size(); ++i)
      for (size_t j = i + 1; j < boxes.size(); ++j) {
        const Box &a = boxes[i], &b = boxes[j];
        const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0), h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
        const double smaller = std::min((a.x1 - a.x0) * (a.y1 - a.y0), (b.x1 - b.x0) * (b.y1 - b.y0));
        if (w > 0 && h > 0 && w * h > smaller / 3) ++overlapping;
      }
    EXPECT_EQ(overlapping, 0);
  }
}

// A web page's buttons drawn with icon fonts beside a line of text: a share icon in Material Icons
// at the code the subset gave it ("!", mapped to "!"), and a home icon in an icon site's
// "iconfont" at its private-use value (U+E600). LibreOffice reads the line and neither "!" nor
// the private-use character in any layout; in Normal and Frame the page's picture shows both icons
// where the source has them.
TEST(RtfReaders, IconFontGlyphsShowAsPicturesNotAsCharacters) {
  if (!folio::test::HaveTool("soffice") || !folio::test::HaveTool("pdftotext") || !folio::test::HaveTool("pdftoppm"))
    GTEST_SKIP() << "a reader is missing";
  if (RunTool("/usr/bin/python3 -c 'import fontTools' 2>/dev/null").status != 0) GTEST_SKIP() << "python3-fonttools missing";
  const std::string ttf = folio::test::MadeTrueType(folio::test::WriteTempFile("icon-glyphs/Icons.ttf", ""), "Icons",
      "fb.setupGlyphOrder(['.notdef', 'share', 'home'])\n"
      "fb.setupCharacterMap({0x21: 'share', 0xE600: 'home'})\n"
      "def box():\n"
      "    p = TTGlyphPen(None); p.moveTo((100, 0)); p.lineTo((100, 800)); p.lineTo((900, 800)); p.lineTo((900, 0))\n"
      "    p.closePath(); return p.glyph()\n"
      "fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'share': box(), 'home': box()})\n"
      "fb.setupHorizontalMetrics(dict((n, (1000, 0)) for n in ['.notdef', 'share', 'home']))\n"
      "fb.setupHorizontalHeader(ascent=880, descent=-120)\n");
  ASSERT_GT(ttf.size(), 100u);
  const auto toUnicode = [](const std::string& space, const std::string& pair) {
    return "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Icons-UCS def /CMapType 2 def "
           "1 begincodespacerange " + space + " endcodespacerange 1 beginbfchar " + pair +
           " endbfchar endcmap CMapName currentdict /CMapResource defineresource pop end end";
  };
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R /F3 7 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", "BT /F1 14 Tf 72 700 Td (Share this page) Tj ET BT /F2 24 Tf 300 700 Td (!) Tj ET "
                  "BT /F3 24 Tf 360 700 Td <0002> Tj ET",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 5);
  b.AddObject("<< /Type /Font /Subtype /TrueType /BaseFont /AAAAAH+MaterialIconsExtended-Regular /FirstChar 33 "
              "/LastChar 33 /Widths [1000] /Encoding /WinAnsiEncoding /FontDescriptor 8 0 R /ToUnicode 9 0 R >>",
              6);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /ABCDEF+iconfont /Encoding /Identity-H /ToUnicode 10 0 R "
              "/DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /ABCDEF+iconfont "
              "/CIDToGIDMap /Identity /DW 1000 "
              "/CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor 8 0 R >>] >>",
              7);
  b.AddObject("<< /Type /FontDescriptor /FontName /AAAAAH+Icons /Flags 4 /FontBBox [0 -120 1000 880] /ItalicAngle 0 "
              "/Ascent 880 /Descent -120 /CapHeight 800 /StemV 80 /FontFile2 11 0 R >>",
              8);
  b.AddStream("", toUnicode("<00> <FF>", "<21> <0021>"), 9);
  b.AddStream("", toUnicode("<0000> <FFFF>", "<0002> <E600>"), 10);
  b.AddStream("", ttf, 11);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("icon-glyphs.pdf", b.Build());
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("icon-glyphs-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    ASSERT_FALSE(LibreOffice(rtf, "pdf").empty());
    const std::string exported = CacheFolder(rtf) + "/readers.pdf";
    const std::string shown = RunTool("pdftotext '" + exported + "' -").output;
    EXPECT_NE(shown.find("Share this page"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('!'), std::string::npos) << shown;
    EXPECT_EQ(shown.find("\xEE\x98\x80"), std::string::npos) << shown;
    if (layout == folio::test::Layout::kSimple) continue;
    // Each icon is a square of ink 19 points high on the baseline 92 points from the top.
    const GreyPage page = Grey(exported);
    ASSERT_GT(page.width, 0);
    EXPECT_GT(Share(page, 305, 76, 317, 90, 0, 120), 0.8) << "the share icon";
    EXPECT_GT(Share(page, 365, 76, 377, 90, 0, 120), 0.8) << "the home icon";
  }
}

// Text a web page shows translucent (its grey is black at half strength, a warning red at 60 %)
// reads in the colour it shows on white paper, in each layout; opaque text keeps its own.
TEST(RtfReaders, TranslucentTextReadsInTheColourItShows) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R >> /ExtGState << /Half 6 0 R "
              "/Most 7 0 R >> >> /Contents 4 0 R >>",
              3);
  b.AddStream("", "BT /F1 14 Tf 72 700 Td (Opaque) Tj ET q /Half gs BT /F1 14 Tf 72 670 Td (Muted) Tj ET Q "
                  "q /Most gs 1 0 0 rg BT /F1 14 Tf 72 640 Td (Warning) Tj ET Q",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 5);
  b.AddObject("<< /Type /ExtGState /ca 0.5 >>", 6);
  b.AddObject("<< /Type /ExtGState /ca 0.6 >>", 7);
  b.SetTrailer("/Root 1 0 R");
  const std::string pdf = folio::test::WriteTempFile("translucent-text.pdf", b.Build());
  for (const auto& [layout, name] : kEachLayout) {
    SCOPED_TRACE(name);
    const std::string rtf = folio::test::WriteTempFile(std::string("translucent-text-") + name + ".rtf", "");
    ASSERT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
    const std::string html = LibreOffice(rtf, "html");
    const size_t body = html.find("<body");
    // The colour a word is read in: the last one set before it (none set reads black).
    auto colourOf = [&](const std::string& word) {
      const size_t at = html.find(word, body), colour = html.rfind("color=\"#", at);
      return at == std::string::npos ? std::string("missing")
             : colour == std::string::npos || colour < body ? std::string("#000000")
                                                            : html.substr(colour + 7, 7);
    };
    EXPECT_EQ(colourOf("Opaque"), "#000000") << html;
    EXPECT_EQ(colourOf("Muted"), "#808080") << html;
    EXPECT_EQ(colourOf("Warning"), "#ff6666") << html;
  }
}


// Text its program made italic or bold, in a face with no such style of its own: a Chinese phrase
// LibreOffice sets in italic (it slants Noto Sans CJK by 15 degrees), a browser's fake italic (a
// quarter of the height) and its fake bold (filled, then stroked with a line 3.5 % of the size).
// LibreOffice reads those words in that style in each layout, and the words around them not;
// text outlined in another colour than its fill is not bold.
TEST(RtfReaders, TextSlantedOrThickenedByItsProgramReadsItalicOrBold) {
  if (!folio::test::HaveTool("soffice")) GTEST_SKIP() << "LibreOffice is not installed";
  const std::string office = folio::test::LibreOffice(
      "slanted-chinese",
      folio::test::FlatOdt("<text:p text:style-name=\"P\">" + folio::test::Utf8(u"普通文字") +
                               "<text:span text:style-name=\"I\">" + folio::test::Utf8(u"强调的斜体文字") +
                               "</text:span>" + folio::test::Utf8(u"其后文字") + "</text:p>",
                           "<style:style style:name=\"P\" style:family=\"paragraph\"><style:text-properties "
                           "style:font-name-asian=\"Noto Sans CJK SC\" style:font-size-asian=\"14pt\"/></style:style>"
                           "<style:style style:name=\"I\" style:family=\"text\"><style:text-properties "
                           "style:font-style-asian=\"italic\"/></style:style>"));
  ASSERT_FALSE(office.empty());
  const std::string browser = HelveticaPagePdf(
      "styled-browser.pdf", "BT /F1 14 Tf 72 700 Td (Upright) Tj 1 0 0.25 1 140 700 Tm (Leaning) Tj "
                            "1 0 0 1 210 700 Tm (Straight) Tj ET BT /F1 14 Tf 72 670 Td 0.5 w 2 Tr (Thickened) Tj "
                            "0 Tr ( Thin) Tj ET BT 1 1 0 rg 0 G /F1 14 Tf 72 640 Td 0.5 w 2 Tr (Outlined) Tj ET");
  // A program without a bold face prints the text twice a quarter point apart: a Chinese headline
  // glyph by glyph (each one shown, then again 12/1000 em to its right), a Latin line as a whole;
  // text printed twice at one place is no bolder.
  const std::u16string headline = u"关于开展安全检查的通知", body = u"为做好安全工作";
  const auto hex = [](char16_t c) {
    char code[5];
    std::snprintf(code, sizeof code, "%04X", unsigned(c));
    return std::string(code);
  };
  std::string doubled = "[", single = "<";
  for (const char16_t c : headline) doubled += "<" + hex(c) + "> 988 <" + hex(c) + "> 12 ";
  for (const char16_t c : body) single += hex(c);
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 612 792] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 5 0 R /F2 6 0 R >> >> /Contents 4 0 R >>", 3);
  b.AddStream("", "BT /F1 22 Tf 72 700 Td " + doubled + "] TJ ET BT /F1 14 Tf 72 660 Td " + single +
                      "> Tj ET BT /F2 14 Tf 72 620 Td (Overprinted) Tj ET BT /F2 14 Tf 72.25 620.1 Td (Overprinted) Tj ET "
                      "BT /F2 14 Tf 72 590 Td (Reprinted) Tj ET BT /F2 14 Tf 72 590 Td (Reprinted) Tj ET",
              4);
  b.AddObject("<< /Type /Font /Subtype /Type0 /BaseFont /SimHei /Encoding /UniGB-UCS2-H /DescendantFonts [<< /Type "
              "/Font /Subtype /CIDFontType0 /BaseFont /SimHei /DW 1000 /CIDSystemInfo << /Registry (Adobe) /Ordering "
              "(GB1) /Supplement 2 >> /FontDescriptor << /Type /FontDescriptor /FontName /SimHei /Flags 4 /FontBBox "
              "[0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 700 /StemV 80 >> >>] >>",
              5);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 6);
  b.SetTrailer("/Root 1 0 R");
  const std::string overprinted = folio::test::WriteTempFile("styled-overprinted.pdf", b.Build());
  const struct {
    const char* name;
    std::string pdf;
    std::u16string styled, plain;
    const char* tag;
  } cases[] = {{"office-italic", office, u"强调的斜体文字", u"其后文字", "i"},
               {"browser-italic", browser, u"Leaning", u"Straight", "i"},
               {"browser-bold", browser, u"Thickened", u"Thin", "b"},
               {"browser-outline", browser, u"Thickened", u"Outlined", "b"},
               {"overprinted-glyphs", overprinted, headline, body, "b"},
               {"overprinted-line", overprinted, u"Overprinted", u"Reprinted", "b"}};
  for (const auto& c : cases) {
    for (const auto& [layout, name] : kEachLayout) {
      SCOPED_TRACE(std::string(c.name) + " " + name);
      const std::string rtf = folio::test::WriteTempFile(std::string("styled-") + c.name + "-" + name + ".rtf", "");
      ASSERT_TRUE(folio::test::ConvertTo(c.pdf, rtf, layout));
      const std::string html = LibreOffice(rtf, "html");
      // Whether a word stands inside an element of the tag.
      auto inside = [&](const std::u16string& word) {
        const size_t at = html.find(folio::test::Utf8(word));
        if (at == std::string::npos) return false;
        const size_t open = html.rfind(std::string("<") + c.tag + ">", at);
        const size_t close = html.rfind(std::string("</") + c.tag + ">", at);
        return open != std::string::npos && (close == std::string::npos || close < open);
      };
      ASSERT_NE(html.find(folio::test::Utf8(c.plain)), std::string::npos) << html;
      EXPECT_TRUE(inside(c.styled)) << html;
      EXPECT_FALSE(inside(c.plain)) << html;
    }
  }
}

}  // namespace
