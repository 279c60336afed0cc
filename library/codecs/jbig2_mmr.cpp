/*
 * Decodes a bilevel image in which each row is described by its colour changes relative to the row
 * above. DecodeJbig2Mmr reads one mode at a time with ReadMode, collects the changing columns in a
 * list, paints the black runs with SetRowRun and then keeps the list as the reference for the next
 * row. Horizontal modes take two lengths from ReadRun, which looks them up in tables built on
 * first use. BitSource counts bits on its own from DecoderInput.position, which is moved only when
 * decoding has ended.
 */
#include "codecs/jbig2_mmr.h"

#include <algorithm>
#include <vector>

#include "codecs/bilevel_image.h"
#include "codecs/decoder_input.h"

namespace folio {
namespace {

// The length is kept beside the code because leading zeros count: 0111 and 00000111 are different
// codes.
struct RunCode {
  uint16_t run;
  uint8_t bits;
  const char* code;
};

// T.4 run-length codes: terminating codes (0..63), make-up codes (64..1728) and the extended
// make-up codes that both colours share.
constexpr RunCode kWhite[] = {
    {0, 8, "00110101"}, {1, 6, "000111"}, {2, 4, "0111"}, {3, 4, "1000"}, {4, 4, "1011"}, {5, 4, "1100"},
    {6, 4, "1110"}, {7, 4, "1111"}, {8, 5, "10011"}, {9, 5, "10100"}, {10, 5, "00111"}, {11, 5, "01000"},
    {12, 6, "001000"}, {13, 6, "000011"}, {14, 6, "110100"}, {15, 6, "110101"}, {16, 6, "101010"},
    {17, 6, "101011"}, {18, 7, "0100111"}, {19, 7, "0001100"}, {20, 7, "0001000"}, {21, 7, "0010111"},
    {22, 7, "0000011"}, {23, 7, "0000100"}, {24, 7, "0101000"}, {25, 7, "0101011"}, {26, 7, "0010011"},
    {27, 7, "0100100"}, {28, 7, "0011000"}, {29, 8, "00000010"}, {30, 8, "00000011"}, {31, 8, "00011010"},
    {32, 8, "00011011"}, {33, 8, "00010010"}, {34, 8, "00010011"}, {35, 8, "00010100"}, {36, 8, "00010101"},
    {37, 8, "00010110"}, {38, 8, "00010111"}, {39, 8, "00101000"}, {40, 8, "00101001"}, {41, 8, "00101010"},
    {42, 8, "00101011"}, {43, 8, "00101100"}, {44, 8, "00101101"}, {45, 8, "00000100"}, {46, 8, "00000101"},
    {47, 8, "00001010"}, {48, 8, "00001011"}, {49, 8, "01010010"}, {50, 8, "01010011"}, {51, 8, "01010100"},
    {52, 8, "01010101"}, {53, 8, "00100100"}, {54, 8, "00100101"}, {55, 8, "01011000"}, {56, 8, "01011001"},
    {57, 8, "01011010"}, {58, 8, "01011011"}, {59, 8, "01001010"}, {60, 8, "01001011"}, {61, 8, "00110010"},
    {62, 8, "00110011"}, {63, 8, "00110100"}, {64, 5, "11011"}, {128, 5, "10010"}, {192, 6, "010111"},
    {256, 7, "0110111"}, {320, 8, "00110110"}, {384, 8, "00110111"}, {448, 8, "01100100"},
    {512, 8, "01100101"}, {576, 8, "01101000"}, {640, 8, "01100111"}, {704, 9, "011001100"},
    {768, 9, "011001101"}, {832, 9, "011010010"}, {896, 9, "011010011"}, {960, 9, "011010100"},
    {1024, 9, "011010101"}, {1088, 9, "011010110"}, {1152, 9, "011010111"}, {1216, 9, "011011000"},
    {1280, 9, "011011001"}, {1344, 9, "011011010"}, {1408, 9, "011011011"}, {1472, 9, "010011000"},
    {1536, 9, "010011001"}, {1600, 9, "010011010"}, {1664, 6, "011000"}, {1728, 9, "010011011"},
};
constexpr RunCode kBlack[] = {
    {0, 10, "0000110111"}, {1, 3, "010"}, {2, 2, "11"}, {3, 2, "10"}, {4, 3, "011"}, {5, 4, "0011"},
    {6, 4, "0010"}, {7, 5, "00011"}, {8, 6, "000101"}, {9, 6, "000100"}, {10, 7, "0000100"},
    {11, 7, "0000101"}, {12, 7, "0000111"}, {13, 8, "00000100"}, {14, 8, "00000111"}, {15, 9, "000011000"},
    {16, 10, "0000010111"}, {17, 10, "0000011000"}, {18, 10, "0000001000"}, {19, 11, "00001100111"},
    {20, 11, "00001101000"}, {21, 11, "00001101100"}, {22, 11, "00000110111"}, {23, 11, "00000101000"},
    {24, 11, "00000010111"}, {25, 11, "00000011000"}, {26, 12, "000011001010"}, {27, 12, "000011001011"},
    {28, 12, "000011001100"}, {29, 12, "000011001101"}, {30, 12, "000001101000"}, {31, 12, "000001101001"},
    {32, 12, "000001101010"}, {33, 12, "000001101011"}, {34, 12, "000011010010"}, {35, 12, "000011010011"},
    {36, 12, "000011010100"}, {37, 12, "000011010101"}, {38, 12, "000011010110"}, {39, 12, "000011010111"},
    {40, 12, "000001101100"}, {41, 12, "000001101101"}, {42, 12, "000011011010"}, {43, 12, "000011011011"},
    {44, 12, "000001010100"}, {45, 12, "000001010101"}, {46, 12, "000001010110"}, {47, 12, "000001010111"},
    {48, 12, "000001100100"}, {49, 12, "000001100101"}, {50, 12, "000001010010"}, {51, 12, "000001010011"},
    {52, 12, "000000100100"}, {53, 12, "000000110111"}, {54, 12, "000000111000"}, {55, 12, "000000100111"},
    {56, 12, "000000101000"}, {57, 12, "000001011000"}, {58, 12, "000001011001"}, {59, 12, "000000101011"},
    {60, 12, "000000101100"}, {61, 12, "000001011010"}, {62, 12, "000001100110"}, {63, 12, "000001100111"},
    {64, 10, "0000001111"}, {128, 12, "000011001000"}, {192, 12, "000011001001"}, {256, 12, "000001011011"},
    {320, 12, "000000110011"}, {384, 12, "000000110100"}, {448, 12, "000000110101"},
    {512, 13, "0000001101100"}, {576, 13, "0000001101101"}, {640, 13, "0000001001010"},
    {704, 13, "0000001001011"}, {768, 13, "0000001001100"}, {832, 13, "0000001001101"},
    {896, 13, "0000001110010"}, {960, 13, "0000001110011"}, {1024, 13, "0000001110100"},
    {1088, 13, "0000001110101"}, {1152, 13, "0000001110110"}, {1216, 13, "0000001110111"},
    {1280, 13, "0000001010010"}, {1344, 13, "0000001010011"}, {1408, 13, "0000001010100"},
    {1472, 13, "0000001010101"}, {1536, 13, "0000001011010"}, {1600, 13, "0000001011011"},
    {1664, 13, "0000001100100"}, {1728, 13, "0000001100101"},
};
constexpr RunCode kExtended[] = {
    {1792, 11, "00000001000"}, {1856, 11, "00000001100"}, {1920, 11, "00000001101"},
    {1984, 12, "000000010010"}, {2048, 12, "000000010011"}, {2112, 12, "000000010100"},
    {2176, 12, "000000010101"}, {2240, 12, "000000010110"}, {2304, 12, "000000010111"},
    {2368, 12, "000000011100"}, {2432, 12, "000000011101"}, {2496, 12, "000000011110"},
    {2560, 12, "000000011111"},
};

// The longest codes in the tables above have 13 bits, so one look at 13 bits settles any code.
constexpr int kLookupBits = 13;

struct Entry {
  uint16_t run = 0;
  uint8_t bits = 0;  // 0: no code starts with these bits
};

// A table indexed by the next 13 bits.
struct RunTable {
  std::vector<Entry> entries = std::vector<Entry>(size_t(1) << kLookupBits);
  template <size_t N>
  void Add(const RunCode (&codes)[N]) {
    // Fills each entry whose index begins with the code, whatever bits follow. White run 2 is
    // 0111: v = 7, first = 7 << 9 = 3584 and count = 512, so entries 3584 to 4095 hold run 2 with
    // 4 bits. No code is the start of another, so the ranges do not overlap.
    for (const RunCode& c : codes) {
      uint32_t v = 0;
      for (int i = 0; i < c.bits; ++i) v = (v << 1) | uint32_t(c.code[i] == '1');
      uint32_t first = v << (kLookupBits - c.bits), count = 1u << (kLookupBits - c.bits);
      for (uint32_t i = 0; i < count; ++i) entries[first + i] = Entry{c.run, c.bits};
    }
  }
};

const RunTable& WhiteTable() {
  static const RunTable t = [] {
    RunTable r;
    r.Add(kWhite);
    r.Add(kExtended);
    return r;
  }();
  return t;
}
const RunTable& BlackTable() {
  static const RunTable t = [] {
    RunTable r;
    r.Add(kBlack);
    r.Add(kExtended);
    return r;
  }();
  return t;
}

class BitSource {
 public:
  BitSource() : start_(DecoderInput.position) {}
  // Four bytes are loaded and up to 7 leading bits shifted out, which leaves at least 25 usable
  // ones; n must be at least 1, as a shift by 32 is undefined. At bit position 10 with n = 7,
  // loading starts at byte 1 and bits 10 to 16 are returned.
  uint32_t Peek(int n) const {  // n <= 24
    uint64_t byte = uint64_t(start_) + (bitPos_ >> 3);
    uint32_t word = 0;
    for (int i = 0; i < 4; ++i) {
      uint64_t p = byte + uint64_t(i);
      // Bytes past the end read as ones, which ReadMode takes as vertical with delta 0, so rows
      // begun after the data has run out repeat the row above.
      word = (word << 8) | ((p < DecoderInput.length && DecoderInput.data) ? DecoderInput.data[p] : 0xFFu);
    }
    return (word << (bitPos_ & 7)) >> (32 - n);
  }
  void Skip(int n) { bitPos_ += uint64_t(n); }
  uint32_t start() const { return start_; }
  uint64_t bitPos() const { return bitPos_; }

 private:
  uint32_t start_;
  uint64_t bitPos_ = 0;
};

// One run length of the given colour (make-up codes summed); a bit pattern that is no code drops
// one bit and counts as a run of 1.
int32_t ReadRun(BitSource& bits, bool black, int32_t limit) {
  const RunTable& table = black ? BlackTable() : WhiteTable();
  int64_t total = 0;
  for (int guard = 0; guard < 64; ++guard) {
    Entry e = table.entries[bits.Peek(kLookupBits)];
    if (e.bits == 0) {
      bits.Skip(1);
      total += 1;
      break;
    }
    bits.Skip(e.bits);
    total += e.run;
    // Runs below 64 are terminating codes and end the sum. Passing the limit ends it too, and the
    // result is then cut to the limit.
    if (e.run < 64 || total > limit) break;
  }
  return int32_t(std::min<int64_t>(total, limit));
}

enum class Mode { kPass, kHorizontal, kVertical, kStop };

// Codes are tested from shortest to longest, and only the bits of the matched code are consumed.
// For 0000101 the tests down to v >> 3 fail, then v >> 1 is 2: six bits are skipped and delta is
// -2. delta is set for vertical modes only, and kStop consumes nothing.
Mode ReadMode(BitSource& bits, int& delta) {
  uint32_t v = bits.Peek(7);
  if (v & 0x40) { bits.Skip(1); delta = 0; return Mode::kVertical; }
  if ((v >> 4) == 3) { bits.Skip(3); delta = 1; return Mode::kVertical; }
  if ((v >> 4) == 2) { bits.Skip(3); delta = -1; return Mode::kVertical; }
  if ((v >> 4) == 1) { bits.Skip(3); return Mode::kHorizontal; }
  if ((v >> 3) == 1) { bits.Skip(4); return Mode::kPass; }
  if ((v >> 1) == 3) { bits.Skip(6); delta = 2; return Mode::kVertical; }
  if ((v >> 1) == 2) { bits.Skip(6); delta = -2; return Mode::kVertical; }
  if (v == 3) { bits.Skip(7); delta = 3; return Mode::kVertical; }
  if (v == 2) { bits.Skip(7); delta = -3; return Mode::kVertical; }
  return Mode::kStop;  // extension, end of line / block, or no code at all
}

}  // namespace

// Sets the pixels from `from` up to but not including `to`, the leftmost pixel being the top bit
// of a byte. For 3 to 13 the masks are 0x1F in byte 0 and 0xF8 in byte 1. There are no bounds
// checks, so the caller clamps both ends to the row.
void SetRowRun(uint8_t* row, int32_t from, int32_t to) {
  if (from >= to) return;
  int32_t fb = from >> 3, lb = (to - 1) >> 3;
  uint8_t fm = uint8_t(0xFF >> (from & 7)), lm = uint8_t(0xFF << (7 - ((to - 1) & 7)));
  // Within one byte both masks must hold at once; setting them separately would paint beyond the
  // run.
  if (fb == lb) {
    row[fb] |= uint8_t(fm & lm);
    return;
  }
  row[fb] |= fm;
  for (int32_t i = fb + 1; i < lb; ++i) row[i] = 0xFF;
  row[lb] |= lm;
}

// Pixels are set but never cleared, so the image has to arrive white. A dataLength below 0 means
// the length is unknown, and the end is then worked out from the bits consumed.
void DecodeJbig2Mmr(C_PDF_BilevelImage& image, int64_t dataLength) {
  BitSource bits;
  const int32_t w = image.width;
  // Changing elements of the reference row and of the row being decoded, with room for sentinels.
  std::vector<int32_t> ref, cur;
  // A row stops growing once it holds more than w + 2 elements, so it reaches at most w + 4 and,
  // with three sentinels, w + 7: neither list has to reallocate.
  ref.reserve(size_t(w) + 8);
  cur.reserve(size_t(w) + 8);
  ref.assign(3, w);  // the row above the first is white
  bool stop = false;
  for (int32_t y = 0; y < image.height && !stop; ++y) {
    cur.clear();
    // The row starts on an imaginary white pixel left of column 0, so that a change at column 0 of
    // the reference row still counts as right of a0.
    int32_t a0 = -1;
    int colour = 0;
    size_t i = 0;
    // Some modes leave a0 where it is, such as two runs of 0 or a vertical mode clamped to start;
    // the guard bounds the turns spent on a row.
    int64_t guard = int64_t(w) * 2 + 64;
    while (a0 < w) {
      if (--guard < 0 || cur.size() > size_t(w) + 2) break;
      // b1: the first changing element of the reference row right of a0 with the colour opposite a0's.
      while (ref[i] <= a0 && ref[i] < w) ++i;
      // Even indexes are changes to black and odd ones changes to white. With reference changes 3
      // and 8, a white a0 at the start of the row takes 3 and a black one takes 8.
      if (int(i & 1) != colour && ref[i] < w) ++i;
      int32_t b1 = ref[i], b2 = ref[i + 1 < ref.size() ? i + 1 : i];
      int delta = 0;
      Mode mode = ReadMode(bits, delta);
      int32_t start = a0 < 0 ? 0 : a0;
      if (mode == Mode::kStop) {
        stop = true;
        break;
      }
      if (mode == Mode::kPass) {
        // Nothing is recorded and the colour stays, so the current run carries on beneath the
        // passed pair of changes.
        a0 = b2;
      } else if (mode == Mode::kHorizontal) {
        // The first run has the current colour and the second the opposite one, so colour is
        // unchanged afterwards. From start 5, runs of 3 and 4 record changes at 8 and 12.
        int32_t r1 = ReadRun(bits, colour != 0, w);
        int32_t r2 = ReadRun(bits, colour == 0, w);
        if (r1 == 0 && r2 == 0) continue;
        int32_t a1 = std::min(start + r1, w);
        int32_t a2 = std::min(a1 + r2, w);
        cur.push_back(a1);
        cur.push_back(a2);
        a0 = a2;
      } else {
        // The lower bound keeps the recorded changes from running backwards when delta is
        // negative.
        int32_t a1 = std::clamp(b1 + delta, start, w);
        cur.push_back(a1);
        a0 = a1;
        colour ^= 1;
      }
      if (i > 0) --i;  // an element skipped for its colour may be b1 after a0 moved left of it
    }
    // A stop in the middle of a row still paints the changes gathered so far; with none, the row
    // is left untouched.
    if (stop && cur.empty()) break;
    uint8_t* row = image.Row(y);
    // Elements pair up as start and end of a black run, and an unpaired last one runs to the right
    // edge: 3, 8, 20 in a width of 32 paints 3 to 7 and 20 to 31.
    for (size_t k = 0; k < cur.size(); k += 2) {
      int32_t from = cur[k], to = k + 1 < cur.size() ? cur[k + 1] : w;
      SetRowRun(row, std::clamp(from, 0, w), std::clamp(to, 0, w));
    }
    ref.swap(cur);
    // The sentinels at w stop the search for b1 and give b2 an element to read after the last real
    // change.
    ref.push_back(w);
    ref.push_back(w);
    ref.push_back(w);
  }
  uint64_t end;
  if (dataLength >= 0) {
    // A given length decides the end by itself, however many bits the rows used.
    end = uint64_t(bits.start()) + uint64_t(dataLength);
  } else {
    bits.Skip(24);  // the end-of-block code
    // Rounded up to a whole byte: 77 bits and the 24 skipped make 101, so 13 bytes are consumed.
    end = uint64_t(bits.start()) + ((bits.bitPos() + 7) >> 3);
  }
  DecoderInput.position = end > UINT32_MAX ? UINT32_MAX : uint32_t(end);
}

}  // namespace folio
