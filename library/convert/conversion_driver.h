#pragma once
// One conversion from start to end: the document is opened, the conversion template applied, every
// page rendered once for its text, rules and shapes, and then one writer lays out and writes the RTF.
// Everything the conversion makes is released before it returns, on failure as on success.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "convert/layout_writer.h"

// What the driver makes for its writer and its page interpreter. Tests and instruments replace them.
struct ConversionSeams {
  // The writer of a layout mode; null fails the conversion.
  std::function<std::unique_ptr<C_LayoutWriter>(int32_t layoutMode)> makeWriter = MakeLayoutWriter;
  // The page interpreter; when empty, the library's own.
  std::function<std::unique_ptr<C_PDF_PageInterpreterBase>(C_PDF_OperationCache*, C_PDF_Document*)> makeInterpreter;
  // Told why a conversion failed, before the failure is reported.
  std::function<void(std::exception_ptr)> onFailure;
};

// The seams every conversion uses.
extern ConversionSeams ActiveConversionSeams;

// Converts the PDF at `inputPath` into an RTF file at `outputPath` in a layout mode (5 Normal,
// 6 Frame, 7 Simple), applying the template `templateName` first unless it is empty. The strings are
// boundary strings (see BstrToAnsiString). True when the writer wrote the whole file. On failure:
// false, or with `throwFlag` 1 a thrown char* pointing at "Conversion Failed". One conversion runs at
// a time: a call from another thread waits for the running one, a call made from inside it fails.
bool ConvertPdfToRtf(const char16_t* inputPath, const char16_t* outputPath, const char16_t* templateName,
                     int32_t layoutMode, uint8_t throwFlag);

// The same with the paths and the template name already 8-bit text, which is used byte for byte.
bool ConvertPdfPathsToRtf(const std::string& input, const std::string& output, const std::string& templateName,
                          int32_t layoutMode, uint8_t throwFlag);

// A length in whole points in pixels of the analysis rendering (64 dots per inch, 22.5 twips per
// pixel): its whole twips times the double nearest to 1 / 22.5.
double AnalysisPixels(int32_t points);

// The analysis rendering of one page, upright, as the driver makes it before the writers run:
// 1 rendered, 0 the rendering failed, -1 no such page.
int RenderPageForAnalysis(C_PDF_Document& document, C_PDF_PageInterpreterBase& interpreter, int32_t page);
