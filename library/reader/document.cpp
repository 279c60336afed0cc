#include "reader/document.h"

#include <algorithm>

#include "content/resource_cache.h"
#include "reader/acro_form.h"
#include "reader/byte_source.h"
#include "reader/catalog.h"
#include "codecs/decode_scratch.h"
#include "common/conversion_options.h"
#include "reader/exception.h"
#include "reader/lexer.h"
#include "reader/object_store.h"
#include "reader/page_tree.h"
#include "reader/security_handler.h"
#include "reader/xref.h"

C_PDF_DocumentRoot::C_PDF_DocumentRoot() = default;
C_PDF_DocumentRoot::~C_PDF_DocumentRoot() = default;

// Every conversion makes one document: its page pictures start from the default policy again
// until the conversion template sets another.
C_PDF_Document::C_PDF_Document() { Options.UseOCR = 1; }

C_PDF_Document::~C_PDF_Document() { Close(); }

bool C_PDF_Document::Open(const char* filePath, const char*) {
  path = filePath ? filePath : "";
  fileReader = std::make_unique<C_PDF_FileReader>(path);
  // A file that cannot be read fails the open loudly: an empty result must not pass for a conversion.
  if (fileReader->length < 0) throw C_PDF_Exception{1};
  lexer = std::make_unique<C_PDF_Lexer>(fileReader.get());
  trailer = std::make_unique<C_PDF_Trailer>(lexer.get());
  xref = std::make_unique<C_PDF_XRef>(trailer.get());
  EnsureDecodeScratch(DecodeScratch1);
  store = std::make_unique<C_PDF_ObjectStore>(xref.get(), lexer.get(), nullptr);
  // The handler attaches itself to the store; a refused document (codes 2 to 5) ends the open.
  if (trailer->encrypted || xref->encrypted) {
    try {
      securityHandler = new C_PDF_SecurityHandler(trailer.get(), trailer->Encrypt, store.get());
    } catch (const C_PDF_Exception& e) {
      // A damaged file, read by scanning, may hold a copy of itself that was encrypted later with a
      // password we do not have beside its own plain trailer: it is read as the plain file (what the
      // scan found under encryption stays unreadable either way).
      if (e.code != 3 || !xref->repaired || !xref->HasPlainTrailer()) throw;
    }
  }
  catalog = std::make_unique<C_PDF_Catalog>(store.get(), trailer->Root);
  resourceCache = std::make_unique<C_PDF_ResourceCache>(this, store.get());
  pageTree = std::make_unique<C_PDF_PageTree>(this, catalog->Pages, resourceCache.get(), false, store.get());
  // Nothing uses the form's fields; a damaged form is read as far as it can be.
  acroForm = std::make_unique<C_PDF_AcroForm>(catalog->AcroForm, store.get());
  pageCount = pageTree->pageCount;
  return true;
}

C_PDF_PageNode* C_PDF_Document::GetPage(int32_t pageNumber, bool loadContents) {
  C_PDF_PageNode* node = pageTree ? pageTree->FindPage(pageNumber, loadContents, false) : nullptr;
  // A Count that promises more pages than the tree holds shrinks at the first missing page.
  if (!node && pageNumber > 0) pageCount = std::min(pageCount, pageNumber - 1);
  return node;
}

C_PDF_PageNode* C_PDF_Document::GetPageWithResources(int32_t pageNumber, bool loadContents) {
  C_PDF_PageNode* node = pageTree ? pageTree->FindPage(pageNumber, loadContents, true) : nullptr;
  if (!node && pageNumber > 0) pageCount = std::min(pageCount, pageNumber - 1);
  return node;
}

bool C_PDF_Document::PurgeResources(bool force) { return resourceCache ? resourceCache->Purge(force) : false; }

void C_PDF_Document::ReloadPages(const PageTextKind& textKind) {
  PurgeResources(true);
  IsImageBasedDocument(*this, textKind);
}

void C_PDF_Document::Close() {
  try {
    if (resourceCache) resourceCache->Purge(true);
    pageTree.reset();
  } catch (...) {
    // Closing never fails: what cannot be released cleanly is left to the process.
  }
  try {
    acroForm.reset();
    resourceCache.reset();
    catalog.reset();
    delete securityHandler;  // detaches from the store, so it goes first
    securityHandler = nullptr;
    store.reset();
    xref.reset();
    trailer.reset();
    lexer.reset();
    fileReader.reset();
  } catch (...) {
  }
  path.clear();
}

void IsImageBasedDocument(C_PDF_DocumentRoot& document, const C_PDF_DocumentBase::PageTextKind& textKind) {
  int32_t n = std::min<int32_t>(10, document.pageCount);
  if (n <= 0) return;
  int32_t textPages = 0;
  for (int32_t page = 1; page <= n; ++page)
    if (textKind && textKind(page) == 1) ++textPages;
  if (double(textPages) / double(n) < 0.3) document.imageBased = 1;
}
