#pragma once
#include "codecs/mq_decoder.h"
// Fixture makers for the JBIG2 tests: bitmaps, an MQ encoder with the integer and symbol-identifier
// procedures, generic-region encoding, segment headers, a Huffman bit writer, and the two decoders
// (ours and the libjbig2dec oracle) with their outputs in one layout.
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

extern "C" {
#include <jbig2.h>
}
// The oracle's header turns `inline` into nothing for old C compilers.
#ifdef inline
#undef inline
#endif

#include "codecs/jbig2_decoder.h"
#include "codecs/jbig2_huffman.h"

namespace jbig2test {

using Bytes = std::vector<uint8_t>;

// 1 = black, one byte per pixel.
struct Bitmap {
  int w = 0, h = 0;
  std::vector<uint8_t> px;
  Bitmap() = default;
  Bitmap(int width, int height) : w(width), h(height), px(size_t(width) * size_t(height)) {}
  int Get(int x, int y) const { return (x < 0 || y < 0 || x >= w || y >= h) ? 0 : px[size_t(y) * w + x]; }
  void Set(int x, int y, int v) {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y) * w + x] = uint8_t(v);
  }
  // Our decoder's output layout: rows of (w + 7) / 8 bytes, 0 = black; bits past the width are set.
  Bytes Packed() const {
    int rb = (w + 7) / 8;
    Bytes out(size_t(rb) * h, 0xFF);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (Get(x, y)) out[size_t(y) * rb + x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    return out;
  }
};

// Random shapes: blobs and lines, so every template sees varied contexts and typical rows.
inline Bitmap RandomBitmap(int w, int h, uint32_t seed, bool blankRows = true) {
  Bitmap b(w, h);
  std::mt19937 rng(seed);
  for (int i = 0; i < (w * h) / 60 + 1; ++i) {
    int cx = int(rng() % uint32_t(w)), cy = int(rng() % uint32_t(h)), r = int(rng() % 5);
    for (int y = cy - r; y <= cy + r; ++y)
      for (int x = cx - r; x <= cx + r; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) b.Set(x, y, 1);
  }
  for (int i = 0; i < w * h / 40; ++i) b.Set(int(rng() % uint32_t(w)), int(rng() % uint32_t(h)), int(rng() & 1));
  if (blankRows)
    for (int y = 0; y < h; y += 7) {
      for (int x = 0; x < w; ++x) b.Set(x, y, 0);
      if (y + 1 < h)
        for (int x = 0; x < w; ++x) b.Set(x, y + 1, b.Get(x, y));
    }
  return b;
}

// The encoder shares the decoder's probability table (a fact of the standard; the published test
// sequence checks it on its own).
using QeRow = folio::MqQeEntry;
inline const QeRow* QeTable() { return folio::kMqQeTable; }

// The MQ encoder of the standard's software conventions; contexts are (index << 1) | mps bytes.
class MqEncoder {
 public:
  void Encode(uint8_t& cx, int d) {
    const QeRow& e = QeTable()[cx >> 1];
    int mps = cx & 1;
    int index = cx >> 1;
    a_ -= e.qe;
    if (d == mps) {
      if ((a_ & 0x8000) == 0) {
        if (a_ < e.qe) a_ = e.qe; else c_ += e.qe;
        index = e.nmps;
        Renorm();
      } else {
        c_ += e.qe;
      }
    } else {
      if (a_ < e.qe) c_ += e.qe; else a_ = e.qe;
      if (e.switchFlag) mps = 1 - mps;
      index = e.nlps;
      Renorm();
    }
    cx = uint8_t((index << 1) | mps);
  }
  Bytes Finish() {
    uint32_t temp = c_ + a_;
    c_ |= 0xFFFF;
    if (c_ >= temp) c_ -= 0x8000;
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    Emit();
    if (b_ != 0xFF) out_.push_back(0xFF);
    out_.push_back(0xAC);
    return out_;
  }

 private:
  void Renorm() {
    do {
      a_ <<= 1;
      c_ <<= 1;
      if (--ct_ == 0) ByteOut();
    } while ((a_ & 0x8000) == 0);
  }
  void Emit() {
    if (started_) out_.push_back(uint8_t(b_));
    started_ = true;
  }
  void ByteOut() {
    if (b_ == 0xFF) {
      Emit();
      b_ = c_ >> 20;
      c_ &= 0xFFFFF;
      ct_ = 7;
    } else if (c_ < 0x8000000) {
      Emit();
      b_ = c_ >> 19;
      c_ &= 0x7FFFF;
      ct_ = 8;
    } else {
      ++b_;
      if (b_ == 0xFF) {
        c_ &= 0x7FFFFFF;
        Emit();
        b_ = c_ >> 20;
        c_ &= 0xFFFFF;
        ct_ = 7;
      } else {
        Emit();
        b_ = c_ >> 19;
        c_ &= 0x7FFFF;
        ct_ = 8;
      }
    }
  }
  uint32_t a_ = 0x8000, c_ = 0, b_ = 0;
  int ct_ = 12;
  bool started_ = false;
  Bytes out_;
};

// The integer and symbol-identifier procedures on top of the MQ encoder, with their context tables.
struct ArithmeticWriter {
  MqEncoder mq;
  std::vector<std::vector<uint8_t>> ia = std::vector<std::vector<uint8_t>>(13, std::vector<uint8_t>(512));
  std::vector<uint8_t> iaid;
  std::vector<uint8_t> generic, refinement;
  enum { IADH, IADW, IAEX, IAAI, IADT, IAIT, IAFS, IADS, IARDX, IARDY, IARDW, IARDH, IARI };

  void Int(int which, int64_t v, bool oob = false) {
    std::vector<uint8_t>& cx = ia[size_t(which)];
    uint32_t prev = 1;
    auto bit = [&](int d) {
      mq.Encode(cx[prev & 511], d);
      prev = prev < 256 ? ((prev << 1) | uint32_t(d)) : ((((prev << 1) | uint32_t(d)) & 511) | 256);
    };
    if (oob) {
      bit(1), bit(0), bit(0), bit(0);  // sign 1, value 0 in the 2-bit range
      return;
    }
    int64_t m = v < 0 ? -v : v;
    bit(v < 0 ? 1 : 0);
    static const int kBits[] = {2, 4, 6, 8, 12, 32};
    static const int64_t kOff[] = {0, 4, 20, 84, 340, 4436};
    int k = 0;
    while (k < 5 && m >= kOff[k + 1]) ++k;
    for (int i = 0; i < k; ++i) bit(1);
    if (k < 5) bit(0);
    uint64_t r = uint64_t(m - kOff[k]);
    for (int i = kBits[k] - 1; i >= 0; --i) bit(int((r >> i) & 1));
  }
  void Id(uint32_t codeLength, uint32_t id) {
    if (iaid.size() != (size_t(1) << (codeLength + 1))) iaid.assign(size_t(1) << (codeLength + 1), 0);
    uint32_t prev = 1;
    for (int i = int(codeLength) - 1; i >= 0; --i) {
      int d = int((id >> i) & 1);
      mq.Encode(iaid[prev], d);
      prev = (prev << 1) | uint32_t(d);
    }
  }
};

// The generic-region context of the standard's figures, pixel by pixel.
inline uint32_t GenericContext(const Bitmap& b, int x, int y, int templ, const int* at) {
  auto p = [&](int dx, int dy) { return uint32_t(b.Get(x + dx, y + dy)); };
  switch (templ) {
    case 0:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | p(at[0], at[1]) << 4 | p(2, -1) << 5 |
             p(1, -1) << 6 | p(0, -1) << 7 | p(-1, -1) << 8 | p(-2, -1) << 9 | p(at[2], at[3]) << 10 |
             p(at[4], at[5]) << 11 | p(1, -2) << 12 | p(0, -2) << 13 | p(-1, -2) << 14 | p(at[6], at[7]) << 15;
    case 1:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(at[0], at[1]) << 3 | p(2, -1) << 4 | p(1, -1) << 5 |
             p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(2, -2) << 9 | p(1, -2) << 10 | p(0, -2) << 11 |
             p(-1, -2) << 12;
    case 2:
      return p(-1, 0) | p(-2, 0) << 1 | p(at[0], at[1]) << 2 | p(1, -1) << 3 | p(0, -1) << 4 | p(-1, -1) << 5 |
             p(-2, -1) << 6 | p(1, -2) << 7 | p(0, -2) << 8 | p(-1, -2) << 9;
    default:
      return p(-1, 0) | p(-2, 0) << 1 | p(-3, 0) << 2 | p(-4, 0) << 3 | p(at[0], at[1]) << 4 | p(1, -1) << 5 |
             p(0, -1) << 6 | p(-1, -1) << 7 | p(-2, -1) << 8 | p(-3, -1) << 9;
  }
}

// Encodes a bitmap as a generic region's arithmetic data with the writer's generic contexts (which the
// caller may share between several bitmaps, as a symbol dictionary does).
inline void EncodeGeneric(ArithmeticWriter& wr, const Bitmap& b, int templ, bool tpgdon, const int* at) {
  static const uint32_t kBits[4] = {16, 13, 10, 10};
  static const uint32_t kSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
  if (wr.generic.size() != (size_t(1) << kBits[templ])) wr.generic.assign(size_t(1) << kBits[templ], 0);
  bool ltp = false;
  for (int y = 0; y < b.h; ++y) {
    if (tpgdon) {
      bool same = true;
      for (int x = 0; x < b.w && same; ++x) same = b.Get(x, y) == b.Get(x, y - 1);
      wr.mq.Encode(wr.generic[kSltp[templ]], same != ltp);
      ltp = same;
      if (ltp) continue;
    }
    for (int x = 0; x < b.w; ++x) wr.mq.Encode(wr.generic[GenericContext(b, x, y, templ, at)], b.Get(x, y));
  }
}

// The refinement context of the standard's figures (reference offsets dx, dy).
inline uint32_t RefinementContext(const Bitmap& b, const Bitmap& r, int x, int y, int templ, const int* at, int dx,
                                  int dy) {
  auto p = [&](int ox, int oy) { return uint32_t(b.Get(x + ox, y + oy)); };
  auto q = [&](int ox, int oy) { return uint32_t(r.Get(x - dx + ox, y - dy + oy)); };
  if (templ == 0)
    return p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(at[0], at[1]) << 3 | q(1, 1) << 4 | q(0, 1) << 5 |
           q(-1, 1) << 6 | q(1, 0) << 7 | q(0, 0) << 8 | q(-1, 0) << 9 | q(1, -1) << 10 | q(0, -1) << 11 |
           q(at[2], at[3]) << 12;
  return p(-1, 0) | p(1, -1) << 1 | p(0, -1) << 2 | p(-1, -1) << 3 | q(1, 1) << 4 | q(0, 1) << 5 | q(1, 0) << 6 |
         q(0, 0) << 7 | q(-1, 0) << 8 | q(0, -1) << 9;
}

// The context that codes a refinement row's typical-prediction bit: the one of a pixel whose neighbourhood
// is white except the reference pixel under it.
inline uint32_t RefinementTypicalContext(int templ) {
  Bitmap b(3, 3), ref(3, 3);
  ref.Set(1, 1, 1);
  static const int kNominal[4] = {-1, -1, -1, -1};
  return RefinementContext(b, ref, 1, 1, templ, kNominal, 0, 0);
}

inline void EncodeRefinement(ArithmeticWriter& wr, const Bitmap& b, const Bitmap& ref, int templ, bool tpgron,
                             const int* at, int dx = 0, int dy = 0) {
  if (wr.refinement.size() != (templ == 0 ? 8192u : 1024u)) wr.refinement.assign(templ == 0 ? 8192 : 1024, 0);
  auto uniform = [&](int x, int y, int& value) {
    int sum = 0;
    for (int j = -1; j <= 1; ++j)
      for (int i = -1; i <= 1; ++i) sum += ref.Get(x - dx + i, y - dy + j);
    value = sum == 9;
    return sum == 0 || sum == 9;
  };
  bool ltp = false;
  for (int y = 0; y < b.h; ++y) {
    if (tpgron) {
      bool typical = true;
      int v;
      for (int x = 0; x < b.w && typical; ++x)
        if (uniform(x, y, v) && b.Get(x, y) != v) typical = false;
      wr.mq.Encode(wr.refinement[RefinementTypicalContext(templ)], typical != ltp);
      ltp = typical;
    }
    for (int x = 0; x < b.w; ++x) {
      int v;
      if (ltp && uniform(x, y, v)) continue;
      wr.mq.Encode(wr.refinement[RefinementContext(b, ref, x, y, templ, at, dx, dy)], b.Get(x, y));
    }
  }
}

inline void Put32(Bytes& o, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) o.push_back(uint8_t(v >> s));
}
inline void Put16(Bytes& o, uint32_t v) {
  o.push_back(uint8_t(v >> 8));
  o.push_back(uint8_t(v));
}
inline void Append(Bytes& o, const Bytes& more) { o.insert(o.end(), more.begin(), more.end()); }

// A segment header (short forms, page 1) followed by its data.
inline Bytes Segment(uint32_t number, int type, const std::vector<uint32_t>& referred, const Bytes& data,
                     uint32_t lengthField = 0xFFFFFFFE) {
  Bytes o;
  Put32(o, number);
  o.push_back(uint8_t(type));
  o.push_back(uint8_t(referred.size() << 5));
  for (uint32_t r : referred) {
    if (number <= 256) o.push_back(uint8_t(r));
    else if (number <= 65536) Put16(o, r);
    else Put32(o, r);
  }
  o.push_back(1);
  Put32(o, lengthField == 0xFFFFFFFE ? uint32_t(data.size()) : lengthField);
  Append(o, data);
  return o;
}

inline Bytes PageInfo(uint32_t w, uint32_t h, int defaultPixel = 0, uint16_t striping = 0) {
  Bytes d;
  Put32(d, w);
  Put32(d, h);
  Put32(d, 0);
  Put32(d, 0);
  d.push_back(uint8_t(defaultPixel << 2));
  Put16(d, striping);
  return d;
}

inline Bytes RegionInfo(uint32_t w, uint32_t h, uint32_t x, uint32_t y, int op) {
  Bytes d;
  Put32(d, w);
  Put32(d, h);
  Put32(d, x);
  Put32(d, y);
  d.push_back(uint8_t(op));
  return d;
}

// Generic region segment data (arithmetic) for a bitmap.
inline Bytes GenericRegionData(const Bitmap& b, uint32_t x, uint32_t y, int op, int templ, bool tpgdon,
                               const int* at) {
  Bytes d = RegionInfo(uint32_t(b.w), uint32_t(b.h), x, y, op);
  d.push_back(uint8_t((templ << 1) | (tpgdon ? 8 : 0)));
  for (int i = 0; i < (templ == 0 ? 8 : 2); ++i) d.push_back(uint8_t(int8_t(at[i])));
  ArithmeticWriter wr;
  EncodeGeneric(wr, b, templ, tpgdon, at);
  Append(d, wr.mq.Finish());
  return d;
}

// Bits most significant first, for Huffman-coded fixtures.
struct BitWriter {
  Bytes out;
  int used = 8;
  void Bit(int b) {
    if (used == 8) {
      out.push_back(0);
      used = 0;
    }
    if (b) out.back() |= uint8_t(0x80 >> used);
    ++used;
  }
  void Bits(uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) Bit(int((v >> i) & 1));
  }
  void Align() { used = 8; }
  // Writes value (or out-of-band) with a table whose codes are assigned.
  bool Huffman(const std::vector<C_PDF_Jbig2HuffmanLine>& lines, int64_t value, bool oob = false) {
    for (const auto& l : lines) {
      if (l.rangeLength == kJbig2HuffmanEnd) break;
      if (oob) {
        if (l.rangeLength != kJbig2HuffmanOutOfBand) continue;
        Bits(l.prefixCode, int(l.prefixLength));
        return true;
      }
      if (l.rangeLength == kJbig2HuffmanOutOfBand) continue;
      if (l.rangeLength == kJbig2HuffmanLowerRange) {
        if (value > l.rangeLow) continue;
        Bits(l.prefixCode, int(l.prefixLength));
        Bits(uint64_t(l.rangeLow - value), 32);
        return true;
      }
      int64_t span = l.rangeLength >= 32 ? (int64_t(1) << 32) : (int64_t(1) << l.rangeLength);
      if (value < l.rangeLow || value >= l.rangeLow + span) continue;
      Bits(l.prefixCode, int(l.prefixLength));
      if (l.rangeLength) Bits(uint64_t(value - l.rangeLow), int(l.rangeLength >= 32 ? 32 : l.rangeLength));
      return true;
    }
    return false;
  }
};

struct Decoded {
  bool ok = false;
  int w = 0, h = 0;
  Bytes bytes;  // our layout: (w + 7) / 8 per row, 0 = black
};

inline Bytes OurDecode(const Bytes& data, const Bytes& globals = {}, int32_t capacity = 1 << 20) {
  Bytes out(size_t(capacity) + 16, 0xEE);
  int32_t length = -1;
  C_PDF_Jbig2Decoder decoder;
  decoder.Decode(out.data(), length, data.data(), uint32_t(data.size()), globals.empty() ? nullptr : globals.data(),
                 uint32_t(globals.size()), capacity);
  if (length < 0 || length > capacity) return Bytes(1, 0x42);  // impossible length: fails any comparison
  for (size_t i = size_t(length); i < out.size(); ++i)
    if (out[i] != 0xEE) return Bytes(2, 0x42);  // wrote past its length
  out.resize(size_t(length));
  return out;
}

// Our output with the bits past the width forced to 1, for comparing with other decoders.
inline Bytes MaskPadding(Bytes b, int w) {
  int rb = (w + 7) / 8;
  if (w % 8 == 0 || rb == 0) return b;
  for (size_t i = size_t(rb) - 1; i < b.size(); i += size_t(rb)) b[i] |= uint8_t(0xFF >> (w % 8));
  return b;
}

// Set JBIG2_ORACLE_VERBOSE to see why the oracle rejects a fixture.
inline void IgnoreErrors(void*, const char* msg, Jbig2Severity sev, uint32_t seg) {
  if (getenv("JBIG2_ORACLE_VERBOSE") && sev >= JBIG2_SEVERITY_WARNING) fprintf(stderr, "oracle: seg %u: %s\n", seg, msg);
}

// libjbig2dec on the same segments (embedded organisation), converted to our layout.
inline Decoded OracleDecode(const Bytes& data, const Bytes& globals = {}) {
  Decoded d;
  Jbig2GlobalCtx* global = nullptr;
  if (!globals.empty()) {
    Jbig2Ctx* g = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, nullptr, IgnoreErrors, nullptr);
    jbig2_data_in(g, globals.data(), globals.size());
    global = jbig2_make_global_ctx(g);
  }
  Jbig2Ctx* ctx = jbig2_ctx_new(nullptr, JBIG2_OPTIONS_EMBEDDED, global, IgnoreErrors, nullptr);
  if (jbig2_data_in(ctx, data.data(), data.size()) >= 0) {
    jbig2_complete_page(ctx);
    if (Jbig2Image* img = jbig2_page_out(ctx)) {
      d.ok = true;
      d.w = int(img->width);
      d.h = int(img->height);
      int rb = (d.w + 7) / 8;
      d.bytes.assign(size_t(rb) * d.h, 0);
      for (int y = 0; y < d.h; ++y)
        for (int i = 0; i < rb; ++i) d.bytes[size_t(y) * rb + i] = uint8_t(~img->data[size_t(y) * img->stride + i]);
      d.bytes = MaskPadding(d.bytes, d.w);
      jbig2_release_page(ctx, img);
    }
  }
  jbig2_ctx_free(ctx);
  if (global) jbig2_global_ctx_free(global);
  return d;
}

}  // namespace jbig2test
