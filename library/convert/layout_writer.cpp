#include "convert/layout_writer.h"

#include "content/page_interpreter.h"
#include "rtf/flow_writer.h"
#include "rtf/frame_writer.h"

namespace {

// The Normal layout: pages as flowing text through the flow writer.
class C_FlowLayoutWriter final : public C_LayoutWriter {
 public:
  bool WriteDocument(C_PDF_OperationCache& cache, C_PDF_Document& document, const std::string& outputPath,
                     C_PDF_PageInterpreterBase& interpreter) override {
    // The writer renders page pictures itself, so it needs the real interpreter; a stand-in one (a
    // test's) leaves it without.
    auto* real = dynamic_cast<C_PDF_PageInterpreter*>(&interpreter);
    folio::rtf::C_RTF_FlowWriter writer;
    writer.WriteDocument(&cache, &document, outputPath.empty() ? nullptr : outputPath.c_str(), real);
    return writer.saved;
  }
};

// The Frame and Simple layouts: positioned pages or plain paragraphs and tables, one writer.
class C_FrameLayoutWriter final : public C_LayoutWriter {
 public:
  explicit C_FrameLayoutWriter(bool simple) : simple_(simple) {}
  bool WriteDocument(C_PDF_OperationCache& cache, C_PDF_Document& document, const std::string& outputPath,
                     C_PDF_PageInterpreterBase& interpreter) override {
    auto* real = dynamic_cast<C_PDF_PageInterpreter*>(&interpreter);
    folio::rtf::C_RTF_FrameWriter writer;
    writer.WriteDocument(&cache, &document, simple_, outputPath.empty() ? nullptr : outputPath.c_str(), real);
    return writer.saved;
  }

 private:
  bool simple_;
};

}  // namespace

std::unique_ptr<C_LayoutWriter> MakeLayoutWriter(int32_t layoutMode) {
  if (layoutMode == kLayoutNormal) return std::make_unique<C_FlowLayoutWriter>();
  if (layoutMode == kLayoutFrame || layoutMode == kLayoutSimple)
    return std::make_unique<C_FrameLayoutWriter>(layoutMode == kLayoutSimple);
  return nullptr;
}
