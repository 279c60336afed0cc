#pragma once
// The seam between the conversion driver and the RTF writers. When every page has been rendered
// once, the driver asks MakeLayoutWriter for the writer of the chosen layout and runs it once; the
// writer lays each page out, renders page pictures through the same interpreter and saves the RTF.
#include <cstdint>
#include <memory>
#include <string>

class C_PDF_Document;
class C_PDF_OperationCache;
class C_PDF_PageInterpreterBase;

// Layout modes as the entry points pass them.
enum LayoutMode : int32_t { kLayoutNormal = 5, kLayoutFrame = 6, kLayoutSimple = 7 };

class C_LayoutWriter {
 public:
  virtual ~C_LayoutWriter() = default;
  // Writes the whole document to `outputPath`. Every page's operations and text are in `cache`
  // already; the page count of `document` is final. True only when the file was opened, written and
  // closed whole; a failure inside the writer may also be thrown (a C_InternalError, for one).
  virtual bool WriteDocument(C_PDF_OperationCache& cache, C_PDF_Document& document, const std::string& outputPath,
                             C_PDF_PageInterpreterBase& interpreter) = 0;
};

// The writer of a layout mode: the flowing writer for Normal, the frame writer for Frame and for
// Simple (in its Simple variant); null for a mode without one, which fails the conversion.
std::unique_ptr<C_LayoutWriter> MakeLayoutWriter(int32_t layoutMode);
