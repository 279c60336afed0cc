#include "content/font.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SIZES_H

#include "common/internal_error.h"
#include "common/text_tests.h"
#include "content/code_to_unicode.h"
#include "content/glyph_names.h"
#include "content/operation.h"
#include "content/operation_cache.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "content/system_font_table.h"
#include "platform/files.h"
#include "reader/decode_stream.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/page_node.h"

using folio::TryResolve;
using Program = C_PDF_KeptFontPrograms::Program;

namespace {

constexpr int32_t kCidCount = 65536;
// The width of a CID that W does not list when the font has no DW either.
constexpr double kDefaultCidWidth = 1000.0;
// ZAPFDING.TTF is read up to this size.
constexpr int64_t kZapfDingbatsMaxSize = 80000;
// How many fonts may be in the middle of loading at once: a Type 3 font's resources load fonts,
// and a font that lists itself there would otherwise load forever.
constexpr int32_t kMaxLoadNesting = 8;
// CID width writes one W array may cost: overlapping ranges over the whole CID space, repeated,
// would otherwise cost 65,536 writes per group.
constexpr int64_t kMaxCidWidthWrites = 4 * kCidCount;

// A number element, resolved when it is a reference; null when it is not a number.
bool NumberOf(C_PDF_ObjectStore* store, const C_PDF_Object* o, double& value, bool integer) {
  if (!o) return false;
  std::unique_ptr<C_PDF_Object> resolved;
  if (o->type == kPdfReference) {
    resolved = TryResolve(store, o);
    o = resolved.get();
    if (!o) return false;
  }
  if (o->type != kPdfNumber) return false;
  value = integer ? double(o->ToInteger()) : o->ToNumber();
  return true;
}

// Appends a direct object's contents to `key`: its kind, its text, and for a reference the object
// it names; arrays and dictionaries with their elements in order. Two direct fonts with the same
// key are the same font.
void AppendObjectKey(const C_PDF_Object& o, std::string& key) {
  key += char('0' + o.type);
  if (o.type == kPdfReference) {
    key += std::to_string(o.number) + ' ' + std::to_string(o.generation);
  } else {
    key += std::to_string(o.text.size()) + ':';
    key += o.text;
  }
  if (o.type == kPdfArray) {
    key += '[';
    for (const C_PDF_Object* e = o.child.get(); e; e = e->next.get()) AppendObjectKey(*e, key);
    key += ']';
  } else if (o.IsDictionary()) {
    key += '<';
    for (const C_PDF_DictEntry* e = o.entries.get(); e; e = e->next.get()) {
      if (e->key) AppendObjectKey(*e->key, key);
      if (e->value) AppendObjectKey(*e->value, key);
    }
    key += '>';
  }
}

// The decoded bytes of a stream object (resolved first); empty on failure.
bool DecodeToVector(C_PDF_ObjectStore* store, const C_PDF_Object* value, std::vector<uint8_t>& out) {
  std::unique_ptr<C_PDF_Object> stream = TryResolve(store, value);
  if (!stream || stream->type != kPdfStream) return false;
  uint8_t* data = nullptr;
  int32_t n = -1;
  try {
    n = DecodeStream(&data, stream.get(), store, 0);
  } catch (const C_PDF_Exception&) {
    n = -1;
  }
  std::unique_ptr<uint8_t[]> owned(data);
  if (n < 0) return false;
  out.assign(data, data + n);
  return true;
}

void CopyFaceName(C_PDF_Font* font, const std::string& name) {
  std::memset(font->faceName, 0, sizeof font->faceName);
  std::memcpy(font->faceName, name.data(), std::min(name.size(), sizeof font->faceName - 1));
}

const GlyphNameTable* EncodingTable(uint8_t encoding) {
  switch (encoding) {
    case C_PDF_Font::kEncodingStandard: return &g_standardEncoding;
    case C_PDF_Font::kEncodingMacRoman: return &g_macRomanEncoding;
    case C_PDF_Font::kEncodingWinAnsi: return &g_winAnsiEncoding;
    case C_PDF_Font::kEncodingMacExpert: return &g_macExpertEncoding;
    case C_PDF_Font::kEncodingZapfDingbats: return &g_zapfDingbatsEncoding;
    case C_PDF_Font::kEncodingSymbol: return &g_symbolEncoding;
    default: return nullptr;
  }
}

uint8_t EncodingOfName(const C_PDF_Object* name) {
  if (name->IsName("MacRomanEncoding")) return C_PDF_Font::kEncodingMacRoman;
  if (name->IsName("WinAnsiEncoding")) return C_PDF_Font::kEncodingWinAnsi;
  if (name->IsName("MacExpertEncoding")) return C_PDF_Font::kEncodingMacExpert;
  return C_PDF_Font::kEncodingNone;
}



// The installed file at `path` when this cache, or the programs kept across purges, hold it.
bool KnownInstalledFile(C_PDF_FontCache* cache, const std::string& path,
                        Program& bytes) {
  if (!cache) return false;
  if (auto known = cache->installedFiles.find(path); known != cache->installedFiles.end()) {
    bytes = known->second;
    return true;
  }
  if (!cache->keptPrograms) return false;
  if (auto known = cache->keptPrograms->Find(path)) {
    bytes = known;
    cache->installedFiles.emplace(path, bytes);
    cache->installedPrograms.push_back(bytes);
    return true;
  }
  return false;
}

// The installed file read from `path`, made the cache's and kept across purges.
Program AddInstalledFile(C_PDF_FontCache* cache, const std::string& path, Program bytes) {
  if (cache) {
    cache->installedPrograms.push_back(bytes);
    cache->installedFiles.emplace(path, bytes);
    if (cache->keptPrograms) cache->keptPrograms->Keep(path, bytes);
  }
  return bytes;
}

// The installed program that stands for `faceName` (updated to the name finally taken) and its
// face index. A file read already in this conversion is not read again: a document of thousands of
// fonts, or of thousands of pages, that one substitute stands for reads it once.
bool InstalledProgram(C_PDF_FontCache* cache, C_PDF_Font* font, std::string& faceName,
                      Program& bytes, int32_t& faceIndex, std::string* path = nullptr) {
  try {
    folio::platform::FaceFile file;
    if (!FindMatchedFontFile(SystemFontTable, *font, faceName, file)) return false;
    faceIndex = file.index;
    if (path) *path = file.file;
    if (KnownInstalledFile(cache, file.file, bytes)) return true;
    Program mapped = folio::platform::MapFaceFile(file);
    if (!mapped) return false;
    bytes = AddInstalledFile(cache, file.file, std::move(mapped));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

bool InstalledFaceProgram(C_PDF_Document* document, const std::string& faceName,
                          C_PDF_KeptFontPrograms::Program& program, int32_t& faceIndex) {
  try {
    C_PDF_FontCache* cache = document && document->resourceCache ? document->resourceCache->fonts.get() : nullptr;
    folio::platform::FaceFile file;
    if (!folio::platform::FindFaceFile(faceName, file)) return false;
    faceIndex = file.index;
    if (KnownInstalledFile(cache, file.file, program)) return true;
    Program mapped = folio::platform::MapFaceFile(file);
    if (!mapped) return false;
    program = AddInstalledFile(cache, file.file, std::move(mapped));
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// Opens `bytes` (which must stay alive as long as the face) as the font's face.
bool OpenFace(C_PDF_FreeTypeRecord* record, C_PDF_Font* font, const uint8_t* bytes, size_t length, int32_t index) {
  if (!record || !record->library || !bytes || length == 0 || length > size_t(INT32_MAX)) {
    if (record) record->error = FT_Err_Invalid_Argument;
    return false;
  }
  FT_Face face = nullptr;
  record->error = FT_New_Memory_Face(record->library, bytes, FT_Long(length), index, &face);
  if (record->error != 0 || !face) return false;
  font->face = face;
  return true;
}

}  // namespace

void CloseFace(C_PDF_Font* font) {
  if (font->faceSize) FT_Done_Size(font->faceSize);
  if (font->face && font->ownsFace) FT_Done_Face(font->face);
  font->face = nullptr;
  font->ownsFace = 0;
  font->sharedFace = 0;
  font->charMap = nullptr;
  font->faceSize = nullptr;
  font->glyphIndices.reset();
}

namespace {

// Gives the font the kept store's face of the installed file it stands in by (opened there once),
// with a reference of its own; false when there is no store or FreeType refuses the file.
bool ShareInstalledFace(C_PDF_FontCache* cache, C_PDF_Font* font, const std::string& path, int32_t index) {
  C_PDF_KeptFontPrograms* kept = cache->keptPrograms;
  if (!kept || path.empty() || !cache->freeType.library || !font->programBytes) return false;
  Program program;
  FT_Face face = kept->SharedFace(path, index, program);
  if (!face) {
    program = font->programBytes;
    if (program->size() == 0 || program->size() > size_t(INT32_MAX) ||
        FT_New_Memory_Face(cache->freeType.library, program->data(), FT_Long(program->size()), index, &face) != 0)
      return false;
    kept->ShareFace(path, index, program, face);
    face = kept->SharedFace(path, index, program);
  }
  if (!face || FT_Reference_Face(face) != 0) return false;
  CloseFace(font);
  font->programBytes = program;
  font->face = face;
  font->ownsFace = 1;
  font->sharedFace = 1;
  face->charmap = nullptr;
  if (font->baseFontName.empty())
    if (const char* name = FT_Get_Postscript_Name(face)) font->baseFontName = name;
  return true;
}

}  // namespace

// ---- the font program ----------------------------------------------------------------------------

// Opens a program as the font's face. When FreeType refuses it, the installed Times New Roman
// program stands in (its bytes stay with the font); `fallback` tells the caller which happened.
bool LoadFontProgram(const uint8_t* bytes, size_t length, C_PDF_FreeTypeRecord* record, C_PDF_Font* font,
                     int32_t faceIndex, bool& fallback, C_PDF_FontCache* cache) {
  fallback = false;
  CloseFace(font);
  if (OpenFace(record, font, bytes, length, faceIndex)) {
    if (font->baseFontName.empty())
      if (const char* name = FT_Get_Postscript_Name(font->face)) font->baseFontName = name;
    font->ownsFace = 1;
    font->face->charmap = nullptr;
    return true;
  }
  const int32_t error = record ? record->error : 0;
  std::string times = "Times New Roman";
  int32_t standInIndex = 0;
  if (!InstalledProgram(cache, font, times, font->programBytes, standInIndex)) return false;
  if (!OpenFace(record, font, font->programBytes->data(), font->programBytes->size(), standInIndex)) {
    font->programBytes.reset();
    return false;
  }
  if (record) record->error = error;
  // The stand-in is closed by this font like any face it opened.
  font->ownsFace = 1;
  font->face->charmap = nullptr;
  fallback = true;
  return false;
}

namespace {

bool SetCharMapWhere(FT_Face face, bool (*match)(const FT_CharMap, uint32_t), uint32_t key) {
  for (FT_Int i = 0; i < face->num_charmaps; ++i) {
    FT_CharMap map = face->charmaps[i];
    if (match(map, key)) return FT_Set_Charmap(face, map) == 0;
  }
  return false;
}
bool ByTag(const FT_CharMap map, uint32_t tag) { return uint32_t(map->encoding) == tag; }
bool ByIds(const FT_CharMap map, uint32_t ids) {
  return map->platform_id == (ids >> 16) && map->encoding_id == (ids & 0xFFFF);
}
constexpr uint32_t Ids(uint32_t platform, uint32_t encoding) { return platform << 16 | encoding; }

}  // namespace

// Chooses the face's character map for the font's kind and encoding. A face whose maps all fail is
// left without one: its glyphs are then found by index.
void SelectCharMap(C_PDF_Font* font, C_PDF_FreeTypeRecord* record) {
  FT_Face face = font->face;
  if (!face) return;
  bool ok = false;
  if (font->kind == C_PDF_Font::kType1) {
    const bool embedded = font->HasEmbeddedProgram();
    if (font->encoding == C_PDF_Font::kEncodingZapfDingbats)
      ok = embedded ? SetCharMapWhere(face, ByTag, FT_ENCODING_ADOBE_CUSTOM)
                    : SetCharMapWhere(face, ByTag, FT_ENCODING_UNICODE);
    else if (font->encoding == C_PDF_Font::kEncodingNone && font->symbolic && embedded)
      ok = SetCharMapWhere(face, ByTag, FT_ENCODING_ADOBE_CUSTOM);
    if (!ok && font->nonsymbolic) ok = SetCharMapWhere(face, ByTag, FT_ENCODING_ADOBE_STANDARD);
    if (!ok) ok = SetCharMapWhere(face, ByTag, FT_ENCODING_UNICODE);
    if (!ok && face->num_charmaps > 0) ok = FT_Set_Charmap(face, face->charmaps[0]) == 0;
  } else if (font->kind == C_PDF_Font::kTrueType) {
    if (font->hasEncodingEntry && !font->symbolic) {
      if (font->encoding == C_PDF_Font::kEncodingWinAnsi || font->encoding == C_PDF_Font::kEncodingMacRoman) {
        ok = SetCharMapWhere(face, ByIds, Ids(3, 1));
        if (!ok) ok = SetCharMapWhere(face, ByIds, Ids(1, 0));
      }
    } else {
      ok = SetCharMapWhere(face, ByIds, Ids(3, 0));
      if (!ok) ok = SetCharMapWhere(face, ByIds, Ids(1, 0));
    }
    if (!ok && face->num_charmaps > 0) ok = FT_Set_Charmap(face, face->charmaps[0]) == 0;
  } else {
    return;
  }
  if (record) record->error = ok ? 0 : record->error;
}

// ---- records -------------------------------------------------------------------------------------

namespace {

// What an object holds in memory, its elements and entries included (objects nest only as deep as
// the reader allows).
int64_t ObjectBytes(const C_PDF_Object* o) {
  int64_t n = 0;
  for (; o; o = o->next.get()) {
    n += int64_t(sizeof *o + o->text.capacity());
    n += ObjectBytes(o->child.get());
    for (const C_PDF_DictEntry* e = o->entries.get(); e; e = e->next.get())
      n += int64_t(sizeof *e) + ObjectBytes(e->key.get()) + ObjectBytes(e->value.get());
  }
  return n;
}

C_PDF_FontLoadCounts loadCounts;

}  // namespace

const C_PDF_FontLoadCounts& FontLoadCounts() { return loadCounts; }

int64_t FontMemoryBytes(const C_PDF_Font& font) {
  int64_t n = int64_t(sizeof font) + int64_t(font.baseFontName.capacity() + font.directKey.capacity());
  for (const std::string& d : font.differences) n += int64_t(d.capacity());
  if (font.toUnicode)
    n += font.toUnicode->codespace.MemoryBytes() + font.toUnicode->bfRanges.MemoryBytes() +
         font.toUnicode->bfChars.MemoryBytes();
  // (A simple font's GBK map is its cache's.)
  if (font.cidCMap && font.kind == C_PDF_Font::kType0)
    n += font.cidCMap->codespace.MemoryBytes() + font.cidCMap->cidRanges.MemoryBytes() +
         font.cidCMap->notdefRanges.MemoryBytes();
  if (font.cidWidths) n += int64_t(kCidCount * sizeof(double));
  if (font.verticalMetrics) n += int64_t(kCidCount) * 3 * int64_t(sizeof(float));
  n += int64_t(font.faceCidUnicode.capacity() * sizeof(char32_t));
  if (font.glyphIndices) n += 256 * int64_t(sizeof(uint32_t));
  n += int64_t(font.cidToGidData.capacity()) + ObjectBytes(font.cidToGidMap.get()) + ObjectBytes(font.dictionary.get());
  if (font.descriptor) n += int64_t(sizeof *font.descriptor) + ObjectBytes(font.descriptor->dictionary.get());
  // The face's own records: a few kilobytes beside the program it reads.
  if (font.face) n += 16384;
  return n;
}

C_PDF_ParsedGlyphProcedure::~C_PDF_ParsedGlyphProcedure() { ReleaseOperationChain(operations); }

const C_PDF_Type3Glyph* C_PDF_Type3Glyphs::Find(uint8_t code) const {
  const std::string& name = names[code];
  if (name.empty()) return nullptr;
  auto found = byName.find(name);
  return found == byName.end() ? nullptr : &glyphs[found->second];
}

C_PDF_Font::C_PDF_Font() {
  for (double& w : widths) w = -1.0;
}
C_PDF_Font::~C_PDF_Font() { Release(); }

void C_PDF_Font::Release() {
  // The glyph bitmaps and the face go first: the face reads the program bytes released below.
  glyphSlots.reset();
  CloseFace(this);
  descriptor.reset();
  dictionary.reset();
  toUnicode.reset();
  programBytes.reset();
  type3Glyphs.reset();
  if (type3Resources) type3Resources->Release();
  type3Resources.reset();
  cidCMap.reset();
  cidToGidMap.reset();
  cidToGidData.clear();
  for (int i = 0; i < 256; ++i) SetDifferencesName(uint8_t(i), nullptr);
  cidWidths.reset();
  cidToUnicode.reset();
  vertical = 0;
  verticalDefault[0] = 880.0, verticalDefault[1] = -1000.0;
  verticalMetrics.reset();
  faceCidUnicode.clear();
  faceCidUnicode.shrink_to_fit();
  descendant = nullptr;
}

C_PDF_FontCodeSource C_PDF_Font::CodeSource() const {
  C_PDF_FontCodeSource s;
  s.kind = kind;
  s.toUnicode = toUnicode.get();
  s.cidCMap = cidCMap.get();
  s.differencesNames = differencesNames;
  s.encodingNames = encodingNames;
  s.faceName = faceName;
  s.cidToUnicode = cidToUnicode.get();
  s.faceCidUnicode = faceCidUnicode.empty() ? nullptr : &faceCidUnicode;
  s.cidIsCharacter = kind == kType0 && !toUnicode && !cidToUnicode && !(descendant && descendant->HasEmbeddedProgram());
  s.symbolEncoded = symbolEncoded != 0;
  s.namesNumberCodes = namesNumberCodes != 0;
  s.namesNumberGlyphs = namesNumberGlyphs != 0;
  return s;
}

const char* C_PDF_Font::GlyphName(uint8_t code) const {
  return differencesNames[code] ? differencesNames[code] : encodingNames[code];
}

void C_PDF_Font::SetDifferencesName(uint8_t code, const char* name) {
  if (name) {
    differences[code] = name;
    differencesNames[code] = differences[code].c_str();
  } else {
    differences[code].clear();
    differencesNames[code] = nullptr;
  }
}

// ---- loading -------------------------------------------------------------------------------------

namespace {

// What one font dictionary holds for loading (values not resolved, owned by the dictionary).
struct FontEntries {
  C_PDF_Object *subtype = nullptr, *baseFont = nullptr, *firstChar = nullptr, *widths = nullptr,
               *encoding = nullptr, *fontDescriptor = nullptr, *toUnicode = nullptr, *descendantFonts = nullptr,
               *w = nullptr, *dw = nullptr, *resources = nullptr;
  explicit FontEntries(const C_PDF_Object& d) {
    d.Lookup("Subtype", subtype);
    d.Lookup("BaseFont", baseFont);
    d.Lookup("FirstChar", firstChar);
    d.Lookup("Widths", widths);
    d.Lookup("Encoding", encoding);
    d.Lookup("FontDescriptor", fontDescriptor);
    d.Lookup("ToUnicode", toUnicode);
    d.Lookup("DescendantFonts", descendantFonts);
    d.Lookup("W", w);
    d.Lookup("DW", dw);
    d.Lookup("Resources", resources);
  }
};

int8_t KindOf(const C_PDF_Object* subtype) {
  if (!subtype) return 0;
  if (subtype->type != kPdfName) return -1;
  const std::string_view s(subtype->text.c_str());
  if (s == "Type0") return C_PDF_Font::kType0;
  if (s == "Type1" || s == "MMType1") return C_PDF_Font::kType1;
  if (s == "Type3") return C_PDF_Font::kType3;
  if (s == "TrueType" || s.empty()) return C_PDF_Font::kTrueType;
  return -1;
}

// The decoded program of a font file stream, from the kept programs when it was decoded before;
// null when it cannot be decoded.
Program DecodedProgram(C_PDF_FontCache* cache, const C_PDF_Object* file) {
  C_PDF_KeptFontPrograms* kept = file->type == kPdfReference ? cache->keptPrograms : nullptr;
  const std::pair<int32_t, int32_t> id(file->number, file->generation);
  if (kept)
    if (auto known = kept->Find(id)) return known;
  std::vector<uint8_t> bytes;
  ++loadCounts.programDecodes;
  if (!DecodeToVector(cache->store, file, bytes)) return nullptr;
  auto program = std::make_shared<const folio::platform::FontBytes>(std::move(bytes));
  if (kept) kept->Keep(id, program);
  return program;
}

void ReadDescriptor(C_PDF_FontCache* cache, C_PDF_Font* font, const C_PDF_Object* value) {
  auto descriptor = std::make_unique<C_PDF_FontDescriptor>();
  descriptor->dictionary = TryResolve(cache->store, value);
  if (!descriptor->dictionary || !descriptor->dictionary->IsDictionary()) return;
  C_PDF_Object *flags, *file1, *file2, *file3;
  const C_PDF_Object& d = *descriptor->dictionary;
  d.Lookup("Flags", flags);
  d.Lookup("FontFile", file1);
  d.Lookup("FontFile2", file2);
  d.Lookup("FontFile3", file3);
  double f = 0;
  // Without Flags every flag byte stays 0.
  if (NumberOf(cache->store, flags, f, true)) {
    descriptor->hasFlags = 1;
    descriptor->flags = int32_t(f);
  }
  C_PDF_Object *weight, *angle;
  d.Lookup("FontWeight", weight);
  d.Lookup("ItalicAngle", angle);
  if (NumberOf(cache->store, weight, f, false) && std::isfinite(f)) descriptor->fontWeight = f;
  if (NumberOf(cache->store, angle, f, false) && std::isfinite(f)) descriptor->italicAngle = f;
  const int32_t bits = descriptor->flags;
  if (descriptor->hasFlags) {
  font->fixedPitch = (bits & 1) != 0;
  font->serif = (bits & 2) != 0;
  font->script = (bits & 8) != 0;
  font->nonsymbolic = (bits & 32) != 0;
  font->symbolic = (bits & 32) == 0;
  font->italic = (bits & 64) != 0;
  }
  const C_PDF_Object* file = file1 ? file1 : file2 ? file2 : file3;
  C_PDF_FontDescriptor* kept = descriptor.get();
  font->descriptor = std::move(descriptor);
  if (!file) return;
  kept->program = DecodedProgram(cache, file);
  if (!kept->program) return;
  kept->embedded = 1;
  bool fallback = false;
  LoadFontProgram(kept->program->data(), kept->program->size(), &cache->freeType, font, 0, fallback, cache);
  // A refused program counts as no program for choosing an installed face below.
  if (fallback) font->ownsFace = 2;
}

// Walks a W (k = 1) or W2 (k = 3) array within kMaxCidWidthWrites writes: a group
// "c [n1 ... nk n1 ... nk ...]" gives the CIDs from c on the numbers of its list in turn, a group
// "c last n1 ... nk" gives each CID from c to last (within 0 to 65,535) the same k numbers, read as
// integers when `integers` says so. `element(cid, i, object)` takes the i-th of CID cid's numbers in
// a list (not checked: a list may hold anything), `put(cid, numbers)` a range's. A group that is
// neither is skipped from its second element.
template <int k, typename Element, typename Put>
void WalkCidGroups(C_PDF_ObjectStore* store, const C_PDF_Object& array, bool integers, Element element, Put put) {
  int64_t writes = 0;
  const C_PDF_Object* e = array.child.get();
  while (e && writes < kMaxCidWidthWrites) {
    double first = 0;
    if (!NumberOf(store, e, first, true)) {
      e = e->next.get();
      continue;
    }
    const C_PDF_Object* second = e->next.get();
    if (!second) break;
    std::unique_ptr<C_PDF_Object> list;
    if (second->type == kPdfReference) list = TryResolve(store, second);
    const C_PDF_Object* secondValue = list ? list.get() : second;
    if (secondValue->type == kPdfArray) {
      int64_t index = 0;
      for (const C_PDF_Object* x = secondValue->child.get(); x && writes < kMaxCidWidthWrites; x = x->next.get()) {
        ++writes;
        element(int64_t(first) + index / k, int(index % k), x);
        ++index;
      }
      e = second->next.get();
      continue;
    }
    double last = 0, numbers[k];
    const C_PDF_Object* x = second->next.get();
    bool ok = NumberOf(store, second, last, true);
    for (int i = 0; i < k && ok; ++i, x = x ? x->next.get() : nullptr) ok = x && NumberOf(store, x, numbers[i], integers);
    if (!ok) {
      e = second;  // a malformed group: go on from its second element
      continue;
    }
    const int64_t from = std::max<int64_t>(int64_t(first), 0);
    const int64_t to = std::min<int64_t>(int64_t(last), kCidCount - 1);
    for (int64_t cid = from; cid <= to && writes < kMaxCidWidthWrites; ++cid, ++writes) put(cid, numbers);
    ++writes;
    e = x;
  }
}

// W: widths by CID; CIDs beyond 0 to 65,535 are dropped.
void ReadCidWidths(C_PDF_ObjectStore* store, C_PDF_Font* font, const C_PDF_Object* w) {
  std::unique_ptr<C_PDF_Object> array = TryResolve(store, w);
  if (!array || array->type != kPdfArray) return;
  // A CID the array leaves out takes the default width, which is 1000 when the font has no DW:
  // taking it from the face instead would move every glyph shown after it.
  if (!font->cidWidths) {
    font->cidWidths.reset(new double[kCidCount]);
    std::fill_n(font->cidWidths.get(), kCidCount, kDefaultCidWidth);
  }
  double* widths = font->cidWidths.get();
  WalkCidGroups<1>(
      store, *array, true,
      [&](int64_t cid, int, const C_PDF_Object* x) {
        double width = 0;
        if (NumberOf(store, x, width, true) && cid >= 0 && cid < kCidCount) widths[cid] = width;
      },
      [&](int64_t cid, const double* numbers) { widths[cid] = numbers[0]; });
}

// The character table of the collection a CID font's CIDSystemInfo names, or null; `ordering` gets
// the collection's Ordering (empty when none is named).
std::shared_ptr<const C_PDF_CidToUnicode> CollectionOf(C_PDF_ObjectStore* store, const C_PDF_Object& cidFont,
                                                       std::string& ordering) {
  C_PDF_Object* value;
  cidFont.Lookup("CIDSystemInfo", value);
  std::unique_ptr<C_PDF_Object> info = TryResolve(store, value);
  if (!info || !info->IsDictionary()) return nullptr;
  auto text = [&](const char* key) {
    C_PDF_Object* entry;
    info->Lookup(key, entry);
    std::unique_ptr<C_PDF_Object> resolved = TryResolve(store, entry);
    // Some writers give the names as names rather than strings.
    return resolved && (resolved->type == kPdfString || resolved->type == kPdfName) ? std::string(resolved->Text())
                                                                                  : std::string();
  };
  ordering = text("Ordering");
  return CollectionCidToUnicode(text("Registry"), ordering);
}

// W2: each CID's vertical advance and origin (w1 vx vy), read as W is.
void ReadVerticalMetrics(C_PDF_ObjectStore* store, C_PDF_Font* font, const C_PDF_Object* w2) {
  std::unique_ptr<C_PDF_Object> array = TryResolve(store, w2);
  if (!array || array->type != kPdfArray) return;
  if (!font->verticalMetrics) {
    font->verticalMetrics.reset(new float[size_t(kCidCount) * 3]);
    std::fill_n(font->verticalMetrics.get(), size_t(kCidCount) * 3, std::nanf(""));
  }
  float* metrics = font->verticalMetrics.get();
  auto put = [metrics](int64_t cid, const double* v) {
    if (cid < 0 || cid >= kCidCount) return;
    for (int i = 0; i < 3; ++i) metrics[3 * cid + i] = std::isfinite(v[i]) ? float(v[i]) : 0.0f;
  };
  double v[3];
  WalkCidGroups<3>(
      store, *array, false,
      [&](int64_t cid, int i, const C_PDF_Object* x) {
        if (!NumberOf(store, x, v[i], false)) v[i] = 0.0;
        if (i == 2) put(cid, v);
      },
      put);
}

// Whether a CID CMap writes vertically: a name ending in "-V", or a stream whose WMode is 1.
bool VerticalEncoding(C_PDF_ObjectStore* store, const C_PDF_Object* encoding) {
  if (encoding->type == kPdfName) {
    const std::string& name = encoding->text;
    return name.size() >= 2 && name.compare(name.size() - 2, 2, "-V") == 0;
  }
  std::unique_ptr<C_PDF_Object> stream = TryResolve(store, encoding);
  if (!stream || !stream->IsDictionary()) return false;
  C_PDF_Object* mode;
  stream->Lookup("WMode", mode);
  double value = 0;
  return NumberOf(store, mode, value, false) && value == 1.0;
}

// The character of each CID through the Unicode character map of the font's own program (0: none),
// by way of the CIDToGIDMap (none or Identity: the CID is the glyph). Empty without such a map.
std::vector<char32_t> FaceCidCharacters(const C_PDF_Font& font) {
  FT_Face face = font.face;
  if (!face || face->num_glyphs <= 0) return {};
  FT_CharMap unicode = nullptr;
  for (FT_Int i = 0; i < face->num_charmaps && !unicode; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_UNICODE) unicode = face->charmaps[i];
  const bool names = FT_HAS_GLYPH_NAMES(face);
  if (!unicode && !names) return {};
  std::vector<char32_t> byGlyph(size_t(std::min<FT_Long>(face->num_glyphs, kCidCount)), 0);
  const FT_CharMap was = face->charmap;
  if (unicode && FT_Set_Charmap(face, unicode) == 0) {
    // The first (lowest) character of each glyph; the walk visits each entry of the map once.
    FT_UInt glyph = 0;
    for (FT_ULong c = FT_Get_First_Char(face, &glyph); glyph != 0 && c <= 0x10FFFF;
         c = FT_Get_Next_Char(face, c, &glyph))
      if (glyph < byGlyph.size() && byGlyph[glyph] == 0) byGlyph[glyph] = char32_t(c);
    face->charmap = was;
  }
  // Programs embedded without a character map often keep their glyph names.
  if (names)
    for (size_t g = 1; g < byGlyph.size(); ++g) {
      char name[64] = {};
      uint16_t unit = 0;
      if (byGlyph[g] == 0 && FT_Get_Glyph_Name(face, FT_UInt(g), name, sizeof name) == 0 && name[0] &&
          std::strcmp(name, ".notdef") != 0 && GlyphNameToUnicode(name, nullptr, unit))
        byGlyph[g] = unit;
    }
  const C_PDF_Object* map = font.cidToGidMap.get();
  if (!map || (map->type != kPdfStream && map->IsName("Identity"))) return byGlyph;
  if (map->type != kPdfStream) return {};
  std::vector<char32_t> byCid(std::min<size_t>(font.cidToGidData.size() / 2, kCidCount), 0);
  for (size_t cid = 0; cid < byCid.size(); ++cid) {
    const size_t g = size_t(font.cidToGidData[2 * cid] << 8 | font.cidToGidData[2 * cid + 1]);
    if (g < byGlyph.size()) byCid[cid] = byGlyph[g];
  }
  return byCid;
}

void LoadType0Parts(C_PDF_FontCache* cache, C_PDF_Resources* resources, C_PDF_Font* font, const FontEntries& entries,
                    int depth) {
  C_PDF_Font* descendant = nullptr;
  if (entries.descendantFonts && depth == 0)
    descendant = C_PDF_Font::Load(cache, resources, nullptr, entries.descendantFonts, depth + 1);
  if (descendant) {
    font->descendant = descendant;
    font->face = descendant->face;
    font->ownsFace = descendant->ownsFace ? 1 : 0;
    font->sharedFace = descendant->sharedFace;
    font->symbolic = descendant->symbolic;
    font->nonsymbolic = descendant->nonsymbolic;
    // The descriptor is the descendant's: a serif CJK font that no installed face matches is stood
    // for by a serif face, whose East Asian text readers then set in a serif CJK face too.
    font->serif = descendant->serif;
  }
  if (const C_PDF_Object* e = entries.encoding) {
    auto cmap = std::make_unique<C_PDF_CidCMap>();
    bool ok = false;
    try {
      if (e->type == kPdfName) {
        ok = LoadNamedCMap(cmap.get(), e->text.c_str());
      } else if (e->type == kPdfReference) {
        ok = ParseCidCMap(cmap.get(), e, cache->store);
      }
    } catch (const C_PDF_Exception&) {
      ok = false;
    }
    if (ok) font->cidCMap = std::move(cmap);
    font->vertical = VerticalEncoding(cache->store, e) ? 1 : 0;
  }
  if (descendant && descendant->dictionary) {
    const C_PDF_Object& d = *descendant->dictionary;
    C_PDF_Object *map, *w, *dw;
    d.Lookup("CIDToGIDMap", map);
    d.Lookup("W", w);
    d.Lookup("DW", dw);
    if (map) {
      font->cidToGidMap = TryResolve(cache->store, map);
      if (font->cidToGidMap && font->cidToGidMap->type == kPdfStream) {
        // Two bytes for each CID a code can reach: a longer map is neither decoded nor kept.
        try {
          if (!DecodeStreamPrefix(font->cidToGidData, font->cidToGidMap.get(), cache->store, 2 * kCidCount))
            font->cidToGidData.clear();
        } catch (const C_PDF_Exception&) {
          font->cidToGidData.clear();
        }
        font->cidToGidMap->text = std::string();
      }
    }
    double defaultWidth = 0;
    if (NumberOf(cache->store, dw, defaultWidth, false)) {
      font->cidWidths.reset(new double[kCidCount]);
      std::fill_n(font->cidWidths.get(), kCidCount, defaultWidth);
    }
    if (w) ReadCidWidths(cache->store, font, w);
    if (font->vertical) {
      C_PDF_Object *dw2, *w2;
      d.Lookup("DW2", dw2);
      d.Lookup("W2", w2);
      std::unique_ptr<C_PDF_Object> pair = TryResolve(cache->store, dw2);
      if (pair && pair->type == kPdfArray && pair->child && pair->child->next) {
        double vy = 0, w1 = 0;
        if (NumberOf(cache->store, pair->child.get(), vy, false) &&
            NumberOf(cache->store, pair->child->next.get(), w1, false) && std::isfinite(vy) && std::isfinite(w1)) {
          font->verticalDefault[0] = vy;
          font->verticalDefault[1] = w1;
        }
      }
      if (w2) ReadVerticalMetrics(cache->store, font, w2);
    }
    std::string ordering;
    font->cidToUnicode = CollectionOf(cache->store, d, ordering);
    font->cidCollection = ordering == "GB1"      ? C_PDF_Font::kCollectionGB1
                          : ordering == "CNS1"   ? C_PDF_Font::kCollectionCNS1
                          : ordering == "Japan1" ? C_PDF_Font::kCollectionJapan1
                          : ordering == "Korea1" ? C_PDF_Font::kCollectionKorea1
                                                 : C_PDF_Font::kCollectionOther;
    // The font's own program, not a stand-in for it, knows which character each glyph draws.
    if (!font->cidToUnicode && descendant->HasEmbeddedProgram() && descendant->ownsFace == 1)
      font->faceCidUnicode = FaceCidCharacters(*font);
    descendant->ownsFace = 0;
    descendant->sharedFace = 0;
  }
}

bool BuildsPath(const C_PDF_Operation& op) {
  switch (op.opcode) {
    case kOpMoveTo: case kOpLineTo: case kOpCurveTo: case kOpCurveToV: case kOpCurveToY: case kOpClosePath:
    case kOpRectangle:
      return true;
    default:
      return false;
  }
}

// Builds the path of every run of path construction that begins with m or re, while the cache's
// budgets last; a run past them stays unbuilt and executes at each showing.
void BuildPathRuns(C_PDF_FontCache* cache, C_PDF_ParsedGlyphProcedure& procedure) {
  for (const C_PDF_Operation* op = procedure.operations; op;) {
    if (!BuildsPath(*op)) {
      op = op->next;
      continue;
    }
    bool keep = op->opcode == kOpMoveTo || op->opcode == kOpRectangle;
    C_PDF_GlyphPathRun run;
    run.first = op;
    for (; op && BuildsPath(*op); op = op->next) {
      keep = keep && run.built.path.PointCount() <= C_PDF_FontCache::kMaxGlyphPathRunPoints;
      if (keep) run.built.Execute(*op);
      run.last = op;
      ++run.count;
    }
    const int32_t points = run.built.path.PointCount();
    if (!keep || points > C_PDF_FontCache::kMaxGlyphPathRunPoints) continue;
    const int64_t bytes = int64_t(sizeof run) + int64_t(points) * int64_t(sizeof(folio::platform::PointF) + 1);
    if (cache->glyphPathBytes + bytes > C_PDF_FontCache::kMaxGlyphPathBytes) return;
    cache->glyphPathBytes += bytes;
    procedure.pathRuns.push_back(std::move(run));
  }
}

// Counts the procedure's records and finds whether it only fills (see fillsOnly), with the bounds
// of its path points through its own q, Q and cm.
void ClassifyGlyphProcedure(C_PDF_ParsedGlyphProcedure& procedure) {
  // Deeper q nesting than this is no glyph's: such a procedure is not classed as fills only.
  constexpr size_t kMaxDepth = 64;
  struct Affine {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
  };
  std::vector<Affine> saved;
  Affine m;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  bool fills = true, open = false;
  auto add = [&](double x, double y) {
    const double dx = m.a * x + m.c * y + m.e, dy = m.b * x + m.d * y + m.f;
    if (!std::isfinite(dx) || !std::isfinite(dy)) fills = false;
    x0 = std::min(x0, dx), x1 = std::max(x1, dx), y0 = std::min(y0, dy), y1 = std::max(y1, dy);
  };
  int32_t count = 0;
  for (const C_PDF_Operation* op = procedure.operations; op; op = op->next) {
    ++count;
    if (!fills) continue;
    const auto n = [op](int slot) { return op->Number(slot); };
    if (BuildsPath(*op)) {
      if (!open && op->opcode != kOpMoveTo && op->opcode != kOpRectangle) fills = false;
      open = true;
    }
    switch (op->opcode) {
      case kOpMoveTo: case kOpLineTo: add(n(1), n(2)); break;
      case kOpCurveTo: add(n(1), n(2)), add(n(3), n(4)), add(n(5), n(6)); break;
      case kOpCurveToV: case kOpCurveToY: add(n(1), n(2)), add(n(3), n(4)); break;
      case kOpRectangle:
        add(n(1), n(2)), add(n(1) + n(3), n(2)), add(n(1), n(2) + n(4)), add(n(1) + n(3), n(2) + n(4));
        break;
      case kOpClosePath: break;
      case kOpFill: case kOpFillOld: case kOpFillEvenOdd: case kOpEndPath: open = false; break;
      case kOpClip: case kOpClipEvenOdd: fills = fills && open; break;
      case kOpSave:
        if (saved.size() >= kMaxDepth) fills = false;
        saved.push_back(m);
        break;
      case kOpRestore:
        if (!saved.empty()) m = saved.back(), saved.pop_back();
        break;
      case kOpConcat: {
        const Affine t{n(1), n(2), n(3), n(4), n(5), n(6)};
        m = Affine{t.a * m.a + t.b * m.c, t.a * m.b + t.b * m.d, t.c * m.a + t.d * m.c, t.c * m.b + t.d * m.d,
                   t.e * m.a + t.f * m.c + m.e, t.e * m.b + t.f * m.d + m.f};
        break;
      }
      case kOpLineWidth: case kOpLineCap: case kOpLineJoin: case kOpMiterLimit: case kOpDash:
      case kOpRenderingIntent: case kOpFlatness: case kOpGlyphWidth: case kOpGlyphWidthBox:
      case kOpMarkPoint: case kOpMarkPointProperties: case kOpBeginMarked: case kOpBeginMarkedProperties:
      case kOpEndMarked: case kOpBeginCompatibility: case kOpEndCompatibility:
        break;
      default: fills = false; break;
    }
  }
  procedure.operationCount = count;
  procedure.fillsOnly = fills && !open;
  if (x0 <= x1) procedure.bounds[0] = x0, procedure.bounds[1] = y0, procedure.bounds[2] = x1, procedure.bounds[3] = y1;
}

// The parsed procedure of a CharProcs value: the cache's when the same stream was parsed before;
// null when it cannot be decoded or the cache's budget is spent.
C_PDF_GlyphProcedure GlyphProcedure(C_PDF_FontCache* cache, C_PDF_PageNode* standalone, const C_PDF_Object* value) {
  const bool shared = value->type == kPdfReference;
  const std::pair<int32_t, int32_t> id(value->number, value->generation);
  if (shared)
    if (auto known = cache->glyphProcedures.find(id); known != cache->glyphProcedures.end()) return known->second;
  if (cache->glyphProcedureBytes >= C_PDF_FontCache::kMaxGlyphProcedureBytes) return nullptr;
  std::vector<uint8_t> data;
  if (!DecodeToVector(cache->store, value, data)) return nullptr;
  cache->glyphProcedureBytes += int64_t(data.size());
  // A stream that would overrun the budget is not parsed; the budget counts it all the same, so
  // that no later stream is decoded either.
  if (cache->glyphProcedureBytes > C_PDF_FontCache::kMaxGlyphProcedureBytes) return nullptr;
  auto procedure = std::make_shared<C_PDF_ParsedGlyphProcedure>();
  procedure->operations = ParseStandaloneStream(cache->document, standalone, data.data(), int32_t(data.size()));
  BuildPathRuns(cache, *procedure);
  ClassifyGlyphProcedure(*procedure);
  if (shared) cache->glyphProcedures.emplace(id, procedure);
  return procedure;
}

// The first `count` numbers of the array `array` leads to; false when it holds fewer.
bool NumbersOf(C_PDF_FontCache* cache, const C_PDF_Object* array, double* values, int count) {
  std::unique_ptr<C_PDF_Object> a = TryResolve(cache->store, array);
  if (!a || a->type != kPdfArray) return false;
  int n = 0;
  for (const C_PDF_Object* v = a->child.get(); v && n < count; v = v->next.get())
    if (NumberOf(cache->store, v, values[n], false)) ++n;
  return n == count;
}

void BuildType3Glyphs(C_PDF_FontCache* cache, C_PDF_Font* font) {
  auto glyphs = std::make_unique<C_PDF_Type3Glyphs>();
  C_PDF_Object *matrix, *charProcs;
  font->dictionary->Lookup("FontMatrix", matrix);
  font->dictionary->Lookup("CharProcs", charProcs);
  if (double values[6]; NumbersOf(cache, matrix, values, 6)) std::copy(values, values + 6, glyphs->fontMatrix);
  std::unique_ptr<C_PDF_Object> procs = TryResolve(cache->store, charProcs);
  double tallestInk = 0.0;
  if (procs && procs->IsDictionary()) {
    C_PDF_PageNode standalone;
    standalone.InitStandalone();
    for (const C_PDF_DictEntry* e = procs->entries.get(); e; e = e->next.get()) {
      if (!e->key || !e->value) continue;
      C_PDF_Type3Glyph glyph;
      glyph.name = e->key->Text();
      glyph.procedure = GlyphProcedure(cache, &standalone, e->value.get());
      glyph.operations = glyph.procedure ? glyph.procedure->operations : nullptr;
      if (glyph.procedure && glyph.procedure->bounds[0] <= glyph.procedure->bounds[2])
        tallestInk = std::max(tallestInk, glyph.procedure->bounds[3] - glyph.procedure->bounds[1]);
      glyphs->byName.emplace(glyph.name, glyphs->glyphs.size());
      glyphs->glyphs.push_back(std::move(glyph));
    }
  }
  // The box is the font's em when its glyphs fill it: drawn ink (glyphs of bitmaps draw none) no
  // taller than the box and at least a quarter of it.
  C_PDF_Object* box = nullptr;
  font->dictionary->Lookup("FontBBox", box);
  if (double values[4]; NumbersOf(cache, box, values, 4)) {
    const double height = std::fabs(values[3] - values[1]);
    if (std::isfinite(height) && height > 0.0 &&
        (tallestInk == 0.0 || (tallestInk <= height * 1.05 && tallestInk >= height / 4)))
      glyphs->boxHeight = height;
  }
  font->type3Glyphs = std::move(glyphs);
}

// Hands each code a Differences array names to `take` (code, glyph name) until `take` returns true;
// true when it did. A number sets the next code; codes outside one byte name nothing a simple font
// can show.
template <typename Take>
bool ForEachDifference(C_PDF_ObjectStore* store, const C_PDF_Object* differences, Take take) {
  std::unique_ptr<C_PDF_Object> list = TryResolve(store, differences);
  if (!list || list->type != kPdfArray) return false;
  int64_t code = 0;
  for (const C_PDF_Object* v = list->child.get(); v; v = v->next.get()) {
    double number = 0;
    if (v->type == kPdfName) {
      if (code >= 0 && code <= 255 && take(uint8_t(code), v->Text())) return true;
      if (code < 1 << 20) ++code;
    } else if (NumberOf(store, v, number, true)) {
      code = int64_t(number);
    }
  }
  return false;
}

void ReadEncoding(C_PDF_FontCache* cache, C_PDF_Font* font, const C_PDF_Object* value) {
  const bool zapf = std::strcmp(font->faceName, kZapfDingbatsLabel) == 0;
  auto defaultRule = [&]() -> uint8_t {
    if (zapf) return C_PDF_Font::kEncodingZapfDingbats;
    // The standard Symbol font, not embedded: its built-in encoding is its own, not the standard
    // one (its code 0x61 is alpha, not a).
    if (std::strcmp(font->faceName, "Symbol") == 0 && !font->HasEmbeddedProgram()) return C_PDF_Font::kEncodingSymbol;
    if (!font->descriptor || (!font->descriptor->embedded && font->nonsymbolic)) return C_PDF_Font::kEncodingStandard;
    if (std::strstr(font->faceName, "Wingdings")) return C_PDF_Font::kEncodingWingdings;
    return C_PDF_Font::kEncodingNone;
  };
  std::unique_ptr<C_PDF_Object> encoding = value ? TryResolve(cache->store, value) : nullptr;
  if (!encoding) {
    font->encoding = defaultRule();
  } else if (encoding->type == kPdfName) {
    font->encoding = EncodingOfName(encoding.get());
  } else if (encoding->IsDictionary()) {
    C_PDF_Object *base, *differences;
    encoding->Lookup("BaseEncoding", base);
    encoding->Lookup("Differences", differences);
    std::unique_ptr<C_PDF_Object> baseName = TryResolve(cache->store, base);
    font->encoding = baseName && baseName->type == kPdfName ? EncodingOfName(baseName.get()) : defaultRule();
    ForEachDifference(cache->store, differences, [font](uint8_t code, const char* name) {
      font->SetDifferencesName(code, name);
      if (font->type3Glyphs) font->type3Glyphs->names[code] = name;
      return false;
    });
  } else {
    font->encoding = defaultRule();
  }
}

bool NameSpellsLetter(const char* glyphName) {
  uint16_t unit = 0;
  return glyphName && GlyphNameToUnicode(glyphName, "", unit) && IsUnicodeLetter(char16_t(unit));
}

// Whether the built-in encoding of the font's own program (a Type 1 or CFF program read without an
// Encoding entry) names letters. The face's character map is put back as it was.
bool ProgramEncodingSpellsLetters(C_PDF_Font* font) {
  FT_Face face = font->face;
  if (!face || font->ownsFace != 1 || !font->HasEmbeddedProgram() || !FT_HAS_GLYPH_NAMES(face)) return false;
  FT_CharMap builtIn = nullptr;
  for (FT_Int i = 0; i < face->num_charmaps && !builtIn; ++i)
    if (face->charmaps[i]->encoding == FT_ENCODING_ADOBE_CUSTOM ||
        face->charmaps[i]->encoding == FT_ENCODING_ADOBE_STANDARD)
      builtIn = face->charmaps[i];
  if (!builtIn) return false;
  FT_CharMap was = face->charmap;
  bool letter = false;
  if (FT_Set_Charmap(face, builtIn) == 0) {
    char name[64];
    for (FT_ULong code = 0; code < 256 && !letter; ++code) {
      const FT_UInt glyph = FT_Get_Char_Index(face, code);
      letter = glyph != 0 && FT_Get_Glyph_Name(face, glyph, name, sizeof name) == 0 && NameSpellsLetter(name);
    }
  }
  face->charmap = was;
  return letter;
}

// Whether the font's codes decode to letters: through its ToUnicode map, the characters of its CID
// collection, the glyph names of its Encoding (a standard base encoding names letters), or, without
// an Encoding, the built-in encoding of its embedded program.
bool SpellsLetters(C_PDF_FontCache* cache, C_PDF_Font* font, const C_PDF_Object* encodingValue) {
  // Enough for any real map to show a letter among its first lines.
  constexpr int32_t kMaxCharactersLooked = 4096;
  if (font->toUnicode && ToUnicodeGivesLetter(*font->toUnicode, kMaxCharactersLooked)) return true;
  if (font->cidToUnicode) return true;
  std::unique_ptr<C_PDF_Object> encoding = encodingValue ? TryResolve(cache->store, encodingValue) : nullptr;
  if (!encoding) return ProgramEncodingSpellsLetters(font);
  const C_PDF_Object* base = encoding.get();
  std::unique_ptr<C_PDF_Object> baseName;
  if (encoding->IsDictionary()) {
    C_PDF_Object *baseEntry, *differences;
    encoding->Lookup("BaseEncoding", baseEntry);
    encoding->Lookup("Differences", differences);
    if (ForEachDifference(cache->store, differences,
                          [](uint8_t, const char* name) { return NameSpellsLetter(name); }))
      return true;
    baseName = TryResolve(cache->store, baseEntry);
    if (!baseName) return ProgramEncodingSpellsLetters(font);
    base = baseName.get();
  }
  return base && base->type == kPdfName && EncodingOfName(base) != C_PDF_Font::kEncodingNone;
}

// Whether every Differences name is a, c, g or G and the decimal number of its own code (a73 at
// 73, G065 at 65), with one at least, in a font that is no dingbat font: producers of Type 3
// fonts number their glyphs so, and such names are no dingbat names (a73 is one in a dingbat font).
bool NamesNumberCodes(const C_PDF_Font& font) {
  if (font.encoding == C_PDF_Font::kEncodingZapfDingbats || std::strcmp(font.faceName, kZapfDingbatsLabel) == 0)
    return false;
  std::string base = font.baseFontName;
  for (char& c : base) c = char(std::tolower(uint8_t(c)));
  if (base.find("dingbat") != std::string::npos) return false;
  int32_t named = 0;
  for (int code = 0; code < 256; ++code) {
    const char* name = font.differencesNames[code];
    if (!name || std::strcmp(name, ".notdef") == 0) continue;
    if (std::strchr("acgG", name[0]) == nullptr || name[1] == 0) return false;
    int32_t number = 0;
    for (const char* p = name + 1; *p; ++p) {
      if (*p < '0' || *p > '9' || p - name > 4) return false;
      number = number * 10 + (*p - '0');
    }
    if (number != code) return false;
    ++named;
  }
  return named > 0;
}

bool NamesNumberGlyphs(const C_PDF_Font& font) {
  if ((font.kind != C_PDF_Font::kType1 && font.kind != C_PDF_Font::kTrueType) || font.toUnicode || !font.face ||
      font.ownsFace != 1)
    return false;
  bool lowCode = false;
  for (int code = 0; code < 256; ++code) {
    const char* name = font.differencesNames[code];
    if (!name || std::strcmp(name, ".notdef") == 0) continue;
    char16_t units[kCMapMaxUnits];
    if (GlyphNameToUnicode(name, font.faceName, units, kCMapMaxUnits) > 0) return false;
    lowCode = lowCode || code < 32;
  }
  return lowCode;
}

void FillEncodingNames(C_PDF_Font* font) {
  if (const GlyphNameTable* table = EncodingTable(font->encoding))
    for (int c = 0; c < 256; ++c) {
      const char* name = nullptr;
      if (GlyphNameTable::ReverseLookup(table, uint16_t(c), name)) font->encodingNames[c] = name;
    }
  if (font->encoding == C_PDF_Font::kEncodingWinAnsi) {
    static const char* const kBullet = "bullet";
    for (int c = 32; c < 256; ++c)
      if (!font->encodingNames[c] && !font->differencesNames[c]) font->encodingNames[c] = kBullet;
  }
  if (font->kind == C_PDF_Font::kTrueType && font->hasEncodingEntry)
    for (int c = 0; c < 256; ++c) {
      if (font->encodingNames[c] || font->differencesNames[c]) continue;
      const char* name = nullptr;
      if (GlyphNameTable::ReverseLookup(&g_standardEncoding, uint16_t(c), name)) font->encodingNames[c] = name;
    }
}

void ReadWidths(C_PDF_ObjectStore* store, C_PDF_Font* font, const FontEntries& entries) {
  double first = 0;
  if (!entries.widths || !NumberOf(store, entries.firstChar, first, true)) return;
  std::unique_ptr<C_PDF_Object> array = TryResolve(store, entries.widths);
  if (!array || array->type != kPdfArray) return;
  // Once the file gives widths, a code outside the array is as wide as the descriptor's
  // MissingWidth (0 without one), not as the face's glyph: the file's text is laid out with it.
  if (font->kind == C_PDF_Font::kType1 || font->kind == C_PDF_Font::kTrueType) {
    double missing = 0;
    C_PDF_Object* value = nullptr;
    if (font->descriptor && font->descriptor->dictionary && font->descriptor->dictionary->Lookup("MissingWidth", value))
      if (!NumberOf(store, value, missing, false) || !std::isfinite(missing)) missing = 0;
    std::fill_n(font->widths, 256, missing);
  }
  int64_t code = int64_t(first);
  for (const C_PDF_Object* v = array->child.get(); v && code <= 255; v = v->next.get(), ++code) {
    double width = 0;
    if (code >= 0 && NumberOf(store, v, width, false)) font->widths[code] = width;
  }
}

// ZAPFDING.TTF beside the executable, else beside the library; read once per conversion.
bool ReadZapfDingbats(C_PDF_FontCache* cache, Program& program) {
  for (const std::string& folder : {folio::platform::ExecutableFolder(), folio::platform::CodeFolder()}) {
    if (folder.empty()) continue;
    const std::string path = folder + "ZAPFDING.TTF";
    if (KnownInstalledFile(cache, path, program)) return true;
    folio::platform::ReadOnlyFile file(path);
    if (!file.IsOpen()) continue;
    std::vector<uint8_t> bytes(static_cast<size_t>(kZapfDingbatsMaxSize));
    const int64_t n = file.ReadAt(0, bytes.data(), bytes.size());
    if (n <= 0) continue;
    bytes.resize(size_t(n));
    program = AddInstalledFile(cache, path, std::make_shared<const folio::platform::FontBytes>(std::move(bytes)));
    return true;
  }
  return false;
}

void OpenInstalledFace(C_PDF_FontCache* cache, C_PDF_Font* font, const FontEntries& entries) {
  std::string face;
  if (font->baseFontName.empty()) {
    std::string times = "Times New Roman";
    face = "Times New Roman";
    font->matched = MapBaseFontName(SystemFontTable, times, face);
  } else {
    MatchFontFace(SystemFontTable, *font, font->baseFontName, face);
  }
  (void)entries;
  CloseFace(font);
  bool fallback = false;
  if (face == kZapfDingbatsLabel) {
    // Without the file the font has no face: its text still maps, its glyphs are not drawn.
    if (!ReadZapfDingbats(cache, font->programBytes)) return;
    LoadFontProgram(font->programBytes->data(), font->programBytes->size(), &cache->freeType, font, 0, fallback,
                    cache);
    return;
  }
  int32_t faceIndex = 0;
  std::string path;
  if (!InstalledProgram(cache, font, face, font->programBytes, faceIndex, &path)) {
    // No installed data for the face: the Times New Roman stand-in, through the refusal path.
    LoadFontProgram(nullptr, 0, &cache->freeType, font, 0, fallback, cache);
    return;
  }
  if (ShareInstalledFace(cache, font, path, faceIndex)) return;
  LoadFontProgram(font->programBytes->data(), font->programBytes->size(), &cache->freeType, font, faceIndex, fallback,
                  cache);
}

void ChooseFaceName(C_PDF_Font* font) {
  std::string face = "Times New Roman";
  if (!font->baseFontName.empty()) {
    const C_FontStyle shown = MatchFontFace(SystemFontTable, *font, font->baseFontName, face);
    font->style = uint8_t((shown.bold ? kFontStyleBold : 0) | (shown.italic ? kFontStyleItalic : 0));
    font->matched = 1;
  }
  CopyFaceName(font, face);
  if (face == kZapfDingbatsLabel) font->symbolic = 1;
}

// A BaseFont written as a string, as a producer may slip, names the font as the name would: its
// printable ASCII characters, read as UTF-16 after a byte order mark; the NULs of a name written
// two bytes a character are no part of it ("AACADT+\0A\0r\0i\0a\0l" is AACADT+Arial).
std::string FontNameOfString(const std::string& bytes) {
  const bool wide = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF;
  std::string name;
  // No longer than a name may be (127 bytes).
  for (size_t i = wide ? 2 : 0; i < bytes.size() && name.size() < 127; i += wide ? 2 : 1) {
    const unsigned unit = wide ? (i + 1 < bytes.size() ? uint8_t(bytes[i]) << 8 | uint8_t(bytes[i + 1]) : 0u)
                               : uint8_t(bytes[i]);
    if (unit > 0x20 && unit < 0x7F) name += char(unit);
  }
  return name;
}

// A simple font without a program, a ToUnicode map or Differences whose BaseFont is a Chinese name
// in GBK ("\xBA\xDA\xCC\xE5", 黑体): programs of Chinese systems write such a font's text in GBK
// as well, an ideograph as a lead and a trail byte, for the installed face of that name to show. Its
// codes are then read through GBK's CMap and the characters of the GB1 collection; a name whose
// bytes above 0x7F are not all GBK ideographs leaves the font's codes one byte each.
void ReadGbkCodes(C_PDF_FontCache* cache, C_PDF_Font* font) {
  if ((font->kind != C_PDF_Font::kType1 && font->kind != C_PDF_Font::kTrueType) || font->HasEmbeddedProgram() ||
      font->toUnicode || std::any_of(std::begin(font->differencesNames), std::end(font->differencesNames),
                                     [](const char* name) { return name != nullptr; }))
    return;
  const std::string& name = font->baseFontName;
  if (std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; })) return;
  std::shared_ptr<const C_PDF_CidToUnicode> characters = CollectionCidToUnicode("Adobe", "GB1");
  if (!characters) return;
  if (!cache->gbkCMap) {
    auto cmap = std::make_shared<C_PDF_CidCMap>();
    if (!LoadNamedCMap(cmap.get(), "GBK-EUC-H")) return;
    cache->gbkCMap = std::move(cmap);
  }
  const C_PDF_CidCMap* cmap = cache->gbkCMap.get();
  for (size_t i = 0; i < name.size(); ++i) {
    if (uint8_t(name[i]) < 0x80) continue;
    const uint8_t* pair = reinterpret_cast<const uint8_t*>(name.data()) + i;
    int32_t length = 2;
    uint16_t cid = 0;
    char16_t unit[kCMapMaxUnits];
    if (i + 1 >= name.size() || !CidLookup(cmap, pair, 2, length, cid) || length != 2 ||
        characters->Lookup(cid, unit) != 1 || unit[0] < 0x3400 || unit[0] > 0x9FFF)
      return;
    ++i;
  }
  font->cidCMap = cache->gbkCMap;
  font->cidToUnicode = std::move(characters);
}

// Whether a font is one of the icon fonts web pages draw their buttons and symbols with, by its
// name: Material Icons and Symbols, Font Awesome, Glyphicons, Ionicons, Segoe's icon faces and the
// "iconfont" faces that icon sites generate. Their codes are private-use values or whatever the
// subset was given ("!", "\"", "#" for the first icons printed), which no installed face draws as
// the icons. Only a font with a program of its own can draw them.
bool DrawsIcons(const C_PDF_Font& font) {
  const C_PDF_Font& program = font.kind == C_PDF_Font::kType0 && font.descendant ? *font.descendant : font;
  if (font.kind != C_PDF_Font::kType3 && !program.HasEmbeddedProgram()) return false;
  std::string name = font.baseFontName.empty() ? program.baseFontName : font.baseFontName;
  // Past a subset's tag ("ABCDEF+").
  if (name.size() > 7 && name[6] == '+') name.erase(0, 7);
  std::string key;
  for (const char ch : name) {
    if (ch == ' ' || ch == '-' || ch == '_') continue;
    key += char(std::tolower(static_cast<unsigned char>(ch)));
  }
  for (const char* part : {"icons", "iconfont", "icomoon", "fontawesome", "materialsymbols", "segoemdl2"}) {
    if (key.find(part) != std::string::npos) return true;
  }
  return false;
}

}  // namespace

C_PDF_Font* C_PDF_Font::Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry& entry) {
  return Load(cache, resources, &entry, nullptr, 0);
}

C_PDF_Font* C_PDF_Font::Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                             const C_PDF_Object* object, int depth) {
  if (!cache) return nullptr;
  const C_PDF_Object* value = entry ? entry->value.get() : object;
  if (!value) return nullptr;
  const uint64_t reference = uint64_t(uint32_t(value->number)) << 32 | uint32_t(value->generation);
  if (entry && value->type == kPdfReference)
    if (auto known = cache->byReference.find(reference); known != cache->byReference.end()) return known->second;
  // A direct font dictionary is found by its contents: pages that each hold a copy of it (in
  // resources of their own) share one font instead of loading its program again for each page.
  std::string directKey;
  if (entry && value->IsDictionary()) {
    AppendObjectKey(*value, directKey);
    if (auto known = cache->byDirectKey.find(directKey); known != cache->byDirectKey.end()) return known->second;
  }
  // A font decoded on an earlier page comes back from the kept store as it was.
  if (entry && cache->keptPrograms && (value->type == kPdfReference || !directKey.empty())) {
    C_PDF_KeptFontPrograms::FontUnit unit = cache->keptPrograms->TakeFont(
        directKey.empty() ? C_PDF_KeptFontPrograms::FontKey(value->number, value->generation)
                          : C_PDF_KeptFontPrograms::DirectFontKey(directKey));
    if (!unit.empty()) {
      ++loadCounts.keptFontReuses;
      C_PDF_Font* font = unit.back().get();
      if (directKey.empty())
        cache->byReference.emplace(reference, font);
      else
        cache->byDirectKey.emplace(font->directKey, font);
      for (auto& f : unit) cache->fonts.push_back(std::move(f));
      return font;
    }
  }
  const std::pair<int32_t, int32_t> id(value->type == kPdfReference ? value->number : -1,
                                       value->type == kPdfReference ? value->generation : -1);
  if (cache->loading.size() >= size_t(kMaxLoadNesting)) return nullptr;
  if (id.first >= 0 && std::find(cache->loading.begin(), cache->loading.end(), id) != cache->loading.end())
    return nullptr;
  struct Nesting {
    std::vector<std::pair<int32_t, int32_t>>& list;
    Nesting(std::vector<std::pair<int32_t, int32_t>>& list, std::pair<int32_t, int32_t> id) : list(list) {
      list.push_back(id);
    }
    ~Nesting() { list.pop_back(); }
  } nesting(cache->loading, id);

  auto font = std::make_unique<C_PDF_Font>();
  ++loadCounts.fontLoads;
  C_PDF_ObjectStore* store = cache->store;
  if (entry) {
    if (value->type == kPdfReference) {
      font->number = value->number;
      font->generation = value->generation;
    }
    font->directKey = std::move(directKey);
    font->dictionary = TryResolve(store, value);
  } else {
    std::unique_ptr<C_PDF_Object> array;
    const C_PDF_Object* list = value;
    if (value->type != kPdfArray) {
      array = TryResolve(store, value);
      list = array.get();
    }
    if (list && list->type == kPdfArray && list->child) font->dictionary = TryResolve(store, list->child.get());
    else if (list && list->IsDictionary()) font->dictionary = TryResolve(store, list);
  }
  if (!font->dictionary || !font->dictionary->IsDictionary()) return nullptr;

  const FontEntries entries(*font->dictionary);
  font->kind = KindOf(entries.subtype);
  if (entries.baseFont) {
    std::unique_ptr<C_PDF_Object> name;
    const C_PDF_Object* b = entries.baseFont;
    if (b->type == kPdfReference) {
      name = TryResolve(store, b);
      b = name.get();
    }
    if (b && b->type == kPdfName) font->baseFontName = b->Text();
    if (b && b->type == kPdfString) font->baseFontName = FontNameOfString(b->text);
  }
  if (entries.fontDescriptor) ReadDescriptor(cache, font.get(), entries.fontDescriptor);
  // A Type 3 font has no BaseFont; a browser's names the face it was made from in its descriptor.
  if (font->kind == kType3 && font->baseFontName.empty() && font->descriptor && font->descriptor->dictionary) {
    C_PDF_Object* value = nullptr;
    font->descriptor->dictionary->Lookup("FontName", value);
    std::unique_ptr<C_PDF_Object> name = TryResolve(store, value);
    if (name && name->type == kPdfName) font->baseFontName = name->Text();
  }
  if (entries.toUnicode && entry) {
    ++loadCounts.toUnicodeParses;
    auto cmap = std::make_unique<C_PDF_ToUnicodeCMap>();
    bool ok = false;
    try {
      ok = ParseToUnicodeCMap(store, cmap.get(), entries.toUnicode);
    } catch (const C_PDF_Exception&) {
      ok = false;
    }
    if (ok) font->toUnicode = std::move(cmap);
  }
  if (font->kind == kType0) LoadType0Parts(cache, resources, font.get(), entries, depth);
  if (font->kind == kType3) {
    if (entries.resources && resources && resources->resourceCache)
      font->type3Resources = std::make_unique<C_PDF_Resources>(entries.resources, store, resources->resourceCache);
    BuildType3Glyphs(cache, font.get());
  }
  // Asked before a face is chosen, and only of a font flagged symbolic: the others are text fonts
  // whatever their codes.
  font->spellsLetters = font->symbolic && SpellsLetters(cache, font.get(), entries.encoding);
  // A face from the file, or a stand-in for a program FreeType refused (owns-face 2), counts as
  // the font's own only in the first case.
  if (font->kind != kType3 && font->ownsFace != 1) OpenInstalledFace(cache, font.get(), entries);
  if (font->ownsFace == 2) font->ownsFace = 1;
  ChooseFaceName(font.get());
  font->hasEncodingEntry = entries.encoding != nullptr;
  if (font->kind != kType0 && font->kind != 0) {
    ReadEncoding(cache, font.get(), entries.encoding);
    FillEncodingNames(font.get());
    font->namesNumberCodes = NamesNumberCodes(*font) ? 1 : 0;
    font->namesNumberGlyphs = !font->namesNumberCodes && NamesNumberGlyphs(*font) ? 1 : 0;
  }
  ReadWidths(store, font.get(), entries);
  ReadGbkCodes(cache, font.get());
  SelectCharMap(font.get(), &cache->freeType);
  if (font->face) font->charMap = font->face->charmap;
  font->symbolEncoded = std::strcmp(font->faceName, "Symbol") == 0;
  font->drawsIcons = DrawsIcons(*font) ? 1 : 0;
  if (std::strcmp(font->faceName, kZapfDingbatsLabel) == 0)
    CopyFaceName(font.get(), ArialUnicodeInstalled ? "Arial Unicode MS" : "Arial");
  else if (std::strcmp(font->faceName, "Symbol") == 0 && font->toUnicode)
    CopyFaceName(font.get(), "Times New Roman");
  if (entry && value->type == kPdfReference) cache->byReference.emplace(reference, font.get());
  if (!font->directKey.empty()) cache->byDirectKey.emplace(font->directKey, font.get());
  cache->fonts.push_back(std::move(font));
  return cache->fonts.back().get();
}

C_PDF_FontCache::C_PDF_FontCache(C_PDF_Document* document, C_PDF_ObjectStore* store, FT_LibraryRec_* library)
    : document(document), store(store) {
  ownsLibrary = library == nullptr;
  if (!library && FT_Init_FreeType(&library) != 0) FatalInternalError(14);
  freeType.library = library;
}

void C_PDF_FontCache::KeepFonts(C_PDF_KeptFontPrograms& kept) {
  std::unordered_map<const C_PDF_Font*, size_t> at;
  for (size_t i = 0; i < fonts.size(); ++i) at.emplace(fonts[i].get(), i);
  std::unordered_map<const C_PDF_Font*, std::string> keys;
  for (const auto& [reference, font] : byReference)
    keys.emplace(font, C_PDF_KeptFontPrograms::FontKey(int32_t(reference >> 32), int32_t(uint32_t(reference))));
  for (const auto& [contents, font] : byDirectKey) keys.emplace(font, C_PDF_KeptFontPrograms::DirectFontKey(contents));
  auto keepable = [&](const C_PDF_Font* f) {
    return f && f->kind != C_PDF_Font::kType3 && !f->type3Resources && at.count(f) && fonts[at[f]];
  };
  // In load order, so that the store's order of use does not depend on how the maps hash.
  for (size_t i = 0; i < fonts.size(); ++i) {
    C_PDF_Font* font = fonts[i].get();
    auto key = font ? keys.find(font) : keys.end();
    if (key == keys.end() || !keepable(font) || (font->descendant && !keepable(font->descendant))) continue;
    C_PDF_KeptFontPrograms::FontUnit unit;
    for (C_PDF_Font* f : {font->descendant, font}) {
      if (!f) continue;
      // The glyph bitmaps belong to the page's rendering and its budget.
      f->glyphSlots.reset();
      f->glyphSlotBytes = 0;
      unit.push_back(std::move(fonts[at[f]]));
    }
    kept.KeepFont(key->second, std::move(unit));
  }
  byReference.clear();
  byDirectKey.clear();
  std::erase_if(fonts, [](const std::unique_ptr<C_PDF_Font>& f) { return !f; });
}

int64_t C_PDF_FontCache::MemoryBytes() {
  for (; countedFonts_ < fonts.size(); ++countedFonts_) {
    const C_PDF_Font* font = fonts[countedFonts_].get();
    if (!font) continue;
    countedBytes_ += FontMemoryBytes(*font);
    for (const auto* program : {font->programBytes.get(), font->descriptor ? font->descriptor->program.get() : nullptr})
      if (program && countedPrograms_.insert(program).second) countedBytes_ += int64_t(program->size());
  }
  return countedBytes_;
}

void C_PDF_FontCache::Release() {
  // A Type 0 font's face reads program bytes its descendant keeps, and the descendant comes first in
  // load order: every face is closed before any font lets go of its bytes.
  for (auto& font : fonts) CloseFace(font.get());
  for (auto& font : fonts) font->Release();
  fonts.clear();
  byReference.clear();
  byDirectKey.clear();
  installedPrograms.clear();
  installedFiles.clear();
  gbkCMap.reset();
  glyphProcedures.clear();
  glyphProcedureBytes = 0;
  glyphPathBytes = 0;
  if (freeType.library && ownsLibrary) FT_Done_FreeType(freeType.library);
  freeType.library = nullptr;
}

// ---- widths --------------------------------------------------------------------------------------

bool FontCid(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, uint16_t& cid) {
  if (!font || !bytes || count <= 0) return false;
  if (font->cidCMap) {
    int32_t length = codeLength;
    return CidLookup(font->cidCMap.get(), bytes, count, length, cid);
  }
  const int32_t n = std::min(codeLength > 0 ? codeLength : 2, count);
  cid = n >= 2 ? uint16_t(bytes[n - 2] << 8 | bytes[n - 1]) : bytes[0];
  return true;
}

double GlyphWidth(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, uint8_t scaled) {
  if (!font || font->kind == 0 || font->kind == -1 || !bytes || count <= 0) return 0.0;
  if (font->kind == C_PDF_Font::kType0) {
    uint16_t cid = 0;
    if (!FontCid(font, bytes, count, codeLength, cid)) return 0.0;
    return CodeWidth(font, cid, scaled);
  }
  // A GBK font's ideograph is as wide as its two bytes.
  if (codeLength == 2 && count >= 2 && font->cidCMap) {
    const double lead = CodeWidth(font, bytes[0], 0), trail = CodeWidth(font, bytes[1], 0);
    const double width = lead >= 0.0 && trail >= 0.0 ? lead + trail : 1000.0;
    return scaled ? width * 0.001 : width;
  }
  return CodeWidth(font, bytes[0], scaled);
}

void VerticalGlyphMetrics(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, double w0,
                          double& w1, double& vx, double& vy) {
  w1 = -1.0, vx = w0 / 2.0, vy = 0.88;
  if (!font) return;
  w1 = font->verticalDefault[1] * 0.001;
  vy = font->verticalDefault[0] * 0.001;
  uint16_t cid = 0;
  if (!font->verticalMetrics || !FontCid(font, bytes, count, codeLength, cid)) return;
  const float* m = font->verticalMetrics.get() + 3 * size_t(cid);
  if (std::isnan(m[0])) return;
  w1 = m[0] * 0.001, vx = m[1] * 0.001, vy = m[2] * 0.001;
}

double CodeWidth(const C_PDF_Font* font, uint32_t code, uint8_t scaled) {
  if (!font || font->kind == 0 || font->kind == -1) return 0.0;
  double width;
  if (font->kind == C_PDF_Font::kType0) {
    if (!font->cidWidths) return scaled ? 1.0 : 1000.0;
    if (code >= uint32_t(kCidCount)) return 0.0;
    width = font->cidWidths[code];
  } else {
    if (code > 255) return 0.0;
    width = font->widths[code];
  }
  if (font->kind == C_PDF_Font::kType3 && scaled) {
    const double m0 = font->type3Glyphs ? font->type3Glyphs->fontMatrix[0] : 0.001;
    return (width == -1.0 ? 1000.0 : width) * m0;
  }
  if (width == -1.0) return scaled ? 1.0 : -1.0;
  return scaled ? width * 0.001 : width;
}

void SetCodeWidth(C_PDF_Font* font, uint32_t code, double width) {
  if (!font) return;
  if (font->kind == C_PDF_Font::kType0) {
    if (code >= uint32_t(kCidCount)) return;
    if (!font->cidWidths) {
      font->cidWidths.reset(new double[kCidCount]);
      std::fill_n(font->cidWidths.get(), kCidCount, -1.0);
    }
    font->cidWidths[code] = width;
  } else if (code <= 255) {
    font->widths[code] = width;
  }
}
