#pragma once
// How a run style's face reaches the RTF. Readers that resolve full face names ("Times New Roman
// Bold") and readers that resolve family names only must both find it, so the font table names the
// face's family and the run formats turn bold and italic on and off.
#include <string>

#include "rtf/output_buffer.h"

struct C_PDF_FontListEntry;

namespace folio::rtf {

// The name of the style's face in the font table: its family where the face is a known family with
// style words, else the face name itself. Not escaped.
std::string FontTableName(const C_PDF_FontListEntry& entry);

// Whether the output has turned bold or italic on yet: until it has, a run after a format that is
// not known (at a group's start, after a field) cannot be bold or italic and needs no word to turn
// them off.
struct C_RTF_FaceStyleWritten {
  bool bold = false;
  bool italic = false;
};

// The bold and italic words of a run in `entry`'s face ("\b", "\i0" …), written as what changes
// from the run format of `inForce`; null when the format in force is not known.
void AppendFaceStyle(C_RTF_OutputBuffer& out, const C_PDF_FontListEntry& entry, const C_PDF_FontListEntry* inForce,
                     C_RTF_FaceStyleWritten& written);

// For a style that East Asian text is shown in: "\dbch\af<id>\loch", which names the style's face for
// East Asian characters too (readers otherwise set them in a default face of their own, serif where
// the source is sans) and leaves later font words naming the face of other text. Nothing for other
// styles.
void AppendEastAsianFace(C_RTF_OutputBuffer& out, const C_PDF_FontListEntry& entry);

}  // namespace folio::rtf
