#include "content/function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/pdf_text.h"
#include "fixtures/opened_pdf.h"
#include "fixtures/pdf_builder.h"

using folio::test::Opened;
using folio::test::ParseObject;
using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

std::vector<double> Outputs(C_PDF_Function& f, std::vector<double> inputs) {
  int32_t count = f.Evaluate(inputs);
  if (count < 0) return {};
  return std::vector<double>(f.outputs.begin(), f.outputs.begin() + count);
}

void ExpectNear(const std::vector<double>& got, const std::vector<double>& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << what << " output " << i;
}

// Values packed high bit first at `bits` each.
std::string Pack(const std::vector<uint32_t>& values, int bits) {
  std::string out;
  uint64_t acc = 0;
  int held = 0;
  for (uint32_t v : values) {
    for (int b = bits - 1; b >= 0; --b) {
      acc = (acc << 1) | ((v >> b) & 1u);
      if (++held == 8) {
        out.push_back(char(acc & 0xFF));
        acc = 0;
        held = 0;
      }
    }
  }
  if (held) out.push_back(char((acc << (8 - held)) & 0xFF));
  return out;
}

bool InitSampled(C_PDF_SampledFunction& f, const std::string& dict, const std::string& data) {
  C_PDF_Object d = ParseObject(dict);
  return f.Init(d.entries.get(), reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
}

}  // namespace

TEST(ExponentialFunction, OutputsFollowC0C1AndN) {
  struct Case {
    const char* dict;
    double x;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {"<< /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>", 0.4, {0.4, 0.2, 0}},
      {"<< /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 2 >>", 0.5, {0.25, 0.125, 0}},
      {"<< /Domain [0 1] /C0 [0 0 0] /C1 [1 0.5 0] /N 1 >>", 2, {2, 1, 0}},  // no clipping to Domain
      {"<< /Domain [0 5] /N 2 >>", 3, {9}},                                    // defaults: one output x^N
      {"<< /Domain [0 1] /C0 [0.2 0.4] /C1 [1 1] >>", 0.5, {0.6, 0.7}},        // N missing reads as 1
      // The count comes from whichever of C0 and C1 was read last: a missing C1 counts as last.
      {"<< /Domain [0 1] /C0 [0.5 0.5 0.5] /N 1 >>", 0.5, {0.75}},
      // C0 read last with more values than C1: the missing C1 values are the default 1.
      {"<< /Domain [0 1] /C1 [0.5] /C0 [0 0] /N 1 >>", 0.5, {0.25, 0.5}},
  };
  for (const Case& c : cases) {
    C_PDF_ExponentialFunction f;
    C_PDF_Object d = ParseObject(c.dict);
    ASSERT_TRUE(f.Init(d.entries.get(), nullptr, 0)) << c.dict;
    ExpectNear(Outputs(f, {c.x}), c.want, c.dict);
  }
}

TEST(SampledFunction, ReadsEveryBitWidthAtTheSamplePoints) {
  for (int bits : {1, 2, 4, 8, 12, 16, 24, 32}) {
    const uint64_t top = bits == 32 ? 0xFFFFFFFFull : (1ull << bits) - 1;
    const std::vector<uint32_t> values = {uint32_t(top), 0, uint32_t(top / 3), uint32_t(top)};
    C_PDF_SampledFunction f;
    std::string dict = "<< /Domain [0 3] /Range [0 1] /Size [4] /BitsPerSample " + std::to_string(bits) + " >>";
    ASSERT_TRUE(InitSampled(f, dict, Pack(values, bits))) << bits;
    for (int i = 0; i < 4; ++i)
      ExpectNear(Outputs(f, {double(i)}), {double(values[size_t(i)]) / double(top)},
                 "bits " + std::to_string(bits) + " sample " + std::to_string(i));
  }
}

TEST(SampledFunction, TakesTheSampleBelowWithoutInterpolating) {
  struct Case {
    std::vector<double> x;
    std::vector<double> want;
  };
  // One input, two samples 0 and 255.
  C_PDF_SampledFunction one;
  ASSERT_TRUE(InitSampled(one, "<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", std::string("\x00\xFF", 2)));
  for (const Case& c : std::vector<Case>{{{0}, {0}}, {{0.99}, {0}}, {{1}, {1}}, {{-4}, {0}}, {{7}, {1}}})
    ExpectNear(Outputs(one, c.x), c.want, "one input at " + std::to_string(c.x[0]));

  // Two inputs, Size [2 2], two 16-bit outputs per sample: the first input varies fastest.
  C_PDF_SampledFunction two;
  std::string samples = Pack({0, 65535, 13107, 0, 26214, 65535, 65535, 65535}, 16);
  ASSERT_TRUE(InitSampled(two, "<< /Domain [0 1 0 1] /Range [0 1 0 1] /Size [2 2] /BitsPerSample 16 >>", samples));
  for (const Case& c : std::vector<Case>{{{0, 0}, {0, 1}}, {{1, 0}, {0.2, 0}}, {{0, 1}, {0.4, 1}}, {{1, 1}, {1, 1}},
                                         {{0.5, 0.99}, {0, 1}}})
    ExpectNear(Outputs(two, c.x), c.want, "two inputs at " + std::to_string(c.x[0]) + "," + std::to_string(c.x[1]));
}

TEST(SampledFunction, EncodeAndDecodeMapInputsAndSamples) {
  struct Case {
    const char* dict;
    double x;
    double want;
  };
  const std::string samples = Pack({0, 51, 102, 255}, 8);
  const std::vector<Case> cases = {
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [1 3] >>", 0, 0.2},
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [1 3] >>", 0.5, 0.4},
      // The encoded position is clipped to 0 .. the second Encode value: reversed, it reads sample 0.
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [3 0] >>", 0, 0.0},
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Decode [1 0] >>", 1, 0.0},  // inverted
      {"<< /Domain [0 1] /Range [0 10] /Size [4] /BitsPerSample 8 /Decode [0 10] >>", 0.4, 2.0},
      {"<< /Domain [0 1] /Range [0 0.5] /Size [4] /BitsPerSample 8 >>", 1, 0.5},  // clipped to Range
      // An Encode beyond the table stops at its last sample instead of reading past it.
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [0 4000] >>", 1, 1.0},
      {"<< /Domain [0 1] /Range [0 1] /Size [4] /BitsPerSample 8 /Encode [0] >>", 1, 1.0},  // half an Encode
  };
  for (const Case& c : cases) {
    C_PDF_SampledFunction f;
    ASSERT_TRUE(InitSampled(f, c.dict, samples)) << c.dict;
    ExpectNear(Outputs(f, {c.x}), {c.want}, c.dict);
  }
}

TEST(SampledFunction, ShortDataReadsAsZeroAndBadSizesAreRefused) {
  // Size says 1,000,000 samples, the stream holds one byte: no table of that size is made, and
  // samples past the data read 0.
  C_PDF_SampledFunction shortData;
  ASSERT_TRUE(InitSampled(shortData, "<< /Domain [0 1] /Range [0 1] /Size [1000000] /BitsPerSample 8 >>", "\xFF"));
  EXPECT_EQ(shortData.samples.size(), 1u);
  ExpectNear(Outputs(shortData, {0}), {1}, "first sample");
  ExpectNear(Outputs(shortData, {1}), {0}, "last sample");

  struct Case {
    const char* dict;
    bool hasData;
  };
  const std::vector<Case> refused = {
      {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", false},
      {"<< /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 3 >>", true},
      {"<< /Domain [0 1] /Range [0 1] /Size [2] >>", true},
      {"<< /Domain [0 1] /Range [0 1] /Size [0] /BitsPerSample 8 >>", true},
      {"<< /Domain [0 1] /Range [0 1] /Size [-3] /BitsPerSample 8 >>", true},
      {"<< /Domain [0 1 0 1] /Range [0 1] /Size [2] /BitsPerSample 8 >>", true},  // a Size per input
      {"<< /Domain [0 1] /Size [2] /BitsPerSample 8 >>", true},                   // no Range
      {"<< /Range [0 1] /Size [2] /BitsPerSample 8 >>", true},                    // no Domain
      {"<< /Domain [0 1 0 1 0 1 0 1] /Range [0 1] /Size [65536 65536 65536 65536] /BitsPerSample 32 >>", true},
  };
  for (const Case& c : refused) {
    C_PDF_SampledFunction f;
    C_PDF_Object d = ParseObject(c.dict);
    const uint8_t data[4] = {};
    EXPECT_FALSE(f.Init(d.entries.get(), c.hasData ? data : nullptr, c.hasData ? 4 : 0)) << c.dict;
  }
}

namespace {

// A file whose objects the function cache reads; `functions` holds extra objects from number 10.
struct FunctionFile {
  std::unique_ptr<Opened> opened;
  explicit FunctionFile(const std::vector<std::pair<int, std::string>>& objects, const char* name = "functions.pdf") {
    PdfBuilder b;
    b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
    b.AddObject("<< /Type /Pages /Kids [] /Count 0 >>", 2);
    for (const auto& [number, body] : objects) {
      if (body.rfind("stream:", 0) == 0) {
        size_t bar = body.find('|');
        b.AddStream(body.substr(7, bar - 7), body.substr(bar + 1), number);
      } else {
        b.AddObject(body, number);
      }
    }
    b.SetTrailer("/Root 1 0 R");
    opened = std::make_unique<Opened>(WriteTempFile(name, b.Build()));
  }
  C_PDF_ObjectStore* Store() { return opened->store.get(); }
};

// Registers the function that follows the alternate in `array` (the text of a colour-space array).
bool Register(C_PDF_FunctionCache& cache, const std::string& array, C_PDF_ObjectStore* store) {
  C_PDF_Object a = ParseObject(array);
  return cache.AddFunction(a.child->next.get(), store);
}

std::vector<double> ByKey(C_PDF_FunctionCache& cache, int32_t number, int32_t generation, std::vector<double> in) {
  int32_t count = cache.EvaluateByKey(number, generation, in);
  if (count < 0) return {-99};
  return cache.results;
}

}  // namespace

TEST(StitchingFunction, PicksTheSubdomainAndEncodesItsInput) {
  FunctionFile file({
      {10, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"},
      {11, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"},
      {12, "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>"},
      // The same with direct sub-functions: each keeps its place.
      {13, "<< /FunctionType 3 /Domain [0 1] /Range [0 100] /Bounds [0.5] /Encode [0 1 0 1] /Functions ["
           "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >> "
           "<< /FunctionType 2 /Domain [0 1] /C0 [10] /C1 [20] /N 1 >>] >>"},
      // Bounds and Encode too short for three sub-functions.
      {14, "<< /FunctionType 3 /Domain [0 1] /Functions [11 0 R 12 0 R 11 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>"},
      // A Range that disagrees with the sub-functions' one output.
      {15, "<< /FunctionType 3 /Domain [0 1] /Range [0 1 0 1] /Functions [11 0 R] /Encode [0 1] >>"},
  });
  struct Case {
    int object;
    double x;
    std::vector<double> want;  // {-99}: evaluation fails
  };
  const std::vector<Case> cases = {
      {10, 0.7, {14}}, {10, 0.3, {0.6}}, {10, 1, {20}},   {10, 0, {0}},   {10, 0.5, {10}},
      {10, 1.5, {-99}}, {10, -0.1, {-99}}, {13, 0.7, {14}}, {13, 0.3, {0.6}}, {14, 0.2, {-99}}, {15, 0.2, {-99}},
  };
  for (const Case& c : cases) {
    C_PDF_FunctionCache cache;
    std::string array = "[/Separation /Spot /DeviceGray " + std::to_string(c.object) + " 0 R]";
    ASSERT_TRUE(Register(cache, array, file.Store())) << c.object;
    ExpectNear(ByKey(cache, c.object, 0, {c.x}), c.want, "object " + std::to_string(c.object) + " x " + std::to_string(c.x));
  }
}

TEST(StitchingFunction, ASelfReferenceOrAWideTreeEndsQuickly) {
  // Object 20 lists itself; objects 30 to 89 form 30 levels of two functions that each list both
  // functions of the next level, which unfolded would be 2^30 functions.
  std::vector<std::pair<int, std::string>> objects = {
      {20, "<< /FunctionType 3 /Domain [0 1] /Functions [20 0 R] /Encode [0 1] >>"}};
  for (int level = 0; level < 30; ++level) {
    for (int k = 0; k < 2; ++k) {
      int number = 30 + 2 * level + k;
      std::string body = level == 29
                             ? "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>"
                             : "<< /FunctionType 3 /Domain [0 1] /Functions [" + std::to_string(30 + 2 * level + 2) +
                                   " 0 R " + std::to_string(30 + 2 * level + 3) +
                                   " 0 R] /Bounds [0.5] /Encode [0 1 0 1] >>";
      objects.push_back({number, body});
    }
  }
  FunctionFile file(objects, "recursive.pdf");

  C_PDF_FunctionCache self;
  ASSERT_TRUE(Register(self, "[/Separation /Spot /DeviceGray 20 0 R]", file.Store()));
  EXPECT_GE(self.EvaluateByKey(20, 0, std::vector<double>{0.5}), -1);  // it ends, whatever it gives

  // Building stops at the depth bound: the deepest levels are not registered, so their inputs pass
  // through.
  C_PDF_FunctionCache wide;
  ASSERT_TRUE(Register(wide, "[/Separation /Spot /DeviceGray 30 0 R]", file.Store()));
  EXPECT_EQ(wide.EvaluateByKey(30, 0, std::vector<double>{0.3}), 1);
}

TEST(FunctionCache, RegistersByKeyAndPassesUnknownKeysThrough) {
  FunctionFile file({
      {12, "<< /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"},
      {13, "<< /FunctionType 1 /Domain [0 1] >>"},
      {14, "<< /FunctionType 2.0 /Domain [0 1] /C0 [0] /C1 [1] /N 2 >>"},
      {15, "[/DeviceRGB]"},
      {16, "<< /Domain [0 1] >>"},
      {17, "stream:/FunctionType 0 /Domain [0 1] /Range [0 1] /Size [2] /BitsPerSample 8|" + std::string("\x00\xFF", 2)},
      {18, "stream:/FunctionType 4 /Domain [0 1] /Range [0 1] /Filter /FlateDecode|" +
               folio::test::Deflate("{ 0.5 mul }")},
  });
  C_PDF_ObjectStore* store = file.Store();
  struct Case {
    const char* array;
    bool registered;
    int32_t number;
    std::vector<double> in;
    std::vector<double> want;
  };
  const std::vector<Case> cases = {
      {"[/Separation /S /DeviceGray 12 0 R]", true, 12, {0.5}, {0.25}},
      {"[/Separation /S /DeviceGray 12 0 R]", true, -1, {0.5}, {0.25}},  // -1 -1: the first function
      {"[/Separation /S /DeviceGray 13 0 R]", false, 13, {0.3, 0.6, -1, 0.9}, {0.3, 0.6}},  // type 1
      {"[/Separation /S /DeviceGray 14 0 R]", false, 14, {0.3}, {0.3}},                     // "2.0"
      {"[/Separation /S /DeviceGray 16 0 R]", false, 16, {0.3}, {0.3}},                     // no type
      {"[/Separation /S /DeviceGray]", false, -1, {0.3}, {0.3}},
      {"[/Separation /S 15 0 R 12 0 R]", true, 12, {0.5}, {0.25}},  // alternate given by reference
      {"[/Separation /S /DeviceGray 17 0 R]", true, 17, {0.99}, {0}},
      {"[/Separation /S /DeviceGray 18 0 R]", true, 18, {0.8}, {0.4}},
  };
  for (const Case& c : cases) {
    C_PDF_FunctionCache cache;
    EXPECT_EQ(Register(cache, c.array, store), c.registered) << c.array;
    ExpectNear(ByKey(cache, c.number, c.number == -1 ? -1 : 0, c.in), c.want, c.array);
  }

  // The alternate kept is the element before the function, resolved.
  C_PDF_FunctionCache byReference;
  Register(byReference, "[/Separation /S 15 0 R 12 0 R]", store);
  ASSERT_NE(byReference.alternate, nullptr);
  EXPECT_EQ(byReference.alternate->type, kPdfArray);
  EXPECT_TRUE(byReference.alternate->child->IsName("DeviceRGB"));

  // A second function under a key already present leaves the first in place.
  C_PDF_FunctionCache twice;
  ASSERT_TRUE(Register(twice, "[/S /A << /FunctionType 2 /Domain [0 1] /C0 [5] /C1 [5] >>]", store));
  ASSERT_TRUE(Register(twice, "[/S /B << /FunctionType 2 /Domain [0 1] /C0 [7] /C1 [7] >>]", store));
  EXPECT_EQ(twice.functions.size(), 1u);
  ExpectNear(ByKey(twice, -1, -1, {0.5}), {5}, "first kept");
  EXPECT_EQ(C_PDF_FunctionCache::Key(12, 0), "0_12");
}
