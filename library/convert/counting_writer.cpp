/*
 * Walks the pages in order and adds to the caller's tally, never resetting it, so a walk cut short
 * keeps its counts so far.
 */
#include "convert/counting_writer.h"

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "platform/host.h"
#include "reader/document.h"

bool C_CountingWriter::WriteDocument(C_PDF_OperationCache& cache, C_PDF_Document& document, const std::string&,
                                     C_PDF_PageInterpreterBase&) {
  for (int32_t page = 1; page <= document.pageCount; ++page) {
    document.PurgeResources(true);
    document.GetPageWithResources(page, false);
    const C_PDF_OperationList* list = cache.GetPageOperations(page);
    // A null list ends the walk, but the result stays true.
    if (!list) break;
    ++tally_.pages;
    if (list->pageContent)
      for (const C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next)
        if (!item->vacant && item->kind == C_PDF_TextItem::kText) ++tally_.items;
    // Asked once the page is counted: Escape seen at page 3 still includes page 3.
    if (folio::platform::EscapePressed()) break;
  }
  return true;
}
