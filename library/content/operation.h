#pragma once
// A content stream parsed once into a chain of operation records: one record per recognised
// operator, its operands already converted. Executing a page walks the chain and never reads the
// content bytes again.
#include <cstdint>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

#include "reader/object.h"

struct C_PDF_ImageRecord;

// One element of a TJ array: a number, or a string with its bytes (a zero byte after them). kOther
// is anything else an array may hold (a name, a nested array...), which shows nothing.
struct C_PDF_ShowElement {
  enum Kind : uint8_t { kNumber, kString, kOther };
  Kind kind = kOther;
  int32_t length = 0;  // a string's byte count
  double number = 0;
  const uint8_t* bytes = nullptr;
};

// A TJ array of numbers and strings only, kept flat in the record store: the count, then the
// elements right behind it. Most TJ arrays are of this kind, and they cost no object per element.
struct C_PDF_ShowArray {
  int64_t count = 0;
  const C_PDF_ShowElement* Elements() const { return reinterpret_cast<const C_PDF_ShowElement*>(this + 1); }
  C_PDF_ShowElement* Elements() { return reinterpret_cast<C_PDF_ShowElement*>(this + 1); }
};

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

// One recognised operator, 24 bytes. Operand slots are numbered 1 to 6 as the records' users
// name them. A record holds its numbers up to the highest slot its operator stores (the numbers
// sit right behind it in the store), at most one string or name, and for TJ the copied array or
// for BI the inline image. A record owns nothing itself: what it points to belongs to the
// C_PDF_OperationStore its chain was parsed into, and goes with it. Records of a million-operator
// page stay in a few dozen megabytes.
struct C_PDF_Operation {
  static constexpr int kSlots = 6;

  C_PDF_Operation() = default;
  C_PDF_Operation(int16_t opcode, uint8_t numberCount) : opcode(opcode), numberCount(numberCount) {}
  C_PDF_Operation(const C_PDF_Operation&) = delete;
  C_PDF_Operation& operator=(const C_PDF_Operation&) = delete;

  // The number in slot i (1-based); -1.0 for a slot the operator did not fill.
  double Number(int slot) const { return slot >= 1 && slot <= numberCount ? Numbers()[slot - 1] : -1.0; }
  // The numbers of slots 1 to numberCount: they sit right behind the record (in the store, or in
  // the room of a C_PDF_OperationWithNumbers).
  double* Numbers() { return reinterpret_cast<double*>(this + 1); }
  const double* Numbers() const { return reinterpret_cast<const double*>(this + 1); }
  // The text in slot i (1-based) with a zero byte after it, or null.
  const char* String(int slot) const { return reinterpret_cast<const char*>(Text(slot)); }
  const uint8_t* Text(int slot) const {
    return Kind() == kText && slot == TextSlot() ? static_cast<const uint8_t*>(payload_) : nullptr;
  }
  // Whether slot i holds a counted string (one that may hold zero bytes) and its byte count (0 for
  // a name and an empty slot).
  bool IsCountedString(int slot) const { return Text(slot) && (bits_ & kCountedBit); }
  int32_t StringLength(int slot) const { return IsCountedString(slot) ? textLength_ : 0; }
  // The copied array of TJ and the inline image of BI, or null. A TJ array of numbers and strings
  // only is kept flat (ShowArray) and has no object copy; C_PDF_ShowArrayReader reads either form.
  const C_PDF_Object* Array() const {
    return Kind() == kArray && !(bits_ & kFlatBit) ? static_cast<const C_PDF_Object*>(payload_) : nullptr;
  }
  const C_PDF_ShowArray* ShowArray() const {
    return Kind() == kArray && (bits_ & kFlatBit) ? static_cast<const C_PDF_ShowArray*>(payload_) : nullptr;
  }
  C_PDF_ImageRecord* Image() const { return Kind() == kImage ? static_cast<C_PDF_ImageRecord*>(payload_) : nullptr; }
  // Set on the first record of a store: the store sits just before it (see C_PDF_OperationStore).
  bool HeadsStore() const { return bits_ & kHeadsStoreBit; }
  void SetHeadsStore(bool heads) { bits_ = uint8_t(heads ? bits_ | kHeadsStoreBit : bits_ & ~kHeadsStoreBit); }

  // Set by the parser: a name (counted false, zero-terminated) or a counted string in `slot`.
  void SetText(int slot, uint8_t* bytes, int32_t length, bool counted) {
    payload_ = bytes;
    bits_ = uint8_t((bits_ & kHeadsStoreBit) | kText | (uint8_t(slot & 7) << kTextSlotShift) | (counted ? kCountedBit : 0));
    textLength_ = counted ? length : 0;
  }
  void SetArray(C_PDF_Object* array) { SetPayload(array, kArray); }
  void SetShowArray(C_PDF_ShowArray* array) {
    SetPayload(array, kArray);
    bits_ |= kFlatBit;
  }
  void SetImage(C_PDF_ImageRecord* image) { SetPayload(image, kImage); }

  C_PDF_Operation* next = nullptr;  // following record of the chain
  int16_t opcode = 0;
  uint8_t numberCount = 0;

 private:
  // bits_: what payload_ holds (2 bits), the slot of the text (3 bits), whether the text is
  // counted, whether the record heads its store, whether an array is kept flat.
  enum : uint8_t { kNoPayload = 0, kText = 1, kArray = 2, kImage = 3, kKindMask = 3 };
  static constexpr int kTextSlotShift = 2;
  static constexpr uint8_t kCountedBit = 0x20, kHeadsStoreBit = 0x40, kFlatBit = 0x80;

  uint8_t Kind() const { return bits_ & kKindMask; }
  int TextSlot() const { return (bits_ >> kTextSlotShift) & 7; }
  void SetPayload(void* payload, uint8_t kind) {
    payload_ = payload;
    bits_ = uint8_t((bits_ & kHeadsStoreBit) | kind);
  }

  uint8_t bits_ = 0;
  int32_t textLength_ = 0;
  void* payload_ = nullptr;
};

// Reads the elements of a TJ record's array in order, top level only, from its flat form or its
// object copy alike (an operand that was no array has no elements).
class C_PDF_ShowArrayReader {
 public:
  explicit C_PDF_ShowArrayReader(const C_PDF_Operation& op);
  // The next element; false after the last.
  bool Next(C_PDF_ShowElement& element);

 private:
  const C_PDF_ShowArray* flat_ = nullptr;
  int64_t index_ = 0;
  const C_PDF_Object* object_ = nullptr;  // the next element of an object copy
};

// A record with room for all six numbers, each -1.0 until set: for records made outside a store.
struct C_PDF_OperationWithNumbers : C_PDF_Operation {
  C_PDF_OperationWithNumbers() {
    for (double& n : room) n = -1.0;
    numberCount = kSlots;
  }
  double room[kSlots];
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

  // A fresh record with room for numbers in slots 1 to `numberCount` (at most kSlots), each
  // -1.0. A record that was made but never linked (its operator failed) is handed out again when
  // it has the room, so the store's first record (made with room for every slot) is always the
  // head of its chain.
  C_PDF_Operation* NewOperation(int numberCount) { return NewOperation(numberCount, true); }
  // The same without the -1.0 in the numbers: for a caller that writes every one of them.
  C_PDF_Operation* NewOperation(int numberCount, bool fill) {
    if (numberCount < 0) numberCount = 0;
    if (numberCount > C_PDF_Operation::kSlots) numberCount = C_PDF_Operation::kSlots;
    C_PDF_Operation* op = CarveOperation(0, numberCount);
    if (!op) return NewOperationSlow(numberCount);
    if (fill)
      for (int i = 0; i < numberCount; ++i) op->Numbers()[i] = -1.0;
    pending_ = op;
    pendingRoom_ = numberCount;
    return op;
  }
  // The record made last was linked into the chain.
  void Linked() { pending_ = nullptr; }
  // A record with room for `numberCount` numbers (0 to kSlots), which the caller writes, and that is
  // linked into the chain before anything else is made in the store: the common case of
  // NewOperation, kept lean for the parser's loop.
  C_PDF_Operation* NewLinkedOperation(int16_t opcode, int numberCount) {
    if (C_PDF_Operation* op = CarveOperation(opcode, numberCount)) return op;
    C_PDF_Operation* op = NewOperationSlow(numberCount);
    pending_ = nullptr;
    op->opcode = opcode;
    return op;
  }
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
  // A flat TJ array with room for `count` elements (set by the caller).
  C_PDF_ShowArray* NewShowArray(int64_t count);

 private:
  struct Block {
    Block* next;
    size_t size;
  };
  // The first block is small: every parsed page, form and glyph procedure keeps its store, and most
  // hold a few records (a document of 40,000 one-line pages, a font of 256 small glyphs): it holds
  // the store and about a dozen records. Blocks double from there, so a large page reaches the
  // largest size after a few more.
  static constexpr size_t kFirstBlock = 512;
  static constexpr size_t kLargestBlock = size_t(1) << 20;

  C_PDF_OperationStore() = default;
  ~C_PDF_OperationStore();
  void* Allocate(size_t size, size_t alignment);
  // A record carved from the current block, or null when a record made earlier still waits to be
  // linked or the block has no room left (the slow path then takes over).
  C_PDF_Operation* CarveOperation(int16_t opcode, int numberCount) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(cursor_) + alignof(C_PDF_Operation) - 1) &
                         ~uintptr_t(alignof(C_PDF_Operation) - 1);
    const size_t size = sizeof(C_PDF_Operation) + sizeof(double) * size_t(numberCount);
    if (pending_ || at + size > reinterpret_cast<uintptr_t>(limit_)) return nullptr;
    cursor_ = reinterpret_cast<uint8_t*>(at + size);
    // The records of a large page do not fit the caches: ask for the lines of the records to come
    // while this one is filled.
    __builtin_prefetch(cursor_ + 1024, 1, 0);
    return new (reinterpret_cast<void*>(at)) C_PDF_Operation(opcode, uint8_t(numberCount));
  }
  void* AllocateSlow(size_t size, size_t alignment);
  C_PDF_Operation* NewOperationSlow(int numberCount);

  Block* first_ = nullptr;  // the block this store lives in; later blocks follow
  Block* last_ = nullptr;
  uint8_t* cursor_ = nullptr;
  uint8_t* limit_ = nullptr;
  size_t nextSize_ = kFirstBlock;
  C_PDF_Operation* head_ = nullptr;
  C_PDF_Operation* pending_ = nullptr;
  int pendingRoom_ = 0;  // the numbers pending_ has room for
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
  // The elements of the TJ array being copied, kept between operators for reuse.
  std::vector<C_PDF_ShowElement> showElements;

  // The operand in slot i, or null beyond the count.
  const C_PDF_ContentToken* Operand(int32_t i) const { return i >= 1 && i <= count ? &slots[i] : nullptr; }
};

// Releases every operand (the slots' object records stay, cleared, for the next operands) and
// empties the stack.
void FlushOperandStack(C_PDF_OperandStack* stack);
