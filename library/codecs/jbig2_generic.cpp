// Arithmetic building blocks of the JBIG2 decoder (context tables, integer and symbol-identifier
// decoding), generic and refinement bitmaps, and the generic and refinement region segments.
#include <algorithm>
#include <cstring>

#include "codecs/decoder_input.h"
#include "codecs/jbig2_decoder.h"
#include "codecs/jbig2_mmr.h"

namespace {
constexpr uint32_t kGenericContextBits[4] = {16, 13, 10, 10};
// The context of the typical-prediction bit of each generic template.
constexpr uint32_t kGenericSltp[4] = {0x9B25, 0x0795, 0x00E5, 0x0195};
// Bits kept when the context moves one pixel right (the rest enter anew).
constexpr uint32_t kGenericKeep[4] = {0xF7EE, 0x1DF6, 0x037A, 0x03EE};
// The adaptive pixels in their standard places, and where they sit in the context.
constexpr int32_t kNominalAt[4][8] = {{3, -1, -3, -1, 2, -2, -2, -2}, {3, -1}, {2, -1}, {2, -1}};
constexpr int kAtCount[4] = {4, 1, 1, 1};
constexpr int kAtBit[4][4] = {{4, 10, 11, 15}, {3}, {2}, {4}};

inline int PixelOf(const uint8_t* row, int64_t x, int32_t width) {
  return (row && uint64_t(x) < uint64_t(width)) ? (row[x >> 3] >> (7 - (x & 7))) & 1 : 0;
}
}  // namespace

void C_PDF_Jbig2Decoder::ResetGenericContexts(int templ, const C_PDF_MqContextTable* previous) {
  uint32_t size = 1u << kGenericContextBits[templ & 3];
  if (previous && previous->size == size) {
    genericContexts_ = *previous;
  } else {
    genericContexts_.Reset(size);
  }
}

void C_PDF_Jbig2Decoder::ResetRefinementContexts(int templ, const C_PDF_MqContextTable* previous) {
  uint32_t size = templ == 0 ? (1u << 13) : (1u << 10);
  if (previous && previous->size == size) {
    refinementContexts_ = *previous;
  } else {
    refinementContexts_.Reset(size);
  }
}

void C_PDF_Jbig2Decoder::ResetIntegerContexts(uint32_t codeLength) {
  for (auto& t : integerContexts_) t.Reset(512);
  symbolIdContexts_.Reset(1u << (std::min<uint32_t>(codeLength, 30) + 1));
}

bool C_PDF_Jbig2Decoder::DecodeInteger(IntegerContext which, int32_t& value) {
  C_PDF_MqContextTable& cx = integerContexts_[which];
  uint32_t prev = 1;
  auto bit = [&]() {
    int d = mq_.DecodeBit(cx[prev & 511]);
    prev = prev < 256 ? ((prev << 1) | uint32_t(d)) : ((((prev << 1) | uint32_t(d)) & 511) | 256);
    return d;
  };
  int sign = bit();
  int bits;
  int64_t offset;
  if (!bit()) {
    bits = 2, offset = 0;
  } else if (!bit()) {
    bits = 4, offset = 4;
  } else if (!bit()) {
    bits = 6, offset = 20;
  } else if (!bit()) {
    bits = 8, offset = 84;
  } else if (!bit()) {
    bits = 12, offset = 340;
  } else {
    bits = 32, offset = 4436;
  }
  uint32_t v = 0;
  for (int i = 0; i < bits; ++i) v = (v << 1) | uint32_t(bit());
  int64_t result = offset + v;
  if (sign && result == 0) return false;
  result = sign ? -result : result;
  value = int32_t(std::clamp<int64_t>(result, INT32_MIN, INT32_MAX));
  return true;
}

uint32_t C_PDF_Jbig2Decoder::DecodeSymbolId(uint32_t codeLength) {
  uint32_t prev = 1;
  uint32_t mask = symbolIdContexts_.size - 1;
  for (uint32_t i = 0; i < codeLength; ++i) prev = (prev << 1) | uint32_t(mq_.DecodeBit(symbolIdContexts_[prev & mask]));
  return codeLength >= 32 ? prev : prev - (1u << codeLength);
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_Jbig2Decoder::DecodeGenericBitmap(int32_t width, int32_t height, bool mmr,
                                                                            int templ, bool tpgdon,
                                                                            const C_PDF_BilevelImage* skip,
                                                                            const int32_t* at, int64_t mmrLength) {
  const uint64_t area = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
  auto image = MakeImage(0, width, height, mmr ? area / 8 + 1 : area + 1);
  if (!image) return nullptr;
  image->Clear(0);
  if (mmr) {
    folio::DecodeJbig2Mmr(*image, mmrLength);
  } else {
    DecodeGenericArithmetic(*image, templ & 3, tpgdon, skip, at);
  }
  return image;
}

namespace {
// One template's decoding, with its geometry fixed at compile time: the context is kept as a bit
// pattern that shifts one pixel per step, fed from 16-bit windows over the two rows above.
template <int T, bool Nominal, bool HasSkip>
void DecodeGenericRows(C_PDF_BilevelImage& image, C_PDF_MqDecoder& shared, C_PDF_MqContextTable& cx, bool tpgdon,
                       const C_PDF_BilevelImage* skip, const int32_t* at) {
  C_PDF_MqDecoder mq = shared;  // a local copy the compiler can keep in registers
  constexpr uint32_t keep = kGenericKeep[T];
  constexpr int up1Dx = T <= 1 ? 3 : 2;
  constexpr int up1Bit = T == 0 ? 4 : T == 1 ? 3 : T == 2 ? 2 : 4;
  constexpr int up2Dx = T == 2 ? 1 : 2;
  constexpr int up2Bit = T == 0 ? 11 : T == 1 ? 9 : T == 2 ? 7 : -1;
  const int32_t w = image.width, h = image.height, rb = image.rowBytes;
  uint32_t atMask = 0;
  for (int i = 0; i < kAtCount[T]; ++i) atMask |= 1u << kAtBit[T][i];
  // Every context value of the template indexes inside the table.
  if (cx.size != (1u << kGenericContextBits[T])) cx.Reset(1u << kGenericContextBits[T]);
  uint8_t* contexts = cx.states.data();
  bool ltp = false;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image.Row(y);
    if (tpgdon) {
      ltp ^= mq.DecodeBit(contexts[kGenericSltp[T]]) != 0;
      if (ltp) {
        if (y > 0) std::memcpy(row, image.Row(y - 1), size_t(rb));
        continue;
      }
    }
    const uint8_t* up1 = y >= 1 ? image.Row(y - 1) : nullptr;
    const uint8_t* up2 = y >= 2 ? image.Row(y - 2) : nullptr;
    // The rows the adaptive pixels read on this row (null outside the image).
    const uint8_t* atRows[kAtCount[T]];
    if constexpr (!Nominal)
      for (int i = 0; i < kAtCount[T]; ++i) {
        const int64_t ay = int64_t(y) + at[2 * i + 1];
        atRows[i] = ay >= 0 && ay < h ? image.Row(int32_t(ay)) : nullptr;
      }
    auto byteAt = [rb](const uint8_t* r, int32_t k) -> uint32_t { return (r && k < rb) ? r[k] : 0u; };
    uint32_t chain = 0;
    for (int32_t vx = -4; vx < 0; ++vx) {
      chain = ((chain << 1) & keep) | (uint32_t(PixelOf(up1, vx + up1Dx, w)) << up1Bit);
      if constexpr (up2Bit >= 0) chain |= uint32_t(PixelOf(up2, vx + up2Dx, w)) << up2Bit;
    }
    uint32_t prev = 0;
    for (int32_t k = 0; k < rb; ++k) {
      // 16-bit windows over the rows above, shifted one pixel per step so the entering pixel always
      // sits at the same bit.
      uint32_t w1 = (byteAt(up1, k) << 8) | byteAt(up1, k + 1);
      uint32_t w2 = up2Bit >= 0 ? (byteAt(up2, k) << 8) | byteAt(up2, k + 1) : 0;
      const int n = std::min<int32_t>(8, w - k * 8);
      uint32_t out = 0;  // this byte's pixels, stored once complete (no adaptive pixel reads them before)
      for (int b = 0; b < n; ++b, w1 <<= 1, w2 <<= 1) {
        chain = ((chain << 1) & keep) | prev | (((w1 >> (15 - up1Dx)) & 1) << up1Bit);
        if constexpr (up2Bit >= 0) chain |= ((w2 >> (15 - up2Dx)) & 1) << up2Bit;
        const int32_t x = k * 8 + b;
        if constexpr (HasSkip) {
          if (skip->GetPixel(x, y)) {
            prev = 0;
            continue;
          }
        }
        uint32_t ctx = chain;
        if constexpr (!Nominal) {
          ctx &= ~atMask;
          for (int i = 0; i < kAtCount[T]; ++i)
            ctx |= uint32_t(PixelOf(atRows[i], int64_t(x) + at[2 * i], w)) << kAtBit[T][i];
        }
        const int bit = mq.DecodeBit(contexts[ctx]);
        if constexpr (Nominal) {
          out |= uint32_t(bit) << (7 - b);
        } else if (bit) {
          row[k] |= uint8_t(0x80 >> b);
        }
        prev = uint32_t(bit);
      }
      if constexpr (Nominal) row[k] = uint8_t(out);
    }
  }
  shared = mq;
}

template <int T>
void DecodeGenericTemplate(C_PDF_BilevelImage& image, C_PDF_MqDecoder& mq, C_PDF_MqContextTable& cx, bool tpgdon,
                           const C_PDF_BilevelImage* skip, const int32_t* at) {
  bool nominal = true;
  for (int i = 0; i < kAtCount[T] * 2; ++i)
    if (at[i] != kNominalAt[T][i]) nominal = false;
  // The common cases (standard adaptive pixels, no skip image) get loops of their own.
  if (skip) {
    DecodeGenericRows<T, false, true>(image, mq, cx, tpgdon, skip, at);
  } else if (nominal) {
    DecodeGenericRows<T, true, false>(image, mq, cx, tpgdon, skip, at);
  } else {
    DecodeGenericRows<T, false, false>(image, mq, cx, tpgdon, skip, at);
  }
}
}  // namespace

void C_PDF_Jbig2Decoder::DecodeGenericArithmetic(C_PDF_BilevelImage& image, int templ, bool tpgdon,
                                                 const C_PDF_BilevelImage* skip, const int32_t* at) {
  switch (templ) {
    case 0: DecodeGenericTemplate<0>(image, mq_, genericContexts_, tpgdon, skip, at); break;
    case 1: DecodeGenericTemplate<1>(image, mq_, genericContexts_, tpgdon, skip, at); break;
    case 2: DecodeGenericTemplate<2>(image, mq_, genericContexts_, tpgdon, skip, at); break;
    default: DecodeGenericTemplate<3>(image, mq_, genericContexts_, tpgdon, skip, at); break;
  }
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_Jbig2Decoder::DecodeRefinementBitmap(int32_t width, int32_t height, int templ,
                                                                               bool tpgron,
                                                                               const C_PDF_BilevelImage& ref,
                                                                               int64_t dx, int64_t dy,
                                                                               const int32_t* at) {
  // A refined pixel costs several times a generic one.
  const uint64_t area = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
  auto image = MakeImage(0, width, height, 8 * area + 1);
  if (!image) return nullptr;
  image->Clear(0);
  // Every context value of the template indexes inside the table.
  const uint32_t size = templ == 0 ? (1u << 13) : (1u << 10);
  if (refinementContexts_.size != size) refinementContexts_.Reset(size);
  uint8_t* cx = refinementContexts_.states.data();
  const bool nominal = templ != 0 || (at[0] == -1 && at[1] == -1 && at[2] == -1 && at[3] == -1);
  C_PDF_MqDecoder mq = mq_;  // a local copy the compiler can keep in registers
  const int32_t w = image->width, h = image->height;
  auto rowOf = [](const C_PDF_BilevelImage& im, int64_t y) -> const uint8_t* {
    return (y >= 0 && y < im.height) ? im.Row(int32_t(y)) : nullptr;
  };
  bool ltp = false;
  for (int64_t y = 0; y < h; ++y) {
    // The typical-prediction bit is coded in the context of a white neighbourhood around a black
    // reference pixel under the refined one.
    if (tpgron) ltp ^= mq.DecodeBit(cx[templ == 0 ? 0x0100u : 0x0080u]) != 0;
    uint8_t* row = image->Row(int32_t(y));
    const uint8_t* up = rowOf(*image, y - 1);
    const int64_t ry = y - dy;
    const uint8_t *rm = rowOf(ref, ry - 1), *r0 = rowOf(ref, ry), *rp = rowOf(ref, ry + 1);
    const int32_t rw = ref.width;
    // Three-pixel windows (left, centre, right from bit 2 to bit 0) over the row above and the three
    // reference rows, moved one pixel per step.
    auto window = [](const uint8_t* r, int64_t x, int32_t width) {
      return uint32_t(PixelOf(r, x - 1, width) << 2 | PixelOf(r, x, width) << 1 | PixelOf(r, x + 1, width));
    };
    uint32_t u = window(up, 0, w), wm = window(rm, -dx, rw), w0 = window(r0, -dx, rw), wp = window(rp, -dx, rw);
    uint32_t prev = 0;
    for (int64_t x = 0; x < w; ++x) {
      if (x > 0) {
        const int64_t rx = x - dx;
        u = ((u << 1) & 7) | uint32_t(PixelOf(up, x + 1, w));
        wm = ((wm << 1) & 7) | uint32_t(PixelOf(rm, rx + 1, rw));
        w0 = ((w0 << 1) & 7) | uint32_t(PixelOf(r0, rx + 1, rw));
        wp = ((wp << 1) & 7) | uint32_t(PixelOf(rp, rx + 1, rw));
      }
      if (ltp && ((wm & w0 & wp) == 7 || (wm | w0 | wp) == 0)) {
        // Typical prediction: a pixel inside a uniform 3 x 3 patch of the reference takes its value.
        prev = wm & 1;
        if (prev) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
        continue;
      }
      uint32_t ctx;
      if (templ == 0) {
        uint32_t at1 = nominal ? (u >> 2) & 1 : uint32_t(image->GetPixel(x + at[0], y + at[1]));
        uint32_t at2 = nominal ? (wm >> 2) & 1 : uint32_t(ref.GetPixel(x - dx + at[2], ry + at[3]));
        ctx = prev | (u & 3) << 1 | at1 << 3 | wp << 4 | w0 << 7 | (wm & 3) << 10 | at2 << 12;
      } else {
        ctx = prev | u << 1 | (wp & 3) << 4 | w0 << 6 | ((wm >> 1) & 1) << 9;
      }
      prev = uint32_t(mq.DecodeBit(cx[ctx]));
      if (prev) row[x >> 3] |= uint8_t(0x80 >> (x & 7));
    }
  }
  mq_ = mq;
  return image;
}

void C_PDF_Jbig2Decoder::GenericRegion(uint32_t number, bool immediate, uint32_t dataLength, uint32_t rows) {
  RegionInfo info;
  uint8_t flags;
  if (!ReadRegionInfo(info) || !DecoderInput.ReadU8(flags)) return;
  if (rows < info.rawHeight) {
    // The region ended early: the row count after its data is its height.
    info.rawHeight = rows;
    info.height = int32_t(std::min<uint32_t>(rows, INT32_MAX));
  }
  bool mmr = flags & 1;
  int templ = (flags >> 1) & 3;
  bool tpgdon = (flags >> 3) & 1;
  int32_t at[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  if (!mmr) {
    if (!ReadSignedBytes(at, templ == 0 ? 8 : 2)) return;
    ResetGenericContexts(templ, nullptr);
    mq_.Start();
  }
  // A region whose length was found from its row count holds the marker and the count at its end.
  int64_t mmrLength = dataLength == 0xFFFFFFFF ? -1 : int64_t(dataLength) - 18 - (rows != 0xFFFFFFFF ? 6 : 0);
  auto image = DecodeGenericBitmap(info.width, info.height, mmr, templ, tpgdon, nullptr, at, mmrLength);
  if (mmr && dataLength == 0xFFFFFFFF && DecoderInput.PeekOrFF(0) == 0 && DecoderInput.PeekOrFF(1) == 0) {
    // The row count after the end-of-block code says how many rows the region really has.
    DecoderInput.Skip(2);
    uint32_t count;
    if (DecoderInput.ReadU32(count) && image && count < uint32_t(image->height)) {
      image->height = int32_t(count);
      image->data.resize(size_t(count) * size_t(image->rowBytes) + 1);
      image->data.back() = 0;
      info.rawHeight = count;
      info.height = int32_t(count);
    }
  }
  ComposeRegion(std::move(image), info, immediate, number);
}

void C_PDF_Jbig2Decoder::RefinementRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint8_t flags;
  if (!ReadRegionInfo(info) || !DecoderInput.ReadU8(flags)) return;
  int templ = flags & 1;
  bool tpgron = (flags >> 1) & 1;
  int32_t at[4] = {0, 0, 0, 0};
  if (templ == 0 && !ReadSignedBytes(at, 4)) return;
  if (referred.empty()) GrowStripedPage(info);
  if (referred.size() > 1) return;
  const C_PDF_BilevelImage* reference = nullptr;
  std::unique_ptr<C_PDF_BilevelImage> slice;
  if (referred.size() == 1) {
    C_PDF_Jbig2StoredSegment* s = FindSegment(referred[0]);
    if (!s || s->Kind() != 0) return;
    reference = static_cast<const C_PDF_BilevelImage*>(s);
  } else {
    if (!pageImage_) return;
    slice = MakeImage(0, info.width, info.height);
    if (!slice) return;
    slice->Clear(0);
    slice->Combine(*pageImage_, -int64_t(info.x), -int64_t(info.y), 4);
    reference = slice.get();
  }
  ResetRefinementContexts(templ, nullptr);
  mq_.Start();
  auto image = DecodeRefinementBitmap(info.width, info.height, templ, tpgron, *reference, 0, 0, at);
  ComposeRegion(std::move(image), info, immediate, number);
  if (referred.size() == 1) {
    // The reference is consumed by its refinement.
    for (auto it = segments_.begin(); it != segments_.end(); ++it) {
      if (it->get() == reference) {
        segments_.erase(it);
        break;
      }
    }
  }
}
