#pragma once
// A resource dictionary (of a page, a Form XObject or a Type 3 font) as a flat list of named
// values: fonts, XObjects, colour spaces and ExtGStates, loaded once through the document's
// resource cache when the object is built, and found by name afterwards.
#include <array>
#include <cstdint>
#include <memory>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/object.h"

class C_PDF_ObjectStore;
class C_PDF_ResourceCache;
struct C_PDF_SoftMask;

struct C_PDF_ResourceEntry {
  // What an entry holds; a lookup can ask for one kind, since the same name may stand in several
  // sub-dictionaries and a value of another kind must never be taken for the one wanted.
  static constexpr uint8_t kAny = 0, kFont = 1, kXObject = 2, kColorSpace = 3, kExtGState = 4;

  std::string name;  // the dictionary key without the slash
  uint8_t isXObject = 0;
  uint8_t isFont = 0;
  uint8_t kind = kAny;
  // A C_PDF_Font, C_PDF_ImageRecord, C_PDF_ColorSpaceEntry or C_PDF_ExtGState; the cache owns it.
  void* value = nullptr;
};

// An axial (type 2) or radial (type 3) shading as the shading operator paints it, in the shading's
// own space (the user space where the operator runs).
struct C_PDF_ShadingPaint {
  static constexpr int kSteps = 256;  // colours sampled along the shading's parameter

  int32_t type = 2;
  double coords[6] = {};          // x0 y0 x1 y1 (axial), x0 y0 r0 x1 y1 r1 (radial)
  bool extend[2] = {false, false};  // beyond the start and the end
  bool hasBBox = false;
  double bbox[4] = {};  // left, bottom, right, top, when `hasBBox`
  // Windows colour values (0x00BBGGRR) from the start of the domain to its end.
  std::array<uint32_t, kSteps> colors{};
};

class C_PDF_Resources {
 public:
  // `dictionary` is the resource dictionary or a reference to it.
  C_PDF_Resources(const C_PDF_Object* dictionary, C_PDF_ObjectStore* store, C_PDF_ResourceCache* cache);
  ~C_PDF_Resources() { Release(); }
  C_PDF_Resources(const C_PDF_Resources&) = delete;
  C_PDF_Resources& operator=(const C_PDF_Resources&) = delete;

  // Frees the entries; the values stay with the resource cache.
  void Release() {
    entries.clear();
    byName_.clear();
    indexed_ = 0;
    properties_.reset();
    propertyIndex_.clear();
    actualTextByName_.clear();
    listTexts_.clear();
    texts_.clear();
    patterns_.reset();
    patternColors_.clear();
    shadings_.reset();
    shadingPaints_.clear();
  }

  // The value of a named resource. With device names the device colour-space names (and any name not
  // found) give the cache's device entries; with no nesting a name not found gives null; otherwise the
  // resources of XObjects and Type 3 fonts are searched, and a name found nowhere ends the conversion
  // (internal error 16). A `kind` other than kAny passes over entries of other kinds.
  void* Lookup(const char* name, uint8_t deviceNames, uint8_t noNesting, uint8_t xobjectsOnly,
               uint8_t kind = C_PDF_ResourceEntry::kAny);
  // Whether `name` is a device colour-space name, an abbreviation of one, or Pattern.
  static bool IsDeviceSpaceName(const char* name);

  // The ActualText of the property list that the Properties sub-dictionary names `name` (marked
  // content written as "/Tag /name BDC"): the string's bytes as the file holds them, at most
  // kMaxPropertyTextBytes of them. Null when no list has that name, the list is no dictionary, its
  // ActualText is no string, or the document is encrypted (its strings would need the key of the
  // object that holds them). Each name, and each object a list or its text is referred to, is read
  // once: a page that marks a million spans with one list reads that list once.
  const std::string* PropertyActualText(const char* name);
  static constexpr size_t kMaxPropertyTextBytes = 64 * 1024;

  // The one colour that stands for the pattern the Pattern sub-dictionary names `name`, as a Windows
  // colour value: a shading pattern's colour halfway along its shading (text filled with a gradient
  // keeps the gradient's hue). False for a pattern of tiles, a shading of no function, or one that
  // cannot be read. Each name is read once.
  bool PatternColor(const char* name, uint32_t& colorRef);

  // What the shading operator paints for the shading the Shading sub-dictionary names `name`: an
  // axial or a radial shading with a function, as its geometry and its colours along the way. Null
  // for any other shading, or one that cannot be read. Each name is read once.
  const C_PDF_ShadingPaint* ShadingPaint(const char* name);

  // The soft mask an ExtGState's SMask value sets: a mask dictionary (or a reference to one) whose
  // G is a form, read for its luminosity (S /Luminosity, over its backdrop BC) or its alpha. Null
  // for /None, or a mask that cannot be read. The form is read once per object.
  std::shared_ptr<C_PDF_SoftMask> ReadSoftMask(const C_PDF_Object* value);

  std::vector<C_PDF_ResourceEntry> entries;  // fonts, XObjects, colour spaces, ExtGStates
  C_PDF_ResourceCache* resourceCache;

 private:
  void AddEntries(const C_PDF_Object* subDictionary, C_PDF_ObjectStore* store, int kind);
  // The ActualText of one property list (a dictionary or a reference to one), cached by object.
  std::shared_ptr<const std::string> ReadActualText(const C_PDF_Object* list);
  std::shared_ptr<const std::string> ReadText(const C_PDF_Object* text);
  // The colour that stands for the named pattern (shared by object with the cache), and for one
  // pattern dictionary; -1 for none.
  int64_t ReadPatternColor(const char* name);
  int64_t ReadPatternColor(const C_PDF_Object& pattern);
  std::unique_ptr<C_PDF_ShadingPaint> ReadShadingPaint(const char* name);

  C_PDF_ObjectStore* store_ = nullptr;
  // The Properties value as the resource dictionary holds it (direct, or a reference), resolved
  // and indexed by name on the first lookup; the first of duplicate keys counts.
  std::unique_ptr<C_PDF_Object> properties_;
  bool propertiesIndexed_ = false;
  // The Pattern value as the resource dictionary holds it, and the colours read for its names (-1
  // for none).
  std::unique_ptr<C_PDF_Object> patterns_;
  std::unordered_map<std::string, int64_t> patternColors_;
  // The Shading value as the resource dictionary holds it, and what was read for its names (null
  // for none).
  std::unique_ptr<C_PDF_Object> shadings_;
  std::unordered_map<std::string, std::unique_ptr<C_PDF_ShadingPaint>> shadingPaints_;
  // The entries by name, in list order, made up to `indexed_` entries: a page that names thousands
  // of resources finds each without a walk of them all.
  std::unordered_map<std::string, std::vector<size_t>> byName_;
  size_t indexed_ = 0;
  std::unordered_map<std::string, const C_PDF_Object*> propertyIndex_;
  std::unordered_map<std::string, std::shared_ptr<const std::string>> actualTextByName_;
  // What the lists and texts read through references gave, by object number and generation.
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const std::string>> listTexts_;
  std::map<std::pair<int32_t, int32_t>, std::shared_ptr<const std::string>> texts_;
};

// One ExtGState dictionary, shared by object number and generation.
struct C_PDF_ExtGState {
  static constexpr int kKeyCount = 27;
  static const char* const kKeys[kKeyCount];  // "Type", "LW", … "TK"

  int32_t number = -1;  // -1 and -1 for a direct dictionary
  int32_t generation = -1;
  C_PDF_Object* values[kKeyCount] = {};  // into `dictionary`; null when the key is absent
  std::unique_ptr<C_PDF_Object> dictionary;
};

class C_PDF_ExtGStateList {
 public:
  explicit C_PDF_ExtGStateList(C_PDF_ObjectStore* store) : store(store) {}
  ~C_PDF_ExtGStateList() { Release(); }
  C_PDF_ExtGStateList(const C_PDF_ExtGStateList&) = delete;
  C_PDF_ExtGStateList& operator=(const C_PDF_ExtGStateList&) = delete;

  // The record for the entry's value: one shared by every reference to the same object, and by
  // the dictionaries written in place that read alike; null when the value cannot be read.
  C_PDF_ExtGState* Get(const C_PDF_DictEntry& entry);
  void Release() {
    records.clear();
    byObject.clear();
    byContent.clear();
  }

  std::vector<std::unique_ptr<C_PDF_ExtGState>> records;  // in the order they were read
  std::map<std::pair<int32_t, int32_t>, C_PDF_ExtGState*> byObject;  // the records of references
  std::unordered_map<std::string, C_PDF_ExtGState*> byContent;       // of dictionaries in place
  C_PDF_ObjectStore* store;
};
