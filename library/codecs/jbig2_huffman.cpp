/*
 * Turns prefix lengths into canonical codes and reads values with them. A table, built in or read
 * from the data, goes through AssignJbig2PrefixCodes, which sorts its lines and closes them with
 * an end marker; DecodeJbig2Huffman relies on that order to find a line without scanning. Bits
 * come through Jbig2BitReader, which fetches bytes from the shared DecoderInput. A code and its
 * extra bits must therefore be read with the same reader, as the unread part of the current byte
 * exists only in its buffer.
 */
#include "codecs/jbig2_huffman.h"

#include <algorithm>
#include <array>

#include "codecs/decoder_input.h"

namespace folio {

// A byte is fetched only when a bit of it is needed, so a Reset after the eighth bit of a byte
// loses nothing.
int Jbig2BitReader::ReadBit() {
  if (count == 0) {
    buffer = DecoderInput.ByteOrFF();
    count = 8;
  }
  --count;
  return int((buffer >> count) & 1);
}

// The first bit read ends up most significant: bits 1, 0, 1 give 5. With n = 0 nothing is read and
// the result is 0.
uint32_t Jbig2BitReader::ReadBits(int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 1) | uint32_t(ReadBit());
  return v;
}

// Works on a copy and swaps it in at the end, so a false return leaves the caller's lines as they
// were.
bool AssignJbig2PrefixCodes(std::vector<C_PDF_Jbig2HuffmanLine>& lines) {
  std::vector<C_PDF_Jbig2HuffmanLine> coded;
  uint32_t maxLength = 0;
  for (const auto& l : lines) {
    // An old end marker is dropped here because a new one is appended below; lines already coded
    // can be passed in again without gaining a second marker.
    if (l.rangeLength == kJbig2HuffmanEnd || l.prefixLength == 0) continue;
    if (l.prefixLength > 32) return false;
    coded.push_back(l);
    maxLength = std::max(maxLength, l.prefixLength);
  }
  // The sort has to be stable: codes of equal length are handed out in line order, so swapping two
  // such lines would swap their codes.
  std::stable_sort(coded.begin(), coded.end(),
                   [](const auto& a, const auto& b) { return a.prefixLength < b.prefixLength; });
  uint64_t firstCode = 0, countAtPrevious = 0;
  size_t i = 0;
  for (uint32_t len = 1; len <= maxLength; ++len) {
    // The first code of a length follows the last one of the length before, with a 0 bit appended.
    // Lengths 1, 2, 3, 3 give 0, then (0 + 1) << 1 = binary 10, then (2 + 1) << 1 = binary 110,
    // and 111.
    firstCode = (firstCode + countAtPrevious) << 1;
    uint64_t code = firstCode;
    countAtPrevious = 0;
    for (; i < coded.size() && coded[i].prefixLength == len; ++i, ++code, ++countAtPrevious)
      coded[i].prefixCode = uint32_t(code);
  }
  C_PDF_Jbig2HuffmanLine end;
  end.rangeLength = kJbig2HuffmanEnd;
  coded.push_back(end);
  lines.swap(coded);
  return true;
}

namespace {
struct Row {
  int32_t low;
  uint32_t prefix, range;
};
// Equal to a plain range length of 32, so an upper range line is decoded like an ordinary one with
// 32 extra bits, whereas L and O are markers the decoder tests for.
constexpr uint32_t U = 32;  // upper range line
constexpr uint32_t L = kJbig2HuffmanLowerRange;
constexpr uint32_t O = kJbig2HuffmanOutOfBand;

// The standard tables, lines in the standard's order: ordinary lines by value, then the lower range,
// upper range and out-of-band lines.
const std::vector<std::vector<Row>> kTables = {
    {{0, 1, 4}, {16, 2, 8}, {272, 3, 16}, {65808, 3, U}},
    {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {75, 6, U}, {0, 6, O}},
    {{-256, 8, 8}, {0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 4, 3}, {11, 5, 6}, {-257, 8, L}, {75, 7, U}, {0, 6, O}},
    {{1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {76, 5, U}},
    {{-255, 7, 8}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {4, 4, 3}, {12, 5, 6}, {-256, 7, L}, {76, 6, U}},
    {{-2048, 5, 10}, {-1024, 4, 9}, {-512, 4, 8}, {-256, 4, 7}, {-128, 5, 6}, {-64, 5, 5}, {-32, 4, 5},
     {0, 2, 7}, {128, 3, 7}, {256, 3, 8}, {512, 4, 9}, {1024, 4, 10}, {-2049, 6, L}, {2048, 6, U}},
    {{-1024, 4, 9}, {-512, 3, 8}, {-256, 4, 7}, {-128, 5, 6}, {-64, 5, 5}, {-32, 4, 5}, {0, 4, 5},
     {32, 5, 5}, {64, 5, 6}, {128, 4, 7}, {256, 3, 8}, {512, 3, 9}, {1024, 3, 10}, {-1025, 5, L}, {2048, 5, U}},
    {{-15, 8, 3}, {-7, 9, 1}, {-5, 8, 1}, {-3, 9, 0}, {-2, 7, 0}, {-1, 4, 0}, {0, 2, 1}, {2, 5, 0},
     {3, 6, 0}, {4, 3, 4}, {20, 6, 1}, {22, 4, 4}, {38, 4, 5}, {70, 5, 6}, {134, 5, 7}, {262, 6, 7},
     {390, 7, 8}, {646, 6, 10}, {-16, 9, L}, {1670, 9, U}, {0, 2, O}},
    {{-31, 8, 4}, {-15, 9, 2}, {-11, 8, 2}, {-7, 9, 1}, {-5, 7, 1}, {-3, 4, 1}, {-1, 3, 1}, {1, 3, 1},
     {3, 5, 1}, {5, 6, 1}, {7, 3, 5}, {39, 6, 2}, {43, 4, 5}, {75, 4, 6}, {139, 5, 7}, {267, 5, 8},
     {523, 6, 8}, {779, 7, 9}, {1291, 6, 11}, {-32, 9, L}, {3339, 9, U}, {0, 2, O}},
    {{-21, 7, 4}, {-5, 8, 0}, {-4, 7, 0}, {-3, 5, 0}, {-2, 2, 2}, {2, 5, 0}, {3, 6, 0}, {4, 7, 0},
     {5, 8, 0}, {6, 2, 6}, {70, 5, 5}, {102, 6, 5}, {134, 6, 6}, {198, 6, 7}, {326, 6, 8}, {582, 6, 9},
     {1094, 6, 10}, {2118, 7, 11}, {-22, 8, L}, {4166, 8, U}, {0, 2, O}},
    {{1, 1, 0}, {2, 2, 1}, {4, 4, 0}, {5, 4, 1}, {7, 5, 1}, {9, 5, 2}, {13, 6, 2}, {17, 7, 2},
     {21, 7, 3}, {29, 7, 4}, {45, 7, 5}, {77, 7, 6}, {141, 7, U}},
    {{1, 1, 0}, {2, 2, 0}, {3, 3, 1}, {5, 5, 0}, {6, 5, 1}, {8, 6, 1}, {10, 7, 0}, {11, 7, 1},
     {13, 7, 2}, {17, 7, 3}, {25, 7, 4}, {41, 8, 5}, {73, 8, U}},
    {{1, 1, 0}, {2, 3, 0}, {3, 4, 0}, {4, 5, 0}, {5, 4, 1}, {7, 3, 3}, {15, 6, 1}, {17, 6, 2},
     {21, 6, 3}, {29, 6, 4}, {45, 6, 5}, {77, 7, 6}, {141, 7, U}},
    {{-2, 3, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 3, 0}},
    {{-24, 7, 4}, {-8, 6, 2}, {-4, 5, 1}, {-2, 4, 0}, {-1, 3, 0}, {0, 1, 0}, {1, 3, 0}, {2, 4, 0},
     {3, 5, 1}, {5, 6, 2}, {9, 7, 4}, {-25, 7, L}, {25, 7, U}},
};

std::array<std::vector<C_PDF_Jbig2HuffmanLine>, 15> BuildStandardTables() {
  std::array<std::vector<C_PDF_Jbig2HuffmanLine>, 15> out;
  for (size_t t = 0; t < kTables.size(); ++t) {
    for (const Row& r : kTables[t]) {
      C_PDF_Jbig2HuffmanLine line;
      line.rangeLow = r.low;
      line.prefixLength = r.prefix;
      line.rangeLength = r.range;
      out[t].push_back(line);
    }
    AssignJbig2PrefixCodes(out[t]);
  }
  return out;
}
}  // namespace

// The tables are built on the first call and kept, so the returned reference stays valid. An n
// outside 1 to 15 gets table 1.
const std::vector<C_PDF_Jbig2HuffmanLine>& StandardJbig2Table(int n) {
  static const auto tables = BuildStandardTables();
  if (n < 1 || n > 15) n = 1;
  return tables[size_t(n - 1)];
}

// The lines are ordered by prefix length with canonical codes, so the codes of one length are
// consecutive: at each length the candidate line is found from the first code of that length, and
// the next length's lines by a binary search. A value costs its code length times the logarithm of
// the table size, not a walk over every line (a symbol-ID table has one per symbol).
Jbig2HuffmanResult DecodeJbig2Huffman(Jbig2BitReader& reader, const std::vector<C_PDF_Jbig2HuffmanLine>& lines,
                                      int32_t& value) {
  // The end marker stands last (AssignJbig2PrefixCodes puts it there): no walk to find it.
  size_t n = lines.size();
  if (n > 0 && lines[n - 1].rangeLength == kJbig2HuffmanEnd) --n;
  uint32_t code = 0, length = 0;
  size_t i = 0;
  while (i < n && lines[i].prefixLength == 0) ++i;
  // Each turn tries one code length, and i stands at the first line of that length. Only as many
  // bits are read as the length needs, so a match leaves the reader right behind the code.
  while (i < n) {
    ++reader.tableSteps;
    const uint32_t len = lines[i].prefixLength;
    while (length < len) {
      code = (code << 1) | uint32_t(reader.ReadBit());
      ++length;
    }
    const C_PDF_Jbig2HuffmanLine* match = nullptr;
    // Codes of one length are consecutive, so the distance from the first code is the distance in
    // lines; the n - i bound keeps the index inside the table. With standard table 1, bits 110
    // fail at lengths 1 and 2, where the candidate line is a longer one, and at length 3 hit the
    // line starting at 272.
    if (length == len && code >= lines[i].prefixCode && code - lines[i].prefixCode < n - i) {
      const C_PDF_Jbig2HuffmanLine& candidate = lines[i + (code - lines[i].prefixCode)];
      if (candidate.prefixLength == len && candidate.prefixCode == code) match = &candidate;
    }
    if (match) {
      // No extra bits follow this code, and value is left unchanged.
      if (match->rangeLength == kJbig2HuffmanOutOfBand) return Jbig2HuffmanResult::kOutOfBand;
      int64_t v;
      if (match->rangeLength == kJbig2HuffmanLowerRange) {
        // Counts downwards: a rangeLow of -257 with extra bits worth 3 gives -260.
        v = int64_t(match->rangeLow) - int64_t(reader.ReadBits(32));
      } else {
        uint32_t bits = match->rangeLength >= 32 ? 32 : match->rangeLength;
        v = int64_t(match->rangeLow) + int64_t(bits ? reader.ReadBits(int(bits)) : 0);
      }
      // 32 extra bits added to or taken from rangeLow can leave the int32_t range.
      value = int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
      return Jbig2HuffmanResult::kValue;
    }
    i = size_t(std::upper_bound(lines.begin() + ptrdiff_t(i), lines.begin() + ptrdiff_t(n), len,
                                [](uint32_t l, const C_PDF_Jbig2HuffmanLine& line) { return l < line.prefixLength; }) -
               lines.begin());
  }
  return Jbig2HuffmanResult::kNoMatch;
}

}  // namespace folio
