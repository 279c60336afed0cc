#pragma once
// The MQ arithmetic decoder shared by the JBIG2 and JPX decoders (the software-conventions decoder
// with the code register complemented). It reads from DecoderInput.
#include <cstdint>
#include <vector>

#include "codecs/decoder_input.h"

namespace folio {
// The probability estimation table: Qe, next state after an MPS, after an LPS, MPS switch.
struct MqQeEntry {
  uint16_t qe;
  uint8_t nmps, nlps, switchFlag;
};
// 128 rows so that any state byte indexes inside it: rows past 46 repeat row 46.
extern const MqQeEntry kMqQeTable[128];
}  // namespace folio

// Probability states: each byte holds (state index * 2) + MPS.
struct C_PDF_MqContextTable {
  uint32_t size = 0;
  std::vector<uint8_t> states;

  explicit C_PDF_MqContextTable(uint32_t count = 2) { Reset(count); }
  // Resizes to `count` entries, all state 0 with MPS 0.
  void Reset(uint32_t count) { size = count; states.assign(count, 0); }
  uint8_t& operator[](uint32_t i) { return states[i]; }
};

class C_PDF_MqDecoder {
 public:
  // INITDEC: starts decoding at DecoderInput's current position.
  void Start();
  // A byte budget for the bytes this decoder may consume (JPX code-block contributions): while it is
  // positive each byte read decreases it; at 0 bytes read as 0xFF without consuming input; negative
  // means unlimited (the default; JBIG2 never sets one).
  void SetBudget(int64_t bytes) { budget_ = bytes; }
  int64_t Budget() const { return budget_; }
  // DECODE with the given context state byte, updated in place; returns the decoded bit. The common
  // case (an MPS without renormalisation) stays inline.
  int DecodeBit(uint8_t& context) {
    uint32_t index = context >> 1;
    uint32_t qe = folio::kMqQeTable[index].qe;
    a_ -= qe;
    if ((c_ >> 16) < a_ && (a_ & 0x8000)) return context & 1;
    return DecodeRest(context, index);
  }

 private:
  // The exchanges and the renormalisation, after A has been reduced by Qe.
  int DecodeRest(uint8_t& context, uint32_t index);
  uint8_t ReadByte();
  uint8_t PeekByte() const;
  void ByteIn();

  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint8_t b_ = 0;
  int64_t budget_ = -1;
};

// Kept inline so that a decoding loop can hold the registers in machine registers.
inline uint8_t C_PDF_MqDecoder::ReadByte() {
  if (budget_ == 0) return 0xFF;
  if (budget_ > 0) --budget_;
  return DecoderInput.ByteOrFF();
}

inline uint8_t C_PDF_MqDecoder::PeekByte() const { return budget_ == 0 ? 0xFF : DecoderInput.PeekOrFF(); }

inline void C_PDF_MqDecoder::ByteIn() {
  if (b_ == 0xFF) {
    if (PeekByte() > 0x8F) {
      ct_ = 8;  // a marker: the byte stays unread and 1-bits are fed from here on
    } else {
      b_ = ReadByte();
      c_ += 0xFE00 - (uint32_t(b_) << 9);
      ct_ = 7;
    }
  } else {
    b_ = ReadByte();
    c_ += 0xFF00 - (uint32_t(b_) << 8);
    ct_ = 8;
  }
}

inline int C_PDF_MqDecoder::DecodeRest(uint8_t& context, uint32_t index) {
  if (index > 46) index = 46;
  int mps = context & 1;
  const folio::MqQeEntry& e = folio::kMqQeTable[index];
  int d;
  if ((c_ >> 16) < a_) {
    // MPS exchange
    if (a_ < e.qe) {
      d = 1 - mps;
      if (e.switchFlag) mps = 1 - mps;
      index = e.nlps;
    } else {
      d = mps;
      index = e.nmps;
    }
  } else {
    c_ -= a_ << 16;
    // LPS exchange
    if (a_ < e.qe) {
      d = mps;
      index = e.nmps;
    } else {
      d = 1 - mps;
      if (e.switchFlag) mps = 1 - mps;
      index = e.nlps;
    }
    a_ = e.qe;
  }
  context = uint8_t((index << 1) | mps);
  do {
    if (ct_ == 0) ByteIn();
    a_ <<= 1;
    c_ <<= 1;
    --ct_;
  } while ((a_ & 0x8000) == 0);
  return d;
}
