#pragma once
// Run styles and text items made by hand for the writer tests.
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/font.h"
#include "content/font_list.h"
#include "content/system_font_table.h"
#include "content/text_item.h"

namespace folio::test {

// The id of a run style of `face` at `size` points in `colour` (0x00RRGGBB), added when new.
inline uint32_t AddStyle(C_PDF_FontList& list, const char* face, double size, uint32_t colour = 0,
                         uint8_t fontStyle = 0) {
  C_PDF_Font font;
  std::strncpy(font.faceName, face, sizeof font.faceName - 1);
  font.matched = 1;
  font.style = fontStyle;
  return FindOrAddFontListEntry(list, &font, colour, size, u'a');
}

// An item holding `text`, every unit in `style` unless `styles` names one per unit; the box runs
// from `left` over 6 points a unit, baseline `baseline`, 10 points high.
inline std::unique_ptr<C_PDF_TextItem> MakeItem(const std::u16string& text, uint32_t style, float left = 0.0f,
                                                float baseline = 100.0f, const std::vector<uint32_t>& styles = {}) {
  auto item = std::make_unique<C_PDF_TextItem>(left, baseline, left + 6.0f * float(text.size()), baseline - 10.0f, 0);
  for (size_t i = 0; i < text.size(); ++i) {
    item->ReserveForAppend();
    item->text[i] = text[i];
    item->positions[i] = left + 6.0f * float(i);
    item->styles[i] = i < styles.size() ? styles[i] : style;
    item->glyphCount = int32_t(i + 1);
  }
  if (size_t(item->glyphCount) < item->text.size()) item->text[size_t(item->glyphCount)] = 0;
  item->vacant = 0;
  item->right = item->end = item->farRight = left + 6.0f * float(text.size());
  item->meanSize = 10.0;
  return item;
}

// The conversion's installed-face table, made of `faces`, for the object's life: the styles added
// meanwhile know those faces' families.
struct InstalledFaces {
  C_SystemFontTable table;
  C_SystemFontTable* saved = SystemFontTable;
  explicit InstalledFaces(const std::vector<folio::platform::InstalledFace>& faces) : table(faces) {
    SystemFontTable = &table;
  }
  ~InstalledFaces() { SystemFontTable = saved; }
};

// Page margins of 0 for the object's life, the options restored afterwards.
struct ZeroMargins {
  ConversionOptions saved = Options;
  ZeroMargins() { Options.MarginLeft = Options.MarginRight = Options.MarginTop = Options.MarginBottom = 0.0; }
  ~ZeroMargins() { Options = saved; }
};

}  // namespace folio::test
