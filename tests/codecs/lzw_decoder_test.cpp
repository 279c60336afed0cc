#include "codecs/lzw_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Packs codes most significant bit first, each with its own width.
class BitWriter {
 public:
  void Put(uint32_t value, int width) {
    for (int i = width - 1; i >= 0; --i) {
      acc_ = (acc_ << 1) | ((value >> i) & 1);
      if (++bits_ == 8) {
        out_.push_back(static_cast<uint8_t>(acc_));
        acc_ = 0;
        bits_ = 0;
      }
    }
  }
  Bytes Finish() {
    Bytes result = out_;
    if (bits_ > 0) result.push_back(static_cast<uint8_t>(acc_ << (8 - bits_)));
    return result;
  }

 private:
  Bytes out_;
  uint32_t acc_ = 0;
  int bits_ = 0;
};

// The width a reader expects for the code at index `j` after a reset (early change): entries are
// added from the second code on, and the width grows when the next entry would be 511, 1023, 2047.
int WidthAt(int j) {
  const int next = 258 + (j > 0 ? j - 1 : 0);
  if (next < 511) return 9;
  if (next < 1023) return 10;
  if (next < 2047) return 11;
  return 12;
}

struct EncoderOptions {
  bool leadingClear = true;
  bool endCode = true;
  // Emit a clear code once this many table codes are in use; 0 never clears, letting the table
  // fill so that the reader must start over by itself.
  int clearAt = 4094;
};

// A plain LZW writer for fixtures: greedy longest match, early-change widths.
Bytes LzwEncode(const std::string& data, const EncoderOptions& options = {}) {
  BitWriter writer;
  std::map<std::string, int> table;
  int next = 258;
  int j = 0;             // codes written since the last reset
  int pendingWidth = 0;  // the width of the next code when it is not the one j gives
  auto reset = [&] {
    table.clear();
    next = 258;
    j = 0;
  };
  auto emit = [&](int code) {
    writer.Put(static_cast<uint32_t>(code), pendingWidth ? pendingWidth : WidthAt(j));
    pendingWidth = 0;
    ++j;
  };
  auto lookup = [&](const std::string& s) -> int {
    if (s.size() == 1) return static_cast<uint8_t>(s[0]);
    auto it = table.find(s);
    return it == table.end() ? -1 : it->second;
  };
  if (options.leadingClear) {
    emit(256);
    reset();
  }
  std::string w;
  for (char c : data) {
    std::string wc = w + c;
    if (lookup(wc) >= 0) {
      w = wc;
      continue;
    }
    emit(lookup(w));
    if (next <= 4096) {
      table[wc] = next++;
    } else {
      // The reader's table is full after this code: it starts over and reads the next code,
      // still at 12 bits, as a first code.
      pendingWidth = WidthAt(j);
      reset();
      w = std::string(1, c);
      continue;
    }
    if (options.clearAt > 0 && next >= options.clearAt) {
      emit(256);
      reset();
    }
    w = std::string(1, c);
  }
  if (!w.empty()) emit(lookup(w));
  if (options.endCode) emit(257);
  return writer.Finish();
}

// Equality without printing megabytes: where the two first differ.
testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                     << "; first difference at " << at;
}

std::string Decode(const Bytes& in, int32_t capacity = 1 << 24) {
  Bytes out(static_cast<size_t>(capacity));
  int32_t length = -5;
  DecodeLzw(out.data(), length, in.data(), static_cast<int32_t>(in.size()), capacity);
  EXPECT_GE(length, 0);
  EXPECT_LE(length, capacity);
  return std::string(out.begin(), out.begin() + length);
}

Bytes Codes9(std::initializer_list<int> codes) {
  BitWriter writer;
  for (int code : codes) writer.Put(static_cast<uint32_t>(code), 9);
  return writer.Finish();
}

std::string TextSample(size_t size, uint32_t seed) {
  static const char* words[] = {"stream", "endobj", "the ", "page ", "/Type ", "0 0 612 792 ", "BT ", "ET\n",
                                "Tj ",    "12 ",    "q ",   "Q\n",    "re f ",  "\x00\x01\xff",  "xref "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < size) s += words[rng() % (sizeof words / sizeof words[0])];
  s.resize(size);
  return s;
}

std::string RandomBytes(size_t size, uint32_t seed, int alphabet) {
  std::mt19937 rng(seed);
  std::string s(size, '\0');
  for (char& c : s) c = static_cast<char>(rng() % alphabet);
  return s;
}

TEST(LzwDecoder, ShortCodeSequences) {
  struct Case {
    const char* name;
    Bytes in;
    std::string want;
  } cases[] = {
      {"clear A B AB end", Codes9({256, 65, 66, 258, 257}), "ABAB"},
      // 260 is the entry being defined: the previous sequence AB plus its own first byte.
      {"code equal to next code", Codes9({65, 66, 258, 260, 257}), "ABABABA"},
      {"no leading clear", Codes9({65, 66, 258, 257}), "ABAB"},
      {"clear codes in a row", Codes9({256, 256, 256, 65, 257}), "A"},
      {"end right after clear", Codes9({256, 257, 65}), ""},
      {"code above next code", Codes9({65, 66, 300, 67, 257}), "AB"},
      {"next code right after a clear", Codes9({65, 256, 258, 66}), "A"},
      {"no end code", Codes9({65, 66, 258}), "ABAB"},
      {"bytes after the end code", Codes9({65, 257, 66, 67}), "A"},
      {"empty input", Bytes{}, ""},
      {"less than one code", Bytes{0x20}, ""},
      {"clear then a partial code", Bytes{0x80, 0x00}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.want) << c.name;
}

// Only literal codes: each one after the first adds an entry, so the widths follow the count alone.
// Code 254 after a reset is the first at 10 bits, code 766 at 11, code 1790 at 12.
TEST(LzwDecoder, WidthGrowsOneCodeEarlyAt511And1023And2047) {
  BitWriter writer;
  std::string want;
  for (int j = 0; j < 2400; ++j) {
    const int width = j < 254 ? 9 : j < 766 ? 10 : j < 1790 ? 11 : 12;
    EXPECT_EQ(width, WidthAt(j));
    const int literal = (j * 7 + 3) % 256;
    writer.Put(static_cast<uint32_t>(literal), width);
    want.push_back(static_cast<char>(literal));
  }
  writer.Put(257, 12);
  EXPECT_TRUE(SameBytes(Decode(writer.Finish()), want));
}

// Without a clear code the table fills after the code that adds entry 4096; the next code is read at
// 12 bits and starts a new table as a first code, and the codes after it are 9 bits wide again.
TEST(LzwDecoder, FullTableStartsOverWithTheCodeReadAtTwelveBits) {
  BitWriter writer;
  std::string want;
  for (int j = 0; j < 3840; ++j) {
    const int literal = (j * 13 + 5) % 256;
    writer.Put(static_cast<uint32_t>(literal), WidthAt(j));
    want.push_back(static_cast<char>(literal));
  }
  writer.Put('X', 12);
  writer.Put('Y', 9);
  writer.Put(258, 9);  // XY
  writer.Put(257, 9);
  want += "XYXY";
  EXPECT_TRUE(SameBytes(Decode(writer.Finish()), want));
}

// Data written with the width change one code later (no early change) is not what this reader
// takes: it reads the 255th code with 10 bits and the result departs from the data there.
TEST(LzwDecoder, EarlyChangeIsAlwaysOn) {
  BitWriter writer;
  std::string data;
  for (int j = 0; j < 300; ++j) {
    const int literal = (j * 7 + 3) % 256;
    writer.Put(static_cast<uint32_t>(literal), j < 255 ? 9 : 10);
    data.push_back(static_cast<char>(literal));
  }
  const std::string got = Decode(writer.Finish());
  ASSERT_GE(got.size(), 254u);
  EXPECT_EQ(got.substr(0, 254), data.substr(0, 254));
  EXPECT_NE(got, data);
}

TEST(LzwDecoder, RoundTripsThroughTheTestEncoder) {
  struct Case {
    const char* name;
    std::string data;
    EncoderOptions options;
  } cases[] = {
      {"text, clears", TextSample(200000, 1), {}},
      {"random, clears", RandomBytes(60000, 2, 256), {}},
      {"runs, clears", std::string(100000, 'a'), {}},
      {"no leading clear, no end", TextSample(50000, 3), {false, false, 4094}},
      {"clear early", RandomBytes(30000, 4, 4), {true, true, 600}},
      {"table fills, no clear", RandomBytes(80000, 5, 256), {true, true, 0}},
      {"small alphabet fills, no clear", RandomBytes(300000, 6, 3), {false, true, 0}},
  };
  for (const Case& c : cases) EXPECT_TRUE(SameBytes(Decode(LzwEncode(c.data, c.options)), c.data)) << c.name;
}

TEST(LzwDecoder, OutputStopsAtCapacity) {
  const std::string data = TextSample(5000, 7);
  const Bytes in = LzwEncode(data);
  for (int32_t capacity : {1, 2, 100, 4999, 5000, 5001}) {
    Bytes out(static_cast<size_t>(capacity), 0xAA);  // exact size: ASan sees any write beyond
    int32_t length = -1;
    DecodeLzw(out.data(), length, in.data(), static_cast<int32_t>(in.size()), capacity);
    const int32_t want = std::min<int32_t>(capacity, 5000);
    ASSERT_EQ(length, want) << capacity;
    EXPECT_TRUE(SameBytes(std::string(out.begin(), out.begin() + length), data.substr(0, static_cast<size_t>(want))));
    if (length < capacity) {
      EXPECT_EQ(out[static_cast<size_t>(length)], 0) << "trailing zero byte";
    }
  }
}

// The oracle stops at a table that fills without a clear code, so its fixtures always clear.
TEST(LzwDecoder, MatchesQpdfOracle) {
  if (!folio::test::HaveTool("qpdf")) GTEST_SKIP() << "qpdf not installed";
  struct Case {
    const char* name;
    std::string data;
    EncoderOptions options;
  } cases[] = {
      {"text", TextSample(150000, 11), {}},
      {"random", RandomBytes(40000, 12, 256), {}},
      {"small alphabet", RandomBytes(120000, 13, 5), {}},
      {"without a leading clear", TextSample(20000, 14), {false, true, 4094}},
      {"clears often", RandomBytes(20000, 15, 16), {true, true, 700}},
  };
  int index = 0;
  for (const Case& c : cases) {
    const Bytes encoded = LzwEncode(c.data, c.options);
    folio::test::PdfBuilder pdf;
    pdf.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    pdf.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
    const int stream = pdf.AddStream(index % 2 ? "/Filter /LZW" : "/Filter [/LZWDecode]",
                                     std::string(encoded.begin(), encoded.end()), 3);
    pdf.SetTrailer("/Root 1 0 R");
    const std::string path = folio::test::WriteTempFile("lzw_oracle_" + std::to_string(index++) + ".pdf", pdf.Build());
    int status = 0;
    const std::string want = folio::test::RunTool(
        "qpdf --show-object=" + std::to_string(stream) + " --filtered-stream-data '" + path + "' 2>/dev/null", status);
    ASSERT_EQ(status, 0) << c.name;
    EXPECT_TRUE(SameBytes(want, c.data)) << c.name << ": the fixture itself";
    EXPECT_TRUE(SameBytes(Decode(encoded), want)) << c.name;
    // The stream filter chain, by its abbreviation too, gives the same bytes.
    const std::string probe = std::string(FOLIO_BIN_DIR) + "/pdfprobe";
    if (folio::test::HaveTool(probe)) {
      const std::string got = folio::test::RunTool(probe + " stream '" + path + "' 3 2>/dev/null", status);
      EXPECT_EQ(status, 0) << c.name;
      EXPECT_TRUE(SameBytes(got, want)) << c.name << " through the filter chain";
    }
  }
}

TEST(LzwDecoder, FuzzedInputNeverMisbehaves) {
  std::mt19937 rng(20240611);
  std::vector<Bytes> seeds = {LzwEncode(TextSample(3000, 21)), LzwEncode(RandomBytes(3000, 22, 256), {true, true, 0}),
                              LzwEncode(std::string(20000, 'z'), {false, false, 0})};
  for (int iteration = 0; iteration < 600; ++iteration) {
    Bytes in = seeds[static_cast<size_t>(iteration) % seeds.size()];
    const int mutations = 1 + static_cast<int>(rng() % 8);
    for (int m = 0; m < mutations && !in.empty(); ++m) {
      const size_t at = rng() % in.size();
      switch (rng() % 3) {
        case 0: in[at] ^= static_cast<uint8_t>(1u << (rng() % 8)); break;
        case 1: in[at] = static_cast<uint8_t>(rng()); break;
        default: in.resize(at); break;
      }
    }
    const int32_t capacity = 1 + static_cast<int32_t>(rng() % 70000);
    Bytes out(static_cast<size_t>(capacity));
    int32_t length = -1;
    DecodeLzw(out.data(), length, in.data(), static_cast<int32_t>(in.size()), capacity);
    ASSERT_GE(length, 0);
    ASSERT_LE(length, capacity);
  }
  // Every byte value everywhere: long random inputs.
  for (int iteration = 0; iteration < 50; ++iteration) {
    Bytes in(1 + rng() % 20000);
    for (uint8_t& b : in) b = static_cast<uint8_t>(rng());
    Bytes out(1 << 20);
    int32_t length = -1;
    DecodeLzw(out.data(), length, in.data(), static_cast<int32_t>(in.size()), static_cast<int32_t>(out.size()));
    ASSERT_LE(length, static_cast<int32_t>(out.size()));
  }
}

}  // namespace
