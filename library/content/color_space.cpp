#include "content/color_space.h"

#include "content/resources.h"
#include "reader/object_store.h"

C_PDF_ColorSpaceEntry* C_PDF_ColorSpaceCache::GetEntry(C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                                                       const C_PDF_Object* object, const C_PDF_Object* name) {
  if (name) {
    std::unique_ptr<C_PDF_Object> resolved;
    if (name->type == kPdfReference) {
      resolved = store->ResolveOwned(name);
      name = resolved.get();
    }
    if (name->type == kPdfName && resources)
      return static_cast<C_PDF_ColorSpaceEntry*>(resources->Lookup(name->Text(), 1, 0, 0));
  }
  // Colour spaces given by a dictionary entry or an array are parsed by the colour-space parser,
  // which this cache does not have yet: such a colour space has no entry.
  (void)entry;
  (void)object;
  return nullptr;
}
