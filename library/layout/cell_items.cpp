#include "layout/cell_items.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "content/page_content.h"
#include "content/page_state.h"
#include "content/text_item.h"
#include "content/text_item_edit.h"
#include "layout/alignment_columns.h"
#include "layout/column_groups.h"
#include "layout/coord_list.h"
#include "layout/drawn_labels.h"
#include "layout/line_grouping.h"

namespace {

bool IsPlaceholder(const C_PDF_TextItem* item) {
  return item->isText != 0 && item->kind == C_PDF_TextItem::kPicture;
}

std::vector<C_PDF_TextItem*> TextItems(C_PDF_PageContent* page) {
  std::vector<C_PDF_TextItem*> items;
  for (C_PDF_TextItem* it = page->firstItem; it; it = it->next) {
    ++LayoutSteps;
    if (IsLayoutTextItem(it)) items.push_back(it);
  }
  return items;
}

C_PDF_TextItem* CopyItem(const C_PDF_TextItem& source) {
  C_PDF_TextItem* copy = C_PDF_TextItem::CopyFrom(source);
  copy->next = nullptr;
  copy->previous = nullptr;  // the second previous link keeps the source's value
  return copy;
}

void FreeCells(C_PDF_TextItem* item) {
  while (item) {
    C_PDF_TextItem* next = item->next;
    item->Release();
    delete item;
    item = next;
  }
}

// A left edge that is not a number sorts first, so that the order stays strict.
float SortKey(float left) { return std::isnan(left) ? -INFINITY : left; }

// Lowers each number to its rank among the distinct numbers the items carry, closing the gaps of
// numbers no item carries.
template <typename Field>
void Compact(const std::vector<C_PDF_TextItem*>& items, Field field) {
  std::vector<int32_t> carried;
  carried.reserve(items.size());
  for (C_PDF_TextItem* it : items) carried.push_back(field(it));
  std::sort(carried.begin(), carried.end());
  carried.erase(std::unique(carried.begin(), carried.end()), carried.end());
  for (C_PDF_TextItem* it : items) {
    int32_t& n = field(it);
    const int32_t below = int32_t(std::lower_bound(carried.begin(), carried.end(), n) - carried.begin());
    // Empty numbers between 1 and n: those are n - 1 - below.
    if (n >= 1) n -= (n - 1) - below;
  }
}

std::vector<C_PDF_TextItem*> TextCells(C_PDF_PageContent* page) {
  std::vector<C_PDF_TextItem*> cells;
  for (C_PDF_TextItem* it = page->CellItems; it; it = it->next)
    if (IsLayoutTextItem(it)) cells.push_back(it);
  return cells;
}

// One run of MergeOverlappingColumns: the columns c and c + 1 (in the numbering of the moment)
// become one while c + 1's items start left of c's widest right end and share no line with it.
// The columns are kept as buckets by their first number; merging one into the one before it
// lowers every later number by one.
void MergeRunColumns(const std::vector<C_PDF_TextItem*>& run, int32_t columnCount) {
  int32_t highest = 0;
  for (C_PDF_TextItem* it : run) highest = std::max(highest, it->ColumnNumber);
  highest = std::min(highest, columnCount);
  if (highest < 2) return;
  struct Bucket {
    std::vector<C_PDF_TextItem*> items;  // in run order
    std::unordered_set<int32_t> lines;
    int32_t reach = -10000;
  };
  std::vector<Bucket> buckets(size_t(highest) + 1);
  for (C_PDF_TextItem* it : run) {
    if (it->ColumnNumber < 1 || it->ColumnNumber > highest) continue;
    Bucket& b = buckets[size_t(it->ColumnNumber)];
    b.items.push_back(it);
    b.lines.insert(it->LineNumber);
    b.reach = std::max(b.reach, TruncatePoints(it->end));
  }
  std::vector<int32_t> removedBelow(size_t(highest) + 1, 0);  // merged-away first numbers
  std::vector<uint8_t> mergedAway(size_t(highest) + 1, 0);
  int32_t c = 1;  // the bucket of the current column c
  for (int32_t nextColumn = 2; nextColumn <= highest; ++nextColumn) {
    Bucket& here = buckets[size_t(c)];
    Bucket& there = buckets[size_t(nextColumn)];
    bool overlap = false;
    bool shared = false;
    for (const C_PDF_TextItem* it : there.items) {
      ++LayoutSteps;
      if (here.lines.count(it->LineNumber)) {
        shared = true;
        break;
      }
      if (float(here.reach) > it->left) overlap = true;
    }
    if (overlap && !shared) {
      here.items.insert(here.items.end(), there.items.begin(), there.items.end());
      if (here.lines.size() < there.lines.size()) std::swap(here.lines, there.lines);
      here.lines.insert(there.lines.begin(), there.lines.end());
      here.reach = std::max(here.reach, there.reach);
      mergedAway[size_t(nextColumn)] = 1;
    } else {
      c = nextColumn;
    }
  }
  for (int32_t k = 1, removed = 0; k <= highest; ++k) {
    removed += mergedAway[size_t(k)];
    removedBelow[size_t(k)] = removed;
  }
  for (C_PDF_TextItem* it : run)
    if (it->ColumnNumber >= 1 && it->ColumnNumber <= highest) it->ColumnNumber -= removedBelow[size_t(it->ColumnNumber)];
}

}  // namespace

void NumberLines(C_PDF_PageContent* page) {
  page->LineCount = 0;
  page->MaxBandId = 0;
  if (!page->LineList) return;
  C_CoordList& lines = *page->LineList;
  for (C_PDF_TextItem* it : TextItems(page)) {
    const int32_t i = lines.FindNearestIndex(LineLookupKey(it), 0);
    if (i < 0) continue;
    it->LineNumber = i + 1;
    it->LineKey = lines.keyIndex[size_t(i)];
    page->LineCount = std::max(page->LineCount, it->LineNumber);
    if (it->IsTextLine == 0) page->MaxBandId = std::max(page->MaxBandId, it->BandId);
  }
}

void NumberColumns(C_PDF_PageContent* page) {
  page->ColumnCount = 0;
  std::vector<int32_t> counter(size_t(std::max(page->LineCount, 0)) + 1, 1);
  // The table items of each (line, band), numbered a line at a time in left-edge order.
  std::map<std::pair<int32_t, int32_t>, std::vector<C_PDF_TextItem*>> lines;
  for (C_PDF_TextItem* it : TextItems(page)) {
    if (it->IsTextLine) {
      if (it->LineNumber < 1 || it->LineNumber > page->LineCount) continue;
      it->ColumnNumber = counter[size_t(it->LineNumber)]++;
      page->ColumnCount = std::max(page->ColumnCount, it->ColumnNumber);
    } else {
      lines[{it->LineNumber, it->BandId}].push_back(it);
    }
  }
  // The left edges and the gutters of each band.
  std::map<int32_t, std::vector<const C_PDF_TextItem*>> bandItems;
  for (const auto& [key, items] : lines) bandItems[key.second].insert(bandItems[key.second].end(), items.begin(), items.end());
  std::map<int32_t, C_BandEdges> bandEdges;
  for (const auto& [band, items] : bandItems) bandEdges[band] = BandEdgesOf(items);
  std::vector<const C_PDF_TextItem*> line;
  for (auto& [key, items] : lines) {
    std::stable_sort(items.begin(), items.end(), [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->left < b->left; });
    LayoutSteps += items.size();
    const int32_t band = key.second;
    std::vector<int32_t> indexes(items.size(), -1);
    if (band >= 0 && band < C_PDF_PageContent::kLineBandSlots && page->LineBands[band]) {
      line.assign(items.begin(), items.end());
      indexes = LineColumnIndexes(*page->LineBands[band]->leftEdges, line, bandEdges[band]);
    }
    // An item without a column of its own would fall out of every cell: it takes the first.
    for (size_t k = 0; k < items.size(); ++k) {
      items[k]->ColumnNumber = indexes[k] < 0 ? 1 : indexes[k] + 1;
      page->ColumnCount = std::max(page->ColumnCount, items[k]->ColumnNumber);
    }
  }
}

void OrderColumnsByX(C_PDF_PageContent* page) {
  // The items of one line and band hand their column numbers round so that the numbers follow the
  // left edges: the smallest number to the leftmost item. Items with one left edge keep their
  // numbers' order among themselves, and an item whose left edge is not a number keeps its own,
  // since it is neither left nor right of any other. A sort per (line, band): a line of many items
  // must not cost a comparison per pair.
  std::map<std::pair<int32_t, int32_t>, std::vector<C_PDF_TextItem*>> buckets;
  for (C_PDF_TextItem* it : TextItems(page))
    if (!std::isnan(it->left)) buckets[{it->LineNumber, it->BandId}].push_back(it);
  std::vector<int32_t> numbers;
  for (auto& [key, items] : buckets) {
    if (items.size() < 2) continue;
    LayoutSteps += items.size();
    numbers.clear();
    for (const C_PDF_TextItem* it : items) numbers.push_back(it->ColumnNumber);
    std::sort(numbers.begin(), numbers.end());
    std::stable_sort(items.begin(), items.end(), [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) {
      return a->left != b->left ? a->left < b->left : a->ColumnNumber < b->ColumnNumber;
    });
    for (size_t k = 0; k < items.size(); ++k) items[k]->ColumnNumber = numbers[k];
  }
}

C_PDF_TextItem* BuildCellItems(C_PDF_PageContent* page) {
  // The cells of an earlier layout are freed once the new ones are made: freed first, they would
  // hand the allocator a free top of the heap to give back to the system, and every new copy would
  // then fault in fresh pages.
  C_PDF_TextItem* const earlier = page->CellItems;
  page->CellItems = nullptr;
  C_PDF_TextItem* head = nullptr;
  C_PDF_TextItem* tail = nullptr;
  auto append = [&](C_PDF_TextItem* copy) {
    copy->previous = tail;
    if (tail) tail->next = copy;
    else head = copy;
    tail = copy;
  };
  for (C_PDF_TextItem* it = page->firstItem; it; it = it->next)
    if (IsPlaceholder(it)) append(CopyItem(*it));
  // The items of every cell in one pass, in list order; a cell takes all its items.
  struct Entry {
    int32_t line, column;
    size_t order;
    C_PDF_TextItem* item;
  };
  std::vector<Entry> entries;
  for (C_PDF_TextItem* it : TextItems(page)) {
    if (it->LineNumber < 1 || it->LineNumber > page->LineCount) continue;
    if (it->ColumnNumber < 1 || it->ColumnNumber > page->ColumnCount) continue;
    entries.push_back({it->LineNumber, it->ColumnNumber, entries.size(), it});
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.line != b.line) return a.line < b.line;
    if (a.column != b.column) return a.column < b.column;
    return a.order < b.order;
  });
  std::vector<C_PDF_TextItem*> cell;
  for (size_t i = 0; i < entries.size();) {
    size_t end = i;
    cell.clear();
    while (end < entries.size() && entries[end].line == entries[i].line && entries[end].column == entries[i].column)
      cell.push_back(entries[end++].item);
    i = end;
    // Left to right; items of equal left keep their list order. The cell's item is a copy of the
    // leftmost, and the others join it from left to right.
    std::stable_sort(cell.begin(), cell.end(),
                     [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return SortKey(a->left) < SortKey(b->left); });
    C_PDF_TextItem* copy = CopyItem(*cell.front());
    append(copy);
    for (size_t k = 1; k < cell.size(); ++k) {
      ++LayoutSteps;
      MergeTextItems(copy, cell[k]);
    }
  }
  FreeCells(earlier);
  return head;
}

void ClassifyParagraphAlignment(C_PDF_PageContent* page) {
  auto differ = [](float a, float b) { return std::fabs(a - b) > 4.0f; };
  std::vector<C_PDF_TextItem*> run;
  auto classify = [&]() {
    if (run.empty()) return;
    const size_t n = run.size();
    if (n <= 2) {
      for (C_PDF_TextItem* it : run) it->ParaAlign = 1;
      return;
    }
    bool allLeft = true, allRight = true, allCentre = true, bodyLeft = true, bodyRight = true, bodyCentre = true;
    for (size_t k = 1; k < n; ++k) {
      const C_PDF_TextItem* a = run[k];
      const C_PDF_TextItem* ref = run[k == 1 ? 0 : 1];
      const bool left = differ(a->left, ref->left);
      const bool right = differ(a->end, ref->end);
      const bool centre = differ((a->left + a->end) * 0.5f, (ref->left + ref->end) * 0.5f);
      if (left) allLeft = false;
      if (right) allRight = false;
      if (centre) allCentre = false;
      if (right && k != n - 1) bodyRight = false;
      if (k >= 2) {
        if (left) bodyLeft = false;
        if (centre) bodyCentre = false;
      }
    }
    int32_t align = 0;
    if (allLeft && allRight) align = 4;
    else if (allCentre) align = 2;
    else if (allRight) align = 3;
    else if (allLeft) align = 1;
    else if (bodyLeft && bodyRight) align = 4;
    else if (bodyCentre) align = 2;
    else if (bodyRight) align = 3;
    else if (bodyLeft) align = 1;
    if (align)
      for (C_PDF_TextItem* it : run) it->ParaAlign = align;
  };
  for (C_PDF_TextItem* it = page->CellItems; it; it = it->next) {
    const bool member = IsLayoutTextItem(it) && it->IsTextLine == 1;
    if (!run.empty() && (!member || it->BandId != run.front()->BandId)) {
      classify();
      run.clear();
    }
    if (member) run.push_back(it);
  }
  classify();
}

void CompactLineNumbers(C_PDF_PageContent* page) {
  Compact(TextCells(page), [](C_PDF_TextItem* it) -> int32_t& { return it->LineNumber; });
}

void CompactColumnNumbers(C_PDF_PageContent* page) {
  std::map<int32_t, std::vector<C_PDF_TextItem*>> bands;
  for (C_PDF_TextItem* it : TextCells(page))
    if (it->IsTextLine == 0 && it->BandId >= 0 && it->BandId <= page->MaxBandId) bands[it->BandId].push_back(it);
  for (auto& [band, items] : bands) Compact(items, [](C_PDF_TextItem* it) -> int32_t& { return it->ColumnNumber; });
}

void MergeOverlappingColumns(C_PDF_PageContent* page) {
  std::vector<C_PDF_TextItem*> run;
  for (C_PDF_TextItem* it = page->CellItems;; it = it->next) {
    // Table lines of spread text and anything not text form no run.
    const bool member = it && IsLayoutTextItem(it) && (it->IsTextLine == 1 || it->IsSpreadText == 0);
    if (!run.empty() &&
        (!member || it->IsTextLine != run.front()->IsTextLine || it->BandId != run.front()->BandId)) {
      MergeRunColumns(run, page->ColumnCount);
      run.clear();
    }
    if (!it) break;
    if (member) run.push_back(it);
  }
}

void MeasureColumnGlyphs(C_PDF_PageContent* page) {
  std::vector<int32_t>& slots = page->ColumnMaxGlyphs;
  for (C_PDF_TextItem* it : TextCells(page)) {
    if (it->ColumnNumber < 0) continue;
    const size_t c = size_t(it->ColumnNumber);
    if (c >= slots.size()) slots.resize(c + 1, 0);
    slots[c] = std::max(slots[c], it->glyphCount);
  }
}

C_PDF_TextItem* LayoutFlowPage(C_PDF_PageContent* page, C_PDF_PageState* node) {
  NumberLines(page);
  NumberColumns(page);
  OrderColumnsByX(page);
  page->CellItems = BuildCellItems(page);
  if (page->CellItems) {
    DetectColumnGroups(page, node);
    for (C_PDF_TextItem* it = page->CellItems; it; it = it->next)
      if (IsLayoutTextItem(it)) {
        it->IsSpreadText = 0;
        it->ParagraphEnd = 0;
      }
    ClassifyParagraphAlignment(page);
    MarkDrawnListLabels(page);
  }
  return page->CellItems;
}

C_PDF_TextItem* LayoutNormalPage(C_PDF_PageContent* page, C_PDF_PageState* node) {
  for (C_PDF_TextItem* it = page->firstItem; it; it = it->next)
    if (it->skipMark) it->isText = 0;
  if (node) {
    const bool upright = node->rotation == 0 || node->rotation == 180;
    node->writerPageHeight = upright ? node->boxHeight : node->boxWidth;
  }
  ReleasePageLayout(page);
  GroupPageItems(page);
  BuildAlignmentColumns(page);
  return LayoutFlowPage(page, node);
}

C_PDF_TextItem* LayoutFramePage(C_PDF_PageContent* page) {
  ReleasePageLayout(page);
  GroupPageItems(page);
  BuildAlignmentColumns(page);
  NumberLines(page);
  NumberColumns(page);
  // The column numbers of a line follow its left edges, as in the Normal layout: a number keeps
  // its nearest column where the words after it may take the one they start in.
  OrderColumnsByX(page);
  page->CellItems = BuildCellItems(page);
  if (page->CellItems) {
    CompactLineNumbers(page);
    MergeOverlappingColumns(page);
    CompactColumnNumbers(page);
    MergeOverlappingColumns(page);
    ClassifyParagraphAlignment(page);
    MarkDrawnListLabels(page);
  }
  MeasureColumnGlyphs(page);
  page->currentItem = nullptr;
  return page->CellItems;
}
