/*
 * Reads big-endian integers from the shared input record through one byte loop, whose 32-bit
 * result the narrower readers cut down only on success.
 */
#include "codecs/decoder_input.h"

C_PDF_DecoderInput DecoderInput;

namespace {
// Reads `count` big-endian bytes; fails (still advancing past every attempted byte) when any lies past the end.
bool ReadBigEndian(C_PDF_DecoderInput& in, int count, uint32_t& out) {
  uint32_t value = 0;
  bool ok = true;
  for (int i = 0; i < count; ++i) {
    // Must precede ByteOrFF, which advances the position this test looks at.
    if (in.position >= in.length || !in.data) ok = false;
    value = (value << 8) | in.ByteOrFF();
  }
  out = value;
  return ok;
}
}  // namespace

bool C_PDF_DecoderInput::ReadU8(uint8_t& out) {
  uint32_t v;
  bool ok = ReadBigEndian(*this, 1, v);
  if (ok) out = uint8_t(v);
  return ok;
}
bool C_PDF_DecoderInput::ReadS8(int8_t& out) {
  uint32_t v;
  bool ok = ReadBigEndian(*this, 1, v);
  if (ok) out = int8_t(uint8_t(v));
  return ok;
}
bool C_PDF_DecoderInput::ReadU16(uint16_t& out) {
  uint32_t v;
  bool ok = ReadBigEndian(*this, 2, v);
  if (ok) out = uint16_t(v);
  return ok;
}
// Unlike the narrower readers, this overwrites out even on failure: with only 12 34 left, out
// becomes 0x1234FFFF.
bool C_PDF_DecoderInput::ReadU32(uint32_t& out) { return ReadBigEndian(*this, 4, out); }
