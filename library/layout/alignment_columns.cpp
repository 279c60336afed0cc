#include "layout/alignment_columns.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "common/conversion_options.h"
#include "content/page_content.h"
#include "content/text_builder.h"
#include "content/text_item.h"
#include "layout/coord_list.h"
#include "layout/line_grouping.h"

namespace {

constexpr int32_t kBandSlots = C_PDF_PageContent::kLineBandSlots;
// Points by which a word may start left of its column's position and still belong to it: the
// distance within which line grouping merges a band's left edges.
constexpr int32_t kColumnEdgeSlack = 10;
// Heights of its text by which a piece of a line stands apart from the piece before it.
constexpr float kApartSizes = 3.0f;
// Points within which two items start at one edge.
constexpr float kSameEdge = 1.0f;
// A gutter between two columns of a band is at least this many times the band's usual text height
// wide, and at least kLeastGutter points: the blanks between the words of a line are narrower.
constexpr float kGutterHeights = 0.5f;
constexpr float kLeastGutter = 2.0f;
// Points by which a column's position may stand outside the stretch of the items it holds (the
// merging of positions moves them a little).
constexpr int32_t kStretchSlack = 2;

// The whole part of the list's span shrunk by f, shared among the m items of the band's fullest
// line.
int32_t Tolerance(const C_CoordList& list, double f, int32_t m) {
  const int64_t span = std::llabs(int64_t(list.highestKeyInserted) - list.lowestKeyInserted);
  return int32_t(int64_t(double(span) * (1.0 / f)) / m);
}

// The table items of one band in list order.
std::vector<const C_PDF_TextItem*> BandItems(const C_PDF_PageContent* page, int32_t bandId) {
  std::vector<const C_PDF_TextItem*> items;
  for (const C_PDF_TextItem* it = page->firstItem; it; it = it->next) {
    ++LayoutSteps;
    if (IsLayoutTextItem(it) && it->IsTextLine == 0 && it->BandId == bandId) items.push_back(it);
  }
  return items;
}

// Whether the item's text has a blank between two words.
bool HoldsWords(const C_PDF_TextItem& item) {
  bool word = false, gap = false;
  for (int32_t k = 0; k < item.glyphCount; ++k) {
    const bool blank = IsBlankLike(item.text[k]);
    if (!blank && word && gap) return true;
    if (blank) gap = word;
    else word = true;
  }
  return false;
}

// The items' left edges in ascending order.
std::vector<float> LeftEdges(const std::vector<const C_PDF_TextItem*>& items) {
  std::vector<float> lefts;
  lefts.reserve(items.size());
  for (const C_PDF_TextItem* it : items) lefts.push_back(it->left);
  std::sort(lefts.begin(), lefts.end());
  return lefts;
}

// The column whose position lies nearest the item's centre (a number: nearest among the columns
// where numbers align).
int32_t NearestColumn(C_CoordList& columns, const C_PDF_TextItem& item) {
  return columns.FindNearestIndex(TruncatePoints((item.left + item.end) * 0.5f), item.numeric);
}

// A band's table items by line, each line in left-edge order, and their left edges in ascending
// order: made once for all the tolerances tried.
struct BandLines {
  std::vector<std::vector<const C_PDF_TextItem*>> lines;
  C_BandEdges edges;
};

BandLines LinesOf(C_CoordList& lineList, const std::vector<const C_PDF_TextItem*>& items) {
  BandLines band;
  band.edges = BandEdgesOf(items);
  std::vector<std::pair<int32_t, const C_PDF_TextItem*>> byLine;
  byLine.reserve(items.size());
  for (const C_PDF_TextItem* it : items) {
    ++LayoutSteps;
    byLine.emplace_back(lineList.FindNearestIndex(LineLookupKey(it), 0), it);
  }
  std::stable_sort(byLine.begin(), byLine.end(), [](const auto& x, const auto& y) {
    return x.first != y.first ? x.first < y.first : x.second->left < y.second->left;
  });
  for (size_t k = 0; k < byLine.size(); ++k) {
    if (k == 0 || byLine[k].first != byLine[k - 1].first) band.lines.emplace_back();
    band.lines.back().push_back(byLine[k].second);
  }
  return band;
}

bool Collides(C_CoordList& columns, const BandLines& band) {
  for (const std::vector<const C_PDF_TextItem*>& line : band.lines) {
    std::vector<int32_t> taken = LineColumnIndexes(columns, line, band.edges);
    LayoutSteps += taken.size();
    std::sort(taken.begin(), taken.end());
    if (std::adjacent_find(taken.begin(), taken.end()) != taken.end()) return true;
  }
  return false;
}

std::unique_ptr<C_CoordList> ColumnsOf(C_LineBand& band, double f, int32_t m) {
  auto a = std::make_unique<C_CoordList>();
  C_CoordList b, c;
  band.leftEdges->CopyInto(*a);
  band.centres->CopyInto(b);
  band.rightEdges->CopyInto(c);
  a->MergeClose(Tolerance(*a, f, m));
  b.MergeClose(Tolerance(b, f, m));
  c.MergeClose(Tolerance(c, f, m));
  b.CopyInto(*a);
  c.CopyInto(*a);
  a->MergeClose(Tolerance(*a, f, m));
  return a;
}

}  // namespace

C_BandEdges BandEdgesOf(const std::vector<const C_PDF_TextItem*>& items) {
  C_BandEdges band;
  band.lefts = LeftEdges(items);
  std::vector<std::pair<float, float>> spans;
  std::vector<float> heights;
  spans.reserve(items.size());
  heights.reserve(items.size());
  for (const C_PDF_TextItem* it : items) {
    if (!std::isfinite(it->left) || !std::isfinite(it->right) || it->right < it->left) continue;
    spans.emplace_back(it->left, it->right);
    if (std::isfinite(it->baseline - it->top)) heights.push_back(it->baseline - it->top);
  }
  LayoutSteps += items.size();
  if (spans.empty()) return band;
  float gutter = kLeastGutter;
  if (!heights.empty()) {
    std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
    gutter = std::max(gutter, kGutterHeights * heights[heights.size() / 2]);
  }
  std::sort(spans.begin(), spans.end());
  for (const auto& span : spans) {
    if (!band.stretches.empty() && span.first - band.stretches.back().second < gutter)
      band.stretches.back().second = std::max(band.stretches.back().second, span.second);
    else
      band.stretches.push_back(span);
  }
  return band;
}

std::vector<int32_t> LineColumnIndexes(C_CoordList& columns, const std::vector<const C_PDF_TextItem*>& line,
                                       const C_BandEdges& band) {
  std::vector<int32_t> indexes;
  indexes.reserve(line.size());
  const std::vector<float>& bandLefts = band.lefts;
  for (size_t k = 0; k < line.size(); ++k) {
    const C_PDF_TextItem& item = *line[k];
    const int32_t nearest = NearestColumn(columns, item);
    int32_t c = nearest;
    // The item's stretch of the band: the columns of other stretches lie beyond a gutter, and text
    // never reaches across one.
    int64_t from = INT64_MIN, to = INT64_MAX;
    const auto after = std::upper_bound(band.stretches.begin(), band.stretches.end(), item.left,
                                        [](float x, const std::pair<float, float>& s) { return x < s.first; });
    if (after != band.stretches.begin() && item.right <= std::prev(after)->second) {
      from = int64_t(TruncatePoints(std::prev(after)->first)) - kStretchSlack;
      to = int64_t(TruncatePoints(std::prev(after)->second)) + kStretchSlack;
    }
    auto inStretch = [&](int32_t position) {
      const int64_t key = columns.keyIndex[size_t(position)];
      return key >= from && key <= to;
    };
    // Numbers keep the column of their alignment edge, which may lie right of their left edge;
    // a line's first item keeps its nearest column (its text column's edge or one of its indents),
    // and so do a table's one-word cell and a piece starting where other items of the band start
    // (a column's edge), unless that column lies beyond a gutter. A piece of running text lying
    // wholly left of its nearest position (a wide piece by a gutter, whose centre is nearer the
    // next column) goes back to the last column it starts in: when it is set far apart from the
    // one before and starts where nothing else starts (a label's words set apart in a figure), or,
    // however close it stands to the one before, when that position lies beyond a gutter of the
    // band and the column it starts in does not.
    const bool alone = std::upper_bound(bandLefts.begin(), bandLefts.end(), item.left + kSameEdge) -
                           std::lower_bound(bandLefts.begin(), bandLefts.end(), item.left - kSameEdge) <= 1;
    if (nearest >= 0 && !Options.NormalLayout && item.numeric != 1 && k > 0 && HoldsWords(item) &&
        columns.keyIndex[size_t(nearest)] > TruncatePoints(item.right)) {
      const bool apart = alone && item.left - line[k - 1]->right > kApartSizes * (item.baseline - item.top);
      // Beyond a gutter: only a piece of a column of text, whose stretch is much wider than the
      // piece (a figure's labels stand in narrow stretches of their own).
      const bool beyondGutter = !inStretch(nearest) && to - from >= 2 * (int64_t(TruncatePoints(item.right)) -
                                                                          int64_t(TruncatePoints(item.left)));
      if (apart || beyondGutter) {
        const int64_t reach = int64_t(TruncatePoints(item.left)) + kColumnEdgeSlack;
        const int32_t last = columns.FindLastAtOrBelowIndex(int32_t(std::min<int64_t>(reach, INT32_MAX)), 0);
        if (last >= 0 && (apart || inStretch(std::min(last, nearest)))) c = std::min(last, nearest);
      }
    }
    indexes.push_back(c);
  }
  return indexes;
}

bool HasCellCollision(C_CoordList& columns, C_PDF_PageContent* page, int32_t bandId) {
  if (!page->LineList) return false;
  return Collides(columns, LinesOf(*page->LineList, BandItems(page, bandId)));
}

void BuildAlignmentColumns(C_PDF_PageContent* page) {
  if (!page->LineList) return;
  // The fullest line of each band id (text lines' ids count as well).
  std::vector<int32_t> fullest(kBandSlots, 0);
  for (const C_CoordNode* n = page->LineList->head; n; n = n->next) {
    ++LayoutSteps;
    if (n->bandId >= 0 && n->bandId < kBandSlots) fullest[size_t(n->bandId)] = std::max(fullest[size_t(n->bandId)], n->weight);
  }
  // The table items of every band, gathered in one pass over the page.
  std::vector<std::vector<const C_PDF_TextItem*>> itemsOf(kBandSlots);
  for (const C_PDF_TextItem* it = page->firstItem; it; it = it->next) {
    ++LayoutSteps;
    if (IsLayoutTextItem(it) && it->IsTextLine == 0 && it->BandId >= 0 && it->BandId < kBandSlots)
      itemsOf[size_t(it->BandId)].push_back(it);
  }
  for (int32_t k = 0; k < kBandSlots && page->LineBands[k]; ++k) {
    C_LineBand& band = *page->LineBands[k];
    int32_t m = fullest[size_t(k)];
    if (band.spreadText == 1 && m < 2) m = 2;
    m = std::max(m, 1);
    const BandLines lines = Options.NormalLayout ? BandLines() : LinesOf(*page->LineList, itemsOf[size_t(k)]);
    std::unique_ptr<C_CoordList> columns;
    // Each attempt narrows the tolerances until no line has two items in one column, or f passes
    // 19.99 (96 attempts). The Normal layout merges band lists by its own fixed tolerance, so every
    // attempt there gives the same columns: the first is the last.
    for (double f = 1.0;; f += 0.2) {
      columns = ColumnsOf(band, f, m);
      if (Options.NormalLayout || f > 19.99 || !Collides(*columns, lines)) break;
    }
    band.leftEdges = std::move(columns);
  }
}

void MeasureBlock(C_PDF_PageContent* page, const C_PDF_TextItem* first) {
  C_BlockBounds& b = page->BlockBounds;
  b = C_BlockBounds();
  const size_t columns = size_t(C_PDF_PageContent::kLayoutSlots);
  b.columnLeft.assign(columns, 100000.0f);
  b.columnBottom.assign(columns, -100000.0f);
  b.columnRight.assign(columns, -100000.0f);
  b.columnTop.assign(columns, 100000.0f);
  if (!first) return;
  bool lineSeen = false;
  int32_t line = 0;
  float lineBottom = first->baseline;
  for (const C_PDF_TextItem* it = first; it; it = it->next) {
    if (it->skipMark) continue;
    if (it->IsTextLine != first->IsTextLine || it->BandId != first->BandId) break;
    if (!lineSeen || it->LineNumber != line) {
      b.lineGaps.push_back(it->baseline - lineBottom);
      lineBottom = it->baseline;
      line = it->LineNumber;
      lineSeen = true;
    }
    b.highestColumn = std::max(b.highestColumn, it->ColumnNumber);
    b.blockLeft = std::min(b.blockLeft, it->left);
    b.blockTop = std::min(b.blockTop, it->top);
    b.blockBottom = std::max(b.blockBottom, it->baseline);
    b.blockRight = std::max(b.blockRight, it->right);
    if (it->ColumnNumber < 0) continue;
    const size_t c = size_t(it->ColumnNumber);
    if (c >= b.columnLeft.size()) {
      b.columnLeft.resize(c + 1, 100000.0f);
      b.columnBottom.resize(c + 1, -100000.0f);
      b.columnRight.resize(c + 1, -100000.0f);
      b.columnTop.resize(c + 1, 100000.0f);
    }
    b.columnLeft[c] = std::min(b.columnLeft[c], it->left);
    b.columnTop[c] = std::min(b.columnTop[c], it->top);
    b.columnBottom[c] = std::max(b.columnBottom[c], it->baseline);
    b.columnRight[c] = std::max(b.columnRight[c], it->right);
  }
  b.gapCount = int32_t(b.lineGaps.size());
}
