#include "codecs/dct_decoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "codecs/decode_scratch.h"

namespace {

constexpr std::array<uint8_t, 768> MakeClipTable() {
  std::array<uint8_t, 768> t{};
  for (int i = 0; i < 768; ++i) t[i] = static_cast<uint8_t>(i < 256 ? 0 : (i < 512 ? i - 256 : 255));
  return t;
}

// Natural (row-major) index of each coefficient in zig-zag order, walking the anti-diagonals.
constexpr std::array<uint8_t, 64> MakeZigzag() {
  std::array<uint8_t, 64> z{};
  int i = 0;
  for (int s = 0; s < 15; ++s) {
    const int lo = s > 7 ? s - 7 : 0;
    const int hi = s < 7 ? s : 7;
    if (s % 2 == 0) {
      for (int r = hi; r >= lo; --r) z[i++] = static_cast<uint8_t>(r * 8 + (s - r));
    } else {
      for (int r = lo; r <= hi; ++r) z[i++] = static_cast<uint8_t>(r * 8 + (s - r));
    }
  }
  return z;
}

constexpr std::array<uint8_t, 64> kZigzag = MakeZigzag();
constexpr int kFastBits = 9;
// Dequantised coefficients are held to this range: far beyond any 8-bit image's, and small enough
// that the transform's arithmetic cannot overflow.
constexpr int32_t kCoefLimit = 32767;
// How often the scans of one image may walk each stored coefficient position in total. A first
// scan and its successive-approximation refinements visit a position three or four times in
// what encoders write; sixteen leaves room for any sensible progression.
constexpr int64_t kScanPassesPerCoefficient = 16;

// v is a level-shifted sample; clamps to 0..255 as DctClipTable does, for any v.
inline uint8_t Clip(int64_t v) {
  return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

inline int32_t Extend(int32_t v, int32_t s) {
  return v < (1 << (s - 1)) ? v - (1 << s) + 1 : v;
}

inline int32_t ClampCoef(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, -kCoefLimit - 1, kCoefLimit));
}

// Integer inverse DCT (butterflies and rotations, constants scaled by 4096) of one block
// of dequantised coefficients in natural order, written as clamped samples.
void InverseDct(const int32_t* in, uint8_t* out, int32_t stride) {
  int32_t ws[64];
  for (int r = 0; r < 8; ++r) {
    const int32_t* x = in + r * 8;
    int32_t* w = ws + r * 8;
    if ((x[1] | x[2] | x[3] | x[4] | x[5] | x[6] | x[7]) == 0) {
      const int32_t dc = (5793 * x[0] + 512) >> 10;
      for (int i = 0; i < 8; ++i) w[i] = dc;
      continue;
    }
    // Even part in units of 2^-10 of the output, odd part in units of 2^-22.
    const int64_t s04 = 5793 * int64_t{x[0] + x[4]};
    const int64_t d04 = 5793 * int64_t{x[0] - x[4]};
    const int64_t r26 = 2 * (3784 * int64_t{x[2]} + 1567 * int64_t{x[6]});
    const int64_t q26 = 2 * (1567 * int64_t{x[2]} - 3784 * int64_t{x[6]});
    const int64_t e0 = (s04 + r26) << 12, e3 = (s04 - r26) << 12;
    const int64_t e1 = (d04 + q26) << 12, e2 = (d04 - q26) << 12;
    const int64_t a = 5793 * int64_t{x[1] + x[7]}, b = 5793 * int64_t{x[1] - x[7]};
    const int64_t c = 8192 * int64_t{x[3]}, d = 8192 * int64_t{x[5]};
    const int64_t p0 = a + c, p1 = a - c, p2 = b + d, p3 = b - d;
    const int64_t o0 = 3406 * p0 + 2276 * p2, o1 = 799 * p1 + 4017 * p3;
    const int64_t o2 = 4017 * p1 - 799 * p3, o3 = 3406 * p2 - 2276 * p0;
    constexpr int64_t kRound = int64_t{1} << 21;
    w[0] = static_cast<int32_t>((e0 + o0 + kRound) >> 22);
    w[7] = static_cast<int32_t>((e0 - o0 + kRound) >> 22);
    w[1] = static_cast<int32_t>((e1 + o1 + kRound) >> 22);
    w[6] = static_cast<int32_t>((e1 - o1 + kRound) >> 22);
    w[2] = static_cast<int32_t>((e2 + o2 + kRound) >> 22);
    w[5] = static_cast<int32_t>((e2 - o2 + kRound) >> 22);
    w[3] = static_cast<int32_t>((e3 + o3 + kRound) >> 22);
    w[4] = static_cast<int32_t>((e3 - o3 + kRound) >> 22);
  }
  for (int col = 0; col < 8; ++col) {
    const int32_t* x = ws + col;
    uint8_t* o = out + col;
    if ((x[8] | x[16] | x[24] | x[32] | x[40] | x[48] | x[56]) == 0) {
      const int64_t v = (5793 * int64_t{x[0]} + 8192) >> 14;
      const uint8_t s = Clip(((v + 8) >> 4) + 128);
      for (int i = 0; i < 8; ++i) o[i * stride] = s;
      continue;
    }
    const int64_t s04 = 5793 * int64_t{x[0] + x[32]};
    const int64_t d04 = 5793 * int64_t{x[0] - x[32]};
    const int64_t r26 = 2 * (3784 * int64_t{x[16]} + 1567 * int64_t{x[48]});
    const int64_t q26 = 2 * (1567 * int64_t{x[16]} - 3784 * int64_t{x[48]});
    const int64_t e0 = (s04 + r26) << 12, e3 = (s04 - r26) << 12;
    const int64_t e1 = (d04 + q26) << 12, e2 = (d04 - q26) << 12;
    const int64_t a = 5793 * int64_t{x[8] + x[56]}, b = 5793 * int64_t{x[8] - x[56]};
    const int64_t c = 8192 * int64_t{x[24]}, d = 8192 * int64_t{x[40]};
    const int64_t p0 = a + c, p1 = a - c, p2 = b + d, p3 = b - d;
    const int64_t o0 = 3406 * p0 + 2276 * p2, o1 = 799 * p1 + 4017 * p3;
    const int64_t o2 = 4017 * p1 - 799 * p3, o3 = 3406 * p2 - 2276 * p0;
    // One shift takes the column pass (2^-26) and the final division by 16 together, with the
    // level shift of 128 folded into the rounding term.
    constexpr int64_t kBias = (int64_t{1} << 29) + (int64_t{128} << 30);
    o[0] = Clip((e0 + o0 + kBias) >> 30);
    o[7 * stride] = Clip((e0 - o0 + kBias) >> 30);
    o[1 * stride] = Clip((e1 + o1 + kBias) >> 30);
    o[6 * stride] = Clip((e1 - o1 + kBias) >> 30);
    o[2 * stride] = Clip((e2 + o2 + kBias) >> 30);
    o[5 * stride] = Clip((e2 - o2 + kBias) >> 30);
    o[3 * stride] = Clip((e3 + o3 + kBias) >> 30);
    o[4 * stride] = Clip((e3 - o3 + kBias) >> 30);
  }
}

// A block whose only coefficient is DC: the row and column shortcuts give one value everywhere.
void FillDcBlock(int32_t dc, uint8_t* out, int32_t stride) {
  const int64_t row = (5793 * int64_t{dc} + 512) >> 10;
  const int64_t v = (5793 * row + 8192) >> 14;
  const uint8_t s = Clip(((v + 8) >> 4) + 128);
  for (int i = 0; i < 8; ++i) std::memset(out + i * stride, s, 8);
}

void TransformBlock(const int32_t* block, bool dcOnly, uint8_t* out, int32_t stride) {
  if (dcOnly) {
    FillDcBlock(block[0], out, stride);
  } else {
    InverseDct(block, out, stride);
  }
}

// Colour conversion terms, value - 128 times the fixed-point factors (scaled by 65536).
struct ColourTables {
  int32_t crR[256], cbB[256], cbG[256], crG[256];
  ColourTables() {
    for (int i = 0; i < 256; ++i) {
      const int32_t c = i - 128;
      crR[i] = (91881 * c + 32768) >> 16;
      cbB[i] = (116130 * c + 32768) >> 16;
      cbG[i] = -22553 * c;
      crG[i] = -46802 * c + 32768;
    }
  }
};

const ColourTables& Colours() {
  static const ColourTables tables;
  return tables;
}

// Converts one row of Y, Cb, Cr (and K) samples to RGB (or CMYK, complemented); halfChroma: Cb
// and Cr hold one sample per two pixels.
template <int N>
void ConvertRow(const uint8_t* const* src, bool halfChroma, int32_t width, uint8_t* o) {
  const ColourTables& ct = Colours();
  const uint8_t* clip = DctClipTable.data() + 256;
  const uint8_t *ys = src[0], *cbs = src[1], *crs = src[2], *ks = src[3];
  constexpr uint8_t kFlip = N == 4 ? 255 : 0;
  auto pixel = [&](int32_t x, int32_t rOff, int32_t gOff, int32_t bOff) {
    const int32_t y = ys[x];
    o[0] = static_cast<uint8_t>(kFlip ^ clip[y + rOff]);
    o[1] = static_cast<uint8_t>(kFlip ^ clip[y + gOff]);
    o[2] = static_cast<uint8_t>(kFlip ^ clip[y + bOff]);
    if constexpr (N == 4) o[3] = ks[x];
    o += N;
  };
  if (halfChroma) {
    int32_t x = 0;
    for (; x + 1 < width; x += 2) {
      const int32_t cb = cbs[x >> 1], cr = crs[x >> 1];
      const int32_t rOff = ct.crR[cr], gOff = (ct.cbG[cb] + ct.crG[cr]) >> 16, bOff = ct.cbB[cb];
      pixel(x, rOff, gOff, bOff);
      pixel(x + 1, rOff, gOff, bOff);
    }
    if (x < width) {
      const int32_t cb = cbs[x >> 1], cr = crs[x >> 1];
      pixel(x, ct.crR[cr], (ct.cbG[cb] + ct.crG[cr]) >> 16, ct.cbB[cb]);
    }
    return;
  }
  for (int32_t x = 0; x < width; ++x) {
    const int32_t cb = cbs[x], cr = crs[x];
    pixel(x, ct.crR[cr], (ct.cbG[cb] + ct.crG[cr]) >> 16, ct.cbB[cb]);
  }
}

}  // namespace

const std::array<uint8_t, 768> DctClipTable = MakeClipTable();

C_PDF_DctDecoder::C_PDF_DctDecoder(const uint8_t* data, int32_t length)
    : data_(data), length_(data ? std::max(length, 0) : 0) {}

// ---- markers and segments ----

int32_t C_PDF_DctDecoder::Word() {
  const int32_t hi = Byte();
  const int32_t lo = Byte();
  if (hi < 0 || lo < 0) return -1;
  return (hi << 8) | lo;
}

int32_t C_PDF_DctDecoder::NextMarker() {
  for (;;) {
    while (pos_ < length_ && data_[pos_] != 0xFF) ++pos_;
    while (pos_ < length_ && data_[pos_] == 0xFF) ++pos_;
    if (pos_ >= length_) return -1;
    const int32_t m = data_[pos_++];
    if (m != 0) return m;
  }
}

C_PDF_DctDecoder::Header C_PDF_DctDecoder::ReadHeaders() {
  for (;;) {
    const int32_t marker = NextMarker();
    if (marker < 0 || marker == 0xD9) return Header::kEnd;
    if (marker == 0xD8) continue;
    if (marker < 0xC0 || (marker < 0xE0 && marker != 0xC0 && marker != 0xC2 && marker != 0xC4 &&
                          marker != 0xDB && marker != 0xDD && marker != 0xDA)) {
      return Header::kFailure;
    }
    const int32_t segLength = Word();
    if (segLength < 2 || segLength > length_ - pos_ + 2) return Header::kFailure;
    const int32_t segEnd = pos_ + segLength - 2;
    bool ok = true;
    switch (marker) {
      case 0xC0:
      case 0xC2:
        ok = ReadFrame(marker == 0xC2, segEnd);
        break;
      case 0xC4:
        ok = ReadHuffmanTables(segEnd);
        break;
      case 0xDB:
        ok = ReadQuantTables(segEnd);
        break;
      case 0xDD:
        if (segLength != 4) return Header::kFailure;
        restartInterval_ = Word();
        break;
      case 0xDA:
        if (!ReadScanHeader(segEnd)) return Header::kFailure;
        pos_ = segEnd;
        return Header::kScan;
      case 0xE0:
        if (segLength - 2 >= 5 && std::memcmp(data_ + pos_, "JFIF\0", 5) == 0) gotJfif_ = true;
        break;
      case 0xEE:
        if (segLength < 14 || std::memcmp(data_ + pos_, "Adobe", 5) != 0) return Header::kFailure;
        adobeTransform_ = static_cast<int8_t>(data_[pos_ + 11]);
        gotAdobe_ = true;
        break;
      default:  // other APPn and COM
        break;
    }
    if (!ok) return Header::kFailure;
    pos_ = segEnd;
  }
}

bool C_PDF_DctDecoder::ReadFrame(bool progressive, int32_t segEnd) {
  // A second frame header would reshape buffers already sized for the first.
  if (frameSeen_ || segEnd - pos_ < 6) return false;
  if (Byte() != 8) return false;
  height_ = Word();
  width_ = Word();
  componentCount_ = Byte();
  if (componentCount_ < 1 || componentCount_ > 4) {
    componentCount_ = 0;
    return false;
  }
  if (segEnd - pos_ < 3 * componentCount_) return false;
  for (int32_t i = 0; i < componentCount_; ++i) {
    Component& c = comps_[i];
    c.id = Byte();
    const int32_t f = Byte();
    c.h = f >> 4;
    c.v = f & 15;
    c.quantIndex = Byte();
    if (c.h < 1 || c.h > 4 || c.v < 1 || c.v > 4 || c.quantIndex > 3) return false;
  }
  progressive_ = progressive;
  frameSeen_ = true;
  return true;
}

bool C_PDF_DctDecoder::ReadHuffmanTables(int32_t segEnd) {
  while (pos_ < segEnd) {
    const int32_t tc = Byte();
    if ((tc >> 4) > 1 || (tc & 15) > 3 || segEnd - pos_ < 16) return false;
    HuffmanTable& t = (tc & 0x10) ? acTables_[tc & 3] : dcTables_[tc & 3];
    int32_t counts[17] = {};
    int32_t total = 0;
    for (int len = 1; len <= 16; ++len) total += counts[len] = Byte();
    // More symbols than the table holds, or than the segment carries, is a broken table.
    if (total > 256 || segEnd - pos_ < total) return false;
    for (int32_t i = 0; i < total; ++i) t.symbols[i] = static_cast<uint8_t>(Byte());
    t.fast.fill(0);
    int32_t code = 0, index = 0;
    for (int len = 1; len <= 16; ++len) {
      t.valueOffset[len] = index - code;
      for (int32_t n = 0; n < counts[len]; ++n, ++code, ++index) {
        // Codes of one length must fit in that many bits (T.81 C.2); more would be ambiguous.
        if (code >= (1 << len)) return false;
        if (len <= kFastBits) {
          const int32_t shift = kFastBits - len;
          for (int32_t j = 0; j < (1 << shift); ++j) {
            t.fast[(code << shift) | j] = static_cast<uint16_t>((len << 8) | t.symbols[index]);
          }
        }
      }
      t.maxCode[len] = counts[len] ? code - 1 : -1;
      code <<= 1;
    }
    t.maxCode[17] = 0x7FFFFFFF;
    for (int32_t peek = 0; peek < (1 << kFastBits); ++peek) {
      t.fastAc[peek] = 0;
      const int32_t e = t.fast[peek];
      const int32_t len = e >> 8, run = (e >> 4) & 15, size = e & 15;
      if (e == 0 || size == 0 || len + size > kFastBits) continue;
      const int32_t raw = (peek >> (kFastBits - len - size)) & ((1 << size) - 1);
      const uint32_t value = static_cast<uint32_t>(Extend(raw, size));
      t.fastAc[peek] = static_cast<int32_t>((value << 16) | static_cast<uint32_t>(run << 8) |
                                            static_cast<uint32_t>(len + size));
    }
    t.defined = true;
  }
  return true;
}

bool C_PDF_DctDecoder::ReadQuantTables(int32_t segEnd) {
  while (pos_ < segEnd) {
    const int32_t pq = Byte();
    const int32_t precision = pq >> 4, index = pq & 15;
    if (precision > 1 || index > 3) return false;
    if (segEnd - pos_ < 64 * (precision + 1)) return false;
    for (int k = 0; k < 64; ++k) {
      const int32_t value = precision ? Word() : Byte();
      quant_[index][kZigzag[k]] = static_cast<uint16_t>(value);
    }
    quantDefined_[index] = true;
  }
  return true;
}

bool C_PDF_DctDecoder::ReadScanHeader(int32_t segEnd) {
  if (!frameSeen_) return false;
  const int32_t count = Byte();
  if (count < 1 || count > 4 || segEnd - pos_ != 2 * count + 3) return false;
  bool used[4] = {};
  for (int32_t i = 0; i < count; ++i) {
    const int32_t id = Byte();
    const int32_t tables = Byte();
    int32_t which = -1;
    for (int32_t j = 0; j < componentCount_; ++j) {
      if (comps_[j].id == id && !used[j]) {
        which = j;
        break;
      }
    }
    if (which < 0 || (tables >> 4) > 3 || (tables & 15) > 3) return false;
    used[which] = true;
    comps_[which].dcTable = tables >> 4;
    comps_[which].acTable = tables & 15;
    scanComps_[i] = which;
  }
  scanCount_ = count;
  ss_ = Byte();
  se_ = Byte();
  const int32_t a = Byte();
  ah_ = a >> 4;
  al_ = a & 15;
  if (progressive_) {
    if (ss_ > se_ || se_ > 63 || ah_ > 13 || al_ > 13) return false;
    if (ss_ == 0 && se_ != 0) return false;
    if (ss_ > 0 && count != 1) return false;
  } else {
    ss_ = 0;
    se_ = 63;
    ah_ = al_ = 0;
  }
  // Every table the scan will use must exist; quantisation tables are latched at a component's
  // first scan, so later redefinitions do not change blocks already coded.
  for (int32_t i = 0; i < count; ++i) {
    Component& c = comps_[scanComps_[i]];
    if (ss_ == 0 && ah_ == 0 && !dcTables_[c.dcTable].defined) return false;
    if (se_ > 0 && !acTables_[c.acTable].defined) return false;
    if (!c.quantLatched) {
      if (!quantDefined_[c.quantIndex]) return false;
      c.quant = quant_[c.quantIndex];
      c.quantLatched = true;
    }
  }
  return true;
}

void C_PDF_DctDecoder::DecideColourTransform() {
  if (gotAdobe_) {
    colourTransform_ = adobeTransform_;
  } else if (componentCount_ == 3) {
    if (gotJfif_) {
      colourTransform_ = 1;
    } else {
      colourTransform_ = (comps_[0].id == 'R' && comps_[1].id == 'G' && comps_[2].id == 'B') ? 0 : 1;
    }
  } else {
    colourTransform_ = 0;
  }
}

bool C_PDF_DctDecoder::Prepare(int32_t capacity) {
  if (width_ < 1 || height_ < 1) return false;
  const int64_t samples = int64_t{width_} * height_ * componentCount_;
  if (samples > capacity || samples > kDecodeScratchCapacity) return false;
  if (componentCount_ == 1) comps_[0].h = comps_[0].v = 1;
  maxH_ = maxV_ = 1;
  for (int32_t i = 0; i < componentCount_; ++i) {
    maxH_ = std::max(maxH_, comps_[i].h);
    maxV_ = std::max(maxV_, comps_[i].v);
  }
  // Upsampling replicates whole samples, so every factor must divide the largest one.
  for (int32_t i = 0; i < componentCount_; ++i) {
    if (maxH_ % comps_[i].h != 0 || maxV_ % comps_[i].v != 0) return false;
  }
  mcuWidth_ = 8 * maxH_;
  mcuHeight_ = 8 * maxV_;
  mcusX_ = (width_ + mcuWidth_ - 1) / mcuWidth_;
  mcusY_ = (height_ + mcuHeight_ - 1) / mcuHeight_;
  const bool wholeImage = progressive_ || scanCount_ != componentCount_;
  // MCU padding can make the buffers larger than the image; keep them within a bounded multiple.
  int64_t padded = 0;
  for (int32_t i = 0; i < componentCount_; ++i) {
    padded += int64_t{mcusX_} * comps_[i].h * mcusY_ * comps_[i].v * 64;
  }
  if (padded > 2 * int64_t{kDecodeScratchCapacity}) return false;
  int64_t blocks = 0;
  for (int32_t i = 0; i < componentCount_; ++i) {
    Component& c = comps_[i];
    const int32_t cw = (width_ * c.h + maxH_ - 1) / maxH_;
    const int32_t ch = (height_ * c.v + maxV_ - 1) / maxV_;
    c.blocksW = (cw + 7) / 8;
    c.blocksH = (ch + 7) / 8;
    c.bufBlocksW = mcusX_ * c.h;
    c.bufBlocksH = mcusY_ * c.v;
    c.rowStride = c.bufBlocksW * 8;
    blocks += int64_t{c.blocksW} * c.blocksH;
  }
  if (wholeImage) {
    // Every block of a multi-scan image is first coded in a DC (or baseline) scan, at one bit at
    // least, so an image with more blocks than the rest of the input has bits cannot be filled:
    // a few bytes declaring a huge frame would otherwise buy a coefficient store of hundreds of MB.
    if (blocks > 8 * int64_t{length_ - pos_}) return false;
    // Encoders visit each coefficient a few times (a first scan and its refinements); a file
    // whose scans would walk the store far more often than that gets its later scans ignored.
    scanWorkLimit_ = kScanPassesPerCoefficient * padded;
  }
  for (int32_t i = 0; i < componentCount_; ++i) {
    Component& c = comps_[i];
    c.rows.assign(static_cast<size_t>(c.rowStride) * 8 * c.v, 0);
    if (wholeImage) {
      c.coefs.assign(static_cast<size_t>(c.bufBlocksW) * c.bufBlocksH * 64, 0);
      storeBytes_ += static_cast<int64_t>(c.coefs.size() * sizeof(int16_t));
    }
  }
  line_.assign(static_cast<size_t>(mcusX_) * mcuWidth_ * componentCount_, 0);
  return true;
}

// ---- entropy-coded data ----

void C_PDF_DctDecoder::ResetBits() {
  bits_ = 0;
  bitCount_ = 0;
  padBits_ = 0;
  atMarker_ = false;
}

void C_PDF_DctDecoder::FillBits() {
  while (bitCount_ <= 56) {
    uint32_t byte = 0;
    if (!atMarker_ && pos_ < length_) {
      byte = data_[pos_];
      if (byte != 0xFF) {
        ++pos_;
      } else {
        int32_t p = pos_ + 1;
        while (p < length_ && data_[p] == 0xFF) ++p;
        if (p < length_ && data_[p] == 0) {
          pos_ = p + 1;
        } else {
          // A marker ends the data; the position stays on it for the header reader.
          atMarker_ = true;
          byte = 0;
        }
      }
    } else {
      atMarker_ = true;
    }
    if (atMarker_) padBits_ += 8;
    bits_ |= static_cast<uint64_t>(byte) << (56 - bitCount_);
    bitCount_ += 8;
  }
}

int32_t C_PDF_DctDecoder::DecodeSymbol(const HuffmanTable& t) {
  if (bitCount_ < 32) FillBits();
  const uint32_t entry = t.fast[bits_ >> (64 - kFastBits)];
  if (entry) {
    const int32_t len = static_cast<int32_t>(entry >> 8);
    bits_ <<= len;
    bitCount_ -= len;
    return static_cast<int32_t>(entry & 0xFF);
  }
  for (int len = kFastBits + 1; len <= 16; ++len) {
    const int32_t code = static_cast<int32_t>(bits_ >> (64 - len));
    if (code <= t.maxCode[len]) {
      const int32_t index = code + t.valueOffset[len];
      if (index < 0 || index > 255) return -1;
      bits_ <<= len;
      bitCount_ -= len;
      return t.symbols[index];
    }
  }
  return -1;
}

int32_t C_PDF_DctDecoder::GetBits(int32_t n) {
  if (n == 0) return 0;
  if (bitCount_ < 32) FillBits();
  const int32_t v = static_cast<int32_t>(bits_ >> (64 - n));
  bits_ <<= n;
  bitCount_ -= n;
  return v;
}

int32_t C_PDF_DctDecoder::GetBit() { return GetBits(1); }

void C_PDF_DctDecoder::ResetRestartState() {
  ResetBits();
  expectedRestart_ = 0xD0;
  restartCountdown_ = restartInterval_;
  eobRun_ = 0;
  for (auto& c : comps_) c.dcPred = 0;
}

// Called before an MCU when the countdown has run out: the expected RSTn must come next.
bool C_PDF_DctDecoder::HandleRestart() {
  ResetBits();
  const int32_t marker = NextMarker();
  if (marker != expectedRestart_) {
    // Leave the marker for the header reader (a progressive image goes on with its next scan).
    if (marker >= 0) pos_ -= 2;
    return false;
  }
  expectedRestart_ = expectedRestart_ == 0xD7 ? 0xD0 : expectedRestart_ + 1;
  restartCountdown_ = restartInterval_;
  eobRun_ = 0;
  for (auto& c : comps_) c.dcPred = 0;
  return true;
}

bool C_PDF_DctDecoder::DecodeBaselineBlock(Component& c, const uint16_t* quant, int32_t* block,
                                           int32_t& last) {
  const int32_t s = DecodeSymbol(dcTables_[c.dcTable]);
  if (s < 0 || s > 15) return false;
  int32_t diff = 0;
  if (s) diff = Extend(GetBits(s), s);
  // The prediction is held in the coefficient range so a hostile run of differences cannot overflow.
  c.dcPred = std::clamp(c.dcPred + diff, -kCoefLimit - 1, kCoefLimit);
  block[0] = ClampCoef(int64_t{c.dcPred} * quant[0]);
  last = 0;
  const HuffmanTable& ac = acTables_[c.acTable];
  for (int32_t k = 1; k < 64;) {
    if (bitCount_ < 32) FillBits();
    const int32_t fast = ac.fastAc[bits_ >> (64 - kFastBits)];
    if (fast) {
      k += (fast >> 8) & 15;
      if (k > 63) return false;
      const int32_t used = fast & 255;
      bits_ <<= used;
      bitCount_ -= used;
      const int32_t n = kZigzag[k];
      block[n] = ClampCoef(int64_t{fast >> 16} * quant[n]);
      last = k;
      ++k;
      continue;
    }
    const int32_t rs = DecodeSymbol(ac);
    if (rs < 0) return false;
    const int32_t r = rs >> 4, size = rs & 15;
    if (size) {
      k += r;
      if (k > 63) return false;
      const int32_t v = Extend(GetBits(size), size);
      const int32_t n = kZigzag[k];
      block[n] = ClampCoef(int64_t{v} * quant[n]);
      last = k;
      ++k;
    } else {
      if (r != 15) break;
      k += 16;
    }
  }
  return !Overrun();
}

// Decodes one row of MCUs of an interleaved baseline scan into the components' row buffers.
bool C_PDF_DctDecoder::DecodeMcuRow() {
  alignas(16) int32_t block[64];
  for (int32_t mx = 0; mx < mcusX_; ++mx) {
    if (restartInterval_ > 0) {
      if (restartCountdown_ == 0 && !HandleRestart()) return false;
      --restartCountdown_;
    }
    for (int32_t i = 0; i < scanCount_; ++i) {
      Component& c = comps_[scanComps_[i]];
      for (int32_t by = 0; by < c.v; ++by) {
        for (int32_t bx = 0; bx < c.h; ++bx) {
          std::memset(block, 0, sizeof block);
          int32_t last = 0;
          if (!DecodeBaselineBlock(c, c.quant.data(), block, last)) return false;
          uint8_t* dst = c.rows.data() + static_cast<size_t>(by) * 8 * c.rowStride + (mx * c.h + bx) * 8;
          TransformBlock(block, last == 0, dst, c.rowStride);
        }
      }
    }
  }
  return true;
}

// Decodes one data unit of a scan of a multi-scan image into its stored coefficients.
bool C_PDF_DctDecoder::DecodeCoefBlock(Component& c, int16_t* block) {
  if (!progressive_) {
    int32_t natural[64] = {};
    int32_t last = 0;
    // Stored quantised: the coefficient buffer is dequantised when the image is transformed.
    static constexpr std::array<uint16_t, 64> kUnit = [] {
      std::array<uint16_t, 64> a{};
      a.fill(1);
      return a;
    }();
    if (!DecodeBaselineBlock(c, kUnit.data(), natural, last)) return false;
    for (int k = 0; k < 64; ++k) block[k] = static_cast<int16_t>(std::clamp(natural[k], -32768, 32767));
    return true;
  }
  if (ss_ == 0) {
    if (ah_ == 0) {
      const int32_t s = DecodeSymbol(dcTables_[c.dcTable]);
      if (s < 0 || s > 15) return false;
      const int32_t diff = s ? Extend(GetBits(s), s) : 0;
      c.dcPred = std::clamp(c.dcPred + diff, -kCoefLimit - 1, kCoefLimit);
      block[0] = static_cast<int16_t>(ClampCoef(int64_t{c.dcPred} * (1 << al_)));
    } else if (GetBit()) {
      block[0] = static_cast<int16_t>(block[0] | (1 << al_));
    }
    return !Overrun();
  }
  const HuffmanTable& ac = acTables_[c.acTable];
  if (ah_ == 0) {
    if (eobRun_ > 0) {
      --eobRun_;
      return true;
    }
    for (int32_t k = ss_; k <= se_;) {
      const int32_t rs = DecodeSymbol(ac);
      if (rs < 0) return false;
      const int32_t r = rs >> 4, size = rs & 15;
      if (size) {
        k += r;
        if (k > se_) return false;
        const int32_t v = Extend(GetBits(size), size);
        block[kZigzag[k]] = static_cast<int16_t>(ClampCoef(int64_t{v} * (1 << al_)));
        ++k;
      } else if (r == 15) {
        k += 16;
      } else {
        eobRun_ = (1 << r) - 1;
        if (r) eobRun_ += GetBits(r);
        break;
      }
    }
    return !Overrun();
  }
  // Refinement: each already non-zero coefficient gets a correction bit moving it away from zero;
  // new coefficients are +-1 at this bit position.
  const int32_t p1 = 1 << al_;
  auto refine = [&](int16_t& coef) {
    if (GetBit() && (coef & p1) == 0) {
      coef = static_cast<int16_t>(ClampCoef(coef >= 0 ? int64_t{coef} + p1 : int64_t{coef} - p1));
    }
  };
  int32_t k = ss_;
  if (eobRun_ == 0) {
    while (k <= se_) {
      const int32_t rs = DecodeSymbol(ac);
      if (rs < 0) return false;
      int32_t r = rs >> 4;
      const int32_t size = rs & 15;
      int32_t value = 0;
      if (size) {
        if (size != 1) return false;
        value = GetBit() ? p1 : -p1;
      } else if (r != 15) {
        eobRun_ = 1 << r;
        if (r) eobRun_ += GetBits(r);
        break;
      }
      while (k <= se_) {
        int16_t& coef = block[kZigzag[k]];
        ++k;
        if (coef != 0) {
          refine(coef);
        } else {
          if (r == 0) {
            if (value) coef = static_cast<int16_t>(value);
            break;
          }
          --r;
        }
      }
      if (Overrun()) return false;
    }
  }
  if (eobRun_ > 0) {
    for (; k <= se_; ++k) {
      int16_t& coef = block[kZigzag[k]];
      if (coef != 0) refine(coef);
    }
    --eobRun_;
  }
  return !Overrun();
}

// Coefficient positions the current scan walks: its blocks times the width of its band.
int64_t C_PDF_DctDecoder::ScanCost() const {
  int64_t blocks = 0;
  if (scanCount_ == 1) {
    const Component& c = comps_[scanComps_[0]];
    blocks = int64_t{c.blocksW} * c.blocksH;
  } else {
    for (int32_t i = 0; i < scanCount_; ++i) {
      const Component& c = comps_[scanComps_[i]];
      blocks += int64_t{mcusX_} * mcusY_ * c.h * c.v;
    }
  }
  return blocks * (se_ - ss_ + 1);
}

// Decodes one scan of a multi-scan image; bad data ends the scan, keeping what was decoded.
void C_PDF_DctDecoder::DecodeScan() {
  ResetRestartState();
  auto restart = [&]() {
    if (restartInterval_ > 0) {
      if (restartCountdown_ == 0 && !HandleRestart()) return false;
      --restartCountdown_;
    }
    return true;
  };
  if (scanCount_ == 1) {
    Component& c = comps_[scanComps_[0]];
    for (int32_t by = 0; by < c.blocksH; ++by) {
      for (int32_t bx = 0; bx < c.blocksW; ++bx) {
        if (!restart()) return;
        int16_t* block = c.coefs.data() + (static_cast<size_t>(by) * c.bufBlocksW + bx) * 64;
        if (!DecodeCoefBlock(c, block)) return;
      }
    }
    return;
  }
  for (int32_t my = 0; my < mcusY_; ++my) {
    for (int32_t mx = 0; mx < mcusX_; ++mx) {
      if (!restart()) return;
      for (int32_t i = 0; i < scanCount_; ++i) {
        Component& c = comps_[scanComps_[i]];
        for (int32_t v = 0; v < c.v; ++v) {
          for (int32_t h = 0; h < c.h; ++h) {
            const size_t bx = static_cast<size_t>(mx) * c.h + h, by = static_cast<size_t>(my) * c.v + v;
            if (!DecodeCoefBlock(c, c.coefs.data() + (by * c.bufBlocksW + bx) * 64)) return;
          }
        }
      }
    }
  }
}

// ---- samples ----

void C_PDF_DctDecoder::TransformMcuRow(int32_t mcuRow) {
  alignas(16) int32_t block[64];
  for (int32_t i = 0; i < componentCount_; ++i) {
    Component& c = comps_[i];
    for (int32_t v = 0; v < c.v; ++v) {
      const size_t by = static_cast<size_t>(mcuRow) * c.v + v;
      for (int32_t bx = 0; bx < c.bufBlocksW; ++bx) {
        const int16_t* coefs = c.coefs.data() + (by * c.bufBlocksW + bx) * 64;
        bool dcOnly = true;
        for (int k = 0; k < 64; ++k) {
          block[k] = ClampCoef(int64_t{coefs[k]} * c.quant[k]);
          if (k && coefs[k]) dcOnly = false;
        }
        TransformBlock(block, dcOnly, c.rows.data() + static_cast<size_t>(v) * 8 * c.rowStride + bx * 8,
                       c.rowStride);
      }
    }
  }
}

// Upsamples, colour-converts and interleaves the image rows of one MCU row; returns the bytes written.
int32_t C_PDF_DctDecoder::EmitMcuRow(int32_t mcuRow, uint8_t* out) {
  const int32_t y0 = mcuRow * mcuHeight_;
  const int32_t rowsHere = std::min(mcuHeight_, height_ - y0);
  const int32_t n = componentCount_;
  const int32_t lineWidth = mcusX_ * mcuWidth_;
  // Cb and Cr at half the horizontal resolution of Y and K (4:2:2, 4:2:0) are converted straight
  // from their rows, two pixels per chroma sample.
  const bool halfChroma = colourTransform_ != 0 && (n == 3 || n == 4) && maxH_ / comps_[0].h == 1 &&
                          maxH_ / comps_[1].h == 2 && maxH_ / comps_[2].h == 2 &&
                          (n == 3 || maxH_ / comps_[3].h == 1);
  for (int32_t r = 0; r < rowsHere; ++r) {
    const uint8_t* src[4] = {};
    for (int32_t i = 0; i < n; ++i) {
      const Component& c = comps_[i];
      const int32_t fy = maxV_ / c.v, fx = maxH_ / c.h;
      const uint8_t* row = c.rows.data() + static_cast<size_t>(r / fy) * c.rowStride;
      if (fx == 1 || (halfChroma && (i == 1 || i == 2))) {
        src[i] = row;
        continue;
      }
      uint8_t* line = line_.data() + static_cast<size_t>(i) * lineWidth;
      if (fx == 2) {
        for (int32_t x = 0; x < width_; x += 2) line[x] = line[x + 1] = row[x >> 1];
      } else {
        for (int32_t x = 0; x < width_; ++x) line[x] = row[x / fx];
      }
      src[i] = line;
    }
    uint8_t* o = out + static_cast<size_t>(r) * width_ * n;
    if (n == 1) {
      std::memcpy(o, src[0], static_cast<size_t>(width_));
    } else if (colourTransform_ != 0 && (n == 3 || n == 4)) {
      if (n == 3) {
        ConvertRow<3>(src, halfChroma, width_, o);
      } else {
        ConvertRow<4>(src, halfChroma, width_, o);
      }
    } else {
      for (int32_t x = 0; x < width_; ++x) {
        for (int32_t i = 0; i < n; ++i) *o++ = src[i][x];
      }
    }
  }
  return rowsHere * width_ * n;
}

int32_t C_PDF_DctDecoder::Decode(uint8_t* out, int32_t capacity) {
  if (!out || capacity <= 0) return 0;
  if (ReadHeaders() != Header::kScan) return 0;
  if (!Prepare(capacity)) return 0;
  DecideColourTransform();
  int32_t written = 0;
  if (!progressive_ && scanCount_ == componentCount_) {
    // Streaming: one row of MCUs at a time; a row that cannot be decoded ends the image.
    ResetRestartState();
    for (int32_t my = 0; my < mcusY_; ++my) {
      if (!DecodeMcuRow()) break;
      written += EmitMcuRow(my, out + written);
    }
    return written;
  }
  // Encoders write a dozen scans or so; a file with hundreds of them only makes the decoder walk
  // the whole image again and again, so further scans are ignored.
  constexpr int kMaxScans = 256;
  for (int scans = 1;; ++scans) {
    scanWork_ += ScanCost();
    if (scanWork_ > scanWorkLimit_) break;
    DecodeScan();
    if (scans == kMaxScans || ReadHeaders() != Header::kScan) break;
  }
  for (int32_t my = 0; my < mcusY_; ++my) {
    TransformMcuRow(my);
    written += EmitMcuRow(my, out + written);
  }
  return written;
}

void DecodeDct(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  outLength = 0;
  if (!out || !in || inLength <= 0 || capacity <= 0) return;
  try {
    C_PDF_DctDecoder decoder(in, inLength);
    const int32_t n = decoder.Decode(out, capacity);
    if (n < capacity) out[n] = 0;
    outLength = n;
  } catch (...) {
    outLength = 0;
  }
}
