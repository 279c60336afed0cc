#include "convert/layout_writer.h"

#include "content/page_interpreter.h"
#include "rtf/flow_writer.h"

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

}  // namespace

std::unique_ptr<C_LayoutWriter> MakeLayoutWriter(int32_t layoutMode) {
  // The Frame and Simple layouts have no writer yet: a conversion in them fails.
  if (layoutMode == kLayoutNormal) return std::make_unique<C_FlowLayoutWriter>();
  return nullptr;
}
