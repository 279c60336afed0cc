#include "content/rule_extraction.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "content/page_state.h"

using folio::platform::Path;
using folio::platform::PointF;

namespace {

class Page : public C_PDF_PageState {
 public:
  Page() {
    boxWidth = 612;
    boxHeight = 792;
  }
  C_PDF_ImageRecord* LoadXObject(int32_t, int32_t) override { return nullptr; }
};

// A path from a short text: "m X Y", "l X Y", "h" and "re X Y W H", in page points.
Path MakePath(const std::string& text) {
  Path path;
  std::istringstream in(text);
  std::string op;
  PointF current, start;
  while (in >> op) {
    if (op == "m") {
      in >> current.x >> current.y;
      start = current;
      path.StartFigure();
    } else if (op == "l") {
      PointF to;
      in >> to.x >> to.y;
      path.AddLine(current, to);
      current = to;
    } else if (op == "h") {
      path.CloseFigure();
      current = start;
    } else if (op == "re") {
      float x, y, w, h;
      in >> x >> y >> w >> h;
      path.StartFigure();
      path.AddLine({x, y}, {x + w, y});
      path.AddLine({x + w, y}, {x + w, y + h});
      path.AddLine({x + w, y + h}, {x, y + h});
      path.CloseFigure();
      current = start = {x, y};
    }
  }
  return path;
}

// The identity maps user units to device pixels; a device page as tall as the box in pixels maps
// them to points one to one.
const float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};

void Paint(Page& page, const std::string& path, RuleMode mode) {
  const Path p = MakePath(path);
  const C_PDF_RuleMapping mapping{kIdentity, 792.0, 1.0};
  ExtractRules(page, p, mapping, RuleDirection::kHorizontal, mode);
  ExtractRules(page, p, mapping, RuleDirection::kVertical, mode);
}
void Stroke(Page& page, const std::string& path) { Paint(page, path, RuleMode::kStroke); }
void Fill(Page& page, const std::string& path) { Paint(page, path, RuleMode::kFill); }

using Rules = std::vector<std::vector<double>>;
Rules Read(const C_PDF_RuleArray<C_PDF_PageState::kRuleCapacity>& rules, int32_t count) {
  Rules out;
  for (int32_t i = 0; i < count; ++i) out.push_back({rules[i].start, rules[i].end, rules[i].position});
  return out;
}

struct Expected {
  Rules longH{}, shortH{}, longV{}, shortV{};
};

void ExpectRules(const Page& p, const Expected& e) {
  EXPECT_EQ(Read(p.longHorizontal, p.longHorizontalCount), e.longH) << "long horizontal";
  EXPECT_EQ(Read(p.shortHorizontal, p.shortHorizontalCount), e.shortH) << "short horizontal";
  EXPECT_EQ(Read(p.longVertical, p.longVerticalCount), e.longV) << "long vertical";
  EXPECT_EQ(Read(p.shortVertical, p.shortVerticalCount), e.shortV) << "short vertical";
}

TEST(RuleExtraction, FindsRulesInStrokesAndFills) {
  struct Case {
    const char* name;
    std::vector<std::pair<RuleMode, std::string>> paths;
    Expected expected;
  };
  const RuleMode S = RuleMode::kStroke, F = RuleMode::kFill;
  std::string twenty;
  for (int i = 0; i < 20; ++i) twenty += "m " + std::to_string(10 + 16 * i) + " 50 l " + std::to_string(25 + 16 * i) + " 50 ";
  const std::vector<Case> cases = {
      {"a piece of 5 is noise", {{S, "m 10 50 l 15 50"}}, {}},
      {"a piece of 5.5 is short", {{S, "m 10 50 l 15.5 50"}}, {{}, {{10, 15.5, 50}}}},
      {"250 is long", {{S, "m 10 50 l 260 50"}}, {{{10, 260, 50}}}},
      {"slanted by less than 3 counts, at the middle", {{S, "m 10 50 l 260 52"}}, {{{10, 260, 51}}}},
      {"slanted by 3 does not", {{S, "m 10 50 l 260 53"}}, {}},
      // The short record keeps growing; once past 200 it founds a long rule that the rest widen.
      {"twenty pieces of 15 grow into a long rule", {{S, twenty}}, {{{10, 329, 50}}, {{10, 329, 50}}}},
      {"long rules 4 apart merge horizontally", {{S, "m 10 100 l 300 100"}, {S, "m 50 104 l 350 104"}},
       {{{10, 350, 100}}}},
      {"but not vertically", {{S, "m 100 10 l 100 300"}, {S, "m 104 50 l 104 350"}},
       {{}, {}, {{10, 300, 100}, {50, 350, 104}}}},
      {"a thin bar is one rule at its first edge", {{F, "re 10 100 300 1.5"}}, {{{10, 310, 100}}}},
      {"a wide low bar gives its sides as vertical pieces", {{F, "re 10 100 300 20"}},
       {{}, {}, {}, {{100, 120, 310}, {100, 120, 10}}}},
      {"a box erases the middle of an earlier rule", {{S, "m 0 110 l 500 110"}, {F, "re 100 100 100 20"}},
       {{{0, 100, 110}, {200, 500, 110}}, {}, {}, {{100, 120, 200}, {100, 120, 100}}}},
      {"a box erases a rule within its margin", {{S, "m 95 110 l 205 110"}, {F, "re 100 100 100 20"}},
       {{}, {}, {}, {{100, 120, 200}, {100, 120, 100}}}},
      {"a box cuts a rule sticking out on the right", {{S, "m 150 110 l 450 110"}, {F, "re 100 100 100 20"}},
       {{{200, 450, 110}}, {}, {}, {{100, 120, 200}, {100, 120, 100}}}},
      {"a rule drawn after the box survives", {{F, "re 100 100 100 20"}, {S, "m 95 110 l 205 110"}},
       {{}, {{95, 205, 110}}, {}, {{100, 120, 200}, {100, 120, 100}}}},
      {"a rectangle's closing edge counts", {{S, "m 10 10 l 310 10 l 310 240 l 10 240 h"}},
       {{{10, 310, 10}, {10, 310, 240}}, {}, {{10, 240, 310}, {10, 240, 10}}}},
      {"a rectangle of four separate lines", {{S, "m 10 10 l 310 10"}, {S, "m 310 10 l 310 240"},
                                             {S, "m 310 240 l 10 240"}, {S, "m 10 240 l 10 10"}},
       {{{10, 310, 10}, {10, 310, 240}}, {}, {{10, 240, 310}, {10, 240, 10}}}},
      // A move is no line: two pieces of one line with a gap stay two.
      {"a gap between figures is not bridged", {{S, "m 10 50 l 100 50 m 150 50 l 240 50"}},
       {{}, {{10, 100, 50}, {150, 240, 50}}}},
      // Each rectangle of a fill is a figure of its own: two thin bars are two rules, not one box.
      {"two bars in one fill", {{F, "re 10 100 300 1 re 10 200 300 1"}}, {{{10, 310, 100}, {10, 310, 200}}}},
      {"every rectangle of a stroke closes", {{S, "re 10 10 100 50 re 10 100 100 50"}},
       {{}, {{10, 110, 10}, {10, 110, 60}, {10, 110, 100}, {10, 110, 150}},
        {}, {{10, 60, 110}, {10, 60, 10}, {100, 150, 110}, {100, 150, 10}}}},
      {"a vertical tick shorter than 11 is skipped", {{S, "m 10 10 l 10 20"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    for (const auto& [mode, path] : c.paths) Paint(page, path, mode);
    ExpectRules(page, c.expected);
  }
}

TEST(RuleExtraction, MapsThroughTheMatrixAndThePageHeight) {
  Page page;
  // Two device pixels a point (zoom 2 of a 792-pixel page), y turned down as the device does.
  const float m[9] = {2, 0, 0, 0, -2, 0, 0, 1584, 1};
  const Path p = MakePath("m 10 700 l 300 700");
  ExtractRules(page, p, {m, 792.0, 2.0}, RuleDirection::kHorizontal, RuleMode::kStroke);
  ASSERT_EQ(page.longHorizontalCount, 1);
  EXPECT_DOUBLE_EQ(page.longHorizontal[0].position, 92.0);
  // A page turned by 90 degrees spans its width along the device's height.
  Page turned;
  turned.rotation = 90;
  ExtractRules(turned, p, {m, 612.0 * 2, 1.0}, RuleDirection::kHorizontal, RuleMode::kStroke);
  ASSERT_EQ(turned.longHorizontalCount, 1);
  EXPECT_NEAR(turned.longHorizontal[0].start, 10.0 * 2 * 612 / 1224, 1e-9);
}

TEST(RuleExtraction, DoesNothingWhenItCannot) {
  struct Case {
    const char* name;
    bool analysed;
    double pixelHeight, zoom;
  };
  const std::vector<Case> cases = {
      {"the page is analysed", true, 792, 1},
      {"no device height", false, 0, 1},
      {"no zoom", false, 792, 0},
      {"a height that is not a number", false, std::nan(""), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    page.analysed = c.analysed;
    const Path p = MakePath("m 10 10 l 300 10 l 300 300");
    ExtractRules(page, p, {kIdentity, c.pixelHeight, c.zoom}, RuleDirection::kHorizontal, RuleMode::kStroke);
    ExtractRules(page, p, {kIdentity, c.pixelHeight, c.zoom}, RuleDirection::kVertical, RuleMode::kStroke);
    ExpectRules(page, {});
  }
}

// The arrays lie next to each other in the page state: a write past one would land in the next.
TEST(RuleExtraction, CapacitiesAreNeverPassed) {
  Page page;
  page.shortHorizontal[0] = {-1, -2, -3};  // the slot after the last long horizontal rule
  for (int i = 0; i < 1100; ++i) Stroke(page, "m 0 " + std::to_string(i * 7) + " l 300 " + std::to_string(i * 7));
  EXPECT_EQ(page.longHorizontalCount, C_PDF_PageState::kRuleCapacity);
  EXPECT_EQ(page.longHorizontal[999].position, 999 * 7);
  EXPECT_EQ(page.shortHorizontal[0].position, -3);
  // A full long array ends the direction's extraction: no short pieces, no erasing.
  Stroke(page, "m 0 5 l 100 5");
  EXPECT_EQ(page.shortHorizontalCount, 0);
  Fill(page, "re 0 0 400 400");
  EXPECT_EQ(page.longHorizontalCount, C_PDF_PageState::kRuleCapacity);

  Page shorts;
  shorts.shortHorizontal[999] = {-1, -2, -3};
  for (int i = 0; i < 1100; ++i) Stroke(shorts, "m 0 " + std::to_string(i * 7) + " l 100 " + std::to_string(i * 7));
  EXPECT_EQ(shorts.shortHorizontalCount, C_PDF_PageState::kShortRuleLimit);
  EXPECT_EQ(shorts.shortHorizontal[999].position, -3);
  EXPECT_EQ(shorts.longHorizontalCount, 0);
  // A full short array still lets a short piece widen a long rule.
  Stroke(shorts, "m 0 3000 l 300 3000");
  Stroke(shorts, "m 250 3001 l 350 3001");
  ASSERT_EQ(shorts.longHorizontalCount, 1);
  EXPECT_EQ(shorts.longHorizontal[0].end, 350);
  // From 998 records on, boxes leave the array alone.
  Fill(shorts, "re 0 0 120 100");
  EXPECT_EQ(shorts.shortHorizontalCount, C_PDF_PageState::kShortRuleLimit);
  EXPECT_EQ(shorts.shortHorizontal[1].position, 7);
}

}  // namespace
