#include "convert/conversion_driver.h"

#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "codecs/decode_scratch.h"
#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_interpreter.h"
#include "content/system_font_table.h"
#include "convert/ansi_string.h"
#include "convert/conversion_template.h"
#include "platform/files.h"
#include "reader/document.h"
#include "reader/page_node.h"

ConversionSeams ActiveConversionSeams;

namespace {

std::mutex conversionMutex;
thread_local bool convertingOnThisThread = false;
char kConversionFailed[] = "Conversion Failed";

// What one conversion owns. Release frees it in a fixed order, whether the conversion ended well or
// not: the installed-font table, the decoding buffers, then the interpreter, the cache and the
// document (each may point into the next).
struct Conversion {
  std::unique_ptr<C_SystemFontTable> fontTable;
  std::unique_ptr<C_PDF_Document> document;
  std::unique_ptr<C_PDF_OperationCache> cache;
  std::unique_ptr<C_PDF_PageInterpreterBase> interpreter;
  std::unique_ptr<C_LayoutWriter> writer;

  ~Conversion() { Release(); }

  void Release() {
    writer.reset();
    if (fontTable) {
      SystemFontTable = nullptr;
      fontTable.reset();
    }
    FreeDecodeScratch();
    interpreter.reset();
    cache.reset();
    document.reset();
  }
};

// Renders every page once on a surface without pixels, upright: its text, rules, shapes and image
// placements stay with the page. Fetching a page may lower the page count, so it is read each time.
void RenderEveryPage(C_PDF_Document& document, C_PDF_PageInterpreterBase& interpreter) {
  for (int32_t page = 1; page <= document.pageCount; ++page)
    if (RenderPageForAnalysis(document, interpreter, page) < 0) break;
}

// The RTF is saved under a name of its own and then renamed over the output: that would replace the
// PDF itself when the output is another name of it, and a file we may not write. Both are refused
// before any work, so the PDF stays as it was and nothing is converted for nothing.
void CheckOutputPath(const std::string& input, const std::string& output) {
  if (folio::platform::SameFile(input, output)) throw std::runtime_error("the output is the input");
  if (!folio::platform::WritableIfPresent(output)) throw std::runtime_error("the output may not be written");
}

void Convert(Conversion& c, const ConversionSeams& seams, const std::string& input, const std::string& output,
             const std::string& templateName, int32_t layoutMode) {
  CheckOutputPath(input, output);
  c.fontTable = std::make_unique<C_SystemFontTable>();
  SystemFontTable = c.fontTable.get();
  c.document = std::make_unique<C_PDF_Document>();
  if (!c.document->Open(input.c_str(), nullptr)) throw std::runtime_error("the document did not open");
  if (!templateName.empty()) {
    const bool read = ReadConversionTemplate(templateName, c.document.get());
    c.document->templateRead = read;
    if (read) c.document->templateName = templateName;
  }
  c.cache = std::make_unique<C_PDF_OperationCache>(c.document.get());
  if (seams.makeInterpreter) c.interpreter = seams.makeInterpreter(c.cache.get(), c.document.get());
  else c.interpreter = std::make_unique<C_PDF_PageInterpreter>(c.cache.get(), c.document.get(), nullptr, 0);
  RenderEveryPage(*c.document, *c.interpreter);

  // Simple takes the frame writer's family, so its layout never depends on the conversion before.
  Options.NormalLayout = layoutMode == kLayoutNormal;
  c.writer = seams.makeWriter ? seams.makeWriter(layoutMode) : nullptr;
  if (!c.writer) throw std::runtime_error("no writer for layout mode " + std::to_string(layoutMode));
  const bool written = c.writer->WriteDocument(*c.cache, *c.document, output, *c.interpreter);
  c.writer.reset();
  if (!written) throw std::runtime_error("the RTF file was not written whole");
}

bool Failed(uint8_t throwFlag) {
  if (throwFlag) throw static_cast<char*>(kConversionFailed);
  return false;
}

}  // namespace

double AnalysisPixels(int32_t points) { return double(points) * 20.0 * 0.044444444444444446; }

int RenderPageForAnalysis(C_PDF_Document& document, C_PDF_PageInterpreterBase& interpreter, int32_t page) {
  const C_PDF_PageNode* node = document.GetPage(page, false);
  if (!node) return -1;
  int32_t height = node->boxHeight, width = node->boxWidth;
  if (node->rotation != 0 && node->rotation != 180) std::swap(height, width);
  return interpreter.RenderPage(page, 1, nullptr, 64.0, 22.5, AnalysisPixels(height), AnalysisPixels(width), 1.0, 0,
                                0, 0, 0, 0, 0)
             ? 1
             : 0;
}

bool ConvertPdfPathsToRtf(const std::string& input, const std::string& output, const std::string& templateName,
                          int32_t layoutMode, uint8_t throwFlag) {
  // A host that runs its event loop while it shows a message could start a second conversion on
  // this thread: the state of the first would be torn from under it.
  if (convertingOnThisThread) return Failed(throwFlag);
  std::lock_guard<std::mutex> lock(conversionMutex);
  convertingOnThisThread = true;
  struct Leave {
    ~Leave() { convertingOnThisThread = false; }
  } leave;

  const ConversionSeams seams = ActiveConversionSeams;
  Options.bImagesToBkgrnd = false;  // the interpreter, made new, starts with its own images off
  Conversion conversion;
  try {
    Convert(conversion, seams, input, output, templateName, layoutMode);
    conversion.Release();
    return true;
  } catch (...) {
    if (seams.onFailure) seams.onFailure(std::current_exception());
    conversion.Release();
  }
  return Failed(throwFlag);
}

bool ConvertPdfToRtf(const char16_t* inputPath, const char16_t* outputPath, const char16_t* templateName,
                     int32_t layoutMode, uint8_t throwFlag) {
  std::string input, output, name;
  try {
    input = BstrToAnsiString(inputPath), output = BstrToAnsiString(outputPath), name = BstrToAnsiString(templateName);
  } catch (...) {
    return Failed(throwFlag);
  }
  return ConvertPdfPathsToRtf(input, output, name, layoutMode, throwFlag);
}
