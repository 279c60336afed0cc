#pragma once
// PDF fonts as the document's font cache keeps them. Font loading fills the font record; the cache
// holds every font loaded since the last memory purge.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "reader/object.h"

class C_PDF_Document;
class C_PDF_ObjectStore;
class C_PDF_Resources;
class C_PDF_FontCache;

class C_PDF_Font {
 public:
  C_PDF_Font();
  ~C_PDF_Font();
  C_PDF_Font(const C_PDF_Font&) = delete;
  C_PDF_Font& operator=(const C_PDF_Font&) = delete;

  // The font named by a Font resource entry, loaded through the cache (or found there); null when it
  // cannot be loaded.
  static C_PDF_Font* Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry& entry);
  void Release();

  std::unique_ptr<C_PDF_Resources> type3Resources;  // a Type 3 font's own Resources, or none

  // Kinds of font, as the Subtype names them.
  static constexpr int8_t kType0 = 1, kType1 = 2, kType3 = 4, kTrueType = 8;

  int8_t kind = 0;           // one of the kinds above; -1 another Subtype; 0 none
  std::string baseFontName;  // BaseFont, or the program's PostScript name; empty when none
  // Descriptor flags, one byte each.
  uint8_t fixedPitch = 0;
  uint8_t serif = 0;
  uint8_t symbolic = 0;
  uint8_t script = 0;
  uint8_t nonsymbolic = 0;
  uint8_t italic = 0;
  uint8_t style = 0;  // nothing sets it; copied into glyph records and run styles
  // The installed face that stands for the font in the output, and whether a rule or an installed
  // face gave it.
  char faceName[64] = {};
  uint8_t matched = 0;
};

// The font library handle and its last error code.
struct C_PDF_FreeTypeRecord {
  void* library = nullptr;
  int32_t error = 0;
};

class C_PDF_FontCache {
 public:
  C_PDF_FontCache(C_PDF_Document* document, C_PDF_ObjectStore* store) : document(document), store(store) {}
  ~C_PDF_FontCache() { Release(); }
  C_PDF_FontCache(const C_PDF_FontCache&) = delete;
  C_PDF_FontCache& operator=(const C_PDF_FontCache&) = delete;

  // Releases and frees every font in load order.
  void Release();

  C_PDF_Document* document;
  C_PDF_ObjectStore* store;
  std::vector<std::unique_ptr<C_PDF_Font>> fonts;  // in load order
  C_PDF_FreeTypeRecord freeType;
};
