#include "content/content_parser.h"

#include <cstring>
#include <string_view>
#include <unordered_map>

#include "content/operation_cache.h"
#include "content/resource_cache.h"
#include "content/xobject.h"
#include "reader/decode_stream.h"
#include "reader/document.h"
#include "reader/lexer.h"
#include "reader/page_node.h"

namespace {

// How an operator's recorder reads its operands.
enum class Recorder : uint8_t {
  kNothing,        // the opcode alone
  kNumbers,        // numbers 1..reads
  kName,           // a name in string slot 1
  kFont,           // font name in slot 1, size in number slot 2
  kCountedString,  // counted string in slot 1
  kQuote,          // word and character spacing in number slots 1-2, counted string in slot 3
  kArray,          // a copy of the array operand
  kColor,          // SC sc: 1, 3 or 4 numbers
  kColorN,         // SCN scn: numbers and a pattern name
  kInlineImage,    // BI ... ID ... EI
  kDiscard,        // accepted, records nothing
};

struct OperatorEntry {
  int32_t opcode;
  Recorder recorder;
  int32_t reads;
  bool stray = false;  // a word some producers write that is no operator
};

const std::unordered_map<std::string_view, OperatorEntry>& OperatorTable() {
  static const std::unordered_map<std::string_view, OperatorEntry> table = {
      {"w", {kOpLineWidth, Recorder::kNumbers, 1}},
      {"J", {kOpLineCap, Recorder::kNumbers, 1}},
      {"j", {kOpLineJoin, Recorder::kNumbers, 1}},
      {"M", {kOpMiterLimit, Recorder::kNumbers, 1}},
      {"d", {kOpDash, Recorder::kNothing, 2}},
      {"ri", {kOpRenderingIntent, Recorder::kNothing, 1}},
      {"i", {kOpFlatness, Recorder::kNothing, 1}},
      {"gs", {kOpExtGState, Recorder::kName, 1}},
      {"q", {kOpSave, Recorder::kNothing, 0}},
      {"Q", {kOpRestore, Recorder::kNothing, 0}},
      {"cm", {kOpConcat, Recorder::kNumbers, 6}},
      {"m", {kOpMoveTo, Recorder::kNumbers, 2}},
      {"l", {kOpLineTo, Recorder::kNumbers, 2}},
      {"c", {kOpCurveTo, Recorder::kNumbers, 6}},
      {"v", {kOpCurveToV, Recorder::kNumbers, 4}},
      {"y", {kOpCurveToY, Recorder::kNumbers, 4}},
      {"h", {kOpClosePath, Recorder::kNothing, 0}},
      {"re", {kOpRectangle, Recorder::kNumbers, 4}},
      {"S", {kOpStroke, Recorder::kNothing, 0}},
      {"s", {kOpCloseStroke, Recorder::kNothing, 0}},
      {"f", {kOpFill, Recorder::kNothing, 0}},
      {"F", {kOpFillOld, Recorder::kNothing, 0}},
      {"f*", {kOpFillEvenOdd, Recorder::kNothing, 0}},
      {"B", {kOpFillStroke, Recorder::kNothing, 0}},
      {"B*", {kOpFillStrokeEvenOdd, Recorder::kNothing, 0}},
      {"b", {kOpCloseFillStroke, Recorder::kNothing, 0}},
      {"b*", {kOpCloseFillStrokeEvenOdd, Recorder::kNothing, 0}},
      {"n", {kOpEndPath, Recorder::kNothing, 0}},
      {"W", {kOpClip, Recorder::kNothing, 0}},
      {"W*", {kOpClipEvenOdd, Recorder::kNothing, 0}},
      {"BT", {kOpBeginText, Recorder::kNothing, 0}},
      {"ET", {kOpEndText, Recorder::kNothing, 0}},
      {"Tc", {kOpCharSpacing, Recorder::kNumbers, 1}},
      {"Tw", {kOpWordSpacing, Recorder::kNumbers, 1}},
      {"Tz", {kOpHorizontalScaling, Recorder::kNumbers, 1}},
      {"TL", {kOpLeading, Recorder::kNumbers, 1}},
      {"Tf", {kOpFont, Recorder::kFont, 2}},
      {"Tr", {kOpRenderMode, Recorder::kNumbers, 1}},
      {"Ts", {kOpRise, Recorder::kNumbers, 1}},
      {"Td", {kOpTextMove, Recorder::kNumbers, 2}},
      {"TD", {kOpTextMoveLeading, Recorder::kNumbers, 2}},
      {"Tm", {kOpTextMatrix, Recorder::kNumbers, 6}},
      {"T*", {kOpNextLine, Recorder::kNothing, 0}},
      {"Tj", {kOpShowText, Recorder::kCountedString, 1}},
      {"'", {kOpNextLineShow, Recorder::kCountedString, 1}},
      {"\"", {kOpSpacingNextLineShow, Recorder::kQuote, 3}},
      {"TJ", {kOpShowArray, Recorder::kArray, 1}},
      {"d0", {kOpGlyphWidth, Recorder::kNumbers, 2}},
      {"d1", {kOpGlyphWidthBox, Recorder::kNumbers, 6}},
      {"CS", {kOpStrokeColorSpace, Recorder::kName, 1}},
      {"cs", {kOpFillColorSpace, Recorder::kName, 1}},
      {"SC", {kOpStrokeColor, Recorder::kColor, 0}},
      {"SCN", {kOpStrokeColorN, Recorder::kColorN, 0}},
      {"sc", {kOpFillColor, Recorder::kColor, 0}},
      {"scn", {kOpFillColorN, Recorder::kColorN, 0}},
      {"G", {kOpStrokeGray, Recorder::kNumbers, 1}},
      {"g", {kOpFillGray, Recorder::kNumbers, 1}},
      {"RG", {kOpStrokeRgb, Recorder::kNumbers, 3}},
      {"rg", {kOpFillRgb, Recorder::kNumbers, 3}},
      {"K", {kOpStrokeCmyk, Recorder::kNumbers, 4}},
      {"k", {kOpFillCmyk, Recorder::kNumbers, 4}},
      {"sh", {kOpShading, Recorder::kNothing, 1}},
      {"BI", {kOpInlineImage, Recorder::kInlineImage, 0}},
      {"Do", {kOpXObject, Recorder::kName, 1}},
      {"MP", {kOpMarkPoint, Recorder::kNothing, 1}},
      {"DP", {kOpMarkPointProperties, Recorder::kNothing, 2}},
      {"BMC", {kOpBeginMarked, Recorder::kNothing, 1}},
      {"BDC", {kOpBeginMarkedProperties, Recorder::kNothing, 2}},
      {"EMC", {kOpEndMarked, Recorder::kNothing, 0}},
      {"BX", {kOpBeginCompatibility, Recorder::kNothing, 0}},
      {"EX", {kOpEndCompatibility, Recorder::kNothing, 0}},
      // Words some producers write that are not operators: kept harmless.
      {"Qq", {0, Recorder::kDiscard, 0, true}},
      {"MC", {kOpEndCompatibility, Recorder::kNothing, 0, true}},
      {"BML", {kOpEndCompatibility, Recorder::kNothing, 0, true}},
      {"BMD", {kOpEndCompatibility, Recorder::kNothing, 0, true}},
      {"MCD", {kOpEndCompatibility, Recorder::kNothing, 0, true}},
  };
  return table;
}

// The operand's bytes: a string's counted bytes, any other token's text.
std::string_view OperandBytes(const C_PDF_Object& operand) {
  size_t n = operand.text.size();
  if (operand.length >= 0 && size_t(operand.length) < n) n = size_t(operand.length);
  return std::string_view(operand.text.data(), n);
}

void StoreNumber(C_PDF_Operation& op, const C_PDF_OperandStack& stack, int slot) {
  if (const C_PDF_Object* operand = stack.Operand(slot)) op.numbers[slot - 1] = operand->ToNumber();
}

void StoreNumbers(C_PDF_Operation& op, const C_PDF_OperandStack& stack, int count) {
  for (int slot = 1; slot <= count && slot <= C_PDF_Operation::kSlots; ++slot) StoreNumber(op, stack, slot);
}

// A name or text copied up to its first zero byte, with the zero.
void StoreName(C_PDF_Operation& op, const C_PDF_OperandStack& stack, int slot) {
  const C_PDF_Object* operand = stack.Operand(slot);
  if (!operand) return;
  const char* text = operand->Text();
  size_t n = std::strlen(text);
  op.strings[slot - 1] = std::make_unique<uint8_t[]>(n + 1);
  std::memcpy(op.strings[slot - 1].get(), text, n);
}

// A string copied byte for byte (it may hold zero bytes), with one zero byte after it.
void StoreCountedString(C_PDF_Operation& op, const C_PDF_OperandStack& stack, int slot) {
  const C_PDF_Object* operand = stack.Operand(slot);
  if (!operand) return;
  std::string_view bytes = OperandBytes(*operand);
  op.strings[slot - 1] = std::make_unique<uint8_t[]>(bytes.size() + 1);
  std::memcpy(op.strings[slot - 1].get(), bytes.data(), bytes.size());
  op.isCountedString[slot - 1] = 1;
  op.stringLengths[slot - 1] = int32_t(bytes.size());
}

bool BeginsWithDigit(const C_PDF_Object* operand) {
  return operand && operand->text[0] >= '0' && operand->text[0] <= '9';
}

// SCN and scn: the numbers of a colour, and the name of a pattern when one follows them.
void StoreColorN(C_PDF_Operation& op, const C_PDF_OperandStack& stack) {
  switch (stack.count) {
    case 1:
      StoreNumbers(op, stack, 1);
      break;
    case 2:
      StoreNumbers(op, stack, 1);
      if (!BeginsWithDigit(stack.Operand(2))) StoreName(op, stack, 2);
      break;
    case 3:
      StoreNumbers(op, stack, 3);
      break;
    case 4:
      if (BeginsWithDigit(stack.Operand(4))) {
        StoreNumbers(op, stack, 4);
      } else {
        StoreNumbers(op, stack, 3);
        StoreName(op, stack, 4);
      }
      break;
    case 5:
      StoreNumbers(op, stack, 4);
      StoreName(op, stack, 5);
      break;
    default:
      break;
  }
}

bool MatchesKey(const C_PDF_Object& token, const char* full, const char* abbreviation) {
  const char* text = token.Text();
  return !std::strcmp(text, full) || !std::strcmp(text, abbreviation);
}

// Reads the inline image's dictionary up to ID, finds the end of its data and decodes it. False
// when the stream ends before ID (the image is dropped).
bool ReadInlineImage(C_PDF_OperationCache* cache, C_PDF_Operation& op) {
  C_PDF_Lexer* lexer = cache->lexer;
  C_PDF_ImageRecord* image = op.imageRecord;
  std::unique_ptr<C_PDF_Object> filter;
  std::unique_ptr<C_PDF_Object> parameters;
  C_PDF_Document* document = cache->document;
  C_PDF_ResourceCache* resourceCache = document ? document->resourceCache.get() : nullptr;
  C_PDF_Resources* resources = cache->currentPage ? cache->currentPage->resources : nullptr;

  C_PDF_Object token;
  bool sawId = false;
  while (lexer->ReadObject(token)) {
    if (!std::strcmp(token.Text(), "ID")) {
      sawId = true;
      break;
    }
    const bool height = MatchesKey(token, "Height", "H");
    const bool width = MatchesKey(token, "Width", "W");
    const bool mask = MatchesKey(token, "ImageMask", "IM");
    const bool decode = MatchesKey(token, "Decode", "D");
    const bool colorSpace = MatchesKey(token, "ColorSpace", "CS");
    const bool bits = MatchesKey(token, "BitsPerComponent", "BPC");
    const bool filterKey = MatchesKey(token, "Filter", "F");
    const bool parametersKey = MatchesKey(token, "DecodeParms", "DP");
    if (!(height || width || mask || decode || colorSpace || bits || filterKey || parametersKey)) continue;
    C_PDF_Object value;
    if (!lexer->ReadObject(value)) break;
    if (height) image->height = value.ToInteger();
    if (width) image->width = value.ToInteger();
    if (bits) image->bitsPerComponent = value.ToInteger();
    if (mask && !std::strcmp(value.Text(), "true")) {
      image->bitsPerComponent = 1;
      image->colorSpace = resourceCache ? resourceCache->deviceGray.get() : nullptr;
      image->imageMask = 1;
    }
    if (decode) ReadImageDecode(image, &value);
    if (colorSpace && resourceCache) {
      const bool isName = value.type == kPdfName;
      image->colorSpace =
          resourceCache->GetDeviceColorSpace(isName ? &value : nullptr, resources, nullptr, isName ? nullptr : &value);
    }
    if (filterKey) filter = std::make_unique<C_PDF_Object>(value);
    if (parametersKey) parameters = std::make_unique<C_PDF_Object>(value);
  }
  if (!sawId) return false;

  // The data starts after ID and the one white-space byte that follows it; it ends before an EI that
  // stands between white space (or before Q).
  C_PDF_ByteSource* source = lexer->Source();
  const int64_t length = source->length;
  const int64_t start = int64_t(lexer->position) + 2;
  auto byteAt = [source](int64_t at, uint8_t& c) { return at >= 0 && at < INT32_MAX && source->GetByte(c, int32_t(at)); };
  auto whiteAt = [&](int64_t at) {
    uint8_t c;
    return byteAt(at, c) && C_PDF_Lexer::IsWhite(c);
  };
  int64_t last = length - 1;  // no EI: the image takes every remaining byte
  for (int64_t p = start + 1; p < length; ++p) {
    uint8_t e, i, q;
    if (!byteAt(p + 1, e) || e != 'E' || !byteAt(p + 2, i) || i != 'I' || !whiteAt(p + 3)) continue;
    if (whiteAt(p) || (byteAt(p + 4, q) && (q == 'Q' || C_PDF_Lexer::IsWhite(q)))) {
      last = p;
      break;
    }
  }
  const int64_t count = last >= start ? last - start + 1 : 0;
  uint8_t* data = new uint8_t[size_t(count) + 1];
  for (int64_t k = 0; k < count; ++k) byteAt(start + k, data[k]);
  uint8_t* decoded = nullptr;
  C_PDF_ObjectStore* store = document ? document->store.get() : nullptr;
  const int32_t decodedLength =
      DecodeInlineImage(store, &decoded, data, int32_t(count), filter.release(), parameters.release());
  image->data = decoded;
  image->dataLength = decodedLength;
  lexer->position = int32_t(std::min<int64_t>(last + 2, length > 0 ? length - 1 : 0));
  return true;
}

void SwapObjects(C_PDF_Object& a, C_PDF_Object& b) {
  std::swap(a.number, b.number);
  std::swap(a.generation, b.generation);
  std::swap(a.type, b.type);
  std::swap(a.length, b.length);
  std::swap(a.decrypted, b.decrypted);
  a.text.swap(b.text);
  a.next.swap(b.next);
  a.child.swap(b.child);
  a.entries.swap(b.entries);
}

}  // namespace

bool DispatchContentOperator(C_PDF_OperationCache* cache, const char* keyword) {
  const auto& table = OperatorTable();
  auto found = table.find(std::string_view(keyword));
  if (found == table.end()) return false;
  const OperatorEntry& entry = found->second;
  if (entry.recorder == Recorder::kDiscard) return true;
  C_PDF_OperationList* list = cache->listUnderConstruction.get();
  // Beyond the list's capacity operators are still consumed, but no longer recorded.
  if (list->operationCount >= kMaxOperationsPerList) return true;

  const C_PDF_OperandStack& stack = *cache->operandStack;
  auto op = std::make_unique<C_PDF_Operation>();
  op->opcode = entry.opcode;
  switch (entry.recorder) {
    case Recorder::kNothing:
    case Recorder::kDiscard:
      break;
    case Recorder::kNumbers:
      StoreNumbers(*op, stack, entry.reads);
      break;
    case Recorder::kName:
      StoreName(*op, stack, 1);
      break;
    case Recorder::kFont:
      StoreName(*op, stack, 1);
      StoreNumber(*op, stack, 2);
      break;
    case Recorder::kCountedString:
      StoreCountedString(*op, stack, 1);
      break;
    case Recorder::kQuote:
      StoreNumbers(*op, stack, 2);
      StoreCountedString(*op, stack, 3);
      break;
    case Recorder::kArray:
      if (const C_PDF_Object* operand = stack.Operand(1)) op->object = std::make_unique<C_PDF_Object>(*operand);
      break;
    case Recorder::kColor:
      if (stack.count == 1 || stack.count == 3 || stack.count == 4) StoreNumbers(*op, stack, stack.count);
      break;
    case Recorder::kColorN:
      StoreColorN(*op, stack);
      break;
    case Recorder::kInlineImage:
      op->imageRecord = new C_PDF_ImageRecord;
      InitImageRecord(op->imageRecord);
      if (!ReadInlineImage(cache, *op)) return true;
      break;
  }
  list->Append(op.release());
  return true;
}

const char* OperatorName(int32_t opcode) {
  static const std::unordered_map<int32_t, std::string_view> names = [] {
    std::unordered_map<int32_t, std::string_view> byOpcode;
    for (const auto& [name, entry] : OperatorTable())
      if (!entry.stray) byOpcode[entry.opcode] = name;
    return byOpcode;
  }();
  auto found = names.find(opcode);
  return found == names.end() ? "?" : found->second.data();
}

void RunContentStream(C_PDF_OperationCache* cache, uint8_t sourceFlag, std::unique_ptr<C_PDF_MemorySource> source,
                      C_PDF_PageNode* pageNode) {
  cache->listUnderConstruction = std::make_unique<C_PDF_OperationList>(pageNode, cache->document);
  C_PDF_OperandStack stack;
  if (sourceFlag == 0) {
    C_PDF_PageNode* node = cache->currentPage;
    if (!node) return;
    cache->listUnderConstruction->pageNumber = node->pageNumber;
    if (node->contentsPending || !node->contents || node->contentsLength <= 0) return;
    source = std::make_unique<C_PDF_MemorySource>(node->contents.get(), node->contentsLength);
  }
  if (!source) return;

  C_PDF_Lexer lexer(source.get());
  cache->operandStack = &stack;
  cache->lexer = &lexer;
  // Tokens are read into one record and swapped into the stack's slots, whose records are kept
  // between operators: a content stream costs no allocation per operand.
  C_PDF_Object token;
  for (;;) {
    const int32_t before = lexer.position;
    bool more = false;
    bool failed = false;
    try {
      more = lexer.ReadObject(token);
    } catch (...) {
      // A token that breaks off is taken as far as it was read.
      failed = true;
      more = token.type != kPdfNone;
    }
    if (failed && lexer.position == before) break;  // no progress: nothing more can be read
    if (!more) {
      if (failed) continue;
      break;
    }
    if (token.type == kPdfKeyword) {
      bool recognised = false;
      try {
        recognised = DispatchContentOperator(cache, token.Text());
      } catch (...) {
        // The operator is dropped; its operands wait for the next one.
      }
      if (recognised) {
        FlushOperandStack(&stack);
        continue;
      }
    }
    if (stack.count >= C_PDF_OperandStack::kCapacity) FlushOperandStack(&stack);
    std::unique_ptr<C_PDF_Object>& slot = stack.slots[++stack.count];
    if (!slot) slot = std::make_unique<C_PDF_Object>();
    SwapObjects(*slot, token);
  }
  FlushOperandStack(&stack);
  cache->operandStack = nullptr;
  cache->lexer = nullptr;
}
