/*
 * Builds PDF functions of types 0, 2, 3 and 4 from their dictionaries and evaluates them by object
 * number and generation. The cache picks a class from FunctionType, decodes stream data where the
 * type carries it, and keeps the function only if its Init accepts the dictionary. Evaluation goes
 * through EvaluateByKey, which calls the function's Evaluate and copies its outputs into the
 * cache's results; a negative count means failure. A stitching function owns a cache of its own
 * for its sub-functions, so building and evaluating both recurse. One budget, passed down during
 * the build, limits depth, number of functions and decoded bytes for the whole tree.
 */
#include "content/function.h"

#include <cmath>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <limits>

#include "common/pdf_number.h"
#include "content/postscript_function.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"

namespace {

// Reads a direct array of numbers; anything else leaves `out` empty.
void ReadReals(const C_PDF_Object* value, std::vector<double>& out) {
  // Cleared before the type test, so a repeated key with a value of the wrong type leaves nothing
  // of the earlier one.
  out.clear();
  if (!value || value->type != kPdfArray) return;
  for (const C_PDF_Object* e = value->child.get(); e; e = e->next.get()) out.push_back(folio::PdfReal(e->Text()));
}

void ReadIntegers(const C_PDF_Object* value, std::vector<int32_t>& out) {
  out.clear();
  if (!value || value->type != kPdfArray) return;
  for (const C_PDF_Object* e = value->child.get(); e; e = e->next.get()) out.push_back(folio::PdfInteger(e->Text()));
}

// Clips to lo..hi; NaN gives lo, so nothing downstream sees it.
double Clip(double x, double lo, double hi) {
  // Written as a negated test because a comparison with NaN is false, which sends NaN to the lower
  // end.
  if (!(x >= lo)) return lo;
  return x > hi ? hi : x;
}

// Lets a short array stand in for a full one: an index past its end yields the fallback.
double At(const std::vector<double>& v, size_t i, double fallback) { return i < v.size() ? v[i] : fallback; }

// An object without its following siblings (copying an array element must not copy the rest).
std::unique_ptr<C_PDF_Object> CopyAlone(const C_PDF_Object& o) {
  auto copy = std::make_unique<C_PDF_Object>();
  copy->number = o.number;
  copy->generation = o.generation;
  copy->type = o.type;
  copy->length = o.length;
  copy->decrypted = o.decrypted;
  copy->text = o.text;
  if (o.child) copy->child = std::make_unique<C_PDF_Object>(*o.child);
  if (o.entries) copy->entries = std::make_unique<C_PDF_DictEntry>(*o.entries);
  return copy;
}

}  // namespace

// The caller owns the result, which is a copy when the element is direct. Null covers a null
// element, a reference without a store and a reference whose resolution throws, so callers need
// one test and no handler.
std::unique_ptr<C_PDF_Object> ResolveElement(C_PDF_ObjectStore* store, const C_PDF_Object* o) {
  if (!o) return nullptr;
  if (o->type != kPdfReference) return CopyAlone(*o);
  if (!store) return nullptr;
  try {
    return store->ResolveOwned(o);
  } catch (const C_PDF_Exception&) {
    return nullptr;
  }
}

// Returns the byte count with the bytes in `data`, or -1 with `data` empty when the object is no
// stream or decoding fails. Exceptions of the reader stop here.
int32_t DecodeStreamData(C_PDF_Object* stream, C_PDF_ObjectStore* store, std::unique_ptr<uint8_t[]>& data) {
  data.reset();
  if (!stream || stream->type != kPdfStream) return -1;
  uint8_t* bytes = nullptr;
  int32_t length;
  try {
    length = DecodeStream(&bytes, stream, store, 0);
  } catch (const C_PDF_Exception&) {
    return -1;
  }
  // Ownership is taken before the length is tested, so a buffer handed back along with a negative
  // length is freed too.
  data.reset(bytes);
  if (length < 0) data.reset();
  return length < 0 ? -1 : length;
}

// Converting an out-of-range double to an integer is undefined in C++, so NaN becomes 0 and values
// beyond the range take the nearest limit. Within it the fraction is dropped: -3.9 gives -3.
int32_t TruncateToInt32(double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

// ---- base ----

int32_t C_PDF_Function::Evaluate(std::span<const double>) { return 0; }

bool C_PDF_Function::Init(const C_PDF_DictEntry*, const uint8_t*, int32_t) { return true; }

// Returns true when the key was one of the two, so an Init loop can go on to its next entry. The
// counts are whole pairs: a Range of six numbers gives n = 3, and an odd last number is not
// counted. The entry's key must not be null.
bool C_PDF_Function::ReadDomainOrRange(const C_PDF_DictEntry& entry) {
  if (entry.key->IsName("Domain")) {
    ReadReals(entry.value.get(), Domain);
    m = int32_t(Domain.size() / 2);
    return true;
  }
  if (entry.key->IsName("Range")) {
    ReadReals(entry.value.get(), Range);
    n = int32_t(Range.size() / 2);
    return true;
  }
  return false;
}

// ---- type 0 ----

bool C_PDF_SampledFunction::Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) {
  // Entries may come in any order, so the loop only collects them; checks and defaults that
  // combine several entries wait until it is done.
  for (const C_PDF_DictEntry* e = first; e; e = e->next.get()) {
    if (!e->key || !e->value || ReadDomainOrRange(*e)) continue;
    const C_PDF_Object* v = e->value.get();
    if (e->key->IsName("Size")) {
      ReadIntegers(v, Size);
    } else if (e->key->IsName("BitsPerSample")) {
      BitsPerSample = folio::PdfInteger(v->Text());
    } else if (e->key->IsName("Order")) {
      Order = folio::PdfInteger(v->Text());
      orderGiven = 1;
    } else if (e->key->IsName("Encode")) {
      ReadReals(v, Encode);
      encodeGiven = 1;
    } else if (e->key->IsName("Decode")) {
      ReadReals(v, Decode);
      decodeGiven = 1;
    }
  }
  // Without decoded data there is no table. Returning false makes the cache drop the function.
  if (!data || length < 0) return false;
  // What the dictionary states must describe a table we can index without overflow.
  if (m < 1 || n < 1 || Size.size() < size_t(m)) return false;
  switch (BitsPerSample) {
    case 1: case 2: case 4: case 8: case 12: case 16: case 24: case 32: break;
    default: return false;
  }
  constexpr uint64_t kMaxBits = uint64_t(1) << 40;
  uint64_t bits = uint64_t(BitsPerSample) * uint64_t(n);
  if (bits > kMaxBits) return false;
  for (int32_t i = 0; i < m; ++i) {
    if (Size[size_t(i)] < 1) return false;
    bits *= uint64_t(Size[size_t(i)]);
    if (bits > kMaxBits) return false;
  }
  tableBits = bits;
  // Missing Encode pairs default to the whole sample range; missing Decode pairs to Range.
  for (int32_t i = int32_t(Encode.size() / 2); i < m; ++i) {
    // Cuts off half a pair before adding the default. With two inputs, an Encode of three numbers
    // and a second Size of 16, the third number goes and 0 and 15 take its place.
    Encode.resize(size_t(2 * i));
    Encode.push_back(0.0);
    Encode.push_back(double(Size[size_t(i)] - 1));
  }
  for (int32_t j = int32_t(Decode.size() / 2); j < n; ++j) {
    Decode.resize(size_t(2 * j));
    Decode.push_back(Range[size_t(2 * j)]);
    Decode.push_back(Range[size_t(2 * j + 1)]);
  }
  uint64_t bytes = (tableBits + 7) / 8;
  // Copies no more than the stream delivered, whatever size the dictionary states. Sample reads
  // the missing tail as zero bits. The copy is needed because the caller frees `data` after Init.
  samples.assign(data, data + std::min<uint64_t>(bytes, uint64_t(length)));
  return true;
}

// Reads BitsPerSample bits, highest bit first, from a position that need not start a byte. For the
// bytes 12 34 56 (hex) and 12 bits per sample, position 12 gives 456 (hex).
uint32_t C_PDF_SampledFunction::Sample(uint64_t bitPosition) const {
  uint64_t value = 0;
  for (int32_t b = 0; b < BitsPerSample; ++b, ++bitPosition) {
    uint64_t byte = bitPosition >> 3;
    uint32_t bit = byte < samples.size() ? (samples[size_t(byte)] >> (7 - (bitPosition & 7))) & 1u : 0u;
    value = (value << 1) | bit;
  }
  return uint32_t(value);
}

// Maps the inputs to one table cell and decodes the n samples stored there side by side. The first
// input varies fastest: with Size 4 and 3 and encoded inputs 2 and 1, the cell is 2 + 1 * 4 = 6.
// With three outputs of 8 bits its samples start at bit 6 * 3 * 8 = 144, which is byte 18.
int32_t C_PDF_SampledFunction::Evaluate(std::span<const double> inputs) {
  double* out = Outputs();
  uint64_t index = 0;
  uint64_t stride = 1;
  for (int32_t i = 0; i < m; ++i) {
    double d0 = Domain[size_t(2 * i)], d1 = Domain[size_t(2 * i + 1)];
    double e0 = Encode[size_t(2 * i)], e1 = Encode[size_t(2 * i + 1)];
    double x = Clip(Input(inputs, i), d0, d1);
    // A Domain of zero width would divide by zero, so it maps to the start of Encode.
    double e = d1 != d0 ? (x - d0) * (e1 - e0) / (d1 - d0) + e0 : e0;
    // The upper clip is Encode's; the table's own last sample bounds it too, so a hostile Encode
    // cannot index past the samples.
    e = Clip(e, 0.0, e1);
    e = Clip(e, 0.0, double(Size[size_t(i)] - 1));
    // The conversion drops the fraction, so an encoded 2.7 reads sample 2; there is no
    // interpolation between neighbours.
    index += uint64_t(e) * stride;
    stride *= uint64_t(Size[size_t(i)]);
  }
  // The largest value a sample can hold, such as 255 for 8 bits. It is worked out in double
  // because a 32-bit shift could not hold the 32-bit case. With 8 bits and a Decode of 0 to 1,
  // sample 51 decodes to 0.2.
  const double scale = std::ldexp(1.0, BitsPerSample) - 1.0;
  for (int32_t j = 0; j < n; ++j) {
    uint32_t s = Sample((index * uint64_t(n) + uint64_t(j)) * uint64_t(BitsPerSample));
    double y = Decode[size_t(2 * j)] + double(s) * (Decode[size_t(2 * j + 1)] - Decode[size_t(2 * j)]) / scale;
    out[j] = Clip(y, Range[size_t(2 * j)], Range[size_t(2 * j + 1)]);
  }
  return n;
}

// ---- type 2 ----

bool C_PDF_ExponentialFunction::Init(const C_PDF_DictEntry* first, const uint8_t*, int32_t) {
  // The output count follows whichever of C0 and C1 was read last; one that is missing counts as
  // read after the dictionary, with its one default value.
  bool c0Read = false, c1Read = false;
  // Only used when both arrays are present. The shorter of two unequal arrays may then decide the
  // count, or be filled up by the defaults in Evaluate, depending on their order.
  int32_t lastCount = 1;
  for (const C_PDF_DictEntry* e = first; e; e = e->next.get()) {
    if (!e->key || !e->value || ReadDomainOrRange(*e)) continue;
    if (e->key->IsName("C0")) {
      ReadReals(e->value.get(), C0);
      c0Read = true;
      lastCount = int32_t(C0.size());
    } else if (e->key->IsName("C1")) {
      ReadReals(e->value.get(), C1);
      c1Read = true;
      lastCount = int32_t(C1.size());
    } else if (e->key->IsName("N")) {
      N = folio::PdfReal(e->value->Text());
    }
  }
  // Replaces the count that ReadDomainOrRange took from Range.
  n = c0Read && c1Read ? lastCount : 1;
  m = int32_t(Domain.size() / 2);
  return true;
}

// Blends from C0 to C1 by the first input raised to N. With N = 2, input 0.5, C0 = 1 and C1 = 0,
// the output is 1 + 0.25 * (0 - 1) = 0.75. Positions past the end of an array use 0 for C0 and 1
// for C1.
int32_t C_PDF_ExponentialFunction::Evaluate(std::span<const double> inputs) {
  double* out = Outputs();
  double p = std::pow(Input(inputs, 0), N);
  for (int32_t j = 0; j < n; ++j) {
    double c0 = At(C0, size_t(j), 0.0), c1 = At(C1, size_t(j), 1.0);
    out[j] = c0 + p * (c1 - c0);
  }
  return n;
}

// ---- type 3 ----

C_PDF_StitchingFunction::C_PDF_StitchingFunction(C_PDF_ObjectStore* store, C_PDF_FunctionBudget* budget,
                                                 int32_t depth)
    : subFunctions(std::make_unique<C_PDF_FunctionCache>()), budget_(budget), depth_(depth) {
  this->store = store;
}

C_PDF_StitchingFunction::~C_PDF_StitchingFunction() = default;

// Collects the entries first and builds the sub-functions afterwards. Init returns true even when
// some of them cannot be built; Evaluate then decides whether an input has an answer.
bool C_PDF_StitchingFunction::Init(const C_PDF_DictEntry* first, const uint8_t*, int32_t) {
  const C_PDF_Object* list = nullptr;
  for (const C_PDF_DictEntry* e = first; e; e = e->next.get()) {
    if (!e->key || !e->value) continue;
    if (e->key->IsName("Range")) rangeGiven = true;
    if (ReadDomainOrRange(*e)) continue;
    if (e->key->IsName("Functions")) list = e->value.get();
    else if (e->key->IsName("Bounds")) ReadReals(e->value.get(), Bounds);
    else if (e->key->IsName("Encode")) ReadReals(e->value.get(), Encode);
  }
  functions.clear();
  K = 0;
  if (list && list->type == kPdfArray) {
    subFunctions->store = store;
    for (const C_PDF_Object* e = list->child.get(); e; e = e->next.get(), ++K) {
      // A direct element has no object number, so it gets a made-up key: -2 for the first
      // position, -3 for the next, with generation -1. Distinct keys keep AddFunctionObject from
      // taking two direct functions for one, and starting at -2 avoids the pair -1, -1, which
      // EvaluateByKey reads as a request for its first function.
      int32_t number = e->type == kPdfReference ? e->number : -2 - K;
      int32_t generation = e->type == kPdfReference ? e->generation : -1;
      functions.push_back(number);
      functions.push_back(generation);
      // The key is already recorded, so an element that fails to build still holds its place and
      // the later ones stay in step with Bounds and Encode. EvaluateByKey treats its missing key
      // as a pass-through.
      std::unique_ptr<C_PDF_Object> resolved = ResolveElement(store, e);
      if (resolved && budget_) subFunctions->AddFunctionObject(resolved.get(), number, generation, *budget_, depth_ + 1);
    }
  }
  // The budget is a local of AddFunction, so the pointer must not be kept past the build.
  budget_ = nullptr;  // only the build may spend it
  return true;
}

// Finds the interval that holds the input, maps the input through that interval's Encode pair and
// hands it to the matching sub-function. With Domain 0 to 1, one bound at 0.5 and Encode 0 1 0 1,
// the input 0.75 goes to the second sub-function as 0.5.
int32_t C_PDF_StitchingFunction::Evaluate(std::span<const double> inputs) {
  // Bounds and Encode shorter than the sub-functions need cannot be evaluated.
  if (K < 1 || Domain.size() < 2 || Bounds.size() < size_t(K - 1) || Encode.size() < size_t(2 * K)) return -1;
  double x = Input(inputs, 0);
  const double d0 = Domain[0], d1 = Domain[1];
  // The negated form refuses NaN as well as inputs outside the Domain.
  if (!(x >= d0 && x <= d1)) return -1;
  int32_t k = 0;
  double lower = d0, upper = d1;
  for (; k < K; ++k) {
    lower = k == 0 ? d0 : Bounds[size_t(k - 1)];
    upper = k == K - 1 ? d1 : Bounds[size_t(k)];
    // Intervals exclude their upper end, so an input equal to a bound belongs to the next one. The
    // last interval also accepts the end of the Domain, which no other would take.
    if (lower <= x && (x < upper || (k == K - 1 && x == d1))) break;
  }
  if (k == K) return -1;
  double e0 = Encode[size_t(2 * k)], e1 = Encode[size_t(2 * k + 1)];
  // The last interval has zero width when its bound equals the end of the Domain; the input there
  // takes the start of the Encode pair instead of a division by zero.
  double e = upper != lower ? e0 + (x - lower) * (e1 - e0) / (upper - lower) : e0;
  double in[1] = {e};
  int32_t count = subFunctions->EvaluateByKey(functions[size_t(2 * k)], functions[size_t(2 * k + 1)], in);
  // Range is optional here: without it the sub-functions' own output count stands.
  if (count < 0 || (rangeGiven && count != n)) return -1;
  if (!rangeGiven) n = count;
  double* out = Outputs();
  // Copied out because the next EvaluateByKey call on the sub-cache clears its results.
  for (int32_t j = 0; j < n; ++j) out[j] = subFunctions->results[size_t(j)];
  return n;
}

// ---- the cache ----

C_PDF_FunctionCache::~C_PDF_FunctionCache() = default;

// Generation comes first: object 12 of generation 0 has the key 0_12. Two 32-bit numbers with
// signs, the underscore and the terminating zero need at most 24 bytes.
std::string C_PDF_FunctionCache::Key(int32_t number, int32_t generation) {
  char key[32];
  std::snprintf(key, sizeof key, "%d_%d", generation, number);
  return key;
}

// Searches the siblings after `element` for the first that resolves to an object with dictionary
// entries, and builds it as the function. Returns false when the siblings run out.
bool C_PDF_FunctionCache::AddFunction(const C_PDF_Object* element, C_PDF_ObjectStore* store) {
  this->store = store;
  if (!element) return false;
  std::unique_ptr<C_PDF_Object> function = ResolveElement(store, element->next.get());
  while (!function || !function->entries) {
    element = element->next.get();
    if (!element || !element->next) return false;
    function = ResolveElement(store, element->next.get());
  }
  // The loop leaves `element` just before the function. For elements A, B, F, where only F has
  // entries, a start at A makes B the alternate.
  alternate = ResolveElement(store, element);
  C_PDF_FunctionBudget budget;
  return AddFunctionObject(function.get(), function->number, function->generation, budget, 0);
}

// Returns true when a function is held under the key, whether built now or earlier. A refused one
// is not stored.
bool C_PDF_FunctionCache::AddFunctionObject(C_PDF_Object* function, int32_t number, int32_t generation,
                                            C_PDF_FunctionBudget& budget, int32_t depth) {
  if (!function || !function->IsDictionary()) return false;
  // The depth limit is what ends a type 3 function that lists itself: every level has a cache of
  // its own, so the duplicate test below does not see the parent. The count limits wide trees.
  if (depth > C_PDF_FunctionBudget::kMaxDepth || budget.functions >= C_PDF_FunctionBudget::kMaxFunctions) return false;
  C_PDF_Object* type = nullptr;
  if (!function->Lookup("FunctionType", type) || !type) return false;
  const std::string key = Key(number, generation);
  // A key already present keeps its function: building the newcomer would only be thrown away.
  if (functions.count(key)) return true;
  std::unique_ptr<C_PDF_Function> made;
  const std::string_view text = type->Text();
  if (text == "0") made = std::make_unique<C_PDF_SampledFunction>();
  else if (text == "2") made = std::make_unique<C_PDF_ExponentialFunction>();
  else if (text == "3") made = std::make_unique<C_PDF_StitchingFunction>(store, &budget, depth);
  else if (text == "4") made = std::make_unique<C_PDF_PostScriptFunction>();
  else return false;
  // Counted before Init, since a type 3 Init builds its sub-functions against the same budget. A
  // function that Init refuses stays counted.
  ++budget.functions;
  std::unique_ptr<uint8_t[]> data;
  int32_t length = 0;
  if ((text == "0" || text == "4") && budget.dataBytes < C_PDF_FunctionBudget::kMaxDataBytes) {
    // A failed decode counts as 0 bytes, so its -1 cannot give budget back. Once the bytes are
    // spent, later functions get null data and length 0, which type 0 refuses.
    length = std::max(DecodeStreamData(function, store, data), 0);
    budget.dataBytes += length;
  }
  made->number = number;
  made->generation = generation;
  if (!made->Init(function->entries.get(), data.get(), length)) return false;
  functions.emplace(key, std::move(made));
  return true;
}

// Leaves the outputs in `results` and returns their count, or -1 with `results` empty when the
// function fails. The pair -1, -1 selects the first function in the map's order.
int32_t C_PDF_FunctionCache::EvaluateByKey(int32_t number, int32_t generation, std::span<const double> inputs) {
  results.clear();
  C_PDF_Function* function = nullptr;
  if (number == -1 && generation == -1) {
    if (!functions.empty()) function = functions.begin()->second.get();
  } else {
    auto found = functions.find(Key(number, generation));
    if (found != functions.end()) function = found->second.get();
  }
  if (!function) {
    // With no function under the key the inputs pass through, up to the first negative one and at
    // most four. Inputs 0.2, 0.5, -1, 0.3 give two results.
    for (double v : inputs) {
      if (v < 0 || results.size() == 4) break;
      results.push_back(v);
    }
    return int32_t(results.size());
  }
  int32_t count = function->Evaluate(inputs);
  if (count < 0) return -1;
  results.assign(function->outputs.begin(), function->outputs.begin() + count);
  return count;
}
