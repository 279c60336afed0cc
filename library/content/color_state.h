#pragma once
// The stroke and fill colours of the graphics state, with their colour spaces, and the colour
// operators of content streams that set them (CS cs SC SCN sc scn G g RG rg K k).
#include <cstdint>

#include "content/operation.h"

struct C_PDF_ColorSpaceEntry;
class C_PDF_Resources;

// A Windows colour value 0x00BBGGRR as an opaque GDI+ colour 0xAARRGGBB.
constexpr uint32_t ColorRefToArgb(uint32_t colorRef) {
  return 0xFF000000u | (colorRef & 0xFFu) << 16 | (colorRef & 0xFF00u) | (colorRef >> 16 & 0xFFu);
}

struct C_PDF_ColorState {
  C_PDF_ColorSpaceEntry* strokeColorSpace = nullptr;  // not owned: the resource cache's
  C_PDF_ColorSpaceEntry* fillColorSpace = nullptr;
  uint32_t strokeColor = 0xFF000000;  // 0xAARRGGBB, alpha always 255
  uint32_t fillColor = 0xFF000000;

  // Executes colour operator `opcode` (1101 to 1112) with an operation's six numbers (absent ones
  // -1) and six string operands (absent ones null). Names are looked up in `resources` with the
  // device names allowed. A name whose colour space this converter does not know leaves the state
  // as it was. Other opcodes do nothing.
  void Execute(int32_t opcode, const double numbers[6], const char* const strings[6], C_PDF_Resources* resources);
  // The same for an operation record of group 11.
  void Execute(const C_PDF_Operation& operation, C_PDF_Resources* resources);

  // CS, cs: the named colour space and its initial colour.
  void SelectColorSpace(bool stroke, const char* name, C_PDF_Resources* resources);
  // SC, SCN, sc, scn: each name present switches the space (the last wins), then the numbers give the
  // colour in it.
  void SetColor(bool stroke, const double numbers[6], const char* const strings[6], C_PDF_Resources* resources);
  // G, g, RG, rg, K, k: a device space ("DeviceGray", "DeviceRGB" or "DeviceCMYK") and a colour in it.
  void SetDeviceColor(bool stroke, const char* space, const double numbers[6], C_PDF_Resources* resources);

 private:
  void Set(bool stroke, C_PDF_ColorSpaceEntry* space, uint32_t colorRef);
};
