#include "content/rule_extraction.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "content/page_state.h"

using folio::platform::kPathPointCloseSubpath;
using folio::platform::kPathPointStart;
using folio::platform::kPathPointTypeMask;
using folio::platform::Path;

namespace {

constexpr double kAcross = 3.0;          // a segment runs along the direction within this
constexpr double kShortestPiece = 5.0;   // pieces of this length or less are noise
constexpr double kLongRule = 200.0;      // longer pieces are rules of their own
constexpr double kShortTolerance = 3.0;  // position tolerance among short pieces
constexpr double kOverlapGap = 2.0;      // pieces this close end to end join
constexpr double kBoxMargin = 5.0;       // a box erases rules that end within this of its sides
constexpr double kBoxInset = 2.0;        // a rule must lie this far inside a box to be touched
constexpr int32_t kBoxLimit = 998;       // boxes leave fuller arrays alone

// A point in the direction's own terms: `along` the rules, `across` them.
struct RulePoint {
  double along;
  double across;
};

struct RuleArrays {
  C_PDF_RuleRecord* longRules;
  int32_t* longCount;
  C_PDF_RuleRecord* shortRules;
  int32_t* shortCount;
  double longTolerance;
};

bool Matches(const C_PDF_RuleRecord& r, double lo, double hi, double position, double tolerance) {
  return std::fabs(r.position - position) < tolerance && r.end + kOverlapGap > lo && r.start - kOverlapGap < hi;
}

// Widens the first long rule the piece overlaps; appends the piece as a new long rule when none
// does and `mayAppend`.
void MergeLong(RuleArrays& a, double lo, double hi, double position, bool mayAppend) {
  for (int32_t k = 0; k < *a.longCount; ++k) {
    C_PDF_RuleRecord& r = a.longRules[k];
    if (!Matches(r, lo, hi, position, a.longTolerance)) continue;
    r.start = std::min(r.start, lo);
    r.end = std::max(r.end, hi);
    return;
  }
  if (mayAppend && *a.longCount < C_PDF_PageState::kRuleCapacity) a.longRules[(*a.longCount)++] = {lo, hi, position};
}

void AddSegment(RuleArrays& a, RulePoint p, RulePoint q) {
  if (!(std::fabs(q.across - p.across) < kAcross)) return;
  double lo = std::min(p.along, q.along), hi = std::max(p.along, q.along);
  const double mid = (p.across + q.across) / 2.0;
  if (!(std::isfinite(lo) && std::isfinite(hi) && std::isfinite(mid))) return;
  if (hi - lo > kLongRule) {
    MergeLong(a, lo, hi, mid, true);
    return;
  }
  if (hi - lo <= kShortestPiece) return;
  bool merged = false, grewLong = false;
  for (int32_t k = 0; k < *a.shortCount; ++k) {
    C_PDF_RuleRecord& r = a.shortRules[k];
    if (!Matches(r, lo, hi, mid, kShortTolerance)) continue;
    r.start = std::min(r.start, lo);
    r.end = std::max(r.end, hi);
    lo = r.start;
    hi = r.end;
    merged = true;
    if (r.end - r.start > kLongRule) {
      grewLong = true;
      break;
    }
  }
  if (!merged && *a.shortCount < C_PDF_PageState::kShortRuleLimit) a.shortRules[(*a.shortCount)++] = {lo, hi, mid};
  // A short piece widens a long rule it touches; only a piece grown past the long length founds one.
  MergeLong(a, lo, hi, mid, grewLong);
}

// A filled box erases what it covers of earlier rules: a rule inside it (with the margin) goes, a
// rule sticking out on one side is cut back to the box, one sticking out on both sides is split.
void EraseUnderBox(C_PDF_RuleRecord* rules, int32_t* count, double minAlong, double maxAlong, double minAcross,
                   double maxAcross) {
  bool deleted = false;
  for (int32_t k = 0; k < *count && *count < kBoxLimit; ++k) {
    C_PDF_RuleRecord& r = rules[k];
    if (!(minAcross + kBoxInset < r.position && r.position < maxAcross - kBoxInset && r.start < maxAlong - kBoxInset &&
          r.end > minAlong + kBoxInset))
      continue;
    if (r.start >= minAlong - kBoxMargin && r.end <= maxAlong + kBoxMargin) {
      r.position = -99.0;
      deleted = true;
      continue;
    }
    const double end = r.end;
    const bool cutLeft = r.start < minAlong - kBoxMargin;
    if (cutLeft) r.end = minAlong;
    if (end > maxAlong + kBoxMargin) {
      if (!cutLeft)
        r.start = maxAlong;
      else
        rules[(*count)++] = {maxAlong, end, r.position};
    }
  }
  if (!deleted) return;
  int32_t kept = 0;
  for (int32_t k = 0; k < *count; ++k)
    if (!(rules[k].position < -98.0)) rules[kept++] = rules[k];
  *count = kept;
}

}  // namespace

void ExtractRules(C_PDF_PageState& page, const Path& path, const C_PDF_RuleMapping& mapping, RuleDirection direction,
                  RuleMode mode) {
  const bool vertical = direction == RuleDirection::kVertical;
  RuleArrays a = vertical ? RuleArrays{page.longVertical, &page.longVerticalCount, page.shortVertical,
                                       &page.shortVerticalCount, 3.0}
                          : RuleArrays{page.longHorizontal, &page.longHorizontalCount, page.shortHorizontal,
                                       &page.shortHorizontalCount, 6.0};
  const int32_t n = path.PointCount();
  if (page.analysed || n < 2 || *a.longCount >= C_PDF_PageState::kRuleCapacity || !mapping.matrix) return;
  const double sideways = page.rotation == 90 || page.rotation == 270;
  const double extent = sideways ? page.boxWidth : page.boxHeight;
  const double toPoints = extent / (mapping.pixelHeight * mapping.zoom);
  if (!(mapping.pixelHeight > 0.0 && mapping.zoom > 0.0 && std::isfinite(toPoints))) return;

  const float* m = mapping.matrix;
  const std::vector<folio::platform::PointF>& points = path.Points();
  const std::vector<uint8_t>& types = path.Types();
  std::vector<RulePoint> mapped(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const double x = points[size_t(i)].x, y = points[size_t(i)].y;
    const double px = (m[0] * x + m[3] * y + m[6]) * toPoints;
    const double py = (m[1] * x + m[4] * y + m[7]) * toPoints;
    mapped[size_t(i)] = vertical ? RulePoint{py, px} : RulePoint{px, py};
  }

  for (int32_t first = 0; first < n;) {
    // One figure: first .. last, with its extent.
    double minAlong = mapped[size_t(first)].along, maxAlong = minAlong;
    double minAcross = mapped[size_t(first)].across, maxAcross = minAcross;
    bool moved = false;
    int32_t last = first;
    for (int32_t i = first;; ++i) {
      const RulePoint& p = mapped[size_t(i)];
      minAlong = std::min(minAlong, p.along), maxAlong = std::max(maxAlong, p.along);
      minAcross = std::min(minAcross, p.across), maxAcross = std::max(maxAcross, p.across);
      const RulePoint& s = mapped[size_t(first)];
      const double dAlong = std::fabs(p.along - s.along), dAcross = std::fabs(p.across - s.across);
      if (dAlong > kAcross || dAcross > kAcross) moved = true;
      last = i;
      if (i == n - 1) break;
      if (types[size_t(i)] & kPathPointCloseSubpath) break;
      if ((types[size_t(i) + 1] & kPathPointTypeMask) == kPathPointStart) break;
      if (i > first + 1 && i < n - 2 && moved && dAlong < 0.1 && dAcross < 0.1) break;
    }
    const bool closed = (types[size_t(last)] & kPathPointCloseSubpath) != 0;

    // Extents in page terms: width along x, height along y.
    const double width = vertical ? maxAcross - minAcross : maxAlong - minAlong;
    const double height = vertical ? maxAlong - minAlong : maxAcross - minAcross;
    const double thickness = maxAcross - minAcross;
    bool segments = mode == RuleMode::kStroke;
    if (vertical && width < 3.0 && height < 11.0) {
      segments = false;
    } else if (mode == RuleMode::kFill) {
      if (width > 3.0 && height > 3.0) {
        EraseUnderBox(a.shortRules, a.shortCount, minAlong, maxAlong, minAcross, maxAcross);
        EraseUnderBox(a.longRules, a.longCount, minAlong, maxAlong, minAcross, maxAcross);
      }
      // A thin bar is a rule; a wide low bar (a cell's background) also gives its two short sides
      // as vertical pieces.
      segments = thickness < 3.0 || (vertical && 2.0 * height < width);
    }
    if (segments) {
      for (int32_t i = first + 1; i <= last; ++i) AddSegment(a, mapped[size_t(i) - 1], mapped[size_t(i)]);
      if (closed && last > first) AddSegment(a, mapped[size_t(last)], mapped[size_t(first)]);
    }
    first = last + 1;
  }
}
