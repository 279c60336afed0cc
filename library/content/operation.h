#pragma once
// A content stream parsed once into a chain of operation records: one record per recognised
// operator, its operands already converted. Executing a page walks the chain and never reads the
// content bytes again.
#include <cstdint>
#include <memory>

#include "reader/object.h"

struct C_PDF_ImageRecord;

// Opcode = 100 × operator group + index of the operator in its group.
enum : int32_t {
  kOpLineWidth = 101, kOpLineCap = 102, kOpLineJoin = 103, kOpMiterLimit = 104, kOpDash = 105,
  kOpRenderingIntent = 106, kOpFlatness = 107, kOpExtGState = 108,
  kOpSave = 201, kOpRestore = 202, kOpConcat = 203,
  kOpMoveTo = 301, kOpLineTo = 302, kOpCurveTo = 303, kOpCurveToV = 304, kOpCurveToY = 305,
  kOpClosePath = 306, kOpRectangle = 307,
  kOpStroke = 401, kOpCloseStroke = 402, kOpFill = 403, kOpFillOld = 404, kOpFillEvenOdd = 405,
  kOpFillStroke = 406, kOpFillStrokeEvenOdd = 407, kOpCloseFillStroke = 408,
  kOpCloseFillStrokeEvenOdd = 409, kOpEndPath = 410,
  kOpClip = 501, kOpClipEvenOdd = 502,
  kOpBeginText = 601, kOpEndText = 602,
  kOpCharSpacing = 701, kOpWordSpacing = 702, kOpHorizontalScaling = 703, kOpLeading = 704,
  kOpFont = 705, kOpRenderMode = 706, kOpRise = 707,
  kOpTextMove = 801, kOpTextMoveLeading = 802, kOpTextMatrix = 803, kOpNextLine = 804,
  kOpShowText = 901, kOpNextLineShow = 902, kOpSpacingNextLineShow = 903, kOpShowArray = 904,
  kOpGlyphWidth = 1001, kOpGlyphWidthBox = 1002,
  kOpStrokeColorSpace = 1101, kOpFillColorSpace = 1102, kOpStrokeColor = 1103, kOpStrokeColorN = 1104,
  kOpFillColor = 1105, kOpFillColorN = 1106, kOpStrokeGray = 1107, kOpFillGray = 1108,
  kOpStrokeRgb = 1109, kOpFillRgb = 1110, kOpStrokeCmyk = 1111, kOpFillCmyk = 1112,
  kOpShading = 1201,
  kOpInlineImage = 1301,
  kOpXObject = 1401,
  kOpMarkPoint = 1501, kOpMarkPointProperties = 1502, kOpBeginMarked = 1503,
  kOpBeginMarkedProperties = 1504, kOpEndMarked = 1505,
  kOpBeginCompatibility = 1601, kOpEndCompatibility = 1602,
};

// One recognised operator. Operand slot i (1 to 6) lives at index i - 1 of the slot arrays.
struct C_PDF_Operation {
  static constexpr int kSlots = 6;

  C_PDF_Operation() { Reset(); }
  ~C_PDF_Operation();
  C_PDF_Operation(const C_PDF_Operation&) = delete;
  C_PDF_Operation& operator=(const C_PDF_Operation&) = delete;

  // A fresh record: numbers -1.0, no strings, no image, no object, no successor.
  void Reset();
  // The number in slot i (1-based), as the records' users name them.
  double Number(int slot) const { return numbers[slot - 1]; }
  // The text in slot i (1-based), or null.
  const char* String(int slot) const { return reinterpret_cast<const char*>(strings[slot - 1].get()); }

  int32_t opcode = 0;
  C_PDF_ImageRecord* imageRecord = nullptr;  // an inline image (BI), owned
  double numbers[kSlots];
  uint8_t isCountedString[kSlots];
  // Names and strings, each followed by a zero byte; a counted string may hold zero bytes itself.
  std::unique_ptr<uint8_t[]> strings[kSlots];
  int32_t stringLengths[kSlots];
  std::unique_ptr<C_PDF_Object> object;  // the copied array of TJ
  C_PDF_Operation* next = nullptr;        // owned by whoever owns the chain
};

// Frees a chain of records (strings, copied objects, inline images), one record at a time.
void ReleaseOperationChain(C_PDF_Operation* first);

// The operands read since the last operator. Slot 1 holds the operand that was pushed first.
struct C_PDF_OperandStack {
  static constexpr int32_t kCapacity = 50;

  int32_t count = 0;
  // Slot 0 is unused. Records beyond the count are spare: flushing clears them for reuse.
  std::unique_ptr<C_PDF_Object> slots[kCapacity + 1];

  // The operand in slot i, or null beyond the count.
  const C_PDF_Object* Operand(int32_t i) const { return i >= 1 && i <= count ? slots[i].get() : nullptr; }
};

// Releases every operand (the slots' records stay, cleared, for the next operands) and empties the stack.
void FlushOperandStack(C_PDF_OperandStack* stack);
