#include "content/resources.h"

#include <algorithm>
#include <cstring>

#include "common/internal_error.h"
#include "content/color_space.h"
#include "content/font.h"
#include "content/resource_cache.h"
#include "content/xobject.h"
#include "reader/exception.h"
#include "reader/object_store.h"

using folio::TryResolve;

namespace {

enum { kFonts, kXObjects, kColorSpaces, kExtGStates };

}  // namespace

const char* const C_PDF_ExtGState::kKeys[kKeyCount] = {
    "Type", "LW",  "LC",  "LJ",  "ML", "D",  "RI", "OP", "op",    "OPM", "Font", "BG",  "BG2", "UCR",
    "UCR2", "TR",  "TR2", "HT",  "FL", "SM", "SA", "BM", "SMask", "CA",  "ca",   "AIS", "TK"};

C_PDF_Resources::C_PDF_Resources(const C_PDF_Object* dictionary, C_PDF_ObjectStore* store, C_PDF_ResourceCache* cache)
    : resourceCache(cache), store_(store) {
  // A resource dictionary that cannot be read gives an empty list: the page is read without it.
  std::unique_ptr<C_PDF_Object> resolved = TryResolve(store, dictionary);
  if (!resolved || !resolved->IsDictionary()) return;
  C_PDF_Object *font, *xobject, *colorSpace, *extGState, *properties;
  resolved->Lookup("Font", font);
  resolved->Lookup("XObject", xobject);
  resolved->Lookup("ColorSpace", colorSpace);
  resolved->Lookup("ExtGState", extGState);
  // Property lists are kept for marked content that names one; they are read when it does.
  if (resolved->Lookup("Properties", properties) && properties) properties_ = folio::CopyOne(*properties);
  // Pattern, Shading, ProcSet and Properties give no entries.
  AddEntries(font, store, kFonts);
  AddEntries(xobject, store, kXObjects);
  AddEntries(colorSpace, store, kColorSpaces);
  AddEntries(extGState, store, kExtGStates);
}

void C_PDF_Resources::AddEntries(const C_PDF_Object* subDictionary, C_PDF_ObjectStore* store, int kind) {
  std::unique_ptr<C_PDF_Object> resolved = TryResolve(store, subDictionary);
  if (!resolved || !resolved->IsDictionary()) return;
  for (const C_PDF_DictEntry* e = resolved->entries.get(); e; e = e->next.get()) {
    if (!e->key || !e->value) continue;
    void* value = nullptr;
    switch (kind) {
      case kFonts:
        value = C_PDF_Font::Load(resourceCache->fonts.get(), this, *e);
        break;
      case kXObjects:
        value = ReadXObject(resourceCache->xobjects.get(), this, *e);
        break;
      case kColorSpaces:
        value = resourceCache->colorSpaces->GetEntry(this, e, nullptr, nullptr);
        break;
      default:
        value = resourceCache->extGStates->Get(*e);
        break;
    }
    if (!value) continue;  // a resource that did not load has no entry
    C_PDF_ResourceEntry entry;
    entry.name = e->key->Text();
    entry.isFont = kind == kFonts;
    entry.isXObject = kind == kXObjects;
    entry.kind = kind == kFonts         ? C_PDF_ResourceEntry::kFont
                 : kind == kXObjects    ? C_PDF_ResourceEntry::kXObject
                 : kind == kColorSpaces ? C_PDF_ResourceEntry::kColorSpace
                                        : C_PDF_ResourceEntry::kExtGState;
    entry.value = value;
    entries.push_back(std::move(entry));
  }
}

bool C_PDF_Resources::IsDeviceSpaceName(const char* name) {
  for (const char* device : {"DeviceGray", "G", "Pattern", "DeviceRGB", "RGB", "DeviceCMYK", "CMYK"})
    if (!std::strcmp(name, device)) return true;
  return false;
}

void* C_PDF_Resources::Lookup(const char* name, uint8_t deviceNames, uint8_t noNesting, uint8_t xobjectsOnly,
                              uint8_t kind) {
  if (deviceNames) {
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) return resourceCache->deviceGray.get();
    // Whatever pattern is then named paints as a pattern space does (light grey), not black.
    if (!std::strcmp(name, "Pattern")) return resourceCache->devicePattern.get();
    if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) return resourceCache->deviceRgb.get();
    if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) return resourceCache->deviceCmyk.get();
  }
  for (const C_PDF_ResourceEntry& e : entries) {
    if (xobjectsOnly && !e.isXObject) continue;
    if (kind != C_PDF_ResourceEntry::kAny && e.kind != kind) continue;
    if (e.name == name) return e.value;
  }
  if (deviceNames) return resourceCache->deviceGray.get();
  if (noNesting) return nullptr;
  for (const C_PDF_ResourceEntry& e : entries) {
    if (!e.isXObject) continue;
    C_PDF_Resources* nested = static_cast<C_PDF_ImageRecord*>(e.value)->resources;
    if (nested && nested != this)
      if (void* found = nested->Lookup(name, 0, 1, 0, kind)) return found;
  }
  for (const C_PDF_ResourceEntry& e : entries) {
    if (!e.isFont) continue;
    C_PDF_Resources* nested = static_cast<C_PDF_Font*>(e.value)->type3Resources.get();
    if (nested && nested != this)
      if (void* found = nested->Lookup(name, 0, 1, 0, kind)) return found;
  }
  FatalInternalError(16);
}

const std::string* C_PDF_Resources::PropertyActualText(const char* name) {
  if (!name || !store_ || store_->security) return nullptr;
  if (!propertiesIndexed_) {
    propertiesIndexed_ = true;
    if (properties_ && properties_->type == kPdfReference) properties_ = TryResolve(store_, properties_.get());
    if (properties_ && properties_->IsDictionary())
      for (const C_PDF_DictEntry* e = properties_->entries.get(); e; e = e->next.get())
        if (e->key && e->value) propertyIndex_.emplace(e->key->Text(), e->value.get());
  }
  const auto list = propertyIndex_.find(name);
  if (list == propertyIndex_.end()) return nullptr;
  auto [known, added] = actualTextByName_.try_emplace(list->first);
  if (added) known->second = ReadActualText(list->second);
  return known->second.get();
}

std::shared_ptr<const std::string> C_PDF_Resources::ReadActualText(const C_PDF_Object* list) {
  // A list is followed through one reference; a reference to a reference (or to itself) is no
  // dictionary, so no chain of them is walked.
  if (list->type == kPdfReference) {
    const std::pair<int32_t, int32_t> key{list->number, list->generation};
    if (const auto found = listTexts_.find(key); found != listTexts_.end()) return found->second;
    std::shared_ptr<const std::string> text;
    if (std::unique_ptr<C_PDF_Object> resolved = TryResolve(store_, list))
      if (resolved->type != kPdfReference) text = ReadActualText(resolved.get());
    listTexts_.emplace(key, text);
    return text;
  }
  if (!list->IsDictionary()) return nullptr;
  C_PDF_Object* text = nullptr;
  list->Lookup("ActualText", text);
  return text ? ReadText(text) : nullptr;
}

std::shared_ptr<const std::string> C_PDF_Resources::ReadText(const C_PDF_Object* text) {
  if (text->type == kPdfReference) {
    const std::pair<int32_t, int32_t> key{text->number, text->generation};
    if (const auto found = texts_.find(key); found != texts_.end()) return found->second;
    std::shared_ptr<const std::string> read;
    if (std::unique_ptr<C_PDF_Object> resolved = TryResolve(store_, text))
      if (resolved->type == kPdfString) read = ReadText(resolved.get());
    texts_.emplace(key, read);
    return read;
  }
  if (text->type != kPdfString) return nullptr;
  const size_t n = std::min({text->length >= 0 ? size_t(text->length) : text->text.size(), text->text.size(),
                             kMaxPropertyTextBytes});
  return std::make_shared<const std::string>(text->text.data(), n);
}

C_PDF_ExtGState* C_PDF_ExtGStateList::Get(const C_PDF_DictEntry& entry) {
  const C_PDF_Object* value = entry.value.get();
  if (!value) return nullptr;
  int32_t number = value->type == kPdfReference ? value->number : -1;
  int32_t generation = value->type == kPdfReference ? value->generation : -1;
  for (auto& record : records)
    if (record->number == number && record->generation == generation) return record.get();
  std::unique_ptr<C_PDF_Object> dictionary = TryResolve(store, value);
  if (!dictionary) return nullptr;
  auto record = std::make_unique<C_PDF_ExtGState>();
  record->number = number;
  record->generation = generation;
  record->dictionary = std::move(dictionary);
  for (int i = 0; i < C_PDF_ExtGState::kKeyCount; ++i)
    record->dictionary->Lookup(C_PDF_ExtGState::kKeys[i], record->values[i]);
  records.push_back(std::move(record));
  return records.back().get();
}
