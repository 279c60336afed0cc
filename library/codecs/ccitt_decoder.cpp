#include "codecs/ccitt_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>

namespace {

struct Code {
  const char* bits;
  int16_t value;
};

// Run-length codes of ITU-T T.4, terminating (0-63) and make-up (64 and up).
constexpr Code kWhiteCodes[] = {
    {"00110101", 0},     {"000111", 1},       {"0111", 2},         {"1000", 3},         {"1011", 4},
    {"1100", 5},         {"1110", 6},         {"1111", 7},         {"10011", 8},        {"10100", 9},
    {"00111", 10},       {"01000", 11},       {"001000", 12},      {"000011", 13},      {"110100", 14},
    {"110101", 15},      {"101010", 16},      {"101011", 17},      {"0100111", 18},     {"0001100", 19},
    {"0001000", 20},     {"0010111", 21},     {"0000011", 22},     {"0000100", 23},     {"0101000", 24},
    {"0101011", 25},     {"0010011", 26},     {"0100100", 27},     {"0011000", 28},     {"00000010", 29},
    {"00000011", 30},    {"00011010", 31},    {"00011011", 32},    {"00010010", 33},    {"00010011", 34},
    {"00010100", 35},    {"00010101", 36},    {"00010110", 37},    {"00010111", 38},    {"00101000", 39},
    {"00101001", 40},    {"00101010", 41},    {"00101011", 42},    {"00101100", 43},    {"00101101", 44},
    {"00000100", 45},    {"00000101", 46},    {"00001010", 47},    {"00001011", 48},    {"01010010", 49},
    {"01010011", 50},    {"01010100", 51},    {"01010101", 52},    {"00100100", 53},    {"00100101", 54},
    {"01011000", 55},    {"01011001", 56},    {"01011010", 57},    {"01011011", 58},    {"01001010", 59},
    {"01001011", 60},    {"00110010", 61},    {"00110011", 62},    {"00110100", 63},    {"11011", 64},
    {"10010", 128},      {"010111", 192},     {"0110111", 256},    {"00110110", 320},   {"00110111", 384},
    {"01100100", 448},   {"01100101", 512},   {"01101000", 576},   {"01100111", 640},   {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},  {"011010101", 1024},
    {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216}, {"011011001", 1280}, {"011011010", 1344},
    {"011011011", 1408}, {"010011000", 1472}, {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},
    {"010011011", 1728},
};

constexpr Code kBlackCodes[] = {
    {"0000110111", 0},     {"010", 1},            {"11", 2},             {"10", 3},
    {"011", 4},            {"0011", 5},           {"0010", 6},           {"00011", 7},
    {"000101", 8},         {"000100", 9},         {"0000100", 10},       {"0000101", 11},
    {"0000111", 12},       {"00000100", 13},      {"00000111", 14},      {"000011000", 15},
    {"0000010111", 16},    {"0000011000", 17},    {"0000001000", 18},    {"00001100111", 19},
    {"00001101000", 20},   {"00001101100", 21},   {"00000110111", 22},   {"00000101000", 23},
    {"00000010111", 24},   {"00000011000", 25},   {"000011001010", 26},  {"000011001011", 27},
    {"000011001100", 28},  {"000011001101", 29},  {"000001101000", 30},  {"000001101001", 31},
    {"000001101010", 32},  {"000001101011", 33},  {"000011010010", 34},  {"000011010011", 35},
    {"000011010100", 36},  {"000011010101", 37},  {"000011010110", 38},  {"000011010111", 39},
    {"000001101100", 40},  {"000001101101", 41},  {"000011011010", 42},  {"000011011011", 43},
    {"000001010100", 44},  {"000001010101", 45},  {"000001010110", 46},  {"000001010111", 47},
    {"000001100100", 48},  {"000001100101", 49},  {"000001010010", 50},  {"000001010011", 51},
    {"000000100100", 52},  {"000000110111", 53},  {"000000111000", 54},  {"000000100111", 55},
    {"000000101000", 56},  {"000001011000", 57},  {"000001011001", 58},  {"000000101011", 59},
    {"000000101100", 60},  {"000001011010", 61},  {"000001100110", 62},  {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128}, {"000011001001", 192}, {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384}, {"000000110101", 448}, {"0000001101100", 512},
    {"0000001101101", 576}, {"0000001001010", 640}, {"0000001001011", 704}, {"0000001001100", 768},
    {"0000001001101", 832}, {"0000001110010", 896}, {"0000001110011", 960}, {"0000001110100", 1024},
    {"0000001110101", 1088}, {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472}, {"0000001011010", 1536},
    {"0000001011011", 1600}, {"0000001100100", 1664}, {"0000001100101", 1728},
};

// Make-up codes for long runs of either colour.
constexpr Code kExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},  {"000000010010", 1984},
    {"000000010011", 2048}, {"000000010100", 2112}, {"000000010101", 2176}, {"000000010110", 2240},
    {"000000010111", 2304}, {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

enum Mode : int16_t { kPass, kHorizontal, kVertical };

// Two-dimensional mode codes; the value of a vertical code is its offset from b1.
constexpr Code kModeCodes[] = {
    {"0001", kPass * 16},           {"001", kHorizontal * 16},      {"1", kVertical * 16 + 3},
    {"011", kVertical * 16 + 4},    {"000011", kVertical * 16 + 5}, {"0000011", kVertical * 16 + 6},
    {"010", kVertical * 16 + 2},    {"000010", kVertical * 16 + 1}, {"0000010", kVertical * 16 + 0},
};

// One slot of a lookup table indexed by the next `width` bits: the code's value and length; a
// length of 0 marks bits that start no code.
struct Slot {
  int16_t value;
  uint8_t length;
};

constexpr int kModeWidth = 7;
constexpr int kWhiteWidth = 12;
constexpr int kBlackWidth = 13;

struct Tables {
  Slot mode[1 << kModeWidth];
  Slot white[1 << kWhiteWidth];
  Slot black[1 << kBlackWidth];

  Tables() {
    std::memset(this, 0, sizeof *this);
    for (const Code& c : kModeCodes) Add(mode, kModeWidth, c);
    for (const Code& c : kWhiteCodes) Add(white, kWhiteWidth, c);
    for (const Code& c : kBlackCodes) Add(black, kBlackWidth, c);
    for (const Code& c : kExtendedCodes) {
      Add(white, kWhiteWidth, c);
      Add(black, kBlackWidth, c);
    }
  }

  // Fills every slot whose leading bits are the code.
  static void Add(Slot* table, int width, const Code& c) {
    const int length = static_cast<int>(std::strlen(c.bits));
    uint32_t prefix = 0;
    for (int i = 0; i < length; ++i) prefix = (prefix << 1) | static_cast<uint32_t>(c.bits[i] - '0');
    const uint32_t first = prefix << (width - length);
    const uint32_t count = 1u << (width - length);
    for (uint32_t i = 0; i < count; ++i) table[first + i] = Slot{c.value, static_cast<uint8_t>(length)};
  }
};

const Tables& CodeTables() {
  static const Tables tables;
  return tables;
}

constexpr uint32_t kEndOfLine = 0x001;  // eleven 0 bits and a 1, seen through a 12-bit window
// A bound on one run, well above any row, so that sums of make-up codes cannot overflow.
constexpr int32_t kRunLimit = 1 << 24;

}  // namespace

C_PDF_CcittDecoder::C_PDF_CcittDecoder(const uint8_t* input, int32_t inputLength, int32_t K, bool endOfLine,
                                       bool byteAlign, int32_t columns, int32_t rows, bool endOfBlock,
                                       bool blackIs1)
    : k_(K),
      endOfLine_(endOfLine),
      byteAlign_(byteAlign),
      columns_(columns),
      rows_(rows),
      endOfBlock_(endOfBlock),
      blackIs1_(blackIs1),
      nextRowTwoDimensional_(K < 0),
      input_(input),
      inputLength_(input ? std::max(inputLength, 0) : 0) {
  if (columns_ <= 0 || columns_ > kMaxColumns) {
    endOfData_ = true;
    return;
  }
  // Changes are strictly increasing positions in 0..columns, so a row holds at most columns + 1;
  // the rest is room for the end markers that the two-dimensional search reads past.
  const size_t lineSize = static_cast<size_t>(columns_) + 8;
  referenceLine_.assign(lineSize, columns_);
  codingLine_.assign(lineSize, columns_);
  codingCount_ = 1;  // one white run over the whole width: the reference for a first 2D row
  rowBytes_ = (columns_ + 7) / 8;
  rowBuffer_.assign(static_cast<size_t>(rowBytes_), 0);
  rowBufferPosition_ = rowBytes_;
  SkipLeadingEndOfLine();
}

void C_PDF_CcittDecoder::SkipLeadingEndOfLine() {
  // Some writers start the data with an end-of-line code (and its tag bit under K > 0).
  const bool endOfLineSeen = SkipToEndOfLine();
  if (!HasBits()) {
    endOfData_ = true;
    return;
  }
  if (endOfLineSeen && k_ > 0) {
    nextRowTwoDimensional_ = Peek(1) == 0;
    Skip(1);
  }
}

bool C_PDF_CcittDecoder::AddChange(int32_t position) {
  if (codingCount_ > 0 && codingLine_[static_cast<size_t>(codingCount_ - 1)] == position) {
    --codingCount_;  // an empty run: the two flips cancel
    return true;
  }
  if (static_cast<size_t>(codingCount_) >= codingLine_.size()) return false;
  codingLine_[static_cast<size_t>(codingCount_++)] = position;
  return true;
}

bool C_PDF_CcittDecoder::CloseRow() {
  if (codingCount_ > 0 && codingLine_[static_cast<size_t>(codingCount_ - 1)] == columns_) return true;
  if (static_cast<size_t>(codingCount_) >= codingLine_.size()) return false;
  codingLine_[static_cast<size_t>(codingCount_++)] = columns_;
  return true;
}

int32_t C_PDF_CcittDecoder::ReadRun(int black, bool& exhausted) {
  const Tables& tables = CodeTables();
  int32_t total = 0;
  for (;;) {
    if (!HasBits()) {
      exhausted = true;
      return total;
    }
    const Slot slot = black ? tables.black[Peek(kBlackWidth)] : tables.white[Peek(kWhiteWidth)];
    if (slot.length == 0) {
      // Not a code (an end-of-line code among them): step over one bit and count one pixel.
      Skip(1);
      return std::min(total + 1, kRunLimit);
    }
    Skip(slot.length);
    total = std::min(total + slot.value, kRunLimit);
    if (slot.value < 64) return total;
  }
}

bool C_PDF_CcittDecoder::FinishCutRow(int32_t position) {
  // The input ended inside a run: the row is white from `position` on, and it is the last row.
  endOfData_ = true;
  if ((codingCount_ & 1) && !AddChange(position)) return false;
  return CloseRow();
}

bool C_PDF_CcittDecoder::DecodeOneDimensionalRow() {
  codingCount_ = 0;
  int32_t a0 = 0;
  while (a0 < columns_) {
    bool exhausted = false;
    const int32_t run = ReadRun(codingCount_ & 1, exhausted);
    if (exhausted) return FinishCutRow(a0);
    const int32_t a1 = std::min(a0 + run, columns_);
    if (!AddChange(a1)) return false;
    a0 = a1;
  }
  return CloseRow();
}

bool C_PDF_CcittDecoder::DecodeTwoDimensionalRow() {
  const Tables& tables = CodeTables();
  const int32_t* ref = referenceLine_.data();
  int32_t bi = 0;
  int32_t a0 = 0;
  bool atStart = true;  // a0 still stands on the imaginary white pixel before the row
  codingCount_ = 0;
  while (a0 < columns_) {
    if (!HasBits()) {
      endOfData_ = true;
      return false;
    }
    const Slot mode = tables.mode[Peek(kModeWidth)];
    if (mode.length == 0) {
      endOfData_ = true;
      return false;
    }
    Skip(mode.length);

    // b1: the first change on the reference line right of a0 whose colour flips away from a0's
    // colour. Changes are sorted, so a0's moves shift the index by a step or two at most.
    const int32_t threshold = atStart ? -1 : a0;
    while (bi > 0 && ref[bi - 1] > threshold) --bi;
    while (ref[bi] <= threshold) ++bi;
    if ((bi & 1) != (codingCount_ & 1)) ++bi;
    const int32_t b1 = ref[bi];
    atStart = false;

    switch (mode.value >> 4) {
      case kPass:
        a0 = ref[bi + 1];
        break;
      case kHorizontal: {
        bool exhausted = false;
        const int32_t first = ReadRun(codingCount_ & 1, exhausted);
        if (exhausted) return FinishCutRow(a0);
        const int32_t a1 = std::min(a0 + first, columns_);
        if (!AddChange(a1)) return false;
        const int32_t second = ReadRun(codingCount_ & 1, exhausted);
        if (exhausted) return FinishCutRow(a1);
        const int32_t a2 = std::min(a1 + second, columns_);
        if (!AddChange(a2)) return false;
        a0 = a2;
        break;
      }
      default: {
        const int32_t a1 = std::clamp(b1 + (mode.value & 15) - 3, a0, columns_);
        if (!AddChange(a1)) return false;
        a0 = a1;
        break;
      }
    }
  }
  return CloseRow();
}

bool C_PDF_CcittDecoder::DecodeRow() {
  // The row just finished becomes the reference; its end markers let the b1 search run past it.
  std::swap(referenceLine_, codingLine_);
  const size_t used = static_cast<size_t>(codingCount_);
  for (size_t i = used; i < used + 4 && i < referenceLine_.size(); ++i) referenceLine_[i] = columns_;

  const bool decoded = nextRowTwoDimensional_ ? DecodeTwoDimensionalRow() : DecodeOneDimensionalRow();
  if (!decoded) {
    endOfData_ = true;
    return false;
  }
  ++row_;
  if (!endOfData_) EndRow();
  return true;
}

bool C_PDF_CcittDecoder::SkipToEndOfLine() {
  // Fill bits (zeros) may stand before an end-of-line code; no row data starts with twelve zeros.
  // Skips every bit that begins twelve zeros, a whole run of them at a time.
  while (HasBits()) {
    const uint32_t window = Peek(32);
    if (window == 0) {
      Skip(std::min(bitCount_, 21));
      continue;
    }
    const int zeros = std::countl_zero(window);
    if (zeros >= 12) Skip(zeros - 11);
    break;
  }
  if (HasBits() && Peek(12) == kEndOfLine) {
    Skip(12);
    return true;
  }
  return false;
}

void C_PDF_CcittDecoder::EndRow() {
  if (!endOfBlock_ && rows_ > 0 && row_ == rows_) {
    endOfData_ = true;
    return;
  }
  bool endOfLineSeen = false;
  if (byteAlign_ && endOfLine_ && k_ >= 0) {
    // Aligned data with end-of-line codes pads before each code so that it ends on a byte
    // boundary: look for the code first, since aligning first would cut into it. (Pure
    // two-dimensional data has no such codes between rows.)
    const int32_t savedPosition = inputPosition_;
    const uint64_t savedBuffer = bitBuffer_;
    const int32_t savedCount = bitCount_;
    endOfLineSeen = SkipToEndOfLine();
    if (!endOfLineSeen) {
      inputPosition_ = savedPosition;
      bitBuffer_ = savedBuffer;
      bitCount_ = savedCount;
    }
  }
  if (!endOfLineSeen) {
    // Aligned rows without end-of-line codes: the padding runs to the byte boundary. Aligning
    // before the search matters, since padding and the next row's first code could together
    // look like an end-of-line code.
    if (byteAlign_) Skip(bitCount_ & 7);
    endOfLineSeen = SkipToEndOfLine();
  }
  if (!HasBits()) {
    endOfData_ = true;
    return;
  }
  if (k_ > 0) {
    nextRowTwoDimensional_ = Peek(1) == 0;
    Skip(1);
  }
  // Two end-of-line codes in a row end the block; whatever follows them is not image data.
  if (endOfBlock_ && endOfLineSeen && HasBits() && Peek(12) == kEndOfLine) {
    Skip(12);
    endOfData_ = true;
  }
}

void C_PDF_CcittDecoder::RenderRow(uint8_t* dst) const {
  // White pixels are 1 bits, black 0 bits; the padding after the last pixel is 0.
  std::memset(dst, 0xFF, static_cast<size_t>(rowBytes_));
  const int32_t* line = codingLine_.data();
  for (int32_t i = 0; i + 1 < codingCount_; i += 2) {
    const int32_t start = line[i];
    const int32_t end = line[i + 1];  // black from start up to end (exclusive)
    if (start >= end) continue;
    const int32_t first = start >> 3;
    const int32_t last = (end - 1) >> 3;
    const uint8_t head = static_cast<uint8_t>(0xFF >> (start & 7));
    const uint8_t tail = static_cast<uint8_t>(0xFF << (7 - ((end - 1) & 7)));
    if (first == last) {
      dst[first] &= static_cast<uint8_t>(~(head & tail));
    } else {
      dst[first] &= static_cast<uint8_t>(~head);
      if (last - first > 1) std::memset(dst + first + 1, 0, static_cast<size_t>(last - first - 1));
      dst[last] &= static_cast<uint8_t>(~tail);
    }
  }
  if (columns_ & 7) dst[rowBytes_ - 1] &= static_cast<uint8_t>(0xFF << (8 - (columns_ & 7)));
  if (blackIs1_) {
    for (int32_t i = 0; i < rowBytes_; ++i) dst[i] = static_cast<uint8_t>(~dst[i]);
  }
}

int32_t C_PDF_CcittDecoder::RepeatBlankRows(uint8_t* dst, int32_t room) {
  // Pure two-dimensional data codes a blank row under a blank row as one bit (vertical mode 0 at
  // the row's end), so a run of 1 bits after a blank row is a run of blank rows. They are copied
  // at once, a word of the bit buffer at a time, instead of decoding each; the run's last row goes
  // the usual way, since what follows it (an end-of-line code, a change) needs the full decoder.
  if (k_ >= 0 || byteAlign_ || codingCount_ != 1 || codingLine_[0] != columns_ || !HasBits()) return 0;
  int32_t rows = std::countl_one(bitBuffer_) - 1;
  rows = std::min(rows, room / rowBytes_);
  if (!endOfBlock_ && rows_ > 0) rows = std::min(rows, rows_ - row_);
  if (rows <= 0) return 0;
  RenderRow(rowBuffer_.data());
  if (rowBytes_ == 1) {
    std::memset(dst, rowBuffer_[0], static_cast<size_t>(rows));
  } else {
    for (int32_t r = 0; r < rows; ++r)
      std::memcpy(dst + size_t(r) * size_t(rowBytes_), rowBuffer_.data(), static_cast<size_t>(rowBytes_));
  }
  Skip(rows);
  row_ += rows;
  if (!endOfBlock_ && rows_ > 0 && row_ == rows_) endOfData_ = true;
  return rows;
}

int32_t C_PDF_CcittDecoder::Read(uint8_t* dst, int32_t room) {
  int32_t written = 0;
  while (written < room) {
    if (rowBufferPosition_ < rowBytes_) {
      const int32_t n = std::min(room - written, rowBytes_ - rowBufferPosition_);
      std::memcpy(dst + written, rowBuffer_.data() + rowBufferPosition_, static_cast<size_t>(n));
      rowBufferPosition_ += n;
      written += n;
      continue;
    }
    if (!endOfData_)
      if (const int32_t rows = RepeatBlankRows(dst + written, room - written)) {
        written += rows * rowBytes_;
        continue;
      }
    if (endOfData_ || !DecodeRow()) break;
    if (room - written >= rowBytes_) {
      RenderRow(dst + written);
      written += rowBytes_;
    } else {
      RenderRow(rowBuffer_.data());
      rowBufferPosition_ = 0;
    }
  }
  return written;
}

void DecodeCcittFax(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity,
                    int32_t K, bool EndOfLine, bool EncodedByteAlign, int32_t Columns, int32_t Rows,
                    bool EndOfBlock, bool BlackIs1) {
  outLength = 0;
  if (!out || capacity <= 0) return;
  auto decoder = std::make_unique<C_PDF_CcittDecoder>(in, inLength, K, EndOfLine, EncodedByteAlign, Columns, Rows,
                                                      EndOfBlock, BlackIs1);
  outLength = decoder->Read(out, capacity);
  if (outLength < capacity) out[outLength] = 0;
}
