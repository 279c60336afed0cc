#pragma once
// Colour spaces as the document's colour-space cache keeps them. The cache and its entries live
// until the document closes; resources, graphics states and image records only point at them.
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/object.h"

class C_PDF_ObjectStore;
class C_PDF_Resources;

enum : int32_t {
  kColorSpaceRgb = 20,
  kColorSpaceCmyk = 21,
  kColorSpaceGray = 22,
};

// One parsed colour space. The parser fills the family-specific fields when it is built.
struct C_PDF_ColorSpace {
  int32_t N = 0;                  // components of an ICCBased space
  uint32_t iccDataColorSpace = 0;  // ICC header signature of an ICCBased space
  int32_t kind = 0;               // 0 means "not set"
};

struct C_PDF_ColorSpaceEntry {
  int32_t number = -1;  // -1 when not given by an indirect reference
  int32_t generation = -1;
  std::unique_ptr<C_PDF_Object> object;  // the copy the colour space was parsed from, or none
  std::unique_ptr<C_PDF_ColorSpace> colorSpace;

  void Release() {
    colorSpace.reset();
    object.reset();
  }
};

class C_PDF_ColorSpaceCache {
 public:
  explicit C_PDF_ColorSpaceCache(C_PDF_ObjectStore* store) : store(store) {}
  ~C_PDF_ColorSpaceCache() { Release(); }
  C_PDF_ColorSpaceCache(const C_PDF_ColorSpaceCache&) = delete;
  C_PDF_ColorSpaceCache& operator=(const C_PDF_ColorSpaceCache&) = delete;

  // The entry for one of the sources (name object first, then resource entry, then object); null
  // when there is none.
  C_PDF_ColorSpaceEntry* GetEntry(C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                                  const C_PDF_Object* object, const C_PDF_Object* name);
  void Release() { entries.clear(); }

  std::vector<std::unique_ptr<C_PDF_ColorSpaceEntry>> entries;  // in the order they were added
  C_PDF_ObjectStore* store;
};
