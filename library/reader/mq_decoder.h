#pragma once
// The MQ arithmetic decoder shared by the JBIG2 and JPX decoders (the software-conventions decoder
// with the code register complemented). It reads from DecoderInput.
#include <cstdint>
#include <vector>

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
  // DECODE with the given context state byte, updated in place; returns the decoded bit.
  int DecodeBit(uint8_t& context);

 private:
  uint8_t ReadByte();
  uint8_t PeekByte() const;
  void ByteIn();

  uint32_t c_ = 0;
  uint32_t a_ = 0;
  int ct_ = 0;
  uint8_t b_ = 0;
  int64_t budget_ = -1;
};
