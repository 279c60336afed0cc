#pragma once
// The input record that the JBIG2 and JPX decoders read through. One decoder uses it at a time.
// A read at or past the end yields no byte (the integer readers fail, the bit-level readers see
// 0xFF), and the position still advances by one for each attempted byte.
#include <cstdint>

struct C_PDF_DecoderInput {
  const uint8_t* data = nullptr;
  uint32_t position = 0;  // bytes consumed; the next byte is data[position]
  uint32_t length = 0;    // bytes available

  void Reset(const uint8_t* bytes, uint32_t count) { data = bytes; position = 0; length = count; }
  uint32_t Remaining() const { return position < length ? length - position : 0; }

  // Next byte, or 0xFF past the end; always advances.
  uint8_t ByteOrFF() {
    uint8_t b = (position < length && data) ? data[position] : 0xFF;
    if (position != UINT32_MAX) ++position;
    return b;
  }
  // Byte at position + ahead without consuming it, or 0xFF past the end.
  uint8_t PeekOrFF(uint32_t ahead = 0) const {
    uint64_t p = uint64_t(position) + ahead;
    return (p < length && data) ? data[p] : 0xFF;
  }
  bool ReadU8(uint8_t& out);
  bool ReadS8(int8_t& out);
  bool ReadU16(uint16_t& out);
  bool ReadU32(uint32_t& out);
  // Moves the position, clamped so it never wraps.
  void Skip(uint32_t count) {
    uint64_t p = uint64_t(position) + count;
    position = p > UINT32_MAX ? UINT32_MAX : uint32_t(p);
  }
};

extern C_PDF_DecoderInput DecoderInput;
