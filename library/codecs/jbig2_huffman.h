#pragma once
// Huffman coding for JBIG2: the bit reader shared by Huffman codes, raw fields and code tables,
// prefix-code assignment, the standard tables and the decoding of one value.
#include <cstdint>
#include <vector>

#include "codecs/jbig2_stored_segment.h"

namespace folio {

// Reads DecoderInput bit by bit, most significant bit first; bytes past the end read as 0xFF.
struct Jbig2BitReader {
  uint32_t buffer = 0;
  int count = 0;
  uint64_t tableSteps = 0;  // code lengths tried by DecodeJbig2Huffman, for cost checks

  // Byte alignment: the unread bits of the current byte are dropped.
  void Reset() { buffer = 0; count = 0; }
  int ReadBit();
  // Up to 32 bits.
  uint32_t ReadBits(int n);
};

// Gives the lines with a non-zero prefix length their codes (lines with length 0 keep none) and
// returns the lines ordered by prefix length, the end marker last. False when a length exceeds 32.
bool AssignJbig2PrefixCodes(std::vector<C_PDF_Jbig2HuffmanLine>& lines);

// Standard table B.n, n from 1 to 15, codes assigned.
const std::vector<C_PDF_Jbig2HuffmanLine>& StandardJbig2Table(int n);

// Decodes one value with `lines` as AssignJbig2PrefixCodes leaves them (by prefix length, the end
// marker last).
enum class Jbig2HuffmanResult { kValue, kOutOfBand, kNoMatch };
Jbig2HuffmanResult DecodeJbig2Huffman(Jbig2BitReader& reader, const std::vector<C_PDF_Jbig2HuffmanLine>& lines,
                                      int32_t& value);

}  // namespace folio
