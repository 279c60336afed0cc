#pragma once
// A content stream parsed once into a chain of operation records: one record per recognised
// operator, its operands already converted. Executing a page walks the chain and never reads the
// content bytes again.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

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

// A string or name operand of a record: bytes held by the store of the record's chain, followed by
// one zero byte; null when the slot holds none.
struct C_PDF_OperandText {
  uint8_t* bytes = nullptr;

  uint8_t* get() const { return bytes; }
  uint8_t& operator[](size_t i) const { return bytes[i]; }
  explicit operator bool() const { return bytes != nullptr; }
  bool operator==(std::nullptr_t) const { return bytes == nullptr; }
  void reset() { bytes = nullptr; }
};

// The string slots of one record: names and strings, each followed by a zero byte (a counted
// string may hold zero bytes itself), their flags and their byte counts.
struct C_PDF_OperandSlots {
  static constexpr int kSlots = 6;
  uint8_t isCountedString[kSlots] = {};
  C_PDF_OperandText strings[kSlots];
  int32_t stringLengths[kSlots] = {};

  // The slots every record without strings shares.
  static const C_PDF_OperandSlots kNone;
};

// One recognised operator. Operand slot i (1 to 6) lives at index i - 1 of the slot arrays.
// A record owns nothing itself: its strings, its TJ array and its inline image belong to the
// C_PDF_OperationStore its chain was parsed into, and go with it. Most records hold no string, so
// the three string arrays sit apart (in the store when the record has strings): a page of a
// million records stays a third smaller.
struct C_PDF_Operation {
  static constexpr int kSlots = C_PDF_OperandSlots::kSlots;

  C_PDF_Operation() { Reset(); }
  C_PDF_Operation(const C_PDF_Operation&) = delete;
  C_PDF_Operation& operator=(const C_PDF_Operation&) = delete;

  // A fresh record: numbers -1.0, no strings, no image, no object, no successor.
  void Reset();
  // The number in slot i (1-based), as the records' users name them.
  double Number(int slot) const { return numbers[slot - 1]; }
  // The text in slot i (1-based), or null.
  const char* String(int slot) const { return reinterpret_cast<const char*>(strings[slot - 1].get()); }
  // Points the string arrays at `slots`.
  void UseSlots(const C_PDF_OperandSlots* slots) {
    isCountedString = slots->isCountedString;
    strings = slots->strings;
    stringLengths = slots->stringLengths;
  }

  int32_t opcode = 0;
  // Set on the first record of a store: the store sits just before it (see C_PDF_OperationStore).
  uint8_t headsStore = 0;
  C_PDF_ImageRecord* imageRecord = nullptr;  // an inline image (BI)
  double numbers[kSlots];
  const uint8_t* isCountedString = C_PDF_OperandSlots::kNone.isCountedString;
  const C_PDF_OperandText* strings = C_PDF_OperandSlots::kNone.strings;
  const int32_t* stringLengths = C_PDF_OperandSlots::kNone.stringLengths;
  C_PDF_Object* object = nullptr;    // the copied array of TJ
  C_PDF_Operation* next = nullptr;  // following record of the chain
};

// The memory of one parsed content stream: its records, their strings, TJ arrays and inline images.
// Records and strings are carved out of large blocks, so a page of a million operators costs a few
// dozen allocations instead of millions, and freeing it is as quick.
//
// The store lives at the start of its first block with its first record right behind it, so a
// chain handed out on its own (a form or a glyph procedure) is freed from its head record alone.
class C_PDF_OperationStore {
 public:
  // A new, empty store (in a block of its own).
  static C_PDF_OperationStore* Create();
  // Frees the store with everything it holds.
  static void Destroy(C_PDF_OperationStore* store);
  // The store whose first record is `head` (a record with headsStore set).
  static C_PDF_OperationStore* OfHead(C_PDF_Operation* head);

  // A fresh record. A record that was made but never linked (its operator failed) is handed out
  // again, so the store's first record is always the head of its chain.
  C_PDF_Operation* NewOperation();
  // The record made last was linked into the chain.
  void Linked() { pending_ = nullptr; }
  // Empty string slots for a record that gets strings.
  C_PDF_OperandSlots* NewSlots();
  // Room for `count` bytes and a zero byte after them; ShrinkLast gives back what a decoder did
  // not use of that room (when nothing was allocated since) and puts the zero after `used` bytes.
  uint8_t* AllocateText(size_t count);
  void ShrinkLast(uint8_t* text, size_t count, size_t used);
  // The store takes over a TJ array or an inline image.
  C_PDF_Object* Keep(std::unique_ptr<C_PDF_Object> object);
  // An empty object made in the store. The store destroys a `root` with everything linked under
  // it (children and following siblings, all made here too); such objects are read, never
  // changed or freed by their users.
  C_PDF_Object* NewObject(bool root);
  C_PDF_ImageRecord* Keep(C_PDF_ImageRecord* image);

 private:
  struct Block {
    Block* next;
    size_t size;
  };
  static constexpr size_t kFirstBlock = 16384;
  static constexpr size_t kLargestBlock = size_t(1) << 20;

  C_PDF_OperationStore() = default;
  ~C_PDF_OperationStore();
  void* Allocate(size_t size, size_t alignment);
  void* AllocateSlow(size_t size, size_t alignment);

  Block* first_ = nullptr;  // the block this store lives in; later blocks follow
  Block* last_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint8_t* limit_ = nullptr;
  size_t nextSize_ = kFirstBlock;
  C_PDF_Operation* head_ = nullptr;
  C_PDF_Operation* pending_ = nullptr;
  std::vector<std::unique_ptr<C_PDF_Object>> objects_;
  std::vector<C_PDF_Object*> roots_;
  std::vector<C_PDF_ImageRecord*> images_;
};

// Frees a chain of records: the store behind its head record, or (for records made one by one
// with new) each record.
void ReleaseOperationChain(C_PDF_Operation* first);

// One operand token as the content parser keeps it: where its bytes lie in the stream and what kind
// of token they form. Tokens the parser does not take apart itself are read by the lexer into
// `object`.
struct C_PDF_ContentToken {
  enum Kind : uint8_t {
    kWord,     // a number, keyword, true, false or null: the bytes are the text
    kName,     // the bytes after the slash, # escapes still in them
    kLiteral,  // the bytes between the parentheses, escapes still in them
    kHex,      // the bytes between < and >
    kArray,    // from [ through ]
    kObject,   // read by the lexer: `object`
  };
  Kind kind = kWord;
  bool hasNumber = false;  // a number word whose value the scanner read into `number`
  int32_t start = 0;  // offset where the token begins (its slash, parenthesis or bracket)
  int32_t begin = 0;  // offset of the token's first content byte
  int32_t end = 0;    // offset after its last content byte
  double number = 0;
  C_PDF_Object* object = nullptr;
};

// The operands read since the last operator. Slot 1 holds the operand that was pushed first.
struct C_PDF_OperandStack {
  static constexpr int32_t kCapacity = 50;

  int32_t count = 0;
  bool holdsObjects = false;  // some slot's object record was filled since the last flush
  const uint8_t* data = nullptr;  // the content stream the tokens point into
  int32_t length = 0;
  C_PDF_ContentToken slots[kCapacity + 1];  // slot 0 is unused
  // Records for tokens the lexer reads, one per slot, kept between operators for reuse.
  std::unique_ptr<C_PDF_Object> objects[kCapacity + 1];

  // The operand in slot i, or null beyond the count.
  const C_PDF_ContentToken* Operand(int32_t i) const { return i >= 1 && i <= count ? &slots[i] : nullptr; }
};

// Releases every operand (the slots' object records stay, cleared, for the next operands) and
// empties the stack.
void FlushOperandStack(C_PDF_OperandStack* stack);
