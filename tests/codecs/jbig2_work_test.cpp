// The work one JBIG2 decode may spend: a stream of a few hundred bytes can declare regions and
// symbols of any size, and arithmetic decoding past the end of the data goes on producing pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "jbig2_test_support.h"

namespace {
using namespace jbig2test;

// A page and one immediate generic region covering it, template 0 with moved adaptive pixels (the
// slowest decoding loop), whose coded data is a few random bytes.
Bytes CoveringRegion(uint32_t w, uint32_t h) {
  Bytes s = Segment(0, 48, {}, PageInfo(w, h));
  Bytes g = RegionInfo(w, h, 0, 0, 0);
  g.push_back(0);
  for (int v : {2, -1, -2, -1, 1, -2, -1, -2}) g.push_back(uint8_t(int8_t(v)));
  std::mt19937 rng(7);
  for (int i = 0; i < 200; ++i) g.push_back(uint8_t(rng() & 0x7F));  // no marker byte
  Append(s, Segment(1, 38, {}, g));
  return s;
}

// A Huffman symbol dictionary of one-pixel-high symbols: `width` pixels wide each (drawn black
// from an uncompressed collective bitmap), or empty when the width is 0.
Bytes HuffmanDictionary(uint32_t count, uint32_t width) {
  Bytes d;
  Put16(d, 1);  // Huffman, standard tables B.4, B.2, B.1
  Put32(d, count);
  Put32(d, count);
  BitWriter bits;
  const auto& b1 = folio::StandardJbig2Table(1);
  const auto& b2 = folio::StandardJbig2Table(2);
  bits.Huffman(folio::StandardJbig2Table(4), 1);  // one height class, 1 pixel high
  bits.Huffman(b2, width);
  for (uint32_t i = 1; i < count; ++i) bits.Huffman(b2, 0);
  bits.Huffman(b2, 0, true);
  bits.Huffman(b1, 0);  // the collective bitmap is stored uncompressed
  bits.Align();
  for (uint32_t i = 0; i < (count * width + 7) / 8; ++i) bits.Bits(0xFF, 8);
  bits.Huffman(b1, 0);  // none left out, then all exported
  bits.Huffman(b1, count);
  Append(d, bits.out);
  return d;
}

bool AllBlank(const Bytes& page) {
  return std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0xFF; });
}

}  // namespace

// A region as large as a 600-dpi letter page is decoded; one of 200 million pixels from the same
// 200 bytes used to cost the decoder several seconds and now ends the decode, leaving the page as
// it stood.
TEST(Jbig2Work, RegionsBeyondTheWorkBudgetAreNotDecoded) {
  struct Case {
    uint32_t w, h;
    bool decoded;
  } cases[] = {{5100, 6600, true}, {16384, 12288, false}};
  for (const Case& c : cases) {
    Bytes out = OurDecode(CoveringRegion(c.w, c.h), {}, 1 << 25);
    ASSERT_EQ(out.size(), size_t((c.w + 7) / 8) * c.h) << c.w;
    EXPECT_EQ(!AllBlank(out), c.decoded) << c.w << "x" << c.h;
  }
}

// A text region pays for the symbols it may refer to before it places any: regions over a real
// dictionary are all drawn, while over a dictionary of a quarter of a million symbols the decode
// stops once the work budget is spent (each such region used to cost its symbols for free: a few
// hundred of them took minutes).
TEST(Jbig2Work, TextRegionsPayForTheSymbolsTheyReferTo) {
  const int regions = 40;
  struct Case {
    uint32_t symbols;
    bool allDrawn;
  } cases[] = {{1000, true}, {1u << 18, false}};
  for (const Case& c : cases) {
    // Segment 1: one black pixel; segment 2: the empty symbols. Region i places symbol 0 at x = i.
    Bytes s = Segment(0, 48, {}, PageInfo(64, 1));
    Append(s, Segment(1, 0, {}, HuffmanDictionary(1, 1)));
    Append(s, Segment(2, 0, {}, HuffmanDictionary(c.symbols, 0)));
    uint32_t codeLength = 0;
    while ((uint64_t(1) << codeLength) < c.symbols + 1) ++codeLength;
    for (int i = 0; i < regions; ++i) {
      Bytes d = RegionInfo(64, 1, 0, 0, 0);
      Put16(d, 1 << 4);  // arithmetic, top-left corner
      Put32(d, 1);
      ArithmeticWriter wr;
      wr.Int(ArithmeticWriter::IADT, 0);
      wr.Int(ArithmeticWriter::IADT, 0);
      wr.Int(ArithmeticWriter::IAFS, i);
      wr.Id(codeLength, 0);
      wr.Int(ArithmeticWriter::IADS, 0, true);
      Append(d, wr.mq.Finish());
      Append(s, Segment(uint32_t(3 + i), 6, {1, 2}, d));
    }
    const Bytes out = OurDecode(s);
    ASSERT_EQ(out.size(), 8u) << c.symbols;
    int drawn = 0;
    for (int x = 0; x < 64; ++x) drawn += (out[size_t(x / 8)] >> (7 - x % 8) & 1) == 0;
    if (c.allDrawn) {
      EXPECT_EQ(drawn, regions) << c.symbols;
    } else {
      EXPECT_GT(drawn, 0) << c.symbols;
      EXPECT_LT(drawn, regions) << c.symbols;
    }
  }
}
