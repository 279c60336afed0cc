#pragma once
// LZWDecode: variable-width (9 to 12 bit) LZW with early change, as PDF and TIFF write it.
#include <cstdint>

class C_PDF_LzwDecoder {
 public:
  C_PDF_LzwDecoder(const uint8_t* input, int32_t inputLength);

  // Copies up to `room` decoded bytes to `dst`; returns how many. 0 means the data has ended.
  int32_t Read(uint8_t* dst, int32_t room);

  static constexpr int32_t kClearCode = 256;
  static constexpr int32_t kEndCode = 257;
  static constexpr int32_t kTableSize = 4097;

 private:
  struct Entry {
    int32_t length;
    int32_t prefix;
    uint8_t last;
  };

  void Reset();
  // The next code, or -1 when the input cannot supply a whole one.
  int32_t ReadCode();
  // Decodes the next code into the sequence buffer; false at the end of the data.
  bool NextSequence();

  const uint8_t* input_;
  int32_t inputLength_;
  int32_t inputPosition_ = 0;
  int32_t earlyChange_ = 1;
  bool endOfData_ = false;
  uint32_t bitBuffer_ = 0;
  int32_t bitCount_ = 0;
  Entry table_[kTableSize];
  int32_t nextCode_ = 258;
  int32_t codeWidth_ = 9;
  int32_t previousCode_ = -1;
  int32_t firstByte_ = 0;
  uint8_t sequence_[kTableSize];
  int32_t sequenceLength_ = 0;
  int32_t sequenceIndex_ = 0;
  bool firstCode_ = true;
};

// Decodes the whole input into `out`, at most `capacity` bytes, and sets outLength to the bytes
// written. A zero byte follows them when there is room (not counted).
void DecodeLzw(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);
