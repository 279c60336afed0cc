#pragma once
// A writer that writes nothing: it walks the pages as a writer does (purging the caches, fetching
// each page with its resources and its operations, asking the host for Escape) and counts the pages
// and the text items it finds. It measures and checks the conversion pass without the RTF.
#include <cstdint>

#include "convert/layout_writer.h"

// What the counting writer found; it outlives the writer, which the driver frees after writing.
struct C_PageTally {
  int32_t pages = 0;  // pages whose operations the cache gave
  int64_t items = 0;  // their text items that carry text
};

class C_CountingWriter : public C_LayoutWriter {
 public:
  explicit C_CountingWriter(C_PageTally& tally) : tally_(tally) {}
  bool WriteDocument(C_PDF_OperationCache& cache, C_PDF_Document& document, const std::string& outputPath,
                     C_PDF_PageInterpreterBase& interpreter) override;

 private:
  C_PageTally& tally_;
};
