// Shared pieces of the fuzz targets that run whole documents: the input as a file (the document
// reads only files, so the bytes go to an anonymous memory file), and a page run as the conversion
// runs it: the analysis pass that collects the text, then a drawing at a low resolution.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/internal_error.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "platform/graphics/surface.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "reader/page_node.h"

namespace folio::fuzz {

// The bytes as a file for as long as the object lives; `Path()` is empty when it could not be made.
class MemoryFile {
 public:
  MemoryFile(const uint8_t* data, size_t size) : fd_(memfd_create("fuzz", 0)) {
    for (size_t done = 0; fd_ >= 0 && done < size;) {
      ssize_t n = write(fd_, data + done, size - done);
      if (n <= 0) {
        close(fd_);
        fd_ = -1;
      } else {
        done += size_t(n);
      }
    }
  }
  explicit MemoryFile(const std::string& bytes)
      : MemoryFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}
  ~MemoryFile() {
    if (fd_ >= 0) close(fd_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  std::string Path() const { return fd_ < 0 ? std::string() : "/proc/self/fd/" + std::to_string(fd_); }

 private:
  int fd_;
};

// Opens the document and runs its first page: the analysis pass, a walk over the text items it
// collected, and a drawing at `dpi`. Errors the conversion catches end the run quietly.
inline void RunFirstPage(const std::string& pdf, double dpi) {
  MemoryFile file(pdf);
  if (file.Path().empty()) return;
  C_PDF_Document document;
  try {
    document.Open(file.Path().c_str(), nullptr);
    C_PDF_PageNode* node = document.GetPage(1, false);
    if (!node) return;
    C_PDF_OperationCache cache(&document);
    C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
    const bool sideways = node->rotation % 180 != 0;
    const double width = (sideways ? node->boxHeight : node->boxWidth) * dpi / 72.0;
    const double height = (sideways ? node->boxWidth : node->boxHeight) * dpi / 72.0;
    const double twips = 1440.0 / dpi;
    if (!interpreter.RenderPage(1, 1, nullptr, dpi, twips, height, width, 1.0, 0, 0, 0, 0, 0, 0)) return;
    size_t glyphs = 0;
    if (C_PDF_OperationList* list = cache.GetPageOperations(1); list && list->pageContent)
      for (const C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next)
        if (!item->vacant && item->kind == C_PDF_TextItem::kText) glyphs += size_t(std::max(item->glyphCount, 0));
    auto surface = folio::platform::Surface::CreateImage(std::clamp(int(std::ceil(width)), 1, 2000),
                                                         std::clamp(int(std::ceil(height)), 1, 2000));
    if (surface) interpreter.RenderPage(1, 1, surface.get(), dpi, twips, height, width, 1.0, 0, 0, 0, 0, 0, 0);
    (void)glyphs;
  } catch (const C_PDF_Exception&) {
  } catch (const C_InternalError&) {
  }
}

}  // namespace folio::fuzz
