#pragma once
// PDF fonts as the document's font cache keeps them. Font loading fills the font record; the cache
// holds every font loaded since the last memory purge.
#include <cstdint>
#include <memory>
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
