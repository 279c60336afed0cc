#include "layout/reading_order.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "common/text_tests.h"
#include "content/text_item.h"

namespace {

// A gap between columns is at least this many times the text size wide: the blanks between the
// words of a line are narrower.
constexpr double kGutterShare = 0.5;
constexpr double kLeastGutter = 2.0;
// A column no wider than this many times its text size whose lines mostly stand on the baselines
// of the column beside it labels that column's lines (a list's bullets or numbers, the names of
// label and value rows, the page numbers of a table of contents): it is read with them, line by
// line.
constexpr double kLabelShare = 5.0;
constexpr double kBaselineShare = 0.3;
// Columns inside columns: deeper than this, a stretch keeps the layout's line order.
constexpr int kMaxDepth = 16;
// A stretch whose lines leave more separate spans than this is no page of columns.
constexpr size_t kMaxSpans = 512;
// Lines standing alone above a stretch of columns, each in its own strip, that may open it, and
// how far left of its column's lines such a line may start, in its text size.
constexpr size_t kHeadingStrips = 3;
constexpr double kHeadingOutdent = 3.0;

// What is moved as one: a cell item, or all the cells of a table band.
struct Unit {
  double left = INFINITY, top = INFINITY, right = -INFINITY, bottom = -INFINITY, size = 0.0;
  size_t order = 0;  // the chain place of its first item
  std::vector<C_PDF_TextItem*> items;
};
using Units = std::vector<const Unit*>;

struct Span {
  double from, to;
};

bool Finite(const C_PDF_TextItem& it) {
  return std::isfinite(it.left) && std::isfinite(it.right) && std::isfinite(it.top) && std::isfinite(it.baseline) &&
         it.left <= it.right && it.top <= it.baseline;
}

bool Orderable(const C_PDF_TextItem& it) {
  return it.isText != 0 && it.kind != C_PDF_TextItem::kPicture && Finite(it);
}

// Where an item's ink ends. A closing full-width mark at its end (，。、；：！？ and the closing
// brackets) inks only the left half of its em, and a justified column of Chinese may hang it into
// the gutter: its right half is no part of the column's width.
double InkRight(const C_PDF_TextItem& it) {
  const size_t n = std::min(size_t(std::max(it.glyphCount, 0)), it.text.size());
  if (n == 0 || !(it.meanSize > 0.0)) return it.right;
  if (!IsClosingFullWidthMark(it.text[n - 1])) return it.right;
  return std::max(double(it.left), double(it.right) - 0.5 * it.meanSize);
}

bool InTableBand(const C_PDF_TextItem& it) { return it.IsTextLine == 0 && it.IsSpreadText == 0 && it.BandId >= 0; }

double MedianSize(const Units& units) {
  std::vector<double> sizes;
  for (const Unit* u : units)
    if (std::isfinite(u->size) && u->size > 0.0) sizes.push_back(u->size);
  if (sizes.empty()) return 10.0;
  std::nth_element(sizes.begin(), sizes.begin() + ptrdiff_t(sizes.size() / 2), sizes.end());
  return sizes[sizes.size() / 2];
}

// The spans of `a` and of the units, joined where less than `gutter` apart.
std::vector<Span> Joined(const std::vector<Span>& a, const Units& units, double gutter) {
  std::vector<Span> all = a;
  for (const Unit* u : units) all.push_back({u->left, u->right});
  std::sort(all.begin(), all.end(), [](const Span& x, const Span& y) { return x.from < y.from; });
  std::vector<Span> out;
  for (const Span& s : all) {
    if (!out.empty() && s.from - out.back().to < gutter) out.back().to = std::max(out.back().to, s.to);
    else out.push_back(s);
  }
  return out;
}

// The distinct baselines of the units, top to bottom: baselines closer than a share of the text
// size are one line's.
std::vector<double> Baselines(const Units& units) {
  std::vector<double> all;
  for (const Unit* u : units) all.push_back(u->bottom);
  std::sort(all.begin(), all.end());
  const double tolerance = kBaselineShare * MedianSize(units);
  std::vector<double> lines;
  for (const double b : all)
    if (lines.empty() || b - lines.back() > tolerance) lines.push_back(b);
  return lines;
}

// The index of the line of `lines` at `baseline`, or -1.
ptrdiff_t LineAt(const std::vector<double>& lines, double baseline, double tolerance) {
  const auto at = std::lower_bound(lines.begin(), lines.end(), baseline - tolerance);
  return at != lines.end() && *at <= baseline + tolerance ? at - lines.begin() : -1;
}

double Width(const Units& units) {
  double left = INFINITY, right = -INFINITY;
  for (const Unit* u : units) {
    left = std::min(left, u->left);
    right = std::max(right, u->right);
  }
  return right - left;
}

// Gaps from line to line wider than this share of their median set off a paragraph.
constexpr double kParagraphGap = 1.4;
// Rows: this share of the lines of both sides stand on a shared baseline.
constexpr double kRowShare = 0.8;
// A column of labels in rows is no wider than this share of the column it labels.
constexpr double kLabelWidthShare = 0.6;

// Whether the units of `labels` label those of `other`, so that the two are read line by line:
// most of them stand on a baseline of `other`, and `labels` is a slim column (bullets, numbers),
// or each of them opens one of the paragraphs of `other` (the rows of a table), or nearly every
// line of either column has its partner in the other and `labels` is the narrower (label and
// value rows).
bool Labels(const Units& labels, const Units& other) {
  if (labels.empty() || other.empty()) return false;
  const double size = MedianSize(labels);
  const double tolerance = kBaselineShare * std::max(size, 1.0);
  const std::vector<double> mine = Baselines(labels), theirs = Baselines(other);
  std::vector<double> gaps;
  for (size_t k = 1; k < theirs.size(); ++k) gaps.push_back(theirs[k] - theirs[k - 1]);
  double usual = INFINITY;
  if (!gaps.empty()) {
    std::nth_element(gaps.begin(), gaps.begin() + ptrdiff_t(gaps.size() / 2), gaps.end());
    usual = gaps[gaps.size() / 2];
  }
  size_t paired = 0, opening = 0;
  for (const double b : mine) {
    const ptrdiff_t k = LineAt(theirs, b, tolerance);
    if (k < 0) continue;
    ++paired;
    if (k == 0 || theirs[size_t(k)] - theirs[size_t(k - 1)] > kParagraphGap * usual) ++opening;
  }
  if (2 * paired < mine.size()) return false;
  const double width = Width(labels);
  if (width <= kLabelShare * size) return true;
  if (paired >= 2 && opening >= size_t(std::ceil(kRowShare * double(paired)))) return true;
  return double(paired) >= kRowShare * double(mine.size()) && double(paired) >= kRowShare * double(theirs.size()) &&
         width <= kLabelWidthShare * Width(other);
}

void Order(const Units& region, int depth, Units& out);

void InChainOrder(Units units, Units& out) {
  std::sort(units.begin(), units.end(), [](const Unit* a, const Unit* b) { return a->order < b->order; });
  out.insert(out.end(), units.begin(), units.end());
}

// The height a column spans, from its highest top to its lowest baseline.
Span Height(const Units& column) {
  Span h{INFINITY, -INFINITY};
  for (const Unit* u : column) {
    h.from = std::min(h.from, u->top);
    h.to = std::max(h.to, u->bottom);
  }
  return h;
}

bool Overlap(const Span& a, const Span& b) { return a.from < b.to && b.from < a.to; }

// A stretch of lines with gutters `spans` leaves between them: its columns one after the other,
// left to right, except where a column labels its neighbour.
void CutAtGutters(const Units& stretch, const std::vector<Span>& spans, int depth, Units& out) {
  std::vector<Units> parts(spans.size());
  for (const Unit* u : stretch) {
    // The span that holds the unit: the last one starting at or left of it.
    const auto after = std::upper_bound(spans.begin() + 1, spans.end(), u->left,
                                        [](double left, const Span& span) { return left < span.from; });
    parts[size_t(after - spans.begin()) - 1].push_back(u);
  }
  std::erase_if(parts, [](const Units& part) { return part.empty(); });
  // A column of labels goes with the column right of it (a list's bullets, the names of rows);
  // one that labels only the column left of it (page numbers after their titles) goes with that.
  std::vector<Units> columns;
  Units carried;
  for (size_t k = 0; k < parts.size(); ++k) {
    Units column = std::move(carried);
    carried.clear();
    column.insert(column.end(), parts[k].begin(), parts[k].end());
    if (k + 1 < parts.size() && Labels(parts[k], parts[k + 1])) {
      carried = std::move(column);
    } else if (!columns.empty() && Labels(parts[k], columns.back())) {
      columns.back().insert(columns.back().end(), column.begin(), column.end());
    } else {
      columns.push_back(std::move(column));
    }
  }
  // Only columns that stand beside another are read one after the other, left to right; one that
  // shares no height with any other (a page number under the columns, fields above their labels)
  // is read where it stands: above the others before them, below them after.
  std::vector<Span> heights;
  for (const Units& column : columns) heights.push_back(Height(column));
  std::vector<size_t> beside, alone;
  double top = INFINITY;
  for (size_t k = 0; k < columns.size(); ++k) {
    bool shares = false;
    for (size_t m = 0; m < columns.size() && !shares; ++m) shares = m != k && Overlap(heights[k], heights[m]);
    if (shares) {
      beside.push_back(k);
      top = std::min(top, heights[k].from);
    } else {
      alone.push_back(k);
    }
  }
  if (beside.size() < 2) {
    InChainOrder(stretch, out);
    return;
  }
  std::sort(alone.begin(), alone.end(), [&](size_t a, size_t b) { return heights[a].from < heights[b].from; });
  for (const size_t k : alone)
    if (heights[k].from < top) InChainOrder(columns[k], out);
  for (const size_t k : beside) Order(columns[k], depth + 1, out);
  for (const size_t k : alone)
    if (heights[k].from >= top) InChainOrder(columns[k], out);
}

// Whether each span of `above` stands over one of the columns `spans`, within its edges or starting
// at most a few ems left of it (a heading over a list whose bullets are indented), and each column
// has one over it: the headings of all the columns, not a line that stands above some of them only.
bool OverColumns(const std::vector<Span>& above, const std::vector<Span>& spans, double size) {
  std::vector<bool> headed(spans.size(), false);
  for (const Span& a : above) {
    bool over = false;
    for (size_t m = 0; m < spans.size() && !over; ++m) {
      over = a.from >= spans[m].from - kHeadingOutdent * size && a.to <= spans[m].to + size &&
             (m == 0 || a.from > spans[m - 1].to) && (m + 1 == spans.size() || a.to < spans[m + 1].from);
      if (over) headed[m] = true;
    }
    if (!over) return false;
  }
  return std::all_of(headed.begin(), headed.end(), [](bool h) { return h; });
}

void Order(const Units& region, int depth, Units& out) {
  if (region.size() < 2 || depth > kMaxDepth) {
    InChainOrder(region, out);
    return;
  }
  const double size = MedianSize(region), gutter = std::max(kLeastGutter, kGutterShare * size);
  // Strips: runs of units, top to bottom, each reaching below the top of the next.
  Units byTop = region;
  std::stable_sort(byTop.begin(), byTop.end(), [](const Unit* a, const Unit* b) { return a->top < b->top; });
  std::vector<Units> strips;
  double bottom = -INFINITY;
  for (const Unit* u : byTop) {
    if (strips.empty() || u->top >= bottom) strips.emplace_back();
    strips.back().push_back(u);
    bottom = strips.back().size() == 1 ? u->bottom : std::max(bottom, u->bottom);
  }
  // Stretches: from each strip on, as many strips as leave a gutter between them all. Lines that
  // stand alone above the first strip of columns open the stretch when they head every one of its
  // columns (the headings of a body and of its sidebar, each over its own column).
  for (size_t i = 0; i < strips.size();) {
    std::vector<Span> spans = Joined({}, strips[i], gutter);
    Units stretch = strips[i];
    size_t j = i + 1;
    if (spans.size() == 1) {
      std::vector<Span> above = spans;
      for (size_t k = i + 1; k < strips.size() && k <= i + kHeadingStrips; ++k) {
        const std::vector<Span> own = Joined({}, strips[k], gutter), with = Joined(above, strips[k], gutter);
        if (own.size() >= 2 && own.size() <= kMaxSpans && with.size() == own.size() && OverColumns(above, own, size)) {
          spans = with;
          for (size_t m = i + 1; m <= k; ++m) stretch.insert(stretch.end(), strips[m].begin(), strips[m].end());
          j = k + 1;
          break;
        }
        if (own.size() != 1) break;
        above = with;
      }
    }
    if (spans.size() >= 2) {
      for (; j < strips.size(); ++j) {
        std::vector<Span> wider = Joined(spans, strips[j], gutter);
        if (wider.size() < 2 || wider.size() > kMaxSpans) break;
        spans = std::move(wider);
        stretch.insert(stretch.end(), strips[j].begin(), strips[j].end());
      }
    }
    if (spans.size() >= 2 && spans.size() <= kMaxSpans)
      CutAtGutters(stretch, spans, depth, out);
    else
      InChainOrder(stretch, out);
    i = j;
  }
}

}  // namespace

namespace {

// A line of running text is at least this many times its text size wide.
constexpr double kRunningTextShare = 12.0;
// A heading's number is no longer than this ("1", "2.1", "10.").
constexpr int32_t kHeadingNumberLength = 4;

// How far above and below a band, in its text size, the page's other lines tell whether its gutter
// runs on as the gutter of the page's columns.
constexpr double kColumnWindowShare = 3.0;
// Left edges this close stand in one column.
constexpr double kSharedEdge = 1.0;
// The comparisons of lines near bands with each other over a page, at most.
constexpr size_t kColumnLookBudget = size_t(1) << 20;

// Whether each side of index `cut` (of the band's items by left edge) has more rows of its own than
// the two sides share. A table's or a form's rows hold cells side by side (a heading row may stand
// alone, but a value seldom does without its label); the lines of two columns of text at pitches of
// their own share a row only now and then, and each column has rows where the other has none.
bool RowsOfTheirOwn(const std::vector<C_PDF_TextItem*>& items, size_t cut) {
  std::map<int32_t, uint8_t> sides;  // row → bit 1 left of the cut, bit 2 right of it
  for (size_t m = 0; m < items.size(); ++m) sides[items[m]->LineNumber] |= m < cut ? 1 : 2;
  size_t count[4] = {0, 0, 0, 0};
  for (const auto& [row, side] : sides) ++count[side];
  return count[1] > count[3] && count[2] > count[3];
}

// Whether a gutter of the band of `items` (sorted by left edge, text size `size`) runs on through
// the page's other lines near it (of `byBaseline`, the page's orderable items by baseline): a channel of at
// least `gutter` inside one of the band's gaps that none of them crosses, with lines on both sides
// of it, an item of the band on one side whose left edge is that of such a line on that side, and
// each side with rows of its own. The band then holds the lines of two columns (a body
// and a sidebar beside it), not the rows of a table: a table's gaps are crossed by the text above
// and below it, and its rows hold cells side by side. `budget` bounds the comparisons made over a
// page; where it runs out, the band stays a table.
bool GutterRunsOn(const std::vector<C_PDF_TextItem*>& items, const std::vector<const C_PDF_TextItem*>& byBaseline,
                  double size, double gutter, size_t& budget) {
  double top = INFINITY, bottom = -INFINITY;
  for (const C_PDF_TextItem* it : items) {
    top = std::min(top, double(it->top));
    bottom = std::max(bottom, double(it->baseline));
  }
  const double reach = kColumnWindowShare * size;
  const int32_t band = items.front()->BandId;
  std::vector<const C_PDF_TextItem*> near;
  auto o = std::upper_bound(byBaseline.begin(), byBaseline.end(), top - reach,
                            [](double b, const C_PDF_TextItem* it) { return b < it->baseline; });
  // Looks at `n` more lines, if the budget allows.
  const auto spend = [&budget](size_t n) {
    if (n > budget) return false;
    budget -= n;
    return true;
  };
  for (; o != byBaseline.end() && (*o)->baseline < bottom + reach; ++o) {
    if (!spend(1)) return false;
    if (!((*o)->IsTextLine == 0 && (*o)->BandId == band)) near.push_back(*o);
  }
  if (near.empty()) return false;
  const auto sharesEdge = [&](const C_PDF_TextItem* it, double from, double to) {
    for (const C_PDF_TextItem* o : near)
      if (o->left >= from && InkRight(*o) <= to && std::fabs(double(o->left) - it->left) <= kSharedEdge) return true;
    return false;
  };
  double reachLeft = -INFINITY;  // where the band's items left of the gap end
  for (size_t k = 0; k + 1 < items.size(); ++k) {
    reachLeft = std::max(reachLeft, InkRight(*items[k]));
    const double gapTo = items[k + 1]->left;
    if (gapTo - reachLeft < gutter) continue;
    if (!spend(near.size() * (items.size() + 1) + items.size())) return false;
    // The other lines' extents inside the gap, and the widest channel they leave.
    std::vector<Span> inside;
    for (const C_PDF_TextItem* o : near)
      if (o->left < gapTo && InkRight(*o) > reachLeft) inside.push_back({double(o->left), InkRight(*o)});
    std::sort(inside.begin(), inside.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    Span channel{reachLeft, reachLeft};
    double from = reachLeft;
    for (const Span& s : inside) {
      if (s.from - from > channel.to - channel.from) channel = {from, s.from};
      from = std::max(from, s.to);
    }
    if (gapTo - from > channel.to - channel.from) channel = {from, gapTo};
    if (channel.to - channel.from < gutter) continue;
    bool left = false, right = false;
    for (size_t m = 0; m < items.size(); ++m)
      if (m <= k) left = left || sharesEdge(items[m], -INFINITY, channel.from);
      else right = right || sharesEdge(items[m], channel.to, INFINITY);
    if ((left || right) && RowsOfTheirOwn(items, k + 1)) return true;
  }
  return false;
}

// Table bands that are running text are flagged as such, so that their items are read and written
// as the lines of their columns: bands whose gutters part them into columns of running text (the
// columns of a page whose lines the layout took for a table's rows because they share their
// baselines: two columns of Chinese, which have no blanks to tell a line from a row of cells),
// bands whose gutter runs on as that of the page's columns (a web page's body and the sidebar
// beside it), and bands of a number and a title beside it (a numbered heading). Any other band is
// a table and stays whole.
void FlagTextBands(const std::vector<C_PDF_TextItem*>& chain) {
  std::map<int32_t, std::vector<C_PDF_TextItem*>> bands;
  for (C_PDF_TextItem* it : chain)
    if (Orderable(*it) && InTableBand(*it)) bands[it->BandId].push_back(it);
  std::vector<const C_PDF_TextItem*> byBaseline;
  for (const C_PDF_TextItem* it : chain)
    if (Orderable(*it)) byBaseline.push_back(it);
  std::sort(byBaseline.begin(), byBaseline.end(),
            [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->baseline < b->baseline; });
  size_t budget = kColumnLookBudget;
  for (auto& [band, items] : bands) {
    std::vector<double> sizes;
    for (const C_PDF_TextItem* it : items)
      if (it->meanSize > 0.0) sizes.push_back(it->meanSize);
    if (sizes.empty()) continue;
    std::nth_element(sizes.begin(), sizes.begin() + ptrdiff_t(sizes.size() / 2), sizes.end());
    const double size = sizes[sizes.size() / 2], gutter = std::max(kLeastGutter, kGutterShare * size);
    std::sort(items.begin(), items.end(),
              [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->left < b->left; });
    // The parts: runs of items, by left edge, each starting less than a gutter right of the run's
    // reach; whether each holds a line of running text.
    std::vector<bool> running(1, false);
    double reach = -INFINITY;
    for (size_t k = 0; k < items.size(); ++k) {
      if (k > 0 && items[k]->left - reach >= gutter) running.push_back(false);
      reach = std::max(reach, InkRight(*items[k]));
      running.back() = running.back() || double(items[k]->right) - items[k]->left >= kRunningTextShare * size;
    }
    const bool columns = running.size() >= 2 && std::all_of(running.begin(), running.end(), [](bool r) { return r; });
    const bool heading = items.size() == 2 && items[0]->numeric != 0 && items[0]->glyphCount <= kHeadingNumberLength &&
                         items[1]->numeric == 0 &&
                         std::fabs(items[0]->baseline - items[1]->baseline) < kBaselineShare * size;
    if (columns || heading || (running.size() >= 2 && GutterRunsOn(items, byBaseline, size, gutter, budget)))
      for (C_PDF_TextItem* it : items) it->IsSpreadText = 1;
  }
}

}  // namespace

C_PDF_TextItem* OrderColumnsForReading(C_PDF_TextItem* first) {
  std::vector<C_PDF_TextItem*> chain;
  for (C_PDF_TextItem* it = first; it; it = it->next) chain.push_back(it);
  std::vector<Unit> units;
  FlagTextBands(chain);
  std::map<int32_t, size_t> tableUnit;  // band id → its unit
  std::vector<size_t> places;            // chain places of the items that move
  for (size_t k = 0; k < chain.size(); ++k) {
    C_PDF_TextItem& it = *chain[k];
    if (!Orderable(it)) continue;
    places.push_back(k);
    size_t u = units.size();
    if (InTableBand(it)) {
      const auto [at, made] = tableUnit.emplace(it.BandId, units.size());
      u = at->second;
      if (made) units.emplace_back();
    } else {
      units.emplace_back();
    }
    Unit& unit = units[u];
    if (unit.items.empty()) unit.order = k;
    unit.items.push_back(&it);
    unit.left = std::min(unit.left, double(it.left));
    unit.right = std::max(unit.right, InkRight(it));
    unit.top = std::min(unit.top, double(it.top));
    unit.bottom = std::max(unit.bottom, double(it.baseline));
    if (std::isfinite(it.meanSize)) unit.size = std::max(unit.size, it.meanSize);
  }
  if (units.size() < 2) return first;
  Units region;
  for (const Unit& u : units) region.push_back(&u);
  Units ordered;
  Order(region, 0, ordered);
  // The moving items take the moving items' places in their new order.
  size_t next = 0;
  for (const Unit* u : ordered)
    for (C_PDF_TextItem* it : u->items) chain[places[next++]] = it;
  C_PDF_TextItem* previous = nullptr;
  for (C_PDF_TextItem* it : chain) {
    it->previous = previous;
    if (previous) previous->next = it;
    previous = it;
  }
  previous->next = nullptr;
  return chain.front();
}
