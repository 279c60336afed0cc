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
