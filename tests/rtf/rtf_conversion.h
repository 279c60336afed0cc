#pragma once
// Converts a PDF file with one of the writers the way the conversion does it: every page rendered
// for its text first, then one writer over the whole document.
#include <memory>
#include <string>

#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "rtf/flow_writer.h"
#include "rtf/frame_writer.h"

namespace folio::test {

// A document whose pages have all been rendered for their text.
struct RenderedPdf {
  C_PDF_Document document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreter> interpreter;

  // False when the file does not open.
  bool Render(const std::string& pdf) {
    if (!document.Open(pdf.c_str(), "")) return false;
    cache = std::make_unique<C_PDF_OperationCache>(&document);
    interpreter = std::make_unique<C_PDF_PageInterpreter>(cache.get(), &document, nullptr, 0);
    for (int32_t p = 1; p <= document.pageCount; ++p) {
      C_PDF_PageNode* node = document.GetPage(p, false);
      if (!node) break;
      const bool sideways = node->rotation % 180 != 0;
      const double h = (sideways ? node->boxWidth : node->boxHeight) * 20.0 * (1.0 / 22.5);
      const double w = (sideways ? node->boxHeight : node->boxWidth) * 20.0 * (1.0 / 22.5);
      interpreter->RenderPage(p, 1, nullptr, 64.0, 22.5, h, w, 1.0, 0, 0, 0, 0, 0, 0);
    }
    return true;
  }
  void Free() {
    interpreter.reset();
    cache.reset();
    document.Close();
  }
};

struct FlowConversion : RenderedPdf {
  folio::rtf::C_RTF_FlowWriter writer;

  // Renders every page of `pdf` and writes `rtf` (nothing is saved when it is empty). False when the
  // file does not open.
  bool Run(const std::string& pdf, const std::string& rtf) {
    if (!Render(pdf)) return false;
    writer.WriteDocument(cache.get(), &document, rtf.empty() ? nullptr : rtf.c_str(), interpreter.get());
    return true;
  }
  ~FlowConversion() {
    writer.Release();
    Free();
  }
};

// The same in the Frame layout, or the Simple one.
struct FrameConversion : RenderedPdf {
  // The writer's encoder, counting its pictures in `encoded`.
  void CountEncodings(int& encoded) {
    writer.encodePicture = [&encoded, encode = writer.encodePicture](const folio::platform::Image& image) {
      ++encoded;
      return encode(image);
    };
  }

  folio::rtf::C_RTF_FrameWriter writer;

  bool Run(const std::string& pdf, const std::string& rtf, bool simple) {
    Options.NormalLayout = false;  // as the conversion driver sets it for these layouts
    if (!Render(pdf)) return false;
    writer.WriteDocument(cache.get(), &document, simple, rtf.empty() ? nullptr : rtf.c_str(), interpreter.get());
    return true;
  }
  ~FrameConversion() {
    writer.Release();
    Free();
  }
};

enum class Layout { kNormal, kFrame, kSimple };

// Converts `pdf` with the writer of `layout`, saving the RTF as `rtf`. False when the file does not
// open.
inline bool ConvertTo(const std::string& pdf, const std::string& rtf, Layout layout) {
  if (layout == Layout::kNormal) {
    FlowConversion c;
    return c.Run(pdf, rtf);
  }
  FrameConversion c;
  return c.Run(pdf, rtf, layout == Layout::kSimple);
}

}  // namespace folio::test
