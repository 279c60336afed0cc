#pragma once
// What the JBIG2 decoder keeps of a segment after decoding it, for later segments that refer to it.
#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/mq_decoder.h"

struct C_PDF_Jbig2StoredSegment {
  explicit C_PDF_Jbig2StoredSegment(uint32_t number = 0) : segmentNumber(number) {}
  virtual ~C_PDF_Jbig2StoredSegment() = default;
  // 0 region image, 1 symbol dictionary, 2 pattern dictionary, 3 code table.
  virtual int Kind() const = 0;

  uint32_t segmentNumber;
};

class C_PDF_BilevelImage;

// The destructors of the sets are defined where the image type is complete.
struct C_PDF_Jbig2SymbolSet : C_PDF_Jbig2StoredSegment {
  using C_PDF_Jbig2StoredSegment::C_PDF_Jbig2StoredSegment;
  ~C_PDF_Jbig2SymbolSet() override;
  int Kind() const override { return 1; }

  std::vector<std::unique_ptr<C_PDF_BilevelImage>> symbols;
  // The contexts as they stood after decoding, when the dictionary asked for them to be kept.
  std::unique_ptr<C_PDF_MqContextTable> genericContexts;
  std::unique_ptr<C_PDF_MqContextTable> refinementContexts;
};

struct C_PDF_Jbig2PatternSet : C_PDF_Jbig2StoredSegment {
  using C_PDF_Jbig2StoredSegment::C_PDF_Jbig2StoredSegment;
  ~C_PDF_Jbig2PatternSet() override;
  int Kind() const override { return 2; }

  std::vector<std::unique_ptr<C_PDF_BilevelImage>> patterns;
};

// One line of a Huffman code table: values rangeLow .. rangeLow + 2^rangeLength - 1 behind a
// prefix code of prefixLength bits. Special range lengths mark the special lines.
struct C_PDF_Jbig2HuffmanLine {
  int32_t rangeLow = 0;
  uint32_t prefixLength = 0;
  uint32_t rangeLength = 0;
  uint32_t prefixCode = 0;
};
constexpr uint32_t kJbig2HuffmanEnd = 0xFFFFFFFF;
constexpr uint32_t kJbig2HuffmanOutOfBand = 0xFFFFFFFE;
constexpr uint32_t kJbig2HuffmanLowerRange = 0xFFFFFFFD;

struct C_PDF_Jbig2HuffmanTable : C_PDF_Jbig2StoredSegment {
  using C_PDF_Jbig2StoredSegment::C_PDF_Jbig2StoredSegment;
  int Kind() const override { return 3; }

  std::vector<C_PDF_Jbig2HuffmanLine> lines;  // ends with a line whose range length is kJbig2HuffmanEnd
};
