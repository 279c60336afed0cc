// The conversion template: which keys set which switches and document fields, in which ranges; file
// encodings, case-blind names, failures. Every well-formed fixture is also checked by xmllint, and
// each case is read from its UTF-8 text and from UTF-16 copies made by iconv.
#include "convert/conversion_template.h"

#include <gtest/gtest.h>

#include <clocale>
#include <functional>

#include "common/conversion_options.h"
#include "common/pdf_number.h"
#include "conversion_test_support.h"
#include "fixtures/decimal_comma_locale.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/document.h"

using namespace folio::test;

namespace {

// Switch values no template case starts from by chance.
ConversionOptions Preset() {
  ConversionOptions o;
  // No case writes 3, so finding 3 after a read means the key was refused or never reached. It
  // also lies inside the accepted range, where 0 and 4 do not.
  o.UseOCR = 3;
  o.Margins = 0.125;
  // Nine points are 0.125 inch at 72 points to the inch, which matches Margins above. No case asks
  // for this width, so Margins(9.0) proves that a value was turned down.
  o.MarginLeft = o.MarginRight = o.MarginTop = o.MarginBottom = 9.0;
  // These two start opposite to what their cases write, and opposite to each other. The
  // empty-switch case can therefore tell "left alone" from both "set on" and "set off".
  o.SmartVectGr = true;
  o.VectorGraphicsToRTF = false;
  // A value inside the accepted 30 to 125 that no case writes, so it survives only when the key is
  // ignored.
  o.DEFAULT_CONVERSION_FACTOR_DX = 77;
  o.Column_Paragraph_Min_Width = 1000;
  return o;
}

// The keys go in unescaped, so callers must pass well-formed markup.
std::string OptionsXml(const std::string& keys) { return "<Template><Options>" + keys + "</Options></Template>"; }
std::string ParamsXml(const std::string& keys) { return "<Template><ExcelParams>" + keys + "</ExcelParams></Template>"; }

bool Margins(double points) {
  return Options.MarginLeft == points && Options.MarginRight == points && Options.MarginTop == points &&
         Options.MarginBottom == points;
}

// Numbers(1, 3) gives "1 2 3". There is one blank between entries and none at either end, because
// an empty entry would end the list early in the splitters.
std::string Numbers(int from, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += (i ? " " : "") + std::to_string(from + i);
  return s;
}

// One row of the table. The read flag also fixes the number of host messages expected: none after
// a success, one after a failure.
struct Case {
  const char* what;
  std::string xml;
  bool read;  // ReadConversionTemplate's result
  // Called after the read. Rows about switches ignore the document and look at the global Options;
  // rows about table lines look at the document.
  std::function<bool(const C_PDF_Document&)> holds;
};

// The same text in UTF-16 with a byte order mark, little- and big-endian, made by iconv.
std::vector<std::string> Utf16Copies(const std::string& path) {
  const std::string le = path + ".utf16le", be = path + ".utf16be";
  // Plain UTF-16 lets iconv write the byte order mark itself, in the byte order it chooses.
  EXPECT_EQ(RunTool("iconv -f UTF-8 -t UTF-16 '" + path + "' > '" + le + "'").status, 0);
  // Naming the byte order makes iconv leave the mark out, so printf puts the bytes FE FF (octal
  // 376 377) in front. The doubled backslashes let the escapes reach the shell intact.
  EXPECT_EQ(RunTool("{ printf '\\376\\377'; iconv -f UTF-8 -t UTF-16BE '" + path + "'; } > '" + be + "'").status, 0);
  return {le, be};
}

}  // namespace

TEST(ConversionTemplate, KeysRangesAndNamesAsOneTable) {
  // A missing tool fails the test rather than skipping it, since every row depends on both.
  ASSERT_TRUE(HaveTool("xmllint") && HaveTool("iconv"));
  // Rows come in pairs around a limit where there is one: factor 29 and 126 keep the preset 77,
  // while 30 and 125 are taken. Column widths are clamped instead of refused: -5 becomes 0 and
  // 99999999999 becomes 31680. In " 0.25in" the leading blank is skipped and reading stops at the
  // "i", which leaves 0.25 inch or 18 points.
  const std::vector<Case> cases = {
      {"UseOCR 2", OptionsXml("<UseOCR>2</UseOCR>"), true, [](auto&) { return Options.UseOCR == 2; }},
      {"UseOCR 4 out of range", OptionsXml("<UseOCR>4</UseOCR>"), true, [](auto&) { return Options.UseOCR == 3; }},
      {"UseOCR 0 out of range", OptionsXml("<UseOCR>0</UseOCR>"), true, [](auto&) { return Options.UseOCR == 3; }},
      {"Margins 0.5", OptionsXml("<Margins>0.5</Margins>"), true,
       [](auto&) { return Margins(36.0) && Options.Margins == 0.5; }},
      {"Margins 1.0 and 0.0 bound the range", OptionsXml("<Margins>1.0</Margins>"), true, [](auto&) { return Margins(72.0); }},
      {"Margins 0.0", OptionsXml("<Margins>0.0</Margins>"), true, [](auto&) { return Margins(0.0); }},
      {"Margins 1.5", OptionsXml("<Margins>1.5</Margins>"), true, [](auto&) { return Margins(9.0); }},
      {"Margins -0.1", OptionsXml("<Margins>-0.1</Margins>"), true, [](auto&) { return Margins(9.0); }},
      {"Margins read as the C runtime reads a number", OptionsXml("<Margins> 0.25in</Margins>"), true,
       [](auto&) { return Margins(18.0); }},
      {"a switch spelt true is off", OptionsXml("<SmartVectGr>true</SmartVectGr>"), true,
       [](auto&) { return !Options.SmartVectGr; }},
      {"a switch of 1 is on", OptionsXml("<VectorGraphicsToRTF>1</VectorGraphicsToRTF>"), true,
       [](auto&) { return Options.VectorGraphicsToRTF; }},
      {"an empty switch is unchanged", OptionsXml("<SmartVectGr/><VectorGraphicsToRTF></VectorGraphicsToRTF>"), true,
       [](auto&) { return Options.SmartVectGr && !Options.VectorGraphicsToRTF; }},
      {"factor 29 and 126 ignored", OptionsXml("<DEFAULT_CONVERSION_FACTOR_DX>29</DEFAULT_CONVERSION_FACTOR_DX>"), true,
       [](auto&) { return Options.DEFAULT_CONVERSION_FACTOR_DX == 77; }},
      {"factor 126", OptionsXml("<DEFAULT_CONVERSION_FACTOR_DX>126</DEFAULT_CONVERSION_FACTOR_DX>"), true,
       [](auto&) { return Options.DEFAULT_CONVERSION_FACTOR_DX == 77; }},
      {"factor 30", OptionsXml("<DEFAULT_CONVERSION_FACTOR_DX>30</DEFAULT_CONVERSION_FACTOR_DX>"), true,
       [](auto&) { return Options.DEFAULT_CONVERSION_FACTOR_DX == 30; }},
      {"factor 125", OptionsXml("<DEFAULT_CONVERSION_FACTOR_DX>125</DEFAULT_CONVERSION_FACTOR_DX>"), true,
       [](auto&) { return Options.DEFAULT_CONVERSION_FACTOR_DX == 125; }},
      {"column width 2000", OptionsXml("<Column_Paragraph_Min_Width>2000</Column_Paragraph_Min_Width>"), true,
       [](auto&) { return Options.Column_Paragraph_Min_Width == 2000; }},
      {"column width -5 is none", OptionsXml("<Column_Paragraph_Min_Width>-5</Column_Paragraph_Min_Width>"), true,
       [](auto&) { return Options.Column_Paragraph_Min_Width == 0; }},
      {"column width at most the widest page",
       OptionsXml("<Column_Paragraph_Min_Width>99999999999</Column_Paragraph_Min_Width>"), true,
       [](auto&) { return Options.Column_Paragraph_Min_Width == 31680; }},
      {"every other switch", OptionsXml("<bTrailMinusesExcel>1</bTrailMinusesExcel><bImagesToBkgrnd>1</bImagesToBkgrnd>"
                                     "<bEuropNumbers>1</bEuropNumbers><bForceSpaces>0</bForceSpaces>"
                                     "<bEliminateRepeatedChars>0</bEliminateRepeatedChars><bKeepSeparateUSD>1</bKeepSeparateUSD>"
                                     "<Excel_Fonts>1</Excel_Fonts><Excel_Spacing>1</Excel_Spacing>"
                                     "<Excel_Single_Worksheet>1</Excel_Single_Worksheet>"),
       true,
       [](auto&) {
         // Preset does not set these switches, so they start from the defaults of
         // ConversionOptions. Two of them are written as 0 and must end up off; the others are
         // written as 1.
         const ConversionOptions& o = Options;
         return o.bTrailMinusesExcel && o.bImagesToBkgrnd && o.bEuropNumbers && !o.bForceSpaces &&
                !o.bEliminateRepeatedChars && o.bKeepSeparateUSD && o.Excel_Fonts && o.Excel_Spacing &&
                o.Excel_Single_Worksheet;
       }},
      {"names are case-blind", "<template><OPTIONS><useocr>2</useocr></OPTIONS></template>", true,
       [](auto&) { return Options.UseOCR == 2; }},
      {"only A to Z are folded", "<Template><OPT\xC4\xB0ONS><UseOCR>2</UseOCR></OPT\xC4\xB0ONS></Template>", true,
       [](auto&) { return Options.UseOCR == 3; }},
      {"the first of equal names counts", OptionsXml("<UseOCR>2</UseOCR><useOCR>1</useOCR>"), true,
       [](auto&) { return Options.UseOCR == 2; }},
      {"comments and attributes are passed over", OptionsXml("<UseOCR kind=\"x\"><!-- two -->2</UseOCR><Other>9</Other>"),
       true, [](auto&) { return Options.UseOCR == 2; }},
      {"another root is a failure", "<Document><Options><UseOCR>2</UseOCR></Options></Document>", false,
       [](auto&) { return Options.UseOCR == 3; }},
      {"table lines", ParamsXml("<YHLine1>7</YHLine1><YHLine2></YHLine2><KVLines>2</KVLines><aVLines>5 6</aVLines>"
                             "<aVLineTypes>L R</aVLineTypes>"),
       true,
       [](const C_PDF_Document& d) {
         // YHLine2 is present but empty, so the 12 expected here is the value the document holds
         // without the key.
         return d.YHLine1 == 7 && d.YHLine2 == 12 && d.KVLines == 2 && d.aVLines[0] == 5 && d.aVLines[1] == 6 &&
                d.aVLineTypes[0] == "L" && d.aVLineTypes[1] == "R";
       }},
      {"no types: the count drops to 0", ParamsXml("<KVLines>3</KVLines><aVLines>1 2 3</aVLines>"), true,
       [](const C_PDF_Document& d) { return d.KVLines == 0; }},
      {"two blanks end the list", ParamsXml("<KVLines>3</KVLines><aVLines>10 20  30</aVLines><aVLineTypes>A B C</aVLineTypes>"),
       true,
       [](const C_PDF_Document& d) {
         // The entries are 10, 20 and then the empty one between the two blanks, which ends the
         // list. The count falls from 3 to 2 and the third slot stays 0, although there are three
         // types.
         return d.KVLines == 2 && d.aVLines[0] == 10 && d.aVLines[1] == 20 && d.aVLines[2] == 0;
       }},
      {"a count beyond the lists fills 150",
       ParamsXml("<KVLines>1000</KVLines><aVLines>" + Numbers(1, 1000) + "</aVLines><aVLineTypes>" + Numbers(1, 1000) +
              "</aVLineTypes>"),
       true,
       [](const C_PDF_Document& d) {
         // A count of 1000 is still accepted, where the next row's 1001 is not, but only 150
         // entries are stored. The lists start at 1, so the last slot, index 149, holds 150, as a
         // number in one list and as text in the other.
         return d.KVLines == 150 && d.aVLines[149] == 150 && d.aVLineTypes[149] == "150";
       }},
      {"a count out of range is not read", ParamsXml("<KVLines>1001</KVLines><aVLines>1</aVLines>"), true,
       [](const C_PDF_Document& d) { return d.KVLines == -1 && d.aVLines[0] == 0; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = WriteTempFile("template.xml", c.xml);
    // The row with another root must pass this too, which shows that its failure comes from the
    // root's name and not from broken markup.
    EXPECT_EQ(RunTool("xmllint --noout '" + path + "' 2>/dev/null").status, 0) << "fixture not well formed";
    std::vector<std::string> files = {path};
    // The copies are made from the file just written. Every row reuses the same file name, so they
    // have to be made again for each row.
    for (const std::string& copy : Utf16Copies(path)) files.push_back(copy);
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      C_PDF_Document document;  // before the preset: a new document sets UseOCR
      // Reset for every file, not just every row. Otherwise a value set from the UTF-8 text would
      // let a UTF-16 copy pass without being read.
      Options = Preset();
      ClearHostMessages();
      EXPECT_EQ(ReadConversionTemplate(file, &document), c.read);
      EXPECT_EQ(HostMessages().size(), c.read ? 0u : 1u);
      EXPECT_TRUE(c.holds(document));
    }
  }
  // Options and the message list are shared by the whole process, so later tests must not inherit
  // the last row's values.
  Options = ConversionOptions{};
  ClearHostMessages();
}

TEST(ConversionTemplate, WithoutADocumentOnlyOptionsApply) {
  // ExcelParams stands before Options, so the reader has to get past table keys it has no document
  // for before it reaches UseOCR.
  const std::string path = WriteTempFile(
      "nodoc.xml", "<Template><ExcelParams><KVLines>2</KVLines><aVLines>5 6</aVLines></ExcelParams>"
                   "<Options><UseOCR>2</UseOCR></Options></Template>");
  Options = Preset();
  EXPECT_TRUE(ReadConversionTemplate(path, nullptr));
  EXPECT_EQ(Options.UseOCR, 2);
  Options = ConversionOptions{};
}

TEST(ConversionTemplate, MarginsUnderADecimalCommaLocale) {
  // With a decimal comma the C runtime's number reading would stop at the point and take "0.5" as
  // 0. The margins would then be 0 instead of 36.
  ASSERT_TRUE(SwitchToDecimalCommaLocale());
  const std::string path = WriteTempFile("comma.xml", OptionsXml("<Margins>0.5</Margins>"));
  Options = Preset();
  EXPECT_TRUE(ReadConversionTemplate(path, nullptr));
  EXPECT_TRUE(Margins(36.0));
  // The locale belongs to the whole process, so it is put back before other tests read or write
  // numbers.
  std::setlocale(LC_NUMERIC, "C");
  Options = ConversionOptions{};
}

TEST(ConversionTemplate, UnreadableFilesAreShownAndChangeNothing) {
  // Only the closing root tag is missing, and UseOCR is complete before the error. Finding 3
  // afterwards shows that nothing is applied from a file that fails later on.
  const std::string broken = WriteTempFile("broken.xml", "<Template><Options><UseOCR>2</UseOCR></Options>");
  ASSERT_NE(RunTool("xmllint --noout '" + broken + "' 2>/dev/null").status, 0);
  // Three causes, malformed text, no file and an empty file, must give the same message.
  for (const std::string& path : {broken, broken + ".missing", WriteTempFile("empty.xml", "")}) {
    SCOPED_TRACE(path);
    C_PDF_Document document;
    Options = Preset();
    ClearHostMessages();
    EXPECT_FALSE(ReadConversionTemplate(path, &document));
    EXPECT_EQ(Options.UseOCR, 3);
    // This stops the test on a wrong count, because the next lines index the first message.
    ASSERT_EQ(HostMessages().size(), 1u);
    EXPECT_EQ(HostMessages()[0].text, "XML Parsing error");
    EXPECT_EQ(HostMessages()[0].caption, "Error in XPS parsing");
  }
  Options = ConversionOptions{};
  ClearHostMessages();
}

TEST(ConversionTemplate, SplittersStopAtTheFirstEmptyEntry) {
  // The count goes in as the number of entries wanted and comes back as the number found. "1 2"
  // with 3 wanted gives 2, " 1 2" gives 0 because the leading blank makes the first entry empty,
  // and "4  5" stops after the 4.
  const struct {
    const char* text;
    int32_t count;
    int32_t expectedCount;
  } cases[] = {{"1 2 3", 3, 3}, {"1 2 3", 2, 2}, {"1 2", 3, 2}, {" 1 2", 2, 0}, {"", 2, 0}, {"7", 0, 0}, {"4  5", 2, 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Four slots are enough for the largest count in the table, 3.
    int32_t numbers[4] = {}, count = c.count;
    EXPECT_TRUE(SplitToNumbers(c.text, count, numbers));
    EXPECT_EQ(count, c.expectedCount);
    std::string words[4];
    // The first splitter has changed the count, so it is set again before the second one.
    count = c.count;
    EXPECT_TRUE(SplitToStrings(c.text, count, words));
    EXPECT_EQ(count, c.expectedCount);
    // Both splitters must agree on the first entry. With no entries there is nothing to compare,
    // and the first word would be empty.
    if (c.expectedCount > 0) {
      EXPECT_EQ(numbers[0], folio::PdfInteger(words[0]));
      EXPECT_FALSE(words[0].empty());
    }
  }
}

namespace {

// Two columns of running text whose left one splits into two narrower ones for a while, then a
// line across both: the column-group scan measures the columns against the template's width.
std::string ColumnsAndSubColumnsPdf() {
  std::string content = "BT /F1 10 Tf ";
  auto show = [&](int x, int line, const std::string& text) {
    content += "1 0 0 1 " + std::to_string(x) + " " + std::to_string(700 - 12 * line) + " Tm (" + text + ") Tj ";
  };
  for (int line = 1; line <= 14; ++line) {
    if (line == 14) {
      show(72, line, "a line of running text that goes right across both of the columns above it");
    } else if (line >= 7 && line <= 12) {
      show(72, line, "first sub-column");
      show(180, line, "second sub-col");
      show(300, line, "right column text that runs on");
    } else {
      show(72, line, "left column text that runs on and on");
      show(300, line, "right column text that runs on");
    }
  }
  // The references in these strings count on the order of the calls: catalog 1, page tree 2, page
  // 3, content stream 4.
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R "
              "/Resources << /Font << /F1 << /Type /Font /Subtype /Type1 /BaseFont /Helvetica >> >> >> >>");
  b.AddStream("", content + "ET");
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

}  // namespace

// Every number of the template at both ends of the int range, in every layout: the conversion
// runs through (the sanitizer build stops at any overflow) and the width switch ends in its range.
TEST(ConversionTemplate, NumbersAtTheIntExtremesConvert) {
  const std::string pdf = WriteTempFile("extremes.pdf", ColumnsAndSubColumnsPdf());
  for (const char* n : {"2147483647", "-2147483648"}) {
    const std::string v = n;
    const std::string xml = WriteTempFile(
        "extremes.xml", "<Template><ExcelParams><YHLine1>" + v + "</YHLine1><YHLine2>" + v +
                            "</YHLine2><KVLines>" + v + "</KVLines><aVLines>" + v + "</aVLines><aVLineTypes>" + v +
                            "</aVLineTypes></ExcelParams><Options><UseOCR>" + v + "</UseOCR><Margins>" + v +
                            "</Margins><DEFAULT_CONVERSION_FACTOR_DX>" + v +
                            "</DEFAULT_CONVERSION_FACTOR_DX><Column_Paragraph_Min_Width>" + v +
                            "</Column_Paragraph_Min_Width></Options></Template>");
    for (int32_t mode : {kLayoutNormal, kLayoutFrame, kLayoutSimple}) {
      SCOPED_TRACE(v + " in mode " + std::to_string(mode));
      // The template is read into the global Options, so each layout starts from the defaults and
      // not from the previous run's result.
      Options = ConversionOptions{};
      EXPECT_TRUE(Convert(pdf, WriteTempFile("extremes.rtf", ""), xml, mode));
      // The largest int must come down to 31680 and the smallest must come up to 0, by the same
      // clamping as in the table of keys.
      EXPECT_GE(Options.Column_Paragraph_Min_Width, 0);
      EXPECT_LE(Options.Column_Paragraph_Min_Width, 31680);
    }
  }
  Options = ConversionOptions{};
  ClearHostMessages();
}
