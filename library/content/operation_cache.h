#pragma once
// Parsed content streams: one operation list per content stream, and the per-document cache that
// parses each page once and keeps its list until the conversion ends.
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "content/operation.h"

class C_PDF_Document;
class C_PDF_Lexer;
class C_PDF_PageContent;
class C_PDF_PageNode;

class C_PDF_OperationList {
 public:
  // A list for a page node (null for a stream that belongs to no page).
  C_PDF_OperationList(C_PDF_PageNode* pageNode, C_PDF_Document* document);
  ~C_PDF_OperationList();
  C_PDF_OperationList(const C_PDF_OperationList&) = delete;
  C_PDF_OperationList& operator=(const C_PDF_OperationList&) = delete;

  // The store new records of this list are made in (created on first use).
  C_PDF_OperationStore* Store() {
    if (!store_) store_ = C_PDF_OperationStore::Create();
    return store_;
  }
  // Appends a record made by Store() at the tail (the first record becomes head and tail).
  void Append(C_PDF_Operation* operation) {
    if (store_) store_->Linked();
    if (lastOperation) lastOperation->next = operation;
    else firstOperation = operation;
    lastOperation = operation;
    ++operationCount;
  }
  // Appends a record made by the store's NewLinkedOperation.
  void AppendLinked(C_PDF_Operation* operation) {
    if (lastOperation) lastOperation->next = operation;
    else firstOperation = operation;
    lastOperation = operation;
    ++operationCount;
  }
  // Hands the record chain to the caller, who frees it with ReleaseOperationChain; the list is
  // left empty.
  C_PDF_Operation* TakeOperations();

  std::unique_ptr<C_PDF_PageContent> pageContent;  // the page's text items, made with the list
  int32_t pageNumber = -1;  // -1 for a stream that belongs to no page
  int32_t operationCount = 0;
  int64_t arrayElements = 0;  // elements of the arrays the records hold (bounded by the parser)
  std::unique_ptr<C_PDF_OperationList> nextList;
  C_PDF_Operation* firstOperation = nullptr;  // owned chain
  C_PDF_Operation* lastOperation = nullptr;

 private:
  C_PDF_OperationStore* store_ = nullptr;  // owned while the list holds its chain
};

class C_PDF_OperationCache {
 public:
  explicit C_PDF_OperationCache(C_PDF_Document* document) : document(document) {}
  ~C_PDF_OperationCache();
  C_PDF_OperationCache(const C_PDF_OperationCache&) = delete;
  C_PDF_OperationCache& operator=(const C_PDF_OperationCache&) = delete;

  // The parsed list of a page (parsed on the first request, then kept), or null when the document
  // cannot supply the page.
  C_PDF_OperationList* GetPageOperations(int32_t pageNumber);
  // Removes a page's list and frees it; a page that was never parsed changes nothing.
  void DropPage(int32_t pageNumber);

  std::unique_ptr<C_PDF_OperationList> firstList;
  C_PDF_OperationList* lastList = nullptr;
  // The lists by page number, so that finding a page's list costs no walk of every parsed page.
  std::unordered_map<int32_t, C_PDF_OperationList*> byPage;
  uint32_t highestPage = 0;
  C_PDF_Document* document;
  // Lent to the parser while one content stream is parsed.
  C_PDF_PageNode* currentPage = nullptr;
  struct C_PDF_OperandStack* operandStack = nullptr;
  C_PDF_Lexer* lexer = nullptr;
  std::unique_ptr<C_PDF_OperationList> listUnderConstruction;
};

// Parses a stream that belongs to no page (a form or a glyph procedure) with the resources of
// `standalone` (a node prepared with InitStandalone) and returns its record chain, owned by the caller.
C_PDF_Operation* ParseStandaloneStream(C_PDF_Document* document, C_PDF_PageNode* standalone, const uint8_t* data,
                                       int32_t length);
