// Column groups on cell chains placed by hand: the scan, its closing and dropping, the records and
// the relinked chain, and the supporting steps one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/column_groups.h"
#include "layout/line_grouping.h"
#include "reader/page_node.h"

namespace {

// A page whose cell chain is placed by hand: items with their line numbers, in chain order.
class CellPage {
 public:
  CellPage() {
    node.writerPageHeight = 792;
    node.boxHeight = 792;
    node.boxWidth = 612;
  }
  ~CellPage() { content.Release(); }

  C_PDF_TextItem* Add(int32_t line, float left, float right, float baseline, const std::u16string& text,
                      double size = 10.0) {
    auto* item = new C_PDF_TextItem(left, baseline, right, baseline - float(size), 0);
    item->vacant = 0;
    item->isText = 1;
    item->right = item->end = item->farRight = right;
    item->meanSize = size;
    item->LineNumber = line;
    item->text.assign(text.begin(), text.end());
    item->text.push_back(0);
    item->glyphCount = int32_t(text.size());
    item->previous = last_;
    if (last_) last_->next = item;
    else content.CellItems = item;
    last_ = item;
    return item;
  }
  // Lines first..last of two columns of running text, 72-270 and 300-500 points, 12 points apart.
  void TwoColumns(int32_t first, int32_t last, float top = 100.0f) {
    for (int32_t line = first; line <= last; ++line) {
      const float baseline = top + 12.0f * float(line - first);
      Add(line, 72, 270, baseline, u"left column text " + Number(line));
      Add(line, 300, 500, baseline, u"right column text " + Number(line));
    }
  }
  void HorizontalRule(double start, double end, double y) {
    node.longHorizontal[node.longHorizontalCount++] = C_PDF_RuleRecord{start, end, y};
  }
  void VerticalRule(double start, double end, double x) {
    node.longVertical[node.longVerticalCount++] = C_PDF_RuleRecord{start, end, x};
  }
  void Detect() { DetectColumnGroups(&content, &node); }

  // Each item of the chain as TEXT@GROUP:COLUMN (GROUP 0 for none).
  std::vector<std::string> Chain() const {
    std::vector<std::string> out;
    for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next)
      out.push_back(Text(it) + "@" + std::to_string(it->GroupId) + ":" + std::to_string(it->GroupId ? it->GroupColumn : 0));
    return out;
  }
  std::vector<int32_t> Boundaries() const {
    std::vector<int32_t> out;
    for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next) out.push_back(it->GroupBoundary);
    return out;
  }
  // Lines of the items of group g, in chain order.
  std::vector<int32_t> GroupLines(int32_t g) const {
    std::vector<int32_t> out;
    for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next)
      if (it->GroupId == g) out.push_back(it->LineNumber);
    return out;
  }
  size_t Count() const {
    size_t n = 0;
    for (const C_PDF_TextItem* it = content.CellItems; it; it = it->next) ++n;
    return n;
  }
  const C_ColumnGroup& Group(int32_t g) { return *content.ColumnGroups[size_t(g - 1)]; }

  static std::string Text(const C_PDF_TextItem* it) {
    return std::string(it->text.begin(), it->text.begin() + it->glyphCount);  // ASCII in these tests
  }
  static std::u16string Number(int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
  }

  C_PDF_PageContent content;
  C_PDF_PageNode node;

 private:
  C_PDF_TextItem* last_ = nullptr;
};

TEST(ColumnGroups, TwoColumnsOverTenLinesFormOneGroupReadColumnByColumn) {
  CellPage page;
  page.TwoColumns(1, 10);
  page.Detect();
  ASSERT_EQ(page.content.GroupCount, 1);
  const C_ColumnGroup& g = page.Group(1);
  EXPECT_EQ(g.columnCount, 2);
  EXPECT_EQ(g.columnLefts, (std::vector<int32_t>{1440 - 10, 6000 - 10}));
  EXPECT_EQ(g.columnWidths, (std::vector<int32_t>{5400 - 1440, 10000 - 6000}));
  std::vector<std::string> chain = page.Chain();
  ASSERT_EQ(chain.size(), 20u);
  EXPECT_EQ(chain[0], "left column text 1@1:1");
  EXPECT_EQ(chain[9], "left column text 10@1:1");
  EXPECT_EQ(chain[10], "right column text 1@1:2");
  EXPECT_EQ(chain[19], "right column text 10@1:2");
  std::vector<int32_t> boundaries(20, 0);
  boundaries[0] = 1, boundaries[10] = 2, boundaries[19] = 3;
  EXPECT_EQ(page.Boundaries(), boundaries);
  // The previous links follow the new order.
  for (const C_PDF_TextItem* it = page.content.CellItems; it && it->next; it = it->next) EXPECT_EQ(it->next->previous, it);
}

TEST(ColumnGroups, LastItemThatOpensItsColumnIsMarkedSix) {
  CellPage page;
  for (int32_t line = 1; line <= 10; ++line) {
    page.Add(line, 72, 270, 100.0f + 12.0f * float(line), u"left running text");
    if (line == 1) page.Add(line, 300, 500, 112, u"a lone item standing at the right");
  }
  page.Detect();
  ASSERT_EQ(page.content.GroupCount, 1);
  std::vector<int32_t> boundaries(11, 0);
  boundaries[0] = 1, boundaries[10] = 6;
  EXPECT_EQ(page.Boundaries(), boundaries);
}

TEST(ColumnGroups, ProseAndShortEndingsFormNoGroup) {
  struct Case {
    const char* name;
    std::function<void(CellPage&)> make;
  };
  const std::vector<Case> cases = {
      {"one column of prose", [](CellPage& p) {
         for (int32_t line = 1; line <= 30; ++line) p.Add(line, 72, 540, 100.0f + 12.0f * float(line), u"running text");
       }},
      // The final closing wants more than three lines that pass the validation, or row pairs.
      {"two short lines of two items at the end", [](CellPage& p) {
         for (int32_t line = 1; line <= 5; ++line) p.Add(line, 72, 540, 100.0f + 12.0f * float(line), u"running text");
         p.TwoColumns(6, 7, 400);
       }},
      {"a column of numbers beside a word list", [](CellPage& p) {
         for (int32_t line = 1; line <= 12; ++line) {
           p.Add(line, 72, 90, 100.0f + 12.0f * float(line), u"ab");
           p.Add(line, 100, 118, 100.0f + 12.0f * float(line), u"12");
         }
       }},
  };
  for (const Case& c : cases) {
    CellPage page;
    c.make(page);
    const size_t before = page.Count();
    page.Detect();
    EXPECT_EQ(page.content.GroupCount, 0) << c.name;
    EXPECT_EQ(page.Count(), before) << c.name;
  }
}

// A rule that ends a candidate of two columns or more is taken as an item across all its columns
// (a span over several columns): over more than four lines of valid columns it closes the
// candidate at the line above the rule.
TEST(ColumnGroups, RuleAcrossBothColumnsEndsTheGroupRuleUnderOneCellDoesNot) {
  struct Case {
    const char* name;
    double start, end;
    std::vector<std::vector<int32_t>> groups;  // the lines of each group's items, first column first
  };
  const std::vector<Case> cases = {
      {"across both columns", 60, 520, {{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 7, 8, 9, 10, 11}}},
      {"under the left cell", 72, 270, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
      {"under the right cell", 300, 500, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}},
  };
  for (const Case& c : cases) {
    CellPage page;
    page.TwoColumns(1, 11);
    page.HorizontalRule(c.start, c.end, 100 + 12 * 5 + 1);  // between lines 6 and 7
    std::string trace;
    ColumnScanTrace = &trace;
    page.Detect();
    ColumnScanTrace = nullptr;
    ASSERT_EQ(page.content.GroupCount, int32_t(c.groups.size())) << c.name << "\n" << trace;
    for (size_t g = 0; g < c.groups.size(); ++g) EXPECT_EQ(page.GroupLines(int32_t(g + 1)), c.groups[g]) << c.name;
  }
}

TEST(ColumnGroups, SubColumnsFoundLateCloseTheCandidateWhereTheyBeginAfterARestart) {
  // Lines 1-6 are two columns of running text; from line 7 the left column holds two narrower
  // columns of its own; line 13 is running text again and line 14 crosses both columns. The
  // crossing line finds the sub-columns from line 7: the scan starts over at line 1 and the
  // candidate formed again closes before line 7.
  CellPage page;
  for (int32_t line = 1; line <= 14; ++line) {
    const float baseline = 100.0f + 12.0f * float(line);
    if (line == 14) {
      page.Add(line, 72, 540, baseline, u"a line across both columns");
    } else if (line >= 7 && line <= 12) {
      page.Add(line, 72, 170, baseline, u"first sub-column");
      page.Add(line, 180, 280, baseline, u"second sub-column");
      page.Add(line, 300, 540, baseline, u"right column text");
    } else {
      page.Add(line, 72, 290, baseline, u"left column text");
      page.Add(line, 300, 540, baseline, u"right column text");
    }
  }
  std::string trace;
  ColumnScanTrace = &trace;
  page.Detect();
  ColumnScanTrace = nullptr;
  ASSERT_GE(page.content.GroupCount, 1) << trace;
  EXPECT_EQ(page.GroupLines(1), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6})) << trace;
  EXPECT_NE(trace.find("restart 1 0 sub-columns"), std::string::npos) << trace;
  EXPECT_NE(trace.find("close 7 2 sub-columns"), std::string::npos) << trace;
}

TEST(ColumnGroups, FooterNearThePageBottomEndsTheGroupBeforeIt) {
  struct Case {
    float footerBaseline;
    int32_t footerGroup;  // 0: left out of the group
    std::vector<int32_t> widths;  // of the group's columns, in twips
  };
  // Within 20 points of the bottom the footer (a page number in the gutter) ends the group. Higher
  // up it joins the group as a column of its own, 200 twips wide: too narrow to stand, that column
  // merges into its neighbour as the validation merged it, and the group keeps two columns.
  for (const Case& c : {Case{780.0f, 0, {5400 - 1440, 10000 - 6000}}, Case{700.0f, 1, {5800 - 1440, 10000 - 6000}}}) {
    CellPage page;
    page.TwoColumns(1, 10);
    C_PDF_TextItem* footer = page.Add(11, 280, 290, c.footerBaseline, u"7");
    page.Detect();
    ASSERT_EQ(page.content.GroupCount, 1) << c.footerBaseline;
    EXPECT_EQ(page.Group(1).columnWidths, c.widths) << c.footerBaseline;
    EXPECT_EQ(footer->GroupId, c.footerGroup) << c.footerBaseline;
    if (c.footerGroup == 0) {
      EXPECT_EQ(page.Chain().back(), "7@0:0");
    }
  }
}

TEST(ColumnGroups, ItemsWithoutAColumnOfTheGroupStayInTheChainAfterIt) {
  CellPage page;
  page.TwoColumns(1, 3);
  std::vector<C_PDF_TextItem*> chain;
  for (C_PDF_TextItem* it = page.content.CellItems; it; it = it->next) chain.push_back(it);
  for (size_t k = 0; k < chain.size(); ++k) chain[k]->GroupColumn = int32_t(k % 2) + 1;
  chain[2]->GroupColumn = 5;  // outside the group's two columns
  ASSERT_TRUE(StoreColumnGroup(&page.content, {{1440, 5400}, {6000, 10000}}));
  AssignColumnGroup(&page.content, chain, 0, chain.size() - 1);
  std::vector<std::string> texts;
  for (C_PDF_TextItem* it : chain) texts.push_back(CellPage::Text(it) + "@" + std::to_string(it->GroupId));
  EXPECT_EQ(texts, (std::vector<std::string>{"left column text 1@1", "left column text 3@1", "right column text 1@1",
                                             "right column text 2@1", "right column text 3@1", "left column text 2@0"}));
  EXPECT_EQ(chain[4]->GroupBoundary, 3);
}

TEST(ColumnGroups, ReleasingTheLayoutFreesTheGroups) {
  CellPage page;
  page.TwoColumns(1, 10);
  page.Detect();
  ASSERT_EQ(page.content.GroupCount, 1);
  ReleasePageLayout(&page.content);
  EXPECT_EQ(page.content.GroupCount, 0);
  EXPECT_EQ(page.content.ColumnGroups.begin(), nullptr);
}

TEST(ColumnGroups, NoPageNodeNoDetection) {
  CellPage page;
  page.TwoColumns(1, 10);
  DetectColumnGroups(&page.content, nullptr);
  EXPECT_EQ(page.content.GroupCount, 0);
}

TEST(ColumnGroups, ValidateColumnsMergesTwoNarrowColumnsIntoOne) {
  CellPage page;
  C_ColumnWork work;
  work.columns = {{1440, 1470}, {1500, 1530}};
  for (int32_t line = 1; line <= 10; ++line)
    for (int32_t c = 0; c < 2; ++c) {
      work.items.push_back(page.Add(line, 72.0f + 3.0f * float(c), 73.5f + 3.0f * float(c), 100.0f + 12.0f * float(line), u"x"));
      work.itemColumn.push_back(c);
    }
  EXPECT_FALSE(ValidateColumns(work, &page.node));
  EXPECT_EQ(work.columns.size(), 2u);  // judged on a copy
}

TEST(ColumnGroups, FindSubColumnsSeedsAtLineFourAndAnswersAtTheThirdItemOfLineEight) {
  CellPage page;
  std::vector<C_PDF_TextItem*> firstOfLine(11, nullptr);
  for (int32_t line = 1; line <= 10; ++line) {
    const float baseline = 100.0f + 12.0f * float(line);
    if (line < 4) {
      firstOfLine[size_t(line)] = page.Add(line, 72, 390, baseline, u"a line across the column");
    } else {
      firstOfLine[size_t(line)] = page.Add(line, 72, 172, baseline, u"one");
      page.Add(line, 180, 280, baseline, u"two");
      page.Add(line, 290, 390, baseline, u"three");
    }
  }
  std::vector<C_PDF_TextItem*> chain;
  for (C_PDF_TextItem* it = page.content.CellItems; it; it = it->next) chain.push_back(it);
  const std::vector<C_ColumnSpan> columns = {{1440, 7800}};
  for (int32_t line = 2; line <= 10; ++line) {
    const int32_t expected = line >= 9 ? 4 : -1;
    EXPECT_EQ(FindSubColumns(chain, 0, firstOfLine[size_t(line)], 4, 1, columns, 0), expected) << line;
    EXPECT_EQ(FindSubColumns(chain, 0, firstOfLine[size_t(line)], 4, 1, columns, -1), expected) << line;
  }
  // A column no wider than two narrow columns is never examined.
  EXPECT_EQ(FindSubColumns(chain, 0, firstOfLine[10], 4, 1, {{1440, 1440 + 2 * 1944}}, 0), -1);
}

TEST(ColumnGroups, OverlapsAsOneRow) {
  struct Case {
    const char* name;
    int32_t lineB, lineA;
    float leftB, rightB, baseB;
    double sizeB;
    float leftA, rightA, baseA;
    double sizeA;
    bool overlaps;
  };
  const std::vector<Case> cases = {
      {"side by side, a line apart, overlapping", 1, 2, 72, 200, 110, 10, 220, 300, 112, 10, true},
      {"one above the other", 1, 2, 72, 200, 110, 10, 72, 200, 112, 10, false},
      {"the next line of running text", 1, 2, 72, 200, 110, 10, 220, 300, 122, 10, false},
      {"side by side within half a point", 1, 2, 72, 200, 110, 10, 200.4f, 300, 112, 10, true},
      {"side by side overlapping by a point", 1, 2, 72, 200, 110, 10, 199, 300, 112, 10, false},
      {"a small item inside a large one", 1, 1, 72, 300, 130, 30, 320, 340, 120, 10, true},
      {"a large item over a small one", 1, 1, 72, 90, 112, 10, 100, 300, 130, 30, true},
      {"a small sign before a word on the line above", 1, 2, 72, 76, 106, 7, 77, 120, 110, 10, false},
  };
  CellPage page;
  for (const Case& c : cases) {
    C_PDF_TextItem* b = page.Add(c.lineB, c.leftB, c.rightB, c.baseB, u"bb", c.sizeB);
    C_PDF_TextItem* a = page.Add(c.lineA, c.leftA, c.rightA, c.baseA, u"aa", c.sizeA);
    EXPECT_EQ(OverlapsAsOneRow(a, b, 10), c.overlaps) << c.name;
  }
}

TEST(ColumnGroups, NudgeItemFrom) {
  struct Case {
    const char* name;
    std::u16string itemText, otherText;
    float itemLeft, itemRight;
    double itemSize;
    float otherLeft, otherRight;
    double otherSize;
    float newLeft;  // the item's left afterwards
  };
  const std::vector<Case> cases = {
      {"touching on the right, larger", u"Word", u"word", 199.8f, 260, 14, 100, 200, 10, 205},
      {"touching on the left, larger", u"Word", u"word", 40, 100.2f, 14, 100, 200, 10, 34.8f},
      {"sizes alike", u"Word", u"word", 199.8f, 260, 11, 100, 200, 10, 199.8f},
      {"apart", u"Word", u"word", 230, 260, 14, 100, 200, 10, 230},
      {"a dollar sign is never moved", u"$12", u"word", 199.8f, 260, 14, 100, 200, 10, 199.8f},
      {"a point is never moved", u".5", u"word", 199.8f, 260, 14, 100, 200, 10, 199.8f},
      {"nor moved from", u"Word", u"$12", 199.8f, 260, 14, 100, 200, 10, 199.8f},
      {"nor from a point", u"Word", u".5", 199.8f, 260, 14, 100, 200, 10, 199.8f},
  };
  for (const Case& c : cases) {
    CellPage page;
    C_PDF_TextItem* other = page.Add(1, c.otherLeft, c.otherRight, 110, c.otherText, c.otherSize);
    C_PDF_TextItem* item = page.Add(1, c.itemLeft, c.itemRight, 111, c.itemText, c.itemSize);
    const float width = c.itemRight - c.itemLeft;
    NudgeItemFrom(&page.content, item, other, 10);
    EXPECT_FLOAT_EQ(item->left, c.newLeft) << c.name;
    EXPECT_NEAR(item->right - item->left, width, 1e-3) << c.name;
    EXPECT_EQ(item->end, c.itemRight) << c.name;  // the layout end stays
  }
  // A move that would land inside a third item is not made.
  CellPage page;
  C_PDF_TextItem* other = page.Add(1, 100, 200, 110, u"word", 10);
  C_PDF_TextItem* item = page.Add(1, 199.8f, 260, 111, u"Word", 14);
  page.Add(1, 203, 250, 110, u"in the way", 10);
  EXPECT_FALSE(NudgeItemFrom(&page.content, item, other, 10));
}

TEST(ColumnGroups, PruneVerticalRules) {
  Options.Column_Paragraph_Min_Width = 1944;
  struct Case {
    const char* name;
    std::vector<C_PDF_RuleRecord> rules;  // vertical: start, end, x
    std::vector<double> kept;             // the x of the rules left
  };
  const std::vector<Case> cases = {
      {"a rule through an item's text", {{50, 150, 150}, {50, 150, 285}}, {285}},
      {"a rule above the item's bottom", {{50, 105, 150}}, {150}},
      {"doubles of the longest, before and after it", {{50, 200, 280}, {50, 400, 285}, {50, 300, 290}}, {285}},
      {"a pair closer than a narrow column, later one goes", {{50, 200, 400}, {50, 300, 600}, {50, 300, 650}},
       {400, 600}},
  };
  for (const Case& c : cases) {
    CellPage page;
    page.Add(1, 72, 270, 110, u"text crossing a rule");
    for (const C_PDF_RuleRecord& r : c.rules) page.VerticalRule(r.start, r.end, r.position);
    PruneVerticalRules(&page.content, &page.node);
    std::vector<double> kept;
    for (int32_t r = 0; r < page.node.longVerticalCount; ++r) kept.push_back(page.node.longVertical[r].position);
    EXPECT_EQ(kept, c.kept) << c.name;
  }
}

TEST(ColumnGroups, MergeAndCompactColumnsRenumberItemsAndPairs) {
  CellPage page;
  C_ColumnWork work;
  work.columns = {{0, 100}, {200, 300}, {400, 500}, {600, 700}, {800, 900}};
  work.pairs = {{0, 1}, {1, 2}, {3, 4}};
  for (int32_t c : {0, 1, 2, 3, 4, 4}) {
    work.items.push_back(page.Add(1, 0, 1, 100, u"x"));
    work.itemColumn.push_back(c);
  }
  EXPECT_FALSE(MergeColumnsInRange(2, 2, work, true));
  EXPECT_TRUE(MergeColumnsInRange(3, 1, work, true));
  EXPECT_EQ(work.columns.size(), 3u);
  EXPECT_EQ(work.columns[1].start, 200);
  EXPECT_EQ(work.columns[1].end, 700);
  EXPECT_EQ(work.itemColumn, (std::vector<int32_t>{0, 1, 1, 1, 2, 2}));
  ASSERT_EQ(work.pairs.size(), 2u);
  EXPECT_EQ(work.pairs[0].lo, 0);
  EXPECT_EQ(work.pairs[0].hi, 1);
  EXPECT_EQ(work.pairs[1].lo, 1);
  EXPECT_EQ(work.pairs[1].hi, 2);
  // Compacting: only the columns the items use are kept.
  work.itemColumn = {0, 0, 2, 2, 2, 2};
  EXPECT_TRUE(CompactColumns(work));
  EXPECT_EQ(work.columns.size(), 2u);
  EXPECT_EQ(work.itemColumn, (std::vector<int32_t>{0, 0, 1, 1, 1, 1}));
  EXPECT_FALSE(CompactColumns(work));
}

TEST(ColumnGroups, ReconcileKeepsColumnsThatRulesOrRowPairsHoldApart) {
  CellPage page;
  auto work = [&] {
    C_ColumnWork w;
    w.columns = {{1440, 3600}, {3800, 4600}, {4800, 7000}};  // a narrow middle column
    for (int32_t c : {0, 1, 2}) {
      w.items.push_back(page.Add(1, 72.0f + 100.0f * float(c), 100.0f + 100.0f * float(c), 110, u"x"));
      w.itemColumn.push_back(c);
    }
    return w;
  };
  C_ColumnWork plain = work();
  EXPECT_TRUE(ReconcileNarrowColumns(plain, false, &page.node));
  EXPECT_EQ(plain.columns.size(), 2u);
  C_ColumnWork paired = work();
  paired.pairs = {{0, 1}, {1, 2}};
  EXPECT_FALSE(ReconcileNarrowColumns(paired, true, &page.node));
  EXPECT_EQ(paired.columns.size(), 3u);
  C_ColumnWork ruled = work();
  page.VerticalRule(90, 130, 185);  // between the first and middle column, at the items' bottom
  EXPECT_TRUE(ReconcileNarrowColumns(ruled, false, &page.node));
  ASSERT_EQ(ruled.columns.size(), 2u);
  EXPECT_EQ(ruled.columns[0].end, 3600);  // merged to the right instead
}

// A narrow column beside a column of running text: a sidebar's lines of words that run on (lower
// case) stay a column of their own; a table's narrow column of figures, single words or labels that
// each open a row merges into its neighbour, as before.
TEST(ColumnGroups, NarrowColumnOfRunningTextStaysApartTableColumnsMerge) {
  struct Case {
    const char* name;
    std::u16string (*text)(int32_t line);
    bool apart;
  };
  const Case cases[] = {
      {"sidebar of running text", [](int32_t line) { return u"and the " + CellPage::Number(line); }, true},
      {"figures", [](int32_t line) { return CellPage::Number(1000 + line); }, false},
      {"single words", [](int32_t) { return std::u16string(u"yes"); }, false},
      {"capitalised labels", [](int32_t line) { return u"Total " + CellPage::Number(line); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool withPairs : {false, true}) {
      CellPage page;
      C_ColumnWork work;
      // A body column 72-270 of full lines of text, the narrow column 290-340 right of it.
      work.columns = {{1440, 5400}, {5800, 6800}};
      for (int32_t line = 1; line <= 12; ++line) {
        const float baseline = 100.0f + 12.0f * float(line);
        work.items.push_back(page.Add(line, 72, 270, baseline, u"running text of the body " + CellPage::Number(line)));
        work.itemColumn.push_back(0);
        work.items.push_back(page.Add(line, 290, 340, baseline, c.text(line)));
        work.itemColumn.push_back(1);
      }
      if (withPairs) {
        work.pairs = {{0, 1}};
        // Row pairs keep a column wider than 60 twips apart on their own; without them the
        // narrow column's text decides.
        work.columns[1] = {5800, 5850};
      }
      ReconcileNarrowColumns(work, withPairs, &page.node);
      EXPECT_EQ(work.columns.size(), c.apart ? 2u : 1u);
      std::vector<C_ColumnSpan> merged;
      C_ColumnWork judged = work;
      if (!withPairs && work.columns.size() == 2 && ValidateColumns(judged, &page.node, &merged))
        EXPECT_EQ(merged.size(), 2u);
    }
  }
}

TEST(ColumnGroups, GridPagesAndRandomPagesKeepEveryItemWithinTheBound) {
  // A 60 x 80 grid of cells, then pages of scattered items: the detection never loses or doubles
  // an item, and never visits more than its bound allows.
  std::mt19937 random(35);
  for (int round = 0; round < 12; ++round) {
    CellPage page;
    int32_t items = 0;
    if (round == 0) {
      for (int32_t row = 1; row <= 80; ++row)
        for (int32_t col = 0; col < 60; ++col, ++items)
          page.Add(row, 10.0f + 12.0f * float(col), 18.0f + 12.0f * float(col), 20.0f + 9.0f * float(row), u"88", 6);
    } else {
      float baseline = 20;
      for (int32_t line = 1; line <= 60; ++line) {
        baseline += float(random() % 20);
        float x = float(random() % 100);
        for (int k = int(random() % 8); k >= 0; --k, ++items) {
          const float w = 5.0f + float(random() % 200);
          page.Add(line, x, x + w, baseline + float(random() % 5), u"text", 6.0 + double(random() % 30));
          x += w + float(random() % 40);
        }
      }
    }
    const uint64_t hits = ColumnScanBoundHits, visits = ColumnScanVisits;
    page.Detect();
    EXPECT_EQ(page.Count(), size_t(items)) << round;
    EXPECT_EQ(ColumnScanBoundHits, hits) << round;
    EXPECT_LE(ColumnScanVisits - visits, 50u * uint64_t(items) + 4096u + 10u * uint64_t(items)) << round;
    int32_t grouped = 0;
    for (const C_PDF_TextItem* it = page.content.CellItems; it; it = it->next) grouped += it->GroupId > 0;
    if (round == 0) {
      EXPECT_GT(grouped, 0);
    }
  }
}

}  // namespace
