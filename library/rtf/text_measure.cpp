/*
 * Adds up the advances of an item's characters, as fractions of the em scaled by each run's size.
 * Width resolves each character's style to its font list and metrics entries, and turns to
 * LoadFace and Advance only when the metrics entry has no width for the code. The open faces, the
 * current face and the last style looked up carry over between items, so Reset must come before
 * the font list behind those entries goes away.
 */
#include "rtf/text_measure.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>

#include "common/internal_error.h"
#include "common/text_tests.h"
#include "content/font.h"
#include "content/font_list.h"
#include "content/text_item.h"
#include "rtf/flow_units.h"

namespace folio::rtf {
FT_LibraryRec_* C_RTF_TextMeasure::FreeTypeLibrary() {
  if (!library_ && FT_Init_FreeType(&library_) != 0) {
    library_ = nullptr;
    FatalInternalError(32);
  }
  return library_;
}

C_RTF_TextMeasure::~C_RTF_TextMeasure() { FreeAll(); }

void C_RTF_TextMeasure::FreeAll() {
  // A face reads its font data until it is done, so it goes first.
  Reset();
  if (library_) FT_Done_FreeType(library_);
  library_ = nullptr;
}

void C_RTF_TextMeasure::Reset() {
  for (OpenFace& m : faces_) FT_Done_Face(m.face);
  faces_.clear();
  face_ = nullptr;
  // Styles are unsigned 32-bit values held in 64 bits here, so -1 matches none and the next
  // character is looked up afresh.
  loadedStyleId_ = lookedUpStyleId_ = -1;
  lookedUpEntry_ = metricsEntry_ = nullptr;
  measuredFace_.clear();
  failedFaces_.clear();
}

bool C_RTF_TextMeasure::LoadFace(C_PDF_Document* document, const std::string& faceName) {
  face_ = nullptr;
  measuredFace_ = faceName;
  // A failed face is not tried again until Reset; with face_ null, Advance gives 0 for its
  // characters.
  if (failedFaces_.count(faceName)) return false;
  auto open = std::find_if(faces_.begin(), faces_.end(),
                           [&](const OpenFace& m) { return m.name == faceName; });
  if (open != faces_.end()) {
    // Measured as when it was opened: Advance may have chosen another character map since.
    open->face->charmap = static_cast<FT_CharMap>(open->charMap);
    // Moves the found face to the front and keeps the others in order: A, B, C becomes C, A, B
    // when C is asked for. The back is thus the least recently used, the one closed when a ninth
    // face opens.
    std::rotate(faces_.begin(), open, open + 1);
    face_ = faces_.front().face;
    return true;
  }
  FaceProgram program;
  int32_t index = 0;
  bool found = false;
  if (readFaceData)
    found = readFaceData(faceName, program, index);
  else
    found = InstalledFaceProgram(document, faceName, program, index);
  FT_Face face = nullptr;
  if (found && program && !program->empty() && program->size() <= size_t(INT32_MAX) &&
      FT_New_Memory_Face(FreeTypeLibrary(), program->data(), FT_Long(program->size()), index, &face) != 0)
    face = nullptr;
  if (!face) {
    failedFaces_.insert(faceName);
    return false;
  }
  if (faces_.size() >= kFaces) {
    FT_Done_Face(faces_.back().face);
    faces_.pop_back();
  }
  // FreeType reads the bytes in place, so the entry holds the shared program for as long as the
  // face is open.
  faces_.insert(faces_.begin(), OpenFace{faceName, face, std::move(program), face->charmap});
  face_ = face;
  return true;
}

double C_RTF_TextMeasure::Advance(char16_t c) {
  if (!face_) return 0.0;
  FT_UInt index = FT_Get_Char_Index(face_, c);
  if (index == 0) {
    for (FT_Int m = 0; m < face_->num_charmaps; ++m) {
      const FT_CharMap map = face_->charmaps[m];
      if (map->platform_id == 3 && map->encoding_id == 0) FT_Set_Charmap(face_, map);
    }
    // Symbol fonts often place their glyphs in the private use area: 0x41 is tried as 0x41,
    // 0xF041, 0xF141 and 0xF241.
    for (const FT_ULong code : {FT_ULong(c), FT_ULong(c) + 0xF000, FT_ULong(c) + 0xF100, FT_ULong(c) + 0xF200}) {
      index = FT_Get_Char_Index(face_, code);
      if (index != 0) break;
    }
    // A face without East Asian glyphs (a Latin substitute for a CJK font) would measure its
    // .notdef box; the word processor sets such characters in a CJK face, a full em wide, so the
    // item's scale must come from that width or its lines overflow and wrap.
    if (index == 0 && IsEastAsianWide(c)) return 1.0;
  }
  // Unscaled advances are in font units: 1024 in a face of 2048 units per em gives 0.5.
  if (FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE) != 0 || face_->units_per_EM == 0) return 0.0;
  return double(face_->glyph->advance.x) / double(face_->units_per_EM);
}

double C_RTF_TextMeasure::Measure(C_PDF_TextItem& item, C_PDF_Document* document, C_PDF_FontList* fontList) {
  if (item.measuredWidth == 0.0) item.measuredWidth = Width(item, document, fontList);
  return item.measuredWidth;
}

double C_RTF_TextMeasure::Width(const C_PDF_TextItem& item, C_PDF_Document* document, C_PDF_FontList* fontList) {
  const int32_t n = ItemUnits(item);
  double total = 0.0;
  for (int32_t i = 0; i < n; ++i) {
    const char16_t c = item.text[size_t(i)];
    // Just one closing space is left out; of two, the first still counts.
    if (i == n - 1 && c == u' ') break;
    const uint32_t style = item.styles[size_t(i)];
    if (int64_t(style) != lookedUpStyleId_ || lookedUpStyleId_ < 0) {
      lookedUpEntry_ = fontList ? FindFontListEntry(*fontList, style) : nullptr;
      metricsEntry_ = lookedUpEntry_ ? FindMetricsEntry(*fontList, *lookedUpEntry_) : nullptr;
      lookedUpStyleId_ = style;
    }
    if (!lookedUpEntry_ || !metricsEntry_) continue;
    double advance;
    // Zero means not yet measured. The stored value is free of size, so 0.5 adds 6 points at size
    // 12.
    if (c < 256 && metricsEntry_->advanceWidths[c] != 0.0) {
      advance = metricsEntry_->advanceWidths[c];
    } else {
      const std::string face = FaceNameOf(*metricsEntry_);
      if (lookedUpStyleId_ != loadedStyleId_ && face != measuredFace_) {
        LoadFace(document, face);
        loadedStyleId_ = style;
      }
      advance = Advance(c);
      if (c < 256) metricsEntry_->advanceWidths[c] = advance;
    }
    total += advance * lookedUpEntry_->size;
  }
  return total;
}

}  // namespace folio::rtf
