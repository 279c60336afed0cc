#include "reader/byte_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "reader/byte_scan.h"

namespace {
std::string Pattern(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 7 + i / 4096) & 0xFF);
  return s;
}
}  // namespace

TEST(ByteSource, FilesUpToOneWindowReadToTheirLastByte) {
  const int32_t w = C_PDF_FileReader::kWindowSize;
  for (int32_t size : {0, 1, 10, 4097, w}) {
    std::string bytes = Pattern(size_t(size));
    C_PDF_FileReader f(folio::test::WriteTempFile("window.bin", bytes));
    ASSERT_EQ(f.length, size);
    uint8_t b = 0xAA;
    for (int32_t p : {0, size / 2, size - 1}) {
      if (p < 0 || p >= size) continue;
      ASSERT_TRUE(f.GetByte(b, p)) << size << " at " << p;
      EXPECT_EQ(b, uint8_t(bytes[size_t(p)])) << size << " at " << p;
    }
    b = 0xAA;
    EXPECT_FALSE(f.GetByte(b, size)) << size;
    EXPECT_FALSE(f.GetByte(b, -1)) << size;
    EXPECT_EQ(b, 0xAA);  // a failed read leaves the output alone
  }
}

TEST(ByteSource, ReadsAcrossWindowsForwardsAndBackwards) {
  const int32_t w = C_PDF_FileReader::kWindowSize;
  std::string bytes = Pattern(size_t(w) * 2 + 12345);
  C_PDF_FileReader f(folio::test::WriteTempFile("windows.bin", bytes));
  ASSERT_EQ(f.length, int32_t(bytes.size()));
  const int32_t probes[] = {0, w - 1, w, w + 1, 2 * w - 1, 2 * w, f.length - 1, w - 1, 0, 2 * w + 5, 17};
  for (int32_t p : probes) {
    uint8_t b;
    ASSERT_TRUE(f.GetByte(b, p)) << p;
    EXPECT_EQ(b, uint8_t(bytes[size_t(p)])) << p;
  }
  // Backwards over the window boundaries, as the trailer scan does.
  for (int32_t p = f.length - 1; p >= f.length - 3 * 4096 - w; p -= 4093) {
    uint8_t b;
    ASSERT_TRUE(f.GetByte(b, p));
    ASSERT_EQ(b, uint8_t(bytes[size_t(p)]));
  }
}

// Reads in an order far from the file's, as a document whose objects are scattered is read: every
// byte comes back right while blocks are dropped and read again, and each read costs at most the
// block it falls in, however far it is from the one before.
TEST(ByteSource, ReadsOutOfOrderCostTheBlocksTheyTouch) {
  const int32_t w = C_PDF_FileReader::kWindowSize, block = C_PDF_FileReader::kBlockSize;
  std::string bytes = Pattern(size_t(w) * 2 + 12345);
  C_PDF_FileReader f(folio::test::WriteTempFile("order.bin", bytes));
  ASSERT_EQ(f.length, int32_t(bytes.size()));
  // Back and forth between the two ends: the blocks at each end are read once.
  for (int32_t i = 0; i < 1000; ++i) {
    const int32_t p = i % 2 ? f.length - 1 - i : i;
    uint8_t b;
    ASSERT_TRUE(f.GetByte(b, p)) << p;
    ASSERT_EQ(b, uint8_t(bytes[size_t(p)])) << p;
  }
  EXPECT_LE(f.BytesRead(), 3 * int64_t(block));
  // Every block once in a scattered order, more blocks than are kept, then again.
  std::vector<int32_t> order;
  for (int32_t p = 17; p < f.length; p += block) order.push_back(p);
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  for (int round = 0; round < 2; ++round)
    for (int32_t p : order) {
      uint8_t b;
      ASSERT_TRUE(f.GetByte(b, p)) << p;
      ASSERT_EQ(b, uint8_t(bytes[size_t(p)])) << p;
    }
  EXPECT_LE(f.BytesRead(), (3 + 2 * int64_t(order.size())) * block);
}

TEST(ByteSource, MissingFileHasLengthMinusOne) {
  C_PDF_FileReader f("/nonexistent/folio/none.pdf");
  EXPECT_EQ(f.length, -1);
  uint8_t b;
  EXPECT_FALSE(f.GetByte(b, 0));
}

TEST(ByteSource, MemorySourceBounds) {
  const uint8_t data[] = {1, 2, 3};
  C_PDF_MemorySource m(data, 3);
  uint8_t b = 0;
  EXPECT_TRUE(m.GetByte(b, 2));
  EXPECT_EQ(b, 3);
  EXPECT_FALSE(m.GetByte(b, 3));
  EXPECT_FALSE(m.GetByte(b, -1));
}

// Keyword searches over words that straddle the 4 MiB window boundary, with near-misses around it.
TEST(ByteScan, FindsWordsAcrossWindowBoundaries) {
  const int32_t w = C_PDF_FileReader::kWindowSize;
  std::string bytes(size_t(w) * 2 + 100, '.');
  // A near-miss that crosses the boundary, then a real word right after it, then one straddling.
  bytes.replace(size_t(w) - 3, 6, "endstr");
  bytes.replace(size_t(w) + 3, 9, "endstream");
  bytes.replace(size_t(2 * w) - 4, 9, "endstream");
  C_PDF_FileReader f(folio::test::WriteTempFile("scan.bin", bytes));
  EXPECT_EQ(folio::FindForward(&f, 0, f.length, "endstream"), w + 3);
  EXPECT_EQ(folio::FindForward(&f, w + 4, f.length, "endstream"), 2 * w - 4);
  EXPECT_EQ(folio::FindLast(&f, "endstream"), 2 * w - 4);
  EXPECT_EQ(folio::FindForward(&f, 0, w + 3, "endstream"), -1);  // the limit bounds where a word may start
  EXPECT_EQ(folio::FindLast(&f, "trailer"), -1);
}
