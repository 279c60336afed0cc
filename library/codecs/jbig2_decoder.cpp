#include "codecs/jbig2_decoder.h"

#include <algorithm>
#include <cstring>

#include "codecs/decoder_input.h"

namespace {
constexpr uint32_t kUnknownLength = 0xFFFFFFFF;
constexpr uint32_t kOpenHeight = 0xFFFFFFFF;
// Work one decode may spend, in units of about one arithmetic-decoded pixel (a symbol instance costs
// 1024, a height class 64): half a billion pixels, beyond any real page (an A0 sheet at 400 dpi);
// small enough that hostile counts end in a second or two.
constexpr uint64_t kWorkLimit = uint64_t(1) << 29;
// What an image costs the allocation budget besides its pixels.
constexpr int64_t kImageOverhead = 64;

// Narrows DecoderInput to one segment's bytes while it is decoded, so every reader of the segment
// sees 0xFF past its end instead of the next segment's header.
class SegmentWindow {
 public:
  explicit SegmentWindow(uint64_t end) : saved_(DecoderInput.length) {
    if (end < DecoderInput.length) DecoderInput.length = uint32_t(end);
  }
  ~SegmentWindow() { DecoderInput.length = saved_; }
  SegmentWindow(const SegmentWindow&) = delete;
  SegmentWindow& operator=(const SegmentWindow&) = delete;

 private:
  uint32_t saved_;
};
// Some writers leave a standalone file's header in front of the segments. Its identifier, flags and
// page count are skipped (the sequential organisation then reads like the embedded one).
void SkipFileHeader(const uint8_t*& data, uint32_t& length) {
  static const uint8_t kId[8] = {0x97, 0x4A, 0x42, 0x32, 0x0D, 0x0A, 0x1A, 0x0A};
  if (!data || length < 9 || std::memcmp(data, kId, 8) != 0) return;
  uint32_t skip = (data[8] & 2) ? 9 : 13;
  skip = std::min(skip, length);
  data += skip;
  length -= skip;
}
}  // namespace

C_PDF_Jbig2Decoder::C_PDF_Jbig2Decoder() {
  for (auto& t : integerContexts_) t.Reset(512);
}

C_PDF_Jbig2Decoder::~C_PDF_Jbig2Decoder() = default;

void C_PDF_Jbig2Decoder::Decode(uint8_t* out, int32_t& outLength, const uint8_t* in, uint32_t inLength,
                                const uint8_t* globals, uint32_t globalsLength, int32_t capacity) {
  outLength = 0;
  capacity_ = capacity > 0 ? capacity : 0;
  // The page, one stored region as large as the page, and room for symbols and patterns: what a
  // real page needs, and no more than a few times the output however many regions a file declares.
  allocationBudget_ = 2 * capacity_ + (int64_t(16) << 20);
  allocationLeft_ = allocationBudget_;
  workLimit_ = kWorkLimit;
  workLeft_ = kWorkLimit;
  markerSearchFrom_ = kNoMarker;
  markerAt_ = kNoMarker;
  markerScanBytes_ = 0;
  if (!in) inLength = 0;
  if (!globals) globalsLength = 0;
  SkipFileHeader(in, inLength);
  SkipFileHeader(globals, globalsLength);
  std::vector<uint8_t> joined;
  if (globalsLength > 0) {
    if (uint64_t(globalsLength) + inLength > UINT32_MAX) inLength = UINT32_MAX - globalsLength;
    joined.resize(size_t(globalsLength) + inLength);
    std::memcpy(joined.data(), globals, globalsLength);
    if (inLength) std::memcpy(joined.data() + globalsLength, in, inLength);
    DecoderInput.Reset(joined.data(), uint32_t(joined.size()));
  } else {
    DecoderInput.Reset(in, inLength);
  }
  try {
    ReadSegments();
  } catch (const Stop&) {
  } catch (...) {
    DecoderInput.data = nullptr;
    throw;
  }
  DecoderInput.data = nullptr;

  if (!pageImage_ || !pageImage_->HasPixels() || !out) return;
  int64_t bytes = int64_t(pageImage_->rowBytes) * pageImage_->height;
  if (bytes > capacity_) return;  // cannot happen: the page never grows past the capacity
  const uint8_t* src = pageImage_->data.data();
  for (int64_t i = 0; i < bytes; ++i) out[i] = uint8_t(~src[i]);
  outLength = int32_t(bytes);
}

// An immediate generic region of unknown length ends with a marker and the number of rows it holds.
// After arithmetic data the marker is 0xFF 0xAC, which the coded bytes cannot contain, so the first
// one ends the region: finds the length up to and including the row count, and the count. (After
// MMR data the marker is 0x00 0x00, which is looked for once the rows are decoded.) The search
// remembers what it found: segments are read front to back, so every later search that starts at
// or before the last marker found (or after a search that found none) is answered without reading
// the bytes again, and the whole input is scanned at most once however many such regions it holds.
bool C_PDF_Jbig2Decoder::FindGenericRegionEnd(uint32_t dataStart, uint32_t& length, uint32_t& rows) {
  const uint8_t* data = DecoderInput.data;
  const uint64_t end = DecoderInput.length;
  if (!data || uint64_t(dataStart) + 18 > end || (data[dataStart + 17] & 1)) return false;
  const uint64_t from = uint64_t(dataStart) + 18;
  if (from < markerSearchFrom_ || (markerAt_ != kNoMarker && from > markerAt_)) {
    markerSearchFrom_ = from;
    markerAt_ = kNoMarker;
    uint64_t p = from;
    for (; p + 6 <= end; ++p) {
      if (data[p] == 0xFF && data[p + 1] == 0xAC) {
        markerAt_ = p;
        break;
      }
    }
    markerScanBytes_ += p - from;
  }
  if (markerAt_ == kNoMarker) return false;
  const uint64_t p = markerAt_;
  rows = (uint32_t(data[p + 2]) << 24) | (uint32_t(data[p + 3]) << 16) | (uint32_t(data[p + 4]) << 8) | data[p + 5];
  length = uint32_t(p + 6 - dataStart);
  return true;
}

bool C_PDF_Jbig2Decoder::InputExhausted() {
  return uint64_t(DecoderInput.position) > uint64_t(DecoderInput.length) + 256;
}

void C_PDF_Jbig2Decoder::Charge(uint64_t units) {
  if (units >= workLeft_) throw Stop{};
  workLeft_ -= units;
}

void C_PDF_Jbig2Decoder::Allocate(int64_t bytes) {
  if (bytes > allocationLeft_) throw Stop{};
  allocationLeft_ -= bytes;
}

std::unique_ptr<C_PDF_BilevelImage> C_PDF_Jbig2Decoder::MakeImage(uint32_t segmentNumber, int64_t width,
                                                                  int64_t height, uint64_t work) {
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return nullptr;
  int64_t bytes = ((width + 7) / 8) * height;
  if (bytes > capacity_) return nullptr;
  // The work of filling the image is paid before its memory is taken, so a region that the work
  // budget could never decode is never allocated.
  Charge(work);
  Allocate(bytes + kImageOverhead);
  auto image = std::make_unique<C_PDF_BilevelImage>(segmentNumber, int32_t(width), int32_t(height));
  if (!image->HasPixels()) return nullptr;
  return image;
}

C_PDF_Jbig2StoredSegment* C_PDF_Jbig2Decoder::FindSegment(uint32_t number) {
  for (auto& s : segments_)
    if (s && s->segmentNumber == number) return s.get();
  return nullptr;
}

void C_PDF_Jbig2Decoder::Store(std::unique_ptr<C_PDF_Jbig2StoredSegment> segment) {
  if (segment) segments_.push_back(std::move(segment));
}

void C_PDF_Jbig2Decoder::ReadSegments() {
  uint32_t number;
  if (!DecoderInput.ReadU32(number)) return;
  for (;;) {
    uint8_t flags, countByte;
    if (!DecoderInput.ReadU8(flags) || !DecoderInput.ReadU8(countByte)) return;
    int type = flags & 0x3F;
    uint32_t count = countByte >> 5;
    if (count == 7) {
      uint8_t b1, b2, b3;
      if (!DecoderInput.ReadU8(b1) || !DecoderInput.ReadU8(b2) || !DecoderInput.ReadU8(b3)) return;
      count = ((uint32_t(countByte) << 24) | (uint32_t(b1) << 16) | (uint32_t(b2) << 8) | b3) & 0x1FFFFFFF;
      // One retention bit for this segment and one per referred-to segment, whole bytes.
      DecoderInput.Skip((count + 8) / 8);
    }
    uint32_t numberSize = number <= 256 ? 1 : number <= 65536 ? 2 : 4;
    if (uint64_t(count) * numberSize > DecoderInput.Remaining()) return;
    std::vector<uint32_t> referred(count);
    for (uint32_t& r : referred) {
      if (numberSize == 1) {
        uint8_t v;
        if (!DecoderInput.ReadU8(v)) return;
        r = v;
      } else if (numberSize == 2) {
        uint16_t v;
        if (!DecoderInput.ReadU16(v)) return;
        r = v;
      } else if (!DecoderInput.ReadU32(r)) {
        return;
      }
    }
    if (flags & 0x40) {
      uint32_t page;
      if (!DecoderInput.ReadU32(page)) return;
    } else {
      uint8_t page;
      if (!DecoderInput.ReadU8(page)) return;
    }
    uint32_t dataLength;
    if (!DecoderInput.ReadU32(dataLength)) return;

    uint32_t dataStart = DecoderInput.position;
    uint32_t rows = 0xFFFFFFFF;
    if (dataLength == kUnknownLength && (type == 38 || type == 39)) {
      uint32_t found;
      if (FindGenericRegionEnd(dataStart, found, rows)) dataLength = found;
    }
    uint64_t end = dataLength == kUnknownLength ? uint64_t(DecoderInput.length) : uint64_t(dataStart) + dataLength;
    // An immediate region with no page to land on is not decoded (its length says where the next
    // segment starts).
    const bool immediateRegion = type == 6 || type == 7 || type == 22 || type == 23 || type == 38 || type == 39 ||
                                 type == 42 || type == 43;
    if (immediateRegion && !pageImage_ && dataLength != kUnknownLength) type = -1;
    {
      SegmentWindow window(end);
      switch (type) {
        case 0:
          if (!SymbolDictionary(number, referred)) return;
          break;
        case 4: case 6: case 7:
          TextRegion(number, type != 4, referred);
          break;
        case 16:
          PatternDictionary(number, dataLength);
          break;
        case 20: case 22: case 23:
          HalftoneRegion(number, type != 20, referred);
          break;
        case 36: case 38: case 39:
          GenericRegion(number, type != 36, dataLength, rows);
          break;
        case 40: case 42: case 43:
          RefinementRegion(number, type != 40, referred);
          break;
        case 48:
          ReadPageInformation();
          break;
        case 53:
          CodeTable(number);
          break;
        case -1:
          break;
        default:  // end of stripe, page or file, profiles, extensions and the rest: skipped by length
          if (end > DecoderInput.length && type != 50 && type != 52 && type != 62) return;
          break;
      }
    }
    if (dataLength != kUnknownLength) DecoderInput.position = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
    if (!DecoderInput.ReadU32(number)) return;
  }
}

void C_PDF_Jbig2Decoder::ReadPageInformation() {
  uint32_t width, height, xres, yres;
  uint8_t flags;
  uint16_t striping;
  if (!DecoderInput.ReadU32(width) || !DecoderInput.ReadU32(height) || !DecoderInput.ReadU32(xres) ||
      !DecoderInput.ReadU32(yres) || !DecoderInput.ReadU8(flags) || !DecoderInput.ReadU16(striping))
    return;
  uint32_t current = height == kOpenHeight ? uint32_t(striping & 0x7FFF) : height;
  // A page of unknown height grows with its regions; one whose first stripe is declared empty
  // starts at a single row instead of never getting an image.
  if (height == kOpenHeight && current == 0) current = 1;
  pageImage_.reset();
  pageWidth_ = width;
  pageHeight_ = height;
  currentPageHeight_ = current;
  pageDefaultPixel_ = (flags >> 2) & 1;
  pageDefaultOperator_ = (flags >> 3) & 3;
  pageImage_ = MakeImage(0, width, current);  // a page beyond the capacity stays without an image
  if (pageImage_) pageImage_->Clear(pageDefaultPixel_);
}

bool C_PDF_Jbig2Decoder::ReadSignedBytes(int32_t* out, int count) {
  for (int i = 0; i < count; ++i) {
    int8_t v;
    if (!DecoderInput.ReadS8(v)) return false;
    out[i] = v;
  }
  return true;
}

bool C_PDF_Jbig2Decoder::ReadRegionInfo(RegionInfo& info) {
  uint32_t w, h, x, y;
  uint8_t flags;
  if (!DecoderInput.ReadU32(w) || !DecoderInput.ReadU32(h) || !DecoderInput.ReadU32(x) ||
      !DecoderInput.ReadU32(y) || !DecoderInput.ReadU8(flags))
    return false;
  info.width = int32_t(std::min<uint32_t>(w, INT32_MAX));
  info.height = int32_t(std::min<uint32_t>(h, INT32_MAX));
  info.x = int32_t(x);
  info.y = int32_t(y);
  info.rawY = y;
  info.rawHeight = h;
  info.op = flags & 7;
  return true;
}

void C_PDF_Jbig2Decoder::GrowStripedPage(const RegionInfo& info) {
  if (pageHeight_ != kOpenHeight || !pageImage_) return;
  uint64_t bottom = uint64_t(info.rawY) + info.rawHeight;
  if (bottom <= currentPageHeight_) return;
  // The page grows only as far as the output can hold.
  uint64_t maxRows = uint64_t(capacity_) / uint64_t(pageImage_->rowBytes);
  bottom = std::min(bottom, maxRows);
  if (bottom <= uint64_t(pageImage_->height)) return;
  Allocate(int64_t(bottom - uint64_t(pageImage_->height)) * pageImage_->rowBytes);
  if (pageImage_->Grow(int32_t(bottom), pageDefaultPixel_)) currentPageHeight_ = uint32_t(bottom);
}

void C_PDF_Jbig2Decoder::ComposeRegion(std::unique_ptr<C_PDF_BilevelImage> image, const RegionInfo& info,
                                       bool immediate, uint32_t segmentNumber) {
  if (!image) return;
  if (immediate) {
    if (!pageImage_) return;
    GrowStripedPage(info);
    pageImage_->Combine(*image, info.x, info.y, info.op);
  } else {
    image->segmentNumber = segmentNumber;
    Store(std::move(image));
  }
}
