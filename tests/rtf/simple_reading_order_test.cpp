// The Simple layout writes a page as plain paragraphs, one after the other: its text must read in
// the source's order. Pages in columns, a body beside a sidebar and a bulleted list, made here and
// read back by pandoc (one paragraph a line) and LibreOffice.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/cid_text_pdf.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::CidTextLine;
using folio::test::HaveTool;
using folio::test::Layout;
using folio::test::ReadFile;
using folio::test::RunTool;

// A line of Helvetica text at (x, y) in PDF space.
struct Shown {
  double x, y, size;
  std::string text;
};

std::string PagePdf(const std::string& name, const std::vector<Shown>& lines) {
  std::string content;
  for (const Shown& s : lines) content += folio::test::ShowText(s.x, s.y, s.size, s.text);
  return folio::test::WriteTempFile(name + ".pdf", folio::test::OneFontPagePdf(content));
}

// A word of its own for each place: the column's letter, the line's two letters, the word's letter.
std::string Word(int column, int line, int word) {
  return std::string{char('a' + column), char('a' + line / 26), char('a' + line % 26), char('a' + word)};
}

// A column of `lines` lines of running text from (x, top) down, `pitch` apart; the lines hold
// from 3 to 6 words, as ragged running text does. `words` collects them in reading order.
std::vector<Shown> Column(int column, double x, double top, double pitch, int lines, double size,
                          std::vector<std::string>& words) {
  std::vector<Shown> out;
  for (int l = 0; l < lines; ++l) {
    std::string text;
    const int n = l % 7 == 6 ? 3 : 5 + (l * 5 + column) % 2;
    for (int w = 0; w < n; ++w) {
      words.push_back(Word(column, l, w));
      text += (w ? " " : "") + words.back();
    }
    out.push_back({x, top - pitch * l, size, text});
  }
  return out;
}

// pandoc's plain text of the Simple RTF of `pdf`, one paragraph a line.
std::string SimpleText(const std::string& pdf, const std::string& name) {
  const std::string rtf = folio::test::WriteTempFile("simple-order-" + name + ".rtf", "");
  EXPECT_TRUE(folio::test::ConvertTo(pdf, rtf, Layout::kSimple));
  const std::string text = rtf + ".txt";
  RunTool("rm -f '" + text + "'; timeout 60 pandoc -f rtf -t plain --wrap=none -o '" + text + "' '" + rtf + "'");
  return ReadFile(text);
}

std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  std::string word;
  for (const char c : text + " ") {
    if (std::isalnum(static_cast<unsigned char>(c))) {
      word += c;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  return out;
}

// The tokens of `text` that are words of `wanted`, in the order the text has them.
std::vector<std::string> Kept(const std::string& text, const std::vector<std::string>& wanted) {
  std::vector<std::string> out;
  for (const std::string& t : Tokens(text))
    if (std::find(wanted.begin(), wanted.end(), t) != wanted.end()) out.push_back(t);
  return out;
}

std::string Joined(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) out += (out.empty() ? "" : " ") + w;
  return out;
}

// Pages of columns: each column's words come whole and in order, the columns from left to right
// (a sidebar, right of its body, after it).
TEST(SimpleReadingOrder, ColumnsAreWrittenWholeOneAfterTheOther) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> columns;
    std::vector<Shown> lines;
  };
  std::vector<Case> cases;
  {
    // Three even columns of running text at one pitch: every line has a neighbour on its baseline.
    Case c{"three-columns", std::vector<std::vector<std::string>>(3), {}};
    for (int k = 0; k < 3; ++k)
      for (const Shown& s : Column(k, 50.0 + 180.0 * k, 720.0, 12.0, 40, 9.0, c.columns[size_t(k)]))
        c.lines.push_back(s);
    cases.push_back(c);
  }
  {
    // Two columns of a résumé: short entries beside running text, on shared baselines.
    Case c{"two-column-resume", std::vector<std::vector<std::string>>(2), {}};
    std::vector<Shown> left, right;
    for (int l = 0; l < 24; ++l) {
      std::string entry;
      for (int w = 0; w < 3 + l % 2; ++w) {
        c.columns[0].push_back(Word(0, l, w));
        entry += (w ? " " : "") + c.columns[0].back();
      }
      c.lines.push_back({60.0, 720.0 - 14.0 * l, 10.0, entry});
    }
    for (const Shown& s : Column(1, 200.0, 720.0, 14.0, 36, 10.0, c.columns[1])) c.lines.push_back(s);
    cases.push_back(c);
  }
  {
    // A body of running text with a sidebar right of it: label and value lines at a pitch of
    // their own and in a smaller size.
    Case c{"sidebar", std::vector<std::vector<std::string>>(2), {}};
    for (const Shown& s : Column(0, 60.0, 720.0, 13.0, 44, 10.0, c.columns[0])) {
      Shown wide = s;
      wide.text += " " + s.text;  // a wide body: ten to twelve words a line
      c.lines.push_back(wide);
    }
    // The body's words as the lines hold them: each line's words twice over.
    c.columns[0].clear();
    for (const Shown& s : c.lines)
      for (const std::string& w : Tokens(s.text)) c.columns[0].push_back(w);
    for (int l = 0; l < 18; ++l) {
      const std::string label = Word(1, l, 0), value = Word(1, l, 1) + " " + Word(1, l, 2);
      c.columns[1].insert(c.columns[1].end(), {label, Word(1, l, 1), Word(1, l, 2)});
      c.lines.push_back({430.0, 700.0 - 11.0 * l, 8.0, label});
      c.lines.push_back({480.0, 700.0 - 11.0 * l, 8.0, value});
    }
    cases.push_back(c);
  }
  {
    // A browser-printed page: a body of running text beside a sidebar of short list lines at a
    // pitch of their own, so that some lines of the two stand on shared baselines and the layout
    // takes them for the rows of a table across the page. The sidebar's lines start where its
    // heading above them starts, the body's where the body's heading does.
    Case c{"web-sidebar", std::vector<std::vector<std::string>>(2), {}};
    c.columns[0] = {"head", "line"};
    c.lines.push_back({60.0, 730.0, 16.0, "head line"});
    for (const Shown& s : Column(0, 60.0, 700.0, 20.0, 14, 10.0, c.columns[0])) {
      Shown wide = s;
      wide.text += " " + s.text;
      c.lines.push_back(wide);
    }
    c.columns[0] = {"head", "line"};
    for (size_t k = 1; k < c.lines.size(); ++k)
      for (const std::string& w : Tokens(c.lines[k].text)) c.columns[0].push_back(w);
    c.columns[1] = {"side"};
    c.lines.push_back({430.0, 716.0, 10.0, "side"});
    for (int l = 0; l < 16; ++l) {
      std::string entry;
      for (int w = 0; w < 2 + l % 2; ++w) {
        c.columns[1].push_back(Word(1, l, w));
        entry += (w ? " " : "") + c.columns[1].back();
      }
      c.lines.push_back({430.0, 701.0 - 15.0 * l, 9.0, entry});
    }
    cases.push_back(c);
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = SimpleText(PagePdf(std::string("simple-order-") + c.name, c.lines), c.name);
    std::vector<std::string> all, expected;
    for (const auto& column : c.columns) {
      all.insert(all.end(), column.begin(), column.end());
      expected.insert(expected.end(), column.begin(), column.end());
    }
    // Words are compared as the token list: a fault shows as the first place where the two part.
    EXPECT_EQ(Joined(Kept(text, all)), Joined(expected)) << text;
  }
}

// A figure that ends a right column standing higher than the left one's foot closes the text once
// the columns are read one after the other: it is kept. A page number at the page's foot is not.
TEST(SimpleReadingOrder, AFigureClosingTheColumnsIsKeptAPageNumberAtTheFootIsNot) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  for (const bool pageNumber : {false, true}) {
    SCOPED_TRACE(pageNumber ? "with a page number" : "without a page number");
    std::vector<std::string> left, right;
    std::vector<Shown> lines = Column(0, 60.0, 720.0, 12.0, 20, 10.0, left);
    for (const Shown& s : Column(1, 320.0, 720.0, 12.0, 6, 10.0, right)) lines.push_back(s);
    lines.push_back({320.0, 640.0, 10.0, "4711"});
    if (pageNumber) lines.push_back({300.0, 40.0, 10.0, "7"});
    const std::string name = pageNumber ? "figure-and-page-number" : "closing-figure";
    const std::vector<std::string> tokens = Tokens(SimpleText(PagePdf("simple-order-" + name, lines), name));
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "4711"), 1);
    EXPECT_EQ(std::count(tokens.begin(), tokens.end(), "7"), 0);
    EXPECT_EQ(Joined(Kept(Joined(tokens), left)), Joined(left));
  }
}

// Bulleted lists of four items: a paragraph an item, its bullet and then its words, all its lines.
// Lists side by side (a manual in two languages) come one after the other.
TEST(SimpleReadingOrder, ListItemIsOneParagraphWithItsBullet) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  // Lists of two-line items, one list or two side by side, and a list of one-line items.
  const std::pair<int, bool> cases[] = {{1, true}, {2, true}, {1, false}};
  for (const auto& [lists, wrapped] : cases) {
    SCOPED_TRACE(std::to_string(lists) + (wrapped ? " wrapped" : " single lines"));
    std::vector<Shown> lines;
    lines.push_back({72.0, 730.0, 11.0, "Before the lists comes a line of running text across the page."});
    std::vector<std::string> items(size_t(4 * lists));
    double y = 700.0;
    for (int i = 0; i < 4; ++i) {
      for (int k = 0; k < lists; ++k) {
        const double x = 72.0 + 248.0 * k;
        std::string first, second;
        for (int w = 0; w < 7; ++w) first += (w ? " " : "") + Word(k, i * 2, w);
        for (int w = 0; w < (wrapped ? 4 : 0); ++w) second += (w ? " " : "") + Word(k, i * 2 + 1, w);
        // One list in 11 points, two side by side in 10.
        const double size = lists == 1 ? 11.0 : 10.0;
        lines.push_back({x, y, size, "\x95"});
        lines.push_back({x + 1.2 * size, y, size, first});
        if (wrapped) lines.push_back({x + 1.2 * size, y - 1.2 * size, size, second});
        items[size_t(4 * k + i)] = wrapped ? first + " " + second : first;
      }
      y -= !wrapped ? 13.0 : lists == 1 ? 32.0 : 30.0;
    }
    const std::string name = "list" + std::to_string(lists) + (wrapped ? "" : "-single");
    const std::string text = SimpleText(PagePdf("simple-order-" + name, lines), name);
    // The paragraphs that hold a bullet.
    std::vector<std::string> bulleted;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
      if (line.find("\xE2\x80\xA2") != std::string::npos) bulleted.push_back(line);
    ASSERT_EQ(bulleted.size(), items.size()) << text;
    for (size_t i = 0; i < items.size(); ++i) {
      SCOPED_TRACE(i);
      const std::string& p = bulleted[i];
      // The bullet opens the paragraph, its item's words follow, all of them and nothing else.
      EXPECT_EQ(p.find("\xE2\x80\xA2"), p.find_first_not_of(" \t")) << p;
      EXPECT_EQ(Joined(Tokens(p)), items[i]) << p;
    }
  }
}

// A page of Chinese in two justified columns, as XeLaTeX sets a paper: both columns open with a
// numbered heading on one baseline (its number an em before its title), the lines of both columns
// stand on shared baselines, and the left column, which runs on below the right one, hangs a
// closing comma into the gutter. The left column is read whole, its second heading too, before the
// right one, each heading as a line of text and each paragraph whole.
TEST(SimpleReadingOrder, ChineseColumnsUnderNumberedHeadingsAreReadWholeOneAfterTheOther) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  constexpr double kSize = 10, kPitch = 16, kLeft = 57, kRight = 311;  // 24 characters a line
  const std::u16string left = u"近年来目标检测技术在工业质检自动驾驶和安防监控等领域得到了广泛应用传统的检测器依赖人工设计的特征"
                              u"难以适应复杂多变的场景本文提出一种基于深度学习的检测器并在实际生产线上进行了实测实验结果表明"
                              u"该检测器在保持较高精度的同时显著降低了计算开销并且已经在三条生产线上连续稳定运行了半年以上时间";
  const std::u16string after = u"早期的检测方法主要基于滑动窗口和手工特征例如方向梯度直方图与支持向量机的组合随着卷积神经网络的"
                               u"发展两阶段检测器和单阶段检测器相继出现";
  const std::u16string right = u"在某电子元件生产线上我们采集了一万二千张图像用于测试检测器的平均精度达到百分之九十六点三单张图像"
                               u"的处理时间为十二毫秒满足实时检测的要求";
  std::vector<CidTextLine> lines;
  auto column = [&](double x, double baseline, const std::u16string& text, bool hang) {
    for (size_t at = 0; at < text.size(); at += 24, baseline -= kPitch)
      lines.push_back({x, baseline, text.substr(at, 24) + (hang && at == 0 ? u"，" : u"")});
    return baseline;
  };
  lines.push_back({kLeft, 700, u"1"}), lines.push_back({kLeft + 2 * kSize, 700, u"引言"});
  lines.push_back({kRight, 700, u"4"}), lines.push_back({kRight + 2 * kSize, 700, u"成效"});
  const double below = column(kLeft, 700 - kPitch, left, false);
  column(kRight, 700 - kPitch, right, false);
  lines.push_back({kLeft, below - kPitch, u"2"}), lines.push_back({kLeft + 2 * kSize, below - kPitch, u"模型"});
  column(kLeft, below - 2 * kPitch, after, true);
  const std::string pdf = folio::test::WriteTempFile("simple-order-chinese.pdf",
                                                     folio::test::CidTextPdf({{"SimSun", 6, lines, kSize}}));
  const std::string text = SimpleText(pdf, "chinese");
  std::vector<size_t> at;
  for (const char16_t* mark : {u"引言", u"近年来", u"实验结果表明", u"模型", u"早期的", u"相继出现", u"成效", u"在某电子",
                               u"实时检测的要求"})
    at.push_back(text.find(folio::test::Utf8(mark)));
  EXPECT_TRUE(std::find(at.begin(), at.end(), std::string::npos) == at.end()) << text;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  // The headings read as lines of text, their numbers with them, and each paragraph whole, though
  // its last lines no longer share their baselines with the right column.
  for (const char16_t* heading : {u"1 引言", u"2 模型", u"4 成效"})
    EXPECT_NE(text.find(folio::test::Utf8(heading)), std::string::npos) << text;
  for (const std::u16string& paragraph : {left, right})
    EXPECT_NE(text.find(folio::test::Utf8(paragraph)), std::string::npos) << text;
}

// A browser-printed Chinese page: a body of running lines beside a sidebar of short list entries
// set at a pitch of their own, some wrapped onto a line of one character. Lines of the two stand
// near enough to one baseline that the layout took them for the rows of a table across the page and
// wrote body and sidebar lines by turns. The body reads whole, then the sidebar.
TEST(SimpleReadingOrder, ABrowserPrintedPageReadsItsBodyBeforeItsSidebar) {
  if (!HaveTool("pandoc")) GTEST_SKIP() << "pandoc is not installed";
  constexpr double kSize = 10.5, kBody = 42.75, kSide = 437.62, kEntry = 467.62;
  const std::u16string body = u"十二月十五日上午我市召开安全生产工作会议传达学习上级有关会议精神分析当前安全生产形势部署年底前"
                              u"重点工作任务会议强调各地各部门要切实增强做好安全生产工作的责任感和紧迫感会议指出今年以来全市"
                              u"安全生产形势总体平稳事故起数和死亡人数实现双下降下表为各区县检查情况统计会议还对冬季消防安全"
                              u"道路交通安全危险化学品安全等工作作出具体安排";
  const std::vector<std::u16string> entries = {u"全市开展冬季消防检查", u"交通部门发布出行提示", u"应急管理局召开专题会",
                                               u"市区新增三条公交线路", u"图书馆延长开放时间"};
  std::vector<CidTextLine> lines;
  lines.push_back({kBody, 720, u"安全生产工作会议"});
  double baseline = 690;
  for (size_t at = 0; at < body.size(); at += 32, baseline -= 20) lines.push_back({kBody, baseline, body.substr(at, 32)});
  lines.push_back({kSide, 705, u"相关新闻"});
  baseline = 690.75;
  for (const std::u16string& entry : entries) {
    // Nine characters a line: the tenth wraps onto a line of its own.
    lines.push_back({kEntry, baseline, entry.substr(0, 9)});
    baseline -= 14.25;
    if (entry.size() > 9) {
      lines.push_back({kEntry, baseline, entry.substr(9)});
      baseline -= 14.25;
    }
  }
  const std::string pdf = folio::test::WriteTempFile("simple-order-web.pdf",
                                                     folio::test::CidTextPdf({{"SimSun", 6, lines, kSize}}));
  const std::string text = SimpleText(pdf, "web");
  std::vector<size_t> at;
  for (const char16_t* mark : {u"安全生产工作会议", u"十二月十五日", u"重点工作任务", u"安全生产形势总体平稳", u"作出具体安排",
                               u"相关新闻", u"全市开展冬季消防检", u"交通部门", u"图书馆"})
    at.push_back(text.find(folio::test::Utf8(mark)));
  EXPECT_TRUE(std::find(at.begin(), at.end(), std::string::npos) == at.end()) << text;
  EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << text;
  EXPECT_NE(text.find(folio::test::Utf8(body)), std::string::npos) << text;
}

}  // namespace
