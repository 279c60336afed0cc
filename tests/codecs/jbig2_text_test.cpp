// Symbol dictionaries and text regions, arithmetic and Huffman coded, built segment by segment and
// compared with libjbig2dec; the standard Huffman tables; code-table segments.
#include <gtest/gtest.h>

#include <map>

#include "jbig2_test_support.h"
#include "codecs/decoder_input.h"

namespace {
using namespace jbig2test;
using Lines = std::vector<C_PDF_Jbig2HuffmanLine>;

// Offsets in x, y pairs. The same values go into segment headers and into GenericContext, so
// header and coding must use one array. Template 0 takes all four pairs, the other templates the
// first pair alone.
const int kAt0[8] = {3, -1, -3, -1, 2, -2, -2, -2};
// The first pair is an offset in the bitmap being coded, the second an offset in the reference
// bitmap.
const int kRat[4] = {-1, -1, -1, -1};

// A prefix code is complete when the sum of 2^-length over its lines is 1; lengths 1, 2, 3, 3 give
// 1/2 + 1/4 + 1/8 + 1/8. The upper-range line, whose length is 32, counts in that sum but stays
// out of the range check. After sorting, each range must start where the one before it ends, so
// gaps and overlaps both fail.
TEST(Jbig2HuffmanTables, StandardTablesAreCompleteCodesOverContiguousRanges) {
  for (int n = 1; n <= 15; ++n) {
    SCOPED_TRACE(n);
    const Lines& t = folio::StandardJbig2Table(n);
    double kraft = 0;
    std::vector<std::pair<int64_t, int64_t>> ranges;
    for (const auto& l : t) {
      if (l.rangeLength == kJbig2HuffmanEnd) break;
      kraft += 1.0 / double(uint64_t(1) << l.prefixLength);
      if (l.rangeLength < 32) ranges.push_back({l.rangeLow, l.rangeLow + (int64_t(1) << l.rangeLength)});
    }
    EXPECT_DOUBLE_EQ(kraft, 1.0);
    std::sort(ranges.begin(), ranges.end());
    for (size_t i = 1; i < ranges.size(); ++i) EXPECT_EQ(ranges[i - 1].second, ranges[i].first);
    // No code is a prefix of another.
    for (const auto& a : t)
      for (const auto& b : t) {
        // The longer code is cut down to the shorter one's length before comparing: 10 against 0
        // becomes 1 against 0, which differ. With equal lengths nothing is shifted, so two lines
        // sharing one code fail as well. The end marker carries no code and is skipped.
        if (&a == &b || a.rangeLength == kJbig2HuffmanEnd || b.rangeLength == kJbig2HuffmanEnd) continue;
        if (a.prefixLength <= b.prefixLength) {
          EXPECT_NE(a.prefixCode, b.prefixCode >> (b.prefixLength - a.prefixLength));
        }
      }
  }
}

// The values sit on both sides of the line boundaries, such as 15 and 16 in table 1, and reach
// into the lower and upper ranges, where the writer adds 32 bits of distance.
TEST(Jbig2HuffmanTables, DecodesWhatTheWriterWrote) {
  const std::vector<std::pair<int, std::vector<int64_t>>> cases = {
      {1, {0, 15, 16, 271, 272, 65807, 65808, 3000000000LL}}, {3, {-100000, -257, -256, -1, 0, 74, 75, 1 << 20}},
      {8, {-1000, -16, -15, 0, 1, 1669, 1670, 99999}}, {15, {-30, -25, -24, 0, 24, 25, 400}}};
  for (const auto& [n, values] : cases) {
    BitWriter w;
    for (int64_t v : values) ASSERT_TRUE(w.Huffman(folio::StandardJbig2Table(n), v));
    // The bit reader is built without arguments and takes its bytes from the shared DecoderInput,
    // so the input has to be set before the first value is read. The next reader needs its own
    // Reset.
    DecoderInput.Reset(w.out.data(), uint32_t(w.out.size()));
    folio::Jbig2BitReader r;
    for (int64_t v : values) {
      int32_t got = 0;
      ASSERT_EQ(folio::DecodeJbig2Huffman(r, folio::StandardJbig2Table(n), got), folio::Jbig2HuffmanResult::kValue);
      // 3000000000 does not fit in 32 signed bits. The writer codes it in table 1's upper range as
      // 65808 plus 2999934192, and the expected result is the value clamped to 2147483647.
      EXPECT_EQ(got, int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX))) << n;
    }
  }
}

TEST(Jbig2HuffmanTables, LookupCostFollowsTheCodeLengthNotTheTableSize) {
  // A symbol-identifier table as a text region builds it: one line per symbol, here two of length 2
  // and 2^18 of length 19 (a complete code).
  Lines table(2 + (size_t(1) << 18));
  // Two codes of length 2 fill half of the code space (2/4) and 2^18 codes of length 19 fill the
  // other half, so each bit pattern leads to a line.
  for (size_t i = 0; i < table.size(); ++i) {
    table[i].rangeLow = int32_t(i);
    table[i].prefixLength = i < 2 ? 2 : 19;
  }
  ASSERT_TRUE(folio::AssignJbig2PrefixCodes(table));
  std::vector<int64_t> ids;
  // BitWriter::Huffman walks the table from its start for each value, so writing all 2^18
  // identifiers would cost billions of steps. A stride of 97 still reaches both lengths and the
  // far end of the table.
  for (int64_t id = 0; id < int64_t(table.size()) - 1; id += 97) ids.push_back(id);
  ids.push_back(int64_t(table.size()) - 2);
  BitWriter w;
  for (int64_t id : ids) ASSERT_TRUE(w.Huffman(table, id));
  DecoderInput.Reset(w.out.data(), uint32_t(w.out.size()));
  folio::Jbig2BitReader r;
  for (int64_t id : ids) {
    int32_t got = -1;
    ASSERT_EQ(folio::DecodeJbig2Huffman(r, table, got), folio::Jbig2HuffmanResult::kValue);
    ASSERT_EQ(got, id);
  }
  // One step per code length tried: two lengths here, against a walk over 2^18 lines per value.
  EXPECT_LE(r.tableSteps, 2 * ids.size());
  // Bits that match no line at any length end in no match, after trying each length once.
  const Bytes ones(8, 0xFF);
  // The first two lines get the codes 00 and 01, and the 998 lines of length 19 that remain get
  // consecutive codes beginning with 10. Input made of ones therefore matches nothing, and with
  // two distinct lengths the search may take at most two steps.
  Lines partial(table.begin(), table.begin() + 1000);
  ASSERT_TRUE(folio::AssignJbig2PrefixCodes(partial));
  DecoderInput.Reset(ones.data(), uint32_t(ones.size()));
  folio::Jbig2BitReader r2;
  int32_t got = 0;
  EXPECT_EQ(folio::DecodeJbig2Huffman(r2, partial, got), folio::Jbig2HuffmanResult::kNoMatch);
  EXPECT_LE(r2.tableSteps, 2u);
}

// ---- fixture makers ----

std::vector<Bitmap> MakeSymbols(int count, uint32_t seed) {
  // Widths run from 3 to 11, and the height rises by one every three symbols: 11 symbols have
  // heights 4, 5, 6 and 7. The result depends only on count and seed, so tests can count on these
  // heights.
  std::vector<Bitmap> syms;
  std::mt19937 rng(seed);
  for (int i = 0; i < count; ++i) {
    // Heights grow with the index so that symbols fall into a few height classes.
    Bitmap b(3 + int(rng() % 9), 4 + i / 3);
    for (auto& p : b.px) p = (rng() % 3) == 0;
    // One black corner pixel keeps a symbol from being blank, whatever the random draws give.
    b.Set(0, 0, 1);
    syms.push_back(b);
  }
  return syms;
}

// Height classes: runs of equal heights, widths increasing inside each (as encoders order them).
std::vector<std::vector<int>> HeightClasses(std::vector<Bitmap>& syms) {
  // This reorders the caller's vector. The indices in the returned classes, and later the symbol
  // identifiers in text regions, refer to the sorted order, so call this before using syms for
  // anything else. Sorting by width inside a height keeps the coded width steps from going
  // negative.
  std::stable_sort(syms.begin(), syms.end(), [](const Bitmap& a, const Bitmap& b) {
    return a.h != b.h ? a.h < b.h : a.w < b.w;
  });
  std::vector<std::vector<int>> classes;
  for (size_t i = 0; i < syms.size(); ++i) {
    if (i == 0 || syms[i].h != syms[i - 1].h) classes.emplace_back();
    classes.back().push_back(int(i));
  }
  return classes;
}

// Builds the data of an arithmetic-coded symbol dictionary: flags, adaptive pixels, the exported
// and new symbol counts, then the coded classes. One writer codes the whole dictionary, so integer
// and generic contexts adapt across symbols. Decoders number symbols in coding order, so the
// classes must list 0, 1, 2 and so on without gaps.
Bytes ArithmeticDictionary(const std::vector<Bitmap>& syms, const std::vector<std::vector<int>>& classes, int templ) {
  Bytes d;
  Put16(d, uint32_t(templ << 10));
  for (int i = 0; i < (templ == 0 ? 8 : 2); ++i) d.push_back(uint8_t(int8_t(kAt0[i])));
  Put32(d, uint32_t(syms.size()));
  Put32(d, uint32_t(syms.size()));
  ArithmeticWriter wr;
  int height = 0;
  for (const auto& cls : classes) {
    // Heights are coded as the step from the previous class, starting at 0: classes of height 4
    // and 5 are coded as 4 and 1. Widths work the same way but start again from 0 in each class,
    // and an out-of-band width ends the class.
    wr.Int(ArithmeticWriter::IADH, syms[size_t(cls[0])].h - height);
    height = syms[size_t(cls[0])].h;
    int width = 0;
    for (int i : cls) {
      wr.Int(ArithmeticWriter::IADW, syms[size_t(i)].w - width);
      width = syms[size_t(i)].w;
      EncodeGeneric(wr, syms[size_t(i)], templ, false, kAt0);
    }
    wr.Int(ArithmeticWriter::IADW, 0, true);
  }
  // Export flags are coded as run lengths that alternate, beginning with symbols not exported. A
  // run of 0 followed by a run of the full count exports everything.
  wr.Int(ArithmeticWriter::IAEX, 0);
  wr.Int(ArithmeticWriter::IAEX, int64_t(syms.size()));
  Append(d, wr.mq.Finish());
  return d;
}

// Huffman dictionary with standard tables; each class's collective bitmap raw (mmr false) or as
// libtiff cannot be used here, raw only.
Bytes HuffmanDictionary(const std::vector<Bitmap>& syms, const std::vector<std::vector<int>>& classes) {
  // Unlike the arithmetic form, this one writes all widths of a class first and then a single
  // bitmap holding its symbols side by side. The decoder needs the widths to cut that bitmap apart
  // again.
  Bytes d;
  Put16(d, 1);  // SDHUFF, tables B.4, B.2, B.1, B.1
  Put32(d, uint32_t(syms.size()));
  Put32(d, uint32_t(syms.size()));
  BitWriter w;
  int height = 0;
  for (const auto& cls : classes) {
    w.Huffman(folio::StandardJbig2Table(4), syms[size_t(cls[0])].h - height);
    height = syms[size_t(cls[0])].h;
    int width = 0, total = 0;
    for (int i : cls) {
      w.Huffman(folio::StandardJbig2Table(2), syms[size_t(i)].w - width);
      width = syms[size_t(i)].w;
      total += width;
    }
    w.Huffman(folio::StandardJbig2Table(2), 0, true);
    w.Huffman(folio::StandardJbig2Table(1), 0);  // collective bitmap stored uncompressed
    w.Align();
    // Each row of the joined bitmap starts on a byte boundary: symbols 3 and 6 wide make rows of 9
    // pixels, stored in 2 bytes. Without the Align after each row, the rows that follow would be
    // read shifted.
    for (int y = 0; y < height; ++y) {
      int x0 = 0;
      std::vector<int> row(static_cast<size_t>(total), 0);
      for (int i : cls) {
        for (int x = 0; x < syms[size_t(i)].w; ++x) row[size_t(x0 + x)] = syms[size_t(i)].Get(x, y);
        x0 += syms[size_t(i)].w;
      }
      for (int x = 0; x < total; ++x) w.Bit(row[size_t(x)]);
      w.Align();
    }
  }
  w.Huffman(folio::StandardJbig2Table(1), 0);
  w.Huffman(folio::StandardJbig2Table(1), int64_t(syms.size()));
  Append(d, w.out);
  return d;
}

// One combination of text region flags. Strips are 1 << logStrips rows high, so 0 to 3 means 1 to
// 8 rows. The corner and op each fill two bits of the flags, with corner 1 the top left. dsOffset
// is signed and stored in five bits, which limits it to -16 to 15.
struct TextCase {
  bool huffman;
  int logStrips, corner;
  bool transposed;
  int op, dsOffset;
  bool refine;
};

// Smallest number of bits that can tell n symbols apart: 8 gives 3, 9 and 11 give 4, and 1 gives
// 0.
uint32_t CodeLength(size_t n) {
  uint32_t c = 0;
  while ((size_t(1) << c) < n) ++c;
  return c;
}

// A text region of random instances of the symbols.
Bytes TextRegionData(const TextCase& c, const std::vector<Bitmap>& syms, uint32_t seed, int w, int h) {
  // The same case, seed, size and symbol count repeat the same plan, and without refinement no
  // symbol pixels enter the data. Two pages whose dictionaries should be equivalent can therefore
  // be given the same region and compared byte for byte.
  std::mt19937 rng(seed);
  Bytes d = RegionInfo(uint32_t(w), uint32_t(h), 0, 0, 0);
  // A negative dsOffset is kept as five-bit two's complement: -2 becomes 30, which lands in bits
  // 10 to 14.
  uint32_t flags = (c.huffman ? 1 : 0) | (c.refine ? 2 : 0) | uint32_t(c.logStrips << 2) | uint32_t(c.corner << 4) |
                   (c.transposed ? 0x40 : 0) | uint32_t(c.op << 7) | (uint32_t(c.dsOffset) & 0x1F) << 10;
  Put16(d, flags);
  if (c.huffman) Put16(d, 0);  // B.6, B.8, B.11, B.14 x 4, B.1
  if (c.refine)
    for (int v : kRat) d.push_back(uint8_t(int8_t(v)));
  const int strips = 1 << c.logStrips;
  const uint32_t codeLength = CodeLength(syms.size());
  struct Inst {
    int ds, it;
    uint32_t id;
    bool ri;
  };
  // The whole plan is drawn before anything is coded, because the instance count stands in front
  // of the coded strips.
  std::vector<std::pair<std::pair<int, int>, std::vector<Inst>>> plan;  // (dt, dfs) and instances
  int count = 0;
  int nStrips = 2 + int(rng() % 4);
  for (int s = 0; s < nStrips; ++s) {
    std::vector<Inst> insts;
    int k = 1 + int(rng() % 5);
    for (int i = 0; i < k; ++i)
      insts.push_back({int(rng() % 5) - 1, int(rng() % uint32_t(strips)), uint32_t(rng() % syms.size()),
                       c.refine && (rng() % 3 == 0)});
    plan.push_back({{1 + int(rng() % 2), int(rng() % 12) - 3}, insts});
    count += k;
  }
  Put32(d, uint32_t(count));
  if (!c.huffman) {
    ArithmeticWriter wr;
    wr.Int(ArithmeticWriter::IADT, 0);
    for (const auto& [head, insts] : plan) {
      wr.Int(ArithmeticWriter::IADT, head.first);
      wr.Int(ArithmeticWriter::IAFS, head.second);
      // The first instance takes its position from the strip's IAFS value, so a step is coded from
      // the second instance on. The row within the strip is left out when strips are one row high,
      // since the decoder does not read it then.
      for (size_t i = 0; i < insts.size(); ++i) {
        if (i) wr.Int(ArithmeticWriter::IADS, insts[i].ds);
        if (strips > 1) wr.Int(ArithmeticWriter::IAIT, insts[i].it);
        wr.Id(codeLength, insts[i].id);
        if (c.refine) {
          wr.Int(ArithmeticWriter::IARI, insts[i].ri);
          if (insts[i].ri) {
            const Bitmap& sym = syms[insts[i].id];
            Bitmap target(sym.w + 1, sym.h);  // one column wider, shifted right by one
            for (int y = 0; y < sym.h; ++y)
              for (int x = 0; x < sym.w; ++x) target.Set(x + 1, y, sym.Get(x, y));
            wr.Int(ArithmeticWriter::IARDW, 1);
            wr.Int(ArithmeticWriter::IARDH, 0);
            wr.Int(ArithmeticWriter::IARDX, 1);
            wr.Int(ArithmeticWriter::IARDY, 0);
            // The reference offset has to be the one the decoder derives: half of the width change
            // rounded down, plus the coded x offset. With a width change of 1 and an offset of 1
            // that is 0 + 1, so column x of the target is coded against column x - 1 of the
            // symbol.
            EncodeRefinement(wr, target, sym, 0, false, kRat, 0 + 1, 0);
          }
        }
      }
      wr.Int(ArithmeticWriter::IADS, 0, true);
    }
    Append(d, wr.mq.Finish());
    return d;
  }
  BitWriter bw;
  // Symbol identifier code: every run code 6 bits long, every symbol coded with codeLength bits.
  for (int i = 0; i < 35; ++i) bw.Bits(6, 4);
  // A length of 0 would mean that a symbol has no code, so a region with a single symbol still
  // uses one bit.
  const uint32_t symLength = std::max<uint32_t>(codeLength, 1);
  for (size_t i = 0; i < syms.size(); ++i) bw.Bits(symLength, 6);  // run code symLength = that literal length
  bw.Align();
  // Table 11 has no code for 0, so the starting position is coded as 1, which lies one strip above
  // the region. The first strip's step of 1 or 2 then brings it to row 0 or to the second strip.
  bw.Huffman(folio::StandardJbig2Table(11), 1);
  int stripT = -strips;
  for (const auto& [head, insts] : plan) {
    bw.Huffman(folio::StandardJbig2Table(11), head.first);
    stripT += head.first * strips;
    bw.Huffman(folio::StandardJbig2Table(6), head.second);
    for (size_t i = 0; i < insts.size(); ++i) {
      if (i) bw.Huffman(folio::StandardJbig2Table(8), insts[i].ds);
      if (strips > 1) bw.Bits(uint32_t(insts[i].it), c.logStrips);
      // All symbols have codes of one length, and such codes are assigned in counting order, so
      // the identifier is its own code: with 11 symbols, identifier 9 is written as 1001.
      bw.Bits(insts[i].id, int(symLength));
      if (c.refine) bw.Bit(0);
    }
    bw.Huffman(folio::StandardJbig2Table(8), 0, true);
  }
  Append(d, bw.out);
  return d;
}

class Jbig2Text : public testing::TestWithParam<TextCase> {};

TEST_P(Jbig2Text, DictionaryAndRegionMatchLibjbig2decOracle) {
  const TextCase c = GetParam();
  std::vector<Bitmap> syms = MakeSymbols(11, 77);
  auto classes = HeightClasses(syms);
  // The dictionary travels in the separate globals stream, while the region that refers to segment
  // 1 is in the page stream, so references across the two streams are exercised too.
  Bytes globals = Segment(1, 0, {}, c.huffman ? HuffmanDictionary(syms, classes) : ArithmeticDictionary(syms, classes, 1));
  for (uint32_t seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    Bytes page = Segment(2, 48, {}, PageInfo(90, 70));
    Append(page, Segment(3, 6, {1}, TextRegionData(c, syms, seed, 90, 70)));
    Bytes ours = OurDecode(page, globals);
    ASSERT_EQ(ours.size(), size_t(12 * 70));
    // White is 0xFF, so this fails when the page came out entirely blank. Without it, two empty
    // pages would count as a match.
    EXPECT_NE(std::count(ours.begin(), ours.end(), 0xFF), long(ours.size()));
    Decoded oracle = OracleDecode(page, globals);
    ASSERT_TRUE(oracle.ok);
    // A width of 90 leaves six padding bits in each 12-byte row. OracleDecode already sets them to
    // 1, so our output gets the same treatment before the comparison.
    EXPECT_EQ(MaskPadding(ours, 90), oracle.bytes);
  }
}

// Fields follow the order of TextCase. All four corners and all strip heights from 1 to 8 occur,
// the sixth case is the one with refined instances, and the last three are Huffman coded.
INSTANTIATE_TEST_SUITE_P(
    CornersStripsAndCoding, Jbig2Text,
    testing::Values(TextCase{false, 0, 1, false, 0, 0, false}, TextCase{false, 2, 0, false, 2, 1, false},
                    TextCase{false, 1, 2, true, 0, -2, false}, TextCase{false, 3, 3, false, 0, 0, false},
                    TextCase{false, 0, 3, true, 2, 3, false}, TextCase{false, 1, 1, false, 0, 0, true},
                    TextCase{true, 0, 1, false, 0, 0, false}, TextCase{true, 2, 2, true, 2, 0, false},
                    TextCase{true, 1, 0, false, 0, -1, false}));

TEST(Jbig2TextEdges, UnknownSymbolIdentifierPlacesNothing) {
  std::vector<Bitmap> syms = MakeSymbols(2, 5);
  auto classes = HeightClasses(syms);
  Bytes s = Segment(1, 0, {}, ArithmeticDictionary(syms, classes, 0));
  Append(s, Segment(2, 48, {}, PageInfo(30, 20)));
  Bytes d = RegionInfo(30, 20, 0, 0, 0);
  Put16(d, 1 << 4);  // TOPLEFT
  Put32(d, 2);
  ArithmeticWriter wr;
  wr.Int(ArithmeticWriter::IADT, 0);
  wr.Int(ArithmeticWriter::IADT, 0);
  wr.Int(ArithmeticWriter::IAFS, 2);
  // Two symbols need one identifier bit, hence the code length of 1; it must equal the length the
  // decoder works out from the dictionary.
  wr.Id(1, 0);
  wr.Int(ArithmeticWriter::IADS, 1);
  wr.Id(1, 1);
  wr.Int(ArithmeticWriter::IADS, 0, true);
  Bytes good = d;
  Append(good, wr.mq.Finish());
  Bytes page = s;
  Append(page, Segment(3, 6, {1}, good));
  Bytes ours = OurDecode(page);
  EXPECT_EQ(MaskPadding(ours, 30), OracleDecode(page).bytes);
  // The same region referring to no dictionary: every identifier is unknown, the page stays white.
  Bytes none = s;
  Append(none, Segment(3, 6, {}, good));
  // No masking here: Packed sets the bits past column 30, so the decoder's padding bits have to be
  // 1 as well.
  EXPECT_EQ(OurDecode(none), Bitmap(30, 20).Packed());
}

TEST(Jbig2TextEdges, DictionaryWithNonPositiveHeightStopsTheReading) {
  Bytes d;
  Put16(d, 0);
  for (int v : kAt0) d.push_back(uint8_t(int8_t(v)));
  Put32(d, 1);
  Put32(d, 1);
  ArithmeticWriter wr;
  wr.Int(ArithmeticWriter::IADH, 0);  // a class of height 0
  Append(d, wr.mq.Finish());
  Bytes s = Segment(0, 48, {}, PageInfo(8, 2, 1));
  Append(s, Segment(1, 0, {}, d));
  Append(s, Segment(2, 48, {}, PageInfo(16, 1, 0)));  // never read
  // Both page sizes take two bytes, so the content decides: the black 8 by 2 page gives 00 00,
  // while the white 16 by 1 page would give FF FF.
  EXPECT_EQ(OurDecode(s), Bytes(2, 0x00));
}

TEST(Jbig2TextEdges, CustomCodeTableOutOfBandEndsTheWidths) {
  // A code table for the widths: values 0..7 in 3-bit ranges behind 1-bit codes, lower/upper lines,
  // and an out-of-band line; the dictionary selects it for its widths.
  Bytes t;
  t.push_back(uint8_t(1 | (1 << 1) | (2 << 4)));  // OOB, prefix field 2 bits, range field 3 bits
  // The lowest value is 0 and the bound just past the highest is 8. One line with 3 range bits
  // covers all 8 values, so the fields after it are already those of the lower range, the upper
  // range and out-of-band.
  Put32(t, 0);
  Put32(t, 8);
  BitWriter tw;
  tw.Bits(1, 2), tw.Bits(3, 3);  // one line: 0..7, prefix length 1
  tw.Bits(3, 2);                 // lower range prefix length
  tw.Bits(3, 2);                 // upper range prefix length
  tw.Bits(2, 2);                 // out-of-band prefix length
  Append(t, tw.out);
  Lines custom;
  // The writer's copy of the same table. The line order has to follow the segment, because codes
  // of equal length are handed out in that order: lengths 1, 3, 3 and 2 become 0, 110, 111 and 10.
  for (auto [low, pre, range] : std::vector<std::tuple<int, uint32_t, uint32_t>>{
           {0, 1, 3}, {-1, 3, kJbig2HuffmanLowerRange}, {8, 3, 32}, {0, 2, kJbig2HuffmanOutOfBand}}) {
    C_PDF_Jbig2HuffmanLine l;
    l.rangeLow = low, l.prefixLength = pre, l.rangeLength = range;
    custom.push_back(l);
  }
  folio::AssignJbig2PrefixCodes(custom);
  std::vector<Bitmap> syms = {Bitmap(3, 5), Bitmap(6, 5)};
  syms[0].Set(1, 1, 1), syms[1].Set(4, 3, 1), syms[1].Set(0, 0, 1);
  Bytes d;
  Put16(d, 1 | (3 << 4));  // SDHUFF, widths from the first referred table
  Put32(d, 2);
  Put32(d, 2);
  BitWriter w;
  w.Huffman(folio::StandardJbig2Table(4), 5);
  // Widths 3 and 6 are both coded as a step of 3: the code 0 followed by the range bits 011. The
  // out-of-band code after them is 10.
  w.Huffman(custom, 3);
  w.Huffman(custom, 3);
  w.Huffman(custom, 0, true);
  w.Huffman(folio::StandardJbig2Table(1), 0);
  w.Align();
  for (int y = 0; y < 5; ++y) {
    for (int x = 0; x < 3; ++x) w.Bit(syms[0].Get(x, y));
    for (int x = 0; x < 6; ++x) w.Bit(syms[1].Get(x, y));
    w.Align();
  }
  w.Huffman(folio::StandardJbig2Table(1), 0);
  w.Huffman(folio::StandardJbig2Table(1), 2);
  Append(d, w.out);
  Bytes s = Segment(0, 53, {}, t);
  Append(s, Segment(1, 0, {0}, d));
  Append(s, Segment(2, 48, {}, PageInfo(20, 8)));
  TextCase c{false, 0, 1, false, 0, 0, false};
  Append(s, Segment(3, 6, {1}, TextRegionData(c, syms, 3, 20, 8)));
  Bytes ours = OurDecode(s);
  EXPECT_NE(std::count(ours.begin(), ours.end(), 0xFF), long(ours.size()));
  EXPECT_EQ(MaskPadding(ours, 20), OracleDecode(s).bytes);
}

// ---- halftone ----

Bytes PatternDictionaryData(const std::vector<Bitmap>& patterns, int templ) {
  int pw = patterns[0].w, ph = patterns[0].h;
  Bytes d;
  d.push_back(uint8_t(templ << 1));
  d.push_back(uint8_t(pw));
  d.push_back(uint8_t(ph));
  // The field holds the largest gray value rather than the count: 8 patterns are written as 7. The
  // pattern list must therefore not be empty, and all patterns must share the size of the first.
  Put32(d, uint32_t(patterns.size() - 1));
  Bitmap all(pw * int(patterns.size()), ph);
  for (size_t g = 0; g < patterns.size(); ++g)
    for (int y = 0; y < ph; ++y)
      for (int x = 0; x < pw; ++x) all.Set(int(g) * pw + x, y, patterns[g].Get(x, y));
  // All patterns are coded as one wide bitmap, and the first adaptive pixel looks exactly one
  // pattern width to the left, at the same spot of the previous pattern.
  int at[8] = {-pw, 0, -3, -1, 2, -2, -2, -2};
  ArithmeticWriter wr;
  EncodeGeneric(wr, all, templ, false, at);
  Append(d, wr.mq.Finish());
  return d;
}

Bytes HalftoneData(int w, int h, int gw, int gh, int gx, int gy, int rx, int ry, int bpp, bool skip, int templ,
                   uint32_t seed, int op) {
  Bytes d = RegionInfo(uint32_t(w), uint32_t(h), 0, 0, 0);
  d.push_back(uint8_t((templ << 1) | (skip ? 8 : 0) | (op << 4)));
  Put32(d, uint32_t(gw));
  Put32(d, uint32_t(gh));
  Put32(d, uint32_t(gx));
  Put32(d, uint32_t(gy));
  Put16(d, uint32_t(rx));
  Put16(d, uint32_t(ry));
  std::mt19937 rng(seed);
  std::vector<int> gray(size_t(gw * gh));
  for (auto& g : gray) g = int(rng() % (1u << bpp));
  // Skipped cells are coded as 0 and their bits are not coded at all.
  Bitmap skipMap(gw, gh);
  for (int m = 0; m < gh; ++m)
    for (int n = 0; n < gw; ++n) {
      // Grid positions are in 1/256 pixel, and the shift rounds down: gx of -2000 puts the first
      // cell at x = -8. The 4 in the next test is the pattern size, so that cell ends before
      // column 0 and is skipped. When skip is set, use 4 by 4 patterns or a grid that stays inside
      // the region.
      int64_t x = (int64_t(gx) + m * ry + n * rx) >> 8, y = (int64_t(gy) + m * rx - n * ry) >> 8;
      if (skip && (x + 4 <= 0 || x >= w || y + 4 <= 0 || y >= h)) skipMap.Set(n, m, 1), gray[size_t(m * gw + n)] = 0;
    }
  ArithmeticWriter wr;
  int at[8] = {templ <= 1 ? 3 : 2, -1, -3, -1, 2, -2, -2, -2};
  const uint32_t kBits[4] = {16, 13, 10, 10};
  wr.generic.assign(size_t(1) << kBits[templ], 0);
  // Planes go from the highest bit down and share one set of contexts, which is cleared once
  // before the loop and not between planes.
  for (int j = bpp - 1; j >= 0; --j) {
    Bitmap plane(gw, gh);
    for (int m = 0; m < gh; ++m)
      for (int n = 0; n < gw; ++n) {
        int g = gray[size_t(m * gw + n)];
        // Each plane stores a bit combined with the one above it. For gray value 5 (101) the
        // planes hold 1, 1, 1, and undoing it from the top gives 1, 0, 1 again. The highest plane
        // is unchanged, because gray values stay below 1 << bpp.
        plane.Set(n, m, ((g >> j) & 1) ^ ((g >> (j + 1)) & 1));  // Gray code
      }
    for (int y = 0; y < gh; ++y)
      for (int x = 0; x < gw; ++x) {
        // EncodeGeneric would code each pixel, so the loop is written out here. A skipped cell
        // emits nothing but still counts as 0 in its neighbours' contexts.
        if (skipMap.Get(x, y)) continue;
        wr.mq.Encode(wr.generic[GenericContext(plane, x, y, templ, at)], plane.Get(x, y));
      }
  }
  Append(d, wr.mq.Finish());
  return d;
}

TEST(Jbig2Halftone, PatternsPlacedOnTheGridMatchLibjbig2decOracle) {
  std::vector<Bitmap> patterns;
  for (int g = 0; g < 8; ++g) {
    Bitmap p(4, 4);
    for (int i = 0; i < g * 2; ++i) p.Set(i % 4, (i * 3) % 4, 1);
    patterns.push_back(p);
  }
  struct Grid {
    int gw, gh, gx, gy, rx, ry, templ;
    bool skip;
    int op;
  };
  // Steps are in 1/256 pixel, so 1024 places cells 4 pixels apart, exactly one pattern. The second
  // and fourth grids are slanted, and the second starts left of the page, so cells there are
  // really skipped.
  const Grid grids[] = {{16, 12, 0, 0, 1024, 0, 0, false, 0},   {20, 20, -2000, 512, 900, 300, 1, true, 0},
                        {10, 18, 256, -512, 1024, 0, 2, true, 2}, {9, 9, 0, 0, 1100, 200, 3, false, 4}};
  for (const Grid& g : grids) {
    SCOPED_TRACE(g.templ);
    // The grid with template 3 is paired with a dictionary coded with template 0; each segment
    // names its own template, so the two need not agree.
    Bytes s = Segment(0, 16, {}, PatternDictionaryData(patterns, g.templ == 3 ? 0 : g.templ));
    Append(s, Segment(1, 48, {}, PageInfo(64, 48)));
    Append(s, Segment(2, 22, {0}, HalftoneData(64, 48, g.gw, g.gh, g.gx, g.gy, g.rx, g.ry, 3, g.skip, g.templ, 9, g.op)));
    Bytes ours = OurDecode(s);
    ASSERT_EQ(ours.size(), size_t(8 * 48));
    EXPECT_NE(std::count(ours.begin(), ours.end(), 0xFF), long(ours.size()));
    Decoded oracle = OracleDecode(s);
    ASSERT_TRUE(oracle.ok);
    EXPECT_EQ(ours, oracle.bytes);
  }
}

TEST(Jbig2Halftone, WrongReferenceLeavesThePageUnchanged) {
  std::vector<Bitmap> patterns(2, Bitmap(4, 4));
  patterns[1].Set(0, 0, 1);
  std::vector<Bitmap> syms = MakeSymbols(2, 1);
  auto classes = HeightClasses(syms);
  Bytes s = Segment(0, 16, {}, PatternDictionaryData(patterns, 0));
  Append(s, Segment(1, 0, {}, ArithmeticDictionary(syms, classes, 0)));
  Append(s, Segment(2, 48, {}, PageInfo(32, 32)));
  Bytes region = HalftoneData(32, 32, 8, 8, 0, 0, 1024, 0, 1, false, 0, 3, 0);
  // A halftone region needs one pattern dictionary. One page refers to the pattern dictionary plus
  // a symbol dictionary, the other to the symbol dictionary alone, and both must stay white.
  Bytes two = s, dict = s;
  Append(two, Segment(3, 22, {0, 1}, region));
  Append(dict, Segment(3, 22, {1}, region));
  EXPECT_EQ(OurDecode(two), Bitmap(32, 32).Packed());
  EXPECT_EQ(OurDecode(dict), Bitmap(32, 32).Packed());
}

TEST(Jbig2TextEdges, FuzzedDictionariesAndRegionsNeverCrash) {
  std::vector<Bitmap> syms = MakeSymbols(9, 3);
  auto classes = HeightClasses(syms);
  std::vector<Bytes> seeds;
  for (bool huffman : {false, true}) {
    Bytes s = Segment(1, 0, {}, huffman ? HuffmanDictionary(syms, classes) : ArithmeticDictionary(syms, classes, 0));
    Append(s, Segment(2, 48, {}, PageInfo(60, 40)));
    Append(s, Segment(3, 6, {1}, TextRegionData({huffman, 1, 1, false, 0, 0, !huffman}, syms, 5, 60, 40)));
    seeds.push_back(s);
  }
  std::vector<Bitmap> patterns(4, Bitmap(3, 3));
  patterns[3].Set(1, 1, 1);
  Bytes h = Segment(0, 16, {}, PatternDictionaryData(patterns, 0));
  Append(h, Segment(1, 48, {}, PageInfo(40, 40)));
  Append(h, Segment(2, 22, {0}, HalftoneData(40, 40, 12, 12, 0, 0, 768, 0, 2, true, 0, 3, 0)));
  seeds.push_back(h);
  std::mt19937 rng(99);
  for (int i = 0; i < 600; ++i) {
    // The seeds take turns: arithmetic text, Huffman text and halftone, 200 rounds each. The
    // generator's seed is fixed, so a failing round number can be reproduced.
    Bytes f = seeds[size_t(i) % seeds.size()];
    int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      size_t at = rng() % f.size();
      // About one edit in five cuts the data after a chosen byte. At least one byte remains, so
      // the remainder by f.size() in the next edit stays defined. Other edits replace a byte or
      // flip a single bit.
      if (rng() % 5 == 0) f.resize(at + 1);
      else f[at] = (rng() & 1) ? uint8_t(rng()) : uint8_t(f[at] ^ (1u << (rng() % 8)));
    }
    Bytes out = OurDecode(f, {}, 1 << 16);
    ASSERT_LE(out.size(), size_t(1) << 16) << i;
  }
}
}  // namespace

namespace {
using namespace jbig2test;

// A second dictionary that refers to the first, decoded with the first one's retained generic
// contexts, gives the page that the same symbols coded from fresh contexts give. (The oracle does
// not implement retained contexts.)
TEST(Jbig2SymbolDictionary, RetainedContextsCarryIntoTheNextDictionary) {
  std::vector<Bitmap> base = MakeSymbols(6, 31), more = MakeSymbols(5, 32);
  auto baseClasses = HeightClasses(base);
  auto moreClasses = HeightClasses(more);
  // Takes the writer from the caller, so that contexts can be put in before coding and taken out
  // afterwards.
  auto dictionary = [&](const std::vector<Bitmap>& syms, const std::vector<std::vector<int>>& classes,
                        uint32_t flags, ArithmeticWriter& wr) {
    Bytes d;
    Put16(d, flags);
    for (int v : kAt0) d.push_back(uint8_t(int8_t(v)));
    Put32(d, uint32_t(syms.size()));
    Put32(d, uint32_t(syms.size()));
    int height = 0;
    for (const auto& cls : classes) {
      wr.Int(ArithmeticWriter::IADH, syms[size_t(cls[0])].h - height);
      height = syms[size_t(cls[0])].h;
      int width = 0;
      for (int i : cls) {
        wr.Int(ArithmeticWriter::IADW, syms[size_t(i)].w - width);
        width = syms[size_t(i)].w;
        EncodeGeneric(wr, syms[size_t(i)], 0, false, kAt0);
      }
      wr.Int(ArithmeticWriter::IADW, 0, true);
    }
    wr.Int(ArithmeticWriter::IAEX, 0);
    wr.Int(ArithmeticWriter::IAEX, int64_t(syms.size()));
    Append(d, wr.mq.Finish());
    return d;
  };
  ArithmeticWriter w1;
  Bytes d1 = dictionary(base, baseClasses, 1u << 9, w1);  // contexts retained
  ArithmeticWriter carried;
  // The generic contexts alone are carried over; the integer contexts and the coder itself start
  // fresh. EncodeGeneric clears the contexts when their count does not fit the template, and since
  // both dictionaries use template 0 the carried ones survive.
  carried.generic = w1.generic;
  // The second dictionary's symbols are the first's followed by its own: 11 in all.
  Bytes d2 = dictionary(more, moreClasses, 1u << 8, carried);  // contexts used
  ArithmeticWriter fresh;
  Bytes d2Fresh = dictionary(more, moreClasses, 0, fresh);
  auto page = [&](const Bytes& second) {
    Bytes s = Segment(1, 0, {}, d1);
    Append(s, Segment(2, 0, {1}, second));
    Append(s, Segment(3, 48, {}, PageInfo(80, 60)));
    std::vector<Bitmap> all = base;
    all.insert(all.end(), more.begin(), more.end());
    TextCase c{false, 1, 1, false, 0, 0, false};
    Append(s, Segment(4, 6, {2}, TextRegionData(c, more, 8, 80, 60)));
    return s;
  };
  Bytes withRetained = OurDecode(page(d2));
  EXPECT_EQ(withRetained, OurDecode(page(d2Fresh)));
  EXPECT_NE(std::count(withRetained.begin(), withRetained.end(), 0xFF), long(withRetained.size()));
  // Read from fresh contexts, the carried coding decodes to something else.
  Bytes s = page(d2);
  // Segment 1 has an 11-byte header: number 4, type 1, reference count 1, page 1, length 4.
  // Segment 2 has 12 because of its one-byte reference. The index thus hits the first flags byte
  // of dictionary 2, the high one, where bit 8 is the lowest bit.
  s[size_t(11 + d1.size() + 12)] &= 0xFE;  // clear the "contexts used" flag (bit 8) of dictionary 2
  EXPECT_NE(OurDecode(s), withRetained);
}

// Refinement aggregation in a symbol dictionary: new symbols made by refining one input symbol, or
// by placing several; arithmetic and Huffman coded. Each gives the page that a dictionary holding the
// resulting bitmaps directly gives; the arithmetic one also matches the oracle.
TEST(Jbig2SymbolDictionary, RefinementAggregatesGiveTheirBitmaps) {
  std::vector<Bitmap> base = MakeSymbols(6, 41);
  auto classes = HeightClasses(base);
  Bytes first = Segment(1, 0, {}, ArithmeticDictionary(base, classes, 0));
  // After sorting, symbols 0 to 2 are 4 rows high and 3 to 5 are 5 rows high. So h is 5, and the
  // bottom row of c, built from symbols 1 and 2, stays blank.
  const int h = base[5].h;
  Bitmap a(base[5].w, h), b(base[5].w + 2, h), c(base[1].w + 1 + base[2].w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < base[5].w; ++x) a.Set(x, y, base[5].Get(x, y)), b.Set(x + 1, y, base[5].Get(x, y));
  // MakeSymbols sets the corner pixel, so clearing it makes a differ from its reference for
  // certain. The refinement then has a real change to code, not just a copy.
  a.Set(0, 0, 0), a.Set(1, h - 1, 1);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < base[1].w; ++x) c.Set(x, y, base[1].Get(x, y));
    for (int x = 0; x < base[2].w; ++x) c.Set(base[1].w + 1 + x, y, c.Get(base[1].w + 1 + x, y) | base[2].Get(x, y));
  }
  std::vector<Bitmap> targets = {a, b};
  // Identifiers span the input symbols plus all new ones, even those not yet decoded: 6 + 3 needs
  // 4 bits. The Huffman dictionary has 6 + 2 symbols and needs 3.
  const uint32_t codeLength = CodeLength(base.size() + 3);
  // Arithmetic: a and b refine symbol 5 (b shifted by one); then c aggregates symbols 1 and 2.
  Bytes arith;
  Put16(arith, 2);
  for (int v : kAt0) arith.push_back(uint8_t(int8_t(v)));
  for (int v : kRat) arith.push_back(uint8_t(int8_t(v)));
  Put32(arith, 3);
  Put32(arith, 3);
  ArithmeticWriter w;
  w.Int(ArithmeticWriter::IADH, h);
  int width = 0;
  for (int k = 0; k < 2; ++k) {
    const Bitmap& t = targets[size_t(k)];
    w.Int(ArithmeticWriter::IADW, t.w - width);
    width = t.w;
    // A count of 1 selects the short form: identifier and x, y offsets, followed directly by the
    // refinement. The target's size comes from the class height and width, so no size change is
    // coded. The x offset k is 0 for a and 1 for b, matching the shift in b.
    w.Int(ArithmeticWriter::IAAI, 1);
    w.Id(codeLength, 5);
    w.Int(ArithmeticWriter::IARDX, k);
    w.Int(ArithmeticWriter::IARDY, 0);
    EncodeRefinement(w, t, base[5], 0, false, kRat, k, 0);
  }
  w.Int(ArithmeticWriter::IADW, c.w - width);
  // A count above 1 is coded like a small text region inside the dictionary: starting position,
  // strip step, first position, then the instances and an out-of-band end. Each instance carries a
  // refinement flag, here 0.
  w.Int(ArithmeticWriter::IAAI, 2);
  w.Int(ArithmeticWriter::IADT, 0);
  w.Int(ArithmeticWriter::IADT, 0);
  w.Int(ArithmeticWriter::IAFS, 0);
  w.Id(codeLength, 1);
  w.Int(ArithmeticWriter::IARI, 0);
  w.Int(ArithmeticWriter::IADS, 2);  // one blank column after the first symbol's right edge
  w.Id(codeLength, 2);
  w.Int(ArithmeticWriter::IARI, 0);
  w.Int(ArithmeticWriter::IADS, 0, true);
  w.Int(ArithmeticWriter::IADW, 0, true);
  // The first run leaves out the six input symbols, the second exports the three new ones. The
  // region then sees them as 0 to 2, the same numbers as in the plain dictionary.
  w.Int(ArithmeticWriter::IAEX, int64_t(base.size()));
  w.Int(ArithmeticWriter::IAEX, 3);
  Append(arith, w.mq.Finish());
  // Huffman: a and b only, each refinement's bytes sized and byte-aligned, contexts kept between them.
  Bytes huff;
  Put16(huff, 1 | 2);
  for (int v : kRat) huff.push_back(uint8_t(int8_t(v)));
  Put32(huff, 2);
  Put32(huff, 2);
  BitWriter bw;
  const uint32_t huffCodeLength = CodeLength(base.size() + 2);
  bw.Huffman(folio::StandardJbig2Table(4), h);
  width = 0;
  std::vector<uint8_t> contexts;
  for (int k = 0; k < 2; ++k) {
    const Bitmap& t = targets[size_t(k)];
    bw.Huffman(folio::StandardJbig2Table(2), t.w - width);
    width = t.w;
    bw.Huffman(folio::StandardJbig2Table(1), 1);
    bw.Bits(5, int(huffCodeLength));
    bw.Huffman(folio::StandardJbig2Table(15), k);
    bw.Huffman(folio::StandardJbig2Table(15), 0);
    // A new writer for each symbol restarts the arithmetic coder, because each refinement is a
    // separate run of bytes. Its contexts come from the previous symbol. On the first pass they
    // are empty, and EncodeRefinement creates them as zeros.
    ArithmeticWriter r;
    r.refinement = contexts;
    EncodeRefinement(r, t, base[5], 0, false, kRat, k, 0);
    contexts = r.refinement;
    Bytes coded = r.mq.Finish();
    // The byte count comes before the coded bytes, which start on a byte boundary, so the decoder
    // can go on with Huffman codes right after them.
    bw.Huffman(folio::StandardJbig2Table(1), int64_t(coded.size()));
    bw.Align();
    for (uint8_t byte : coded) bw.Bits(byte, 8);
  }
  bw.Huffman(folio::StandardJbig2Table(2), 0, true);
  bw.Huffman(folio::StandardJbig2Table(1), int64_t(base.size()));
  bw.Huffman(folio::StandardJbig2Table(1), 2);
  Append(huff, bw.out);

  auto page = [&](const Bytes& second, const std::vector<Bitmap>& syms) {
    Bytes s = first;
    Append(s, Segment(2, 0, {1}, second));
    Append(s, Segment(3, 48, {}, PageInfo(60, 30)));
    TextCase tc{false, 1, 1, false, 0, 0, false};
    Append(s, Segment(4, 6, {2}, TextRegionData(tc, syms, 2, 60, 30)));
    return s;
  };
  std::vector<Bitmap> abc = {a, b, c};
  auto direct = [&](std::vector<Bitmap> syms) {
    // The same bitmaps as a plain dictionary (kept in their order: equal heights, widths rising).
    std::vector<std::vector<int>> one(1);
    for (size_t i = 0; i < syms.size(); ++i) one[0].push_back(int(i));
    return ArithmeticDictionary(syms, one, 0);
  };
  // The plain dictionary refers to nothing, so its symbols are numbered from 0 as well.
  auto plainPage = [&](const std::vector<Bitmap>& syms) {
    // The plain dictionary takes number 2 as well, so the text region segment, which refers to 2,
    // is identical in both pages and the dictionaries are what differs.
    Bytes s = Segment(2, 0, {}, direct(syms));
    Append(s, Segment(3, 48, {}, PageInfo(60, 30)));
    TextCase tc{false, 1, 1, false, 0, 0, false};
    Append(s, Segment(4, 6, {2}, TextRegionData(tc, syms, 2, 60, 30)));
    return s;
  };
  Bytes arithPage = page(arith, abc);
  Bytes ours = OurDecode(arithPage);
  EXPECT_EQ(ours, OurDecode(plainPage(abc)));
  EXPECT_EQ(MaskPadding(ours, 60), OracleDecode(arithPage).bytes);
  EXPECT_EQ(OurDecode(page(huff, targets)), OurDecode(plainPage(targets)));
}
}  // namespace
