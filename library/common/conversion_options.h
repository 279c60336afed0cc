#pragma once
// The process-wide switches that tune a conversion. The conversion template sets most of them (a
// layer above); they live here because the text tests, the text-item builder and the page
// interpreter below read them too. Every conversion sees what the previous one left, except where
// a comment names a reset.
//
// Three switches that the writers share with the page interpreter, page by page, are fields of the
// interpreter itself (content/page_interpreter.h), since one interpreter serves one conversion and
// the writers hold it: PageImagesToBackground is its `imagesToBackground` (images are painted into
// the page picture), PageVectorsAsShapes its `vectorsAsShapes` (vector paths are left out of the
// picture and kept as shapes), PagePicturePainted its `picturePainted` (something was painted into
// the page picture). A new interpreter starts with all three off.
#include <cstdint>

struct ConversionOptions {
  // Page pictures: 1 on every page but a text-less page of an image-based document, 2 never, 3 on
  // every page. 2 also widens the baseline merge of the layout. Reset to 1 by each new document.
  int32_t UseOCR = 1;
  double Margins = 0.0;                 // inches, as the template gave them; only the four below are read
  double MarginLeft = 0.0;              // points
  double MarginRight = 0.0;
  double MarginTop = 0.0;
  double MarginBottom = 0.0;
  bool VectorGraphicsToRTF = false;     // vector paths become RTF shapes
  bool bTrailMinusesExcel = false;      // a number may end in a minus sign
  bool SmartVectGr = true;              // Normal layout: each page picks shapes or picture by its vectors
  bool bImagesToBkgrnd = false;         // images go into the page picture; off at every conversion
  bool bEuropNumbers = false;           // comma as decimal separator, several points allowed
  bool bForceSpaces = true;             // the builder inserts blanks for wide gaps between glyphs
  bool bEliminateRepeatedChars = true;  // items of one repeated character are removed as leaders
  bool bKeepSeparateUSD = false;        // stored from the template; changes nothing
  int32_t DEFAULT_CONVERSION_FACTOR_DX = 125;  // percent, 30 to 125: the builder's gap allowance
  int32_t Column_Paragraph_Min_Width = 1944;   // twips: narrower table columns are merged
  bool Excel_Fonts = false;             // stored from the template; changes nothing
  bool Excel_Spacing = false;           // stored from the template; changes nothing
  bool Excel_Single_Worksheet = false;  // stored from the template; changes nothing
  bool NormalLayout = false;            // Normal-layout variants of the layout passes (set per conversion)
};

extern ConversionOptions Options;
