/*
 * Turns the coded passes of one JPEG 2000 code block into signed coefficients, one bit-plane at a
 * time from the top plane down. The decoder clears the output and the flag array, then a loop over
 * the segments hands each pass to an arithmetic decoder or, for bypassed passes, to a plain bit
 * reader. The three kinds of pass share flags and output, so they must run in coding order:
 * significance marks what it has coded, refinement skips those marks, and cleanup codes the rest
 * and removes them.
 */
#include "reader/jpx_code_block.h"

#include <algorithm>


namespace folio {
namespace {

// Per-coefficient flags: significance of the eight neighbours, signs of the four direct ones,
// and the coefficient's own state. The flag array has a one-coefficient border so that
// neighbours never need a bounds test.
constexpr uint32_t kSigNW = 1u << 0;
constexpr uint32_t kSigN = 1u << 1;
constexpr uint32_t kSigNE = 1u << 2;
constexpr uint32_t kSigW = 1u << 3;
constexpr uint32_t kSigE = 1u << 4;
constexpr uint32_t kSigSW = 1u << 5;
constexpr uint32_t kSigS = 1u << 6;
constexpr uint32_t kSigSE = 1u << 7;
constexpr uint32_t kSgnN = 1u << 8;
constexpr uint32_t kSgnW = 1u << 9;
constexpr uint32_t kSgnE = 1u << 10;
constexpr uint32_t kSgnS = 1u << 11;
constexpr uint32_t kSig = 1u << 12;
constexpr uint32_t kVisit = 1u << 13;
constexpr uint32_t kRefined = 1u << 14;
constexpr uint32_t kNeighbours = 0xFF;
// In vertically causal mode the stripe below is not looked at.
constexpr uint32_t kCausalMask = ~(kSigSW | kSigS | kSigSE | kSgnS);

constexpr int kRunLengthContext = 17;
constexpr int kUniformContext = 18;

struct Tables {
  uint8_t zeroCoding[4][256];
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
  // The index n of zeroCoding is the low flag byte itself, so the shifts below must follow the
  // kSig bit order: W and E give h, N and S give v, the four corners give d.
  Tables() {
    for (int n = 0; n < 256; ++n) {
      int h = ((n >> 3) & 1) + ((n >> 4) & 1);
      int v = ((n >> 1) & 1) + ((n >> 6) & 1);
      int d = (n & 1) + ((n >> 2) & 1) + ((n >> 5) & 1) + ((n >> 7) & 1);
      zeroCoding[0][n] = uint8_t(Main(h, v, d));
      zeroCoding[2][n] = uint8_t(Main(h, v, d));
      zeroCoding[1][n] = uint8_t(Main(v, h, d));
      zeroCoding[3][n] = uint8_t(Diagonal(h + v, d));
    }
    for (int n = 0; n < 256; ++n) {
      // An insignificant neighbour counts 0, a positive one 1, a negative one -1. With only W
      // significant and negative, h is -1 and v is 0, so the entry is context 12 with the flip
      // bit, 0x8C.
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

// Packs the direct neighbours into the index of Tables::sign: significance of N, W, E, S in bits 0
// to 3, their signs in the same order in bits 4 to 7.
inline uint32_t SignIndex(uint32_t f) {
  return ((f >> 1) & 1) | ((f >> 2) & 2) | ((f >> 2) & 4) | ((f >> 3) & 8) | ((f >> 4) & 0xF0);
}

// Raw bits of a bypassed pass: most significant first, a byte after 0xFF gives only 7 bits.
class RawReader {
 public:
  RawReader(const uint8_t* data, uint32_t length) : data_(data), length_(length) {}
  int Bit() {
    if (count_ == 0) {
      bool stuffed = last_ == 0xFF;
      // Past the end the reader supplies 0xFF bytes, so a short segment reads as 1-bits instead of
      // leaving the buffer.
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
struct MqState {
  uint32_t qe;
  uint8_t mps;          // the state's more probable symbol
  uint8_t nextMps;      // context byte after an MPS
  uint8_t nextLps;      // context byte after an LPS
};

// A context byte is the state index times two plus the current MPS, so one lookup gives both and
// adapting is a single byte store.
struct MqTable {
  MqState states[94];
  MqTable() {
    static const struct {
      uint16_t qe;
      uint8_t nmps, nlps, swap;
    } kQe[47] = {
        {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
        {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
        {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
        {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
        {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
        {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
        {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
        {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
        {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
        {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
    };
    for (int i = 0; i < 47; ++i) {
      for (int mps = 0; mps < 2; ++mps) {
        MqState& st = states[i * 2 + mps];
        st.qe = kQe[i].qe;
        st.mps = uint8_t(mps);
        st.nextMps = uint8_t(kQe[i].nmps * 2 + mps);
        // A swap state also flips the MPS: from byte 0 (state 0, MPS 0) an LPS leads to byte 3,
        // state 1 with MPS 1.
        st.nextLps = uint8_t(kQe[i].nlps * 2 + (kQe[i].swap ? 1 - mps : mps));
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
  explicit MqBits(uint8_t* contexts) : contexts_(contexts), states_(MqStates()) {}
  // INITDEC on data that is followed by two 0xFF bytes.
  void Start(const uint8_t* data) {
    bp_ = data;
    c_ = uint32_t(*bp_) << 16;
    // ByteIn must come before the shift: it sets ct_ to 8 or 7, and the 7 bits shifted out here
    // are then taken off that count.
    ByteIn();
    c_ <<= 7;
    ct_ -= 7;
    a_ = 0x8000;
  }
  void SetContexts(uint8_t* contexts) { contexts_ = contexts; }
  int Bit(int context) { return Decode(contexts_[context]); }
  int Sign(uint8_t lut) { return Decode(contexts_[lut & 0x1F]) ^ (lut >> 7); }

 private:
  // Decodes one symbol and adapts cx, which changes only when the interval is renormalised. From
  // a_ 0x8000 in state 0 (qe 0x5601), a_ drops to 0x29FF; a code value below qe then yields the
  // MPS, because the remaining part is the smaller one, and a_ becomes 0x5601, doubled once to
  // 0xAC02.
  inline int Decode(uint8_t& cx) {
    const MqState& st = states_[cx];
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
      // The interval is still at least 0x8000, so there is nothing to shift and the context stays
      // as it is.
      if (a_ & 0x8000) return st.mps;
      if (a_ < st.qe) {
        d = 1 - st.mps;
        cx = st.nextLps;
      } else {
        d = st.mps;
        cx = st.nextMps;
      }
    }
    do {
      if (ct_ == 0) ByteIn();
      a_ <<= 1;
      c_ <<= 1;
      --ct_;
    } while (!(a_ & 0x8000));
    return d;
  }
  inline void ByteIn() {
    if (*bp_ == 0xFF) {
      if (bp_[1] > 0x8F) {
        c_ += 0xFF00;  // a marker (or the padding): stay put and feed 1-bits
        ct_ = 8;
      } else {
        ++bp_;
        // The byte after 0xFF carries only 7 new bits, so it goes in one place higher and ct_ is
        // one less.
        c_ += uint32_t(*bp_) << 9;
        ct_ = 7;
      }
    } else {
      ++bp_;
      c_ += uint32_t(*bp_) << 8;
      ct_ = 8;
    }
  }

  uint8_t* contexts_;
  const MqState* states_;
  const uint8_t* bp_ = nullptr;
  uint32_t a_ = 0, c_ = 0;
  int ct_ = 0;
};

// Gives RawReader the interface of MqBits, so the pass templates serve both. Contexts are ignored
// and left unadapted, and a sign is the plain bit without the XOR.
struct RawBits {
  RawReader* raw;
  int Bit(int) { return raw->Bit(); }
  int Sign(uint8_t) { return raw->Bit(); }
};

template <bool kCausal>
class Block {
 public:
  // flags must hold (w + 2) * (h + 2) entries; flags_ points past the top and left border to the
  // first coefficient. orientation indexes zeroCoding and must be 0 to 3.
  Block(uint32_t w, uint32_t h, uint8_t orientation, uint32_t* flags, int32_t* out)
      : w_(w), h_(h), stride_(w + 2), zc_(Luts().zeroCoding[orientation]), flags_(flags + stride_ + 1), out_(out) {}

  template <class Bits>
  void Significance(Bits& bits, int plane) {
    // Output values are doubled to leave room for a half. A coefficient found in plane 3 becomes
    // 16 + 8 = 24, the middle of its range 16 to 32.
    const int32_t oneHalf = (int32_t(1) << (plane + 1)) | (int32_t(1) << plane);
    const uint8_t* sc = Luts().sign;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        uint32_t* f = flags_ + y0 * stride_ + x;
        // Without a significant neighbour in the column nothing here can be coded. The test needs
        // a full stripe, since Column reads four rows and would run past the flags of a shorter
        // one.
        if (yEnd - y0 == 4 && !(Column(f) & kNeighbours)) continue;
        for (uint32_t y = y0; y < yEnd; ++y, f += stride_) {
          uint32_t fv = *f;
          if (fv & kSig) continue;
          uint32_t m = Masked(fv, y);
          if (!(m & kNeighbours)) continue;
          // A decoded 0 gets kVisit below too, or cleanup would code the coefficient a second time
          // in this plane.
          if (bits.Bit(zc_[m & kNeighbours])) {
            int negative = bits.Sign(sc[SignIndex(m)]);
            out_[y * w_ + x] = negative ? -oneHalf : oneHalf;
            MakeSignificant(f, negative);
          }
          *f |= kVisit;
        }
      }
    }
  }

  template <class Bits>
  void Refinement(Bits& bits, int plane) {
    const int32_t half = int32_t(1) << plane;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        uint32_t* f = flags_ + y0 * stride_ + x;
        if (yEnd - y0 == 4 && !(Column(f) & kSig)) continue;
        for (uint32_t y = y0; y < yEnd; ++y, f += stride_) {
          uint32_t fv = *f;
          // A coefficient that became significant in this plane carries kVisit and is left out, as
          // its bit for the plane is already known.
          if ((fv & (kSig | kVisit)) != kSig) continue;
          int context = (fv & kRefined) ? 16 : ((Masked(fv, y) & kNeighbours) ? 15 : 14);
          int32_t adjust = bits.Bit(context) ? half : -half;
          int32_t& v = out_[y * w_ + x];
          // Moves the magnitude to the middle of the half chosen by the bit: 24 from plane 3
          // becomes 28 or 20 in plane 2, and -24 becomes -28 or -20.
          v = v < 0 ? v - adjust : v + adjust;
          *f = fv | kRefined;
        }
      }
    }
  }

  void Cleanup(MqBits& bits, int plane) {
    const int32_t oneHalf = (int32_t(1) << (plane + 1)) | (int32_t(1) << plane);
    const uint8_t* sc = Luts().sign;
    for (uint32_t y0 = 0; y0 < h_; y0 += 4) {
      uint32_t yEnd = std::min(y0 + 4, h_);
      for (uint32_t x = 0; x < w_; ++x) {
        uint32_t* column = flags_ + y0 * stride_ + x;
        uint32_t y = y0;
        if (yEnd - y0 == 4) {
          const uint32_t busy = kSig | kVisit | kNeighbours;
          // Only the fourth row borders the next stripe, so it alone needs masking.
          if (!(column[0] & busy) && !(column[stride_] & busy) && !(column[2 * stride_] & busy) &&
              !(Masked(column[3 * stride_], 3) & busy)) {
            // A 0 says that the whole column stays insignificant; no kVisit is set in it, so there
            // is nothing to clear.
            if (!bits.Bit(kRunLengthContext)) continue;
            // Two bits, high one first, give the row of the first significant coefficient. For 1
            // then 0, r is 2: rows 0 and 1 stay zero, row 2 needs only its sign, and row 3 is
            // decoded by the loop below.
            uint32_t r = uint32_t(bits.Bit(kUniformContext)) << 1;
            r |= uint32_t(bits.Bit(kUniformContext));
            y = y0 + r;
            uint32_t* f = column + r * stride_;
            int negative = bits.Sign(sc[SignIndex(Masked(*f, y))]);
            out_[y * w_ + x] = negative ? -oneHalf : oneHalf;
            MakeSignificant(f, negative);
            ++y;
          }
        }
        for (uint32_t* f = column + (y - y0) * stride_; y < yEnd; ++y, f += stride_) {
          uint32_t fv = *f;
          // Dropping kVisit here readies the flags for the next plane.
          if (fv & (kSig | kVisit)) {
            *f = fv & ~kVisit;
            continue;
          }
          uint32_t m = Masked(fv, y);
          if (bits.Bit(zc_[m & kNeighbours])) {
            int negative = bits.Sign(sc[SignIndex(m)]);
            out_[y * w_ + x] = negative ? -oneHalf : oneHalf;
            MakeSignificant(f, negative);
          }
        }
      }
    }
  }

 private:
  static uint32_t Masked(uint32_t f, uint32_t y) { return (kCausal && (y & 3) == 3) ? (f & kCausalMask) : f; }
  // The four flags of a whole stripe column or'ed together, for skipping idle columns.
  uint32_t Column(const uint32_t* f) const { return f[0] | f[stride_] | f[2 * stride_] | f[3 * stride_]; }

  // Each neighbour records this coefficient from its own side, so the one to the north-west sets
  // its SE bit. Writes at the block's edge land in the border.
  void MakeSignificant(uint32_t* f, int negative) {
    const uint32_t s = stride_;
    *f |= kSig;
    // The cast comes before the negation because a negated uint32_t would wrap to a huge positive
    // offset.
    f[-int64_t(s) - 1] |= kSigSE;
    f[-int64_t(s)] |= kSigS | (negative ? kSgnS : 0);
    f[-int64_t(s) + 1] |= kSigSW;
    f[-1] |= kSigE | (negative ? kSgnE : 0);
    f[1] |= kSigW | (negative ? kSgnW : 0);
    f[s - 1] |= kSigNE;
    f[s] |= kSigN | (negative ? kSgnN : 0);
    f[s + 1] |= kSigNW;
  }

  // stride_ must stay declared before flags_, whose initialiser uses it.
  uint32_t w_, h_, stride_;
  const uint8_t* zc_;
  uint32_t* flags_;
  int32_t* out_;
};

void ResetContexts(uint8_t* contexts) {
  std::fill(contexts, contexts + 19, 0);
  contexts[0] = 4 << 1;
  contexts[kRunLengthContext] = 3 << 1;
  // State 46 leads back to itself, so this context never adapts.
  contexts[kUniformContext] = 46 << 1;
}

}  // namespace

namespace {
// Pass numbers, contexts and flags run on across segments; only the bit source starts afresh with
// each one.
template <class B>
void Run(B block, uint8_t style, int topPlane, const std::vector<JpxSegment>& segments) {
  uint8_t contexts[19];
  ResetContexts(contexts);
  MqBits mqBits(contexts);
  uint32_t pass = 0;
  for (const JpxSegment& segment : segments) {
    // Decided once for the segment's first pass, so a segment must not mix raw and MQ passes; the
    // split in JpxSegmentOfPass keeps them apart.
    bool raw = JpxPassIsRaw(style, pass);
    RawReader reader(segment.data, segment.length);
    RawBits rawBits{&reader};
    if (!raw) mqBits.Start(segment.data);
    for (uint32_t i = 0; i < segment.passes; ++i, ++pass) {
      int kind = pass == 0 ? 2 : int((pass - 1) % 3);
      // Pass 0 is a lone cleanup in the top plane, then each plane takes three passes: with
      // topPlane 5, passes 1 to 3 work on plane 4 and passes 4 to 6 on plane 3.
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
          // These four symbols are part of the coded data and must be consumed to keep the decoder
          // in step; their values are not used.
          for (int k = 0; k < 4; ++k) mqBits.Bit(kUniformContext);
        }
      }
      if (style & kJpxResetContexts) ResetContexts(contexts);
    }
  }
}
}  // namespace

// With bypass alone, passes 0 to 9 share segment 0, passes 10 and 11 (raw) form segment 1, pass 12
// (MQ) segment 2, and 13 and 14 segment 3.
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
  // Cleared before the early return, so a block without coded planes comes out as zeros.
  std::fill(out, out + size_t(width) * height, 0);
  if (topPlane < 0 || width == 0 || height == 0) return;
  flags_.assign(size_t(width + 2) * (height + 2), 0);
  if (style & kJpxVerticallyCausal) Run(Block<true>(width, height, orientation, flags_.data(), out), style, topPlane, segments);
  else Run(Block<false>(width, height, orientation, flags_.data(), out), style, topPlane, segments);
}

}  // namespace folio
