/*
 * Holds the probability table that drives the MQ decoder, and the start-up of its registers. Each
 * decoded bit looks up its context's row for the interval size and the next state. Start must run
 * before the first DecodeBit, and a byte budget must be set before Start, which already consumes
 * input.
 */
#include "codecs/mq_decoder.h"

#include "codecs/decoder_input.h"

namespace folio {
// Probability estimation table (T.88 Table E.1 / ISO 15444-1 Table C.2).
const MqQeEntry kMqQeTable[128] = {
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},  {0x0521, 5, 29, 0},
    {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},  {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0},
    {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0}, {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1},
    {0x5401, 16, 14, 0}, {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0}, {0x1C01, 25, 22, 0},
    {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0}, {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0},
    {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0}, {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0},
    {0x02A1, 36, 33, 0}, {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0}, {0x0005, 45, 42, 0},
    {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
    // Unreachable states (a state byte holds at most 127): they behave as state 46.
#define FOLIO_MQ_LAST {0x5601, 46, 46, 0}
#define FOLIO_MQ_LAST8 FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST, FOLIO_MQ_LAST
    FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST8,
    FOLIO_MQ_LAST8, FOLIO_MQ_LAST8, FOLIO_MQ_LAST,
#undef FOLIO_MQ_LAST8
#undef FOLIO_MQ_LAST
};
}  // namespace folio

// The first byte stays in b_ because ByteIn checks it for 0xFF before taking the next. Bytes 0x84,
// 0x21 make c_ 0x7BDE00, then 0x3DEF0000 after the shift, with ct_ left at 1. A starts with bit 15
// set, as renormalisation keeps it.
void C_PDF_MqDecoder::Start() {
  b_ = ReadByte();
  c_ = uint32_t(b_ ^ 0xFF) << 16;
  ByteIn();
  c_ <<= 7;
  ct_ -= 7;
  a_ = 0x8000;
}
