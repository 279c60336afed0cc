// Where a paragraph's line runs on into the next, the writers join the two lines as the reader's
// word processor refills them: with a blank between Latin or Korean words, with none between
// Chinese or Japanese characters, whose words stand edge to edge; where they keep a line end, it is
// a line break with no blank before it. Checked on what pandoc reads back from each layout's RTF.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixtures/cid_text_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::ReadFile;
using folio::test::RunTool;

// Justified paragraphs of three lines: an indented first line and a second line of 39 characters
// each, ending at the right margin, which every layout joins to the next, and a shorter last line. The CJK, Japanese and Korean lines
// are set in a CID font at 12 points, the Latin ones in Courier at 20.
struct Paragraph {
  const char* name;
  std::vector<std::u16string> lines;
  bool blank;  // whether a blank stands between two lines once they are joined
};
const std::vector<Paragraph> kParagraphs = {
    {"Chinese",
     {u"在山脚下的小村庄里住了很多年，村里的人们每天早上都去田里工作，例如二〇二六年十",
      u"二月，我们对一批技术文件进行了转换测试，发现每一行的末尾都被加上了一个多余的空", u"格，如果转换不好就会出错。"},
     false},
    {"Japanese",
     {u"昔々、ある山のふもとに小さな村がありました。村の人々は毎朝畑へ出かけて働き、夕",
      u"方には家に帰ってご飯を食べました。絶縁電線については、耐熱性に優れた材料を用い",
      u"ることで、長期間にわたって安定した性能を発揮することができる。"},
     false},
    {"Korean",
     {u"옛날 옛적에 산기슭에 작은 마을이 있었습니다. 마을 사람들은 매일 아침",
      u"밭에 나가 일하고 저녁에는 집에 돌아와 밥을 먹었습니다. 아이들은 모두", u"강가에서 놀았습니다."},
     true},
    {"Latin", {u"The quick brown dog jumps over the lazy", u"river stone and runs across the garden,", u"along the market street."}, true},
};

// A page of the paragraphs, set in a two-byte CID font whose glyphs are all one em wide (a stand-in
// for a CJK face; it is not embedded) and whose ToUnicode map gives each code its character.
std::string JoinsPdf() {
  folio::test::CidCodes codes;
  std::string content;
  double baseline = 720.0;
  for (const Paragraph& p : kParagraphs) {
    const bool latin = p.name == std::string("Latin");
    for (const std::u16string& line : p.lines) {
      std::string shownLine;
      if (latin) {
        shownLine = "(" + std::string(line.begin(), line.end()) + ")";
      } else {
        shownLine = codes.Shown(line);
      }
      // The first line is indented and set narrower to end where the others do, as a justified
      // paragraph's.
      const bool first = &line == &p.lines.front();
      content += std::string("BT ") + (latin ? "/F2 20 Tf" : "/F1 12 Tf") + (first ? " 94.871795 Tz 96 " : " 100 Tz 72 ") +
                 std::to_string(baseline) + " Td " + shownLine + " Tj ET\n";
      baseline -= latin ? 24.0 : 16.0;
    }
    baseline -= 48.0;
  }

  const std::string bytes =
      folio::test::SimSunPagePdf(content, codes, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  return folio::test::WriteTempFile("line-joins.pdf", bytes);
}

using folio::test::Layout;

// pandoc's plain-text reading of the page's RTF in `layout`, one paragraph a line.
std::string PandocText(const std::string& pdf, Layout layout, const std::string& name) {
  const std::string rtf = folio::test::WriteTempFile("line-joins-" + name + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, layout));
  const std::string text = rtf + ".txt";
  RunTool("timeout 60 pandoc -f rtf -t plain --wrap=none -o '" + text + "' '" + rtf + "'");
  return ReadFile(text);
}

using folio::test::Utf8;

TEST(LineJoins, ChineseAndJapaneseLinesJoinWithoutABlankLatinAndKoreanWithOne) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::string pdf = JoinsPdf();
  const std::pair<Layout, const char*> layouts[] = {
      {Layout::kNormal, "normal"}, {Layout::kFrame, "frame"}, {Layout::kSimple, "simple"}};
  for (const auto& [layout, layoutName] : layouts) {
    const std::string text = PandocText(pdf, layout, layoutName);
    for (const Paragraph& p : kParagraphs) {
      SCOPED_TRACE(std::string(layoutName) + " " + p.name);
      // The paragraph comes back as one: no blank added at a join, and none lost. Frame keeps the
      // source's line ends as line breaks, which take the place of the join; so does Normal, but
      // in paragraphs of em-wide characters, which it sets as wide as the source.
      const bool kept = layout == Layout::kFrame || (layout == Layout::kNormal && p.name == std::string("Latin"));
      const std::string join = kept ? "\n" : p.blank ? " " : "";
      std::string joined;
      for (const std::u16string& line : p.lines) joined += (joined.empty() ? "" : join) + Utf8(line);
      EXPECT_NE(text.find(joined), std::string::npos) << text;
    }
  }
}

// A two-column page of Chinese lines, Normal writes as a column section, each line ending where its
// source line does (the longer one too, which reaches the column's right edge), with no blank
// before the line break after a Chinese character.
TEST(LineJoins, ChineseColumnLinesKeepTheirEndsWithoutABlank) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::u16string sentence = u"检测器的实测结果表明该方法在不同条件下均能保持较高的精度和稳定性";
  folio::test::CidCodes codes;
  std::string content;
  std::vector<std::u16string> columns[2];
  for (int column = 0; column < 2; ++column) {
    for (int line = 0; line < 24; ++line) {
      const bool longer = column == 0 && line == 10;
      const std::u16string text = sentence.substr(size_t((line + column * 5) % 20), longer ? 15 : 12);
      columns[column].push_back(text);
      content += std::string("BT /F1 12 Tf ") + std::to_string(72 + column * 252) + " " +
                 std::to_string(690 - line * 16) + " Td " + codes.Shown(text) + " Tj ET\n";
    }
  }
  // The page names no Latin font; /F2 is there unused.
  const std::string bytes =
      folio::test::SimSunPagePdf(content, codes, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const std::string pdf = folio::test::WriteTempFile("chinese-columns.pdf", bytes);
  const std::string text = PandocText(pdf, Layout::kNormal, "columns");
  for (const std::u16string& line : columns[0]) EXPECT_NE(text.find(Utf8(line) + "\n"), std::string::npos) << text;
  // The longer line ends where its source does: the next line's characters are not run on into it.
  EXPECT_NE(text.find(Utf8(columns[0][10]) + "\n" + Utf8(columns[0][11])), std::string::npos) << text;
}

// A contract's first page: a Chinese title letter-spaced with 8 points of character spacing at 18
// points, a Japanese heading whose characters are placed one by one 10 points apart, a line that
// puts a Latin number an em after Chinese text, and a paragraph of body text. No layout puts a blank
// between the title's characters; the Latin number keeps its blank.
TEST(LineJoins, LetterSpacedChineseTitlesGainNoBlanks) {
  if (!folio::test::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  const std::u16string title = u"房屋租赁合同";
  const std::u16string heading = u"賃貸借契約書";
  const std::u16string label = u"合同编号：";
  const std::vector<std::u16string> body = {
      u"出租方与承租方经友好协商，就房屋租赁事宜达成如下协议，双方共同遵守，不得违反。本合",
      u"同自双方签字之日起生效，一式两份，双方各执一份，具有同等法律效力，未尽事宜另行协商。",
      u"租赁期满后如需续租，应提前一个月通知对方。"};
  folio::test::CidCodes codes;
  std::string content = "BT /F1 18 Tf 8 Tc 210 720 Td " + codes.Shown(title) + " Tj 0 Tc ET\n";
  for (size_t i = 0; i < heading.size(); ++i)
    content += "BT /F1 14 Tf " + std::to_string(200 + 24 * i) + " 680 Td " + codes.Shown(heading.substr(i, 1)) +
               " Tj ET\n";
  content += "BT /F1 12 Tf 72 640 Td " + codes.Shown(label) + " Tj ET BT /F2 12 Tf 144 640 Td (HT-2026-017) Tj ET\n";
  for (size_t i = 0; i < body.size(); ++i)
    content += "BT /F1 12 Tf 72 " + std::to_string(600 - 16 * int(i)) + " Td " + codes.Shown(body[i]) + " Tj ET\n";
  const std::string bytes =
      folio::test::SimSunPagePdf(content, codes, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  const std::string pdf = folio::test::WriteTempFile("letter-spaced-title.pdf", bytes);
  const std::pair<Layout, const char*> layouts[] = {
      {Layout::kNormal, "normal"}, {Layout::kFrame, "frame"}, {Layout::kSimple, "simple"}};
  for (const auto& [layout, layoutName] : layouts) {
    SCOPED_TRACE(layoutName);
    const std::string text = PandocText(pdf, layout, std::string("title-") + layoutName);
    EXPECT_NE(text.find(Utf8(title)), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(heading)), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(label) + " HT-2026-017"), std::string::npos) << text;
    EXPECT_NE(text.find(Utf8(body[2])), std::string::npos) << text;
  }
}

}  // namespace
