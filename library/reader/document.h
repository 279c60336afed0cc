#pragma once
// The reader's front door: opens a PDF file, owns every part of the reader, and hands out pages
// with or without their resources and contents.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "content/font_list.h"

class C_PDF_Catalog;
class C_PDF_FileReader;
class C_PDF_Lexer;
class C_PDF_ObjectStore;
class C_PDF_PageNode;
class C_PDF_PageTree;
class C_PDF_ResourceCache;
class C_PDF_SecurityHandler;
class C_PDF_AcroForm;
class C_PDF_Trailer;
class C_PDF_XRef;

class C_PDF_DocumentRoot {
 public:
  static constexpr int kVLineSlots = 150;
  static constexpr int32_t kDefaultYHLine = 12;

  C_PDF_DocumentRoot();
  virtual ~C_PDF_DocumentRoot();

  virtual bool PurgeResources(bool force) = 0;
  virtual C_PDF_PageNode* GetPage(int32_t pageNumber, bool loadContents) = 0;
  virtual C_PDF_PageNode* GetPageWithResources(int32_t pageNumber, bool loadContents) = 0;

  int32_t pageCount = 0;   // 0 until open; the tree's Count after; lowered by page access
  uint8_t imageBased = 0;  // set only by IsImageBasedDocument
  // Table-line parameters of the conversion template, for the layout analysis.
  int32_t YHLine1 = kDefaultYHLine;
  int32_t YHLine2 = kDefaultYHLine;
  int32_t KVLines = -1;
  int32_t aVLines[kVLineSlots] = {};
  std::string aVLineTypes[kVLineSlots];
  uint8_t templateRead = 0;
  std::string templateName;
  uint8_t dateFormat = 2;  // 3 once a day-first slash date is met
  uint8_t yearDigits = 0;  // year digits minus one of the last date read
};

// The operations a document offers beyond the root's.
class C_PDF_DocumentBase : public C_PDF_DocumentRoot {
 public:
  // The text kind of a page's content (1: only ordinary text) as the operation cache gives it; this is
  // how the image-based test reaches that cache.
  using PageTextKind = std::function<int32_t(int32_t pageNumber)>;

  virtual bool Open(const char* path, const char* password) = 0;
  virtual void ReloadPages(const PageTextKind& textKind) = 0;
  virtual void Unused(int32_t) = 0;
};

class C_PDF_Document : public C_PDF_DocumentBase {
 public:
  C_PDF_Document();
  ~C_PDF_Document() override;
  C_PDF_Document(const C_PDF_Document&) = delete;
  C_PDF_Document& operator=(const C_PDF_Document&) = delete;

  bool PurgeResources(bool force) override;
  C_PDF_PageNode* GetPage(int32_t pageNumber, bool loadContents) override;
  C_PDF_PageNode* GetPageWithResources(int32_t pageNumber, bool loadContents) override;
  // Opens the file and reads its structure. Throws C_PDF_Exception when the file cannot be opened
  // (code 1) or its trailer, cross-reference, security handler, catalog or page tree fail.
  bool Open(const char* path, const char* password) override;
  // The tree is always built whole, so this only purges and runs the image-based test.
  void ReloadPages(const PageTextKind& textKind) override;
  void Unused(int32_t) override {}

  // Frees everything Open built; never fails.
  void Close();

  std::unique_ptr<C_PDF_Lexer> lexer;
  std::unique_ptr<C_PDF_Trailer> trailer;
  std::unique_ptr<C_PDF_XRef> xref;
  std::unique_ptr<C_PDF_Catalog> catalog;
  std::unique_ptr<C_PDF_PageTree> pageTree;
  // Owned; none when the file is not encrypted (see Open).
  C_PDF_SecurityHandler* securityHandler = nullptr;
  std::unique_ptr<C_PDF_AcroForm> acroForm;  // read from the catalog's AcroForm at open
  std::string path;
  std::unique_ptr<C_PDF_FileReader> fileReader;
  std::unique_ptr<C_PDF_ResourceCache> resourceCache;
  std::unique_ptr<C_PDF_ObjectStore> store;
  C_PDF_FontList fontList;  // the run-style list of the conversion
};

// Sets the document's image-based flag when fewer than 3 in 10 of its first (up to 10) pages hold
// only ordinary text (text kind 1). The flag is never cleared.
void IsImageBasedDocument(C_PDF_DocumentRoot& document, const C_PDF_DocumentBase::PageTextKind& textKind);
