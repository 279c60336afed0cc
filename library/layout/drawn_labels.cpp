#include "layout/drawn_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/line_grouping.h"

namespace {

// A mark that labels a line is at most this share of the line's text size across, and at least the
// smaller share (a speck beside a word is no bullet).
constexpr double kLargestShare = 0.5;
constexpr double kSmallestShare = 0.15;
// Its centre stands this far above the line's baseline, in shares of the size: about the middle of
// the small letters (a browser's disc sits at a third of the size, a font's bullet a little higher).
constexpr double kLowestCentre = 0.1;
constexpr double kHighestCentre = 0.7;
// Between the mark and the text there is a gap of at most this many sizes; the mark may reach into
// the text's box by the smaller share.
constexpr double kWidestGap = 2.0;
constexpr double kOverlap = 0.1;
// The index files the marks by rows of this many points of their centres' height, each row by the
// centres' x.
constexpr double kRowHeight = 4.0;
// Text larger than this is never labelled by a mark: no mark kept for the page is large enough.
constexpr double kLargestText = 1000.0;
// The rows probed and the marks looked at on one page: past this many the page's other lines go
// unlabelled (a file of marks piled on a file of lines must not cost more than a moment).
constexpr int64_t kMostSteps = 4'000'000;

struct Dot {
  int64_t row;
  float cx, cy;
  C_PDF_PageBox box;
};

bool operator<(const Dot& a, const Dot& b) { return a.row != b.row ? a.row < b.row : a.cx < b.cx; }

int64_t RowOf(double y) { return int64_t(std::floor(y / kRowHeight)); }

// The text size of an item: its mean size, or the height of its box.
double SizeOf(const C_PDF_TextItem& item) {
  const double size = item.meanSize > 0.0 ? item.meanSize : double(item.baseline) - double(item.top);
  return std::isfinite(size) ? size : 0.0;
}

// Whether `dot` labels `item`, whose line has text up to `textBefore` left of it: the mark stands
// apart from that text by a gutter (a column's list beside another column), not among its words (a
// menu's separators).
bool Labels(const C_PDF_PageBox& dot, const C_PDF_TextItem& item, double size, double textBefore) {
  const double w = double(dot.right) - dot.left, h = double(dot.bottom) - dot.top;
  if (std::max(w, h) > kLargestShare * size || std::min(w, h) < kSmallestShare * size) return false;
  const double rise = double(item.baseline) - 0.5 * (double(dot.top) + dot.bottom);
  if (rise < kLowestCentre * size || rise > kHighestCentre * size) return false;
  const double gap = double(item.left) - dot.right;
  return gap >= -kOverlap * size && gap <= kWidestGap * size && dot.left - textBefore >= kWidestGap * size;
}

}  // namespace

void MarkDrawnListLabels(C_PDF_PageContent* page) {
  if (!page || page->dots.empty() || !page->CellItems) return;
  std::vector<Dot> dots;
  dots.reserve(page->dots.size());
  for (const C_PDF_PageBox& b : page->dots) {
    const double cx = 0.5 * (double(b.left) + b.right), cy = 0.5 * (double(b.top) + b.bottom);
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::fabs(cy) > 1e12) continue;
    dots.push_back({RowOf(cy), float(cx), float(cy), b});
  }
  std::sort(dots.begin(), dots.end());

  // The text items of the cells, line by line, each line from the left: the item before one on its
  // line ends the room where a mark may label it.
  std::vector<C_PDF_TextItem*> items;
  for (C_PDF_TextItem* it = page->CellItems; it; it = it->next) {
    it->drawnLabel = 0;
    if (IsLayoutTextItem(it) && it->angle == 0 && std::isfinite(it->left) && std::isfinite(it->right) &&
        std::isfinite(it->baseline))
      items.push_back(it);
  }
  std::stable_sort(items.begin(), items.end(), [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) {
    if (a->LineNumber != b->LineNumber) return a->LineNumber < b->LineNumber;
    return a->left < b->left;
  });

  int64_t steps = 0;
  for (size_t i = 0; i < items.size() && steps < kMostSteps; ++i) {
    C_PDF_TextItem& item = *items[i];
    // Items the layout numbered on no line stand alone.
    const bool sameLine = i > 0 && item.LineNumber >= 1 && items[i - 1]->LineNumber == item.LineNumber;
    const double textBefore = sameLine ? double(items[i - 1]->right) : -INFINITY;
    const double size = SizeOf(item);
    if (!(size > 0.0) || size > kLargestText) continue;
    const double left = item.left;
    // The window of centres that can label the item.
    const double xFrom = std::max(left - (kWidestGap + 0.5 * kLargestShare) * size, textBefore + kWidestGap * size);
    const double xTo = left + kOverlap * size;
    const int64_t rowFrom = RowOf(double(item.baseline) - kHighestCentre * size);
    const int64_t rowTo = RowOf(double(item.baseline) - kLowestCentre * size);
    for (int64_t row = rowFrom; row <= rowTo && !item.drawnLabel && steps < kMostSteps; ++row) {
      ++steps;
      const Dot probe{row, float(xFrom), 0.0f, {}};
      for (auto d = std::lower_bound(dots.begin(), dots.end(), probe);
           d != dots.end() && d->row == row && d->cx <= xTo && steps < kMostSteps; ++d) {
        ++steps;
        if (Labels(d->box, item, size, textBefore)) {
          item.drawnLabel = 1;
          break;
        }
      }
    }
  }
}
