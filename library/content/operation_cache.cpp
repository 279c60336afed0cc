/*
 * Turns content streams into record chains and keeps those of pages for reuse. On a miss in the
 * map the parser fills listUnderConstruction, which then moves to the tail of the chain starting
 * at firstList. That chain owns the lists, while byPage and lastList only point into it, so adding
 * or dropping a list must update all three together.
 */
#include "content/operation_cache.h"

#include "content/content_parser.h"
#include "content/page_content.h"
#include "reader/byte_source.h"
#include "reader/document.h"
#include "reader/page_node.h"

C_PDF_OperationList::C_PDF_OperationList(C_PDF_PageNode* pageNode, C_PDF_Document* document)
    : pageContent(std::make_unique<C_PDF_PageContent>()) {
  pageContent->Initialize(document, pageNode, 0, 1.0, 1.0, 1.0, 1.0, 1.0);
}

C_PDF_OperationList::~C_PDF_OperationList() {
  C_PDF_OperationStore::Destroy(store_);
  // Free the following lists one at a time: a long chain must not recurse.
  std::unique_ptr<C_PDF_OperationList> rest = std::move(nextList);
  while (rest) {
    std::unique_ptr<C_PDF_OperationList> after = std::move(rest->nextList);
    rest.reset();
    rest = std::move(after);
  }
}

C_PDF_Operation* C_PDF_OperationList::TakeOperations() {
  C_PDF_Operation* chain = firstOperation;
  // The chain's head record carries the store from now on.
  if (chain) store_ = nullptr;
  firstOperation = lastOperation = nullptr;
  operationCount = 0;
  return chain;
}

C_PDF_OperationCache::~C_PDF_OperationCache() = default;

C_PDF_OperationList* C_PDF_OperationCache::GetPageOperations(int32_t pageNumber) {
  if (auto found = byPage.find(pageNumber); found != byPage.end()) return found->second;
  C_PDF_PageNode* node = document ? document->GetPage(pageNumber, true) : nullptr;
  // The miss is not recorded, so a later request asks the document again.
  if (!node) return nullptr;
  currentPage = node;
  if (pageNumber > 0 && uint32_t(pageNumber) > highestPage) highestPage = uint32_t(pageNumber);
  RunContentStream(this, 0, nullptr, node);
  C_PDF_OperationList* made = listUnderConstruction.get();
  made->pageNumber = pageNumber;
  if (lastList) lastList->nextList = std::move(listUnderConstruction);
  else firstList = std::move(listUnderConstruction);
  lastList = made;
  byPage.emplace(pageNumber, made);
  return made;
}

// Walks the owning links, so the first list needs no special case. With pages 3, 7 and 9 parsed in
// that order, dropping 7 leaves 3 owning 9.
void C_PDF_OperationCache::DropPage(int32_t pageNumber) {
  std::unique_ptr<C_PDF_OperationList>* link = &firstList;
  while (*link && (*link)->pageNumber != pageNumber) link = &(*link)->nextList;
  if (!*link) return;
  byPage.erase(pageNumber);
  // Freed on return, once its successors are back in the chain; otherwise they would be destroyed
  // with it.
  std::unique_ptr<C_PDF_OperationList> dropped = std::move(*link);
  *link = std::move(dropped->nextList);
  lastList = nullptr;
  for (C_PDF_OperationList* list = firstList.get(); list; list = list->nextList.get()) lastList = list;
}

C_PDF_Operation* ParseStandaloneStream(C_PDF_Document* document, C_PDF_PageNode* standalone, const uint8_t* data,
                                       int32_t length) {
  // This cache dies on return; the records outlive it because TakeOperations detaches them first.
  C_PDF_OperationCache cache(document);
  cache.currentPage = standalone;
  RunContentStream(&cache, 1, std::make_unique<C_PDF_MemorySource>(data, length), nullptr);
  return cache.listUnderConstruction ? cache.listUnderConstruction->TakeOperations() : nullptr;
}
