#include "reader/decode_stream.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "common/internal_error.h"
#include "codecs/ccitt_decoder.h"
#include "codecs/dct_decoder.h"
#include "reader/filter_stages.h"
#include "codecs/jbig2_decoder.h"
#include "codecs/jpx_decoder.h"
#include "codecs/lzw_decoder.h"
#include "reader/object_store.h"
#include "reader/security_handler.h"

namespace {

enum class Filter { kUnknown, kFlate, kLzw, kDct, kAscii85, kRunLength, kCcitt, kJbig2, kJpx, kAsciiHex };

Filter FilterFor(const C_PDF_Object* name) {
  if (!name || name->type != kPdfName) return Filter::kUnknown;
  std::string_view n(name->text.c_str());
  if (n == "FlateDecode" || n == "Fl") return Filter::kFlate;
  if (n == "LZWDecode" || n == "LZW") return Filter::kLzw;
  if (n == "DCTDecode" || n == "DCT") return Filter::kDct;
  if (n == "ASCII85Decode" || n == "A85") return Filter::kAscii85;
  if (n == "RunLengthDecode" || n == "RL") return Filter::kRunLength;
  if (n == "CCITTFaxDecode" || n == "CCF") return Filter::kCcitt;
  if (n == "JBIG2Decode") return Filter::kJbig2;
  if (n == "JPXDecode") return Filter::kJpx;
  if (n == "ASCIIHexDecode" || n == "AHx") return Filter::kAsciiHex;
  return Filter::kUnknown;
}

// A parameter dictionary's direct value, or null.
const C_PDF_Object* Param(const C_PDF_Object* params, std::string_view key) {
  if (!params || !params->IsDictionary()) return nullptr;
  C_PDF_Object* v;
  params->Lookup(key, v);
  return v;
}

int32_t IntParam(const C_PDF_Object* params, std::string_view key, int32_t fallback) {
  const C_PDF_Object* v = Param(params, key);
  return v ? v->ToInteger() : fallback;
}

bool BoolParam(const C_PDF_Object* params, std::string_view key, bool fallback) {
  const C_PDF_Object* v = Param(params, key);
  return v ? v->text != "false" : fallback;
}

struct Stage {
  Filter filter;
  const C_PDF_Object* params;  // direct dictionary or null
};

enum class StageResult { kOk, kFailed };

// Runs one stage from `in` into `out` (a scratch buffer).
StageResult RunStage(const Stage& stage, const uint8_t* in, int32_t inLength, uint8_t* out, int32_t& outLength,
                     const uint8_t* globals, uint32_t globalsLength, bool soleFilter) {
  const int32_t cap = kDecodeScratchCapacity;
  outLength = 0;
  switch (stage.filter) {
    case Filter::kFlate: {
      outLength = -1;
      DecodeFlate(out, outLength, in, inLength, cap);
      if (outLength < 0) return StageResult::kFailed;
      if (stage.params) {
        PredictorParams p;
        p.predictor = IntParam(stage.params, "Predictor", -1);
        p.columns = IntParam(stage.params, "Columns", -1);
        p.colors = IntParam(stage.params, "Colors", 1);
        p.bitsPerComponent = IntParam(stage.params, "BitsPerComponent", 8);
        ApplyPredictor(p, out, outLength);
      }
      return StageResult::kOk;
    }
    case Filter::kAscii85:
      DecodeAscii85(out, outLength, in, inLength, cap);
      return StageResult::kOk;
    case Filter::kAsciiHex:
      DecodeAsciiHex(out, outLength, in, inLength, cap);
      return StageResult::kOk;
    case Filter::kRunLength:
      DecodeRunLength(out, outLength, in, inLength, cap);
      return StageResult::kOk;
    case Filter::kLzw:
      DecodeLzw(out, outLength, in, inLength, cap);
      return StageResult::kOk;
    case Filter::kCcitt:
      DecodeCcittFax(out, outLength, in, inLength, cap, IntParam(stage.params, "K", 0),
                     BoolParam(stage.params, "EndOfLine", false), BoolParam(stage.params, "EncodedByteAlign", false),
                     IntParam(stage.params, "Columns", 1728), IntParam(stage.params, "Rows", 0),
                     BoolParam(stage.params, "EndOfBlock", true), BoolParam(stage.params, "BlackIs1", false));
      return StageResult::kOk;
    case Filter::kDct:
      DecodeDct(out, outLength, in, inLength, cap);
      return StageResult::kOk;
    case Filter::kJbig2: {
      std::unique_ptr<C_PDF_Jbig2Decoder> decoder(new C_PDF_Jbig2Decoder());
      if (!soleFilter) {
        // Inside a filter array the stage gets no globals, and a failure reaches the caller.
        decoder->Decode(out, outLength, in, uint32_t(std::max(inLength, 0)), nullptr, 0, cap);
        return StageResult::kOk;
      }
      try {
        decoder->Decode(out, outLength, in, uint32_t(std::max(inLength, 0)), globals, globalsLength, cap);
      } catch (...) {
        return StageResult::kFailed;  // a sole JBIG2 stage that fails gives no image
      }
      return StageResult::kOk;
    }
    case Filter::kJpx: {
      // The decoder object is made per stage and deleted through its virtual destructor.
      std::unique_ptr<C_PDF_JpxDecoder> jpx(new C_PDF_JpxDecoder());
      jpx->Decode(in, uint32_t(std::max(inLength, 0)), out, outLength, cap);
      return StageResult::kOk;
    }
    default:
      return StageResult::kFailed;
  }
}

int32_t CopyOut(uint8_t** out, const uint8_t* data, int32_t length) {
  if (length < 0) length = 0;
  uint8_t* result = new uint8_t[size_t(length) + 1];
  if (length) std::memcpy(result, data, size_t(length));
  *out = result;
  return length;
}

// Decrypts the stream and runs its filters. Returns the decoded length and points `data` at the
// decoded bytes (the stream's own bytes when it names no filter, else one of the scratch buffers);
// -1 on failure.
int32_t RunFilters(C_PDF_Object* stream, C_PDF_ObjectStore* store, uint8_t noDecrypt, const uint8_t*& data) {
  if (!stream) FatalInternalError(17);
  // The raw bytes are decrypted in place; the object remembers it, so decoding it again is safe.
  if (!noDecrypt && store && store->security) store->security->DecryptStream(stream);

  const uint8_t* raw = reinterpret_cast<const uint8_t*>(stream->text.data());
  const int32_t rawLength = stream->length < 0 ? 0 : std::min<int32_t>(stream->length, int32_t(stream->text.size()));

  C_PDF_Object* filterEntry;
  stream->Lookup("Filter", filterEntry);
  std::unique_ptr<C_PDF_Object> resolvedFilter;
  if (filterEntry && filterEntry->type == kPdfReference && store) {
    resolvedFilter.reset(store->Resolve(filterEntry));
    filterEntry = resolvedFilter.get();
  }
  C_PDF_Object* parms;
  stream->Lookup("DecodeParms", parms);
  // Indirect parameters are followed (the value, and each element of an array of them): ignoring
  // them would decode a valid image with the wrong Columns or predictor.
  std::vector<std::unique_ptr<C_PDF_Object>> resolved;
  auto follow = [&](const C_PDF_Object* o) -> const C_PDF_Object* {
    if (!o || o->type != kPdfReference || !store) return o;
    resolved.emplace_back(store->Resolve(o));
    return resolved.back().get();
  };

  // The stages and their parameters.
  std::vector<Stage> stages;
  bool sole = false;
  if (!filterEntry || filterEntry->type == kPdfNull) {
    data = raw;
    return rawLength;
  } else if (filterEntry->type == kPdfName) {
    sole = true;
    Filter f = FilterFor(filterEntry);
    if (f == Filter::kUnknown) return -1;
    if (!parms && f == Filter::kCcitt) stream->Lookup("DecodeParams", parms);
    const C_PDF_Object* p = follow(parms);
    stages.push_back({f, p && p->IsDictionary() ? p : nullptr});
  } else if (filterEntry->type == kPdfArray) {
    const C_PDF_Object* list = follow(parms);
    const C_PDF_Object* p = list && list->type == kPdfArray ? list->child.get() : nullptr;
    for (const C_PDF_Object* f = filterEntry->child.get(); f; f = f->next.get()) {
      const C_PDF_Object* element = follow(p);
      stages.push_back({FilterFor(f), element && element->IsDictionary() ? element : nullptr});
      if (p) p = p->next.get();
    }
    if (stages.empty()) {
      data = raw;
      return rawLength;
    }
  } else {
    // A Filter that is neither a name nor an array names no filter we know.
    return -1;
  }

  // JBIG2Globals, only for a sole JBIG2Decode filter.
  std::unique_ptr<uint8_t[]> globals;
  int32_t globalsLength = 0;
  // The globals stream is decrypted and run through its own filters; a globals stream that names
  // globals of its own is not followed further.
  static int globalsDepth = 0;
  if (sole && stages[0].filter == Filter::kJbig2 && stages[0].params && store && globalsDepth == 0) {
    C_PDF_Object* entry;
    if (stages[0].params->Lookup("JBIG2Globals", entry) && entry && entry->type == kPdfReference) {
      std::unique_ptr<C_PDF_Object> globalsStream(store->Resolve(entry));
      if (globalsStream && globalsStream->type == kPdfStream) {
        uint8_t* bytes = nullptr;
        ++globalsDepth;
        int32_t n;
        try {
          n = DecodeStream(&bytes, globalsStream.get(), store, 0);
        } catch (...) {
          --globalsDepth;
          throw;
        }
        --globalsDepth;
        globals.reset(bytes);
        globalsLength = n > 0 ? n : 0;
      }
    }
  }

  // Real files chain a handful of filters. A longer chain, or one whose stages together produce
  // more than the scratch buffers can be asked to hold, is bad data: without these bounds every
  // stage of a long expanding chain could rewrite a whole scratch buffer.
  if (stages.size() > size_t(kMaxFilterStages)) return -1;
  int64_t producedInAll = 0;
  const uint8_t* in = raw;
  int32_t inLength = rawLength;
  uint8_t* written = nullptr;
  for (size_t i = 0; i < stages.size(); ++i) {
    if (stages[i].filter == Filter::kUnknown) return -1;
    uint8_t* target = (i % 2 == 0) ? EnsureDecodeScratch(DecodeScratch1) : EnsureDecodeScratch(DecodeScratch2);
    int32_t produced = 0;
    if (RunStage(stages[i], in, inLength, target, produced, globals.get(), uint32_t(globalsLength), sole) ==
        StageResult::kFailed)
      return -1;
    producedInAll += std::max(produced, 0);
    if (producedInAll > kMaxBytesAcrossStages) return -1;
    written = target;
    in = target;
    inLength = produced;
  }
  data = written;
  return inLength;
}

}  // namespace

int32_t DecodeStream(uint8_t** out, C_PDF_Object* stream, C_PDF_ObjectStore* store, uint8_t noDecrypt) {
  const uint8_t* data = nullptr;
  const int32_t n = RunFilters(stream, store, noDecrypt, data);
  if (n < 0) {
    *out = nullptr;
    return -1;
  }
  return CopyOut(out, data, n);
}

bool DecodeStreamPrefix(std::vector<uint8_t>& out, C_PDF_Object* stream, C_PDF_ObjectStore* store, int32_t maxBytes) {
  out.clear();
  if (!stream || maxBytes < 0) return false;
  C_PDF_Object *filter = nullptr, *parms = nullptr;
  stream->Lookup("Filter", filter);
  stream->Lookup("DecodeParms", parms);
  if (filter && filter->type == kPdfName && FilterFor(filter) == Filter::kFlate && !parms) {
    if (store && store->security) store->security->DecryptStream(stream);
    const auto* raw = reinterpret_cast<const uint8_t*>(stream->text.data());
    const int32_t rawLength = stream->length < 0 ? 0 : std::min<int32_t>(stream->length, int32_t(stream->text.size()));
    out.resize(size_t(maxBytes));
    int32_t n = -1;
    InflatePrefix(out.data(), n, raw, rawLength, maxBytes);
    out.resize(size_t(std::max(n, 0)));
    return n >= 0;
  }
  const uint8_t* data = nullptr;
  const int32_t n = RunFilters(stream, store, 0, data);
  if (n < 0) return false;
  out.assign(data, data + std::min(n, maxBytes));
  return true;
}

int32_t DecodeStreamTaken(C_PDF_DecodedBytes& out, C_PDF_Object* stream, C_PDF_ObjectStore* store,
                          int32_t takeFrom) {
  out.reset();
  const uint8_t* data = nullptr;
  const int32_t n = RunFilters(stream, store, 0, data);
  if (n < 0) return -1;
  if (n >= takeFrom && data && (data == DecodeScratch1 || data == DecodeScratch2)) {
    uint8_t*& scratch = data == DecodeScratch1 ? DecodeScratch1 : DecodeScratch2;
    uint8_t* taken = scratch;
    scratch = nullptr;  // the next decoding makes a new one
    // Shrinking gives the untouched rest of the buffer back; should it fail, the whole one serves.
    void* fitted = std::realloc(taken, size_t(n) + 1);
    out.reset(static_cast<uint8_t*>(fitted ? fitted : taken));
    return n;
  }
  auto* copy = static_cast<uint8_t*>(std::malloc(size_t(n) + 1));
  if (!copy) throw std::bad_alloc();
  if (n > 0) std::memcpy(copy, data, size_t(n));
  out.reset(copy);
  return n;
}

int32_t DecodeInlineImage(C_PDF_ObjectStore* store, uint8_t** out, uint8_t* data, int32_t length,
                          C_PDF_Object* filter, C_PDF_Object* parameters) {
  std::unique_ptr<uint8_t[]> ownedData(data);
  C_PDF_Object stream;
  stream.type = kPdfStream;
  if (data && length > 0) stream.SetText(std::string_view(reinterpret_cast<const char*>(data), size_t(length)));
  else stream.SetText("");
  auto key = std::make_unique<C_PDF_Object>();
  key->type = kPdfName;
  key->SetText("Filter");
  std::unique_ptr<C_PDF_Object> f(filter ? filter : new C_PDF_Object());
  if (!filter) f->type = kPdfNull, f->SetText("null");
  stream.AppendEntry(std::move(key), std::move(f));
  if (parameters) {
    auto pkey = std::make_unique<C_PDF_Object>();
    pkey->type = kPdfName;
    pkey->SetText("DecodeParms");
    stream.AppendEntry(std::move(pkey), std::unique_ptr<C_PDF_Object>(parameters));
  }
  return DecodeStream(out, &stream, store, 1);
}
