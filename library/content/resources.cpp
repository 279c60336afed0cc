/*
 * Reads a page's or form's resource dictionary into a list of named entries and answers lookups by
 * name. Fonts, XObjects, colour spaces and graphics states are loaded at construction through the
 * document's shared caches, and the entries only borrow the results. Patterns, shadings and
 * property lists are merely copied, then read when a name is first asked for, and the answer, even
 * a failed one, is remembered. Most readers give null, false or -1 for input they cannot use, so a
 * damaged resource does not stop the page. The list of graphics states at the end owns its records
 * and shares them between pages.
 */
#include "content/resources.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <span>
#include <string_view>

#include "common/internal_error.h"
#include "content/color_space.h"
#include "content/font.h"
#include "content/function.h"
#include "content/graphics_state.h"
#include "content/resource_cache.h"
#include "content/xobject.h"
#include "reader/exception.h"
#include "reader/object_store.h"

using folio::TryResolve;

namespace {

enum { kFonts, kXObjects, kColorSpaces, kExtGStates };

}  // namespace

// A key's position here is also the position of its value in C_PDF_ExtGState::values, so code that
// reads values by index depends on this order.
const char* const C_PDF_ExtGState::kKeys[kKeyCount] = {
    "Type", "LW",  "LC",  "LJ",  "ML", "D",  "RI", "OP", "op",    "OPM", "Font", "BG",  "BG2", "UCR",
    "UCR2", "TR",  "TR2", "HT",  "FL", "SM", "SA", "BM", "SMask", "CA",  "ca",   "AIS", "TK"};

// Entries are added as fonts, XObjects, colour spaces, then graphics states. A lookup that names
// no kind takes the first match, so a font wins over an XObject of the same name.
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
  // So are patterns, for the colour that stands for one.
  C_PDF_Object* patterns = nullptr;
  if (resolved->Lookup("Pattern", patterns) && patterns) patterns_ = folio::CopyOne(*patterns);
  // And shadings, for the shading operator.
  C_PDF_Object* shadings = nullptr;
  if (resolved->Lookup("Shading", shadings) && shadings) shadings_ = folio::CopyOne(*shadings);
  // Pattern, Shading, ProcSet and Properties give no entries.
  AddEntries(font, store, kFonts);
  AddEntries(xobject, store, kXObjects);
  AddEntries(colorSpace, store, kColorSpaces);
  AddEntries(extGState, store, kExtGStates);
}

// Loads each pair of one sub-dictionary through the cache for its kind. A sub-dictionary that is
// missing or unreadable adds nothing.
void C_PDF_Resources::AddEntries(const C_PDF_Object* subDictionary, C_PDF_ObjectStore* store, int kind) {
  std::unique_ptr<C_PDF_Object> resolved = TryResolve(store, subDictionary);
  if (!resolved || !resolved->IsDictionary()) return;
  for (const C_PDF_DictEntry* e = resolved->entries.get(); e; e = e->next.get()) {
    if (!e->key || !e->value) continue;
    // Borrowed from the cache that loaded it, and its real type is known only from the entry's
    // kind. That is why pages must drop their resources before the caches are purged.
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

// These are the names that Lookup answers by itself when deviceNames is set; the two lists have to
// agree.
bool C_PDF_Resources::IsDeviceSpaceName(const char* name) {
  for (const char* device : {"DeviceGray", "G", "Pattern", "DeviceRGB", "RGB", "DeviceCMYK", "CMYK"})
    if (!std::strcmp(name, device)) return true;
  return false;
}

// Searches in a fixed order: device names if allowed, this list, then the lists of its XObjects
// and of its Type 3 fonts. With deviceNames set an unknown name ends as gray; with noNesting set
// it ends as null. With neither, a name found nowhere is a fatal error, so such callers must know
// that the name exists.
void* C_PDF_Resources::Lookup(const char* name, uint8_t deviceNames, uint8_t noNesting, uint8_t xobjectsOnly,
                              uint8_t kind) {
  if (deviceNames) {
    if (!std::strcmp(name, "DeviceGray") || !std::strcmp(name, "G")) return resourceCache->deviceGray.get();
    // Whatever pattern is then named paints as a pattern space does (light grey), not black.
    if (!std::strcmp(name, "Pattern")) return resourceCache->devicePattern.get();
    if (!std::strcmp(name, "DeviceRGB") || !std::strcmp(name, "RGB")) return resourceCache->deviceRgb.get();
    if (!std::strcmp(name, "DeviceCMYK") || !std::strcmp(name, "CMYK")) return resourceCache->deviceCmyk.get();
  }
  // Indexes only the entries added since the last lookup. The index holds positions, so entries
  // may be appended but not removed or reordered.
  for (; indexed_ < entries.size(); ++indexed_) byName_[entries[indexed_].name].push_back(indexed_);
  // One name can stand for several kinds. Positions are in the order of loading, so the first
  // entry that passes the filters wins.
  if (const auto named = byName_.find(name); named != byName_.end())
    for (const size_t k : named->second) {
      const C_PDF_ResourceEntry& e = entries[k];
      if (xobjectsOnly && !e.isXObject) continue;
      if (kind != C_PDF_ResourceEntry::kAny && e.kind != kind) continue;
      return e.value;
    }
  if (deviceNames) return resourceCache->deviceGray.get();
  if (noNesting) return nullptr;
  // Nested lists are searched with noNesting set, so the search goes one level down and ends even
  // where forms refer to each other.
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

// Returns false, leaving colorRef alone, when no colour can stand for the pattern. The -1 put in
// before reading stays if reading fails, so a bad pattern is tried once.
bool C_PDF_Resources::PatternColor(const char* name, uint32_t& colorRef) {
  if (!name || !store_ || !patterns_) return false;
  auto [known, added] = patternColors_.try_emplace(name, -1);
  if (added) known->second = ReadPatternColor(name);
  if (known->second < 0) return false;
  colorRef = uint32_t(known->second);
  return true;
}

// Adds a second level of memory: colours of patterns given by reference are kept in the document's
// cache by object, so pages that use other names for the same pattern share them. A pattern
// written in place has no object number and is remembered by name only.
int64_t C_PDF_Resources::ReadPatternColor(const char* name) {
  // The reference is replaced by what it leads to, so it is resolved once. If that fails,
  // patterns_ is null and later calls stop at the first test in PatternColor.
  if (patterns_->type == kPdfReference) patterns_ = TryResolve(store_, patterns_.get());
  if (!patterns_ || !patterns_->IsDictionary() || !resourceCache || !resourceCache->colorSpaces) return -1;
  C_PDF_Object* value = nullptr;
  if (!patterns_->Lookup(name, value) || !value) return -1;
  if (value->type != kPdfReference) return ReadPatternColor(*value);
  const auto key = std::make_pair(value->number, value->generation);
  // The entry is made before the pattern is read. The iterator stays valid if more entries are
  // added meanwhile, as std::map does not move its nodes.
  const auto [known, added] = resourceCache->patternColors.try_emplace(key, -1);
  if (added) {
    const std::unique_ptr<C_PDF_Object> pattern = TryResolve(store_, value);
    if (pattern && pattern->type != kPdfReference) known->second = ReadPatternColor(*pattern);
  }
  return known->second;
}

namespace {

// The colours of one shading dictionary: its colour space and its function (one of all the
// components, or one per component), read once and evaluated at any inputs.
class ShadingColors {
 public:
  // False unless the shading has a usable colour space and every function could be read. A pattern
  // space is refused because its colours are not made of components.
  bool Init(C_PDF_ObjectStore* store, C_PDF_ColorSpaceCache& spaces, const C_PDF_Object& shading) {
    C_PDF_Object *spaceValue = nullptr, *functionValue = nullptr;
    if (!shading.Lookup("ColorSpace", spaceValue) || !spaceValue || !shading.Lookup("Function", functionValue) ||
        !functionValue)
      return false;
    const std::unique_ptr<C_PDF_Object> spaceObject = TryResolve(store, spaceValue);
    space_ = spaces.ParseColorSpace(spaceObject.get());
    if (!space_ || space_->kind == kColorSpacePattern) return false;
    const std::unique_ptr<C_PDF_Object> functions = TryResolve(store, functionValue);
    if (!functions) return false;
    // Points at nodes owned by functions, which therefore has to live until the loop below is
    // done.
    std::vector<const C_PDF_Object*> each;
    if (functions->type == kPdfArray) {
      // Four is the most components At can pass on, so later functions are not read.
      for (const C_PDF_Object* f = functions->child.get(); f && each.size() < 4; f = f->next.get()) each.push_back(f);
    } else {
      each.push_back(functions.get());
    }
    for (const C_PDF_Object* f : each) {
      const std::unique_ptr<C_PDF_Object> function = TryResolve(store, f);
      if (!function) return false;
      // Each function gets a cache of its own, so all of them can use the key -1, -1, under which
      // At asks for them again.
      auto cache = std::make_unique<C_PDF_FunctionCache>();
      cache->store = store;
      C_PDF_FunctionBudget budget;
      if (!cache->AddFunctionObject(function.get(), -1, -1, budget, 0)) return false;
      caches_.push_back(std::move(cache));
    }
    return !caches_.empty();
  }

  // The colour at the inputs as a Windows colour value; -1 when a function or the space fails.
  int64_t At(std::span<const double> inputs) {
    // Components that no function fills stay -1. Three functions with one result each fill the
    // first three and leave the fourth at -1.
    double components[4] = {-1, -1, -1, -1};
    size_t filled = 0;
    for (const std::unique_ptr<C_PDF_FunctionCache>& cache : caches_) {
      const int32_t count = cache->EvaluateByKey(-1, -1, inputs);
      if (count <= 0) return -1;
      // Results are strung together in the order of the functions, whether one gives all
      // components or each gives one; those past the fourth are dropped.
      for (int32_t i = 0; i < count && filled < 4; ++i) components[filled++] = cache->results[size_t(i)];
    }
    try {
      // The wider result type keeps colours and failure apart: even 0xFFFFFFFF becomes 4294967295,
      // not -1.
      return int64_t(space_->ToColorRef(components[0], components[1], components[2], components[3]));
    } catch (const C_PDF_Exception&) {
      return -1;
    } catch (const std::exception&) {
      return -1;
    }
  }

 private:
  std::unique_ptr<C_PDF_ColorSpace> space_;
  std::vector<std::unique_ptr<C_PDF_FunctionCache>> caches_;
};

// The numbers of an array of exactly `count` of them.
bool ReadNumbers(C_PDF_ObjectStore* store, const C_PDF_Object& dictionary, const char* key, double* out, int count) {
  // The array may be a reference, but its elements must be finite numbers written in place. On
  // false, out may already hold some of them, so callers must not use it then.
  C_PDF_Object* value = nullptr;
  if (!dictionary.Lookup(key, value) || !value) return false;
  const std::unique_ptr<C_PDF_Object> array = TryResolve(store, value);
  if (!array || array->type != kPdfArray) return false;
  int k = 0;
  for (const C_PDF_Object* v = array->child.get(); v; v = v->next.get(), ++k) {
    if (k >= count || v->type != kPdfNumber) return false;
    out[k] = v->ToNumber();
    if (!std::isfinite(out[k])) return false;
  }
  return k == count;
}

}  // namespace

// Only shading patterns (type 2) get a colour, taken at one point of the shading; other patterns
// give -1.
int64_t C_PDF_Resources::ReadPatternColor(const C_PDF_Object& patternObject) {
  C_PDF_Object *type = nullptr, *shadingValue = nullptr;
  const C_PDF_Object* pattern = &patternObject;
  if (!pattern->IsDictionary() || !pattern->Lookup("PatternType", type) || !type ||
      std::string_view(type->Text()) != "2" || !pattern->Lookup("Shading", shadingValue) || !shadingValue)
    return -1;
  const std::unique_ptr<C_PDF_Object> shading = TryResolve(store_, shadingValue);
  ShadingColors colors;
  if (!shading || !shading->IsDictionary() || !colors.Init(store_, *resourceCache->colorSpaces, *shading)) return -1;
  // Halfway along the shading: the middle of each pair of its domain (two pairs for a shading by
  // position, one for an axial or radial one), [0 1] by default.
  std::vector<double> inputs;
  C_PDF_Object* domain = nullptr;
  if (shading->Lookup("Domain", domain) && domain && domain->type == kPdfArray) {
    double first = 0.0;
    int32_t k = 0;
    // Even places start a pair and odd ones finish it: [0 1 2 4] gives the inputs 0.5 and 3. A
    // number left without a partner adds no input.
    for (const C_PDF_Object* v = domain->child.get(); v && inputs.size() < 2; v = v->next.get(), ++k) {
      const double number = v->ToNumber();
      if (k % 2 == 0) first = number;
      else inputs.push_back(0.5 * (first + number));
    }
  }
  if (inputs.empty()) inputs.push_back(0.5);
  return colors.At(inputs);
}

// Gives null, meaning no mask, for a name such as None, for a group that is not a reference and
// for a group that does not load.
std::shared_ptr<C_PDF_SoftMask> C_PDF_Resources::ReadSoftMask(const C_PDF_Object* value) {
  if (!value || !store_ || !resourceCache || !resourceCache->xobjects || value->type == kPdfName) return nullptr;
  const std::unique_ptr<C_PDF_Object> mask = TryResolve(store_, value);
  C_PDF_Object *kind = nullptr, *group = nullptr;
  if (!mask || !mask->IsDictionary() || !mask->Lookup("G", group) || !group || group->type != kPdfReference) return nullptr;
  auto made = std::make_shared<C_PDF_SoftMask>();
  // Anything but the name Alpha, a missing entry included, is read as a luminosity mask.
  made->luminosity = !(mask->Lookup("S", kind) && kind && kind->IsName("Alpha"));
  made->group = ReadAppearanceForm(resourceCache->xobjects.get(), this, group, "");
  if (!made->group) return nullptr;
  // The backdrop in the group's colour space, taken by its count: gray, RGB or CMYK.
  double c[4] = {};
  // ReadNumbers wants the exact count, so at most one of the three fits. What a failed try left in
  // c is overwritten by the one that does. If none fits, the backdrop keeps its initial value.
  for (int count : {1, 3, 4})
    if (ReadNumbers(store_, *mask, "BC", c, count)) {
      auto channel = [](double v) { return uint32_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
      double r = c[0], g = c[0], b = c[0];
      if (count == 3) g = c[1], b = c[2];
      // Each ink and black both darken: 0 0 0 0.5 gives 0.5 for every channel, which rounds to
      // 128, so the backdrop is 0xFF808080.
      if (count == 4) r = (1 - c[0]) * (1 - c[3]), g = (1 - c[1]) * (1 - c[3]), b = (1 - c[2]) * (1 - c[3]);
      made->backdrop = 0xFF000000u | channel(r) << 16 | channel(g) << 8 | channel(b);
    }
  return made;
}

// The paint belongs to this object, so the pointer is good only as long as these resources are. A
// shading that could not be read is remembered as null and not tried again.
const C_PDF_ShadingPaint* C_PDF_Resources::ShadingPaint(const char* name) {
  if (!name || !store_ || !shadings_) return nullptr;
  auto [known, added] = shadingPaints_.try_emplace(name);
  if (added) known->second = ReadShadingPaint(name);
  return known->second.get();
}

// Reads axial (2) and radial (3) shadings into a table of colours, so that painting needs no
// function calls. Bad coordinates, domain, colour space or functions give null; a bad Extend or
// BBox is just left out.
std::unique_ptr<C_PDF_ShadingPaint> C_PDF_Resources::ReadShadingPaint(const char* name) {
  if (shadings_->type == kPdfReference) shadings_ = TryResolve(store_, shadings_.get());
  if (!shadings_ || !shadings_->IsDictionary() || !resourceCache || !resourceCache->colorSpaces) return nullptr;
  C_PDF_Object *value = nullptr, *type = nullptr;
  if (!shadings_->Lookup(name, value) || !value) return nullptr;
  const std::unique_ptr<C_PDF_Object> shading = TryResolve(store_, value);
  // A shading may be given as a stream (its dictionary is the stream's).
  if (!shading || !shading->IsDictionary() || !shading->Lookup("ShadingType", type) || !type) return nullptr;
  auto paint = std::make_unique<C_PDF_ShadingPaint>();
  const std::string_view kind = type->Text();
  if (kind != "2" && kind != "3") return nullptr;
  paint->type = kind == "2" ? 2 : 3;
  // An axial shading has two points, x0 y0 x1 y1; a radial one has two circles, x0 y0 r0 x1 y1 r1,
  // so the radii tested next are at 2 and 5.
  if (!ReadNumbers(store_, *shading, "Coords", paint->coords, paint->type == 2 ? 4 : 6)) return nullptr;
  if (paint->type == 3 && (paint->coords[2] < 0.0 || paint->coords[5] < 0.0)) return nullptr;
  double domain[2] = {0.0, 1.0};
  C_PDF_Object* ignored = nullptr;
  // A missing domain means 0 to 1, but one that is present and malformed rejects the shading.
  if (shading->Lookup("Domain", ignored) && !ReadNumbers(store_, *shading, "Domain", domain, 2)) return nullptr;
  C_PDF_Object* extend = nullptr;
  if (shading->Lookup("Extend", extend) && extend) {
    const std::unique_ptr<C_PDF_Object> array = TryResolve(store_, extend);
    if (array && array->type == kPdfArray) {
      int k = 0;
      // An array with fewer than two elements leaves the other end as the paint was created.
      for (const C_PDF_Object* v = array->child.get(); v && k < 2; v = v->next.get(), ++k)
        paint->extend[k] = std::string_view(v->Text()) == "true";
    }
  }
  paint->hasBBox = shading->Lookup("BBox", ignored) && ReadNumbers(store_, *shading, "BBox", paint->bbox, 4);
  if (paint->hasBBox) {
    // The corners may be given in any order; after this the lower value comes first on both axes.
    if (paint->bbox[0] > paint->bbox[2]) std::swap(paint->bbox[0], paint->bbox[2]);
    if (paint->bbox[1] > paint->bbox[3]) std::swap(paint->bbox[1], paint->bbox[3]);
  }
  ShadingColors colors;
  if (!colors.Init(store_, *resourceCache->colorSpaces, *shading)) return nullptr;
  for (int i = 0; i < C_PDF_ShadingPaint::kSteps; ++i) {
    // Dividing by kSteps - 1 puts the first colour exactly at the start of the domain and the last
    // one at its end.
    const double t = domain[0] + (domain[1] - domain[0]) * double(i) / double(C_PDF_ShadingPaint::kSteps - 1);
    const int64_t color = colors.At(std::span<const double>(&t, 1));
    // One step without a colour rejects the whole shading, so a finished paint has no gaps.
    if (color < 0) return nullptr;
    paint->colors[size_t(i)] = uint32_t(color);
  }
  return paint;
}

// Null when the name is unknown, the list has no readable ActualText or the store has security
// set. The string belongs to this object's maps.
const std::string* C_PDF_Resources::PropertyActualText(const char* name) {
  if (!name || !store_ || store_->security) return nullptr;
  if (!propertiesIndexed_) {
    // Set before the reading, so that property lists that cannot be read are tried only once.
    propertiesIndexed_ = true;
    if (properties_ && properties_->type == kPdfReference) properties_ = TryResolve(store_, properties_.get());
    if (properties_ && properties_->IsDictionary())
      for (const C_PDF_DictEntry* e = properties_->entries.get(); e; e = e->next.get())
        if (e->key && e->value) propertyIndex_.emplace(e->key->Text(), e->value.get());
  }
  const auto list = propertyIndex_.find(name);
  if (list == propertyIndex_.end()) return nullptr;
  // Null is remembered too, so a name without text costs one reading however often marked content
  // uses it.
  auto [known, added] = actualTextByName_.try_emplace(list->first);
  if (added) known->second = ReadActualText(list->second);
  return known->second.get();
}

// Lists given by reference are remembered by object, so several names for one list share a single
// string through the shared pointer.
std::shared_ptr<const std::string> C_PDF_Resources::ReadActualText(const C_PDF_Object* list) {
  // A list is followed through one reference; a reference to a reference (or to itself) is no
  // dictionary, so no chain of them is walked.
  if (list->type == kPdfReference) {
    const std::pair<int32_t, int32_t> key{list->number, list->generation};
    if (const auto found = listTexts_.find(key); found != listTexts_.end()) return found->second;
    std::shared_ptr<const std::string> text;
    // The inner call gets an object that is not a reference, so this recursion is one level deep.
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

// Works as ReadActualText does, with its own map by object, since different lists may refer to the
// same string. Anything but a string gives null.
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
  // Takes the smallest of the stated length, the bytes held and the cap, so the copy never reads
  // past the buffer. A negative length counts as not stated, and the bytes held decide.
  const size_t n = std::min({text->length >= 0 ? size_t(text->length) : text->text.size(), text->text.size(),
                             kMaxPropertyTextBytes});
  return std::make_shared<const std::string>(text->text.data(), n);
}

namespace {

// A value as text that tells it apart from any other (a reference by its object, arrays and
// dictionaries by what they hold, a few levels and elements deep), at most `budget` bytes.
void AppendFingerprint(std::string& out, const C_PDF_Object& value, int32_t depth, size_t budget) {
  // Tested on entry to each value: once the text has passed the budget, further values add
  // nothing.
  if (out.size() > budget) return;
  // The type goes first so that values with the same text but different types, such as a number 1
  // and a string 1, stay apart.
  out += char('0' + value.type);
  if (value.type == kPdfReference) {
    // References are written down, not followed, so objects that refer to each other cannot make
    // this loop.
    out += std::to_string(value.number) + ',' + std::to_string(value.generation);
  } else if (value.type == kPdfArray) {
    int32_t n = 0;
    for (const C_PDF_Object* v = value.child.get(); v && depth > 0 && n < 16; v = v->next.get(), ++n)
      AppendFingerprint(out, *v, depth - 1, budget);
  } else if (value.type == kPdfDictionary || value.type == kPdfStream) {
    int32_t n = 0;
    for (const C_PDF_DictEntry* e = value.entries.get(); e && depth > 0 && n < 16; e = e->next.get(), ++n)
      if (e->key && e->value) {
        out += e->key->text;
        AppendFingerprint(out, *e->value, depth - 1, budget);
      }
  } else {
    out.append(value.text, 0, std::min<size_t>(value.text.size(), 64));
  }
  // Ends the value, so that an array of 1 and 2 does not read like an array holding 12.
  out += ';';
}

}  // namespace

// The record belongs to this list and stays valid as long as the list does. Null means the value
// was missing or could not be resolved; that is not remembered, so the next call tries again.
C_PDF_ExtGState* C_PDF_ExtGStateList::Get(const C_PDF_DictEntry& entry) {
  const C_PDF_Object* value = entry.value.get();
  if (!value) return nullptr;
  // A dictionary written in place is shared with those that read alike, a reference with the others
  // to its object (all in-place ones sharing the first, another's opacity was taken for its own).
  const bool reference = value->type == kPdfReference;
  const int32_t number = reference ? value->number : -1;
  const int32_t generation = reference ? value->generation : -1;
  std::string fingerprint;
  if (reference) {
    if (const auto known = byObject.find({number, generation}); known != byObject.end()) return known->second;
  } else {
    // Three levels: the dictionary, its values, and what those hold in turn. Containers below that
    // show only their type.
    AppendFingerprint(fingerprint, *value, 3, 256);
    if (const auto known = byContent.find(fingerprint); known != byContent.end()) return known->second;
  }
  std::unique_ptr<C_PDF_Object> dictionary = TryResolve(store, value);
  if (!dictionary) return nullptr;
  auto record = std::make_unique<C_PDF_ExtGState>();
  record->number = number;
  record->generation = generation;
  record->dictionary = std::move(dictionary);
  // The values point into the dictionary the record owns, so it has to be moved in before this
  // loop and kept as long as the record.
  for (int i = 0; i < C_PDF_ExtGState::kKeyCount; ++i)
    record->dictionary->Lookup(C_PDF_ExtGState::kKeys[i], record->values[i]);
  records.push_back(std::move(record));
  // The maps hold plain pointers. They survive growth of records, because only the owning pointers
  // move and not the records themselves.
  if (reference) byObject.emplace(std::make_pair(number, generation), records.back().get());
  else byContent.emplace(std::move(fingerprint), records.back().get());
  return records.back().get();
}
