/*
 * Turns a JPEG 2000 image, either a bare code-stream or one wrapped in JP2 boxes, into tightly
 * packed samples in the caller's buffer. Decode clears the previous image, then walks the boxes up
 * to the code-stream or starts on it directly. The main header fills mainTile_, which serves as
 * the template that each tile copies when its first tile-part arrives. Packets are gathered
 * tile-part by tile-part, then the tiles are decoded, and ReadOut interleaves their components
 * into the output. All parsing moves the one shared cursor in DecoderInput, and each reader is
 * given the end offset it must not cross. SIZ has to come before COD and QCD, and these before COC
 * and QCC, because each step writes into what the earlier one sized.
 */
#include "codecs/jpx_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoder_input.h"

namespace {

// Packs the four characters big-endian, the order in which U32 reads a type, so "jp2c" becomes
// 0x6A703263. Being constexpr, it can serve as a case label, and the array bound of 5 rejects
// literals of another length when compiling.
constexpr uint32_t BoxType(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Second bytes of the markers; NextMarker has already consumed the 0xFF in front.
enum : uint8_t {
  kSoc = 0x4F,
  kSiz = 0x51,
  kCod = 0x52,
  kCoc = 0x53,
  kQcd = 0x5C,
  kQcc = 0x5D,
  kSot = 0x90,
  kSod = 0x93,
  kEoc = 0xD9,
};

constexpr uint32_t kMaxComponents = 16384;
// A tile-part names its tile with a 16-bit index.
constexpr uint64_t kMaxTiles = 65535;
// Bounds tiles times components, because every tile gets its own copy of the component array.
constexpr uint64_t kMaxTileComponents = uint64_t(1) << 20;
// ReadOut shifts a 32-bit one by the precision, so this has to stay below 32.
constexpr uint32_t kMaxPrecision = 24;

// These codes stand alone. Reading a length after them would take the following data for a segment
// size.
bool HasNoLength(uint8_t code) {
  return code == kSoc || code == kSod || code == kEoc || code == 0x92 || (code >= 0x30 && code <= 0x3F);
}

// Scans to the next marker before `end`: a 0xFF, further 0xFF fill bytes skipped, then a code
// other than 0x00.
bool NextMarker(uint32_t end, uint8_t& code) {
  // On success the cursor stands just behind the code byte, so the marker itself began two bytes
  // earlier. FF FF 52 yields 0x52, while FF 00 is passed over and the search goes on.
  C_PDF_DecoderInput& in = DecoderInput;
  for (;;) {
    while (in.position < end && in.data[in.position] != 0xFF) ++in.position;
    while (in.position < end && in.data[in.position] == 0xFF) ++in.position;
    if (in.position >= end) return false;
    code = in.data[in.position++];
    if (code != 0) return true;
  }
}

// Fixed-width readers that also fail past the end of the current marker segment.
bool U8(uint32_t end, uint8_t& v) { return DecoderInput.position < end && DecoderInput.ReadU8(v); }
// Taking the minimum first makes the remainder zero when the cursor is already beyond the end; a
// plain subtraction would wrap to a huge value.
bool U16(uint32_t end, uint16_t& v) {
  return end - std::min(end, DecoderInput.position) >= 2 && DecoderInput.ReadU16(v);
}
bool U32(uint32_t end, uint32_t& v) {
  return end - std::min(end, DecoderInput.position) >= 4 && DecoderInput.ReadU32(v);
}
// A component index: one byte, or two when the image has more than 256 components.
bool ComponentIndex(uint32_t end, uint32_t componentCount, uint32_t& component) {
  // With exactly 256 components the indices 0 to 255 still fit one byte. The result is not checked
  // against the count here; callers do that.
  if (componentCount <= 256) {
    uint8_t c;
    if (!U8(end, c)) return false;
    component = c;
    return true;
  }
  uint16_t c;
  if (!U16(end, c)) return false;
  component = c;
  return true;
}

// Which marker set a tile-component's coding or quantisation values; later markers of lower
// precedence do not override earlier ones of higher precedence.
enum Source : uint8_t { kFromMain = 1, kFromMainComponent = 2, kFromTile = 3, kFromTileComponent = 4 };

// Values as they stand in the marker: the code-block exponents are still reduced by 2, and up to
// 32 levels need 33 precinct entries, one per resolution.
struct CodingFields {
  uint8_t levels, cbw, cbh, style, wavelet;
  uint8_t precincts[33];
};

bool ReadCodingFields(uint32_t end, bool precinctsGiven, CodingFields& f) {
  if (!U8(end, f.levels) || !U8(end, f.cbw) || !U8(end, f.cbh) || !U8(end, f.style) || !U8(end, f.wavelet))
    return false;
  // The stored exponents lack 2 each, so a sum of 8 means at most 2^12 = 4096 samples per
  // code-block: 4 and 4 give 64 x 64, 8 and 0 give 1024 x 4.
  if (f.levels > 32 || f.cbw > 8 || f.cbh > 8 || f.cbw + f.cbh > 8 || f.wavelet > 1) return false;
  for (int r = 0; r <= f.levels; ++r) {
    // Each byte holds two 4-bit exponents, so 0xFF means 15 both ways, the largest precinct.
    if (!precinctsGiven) f.precincts[r] = 0xFF;
    else if (!U8(end, f.precincts[r])) return false;
  }
  return true;
}

void ApplyCoding(C_PDF_JpxTileComponent& tc, uint8_t style, const CodingFields& f) {
  tc.codingStyle = style;
  tc.levels = f.levels;
  tc.cbwExp = uint8_t(f.cbw + 2);
  tc.cbhExp = uint8_t(f.cbh + 2);
  tc.cbStyle = f.style;
  tc.wavelet = f.wavelet;
  std::memcpy(tc.precinctExp, f.precincts, sizeof f.precincts);
}

struct QuantFields {
  uint8_t style, guard;
  std::vector<uint16_t> steps;
};

// Reads to the end of the segment, since the number of steps is not stored but follows from the
// bytes left. The caller must therefore have read any component index first.
bool ReadQuantFields(uint32_t end, QuantFields& q) {
  uint8_t s;
  if (!U8(end, s)) return false;
  // The low five bits are the style and the top three the guard bits: 0x42 gives style 2 with 2
  // guard bits.
  q.style = s & 0x1F;
  q.guard = s >> 5;
  q.steps.clear();
  uint32_t rest = end - std::min(end, DecoderInput.position);
  if (q.style == 0) {
    for (uint32_t i = 0; i < rest; ++i) {
      uint8_t v;
      if (!U8(end, v)) return false;
      q.steps.push_back(v);
    }
  } else if (q.style == 1 || q.style == 2) {
    // Style 1 carries a single step for all sub-bands; style 2 carries one per two bytes, and an
    // odd last byte is left unread.
    uint32_t count = q.style == 1 ? 1 : rest / 2;
    for (uint32_t i = 0; i < count; ++i) {
      uint16_t v;
      if (!U16(end, v)) return false;
      q.steps.push_back(v);
    }
  } else {
    return false;
  }
  return !q.steps.empty();
}

void ApplyQuant(C_PDF_JpxTileComponent& tc, const QuantFields& q) {
  tc.quantStyle = q.style;
  tc.guardBits = q.guard;
  tc.steps = q.steps;
}

}  // namespace

C_PDF_JpxDecoder::C_PDF_JpxDecoder() = default;
C_PDF_JpxDecoder::~C_PDF_JpxDecoder() = default;

// Gives 0 for an index outside the image, and also when no SIZ has sized the components.
uint32_t C_PDF_JpxDecoder::Precision(uint32_t component) const {
  return component < mainTile_.components.size() ? mainTile_.components[component].precision : 0;
}

void C_PDF_JpxDecoder::Decode(const uint8_t* in, uint32_t inLength, uint8_t* out, int32_t& outLength,
                              int32_t capacity) {
  // Stays zero on every early return, which is how the caller learns that nothing was decoded.
  outLength = 0;
  DecoderInput.Reset(in, inLength);
  data_ = in;
  dataLength_ = in ? inLength : 0;
  // A decoder object may serve more than one call: nothing of the previous image stays.
  jp2ComponentCount_ = jp2Width_ = jp2Height_ = 0;
  bitsPerComponent_.clear();
  imageHeaderSeen_ = colourSeen_ = paletteSeen_ = false;
  colour_ = ColourSpec();
  paletteEntries_ = paletteColumns_ = 0;
  paletteDepths_.clear();
  paletteValues_.clear();
  imageWidth_ = imageHeight_ = xOffset_ = yOffset_ = 0;
  tileWidth_ = tileHeight_ = tileXOffset_ = tileYOffset_ = 0;
  componentCount_ = tilesAcross_ = tilesDown_ = 0;
  sizSeen_ = codSeen_ = qcdSeen_ = false;
  tiles_.clear();
  mainTile_ = C_PDF_JpxTile();
  limits_ = folio::JpxLimits();
  // A negative capacity counts as zero, so the later conversions to unsigned cannot turn it into a
  // huge one.
  capacity_ = std::max<int32_t>(capacity, 0);
  // Decoded samples are kept as 32-bit values until the read-out, so their number is bounded by
  // what the output could hold.
  limits_.maxSamples = uint64_t(capacity_) + 1024;
  limits_.inputLength = dataLength_;
  if (!data_ || dataLength_ == 0) return;
  bool ok;
  // A code-stream opens with a marker and hence 0xFF. A box file opens with a 32-bit box length,
  // which would need to be close to 4 GB to start with that byte.
  if (data_[0] == 0xFF) ok = ReadCodeStream(dataLength_);
  else ok = ReadBoxes(dataLength_) && sizSeen_;
  // ReadBoxes also succeeds when the file ends without a code-stream box, so its result alone does
  // not prove that there is an image.
  if (!ok || !sizSeen_) return;
  outLength = ReadOut(out, capacity_);
}

// Walks the boxes in file order and stops at the first code-stream; boxes behind it are not read.
bool C_PDF_JpxDecoder::ReadBoxes(uint32_t end) {
  C_PDF_DecoderInput& in = DecoderInput;
  for (;;) {
    uint32_t length, type;
    // Fewer than eight bytes cannot hold a box header, so a short tail counts as the normal end.
    if (end - std::min(end, in.position) < 8 || !U32(end, length) || !U32(end, type)) return true;
    uint32_t dataLength;
    // A length of 1 announces a 64-bit length behind the type. It includes all 16 header bytes,
    // and a non-zero upper half cannot fit 32-bit input.
    if (length == 1) {
      uint32_t high, low;
      if (!U32(end, high) || !U32(end, low) || high != 0 || low < 16) return false;
      dataLength = low - 16;
    } else if (length == 0) {
      dataLength = end - in.position;  // the box runs to the end of the file
    } else {
      if (length < 8) return false;
      dataLength = length - 8;
    }
    const uint32_t available = end - in.position;
    if (dataLength > available) {
      if (type != BoxType("jp2c")) return false;
      dataLength = available;  // a code-stream cut short still yields what it holds
    }
    const uint32_t boxEnd = in.position + dataLength;
    switch (type) {
      case BoxType("jp2h"):
        // Skips the jump to boxEnd below, so the cursor stays on the first child and the next
        // round reads that as a box.
        continue;  // its children follow as boxes of their own
      case BoxType("ihdr"): {
        uint16_t count;
        uint8_t bpc, compression, unknown, ipr;
        if (!U32(boxEnd, jp2Height_) || !U32(boxEnd, jp2Width_) || !U16(boxEnd, count) || !U8(boxEnd, bpc) ||
            !U8(boxEnd, compression) || !U8(boxEnd, unknown) || !U8(boxEnd, ipr))
          return false;
        if (compression != 7) return false;
        jp2ComponentCount_ = count;
        // Gives every component the same depth byte; a later bpcc box replaces them one by one,
        // which is why it needs this box first.
        bitsPerComponent_.assign(count, bpc);
        imageHeaderSeen_ = true;
        break;
      }
      case BoxType("bpcc"):
        if (!imageHeaderSeen_ || dataLength != jp2ComponentCount_) return false;
        for (uint32_t& b : bitsPerComponent_) {
          uint8_t v;
          if (!U8(boxEnd, v)) return false;
          b = v;
        }
        break;
      case BoxType("colr"):
        if (!ReadColourSpec(boxEnd)) return false;
        break;
      case BoxType("pclr"):
        if (!ReadPalette(boxEnd)) return false;
        break;
      case BoxType("jp2c"):
        // The image header and a recognised colour specification must precede the code-stream,
        // since ReadSiz compares its component count with the header's.
        if (!imageHeaderSeen_ || !colourSeen_) return false;
        return ReadCodeStream(boxEnd);
      default:
        break;  // cmap, cdef, res, xml and the rest do not change the samples
    }
    // Moves on by the declared size, not by what was read, so boxes with extra content or of
    // unknown type keep the walk in step.
    in.position = boxEnd;
  }
}

bool C_PDF_JpxDecoder::ReadColourSpec(uint32_t boxEnd) {
  ColourSpec entry;
  uint8_t precedence;
  if (!U8(boxEnd, entry.method) || !U8(boxEnd, precedence) || !U8(boxEnd, entry.approximation)) return false;
  // Precedence is a signed byte, so 0xFF means -1. Among several specifications the highest wins,
  // and on a tie the earlier one stays.
  entry.precedence = int8_t(precedence);
  if (entry.method == 1) {
    if (!U32(boxEnd, entry.enumerated)) return false;
    static const uint32_t kAccepted[] = {0, 1, 3, 4, 9, 11, 12, 13, 14, 16, 17, 18, 20, 21, 22, 23, 24};
    if (std::find(std::begin(kAccepted), std::end(kAccepted), entry.enumerated) == std::end(kAccepted))
      return false;
    if (entry.enumerated == 14) {
      const uint32_t rest = boxEnd - DecoderInput.position;
      static const uint32_t kDefaults[7] = {100, 0, 255, 128, 255, 96, 0x00443530};
      // The seven parameters come all together, 7 x 4 = 28 bytes, or not at all, in which case the
      // defaults apply.
      if (rest == 28) {
        for (uint32_t& v : entry.lab)
          if (!U32(boxEnd, v)) return false;
      } else if (rest == 0) {
        std::copy(std::begin(kDefaults), std::end(kDefaults), entry.lab);
      } else {
        return false;
      }
    }
  } else if (entry.method < 2 || entry.method > 4) {
    // Leaves before colourSeen_ is set, so a file with no other colour box is still refused at its
    // code-stream.
    return true;  // an unknown method neither counts nor harms
  }
  // Profiles (methods 2 to 4) count as a colour specification too: the samples do not depend on
  // it, and an image with only an ICC profile is still an image.
  if (!colourSeen_ || colour_.precedence < entry.precedence) colour_ = entry;
  colourSeen_ = true;
  return true;
}

bool C_PDF_JpxDecoder::ReadPalette(uint32_t boxEnd) {
  uint16_t entries;
  uint8_t columns;
  if (!U16(boxEnd, entries) || !U8(boxEnd, columns)) return false;
  paletteDepths_.assign(columns, 0);
  for (uint8_t& d : paletteDepths_)
    if (!U8(boxEnd, d)) return false;
  // Each entry needs at least one byte per column: check before sizing.
  if (uint64_t(entries) * columns > boxEnd - DecoderInput.position) return false;
  paletteValues_.assign(size_t(entries) * columns, 0);
  for (uint32_t e = 0; e < entries; ++e) {
    for (uint32_t c = 0; c < columns; ++c) {
      // The low seven bits hold the depth less one and the top bit marks signed values: 0x87 is a
      // signed 8-bit column, 0x0B an unsigned 12-bit one taking two bytes.
      const uint32_t depth = (paletteDepths_[c] & 0x7F) + 1;
      const uint32_t bytes = (depth + 7) / 8;
      if (bytes > 4) return false;
      uint32_t v = 0;
      for (uint32_t i = 0; i < bytes; ++i) {
        uint8_t b;
        if (!U8(boxEnd, b)) return false;
        v = (v << 8) | b;
      }
      int64_t value = v;
      // Extends the sign by hand: with depth 8, 0xF0 is 240 and becomes 240 - 256 = -16. At depth
      // 32 the conversion to int32_t below does this.
      if ((paletteDepths_[c] & 0x80) && depth < 32 && (v >> (depth - 1)) & 1) value -= int64_t(1) << depth;
      paletteValues_[size_t(e) * columns + c] = int32_t(value);
    }
  }
  paletteEntries_ = entries;
  paletteColumns_ = columns;
  paletteSeen_ = true;
  return true;
}

// Fails only when the main header is unusable.
bool C_PDF_JpxDecoder::ReadCodeStream(uint32_t end) {
  if (!ReadMainHeader(end)) return false;
  // Damaged or truncated tile data ends the image early: whatever was read is still decoded.
  ReadTileParts(end);
  for (C_PDF_JpxTile& tile : tiles_) tile.Decode(data_, limits_);
  // Without a JP2 header the image properties come from SIZ. Its width and height are right and
  // bottom edges on the reference grid, so the offsets are taken off.
  if (!imageHeaderSeen_) {
    jp2ComponentCount_ = componentCount_;
    bitsPerComponent_.clear();
    for (const C_PDF_JpxTileComponent& tc : mainTile_.components) bitsPerComponent_.push_back(tc.precision);
    jp2Width_ = imageWidth_ - xOffset_;
    jp2Height_ = imageHeight_ - yOffset_;
  }
  return true;
}

bool C_PDF_JpxDecoder::ReadMainHeader(uint32_t end) {
  C_PDF_DecoderInput& in = DecoderInput;
  // Emptied here and sized by ReadSiz, whose component count they follow.
  codingSource_.clear();
  quantSource_.clear();
  for (;;) {
    uint8_t code;
    if (!NextMarker(end, code)) return false;
    if (code == kSot) {
      // Steps back over the marker so that ReadTileParts finds it again with its own search.
      in.position -= 2;
      return sizSeen_ && codSeen_ && qcdSeen_;
    }
    if (code == kEoc) return false;
    if (HasNoLength(code)) continue;
    const uint32_t start = in.position;
    // The length counts its own two bytes but not the marker, so anything below 2 is malformed and
    // the segment ends at start + length.
    uint16_t length;
    if (!U16(end, length) || length < 2 || length > end - start) return false;
    const uint32_t segmentEnd = start + length;
    bool ok = true;
    switch (code) {
      case kSiz:
        // A second SIZ is refused, as it would resize the components and discard settings already
        // applied.
        ok = !sizSeen_ && ReadSiz(segmentEnd);
        break;
      case kCod:
        ok = sizSeen_ && ReadCod(segmentEnd, mainTile_, kFromMain);
        codSeen_ = codSeen_ || ok;
        break;
      case kCoc:
        ok = codSeen_ && ReadCoc(segmentEnd, mainTile_, kFromMainComponent);
        break;
      case kQcd:
        // The argument -1 addresses all components; any value from 0 up only says that the segment
        // starts with a component index.
        ok = sizSeen_ && ReadQcd(segmentEnd, mainTile_, -1, kFromMain);
        qcdSeen_ = qcdSeen_ || ok;
        break;
      case kQcc:
        ok = qcdSeen_ && ReadQcd(segmentEnd, mainTile_, 0, kFromMainComponent);
        break;
      default:
        break;  // TLM, PLM, COM, CRG; RGN, POC and PPM are not supported
    }
    if (!ok) return false;
    // Continues at the declared end, which also passes over segments that were not interpreted.
    in.position = segmentEnd;
  }
}

bool C_PDF_JpxDecoder::ReadSiz(uint32_t end) {
  uint16_t capabilities, count;
  if (!U16(end, capabilities) || !U32(end, imageWidth_) || !U32(end, imageHeight_) || !U32(end, xOffset_) ||
      !U32(end, yOffset_) || !U32(end, tileWidth_) || !U32(end, tileHeight_) || !U32(end, tileXOffset_) ||
      !U32(end, tileYOffset_) || !U16(end, count))
    return false;
  if (imageWidth_ <= xOffset_ || imageHeight_ <= yOffset_ || tileWidth_ == 0 || tileHeight_ == 0) return false;
  if (tileXOffset_ > xOffset_ || tileYOffset_ > yOffset_) return false;
  // The first tile must reach into the image, or it would be empty. The sums are taken in 64 bits
  // because offset plus size can exceed 32.
  if (uint64_t(tileXOffset_) + tileWidth_ <= xOffset_ || uint64_t(tileYOffset_) + tileHeight_ <= yOffset_)
    return false;
  if (count == 0 || count > kMaxComponents) return false;
  if (imageHeaderSeen_ && count != jp2ComponentCount_) return false;
  componentCount_ = count;
  // Rounds up so that a partial last tile counts: width 1000 with tiles of 256 from 0 gives 1255 /
  // 256 = 4.
  const uint64_t across = (uint64_t(imageWidth_) - tileXOffset_ + tileWidth_ - 1) / tileWidth_;
  const uint64_t down = (uint64_t(imageHeight_) - tileYOffset_ + tileHeight_ - 1) / tileHeight_;
  // Tested before anything is allocated. The first comparison keeps the tile count small enough
  // for the second product not to overflow.
  if (across * down > kMaxTiles || across * down * count > kMaxTileComponents) return false;
  tilesAcross_ = uint32_t(across);
  tilesDown_ = uint32_t(down);
  mainTile_.components.assign(count, C_PDF_JpxTileComponent());
  uint64_t bitsPerPixel = 0;
  for (C_PDF_JpxTileComponent& tc : mainTile_.components) {
    uint8_t ssiz;
    if (!U8(end, ssiz) || !U8(end, tc.dx) || !U8(end, tc.dy)) return false;
    tc.isSigned = (ssiz & 0x80) != 0;
    tc.precision = uint8_t((ssiz & 0x7F) + 1);
    if (tc.precision > kMaxPrecision || tc.dx == 0 || tc.dy == 0) return false;
    bitsPerPixel += tc.precision;
  }
  // The whole output must fit in the caller's buffer.
  const uint64_t pixels = uint64_t(imageWidth_ - xOffset_) * (imageHeight_ - yOffset_);
  // Every pixel has at least one bit, so more than eight pixels per byte can never fit. Checking
  // this first also keeps the product in the next test well within 64 bits.
  if (pixels > uint64_t(capacity_) * 8) return false;
  // Samples are packed without padding: 100 x 100 pixels of 24 bits are 240000 bits, or 30000
  // bytes.
  if ((pixels * bitsPerPixel + 7) / 8 > uint64_t(capacity_)) return false;
  // Zero ranks below every Source value, so the first marker to come applies.
  codingSource_.assign(count, 0);
  quantSource_.assign(count, 0);
  tiles_.assign(size_t(across * down), C_PDF_JpxTile());
  sizSeen_ = true;
  return true;
}

bool C_PDF_JpxDecoder::ReadCod(uint32_t end, C_PDF_JpxTile& tile, uint8_t source) {
  uint8_t style, progression, mct;
  uint16_t layers;
  CodingFields fields;
  // Everything is parsed and checked before the tile is changed, so a bad segment leaves its
  // settings as they were.
  if (!U8(end, style) || !U8(end, progression) || !U16(end, layers) || !U8(end, mct)) return false;
  if (!ReadCodingFields(end, style & 1, fields)) return false;
  if (progression > 4 || layers == 0) return false;
  tile.codingStyle = style;
  tile.progression = progression;
  tile.layers = layers;
  tile.mct = mct;
  // The address tells whether the main header or a tile is being filled. The tile table serves one
  // tile at a time and must have been copied from the main one beforehand.
  std::vector<uint8_t>& sources = &tile == &mainTile_ ? codingSource_ : tileCodingSource_;
  for (size_t c = 0; c < tile.components.size(); ++c) {
    // Equal rank overwrites, so the later of two like markers wins. A component set by a main COC
    // (2) ignores a main COD (1) but takes a tile COD (3).
    if (sources[c] > source) continue;
    ApplyCoding(tile.components[c], style, fields);
    sources[c] = source;
  }
  return true;
}

bool C_PDF_JpxDecoder::ReadCoc(uint32_t end, C_PDF_JpxTile& tile, uint8_t source) {
  uint32_t component;
  if (!ComponentIndex(end, componentCount_, component)) return false;
  uint8_t style;
  CodingFields fields;
  if (component >= componentCount_ || !U8(end, style) || !ReadCodingFields(end, style & 1, fields)) return false;
  std::vector<uint8_t>& sources = &tile == &mainTile_ ? codingSource_ : tileCodingSource_;
  // Being outranked is not an error; the segment was well formed and simply has no effect.
  if (sources[component] > source) return true;
  // Only bit 0, the precinct flag, belongs to the component. The other bits stay as COD set them:
  // 6 combined with a COC style of 1 gives 7.
  ApplyCoding(tile.components[component], uint8_t((tile.components[component].codingStyle & ~1) | (style & 1)),
              fields);
  sources[component] = source;
  return true;
}

// Serves both QCD and QCC. The sign of perComponent selects the form; the component number itself
// is read from the segment.
bool C_PDF_JpxDecoder::ReadQcd(uint32_t end, C_PDF_JpxTile& tile, int perComponent, uint8_t source) {
  uint32_t component = 0;
  if (perComponent >= 0) {
    if (!ComponentIndex(end, componentCount_, component)) return false;
    if (component >= componentCount_) return false;
  }
  QuantFields fields;
  if (!ReadQuantFields(end, fields)) return false;
  std::vector<uint8_t>& sources = &tile == &mainTile_ ? quantSource_ : tileQuantSource_;
  for (size_t c = 0; c < tile.components.size(); ++c) {
    if (perComponent >= 0 && c != component) continue;
    if (sources[c] > source) continue;
    ApplyQuant(tile.components[c], fields);
    sources[c] = source;
  }
  return true;
}

bool C_PDF_JpxDecoder::ReadTileParts(uint32_t end) {
  C_PDF_DecoderInput& in = DecoderInput;
  for (;;) {
    uint8_t code;
    if (!NextMarker(end, code)) return false;
    if (code == kEoc) return true;
    if (code != kSot) return false;
    // The tile-part length counts from the 0xFF of its SOT marker, so the start is taken there.
    const uint32_t start = in.position - 2;
    uint16_t length, index;
    uint32_t partLength;
    uint8_t partIndex, partCount;
    if (!U16(end, length) || !U16(end, index) || !U32(end, partLength) || !U8(end, partIndex) ||
        !U8(end, partCount))
      return false;
    if (length < 10 || index >= tiles_.size()) return false;
    // The smallest tile-part is the 12 bytes of SOT, marker included, plus the 2 of SOD. Zero is
    // exempt because it means "up to the end".
    if (partLength != 0 && partLength < 14) return false;
    // A part that claims more than is left is cut to the available data instead of being refused.
    uint32_t partEnd = (partLength == 0 || partLength > end - start) ? end : start + partLength;
    in.position = start + 2 + length;
    if (in.position > partEnd) return false;
    C_PDF_JpxTile& tile = tiles_[index];
    const bool first = !tile.setUp;
    if (first) {
      // The tile starts from the main header's values; its own header may override them.
      tile.progression = mainTile_.progression;
      tile.codingStyle = mainTile_.codingStyle;
      tile.layers = mainTile_.layers;
      tile.mct = mainTile_.mct;
      // Copies precision and sub-sampling as well, which tile headers cannot change.
      tile.components = mainTile_.components;
      // The ranks are copied along with the values; otherwise a tile QCD could not tell which
      // settings it may replace.
      tileCodingSource_ = codingSource_;
      tileQuantSource_ = quantSource_;
      // Tiles are numbered row by row: with 4 across, index 5 is column 1 of row 1.
      const uint32_t p = index % tilesAcross_, q = index / tilesAcross_;
      // The nominal tile rectangle is clipped to the image: with width 1000, tiles of 256 and no
      // offset, column 3 spans 768 to 1000. ReadOut repeats this arithmetic, so both must change
      // together.
      tile.x0 = uint32_t(std::max<uint64_t>(uint64_t(tileXOffset_) + uint64_t(p) * tileWidth_, xOffset_));
      tile.y0 = uint32_t(std::max<uint64_t>(uint64_t(tileYOffset_) + uint64_t(q) * tileHeight_, yOffset_));
      tile.x1 = uint32_t(std::min<uint64_t>(uint64_t(tileXOffset_) + uint64_t(p + 1) * tileWidth_, imageWidth_));
      tile.y1 = uint32_t(std::min<uint64_t>(uint64_t(tileYOffset_) + uint64_t(q + 1) * tileHeight_, imageHeight_));
    }
    for (;;) {
      if (!NextMarker(partEnd, code)) return false;
      if (code == kSod) break;
      if (HasNoLength(code)) continue;
      const uint32_t segmentStart = in.position;
      uint16_t segmentLength;
      if (!U16(partEnd, segmentLength) || segmentLength < 2 || segmentLength > partEnd - segmentStart) return false;
      const uint32_t segmentEnd = segmentStart + segmentLength;
      // Settings are taken from the first tile-part only. Later parts have their segments stepped
      // over, since the tile's structures already exist by then.
      if (first) {
        bool ok = true;
        if (code == kCod) ok = ReadCod(segmentEnd, tile, kFromTile);
        else if (code == kCoc) ok = ReadCoc(segmentEnd, tile, kFromTileComponent);
        else if (code == kQcd) ok = ReadQcd(segmentEnd, tile, -1, kFromTile);
        else if (code == kQcc) ok = ReadQcd(segmentEnd, tile, 0, kFromTileComponent);
        if (!ok) return false;
      }
      in.position = segmentEnd;
    }
    // Has to wait until the whole first header is read, as the COD, COC, QCD and QCC values shape
    // the tile, and has to precede ReadPackets.
    if (first && !tile.SetUp(limits_)) {
      // Without components the tile offers ReadOut no samples, so its area is filled with the
      // blank value.
      tile.components.clear();
      return false;
    }
    uint32_t pos = in.position;
    if (!tile.ReadPackets(data_, pos, partEnd)) return false;
    // The next tile-part is found from the declared end, however many bytes the packets used.
    in.position = partEnd;
  }
}

// Writes pixels in raster order with components interleaved and returns the number of bytes
// written, or 0 if the buffer is absent or too small.
int32_t C_PDF_JpxDecoder::ReadOut(uint8_t* out, int32_t capacity) const {
  const uint32_t count = componentCount_;
  bool allBytes = true, fullResolution = true;
  uint64_t bitsPerPixel = 0;
  for (const C_PDF_JpxTileComponent& tc : mainTile_.components) {
    allBytes = allBytes && tc.precision == 8;
    fullResolution = fullResolution && tc.dx == 1 && tc.dy == 1;
    bitsPerPixel += tc.precision;
  }
  const uint64_t total = (uint64_t(imageWidth_ - xOffset_) * (imageHeight_ - yOffset_) * bitsPerPixel + 7) / 8;
  if (total > uint64_t(capacity) || !out) return 0;

  auto tileX0 = [this](uint32_t t) {
    return uint32_t(std::max<uint64_t>(uint64_t(tileXOffset_) + uint64_t(t) * tileWidth_, xOffset_));
  };
  auto tileY0 = [this](uint32_t t) {
    return uint32_t(std::max<uint64_t>(uint64_t(tileYOffset_) + uint64_t(t) * tileHeight_, yOffset_));
  };
  auto tileX1 = [this](uint32_t t) {
    return uint32_t(std::min<uint64_t>(uint64_t(tileXOffset_) + uint64_t(t + 1) * tileWidth_, imageWidth_));
  };
  auto tileY1 = [this](uint32_t t) {
    return uint32_t(std::min<uint64_t>(uint64_t(tileYOffset_) + uint64_t(t + 1) * tileHeight_, imageHeight_));
  };
  // Rounds up, in 64 bits so that the sum cannot wrap: position 5 at separation 2 is sample 3.
  auto ceilDiv = [](uint32_t v, uint32_t d) { return uint32_t((uint64_t(v) + d - 1) / d); };
  // A tile that was never decoded reads as zeros.
  auto samples = [](const C_PDF_JpxTile& tile, uint32_t c) -> const C_PDF_JpxTileComponent* {
    if (!tile.decoded || c >= tile.components.size() || tile.components[c].samples.empty()) return nullptr;
    return &tile.components[c];
  };
  // What a sample without a buffer reads as: its mid-level in a tile decoded flat, else zero.
  auto blank = [this](const C_PDF_JpxTile& tile, uint32_t c) -> uint32_t {
    const C_PDF_JpxTileComponent& m = mainTile_.components[c];
    return tile.decoded && tile.flat && !m.isSigned ? uint32_t(1) << (m.precision - 1) : 0;
  };

  uint64_t accumulator = 0;
  int bits = 0;
  uint8_t* dst = out;
  // Appends the low bits of v, most significant first. The mask drops the sign extension of
  // negative samples. At most 7 bits wait between calls, so the accumulator has ample room. Two
  // 12-bit values 0xABC and 0xDEF come out as AB CD EF.
  auto put = [&](uint32_t v, unsigned precision) {
    accumulator = (accumulator << precision) | (v & ((uint32_t(1) << precision) - 1));
    bits += int(precision);
    while (bits >= 8) {
      bits -= 8;
      *dst++ = uint8_t(accumulator >> bits);
    }
  };

  if (fullResolution) {
    // Every sample lies in the tile that holds its position.
    std::vector<const int32_t*> rows(count);
    std::vector<uint32_t> blanks(count);
    for (uint32_t ty = 0; ty < tilesDown_; ++ty) {
      // Each output row crosses all tiles of the tile row before y advances, which keeps the
      // output in raster order without a second buffer.
      for (uint32_t y = tileY0(ty); y < tileY1(ty); ++y) {
        for (uint32_t tx = 0; tx < tilesAcross_; ++tx) {
          const C_PDF_JpxTile& tile = tiles_[size_t(ty) * tilesAcross_ + tx];
          const uint32_t span = tileX1(tx) - tileX0(tx);
          for (uint32_t c = 0; c < count; ++c) {
            const C_PDF_JpxTileComponent* tc = samples(tile, c);
            // Tile buffers start at the tile's own top edge, so the image row is made relative to
            // y0.
            rows[c] = tc ? tc->samples.data() + size_t(y - tc->y0) * tc->Width() : nullptr;
            blanks[c] = blank(tile, c);
          }
          // With 8 bits everywhere, samples fall on byte boundaries and are stored directly; the
          // accumulator is never used on this route.
          if (allBytes) {
            if (count == 1) {
              if (rows[0]) {
                for (uint32_t i = 0; i < span; ++i) dst[i] = uint8_t(rows[0][i]);
              } else {
                std::memset(dst, int(blanks[0]), span);
              }
              dst += span;
              continue;
            }
            // Shortcut for three present components; if one lacks a buffer, the general loop below
            // fills in its blank value.
            if (count == 3 && rows[0] && rows[1] && rows[2]) {
              const int32_t *r0 = rows[0], *r1 = rows[1], *r2 = rows[2];
              for (uint32_t i = 0; i < span; ++i, dst += 3) {
                dst[0] = uint8_t(r0[i]);
                dst[1] = uint8_t(r1[i]);
                dst[2] = uint8_t(r2[i]);
              }
              continue;
            }
            for (uint32_t i = 0; i < span; ++i)
              for (uint32_t c = 0; c < count; ++c) *dst++ = rows[c] ? uint8_t(rows[c][i]) : uint8_t(blanks[c]);
            continue;
          }
          for (uint32_t i = 0; i < span; ++i)
            for (uint32_t c = 0; c < count; ++c)
              put(rows[c] ? uint32_t(rows[c][i]) : blanks[c], mainTile_.components[c].precision);
        }
      }
    }
  } else {
    // Sub-sampled components: the sample at ceiling(position / separation) on the component's
    // own grid, wherever its tile is, and never past the component's last sample.
    std::vector<std::vector<uint32_t>> colBounds(count), rowBounds(count);
    // Entry t is the first sample of tile t on the component's grid, and one more entry marks the
    // end. Tiles starting at 0 and 256 in a width of 500 with separation 2 give 0, 128, 250.
    for (uint32_t c = 0; c < count; ++c) {
      const C_PDF_JpxTileComponent& m = mainTile_.components[c];
      for (uint32_t t = 0; t < tilesAcross_; ++t) colBounds[c].push_back(ceilDiv(tileX0(t), m.dx));
      colBounds[c].push_back(ceilDiv(imageWidth_, m.dx));
      for (uint32_t t = 0; t < tilesDown_; ++t) rowBounds[c].push_back(ceilDiv(tileY0(t), m.dy));
      rowBounds[c].push_back(ceilDiv(imageHeight_, m.dy));
    }
    // Tile positions are kept per component, because with different separations the same pixel can
    // fall into different tiles.
    std::vector<uint32_t> rowTile(count, 0), localRow(count, 0), colTile(count, 0);
    for (uint32_t y = yOffset_; y < imageHeight_; ++y) {
      for (uint32_t c = 0; c < count; ++c) {
        const std::vector<uint32_t>& b = rowBounds[c];
        // Rounding up can point one past the last sample: with height 4 and separation 2, row 3
        // gives 2 while the last index is 1, so 1 is used.
        const uint32_t cy = std::min(ceilDiv(y, mainTile_.components[c].dy), b.back() - 1);
        while (rowTile[c] + 1 < tilesDown_ && cy >= b[rowTile[c] + 1]) ++rowTile[c];
        localRow[c] = cy - b[rowTile[c]];
        // The column search only moves forward and restarts on each row; rowTile carries on, as y
        // never goes back.
        colTile[c] = 0;
      }
      for (uint32_t x = xOffset_; x < imageWidth_; ++x) {
        for (uint32_t c = 0; c < count; ++c) {
          const C_PDF_JpxTileComponent& m = mainTile_.components[c];
          const std::vector<uint32_t>& b = colBounds[c];
          const uint32_t cx = std::min(ceilDiv(x, m.dx), b.back() - 1);
          while (colTile[c] + 1 < tilesAcross_ && cx >= b[colTile[c] + 1]) ++colTile[c];
          const C_PDF_JpxTile& tile = tiles_[size_t(rowTile[c]) * tilesAcross_ + colTile[c]];
          const C_PDF_JpxTileComponent* tc = samples(tile, c);
          uint32_t v = blank(tile, c);
          // The position is checked against the tile's real size before indexing; outside it the
          // blank value stands.
          if (tc && localRow[c] < tc->Height() && cx - b[colTile[c]] < tc->Width())
            v = uint32_t(tc->samples[size_t(localRow[c]) * tc->Width() + (cx - b[colTile[c]])]);
          put(v, m.precision);
        }
      }
    }
  }
  // Rows are not padded, so only the very end can leave a partial byte. Its bits go to the top:
  // 101 becomes 0xA0.
  if (bits > 0) *dst++ = uint8_t(accumulator << (8 - bits));
  return int32_t(dst - out);
}
