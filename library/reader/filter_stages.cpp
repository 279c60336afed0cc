#include "reader/filter_stages.h"

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/text_tests.h"

namespace {

// Ends an inflate stream however the decoding leaves it.
struct InflateStream {
  z_stream z{};
  bool open = false;
  ~InflateStream() {
    if (open) inflateEnd(&z);
  }
};

void FailFlate(uint8_t* out, int32_t& outLength, int32_t capacity) {
  outLength = -1;
  if (capacity > 0) out[0] = 0;
}

// ---- TIFF predictor 2 ----

void TiffRows8(uint8_t* buffer, int64_t rows, int64_t rowBytes, int64_t colors) {
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = buffer + r * rowBytes;
    for (int64_t i = colors; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - colors]);
  }
}

// Big-endian 16-bit components.
void TiffRows16(uint8_t* buffer, int64_t rows, int64_t rowBytes, int64_t colors) {
  const int64_t components = rowBytes / 2;
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = buffer + r * rowBytes;
    for (int64_t k = colors; k < components; ++k) {
      uint8_t* cur = row + 2 * k;
      const uint8_t* left = cur - 2 * colors;
      const uint32_t v = ((cur[0] << 8) | cur[1]) + ((left[0] << 8) | left[1]);
      cur[0] = static_cast<uint8_t>(v >> 8);
      cur[1] = static_cast<uint8_t>(v);
    }
  }
}

// A component of `bits` (1 to 16) bits at bit offset `pos` of a row, most significant bit first.
// It spans at most three bytes, all inside the row.
uint32_t GetBits(const uint8_t* row, int64_t pos, int32_t bits) {
  const uint8_t* p = row + (pos >> 3);
  const int32_t shift = static_cast<int32_t>(pos & 7);
  const int32_t bytes = (shift + bits + 7) >> 3;
  uint32_t window = 0;
  for (int32_t b = 0; b < bytes; ++b) window = (window << 8) | p[b];
  return (window >> (bytes * 8 - shift - bits)) & ((1u << bits) - 1);
}

// Components narrower than a byte, or of odd widths. Each row is read and rewritten as a bit
// stream: the writer only stores bytes whose bits the reader has already taken. The left
// neighbours of the last pixel are kept in a small ring; with more colours than the ring holds,
// the neighbour lies far enough back to be read from the rewritten row. Padding bits after the
// last component come out as zeros.
void TiffRowsBits(uint8_t* buffer, int64_t rows, int64_t rowBytes, int64_t colors, int64_t components,
                  int32_t bits) {
  constexpr int64_t kRing = 64;
  const uint32_t mask = (1u << bits) - 1;
  uint32_t ring[kRing];
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = buffer + r * rowBytes;
    uint32_t in = 0, out = 0;
    int32_t inBits = 0, outBits = 0;
    int64_t readPos = 0, writePos = 0, slot = 0;
    for (int64_t k = 0; k < components; ++k) {
      while (inBits < bits) {
        in = (in << 8) | row[readPos++];
        inBits += 8;
      }
      inBits -= bits;
      uint32_t v = (in >> inBits) & mask;
      if (k >= colors) v = (v + (colors <= kRing ? ring[slot] : GetBits(row, (k - colors) * bits, bits))) & mask;
      if (colors <= kRing) {
        ring[slot] = v;
        if (++slot == colors) slot = 0;
      }
      out = (out << bits) | v;
      outBits += bits;
      while (outBits >= 8) {
        outBits -= 8;
        row[writePos++] = static_cast<uint8_t>(out >> outBits);
      }
    }
    if (outBits > 0) row[writePos] = static_cast<uint8_t>(out << (8 - outBits));
  }
}

// ---- PNG filters ----
// In all of them `row` may lie a little below `raw` in the same buffer: byte i of raw is read before
// byte i of row is written, and row never reaches raw bytes still to be read.

void PngSubRow(uint8_t* row, const uint8_t* raw, int32_t rowBytes, int32_t bpp) {
  for (int32_t i = 0; i < bpp; ++i) row[i] = raw[i];
  for (int32_t i = bpp; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(raw[i] + row[i - bpp]);
}

void PngUpRow(uint8_t* row, const uint8_t* raw, const uint8_t* prior, int32_t rowBytes) {
  if (!prior) {
    std::memmove(row, raw, rowBytes);
    return;
  }
  for (int32_t i = 0; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(raw[i] + prior[i]);
}

// Opens the stream over the input and the destination; false when the lengths are negative or zlib
// cannot start.
bool StartInflate(InflateStream& s, uint8_t* out, const uint8_t* in, int32_t inLength, int32_t capacity) {
  if (inLength < 0 || capacity < 0) return false;
  const int init = inflateInit(&s.z);
  if (init == Z_MEM_ERROR) throw std::bad_alloc();
  if (init != Z_OK) return false;
  s.open = true;
  s.z.next_in = const_cast<Bytef*>(in);
  s.z.avail_in = static_cast<uInt>(inLength);
  s.z.next_out = out;
  s.z.avail_out = static_cast<uInt>(capacity);
  return true;
}

}  // namespace

void DecodeFlate(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  InflateStream s;
  if (!StartInflate(s, out, in, inLength, capacity)) return FailFlate(out, outLength, capacity);
  // Once the destination is full, inflate goes on into one spare byte: a stream that still has
  // output for it is larger than the capacity and fails; one that only ends (checksum, empty
  // blocks) fits exactly. Every round either consumes input or produces output, so this ends.
  uint8_t spare = 0;
  bool probing = false;
  for (;;) {
    if (s.z.avail_out == 0) {
      if (probing) return FailFlate(out, outLength, capacity);
      probing = true;
      s.z.next_out = &spare;
      s.z.avail_out = 1;
    }
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (probing && s.z.avail_out == 0) return FailFlate(out, outLength, capacity);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    // A wrong checksum comes only after every block was inflated: the data is whole, only the
    // writer's sum of it is off, and dropping the stream would lose a page's text or fonts.
    if (rc == Z_DATA_ERROR && s.z.msg && std::strcmp(s.z.msg, "incorrect data check") == 0) break;
    if (rc != Z_OK) return FailFlate(out, outLength, capacity);  // damaged, truncated, preset dictionary
  }
  outLength = static_cast<int32_t>(s.z.total_out);
}

void InflatePrefix(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  InflateStream s;
  if (!StartInflate(s, out, in, inLength, capacity)) return FailFlate(out, outLength, capacity);
  // Every round either consumes input or produces output, so this ends.
  while (s.z.avail_out > 0) {
    const int rc = inflate(&s.z, Z_NO_FLUSH);
    if (rc == Z_STREAM_END) break;
    if (rc == Z_MEM_ERROR) throw std::bad_alloc();
    if (rc == Z_DATA_ERROR && s.z.msg && std::strcmp(s.z.msg, "incorrect data check") == 0) break;
    if (rc != Z_OK) return FailFlate(out, outLength, capacity);
  }
  outLength = static_cast<int32_t>(s.z.total_out);
}

void PngAverageRow(uint8_t* row, const uint8_t* raw, const uint8_t* prior, int32_t rowBytes, int32_t bytesPerPixel) {
  const int32_t bpp = bytesPerPixel;
  if (!prior) {
    for (int32_t i = 0; i < bpp; ++i) row[i] = raw[i];
    for (int32_t i = bpp; i < rowBytes; ++i) row[i] = static_cast<uint8_t>(raw[i] + (row[i - bpp] >> 1));
    return;
  }
  for (int32_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(raw[i] + (prior[i] >> 1));
  for (int32_t i = bpp; i < rowBytes; ++i)
    row[i] = static_cast<uint8_t>(raw[i] + ((row[i - bpp] + prior[i]) >> 1));
}

void PngPaethRow(uint8_t* row, const uint8_t* raw, const uint8_t* prior, int32_t rowBytes, int32_t bytesPerPixel) {
  const int32_t bpp = bytesPerPixel;
  if (!prior) {  // above and upper-left are 0, so the left neighbour always wins
    PngSubRow(row, raw, rowBytes, bpp);
    return;
  }
  // Left and upper-left are 0 for the first pixel, so the neighbour above always wins there.
  for (int32_t i = 0; i < bpp; ++i) row[i] = static_cast<uint8_t>(raw[i] + prior[i]);
  for (int32_t i = bpp; i < rowBytes; ++i) {
    const int32_t a = row[i - bpp], b = prior[i], c = prior[i - bpp];
    const int32_t pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int32_t predicted = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
    row[i] = static_cast<uint8_t>(raw[i] + predicted);
  }
}

void ApplyPredictor(const PredictorParams& p, uint8_t* buffer, int32_t& length) {
  const bool tiff = p.predictor == 2;
  if (!tiff && p.predictor < 10) return;
  if (p.columns <= 0 || p.colors <= 0 || p.bitsPerComponent <= 0 || p.bitsPerComponent > 16) return;
  if (length <= 0) return;
  const int64_t dataBits = int64_t{length} * 8;
  const int64_t pixelBits = int64_t{p.colors} * p.bitsPerComponent;
  // Checked this way round so that the row size cannot overflow.
  if (pixelBits > dataBits || p.columns > dataBits / pixelBits) return;
  const int64_t rowBytes = (pixelBits * p.columns + 7) / 8;
  if (rowBytes + (tiff ? 0 : 1) > length) return;

  if (tiff) {
    const int64_t rows = length / rowBytes;  // a trailing partial row stays as it is
    if (p.bitsPerComponent == 8)
      TiffRows8(buffer, rows, rowBytes, p.colors);
    else if (p.bitsPerComponent == 16)
      TiffRows16(buffer, rows, rowBytes, p.colors);
    else
      TiffRowsBits(buffer, rows, rowBytes, p.colors, int64_t{p.colors} * p.columns, p.bitsPerComponent);
    return;
  }

  // PNG: every row carries its own filter type, whatever the Predictor value from 10 up.
  const int32_t rb = static_cast<int32_t>(rowBytes);
  const int32_t bpp = static_cast<int32_t>(std::max<int64_t>(1, pixelBits / 8));
  const int64_t rows = length / (rowBytes + 1);
  const uint8_t* prior = nullptr;
  for (int64_t r = 0; r < rows; ++r) {
    uint8_t* row = buffer + r * rowBytes;
    const uint8_t* raw = buffer + r * (rowBytes + 1) + 1;
    switch (raw[-1]) {
      case 1: PngSubRow(row, raw, rb, bpp); break;
      case 2: PngUpRow(row, raw, prior, rb); break;
      case 3: PngAverageRow(row, raw, prior, rb, bpp); break;
      case 4: PngPaethRow(row, raw, prior, rb, bpp); break;
      default: std::memmove(row, raw, rb); break;  // None, and unknown types keep their bytes
    }
    prior = row;
  }
  length = static_cast<int32_t>(rows * rowBytes);
}

void DecodeRunLength(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  capacity = std::max(capacity, 0);
  int32_t o = 0, i = 0;
  while (i < inLength) {
    const uint8_t n = in[i++];
    if (n == 128) break;
    if (n < 128) {
      const int32_t count = std::min({int32_t{n} + 1, inLength - i, capacity - o});
      if (count > 0) std::memcpy(out + o, in + i, count);
      o += count;
      i += count;
      if (count != n + 1) break;  // input used up or capacity reached
    } else {
      if (i >= inLength) break;
      const int32_t count = std::min(257 - n, capacity - o);
      if (count > 0) std::memset(out + o, in[i], count);
      ++i;
      o += count;
      if (count != 257 - n) break;
    }
  }
  outLength = o;
}

void DecodeAsciiHex(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  capacity = std::max(capacity, 0);
  int32_t o = 0;
  int32_t high = -1;  // a first digit waiting for its partner
  for (int32_t i = 0; i < inLength && o < capacity; ++i) {
    const uint8_t c = in[i];
    if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) continue;
    const int32_t v = HexDigitValue(c);
    if (v < 0) break;  // '>' ends the data; any other stray character ends it too
    if (high < 0) {
      high = v;
    } else {
      out[o++] = static_cast<uint8_t>((high << 4) | v);
      high = -1;
    }
  }
  if (high >= 0 && o < capacity) out[o++] = static_cast<uint8_t>(high << 4);  // a lone digit counts as followed by 0
  outLength = o;
}

void DecodeAscii85(uint8_t* out, int32_t& outLength, const uint8_t* in, int32_t inLength, int32_t capacity) {
  capacity = std::max(capacity, 0);
  int32_t o = 0;
  int32_t count = 0;  // characters in the current group
  uint32_t value = 0;  // the group's base-85 number, modulo 2^32 (characters are not range-checked)
  auto emit = [&](int32_t bytes) {
    for (int32_t b = 0; b < bytes && o < capacity; ++b) out[o++] = static_cast<uint8_t>(value >> (24 - 8 * b));
  };
  for (int32_t i = 0; i < inLength && o < capacity; ++i) {
    const uint8_t c = in[i];
    if (c == '\r' || c == '\n' || c == ' ') continue;
    if (c == '~') break;
    if (c == 'z' && count == 0) {
      emit(4);  // value is 0 between groups
      continue;
    }
    value = value * 85 + static_cast<uint32_t>(int32_t{c} - 33);
    if (++count == 5) {
      emit(4);
      count = 0;
      value = 0;
    }
  }
  // A group cut short ('~' or the end of the input) is completed with 'u' and gives count - 1 bytes.
  if (count >= 2) {
    for (int32_t k = count; k < 5; ++k) value = value * 85 + 84;
    emit(count - 1);
  }
  outLength = o;
}
