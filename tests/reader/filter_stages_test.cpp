/*
 * Tests the decoders that turn a filtered stream back into plain bytes, and the predictor step
 * that follows Flate. A stage writes into a caller's buffer of fixed capacity and reports the
 * length through a reference; the predictor then rewrites that buffer in place and may shorten it.
 * RunStage and Predict wrap these two calling styles and check the lengths on the way. Expected
 * results come from literal cases, from slow reference decoders written here and, where the tool
 * is installed, from qpdf. The random inputs use generators with fixed seeds, so a failing run can
 * be repeated.
 */
#include "reader/filter_stages.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Both conversions go by length and not by a terminator, so zero bytes inside the data survive in
// either direction.
Bytes B(const std::string& s) { return Bytes(s.begin(), s.end()); }
std::string S(const Bytes& b) { return std::string(b.begin(), b.end()); }

using Stage = void (*)(uint8_t*, int32_t&, const uint8_t*, int32_t, int32_t);

// Runs a stage into a heap buffer of exactly `capacity` bytes, so that the sanitizer catches any
// write beyond it, and returns the output (or nullopt-like -1 length through `length`).
Bytes RunStage(Stage stage, const Bytes& in, int32_t capacity, int32_t* length = nullptr) {
  Bytes out(capacity);
  // Starting from -1 makes a stage that forgets to set the length look like a failure instead of
  // an empty success.
  int32_t n = -1;
  stage(out.data(), n, in.data(), static_cast<int32_t>(in.size()), capacity);
  if (length) *length = n;
  // A failed stage must leave before the resize, where a negative length would convert to an
  // enormous size.
  if (n < 0) return {};
  EXPECT_LE(n, capacity);
  out.resize(n);
  return out;
}

Bytes RunStage(Stage stage, const std::string& in, int32_t capacity = 4096, int32_t* length = nullptr) {
  return RunStage(stage, B(in), capacity, length);
}

// The data is taken by value because the predictor overwrites its input; the caller's copy stays
// intact for the comparison.
Bytes Predict(PredictorParams p, Bytes data) {
  int32_t length = static_cast<int32_t>(data.size());
  ApplyPredictor(p, data.data(), length);
  EXPECT_GE(length, 0);
  // Undoing a predictor can drop bytes (PNG tags, partial rows) but never adds any, which is what
  // allows it to work in place.
  EXPECT_LE(length, static_cast<int32_t>(data.size()));
  data.resize(std::max(length, 0));
  return data;
}

// Takes the low 8 bits of each draw. The generator is passed by reference, so successive calls
// continue one sequence instead of repeating it.
Bytes RandomBytes(std::mt19937& rng, size_t n) {
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// ---------------------------------------------------------------------------------------------
// Flate

TEST(DecodeFlate, InflatesAndIgnoresBytesAfterTheStream) {
  std::mt19937 rng(7);
  Bytes text = RandomBytes(rng, 3000);
  for (size_t i = 0; i < text.size(); i += 3) text[i] = 'a';  // something compressible
  const std::string z = folio::test::Deflate(S(text));
  EXPECT_EQ(RunStage(DecodeFlate, z, 4096), text);
  EXPECT_EQ(RunStage(DecodeFlate, z + "trailing garbage\r\n", 4096), text);
  int32_t n = 0;
  // An empty stream is a success of length 0, distinct from the failure value -1. RunStage presets
  // its own length to -1, so the 0 has to come from the stage.
  EXPECT_TRUE(RunStage(DecodeFlate, folio::test::Deflate(""), 16, &n).empty());
  EXPECT_EQ(n, 0);
}

TEST(DecodeFlate, OutputExactlyAtCapacityFitsOneMoreByteFails) {
  const Bytes text(1000, 'x');
  const std::string z = folio::test::Deflate(S(text));
  EXPECT_EQ(RunStage(DecodeFlate, z, 1000), text);
  for (int32_t capacity : {999, 500, 1, 0}) {
    // Calls the stage directly, since RunStage throws the buffer away on failure. The 0x55 fill
    // and the stale 123 prove that the stage itself wrote the zero byte and the -1. At least one
    // element is allocated so that out[0] exists for capacity 0 as well.
    Bytes out(std::max(capacity, 1), 0x55);
    int32_t n = 123;
    DecodeFlate(out.data(), n, reinterpret_cast<const uint8_t*>(z.data()), static_cast<int32_t>(z.size()), capacity);
    EXPECT_EQ(n, -1) << capacity;
    // With no room at all the stage may not write even the zero byte, so there is nothing to
    // check.
    if (capacity > 0) {
      EXPECT_EQ(out[0], 0) << capacity;
    }
  }
}

TEST(DecodeFlate, AWrongChecksumKeepsTheWholeData) {
  const Bytes text(5000, 'q');
  const std::string z = folio::test::Deflate(S(text));
  // A zlib stream ends in a four-byte Adler-32 checksum; each round damages one of those bytes.
  // All the data has been inflated by then, so it is kept.
  for (size_t at = z.size() - 4; at < z.size(); ++at) {
    std::string bad = z;
    bad[at] = static_cast<char>(bad[at] ^ 0x20);
    EXPECT_EQ(RunStage(DecodeFlate, bad, 8192), text) << at;
    int32_t n = 0;
    // 4999 is one byte short of the 5000 needed: tolerance for the checksum must not hide an
    // overflow of the buffer.
    RunStage(DecodeFlate, bad, 4999, &n);  // too large for the room all the same
    EXPECT_EQ(n, -1) << at;
  }
}

TEST(DecodeFlate, TruncatedOrDamagedStreamFailsAsAWhole) {
  std::mt19937 rng(11);
  Bytes text = RandomBytes(rng, 2000);
  for (size_t i = 0; i < text.size(); i += 2) text[i] = 0;
  const std::string z = folio::test::Deflate(S(text));
  // Every proper prefix fails, including the one that only lacks the checksum.
  for (size_t cut = 0; cut < z.size(); ++cut) {
    Bytes out(4096, 0x55);
    int32_t n = 0;
    // Only the first cut bytes are passed as input. At cut = z.size() - 4 all the data is there
    // but the checksum is absent, and that still fails, unlike a checksum that is present but
    // wrong.
    DecodeFlate(out.data(), n, reinterpret_cast<const uint8_t*>(z.data()), static_cast<int32_t>(cut), 4096);
    ASSERT_EQ(n, -1) << cut;
    ASSERT_EQ(out[0], 0) << cut;
  }
  // The two header bytes, read as one big-endian number, must be a multiple of 31. 0x789d is
  // 30877, which leaves 1, so that header is refused. 0x78bb is 30907 = 31 * 997, a valid header,
  // but its bit 0x20 announces a preset dictionary, whose four-byte id follows; the stage has none
  // to offer.
  struct Case {
    const char* what;
    std::string data;
  } cases[] = {
      {"raw deflate without header", z.substr(2)},
      {"bad header", "\x78\x9d" + z.substr(2)},
      {"preset dictionary flag", std::string("\x78\xbb\x00\x00\x00\x01", 6) + z.substr(2)},
      {"not compressed at all", "hello world, plain text"},
  };
  for (const Case& c : cases) {
    int32_t n = 0;
    RunStage(DecodeFlate, c.data, 4096, &n);
    EXPECT_EQ(n, -1) << c.what;
  }
}

// A gigabyte of zeros compresses to a few megabytes; inflating it into a small buffer must stop
// at the buffer's end and fail, neither writing beyond it nor running on.
TEST(DecodeFlate, DecompressionBombFailsWithinCapacity) {
  std::string bomb;
  {
    z_stream z{};
    ASSERT_EQ(deflateInit(&z, 1), Z_OK);
    // One block of 1 MiB is fed 1024 times, so the gigabyte never has to exist in memory.
    const Bytes zeros(1 << 20, 0);
    Bytes chunk(1 << 16);
    for (int mb = 0; mb < 1024; ++mb) {
      // deflate advances next_in and counts avail_in down, so both are set again for each block.
      // The cast only satisfies zlib's signature; the input is not written to.
      z.next_in = const_cast<Bytef*>(zeros.data());
      z.avail_in = static_cast<uInt>(zeros.size());
      // Only the last block may finish the stream; finishing earlier would end it before the full
      // gigabyte was in.
      const int flush = mb == 1023 ? Z_FINISH : Z_NO_FLUSH;
      // A completely filled chunk may mean that more output is pending, so deflate is called again
      // until it leaves some room.
      do {
        z.next_out = chunk.data();
        z.avail_out = static_cast<uInt>(chunk.size());
        deflate(&z, flush);
        bomb.append(reinterpret_cast<char*>(chunk.data()), chunk.size() - z.avail_out);
      } while (z.avail_out == 0);
    }
    deflateEnd(&z);
  }
  // Guards the premise of the test: the input must stay tiny next to what it expands to.
  ASSERT_LT(bomb.size(), 8u << 20);
  for (int32_t capacity : {1 << 20, 4096, 1}) {
    int32_t n = 0;
    RunStage(DecodeFlate, bomb, capacity, &n);
    EXPECT_EQ(n, -1) << capacity;
  }
}

// ---------------------------------------------------------------------------------------------
// Predictors

TEST(ApplyPredictor, Png12FourColumnsTenBytesGivesEightAfterFlate) {
  // The literal is split because a hex escape swallows all hex digits after it: "\x00abcd" would
  // be one escape. The explicit length 10 keeps the leading zero byte.
  const std::string inflated = std::string("\x00" "abcd" "\x02" "\x01\x01\x01\x01", 10);
  const std::string z = folio::test::Deflate(inflated);
  Bytes out(64);
  int32_t n = -1;
  DecodeFlate(out.data(), n, reinterpret_cast<const uint8_t*>(z.data()), static_cast<int32_t>(z.size()), 64);
  ASSERT_EQ(n, 10);
  // Each row is a tag byte and four data bytes. Tag 0 keeps "abcd"; tag 2 adds the byte above, so
  // 1 + 'a' gives 'b' and the second row becomes "bcde". Dropping the two tags takes the length
  // from 10 to 8.
  ApplyPredictor({.predictor = 12, .columns = 4, .colors = 1}, out.data(), n);
  ASSERT_EQ(n, 8);
  out.resize(n);
  EXPECT_EQ(S(out), "abcdbcde");
}

TEST(ApplyPredictor, MeaninglessParametersLeaveTheDataUnchanged) {
  std::mt19937 rng(3);
  const Bytes data = RandomBytes(rng, 40);
  // The last three cases sit one byte past the limit for 40 bytes of data. A TIFF row of 41
  // columns needs 41 bytes; a PNG row of 40 columns needs 41 with its tag, as does one of 20
  // columns at 16 bits (20 * 2 + 1).
  struct Case {
    const char* what;
    PredictorParams p;
  } cases[] = {
      {"no predictor", {.predictor = -1, .columns = 4}},
      {"predictor 1", {.predictor = 1, .columns = 4}},
      {"predictor 3", {.predictor = 3, .columns = 4}},
      {"predictor 9", {.predictor = 9, .columns = 4}},
      {"predictor 0", {.predictor = 0, .columns = 4}},
      {"predictor negative", {.predictor = -12, .columns = 4}},
      {"tiff without columns", {.predictor = 2}},
      {"png without columns", {.predictor = 12}},
      {"columns 0", {.predictor = 12, .columns = 0}},
      {"columns negative", {.predictor = 2, .columns = -4}},
      {"colors 0", {.predictor = 12, .columns = 4, .colors = 0}},
      {"colors negative", {.predictor = 2, .columns = 4, .colors = -1}},
      {"bpc 0", {.predictor = 12, .columns = 4, .colors = 1, .bitsPerComponent = 0}},
      {"bpc 32", {.predictor = 2, .columns = 4, .colors = 1, .bitsPerComponent = 32}},
      {"row size overflows", {.predictor = 12, .columns = INT32_MAX, .colors = INT32_MAX, .bitsPerComponent = 16}},
      {"row size overflows tiff", {.predictor = 2, .columns = 1 << 30, .colors = 1 << 30, .bitsPerComponent = 8}},
      {"tiff row longer than data", {.predictor = 2, .columns = 41}},
      {"png row longer than data", {.predictor = 10, .columns = 40}},
      {"png 16-bit row longer than data", {.predictor = 15, .columns = 20, .colors = 1, .bitsPerComponent = 16}},
  };
  for (const Case& c : cases) EXPECT_EQ(Predict(c.p, data), data) << c.what;
}

// The PNG filters written out from their definitions, on a zero row above the first row.
Bytes ReferencePng(const Bytes& data, int rowBytes, int bpp) {
  Bytes out;
  Bytes prior(rowBytes, 0);
  // Runs only while a tag and a full row remain, so a partial row at the end is dropped.
  for (size_t pos = 0; pos + rowBytes + 1 <= data.size(); pos += rowBytes + 1) {
    const int tag = data[pos];
    // The row is decoded in place, left to right, so row[i - bpp] already holds the decoded left
    // neighbour that the filters refer to.
    Bytes row(data.begin() + pos + 1, data.begin() + pos + 1 + rowBytes);
    for (int i = 0; i < rowBytes; ++i) {
      // a is the byte one pixel to the left, b the one above, c the one above and to the left.
      // Left of the row's start they count as zero.
      const int a = i >= bpp ? row[i - bpp] : 0;
      const int b = prior[i];
      const int c = i >= bpp ? prior[i - bpp] : 0;
      // Stays 0 for tag 0 and for unknown tags, which therefore copy the row unchanged.
      int add = 0;
      if (tag == 1) add = a;
      if (tag == 2) add = b;
      // The sum is taken as int and must not wrap before halving: 200 and 100 average to 150,
      // whereas a byte sum would wrap to 44 and give 22.
      if (tag == 3) add = (a + b) / 2;
      if (tag == 4) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        // The order of the comparisons is the tie rule: left wins over above, and above over
        // upper-left.
        add = (pa <= pb && pa <= pc) ? a : pb <= pc ? b : c;
      }
      row[i] = static_cast<uint8_t>(row[i] + add);
    }
    out.insert(out.end(), row.begin(), row.end());
    prior = row;
  }
  return out;
}

TEST(ApplyPredictor, PngFiltersMatchAReferenceComputation) {
  std::mt19937 rng(21);
  struct Shape {
    int colors, bpc, columns;
  } shapes[] = {{1, 8, 1}, {1, 8, 7}, {3, 8, 5}, {4, 8, 3}, {1, 1, 13}, {1, 2, 9}, {3, 4, 3},
                {1, 16, 4}, {3, 16, 2}, {2, 4, 1}, {5, 8, 2}};
  for (const Shape& s : shapes) {
    // The tag in each row selects the filter, not the predictor number, so 10 to 15 and even 99
    // must give the same result for the same data.
    for (int predictor : {10, 11, 12, 13, 14, 15, 99}) {
      // Rows are padded to whole bytes: 13 columns of 1 bit take 2 bytes, and 3 columns of three
      // 4-bit colours (36 bits) take 5.
      const int rowBytes = (s.colors * s.bpc * s.columns + 7) / 8;
      // The filters work on bytes, so a pixel smaller than one byte still refers back a whole
      // byte: 2 bits per pixel gives 0 after the division and is raised to 1.
      const int bpp = std::max(1, s.colors * s.bpc / 8);
      for (int extra : {0, 1, rowBytes}) {  // whole rows, then a trailing partial row that is dropped
        const int rows = 6;
        Bytes data = RandomBytes(rng, rows * (rowBytes + 1) + extra);
        // Small values make the Paeth ties frequent; tags 0-4 plus unknown ones.
        for (size_t i = 0; i < data.size(); ++i) data[i] %= (i % 3 == 0 ? 7 : 256);
        // Rows 0 to 4 carry the tags 0 to 4, so each filter occurs in every run; the sixth row
        // gets an unknown tag from 5 to 254.
        for (int r = 0; r < rows; ++r) data[r * (rowBytes + 1)] = static_cast<uint8_t>(r < 5 ? r : 5 + rng() % 250);
        const Bytes expected = ReferencePng(data, rowBytes, bpp);
        // Confirms that the reference itself dropped the extra bytes; even extra = rowBytes is one
        // byte short of a seventh row.
        ASSERT_EQ(expected.size(), static_cast<size_t>(rows * rowBytes));
        EXPECT_EQ(Predict({.predictor = predictor, .columns = s.columns, .colors = s.colors, .bitsPerComponent = s.bpc},
                          data),
                  expected)
            << s.colors << "x" << s.bpc << "x" << s.columns << " predictor " << predictor << " extra " << extra;
      }
    }
  }
}

TEST(ApplyPredictor, PaethBreaksTiesLeftThenAbove) {
  // Above row 10 10 / 10 11 / 10 8; second row's last byte sees (left, above, upper-left):
  // (8, 11, 10): distances 1, 2, 1 -> left;  (11, 8, 10): distances 2, 1, 1 -> above.
  struct Case {
    uint8_t left, above, upperLeft, expectedAdd;
  } cases[] = {{8, 11, 10, 8}, {11, 8, 10, 8}, {7, 7, 7, 7}, {20, 30, 25, 25}};
  for (const Case& c : cases) {
    // The first row is stored plainly. In the second, the first byte has only the byte above as a
    // non-zero neighbour, so Paeth adds upperLeft and yields left. For {8, 11, 10} the stored byte
    // is 8 - 10 = 254, and 254 + 10 wraps to 8. The last byte then sees exactly the three chosen
    // neighbours, and 100 + 8 gives 108.
    const Bytes data = {0, c.upperLeft, c.above, 4, static_cast<uint8_t>(c.left - c.upperLeft), 100};
    const Bytes out = Predict({.predictor = 12, .columns = 2}, data);
    ASSERT_EQ(out.size(), 4u);
    // Checks the setup: unless the left neighbour came out as intended, the next check says
    // nothing about ties.
    EXPECT_EQ(out[2], c.left);
    EXPECT_EQ(out[3], static_cast<uint8_t>(100 + c.expectedAdd)) << int(c.left) << " " << int(c.above);
  }
}

// TIFF predictor 2 from its definition: components of bpc bits, each the sum of itself and the
// same colour's component one pixel to the left, modulo 2^bpc; padding bits at a row's end
// come out as zeros.
Bytes ReferenceTiff(Bytes data, int colors, int bpc, int columns) {
  const int rowBytes = (colors * bpc * columns + 7) / 8;
  // Reads component k of a row bit by bit, highest bit first, so one routine serves any width,
  // including components that straddle bytes.
  auto get = [&](size_t rowStart, int k) {
    uint32_t v = 0;
    for (int b = 0; b < bpc; ++b) {
      const size_t bit = static_cast<size_t>(k) * bpc + b;
      v = (v << 1) | ((data[rowStart + bit / 8] >> (7 - bit % 8)) & 1);
    }
    return v;
  };
  // The counterpart of get: sets or clears only the bits of component k, leaving neighbours in the
  // same byte alone.
  auto put = [&](size_t rowStart, int k, uint32_t v) {
    for (int b = 0; b < bpc; ++b) {
      const size_t bit = static_cast<size_t>(k) * bpc + b;
      const uint8_t mask = static_cast<uint8_t>(0x80 >> (bit % 8));
      if ((v >> (bpc - 1 - b)) & 1)
        data[rowStart + bit / 8] |= mask;
      else
        data[rowStart + bit / 8] &= static_cast<uint8_t>(~mask);
    }
  };
  for (size_t start = 0; start + rowBytes <= data.size(); start += rowBytes) {
    // Starts at the second pixel, as the first has nothing to its left. Going left to right
    // matters: component k - colors is already a finished sum when it is added.
    for (int k = colors; k < colors * columns; ++k)
      put(start, k, (get(start, k) + get(start, k - colors)) & ((1u << bpc) - 1));
    // With three 4-bit columns, bits 12 to 15 of the row are padding, so a second byte of 0x1f
    // comes out as 0x30.
    for (int bit = colors * columns * bpc; bit < rowBytes * 8; ++bit)
      data[start + bit / 8] &= static_cast<uint8_t>(~(0x80 >> (bit % 8)));
  }
  return data;
}

TEST(ApplyPredictor, TiffMatchesAReferenceComputationForEveryComponentWidth) {
  std::mt19937 rng(5);
  // 3 and 12 are not among the component widths PDF defines, yet the decoder is expected to treat
  // them by the same bit arithmetic.
  for (int bpc : {1, 2, 4, 8, 16, 3, 12}) {
    for (int colors : {1, 2, 3, 64, 70}) {  // 70: more colours than the decoder keeps at hand
      for (int columns : {1, 5, 17}) {
        const int rowBytes = (colors * bpc * columns + 7) / 8;
        for (int extra : {0, 1}) {  // a trailing partial row stays as it is
          // For one-byte rows an extra byte would be a complete fifth row and not a partial one,
          // so none is added.
          const Bytes data = RandomBytes(rng, 4 * rowBytes + (rowBytes > 1 ? extra : 0));
          EXPECT_EQ(Predict({.predictor = 2, .columns = columns, .colors = colors, .bitsPerComponent = bpc}, data),
                    ReferenceTiff(data, colors, bpc, columns))
              << "bpc " << bpc << " colors " << colors << " columns " << columns << " extra " << extra;
        }
      }
    }
  }
}

TEST(ApplyPredictor, TiffHandWorkedRows) {
  // In the 1-bit case addition modulo 2 is a running exclusive or: a leading 1 followed by zeros
  // turns all ten columns to 1, giving 0xff 0xc0 with six padding bits clear. With 16 bits the
  // carry crosses the byte border: 0x01ff + 0x0002 = 0x0201. The lone 7 in the first case is a
  // partial row and stays.
  struct Case {
    const char* what;
    PredictorParams p;
    Bytes in, out;
  } cases[] = {
      {"bytes, one colour", {.predictor = 2, .columns = 3}, {1, 2, 3, 10, 20, 30, 7}, {1, 3, 6, 10, 30, 60, 7}},
      {"bytes wrap", {.predictor = 2, .columns = 2}, {200, 100}, {200, 44}},
      {"three colours", {.predictor = 2, .columns = 2, .colors = 3}, {1, 2, 3, 1, 1, 1}, {1, 2, 3, 2, 3, 4}},
      {"1 bit, 10 columns", {.predictor = 2, .columns = 10, .colors = 1, .bitsPerComponent = 1},
       {0x80, 0x00, 0x40, 0x00}, {0xff, 0xc0, 0x7f, 0xc0}},
      {"4 bits", {.predictor = 2, .columns = 4, .colors = 1, .bitsPerComponent = 4}, {0x11, 0x11}, {0x12, 0x34}},
      {"4 bits, padding cleared", {.predictor = 2, .columns = 3, .colors = 1, .bitsPerComponent = 4},
       {0x11, 0x1f}, {0x12, 0x30}},
      {"16 bits carry", {.predictor = 2, .columns = 2, .colors = 1, .bitsPerComponent = 16},
       {0x01, 0xff, 0x00, 0x02}, {0x01, 0xff, 0x02, 0x01}},
  };
  for (const Case& c : cases) EXPECT_EQ(Predict(c.p, c.in), c.out) << c.what;
}

// ---------------------------------------------------------------------------------------------
// RunLength, ASCIIHex, ASCII85

struct TextCase {
  const char* what;
  std::string in;
  std::string out;
};

TEST(DecodeRunLength, Cases) {
  // A length byte below 128 copies that many bytes plus one, one above 128 repeats the next byte
  // 257 minus itself times, and 128 ends the data. So 0x02 copies three bytes, 0xfe repeats three
  // times, 0x81 repeats 128 times and 0xff twice. Input that breaks off inside a copy still yields
  // the bytes it had.
  const TextCase cases[] = {
      {"copy then repeat then end", std::string("\x02" "abc" "\xfe" "x" "\x80" "junk", 10), "abcxxx"},
      {"end at once", std::string("\x80" "\x02" "abc", 5), ""},
      {"empty", "", ""},
      {"copy of 128 bytes", std::string(1, '\x7f') + std::string(128, 'q'), std::string(128, 'q')},
      {"repeat 128 times", "\x81z", std::string(128, 'z')},
      {"repeat twice", "\xffz", "zz"},
      {"input ends inside a copy", std::string("\x05" "ab", 3), "ab"},
      {"input ends before the repeated byte", "a\x00\xf0", ""},
      {"no end marker", std::string("\x00" "a" "\x00" "b", 4), "ab"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(S(RunStage(DecodeRunLength, c.in)), c.out) << c.what;
}

TEST(DecodeAsciiHex, Cases) {
  // A digit without a partner is the high half of a byte whose low half is zero, so "4" gives
  // 0x40, '@'. A stray character acts as the end marker and flushes such a digit too. In the
  // white-space case the literal is split since "\01" would be a single octal escape.
  const TextCase cases[] = {
      {"two pairs", "4142>", "AB"},
      {"lone digit before >", "4>", "@"},
      {"white space inside a pair", std::string("4 \t\n\r\f\0" "1>", 9), "A"},
      {"empty", "", ""},
      {"only >", ">41", ""},
      {"lower and upper case", "aBcD>", "\xab\xcd"},
      {"data after > ignored", "41>42", "A"},
      {"no > at the end", "4142", "AB"},
      {"lone digit at the end", "414", "A@"},
      {"stray character ends the data", "41x42>", "A"},
      {"stray character after one digit", "4x2>", "@"},
      {"vertical tab is not white space", "41\v42", "A"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(S(RunStage(DecodeAsciiHex, c.in)), c.out) << c.what;
}

TEST(DecodeAscii85, Cases) {
  // Digits are the characters minus 33 in base 85, and a final group of n digits gives n - 1
  // bytes. For "5l" the digits are 20 and 75; filling the other three places with 84 gives
  // 1090685999, whose top byte is 65, 'A', while zeros would give 64. The tab is 9 - 33 = -24,
  // which wraps to 0xffffffe8. "uuuuu" is 85^5 - 1, which modulo 2^32 is 0x08780ec4.
  const TextCase cases[] = {
      {"z then ~", "z~", std::string(4, '\0')},
      {"full groups", "9jqo^BlbD-BleB1DJ+*+F(f,q~>", "Man is distinguished"},
      {"final group of two gives one byte", "5l~>", "A"},
      {"final group of three gives two", "5sb~>", "AB"},
      {"final group of four gives three", "5sdp~>", "ABC"},
      {"single character before ~ gives nothing", "9jqo^5~>", "Man "},
      {"~ needs no >", "87cURD]f~", "Hello "},
      {"~ ends the data", "5l~5l", "A"},
      {"CR LF and space skipped", "87c\r\nUR D]f~>", "Hello "},
      {"z inside a group is a digit", "!!!!z!!!!", std::string("\0\0\0\x59\0\0\0", 7)},
      {"z between groups", "87cURz5l~>", std::string("Hell\0\0\0\0A", 9)},
      {"end of input ends a partial group as ~ does", "87cURDZ", "Hello"},
      {"empty", "", ""},
      {"only ~>", "~>", ""},
      // A tab is not skipped: it counts as the digit 9 - 33 like any other character (wrapping).
      {"tab counts as a digit", "!!!!\t", std::string("\xff\xff\xff\xe8", 4)},
      {"group above 2^32 wraps", "uuuuu", "\x08\x78\x0e\xc4"},
  };
  for (const TextCase& c : cases) EXPECT_EQ(S(RunStage(DecodeAscii85, c.in)), c.out) << c.what;
}

TEST(SimpleStages, StopAtTheCapacity) {
  struct Case {
    const char* what;
    Stage stage;
    std::string in;
    std::string full;
  } cases[] = {
      {"runlength copy", DecodeRunLength, std::string("\x05" "abcdef", 7), "abcdef"},
      {"runlength repeat", DecodeRunLength, "\x81z", std::string(128, 'z')},
      {"hex", DecodeAsciiHex, "41424344454>", "ABCDE@"},
      {"a85", DecodeAscii85, "9jqo^BlbD-BleB1DJ+*+F(f,q", "Man is distinguished"},
      {"a85 z", DecodeAscii85, "zz", std::string(8, '\0')},
  };
  for (const Case& c : cases) {
    // Unlike Flate, these stages keep what fits. Trying each capacity from 0 up also cuts inside a
    // repeat and inside a four-byte ASCII85 group, where an unchecked group write would pass the
    // end.
    for (int32_t capacity = 0; capacity <= static_cast<int32_t>(c.full.size()); ++capacity) {
      EXPECT_EQ(S(RunStage(c.stage, c.in, capacity)), c.full.substr(0, capacity)) << c.what << " " << capacity;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Robustness: mutated and truncated inputs, random predictor parameters.

TEST(FilterStagesFuzz, MutatedInputsNeverCrash) {
  std::mt19937 rng(20240601);
  // Six PNG rows of 24 bytes plus a tag, so that the unmutated Flate seed also suits the PNG
  // predictors.
  Bytes image = RandomBytes(rng, 6 * 25);
  for (size_t r = 0; r < 6; ++r) image[r * 25] = static_cast<uint8_t>(r % 5);
  const std::string seeds[] = {
      folio::test::Deflate(S(image)),
      folio::test::Deflate(std::string(5000, 'a') + "tail"),
      std::string("\x02" "abc" "\xfe" "x" "\x7f", 7) + std::string(128, 'r') + "\x80",
      "0123456789abcdefABCDEF \n 4>",
      "9jqo^BlbD-BleB1DJ+*+F(f,qz!!~>",
  };
  const Stage stages[] = {DecodeFlate, DecodeRunLength, DecodeAsciiHex, DecodeAscii85};
  for (int iter = 0; iter < 600; ++iter) {
    Bytes in = B(seeds[rng() % std::size(seeds)]);
    const int mutations = static_cast<int>(rng() % 6);
    for (int m = 0; m < mutations && !in.empty(); ++m) in[rng() % in.size()] = static_cast<uint8_t>(rng());
    // The new size is below the old one, so this always removes at least one byte and may leave
    // the input empty.
    if (rng() % 3 == 0 && !in.empty()) in.resize(rng() % in.size());
    const int32_t capacity = static_cast<int32_t>(rng() % 9000);
    // Every stage gets the input whichever seed it came from, so most of them also meet data in a
    // foreign format.
    for (Stage stage : stages) {
      int32_t n = 0;
      Bytes out = RunStage(stage, in, capacity, &n);
      ASSERT_LE(n, capacity);
      if (stage == DecodeFlate && n >= 0) {
        PredictorParams p;
        // The ranges reach past the valid ones on purpose: predictor -1 to 15, columns -2 to 37,
        // colours -1 to 4. Casting before the subtraction keeps the arithmetic signed.
        p.predictor = static_cast<int32_t>(rng() % 17) - 1;
        p.columns = static_cast<int32_t>(rng() % 40) - 2;
        p.colors = static_cast<int32_t>(rng() % 6) - 1;
        p.bitsPerComponent = std::array<int32_t, 8>{1, 2, 4, 8, 16, 0, 5, 33}[rng() % 8];
        // Column counts within 2 of INT32_MAX make a row size computed in 32 bits overflow.
        if (rng() % 10 == 0) p.columns = INT32_MAX - static_cast<int32_t>(rng() % 3);
        const int32_t before = static_cast<int32_t>(out.size());
        int32_t length = before;
        ApplyPredictor(p, out.data(), length);
        ASSERT_GE(length, 0);
        ASSERT_LE(length, before);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Oracle: the same streams through qpdf's own decoders.

bool RunCapture(const std::string& command, std::string& output) {
  // The command goes through the shell, and only its standard output is captured. If the pipe
  // cannot be opened, output keeps its old value.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return false;
  char buf[4096];
  size_t n;
  output.clear();
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) output.append(buf, n);
  // The pipe has been read to its end before this wait; a child blocked on a full pipe would never
  // exit.
  const int status = pclose(pipe);
  // Success means a normal exit with status 0. On failure, output may still hold whatever was
  // printed first.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(FilterStagesOracle, MatchesQpdfFilteredStreamData) {
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
  std::mt19937 rng(99);
  // dict tells qpdf how to decode, while stage and params tell our decoders; the two descriptions
  // of each stream are written by hand and must agree.
  struct Stream {
    std::string dict;
    std::string data;
    Stage stage;
    PredictorParams params;
  };
  std::vector<Stream> streams;
  // rowBytes has to match the dictionary: 9 columns of 3 colours are 27 bytes, 5 columns of 3
  // colours at 16 bits are 30, and 21 columns of 1 bit are 3.
  auto pngRows = [&](int rowBytes, int rows) {
    Bytes d = RandomBytes(rng, rows * (rowBytes + 1));
    for (int r = 0; r < rows; ++r) d[r * (rowBytes + 1)] = static_cast<uint8_t>(r % 5);
    return S(d);
  };
  streams.push_back({"/Filter /FlateDecode", folio::test::Deflate(S(RandomBytes(rng, 5000))), DecodeFlate, {}});
  streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns 7 >>",
                     folio::test::Deflate(pngRows(7, 40)), DecodeFlate, {.predictor = 12, .columns = 7}});
  streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 15 /Columns 9 /Colors 3 >>",
                     folio::test::Deflate(pngRows(27, 30)), DecodeFlate, {.predictor = 15, .columns = 9, .colors = 3}});
  streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 10 /Columns 5 /Colors 3 /BitsPerComponent 16 >>",
                     folio::test::Deflate(pngRows(30, 12)), DecodeFlate,
                     {.predictor = 10, .columns = 5, .colors = 3, .bitsPerComponent = 16}});
  streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 11 /Columns 21 /BitsPerComponent 1 >>",
                     folio::test::Deflate(pngRows(3, 12)), DecodeFlate,
                     {.predictor = 11, .columns = 21, .colors = 1, .bitsPerComponent = 1}});
  for (int bpc : {1, 2, 4, 8, 16}) {
    const int colors = bpc == 8 ? 3 : 1;
    const int columns = 11;
    const int rowBytes = (colors * bpc * columns + 7) / 8;
    streams.push_back({"/Filter /FlateDecode /DecodeParms << /Predictor 2 /Columns 11 /Colors " +
                           std::to_string(colors) + " /BitsPerComponent " + std::to_string(bpc) + " >>",
                       folio::test::Deflate(S(RandomBytes(rng, 9 * rowBytes))), DecodeFlate,
                       {.predictor = 2, .columns = columns, .colors = colors, .bitsPerComponent = bpc}});
  }
  streams.push_back({"/Filter /ASCIIHexDecode", "48 65 6c\n6C 6f2>", DecodeAsciiHex, {}});
  streams.push_back({"/Filter /ASCII85Decode", "9jqo^BlbD-BleB1DJ+*+F(f,qz5sdp~>", DecodeAscii85, {}});
  streams.push_back({"/Filter /RunLengthDecode", std::string("\x02" "abc" "\xfe" "x" "\x00" "y" "\x80", 9),
                     DecodeRunLength, {}});

  // The order of the first two objects matters, because the references below name the catalog as 1
  // and the page tree as 2. The tree can stay empty since qpdf is asked for streams by object
  // number.
  folio::test::PdfBuilder pdf;
  pdf.AddObject("<< /Type /Catalog /Pages 2 0 R >>");
  pdf.AddObject("<< /Type /Pages /Kids [] /Count 0 >>");
  std::vector<int> numbers;
  for (const Stream& s : streams) numbers.push_back(pdf.AddStream(s.dict, s.data));
  pdf.SetTrailer("/Root 1 0 R");
  const std::string path = folio::test::WriteTempFile("filter_stages_oracle.pdf", pdf.Build());

  for (size_t k = 0; k < streams.size(); ++k) {
    std::string expected;
    ASSERT_TRUE(RunCapture("qpdf --decode-level=all --show-object=" + std::to_string(numbers[k]) +
                               " --filtered-stream-data '" + path + "'",
                           expected))
        << streams[k].dict;
    int32_t n = 0;
    // The capacity is far above any decoded size here, so a simple stage cannot pass off a
    // shortened result as complete.
    Bytes out = RunStage(streams[k].stage, streams[k].data, 1 << 20, &n);
    ASSERT_GE(n, 0) << streams[k].dict;
    // -1 stands for no predictor, so those streams are compared just as the stage left them.
    if (streams[k].params.predictor != -1) out = Predict(streams[k].params, out);
    EXPECT_EQ(S(out), expected) << streams[k].dict;
  }
}

}  // namespace
