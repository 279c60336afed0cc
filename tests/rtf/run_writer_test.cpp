#include <gtest/gtest.h>

#include <string>

#include "content/font_list.h"
#include "content/system_font_table.h"
#include "content/text_item.h"
#include "rtf/flow_writer.h"
#include "rtf/link_detection.h"
#include "rtf/rtf_text.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_RTF_FlowWriter;
using folio::test::AddStyle;
using folio::test::MakeItem;

// A writer over its own run styles, its buffer open.
struct Writer {
  C_PDF_FontList fonts;
  C_RTF_FlowWriter writer;
  Writer() {
    writer.fontList = &fonts;
    writer.out.Open();
  }
  std::string Text() const { return std::string(writer.out.Text()); }
};

TEST(RunFormat, SizesAndPositions) {
  struct Case {
    double size;
    int32_t position;
    const char* expected;
  };
  const Case cases[] = {
      {10.0, 0, "\\ul0\\nosupersub\\cf1\\f2\\fs20 "},
      {10.5, 0, "\\ul0\\nosupersub\\cf1\\f2\\fs21 "},  // 21.49 truncated
      {6.0, 1, "\\ul0\\super\\cf1\\f2\\fs18 "},
      {6.0, -1, "\\ul0\\sub\\cf1\\f2\\fs18 "},
      {6.2, 1, "\\ul0\\super\\cf1\\f2\\fs18 "},       // 18.6 truncated, no 0.49 when raised
      {6.2, -1, "\\ul0\\sub\\cf1\\f2\\fs19 "},        // 18.6 + 0.49
      {1e300, 0, "\\ul0\\nosupersub\\cf1\\f2\\fs2147483647 "},  // saturates
  };
  for (const Case& c : cases) {
    Writer w;
    const uint32_t id = AddStyle(w.fonts, "Arial", c.size);
    w.writer.WriteRunFormat(id, c.position);
    EXPECT_EQ(w.Text(), c.expected) << c.size << " " << c.position;
  }
}

TEST(RunFormat, WrittenOnlyWhenTheStyleChanges) {
  Writer w;
  AddStyle(w.fonts, "Arial", 10);
  AddStyle(w.fonts, "Arial", 12);
  const uint32_t fifth = AddStyle(w.fonts, "Times New Roman", 10, 0x112233);
  ASSERT_EQ(fifth, 4u);
  w.writer.WriteRunFormat(fifth, 0);
  w.writer.WriteRunFormat(fifth, 1);  // same style: nothing, whatever the position
  EXPECT_EQ(w.Text(), "\\ul0\\nosupersub\\cf3\\f4\\fs20 ");
  w.writer.WriteRunFormat(77, 0);  // not a style of the document
  EXPECT_EQ(w.writer.currentStyleId, fifth);
}

// A style that shows East Asian text names its face for that text as well, in every run format,
// and leaves the font words that follow naming the face of other text.
TEST(RunFormat, EastAsianStylesNameTheirFaceForEastAsianText) {
  Writer w;
  const uint32_t latin = AddStyle(w.fonts, "Arial", 10);
  const uint32_t cjk = AddStyle(w.fonts, "Noto Sans CJK SC", 10);
  FindFontListEntry(w.fonts, cjk)->eastAsian = 1;
  w.writer.WriteRunFormat(cjk, 0);
  w.writer.WriteRunFormat(latin, 0);
  w.writer.WriteRunFormat(cjk, 1);
  EXPECT_EQ(w.Text(),
            "\\ul0\\nosupersub\\cf2\\f3\\fs20\\dbch\\af3\\loch \\ul0\\nosupersub\\cf1\\f2\\fs20 "
            "\\ul0\\super\\cf2\\f3\\fs30\\dbch\\af3\\loch ");
}

// Bold and italic are turned on by the run that has them and off by the first that drops them;
// where the format in force is not known (a forced format, a group), "off" is written only once
// the output has turned it on before.
TEST(RunFormat, BoldAndItalicFollowTheFace) {
  Writer w;
  const uint32_t bold = AddStyle(w.fonts, "Times New Roman Bold", 10), plain = AddStyle(w.fonts, "Times New Roman", 10),
                 italic = AddStyle(w.fonts, "Times New Roman Italic", 10),
                 both = AddStyle(w.fonts, "Times New Roman Bold Italic", 10);
  auto expectWritten = [&w](uint32_t style, const char* words) {
    w.writer.out.Release();
    w.writer.out.Open();
    w.writer.WriteRunFormat(style, 0);
    EXPECT_EQ(w.Text(), "\\ul0\\nosupersub\\cf" + std::to_string(style - 1) + "\\f" + std::to_string(style) +
                            "\\fs20" + words + " ")
        << style;
  };
  expectWritten(plain, "");  // nothing turned on yet: a plain run needs no word
  expectWritten(bold, "\\b");
  expectWritten(plain, "\\b0");
  expectWritten(italic, "\\i");
  expectWritten(both, "\\b");
  expectWritten(italic, "\\b0");
  expectWritten(bold, "\\b\\i0");
  w.writer.currentStyleId = 0;  // not known, as after a group
  expectWritten(bold, "\\b\\i0");
  w.writer.currentStyleId = 0;
  expectWritten(plain, "\\b0\\i0");
}

TEST(FlowTextItem, BoldRunThenPlainRun) {
  Writer w;
  const uint32_t bold = AddStyle(w.fonts, "Arial Bold", 10), plain = AddStyle(w.fonts, "Arial", 10);
  auto item = MakeItem(u"Ab", bold, 0, 100, {bold, plain});
  w.writer.WriteTextItem(*item, 0, true, false);
  EXPECT_EQ(w.Text(), "\\ul0\\nosupersub\\cf1\\f2\\fs20\\b A\\ul0\\nosupersub\\cf2\\f3\\fs20\\b0 b");
}

TEST(TextEscaping, UnitsBecomeBytesOrUnicodeWords) {
  // The body is 7-bit: every unit from 0x80 up is a Unicode word, Latin-1 letters with their own
  // byte to show in its place, the rest with "?".
  struct Case {
    std::u16string text;
    std::string expected;
  };
  const Case cases[] = {
      {u"a{b}\\c", "a\\{b\\}\\\\c"},
      {u"~\u007f", "~\x7f"},
      {u"\u0080", "\\u128\\'3f"},
      {u"\u009f", "\\u159\\'3f"},
      {u"\u00a0", "\\u160\\'a0"},
      {u"\u00e9", "\\u233\\'e9"},
      {u"\u00fe", "\\u254\\'fe"},
      {u"\u00ff", "\\u255\\'ff"},
      {u"\u0100", "\\u256\\'3f"},
      {u"\u201c", "\\u8220\\'3f"},
      {u"\u4e2d", "\\u20013\\'3f"},
      {u"\ufffd", "\\u-3\\'3f"},
      {std::u16string(1, u'\0'), "X"},
  };
  for (const Case& c : cases) {
    folio::rtf::C_RTF_OutputBuffer out;
    out.Open();
    for (char16_t u : c.text) folio::rtf::AppendEscapedUnit(out, u);
    EXPECT_EQ(std::string(out.Text()), c.expected);
  }
}

TEST(TextEscaping, FontNamesAndLinkTargets) {
  EXPECT_EQ(folio::rtf::EscapeFontName("Bad}{\\Name;x\x01\xe9"), "Bad\\}\\{\\\\Namex\\'e9");
  EXPECT_EQ(folio::rtf::EscapeLinkTarget("http://a.b/x y\"}{\\ \\fldrslt\x01\xc3\xa9"),
            "http://a.b/x%20y%22%7D%7B%5C%20%5Cfldrslt%01%C3%A9");
  EXPECT_EQ(folio::rtf::EscapeLinkTarget("https://x.org/a?b=1&c=%20#f"), "https://x.org/a?b=1&c=%20#f");
}

TEST(FlowTextItem, RunsHyphensAndGroups) {
  Writer w;
  const uint32_t a = AddStyle(w.fonts, "Arial", 10), b = AddStyle(w.fonts, "Arial", 12);
  auto item = MakeItem(u"ab-", a, 0, 100, {a, b, b});
  w.writer.WriteTextItem(*item, 0, false, false);
  EXPECT_EQ(w.Text(), "\\ul0\\nosupersub\\cf1\\f2\\fs20 a\\ul0\\nosupersub\\cf2\\f3\\fs24 b");
  w.writer.out.Release();
  w.writer.out.Open();
  w.writer.WriteTextItem(*item, 1, false, false);  // a group keeps the hyphen and restarts the formats
  EXPECT_EQ(w.Text(), "{\\ul0\\nosupersub\\cf1\\f2\\fs20 a\\ul0\\nosupersub\\cf2\\f3\\fs24 b-}");
  w.writer.out.Release();
  w.writer.out.Open();
  w.writer.WriteTextItem(*item, 0, true, true);  // forced: the same style is written again
  EXPECT_EQ(w.Text(), "\\ul0\\nosupersub\\cf1\\f2\\fs20 a\\ul0\\nosupersub\\cf2\\f3\\fs24 b-");
}

TEST(FlowTextItem, RaisedAndLoweredRuns) {
  Writer w;
  const uint32_t body = AddStyle(w.fonts, "Arial", 10), small = AddStyle(w.fonts, "Arial", 6);
  auto item = MakeItem(u"x2y3", body, 0, 100, {body, small, body, small});
  item->scriptRunCount = 2;
  item->ScriptRunsForWrite()[0] = {1, 1, 1};
  item->ScriptRunsForWrite()[1] = {3, 3, -1};
  w.writer.WriteTextItem(*item, 0, true, false);
  // The lowered run ends with the item, and what follows writes its format again.
  EXPECT_EQ(w.Text(),
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 x\\ul0\\super\\cf2\\f3\\fs18 2"
            "\\ul0\\nosupersub\\cf1\\f2\\fs20 y\\ul0\\sub\\cf2\\f3\\fs18 3\\nosupersub ");
  EXPECT_EQ(w.writer.currentStyleId, 0u);
}

const char* kFormat = "\\ul0\\nosupersub\\cf1\\f2\\fs20 ";

TEST(FlowTextItem, AnnotationLinkFieldAndTheFormatAfterIt) {
  Writer w;
  const uint32_t s = AddStyle(w.fonts, "Arial", 10);
  auto item = MakeItem(u"go here now", s);
  item->linkRunCount = 2;
  item->linkRuns[0] = {3, 7, "https://example.org/a b"};  // units 3 to 6: "here"
  item->linkRuns[1] = {8, 11, "x"};                        // units 8 to 10: "now", to the item's end
  auto next = MakeItem(u"z", s, 80);
  w.writer.WriteTextItem(*item, 0, true, false);
  w.writer.WriteTextItem(*next, 0, true, false);
  const std::string field = "{\\field{\\*\\fldinst {HYPERLINK ";
  EXPECT_EQ(w.Text(), std::string(kFormat) + "go " + field + "\"https://example.org/a%20b\" }}{\\fldrslt {" + kFormat +
                          "here}}}" + kFormat + " " + field + "\"x\" }}{\\fldrslt {" + kFormat + "now}}}" + kFormat + "z");
}

TEST(FlowTextItem, OverlappingRecordsNeverNestFields) {
  Writer w;
  const uint32_t s = AddStyle(w.fonts, "Arial", 10);
  auto item = MakeItem(u"abcdef", s);
  item->linkRunCount = 2;
  item->linkRuns[0] = {0, 5, "http://one/"};
  item->linkRuns[1] = {2, 9, "http://two/"};  // starts inside the first, ends past the item
  w.writer.WriteTextItem(*item, 0, true, false);
  const std::string text = w.Text();
  int depth = 0, fields = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\') ++i;
    else if (text[i] == '{') ++depth;
    else if (text[i] == '}') --depth;
    EXPECT_GE(depth, 0);
  }
  EXPECT_EQ(depth, 0);
  for (size_t at = text.find("HYPERLINK"); at != std::string::npos; at = text.find("HYPERLINK", at + 1)) ++fields;
  EXPECT_EQ(fields, 2);
}

// The link records that detection adds: (first unit, unit after the last, target).
struct Link {
  int32_t first, end;
  std::string target;
  bool operator==(const Link&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Link& l) { return os << l.first << "," << l.end << "," << l.target; }

std::vector<Link> Links(const C_PDF_TextItem& item) {
  std::vector<Link> links;
  for (int32_t r = 0; r < item.linkRunCount; ++r)
    links.push_back({item.linkRuns[r].first, item.linkRuns[r].end, item.linkRuns[r].uri});
  return links;
}

TEST(LinkDetection, Addresses) {
  struct Case {
    std::u16string text;
    std::vector<Link> expected;
  };
  const Case cases[] = {
      {u"no address here", {}},
      {u"see http://a.org/x, then", {{4, 18, "http://a.org/x/"}}},
      {u"see www.a.org now", {{4, 13, "http://www.a.org/"}}},
      {u"(http://a.org/p.html)", {{1, 20, "http://a.org/p.html"}}},
      {u"at HTTPS://A.org/Index.htm", {{3, 26, "https://a.org/index.htm"}}},
      {u"<http://a.org/x y> z", {{1, 17, "http://a.org/x y/"}}},
      // A scheme takes precedence over an earlier www.; a second address needs a www. after the first.
      {u"www.b.org http://a.org", {{10, 22, "http://a.org/"}}},
      {u"http://a.org www.b.org x", {{0, 12, "http://a.org/"}, {13, 22, "http://www.b.org/"}}},
      {u"http://a.org http://b.org", {{0, 12, "http://a.org/"}}},
      {u"www.a.org www.b.org www.c.org", {{0, 9, "http://www.a.org/"}, {10, 19, "http://www.b.org/"}}},
      {u"www.\u4e2d.org/", {{0, 10, "http://www.\xe4\xb8\xad.org/"}}},
  };
  for (const Case& c : cases) {
    auto item = MakeItem(c.text, 2);
    folio::rtf::DetectLinks(*item);
    EXPECT_EQ(Links(*item), c.expected) << std::string(c.text.begin(), c.text.end());
    folio::rtf::DetectLinks(*item);  // once more: nothing new
    EXPECT_EQ(Links(*item), c.expected);
  }
}

TEST(LinkDetection, ContinuationOnTheNextLine) {
  struct Case {
    std::u16string next;
    uint32_t nextStyle;
    int32_t nextLine;
    std::string target;
  };
  const Case cases[] = {
      {u"page.html and more", 2, 2, "http://a.org/page.html"},
      {u"page.html) more", 2, 2, "http://a.org/page.html"},
      {u"Page.HTM, more", 2, 2, "http://a.org/page.htm"},
      {u"page.php more", 2, 2, "http://a.org/"},
      {u"page.html more", 3, 2, "http://a.org/"},  // another style
      {u"page.html more", 2, 1, "http://a.org/"},  // not a later line
      {u"m) x", 2, 2, "http://a.org/"},            // too short a part to read before
      {u"ab", 2, 2, "http://a.org/"},
  };
  for (const Case& c : cases) {
    auto item = MakeItem(u"see http://a.org/", 2);
    auto next = MakeItem(c.next, c.nextStyle, 0, 120);
    item->LineNumber = 1;
    next->LineNumber = c.nextLine;
    item->next = next.get();
    folio::rtf::DetectLinks(*item);
    ASSERT_EQ(item->linkRunCount, 1);
    EXPECT_EQ(item->linkRuns[0].uri, c.target) << std::string(c.next.begin(), c.next.end());
    EXPECT_EQ(item->linkRuns[0].end, 17);  // the next line's text is never inside the field
  }
}

TEST(LinkDetection, BracketedAddressTakesTheNextLineUpToItsBracket) {
  auto item = MakeItem(u"<http://a.org/", 2);
  auto next = MakeItem(u"Dir/x> more", 2, 0, 120);
  item->LineNumber = 1;
  next->LineNumber = 2;
  item->next = next.get();
  folio::rtf::DetectLinks(*item);
  ASSERT_EQ(item->linkRunCount, 1);
  EXPECT_EQ(item->linkRuns[0].uri, "http://a.org/Dir/x/");
}

TEST(ListItemStart, Rules) {
  C_PDF_FontList fonts;
  const uint32_t arial = AddStyle(fonts, "Arial", 10), wingdings = AddStyle(fonts, "Wingdings", 10),
                 zapf = AddStyle(fonts, kZapfDingbatsLabel, 10);
  struct Case {
    std::u16string text;
    uint32_t style;
    bool expected;
  };
  const Case cases[] = {
      {u"1. Word", arial, true},  {u"12. Word", arial, true}, {u"a) x", arial, true},
      {u"(a) x", arial, true},    {u"(12) x", arial, true},   {u"(iv) x", arial, false},
      {u"ab. x", arial, false},   {u"a.", arial, true},       {u"! item", arial, true},
      {u"! ite", arial, false},   {u"nxx", wingdings, true},  {u"nxx", arial, false},
      {u"o x", zapf, true},       {u"\u2794x", arial, false}, {u"\u2794x", wingdings, true},
      {u"", arial, false},        {u"\u2022 x", arial, true}, {u"\u2022", arial, true},
      {u"\u25E6 x", arial, true}, {u"\u25CF\u00A0x", arial, true}, {u"\u25A0 x", arial, true},
      {u"\u2023 x", arial, true}, {u"\u2043 x", arial, true},   {u"\u25A1 x", arial, true},
      {u"\u2022x", arial, false}, {u"x \u2022 y", arial, false}, {u"\u00B7 x", arial, false},
      // A reference list's bracketed numbers.
      {u"[7] V. Bala", arial, true}, {u"[16]", arial, true}, {u"[123] x", arial, true},
      {u"[1234] x", arial, false},   {u"[a] x", arial, false}, {u"[7 x", arial, false},
      // East Asian labels: full-width letters and digits as the half-width ones, and alone or before a
      // blank as well; enclosed numbers; ideographic numbers before a comma or stop, or bracketed.
      {u"ａ ねじ止め端子", arial, true},  {u"ａ", arial, true},           {u"Ｂ\u3000端子", arial, true},
      {u"１．項目", arial, true},        {u"１２．項目", arial, true},    {u"１、項目", arial, true},
      {u"ａ）項目", arial, true},        {u"（ａ）項目", arial, true},    {u"（１２）項目", arial, true},
      {u"(１) 項目", arial, true},       {u"ａ．", arial, true},          {u"①ねじ", arial, true},
      {u"⑳ x", arial, true},            {u"⑴項目", arial, true},        {u"⒈項目", arial, true},
      {u"❶項目", arial, true},           {u"㈠项目", arial, true},        {u"㉑項目", arial, true},
      {u"一、总则", arial, true},        {u"十二、附则", arial, true},     {u"三．項目", arial, true},
      {u"（一）总则", arial, true},      {u"(二十)x", arial, true},       {u"一.x", arial, true},
      {u"Ａ社は", arial, false},         {u"１月", arial, false},         {u"一般", arial, false},
      {u"十分", arial, false},           {u"一二三四五、x", arial, false}, {u"（一", arial, false},
      {u"（", arial, false},             {u"一", arial, false},           {u"ねじ止め", arial, false},
      {u"（ア）項目", arial, true},      {u"a ねじ", arial, false},
  };
  for (const Case& c : cases) {
    auto item = MakeItem(c.text, c.style);
    EXPECT_EQ(folio::rtf::IsListItemStart(*item, &fonts), c.expected) << std::string(c.text.begin(), c.text.end());
  }
}

}  // namespace

namespace {

TEST(OverlapTest, MoreThanTwoHundredOverlappingNeighboursFail) {
  for (const int pairs : {200, 201}) {
    std::vector<std::unique_ptr<C_PDF_TextItem>> items;
    std::vector<C_PDF_TextItem*> chain;
    // Each item sits half a unit right of the one before: every neighbour's centre is inside it.
    for (int i = 0; i <= pairs; ++i) {
      items.push_back(MakeItem(u"ab", 2, float(i) * 3.0f));
      chain.push_back(items.back().get());
    }
    EXPECT_EQ(folio::rtf::FailsOverlapTest(chain), pairs > 200) << pairs;
    // Apart, the same number of items never fail.
    for (size_t i = 0; i < chain.size(); ++i) chain[i]->left = float(i) * 20.0f, chain[i]->right = chain[i]->left + 12.0f;
    EXPECT_FALSE(folio::rtf::FailsOverlapTest(chain));
  }
}

}  // namespace
