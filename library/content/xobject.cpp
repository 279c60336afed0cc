#include "content/xobject.h"

#include <algorithm>
#include <cstring>

#include "content/color_space.h"
#include "content/image_sampling.h"
#include "content/operation.h"
#include "content/operation_cache.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/page_node.h"

using folio::TryResolve;

namespace {

// Width and Height: a number as an integer, a reference by the text of what it names, else 1.
int32_t ReadSize(C_PDF_ObjectStore* store, const C_PDF_Object* value) {
  if (!value) return 1;
  if (value->type == kPdfNumber) return value->ToInteger();
  if (value->type == kPdfReference) {
    std::unique_ptr<C_PDF_Object> resolved = TryResolve(store, value);
    return resolved ? resolved->ToInteger() : 1;
  }
  return 1;
}

// The numbers of an array (resolved when it is a reference), at most `limit` of them.
std::vector<double> ReadNumbers(C_PDF_ObjectStore* store, const C_PDF_Object* value, size_t limit) {
  std::vector<double> numbers;
  std::unique_ptr<C_PDF_Object> resolved;
  if (value && value->type == kPdfReference) {
    resolved = TryResolve(store, value);
    value = resolved.get();
  }
  if (!value || value->type != kPdfArray) return numbers;
  for (const C_PDF_Object* e = value->child.get(); e && numbers.size() < limit; e = e->next.get())
    numbers.push_back(e->type == kPdfNumber ? e->ToNumber() : 0.0);
  return numbers;
}

// A colour-key bound: raw sample values lie in 0 to 65,535, so anything beyond is held there.
int32_t KeyValue(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 65535.0 ? 65535 : int32_t(v);
}

// The last filter of a stream's Filter entry (a name or an array of names).
std::string LastFilter(C_PDF_ObjectStore* store, const C_PDF_Object* stream) {
  C_PDF_Object* filter = nullptr;
  stream->Lookup("Filter", filter);
  std::unique_ptr<C_PDF_Object> resolved;
  if (filter && filter->type == kPdfReference) {
    resolved = TryResolve(store, filter);
    filter = resolved.get();
  }
  if (!filter) return {};
  if (filter->type == kPdfArray) {
    const C_PDF_Object* last = filter->child.get();
    while (last && last->next) last = last->next.get();
    return last ? last->Text() : "";
  }
  return filter->Text();
}

// A JPEG 2000 image's layout comes from its decoded size: the bits each pixel takes, shared among
// the colour space's components (plus an alpha channel when one is left over). Without a colour
// space the count of components picks one of the device spaces.
void ReadJpxLayout(C_PDF_ImageRecord* record, C_PDF_ResourceCache* cache) {
  record->packedRows = 1;
  const int64_t pixels = int64_t(record->width) * record->height;
  if (record->dataLength <= 0 || pixels <= 0) return;
  const int64_t bitsPerPixel = int64_t(record->dataLength) * 8 / pixels;
  auto fits = [&](int64_t components) {
    return components > 0 && bitsPerPixel % components == 0 && bitsPerPixel / components >= 1 &&
           bitsPerPixel / components <= 16;
  };
  // The space's count is the file's word (an ICC profile's N): counted in 64 bits, any int fits.
  const int64_t space = ImageComponentCount(record->colorSpace);
  if (space > 0) {
    for (int64_t extra = 0; extra <= 1; ++extra) {
      if (!fits(space + extra)) continue;
      record->dataComponents = int32_t(space + extra);
      record->bitsPerComponent = int32_t(bitsPerPixel / (space + extra));
      return;
    }
    return;
  }
  for (int32_t components : {1, 3, 4}) {
    if (!fits(components) || bitsPerPixel / components < 8) continue;
    record->dataComponents = components;
    record->bitsPerComponent = int32_t(bitsPerPixel / components);
    if (cache)
      record->colorSpace = components == 1 ? cache->deviceGray.get()
                           : components == 4 ? cache->deviceCmyk.get()
                                             : cache->deviceRgb.get();
    return;
  }
}

// A mask of an image: another image XObject, read once through the list like any XObject. Masks
// of masks are not read.
C_PDF_ImageRecord* ReadMaskImage(C_PDF_XObjectList* list, const C_PDF_Object* value) {
  if (!value || value->type != kPdfReference) return nullptr;
  if (C_PDF_ImageRecord* found = list->Find(value->number, value->generation))
    return found->width > 0 && !found->operations ? found : nullptr;
  std::unique_ptr<C_PDF_Object> stream = TryResolve(list->store, value);
  if (!stream || stream->type != kPdfStream) return nullptr;
  C_PDF_Object* subtype = nullptr;
  stream->Lookup("Subtype", subtype);
  if (subtype && std::strcmp(subtype->Text(), "Image") != 0) return nullptr;
  C_PDF_ImageRecord* record = list->Add(value->number, value->generation);
  record->stream = stream.release();
  ++list->maskDepth;
  try {
    ReadImageXObject(list, record);
  } catch (...) {
    --list->maskDepth;
    throw;
  }
  --list->maskDepth;
  return record->width > 0 ? record : nullptr;
}

}  // namespace

void InitImageRecord(C_PDF_ImageRecord* record) { *record = C_PDF_ImageRecord{}; }

void ReleaseImageRecord(C_PDF_ImageRecord* record) {
  if (!record) return;
  delete record->stream;
  record->stream = nullptr;
  delete[] record->data;
  record->data = nullptr;
  record->pendingDecode = nullptr;
  ReleaseOperationChain(record->operations);
  record->operations = nullptr;
  if (record->ownsResources && record->resources) {
    record->resources->Release();
    delete record->resources;
  }
  record->resources = nullptr;
  record->ownsResources = 0;
}

void ReadImageDecode(C_PDF_ImageRecord* record, const C_PDF_Object* array) {
  if (!array || array->type != kPdfArray) return;
  record->decodeInverted = array->child && array->child->text[0] == '1' ? 1 : 0;
  record->decode = ReadNumbers(nullptr, array, 64);
}

void C_PDF_XObjectList::Release() {
  for (auto& record : records) ReleaseImageRecord(record.get());
  records.clear();
  byObject_.clear();
  decodedMasks_.clear();
  decodedMaskAt_.clear();
  decodedMaskBytes_ = 0;
}

void C_PDF_XObjectList::KeepDecodedMask(C_PDF_ImageRecord* mask) {
  if (!mask || mask->decodedBy != this || !mask->data) return;
  if (auto known = decodedMaskAt_.find(mask); known != decodedMaskAt_.end()) {
    decodedMasks_.splice(decodedMasks_.end(), decodedMasks_, known->second);
    return;
  }
  decodedMaskAt_.emplace(mask, decodedMasks_.insert(decodedMasks_.end(), mask));
  decodedMaskBytes_ += std::max(mask->dataLength, 0);
  // The mask just used goes too when it alone is over the budget: its image is sampled already.
  while (decodedMaskBytes_ > kMaxDecodedMaskBytes && !decodedMasks_.empty()) {
    C_PDF_ImageRecord* oldest = decodedMasks_.front();
    decodedMasks_.pop_front();
    decodedMaskAt_.erase(oldest);
    decodedMaskBytes_ -= std::max(oldest->dataLength, 0);
    delete[] oldest->data;
    oldest->data = nullptr;
    oldest->dataLength = -1;
    oldest->decodedBy = nullptr;
    oldest->pendingDecode = this;
  }
}

C_PDF_ImageRecord* C_PDF_XObjectList::Find(int32_t number, int32_t generation) const {
  auto found = byObject_.find({number, generation});
  return found == byObject_.end() ? nullptr : found->second;
}

C_PDF_ImageRecord* C_PDF_XObjectList::Add(int32_t number, int32_t generation) {
  auto record = std::make_unique<C_PDF_ImageRecord>();
  record->number = number;
  record->generation = generation;
  if (!records.empty()) records.back()->next = record.get();
  records.push_back(std::move(record));
  byObject_[{number, generation}] = records.back().get();
  return records.back().get();
}

C_PDF_ImageRecord* ReadXObject(C_PDF_XObjectList* list, C_PDF_Resources* resources, const C_PDF_DictEntry& entry) {
  const C_PDF_Object* value = entry.value.get();
  if (!list || !value) return nullptr;
  const int32_t number = value->type == kPdfReference ? value->number : -1;
  const int32_t generation = value->type == kPdfReference ? value->generation : -1;
  if (number >= 0)
    if (C_PDF_ImageRecord* found = list->Find(number, generation)) return found;
  if (list->readDepth >= C_PDF_XObjectList::kMaxReadDepth) return nullptr;

  std::unique_ptr<C_PDF_Object> stream = TryResolve(list->store, value);
  // An XObject that is no stream, or has no Subtype, cannot be painted: its name gets no entry.
  if (!stream || stream->type != kPdfStream) return nullptr;
  C_PDF_Object* subtype = nullptr;
  if (!stream->Lookup("Subtype", subtype) || !subtype) return nullptr;

  return ReadXObjectStream(list, resources, number, generation, std::move(stream), subtype->Text());
}

C_PDF_ImageRecord* ReadXObjectStream(C_PDF_XObjectList* list, C_PDF_Resources* resources, int32_t number,
                                     int32_t generation, std::unique_ptr<C_PDF_Object> stream, const std::string& kind) {
  // Appended before it is read, so that a form naming itself in its own resources finds this record.
  C_PDF_ImageRecord* record = list->Add(number, generation);
  record->resources = resources;
  record->stream = stream.release();
  ++list->readDepth;
  try {
    if (kind == "Image") ReadImageXObject(list, record);
    else if (kind == "Form") ReadFormXObject(record, list);
  } catch (...) {
    --list->readDepth;
    throw;
  }
  --list->readDepth;
  return record;
}

C_PDF_ImageRecord* ReadAppearanceForm(C_PDF_XObjectList* list, C_PDF_Resources* resources, const C_PDF_Object* normal,
                                      const std::string& state) {
  if (!list || !normal) return nullptr;
  std::unique_ptr<C_PDF_Object> states;  // keeps the dictionary of states while its entry is read
  const C_PDF_Object* value = normal;
  // At most two steps: the normal appearance itself, then the entry of its dictionary of states.
  for (int step = 0; step < 2; ++step) {
    // Streams are always indirect objects: a direct stream cannot be, and could not be kept once.
    if (value->type == kPdfReference) {
      if (C_PDF_ImageRecord* found = list->Find(value->number, value->generation))
        return found->isForm ? found : nullptr;
      if (list->readDepth >= C_PDF_XObjectList::kMaxReadDepth) return nullptr;
    }
    std::unique_ptr<C_PDF_Object> resolved = TryResolve(list->store, value);
    if (!resolved) return nullptr;
    if (resolved->type == kPdfStream) {
      if (value->type != kPdfReference) return nullptr;
      // An appearance stream is a form whether or not it says so; one that says it is something
      // else is not drawn.
      C_PDF_Object* subtype = nullptr;
      resolved->Lookup("Subtype", subtype);
      if (subtype && !subtype->IsName("Form")) return nullptr;
      return ReadXObjectStream(list, resources, value->number, value->generation, std::move(resolved), "Form");
    }
    if (step > 0 || resolved->type != kPdfDictionary || state.empty()) return nullptr;
    states = std::move(resolved);
    C_PDF_Object* chosen = nullptr;
    if (!states->Lookup(state, chosen) || !chosen) return nullptr;
    value = chosen;
  }
  return nullptr;
}

void ReadFormXObject(C_PDF_ImageRecord* record, C_PDF_XObjectList* list) {
  C_PDF_Object* stream = record->stream;
  C_PDF_Object *bbox = nullptr, *matrix = nullptr, *resources = nullptr;
  stream->Lookup("BBox", bbox);
  stream->Lookup("Matrix", matrix);
  stream->Lookup("Resources", resources);
  // Ref, Metadata and PieceInfo together mark forms that design programs export; they draw like any
  // other form.
  record->isForm = 1;
  C_PDF_Object* group = nullptr;
  if (stream->Lookup("Group", group) && group) {
    const std::unique_ptr<C_PDF_Object> resolved = folio::TryResolve(list->store, group);
    C_PDF_Object* kind = nullptr;
    record->transparencyGroup =
        resolved && resolved->IsDictionary() && resolved->Lookup("S", kind) && kind && kind->IsName("Transparency");
  }
  if (resources && list->cache) {
    record->resources = new C_PDF_Resources(resources, list->store, list->cache);
    record->ownsResources = 1;
  }
  const std::vector<double> box = ReadNumbers(list->store, bbox, 4);
  if (box.size() == 4)
    for (int i = 0; i < 4; ++i) record->bbox[i] = box[size_t(i)];
  const std::vector<double> m = ReadNumbers(list->store, matrix, 6);
  if (m.size() == 6)
    for (int i = 0; i < 6; ++i) record->matrix[i] = m[size_t(i)];

  record->dataLength = DecodeStream(&record->data, stream, list->store, 0);
  if (record->dataLength <= 0 || !list->document) return;
  C_PDF_PageNode node;
  node.InitStandalone();
  node.resources = record->resources;
  record->operations = ParseStandaloneStream(list->document, &node, record->data, record->dataLength);
  node.resources = nullptr;
}

void ReadImageXObject(C_PDF_XObjectList* list, C_PDF_ImageRecord* record) {
  C_PDF_Object* stream = record->stream;
  C_PDF_ObjectStore* store = list->store;
  C_PDF_ResourceCache* cache = list->cache;
  C_PDF_Object *width = nullptr, *height = nullptr, *decode = nullptr, *mask = nullptr;
  stream->Lookup("Width", width);
  stream->Lookup("Height", height);
  stream->Lookup("Decode", decode);
  stream->Lookup("ImageMask", mask);
  record->width = ReadSize(store, width);
  record->height = ReadSize(store, height);
  // A side of no samples cannot be painted: the record stays no image.
  if (record->width <= 0 || record->height <= 0) {
    record->width = record->height = -1;
    return;
  }
  if (decode) {
    std::unique_ptr<C_PDF_Object> resolved;
    if (decode->type == kPdfReference) resolved = TryResolve(store, decode);
    ReadImageDecode(record, resolved ? resolved.get() : decode);
  }

  if (mask && !std::strcmp(mask->Text(), "true")) {
    record->bitsPerComponent = 1;
    record->imageMask = 1;
    record->colorSpace = cache ? cache->deviceGray.get() : nullptr;
  } else {
    C_PDF_Object *bits = nullptr, *space = nullptr;
    stream->Lookup("BitsPerComponent", bits);
    stream->Lookup("ColorSpace", space);
    std::unique_ptr<C_PDF_Object> resolvedBits;
    if (bits && bits->type == kPdfReference) resolvedBits = TryResolve(store, bits);
    if (bits) record->bitsPerComponent = (resolvedBits ? resolvedBits.get() : bits)->ToInteger();
    if (space && cache) {
      if (space->type == kPdfName) {
        record->colorSpace = cache->GetDeviceColorSpace(space, record->resources, nullptr, nullptr);
      } else {
        // Shared by object number when the space is an indirect object, so ten thousand images
        // in one colour space keep one entry.
        C_PDF_DictEntry holder;
        holder.value = std::make_unique<C_PDF_Object>(*space);
        record->colorSpace = cache->colorSpaces->GetEntry(record->resources, &holder, nullptr, nullptr);
      }
    }
    if (list->maskDepth == 0) {
      C_PDF_Object *softMask = nullptr, *explicitMask = nullptr;
      stream->Lookup("SMask", softMask);
      stream->Lookup("Mask", explicitMask);
      record->softMask = ReadMaskImage(list, softMask);
      if (explicitMask && explicitMask->type == kPdfArray) {
        for (double v : ReadNumbers(store, explicitMask, 64)) record->colorKey.push_back(KeyValue(v));
      } else if (explicitMask && explicitMask->type == kPdfReference) {
        std::unique_ptr<C_PDF_Object> target = TryResolve(store, explicitMask);
        if (target && target->type == kPdfArray) {
          for (double v : ReadNumbers(store, target.get(), 64)) record->colorKey.push_back(KeyValue(v));
        } else {
          record->stencilMask = ReadMaskImage(list, explicitMask);
          if (record->stencilMask && !record->stencilMask->imageMask) record->stencilMask = nullptr;
        }
      }
    }
  }
  record->pendingDecode = list;
}

void LoadImageData(C_PDF_ImageRecord* record) {
  if (!record || !record->pendingDecode || !record->stream) return;
  C_PDF_XObjectList* list = record->pendingDecode;
  record->pendingDecode = nullptr;
  record->decodedBy = list;
  record->dataLength = DecodeStream(&record->data, record->stream, list->store, 0);
  if (LastFilter(list->store, record->stream) == "JPXDecode" && !record->imageMask) ReadJpxLayout(record, list->cache);
}
