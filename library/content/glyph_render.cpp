// Drawing the glyphs of shown text: Type 3 glyphs by running their procedures, all others as
// anti-aliased bitmaps rendered by FreeType and kept per font in a small cache of slots.
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_SIZES_H

#include "content/code_to_unicode.h"
#include "content/font.h"
#include "content/glyph_names.h"
#include "content/page_interpreter.h"
#include "platform/graphics/graphics.h"

using folio::platform::Bitmap;
using folio::platform::Graphics;
using folio::platform::InterpolationMode;
using folio::platform::Matrix;
using folio::platform::RectF;

namespace {

// Glyphs are drawn up to this many pixels per em; larger ones are not drawn.
constexpr double kMaxPixelsPerEm = 4096.0;
// The largest FreeType bitmap side that is copied.
constexpr int kMaxBitmapSide = 8192;

// The character map in force before a search that tries other maps, put back when it ends.
struct CharMapKeeper {
  FT_Face face;
  FT_CharMap saved;
  explicit CharMapKeeper(FT_Face f) : face(f), saved(f->charmap) {}
  ~CharMapKeeper() {
    if (saved) FT_Set_Charmap(face, saved);
    else face->charmap = nullptr;
  }
};

bool IsUnicodeMap(FT_CharMap map) { return map && map->encoding == FT_ENCODING_UNICODE; }

// Puts the font's character map and size back on a face it shares with other fonts.
void UseFace(C_PDF_Font* font) {
  FT_Face face = font->face;
  if (!font->sharedFace || !face) return;
  if (face->charmap != font->charMap) {
    if (font->charMap) FT_Set_Charmap(face, font->charMap);
    else face->charmap = nullptr;
  }
  if (font->faceSize && face->size != font->faceSize) FT_Activate_Size(font->faceSize);
}

bool LookupIn(const GlyphNameTable* table, const char* name, uint16_t& value) {
  return table && GlyphNameTable::Lookup(table, name, value);
}

// The table a Type 1 glyph name is first looked up in for the selected map, or null.
const GlyphNameTable* PrimaryTable(const C_PDF_Font* font, bool unicodeMap) {
  const bool embedded = font->HasEmbeddedProgram();
  switch (font->encoding) {
    case C_PDF_Font::kEncodingNone:
      return unicodeMap ? &g_adobeGlyphList : nullptr;
    case C_PDF_Font::kEncodingStandard:
      return unicodeMap ? &g_adobeGlyphList : &g_standardEncoding;
    case C_PDF_Font::kEncodingMacRoman:
      return unicodeMap ? &g_adobeGlyphList : &g_macRomanEncoding;
    case C_PDF_Font::kEncodingWinAnsi:
      return unicodeMap ? &g_adobeGlyphList : &g_winAnsiEncoding;
    case C_PDF_Font::kEncodingMacExpert:
      return unicodeMap ? &g_adobeGlyphList : &g_macExpertEncoding;
    case C_PDF_Font::kEncodingZapfDingbats:
      if (unicodeMap) return embedded ? &g_zapfDingbatsNames : &g_zapfDingbatsFace;
      return embedded ? &g_zapfDingbatsEncoding : nullptr;
    default:
      return nullptr;
  }
}

// The value of a name through the fallback tables of the selected map, first table that holds it.
bool LookupFallback(const C_PDF_Font* font, bool unicodeMap, const char* name, uint16_t& value) {
  const bool embedded = font->HasEmbeddedProgram();
  if (unicodeMap) {
    return LookupIn(&g_symbolNames, name, value) || (embedded && LookupIn(&g_zapfDingbatsNames, name, value)) ||
           LookupIn(&g_adobeGlyphList, name, value) || LookupIn(&g_mathPrivateUse, name, value) ||
           LookupIn(&g_additionalGlyphNames, name, value);
  }
  return LookupIn(&g_symbolEncoding, name, value) || (embedded && LookupIn(&g_zapfDingbatsEncoding, name, value)) ||
         LookupIn(&g_winAnsiEncoding, name, value) || LookupIn(&g_standardEncoding, name, value) ||
         LookupIn(&g_macRomanEncoding, name, value) || LookupIn(&g_macExpertEncoding, name, value);
}

uint32_t FirstIndex(FT_Face face, const uint32_t* codes, int n) {
  for (int i = 0; i < n; ++i)
    if (FT_UInt g = FT_Get_Char_Index(face, codes[i])) return g;
  return 0;
}

uint32_t BulletIndex(FT_Face face) {
  const uint32_t codes[] = {0xB7, 0xF0B7, 0xF1B7, 0xF2B7};
  return FirstIndex(face, codes, 4);
}

bool MapIs(FT_Face face, int platform, int encoding) {
  return face->charmap && face->charmap->platform_id == platform && face->charmap->encoding_id == encoding;
}

// A symbolic code: with the (3, 0) map also in the private-use rows F0, F1 and F2.
uint32_t SymbolicIndex(FT_Face face, uint8_t c) {
  if (MapIs(face, 3, 0)) {
    const uint32_t codes[] = {c, 0xF000u + c, 0xF100u + c, 0xF200u + c};
    return FirstIndex(face, codes, 4);
  }
  return FT_Get_Char_Index(face, c);
}

uint32_t TrueTypeGlyphIndex(C_PDF_Font* font, uint8_t c) {
  FT_Face face = font->face;
  if (font->hasEncodingEntry && !font->symbolic) {
    const char* name = font->GlyphName(c);
    if (!name) return 0;
    uint16_t value = 0;
    bool found = false;
    if (MapIs(face, 3, 1)) found = LookupIn(&g_adobeGlyphList, name, value);
    else if (MapIs(face, 1, 0))
      found = LookupIn(font->baseFontName == "Symbol" ? &g_symbolEncoding : &g_macOsRoman, name, value);
    else return FT_Get_Char_Index(face, c);
    if (found) return FT_Get_Char_Index(face, value);
    return FT_Get_Name_Index(face, name);
  }
  if (!font->symbolic) return FT_Get_Char_Index(face, c);
  const uint32_t index = SymbolicIndex(face, c);
  if (!index) return BulletIndex(face);
  if (!font->hasEncodingEntry && !font->encodingNames[c] && font->encoding != C_PDF_Font::kEncodingZapfDingbats &&
      font->encoding != C_PDF_Font::kEncodingWingdings) {
    const char* name = nullptr;
    if (GlyphNameTable::ReverseLookup(&g_macRomanEncoding, c, name)) font->encodingNames[c] = name;
  }
  return index;
}

// The glyph index of a one-byte code of a simple font, looked up once per face. A lookup that names
// the code's glyph on the way (a name learnt from the face) is not kept: the next one goes by that
// name, as it would without the cache. The names are otherwise set only while the font loads.
template <typename Lookup>
uint32_t CachedGlyphIndex(C_PDF_Font* font, uint8_t code, Lookup lookup) {
  if (font->glyphIndexFace != font->face || !font->glyphIndices) {
    font->glyphIndices = std::make_unique<uint32_t[]>(256);
    font->glyphIndexFace = font->face;
  }
  uint32_t& kept = font->glyphIndices[code];
  if (kept != 0) return kept - 1;
  const char* before = font->GlyphName(code);
  const uint32_t index = lookup();
  if (font->GlyphName(code) == before && index < UINT32_MAX) kept = index + 1;
  return index;
}

void EnsureSlots(C_PDF_Font* font) {
  if (!font->glyphSlots) font->glyphSlots.reset(new C_PDF_GlyphSlot[C_PDF_Font::kGlyphSlots]);
}

// The slot holding the code among the filled slots, or null.
C_PDF_GlyphSlot* FindSlot(C_PDF_Font* font, uint32_t code) {
  if (!font->glyphSlots) return nullptr;
  for (int i = 0; i < C_PDF_Font::kGlyphSlots; ++i) {
    C_PDF_GlyphSlot& s = font->glyphSlots[i];
    if (!s.bitmap) return nullptr;
    if (s.code == code) return &s;
  }
  return nullptr;
}

// The rendered glyph in FreeType's slot as a bitmap one pixel larger on every side, rows turned so
// that FreeType's top row is at the bottom (the world transform runs upwards). Null when FreeType's
// bitmap is not one this code reads.
std::unique_ptr<Bitmap> CopyGlyphBitmap(const FT_Bitmap& b, uint32_t colour) {
  const int width = int(b.width), rows = int(b.rows);
  if (width < 0 || rows < 0 || width > kMaxBitmapSide || rows > kMaxBitmapSide) return nullptr;
  const bool gray = b.pixel_mode == FT_PIXEL_MODE_GRAY;
  const bool mono = b.pixel_mode == FT_PIXEL_MODE_MONO;
  if (!gray && !mono) return nullptr;
  if (gray && b.num_grays != 256 && width > 0 && rows > 0) return nullptr;
  const int64_t rowBytes = gray ? width : (int64_t(width) + 7) / 8;
  const int64_t pitch = b.pitch < 0 ? -int64_t(b.pitch) : int64_t(b.pitch);
  if (width > 0 && rows > 0 && (!b.buffer || pitch < rowBytes)) return nullptr;
  auto bitmap = std::make_unique<Bitmap>(width + 2, rows + 2);
  if (!bitmap->IsValid()) return nullptr;
  const uint32_t rgb = colour & 0x00FFFFFFu;
  for (int r = 0; r < rows; ++r) {
    // Row r counted from the glyph's top; with a negative pitch the rows lie bottom-up in memory.
    const uint8_t* row = b.buffer + (b.pitch >= 0 ? int64_t(r) * pitch : int64_t(rows - 1 - r) * pitch);
    const int y = rows - r;  // FreeType's first row goes to the bottom, inside the border
    for (int c = 0; c < width; ++c) {
      const uint32_t alpha = gray ? row[c] : ((row[c >> 3] >> (7 - (c & 7))) & 1) ? 255u : 0u;
      if (alpha) bitmap->SetPixel(c + 1, y, alpha << 24 | rgb);
    }
  }
  return bitmap;
}

// Whether the transform maps one bitmap pixel to one device pixel with y turned (upright text at
// the size the glyph was rendered for), within what float rounding of the transform leaves.
bool IsUprightUnitScale(const Matrix& m, double size) {
  constexpr double kTolerance = 1e-4;
  return std::fabs(m.M11() / size - 1.0) < kTolerance && std::fabs(m.M22() / size + 1.0) < kTolerance &&
         std::fabs(m.M12() / size) < kTolerance && std::fabs(m.M21() / size) < kTolerance;
}

std::unique_ptr<Bitmap> TurnedCopy(const Bitmap& bitmap) {
  auto copy = std::make_unique<Bitmap>(bitmap.Width(), bitmap.Height());
  const int h = bitmap.Height();
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < bitmap.Width(); ++x)
      if (const uint32_t p = bitmap.GetPixel(x, y)) copy->SetPixel(x, h - 1 - y, p);
  return copy;
}

// The device box of a box given in glyph pixels (x right, y up, from the glyph's origin) under the
// world transform of the glyph at `size`.
RectF DeviceBox(const Matrix& m, double size, double x0, double y0, double x1, double y1) {
  double left = HUGE_VAL, top = HUGE_VAL, right = -HUGE_VAL, bottom = -HUGE_VAL;
  for (const double x : {x0, x1})
    for (const double y : {y0, y1}) {
      const double dx = (x * m.M11() + y * m.M21()) / size + m.Dx();
      const double dy = (x * m.M12() + y * m.M22()) / size + m.Dy();
      left = std::min(left, dx), right = std::max(right, dx);
      top = std::min(top, dy), bottom = std::max(bottom, dy);
    }
  return RectF{float(left), float(top), float(right - left), float(bottom - top)};
}

// The pixels a box covers inside the clip's bounds (device pixels); 0 when it lies outside.
double VisibleArea(Graphics* graphics, const RectF& box) {
  const RectF clip = graphics->GetDeviceClipBounds();
  const double w = std::min(double(box.x) + box.width, double(clip.x) + clip.width) - std::max(box.x, clip.x);
  const double h = std::min(double(box.y) + box.height, double(clip.y) + clip.height) - std::max(box.y, clip.y);
  return w > 0 && h > 0 ? w * h : 0.0;
}

void DrawBitmap(Graphics* graphics, C_PDF_PageInterpreter* interpreter, C_PDF_GlyphSlot& glyph, double size) {
  if (!graphics || glyph.width == 0 || glyph.rows == 0 || !(size != 0.0) || !std::isfinite(size)) return;
  const RectF box = DeviceBox(graphics->GetTransform(), size, glyph.left - 1.0, glyph.top - glyph.rows - 1.0,
                              glyph.left + glyph.width + 1.0, glyph.top + 1.0);
  if (!SpendGlyphPixels(graphics, interpreter, box)) return;
  const Matrix saved = graphics->GetTransform();
  const InterpolationMode mode = graphics->GetInterpolationMode();
  graphics->SetInterpolationMode(InterpolationMode::kNearestNeighbor);
  if (IsUprightUnitScale(saved, size)) {
    // The bitmap's pixels land on whole device pixels (nearest-neighbour sampling picks the same
    // ones): draw the upright copy there under no transform, which the drawing layer copies fast.
    if (!glyph.upright) glyph.upright = TurnedCopy(*glyph.bitmap);
    const double x = std::floor(double(saved.Dx()) + glyph.left - 1 + 0.5);
    const double y = std::floor(double(saved.Dy()) - glyph.top - 1 + 0.5);
    graphics->SetTransform(Matrix());
    graphics->DrawImage(*glyph.upright, RectF{float(x), float(y), float(glyph.width + 2), float(glyph.rows + 2)});
  } else {
    graphics->MultiplyTransform(Matrix(float(1.0 / size), 0.0f, 0.0f, float(1.0 / size), 0.0f, 0.0f));
    graphics->DrawImage(*glyph.bitmap, RectF{float(glyph.left - 1), float(glyph.top - glyph.rows - 1),
                                             float(glyph.width + 2), float(glyph.rows + 2)});
  }
  graphics->SetInterpolationMode(mode);
  graphics->SetTransform(saved);
}

// FreeType's outline as a path in glyph pixels (y up).
struct OutlineSink {
  folio::platform::Path path{folio::platform::FillMode::kWinding};
  folio::platform::PointF at{};
  static folio::platform::PointF Point(const FT_Vector* v) { return {float(v->x / 64.0), float(v->y / 64.0)}; }
  static OutlineSink& Of(void* user) { return *static_cast<OutlineSink*>(user); }
  static int Move(const FT_Vector* to, void* user) {
    OutlineSink& s = Of(user);
    s.path.CloseFigure();
    s.path.StartFigure();
    s.at = Point(to);
    return 0;
  }
  static int Line(const FT_Vector* to, void* user) {
    OutlineSink& s = Of(user);
    s.path.AddLine(s.at, Point(to));
    s.at = Point(to);
    return 0;
  }
  static int Conic(const FT_Vector* control, const FT_Vector* to, void* user) {
    OutlineSink& s = Of(user);
    const folio::platform::PointF c = Point(control), e = Point(to);
    const folio::platform::PointF c1{s.at.x + 2.0f / 3.0f * (c.x - s.at.x), s.at.y + 2.0f / 3.0f * (c.y - s.at.y)};
    const folio::platform::PointF c2{e.x + 2.0f / 3.0f * (c.x - e.x), e.y + 2.0f / 3.0f * (c.y - e.y)};
    s.path.AddBezier(s.at, c1, c2, e);
    s.at = e;
    return 0;
  }
  static int Cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
    OutlineSink& s = Of(user);
    s.path.AddBezier(s.at, Point(c1), Point(c2), Point(to));
    s.at = Point(to);
    return 0;
  }
};

// Fills the outline in FreeType's glyph slot (loaded at the font's size) in the text colour.
void FillOutline(Graphics* graphics, FT_Outline& outline, uint32_t colour, double size) {
  OutlineSink sink;
  const FT_Outline_Funcs funcs = {&OutlineSink::Move, &OutlineSink::Line, &OutlineSink::Conic, &OutlineSink::Cubic,
                                  0, 0};
  if (FT_Outline_Decompose(&outline, &funcs, &sink) != 0) return;
  sink.path.CloseFigure();
  const Matrix saved = graphics->GetTransform();
  graphics->MultiplyTransform(Matrix(float(1.0 / size), 0.0f, 0.0f, float(1.0 / size), 0.0f, 0.0f));
  graphics->FillPath(folio::platform::SolidBrush(0xFF000000u | (colour & 0x00FFFFFFu)), sink.path);
  graphics->SetTransform(saved);
}

void DrawType3Glyph(C_PDF_PageInterpreter* interpreter, const C_PDF_Font* font, uint8_t code) {
  if (!interpreter || !font->type3Glyphs) return;
  const C_PDF_Type3Glyph* glyph = font->type3Glyphs->Find(code);
  if (!glyph) return;
  interpreter->ShowType3Glyph(*glyph, font->type3Glyphs->fontMatrix);
}

}  // namespace

bool SpendGlyphPixels(Graphics* graphics, C_PDF_PageInterpreter* interpreter, const RectF& box) {
  const double area = VisibleArea(graphics, box);
  if (!(area > 0.0)) return false;
  if (!interpreter) return true;
  if (interpreter->glyphPixelsLeft <= 0) return false;
  interpreter->glyphPixelsLeft -= int64_t(std::min(area, 1e15)) + 1;
  return true;
}

void SetGlyphRendering(C_PDF_Font* font, C_PDF_FreeTypeRecord* record, uint32_t textColour, double size,
                       int32_t resolution) {
  if (!font || !font->ownsFace || !font->face) return;
  if (size == font->glyphSize && (textColour & 0xFFFFFFu) == (font->textColour & 0xFFFFFFu) &&
      resolution == font->resolution)
    return;
  font->glyphSlots.reset();
  if (record) record->glyphBitmapBytes -= font->glyphSlotBytes;
  font->glyphSlotBytes = 0;
  font->glyphSize = size;
  font->textColour = textColour;
  font->resolution = resolution;
  // Sizes a file can ask for but FreeType cannot take (or that no bitmap could hold) are not set:
  // DrawGlyph then renders nothing for them.
  const double pixelsPerEm = size * double(resolution) / 72.0;
  if (!(size > 0.0) || resolution <= 0 || !(pixelsPerEm <= kMaxPixelsPerEm) || resolution > 65535) {
    if (record) record->error = FT_Err_Invalid_Pixel_Size;
    return;
  }
  // A shared face takes the size on a size object of the font's own.
  if (font->sharedFace && !font->faceSize) {
    FT_Size own = nullptr;
    if (FT_New_Size(font->face, &own) == 0) font->faceSize = own;
  }
  UseFace(font);
  const FT_F26Dot6 charSize = FT_F26Dot6(size * 64.0);
  const FT_Error error = FT_Set_Char_Size(font->face, charSize, charSize, FT_UInt(resolution), FT_UInt(resolution));
  if (record) record->error = error;
}

uint32_t GlyphIndexForCode(C_PDF_Font* font, C_PDF_FreeTypeRecord* record, uint8_t c) {
  (void)record;
  if (!font || !font->face) return c;
  FT_Face face = font->face;
  const char* name = font->GlyphName(c);
  if (name && std::strcmp(name, ".notdef") == 0) return 0;
  uint32_t index = 0;
  if (name) {
    // FreeType copies the name when it asks the face; the names of the font's own tables stay put.
    index = FT_Get_Name_Index(face, name);
    if (!index && face->num_charmaps > 0) {
      CharMapKeeper keep(face);
      for (FT_Int i = 0; i < face->num_charmaps && !index; ++i) {
        if (FT_Set_Charmap(face, face->charmaps[i]) != 0) continue;
        const bool unicode = IsUnicodeMap(face->charmap);
        uint16_t value = 0;
        const GlyphNameTable* table = PrimaryTable(font, unicode);
        if (LookupIn(table, name, value) || LookupFallback(font, unicode, name, value))
          index = FT_Get_Char_Index(face, value);
      }
    }
  }
  if (!index) {
    index = FT_Get_Char_Index(face, c);
    if (!index && face->num_charmaps > 0) {
      CharMapKeeper keep(face);
      for (FT_Int i = 0; i < face->num_charmaps && !index; ++i)
        if (FT_Set_Charmap(face, face->charmaps[i]) == 0) index = FT_Get_Char_Index(face, c);
    }
    if (!name && index && FT_HAS_GLYPH_NAMES(face)) {
      char learnt[64] = {};
      if (FT_Get_Glyph_Name(face, index, learnt, sizeof learnt) == 0 && learnt[0]) font->SetDifferencesName(c, learnt);
    }
  }
  return index ? index : c;
}

void DrawGlyph(C_PDF_PageInterpreter* interpreter, C_PDF_FreeTypeRecord* record, const uint8_t* bytes, int32_t count,
               int32_t codeLength, Graphics* graphics, C_PDF_Font* font, int32_t renderMode, double size) {
  if (!font || !bytes || count <= 0) return;
  if (font->kind == C_PDF_Font::kType3) {
    DrawType3Glyph(interpreter, font, bytes[0]);
    return;
  }
  // A font without a face (its program and every stand-in refused) shows its text undrawn.
  if (!font->face) return;
  FT_Face face = font->face;
  UseFace(font);
  uint32_t code = bytes[0];
  C_PDF_GlyphSlot* hit = nullptr;
  uint32_t index = 0;
  if (font->kind == C_PDF_Font::kType0) {
    uint16_t cid = 0;
    if (!FontCid(font, bytes, count, codeLength, cid)) return;
    code = cid;
    hit = FindSlot(font, code);
    if (!hit) {
      const C_PDF_Object* map = font->cidToGidMap.get();
      if (!map) index = cid;
      else if (map->type == kPdfStream) {
        // CIDs beyond the map have no glyph.
        const size_t at = size_t(cid) * 2;
        index = at + 1 < font->cidToGidData.size() ? uint32_t(font->cidToGidData[at] << 8 | font->cidToGidData[at + 1])
                                                   : 0;
      } else if (map->IsName("Identity")) index = cid;
      else return;
    }
  } else if (codeLength == 2 && count >= 2 && font->cidCMap) {
    // A GBK font's ideograph: the installed face's glyph of its character, cached beyond the
    // one-byte codes.
    code = 0x10000u | uint32_t(bytes[0] << 8 | bytes[1]);
    hit = FindSlot(font, code);
    if (!hit) {
      char16_t units[kCMapMaxUnits];
      int32_t n = 0;
      GlyphCodeToUnicode(font->CodeSource(), bytes, 2, 2, units, n);
      if (n != 1) return;
      // Through the face's Unicode map; the map chosen for the one-byte codes stays.
      CharMapKeeper keep(face);
      if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0) index = FT_Get_Char_Index(face, units[0]);
    }
  } else {
    hit = FindSlot(font, code);
    if (!hit) {
      const uint8_t c = uint8_t(code);
      if (font->kind == C_PDF_Font::kType1)
        index = CachedGlyphIndex(font, c, [&] { return GlyphIndexForCode(font, record, c); });
      else if (font->kind == C_PDF_Font::kTrueType)
        index = CachedGlyphIndex(font, c, [&] { return TrueTypeGlyphIndex(font, c); });
      else return;
    }
  }
  if (hit) {
    if (renderMode != 3) DrawBitmap(graphics, interpreter, *hit, size);
    return;
  }
  if (index == 0 || index >= uint32_t(face->num_glyphs)) return;

  const bool widthsFromFace =
      font->kind == C_PDF_Font::kType1 || font->kind == C_PDF_Font::kTrueType ||
      (font->kind == C_PDF_Font::kType0 && font->cidWidths);
  if (widthsFromFace && CodeWidth(font, code, 0) == -1.0 && face->units_per_EM > 0) {
    FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE);
    if (record) record->error = error;
    if (error == 0) SetCodeWidth(font, code, double(face->glyph->advance.x) / (face->units_per_EM * 0.001));
  }
  if (renderMode == 3) return;
  // A surface without pixels (the analysis pass) shows nothing: no glyph is rendered for it; nor
  // for a rendering whose glyph pixels are spent.
  if (!graphics || !graphics->DrawsPixels() || (interpreter && interpreter->glyphPixelsLeft <= 0)) return;
  // No usable size was set for this font: nothing to render at.
  const double pixelsPerEm = font->glyphSize * font->resolution / 72.0;
  if (!(font->glyphSize > 0.0) || pixelsPerEm > kMaxPixelsPerEm) return;
  FT_Error error = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT);
  if (record) record->error = error;
  if (error != 0 || !face->glyph) return;
  if (face->glyph->format == FT_GLYPH_FORMAT_OUTLINE) {
    // A glyph that shows nothing of itself inside the clip (off the page, say) is not rendered.
    FT_BBox cbox;
    FT_Outline_Get_CBox(&face->glyph->outline, &cbox);
    const RectF box = DeviceBox(graphics->GetTransform(), size, cbox.xMin / 64.0 - 1, cbox.yMin / 64.0 - 1,
                                cbox.xMax / 64.0 + 1, cbox.yMax / 64.0 + 1);
    if (pixelsPerEm > kMaxGlyphBitmapPixelsPerEm) {
      if (SpendGlyphPixels(graphics, interpreter, box))
        FillOutline(graphics, face->glyph->outline, font->textColour, size);
      return;
    }
    if (!(VisibleArea(graphics, box) > 0.0)) return;
  }
  error = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL);
  if (record) record->error = error;
  if (error != 0) return;
  C_PDF_GlyphSlot glyph;
  glyph.code = code;
  glyph.left = face->glyph->bitmap_left;
  glyph.top = face->glyph->bitmap_top;
  glyph.width = int32_t(face->glyph->bitmap.width);
  glyph.rows = int32_t(face->glyph->bitmap.rows);
  glyph.bitmap = CopyGlyphBitmap(face->glyph->bitmap, font->textColour);
  if (!glyph.bitmap) return;
  // The bitmap and the upright copy a first upright draw makes.
  const int64_t cost = (int64_t(glyph.width) + 2) * (int64_t(glyph.rows) + 2) * 8;
  const bool room = !record || record->glyphBitmapBytes + cost <= kMaxCachedGlyphBytes;
  EnsureSlots(font);
  C_PDF_GlyphSlot* keep = nullptr;
  for (int i = 0; room && i < C_PDF_Font::kGlyphSlots; ++i) {
    C_PDF_GlyphSlot& s = font->glyphSlots[i];
    if (!s.bitmap) {
      keep = &s;
      break;
    }
    if (s.code == code) break;  // already cached: this copy is not kept
  }
  if (keep) {
    *keep = std::move(glyph);
    font->glyphSlotBytes += cost;
    if (record) record->glyphBitmapBytes += cost;
    DrawBitmap(graphics, interpreter, *keep, size);
  } else {
    DrawBitmap(graphics, interpreter, glyph, size);
  }
}
