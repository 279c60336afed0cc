// Right-to-left text: items hold it as the page shows it, left to right; the writers put it into
// the document in reading order.
#include <gtest/gtest.h>

#include <string>

#include "content/font_list.h"
#include "content/text_item.h"
#include "fixtures/pdf_builder.h"
#include "rtf/flow_writer.h"
#include "rtf/rtf_text.h"
#include "rtf_conversion.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_RTF_ReadingOrder;
using folio::rtf::MakeReadingOrder;

std::string Hex(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) out += (c < 0x80 ? std::string(1, char(c)) : "<" + std::to_string(int(c)) + ">");
  return out;
}

TEST(ReadingOrder, RightToLeftSpansReadFromTheirRightEnd) {
  struct Case {
    std::u16string page;     // as the page shows it, left to right
    std::u16string reading;  // empty: nothing to reorder
  };
  const Case cases[] = {
      {u"plain text 12", u""},
      {u"\u05D2\u05D1\u05D0", u"\u05D0\u05D1\u05D2"},
      // Blanks between right-to-left words turn with them; the Latin words around stay.
      {u"ab \u05D4\u05D3 \u05D1\u05D0 cd", u"ab \u05D0\u05D1 \u05D3\u05D4 cd"},
      // A number inside keeps its digits, point and all, in their own order.
      {u"\u05D1\u05D0 12.5 \u05D2", u"\u05D2 12.5 \u05D0\u05D1"},
      {u"\u0628\u0627 \u0661\u0662 \u062C", u"\u062C \u0661\u0662 \u0627\u0628"},
      // Digits after the last right-to-left letter are not in the span.
      {u"\u05D1\u05D0 2024", u"\u05D0\u05D1 2024"},
      // A mark stays behind its letter.
      {u"\u05D1\u05B8\u05D0", u"\u05D0\u05D1\u05B8"},
      {u"\u0628\u0627\u064E", u"\u0627\u064E\u0628"},
      // Brackets inside the span are mirrored.
      {u"\u05D3(\u05D2)\u05D1", u"\u05D1(\u05D2)\u05D3"},
      // Arabic presentation forms, as fonts without a Unicode map give them.
      {u"\uFE94\uFEF4\uFE91\uFEAE\uFECC\uFEDF\u0627", u"\u0627\uFEDF\uFECC\uFEAE\uFE91\uFEF4\uFE94"},
      // A surrogate pair ends the span and stays whole.
      {u"\u05D1\u05D0\U0001F600\u05D3\u05D2", u"\u05D0\u05D1\U0001F600\u05D2\u05D3"},
  };
  for (const Case& c : cases) {
    C_RTF_ReadingOrder order;
    const bool reordered = MakeReadingOrder(c.page.data(), int32_t(c.page.size()), order);
    EXPECT_EQ(reordered, !c.reading.empty()) << Hex(c.page);
    if (!reordered) {
      EXPECT_TRUE(order.source.empty());
      continue;
    }
    EXPECT_EQ(Hex(order.text), Hex(c.reading)) << Hex(c.page);
    ASSERT_EQ(order.source.size(), c.page.size());
    // Every written unit names the page's unit it came from: the same, or the bracket it mirrors.
    for (size_t i = 0; i < c.page.size(); ++i) {
      const char16_t from = c.page[size_t(order.source[i])];
      EXPECT_TRUE(from == order.text[i] || (from == u'(' && order.text[i] == u')') ||
                  (from == u')' && order.text[i] == u'('))
          << Hex(c.page) << " " << i;
    }
  }
}

TEST(ReadingOrder, EachWrittenUnitKeepsItsOwnStyle) {
  C_PDF_FontList fonts;
  folio::rtf::C_RTF_FlowWriter writer;
  writer.fontList = &fonts;
  writer.out.Open();
  const uint32_t a = folio::test::AddStyle(fonts, "Arial", 10), b = folio::test::AddStyle(fonts, "Arial", 12);
  auto item = folio::test::MakeItem(u"x\u05D1\u05D0", a, 0, 100, {a, a, b});
  writer.WriteTextItem(*item, 0, true, false);
  EXPECT_EQ(std::string(writer.out.Text()),
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 x\\ul0\\nosupersub\\cf2\\f3\\fs24 \\u1488?"
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 \\u1489?");
}

// One page: Helvetica whose codes A to F show the Hebrew letters alef to vav (a Unicode map says so),
// a Hebrew line drawn left to right as the page shows it, and a Latin line.
std::string HebrewPdf() {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R >> >> "
              "/Contents 4 0 R >>",
              3);
  b.AddStream("", "BT /F1 14 Tf 72 720 Td (FED 12 CBA) Tj 0 -30 Td (plain words) Tj ET", 4);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode 6 0 R >>", 5);
  b.AddStream("",
              "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CMapName /Hebrew def "
              "1 begincodespacerange <00> <FF> endcodespacerange "
              "1 beginbfrange <41> <46> <05D0> endbfrange "
              "2 beginbfrange <20> <40> <0020> <47> <7E> <0047> endbfrange "
              "endcmap CMapName currentdict /CMap defineresource pop end end",
              6);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

TEST(ReadingOrder, HebrewFromAPageGoesIntoEveryLayoutInReadingOrder) {
  const std::string pdf = folio::test::WriteTempFile("reading-order-hebrew.pdf", HebrewPdf());
  // Alef bet gimel, 12, dalet he vav: what a reader of the line reads first comes first.
  const std::string hebrew = "\\u1488?\\u1489?\\u1490? 12 \\u1491?\\u1492?\\u1493?";
  {
    folio::test::FlowConversion c;
    ASSERT_TRUE(c.Run(pdf, ""));
    const std::string text(c.writer.out.Text());
    EXPECT_NE(text.find(hebrew), std::string::npos) << text;
    EXPECT_NE(text.find("plain words"), std::string::npos) << text;
  }
  for (const bool simple : {false, true}) {
    folio::test::FrameConversion c;
    ASSERT_TRUE(c.Run(pdf, "", simple));
    const std::string text(c.writer.out.Text());
    EXPECT_NE(text.find(hebrew), std::string::npos) << simple << text;
    EXPECT_NE(text.find("plain words"), std::string::npos) << simple << text;
  }
}

}  // namespace
