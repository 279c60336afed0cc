/*
 * Undoes one decomposition level in place, first along the rows and then along the columns. Each
 * pass gathers the separate low-pass and high-pass halves into a scratch buffer, interleaves them
 * by the parity of the origin, runs the lifting steps there and copies the result back. Low-pass
 * samples land at positions par, par + 2 and so on, high-pass ones between them, so lowWidth and
 * lowHeight must equal the number of those positions, or the copies would run past the signal.
 * Both passes share the scratch vector and size it themselves.
 */
#include "codecs/jpx_wavelet.h"

#include <algorithm>
#include <cstring>

namespace folio {
namespace {

// Lifting constants of the irreversible 9-7 filter.
constexpr float kAlpha = -1.586134342059924f;
constexpr float kBeta = -0.052980118572961f;
constexpr float kGamma = 0.882911075530934f;
constexpr float kDelta = 0.443506852043971f;
constexpr float kK = 1.230174104914001f;
constexpr float kHighScale = 1.0f / kK;

// Columns transformed together: each lifting step then runs over contiguous lanes.
constexpr size_t kStrip = 32;

// Integer lifting wraps instead of overflowing: damaged data may hold any coefficient, and the
// samples are clipped at the end.
inline int32_t Add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
// The right shift rounds down for negative sums too, which a division would not: neighbours -3 and
// 0 give (-3 + 0 + 2) >> 2 = -1, so t grows by 1.
inline int32_t Even53(int32_t t, int32_t a, int32_t b) { return Sub(t, Add(Add(a, b), 2) >> 2); }
inline int32_t Odd53(int32_t t, int32_t a, int32_t b) { return Add(t, Add(a, b) >> 1); }

// Applies one lifting step to the positions start, start + 2, ... below n of an interleaved
// signal whose elements are `lanes` values wide, with whole-sample symmetric extension (n >= 2).
template <class T, class Op>
inline void Lift(T* x, size_t n, size_t lanes, size_t start, Op op) {
  for (size_t k = start; k < n; k += 2) {
    T* t = x + k * lanes;
    // At either end the missing neighbour is mirrored, so a and b point to the same lanes. With n
    // = 1 there is nothing to mirror, and t + lanes would lie outside the signal.
    const T* a = k > 0 ? t - lanes : t + lanes;
    const T* b = k + 1 < n ? t + lanes : t - lanes;
    for (size_t j = 0; j < lanes; ++j) op(t[j], a[j], b[j]);
  }
}

template <class T>
inline void Scale(T* x, size_t n, size_t lanes, size_t start, T factor) {
  for (size_t k = start; k < n; k += 2) {
    T* t = x + k * lanes;
    for (size_t j = 0; j < lanes; ++j) t[j] *= factor;
  }
}

// Scalar versions for one row: the same steps with lanes fixed at 1, so the compiler can keep
// the neighbours in registers.
inline void Lift53Row(int32_t* x, size_t n, size_t par) {
  // A lone sample has no neighbours to lift from: a low-pass one is already the result, a
  // high-pass one (odd origin) is halved.
  if (n == 1) {
    if (par) x[0] /= 2;
    return;
  }
  // Even positions (low-pass) first.
  size_t k = par;
  // With par 0 and the interleaved row 10, 1, 12, -2, this pass turns 10 into 9 and leaves 12; the
  // odd pass then reads those new values and gives 9, 11, 12, 10. Swapping the passes would break
  // the reconstruction.
  if (k == 0) {
    x[0] = Even53(x[0], x[1], x[1]);
    k = 2;
  }
  for (; k + 1 < n; k += 2) x[k] = Even53(x[k], x[k - 1], x[k + 1]);
  if (k < n) x[k] = Even53(x[k], x[k - 1], x[k - 1]);
  k = 1 - par;
  if (k == 0) {
    x[0] = Odd53(x[0], x[1], x[1]);
    k = 2;
  }
  for (; k + 1 < n; k += 2) x[k] = Odd53(x[k], x[k - 1], x[k + 1]);
  if (k < n) x[k] = Odd53(x[k], x[k - 1], x[k - 1]);
}

// Writes every second position and reads only the ones between, so updating in place cannot
// disturb a value that the same step still needs.
inline void Step97Row(float* x, size_t n, size_t start, float c) {
  size_t k = start;
  if (k == 0) {
    x[0] -= c * (x[1] + x[1]);
    k = 2;
  }
  for (; k + 1 < n; k += 2) x[k] -= c * (x[k - 1] + x[k + 1]);
  if (k < n) x[k] -= c * (x[k - 1] + x[k - 1]);
}

inline void Lift97Row(float* x, size_t n, size_t par) {
  if (n == 1) {
    if (par) x[0] *= 0.5f;
    return;
  }
  size_t even = par, odd = 1 - par;
  // Scaling comes before the lifting, and the four steps run from delta back to alpha. Each reads
  // what the one before it wrote, so the order is fixed; Lift97Lanes must keep the same sequence.
  for (size_t k = even; k < n; k += 2) x[k] *= kK;
  for (size_t k = odd; k < n; k += 2) x[k] *= kHighScale;
  Step97Row(x, n, even, kDelta);
  Step97Row(x, n, odd, kGamma);
  Step97Row(x, n, even, kBeta);
  Step97Row(x, n, odd, kAlpha);
}

void Lift53Lanes(int32_t* x, size_t n, size_t lanes, size_t par) {
  Lift(x, n, lanes, par, [](int32_t& t, int32_t a, int32_t b) { t = Even53(t, a, b); });
  Lift(x, n, lanes, 1 - par, [](int32_t& t, int32_t a, int32_t b) { t = Odd53(t, a, b); });
}

// Has no branch for a single sample: Rows calls it only for widths above 1, and Columns handles a
// height of 1 itself.
void Lift97Lanes(float* x, size_t n, size_t lanes, size_t par) {
  size_t even = par, odd = 1 - par;
  Scale(x, n, lanes, even, kK);
  Scale(x, n, lanes, odd, kHighScale);
  Lift(x, n, lanes, even, [](float& t, float a, float b) { t -= kDelta * (a + b); });
  Lift(x, n, lanes, odd, [](float& t, float a, float b) { t -= kGamma * (a + b); });
  Lift(x, n, lanes, even, [](float& t, float a, float b) { t -= kBeta * (a + b); });
  Lift(x, n, lanes, odd, [](float& t, float a, float b) { t -= kAlpha * (a + b); });
}

// Rows are transformed several at a time: the interleaved samples of kRowGroup rows are laid
// side by side, so that each lifting step runs over contiguous lanes like the column pass.
constexpr size_t kRowGroup = 8;

template <class T, class RowLift, class LanesLift>
void Rows(T* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowWidth, size_t par,
          std::vector<T>& line, RowLift rowLift, LanesLift lanesLift) {
  if (width == 0) return;
  const uint32_t highWidth = width - lowWidth;
  uint32_t y = 0;
  if (width > 1) {
    line.resize(size_t(width) * kRowGroup);
    // Only whole groups run here. A height of 19 takes rows 0 to 15 in two groups and leaves 16 to
    // 18 to the scalar loop, which continues from y.
    for (; y + kRowGroup <= height; y += kRowGroup) {
      T* rows = buf + y * stride;
      for (uint32_t i = 0; i < lowWidth; ++i) {
        T* dst = line.data() + (2 * i + par) * kRowGroup;
        for (size_t j = 0; j < kRowGroup; ++j) dst[j] = rows[j * stride + i];
      }
      for (uint32_t i = 0; i < highWidth; ++i) {
        T* dst = line.data() + (2 * i + 1 - par) * kRowGroup;
        for (size_t j = 0; j < kRowGroup; ++j) dst[j] = rows[j * stride + lowWidth + i];
      }
      lanesLift(line.data(), width, kRowGroup, par);
      for (uint32_t k = 0; k < width; ++k) {
        const T* src = line.data() + k * kRowGroup;
        for (size_t j = 0; j < kRowGroup; ++j) rows[j * stride + k] = src[j];
      }
    }
  }
  // A width of 1 skips the block above, so the buffer may still be too small here.
  line.resize(std::max<size_t>(line.size(), width));
  for (; y < height; ++y) {
    T* row = buf + y * stride;
    T* evenDst = line.data() + par;
    T* oddDst = line.data() + (1 - par);
    for (uint32_t i = 0; i < lowWidth; ++i) evenDst[2 * i] = row[i];
    for (uint32_t i = 0; i < highWidth; ++i) oddDst[2 * i] = row[lowWidth + i];
    rowLift(line.data(), width, par);
    std::memcpy(row, line.data(), width * sizeof(T));
  }
}

template <class T, class LanesLift>
void Columns(T* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowHeight, size_t par,
             std::vector<T>& strip, LanesLift lift) {
  if (height == 0) return;
  strip.resize(size_t(height) * kStrip);
  const uint32_t highHeight = height - lowHeight;
  for (uint32_t x0 = 0; x0 < width; x0 += kStrip) {
    // The last strip may be narrower: a width of 70 gives 32, 32 and 6 lanes. The strip is packed
    // by this count, not by kStrip, so copies and lifting must use the same value.
    size_t lanes = std::min<size_t>(kStrip, width - x0);
    for (uint32_t i = 0; i < lowHeight; ++i)
      std::memcpy(strip.data() + (2 * i + par) * lanes, buf + i * stride + x0, lanes * sizeof(T));
    for (uint32_t i = 0; i < highHeight; ++i)
      std::memcpy(strip.data() + (2 * i + 1 - par) * lanes, buf + (lowHeight + i) * stride + x0,
                  lanes * sizeof(T));
    if (height == 1) {
      if (par) {
        for (size_t j = 0; j < lanes; ++j) strip[j] /= 2;
      }
    } else {
      lift(strip.data(), height, lanes, par);
    }
    for (uint32_t k = 0; k < height; ++k)
      std::memcpy(buf + k * stride + x0, strip.data() + k * lanes, lanes * sizeof(T));
  }
}

}  // namespace

void JpxInverse53(int32_t* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowWidth,
                  uint32_t lowHeight, bool xOdd, bool yOdd, std::vector<int32_t>& scratch) {
  // Integer rounding makes the result depend on the order, so the columns must work on finished
  // rows.
  Rows(buf, stride, width, height, lowWidth, xOdd ? 1 : 0, scratch, Lift53Row, Lift53Lanes);
  Columns(buf, stride, width, height, lowHeight, yOdd ? 1 : 0, scratch, Lift53Lanes);
}

void JpxInverse97(float* buf, size_t stride, uint32_t width, uint32_t height, uint32_t lowWidth,
                  uint32_t lowHeight, bool xOdd, bool yOdd, std::vector<float>& scratch) {
  Rows(buf, stride, width, height, lowWidth, xOdd ? 1 : 0, scratch, Lift97Row, Lift97Lanes);
  Columns(buf, stride, width, height, lowHeight, yOdd ? 1 : 0, scratch, Lift97Lanes);
}

}  // namespace folio
