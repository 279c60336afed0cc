#include "rtf/face_style.h"

#include <cstring>
#include <string>

#include "content/font_list.h"

namespace folio::rtf {
namespace {

// One of bold and italic: turned on unless the format in force surely has it, turned off when that
// format may have it. `inForce` is 1 or 0 for the format in force, -1 when it is not known.
void AppendStyleWord(C_RTF_OutputBuffer& out, const char* word, bool on, int inForce, bool& everOn) {
  if (on && inForce != 1) {
    out.Append(word);
    everOn = true;
  } else if (!on && (inForce < 0 ? everOn : inForce == 1)) {
    out.Append(std::string(word) + "0");
  }
}

}  // namespace

std::string FontTableName(const C_PDF_FontListEntry& entry) {
  const std::string face = FaceNameOf(entry);
  // An entry made without the list has no family length: its whole face names it.
  return entry.familyLength ? face.substr(0, entry.familyLength) : face;
}

void AppendFaceStyle(C_RTF_OutputBuffer& out, const C_PDF_FontListEntry& entry, const C_PDF_FontListEntry* inForce,
                     C_RTF_FaceStyleWritten& written) {
  AppendStyleWord(out, "\\b", entry.bold, inForce ? inForce->bold : -1, written.bold);
  AppendStyleWord(out, "\\i", entry.italic, inForce ? inForce->italic : -1, written.italic);
}

void AppendEastAsianFace(C_RTF_OutputBuffer& out, const C_PDF_FontListEntry& entry) {
  if (entry.eastAsian) out.Printf("\\dbch\\af%u\\loch", entry.id);
}

}  // namespace folio::rtf
