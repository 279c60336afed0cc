#pragma once
// The simple stream filter stages: Flate (with the PNG and TIFF predictors), RunLength, ASCIIHex
// and ASCII85. Each stage reads `inLength` bytes and writes at most `capacity` bytes into `out`,
// reporting the count in `outLength`; what would go beyond the capacity is never written.
#include <cstdint>

// Inflates a zlib stream. Success only when the stream ends properly (checksum included); a
// truncated or damaged stream, or one whose output exceeds `capacity`, fails as a whole:
// `outLength` -1 and, when there is room, out[0] = 0.
void DecodeFlate(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);

// Inflates a zlib stream no further than `capacity` bytes: success when the stream ends properly
// before then (as DecodeFlate) or still holds more once they are written (the rest is not
// inflated); a stream damaged or cut short before then fails: `outLength` -1.
void InflatePrefix(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);

// The predictor entries of a FlateDecode DecodeParms dictionary; -1 marks an absent entry.
struct PredictorParams {
  int32_t predictor = -1;
  int32_t columns = -1;
  int32_t colors = 1;
  int32_t bitsPerComponent = 8;
};

// Undoes a TIFF (2) or PNG (10 and above) predictor in place. PNG data loses its tag bytes and any
// trailing partial row, so `length` shrinks; TIFF keeps its length. Parameters that make no sense
// (absent, not positive, a row that overflows or is longer than the data) leave the data as it is.
void ApplyPredictor(const PredictorParams& p, uint8_t* buffer, int32_t& length);

// One PNG row of `rowBytes` bytes decoded from `raw` into `row`. `prior` is the decoded row above,
// or null for the first row (all zeros). `row` may lie below `raw` in the same buffer.
void PngAverageRow(uint8_t* row, const uint8_t* raw, const uint8_t* prior, int32_t rowBytes, int32_t bytesPerPixel);
void PngPaethRow(uint8_t* row, const uint8_t* raw, const uint8_t* prior, int32_t rowBytes, int32_t bytesPerPixel);

void DecodeRunLength(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);
void DecodeAsciiHex(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);
void DecodeAscii85(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity);
