#include "codecs/jpx_code_block.h"

#include "codecs/mq_decoder.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <type_traits>


namespace folio {
namespace {

// State of one stripe column (four coefficients) in one 32-bit word, so that a pass can look at
// a whole column at once and find a coefficient's neighbourhood with one shift:
//  bits 0-17   significance of rows -1..4 (the last row of the stripe above to the first of the
//              stripe below) in the left, this and the right column: bit 3 * (row + 1) + column;
//  bits 18-23  sign (1 = negative) of rows -1..4 of this column;
//  bits 24-27  rows 0-3 refined at least once;
//  bits 28-31  rows 0-3 coded by this bit-plane's significance pass.
// Row r's 3x3 neighbourhood is therefore (word >> 3r) & 0x1FF, itself at bit 4.
constexpr uint32_t kSigmaAll = 0x3FFFF;
constexpr uint32_t kSigmaCausal = 0x7FFF;  // without the stripe below
constexpr uint32_t kOwnSigma = (1u << 4) | (1u << 7) | (1u << 10) | (1u << 13);
constexpr int kChi = 18;
constexpr int kMu = 24;
constexpr int kPi = 28;
constexpr uint32_t kPiAll = 0xFu << kPi;
constexpr uint32_t kNeighbourhood = 0x1EF;

inline uint32_t OwnSigma(int r) { return 1u << (3 * r + 4); }

constexpr int kRunLengthContext = 17;
constexpr int kUniformContext = 18;

struct Tables {
  uint8_t zeroCoding[4][512];  // by the 3x3 neighbourhood
  uint8_t sign[256];  // context in the low 5 bits, the XOR bit in bit 7

  static int Main(int h, int v, int d) {  // LL and LH; HL with h and v swapped
    if (h == 2) return 8;
    if (h == 1) return v >= 1 ? 7 : (d >= 1 ? 6 : 5);
    if (v == 2) return 4;
    if (v == 1) return 3;
    return d >= 2 ? 2 : d;
  }
  static int Diagonal(int hv, int d) {
    if (d >= 3) return 8;
    if (d == 2) return hv >= 1 ? 7 : 6;
    if (d == 1) return hv >= 2 ? 5 : (hv == 1 ? 4 : 3);
    return hv >= 2 ? 2 : hv;
  }
  Tables() {
    for (int w9 = 0; w9 < 512; ++w9) {
      // NW N NE W . E SW S SE, the centre dropped.
      const int n = (w9 & 0xF) | ((w9 >> 1) & 0xF0);
      int h = ((n >> 3) & 1) + ((n >> 4) & 1);
      int v = ((n >> 1) & 1) + ((n >> 6) & 1);
      int d = (n & 1) + ((n >> 2) & 1) + ((n >> 5) & 1) + ((n >> 7) & 1);
      zeroCoding[0][w9] = uint8_t(Main(h, v, d));
      zeroCoding[2][w9] = uint8_t(Main(h, v, d));
      zeroCoding[1][w9] = uint8_t(Main(v, h, d));
      zeroCoding[3][w9] = uint8_t(Diagonal(h + v, d));
    }
    for (int n = 0; n < 256; ++n) {
      auto contribution = [n](int sigBit, int sgnBit) {
        if (!((n >> sigBit) & 1)) return 0;
        return ((n >> sgnBit) & 1) ? -1 : 1;
      };
      int h = std::clamp(contribution(1, 5) + contribution(2, 6), -1, 1);
      int v = std::clamp(contribution(0, 4) + contribution(3, 7), -1, 1);
      int context, flip = 0;
      if (h == 0) {
        context = v == 0 ? 9 : 10;
        flip = v < 0;
      } else {
        context = v == 0 ? 12 : (v == h ? 13 : 11);
        flip = h < 0;
      }
      sign[n] = uint8_t(context | (flip << 7));
    }
  }
};

const Tables& Luts() {
  static const Tables tables;
  return tables;
}

// Index into the sign table for row r: significance of N, W, E, S, then their signs.
inline uint32_t SignIndex(uint32_t word, uint32_t left, uint32_t right, int r, bool causalRow) {
  const uint32_t w9 = word >> (3 * r);
  uint32_t index = ((w9 >> 1) & 1) | ((w9 >> 2) & 2) | ((w9 >> 3) & 4) | ((word >> (kChi + r)) & 1) << 4 |
                   ((left >> (kChi + r + 1)) & 1) << 5 | ((right >> (kChi + r + 1)) & 1) << 6;
  if (!causalRow) index |= ((w9 >> 4) & 8) | ((word >> (kChi + r + 2)) & 1) << 7;
  return index;
}

// Raw bits of a bypassed pass: most significant first, a byte after 0xFF gives only 7 bits.
class RawReader {
 public:
  RawReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  int Bit() {
    if (count_ == 0) {
      bool stuffed = last_ == 0xFF;
      last_ = position_ < length_ ? data_[position_] : 0xFF;
      ++position_;
      count_ = stuffed ? 7 : 8;
    }
    --count_;
    return (last_ >> count_) & 1;
  }

 private:
  const uint8_t* data_;
  uint32_t length_;
  uint32_t position_ = 0;
  uint32_t last_ = 0;
  int count_ = 0;
};

// The MQ decoder for code-block data, kept here so that the per-symbol work inlines into the
// coding passes (tier-1 is most of the decoding time). Segment data always ends with two 0xFF
// bytes of padding, so reading ahead never leaves the buffer and running out reads as a marker.
// A context holds a pointer to its state (probability and more probable symbol together).
struct MqState {
  uint32_t qe;
  int32_t mps;             // the state's more probable symbol
  const MqState* nextMps;  // the context's state after an MPS
  const MqState* nextLps;  // after an LPS
};
using MqContext = const MqState*;

struct MqTable {
  MqState states[94];
  MqTable() {
    const folio::MqQeEntry* kQe = folio::kMqQeTable;
    for (int i = 0; i < 47; ++i) {
      for (int mps = 0; mps < 2; ++mps) {
        MqState& st = states[i * 2 + mps];
        st.qe = kQe[i].qe;
        st.mps = uint8_t(mps);
        st.nextMps = &states[kQe[i].nmps * 2 + mps];
        st.nextLps = &states[kQe[i].nlps * 2 + (kQe[i].switchFlag ? 1 - mps : mps)];
      }
    }
  }
};

const MqState* MqStates() {
  static const MqTable table;
  return table.states;
}

class MqBits {
 public:
  explicit MqBits(MqContext* contexts) : contexts_(contexts) {}
  // INITDEC on data that is followed by two 0xFF bytes.
  void Start(const uint8_t* data) {
    bp_ = data;
    c_ = uint32_t(*bp_) << 16;
    ByteIn();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
  }
  int Bit(int context) { return Decode(contexts_[context]); }
  int Sign(uint8_t lut) { return Decode(contexts_[lut & 0x1F]) ^ (lut >> 7); }

 private:
  inline int Decode(MqContext& cx) {
    const MqState& st = *cx;
    int d;
    a_ -= st.qe;
    if ((c_ >> 16) < st.qe) {
      if (a_ < st.qe) {
        d = st.mps;
        cx = st.nextMps;
      } else {
        d = 1 - st.mps;
        cx = st.nextLps;
      }
      a_ = st.qe;
    } else {
      c_ -= st.qe << 16;
      if (a_ & 0x8000) return st.mps;
      if (a_ < st.qe) {
        d = 1 - st.mps;
        cx = st.nextLps;
      } else {
        d = st.mps;
        cx = st.nextMps;
      }
    }
    // Renormalise: shift until A reaches 0x8000 again, fetching a byte whenever CT runs out.
    int n = std::countl_zero(a_) - 16;
    while (n > ct_) {
      a_ <<= ct_;
      c_ <<= ct_;
      n -= ct_;
      ByteIn();
    }
    a_ <<= n;
    c_ <<= n;
    ct_ -= n;
    return d;
  }
  inline void ByteIn() {
    if (*bp_ == 0xFF) {
      if (bp_[1] > 0x8F) {
        c_ += 0xFF00;  // a marker (or the padding): stay put and feed 1-bits
        ct_ = 8;
      } else {
        ++bp_;
        c_ += uint32_t(*bp_) << 9;
        ct_ = 7;
      }
    } else {
      ++bp_;
      c_ += uint32_t(*bp_) << 8;
      ct_ = 8;
    }
  }

  MqContext* contexts_;
  const uint8_t* bp_ = nullptr;
  uint32_t a_ = 0, c_ = 0;
  int ct_ = 0;
};

struct RawBits {
  RawReader raw;
  int Bit(int) { return raw.Bit(); }
  int Sign(uint8_t) { return raw.Bit(); }
};

// Calls step(row) for the rows from `first` to `rows` - 1 of a stripe column, with each row a
// compile-time constant so that its shifts and masks fold.
template <class Step>
inline void ForRows(int first, int rows, Step&& step) {
  if (first <= 0) step(std::integral_constant<int, 0>{});
  if (first <= 1 && rows > 1) step(std::integral_constant<int, 1>{});
  if (first <= 2 && rows > 2) step(std::integral_constant<int, 2>{});
  if (rows > 3) step(std::integral_constant<int, 3>{});
}

// The coding passes. Each pass works on local copies of the block geometry and of the bit
// source, so that flag and coefficient stores cannot force them back to memory.
// kSize, when not 0, is the block's width and height known at compile time (the common 64 x 64),
// which frees registers and simplifies the index arithmetic.
template <bool kCausal, uint32_t kSize = 0>
class Block {
 public:
  // flags: (w + 2) x (stripes + 2) words, zeroed; the outer ring stays insignificant.
  Block(uint32_t w, uint32_t h, uint8_t orientation, uint32_t* flags, int32_t* out)
      : w_(w), h_(h), stride_(w + 2), zc_(Luts().zeroCoding[orientation]), flags_(flags + stride_ + 1), out_(out) {}

  template <class Bits>
  void Significance(Bits& source, int plane) const {
    Bits bits = source;
    const uint32_t w = kSize ? kSize : w_, h = kSize ? kSize : h_, s = kSize ? kSize + 2 : stride_;
    int32_t* const out = out_;
    const uint8_t* const zc = zc_;
    const uint8_t* const sc = Luts().sign;
    const int32_t oneHalf = (int32_t(1) << (plane + 1)) | (int32_t(1) << plane);
    uint32_t* f = flags_;
    for (uint32_t y0 = 0; y0 < h; y0 += 4, f += s) {
      const int rows = int(std::min(4u, h - y0));
      for (uint32_t x = 0; x < w; ++x) {
        if (!(f[x] & kSigmaAll) || (rows == 4 && (f[x] & kOwnSigma) == kOwnSigma)) continue;
        uint32_t* const c = f + x;
        int32_t* const o = out + y0 * w + x;
        // The column's own word stays in a register; only the neighbours' words are written.
        uint32_t word = *c;
        ForRows(0, rows, [&](auto row) {
          constexpr int r = decltype(row)::value;
          if (word & OwnSigma(r)) return;
          const uint32_t nb = Neighbours(word, r);
          if (!nb) return;
          if (bits.Bit(zc[nb])) {
            const int negative = bits.Sign(sc[SignIndex(word, c[-1], c[1], r, kCausal && r == 3)]);
            o[r * w] = negative ? -oneHalf : oneHalf;
            word |= MakeSignificant(c, s, r, negative);
          }
          word |= 1u << (kPi + r);
        });
        *c = word;
      }
    }
    source = bits;
  }

  template <class Bits>
  void Refinement(Bits& source, int plane) const {
    Bits bits = source;
    const uint32_t w = kSize ? kSize : w_, h = kSize ? kSize : h_, s = kSize ? kSize + 2 : stride_;
    int32_t* const out = out_;
    const int32_t half = int32_t(1) << plane;
    uint32_t* f = flags_;
    for (uint32_t y0 = 0; y0 < h; y0 += 4, f += s) {
      const int rows = int(std::min(4u, h - y0));
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t word = f[x];
        if (!(word & kOwnSigma)) continue;
        int32_t* const o = out + y0 * w + x;
        ForRows(0, rows, [&](auto row) {
          constexpr int r = decltype(row)::value;
          if (!(word & OwnSigma(r)) || (word & (1u << (kPi + r)))) return;
          const int context = (word & (1u << (kMu + r))) ? 16 : (Neighbours(word, r) ? 15 : 14);
          const int32_t adjust = bits.Bit(context) ? half : -half;
          int32_t& v = o[r * w];
          v = v < 0 ? v - adjust : v + adjust;
          word |= 1u << (kMu + r);
        });
        f[x] = word;
      }
    }
    source = bits;
  }

  void Cleanup(MqBits& source, int plane) const {
    MqBits bits = source;
    const uint32_t w = kSize ? kSize : w_, h = kSize ? kSize : h_, s = kSize ? kSize + 2 : stride_;
    int32_t* const out = out_;
    const uint8_t* const zc = zc_;
    const uint8_t* const sc = Luts().sign;
    const int32_t oneHalf = (int32_t(1) << (plane + 1)) | (int32_t(1) << plane);
    const uint32_t quiet = kCausal ? kSigmaCausal : kSigmaAll;
    uint32_t* f = flags_;
    for (uint32_t y0 = 0; y0 < h; y0 += 4, f += s) {
      const int rows = int(std::min(4u, h - y0));
      for (uint32_t x = 0; x < w; ++x) {
        uint32_t* const c = f + x;
        uint32_t word = *c;
        if (rows == 4 && (RowsCoded(word) == 0xF)) {
          *c = word & ~kPiAll;
          continue;
        }
        int32_t* const o = out + y0 * w + x;
        auto code = [&](auto row) {
          constexpr int r = decltype(row)::value;
          if (word & (OwnSigma(r) | (1u << (kPi + r)))) return;
          if (bits.Bit(zc[Neighbours(word, r)])) {
            const int negative = bits.Sign(sc[SignIndex(word, c[-1], c[1], r, kCausal && r == 3)]);
            o[r * w] = negative ? -oneHalf : oneHalf;
            word |= MakeSignificant(c, s, r, negative);
          }
        };
        // A full column with nothing significant around it is coded as a run.
        if (rows == 4 && !(word & quiet)) {
          if (!bits.Bit(kRunLengthContext)) continue;
          int r = bits.Bit(kUniformContext) << 1;
          r |= bits.Bit(kUniformContext);
          const int negative = bits.Sign(sc[SignIndex(word, c[-1], c[1], r, kCausal && r == 3)]);
          o[r * w] = negative ? -oneHalf : oneHalf;
          word |= MakeSignificant(c, s, r, negative);
          ForRows(r + 1, rows, code);
        } else {
          ForRows(0, rows, code);
        }
        *c = word & ~kPiAll;
      }
    }
    source = bits;
  }

 private:
  // Rows of the column that are significant or were coded by this bit-plane's significance pass.
  static uint32_t RowsCoded(uint32_t word) {
    return ((word >> 4) & 1) | ((word >> 6) & 2) | ((word >> 8) & 4) | ((word >> 10) & 8) | (word >> kPi);
  }

  // Row r's significant neighbours; in vertically causal mode the stripe below does not count.
  static uint32_t Neighbours(uint32_t word, int r) {
    uint32_t nb = (word >> (3 * r)) & kNeighbourhood;
    if (kCausal && r == 3) nb &= 0x3F;
    return nb;
  }

  // Marks the neighbours' words and returns the bits for the coefficient's own word, which the
  // caller keeps in a register.
  static uint32_t MakeSignificant(uint32_t* f, uint32_t s, int r, int negative) {
    const uint32_t sign = uint32_t(negative);
    f[-1] |= 1u << (3 * r + 5);
    f[1] |= 1u << (3 * r + 3);
    if (r == 0) {
      uint32_t* up = f - s;
      up[-1] |= 1u << 17;
      up[0] |= 1u << 16 | sign << (kChi + 5);
      up[1] |= 1u << 15;
    } else if (r == 3) {
      uint32_t* down = f + s;
      down[-1] |= 1u << 2;
      down[0] |= 1u << 1 | sign << kChi;
      down[1] |= 1u << 0;
    }
    return OwnSigma(r) | sign << (kChi + r + 1);
  }

  uint32_t w_, h_, stride_;
  const uint8_t* zc_;
  uint32_t* flags_;
  int32_t* out_;
};

void ResetContexts(MqContext* contexts) {
  const MqState* states = MqStates();
  std::fill(contexts, contexts + 19, &states[0]);
  contexts[0] = &states[4 << 1];
  contexts[kRunLengthContext] = &states[3 << 1];
  contexts[kUniformContext] = &states[46 << 1];
}

}  // namespace

namespace {
template <class B>
void Run(B block, uint8_t style, int topPlane, const std::vector<JpxSegment>& segments) {
  MqContext contexts[19];
  ResetContexts(contexts);
  MqBits mqBits(contexts);
  uint32_t pass = 0;
  for (const JpxSegment& segment : segments) {
    bool raw = JpxPassIsRaw(style, pass);
    RawBits rawBits{RawReader(segment.data, segment.length)};
    if (!raw) mqBits.Start(segment.data);
    for (uint32_t i = 0; i < segment.passes; ++i, ++pass) {
      int kind = pass == 0 ? 2 : int((pass - 1) % 3);
      int plane = topPlane - int((pass + 2) / 3);
      if (plane < 0) return;
      if (kind == 0) {
        if (raw) block.Significance(rawBits, plane);
        else block.Significance(mqBits, plane);
      } else if (kind == 1) {
        if (raw) block.Refinement(rawBits, plane);
        else block.Refinement(mqBits, plane);
      } else {
        block.Cleanup(mqBits, plane);
        if (style & kJpxSegmentationSymbols) {
          for (int k = 0; k < 4; ++k) mqBits.Bit(kUniformContext);
        }
      }
      if (style & kJpxResetContexts) ResetContexts(contexts);
    }
  }
}
}  // namespace

uint32_t JpxSegmentOfPass(uint8_t style, uint32_t pass) {
  if (style & kJpxTerminateAll) return pass;
  if (!(style & kJpxBypass)) return 0;
  if (pass < 10) return 0;
  uint32_t k = pass - 10;
  return 1 + (k / 3) * 2 + (k % 3 == 2 ? 1 : 0);
}

bool JpxPassIsRaw(uint8_t style, uint32_t pass) {
  return (style & kJpxBypass) && pass >= 10 && (pass - 10) % 3 != 2;
}

void JpxCodeBlockDecoder::Decode(uint32_t width, uint32_t height, uint8_t orientation, uint8_t style,
                                 int topPlane, const std::vector<JpxSegment>& segments, int32_t* out) {
  std::fill(out, out + size_t(width) * height, 0);
  if (topPlane < 0 || width == 0 || height == 0) return;
  flags_.assign(size_t(width + 2) * ((height + 3) / 4 + 2), 0);
  if (style & kJpxVerticallyCausal)
    Run(Block<true>(width, height, orientation, flags_.data(), out), style, topPlane, segments);
  else if (width == 64 && height == 64)
    Run(Block<false, 64>(width, height, orientation, flags_.data(), out), style, topPlane, segments);
  else
    Run(Block<false>(width, height, orientation, flags_.data(), out), style, topPlane, segments);
}

}  // namespace folio
