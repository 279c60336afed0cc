#pragma once
// PDF functions (sampled, exponential, stitching and calculator) and the cache a colour space keeps
// its tint transform in. Functions are built once, when their colour space is parsed, and evaluated
// for every colour value in that space.
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "reader/object.h"

class C_PDF_ObjectStore;
struct C_PDF_ColorSpace;

// A reference loaded, any other object copied without the siblings that follow it; null when the
// object cannot be read.
std::unique_ptr<C_PDF_Object> ResolveElement(C_PDF_ObjectStore* store, const C_PDF_Object* object);

// A stream's decoded bytes into `data`; their count, or -1 when the stream cannot be decoded (a
// failing filter or an unreadable object it refers to fails this stream only).
int32_t DecodeStreamData(C_PDF_Object* stream, C_PDF_ObjectStore* store, std::unique_ptr<uint8_t[]>& data);

// Truncates toward zero into the 32-bit range: values beyond it saturate and NaN gives 0, so that no
// value a file computes can overflow a conversion.
int32_t TruncateToInt32(double value);

// What one function tree (a function and every stitching level below it) may cost while it is
// built: a stitching function that lists itself, or a few objects listed by many, would otherwise
// multiply the work without end.
struct C_PDF_FunctionBudget {
  static constexpr int32_t kMaxDepth = 16;
  static constexpr int32_t kMaxFunctions = 1024;
  static constexpr int64_t kMaxDataBytes = 64 << 20;

  int32_t functions = 0;
  int64_t dataBytes = 0;
};

class C_PDF_Function {
 public:
  virtual ~C_PDF_Function() = default;
  // Computes the outputs into `outputs` and returns their number, -1 on failure. Inputs the function
  // needs beyond those given read as 0.
  virtual int32_t Evaluate(std::span<const double> inputs);
  // Reads the dictionary from its first entry, and the stream's decoded data when there is one.
  virtual bool Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length);

  std::vector<double> Domain;
  std::vector<double> Range;
  C_PDF_ObjectStore* store = nullptr;  // set for stitching functions
  int32_t generation = -1;
  int32_t number = -1;
  int32_t m = 0;  // inputs: half the Domain values
  int32_t n = 0;  // outputs
  std::vector<double> outputs;  // n values, made on the first evaluation

 protected:
  // Domain and Range, which every type reads; false for any other key.
  bool ReadDomainOrRange(const C_PDF_DictEntry& entry);
  double Input(std::span<const double> inputs, int32_t i) const {
    return i >= 0 && size_t(i) < inputs.size() ? inputs[size_t(i)] : 0.0;
  }
  double* Outputs() {
    if (outputs.size() != size_t(n)) outputs.assign(size_t(n), 0.0);
    return outputs.data();
  }
};

// Type 0: a table of samples, read at the nearest lower sample (no interpolation).
class C_PDF_SampledFunction final : public C_PDF_Function {
 public:
  int32_t Evaluate(std::span<const double> inputs) override;
  bool Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) override;

  // The sample table as the stream gave it; samples the stream holds no bytes for read as 0, so a
  // stated Size never makes us allocate more than the data.
  std::vector<uint8_t> samples;
  uint64_t tableBits = 0;  // bits the stated Size, BitsPerSample and outputs call for
  uint8_t orderGiven = 0;
  uint8_t encodeGiven = 0;
  uint8_t decodeGiven = 0;
  std::vector<int32_t> Size;
  std::vector<double> Encode;
  std::vector<double> Decode;
  int32_t BitsPerSample = 0;
  int32_t Order = 1;

 private:
  uint32_t Sample(uint64_t bitPosition) const;
};

// Type 2: C0 + x^N × (C1 − C0).
class C_PDF_ExponentialFunction final : public C_PDF_Function {
 public:
  int32_t Evaluate(std::span<const double> inputs) override;
  bool Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) override;

  std::vector<double> C0{0.0};
  std::vector<double> C1{1.0};
  double N = 1.0;  // a dictionary without N is read as linear
};

class C_PDF_FunctionCache;

// Type 3: one input split into subdomains, each mapped onto a sub-function.
class C_PDF_StitchingFunction final : public C_PDF_Function {
 public:
  // `budget` and `depth` bound the tree built under this function; they are used by Init only.
  C_PDF_StitchingFunction(C_PDF_ObjectStore* store, C_PDF_FunctionBudget* budget, int32_t depth);
  ~C_PDF_StitchingFunction() override;
  int32_t Evaluate(std::span<const double> inputs) override;
  bool Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) override;

  // Object number and generation of each sub-function, two values per sub-function. A sub-function
  // given as a direct dictionary has no object: it is keyed by its place instead (number −2 − k).
  std::vector<int32_t> functions;
  std::vector<double> Bounds;
  std::vector<double> Encode;
  std::unique_ptr<C_PDF_FunctionCache> subFunctions;
  int32_t K = 0;
  bool rangeGiven = false;

 private:
  C_PDF_FunctionBudget* budget_;
  int32_t depth_;
};

class C_PDF_FunctionCache {
 public:
  C_PDF_FunctionCache() = default;
  ~C_PDF_FunctionCache();
  C_PDF_FunctionCache(const C_PDF_FunctionCache&) = delete;
  C_PDF_FunctionCache& operator=(const C_PDF_FunctionCache&) = delete;

  // Registers the function that follows `element` in its array, keeping a resolved copy of the
  // element before it (for a tint transform, the alternate space). An element that resolves to
  // something without dictionary entries is passed over. False when nothing was registered.
  bool AddFunction(const C_PDF_Object* element, C_PDF_ObjectStore* store);
  // Registers the function whose dictionary or stream is `function` under (number, generation).
  // `depth` counts the stitching levels above it.
  bool AddFunctionObject(C_PDF_Object* function, int32_t number, int32_t generation, C_PDF_FunctionBudget& budget,
                         int32_t depth);
  // Evaluates the function registered under (number, generation) — the first one for −1, −1 — into
  // `results`. Without such a function the inputs pass through, up to the first negative one (at
  // most four). Returns the count, or −1 when the function fails.
  int32_t EvaluateByKey(int32_t number, int32_t generation, std::span<const double> inputs);
  // The tint transform of a Separation or DeviceN space: evaluates the first function into
  // `results` and sets the space's kind (and for an ICCBased alternate its N and profile space) to
  // the alternate's. The caller restores the kind. Returns the output count (−1 when it failed).
  int32_t EvaluateTint(std::span<const double, 4> inputs, C_PDF_ColorSpace& space);

  static std::string Key(int32_t number, int32_t generation);

  C_PDF_ObjectStore* store = nullptr;
  std::unique_ptr<C_PDF_Object> alternate;  // resolved copy of the element before the function
  std::map<std::string, std::unique_ptr<C_PDF_Function>> functions;
  std::vector<double> results;

  // What the alternate space sets in the colour space, worked out on the first tint: the
  // alternate never changes, so an ICCBased profile is read once.
  struct Alternate {
    bool known = false;
    int32_t kind = 0;  // 0: not a family a tint converts to
    int32_t N = 0;
    uint32_t dataColorSpace = 0;
    bool lab = false;
    double WhitePoint[3] = {0.9642, 1.0, 0.8249};
    int32_t Range[4] = {-100, 100, -100, 100};
  } alternateSpace;
};
