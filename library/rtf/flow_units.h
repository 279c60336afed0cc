#pragma once
// Arithmetic shared by the Normal layout's block writers: points to twips, the limit on written
// positions, and an item's sizes in half-points.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "common/text_tests.h"
#include "content/font_list.h"
#include "content/text_item.h"
#include "rtf/link_detection.h"

namespace folio::rtf {

// The largest page size, frame position or indent written, in twips.
constexpr int32_t kMaxPosition = 31680;
// The share of a line's exact spacing that lies above its baseline.
constexpr double kAboveBaseline = 0.8260869565217391;  // 19/23
constexpr double kBelowBaselineToAbove = 23.0 / 19.0;

// A real number truncated toward zero into the int range (NaN as 0): geometry from a file can be
// anything, and the conversion must not be undefined for it.
inline int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return int32_t(v);
}

// A position or indent as written: at most kMaxPosition.
inline int32_t Limited(int32_t twips) { return std::min(twips, kMaxPosition); }

// A frame's position word on axis 'x' or 'y'. Readers take "\posx" and "\posy" only from 0 up: a
// frame that starts left of or above the page's edge is placed by "\posnegx" or "\posnegy".
inline std::string FramePosition(char axis, int32_t twips) {
  return std::string(twips < 0 ? "\\posneg" : "\\pos") + axis + std::to_string(twips);
}

// Geometry from a file can be anything. The block writers' arithmetic (sums of a few positions,
// small multiples of sizes) stays inside int when positions are held to ±2^26 twips and sizes to
// ±2^20 half-points, far beyond any real page.
constexpr int32_t kFarTwips = 1 << 26;
constexpr int32_t kLargestHalfPoints = 1 << 20;
inline int32_t Twips(double v) { return std::clamp(Trunc(v), -kFarTwips, kFarTwips); }
inline int32_t HalfPoints(double v) { return std::clamp(Trunc(v), -kLargestHalfPoints, kLargestHalfPoints); }
// A position moved on by `by`, held to the same range.
inline int32_t Moved(int32_t at, int64_t by) {
  return int32_t(std::clamp<int64_t>(int64_t(at) + by, -kFarTwips, kFarTwips));
}

// The mean and the largest size of an item's units in half-points, from their run styles. A unit
// whose style is not in the list counts with the item's mean size.
struct HalfPointSizes {
  int32_t mean = 0;
  int32_t largest = 0;
};
inline HalfPointSizes UnitSizes(const C_PDF_TextItem& item, C_PDF_FontList* fonts) {
  const int32_t n = ItemUnits(item);
  if (n == 0) return {HalfPoints(2.0 * item.meanSize + 0.49), HalfPoints(2.0 * item.meanSize + 0.49)};
  double sum = 0.0, largest = 0.0;
  uint32_t lastId = 0;
  double lastSize = item.meanSize;
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t id = item.styles[size_t(i)];
    if (i == 0 || id != lastId) {
      const C_PDF_FontListEntry* entry = fonts ? FindFontListEntry(*fonts, id) : nullptr;
      lastSize = entry ? entry->size : item.meanSize;
      lastId = id;
    }
    sum += 2.0 * lastSize;
    largest = std::max(largest, 2.0 * lastSize);
  }
  return {HalfPoints(sum / n + 0.49), HalfPoints(largest + 0.49)};
}

// The spacing in twips after each character of `item` (its first `n` units) that sets it as wide
// as `across` points of its source, its characters at `scale` of their size: a line of Chinese or
// Japanese characters spaced out (a letter-spaced title, or the words of a scan, each boxed narrower
// than its em). 0 for other text, or a line that its characters fill. Such a line is spaced, not
// set in wider characters. A line less than `least` times as wide as its characters is one they
// fill.
constexpr int32_t kLargestEastAsianSpacing = 20 * 200;
inline int32_t EastAsianSpacing(const C_PDF_TextItem& item, int32_t n, C_PDF_FontList* fonts, double scale,
                                double across, double least = 1.05) {
  double natural = 0.0;
  int32_t characters = 0;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = item.text[size_t(i)];
    if (c >= 0xDC00 && c <= 0xDFFF) continue;  // the second half of a character counted
    if (!IsEastAsianWide(c) && !(c >= 0xD800 && c <= 0xDBFF)) return 0;
    const C_PDF_FontListEntry* e = fonts ? FindFontListEntry(*fonts, item.styles[size_t(i)]) : nullptr;
    if (!e || !(e->size > 0.0)) return 0;
    natural += e->size * scale;
    ++characters;
  }
  across *= scale;
  if (characters < 2 || !(across > least * natural)) return 0;
  return std::clamp(Trunc(20.0 * (across - natural) / double(characters - 1)), 0, kLargestEastAsianSpacing);
}

// Whether the text of `next`, on the line after `last`'s, runs on from `last` with no blank between
// them: Chinese and Japanese set words edge to edge, so where the character before the line end and
// the one after it are both of that writing, a blank at the join is a character the source does not
// hold. Korean and Latin lines keep their blank.
inline bool JoinsWithoutBlank(const C_PDF_TextItem& last, const C_PDF_TextItem& next) {
  auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  auto pair = [](char16_t high, char16_t low) { return char32_t(0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00)); };
  const int32_t n = ItemUnits(last), m = ItemUnits(next);
  if (n < 1 || m < 1) return false;
  const char16_t a1 = last.text[size_t(n - 1)], a0 = n >= 2 ? last.text[size_t(n - 2)] : u' ';
  const char16_t b0 = next.text[0], b1 = m >= 2 ? next.text[1] : u' ';
  const char32_t before = isLow(a1) && isHigh(a0) ? pair(a0, a1) : a1;
  const char32_t after = isHigh(b0) && isLow(b1) ? pair(b0, b1) : b0;
  return IsWrittenWithoutBlanks(before) && IsWrittenWithoutBlanks(after);
}

// Whether `next` begins on `item`'s line where `item` ends, as the rest of one word set in another
// face or colour: a blank between them would be a character the page does not show, and one that
// takes the first item's width scale.
inline bool TouchesOnItsLine(const C_PDF_TextItem& item, const C_PDF_TextItem* next) {
  if (!next || next->LineNumber != item.LineNumber) return false;
  const double gap = double(next->left) - item.right;
  const double reach = 0.1 * std::min(item.meanSize, next->meanSize);
  return gap < reach && gap > -reach;
}

// Whether running text puts a blank after `item`, `next` following it (on a later line when
// `nextOnLaterLine`): none after a blank or a hyphen of its own, none where Chinese or Japanese runs
// on to the next line, none between items that touch on their line.
inline bool BlankAfter(const C_PDF_TextItem& item, const C_PDF_TextItem* next, bool nextOnLaterLine) {
  const int32_t n = ItemUnits(item);
  const char16_t last = n > 0 ? item.text[size_t(n - 1)] : u'\0';
  if (last == u'\0' || last == u' ' || last == u'-') return false;
  if (nextOnLaterLine && next && JoinsWithoutBlank(item, *next)) return false;
  return !TouchesOnItsLine(item, next);
}

}  // namespace folio::rtf
