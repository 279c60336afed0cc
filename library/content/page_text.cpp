#include "content/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/font.h"
#include "content/font_list.h"
#include "content/page_content.h"
#include "content/page_state.h"
#include "content/text_builder.h"
#include "content/text_item.h"
#include "content/text_item_edit.h"
#include "reader/document.h"

namespace {

constexpr char16_t kBlank = 0x20, kUnderscore = 0x5F, kDot = 0x2E;
constexpr float kRemoved = -100000.0f;

// A coordinate truncated toward zero; values beyond the int range are held at its ends.
int32_t Truncate(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return int32_t(v);
}

bool IsNarrowAlnum(char16_t c) {
  if (c >= 256) return false;
  if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z')) return true;
  return c >= 0xC0 && c != 0xD7 && c != 0xF7;
}

bool Live(const C_PDF_TextItem* item) { return item && !item->vacant; }

void RemoveItem(C_PDF_TextItem* item) {
  item->vacant = 1;
  item->isText = 0;
}

// Removes an item of one repeated character that is not a letter or digit (leaders, rows of
// stars), with the items of underscores just before it on its line.
void RemoveRepeatedRun(C_PDF_TextItem* item) {
  const int32_t n = item->glyphCount;
  char16_t value = 0;
  int32_t repeats = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = item->text[size_t(i)];
    if (c == kBlank) continue;
    if (repeats > 0 && c != value) return;
    value = c;
    ++repeats;
  }
  if (repeats == 0 || IsNarrowAlnum(value)) return;
  const bool remove = value == kDot || (Options.bEliminateRepeatedChars &&
                                        ((value == u'*' && repeats >= 3) || repeats >= 6));
  if (!remove) return;
  RemoveItem(item);
  if (item->angle == 0) {
    float leftReached = item->left;
    int32_t steps = 0;
    for (C_PDF_TextItem* p = item->predecessor; p && steps < kBuilderWalkLimit; p = p->predecessor, ++steps) {
      if (p->angle != 0 || std::fabs(p->top - item->top) >= 1.0f || std::fabs(p->baseline - item->baseline) >= 1.0f)
        break;
      if (p->glyphCount <= 0 || p->text[0] != kUnderscore || item->text[0] != kUnderscore) break;
      if (std::fabs(p->right - leftReached) >= 1.0f) break;
      bool only = true;
      for (int32_t i = 0; i < p->glyphCount; ++i)
        if (p->text[size_t(i)] != kUnderscore) only = false;
      if (!only) break;
      RemoveItem(p);
      leftReached = p->left;
    }
  }
  item->left = item->right = item->end = item->baseline = item->top = kRemoved;
}

// The hash of an item's text, for finding repeated items without comparing every pair.
size_t TextHash(const C_PDF_TextItem* item) {
  size_t h = size_t(item->glyphCount);
  for (int32_t i = 0; i < item->glyphCount; ++i) h = h * 1000003u + item->text[size_t(i)];
  return h;
}

bool Duplicates(const C_PDF_TextItem* a, const C_PDF_TextItem* b) {
  if (a->glyphCount != b->glyphCount) return false;
  const float t = 0.3f * std::min(a->baseline - a->top, b->baseline - b->top);
  if (!(std::fabs(a->left - b->left) < t && std::fabs(a->right - b->right) < t &&
        std::fabs(a->baseline - b->baseline) < t && std::fabs(a->top - b->top) < t))
    return false;
  if (std::abs(a->angle - b->angle) >= 3) return false;
  for (int32_t i = 0; i < a->glyphCount; ++i)
    if (a->text[size_t(i)] != b->text[size_t(i)]) return false;
  return true;
}

// A unit of `kept` that the duplicate `gone` shows over in its own style turns bold where that is an
// overprint (OverprintedStyle).
void Overprint(C_PDF_Document* document, C_PDF_TextItem* kept, const C_PDF_TextItem* gone) {
  const float dx = gone->left - kept->left, dy = gone->baseline - kept->baseline;
  const float size = kept->baseline - kept->top;
  for (int32_t i = 0; i < kept->glyphCount; ++i)
    if (kept->styles[size_t(i)] == gone->styles[size_t(i)])
      kept->styles[size_t(i)] = OverprintedStyle(document, kept->styles[size_t(i)], gone->styles[size_t(i)], dx, dy, size);
}

bool HasUnits(const C_PDF_TextItem* item) {
  return item && item->glyphCount > 0 && !item->vacant && item->kind == C_PDF_TextItem::kText;
}

bool SameLine(const C_PDF_TextItem* a, const C_PDF_TextItem* b) {
  return std::fabs(a->baseline - b->baseline) < 1.0f && std::fabs(a->meanSize - b->meanSize) < 1.0;
}

void MoveRight(C_PDF_TextItem* item, float d) {
  item->left += d;
  item->right += d;
  item->end += d;
  item->farRight += d;
  for (int32_t i = 0; i < item->glyphCount; ++i) item->positions[size_t(i)] += d;
}

}  // namespace

// ---- gutter grid ---------------------------------------------------------------------------------

void C_PDF_GutterGrid::Allocate(int32_t r, int32_t c, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                                int64_t limit) {
  cells_.clear();
  rows = columns = 0;
  x0_ = y0_ = 0;
  x1_ = y1_ = -1;
  if (r <= 0 || c <= 0 || int64_t(r) * c > kMaxCells || x1 < x0 || y1 < y0) return;
  const int64_t cells = (int64_t(x1) - x0 + 1) * (int64_t(y1) - y0 + 1);
  if (cells > limit) return;
  rows = r;
  columns = c;
  x0_ = x0, y0_ = y0, x1_ = x1, y1_ = y1;
  stride_ = size_t(y1) - size_t(y0) + 1;
  cells_.assign(size_t(cells), kEmpty);
  minX = rows, maxX = 0, minY = columns, maxY = 0;
}

void C_PDF_GutterGrid::Create(int32_t r, int32_t c) { Allocate(r, c, 0, 0, r + 4, c + 4, kMaxCells * 2); }

void C_PDF_GutterGrid::Create(int32_t r, int32_t c, const std::vector<C_PDF_GlyphRecord>& glyphs) {
  // The cells AddGlyph would mark, over every glyph it takes.
  int32_t x0 = INT32_MAX, y0 = INT32_MAX, x1 = -1, y1 = -1;
  int64_t count = 0;
  for (const C_PDF_GlyphRecord& g : glyphs) {
    if (g.angle != 0) continue;
    const int32_t x = Truncate(g.x), extent = Truncate(g.width + 0.5), y = Truncate(g.y);
    if (x < 0 || y < 0 || extent < 0 || int64_t(x) + extent > r || int64_t(y) + 2 > c) continue;
    x0 = std::min(x0, x), y0 = std::min(y0, y);
    x1 = std::max(x1, x + extent + 1), y1 = std::max(y1, y + 3);
    ++count;
  }
  Allocate(r, c, x0, y0, x1, y1, std::max(kMinCells, count * kCellsPerGlyph));
}

void C_PDF_GutterGrid::Release() {
  std::vector<uint8_t>().swap(cells_);
  rows = columns = 0;
}

void C_PDF_GutterGrid::AddGlyph(int32_t x0, int32_t extent, int32_t y0, char16_t code) {
  if (cells_.empty() || x0 < 0 || y0 < 0 || extent < 0) return;
  if (int64_t(x0) + extent > rows || int64_t(y0) + 2 > columns) return;
  if (!Holds(x0, y0, x0 + extent + 1, y0 + 3)) return;
  const uint8_t value = code == kBlank ? kBlankGlyph : kGlyph;
  for (int32_t x = x0; x <= x0 + extent + 1; ++x)
    for (int32_t y = y0; y <= y0 + 3; ++y) Cell(x, y) = value;
  minX = std::min(minX, x0);
  maxX = std::max(maxX, x0 + extent + 1);
  minY = std::min(minY, y0);
  maxY = std::max(maxY, y0 + 3);
}

void C_PDF_GutterGrid::Analyse() {
  if (cells_.empty() || minX > maxX || minY > maxY) return;
  // Empty lines: rows of the range that hold no glyph.
  for (int32_t y = minY; y <= maxY; ++y) {
    bool glyph = false;
    for (int32_t x = minX; x <= maxX && !glyph; ++x) glyph = Cell(x, y) == kGlyph;
    if (!glyph)
      for (int32_t x = minX; x <= maxX; ++x) Cell(x, y) = kEmptyLine;
  }
  // Columns of blanks that run down past many lines are no text: they may be gutters.
  {
    int32_t gaps = 0;
    bool inGap = false;
    for (int32_t x = minX; x <= maxX; ++x) {
      bool open = false;
      int32_t start = 0;
      for (int32_t y = minY; y <= maxY; ++y) {
        const uint8_t v = Cell(x, y);
        if (!open) {
          if (v != kBlankGlyph) continue;
          open = true;
          start = y;
        }
        const bool ends = v == kEmpty || v == kGlyph;
        if (!ends) {
          if (v == kEmptyLine && !inGap) ++gaps;
          inGap = v == kEmptyLine;
        }
        if (ends || y == maxY) {
          const int32_t end = ends ? y - 1 : y;
          if (end - start > columns / 2 && gaps > 15)
            for (int32_t k = start; k <= end; ++k)
              if (Cell(x, k) != kEmptyLine && Cell(x, k) != kGlyph) Cell(x, k) = kEmpty;
          open = false;
          if (ends) gaps = 0;
        }
      }
    }
  }
  for (int32_t x = minX; x <= maxX; ++x)
    for (int32_t y = minY; y <= maxY; ++y)
      if (Cell(x, y) == kBlankGlyph) Cell(x, y) = kGlyph;
  // Gutters: empty strips crossing more than 15 empty lines over 40 percent of the page height.
  {
    int32_t gaps = 0, stretch = 0;
    bool inGap = false;
    for (int32_t x = minX; x <= maxX; ++x) {
      bool open = false;
      int32_t start = 0;
      for (int32_t y = minY; y <= maxY; ++y) {
        const uint8_t v = Cell(x, y);
        if (!open) {
          if (v != kEmpty) continue;
          open = true;
          start = y;
        }
        bool close = v == kGlyph || y == maxY;
        int32_t end = v == kGlyph ? y - 1 : y;
        if (v == kEmptyLine) {
          if (!inGap) {
            ++gaps;
            stretch = 0;
          } else if (++stretch > columns / 25) {
            close = true;
            end = y;
          }
        }
        inGap = v == kEmptyLine;
        if (close) {
          if (end - start > 0.4 * columns && gaps > 15)
            for (int32_t k = start; k <= end; ++k) Cell(x, k) = kGutter;
          open = false;
          gaps = 0;
          stretch = 0;
        }
      }
    }
  }
}

bool C_PDF_GutterGrid::HasGutterLeftOf(int32_t x, int32_t y) const {
  if (cells_.empty() || minX > maxX || minY > maxY) return false;
  for (int32_t k = 1; k <= 5; ++k) {
    const int32_t cx = std::clamp(int32_t(std::max<int64_t>(int64_t(x) - k, INT32_MIN)), minX, maxX);
    const int32_t cy = std::clamp(int32_t(std::min<int64_t>(int64_t(y) + 1, INT32_MAX)), minY, maxY);
    const uint8_t v = Cell(cx, cy);
    if (v == kGutter) return true;
    if (v == kGlyph || v == kEmptyLine) return false;
  }
  return false;
}

// ---- finishing items ---------------------------------------------------------------------------

void FinishTextItem(C_PDF_TextItem* item, uint8_t, C_PDF_PageContent* page, C_PDF_Document* document) {
  if (!item) return;
  item->glyphCount = std::clamp(item->glyphCount, 0, int32_t(item->text.size()));
  item->numberScan.Forget();  // the finish may drop repeated and trailing units
  item->right = item->end;
  RemoveRepeatedRun(item);
  if (size_t(item->glyphCount) >= item->text.size()) {
    item->text.resize(size_t(item->glyphCount) + 1);
    item->styles.resize(item->text.size());
    item->positions.resize(item->text.size());
    item->capacity = int32_t(item->text.size());
  }
  item->text[size_t(item->glyphCount)] = 0;
  if (item->angle == 0) {
    while (item->glyphCount >= 2 && IsBlankLike(item->text[size_t(item->glyphCount - 1)])) {
      const float x = item->positions[size_t(--item->glyphCount)];
      item->text[size_t(item->glyphCount)] = 0;
      if (x > item->left && x < item->right) item->right = item->end = x;
    }
  }
  const int32_t n = item->glyphCount;
  if (document && n > 0) {
    uint8_t yearDigits = 0;
    const int8_t date = IsDateText(item->text.Prefix(size_t(n)), n, yearDigits);
    if (date > 0) item->date = 1;
    if (date == 3) {
      document->dateFormat = 3;
      document->yearDigits = uint8_t(yearDigits - 1);
    }
  }
  item->commonStyle = n > 0 ? item->styles[0] : 0;
  item->meanSize = 0.0;
  item->reservedSize = 0.0;
  if (document && n > 0) {
    double sum = 0.0;
    for (int32_t i = 0; i < n; ++i) {
      if (item->text[size_t(i)] != kBlank && item->styles[size_t(i)] != item->styles[0]) item->commonStyle = 0;
      if (const C_PDF_FontListEntry* e = FindFontListEntry(document, item->styles[size_t(i)])) sum += e->size;
    }
    item->meanSize = sum / n;
  }
  item->numeric = IsNumberText(item->text.Prefix(size_t(n)), 0, n, false) ? 1 : 0;
  if (item->kind == C_PDF_TextItem::kText && (n == 0 || item->right - item->left < 1.0f || item->vacant))
    RemoveItem(item);
  if (page && item->angle == 0 && !item->vacant && page->leaderFlag) {
    if (std::fabs(page->lastDotY - item->baseline) < 2.0 && item->right - page->lastDotX > 0.0 &&
        item->left - page->lastDotX < 4.0 * item->meanSize)
      item->afterLeader = 1;
    page->leaderFlag = 0;
    page->lastDotX = page->lastDotY = 0.0;
    page->dotCount = 0;
  }
  item->farRight = item->end;
}

uint32_t OverprintedStyle(C_PDF_Document* document, uint32_t under, uint32_t over, float dx, float dy, float size) {
  if (!document) return over;
  if (under == over) {
    const float d = std::max(std::fabs(dx), std::fabs(dy));
    // The thickening is about a device pixel: a fiftieth of a 10-point character at 600 dpi.
    if (!(d >= 0.004f * size && d <= 0.1f * size)) return over;
    return FindOrAddStyledEntry(document->fontList, over, kFontStyleBold);
  }
  const C_PDF_FontListEntry* a = FindFontListEntry(document, under);
  const C_PDF_FontListEntry* b = FindFontListEntry(document, over);
  const bool bolder = a && b && a->size == b->size && a->colour == b->colour && a->flag == (b->flag | kFontStyleBold) &&
                      std::strcmp(a->faceName, b->faceName) == 0;
  return bolder ? under : over;
}

void FlagDuplicateItems(C_PDF_PageContent* page) {
  if (!page) return;
  // Items of one text, in list order; only those can repeat each other.
  std::unordered_map<size_t, std::vector<C_PDF_TextItem*>> byText;
  for (C_PDF_TextItem* it = page->firstItem; it; it = it->next)
    if (Live(it) && it->kind == C_PDF_TextItem::kText) byText[TextHash(it)].push_back(it);
  // Shadow effects repeat an item a few times; a text that repeats very often is compared with
  // its nearest followers only, so that the pass stays bounded.
  constexpr size_t kCompareLimit = 256;
  for (auto& [hash, items] : byText) {
    for (size_t a = 0; a < items.size(); ++a) {
      if (!Live(items[a])) continue;
      for (size_t b = a + 1; b < items.size() && b - a <= kCompareLimit; ++b)
        if (Live(items[b]) && Duplicates(items[a], items[b])) {
          Overprint(page->document, items[a], items[b]);
          RemoveItem(items[b]);
        }
    }
  }
}

void OrderAndJoinItems(C_PDF_PageContent* page) {
  if (!page || !page->firstItem) return;
  C_PDF_TextItem* first = page->firstItem;
  // Ordering: neighbours of one line shown right to left change places.
  int64_t budget = 1000;
  for (C_PDF_TextItem* it = first; it; it = it->next) budget += 64;
  bool mirror = true;
  C_PDF_TextItem* before = first;
  C_PDF_TextItem* cur = first->next;
  if (cur && cur->predecessor != first) mirror = false;
  while (cur && cur->next && budget-- > 0) {
    C_PDF_TextItem* nxt = cur->next;
    if (HasUnits(cur) && HasUnits(nxt) && SameLine(cur, nxt) && cur->left > nxt->left) {
      C_PDF_TextItem* after = nxt->next;
      const bool mirrored = mirror && nxt->predecessor == cur && (!after || after->predecessor == nxt);
      before->next = nxt;
      nxt->next = cur;
      cur->next = after;
      nxt->previous = before;
      cur->previous = nxt;
      if (after) after->previous = cur;
      if (mirrored) {
        nxt->predecessor = before;
        cur->predecessor = nxt;
        if (after) after->predecessor = cur;
        if (before != first && std::fabs(before->baseline - nxt->baseline) < 1.0f && before->previous) {
          cur = before;
          before = before->previous;
        } else {
          before = nxt;
        }
      } else {
        mirror = false;
        before = cur;
        cur = after;
      }
      continue;
    }
    before = cur;
    cur = nxt;
    if (cur->predecessor != before) mirror = false;
  }

  // Joining: items of one line that touch become one.
  std::unordered_set<C_PDF_TextItem*> merged;
  for (C_PDF_TextItem* it = first->next; it && it->next;) {
    C_PDF_TextItem* nxt = it->next;
    if (!HasUnits(it) || !HasUnits(nxt) || !SameLine(it, nxt)) {
      it = nxt;
      continue;
    }
    const float gap = nxt->left - it->right;
    if (!(gap > -0.4f && gap < 0.4f)) {
      it = nxt;
      continue;
    }
    if (gap < 0.0f) {
      const float shift = it->right - nxt->left + 0.01f;
      const C_PDF_TextItem* after = nxt->next;
      const bool blocked = after && after->top <= nxt->baseline - 2 && nxt->top <= after->baseline - 2 &&
                           after->right >= nxt->left && after->left <= nxt->right + shift;
      if (!blocked) MoveRight(nxt, shift);
    }
    if (!MergeTextItems(it, nxt)) {
      it = nxt;
      continue;
    }
    it->next = nxt->next;
    if (nxt->next) {
      nxt->next->previous = it;
      nxt->next->predecessor = it;
    }
    merged.insert(nxt);
  }
  if (merged.empty()) return;
  // Nothing may keep pointing at a freed item.
  for (C_PDF_TextItem* it = page->firstItem; it; it = it->next) {
    int32_t guard = 0;
    while (it->predecessor && merged.count(it->predecessor) && guard++ < 1000000)
      it->predecessor = it->predecessor->predecessor;
  }
  auto live = [&](C_PDF_TextItem* p) {
    while (p && merged.count(p)) p = p->predecessor;
    return p;
  };
  page->currentItem = live(page->currentItem);
  page->lastFinishedItem = live(page->lastFinishedItem);
  for (C_PDF_TextItem* m : merged) {
    m->Release();
    delete m;
  }
}

// ---- collection --------------------------------------------------------------------------------

namespace {

// How many boxes cover each cell of a coarse grid over the page. Boxes are counted at their
// corners and summed once, so that any number of boxes of any size costs no more than the grid.
class CoverGrid {
 public:
  static constexpr int32_t kCells = 256;
  CoverGrid(float width, float height) : cellWide_(width / kCells), cellHigh_(height / kCells) {}
  void Add(float left, float top, float right, float bottom) {
    const int32_t c0 = Column(left), c1 = Column(right) + 1, r0 = Row(top), r1 = Row(bottom) + 1;
    if (c0 >= c1 || r0 >= r1) return;
    counts_[Index(c0, r0)] += 1, counts_[Index(c1, r0)] -= 1;
    counts_[Index(c0, r1)] -= 1, counts_[Index(c1, r1)] += 1;
  }
  // After the last Add: each cell's count.
  void Sum() {
    for (int32_t r = 0; r <= kCells; ++r)
      for (int32_t c = 0; c <= kCells; ++c) {
        int64_t v = counts_[Index(c, r)];
        if (c > 0) v += counts_[Index(c - 1, r)];
        if (r > 0) v += counts_[Index(c, r - 1)];
        if (c > 0 && r > 0) v -= counts_[Index(c - 1, r - 1)];
        counts_[Index(c, r)] = v;
      }
  }
  bool Covered(float x, float y) const { return counts_[Index(Column(x), Row(y))] > 0; }
  double CoveredShare() const {
    int64_t n = 0;
    for (int32_t r = 0; r < kCells; ++r)
      for (int32_t c = 0; c < kCells; ++c) n += counts_[Index(c, r)] > 0;
    return double(n) / double(kCells * kCells);
  }

 private:
  static int32_t Cell(float v, float extent) {
    if (!(extent > 0.0f) || !(v == v)) return 0;
    return int32_t(std::clamp(double(v) / double(extent), 0.0, double(kCells - 1)));
  }
  int32_t Column(float x) const { return Cell(x, cellWide_); }
  int32_t Row(float y) const { return Cell(y, cellHigh_); }
  static size_t Index(int32_t c, int32_t r) { return size_t(r) * (kCells + 1) + size_t(c); }
  float cellWide_, cellHigh_;
  std::vector<int64_t> counts_ = std::vector<int64_t>(size_t(kCells + 1) * (kCells + 1), 0);
};

// An OCR word of one symbol this many times as tall as the layer's usual letters is a mark of the
// paper, not text.
constexpr float kMarkHeightShare = 2.0f;

// The end of the OCR word that starts at `i`: the invisible glyphs after it of one text operation,
// on its baseline, each right of the one before (a visible glyph is a word of its own).
size_t OcrWordEnd(const std::vector<C_PDF_GlyphRecord>& records, size_t i) {
  size_t j = i + 1;
  while (j < records.size() && records[i].invisible && records[j].invisible &&
         records[j].operationIndex == records[i].operationIndex && records[j].y == records[i].y &&
         records[j].x > records[j - 1].x)
    ++j;
  return j;
}

}  // namespace

std::vector<C_PDF_PageBox> KeepScanText(std::vector<C_PDF_GlyphRecord>& records,
                                        const std::vector<C_PDF_PageBox>& pictures, float width, float height) {
  std::vector<C_PDF_PageBox> words;
  const bool any = std::any_of(records.begin(), records.end(), [](const C_PDF_GlyphRecord& r) { return r.invisible; });
  if (!any) return words;
  // OCR stretches each word with the blank that ends it over the word's box, so that the letters
  // alone take less than the word: they are spread over the whole box again. A word that a tool
  // stretched over the words after it (seen over whole lines of Chinese) ends where the next begins.
  // A Latin word whose blank reaches the next word (a tool that sets each word up to the next)
  // leaves at least half a letter's share before it, the gap that parts the two; Chinese words run on.
  for (size_t i = 0; i < records.size();) {
    const size_t j = OcrWordEnd(records, i);
    const size_t n = j - i;
    const bool blank = n >= 2 && records[i].invisible && records[j - 1].code == kBlank && records[j - 2].code != kBlank;
    const float left = records[i].x;
    float right = records[j - 1].x + records[j - 1].width;
    const bool follows = records[i].invisible && j < records.size() && records[j].invisible &&
                         records[j].y == records[i].y && records[j].x > left;
    const bool overrun = follows && records[j].x < right;
    if (overrun) right = records[j].x;
    if (blank || overrun) {
      const size_t letters = blank ? n - 1 : n;
      if (blank && follows && !IsEastAsianWide(records[j - 2].code))
        right = std::min(right, records[j].x - 0.5f * (right - left) / float(letters));
      const float wide = (right - left) / float(letters);
      for (size_t k = 0; k < letters; ++k) records[i + k].x = left + float(k) * wide, records[i + k].width = wide;
      if (blank && overrun) records[j - 1].x = right, records[j - 1].width = 0.0f;
    }
    i = j;
  }
  bool scan = false;
  std::unique_ptr<CoverGrid> covered, shown;
  if (!pictures.empty() && width > 0.0f && height > 0.0f) {
    covered = std::make_unique<CoverGrid>(width, height);
    for (const C_PDF_PageBox& p : pictures) covered->Add(p.left, p.top, p.right, p.bottom);
    covered->Sum();
    scan = covered->CoveredShare() >= 0.5;
  }
  if (scan) {
    shown = std::make_unique<CoverGrid>(width, height);
    for (const C_PDF_GlyphRecord& r : records)
      if (!r.invisible && r.code != kBlank) shown->Add(r.x, r.y - r.height, r.x + r.width, r.y);
    shown->Sum();
  }
  // A word of which a glyph stands on visible text is a copy of it: the whole word goes.
  if (scan)
    for (size_t i = 0; i < records.size();) {
      size_t j = i + 1;
      while (j < records.size() && records[i].invisible && records[j].invisible &&
             records[j].operationIndex == records[i].operationIndex && records[j].y == records[i].y)
        ++j;
      bool copy = false;
      for (size_t k = i; k < j && records[i].invisible && !copy; ++k)
        copy = shown->Covered(records[k].x + records[k].width / 2, records[k].y - records[k].height / 2);
      if (copy)
        for (size_t k = i; k < j; ++k) records[k].code = 0;
      i = j;
    }
  // A mark of the paper that OCR read as one symbol (a registration square or a punched hole as a
  // bullet twice as tall as the layer's text) is no text: it stays in the scan, unblanked.
  if (scan) {
    std::vector<float> heights;
    for (const C_PDF_GlyphRecord& r : records)
      if (r.invisible && (IsUnicodeLetter(r.code) || IsUnicodeDigit(r.code))) heights.push_back(r.height);
    if (!heights.empty()) {
      std::nth_element(heights.begin(), heights.begin() + ptrdiff_t(heights.size() / 2), heights.end());
      const float usual = heights[heights.size() / 2];
      for (size_t i = 0; i < records.size();) {
        const size_t j = OcrWordEnd(records, i);
        size_t shown = i, count = 0;
        for (size_t k = i; k < j; ++k)
          if (records[k].code != kBlank) shown = k, ++count;
        const char16_t c = records[shown].code;
        if (records[i].invisible && count == 1 && !IsUnicodeLetter(c) && !IsUnicodeDigit(c) &&
            records[shown].height > kMarkHeightShare * usual)
          for (size_t k = i; k < j; ++k) records[k].code = 0;
        i = j;
      }
    }
  }
  std::erase_if(records, [&](const C_PDF_GlyphRecord& r) {
    if (!r.invisible) return false;
    if (!scan || r.code == 0) return true;
    const float x = r.x + r.width / 2, y = r.y - r.height / 2;
    if (!covered->Covered(x, y) || shown->Covered(x, y)) return true;
    // The blank that ends an OCR word: the gap to the next word parts them already, and the blank
    // kept beside it would write two.
    if (r.code == kBlank) return true;
    // Boxes of a line's words, taken together where they stand near one another on one baseline:
    // the marks between recognised words (punctuation OCR missed) are blanked with them.
    const C_PDF_PageBox box{r.x, r.y - r.height, r.x + r.width, r.y};
    C_PDF_PageBox* word = words.empty() ? nullptr : &words.back();
    if (word && std::fabs(word->bottom - box.bottom) < 0.2f * r.height && box.left >= word->left - 0.5f &&
        box.left - word->right < 1.5f * r.height) {
      word->left = std::min(word->left, box.left), word->top = std::min(word->top, box.top);
      word->right = std::max(word->right, box.right);
    } else if (words.size() < kMaxScanWords) {
      words.push_back(box);
    }
    return false;
  });
  // On a tilted scan OCR sets each word (or each glyph) of a line a little above or below the one
  // before. Written so, the line would break into raised and lowered runs, or its end reach into the
  // next line: it is set straight, at its glyphs' mean baseline. (The boxes blanked above keep the
  // places of the scanned letters.)
  for (size_t i = 0; i < records.size();) {
    size_t j = i + 1;
    while (records[i].invisible && j < records.size() && records[j].invisible && records[j].x > records[j - 1].x &&
           records[j].angle == records[i].angle &&
           std::fabs(records[j].y - records[j - 1].y) < 0.25f * std::max(records[j].height, records[j - 1].height))
      ++j;
    double sum = 0.0;
    for (size_t k = i; k < j; ++k) sum += records[k].y;
    const float mean = float(sum / double(j - i));
    for (size_t k = i; k < j; ++k) records[k].y = mean;
    i = j;
  }
  // The layer's text size is its line's height, which stands taller than the letters: its words
  // take their size from their line's width where that is smaller. Chinese and Japanese characters
  // count an em each (any other character half an em) over the line's whole span, the pitch of
  // characters set solid; not each word's own width, as OCR boxes a word's ink, far narrower than its
  // em for some (一, 书). Latin words count half an em a letter, as the layer's stand-in font sets
  // them, over the words' own widths (the gaps between words hold no letter); never below 0.7 of
  // the layer's size, which a line of narrow letters would give.
  struct Word {
    size_t first, end;
    double ems, across;
  };
  std::vector<Word> line;
  bool lineWide = false;
  auto setLine = [&] {
    if (line.empty()) return;
    double ems = 0.0, across = 0.0;
    for (const Word& w : line) ems += w.ems, across += w.across;
    const C_PDF_GlyphRecord& first = records[line.front().first];
    const C_PDF_GlyphRecord& last = records[line.back().end - 1];
    const float size = lineWide ? float((double(last.x) + last.width - first.x) / ems)
                                : std::max(float(across / ems), 0.7f * first.height);
    for (const Word& w : line)
      for (size_t k = w.first; k < w.end; ++k) records[k].height = std::min(records[k].height, size);
    line.clear();
  };
  for (size_t i = 0; i < records.size();) {
    const size_t j = OcrWordEnd(records, i);
    double ems = 0.0;
    bool wide = false;
    for (size_t k = i; k < j && records[i].invisible; ++k) {
      const char16_t c = records[k].code;
      if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a character counted
      const bool em = IsEastAsianWide(c) || (c >= 0xD800 && c <= 0xDBFF);
      wide = wide || em;
      ems += em ? 1.0 : 0.5;
    }
    const double across = double(records[j - 1].x) + records[j - 1].width - records[i].x;
    const bool sized = ems > 0.0 && across > 0.0 && std::isfinite(across / ems);
    // A line's words stand on one baseline at one size, in order, all of one kind.
    if (!line.empty()) {
      const C_PDF_GlyphRecord& last = records[line.back().end - 1];
      if (!sized || wide != lineWide || records[i].y != last.y || records[i].height != last.height ||
          records[i].x <= last.x)
        setLine();
    }
    if (sized) {
      if (line.empty()) lineWide = wide;
      line.push_back({i, j, ems, across});
    }
    i = j;
  }
  setLine();
  return words;
}

namespace {

// A column of vertical writing: its records' range and its box.
struct StandingColumn {
  size_t first = 0, end = 0;
  float left = 0, right = 0, top = 0, bottom = 0;
};

// Vertical writing on a page not turned for it is turned where it stands: its records become lines
// read as the columns read. `pageWidth` is the displayed page's (0 when unknown).
void TurnStandingColumns(std::vector<C_PDF_GlyphRecord>& records, float pageWidth) {
  // The columns: cells of one string, or strings one below the other, each cell under the one before.
  std::vector<StandingColumn> columns;
  for (size_t i = 0; i < records.size(); ++i) {
    const C_PDF_GlyphRecord& r = records[i];
    if (!r.column) continue;
    const float em = std::max(r.width, 0.01f);
    if (!columns.empty() && columns.back().end == i) {
      StandingColumn& c = columns.back();
      const C_PDF_GlyphRecord& above = records[i - 1];
      const float down = r.y - above.y;
      if (std::fabs(r.x - above.x) < 0.3f * em && down >= 0.0f && down < 2.5f * std::max(r.height, em)) {
        c.end = i + 1;
        c.left = std::min(c.left, r.x), c.right = std::max(c.right, r.x + r.width);
        c.bottom = std::max(c.bottom, r.y);
        continue;
      }
    }
    columns.push_back({i, i + 1, r.x, r.x + r.width, r.y - r.height, r.y});
  }
  if (columns.empty()) return;
  // Columns side by side over a shared height make a block, read from the right: right to left
  // and from its top becomes top to bottom and left to right, as a page of them is turned.
  std::vector<size_t> order(columns.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return columns[a].right > columns[b].right || (columns[a].right == columns[b].right && a < b);
  });
  for (size_t k = 0; k < order.size();) {
    const StandingColumn& head = columns[order[k]];
    float left = head.left, top = head.top, bottom = head.bottom, length = 0.0f;
    const float right = head.right;
    size_t e = k;
    for (; e < order.size(); ++e) {
      const StandingColumn& c = columns[order[e]];
      const float em = c.right - c.left;
      if (e > k && (c.right < left - 2.0f * em || c.bottom < top || c.top > bottom)) break;
      left = std::min(left, c.left), top = std::min(top, c.top), bottom = std::max(bottom, c.bottom);
      length = std::max(length, c.bottom - c.top);
    }
    // The turned block starts where the columns did, moved left as far as it must to stay on the page.
    const float x0 = pageWidth > 0.0f ? std::max(0.0f, std::min(left, pageWidth - length)) : left;
    for (size_t m = k; m < e; ++m) {
      const StandingColumn& c = columns[order[m]];
      const float baseline = top + (right - c.right) + (c.right - c.left);
      for (size_t i = c.first; i < c.end; ++i) {
        C_PDF_GlyphRecord& r = records[i];
        const float cellTop = r.y - r.height, across = r.width;
        r.x = x0 + (cellTop - top);
        r.width = r.height;
        r.y = baseline;
        r.height = across;
      }
    }
    k = e;
  }
}

}  // namespace

void CollectPageText(C_PDF_PageContent* content, std::vector<C_PDF_GlyphRecord>* records, C_PDF_PageState* page,
                     C_PDF_Document* document) {
  if (!content) return;
  if (!content->done) {
    C_PDF_GutterGrid grid;
    const bool sideways = page && page->rotation % 180 != 0;
    const int32_t rows = page ? (sideways ? page->boxHeight : page->boxWidth) : 0;
    const int32_t columns = page ? (sideways ? page->boxWidth : page->boxHeight) : 0;
    if (records) TurnStandingColumns(*records, float(rows));
    if (records) grid.Create(rows, columns, *records);
    if (records) {
      for (const C_PDF_GlyphRecord& r : *records)
        if (r.angle == 0) grid.AddGlyph(Truncate(r.x), Truncate(r.width + 0.5), Truncate(r.y), r.code);
      grid.Analyse();
      content->underscoreSeen = 0;
      content->lastCode = 0;
      content->lastGlyphY = std::numeric_limits<float>::quiet_NaN();
      for (const C_PDF_GlyphRecord& r : *records) {
        const uint8_t gutter = grid.HasGutterLeftOf(Truncate(r.x), Truncate(r.y)) ? 1 : 0;
        AddGlyphToPage(content, r.code, r.x, r.y, r.width, r.height, r.colour, r.font, 0, nullptr, nullptr, 0, 0, 0,
                       gutter, 0, r.operationIndex, nullptr, -1, r.angle, r.style);
      }
      std::vector<C_PDF_GlyphRecord>().swap(*records);
    }
    grid.Release();
    if (content->currentItem) FinishTextItem(content->currentItem, 0, content, document);
    FlagDuplicateItems(content);
    OrderAndJoinItems(content);
    content->done = 1;
    if (page) page->analysed = 1;
  }
  bool text = false, pictures = false;
  for (C_PDF_TextItem* it = content->firstItem; it; it = it->next) {
    if (it->vacant) {
      it->isText = 0;
      continue;
    }
    if (it->kind == C_PDF_TextItem::kText) text = true;
    if (it->kind == C_PDF_TextItem::kPicture) pictures = true;
  }
  content->pageKind = text ? (pictures ? 3 : 1) : 2;
}
