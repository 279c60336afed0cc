// Pattern dictionaries, halftone regions and code tables of the JBIG2 decoder.
#include <algorithm>

#include "codecs/decoder_input.h"
#include "codecs/jbig2_decoder.h"

namespace {
// Bounds the ordinary lines of one code table. A range length of 0 moves CodeTable on by a single
// value, so low and high alone could ask for about 2^32 lines.
constexpr size_t kMaxTableLines = 4096;
}

// One bitmap holds the patterns side by side, grayMax + 1 of them, each pw wide and ph high. It is
// decoded once and then cut into separate images, and the set is stored only after the last cut
// has succeeded.
void C_PDF_Jbig2Decoder::PatternDictionary(uint32_t number, uint32_t dataLength) {
  uint8_t flags, pw, ph;
  uint32_t grayMax;
  if (!DecoderInput.ReadU8(flags) || !DecoderInput.ReadU8(pw) || !DecoderInput.ReadU8(ph) ||
      !DecoderInput.ReadU32(grayMax))
    return;
  bool mmr = flags & 1;
  int templ = (flags >> 1) & 3;
  if (pw == 0 || ph == 0) return;
  // Added in 64 bits, since a grayMax of 0xFFFFFFFF would otherwise wrap to a count of 0.
  uint64_t count = uint64_t(grayMax) + 1;
  uint64_t width = count * pw;
  if (width > INT32_MAX) return;
  int32_t at[8] = {-int32_t(pw), 0, -3, -1, 2, -2, -2, -2};
  if (!mmr) {
    ResetGenericContexts(templ, nullptr);
    mq_.Start();
  }
  // The 7 bytes taken off are the fields read above: three single bytes and the four of grayMax.
  int64_t mmrLength = dataLength == 0xFFFFFFFF ? -1 : int64_t(dataLength) - 7;
  auto collective = DecodeGenericBitmap(int32_t(width), ph, mmr, templ, false, nullptr, at, mmrLength);
  if (!collective) return;
  auto set = std::make_unique<C_PDF_Jbig2PatternSet>(number);
  for (uint64_t g = 0; g < count; ++g) {
    auto pattern = MakeImage(0, pw, ph);
    if (!pattern) return;
    pattern->Clear(0);
    // With pw = 8, pattern 3 is drawn at x = -24, which brings columns 24 to 31 of the bitmap to
    // columns 0 to 7.
    pattern->Combine(*collective, -int64_t(g * pw), 0, 4);
    set->patterns.push_back(std::move(pattern));
  }
  Store(std::move(set));
}

void C_PDF_Jbig2Decoder::HalftoneRegion(uint32_t number, bool immediate, const std::vector<uint32_t>& referred) {
  RegionInfo info;
  uint8_t flags;
  uint32_t gw, gh, gxRaw, gyRaw;
  uint16_t rx, ry;
  if (!ReadRegionInfo(info) || !DecoderInput.ReadU8(flags) || !DecoderInput.ReadU32(gw) ||
      !DecoderInput.ReadU32(gh) || !DecoderInput.ReadU32(gxRaw) || !DecoderInput.ReadU32(gyRaw) ||
      !DecoderInput.ReadU16(rx) || !DecoderInput.ReadU16(ry))
    return;
  const bool mmr = flags & 1, enableSkip = (flags >> 3) & 1;
  const int templ = (flags >> 1) & 3, op = (flags >> 4) & 7, defaultPixel = (flags >> 7) & 1;
  const int64_t gx = int32_t(gxRaw), gy = int32_t(gyRaw);
  if (info.width == 0 || info.height == 0 || gh == 0 || gw >= 2147483647u / gh) return;
  if (uint64_t(gw) * gh > uint64_t(capacity_) * 8) return;  // more cells than any gray plane could hold
  if (referred.size() != 1) return;
  C_PDF_Jbig2StoredSegment* s = FindSegment(referred[0]);
  if (!s || s->Kind() != 2) return;
  const auto& patterns = static_cast<C_PDF_Jbig2PatternSet*>(s)->patterns;
  if (patterns.empty()) return;
  // Ends as the smallest number of bits that can index the patterns: 5 patterns give 3, and a
  // single pattern gives 0, so no plane is decoded.
  uint32_t bpp = 0;
  while ((uint64_t(1) << bpp) < patterns.size()) ++bpp;
  const int64_t pw = patterns[0]->width, ph = patterns[0]->height;
  // Placing the cells is the bulk of the work, and a grid of one-pattern cells carries no data
  // at all: it is paid for, with the row of gray values, before anything is allocated.
  const uint64_t cells = uint64_t(gw) * gh;
  const uint64_t patternCost = 16 + uint64_t(pw * ph) / 64;
  Charge(cells * (patternCost + 1));
  Allocate(int64_t(gw) * int64_t(sizeof(uint32_t)));
  if (!mmr) {
    ResetGenericContexts(templ, nullptr);
    mq_.Start();
  }
  auto image = MakeImage(0, info.width, info.height);
  if (!image) return;
  image->Clear(defaultPixel);
  // Positions carry 8 fractional bits; m is the grid row and n the column. With gx = 0, rx = 2048
  // and ry = 0, column 3 lands at 6144 >> 8 = 24.
  auto cellX = [&](int64_t m, int64_t n) { return (gx + m * ry + n * rx) >> 8; };
  auto cellY = [&](int64_t m, int64_t n) { return (gy + m * rx - n * ry) >> 8; };
  std::unique_ptr<C_PDF_BilevelImage> skip;
  if (enableSkip && gw > 0) {
    skip = MakeImage(0, gw, gh, cells);
    if (!skip) return;
    skip->Clear(0);
    for (int64_t m = 0; m < gh; ++m)
      for (int64_t n = 0; n < gw; ++n) {
        int64_t x = cellX(m, n), y = cellY(m, n);
        // A cell is skipped only when it lies wholly outside the region: with pw = 8, x = -8 is
        // out, while x = -7 still shows one column.
        if (x + pw <= 0 || x >= info.width || y + ph <= 0 || y >= info.height) skip->SetPixel(n, m, 1);
      }
  }
  // The gray-scale image, one bit plane at a time from the most significant, Gray-coded.
  std::vector<std::unique_ptr<C_PDF_BilevelImage>> planes(bpp);
  int32_t at[8] = {templ <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
  for (uint32_t j = bpp; j-- > 0;) {
    planes[j] = DecodeGenericBitmap(int32_t(gw), int32_t(gh), mmr, templ, false, skip.get(), at, -1);
    if (!planes[j]) return;
    // The plane above has already been turned back from Gray code, which is why the loop runs
    // downwards. Coded bits 1, 1, 0 become 1, 0, 0, the value 4.
    if (j + 1 < bpp) planes[j]->Combine(*planes[j + 1], 0, 0, 2);
  }
  std::vector<uint32_t> gray(gw);
  for (int64_t m = 0; m < gh; ++m) {
    // The gray values of one grid row, gathered from the planes' bytes.
    std::fill(gray.begin(), gray.end(), 0);
    for (uint32_t j = 0; j < bpp; ++j) {
      const uint8_t* row = planes[j]->Row(int32_t(m));
      for (uint32_t n = 0; n < gw; ++n) gray[n] |= uint32_t((row[n >> 3] >> (7 - (n & 7))) & 1) << j;
    }
    for (uint32_t n = 0; n < gw; ++n) {
      if (skip && skip->GetPixel(n, m)) continue;
      // Three bits can give 7 when only 5 patterns exist; such a value draws the last pattern.
      uint32_t g = std::min<uint32_t>(gray[n], uint32_t(patterns.size() - 1));
      image->Combine(*patterns[g], cellX(m, n), cellY(m, n), op);
    }
  }
  ComposeRegion(std::move(image), info, immediate, number);
}

void C_PDF_Jbig2Decoder::CodeTable(uint32_t number) {
  uint8_t flags;
  uint32_t lowRaw, highRaw;
  if (!DecoderInput.ReadU8(flags) || !DecoderInput.ReadU32(lowRaw) || !DecoderInput.ReadU32(highRaw)) return;
  const bool oob = flags & 1;
  // Both widths are stored less one: flags of 0x35 give prefixBits 3 and rangeBits 4, with an
  // out-of-band line.
  const int prefixBits = ((flags >> 1) & 7) + 1, rangeBits = ((flags >> 4) & 7) + 1;
  const int64_t low = int32_t(lowRaw), high = int32_t(highRaw);
  // Bits left over from earlier reading are dropped, so the lines start at the byte after the
  // header.
  huffman_.Reset();
  auto table = std::make_unique<C_PDF_Jbig2HuffmanTable>(number);
  auto add = [&](int64_t value, uint32_t prefix, uint32_t range) {
    C_PDF_Jbig2HuffmanLine line;
    // The clamp matters for low - 1, which leaves the 32-bit range when low is INT32_MIN.
    line.rangeLow = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
    line.prefixLength = prefix;
    line.rangeLength = range;
    table->lines.push_back(line);
  };
  for (int64_t current = low; current < high;) {
    if (table->lines.size() >= kMaxTableLines) return;
    uint32_t prefix = huffman_.ReadBits(prefixBits);
    uint32_t range = huffman_.ReadBits(rangeBits);
    if (range >= 32) return;  // values past 32 bits cannot be read
    add(current, prefix, range);
    current += int64_t(1) << range;
  }
  // The closing prefix lengths must be read in this order: lower range, upper range, then
  // out-of-band. The lower line starts at low - 1 because its extra bits are subtracted when
  // decoding.
  add(low - 1, huffman_.ReadBits(prefixBits), kJbig2HuffmanLowerRange);
  add(high, huffman_.ReadBits(prefixBits), 32);
  if (oob) add(0, huffman_.ReadBits(prefixBits), kJbig2HuffmanOutOfBand);
  if (!folio::AssignJbig2PrefixCodes(table->lines)) return;
  Store(std::move(table));
}
