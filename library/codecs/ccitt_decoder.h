#pragma once
// CCITTFaxDecode: bi-level images coded with Modified Huffman, Modified READ (T.4) or Modified
// Modified READ (T.6). Output rows are one bit per pixel, padded to whole bytes.
#include <cstdint>
#include <vector>

class C_PDF_CcittDecoder {
 public:
  // Columns of 0 or less, or above kMaxColumns, give an image without rows.
  C_PDF_CcittDecoder(const uint8_t* input, int32_t inputLength, int32_t K, bool endOfLine, bool byteAlign,
                     int32_t columns, int32_t rows, bool endOfBlock, bool blackIs1);

  // Copies up to `room` bytes of decoded rows to `dst`; returns how many. 0 means the image has ended.
  int32_t Read(uint8_t* dst, int32_t room);

  static constexpr int32_t kMaxColumns = 1000000;

 private:
  // Input bits, most significant first, in a 64-bit window whose valid bits sit at the top.
  void Fill() {
    while (bitCount_ <= 56 && inputPosition_ < inputLength_) {
      bitBuffer_ |= static_cast<uint64_t>(input_[inputPosition_++]) << (56 - bitCount_);
      bitCount_ += 8;
    }
  }
  // The next n bits (n <= 32), zero-padded past the end of the input; call Fill first.
  uint32_t Peek(int n) const { return static_cast<uint32_t>(bitBuffer_ >> (64 - n)); }
  void Skip(int n) {
    if (n >= bitCount_) {
      bitBuffer_ = 0;
      bitCount_ = 0;
    } else {
      bitBuffer_ <<= n;
      bitCount_ -= n;
    }
  }
  bool HasBits() {
    Fill();
    return bitCount_ > 0;
  }

  void SkipLeadingEndOfLine();
  // Skips zero fill and consumes an end-of-line code when one follows; true when it did.
  bool SkipToEndOfLine();
  // Decodes the next row into the coding line; false when no row came out (the image has ended).
  bool DecodeRow();
  // Writes the blank rows that follow a blank row as single bits, all but the last of such a run,
  // into dst (whole rows within room); their number.
  int32_t RepeatBlankRows(uint8_t* dst, int32_t room);
  bool DecodeTwoDimensionalRow();
  bool DecodeOneDimensionalRow();
  // One run of the given colour: make-up codes and one terminating code. Sets `exhausted` when
  // the input had no bits left for a code.
  int32_t ReadRun(int black, bool& exhausted);
  // Appends a change at `position`; a change at the position of the last one cancels it.
  bool AddChange(int32_t position);
  bool CloseRow();
  bool FinishCutRow(int32_t position);
  void EndRow();
  void RenderRow(uint8_t* dst) const;

  int32_t k_;
  bool endOfLine_;  // end-of-line codes are promised: matters only with byte alignment
  bool byteAlign_;
  int32_t columns_;
  int32_t rows_;
  bool endOfBlock_;
  bool blackIs1_;
  // Changing elements: the positions where the colour flips, white first, closed with columns.
  std::vector<int32_t> referenceLine_;
  std::vector<int32_t> codingLine_;
  int32_t codingCount_ = 0;
  bool endOfData_ = false;
  int32_t row_ = 0;
  bool nextRowTwoDimensional_;
  int32_t rowBytes_ = 0;
  // The last decoded row as bytes, while part of it waits for room in the caller's buffer.
  std::vector<uint8_t> rowBuffer_;
  int32_t rowBufferPosition_ = 0;

  const uint8_t* input_;
  int32_t inputLength_;
  int32_t inputPosition_ = 0;
  uint64_t bitBuffer_ = 0;
  int32_t bitCount_ = 0;
};

// Decodes the whole input into `out`, at most `capacity` bytes, and sets outLength to the bytes
// written. A zero byte follows them when there is room (not counted).
void DecodeCcittFax(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity,
                    int32_t K, bool EndOfLine, bool EncodedByteAlign, int32_t Columns, int32_t Rows,
                    bool EndOfBlock, bool BlackIs1);
