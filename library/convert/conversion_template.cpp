#include "convert/conversion_template.h"

#include <algorithm>
#include <string_view>

#include "common/conversion_options.h"
#include "common/internal_error.h"
#include "common/pdf_number.h"
#include "platform/codepage.h"
#include "platform/xml.h"
#include "reader/document.h"
#include "rtf/flow_units.h"

using folio::platform::XmlElement;

namespace {

// The key's first text in the library's code page; empty when the key or its text is missing.
std::string KeyText(const XmlElement& section, const char* key) {
  return folio::platform::Utf16ToUtf8(section.Child(key).FirstText());
}

// Stores the key's integer into `value` when the key has text and the integer lies in [low, high].
void ReadInteger(const XmlElement& section, const char* key, int32_t& value, int32_t low = INT32_MIN,
                 int32_t high = INT32_MAX) {
  const std::string text = KeyText(section, key);
  if (text.empty()) return;
  const int32_t n = folio::PdfInteger(text);
  if (n >= low && n <= high) value = n;
}

// A width in twips: held between none and the widest page the writers write, so that the layout
// can add, double and compare it without leaving the int range.
void ReadWidth(const XmlElement& section, const char* key, int32_t& value) {
  const std::string text = KeyText(section, key);
  if (!text.empty()) value = std::clamp(folio::PdfInteger(text), 0, folio::rtf::kMaxPosition);
}

// A switch is on exactly when its text reads as a non-zero integer ("true" reads as 0).
void ReadSwitch(const XmlElement& section, const char* key, bool& value) {
  const std::string text = KeyText(section, key);
  if (!text.empty()) value = folio::PdfInteger(text) != 0;
}

void ReadMargins(const XmlElement& section) {
  const std::string text = KeyText(section, "Margins");
  if (text.empty()) return;
  const double inches = folio::PdfReal(text);
  if (!(inches >= 0.0 && inches <= 1.0)) return;
  Options.Margins = inches;
  Options.MarginLeft = Options.MarginRight = Options.MarginTop = Options.MarginBottom = inches * 72.0;
}

void ReadOptions(const XmlElement& options) {
  ReadInteger(options, "UseOCR", Options.UseOCR, 1, 3);
  ReadMargins(options);
  ReadSwitch(options, "VectorGraphicsToRTF", Options.VectorGraphicsToRTF);
  ReadSwitch(options, "bTrailMinusesExcel", Options.bTrailMinusesExcel);
  ReadSwitch(options, "SmartVectGr", Options.SmartVectGr);
  ReadSwitch(options, "bImagesToBkgrnd", Options.bImagesToBkgrnd);
  ReadSwitch(options, "bEuropNumbers", Options.bEuropNumbers);
  ReadSwitch(options, "bForceSpaces", Options.bForceSpaces);
  ReadSwitch(options, "bEliminateRepeatedChars", Options.bEliminateRepeatedChars);
  ReadSwitch(options, "bKeepSeparateUSD", Options.bKeepSeparateUSD);
  ReadInteger(options, "DEFAULT_CONVERSION_FACTOR_DX", Options.DEFAULT_CONVERSION_FACTOR_DX, 30, 125);
  ReadWidth(options, "Column_Paragraph_Min_Width", Options.Column_Paragraph_Min_Width);
  ReadSwitch(options, "Excel_Fonts", Options.Excel_Fonts);
  ReadSwitch(options, "Excel_Spacing", Options.Excel_Spacing);
  ReadSwitch(options, "Excel_Single_Worksheet", Options.Excel_Single_Worksheet);
}

void ReadTableLines(const XmlElement& params, C_PDF_DocumentRoot& document) {
  ReadInteger(params, "YHLine1", document.YHLine1);
  ReadInteger(params, "YHLine2", document.YHLine2);
  const std::string count = KeyText(params, "KVLines");
  if (count.empty()) return;
  const int32_t n = folio::PdfInteger(count);
  if (n < 1 || n > 1000) return;
  // The template may promise up to 1000 entries; the lists hold 150.
  document.KVLines = std::min<int32_t>(n, C_PDF_DocumentRoot::kVLineSlots);
  SplitToNumbers(KeyText(params, "aVLines"), document.KVLines, document.aVLines);
  SplitToStrings(KeyText(params, "aVLineTypes"), document.KVLines, document.aVLineTypes);
}

// The entries of `text` one by one, as the splitters take them; `store(i, entry)` keeps entry i.
template <typename Store>
void SplitEntries(const std::string& text, int32_t& count, Store store) {
  const std::string padded = text + ' ';
  size_t start = 0;
  for (int32_t i = 0; i < count; ++i) {
    const size_t blank = padded.find(' ', start);
    if (blank == std::string::npos || blank == start) {
      count = i;
      return;
    }
    store(i, std::string_view(padded).substr(start, blank - start));
    start = blank + 1;
  }
}

}  // namespace

bool SplitToNumbers(const std::string& text, int32_t& count, int32_t* list) {
  SplitEntries(text, count, [&](int32_t i, std::string_view entry) { list[i] = folio::PdfInteger(entry); });
  return true;
}

bool SplitToStrings(const std::string& text, int32_t& count, std::string* list) {
  SplitEntries(text, count, [&](int32_t i, std::string_view entry) { list[i] = std::string(entry); });
  return true;
}

bool ReadConversionTemplate(const std::string& path, C_PDF_DocumentRoot* document) {
  folio::platform::XmlDocument xml;
  if (!xml.Open(path, "Template")) {
    FatalXpsError("XML Parsing error");
    return false;
  }
  const XmlElement root = xml.Root();
  if (document) ReadTableLines(root.Child("ExcelParams"), *document);
  ReadOptions(root.Child("Options"));
  return true;
}
