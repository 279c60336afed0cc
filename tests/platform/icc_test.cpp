/*
 * Builds small ICC headers in memory and checks which ones ReadIccDataColorSpace accepts and which
 * data colour space it reports for them.
 */
#include "platform/icc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace folio::platform;

TEST(IccProfile, HeaderGivesTheDataColourSpace) {
  auto header = [](const char* space, const char* magic, size_t size) {
    std::string p(size, '\0');
    // The colour space goes at byte 16 and the signature at byte 36, each written only when the
    // string is long enough to hold it.
    if (size >= 20) p.replace(16, 4, space);
    if (size >= 40) p.replace(36, 4, magic);
    return p;
  };
  struct Case {
    std::string bytes;
    bool ok;
    uint32_t space;
  };
  const std::vector<Case> cases = {
      {header("RGB ", "acsp", 128), true, kIccRgb},
      {header("CMYK", "acsp", 3144), true, kIccCmyk},
      {header("Lab ", "acsp", 128), true, kIccLab},
      {header("XYZ ", "acsp", 128), true, kIccXyz},
      {header("GRAY", "acsp", 128), true, kIccGray},
      {header("HSV ", "acsp", 128), true, IccSignature('H', 'S', 'V', ' ')},
      {header("RGB ", "acsp", 127), false, 0},  // shorter than a header
      {header("RGB ", "ascp", 128), false, 0},  // not a profile
      {"", false, 0},
  };
  for (const Case& c : cases) {
    uint32_t space = 0;
    EXPECT_EQ(ReadIccDataColorSpace(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), space), c.ok)
        << c.bytes.size();
    // The space is compared only after a success, so its value after a refusal is not pinned.
    if (c.ok) {
      EXPECT_EQ(space, c.space);
    }
  }
  uint32_t space = 0;
  EXPECT_FALSE(ReadIccDataColorSpace(nullptr, 500, space));
}
