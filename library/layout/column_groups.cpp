#include "layout/column_groups.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/page_content.h"
#include "content/page_state.h"
#include "content/text_builder.h"
#include "content/text_item.h"
#include "layout/line_grouping.h"

std::string* ColumnScanTrace = nullptr;
uint64_t ColumnScanBoundHits = 0;
uint64_t ColumnScanVisits = 0;

namespace {

constexpr int32_t kMaxColumns = 100;
constexpr size_t kMaxRowPairs = 199;
constexpr int32_t kMargin = 10;  // twips of slack around a column
constexpr size_t kNone = SIZE_MAX;
// Items the scan may visit per cell item of the page (and at least kMinVisits) before it gives up
// on the page: restarts re-walk lines, and a page built to make them loop must not hang the caller.
constexpr uint64_t kVisitsPerItem = 50;
constexpr uint64_t kMinVisits = 4096;
// Backward walks over the items before the previous one stop after this many items: an overlap
// as one row needs the two items to stand side by side, a few items apart in the chain at most.
constexpr int kWalkBackLimit = 64;

void ReleaseGroup(C_ColumnGroup* group) { delete group; }

[[maybe_unused]] const bool kReleaserInstalled = [] {
  PageLayoutReleasers.columnGroup = ReleaseGroup;
  return true;
}();

int32_t MinWidth() { return Options.Column_Paragraph_Min_Width; }

bool IsFree(const C_PDF_TextItem* item) { return IsLayoutTextItem(item) && item->GroupId == 0; }

int32_t Left(const C_PDF_TextItem* item) { return TwipsOf(item->left); }
int32_t Right(const C_PDF_TextItem* item) { return TwipsOf(item->right); }

double Size(const C_PDF_TextItem* item) { return item->meanSize; }

bool StartsWith(const C_PDF_TextItem* item, char16_t ch) {
  return item->glyphCount > 0 && !item->text.empty() && item->text[0] == ch;
}

// The rule records of an array as far as its count reaches (a count from a hostile page state
// is clamped to the array's room).
int32_t VerticalCount(const C_PDF_PageState* node) {
  return std::clamp(node->longVerticalCount, 0, C_PDF_PageState::kRuleCapacity);
}
int32_t HorizontalCount(const C_PDF_PageState* node) {
  return std::clamp(node->longHorizontalCount, 0, C_PDF_PageState::kRuleCapacity);
}

void Trace(const char* event, const C_PDF_TextItem* item, int32_t column, const char* reason) {
  if (!ColumnScanTrace) return;
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%s %d %d %s\n", event, item ? item->LineNumber : -1, column, reason);
  *ColumnScanTrace += buffer;
}

// The work of a range of the chain: its free items and their columns (from 0).
C_ColumnWork WorkOf(const std::vector<C_PDF_TextItem*>& chain, size_t first, size_t last,
                    const std::vector<C_ColumnSpan>& columns, const std::vector<C_RowPair>& pairs) {
  C_ColumnWork work;
  work.columns = columns;
  work.pairs = pairs;
  for (size_t i = first; i <= last && i < chain.size(); ++i) {
    if (!IsFree(chain[i])) continue;
    work.items.push_back(chain[i]);
    work.itemColumn.push_back(chain[i]->GroupColumn - 1);
  }
  ColumnScanVisits += work.items.size();
  return work;
}

void WriteBack(const C_ColumnWork& work) {
  for (size_t k = 0; k < work.items.size(); ++k) work.items[k]->GroupColumn = work.itemColumn[k] + 1;
}

// The column of `columns` that holds the item's edges; the nearest by start when none does.
int32_t ColumnHolding(const std::vector<C_ColumnSpan>& columns, int32_t x0, int32_t x1) {
  int32_t best = -1;
  int64_t bestDistance = INT64_MAX;
  for (size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].start <= x0 && x1 <= columns[c].end) return int32_t(c);
    const int64_t d = std::llabs(int64_t(columns[c].start) - x0);
    if (d < bestDistance) bestDistance = d, best = int32_t(c);
  }
  return best;
}

bool HasPair(const std::vector<C_RowPair>& pairs, int32_t lo, int32_t hi) {
  return std::any_of(pairs.begin(), pairs.end(), [&](const C_RowPair& p) { return p.lo == lo && p.hi == hi; });
}

// Renumbers a column index when columns lo + 1 .. hi fold into lo. A row pair folded onto one
// column is dropped: it no longer names two columns to keep apart.
int32_t FoldedColumn(int32_t c, int32_t lo, int32_t hi) {
  if (c > lo && c <= hi) return lo;
  if (c > hi) return c - (hi - lo);
  return c;
}

// The vertical-rule test of ReconcileNarrowColumns: whether a rule standing at the bottom of the
// range's first or last item lies within [from, to] (twips).
bool RuleBetween(const C_PDF_PageState* node, const C_ColumnWork& work, int32_t from, int32_t to) {
  if (!node || work.items.empty()) return false;
  const double bottoms[2] = {work.items.front()->baseline, work.items.back()->baseline};
  for (int32_t r = 0; r < VerticalCount(node); ++r) {
    const C_PDF_RuleRecord& rule = node->longVertical[r];
    const bool atBottom = std::any_of(std::begin(bottoms), std::end(bottoms),
                                      [&](double b) { return rule.start <= b && b <= rule.end; });
    if (!atBottom) continue;
    const int32_t x = TwipsOf(float(rule.position));
    if (x >= from && x <= to) return true;
  }
  return false;
}

// Per column of a work: what ValidateColumns weighs.
struct ColumnStats {
  double width = 0.0;  // points
  int32_t items = 0;
  int32_t lines = 0;
  int32_t numeric = 0;
  int32_t wide = 0;
  int32_t lastLine = INT_MIN;
};

std::vector<ColumnStats> StatsOf(const C_ColumnWork& work) {
  std::vector<ColumnStats> stats(work.columns.size());
  for (size_t k = 0; k < work.items.size(); ++k) {
    const int32_t c = work.itemColumn[k];
    if (c < 0 || size_t(c) >= stats.size()) continue;
    const C_PDF_TextItem* item = work.items[k];
    ColumnStats& s = stats[size_t(c)];
    const double w = double(item->right) - double(item->left);
    s.width += w;
    ++s.items;
    if (item->LineNumber > s.lastLine) ++s.lines, s.lastLine = item->LineNumber;
    if (item->numeric) ++s.numeric;
    if (w * 20.0 > 0.9 * double(work.columns[size_t(c)].end - work.columns[size_t(c)].start)) ++s.wide;
  }
  ColumnScanVisits += work.items.size();
  return stats;
}

bool IsTextColumn(const ColumnStats& s, const C_ColumnSpan& column) {
  const double cw = double(column.end) - double(column.start);
  const double filled = s.width * 20.0;
  const bool full = filled >= 0.6 * cw * s.lines || (s.lines >= 21 && filled >= 0.55 * cw * s.lines);
  if (full && s.numeric <= 0.7 * s.items) return true;
  return s.wide >= 6;
}

// Which columns hold running text, for the narrow-column merges: bit 1 for a column whose items
// mostly hold words and start with a lower-case letter (the lines of a paragraph running on), bit 2
// for a column of full lines of text; both without figures and over a few lines at least. A narrow
// column of the first kind beside one of the second is a sidebar beside a body column, not a
// column of a table: merged, the two would be read as a table whose rows pair lines of different
// texts. A table's narrow columns hold figures, single words or labels that each open a row.
constexpr int32_t kRunningLines = 4;
constexpr uint8_t kRunsOn = 1, kFullText = 2;
// Whether the item holds words (a blank between two) and starts with a lower-case letter.
bool RunsOn(const C_PDF_TextItem& item) {
  int32_t first = 0;
  const int32_t n = std::min<int32_t>(item.glyphCount, int32_t(item.text.size()));
  while (first < n && IsBlankLike(item.text[size_t(first)])) ++first;
  if (first >= n || !IsUnicodeLowerCase(item.text[size_t(first)])) return false;
  bool word = false, gap = false;
  for (int32_t g = first; g < n; ++g) {
    const bool blank = IsBlankLike(item.text[size_t(g)]);
    if (!blank && word && gap) return true;
    if (blank) gap = word;
    else word = true;
  }
  return false;
}

// The RunsOn answer of each of the work's items (made once per merging step); empty when too few
// items run on for any column to be running text, and the merges need not ask.
std::vector<uint8_t> ItemsRunningOn(const C_ColumnWork& work) {
  std::vector<uint8_t> out(work.items.size(), 0);
  size_t count = 0;
  for (size_t i = 0; i < work.items.size(); ++i) count += out[i] = RunsOn(*work.items[i]) ? 1 : 0;
  ColumnScanVisits += work.items.size();
  if (count < size_t(kRunningLines)) out.clear();
  return out;
}

std::vector<uint8_t> RunningTextColumns(const C_ColumnWork& work, const std::vector<uint8_t>& itemsRunningOn) {
  if (itemsRunningOn.size() != work.items.size()) return std::vector<uint8_t>(work.columns.size(), 0);
  const std::vector<ColumnStats> stats = StatsOf(work);
  std::vector<int32_t> runOn(stats.size(), 0);
  for (size_t i = 0; i < work.items.size(); ++i) {
    const int32_t c = work.itemColumn[i];
    if (c >= 0 && size_t(c) < stats.size()) runOn[size_t(c)] += itemsRunningOn[i];
  }
  std::vector<uint8_t> flags(stats.size(), 0);
  for (size_t c = 0; c < stats.size(); ++c) {
    const ColumnStats& s = stats[c];
    if (s.lines < kRunningLines || s.numeric * 10 > s.items) continue;
    if (runOn[c] * 2 >= s.items) flags[c] |= kRunsOn;
    if (IsTextColumn(s, work.columns[c])) flags[c] |= kFullText;
  }
  return flags;
}

// Whether a narrow column and its neighbour are running text side by side, asked of one work
// while its columns merge: the items are read once, the columns again after each merge.
class RunningTextTest {
 public:
  explicit RunningTextTest(const C_ColumnWork& work) : work_(work) {}
  bool Beside(int32_t k, int32_t m) {
    if (!asked_) {
      items_ = ItemsRunningOn(work_);
      asked_ = true;
    }
    if (items_.empty()) return false;
    if (flags_.size() != work_.columns.size()) flags_ = RunningTextColumns(work_, items_);
    return k >= 0 && m >= 0 && size_t(k) < flags_.size() && size_t(m) < flags_.size() &&
           (flags_[size_t(k)] & kRunsOn) && (flags_[size_t(m)] & kFullText);
  }
  void Merged() { flags_.clear(); }

 private:
  const C_ColumnWork& work_;
  bool asked_ = false;
  std::vector<uint8_t> items_, flags_;
};

}  // namespace

int32_t TwipsOf(float points) {
  const double v = double(points) * 20.0;
  if (std::isnan(v)) return 0;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  return int32_t(v);
}

void ReleaseColumnGroups(C_PDF_PageContent* page) {
  for (C_ColumnGroup*& group : page->ColumnGroups) {
    delete group;
    group = nullptr;
  }
  page->ColumnGroups.Clear();
  page->GroupCount = 0;
}

// ---- Touching items ----

namespace {

// Whether a text cell of `cells` near index `at` (by line) straddles x while overlapping the item
// vertically. Only cells within a few lines of the item are looked at: the chain runs by line, and
// items further apart cannot overlap it.
bool Straddled(const std::vector<C_PDF_TextItem*>& cells, size_t at, const C_PDF_TextItem* item, double newLeft,
               double newRight, double q) {
  auto blocks = [&](const C_PDF_TextItem* c) {
    if (c == item) return false;
    if (!(c->top < item->baseline && c->baseline > item->top)) return false;
    return (c->right + q > newLeft && newLeft > c->left) || (c->left - q < newRight && newRight < c->right);
  };
  constexpr int kLines = 3, kItems = 500;
  for (size_t k = at, n = 0; k-- > 0 && n < kItems; ++n) {
    if (cells[k]->LineNumber < item->LineNumber - kLines) break;
    if (blocks(cells[k])) return true;
  }
  for (size_t k = at + 1, n = 0; k < cells.size() && n < kItems; ++k, ++n) {
    if (cells[k]->LineNumber > item->LineNumber + kLines) break;
    if (blocks(cells[k])) return true;
  }
  return false;
}

bool CentresOverlap(const C_PDF_TextItem* a, const C_PDF_TextItem* b) {
  const double ca = (double(a->top) + a->baseline) / 2.0, cb = (double(b->top) + b->baseline) / 2.0;
  return (ca >= b->top && ca <= b->baseline) || (cb >= a->top && cb <= a->baseline);
}

bool Nudge(const std::vector<C_PDF_TextItem*>& cells, size_t at, C_PDF_TextItem* item, const C_PDF_TextItem* other,
           double t) {
  const double q = t * 0.05, gap = t * 0.5;
  if (item->glyphCount <= 0 || other->glyphCount <= 0) return false;
  if (StartsWith(item, u'.') || StartsWith(item, u'$') || StartsWith(other, u'.') || StartsWith(other, u'$'))
    return false;
  const double larger = std::max(Size(item), Size(other));
  const bool apart = std::fabs(Size(item) - Size(other)) > 1.5 && CentresOverlap(item, other);
  if (!apart) return false;
  const double width = double(item->right) - item->left;
  double newLeft, newRight;
  if (other->right + q > item->left && item->left > other->left && std::fabs(item->left - other->right) < larger) {
    newLeft = other->right + gap;
    newRight = newLeft + width;
  } else if (other->left - q < item->right && item->right < other->right &&
             std::fabs(item->right - other->left) < larger) {
    newRight = other->left - gap;
    newLeft = newRight - width;
  } else {
    return false;
  }
  if (Straddled(cells, at, item, newLeft, newRight, q)) return false;
  item->left = float(newLeft);
  item->right = float(newRight);
  return true;
}

std::vector<C_PDF_TextItem*> TextCells(C_PDF_PageContent* page) {
  std::vector<C_PDF_TextItem*> cells;
  for (C_PDF_TextItem* it = page->CellItems; it; it = it->next)
    if (IsLayoutTextItem(it)) cells.push_back(it);
  return cells;
}

}  // namespace

bool NudgeItemFrom(C_PDF_PageContent* page, C_PDF_TextItem* item, const C_PDF_TextItem* other, double tolerance) {
  const std::vector<C_PDF_TextItem*> cells = TextCells(page);
  const size_t at = size_t(std::find(cells.begin(), cells.end(), item) - cells.begin());
  return Nudge(cells, at, item, other, tolerance);
}

void SeparateTouchingItems(C_PDF_PageContent* page, double tolerance) {
  const std::vector<C_PDF_TextItem*> cells = TextCells(page);
  for (size_t k = 1; k < cells.size(); ++k) {
    Nudge(cells, k, cells[k], cells[k - 1], tolerance);
    if (k >= 2 && Size(cells[k]) > 20.0) Nudge(cells, k, cells[k], cells[k - 2], tolerance);
  }
}

// ---- Vertical rules ----

void RemoveVerticalRule(C_PDF_PageState* node, int32_t k) {
  const int32_t count = VerticalCount(node);
  if (k < 0 || k >= count) return;
  for (int32_t r = k; r + 1 < count; ++r) node->longVertical[r] = node->longVertical[r + 1];
  node->longVerticalCount = count - 1;
}

void PruneVerticalRules(C_PDF_PageContent* page, C_PDF_PageState* node) {
  if (!node || VerticalCount(node) == 0) return;
  // A rule through an item's text is no column border.
  for (C_PDF_TextItem* it = page->CellItems; it; it = it->next) {
    if (!IsFree(it)) continue;
    for (int32_t r = 0; r < VerticalCount(node);) {
      const C_PDF_RuleRecord& rule = node->longVertical[r];
      if (rule.start <= it->baseline && it->baseline <= rule.end && it->left <= rule.position &&
          rule.position <= it->right)
        RemoveVerticalRule(node, r);
      else
        ++r;
    }
  }
  const double mw = MinWidth();
  // Rules closer to the longest than a narrow column are its doubles.
  int32_t longest = 0;
  for (int32_t r = 1; r < VerticalCount(node); ++r) {
    const C_PDF_RuleRecord& a = node->longVertical[r];
    const C_PDF_RuleRecord& b = node->longVertical[longest];
    if (a.end - a.start > b.end - b.start) longest = r;
  }
  for (int32_t r = 0; r < VerticalCount(node);) {
    if (r != longest && std::fabs(node->longVertical[r].position - node->longVertical[longest].position) * 20.0 < mw) {
      RemoveVerticalRule(node, r);
      if (r < longest) --longest;
    } else {
      ++r;
    }
  }
  for (int32_t i = 0; i < VerticalCount(node); ++i)
    for (int32_t j = i + 1; j < VerticalCount(node);) {
      if (std::fabs(node->longVertical[i].position - node->longVertical[j].position) * 20.0 < mw)
        RemoveVerticalRule(node, j);
      else
        ++j;
    }
}

// ---- Rows ----

bool OverlapsAsOneRow(const C_PDF_TextItem* a, const C_PDF_TextItem* b, double t) {
  const double sa = Size(a), sb = Size(b);
  double s = 5.0;
  if (sa < 8.3 && sb < 8.3) s = 1.5;
  else if (sa < 10.3 && sb < 10.3) s = 2.0;
  else if (sa < 14.3 && sb < 14.3) s = 2.5;
  // A small sign set just above and before a word belongs to it.
  if (b->LineNumber == a->LineNumber - 1 && a->left - b->right < sa && sb > 0.6 * sa && sb < 0.8 * sa &&
      b->baseline - a->top > 0.3 * sb && a->baseline - b->baseline > 0.3 * sa && b->glyphCount <= 3)
    return false;
  if (a->LineNumber > b->LineNumber && b->baseline - a->top > s &&
      ((double(b->right) - a->left) * 20.0 < t || (double(b->left) - a->right) * 20.0 > t))
    return true;
  if (sa * 2.0 < sb && ((a->baseline >= b->top && a->baseline <= b->baseline) || (a->top >= b->top && a->top <= b->baseline)))
    return true;
  if (sb * 2.0 < sa && ((b->baseline > a->top + 0.1 * sa && b->baseline < a->baseline) ||
                        (b->top > a->top && b->top < a->baseline - 0.1 * sa)))
    return true;
  return false;
}

// ---- Columns ----

bool MergeColumnsInRange(int32_t lo, int32_t hi, C_ColumnWork& work, bool withPairs) {
  if (lo > hi) std::swap(lo, hi);
  const int32_t n = int32_t(work.columns.size());
  if (lo == hi || lo < 0 || hi >= n) return false;
  work.columns[size_t(lo)].end = std::max(work.columns[size_t(lo)].end, work.columns[size_t(hi)].end);
  for (int32_t& c : work.itemColumn) c = FoldedColumn(c, lo, hi);
  ColumnScanVisits += work.itemColumn.size();
  if (withPairs) {
    std::vector<C_RowPair> folded;
    for (C_RowPair p : work.pairs) {
      p.lo = FoldedColumn(p.lo, lo, hi);
      p.hi = FoldedColumn(p.hi, lo, hi);
      if (p.lo != p.hi && !HasPair(folded, p.lo, p.hi)) folded.push_back(p);
    }
    work.pairs = std::move(folded);
  }
  work.columns.erase(work.columns.begin() + lo + 1, work.columns.begin() + hi + 1);
  return true;
}

bool MergeColumns(int32_t lo, int32_t hi, C_ColumnWork& work) { return MergeColumnsInRange(lo, hi, work, false); }

// Also drops columns past the highest used one: a record never holds a column without items.
bool CompactColumns(C_ColumnWork& work) {
  const int32_t n = int32_t(work.columns.size());
  std::vector<int32_t> rank(size_t(n), -1);
  for (int32_t c : work.itemColumn)
    if (c >= 0 && c < n) rank[size_t(c)] = 0;
  int32_t used = 0;
  for (int32_t& r : rank)
    if (r == 0) r = used++;
  if (used == n) return false;
  std::vector<C_ColumnSpan> kept;
  for (int32_t c = 0; c < n; ++c)
    if (rank[size_t(c)] >= 0) kept.push_back(work.columns[size_t(c)]);
  work.columns = std::move(kept);
  for (int32_t& c : work.itemColumn) c = c >= 0 && c < n ? rank[size_t(c)] : -1;
  std::vector<C_RowPair> pairs;
  for (C_RowPair p : work.pairs)
    if (p.lo >= 0 && p.hi < n && rank[size_t(p.lo)] >= 0 && rank[size_t(p.hi)] >= 0)
      pairs.push_back({rank[size_t(p.lo)], rank[size_t(p.hi)]});
  work.pairs = std::move(pairs);
  return true;
}

bool ReconcileNarrowColumns(C_ColumnWork& work, bool withPairs, const C_PDF_PageState* node) {
  const int32_t mw = MinWidth();
  bool merged = false;
  RunningTextTest running(work);
  for (bool again = true; again;) {
    again = false;
    running.Merged();
    const int32_t n = int32_t(work.columns.size());
    for (int32_t k = 0; k < n && !again; ++k) {
      const C_ColumnSpan& col = work.columns[size_t(k)];
      const int32_t width = col.end - col.start;
      if (width >= mw) continue;
      bool left = k > 0, right = k < n - 1;
      if (withPairs && width > 60) {
        if (left && HasPair(work.pairs, k - 1, k)) left = false;
        if (right && HasPair(work.pairs, k, k + 1)) right = false;
      }
      if (left && RuleBetween(node, work, work.columns[size_t(k - 1)].start, col.end)) left = false;
      if (right && RuleBetween(node, work, col.start, work.columns[size_t(k + 1)].end)) right = false;
      if (left && running.Beside(k, k - 1)) left = false;
      if (right && running.Beside(k, k + 1)) right = false;
      if (!left && !right) continue;
      bool toLeft = left;
      if (left && right) {
        const C_ColumnSpan& l = work.columns[size_t(k - 1)];
        const C_ColumnSpan& r = work.columns[size_t(k + 1)];
        toLeft = l.end - l.start < r.end - r.start;
        if (width < 100) toLeft = col.start - l.end < r.start - col.end;
      }
      MergeColumnsInRange(toLeft ? k - 1 : k, toLeft ? k : k + 1, work, withPairs);
      merged = again = true;
    }
  }
  return merged;
}

bool ValidateColumns(const C_ColumnWork& original, const C_PDF_PageState* node, std::vector<C_ColumnSpan>* merged) {
  C_ColumnWork work = original;
  work.pairs.clear();
  const int32_t mw = MinWidth();
  if (work.columns.size() < 2) return false;
  for (size_t c = 0; c + 1 < work.columns.size(); ++c)
    if (work.columns[c + 1].start - work.columns[c].end > 1440) return false;
  // A narrow column of running text beside a column of running text stays a column of its own.
  std::vector<C_ColumnSpan> apart;
  RunningTextTest running(work);
  auto keptApart = [&](const C_ColumnSpan& c) {
    return std::any_of(apart.begin(), apart.end(),
                       [&](const C_ColumnSpan& a) { return a.start == c.start && a.end == c.end; });
  };
  for (;;) {
    const int32_t n = int32_t(work.columns.size());
    int32_t k = 0;
    while (k < n && (work.columns[size_t(k)].end - work.columns[size_t(k)].start >= mw ||
                     keptApart(work.columns[size_t(k)])))
      ++k;
    if (k == n) break;
    int32_t lo = k - 1, hi = k;
    if (k == 0) {
      lo = 0, hi = 1;
    } else if (k < n - 1) {
      const C_ColumnSpan& l = work.columns[size_t(k - 1)];
      const C_ColumnSpan& r = work.columns[size_t(k + 1)];
      if (!(l.end - l.start < r.end - r.start)) lo = k, hi = k + 1;
    }
    if (running.Beside(k, lo == k ? hi : lo)) {
      apart.push_back(work.columns[size_t(k)]);
      continue;
    }
    MergeColumns(lo, hi, work);
    running.Merged();
    if (work.columns.size() < 2) return false;
  }
  ReconcileNarrowColumns(work, false, node);
  if (work.columns.size() < 2) return false;
  if (merged) *merged = work.columns;
  for (;;) {
    const int32_t n = int32_t(work.columns.size());
    if (n < 2) return false;
    const std::vector<ColumnStats> stats = StatsOf(work);
    std::vector<int32_t> sparse;
    for (int32_t c = 0; c < n; ++c)
      if (!IsTextColumn(stats[size_t(c)], work.columns[size_t(c)])) sparse.push_back(c);
    if (n > 2 && sparse.size() == 1 && sparse[0] != n - 1) {
      MergeColumns(sparse[0], sparse[0] + 1, work);
      continue;
    }
    const bool textEnough = sparse.empty() || (n == 2 && sparse.size() == 1) || (sparse.size() == 1 && sparse[0] == n - 1);
    if (!textEnough) return false;
    int32_t most = 0;
    for (const ColumnStats& s : stats) most = std::max(most, s.lines);
    std::vector<int32_t> shortColumns;
    for (int32_t c = 0; c < n; ++c)
      if (stats[size_t(c)].lines < 0.7 * most) shortColumns.push_back(c);
    if (n > 2 && shortColumns.size() == 1 && shortColumns[0] != n - 1) {
      MergeColumns(shortColumns[0], shortColumns[0] + 1, work);
      continue;
    }
    if (shortColumns.size() >= 2 && shortColumns[1] == shortColumns[0] + 1) {
      MergeColumns(shortColumns[0], shortColumns[1], work);
      continue;
    }
    return true;
  }
}

// ---- Sub-columns ----

namespace {

// The sub-column walk over one wide column c: the seed line, or -1.
int32_t SubColumnsOf(const std::vector<C_PDF_TextItem*>& chain, size_t first, const C_PDF_TextItem* item,
                     int32_t limit, int32_t firstLine, const C_ColumnSpan& column, int32_t c) {
  const int32_t mw = MinWidth();
  std::vector<C_ColumnSpan> subs;
  int32_t seedLine = -1;
  int64_t count = 0;
  std::vector<const C_PDF_TextItem*> line;
  // One line's items; true when the walk has its answer (result set) or is over.
  int32_t result = -1;
  auto examine = [&]() -> bool {
    const int32_t number = line.front()->LineNumber;
    if (seedLine < 0) {
      if (line.size() < 2 || !(Right(line.front()) < column.end - mw)) return false;
      for (const C_PDF_TextItem* it : line) {
        if (subs.empty()) subs.push_back({column.start, Right(it)});
        else if (Left(it) > subs.back().start + mw) subs.push_back({Left(it), Right(it)});
      }
      if (subs.size() >= 2) {
        seedLine = number;
        count = int64_t(subs.size());
      }
      return false;
    }
    for (const C_PDF_TextItem* it : line) {
      const int32_t x0 = Left(it), x1 = Right(it);
      size_t j = 0;
      for (; j < subs.size(); ++j) {
        const bool leftFits = j == 0 ? x0 >= column.start : x0 > subs[j - 1].end + 20;
        const bool rightFits = j + 1 < subs.size() ? x1 < subs[j + 1].start - 20 : x1 <= column.end;
        if (leftFits && rightFits) break;
      }
      if (j == subs.size()) {
        if (number - seedLine > limit) return true;
        subs.clear();
        seedLine = -1;
        count = 0;
        return false;
      }
      subs[j].start = std::min(subs[j].start, x0);
      subs[j].end = std::max(subs[j].end, x1);
      ++count;
      const bool allWide = std::all_of(subs.begin(), subs.end(), [&](const C_ColumnSpan& s) { return s.end - s.start >= mw; });
      if (count / int64_t(subs.size()) > limit && allWide) {
        result = seedLine;
        return true;
      }
    }
    return false;
  };
  for (size_t i = first; i < chain.size(); ++i) {
    const C_PDF_TextItem* it = chain[i];
    ++ColumnScanVisits;
    if (it->LineNumber > item->LineNumber) break;
    if (!IsFree(it) || it->GroupColumn != c + 1 || it->LineNumber <= firstLine) continue;
    if (!line.empty() && it->LineNumber > line.front()->LineNumber) {
      if (examine()) return result;
      line.clear();
    }
    line.push_back(it);
  }
  return -1;
}

}  // namespace

int32_t FindSubColumns(const std::vector<C_PDF_TextItem*>& chain, size_t first, const C_PDF_TextItem* item,
                       int32_t limit, int32_t firstLine, const std::vector<C_ColumnSpan>& columns, int32_t column) {
  const int32_t mw = MinWidth();
  int32_t best = -1;
  for (int32_t c = 0; c < int32_t(columns.size()); ++c) {
    if (column >= 0 && c != column) continue;
    const C_ColumnSpan& col = columns[size_t(c)];
    const bool wide = size_t(c) + 1 < columns.size() ? columns[size_t(c) + 1].start - col.start > 2 * mw + 20
                                                    : col.end - col.start > 2 * mw;
    if (!wide) continue;
    const int32_t r = SubColumnsOf(chain, first, item, limit, firstLine, col, c);
    if (r >= 0 && (best < 0 || r < best)) best = r;
  }
  return best;
}

// ---- Storing ----

bool StoreColumnGroup(C_PDF_PageContent* page, const std::vector<C_ColumnSpan>& columns) {
  if (page->GroupCount < 0 || page->GroupCount >= C_PDF_PageContent::kMaxColumnGroups) return false;
  auto* group = new C_ColumnGroup;
  group->columnCount = int32_t(columns.size());
  for (const C_ColumnSpan& c : columns) {
    group->columnLefts.push_back(c.start - kMargin);
    group->columnWidths.push_back(c.end - c.start);
  }
  C_ColumnGroup*& slot = page->ColumnGroups[size_t(page->GroupCount)];
  delete slot;
  slot = group;
  ++page->GroupCount;
  return true;
}

void AssignColumnGroup(C_PDF_PageContent* page, std::vector<C_PDF_TextItem*>& chain, size_t first, size_t last) {
  const int32_t g = page->GroupCount;
  if (g <= 0 || first > last || last >= chain.size()) return;
  const int32_t columns = page->ColumnGroups[size_t(g - 1)]->columnCount;
  std::vector<std::vector<C_PDF_TextItem*>> byColumn(size_t(std::max(columns, 0)));
  // Items of the range that have no column of the group keep their text in the chain: they follow
  // the group's items, outside the group.
  std::vector<C_PDF_TextItem*> outside;
  for (size_t i = first; i <= last; ++i) {
    C_PDF_TextItem* it = chain[i];
    if (IsFree(it) && it->GroupColumn >= 1 && it->GroupColumn <= columns)
      byColumn[size_t(it->GroupColumn - 1)].push_back(it);
    else
      outside.push_back(it);
  }
  ColumnScanVisits += last - first + 1;
  size_t at = first;
  C_PDF_TextItem* lastMember = nullptr;
  for (size_t c = 0; c < byColumn.size(); ++c)
    for (size_t k = 0; k < byColumn[c].size(); ++k) {
      C_PDF_TextItem* it = byColumn[c][k];
      it->GroupId = g;
      it->GroupBoundary = k > 0 ? 0 : lastMember ? 2 : 1;
      chain[at++] = lastMember = it;
    }
  if (lastMember) lastMember->GroupBoundary = lastMember->GroupBoundary == 2 ? 6 : 3;
  for (C_PDF_TextItem* it : outside) chain[at++] = it;
}

// ---- The scan ----

namespace {

// The detection over one page: a scan of the free cell items in chain order that grows a candidate
// group line by line and closes it (stores a group), drops it, or restarts the scan from an earlier
// item. Every transition names its event in the trace.
class C_ColumnScan {
 public:
  C_ColumnScan(C_PDF_PageContent* page, C_PDF_PageState* node) : page_(page), node_(node) {
    for (C_PDF_TextItem* it = page->CellItems; it; it = it->next) chain_.push_back(it);
    budget_ = std::max<uint64_t>(kMinVisits, kVisitsPerItem * chain_.size());
    startVisits_ = ColumnScanVisits;
  }

  void Run() {
    pos_ = NextFree(0);
    while (state_ == State::kScanning && pos_ != kNone) {
      if (ColumnScanVisits - startVisits_ > budget_) {
        ++ColumnScanBoundHits;
        Trace("drop", chain_[pos_], 0, "bound");
        break;
      }
      ++ColumnScanVisits;
      Visit(pos_);
    }
    Relink();
  }

 private:
  enum class State { kScanning, kDone };
  // The candidate group: its first item and line, its columns (twips) and row pairs.
  struct Candidate {
    bool active = false;
    size_t first = kNone;
    int32_t firstLine = 0;
    std::vector<C_ColumnSpan> columns;
    std::vector<C_RowPair> pairs;
    bool rowFlag = false;  // an item overlapped another as one row
    // The columns the last passed validation judged, and those columns with the narrow ones
    // merged: a group closed with them never keeps a column too narrow to stand.
    std::vector<C_ColumnSpan> judged, validated;
  };
  // The candidate as it stood at the end of a line: its columns and row pairs, the last item of
  // that line and the first item of it.
  struct Snapshot {
    bool valid = false;
    std::vector<C_ColumnSpan> columns;
    std::vector<C_RowPair> pairs;
    bool rowFlag = false;
    size_t lastItem = kNone;
    size_t lineFirst = kNone;
  };
  // What the row tests found for the item being placed. The row flags that record row pairs and
  // mark the candidate are the two overlaps; a crossing only tells how the row structure goes on.
  struct Flags {
    bool rowOverlap = false;
    size_t earlier = kNone;  // the item before the previous one that overlaps as one row
    bool crossing = false;
    bool Any() const { return rowOverlap || earlier != kNone; }
  };

  C_PDF_TextItem* At(size_t i) const { return chain_[i]; }
  int32_t ColumnOf(size_t i) const { return At(i)->GroupColumn - 1; }

  size_t NextFree(size_t from) const {
    for (size_t i = from; i < chain_.size(); ++i)
      if (IsFree(chain_[i])) return i;
    return kNone;
  }
  // The free item before i within the candidate, or none.
  size_t FreeBefore(size_t i) const {
    for (size_t k = i; k-- > 0;) {
      if (cand_.active && k < cand_.first) return kNone;
      if (IsFree(chain_[k])) return k;
    }
    return kNone;
  }
  int32_t Lasted(int32_t line) const { return line - cand_.firstLine + 1; }

  Snapshot Copy(size_t lastItem, size_t lineFirst) const {
    Snapshot s;
    s.valid = true;
    s.columns = cand_.columns;
    s.pairs = cand_.pairs;
    s.rowFlag = cand_.rowFlag;
    s.lastItem = lastItem;
    s.lineFirst = lineFirst;
    return s;
  }

  // ---- transitions ----

  void Start(size_t i) {
    if (cand_.active) Trace("drop", At(i), 0, "new-start");
    cand_ = Candidate();
    cand_.active = true;
    cand_.first = i;
    cand_.firstLine = At(i)->LineNumber;
    copy_ = older_ = Snapshot();
    prev_ = kNone;
    Trace("start", At(i), 0, "item");
  }

  void Drop(const C_PDF_TextItem* item, const char* reason) {
    Trace("drop", item, 0, reason);
    cand_ = Candidate();
    copy_ = older_ = Snapshot();
    prev_ = kNone;
  }

  // Goes on with the scan at item i, no candidate open.
  void RestartAt(size_t i, const char* reason) {
    Trace("restart", i < chain_.size() ? At(i) : nullptr, 0, reason);
    cand_ = Candidate();
    copy_ = older_ = Snapshot();
    prev_ = kNone;
    lastLine_ = INT_MIN;
    pos_ = i < chain_.size() ? NextFree(i) : kNone;
  }

  // After a drop on the item's line: the line's first item, or the next item while the line is the
  // candidate's first (starting over at the same item would find the same again).
  void RestartAtLine(size_t i, const char* reason) {
    const bool firstLine = At(i)->LineNumber <= cand_.firstLine || lineFirst_ == kNone || lineFirst_ <= cand_.first;
    Drop(At(i), reason);
    RestartAt(firstLine ? i + 1 : lineFirst_, reason);
  }

  // Restarts the candidate from its first item, so that the candidate formed again closes at the
  // line where sub-columns begin. Once per first item: a second time closes at the previous line.
  bool RestartForSubColumns(size_t i, int32_t subLine) {
    if (subFirst_ == cand_.first) return false;
    subLine_ = subLine;
    subFirst_ = cand_.first;
    const size_t first = cand_.first;
    Drop(At(i), "sub-columns");
    RestartAt(first, "sub-columns");
    return true;
  }

  // Stores the candidate as `s` had it, over its items up to `last`, then goes on at `resume`.
  void Close(const Snapshot& s, size_t last, size_t resume, const C_PDF_TextItem* item, const char* reason) {
    if (last == kNone || last < cand_.first) {
      Drop(item, "empty");
      RestartAt(resume, reason);
      return;
    }
    // Without row pairs, columns that passed validation are stored with their narrow ones merged.
    auto same = [](const C_ColumnSpan& a, const C_ColumnSpan& b) { return a.start == b.start && a.end == b.end; };
    const bool keepMerges = s.pairs.empty() && !s.rowFlag && !cand_.judged.empty() &&
                            std::equal(s.columns.begin(), s.columns.end(), cand_.judged.begin(), cand_.judged.end(), same);
    const std::vector<C_ColumnSpan>& columns = keepMerges ? cand_.validated : s.columns;
    C_ColumnWork work = WorkOf(chain_, cand_.first, last, columns, s.pairs);
    // Columns renumbered by the lines after the snapshot (or merged) are found again from the
    // item's edges: every item lies within the column it was placed in.
    for (size_t k = 0; k < work.items.size(); ++k) {
      const int32_t c = work.itemColumn[k], x0 = Left(work.items[k]), x1 = Right(work.items[k]);
      const bool holds = c >= 0 && size_t(c) < columns.size() && columns[size_t(c)].start <= x0 &&
                         x1 <= columns[size_t(c)].end;
      if (!holds) work.itemColumn[k] = ColumnHolding(columns, x0, x1);
    }
    if (!s.pairs.empty() || s.rowFlag) ReconcileNarrowColumns(work, true, node_);
    bool stored = false;
    if (work.columns.size() >= 2) {
      CompactColumns(work);
      if (work.columns.size() >= 2) {
        WriteBack(work);
        stored = StoreColumnGroup(page_, work.columns);
        if (stored) AssignColumnGroup(page_, chain_, cand_.first, last);
      }
    }
    Trace(stored ? "close" : "drop", item, int32_t(work.columns.size()), reason);
    cand_ = Candidate();
    copy_ = older_ = Snapshot();
    if (page_->GroupCount >= C_PDF_PageContent::kMaxColumnGroups) {
      state_ = State::kDone;
      return;
    }
    RestartAt(resume, reason);
  }

  // Closing at the end of the previous line: the columns as the line began, so that what the
  // current line widened or added stays out of the record.
  void CloseAtPreviousLine(size_t i, const char* reason) {
    if (!copy_.valid || At(i)->LineNumber <= cand_.firstLine) {
      RestartAtLine(i, reason);
      return;
    }
    Close(copy_, copy_.lastItem, lineFirst_, At(i), reason);
  }

  // ---- one item ----

  void Visit(size_t i) {
    C_PDF_TextItem* item = At(i);
    const bool newLine = item->LineNumber > lastLine_;
    if (newLine) {
      prevLineFirst_ = lineFirst_;
      lineFirst_ = i;
    }
    if (!cand_.active) {
      Start(i);
      Place(i, Flags());
      return;
    }
    Flags f = RowFlags(i, newLine);
    const int32_t x1 = Right(item);
    // A large initial letter touching a column from the left belongs to that column.
    if (item->glyphCount == 1 && Size(item) > 15.0 && f.rowOverlap)
      for (const C_ColumnSpan& c : cand_.columns)
        if (x1 > c.start - kMargin && x1 < c.start + 2) {
          item->left -= 1.1f;
          item->right -= 1.1f;
          item->end -= 1.1f;
          break;
        }
    // A candidate of fewer than two columns gives way on a new line.
    if (newLine && cand_.columns.size() < 2 && cand_.pairs.empty() && !f.Any() && !f.crossing &&
        !NextOverlapsPrevious(i)) {
      Start(i);
      Place(i, Flags());
      return;
    }
    if (newLine && prev_ != kNone) {
      older_ = copy_;
      copy_ = Copy(prev_, prevLineFirst_);
      if (LineEnds(i, f)) return;
    }
    Place(i, f);
  }

  // Whether the free items of the item's line, from it on, overlap the previous item as one row.
  bool NextOverlapsPrevious(size_t i) const {
    if (prev_ == kNone) return false;
    for (size_t k = i, n = 0; k < chain_.size() && n < kWalkBackLimit; ++k, ++n) {
      if (!IsFree(At(k))) continue;
      if (At(k)->LineNumber != At(i)->LineNumber) break;
      if (OverlapsAsOneRow(At(k), At(prev_), 10)) return true;
    }
    return false;
  }

  // The earlier row overlap reads two ways; we take it as: on the previous item's line, an item more
  // than half as large again as the previous one overlaps one of the four free items before that;
  // on a new line, the item before the previous one, on the previous one's line, overlaps the item.
  Flags RowFlags(size_t i, bool newLine) {
    Flags f;
    if (prev_ == kNone) return f;
    const C_PDF_TextItem* item = At(i);
    const C_PDF_TextItem* p = At(prev_);
    f.rowOverlap = OverlapsAsOneRow(item, p, 10);
    if (!f.rowOverlap) {
      if (item->LineNumber == p->LineNumber && Size(item) > 1.5 * Size(p)) {
        size_t k = prev_;
        for (int n = 0; n < 4; ++n) {
          k = FreeBefore(k);
          if (k == kNone) break;
          if (OverlapsAsOneRow(item, At(k), 10)) {
            f.earlier = k;
            break;
          }
        }
      } else if (newLine) {
        const size_t k = FreeBefore(prev_);
        if (k != kNone && At(k)->LineNumber == p->LineNumber && OverlapsAsOneRow(item, At(k), 10)) f.earlier = k;
      }
    }
    if (item->LineNumber == cand_.firstLine && lineFirst_ != kNone && Size(At(lineFirst_)) < 0.8 * Size(item) &&
        item->glyphCount > 1 && !StartsWith(item, u'-')) {
      const size_t above = LastOfLineAbove();
      if (above == kNone || OverlapsAsOneRow(item, At(above), 10)) {
        f.rowOverlap = true;
      } else if (!cand_.pairs.empty() && (item->right < At(above)->left || item->top > At(above)->baseline)) {
        f.crossing = true;
      }
    }
    if (!cand_.pairs.empty() && f.earlier == kNone && (item->right < p->left || item->top > p->baseline))
      f.crossing = true;
    return f;
  }

  // The last free item before the current line, within a short walk.
  size_t LastOfLineAbove() const {
    for (size_t k = lineFirst_, n = 0; k-- > 0 && n < kWalkBackLimit; ++n)
      if (IsFree(At(k)) && At(k)->LineNumber < At(lineFirst_)->LineNumber) return k;
    return kNone;
  }

  // What a new line does to the candidate. True when the item is dealt with (the scan
  // goes on elsewhere).
  bool LineEnds(size_t i, const Flags& f) {
    const C_PDF_TextItem* item = At(i);
    if (subLine_ >= 0 && subFirst_ == cand_.first && item->LineNumber >= subLine_) {
      subLine_ = -1;
      if (f.crossing || !cand_.pairs.empty() || f.rowOverlap) {
        Close(copy_, copy_.lastItem, i, item, "sub-columns");
      } else if (Lasted(At(prev_)->LineNumber) > 4 && Validate(prev_)) {
        Close(copy_, copy_.lastItem, i, item, "sub-columns");
      } else {
        Drop(item, "sub-columns");
        RestartAt(i, "sub-columns");
      }
      return true;
    }
    if (!node_) return false;
    const C_PDF_TextItem* p = At(prev_);
    for (int32_t r = 0; r < HorizontalCount(node_); ++r) {
      const C_PDF_RuleRecord& rule = node_->longHorizontal[r];
      if (!(rule.position > p->baseline && rule.position < item->top)) continue;
      if (RuleUnderOneColumn(rule)) return false;
      if (cand_.columns.size() < 2) {
        Drop(item, "rule");
        RestartAt(i, "rule");
        return true;
      }
      // The rule stands for an item across all the columns, so it is judged as a span over several
      // columns (not as an item within one). It never takes a column: without a conflict a rule
      // drops the candidate, so it either closes or drops it.
      SpanConflict(i, 0, int32_t(cand_.columns.size()) - 1, Flags(), true);
      return true;
    }
    return false;
  }

  bool RuleUnderOneColumn(const C_PDF_RuleRecord& rule) const {
    const int32_t start = TwipsOf(float(rule.start)), end = TwipsOf(float(rule.end));
    const size_t n = cand_.columns.size();
    for (size_t k = 0; k < n; ++k) {
      const bool afterPrevious = k == 0 || start > cand_.columns[k - 1].end;
      const bool beforeNext = k + 1 == n || end < cand_.columns[k + 1].start;
      if (afterPrevious && beforeNext) return true;
    }
    return false;
  }

  bool Validate(size_t last) {
    C_ColumnWork work = WorkOf(chain_, cand_.first, last, cand_.columns, {});
    std::vector<C_ColumnSpan> merged;
    if (!ValidateColumns(work, node_, &merged)) return false;
    cand_.judged = cand_.columns;
    cand_.validated = std::move(merged);
    return true;
  }

  // Where the item goes among the candidate's columns.
  void Place(size_t i, const Flags& f) {
    C_PDF_TextItem* item = At(i);
    const int32_t x0 = Left(item), x1 = Right(item);
    std::vector<C_ColumnSpan>& cols = cand_.columns;
    const int32_t n = int32_t(cols.size());
    int32_t lo = -1, hi = -1;
    for (int32_t k = 0; k < n && lo < 0; ++k)
      if (cols[size_t(k)].start - kMargin < x0 && x0 < cols[size_t(k)].end + kMargin) {
        lo = hi = k;
        for (int32_t j = k + 1; j < n; ++j)
          if (cols[size_t(j)].start - kMargin < x1) hi = j;
        if (hi == k)
          for (int32_t j = 0; j < k; ++j)
            if (cols[size_t(j)].end + kMargin > x0) {
              lo = j;
              break;
            }
      }
    for (int32_t k = 0; k < n && lo < 0; ++k)
      if (cols[size_t(k)].start - kMargin < x1 && x1 < cols[size_t(k)].end + kMargin) {
        lo = hi = k;
        if (k + 1 < n && x1 > cols[size_t(k + 1)].start - kMargin) {
          hi = k + 1;
        } else {
          for (int32_t j = 0; j < k; ++j)
            if (cols[size_t(j)].end + kMargin > x0) {
              lo = j;
              break;
            }
        }
      }
    if (lo < 0) {
      int32_t at = -1;
      if (n == 0 || x1 <= cols[0].start - kMargin) at = 0;
      else if (x0 >= cols[size_t(n - 1)].end + kMargin) at = n;
      else
        for (int32_t j = n - 2; j >= 0 && at < 0; --j)
          if (x0 > cols[size_t(j)].end + kMargin && x1 < cols[size_t(j + 1)].start - kMargin) at = j + 1;
      if (at >= 0) {
        InsertColumn(at, x0, x1);
        item->GroupColumn = at + 1;
        Trace("place", item, at + 1, "new-column");
        if (int32_t(cols.size()) >= kMaxColumns) {
          Drop(item, "100-columns");
          state_ = State::kDone;
          return;
        }
        AfterPlacement(i, f);
        return;
      }
      for (int32_t j = 0; j < n; ++j) {
        if (lo < 0 && cols[size_t(j)].start > x0) lo = j;
        if (cols[size_t(j)].start < x1) hi = j;
      }
      if (lo < 0) lo = n - 1;
      if (hi < lo) hi = lo;
    }
    if (lo == hi) {
      if (SameColumnCollides(i, f, lo)) {
        if (Lasted(item->LineNumber) > 5) {
          const int32_t line = FindSubColumns(chain_, cand_.first, item, 4, cand_.firstLine, cols, lo);
          if (line >= 0 && RestartForSubColumns(i, line)) return;
        }
        CloseAtPreviousLine(i, "row-in-column");
        return;
      }
      Widen(lo, x0, x1);
      item->GroupColumn = lo + 1;
      Trace("place", item, lo + 1, "column");
      AfterPlacement(i, f);
      return;
    }
    SpanConflict(i, lo, hi, f, false);
  }

  // The columns lo..hi an item (or a rule across the columns) spans.
  void SpanConflict(size_t i, int32_t lo, int32_t hi, const Flags& f, bool rule) {
    const C_PDF_TextItem* item = At(i);
    const int32_t mw = MinWidth();
    bool conflict = false;
    const char* why = "span";
    if (f.rowOverlap && prev_ != kNone && (ColumnOf(prev_) == lo || ColumnOf(prev_) == hi)) conflict = true, why = "row";
    if (f.earlier != kNone && (ColumnOf(f.earlier) == lo || ColumnOf(f.earlier) == hi)) conflict = true, why = "row";
    for (const C_RowPair& p : cand_.pairs)
      if (p.lo >= lo && p.hi <= hi) conflict = true, why = "pair";
    int32_t wide = 0;
    for (int32_t c = lo; c <= hi; ++c)
      if (cand_.columns[size_t(c)].end - cand_.columns[size_t(c)].start >= mw) ++wide;
    if (wide >= 2) conflict = true, why = "wide";
    if (rule) why = "rule";
    if (!conflict || (!f.crossing && (!cand_.pairs.empty() || f.rowOverlap || Lasted(item->LineNumber) <= 4))) {
      MergeSpan(i, lo, hi, f, rule);
      return;
    }
    if (!f.crossing && !Validate(prev_ == kNone ? i : prev_)) {
      RestartAtLine(i, "invalid");
      return;
    }
    if (Lasted(item->LineNumber) > 5) {
      const int32_t line = FindSubColumns(chain_, cand_.first, item, 4, cand_.firstLine, cand_.columns, -1);
      if (line >= 0 && RestartForSubColumns(i, line)) return;
    }
    // With a row overlap the previous line may be the head of what follows: it is left out (the
    // candidate as it stood two lines back is closed), and the scan goes on from it.
    if (f.rowOverlap && item->LineNumber - cand_.firstLine > 1 && older_.valid && copy_.valid) {
      Close(older_, older_.lastItem, copy_.lineFirst, item, why);
      return;
    }
    CloseAtPreviousLine(i, why);
  }

  // A span without conflict folds its columns into one, given three columns at least.
  void MergeSpan(size_t i, int32_t lo, int32_t hi, const Flags& f, bool rule) {
    C_PDF_TextItem* item = At(i);
    if (cand_.columns.size() < 3 || rule) {
      RestartAtLine(i, rule ? "rule" : "span");
      return;
    }
    C_ColumnWork work = WorkOf(chain_, cand_.first, i, cand_.columns, cand_.pairs);
    item->GroupColumn = lo + 1;
    for (size_t k = 0; k < work.items.size(); ++k)
      if (work.items[k] == item) work.itemColumn[k] = lo;
    MergeColumnsInRange(lo, hi, work, true);
    WriteBack(work);
    cand_.columns = std::move(work.columns);
    cand_.pairs = std::move(work.pairs);
    Widen(lo, Left(item), Right(item));
    Trace("place", item, lo + 1, "merged-span");
    AfterPlacement(i, f);
  }

  void Widen(int32_t c, int32_t x0, int32_t x1) {
    C_ColumnSpan& col = cand_.columns[size_t(c)];
    col.start = std::min(col.start, x0);
    col.end = std::max(col.end, x1);
  }

  void InsertColumn(int32_t at, int32_t x0, int32_t x1) {
    cand_.columns.insert(cand_.columns.begin() + at, C_ColumnSpan{x0, x1});
    for (size_t k = cand_.first; k < pos_ && k < chain_.size(); ++k)
      if (IsFree(At(k)) && At(k)->GroupColumn - 1 >= at) ++At(k)->GroupColumn;
    ColumnScanVisits += pos_ - cand_.first;
    for (C_RowPair& p : cand_.pairs) {
      if (p.lo >= at) ++p.lo;
      if (p.hi >= at) ++p.hi;
    }
  }

  // Whether an item in column c stands in one row with an item already in c.
  bool SameColumnCollides(size_t i, const Flags& f, int32_t c) const {
    const C_PDF_TextItem* item = At(i);
    if (f.rowOverlap && prev_ != kNone && ColumnOf(prev_) == c) return true;
    if (f.earlier != kNone && ColumnOf(f.earlier) == c) return true;
    if (prev_ == kNone) return false;
    size_t k = prev_;
    for (int n = 0; n < kWalkBackLimit; ++n) {
      k = FreeBefore(k);
      if (k == kNone || ColumnOf(k) != c) break;
      if (At(k)->baseline < item->top - 20.0f && At(k)->LineNumber < item->LineNumber) break;
      if (OverlapsAsOneRow(item, At(k), 10)) return true;
    }
    return false;
  }

  void AddPair(const C_PDF_TextItem* item, int32_t a, int32_t b) {
    if (a == b || a < 0 || b < 0 || cand_.pairs.size() >= kMaxRowPairs) return;
    const C_RowPair p{std::min(a, b), std::max(a, b)};
    if (HasPair(cand_.pairs, p.lo, p.hi)) return;
    cand_.pairs.push_back(p);
    char reason[40];
    std::snprintf(reason, sizeof reason, "%d-%d", p.lo + 1, p.hi + 1);
    Trace("pair", item, item->GroupColumn, reason);
  }

  // After a placement: row pairs, then the next item, or the final closing.
  void AfterPlacement(size_t i, const Flags& f) {
    const C_PDF_TextItem* item = At(i);
    const int32_t c = ColumnOf(i);
    if (f.Any() && prev_ != kNone) {
      cand_.rowFlag = true;
      const C_PDF_TextItem* p = At(prev_);
      if (f.rowOverlap) AddPair(item, c, ColumnOf(prev_));
      if (f.earlier != kNone) AddPair(item, c, ColumnOf(f.earlier));
      size_t k = prev_;
      for (int n = 0; n < kWalkBackLimit; ++n) {
        k = FreeBefore(k);
        if (k == kNone) break;
        const int32_t line = At(k)->LineNumber;
        if (line != p->LineNumber && line != item->LineNumber - 1) {
          if (line < std::min(p->LineNumber, item->LineNumber - 1)) break;
          continue;
        }
        if (OverlapsAsOneRow(item, At(k), 10)) AddPair(item, c, ColumnOf(k));
      }
    }
    const size_t next = NextFree(i + 1);
    if (next == kNone) {
      FinalClose(i, f, "end");
      return;
    }
    if (node_ && node_->writerPageHeight > 0 && At(next)->baseline > node_->writerPageHeight - 20.0 &&
        LineHoldsStranger(next)) {
      FinalClose(i, f, "footer");
      return;
    }
    prev_ = i;
    lastLine_ = item->LineNumber;
    pos_ = next;
  }

  // Whether the line of item `from` holds a free item that fits no column of the candidate.
  bool LineHoldsStranger(size_t from) const {
    const int32_t line = At(from)->LineNumber;
    for (size_t k = from; k < chain_.size() && At(k)->LineNumber == line; ++k) {
      if (!IsFree(At(k))) continue;
      const int32_t x0 = Left(At(k)), x1 = Right(At(k));
      const bool fits = std::any_of(cand_.columns.begin(), cand_.columns.end(), [&](const C_ColumnSpan& c) {
        return x0 > c.start - kMargin && x1 < c.end + kMargin;
      });
      if (!fits) return true;
    }
    return false;
  }

  void FinalClose(size_t i, const Flags& f, const char* reason) {
    const C_PDF_TextItem* item = At(i);
    const bool enough = f.crossing || (Lasted(item->LineNumber) > 3 && Validate(i)) || !cand_.pairs.empty();
    if (!enough) {
      Drop(item, reason);
      state_ = State::kDone;
      return;
    }
    if (Lasted(item->LineNumber) > 5) {
      const int32_t line = FindSubColumns(chain_, cand_.first, item, 4, cand_.firstLine, cand_.columns, -1);
      if (line >= 0 && RestartForSubColumns(i, line)) return;
    }
    Close(Copy(i, lineFirst_), i, kNone, item, reason);
    state_ = State::kDone;
  }

  void Relink() {
    C_PDF_TextItem* previous = nullptr;
    for (C_PDF_TextItem* it : chain_) {
      it->previous = previous;
      if (previous) previous->next = it;
      previous = it;
    }
    if (previous) previous->next = nullptr;
    page_->CellItems = chain_.empty() ? nullptr : chain_.front();
  }

  C_PDF_PageContent* page_;
  C_PDF_PageState* node_;
  std::vector<C_PDF_TextItem*> chain_;
  State state_ = State::kScanning;
  uint64_t startVisits_ = 0;
  uint64_t budget_ = 0;
  size_t pos_ = kNone;
  // The scan state.
  Candidate cand_;
  size_t prev_ = kNone;            // previous item placed in the candidate
  size_t lineFirst_ = kNone;       // first item of the current line
  size_t prevLineFirst_ = kNone;   // first item of the line before it
  int32_t lastLine_ = INT_MIN;     // the last line seen
  Snapshot copy_;                  // the candidate at the end of the previous line
  Snapshot older_;                 // ... and at the end of the line before that
  // The line where sub-columns begin, found for the candidate that starts at subFirst_; it
  // survives the restart that forms that candidate again.
  int32_t subLine_ = -1;
  size_t subFirst_ = kNone;
};

}  // namespace

void DetectColumnGroups(C_PDF_PageContent* page, C_PDF_PageState* node) {
  if (!node || !page->CellItems) return;
  ReleaseColumnGroups(page);
  SeparateTouchingItems(page, 10.0);
  PruneVerticalRules(page, node);
  C_ColumnScan scan(page, node);
  scan.Run();
}
