#pragma once
// The process-wide switches that tune a conversion. The conversion template sets them (a layer
// above); they live here because the text tests and the text-item builder below read them too.
// Every conversion sees what the previous one left.
#include <cstdint>

struct ConversionOptions {
  bool bTrailMinusesExcel = false;      // a number may end in a minus sign
  bool bEuropNumbers = false;           // comma as decimal separator, several points allowed
  bool bForceSpaces = true;             // the builder inserts blanks for wide gaps between glyphs
  bool bEliminateRepeatedChars = true;  // items of one repeated character are removed as leaders
  int32_t DEFAULT_CONVERSION_FACTOR_DX = 125;  // percent, 30 to 125: the builder's gap allowance
  bool PagePicturePainted = false;      // something was painted into the page picture
};

extern ConversionOptions Options;
