#include "codecs/lzw_decoder.h"

#include <algorithm>
#include <cstring>
#include <memory>

C_PDF_LzwDecoder::C_PDF_LzwDecoder(const uint8_t* input, int32_t inputLength)
    : input_(input), inputLength_(input ? std::max(inputLength, 0) : 0) {
  for (int32_t code = 0; code < 256; ++code) table_[code] = Entry{1, -1, static_cast<uint8_t>(code)};
  for (int32_t code = 256; code < kTableSize; ++code) table_[code] = Entry{0, -1, 0};
  Reset();
}

void C_PDF_LzwDecoder::Reset() {
  nextCode_ = 258;
  codeWidth_ = 9;
  sequenceLength_ = 0;
  sequenceIndex_ = 0;
  firstCode_ = true;
}

int32_t C_PDF_LzwDecoder::ReadCode() {
  while (bitCount_ < codeWidth_) {
    if (inputPosition_ >= inputLength_) return -1;
    bitBuffer_ = (bitBuffer_ << 8) | input_[inputPosition_++];
    bitCount_ += 8;
  }
  bitCount_ -= codeWidth_;
  return static_cast<int32_t>((bitBuffer_ >> bitCount_) & ((1u << codeWidth_) - 1));
}

bool C_PDF_LzwDecoder::NextSequence() {
  if (endOfData_) return false;
  int32_t code = ReadCode();
  while (code == kClearCode) {
    Reset();
    code = ReadCode();
  }
  if (code < 0 || code == kEndCode) {
    endOfData_ = true;
    return false;
  }
  if (nextCode_ >= kTableSize) {
    // The table is full and no clear code came: start over, the code at hand being the first.
    Reset();
  }

  int32_t length;
  if (code < 256) {
    sequence_[0] = static_cast<uint8_t>(code);
    length = 1;
  } else if (code < nextCode_ && !firstCode_) {
    // Entries from 258 exist only once a code after a reset has added them.
    length = table_[code].length;
    int32_t walk = code;
    for (int32_t i = length - 1; i >= 0; --i) {
      sequence_[i] = table_[walk].last;
      walk = table_[walk].prefix;
    }
  } else if (code == nextCode_ && !firstCode_ && sequenceLength_ > 0 && sequenceLength_ < kTableSize) {
    // The code being defined: the previous sequence (still in the buffer) and its own first byte.
    length = sequenceLength_ + 1;
    sequence_[sequenceLength_] = sequence_[0];
  } else {
    // A code the table cannot hold yet, or a table code right after a reset.
    endOfData_ = true;
    return false;
  }

  firstByte_ = sequence_[0];
  if (!firstCode_) {
    table_[nextCode_] = Entry{table_[previousCode_].length + 1, previousCode_, static_cast<uint8_t>(firstByte_)};
    ++nextCode_;
    if (nextCode_ + earlyChange_ == 512) {
      codeWidth_ = 10;
    } else if (nextCode_ + earlyChange_ == 1024) {
      codeWidth_ = 11;
    } else if (nextCode_ + earlyChange_ == 2048) {
      codeWidth_ = 12;
    }
  } else {
    firstCode_ = false;
  }
  previousCode_ = code;
  sequenceLength_ = length;
  sequenceIndex_ = 0;
  return true;
}

int32_t C_PDF_LzwDecoder::Read(uint8_t* dst, int32_t room) {
  int32_t written = 0;
  while (written < room) {
    if (sequenceIndex_ >= sequenceLength_ && !NextSequence()) break;
    const int32_t n = std::min(room - written, sequenceLength_ - sequenceIndex_);
    std::memcpy(dst + written, sequence_ + sequenceIndex_, static_cast<size_t>(n));
    sequenceIndex_ += n;
    written += n;
  }
  return written;
}

void DecodeLzw(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  outLength = 0;
  if (!out || capacity <= 0) return;
  auto decoder = std::make_unique<C_PDF_LzwDecoder>(in, inLength);
  outLength = decoder->Read(out, capacity);
  if (outLength < capacity) out[outLength] = 0;
}
