#include "content/font.h"

#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/internal_error.h"
#include "content/operation.h"
#include "content/resources.h"

C_PDF_Type3Glyph::~C_PDF_Type3Glyph() { ReleaseOperationChain(operations); }
C_PDF_Type3Glyph::C_PDF_Type3Glyph(C_PDF_Type3Glyph&& other) noexcept
    : name(std::move(other.name)), operations(other.operations) {
  other.operations = nullptr;
}

const C_PDF_Type3Glyph* C_PDF_Type3Glyphs::Find(uint8_t code) const {
  const std::string& name = names[code];
  if (name.empty()) return nullptr;
  for (const C_PDF_Type3Glyph& g : glyphs)
    if (g.name == name) return &g;
  return nullptr;
}

C_PDF_Font::C_PDF_Font() {
  for (double& w : widths) w = -1.0;
}
C_PDF_Font::~C_PDF_Font() { Release(); }

void C_PDF_Font::Release() {
  if (face && ownsFace) FT_Done_Face(face);
  face = nullptr;
  ownsFace = 0;
  if (type3Resources) type3Resources->Release();
  type3Resources.reset();
  type3Glyphs.reset();
  glyphSlots.reset();
}

C_PDF_FontCodeSource C_PDF_Font::CodeSource() const {
  C_PDF_FontCodeSource s;
  s.kind = kind;
  s.toUnicode = toUnicode.get();
  s.cidCMap = cidCMap.get();
  s.differencesNames = differencesNames;
  s.encodingNames = encodingNames;
  s.faceName = faceName;
  return s;
}

const char* C_PDF_Font::GlyphName(uint8_t code) const {
  return differencesNames[code] ? differencesNames[code] : encodingNames[code];
}

void C_PDF_Font::SetDifferencesName(uint8_t code, const char* name) {
  differences[code] = name ? name : "";
  differencesNames[code] = name ? differences[code].c_str() : nullptr;
}

C_PDF_Font* C_PDF_Font::Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry& entry) {
  return Load(cache, resources, &entry, nullptr, 0);
}

C_PDF_Font* C_PDF_Font::Load(C_PDF_FontCache*, C_PDF_Resources*, const C_PDF_DictEntry*, const C_PDF_Object*, int) {
  return nullptr;
}

C_PDF_FontCache::C_PDF_FontCache(C_PDF_Document* document, C_PDF_ObjectStore* store)
    : document(document), store(store) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) FatalInternalError(14);
  freeType.library = library;
}

void C_PDF_FontCache::Release() {
  for (auto& font : fonts) font->Release();
  fonts.clear();
  if (freeType.library) FT_Done_FreeType(freeType.library);
  freeType.library = nullptr;
}

double GlyphWidth(const C_PDF_Font*, const uint8_t*, int32_t, int32_t, uint8_t) { return 0.0; }
double CodeWidth(const C_PDF_Font*, uint32_t, uint8_t) { return 0.0; }
void SetCodeWidth(C_PDF_Font*, uint32_t, double) {}
void SetGlyphRendering(C_PDF_Font*, C_PDF_FreeTypeRecord*, uint32_t, double, int32_t) {}
void DrawGlyph(C_PDF_PageInterpreter*, C_PDF_FreeTypeRecord*, const uint8_t*, int32_t, int32_t,
               folio::platform::Graphics*, C_PDF_Font*, int32_t, double) {}
uint32_t GlyphIndexForCode(C_PDF_Font*, C_PDF_FreeTypeRecord*, uint8_t code) { return code; }
bool FontCid(const C_PDF_Font*, const uint8_t*, int32_t, int32_t, uint16_t&) { return false; }
