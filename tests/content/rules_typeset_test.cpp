// Rules of tables that a real typesetter drew: tbl through groff to PostScript, then ps2pdf. The
// PostScript says where every line is (groff's DL draws one line, in points from the top-left
// corner, y down: the displayed page's own frame), so each must come back as one rule.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;
using folio::test::WriteTempFile;

namespace {

// A horizontal or vertical line in points: start and end run along it, with start not above end,
// and position is its coordinate on the other axis.
struct Line {
  double start, end, position;
};

// The lines groff draws, joined where pieces of one line meet, by direction.
void LinesOfPostScript(const std::string& ps, std::vector<Line>& horizontal, std::vector<Line>& vertical) {
  // Each "DL" word takes the four numbers before it.
  for (size_t at = ps.find("DL"); at != std::string::npos; at = ps.find("DL", at + 2)) {
    // The blank required in front keeps out the procedure's own name, /DL. The end check comes
    // first so that ps[at + 2] is not read past the text.
    const bool word = at > 0 && std::isspace(static_cast<unsigned char>(ps[at - 1])) &&
                      (at + 2 == ps.size() || !std::isalnum(static_cast<unsigned char>(ps[at + 2])));
    if (!word) continue;
    double v[4];
    size_t end = at;
    bool numbers = true;
    // Reads backwards from DL, so v[3] is the number next to it: "260 50 10 50 DL" fills v with
    // 260, 50, 10, 50 and becomes a horizontal line from 10 to 260 at 50.
    for (int k = 3; k >= 0 && numbers; --k) {
      while (end > 0 && std::isspace(static_cast<unsigned char>(ps[end - 1]))) --end;
      size_t begin = end;
      while (begin > 0 && (std::isdigit(static_cast<unsigned char>(ps[begin - 1])) || ps[begin - 1] == '.' ||
                           ps[begin - 1] == '-'))
        --begin;
      numbers = begin < end;
      if (numbers) v[k] = std::strtod(ps.substr(begin, end - begin).c_str(), nullptr);
      end = begin;
    }
    if (!numbers) continue;
    // x2 y2 x1 y1 DL draws from (x1, y1) to (x2, y2).
    const double x2 = v[0], y2 = v[1], x1 = v[2], y1 = v[3];
    if (y1 == y2) horizontal.push_back({std::min(x1, x2), std::max(x1, x2), y1});
    else if (x1 == x2) vertical.push_back({std::min(y1, y2), std::max(y1, y2), x1});
    else ADD_FAILURE() << "a slanted line in the table";
  }
  for (std::vector<Line>* lines : {&horizontal, &vertical}) {
    std::vector<Line> joined;
    // Pieces at exactly the same position join when they overlap or lie at most 1 point apart: 10
    // to 100 and 100.5 to 200 become 10 to 200.
    for (const Line& l : *lines) {
      bool merged = false;
      for (Line& j : joined)
        if (j.position == l.position && l.start <= j.end + 1 && l.end >= j.start - 1) {
          j.start = std::min(j.start, l.start), j.end = std::max(j.end, l.end);
          merged = true;
        }
      if (!merged) joined.push_back(l);
    }
    *lines = joined;
  }
}

bool Near(const Line& a, const Line& b) {
  return std::fabs(a.start - b.start) <= 1.0 && std::fabs(a.end - b.end) <= 1.0 &&
         std::fabs(a.position - b.position) <= 1.0;
}

// A direction's rules from both arrays, a short piece that is also a long rule counted once.
std::vector<Line> RulesOf(const C_PDF_RuleRecord* longRules, int32_t longCount, const C_PDF_RuleRecord* shortRules,
                          int32_t shortCount) {
  std::vector<Line> rules;
  auto add = [&rules](const C_PDF_RuleRecord& r) {
    const Line l{r.start, r.end, r.position};
    for (const Line& have : rules)
      if (Near(have, l)) return;
    rules.push_back(l);
  };
  // Long rules go first, so their coordinates stand where a short record repeats one. Extraction
  // can leave a line in both arrays, as when many short pieces grow past the length of a long
  // rule.
  for (int32_t i = 0; i < longCount; ++i) add(longRules[i]);
  for (int32_t i = 0; i < shortCount; ++i) add(shortRules[i]);
  return rules;
}

std::string Show(const Line& l) {
  return std::to_string(l.start) + ".." + std::to_string(l.end) + " at " + std::to_string(l.position);
}

// Every drawn line is matched by exactly one rule and every rule by a drawn line.
void ExpectSameLines(const std::vector<Line>& drawn, const std::vector<Line>& rules, const char* direction) {
  for (const Line& d : drawn) {
    // Zero means the line was missed or came back in pieces with other ends; two means that
    // separate rules lie within a point of it.
    int matches = 0;
    for (const Line& r : rules) matches += Near(d, r) ? 1 : 0;
    EXPECT_EQ(matches, 1) << direction << " line " << Show(d);
  }
  for (const Line& r : rules) {
    bool drawnThere = false;
    for (const Line& d : drawn) drawnThere = drawnThere || Near(d, r);
    EXPECT_TRUE(drawnThere) << direction << " rule where nothing is drawn: " << Show(r);
  }
}

TEST(RulesOfTypesetTables, EveryBorderIsOneRuleWhereGroffDrawsIt) {
  if (!HaveTool("groff") || !HaveTool("ps2pdf")) GTEST_SKIP() << "groff and ghostscript are not installed";
  struct Case {
    const char* name;
    const char* source;
  };
  // In tbl, tab(:) makes the colon the cell separator, a | in the format draws a column rule and a
  // row holding just _ draws a horizontal one. In the last case the heading spans the columns, so
  // the column rules must begin below it.
  const std::vector<Case> cases = {
      {"allbox",
       ".TS\nallbox tab(:);\nl l l l.\nName:Quantity of goods:Price per unit:Total\n"
       "Apple:3:1.20:3.60\nPear:5:0.80:4.00\nPlum, the larger kind:12:0.15:1.80\n.TE\n"},
      {"box with a column rule and a header rule",
       ".TS\nbox tab(:);\nl | l l.\nItem:Count:Note\n_\nBolts:120:galvanised steel\nNuts:80:brass\n"
       "Washers:300:nylon, assorted sizes\n.TE\n"},
      {"a spanned heading over column rules",
       ".TS\nbox tab(:);\ncs s\nl | n | n.\nQuarterly figures\n_\nNorth:1200:1350\n_\n"
       "South:980:1010\n_\nTotal:2180:2360\n.TE\n"},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = WriteTempFile("table" + std::to_string(index++) + ".tr", c.source);
    const std::string stem = base.substr(0, base.size() - 3);
    // The -t option runs tbl first, and && starts ps2pdf only if groff succeeded, so status 0
    // covers both steps.
    const auto made = RunTool("groff -t -Tps '" + base + "' > '" + stem + ".ps' 2>/dev/null && ps2pdf '" + stem +
                              ".ps' '" + stem + ".pdf'");
    ASSERT_EQ(made.status, 0);
    std::vector<Line> horizontal, vertical;
    LinesOfPostScript(ReadFile(stem + ".ps"), horizontal, vertical);
    // Without these minimums, a parser that found no DL and a page without rules would agree, and
    // the comparison would pass on two empty lists.
    ASSERT_GE(horizontal.size(), 3u);
    ASSERT_GE(vertical.size(), 2u);

    // Declared before the cache and the interpreter, which are given its address, so that it is
    // destroyed after them.
    C_PDF_Document document;
    ASSERT_TRUE(document.Open((stem + ".pdf").c_str(), ""));
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    C_PDF_PageNode* page = document.GetPage(1, false);
    ASSERT_NE(page, nullptr);
    // About 0.889 pixels per point, so a box 792 points high is rendered 704 pixels high. The
    // rules are still compared in points, with no scaling by the test.
    const double pixelsPerPoint = 20.0 / 22.5;
    ASSERT_TRUE(interpreter.RenderPage(1, 1, nullptr, 64.0, 22.5, page->boxHeight * pixelsPerPoint,
                                       page->boxWidth * pixelsPerPoint, 1.0, 0, 0, 0, 0, 0, 0));
    ExpectSameLines(horizontal,
                    RulesOf(page->longHorizontal, page->longHorizontalCount, page->shortHorizontal,
                            page->shortHorizontalCount),
                    "horizontal");
    ExpectSameLines(vertical,
                    RulesOf(page->longVertical, page->longVerticalCount, page->shortVertical, page->shortVerticalCount),
                    "vertical");
    document.Close();
  }
}

}  // namespace
