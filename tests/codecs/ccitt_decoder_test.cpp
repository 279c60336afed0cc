#include "codecs/ccitt_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ccitt_tiff.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;
using folio::test::Bitmap;
using folio::test::FaxCoding;

struct Params {
  int32_t K = 0;
  bool endOfLine = false;
  bool byteAlign = false;
  int32_t columns = 1728;
  int32_t rows = 0;
  bool endOfBlock = true;
  bool blackIs1 = false;
};

Bytes Decode(const Bytes& in, const Params& p, int32_t capacity = 1 << 24) {
  Bytes out(static_cast<size_t>(capacity));
  int32_t length = -7;
  DecodeCcittFax(out.data(), length, in.data(), static_cast<int32_t>(in.size()), capacity, p.K, p.endOfLine,
                 p.byteAlign, p.columns, p.rows, p.endOfBlock, p.blackIs1);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, capacity);
  out.resize(static_cast<size_t>(std::max(length, 0)));
  return out;
}

// What the decoder must give for the bitmap: white as 1 bits and padding 0, or with BlackIs1
// black as 1 bits and padding 1.
Bytes Expected(const Bitmap& bitmap, bool blackIs1) {
  Bytes out = bitmap.bits;
  const size_t rowBytes = static_cast<size_t>(bitmap.RowBytes());
  const int pad = (8 - (bitmap.width & 7)) & 7;  // padding bits in a row's last byte
  const uint8_t pixels = static_cast<uint8_t>(0xFF << pad);
  for (size_t i = 0; i < out.size(); ++i) {
    const uint8_t mask = (i + 1) % rowBytes == 0 ? pixels : 0xFF;
    out[i] = blackIs1 ? static_cast<uint8_t>((out[i] & mask) | ~mask) : static_cast<uint8_t>(~out[i] & mask);
  }
  return out;
}

// Where two outputs first differ, as row and byte, without printing them.
testing::AssertionResult SameImage(const Bytes& got, const Bytes& want, int rowBytes) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                     << "; first difference in row " << at / static_cast<size_t>(rowBytes)
                                     << " at byte " << at % static_cast<size_t>(rowBytes);
}

// Packs bit strings such as "0001 1" (spaces ignored), most significant bit first.
Bytes Bits(const std::string& text) {
  Bytes out;
  int count = 0;
  for (char c : text) {
    if (c != '0' && c != '1') continue;
    if (count % 8 == 0) out.push_back(0);
    if (c == '1') out.back() |= static_cast<uint8_t>(0x80 >> (count % 8));
    ++count;
  }
  return out;
}

Bytes LibtiffStrip(const Bitmap& bitmap, FaxCoding coding, bool fillBits, const std::string& name) {
  const std::string path = folio::test::WriteTempFile(name + ".tif", "");
  folio::test::WriteFaxTiff(path, bitmap, coding, fillBits);
  return folio::test::ReadRawStrip(path);
}

Params ParamsFor(FaxCoding coding, bool fillBits, int columns) {
  Params p;
  p.columns = columns;
  switch (coding) {
    case FaxCoding::kGroup3OneD: p.K = 0; p.endOfLine = true; p.byteAlign = fillBits; break;
    case FaxCoding::kGroup3TwoD: p.K = 4; p.endOfLine = true; p.byteAlign = fillBits; break;
    case FaxCoding::kGroup4: p.K = -1; break;
    case FaxCoding::kModifiedHuffman: p.K = 0; p.byteAlign = true; break;
  }
  return p;
}

// Bitmaps that exercise the codes: long runs (several make-up codes), single-pixel runs, edges
// at both ends of rows, and rows that repeat or differ from the row above.
std::vector<Bitmap> SampleBitmaps() {
  std::vector<Bitmap> maps;
  maps.push_back(folio::test::TextLikePage(1728, 300, 1));
  maps.push_back(folio::test::TextLikePage(2550, 200, 2));
  Bitmap noise(333, 120);
  std::mt19937 rng(3);
  for (int y = 0; y < noise.height; ++y)
    for (int x = 0; x < noise.width; ++x) noise.Set(x, y, rng() % (y < 40 ? 2 : y < 80 ? 9 : 40) == 0);
  maps.push_back(noise);
  Bitmap stripes(6000, 40);  // runs of 6000 pixels need make-up codes of 2560 and more
  for (int y = 0; y < stripes.height; ++y) {
    if (y % 3 == 0) stripes.FillRect(0, y, stripes.width, 1);
    if (y % 5 == 1) stripes.FillRect(y * 37, y, 4000, 1);
  }
  maps.push_back(stripes);
  Bitmap ladder(2700, 84);  // every make-up code, for both colours
  for (int k = 0; k <= 41; ++k) {
    const int white = 64 * k + k % 64;
    ladder.FillRect(white, 2 * k, ladder.width - white, 1);
    ladder.FillRect(5, 2 * k + 1, std::min(64 * k + 3, ladder.width - 5), 1);
  }
  maps.push_back(ladder);
  Bitmap checker(64, 16);  // a change at every pixel
  for (int y = 0; y < checker.height; ++y)
    for (int x = 0; x < checker.width; ++x) checker.Set(x, y, (x + y) % 2 == 0);
  maps.push_back(checker);
  for (int width : {1, 7, 9, 10}) {
    Bitmap narrow(width, 9);
    for (int y = 0; y < narrow.height; ++y)
      for (int x = 0; x < width; ++x) narrow.Set(x, y, (x * 3 + y) % 4 == 0);
    maps.push_back(narrow);
  }
  Bitmap black(100, 5);
  black.FillRect(0, 0, 100, 5);
  maps.push_back(black);
  return maps;
}

TEST(CcittDecoder, WhiteGroup4RowIsAllWhite) {
  // One vertical-0 code against the all-white reference row.
  Params p;
  p.K = -1;
  EXPECT_EQ(Decode(Bits("1"), p), Bytes(216, 0xFF));
  p.blackIs1 = true;
  EXPECT_EQ(Decode(Bits("1"), p), Bytes(216, 0x00));
}

TEST(CcittDecoder, RowsArePaddedToBytes) {
  // Columns 10, one-dimensional: white 3, black 2, white 5 in each of two rows.
  const Bytes in = Bits("1000 11 1100  1000 11 1100");
  Params p;
  p.columns = 10;
  EXPECT_EQ(Decode(in, p), (Bytes{0xE7, 0xC0, 0xE7, 0xC0}));
  p.blackIs1 = true;
  EXPECT_EQ(Decode(in, p), (Bytes{0x18, 0x3F, 0x18, 0x3F}));
}

struct HandCase {
  const char* name;
  std::string bits;
  Params params;
  Bytes want;
};

TEST(CcittDecoder, RowEndsAndDataEnds) {
  Params g4;
  g4.K = -1;
  g4.columns = 8;
  Params g4Rows = g4;
  g4Rows.endOfBlock = false;
  g4Rows.rows = 2;
  Params oneD;
  oneD.columns = 8;
  Params wide = oneD;
  wide.columns = 16;
  Params oneRow = oneD;
  oneRow.endOfBlock = false;
  oneRow.rows = 1;
  Params mixed = oneD;
  mixed.K = 2;
  Params aligned = g4;
  aligned.byteAlign = true;
  Params alignedWide = aligned;
  alignedWide.columns = 16;
  alignedWide.endOfLine = true;
  const HandCase cases[] = {
      {"Rows with EndOfBlock false stops after two rows", "1 1 1 1", g4Rows, {0xFF, 0xFF}},
      {"Rows is ignored with EndOfBlock true", "1 1 1 1", [&] { Params p = g4Rows; p.endOfBlock = true; return p; }(),
       {0xFF, 0xFF, 0xFF, 0xFF}},
      // 1D rows: white 2 (0111) black 3 (10) white 3 (1000), separated by fill and end-of-line codes;
      // WWBBBWWW is 0xC7.
      {"end-of-line codes and fill between 1D rows", "0111 10 1000 0000 000000000001 0111 10 1000 000000000001 "
                                                    "0111 10 1000",
       oneD, {0xC7, 0xC7, 0xC7}},
      {"long zero fill before an end-of-line code", "0111 10 1000" + std::string(203, '0') + "1 0111 10 1000", oneD,
       {0xC7, 0xC7}},
      {"zero fill to the end of the data", "0111 10 1000" + std::string(77, '0'), oneD, {0xC7}},
      {"a leading end-of-line code is skipped", "000000000001 0111 10 1000", oneD, {0xC7}},
      {"two end-of-line codes end the block", "0111 10 1000 000000000001 000000000001 0111 10 1000", oneD, {0xC7}},
      {"RTC then junk", "0111 10 1000 000000000001 000000000001 000000000001 000000000001 000000000001 "
                        "000000000001 1010 1010 1111",
       oneD, {0xC7}},
      // K > 0: EOL + tag 1 (1D row), EOL + tag 0 (2D row: V0 V0 V0 copies the row above).
      {"tag bits choose the coding", "000000000001 1 0111 10 1000 000000000001 0 1 1 1", mixed, {0xC7, 0xC7}},
      {"an invalid 2D code ends the image", "1 1 0000000 1 1", g4, {0xFF, 0xFF}},
      {"an extension code ends the image", "1 0000001 111", g4, {0xFF}},
      {"no bits for a mode code drops the row", "001 0111 10 0", g4, {}},
      {"aligned 2D rows", "1000 0000 1000 0000 1000 0000", aligned, {0xFF, 0xFF, 0xFF}},
      // Padding 0000000 and the next row's VL3 code 0000010 hold eleven zeros and a 1, which is no
      // end-of-line code: 2D rows have none between them.
      {"aligned 2D rows with EndOfLine", "1 0000000  0000010 1", alignedWide, {0xFF, 0xFF, 0xFF, 0xF8}},
      {"the same rows unaligned", "1000 0000 1000 0000 1000 0000", g4, {0xFF}},
      // A 16-pixel 1D row cut short after white 2, black 2, white 2, black 3, white 3 (16 bits): the
      // rest of the row is white.
      {"a 1D row cut short ends white", "0111 11 0111 10 1000", wide, {0xCC, 0x7F}},
      // The end-of-line code is no run code: one white pixel, then one black, one white (WWBBBWBW).
      {"a bad run code counts one pixel", "0111 10 000000000001", oneRow, {0xC5}},
  };
  for (const HandCase& c : cases) EXPECT_EQ(Decode(Bits(c.bits), c.params), c.want) << c.name;
}

// Blank rows under a blank row are single 1 bits in Group 4; long runs of them cross the decoder's
// 64-bit reads, and must stop at Rows, at the output's end and at the first row that is not blank.
TEST(CcittDecoder, RunsOfBlankRows) {
  auto rows = [](int count, std::initializer_list<uint8_t> row) {
    Bytes out;
    for (int i = 0; i < count; ++i) out.insert(out.end(), row);
    return out;
  };
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  Params g4;
  g4.K = -1;
  g4.columns = 8;
  Params counted = g4;
  counted.endOfBlock = false;
  counted.rows = 100;
  Params inverted = g4;
  inverted.blackIs1 = true;
  Params twelve = g4;
  twelve.columns = 12;
  const std::string blank300(300, '1');
  const struct {
    const char* name;
    std::string bits;
    Params params;
    int32_t capacity;
    Bytes want;
  } cases[] = {
      {"a long run", blank300, g4, 1 << 20, rows(300, {0xFF})},
      // Seventy blank rows, then WWWWBBBB (horizontal: white 4, black 4), then a blank row under it
      // (pass mode to the end) and a hundred more.
      {"a run ended by a row of changes", std::string(70, '1') + "001 1011 011 0001" + std::string(100, '1'), g4,
       1 << 20, join(join(rows(70, {0xFF}), {0xF0}), rows(101, {0xFF}))},
      {"Rows stops a run", blank300, counted, 1 << 20, rows(100, {0xFF})},
      {"the output's end stops a run", blank300, g4, 37, rows(37, {0xFF})},
      {"BlackIs1", blank300, inverted, 1 << 20, rows(300, {0x00})},
      {"rows of two bytes", blank300, twelve, 1 << 20, rows(300, {0xFF, 0xF0})},
  };
  for (const auto& c : cases) EXPECT_EQ(Decode(Bits(c.bits), c.params, c.capacity), c.want) << c.name;
}

TEST(CcittDecoder, BadColumnsGiveNoRows) {
  for (int32_t columns : {0, -1, -1728, 1000001, INT32_MAX, INT32_MIN}) {
    Params p;
    p.K = -1;
    p.columns = columns;
    EXPECT_TRUE(Decode(Bits("1 1 1"), p).empty()) << columns;
  }
  Params p;
  p.K = -1;
  p.columns = 1000000;
  EXPECT_EQ(Decode(Bits("1"), p).size(), 125000u);
}

TEST(CcittDecoder, OutputStopsAtCapacity) {
  const Bitmap page = folio::test::TextLikePage(300, 80, 9);
  const Bytes strip = LibtiffStrip(page, FaxCoding::kGroup4, false, "capacity");
  Params p = ParamsFor(FaxCoding::kGroup4, false, page.width);
  const Bytes full = Expected(page, false);
  for (int32_t capacity : {1, 37, 38, 39, 1000, static_cast<int32_t>(full.size()), static_cast<int32_t>(full.size()) + 5}) {
    const Bytes got = Decode(strip, p, capacity);  // an exact-size buffer: ASan sees any write beyond
    ASSERT_EQ(got.size(), std::min(full.size(), static_cast<size_t>(capacity)));
    EXPECT_TRUE(std::equal(got.begin(), got.end(), full.begin())) << capacity;
  }
}

TEST(CcittDecoder, MatchesBitmapsCodedByLibtiffOracle) {
  struct Variant {
    const char* name;
    FaxCoding coding;
    bool fillBits;
  } variants[] = {
      {"g3 1d", FaxCoding::kGroup3OneD, false}, {"g3 1d fill", FaxCoding::kGroup3OneD, true},
      {"g3 2d", FaxCoding::kGroup3TwoD, false}, {"g3 2d fill", FaxCoding::kGroup3TwoD, true},
      {"g4", FaxCoding::kGroup4, false},        {"modified huffman, aligned", FaxCoding::kModifiedHuffman, false},
  };
  int index = 0;
  for (const Bitmap& bitmap : SampleBitmaps()) {
    for (const Variant& v : variants) {
      const Bytes strip = LibtiffStrip(bitmap, v.coding, v.fillBits, "oracle" + std::to_string(index));
      for (bool blackIs1 : {false, true}) {
        Params p = ParamsFor(v.coding, v.fillBits, bitmap.width);
        p.blackIs1 = blackIs1;
        EXPECT_TRUE(SameImage(Decode(strip, p), Expected(bitmap, blackIs1), bitmap.RowBytes()))
            << v.name << ", bitmap " << index << " (" << bitmap.width << "x" << bitmap.height << ")"
            << (blackIs1 ? ", BlackIs1" : "");
      }
      // With Rows and EndOfBlock false the image ends after Rows rows.
      Params p = ParamsFor(v.coding, v.fillBits, bitmap.width);
      p.endOfBlock = false;
      p.rows = std::max(1, bitmap.height / 2);
      const Bytes half = Decode(strip, p);
      const Bytes all = Expected(bitmap, false);
      EXPECT_TRUE(SameImage(half, Bytes(all.begin(), all.begin() + p.rows * bitmap.RowBytes()), bitmap.RowBytes()))
          << v.name << " with Rows " << p.rows;
    }
    ++index;
  }
}

// Without fill bits the end-of-line codes do not depend on alignment: the same result whether
// EndOfLine is given or not.
TEST(CcittDecoder, EndOfLineFlagDoesNotMatterWithoutAlignment) {
  const Bitmap page = folio::test::TextLikePage(800, 120, 4);
  for (FaxCoding coding : {FaxCoding::kGroup3OneD, FaxCoding::kGroup3TwoD}) {
    const Bytes strip = LibtiffStrip(page, coding, false, "eol");
    Params p = ParamsFor(coding, false, page.width);
    p.endOfLine = false;
    EXPECT_TRUE(SameImage(Decode(strip, p), Expected(page, false), page.RowBytes()));
  }
}

TEST(CcittDecoder, DamagedDataEndsEarlyWithoutFault) {
  const Bitmap page = folio::test::TextLikePage(640, 200, 5);
  const Bytes strip = LibtiffStrip(page, FaxCoding::kGroup4, false, "damaged");
  const Params p = ParamsFor(FaxCoding::kGroup4, false, page.width);
  const Bytes want = Expected(page, false);
  for (size_t cut : {size_t{0}, size_t{1}, strip.size() / 3, strip.size() / 2, strip.size() - 1}) {
    const Bytes got = Decode(Bytes(strip.begin(), strip.begin() + static_cast<long>(cut)), p);
    EXPECT_LE(got.size(), want.size()) << cut;
    EXPECT_EQ(got.size() % static_cast<size_t>(page.RowBytes()), 0u) << cut;
    // Rows decoded before the cut are the bitmap's rows (the last one may be partly lost).
    const size_t sure = got.size() >= static_cast<size_t>(page.RowBytes()) ? got.size() - static_cast<size_t>(page.RowBytes()) : 0;
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + static_cast<long>(sure), want.begin())) << cut;
  }
}

TEST(CcittDecoder, FuzzedInputNeverMisbehaves) {
  std::vector<std::pair<Bytes, Params>> seeds;
  const Bitmap page = folio::test::TextLikePage(500, 60, 6);
  const FaxCoding codings[] = {FaxCoding::kGroup3OneD, FaxCoding::kGroup3TwoD, FaxCoding::kGroup4,
                               FaxCoding::kModifiedHuffman};
  for (FaxCoding coding : codings) {
    for (bool fill : {false, true}) {
      seeds.emplace_back(LibtiffStrip(page, coding, fill, "fuzz"), ParamsFor(coding, fill, page.width));
    }
  }
  std::mt19937 rng(424242);
  for (int iteration = 0; iteration < 800; ++iteration) {
    auto [in, p] = seeds[static_cast<size_t>(iteration) % seeds.size()];
    const int mutations = 1 + static_cast<int>(rng() % 10);
    for (int m = 0; m < mutations && !in.empty(); ++m) {
      const size_t at = rng() % in.size();
      switch (rng() % 4) {
        case 0: in[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: in[at] = static_cast<uint8_t>(rng()); break;
        case 2: in[at] = 0; break;
        default: in.resize(at); break;
      }
    }
    if (rng() % 5 == 0) p.columns = static_cast<int32_t>(rng() % 3000) - 10;
    if (rng() % 5 == 0) p.K = static_cast<int32_t>(rng() % 3) - 1;
    p.byteAlign = rng() % 4 == 0 ? !p.byteAlign : p.byteAlign;
    p.endOfLine = rng() % 4 == 0 ? !p.endOfLine : p.endOfLine;
    p.endOfBlock = rng() % 4 != 0;
    p.rows = static_cast<int32_t>(rng() % 100);
    const int32_t capacity = 1 + static_cast<int32_t>(rng() % 200000);
    Bytes out(static_cast<size_t>(capacity));
    int32_t length = -1;
    DecodeCcittFax(out.data(), length, in.data(), static_cast<int32_t>(in.size()), capacity, p.K, p.endOfLine,
                   p.byteAlign, p.columns, p.rows, p.endOfBlock, p.blackIs1);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, capacity);
  }
  // Pure noise under each coding.
  for (int iteration = 0; iteration < 60; ++iteration) {
    Bytes in(1 + rng() % 5000);
    for (uint8_t& b : in) b = static_cast<uint8_t>(rng());
    Bytes out(1 << 20);
    int32_t length = -1;
    DecodeCcittFax(out.data(), length, in.data(), static_cast<int32_t>(in.size()), static_cast<int32_t>(out.size()),
                   iteration % 3 - 1, iteration % 2, iteration % 5 == 0, 1 + static_cast<int32_t>(rng() % 5000), 0,
                   true, false);
    ASSERT_LE(length, static_cast<int32_t>(out.size()));
  }
}

// The stream filter chain hands the CCITT parameters over: DecodeParms, DecodeParams for a sole
// filter, the defaults, and a parameter array element in a filter array.
TEST(CcittDecoder, StreamFilterChainPassesTheParameters) {
  const std::string probe = std::string(FOLIO_BIN_DIR) + "/pdfprobe";
  if (!folio::test::HaveTool(probe)) GTEST_SKIP() << "pdfprobe not built";
  const Bitmap page = folio::test::TextLikePage(200, 60, 8);
  const Bytes g4 = LibtiffStrip(page, FaxCoding::kGroup4, false, "chain");
  const Bytes mh = LibtiffStrip(page, FaxCoding::kModifiedHuffman, false, "chain_mh");
  Bitmap wide(1728, 3);
  wide.FillRect(100, 0, 50, 3);
  const Bytes g3 = LibtiffStrip(wide, FaxCoding::kGroup3OneD, false, "chain_g3");
  const Bytes plain = Expected(page, false);
  auto hex = [](const Bytes& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (uint8_t v : b) out += {digits[v >> 4], digits[v & 15]};
    return out + ">";
  };
  struct Case {
    const char* name;
    std::string dict;
    Bytes data;
    Bytes want;
  } cases[] = {
      {"DecodeParms", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 200 /BlackIs1 true >>", g4,
       Expected(page, true)},
      {"abbreviation and DecodeParams", "/Filter /CCF /DecodeParams << /K -1 /Columns 200 >>", g4,
       Expected(page, false)},
      {"Rows with EndOfBlock false", "/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 200 /Rows 7 "
                                     "/EndOfBlock false >>",
       g4, Bytes(plain.begin(), plain.begin() + 7 * page.RowBytes())},
      {"EncodedByteAlign", "/Filter /CCITTFaxDecode /DecodeParms << /Columns 200 /EncodedByteAlign true >>", mh,
       Expected(page, false)},
      {"defaults: K 0, 1728 columns", "/Filter /CCITTFaxDecode", g3, Expected(wide, false)},
      {"in a filter array", "/Filter [/AHx /CCITTFaxDecode] /DecodeParms [null << /K -1 /Columns 200 >>]",
       [&] {
         const std::string text = hex(g4);
         return Bytes(text.begin(), text.end());
       }(),
       Expected(page, false)},
  };
  int index = 0;
  for (const Case& c : cases) {
    folio::test::PdfBuilder pdf;
    pdf.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    pdf.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
    pdf.AddStream(c.dict, std::string(c.data.begin(), c.data.end()), 3);
    pdf.SetTrailer("/Root 1 0 R");
    const std::string path = folio::test::WriteTempFile("chain" + std::to_string(index++) + ".pdf", pdf.Build());
    int status = 0;
    const std::string got = folio::test::RunTool(probe + " stream '" + path + "' 3 2>/dev/null", status);
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_TRUE(SameImage(Bytes(got.begin(), got.end()), c.want, 1)) << c.name;
  }
}

}  // namespace
