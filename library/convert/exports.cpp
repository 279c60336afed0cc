// The library's exported entry points. Each member of the conversion family converts one PDF file
// into one RTF file in its layout; members differ in how they take the two paths (B: byte-counted
// UTF-16 strings; L: 8-bit text, passed on byte for byte), what they return (C: bool; S: a 32-bit
// 0 or 1) and how they report failure (R: the result; T: a thrown char*). ELF names have no
// stdcall decoration: a member known elsewhere as _NAME@8 is exported as NAME.
#include <cstdint>
#include <string>

#include "convert/ansi_string.h"
#include "convert/conversion_driver.h"
#include "convert/converter_app.h"

using folio::platform::BSTR;

#define FOLIO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

char kUnablePdf[] = "Unable to convert PDF document";
char kUnable[] = "Unable to convert document";

// The 8-bit text of a path: a B member's string as BstrToAnsiString reads it, an L member's bytes as
// they stand (empty for null).
std::string PathText(BSTR path) { return BstrToAnsiString(path); }
std::string PathText(const char* path) { return path ? path : ""; }

// Calls the driver with the template the configuration named.
template <class Path>
bool Convert(Path input, Path output, int32_t mode, uint8_t throwFlag) {
  return ConvertPdfPathsToRtf(PathText(input), PathText(output), TemplateName, mode, throwFlag);
}

// R members: every failure, thrown or not, is a false result.
template <class Path>
bool ConvertOrFalse(Path input, Path output, int32_t mode) {
  try {
    return Convert(input, output, mode, 0);
  } catch (...) {
    return false;
  }
}

// T members: every failure becomes the member's own text.
template <class Path>
bool ConvertOrThrow(Path input, Path output, int32_t mode, char* text) {
  try {
    return Convert(input, output, mode, 1);
  } catch (...) {
    throw text;
  }
}

}  // namespace

// Simple layout.
FOLIO_EXPORT bool PDF_to_RTFSimple_CBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutSimple); }
FOLIO_EXPORT bool PDF_to_RTFSimple_CBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutSimple, kUnablePdf); }
FOLIO_EXPORT bool PDF_to_RTFSimple_CLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutSimple);
}
FOLIO_EXPORT bool PDF_to_RTFSimple_CLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutSimple, kUnablePdf);
}
FOLIO_EXPORT int32_t PDF_to_RTFSimple_SBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutSimple); }
FOLIO_EXPORT int32_t PDF_to_RTFSimple_SBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutSimple, kUnable); }
FOLIO_EXPORT int32_t PDF_to_RTFSimple_SLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutSimple);
}
FOLIO_EXPORT int32_t PDF_to_RTFSimple_SLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutSimple, kUnablePdf);
}

// Normal layout.
FOLIO_EXPORT bool PDF_to_RTFNormal_CBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutNormal); }
FOLIO_EXPORT bool PDF_to_RTFNormal_CBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutNormal, kUnablePdf); }
FOLIO_EXPORT bool PDF_to_RTFNormal_CLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutNormal);
}
FOLIO_EXPORT bool PDF_to_RTFNormal_CLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutNormal, kUnablePdf);
}
FOLIO_EXPORT int32_t PDF_to_RTFNormal_SBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutNormal); }
FOLIO_EXPORT int32_t PDF_to_RTFNormal_SBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutNormal, kUnable); }
FOLIO_EXPORT int32_t PDF_to_RTFNormal_SLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutNormal);
}
FOLIO_EXPORT int32_t PDF_to_RTFNormal_SLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutNormal, kUnablePdf);
}

// Frame layout. The CLT member's name has a capital R after Frame, and only that spelling exists.
FOLIO_EXPORT bool PDF_to_RTFFrame_CBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutFrame); }
FOLIO_EXPORT bool PDF_to_RTFFrame_CBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutFrame, kUnablePdf); }
FOLIO_EXPORT bool PDF_to_RTFFrame_CLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutFrame);
}
FOLIO_EXPORT bool PDF_to_RTFFRame_CLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutFrame, kUnablePdf);
}
FOLIO_EXPORT int32_t PDF_to_RTFFrame_SBR(BSTR in, BSTR out) { return ConvertOrFalse(in, out, kLayoutFrame); }
FOLIO_EXPORT int32_t PDF_to_RTFFrame_SBT(BSTR in, BSTR out) { return ConvertOrThrow(in, out, kLayoutFrame, kUnable); }
FOLIO_EXPORT int32_t PDF_to_RTFFrame_SLR(const char* in, const char* out) {
  return ConvertOrFalse(in, out, kLayoutFrame);
}
FOLIO_EXPORT int32_t PDF_to_RTFFrame_SLT(const char* in, const char* out) {
  return ConvertOrThrow(in, out, kLayoutFrame, kUnablePdf);
}

// Second names of the SBR members, for the desktop program: it hands over BSTRs that hold 8-bit
// text, which BstrToAnsiString recognises.
FOLIO_EXPORT int32_t PDF_to_RTFSimple_VB6(BSTR in, BSTR out) __attribute__((alias("PDF_to_RTFSimple_SBR")));
FOLIO_EXPORT int32_t PDF_to_RTFNormal_VB6(BSTR in, BSTR out) __attribute__((alias("PDF_to_RTFNormal_SBR")));
FOLIO_EXPORT int32_t PDF_to_RTFFrame_VB6(BSTR in, BSTR out) __attribute__((alias("PDF_to_RTFFrame_SBR")));

// A form conversion that converts nothing.
FOLIO_EXPORT int32_t FolioverterForm_SBR(int32_t, int32_t) { return 0; }

FOLIO_EXPORT const char* FolioverterDLL_IDString() {
  return "FolioverterDLL 4.00 - PDF to RTF conversion library of the Folioverter project";
}
