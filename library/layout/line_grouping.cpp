#include "layout/line_grouping.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/font_list.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "content/text_item_edit.h"
#include "layout/column_groups.h"
#include "layout/coord_list.h"
#include "reader/document.h"

namespace {

constexpr int32_t kBandSlots = C_PDF_PageContent::kLineBandSlots;
constexpr char16_t kBlank = 0x20;
// A gap between words at least this many ems wide parts two cells of a table row: producers that
// set cells apart with explicit moves leave gaps the text builder turns into runs of blanks, and a
// word space, even a justified one, stays well below it (groff's tbl sets columns 1.5 ems apart).
constexpr double kCellGapEms = 1.4;
// Every cut copies the item's arrays whole, so only items of a table row's length are cut, and a
// page gets a bounded number of cuts: a hostile page of long runs of gaps costs no more than that.
constexpr int32_t kMaxCutUnits = 512;
constexpr int32_t kMaxCutsPerPage = 5000;
// Items whose baselines lie this close (points) stand on one line for the cut pass.
constexpr float kSameBaseline = 3.0f;
// Two rows of a table stand at most this many ems apart, baseline to baseline, and their cell gaps
// share at least this many ems: a table's column gutter is as wide as its narrowest gap.
constexpr float kRowSpacingEms = 3.0f;
constexpr float kCellOverlapEms = 1.0f;
// A piece of East Asian text and a piece of other text stand on one line when their heights (top
// to baseline) overlap by at least this share of the taller one's height, whatever their
// baselines: a CJK face sets a row's label a couple of points below the Latin figures beside it,
// where lines of text a line apart overlap little or not at all, and a raised or lowered piece of
// smaller text stays a piece of its own. Pieces of one writing on different baselines stay apart
// (the lines of two columns a few points out of step).
constexpr float kSameLineOverlap = 0.65f;
// A piece is held against at most this many of the lines above it.
constexpr size_t kLinesLookedBack = 8;

// The page's text items in list order, each with its line. The line list keeps its keys once it
// is built (the passes change only flags and band ids), so an item's nearest line is found once.
struct PageLines {
  C_PDF_PageContent* page;
  C_CoordList* list;
  std::vector<C_PDF_TextItem*> items;
  std::vector<C_CoordNode*> lineOf;
};

// The horizontal extents of the items of one line, left to right.
using LineSpans = std::vector<std::pair<float, float>>;

// The blank runs of an item that may part two cells: from the first blank of a run to the next
// glyph, each at least kCellGapEms wide. None for an item the cut pass leaves whole.
std::vector<std::pair<float, float>> WideGaps(const C_PDF_TextItem* item) {
  std::vector<std::pair<float, float>> gaps;
  if (item->skipMark || !(item->meanSize > 0.0) || item->capacity > kMaxCutUnits) return gaps;
  const int32_t n = std::min({item->glyphCount, int32_t(item->text.size()), int32_t(item->positions.size())});
  const auto& p = item->positions;
  for (int32_t i = 1; i < n; ++i) {
    ++LayoutSteps;
    if (item->text[size_t(i)] != kBlank || item->text[size_t(i - 1)] == kBlank) continue;
    int32_t j = i;
    while (j < n && item->text[size_t(j)] == kBlank) ++j;
    if (j >= n) break;
    if (p[size_t(j)] - p[size_t(i)] >= kCellGapEms * item->meanSize) gaps.emplace_back(p[size_t(i)], p[size_t(j)]);
    i = j;
  }
  return gaps;
}

// Cuts an item at the first of its wide gaps where it can be cut; each part is then a number or not
// by its own text. False when no gap could be cut.
bool CutAtFirstWideGap(C_PDF_TextItem* item) {
  for (const auto& gap : WideGaps(item)) {
    ++LayoutSteps;
    if (!SplitTextItemAt(item, gap.first)) continue;
    for (C_PDF_TextItem* part : {item, item->next})
      part->numeric = IsNumberText(part->text.data(), 0, part->glyphCount, false) ? 1 : 0;
    return true;
  }
  return false;
}

// One baseline of the page as the cut pass sees it: where its text lies and the wide blanks
// between, whether those are gaps inside an item or space between items.
struct GapLine {
  float baseline = 0.0f, size = 0.0f;  // size: the smallest of its items' sizes
  float left = 0.0f, right = 0.0f;
  LineSpans blanks;                   // left to right, disjoint
  std::vector<C_PDF_TextItem*> items;  // those with wide gaps of their own
};

// The page's unrotated text items grouped by baseline, top to bottom. Items of a non-finite extent
// take no part: they cannot be ordered.
std::vector<GapLine> GapLines(C_PDF_PageContent* page) {
  std::vector<C_PDF_TextItem*> items;
  for (C_PDF_TextItem* item = page->firstItem; item; item = item->next) {
    ++LayoutSteps;
    if (IsLayoutTextItem(item) && item->angle == 0 && std::isfinite(item->baseline) && std::isfinite(item->left) &&
        std::isfinite(item->right) && item->meanSize > 0.0 && item->right >= item->left)
      items.push_back(item);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->baseline < b->baseline; });
  std::vector<GapLine> lines;
  LineSpans ink;
  for (size_t k = 0; k < items.size();) {
    GapLine line;
    line.baseline = items[k]->baseline;
    line.size = float(items[k]->meanSize);
    ink.clear();
    for (; k < items.size() && items[k]->baseline - line.baseline <= kSameBaseline; ++k) {
      C_PDF_TextItem* item = items[k];
      line.size = std::min(line.size, float(item->meanSize));
      float from = item->left;
      const auto gaps = WideGaps(item);
      for (const auto& [start, stop] : gaps) {
        ++LayoutSteps;
        ink.emplace_back(from, std::clamp(start, from, item->right));
        from = std::clamp(stop, from, item->right);
      }
      ink.emplace_back(from, item->right);
      if (!gaps.empty()) line.items.push_back(item);
    }
    std::sort(ink.begin(), ink.end());
    line.left = ink.front().first;
    float reach = ink.front().second;
    for (const auto& [from, to] : ink) {
      ++LayoutSteps;
      if (from - reach >= kCellGapEms * line.size) line.blanks.emplace_back(reach, from);
      reach = std::max(reach, to);
    }
    line.right = reach;
    lines.push_back(std::move(line));
  }
  return lines;
}

// The overlap of [a0, a1] and [b0, b1]; negative when they are apart.
float Overlap(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0); }

// Whether every blank of `a` lies across a blank of `b` or beyond b's text, by at least `need`
// (a cell of one row left empty in the other). `shared` is set when a blank of `a` meets one of b's
// blanks between its text.
bool BlanksMeet(const GapLine& a, const GapLine& b, float need, bool& shared) {
  for (const auto& [g0, g1] : a.blanks) {
    ++LayoutSteps;
    bool met = false;
    // b's blanks that reach past this one's start, while they start before its end.
    auto h = std::lower_bound(b.blanks.begin(), b.blanks.end(), g0,
                              [](const std::pair<float, float>& blank, float x) { return blank.second <= x; });
    for (; h != b.blanks.end() && h->first < g1 && !met; ++h) {
      ++LayoutSteps;
      met = Overlap(g0, g1, h->first, h->second) >= need;
    }
    shared = shared || met;
    met = met || Overlap(g0, g1, -HUGE_VALF, b.left) >= need || Overlap(g0, g1, b.right, HUGE_VALF) >= need;
    if (!met) return false;
  }
  return true;
}

// Two lines are rows of one table when their blanks line up both ways and at least one pair of them
// meets between the text: the cells of every row stand over the same columns. The wide word gaps of
// loose or justified running text fall where they may, and lines of it almost never agree on all.
bool RowsOfOneTable(const GapLine& a, const GapLine& b) {
  if (a.blanks.empty() || b.blanks.empty()) return false;
  if (std::fabs(b.baseline - a.baseline) > kRowSpacingEms * std::max(a.size, b.size)) return false;
  const float need = kCellOverlapEms * std::min(a.size, b.size);
  bool shared = false;
  return BlanksMeet(a, b, need, shared) && BlanksMeet(b, a, need, shared) && shared;
}

// Outside the Normal layout the table lines of the Frame and Simple layouts are written cell by
// cell, so an item that holds two cells of a row is cut at the wide gaps between them. Only a line
// whose blanks line up with the line above or below is a row of cells; a wide gap in running text
// (loose, justified or letter-spaced) stays inside its item, so the line reads as one.
void SplitAtWideGaps(C_PDF_PageContent* page) {
  const std::vector<GapLine> lines = GapLines(page);
  int32_t cuts = 0;
  for (size_t k = 0; k < lines.size() && cuts < kMaxCutsPerPage; ++k) {
    ++LayoutSteps;
    const GapLine& line = lines[k];
    if (line.items.empty()) continue;
    const bool row = (k > 0 && RowsOfOneTable(line, lines[k - 1])) ||
                     (k + 1 < lines.size() && RowsOfOneTable(line, lines[k + 1]));
    if (!row) continue;
    // The loop goes on with each cut-off part, which may hold further gaps.
    for (C_PDF_TextItem* item : line.items)
      for (C_PDF_TextItem* part = item; cuts < kMaxCutsPerPage && CutAtFirstWideGap(part); part = part->next) ++cuts;
  }
}

int32_t Centre(const C_PDF_TextItem* item) { return TruncatePoints((item->left + item->end) * 0.5f); }

// Whether an item holds East Asian text.
bool HoldsEastAsian(const C_PDF_TextItem* item) {
  const int32_t n = std::min(item->glyphCount, int32_t(item->text.size()));
  for (int32_t i = 0; i < n; ++i)
    if (IsEastAsianWide(item->text[size_t(i)])) return true;
  return false;
}

// Gives every item the key of its line: the items whose heights overlap far enough, East Asian
// text beside other text, stand on one line, keyed by the baseline most of them share (on a tie,
// the one first reaching that count). Items are taken by baseline from the top, each joining the
// line above it whose first item, of the other writing, it overlaps most; a line is measured by its
// first item alone, so that a line cannot creep down the page piece by piece. An item without a
// height of its own keeps its own baseline.
void GroupLevelItems(const std::vector<C_PDF_TextItem*>& items) {
  struct Line {
    float top, bottom;
    bool eastAsian;
    std::vector<C_PDF_TextItem*> members;
  };
  std::vector<C_PDF_TextItem*> level;
  level.reserve(items.size());
  for (C_PDF_TextItem* item : items) {
    ++LayoutSteps;
    item->LineGroupKey = TruncatePoints(item->baseline);
    if (std::isfinite(item->baseline) && std::isfinite(item->top) && item->baseline > item->top) level.push_back(item);
  }
  std::stable_sort(level.begin(), level.end(),
                   [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->baseline < b->baseline; });
  std::vector<Line> lines;
  for (C_PDF_TextItem* item : level) {
    ++LayoutSteps;
    const float h = item->baseline - item->top;
    const bool eastAsian = HoldsEastAsian(item);
    Line* best = nullptr;
    float bestShare = kSameLineOverlap;
    // The lines' bottoms rise with their order: once one ends above the item, all before it do.
    for (size_t k = lines.size(), looked = 0; k-- > 0 && looked < kLinesLookedBack; ++looked) {
      ++LayoutSteps;
      Line& line = lines[k];
      if (line.bottom <= item->top) break;
      if (line.eastAsian == eastAsian) continue;
      const float overlap = std::min(line.bottom, item->baseline) - std::max(line.top, item->top);
      const float share = overlap / std::max(line.bottom - line.top, h);
      if (share >= bestShare) {
        best = &line;
        bestShare = share;
      }
    }
    if (best) best->members.push_back(item);
    else lines.push_back(Line{item->top, item->baseline, eastAsian, {item}});
  }
  std::map<int32_t, size_t> counts;
  for (const Line& line : lines) {
    if (line.members.size() < 2) continue;
    counts.clear();
    int32_t key = line.members.front()->LineGroupKey;
    size_t most = 0;
    for (const C_PDF_TextItem* member : line.members) {
      ++LayoutSteps;
      const size_t n = ++counts[member->LineGroupKey];
      if (n > most) {
        most = n;
        key = member->LineGroupKey;
      }
    }
    for (C_PDF_TextItem* member : line.members) member->LineGroupKey = key;
  }
}

void BuildLineList(PageLines& p) {
  p.list = new C_CoordList;
  p.page->LineList = p.list;
  for (C_PDF_TextItem* item = p.page->firstItem; item; item = item->next) {
    ++LayoutSteps;
    if (IsLayoutTextItem(item)) p.items.push_back(item);
  }
  GroupLevelItems(p.items);
  for (C_PDF_TextItem* item : p.items) {
    ++LayoutSteps;
    p.list->Insert(item->LineGroupKey, 1, TruncatePoints(item->right - item->left), TruncatePoints(item->left),
                   TruncatePoints(item->right), 0, FontIdentity(p.page->document, item), item->meanSize);
  }
  p.list->MergeClose(Options.NormalLayout || Options.UseOCR == 2 ? 5 : 3);
  p.lineOf.reserve(p.items.size());
  for (C_PDF_TextItem* item : p.items) p.lineOf.push_back(p.list->FindNearest(item->LineGroupKey));
}

// A line of one item, or of items covering more than 97% of its span, is running text.
void FlagTextLines(PageLines& p) {
  for (C_CoordNode* line : p.lineOf) {
    ++LayoutSteps;
    if (line->weight == 1 || line->fillRatio > 0.97) line->textLine = 1;
  }
}

// Whether an item of `line` reaches across a gap between two items of `table` (both sorted by left
// edge): a paragraph that runs over a table's columns, where a table's own one-cell row stays within
// its column.
bool SpansTableGap(const LineSpans& line, const LineSpans& table) {
  // The gaps left to right: both their starts (the rightmost end so far) and their ends rise.
  std::vector<std::pair<float, float>> gaps;
  float reach = table.empty() ? 0.0f : table[0].second;
  for (size_t k = 1; k < table.size(); ++k) {
    ++LayoutSteps;
    if (reach < table[k].first) gaps.emplace_back(reach, table[k].first);
    reach = std::max(reach, table[k].second);
  }
  // An item crosses a gap when the first gap that starts after its left edge ends before its right.
  for (const auto& [left, right] : line) {
    ++LayoutSteps;
    const auto gap = std::upper_bound(gaps.begin(), gaps.end(), left,
                                      [](float x, const std::pair<float, float>& g) { return x < g.first; });
    if (gap != gaps.end() && gap->second < right) return true;
  }
  return false;
}

// One to three well-filled text lines between two table lines (the second not followed by a text
// line) belong to the table. With `spans` (outside the Normal layout, whose tables are written as
// rows) lines that run across a gap of either table line stay text: two tables with a paragraph
// between them stay two tables.
void AbsorbShortTextRuns(C_CoordList* list, const std::map<const C_CoordNode*, LineSpans>* spans) {
  auto spansGap = [&](const C_CoordNode* l, const C_CoordNode* table) {
    const auto line = spans->find(l), cells = spans->find(table);
    return line != spans->end() && cells != spans->end() && SpansTableGap(line->second, cells->second);
  };
  for (C_CoordNode* p = list->head; p; p = p->next) {
    ++LayoutSteps;
    if (p->textLine) continue;
    int count = 0;
    C_CoordNode* q = nullptr;
    for (C_CoordNode* l = p->next; l; l = l->next) {
      ++LayoutSteps;
      if (!l->textLine) {
        q = l;
        break;
      }
      if (l->fillRatio < 0.9) {
        count = 0;
        break;
      }
      ++count;
    }
    if (!q || (q->next && q->next->textLine) || count < 1 || count > 3) continue;
    if (spans) {
      bool across = false;
      for (C_CoordNode* l = p->next; l != q && !across; l = l->next) across = spansGap(l, p) || spansGap(l, q);
      if (across) continue;
    }
    for (C_CoordNode* l = p->next; l != q; l = l->next) l->textLine = 0;
  }
}

void FlagBandBreaks(C_CoordList* list) {
  for (C_CoordNode* l = list->head; l; l = l->next) l->breakFlag = 0;
  int64_t previousGap = 100000;
  double s = 0.0;
  for (C_CoordNode* l = list->head; l; l = l->next) {
    ++LayoutSteps;
    C_CoordNode* n = l->next;
    if (!n) {
      l->breakFlag = 1;
      break;
    }
    C_CoordNode* m = n->next;
    // An indented line starts a new block under the Normal layout.
    if (Options.NormalLayout && int64_t(n->low) - l->low > 50) {
      l->breakFlag = 1;
      continue;
    }
    if (l->textLine && n->textLine) {
      if (l->meanSize - n->meanSize > 1.5) l->breakFlag = 1;
      if (l->attribute != 0 && n->attribute != 0 && l->attribute != n->attribute) l->breakFlag = 1;
      if (l->extentSum < 0.75 * n->extentSum) l->breakFlag = 1;
      if (0.75 * l->extentSum > n->extentSum) n->breakFlag = 1;
    }
    const int64_t gap = int64_t(n->key) - l->key;
    const double f = l->textLine ? 1.44 : 2.2;
    if (m) {
      s = m->meanSize;
      const int64_t nextGap = int64_t(m->key) - n->key;
      if (gap > n->meanSize && nextGap > m->meanSize && gap > f * double(nextGap)) l->breakFlag = 1;
    }
    if (gap > n->meanSize && previousGap > s && gap > f * double(previousGap)) l->breakFlag = 1;
    previousGap = gap;
  }
}

// Text bands and table bands are numbered apart, each from 0. The result is the table count the
// spread test runs up to: 0 without table lines, 1 when the count ended at 0.
int32_t AssignBandIds(C_CoordList* list) {
  int32_t text = -1, table = -1;
  bool tableSeen = false;
  for (C_CoordNode* l = list->head; l; l = l->next) {
    ++LayoutSteps;
    int32_t& counter = l->textLine ? text : table;
    tableSeen = tableSeen || !l->textLine;
    if (counter == -1) counter = 0;
    l->bandId = counter;
    C_CoordNode* n = l->next;
    if (n && n->textLine != l->textLine) ++(n->textLine ? text : table);
    else if (l->breakFlag) ++counter;
  }
  if (!tableSeen) return 0;
  return table == 0 ? 1 : table;
}

int32_t RebuildBands(C_CoordList* list) {
  FlagBandBreaks(list);
  return AssignBandIds(list);
}

// A table band of one line whose items fill more than 90% of its span is running text.
void PromoteFullLines(C_CoordList* list) {
  for (C_CoordNode* p = list->head; p && p->next; p = p->next) {
    ++LayoutSteps;
    C_CoordNode* n = p->next;
    const bool startsBand = p->textLine || p->bandId != n->bandId;
    const bool endsBand = !n->next || n->next->textLine || n->next->bandId != n->bandId;
    if (!n->textLine && n->fillRatio > 0.9 && startsBand && endsBand) n->textLine = 1;
  }
}

// A band of text lines whose items are short beside the span they cover is a table.
void ConvertNarrowTextRuns(C_CoordList* list) {
  C_CoordNode* l = list->head;
  while (l) {
    if (!l->textLine) {
      ++LayoutSteps;
      l = l->next;
      continue;
    }
    const int32_t band = l->bandId;
    int32_t low = l->low, high = l->high;
    int64_t weights = 0, widths = 0;
    C_CoordNode* end = l;
    for (; end && end->textLine && end->bandId == band; end = end->next) {
      ++LayoutSteps;
      low = std::min(low, end->low);
      high = std::max(high, end->high);
      weights += end->weight;
      widths += end->extentSum;
    }
    const double span = double(high) - double(low);
    // A run of no span is not spread over anything.
    if (weights > 0 && span != 0.0 && double(widths) / double(weights) / span < 0.5)
      for (C_CoordNode* r = l; r != end; r = r->next) r->textLine = 0;
    l = end;
  }
}

void CopyLineFlagsToItems(PageLines& p) {
  for (size_t i = 0; i < p.items.size(); ++i) {
    ++LayoutSteps;
    p.items[i]->IsTextLine = p.lineOf[i]->textLine;
    p.items[i]->BandId = p.lineOf[i]->bandId;
    p.items[i]->IsSpreadText = 0;
  }
}

// A table band of more than four items, nearly all words, most of them starting in lower case or
// with no letter, is running text spaced out (justified or letter-spaced): its items are flagged
// and the narrow ones widened to the mean width.
void FlagSpreadTextGroups(PageLines& p, int32_t lastBand) {
  struct Sums {
    int32_t n = 0, words = 0, lowerStarts = 0;
    float widths = 0.0f;
  };
  std::vector<Sums> bands(size_t(std::max(lastBand, -1) + 1));
  std::vector<C_PDF_TextItem*> members;
  for (C_PDF_TextItem* item : p.items) {
    ++LayoutSteps;
    if (item->IsTextLine != 0 || item->BandId < 0 || item->BandId > lastBand) continue;
    Sums& s = bands[size_t(item->BandId)];
    ++s.n;
    s.widths += item->right - item->left;
    if (item->numeric == 0) {
      ++s.words;
      const char16_t first = item->glyphCount > 0 ? item->text[0] : 0;
      if (!IsUnicodeLetter(first) || IsUnicodeLowerCase(first)) ++s.lowerStarts;
    }
    members.push_back(item);
  }
  for (C_PDF_TextItem* item : members) {
    ++LayoutSteps;
    const Sums& s = bands[size_t(item->BandId)];
    // A band without words is not text, whatever its share of them.
    if (s.n <= 4 || s.words == 0 || double(s.words) / double(s.n - 1) <= 0.95 ||
        double(s.lowerStarts) / double(s.words) <= 0.6)
      continue;
    const float mean = s.widths / float(s.n);
    item->IsSpreadText = 1;
    if (item->right - item->left < mean) item->end = item->left + mean;
  }
}

C_LineBand* BandOf(C_PDF_PageContent* page, int32_t id) {
  if (id < 0 || id >= kBandSlots) return nullptr;
  C_LineBand*& slot = page->LineBands[id];
  if (!slot) {
    slot = new C_LineBand;
    C_LineBand::Create(slot);
  }
  return slot;
}

void ReleaseBands(C_PDF_PageContent* page) {
  for (C_LineBand*& band : page->LineBands) {
    if (!band) continue;
    C_LineBand::Release(band);
    delete band;
    band = nullptr;
  }
  // The slot row itself goes too: a page keeps its content until the conversion ends, and a
  // document of many pages must not hold a row for every page it has written.
  page->LineBands.Clear();
}

void InsertEdge(C_CoordList& list, int32_t key, const C_PDF_TextItem* item, uint8_t flag) {
  list.Insert(key, 1, 0, TruncatePoints(item->top), TruncatePoints(item->baseline), flag, 0, 0.0);
}

// The weight of the node nearest to c; 0 without a list or a node.
int32_t NearestWeight(const C_CoordList* list, int32_t c) {
  const C_CoordNode* node = list ? list->FindNearest(c) : nullptr;
  return node ? node->weight : 0;
}

// Numeric table items align on the edge that most items of their band share: left 1, centre 2,
// right 3; spread text is centred; words get 0.
void ClassifyItemAlignment(PageLines& p) {
  for (size_t i = 0; i < p.items.size(); ++i) {
    ++LayoutSteps;
    C_PDF_TextItem* item = p.items[i];
    item->BandId = p.lineOf[i]->bandId;
    if (item->IsTextLine) continue;
    C_LineBand* band = BandOf(p.page, item->BandId);
    if (!band) continue;
    if (!item->IsSpreadText) {
      InsertEdge(*band->leftEdges, TruncatePoints(item->left), item, item->numeric);
      InsertEdge(*band->rightEdges, TruncatePoints(item->end), item, item->numeric);
    }
    InsertEdge(*band->centres, Centre(item), item, item->numeric);
  }
  for (int32_t id = 0; id < kBandSlots && p.page->LineBands[id]; ++id) {
    ++LayoutSteps;
    C_LineBand* band = p.page->LineBands[id];
    band->leftEdges->MergeClose(10);
    band->centres->MergeClose(3);
    band->rightEdges->MergeClose(10);
  }
  for (size_t i = 0; i < p.items.size(); ++i) {
    ++LayoutSteps;
    C_PDF_TextItem* item = p.items[i];
    if (item->IsTextLine) continue;
    item->BandId = p.lineOf[i]->bandId;
    const C_LineBand* band = item->BandId >= 0 && item->BandId < kBandSlots ? p.page->LineBands[item->BandId] : nullptr;
    if (item->IsSpreadText) {
      item->AlignClass = 2;
    } else if (item->numeric == 1) {
      const int32_t wl = NearestWeight(band ? band->leftEdges.get() : nullptr, TruncatePoints(item->left));
      const int32_t wc = NearestWeight(band ? band->centres.get() : nullptr, Centre(item));
      const int32_t wr = NearestWeight(band ? band->rightEdges.get() : nullptr, TruncatePoints(item->end));
      item->AlignClass = wl > 3 && wl > wc && wl > wr   ? 1
                         : wc > 3 && wc > wl && wc > wr ? 2
                         : wr > 3 && wr > wl && wr > wc ? 3
                                                        : 2;
    } else {
      item->AlignClass = 0;
    }
  }
  ReleaseBands(p.page);
}

// The bands that stay: every table item's three edges, the numeric flag on its alignment edge (on
// all three for words). Unmerged: the alignment columns condense them.
void FillLineBands(PageLines& p) {
  for (size_t i = 0; i < p.items.size(); ++i) {
    ++LayoutSteps;
    C_PDF_TextItem* item = p.items[i];
    if (item->IsTextLine) continue;
    item->BandId = p.lineOf[i]->bandId;
    const bool made = item->BandId >= 0 && item->BandId < kBandSlots && p.page->LineBands[item->BandId];
    C_LineBand* band = BandOf(p.page, item->BandId);
    if (!band) continue;
    if (!made) band->spreadText = item->IsSpreadText;
    const int32_t a = item->AlignClass;
    const uint8_t numeric = item->numeric;
    InsertEdge(*band->leftEdges, TruncatePoints(item->left), item, a == 1 || a == 0 ? numeric : 0);
    InsertEdge(*band->centres, Centre(item), item, a == 2 || a == 0 ? numeric : 0);
    InsertEdge(*band->rightEdges, TruncatePoints(item->end), item, a == 3 || a == 0 ? numeric : 0);
  }
}

}  // namespace

int32_t FontIdentity(C_PDF_Document* document, const C_PDF_TextItem* item) {
  auto faceOf = [document](uint32_t style) {
    C_PDF_FontListEntry* entry = FindFontListEntry(document, style);
    C_PDF_FontListEntry* face = entry ? FindMetricsEntry(document->fontList, *entry) : nullptr;
    return face ? int32_t(face->id) : 0;
  };
  if (item->commonStyle != 0 || !document) return faceOf(item->commonStyle);
  // Units of several styles: the face that more than half of the non-blank units are set in. A
  // paragraph's line holding a word of a fixed-pitch face keeps the face of its running text, so
  // that a heading of another face below it still ends the paragraph's band.
  const size_t n = std::min({size_t(std::max(item->glyphCount, 0)), item->text.size(), item->styles.size()});
  std::map<int32_t, size_t> counts;
  size_t units = 0;
  uint32_t style = 0;
  int32_t face = 0;
  for (size_t i = 0; i < n; ++i) {
    ++LayoutSteps;
    if (item->text[i] == kBlank) continue;
    // Units of one style come in runs: the face is looked up once a run.
    if (units == 0 || item->styles[i] != style) {
      style = item->styles[i];
      face = faceOf(style);
    }
    ++units;
    ++counts[face];
  }
  for (const auto& [id, count] : counts)
    if (id != 0 && 2 * count > units) return id;
  return 0;
}

bool IsLayoutTextItem(const C_PDF_TextItem* item) {
  return item->isText != 0 && item->kind == C_PDF_TextItem::kText;
}

int32_t LineLookupKey(const C_PDF_TextItem* item) {
  return item->LineGroupKey != C_PDF_TextItem::kNoLineGroup ? item->LineGroupKey : TruncatePoints(item->baseline);
}

void ReleasePageLayout(C_PDF_PageContent* page) {
  ReleaseBands(page);
  if (page->LineList) {
    page->LineList->Release();
    delete page->LineList;
    page->LineList = nullptr;
  }
  page->BlockBounds = C_BlockBounds();
  ReleaseColumnGroups(page);
}

void GroupPageItems(C_PDF_PageContent* page) {
  ReleasePageLayout(page);
  if (!Options.NormalLayout) SplitAtWideGaps(page);
  PageLines p{page, nullptr, {}, {}};
  BuildLineList(p);
  C_CoordList* list = p.list;
  std::map<const C_CoordNode*, LineSpans> spans;
  if (!Options.NormalLayout) {
    for (size_t i = 0; i < p.items.size(); ++i) spans[p.lineOf[i]].emplace_back(p.items[i]->left, p.items[i]->right);
    for (auto& [line, extents] : spans) std::sort(extents.begin(), extents.end());
  }
  const auto* lineSpans = Options.NormalLayout ? nullptr : &spans;
  FlagTextLines(p);
  AbsorbShortTextRuns(list, lineSpans);
  RebuildBands(list);
  PromoteFullLines(list);
  RebuildBands(list);
  ConvertNarrowTextRuns(list);
  AbsorbShortTextRuns(list, lineSpans);
  RebuildBands(list);
  PromoteFullLines(list);
  const int32_t lastBand = RebuildBands(list);
  // A band past the page's band slots has nowhere to keep its edges: its lines are laid out as
  // running text.
  for (C_CoordNode* l = list->head; l; l = l->next)
    if (!l->textLine && l->bandId >= kBandSlots) l->textLine = 1;
  CopyLineFlagsToItems(p);
  FlagSpreadTextGroups(p, lastBand);
  ClassifyItemAlignment(p);
  FillLineBands(p);
}
