#include "content/font.h"

#include "content/resources.h"

C_PDF_Font::C_PDF_Font() = default;
C_PDF_Font::~C_PDF_Font() { Release(); }

void C_PDF_Font::Release() {
  if (type3Resources) type3Resources->Release();
  type3Resources.reset();
}

C_PDF_Font* C_PDF_Font::Load(C_PDF_FontCache*, C_PDF_Resources*, const C_PDF_DictEntry&) {
  // Font programs are not read yet: no font loads, so a font resource has no entry.
  return nullptr;
}

void C_PDF_FontCache::Release() {
  for (auto& font : fonts) font->Release();
  fonts.clear();
}
