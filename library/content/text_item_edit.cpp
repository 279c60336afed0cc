#include "content/text_item_edit.h"

#include <algorithm>
#include <vector>

#include "common/text_tests.h"

namespace {

constexpr char16_t kBlank = 0x20;

// Index of the boundary to cut at, or 0 when there is none.
int32_t SplitIndex(const C_PDF_UnitArray<float>& p, int32_t n, float x) {
  for (int32_t i = n - 1; i >= 1; --i) {
    if (p[size_t(i)] < x) return i;
    if (p[size_t(i - 1)] < x) {
      if (x - p[size_t(i - 1)] > p[size_t(i)] - x) return i;
      return i - 1;  // the scan's next step finds p[i - 1] < x
    }
  }
  return 0;
}

// The link and script runs of `from` whose units now sit `offset` units further on (negative:
// nearer the start), clipped to the units [lo, hi) of the old numbering; appended to `into`'s runs.
void CarryRuns(const C_PDF_TextItem& from, int32_t lo, int32_t hi, int32_t offset, std::vector<C_PDF_LinkRun>& links,
               std::vector<C_PDF_ScriptRun>& scripts) {
  for (int32_t r = 0; r < std::clamp(from.linkRunCount, 0, C_PDF_TextItem::kLinkRuns); ++r) {
    const C_PDF_LinkRun& run = from.linkRuns[r];
    const int32_t first = std::max(run.first, lo), end = std::min(run.end, hi);
    if (first > end || first >= hi) continue;
    links.push_back({first + offset, end + offset, run.uri});
  }
  if (!from.scriptRuns) return;
  for (int32_t r = 0; r < std::clamp(from.scriptRunCount, 0, C_PDF_TextItem::kScriptRuns); ++r) {
    const C_PDF_ScriptRun& run = from.scriptRuns[size_t(r)];
    const int32_t first = std::max(run.first, lo), last = std::min(run.last, hi - 1);
    if (first > last) continue;
    scripts.push_back({first + offset, last + offset, run.kind});
  }
}

void StoreRuns(C_PDF_TextItem& item, const std::vector<C_PDF_LinkRun>& links,
               const std::vector<C_PDF_ScriptRun>& scripts) {
  item.linkRunCount = std::min<int32_t>(int32_t(links.size()), C_PDF_TextItem::kLinkRuns);
  for (int32_t r = 0; r < C_PDF_TextItem::kLinkRuns; ++r)
    item.linkRuns[r] = r < item.linkRunCount ? links[size_t(r)] : C_PDF_LinkRun();
  item.openLink = -1;
  item.scriptRunCount = std::min<int32_t>(int32_t(scripts.size()), C_PDF_TextItem::kScriptRuns);
  C_PDF_ScriptRun* runs = item.ScriptRunsForWrite();
  for (int32_t r = 0; r < C_PDF_TextItem::kScriptRuns; ++r)
    runs[r] = r < item.scriptRunCount ? scripts[size_t(r)] : C_PDF_ScriptRun();
}

enum class Direction : uint8_t { kNeutral, kLeft, kRight };

// Hebrew, Arabic, Syriac, Thaana, N'Ko and their presentation forms read from the right; the
// Arabic-Indic digits among them, like all digits, read from the left. Blanks, punctuation and
// symbols take the direction of their neighbours.
Direction DirectionOf(char16_t c) {
  if ((c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9)) return Direction::kLeft;
  if ((c >= 0x0590 && c <= 0x08FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFE))
    return Direction::kRight;
  if (c <= 0x2F || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0xBF) ||
      (c >= 0x2000 && c <= 0x206F) || c == 0xD7 || c == 0xF7)
    return Direction::kNeutral;
  return Direction::kLeft;
}

char16_t Mirrored(char16_t c) {
  switch (c) {
    case u'(': return u')';
    case u')': return u'(';
    case u'[': return u']';
    case u']': return u'[';
    case u'{': return u'}';
    case u'}': return u'{';
    case u'<': return u'>';
    case u'>': return u'<';
    case 0xAB: return 0xBB;
    case 0xBB: return 0xAB;
    default: return c;
  }
}

// Reverses the stretches of `order` whose units `turns` marks.
void ReverseMarkedRuns(std::vector<int32_t>& order, const std::vector<bool>& turns) {
  for (size_t i = 0; i < order.size();) {
    if (!turns[size_t(order[i])]) {
      ++i;
      continue;
    }
    size_t j = i;
    while (j < order.size() && turns[size_t(order[j])]) ++j;
    std::reverse(order.begin() + std::ptrdiff_t(i), order.begin() + std::ptrdiff_t(j));
    i = j;
  }
}

}  // namespace

bool SplitTextItemAt(C_PDF_TextItem* item, float x) {
  if (!item || item->skipMark) return false;
  const int32_t n = item->glyphCount;
  if (n < 2 || n > item->capacity || size_t(n) > item->positions.size() || size_t(n) > item->text.size())
    return false;
  if (!(item->left < x && x < item->right)) return false;
  const C_PDF_UnitArray<float>& p = item->positions;
  for (int32_t i = 0; i < n; ++i)
    if (p[size_t(i)] < item->left || p[size_t(i)] > item->right) return false;
  if (x < p[1] - 0.4f * std::max(p[1] - p[0], 0.0f)) return false;
  if (x > p[size_t(n - 1)]) return false;
  const int32_t s = SplitIndex(p, n, x);
  if (s <= 0) return false;

  C_PDF_TextItem* second = C_PDF_TextItem::CopyFrom(*item);
  second->next = item->next;
  if (item->next) {
    item->next->previous = second;
    item->next->predecessor = second;
  }
  item->next = second;
  second->previous = item;
  second->predecessor = item;
  // The mark left of the item labels its first part only.
  second->drawnLabel = 0;

  int32_t b = 0;
  while (s + b < n && item->text[size_t(s + b)] == kBlank) ++b;
  const int32_t kept = n - s - b;
  for (int32_t i = 0; i < kept; ++i) {
    second->text[size_t(i)] = item->text[size_t(s + b + i)];
    second->styles[size_t(i)] = item->styles[size_t(s + b + i)];
    second->positions[size_t(i)] = item->positions[size_t(s + b + i)];
  }
  second->glyphCount = kept;
  if (size_t(kept) < second->text.size()) second->text[size_t(kept)] = 0;
  // A cut that leaves only blanks after it keeps the copy's left where the blanks began.
  second->left = kept > 0 ? item->positions[size_t(s + b)] : item->positions[size_t(s)];

  // Runs follow their units into the part that keeps them.
  std::vector<C_PDF_LinkRun> links;
  std::vector<C_PDF_ScriptRun> scripts;
  CarryRuns(*item, s + b, n, -(s + b), links, scripts);
  StoreRuns(*second, links, scripts);
  links.clear();
  scripts.clear();
  CarryRuns(*item, 0, s, 0, links, scripts);
  const int32_t keepOpen = item->openLink;
  StoreRuns(*item, links, scripts);
  second->openLink = keepOpen;

  item->glyphCount = s;
  item->text[size_t(s)] = 0;
  item->numberScan.Forget();
  const float cut = x < second->left ? x : second->left - 0.1f;
  item->right = cut;
  item->end = cut;
  item->date = 0;
  second->date = 0;
  return true;
}

bool MergeTextItems(C_PDF_TextItem* target, const C_PDF_TextItem* source) {
  if (!target || !source || target == source) return false;
  if (source->skipMark || source->kind == C_PDF_TextItem::kPicture || source->inlinePicture || source->vacant ||
      source->glyphCount <= 0)
    return false;
  if (target->kind == C_PDF_TextItem::kPicture || target->inlinePicture) return false;
  const int32_t tn = std::clamp(target->glyphCount, 0, int32_t(target->positions.size()));
  const int32_t sn = std::clamp(source->glyphCount, 0, int32_t(source->positions.size()));

  bool targetFirst = target->left < source->left;
  const float tl2 = target->left + target->right, sl2 = source->left + source->right;
  if ((tl2 > 2 * source->left && tl2 < 2 * source->right) || (sl2 > 2 * target->left && sl2 < 2 * target->right))
    targetFirst = source->top + source->baseline > target->top + target->baseline;
  const C_PDF_TextItem& first = targetFirst ? *target : *source;
  const C_PDF_TextItem& second = targetFirst ? *source : *target;
  const int32_t fn = targetFirst ? tn : sn, secn = targetFirst ? sn : tn;

  const float d = second.left - first.right;
  // Two Chinese or Japanese texts join without a blank whatever the gap between them.
  const char16_t ends[2] = {fn >= 2 ? first.text[size_t(fn - 2)] : u' ', fn >= 1 ? first.text[size_t(fn - 1)] : u' '};
  const char16_t starts[2] = {secn >= 1 ? second.text[0] : u' ', secn >= 2 ? second.text[1] : u' '};
  const bool blank = !(d >= 0.0f && d < 0.5f * first.meanGlyphWidth) && !SetEdgeToEdge(ends, 2, starts, 2);
  const int32_t count = fn + secn + (blank ? 1 : 0);
  // Room for the joined units and one step of appends. Summing the two capacities instead would
  // make a cell of n merged items allocate n squared units.
  const int32_t capacity = count + 1 + C_PDF_TextItem::kCapacityStep;

  C_PDF_UnitArray<char16_t> text;
  C_PDF_UnitArray<uint32_t> styles;
  C_PDF_UnitArray<float> positions;
  text.Clear(size_t(capacity));
  styles.Clear(size_t(capacity));
  positions.Clear(size_t(capacity));
  int32_t k = 0;
  auto take = [&](const C_PDF_TextItem& from, int32_t units) {
    for (int32_t i = 0; i < units; ++i, ++k) {
      text[size_t(k)] = from.text[size_t(i)];
      styles[size_t(k)] = from.styles[size_t(i)];
      positions[size_t(k)] = from.positions[size_t(i)];
    }
  };
  take(first, fn);
  if (blank) {
    text[size_t(k)] = kBlank;
    styles[size_t(k)] = fn >= 2 ? first.styles[size_t(fn - 1)] : (fn > 0 ? first.styles[0] : 0);
    positions[size_t(k)] = first.right;
    ++k;
  }
  take(second, secn);

  // Link and script runs count units: those of the second item move up past the first's units.
  std::vector<C_PDF_LinkRun> links;
  std::vector<C_PDF_ScriptRun> scripts;
  CarryRuns(first, 0, fn, 0, links, scripts);
  CarryRuns(second, 0, secn, fn + (blank ? 1 : 0), links, scripts);
  StoreRuns(*target, links, scripts);

  const float firstLeft = first.left;
  if (targetFirst) {
    target->right = source->right;
    target->end = source->end;
    target->lastGlyphHeight = source->lastGlyphHeight;
  }
  target->left = firstLeft;
  target->text = std::move(text);
  target->numberScan.Forget();
  target->styles = std::move(styles);
  target->positions = std::move(positions);
  target->glyphCount = count;
  target->capacity = capacity;
  target->date = 0;
  target->numeric = 0;
  if (target->font != source->font) target->font = nullptr;
  return true;
}

void PutRightToLeftInReadingOrder(C_PDF_TextItem* item) {
  if (!item || item->vacant || item->kind != C_PDF_TextItem::kText || item->angle != 0) return;
  const int32_t n = std::min({item->glyphCount, int32_t(item->text.size()), int32_t(item->styles.size()),
                              int32_t(item->positions.size())});
  if (n < 2) return;
  std::vector<Direction> dir(static_cast<size_t>(n));
  int32_t rightCount = 0, leftCount = 0;
  for (int32_t i = 0; i < n; ++i) {
    dir[size_t(i)] = DirectionOf(item->text[size_t(i)]);
    if (dir[size_t(i)] == Direction::kRight) ++rightCount;
    // Digits read from the left wherever they stand: they do not decide the item's direction.
    const char16_t c = item->text[size_t(i)];
    const bool digit = (c >= u'0' && c <= u'9') || (c >= 0x0660 && c <= 0x0669) || (c >= 0x06F0 && c <= 0x06F9);
    if (dir[size_t(i)] == Direction::kLeft && !digit) ++leftCount;
  }
  if (rightCount == 0) return;
  const Direction base = rightCount >= leftCount ? Direction::kRight : Direction::kLeft;
  // A run of neutrals between two letters of one direction takes that direction; any other takes
  // the item's.
  for (int32_t i = 0; i < n;) {
    if (dir[size_t(i)] != Direction::kNeutral) {
      ++i;
      continue;
    }
    int32_t j = i;
    while (j < n && dir[size_t(j)] == Direction::kNeutral) ++j;
    const Direction before = i > 0 ? dir[size_t(i - 1)] : base, after = j < n ? dir[size_t(j)] : base;
    std::fill(dir.begin() + i, dir.begin() + j, before == after ? before : base);
    i = j;
  }
  // order[k] is the unit that comes k-th in reading order. Seen from a right-to-left item the
  // whole text turns, and then its left-to-right runs turn back.
  std::vector<int32_t> order(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) order[size_t(i)] = i;
  std::vector<bool> right(static_cast<size_t>(n)), left(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    right[size_t(i)] = dir[size_t(i)] == Direction::kRight;
    left[size_t(i)] = !right[size_t(i)];
  }
  if (base == Direction::kRight) {
    std::reverse(order.begin(), order.end());
    ReverseMarkedRuns(order, left);
  } else {
    ReverseMarkedRuns(order, right);
  }

  std::vector<char16_t> text(item->text.begin(), item->text.begin() + n);
  std::vector<uint32_t> styles(item->styles.begin(), item->styles.begin() + n);
  std::vector<float> positions(item->positions.begin(), item->positions.begin() + n);
  std::vector<int32_t> place(static_cast<size_t>(n));
  item->numberScan.Forget();
  for (int32_t k = 0; k < n; ++k) {
    const int32_t u = order[size_t(k)];
    place[size_t(u)] = k;
    item->text[size_t(k)] = right[size_t(u)] ? Mirrored(text[size_t(u)]) : text[size_t(u)];
    item->styles[size_t(k)] = styles[size_t(u)];
    item->positions[size_t(k)] = positions[size_t(u)];
  }
  // A run keeps its units, wherever they went; it spans them from the first to the last.
  auto span = [&](int32_t first, int32_t last, int32_t& lo, int32_t& hi) {
    first = std::max(first, 0), last = std::min(last, n - 1);
    if (first > last) return false;
    lo = n, hi = -1;
    for (int32_t u = first; u <= last; ++u) lo = std::min(lo, place[size_t(u)]), hi = std::max(hi, place[size_t(u)]);
    return true;
  };
  int32_t lo, hi;
  for (int32_t r = 0; r < std::clamp(item->linkRunCount, 0, C_PDF_TextItem::kLinkRuns); ++r) {
    C_PDF_LinkRun& run = item->linkRuns[r];
    if (span(run.first, run.end - 1, lo, hi)) run.first = lo, run.end = hi + 1;
  }
  if (!item->scriptRuns) return;
  for (int32_t r = 0; r < std::clamp(item->scriptRunCount, 0, C_PDF_TextItem::kScriptRuns); ++r) {
    C_PDF_ScriptRun& run = item->scriptRuns[size_t(r)];
    if (span(run.first, run.last, lo, hi)) run.first = lo, run.last = hi;
  }
}
