#include "content/color_state.h"

#include <exception>

#include "content/color_space.h"
#include "content/resources.h"
#include "reader/exception.h"

namespace {

// The colour space an operator names. For CS and cs a name the page's resources do not define gives
// null, and the operator does nothing; the names that SC and SCN carry are pattern names, which read
// as Gray when they are no colour space (`grayWhenUndefined`).
C_PDF_ColorSpaceEntry* LookupSpace(C_PDF_Resources* resources, const char* name, bool grayWhenUndefined = false) {
  if (!resources || !name) return nullptr;
  const bool device = grayWhenUndefined || C_PDF_Resources::IsDeviceSpaceName(name);
  return static_cast<C_PDF_ColorSpaceEntry*>(
      resources->Lookup(name, device, !device, 0, C_PDF_ResourceEntry::kColorSpace));
}

}  // namespace

void C_PDF_ColorState::Set(bool stroke, C_PDF_ColorSpaceEntry* space, uint32_t colorRef) {
  (stroke ? strokeColorSpace : fillColorSpace) = space;
  (stroke ? strokeColor : fillColor) = ColorRefToArgb(colorRef);
}

void C_PDF_ColorState::SelectColorSpace(bool stroke, const char* name, C_PDF_Resources* resources) {
  C_PDF_ColorSpaceEntry* space = LookupSpace(resources, name);
  if (!space || !space->colorSpace) return;
  Set(stroke, space, space->InitialColor());
}

void C_PDF_ColorState::SetColor(bool stroke, const double numbers[6], const char* const strings[6],
                                C_PDF_Resources* resources) {
  C_PDF_ColorSpaceEntry* space = stroke ? strokeColorSpace : fillColorSpace;
  if (strings[0]) {
    // A pattern named alone. In a pattern space its colour is the one that stands for the pattern
    // (what text filled with a gradient is written in), or the pattern grey; in any other space the
    // name is no colour, and reads as 0.
    if (space && space->colorSpace && space->colorSpace->kind == kColorSpacePattern) {
      uint32_t colorRef = C_PDF_ColorSpace::kPatternColor;
      if (resources) resources->PatternColor(strings[0], colorRef);
      (stroke ? strokeColor : fillColor) = ColorRefToArgb(colorRef);
      return;
    }
    const double zero[6] = {0, -1, -1, -1, -1, -1};
    const char* const none[6] = {};
    SetColor(stroke, zero, none, resources);
    return;
  }
  for (int i = 0; i < 5; ++i) {
    if (!strings[i]) continue;
    C_PDF_ColorSpaceEntry* named = LookupSpace(resources, strings[i], true);
    if (!named || !named->colorSpace) return;
    space = named;
  }
  (stroke ? strokeColorSpace : fillColorSpace) = space;
  if (!space || !space->colorSpace) return;
  // A conversion that fails keeps the colour; the space just selected stays.
  try {
    uint32_t colorRef = space->ToColorRef(numbers[0], numbers[1], numbers[2], numbers[3]);
    (stroke ? strokeColor : fillColor) = ColorRefToArgb(colorRef);
  } catch (const C_PDF_Exception&) {
  } catch (const std::exception&) {
  }
}

void C_PDF_ColorState::SetDeviceColor(bool stroke, const char* name, const double numbers[6],
                                      C_PDF_Resources* resources) {
  C_PDF_ColorSpaceEntry* space = LookupSpace(resources, name);
  if (!space || !space->colorSpace) return;
  Set(stroke, space, space->ToColorRef(numbers[0], numbers[1], numbers[2], numbers[3]));
}

void C_PDF_ColorState::Execute(int32_t opcode, const double numbers[6], const char* const strings[6],
                               C_PDF_Resources* resources) {
  const double gray[6] = {numbers[0], -1, -1, -1, -1, -1};
  const double rgb[6] = {numbers[0], numbers[1], numbers[2], -1, -1, -1};
  switch (opcode) {
    case kOpStrokeColorSpace: SelectColorSpace(true, strings[0], resources); break;
    case kOpFillColorSpace: SelectColorSpace(false, strings[0], resources); break;
    case kOpStrokeColor: case kOpStrokeColorN: SetColor(true, numbers, strings, resources); break;
    case kOpFillColor: case kOpFillColorN: SetColor(false, numbers, strings, resources); break;
    case kOpStrokeGray: SetDeviceColor(true, "DeviceGray", gray, resources); break;
    case kOpFillGray: SetDeviceColor(false, "DeviceGray", gray, resources); break;
    case kOpStrokeRgb: SetDeviceColor(true, "DeviceRGB", rgb, resources); break;
    case kOpFillRgb: SetDeviceColor(false, "DeviceRGB", rgb, resources); break;
    case kOpStrokeCmyk: SetDeviceColor(true, "DeviceCMYK", numbers, resources); break;
    case kOpFillCmyk: SetDeviceColor(false, "DeviceCMYK", numbers, resources); break;
    default: break;
  }
}

void C_PDF_ColorState::Execute(const C_PDF_Operation& operation, C_PDF_Resources* resources) {
  const char* strings[C_PDF_Operation::kSlots];
  double numbers[C_PDF_Operation::kSlots];
  for (int i = 0; i < C_PDF_Operation::kSlots; ++i) {
    strings[i] = operation.String(i + 1);
    numbers[i] = operation.Number(i + 1);
  }
  Execute(operation.opcode, numbers, strings, resources);
}
