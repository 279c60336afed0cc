#include "content/content_parser.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>

#include "common/pdf_number.h"
#include "common/text_tests.h"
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
  kMarked,         // BDC: the ActualText of an inline property list as a counted string in slot 2, or
                   // the name of a property list of the resources in slot 2
  kDiscard,        // accepted, records nothing
};

struct OperatorEntry {
  int32_t opcode;
  Recorder recorder;
  int32_t reads;
  bool stray = false;  // a word some producers write that is no operator
  // How many numbers the operator records when it records nothing else (0 for the opcode alone);
  // -1 when it records more than numbers.
  int8_t plainReads = -1;
};

const std::unordered_map<std::string_view, OperatorEntry>& OperatorTable() {
  static const std::unordered_map<std::string_view, OperatorEntry> table = [] {
    std::unordered_map<std::string_view, OperatorEntry> made = {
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
      {"sh", {kOpShading, Recorder::kName, 1}},
      {"BI", {kOpInlineImage, Recorder::kInlineImage, 0}},
      {"Do", {kOpXObject, Recorder::kName, 1}},
      {"MP", {kOpMarkPoint, Recorder::kNothing, 1}},
      {"DP", {kOpMarkPointProperties, Recorder::kNothing, 2}},
      {"BMC", {kOpBeginMarked, Recorder::kNothing, 1}},
      {"BDC", {kOpBeginMarkedProperties, Recorder::kMarked, 2}},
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
    for (auto& [word, entry] : made)
      entry.plainReads = entry.recorder == Recorder::kNothing   ? 0
                         : entry.recorder == Recorder::kNumbers ? int8_t(entry.reads)
                                                                : -1;
    return made;
  }();
  return table;
}

// Builds the lookup of operator words once: every operator word has at most three bytes, so a word
// packs into one integer and the table is a small open-addressed array.
class OperatorLookup {
 public:
  OperatorLookup() {
    for (const auto& [word, entry] : OperatorTable()) {
      const uint32_t key = Pack(reinterpret_cast<const uint8_t*>(word.data()), word.size());
      uint32_t at = Hash(key);
      while (keys_[at]) at = (at + 1) & (kSize - 1);
      keys_[at] = key;
      entries_[at] = &entry;
      if (word.size() == 1) single_[uint8_t(word[0])] = &entry;
    }
  }
  const OperatorEntry* Find(const uint8_t* word, size_t length) const {
    // Most operators in a page are one byte long: those have a table of their own.
    if (length == 1) return single_[word[0]];
    if (length == 0 || length > 3) return nullptr;
    const uint32_t key = Pack(word, length);
    for (uint32_t at = Hash(key);; at = (at + 1) & (kSize - 1)) {
      if (keys_[at] == key) return entries_[at];
      if (!keys_[at]) return nullptr;
    }
  }

 private:
  static constexpr uint32_t kSize = 256;
  static uint32_t Pack(const uint8_t* word, size_t length) {
    uint32_t key = uint32_t(length) << 24;
    for (size_t i = 0; i < length; ++i) key |= uint32_t(word[i]) << (8 * i);
    return key;
  }
  static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 24; }

  uint32_t keys_[kSize] = {};
  const OperatorEntry* entries_[kSize] = {};
  const OperatorEntry* single_[256] = {};
};

const OperatorLookup& Operators() {
  static const OperatorLookup lookup;
  return lookup;
}

// What each byte value is to the scanner: white space, a delimiter, or a byte of a number.
enum : uint8_t { kWhiteByte = 1, kDelimiterByte = 2, kNumberByte = 4 };

struct ByteClasses {
  uint8_t of[256] = {};
  constexpr ByteClasses() {
    for (int c = 0; c < 256; ++c) {
      // The lexer's white space and delimiters.
      if (c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32) of[c] |= kWhiteByte;
      if (c == '(' || c == ')' || c == '{' || c == '}' || c == '<' || c == '>' || c == '[' || c == ']' ||
          c == '/' || c == '%')
        of[c] |= kDelimiterByte;
      if ((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-') of[c] |= kNumberByte;
    }
  }
};
constexpr ByteClasses kBytes;

// What a token that starts with a given byte is, so the scanner takes one branch per token.
enum class Start : uint8_t { kWord, kNumber, kWhite, kDropped, kComment, kName, kLiteral, kAngle, kArray, kLexer };

struct StartClasses {
  Start of[256] = {};
  constexpr StartClasses() {
    for (int c = 0; c < 256; ++c) {
      const uint8_t k = kBytes.of[c];
      of[c] = k & kWhiteByte ? Start::kWhite : k & kNumberByte ? Start::kNumber : Start::kWord;
    }
    of[uint8_t(')')] = of[uint8_t('{')] = of[uint8_t('}')] = Start::kDropped;
    of[uint8_t('%')] = Start::kComment;
    of[uint8_t('/')] = Start::kName;
    of[uint8_t('(')] = Start::kLiteral;
    of[uint8_t('<')] = Start::kAngle;
    of[uint8_t('[')] = Start::kArray;
    of[uint8_t('>')] = of[uint8_t(']')] = Start::kLexer;
  }
};
constexpr StartClasses kStarts;

inline bool IsWhiteByte(uint8_t c) { return kBytes.of[c] & kWhiteByte; }
inline bool IsRegular(uint8_t c) { return !(kBytes.of[c] & (kWhiteByte | kDelimiterByte)); }

// How far arrays may nest before the lexer takes the array over (it has its own limit).
constexpr int kMaxArrayNesting = 64;

bool IsOctal(uint8_t c) { return c >= '0' && c <= '7'; }
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Finds the parenthesis that closes the literal string whose opening parenthesis is at `p` in the
// `n` bytes of `d`; -1 when the data ends first (so the lexer would find no string either).
int32_t LiteralEnd(const uint8_t* d, int32_t n, int32_t p) {
  int nesting = 1;
  for (int32_t i = p + 1; i < n; ++i) {
    const uint8_t c = d[i];
    if (c == '\\') {
      if (i + 1 >= n) return -1;
      // An octal escape needs the two bytes after its first digit to exist.
      if (IsOctal(d[i + 1]) && i + 3 >= n) return -1;
      ++i;
    } else if (c == '(') {
      ++nesting;
    } else if (c == ')' && --nesting == 0) {
      return i;
    }
  }
  return -1;
}

// Whether any of the eight bytes in `x` equals `byte`.
inline bool HasByte(uint64_t x, uint8_t byte) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  const uint64_t v = x ^ (kOnes * byte);
  return ((v - kOnes) & ~v & (kOnes << 7)) != 0;
}

// The bytes of a literal string with the escapes resolved, written to `out`, which has room for
// `count` bytes; returns the number of bytes written. With kToClose the bytes run on from the
// string's first byte to the parenthesis that closes it, whose offset goes to `close` (`count` when
// none comes before `count` bytes); without, all `count` bytes are the string's.
template <bool kToClose>
size_t DecodeLiteralBytes(const uint8_t* s, size_t count, uint8_t* out, size_t& close) {
  size_t k = 0;
  size_t i = 0;
  int nesting = 1;
  close = count;
  // Most strings hold no escape, no carriage return and no parenthesis: eight bytes at a time up
  // to the first one.
  for (uint64_t x; i + 8 <= count; i += 8, k += 8) {
    std::memcpy(&x, s + i, 8);
    if (HasByte(x, '\\') || HasByte(x, '\r')) break;
    if (kToClose && (HasByte(x, '(') || HasByte(x, ')'))) break;
    std::memcpy(out + k, &x, 8);
  }
  for (; i < count; ++i) {
    uint8_t c = s[i];
    if (c == '\\') {
      if (++i >= count) break;
      c = s[i];
      switch (c) {
        case 'n': out[k++] = '\n'; break;
        case 'r': out[k++] = '\r'; break;
        case 't': out[k++] = '\t'; break;
        case 'b': out[k++] = '\b'; break;
        case 'f': out[k++] = '\f'; break;
        case '\r':
          if (i + 1 < count && s[i + 1] == '\n') ++i;
          break;
        case '\n':
          break;
        default:
          if (IsOctal(c)) {
            int value = c - '0';
            if (i + 1 < count && IsOctal(s[i + 1])) {
              value = value * 8 + (s[++i] - '0');
              if (i + 1 < count && IsOctal(s[i + 1])) value = value * 8 + (s[++i] - '0');
            }
            out[k++] = uint8_t(value & 0xFF);
          } else {
            out[k++] = c;
          }
      }
      continue;
    }
    if (kToClose) {
      if (c == '(') {
        ++nesting;
      } else if (c == ')' && --nesting == 0) {
        close = i;
        break;
      }
    }
    if (c == '\r') {
      if (i + 1 < count && s[i + 1] == '\n') ++i;
      c = '\n';
    }
    out[k++] = c;
  }
  // Strings in content are character codes: one starting FE FF is not text and keeps its bytes.
  return k;
}

// The bytes of a literal string between its parentheses with the escapes resolved; `out` has room
// for `count` bytes. Returns the number of bytes written.
size_t DecodeLiteral(const uint8_t* s, size_t count, uint8_t* out) {
  size_t close;
  return DecodeLiteralBytes<false>(s, count, out, close);
}

// Where DecodeLiteralBytes<true> finds the parenthesis that closes the string starting at `s`
// (`count` when none comes first), without decoding: the bytes after an escape's backslash are
// never parentheses but for the first, which the escape takes.
size_t LiteralClose(const uint8_t* s, size_t count) {
  int nesting = 1;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t c = s[i];
    if (c == '\\') {
      ++i;
    } else if (c == '(') {
      ++nesting;
    } else if (c == ')' && --nesting == 0) {
      return i;
    }
  }
  return count;
}

// The bytes of a hexadecimal string between < and > decoded; `out` has room for count / 2 + 1 bytes.
size_t DecodeHex(const uint8_t* s, size_t count, uint8_t* out) {
  size_t k = 0;
  size_t i = 0;
  for (;;) {
    while (i < count && C_PDF_Lexer::IsWhite(s[i])) ++i;
    if (i >= count) break;
    const int high = HexDigitValue(s[i++]);
    while (i < count && C_PDF_Lexer::IsWhite(s[i])) ++i;
    if (i >= count) {
      out[k++] = uint8_t((high * 16) & 0xFF);
      break;
    }
    out[k++] = uint8_t((high * 16 + HexDigitValue(s[i++])) & 0xFF);
  }
  return k;
}

// A name's bytes with its #xx escapes resolved; `out` has room for `count` bytes.
size_t DecodeName(const uint8_t* s, size_t count, uint8_t* out) {
  size_t k = 0;
  for (size_t i = 0; i < count; ++i) {
    if (s[i] == '#' && i + 2 < count) {
      out[k++] = uint8_t((16 * HexDigitValue(s[i + 1]) + HexDigitValue(s[i + 2])) & 0xFF);
      i += 2;
    } else {
      // A '#' without two characters after it stays as it is.
      out[k++] = s[i];
    }
  }
  return k;
}

// The number a token's text reads as: a real when the text holds a point, else an integer.
double NumberOfText(std::string_view text) {
  const bool real = text.find('.') != std::string_view::npos;
  // The conversion reads the text as a C string: it ends at a zero byte.
  const size_t zero = text.find('\0');
  if (zero != std::string_view::npos) text = text.substr(0, zero);
  return real ? folio::PdfReal(text) : double(folio::PdfInteger(text));
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};

// The value of a number spelt with at most 15 digits: their value, how many of them follow the
// point (-1 without a point) and the sign. A mantissa below 2^53 divided by an exact power of ten
// is the correctly rounded value, the one the general conversion gives.
inline double MantissaValue(uint64_t mantissa, int32_t fraction, bool negative) {
  if (fraction < 0) {
    // An integer saturates at the 32-bit range.
    const uint64_t limit = negative ? uint64_t(1) << 31 : (uint64_t(1) << 31) - 1;
    if (mantissa > limit) mantissa = limit;
    return negative ? double(-int64_t(mantissa)) : double(mantissa);
  }
  const double value = double(mantissa) / kPowersOfTen[fraction];
  return negative ? -value : value;
}

// The value of a word of an optional sign, at most 15 digits and at most one point, read with
// integer arithmetic; false for any other spelling.
bool ShortNumber(const uint8_t* s, size_t n, double& value) {
  size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  uint64_t mantissa = 0;
  int digits = 0, fraction = -1;
  for (; i < n; ++i) {
    const uint8_t c = s[i];
    if (IsDigit(c)) {
      if (++digits > 15) return false;
      mantissa = mantissa * 10 + (c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return false;
    }
  }
  if (digits == 0) return false;
  value = MantissaValue(mantissa, fraction, negative);
  return true;
}

// The number a word of number bytes reads as.
double WordNumber(const uint8_t* s, size_t n) {
  double value;
  if (ShortNumber(s, n, value)) return value;
  return NumberOfText(std::string_view(reinterpret_cast<const char*>(s), n));
}

// Reads the operands of the stack as the recorders need them.
class Operands {
 public:
  Operands(const C_PDF_OperandStack& stack, C_PDF_Lexer* lexer) : stack_(stack), lexer_(lexer) {}

  int32_t Count() const { return stack_.count; }
  bool Has(int slot) const { return stack_.Operand(slot) != nullptr; }

  // The text a token reads as (a name or string decoded; an array has none) and the token's
  // byte count (-1 for an array), as the lexer would give them.
  std::string_view Text(int slot, int32_t& length) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    const uint8_t* bytes = stack_.data + t.begin;
    const size_t count = size_t(t.end - t.begin);
    size_t n = 0;
    switch (t.kind) {
      case C_PDF_ContentToken::kWord:
        length = int32_t(count);
        return std::string_view(reinterpret_cast<const char*>(bytes), count);
      case C_PDF_ContentToken::kArray:
        length = -1;
        return {};
      case C_PDF_ContentToken::kObject:
        length = t.object->length;
        return t.object->text;
      case C_PDF_ContentToken::kName:
        scratch_.resize(count + 1);
        n = DecodeName(bytes, count, scratch_.data());
        break;
      case C_PDF_ContentToken::kLiteral:
        scratch_.resize(count + 1);
        n = DecodeLiteral(bytes, count, scratch_.data());
        break;
      case C_PDF_ContentToken::kHex:
        scratch_.resize(count / 2 + 2);
        n = DecodeHex(bytes, count, scratch_.data());
        break;
    }
    length = int32_t(n);
    return std::string_view(reinterpret_cast<const char*>(scratch_.data()), n);
  }

  double Number(int slot) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    if (t.hasNumber) return t.number;  // the scanner read the common spellings already
    int32_t length;
    return NumberOfText(Text(slot, length));
  }

  bool BeginsWithDigit(int slot) {
    int32_t length;
    std::string_view text = Text(slot, length);
    return !text.empty() && IsDigit(uint8_t(text[0]));
  }

  // A name or text copied into the store up to its first zero byte, with the zero.
  uint8_t* Name(int slot, C_PDF_OperationStore* store) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    if (t.kind == C_PDF_ContentToken::kName) {
      // Decoded straight into the store: a name never grows when its escapes are resolved.
      const size_t count = size_t(t.end - t.begin);
      uint8_t* copy = store->AllocateText(count);
      size_t n = DecodeName(stack_.data + t.begin, count, copy);
      if (const void* zero = std::memchr(copy, 0, n)) n = size_t(static_cast<const uint8_t*>(zero) - copy);
      store->ShrinkLast(copy, count, n);
      return copy;
    }
    int32_t length;
    std::string_view text = Text(slot, length);
    const size_t zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    uint8_t* copy = store->AllocateText(text.size());
    // An operand with no text of its own (an array where a name belongs) gives an empty name.
    if (!text.empty()) std::memcpy(copy, text.data(), text.size());
    return copy;
  }

  // A string copied into the store byte for byte (it may hold zero bytes), with a zero byte after it.
  uint8_t* CountedString(int slot, C_PDF_OperationStore* store, int32_t& count) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    const uint8_t* bytes = stack_.data + t.begin;
    const size_t raw = size_t(t.end - t.begin);
    if (t.kind == C_PDF_ContentToken::kLiteral || t.kind == C_PDF_ContentToken::kHex) {
      // Decoded straight into the store: the decoded bytes never outnumber the written ones.
      uint8_t* text = store->AllocateText(raw);
      const size_t n = t.kind == C_PDF_ContentToken::kLiteral ? DecodeLiteral(bytes, raw, text)
                                                                 : DecodeHex(bytes, raw, text);
      store->ShrinkLast(text, raw, n);
      count = int32_t(n);
      return text;
    }
    int32_t length;
    std::string_view text = Text(slot, length);
    size_t n = text.size();
    if (length >= 0 && size_t(length) < n) n = size_t(length);
    uint8_t* copy = store->AllocateText(n);
    if (n) std::memcpy(copy, text.data(), n);
    count = int32_t(n);
    return copy;
  }

  // A located array of numbers and strings only, copied flat into the store; null for any other
  // operand (an array holding anything else keeps the object copy Object makes).
  // At most `room` elements are kept; the rest of the array is dropped.
  C_PDF_ShowArray* FlatArray(int slot, C_PDF_OperationStore* store, std::vector<C_PDF_ShowElement>& elements,
                             int64_t room) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    if (t.kind != C_PDF_ContentToken::kArray) return nullptr;
    // The scanner found the array's bounds: '[' at t.begin, ']' just before t.end.
    const int32_t first = t.begin + 1, last = t.end - 1;
    if (last - first < kCountedArrayBytes) {
      elements.clear();
      if (!ReadShowElements(store, first, last, room, [&](const C_PDF_ShowElement& e) { elements.push_back(e); }))
        return nullptr;
      C_PDF_ShowArray* array = store->NewShowArray(int64_t(elements.size()));
      if (!elements.empty())
        std::memcpy(array->Elements(), elements.data(), elements.size() * sizeof(C_PDF_ShowElement));
      return array;
    }
    // A long array (millions of numbers inflate from a few kilobytes) is counted first and then read
    // straight into its place in the store: gathered elsewhere first, its elements would fill as
    // much fresh memory again and be copied once more.
    const int64_t count = CountShowElements(first, last, room);
    if (count < 0) return nullptr;
    C_PDF_ShowArray* array = store->NewShowArray(count);
    C_PDF_ShowElement* out = array->Elements();
    int64_t made = 0;
    if (!ReadShowElements(store, first, last, count, [&](const C_PDF_ShowElement& e) { out[made++] = e; }))
      return nullptr;
    array->count = made;  // the count again: both passes take the same elements
    return array;
  }

  // Whether the operand in `slot` is a name.
  bool IsName(int slot) const {
    const C_PDF_ContentToken* t = stack_.Operand(slot);
    return t && (t->kind == C_PDF_ContentToken::kName ||
                 (t->kind == C_PDF_ContentToken::kObject && t->object && t->object->type == kPdfName));
  }

  // A dictionary (or any other operand the lexer read) as the lexer read it; null for the tokens
  // the scanner only located.
  const C_PDF_Object* Lexed(int slot) const {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    return t.kind == C_PDF_ContentToken::kObject ? t.object : nullptr;
  }

  // The operand as the lexer reads it, as an object of the store (the TJ array).
  // An array built here keeps at most `room` elements (nested ones included) and adds the number
  // it kept to `used`.
  C_PDF_Object* Object(int slot, C_PDF_OperationStore* store, int64_t room, int64_t& used) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    if (t.kind == C_PDF_ContentToken::kArray)
      if (C_PDF_Object* array = BuildArray(t, store, room, used)) return array;
    return store->Keep(LexedObject(slot));
  }

 private:
  // From this many bytes between its brackets on, FlatArray counts an array's elements before it
  // reads them.
  static constexpr int32_t kCountedArrayBytes = 64 * 1024;

  // Reads the elements of an array of numbers and strings from `p` up to `last` (its closing
  // bracket), at most `room` of them, handing each to `emit`; strings are decoded into the store.
  // False at anything else, which leaves the array to the object copy.
  template <class Emit>
  bool ReadShowElements(C_PDF_OperationStore* store, int32_t p, int32_t last, int64_t room, Emit&& emit) {
    const uint8_t* d = stack_.data;
    for (int64_t made = 0; p < last && made < room;) {
      const uint8_t c = d[p];
      if (IsWhiteByte(c)) {
        ++p;
        continue;
      }
      C_PDF_ShowElement e;
      if (c == '(') {
        // Decoded as it is searched for its end, into room for the rest of the array (what is
        // not used goes back to the store at once).
        const int32_t begin = p + 1;
        const size_t rest = size_t(last - begin);
        uint8_t* text = store->AllocateText(rest);
        size_t close;
        const size_t n = DecodeLiteralBytes<true>(d + begin, rest, text, close);
        store->ShrinkLast(text, rest, n);
        if (close >= rest) return false;
        e.kind = C_PDF_ShowElement::kString;
        e.bytes = text;
        e.length = int32_t(n);
        p = begin + int32_t(close) + 1;
      } else if (c == '<') {
        const int32_t begin = p + 1;
        const int32_t end = HexEnd(begin, last);
        if (end >= last) return false;
        const size_t bytes = size_t(end - begin) / 2 + 1;
        uint8_t* text = store->AllocateText(bytes);
        const size_t n = DecodeHex(d + begin, size_t(end - begin), text);
        store->ShrinkLast(text, bytes, n);
        e.kind = C_PDF_ShowElement::kString;
        e.bytes = text;
        e.length = int32_t(n);
        p = end + 1;
      } else if (kBytes.of[c] & kNumberByte) {
        const int32_t begin = p;
        p = NumberEnd(p, last);
        if (p < 0) return false;  // a word that is no number: left to the object copy
        e.kind = C_PDF_ShowElement::kNumber;
        e.number = WordNumber(d + begin, size_t(p - begin));
      } else {
        return false;  // a name, a nested array, a keyword...
      }
      emit(e);
      ++made;
    }
    return true;
  }

  // The number of elements ReadShowElements takes from the same bytes, found without decoding any;
  // -1 where it would fail.
  int64_t CountShowElements(int32_t p, int32_t last, int64_t room) const {
    const uint8_t* d = stack_.data;
    int64_t count = 0;
    while (p < last && count < room) {
      const uint8_t c = d[p];
      if (IsWhiteByte(c)) {
        ++p;
        continue;
      }
      if (c == '(') {
        const int32_t begin = p + 1;
        const size_t close = LiteralClose(d + begin, size_t(last - begin));
        if (close >= size_t(last - begin)) return -1;
        p = begin + int32_t(close) + 1;
      } else if (c == '<') {
        const int32_t end = HexEnd(p + 1, last);
        if (end >= last) return -1;
        p = end + 1;
      } else if (kBytes.of[c] & kNumberByte) {
        p = NumberEnd(p, last);
        if (p < 0) return -1;
      } else {
        return -1;
      }
      ++count;
    }
    return count;
  }

  // Where the hex string whose first digit is at `begin` ends ('>'), or `last` when it runs on.
  int32_t HexEnd(int32_t begin, int32_t last) const {
    int32_t end = begin;
    while (end < last && stack_.data[end] != '>') ++end;
    return end;
  }

  // Where the word starting at `p` ends, or -1 when it holds a byte no number has.
  int32_t NumberEnd(int32_t p, int32_t last) const {
    const uint8_t* d = stack_.data;
    uint8_t number = kNumberByte;
    while (p < last && IsRegular(d[p])) number &= kBytes.of[d[p++]];
    return number ? p : -1;
  }

  // An array the scanner located, built in the store from its bytes; null when it holds a word R
  // (the lexer reads "n g R" as a reference, which is left to it).
  C_PDF_Object* BuildArray(const C_PDF_ContentToken& t, C_PDF_OperationStore* store, int64_t room, int64_t& used) {
    const uint8_t* d = stack_.data;
    for (int32_t p = t.begin; p < t.end; ++p)
      if (d[p] == 'R' && (p == t.begin || !IsRegular(d[p - 1])) && (p + 1 >= t.end || !IsRegular(d[p + 1])))
        return nullptr;
    C_PDF_Object* root = store->NewObject(true);
    root->type = kPdfArray;
    // The place where the next element is linked, per open array.
    std::unique_ptr<C_PDF_Object>* tails[kMaxArrayNesting + 2];
    int depth = 0;
    tails[0] = &root->child;
    int32_t p = t.begin + 1;
    while (p < t.end && depth >= 0) {
      const uint8_t c = d[p];
      if (IsWhiteByte(c)) {
        ++p;
        continue;
      }
      if (c == ']') {
        --depth;
        ++p;
        continue;
      }
      if (room-- <= 0) break;
      ++used;
      C_PDF_Object* element = store->NewObject(false);
      tails[depth]->reset(element);
      tails[depth] = &element->next;
      if (c == '[') {
        element->type = kPdfArray;
        tails[++depth] = &element->child;
        ++p;
        continue;
      }
      int32_t begin = p, end = p;
      size_t n = 0;
      if (c == '(') {
        begin = p + 1;
        // The scanner found this string closed inside the array.
        end = LiteralEnd(d, stack_.length, p);
        if (end < 0 || end > t.end) end = t.end;
        element->type = kPdfString;
        element->text.resize(size_t(end - begin));
        n = DecodeLiteral(d + begin, size_t(end - begin), reinterpret_cast<uint8_t*>(element->text.data()));
        p = end + 1;
      } else if (c == '<') {
        begin = p + 1;
        end = begin;
        while (d[end] != '>') ++end;
        element->type = kPdfString;
        element->text.resize(size_t(end - begin) / 2 + 1);
        n = DecodeHex(d + begin, size_t(end - begin), reinterpret_cast<uint8_t*>(element->text.data()));
        p = end + 1;
      } else if (c == '/') {
        begin = p + 1;
        end = begin;
        while (end < t.end && IsRegular(d[end])) ++end;
        element->type = kPdfName;
        element->text.resize(size_t(end - begin));
        n = DecodeName(d + begin, size_t(end - begin), reinterpret_cast<uint8_t*>(element->text.data()));
        // An empty name ended by white space takes that byte with it.
        p = end == begin && end < t.end && IsWhiteByte(d[end]) ? end + 1 : end;
      } else {
        while (end < t.end && IsRegular(d[end])) ++end;
        uint8_t number = kNumberByte;
        for (int32_t i = begin; i < end; ++i) number &= kBytes.of[d[i]];
        const std::string_view word(reinterpret_cast<const char*>(d + begin), size_t(end - begin));
        element->type = number                                ? kPdfNumber
                        : word == "true" || word == "false" ? kPdfBoolean
                        : word == "null"                      ? kPdfNull
                                                              : kPdfKeyword;
        element->text.assign(word);
        n = word.size();
        p = end;
      }
      element->text.resize(n);
      element->length = int32_t(n);
    }
    return root;
  }

  // The operand read by the lexer as a new object.
  std::unique_ptr<C_PDF_Object> LexedObject(int slot) {
    const C_PDF_ContentToken& t = *stack_.Operand(slot);
    auto object = std::make_unique<C_PDF_Object>();
    if (t.kind == C_PDF_ContentToken::kObject) {
      *object = *t.object;
    } else {
      // The lexer goes back to where it was however the read ends.
      struct Restore {
        C_PDF_Lexer* lexer;
        int32_t position;
        ~Restore() { lexer->position = position; }
      } restore{lexer_, lexer_->position};
      lexer_->position = t.start - 1;
      lexer_->ReadObject(*object);
    }
    return object;
  }

  const C_PDF_OperandStack& stack_;
  C_PDF_Lexer* lexer_;
  std::vector<uint8_t> scratch_;
};

void StoreNumber(C_PDF_Operation& op, Operands& operands, int slot) {
  if (slot <= op.numberCount && operands.Has(slot)) op.Numbers()[slot - 1] = operands.Number(slot);
}

void StoreNumbers(C_PDF_Operation& op, Operands& operands, int count) {
  for (int slot = 1; slot <= count && slot <= C_PDF_Operation::kSlots; ++slot) StoreNumber(op, operands, slot);
}

void StoreName(C_PDF_Operation& op, Operands& operands, C_PDF_OperationStore* store, int slot) {
  if (!operands.Has(slot)) return;
  op.SetText(slot, operands.Name(slot, store), 0, false);
}

void StoreCountedString(C_PDF_Operation& op, Operands& operands, C_PDF_OperationStore* store, int slot) {
  if (!operands.Has(slot)) return;
  int32_t count = 0;
  uint8_t* text = operands.CountedString(slot, store, count);
  op.SetText(slot, text, count, true);
}

// BDC: the ActualText of its inline property list, the text that stands for what the marked
// content shows; or the name of a property list in the resources, which the interpreter looks up
// in the resources current where the span starts.
void StoreActualText(C_PDF_Operation& op, Operands& operands, C_PDF_OperationStore* store) {
  if (operands.IsName(2)) {
    StoreName(op, operands, store, 2);
    return;
  }
  const C_PDF_Object* properties = operands.Has(2) ? operands.Lexed(2) : nullptr;
  if (!properties || !properties->IsDictionary()) return;
  C_PDF_Object* text = nullptr;
  properties->Lookup("ActualText", text);
  if (!text || text->type != kPdfString) return;
  const size_t n = std::min(text->length >= 0 ? size_t(text->length) : text->text.size(), text->text.size());
  uint8_t* copy = store->AllocateText(n);
  if (n) std::memcpy(copy, text->text.data(), n);
  op.SetText(2, copy, int32_t(n), true);
}

// SCN and scn: the numbers of a colour, and the name of a pattern when one follows them.
void StoreColorN(C_PDF_Operation& op, Operands& operands, C_PDF_OperationStore* store) {
  switch (operands.Count()) {
    case 1:
      // A pattern named alone (a coloured pattern, a shading's): its name is what is kept.
      if (operands.IsName(1)) StoreName(op, operands, store, 1);
      else StoreNumbers(op, operands, 1);
      break;
    case 2:
      StoreNumbers(op, operands, 1);
      if (!operands.BeginsWithDigit(2)) StoreName(op, operands, store, 2);
      break;
    case 3:
      StoreNumbers(op, operands, 3);
      break;
    case 4:
      if (operands.BeginsWithDigit(4)) {
        StoreNumbers(op, operands, 4);
      } else {
        StoreNumbers(op, operands, 3);
        StoreName(op, operands, store, 4);
      }
      break;
    case 5:
      StoreNumbers(op, operands, 4);
      StoreName(op, operands, store, 5);
      break;
    default:
      break;
  }
}

// How many number slots the record of `entry` needs for the operands on the stack.
int NumberSlots(const OperatorEntry& entry, int32_t count) {
  switch (entry.recorder) {
    case Recorder::kNumbers:
      return entry.reads;
    case Recorder::kFont:
    case Recorder::kQuote:
      return 2;
    case Recorder::kColor:
      return count == 1 || count == 3 || count == 4 ? count : 0;
    case Recorder::kColorN:
      return count >= 1 && count <= 5 ? std::min<int32_t>(count, 4) : 0;
    default:
      return 0;
  }
}

bool MatchesKey(const C_PDF_Object& token, const char* full, const char* abbreviation) {
  const char* text = token.Text();
  return !std::strcmp(text, full) || !std::strcmp(text, abbreviation);
}

// Reads the inline image's dictionary up to ID, finds the end of its data and decodes it. False
// when the stream ends before ID (the image is dropped).
bool ReadInlineImage(C_PDF_OperationCache* cache, C_PDF_ImageRecord* image) {
  C_PDF_Lexer* lexer = cache->lexer;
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

// The common case of Record, kept small enough to sit in the scanner's loop: an operator that
// records nothing but its opcode or numbers, when the stack's first `count` slots hold numbers the
// scanner read and nothing else. False for any other operator.
inline bool RecordPlainNumbers(C_PDF_OperationList* list, const C_PDF_OperandStack& stack, int32_t count,
                               const OperatorEntry& entry) {
  const int reads = entry.plainReads;
  if (reads < 0) return false;
  if (list->operationCount >= kMaxOperationsPerList) return true;  // consumed, no longer recorded
  C_PDF_Operation* op = list->Store()->NewLinkedOperation(int16_t(entry.opcode), reads);
  double* numbers = op->Numbers();
  const int given = std::min(reads, int(count));
  for (int slot = 1; slot <= given; ++slot) numbers[slot - 1] = stack.slots[slot].number;
  for (int slot = given + 1; slot <= reads; ++slot) numbers[slot - 1] = -1.0;
  list->AppendLinked(op);
  return true;
}

// The same for any stack: false as well when an operand the operator reads is no number the
// scanner read.
inline bool RecordNumbers(C_PDF_OperationList* list, const C_PDF_OperandStack& stack, const OperatorEntry& entry) {
  const int reads = entry.plainReads;
  if (reads < 0) return false;
  const int given = std::min(reads, int(stack.count));
  for (int slot = 1; slot <= given; ++slot)
    if (!stack.slots[slot].hasNumber) return false;
  return RecordPlainNumbers(list, stack, stack.count, entry);
}

// Records the operator `entry` stands for from the operands on the cache's stack.
void Record(C_PDF_OperationCache* cache, const OperatorEntry& entry) {
  if (entry.recorder == Recorder::kDiscard) return;
  C_PDF_OperationList* list = cache->listUnderConstruction.get();
  // Beyond the list's capacity operators are still consumed, but no longer recorded.
  if (list->operationCount >= kMaxOperationsPerList) return;

  C_PDF_OperationStore* store = list->Store();
  const C_PDF_OperandStack& stack = *cache->operandStack;
  if (RecordNumbers(list, stack, entry)) return;
  Operands operands(stack, cache->lexer);
  C_PDF_ImageRecord* image = nullptr;
  if (entry.recorder == Recorder::kInlineImage) {
    auto made = std::make_unique<C_PDF_ImageRecord>();
    InitImageRecord(made.get());
    const bool read = ReadInlineImage(cache, made.get());
    image = store->Keep(made.release());
    if (!read) return;
  }
  C_PDF_Operation* op = store->NewOperation(NumberSlots(entry, operands.Count()));
  op->opcode = int16_t(entry.opcode);
  if (image) op->SetImage(image);
  switch (entry.recorder) {
    case Recorder::kNothing:
    case Recorder::kDiscard:
    case Recorder::kInlineImage:
      break;
    case Recorder::kNumbers:
      StoreNumbers(*op, operands, entry.reads);
      break;
    case Recorder::kName:
      StoreName(*op, operands, store, 1);
      break;
    case Recorder::kFont:
      StoreName(*op, operands, store, 1);
      StoreNumber(*op, operands, 2);
      break;
    case Recorder::kCountedString:
      StoreCountedString(*op, operands, store, 1);
      break;
    case Recorder::kQuote:
      StoreNumbers(*op, operands, 2);
      StoreCountedString(*op, operands, store, 3);
      break;
    case Recorder::kArray:
      if (operands.Has(1)) {
        const int64_t room = std::max<int64_t>(kMaxArrayElementsPerList - list->arrayElements, 0);
        if (C_PDF_ShowArray* flat = operands.FlatArray(1, store, cache->operandStack->showElements, room)) {
          op->SetShowArray(flat);
          list->arrayElements += flat->count;
        } else {
          op->SetArray(operands.Object(1, store, room, list->arrayElements));
        }
      }
      break;
    case Recorder::kColor:
      StoreNumbers(*op, operands, op->numberCount);
      break;
    case Recorder::kColorN:
      StoreColorN(*op, operands, store);
      break;
    case Recorder::kMarked:
      StoreActualText(*op, operands, store);
      break;
  }
  list->Append(op);
}

// Splits a content stream held in memory into tokens. The common tokens (numbers, words, names,
// strings, arrays of those) are only located: their bytes stay where they are until a recorder
// needs them. Anything unusual is handed to the lexer, which reads it as it reads any PDF object.
class ContentScanner {
 public:
  ContentScanner(const uint8_t* data, int32_t length) : data_(data), length_(length) {
    // The last byte of each kind that ends a run tells the hot loops below when they may run without
    // a bounds check: a run that starts before it stops at it at the latest.
    solidEnd_ = length;
    while (solidEnd_ > 0 && IsWhiteByte(data[solidEnd_ - 1])) --solidEnd_;
    lastNonDigit_ = length - 1;
    while (lastNonDigit_ >= 0 && IsDigit(data[lastNonDigit_])) --lastNonDigit_;
    lastBreak_ = length - 1;
    while (lastBreak_ >= 0 && IsRegular(data[lastBreak_])) --lastBreak_;
  }

  enum class Step { kEnd, kToken, kLexer };

  // Locates the next token from `position` on. kLexer: the lexer must read the token that starts
  // at `position` (the scanner has not moved).
  Step Next(C_PDF_ContentToken& token) {
    const uint8_t* d = data_;
    const int32_t n = length_;
    int32_t p = position;
    for (;;) {
      // Only white space from solidEnd_ on; before it, a byte that is not white stops the loop.
      if (p >= solidEnd_) {
        position = n;
        return Step::kEnd;
      }
      while (IsWhiteByte(d[p])) ++p;
      const uint8_t c = d[p];
      const Start start = kStarts.of[c];
      if (start == Start::kComment) {
        // A comment runs to the end of its line; the byte after the line end is where reading goes on.
        while (p < n && d[p] != '\n' && d[p] != '\r') ++p;
        if (p >= n) {
          position = p;
          return Step::kEnd;
        }
        ++p;
        continue;
      }
      if (start == Start::kDropped) {
        ++p;
        continue;
      }
      position = p;
      token.start = p;
      token.object = nullptr;
      token.hasNumber = false;
      keyword = false;
      switch (start) {
        case Start::kName:
        case Start::kLiteral:
        case Start::kAngle:
        case Start::kArray:
          return LocateDelimited(start, token);
        case Start::kLexer:
          return Step::kLexer;
        case Start::kNumber:
          // Most words are numbers: read the common spellings right away.
          token.kind = C_PDF_ContentToken::kWord;
          token.begin = p;
          if (ReadNumber(token)) return Step::kToken;
          break;
        default:
          token.kind = C_PDF_ContentToken::kWord;
          token.begin = p;
          break;
      }
      // A word of number bytes only is a number; any other word may be an operator.
      uint8_t number = kNumberByte;
      if (p <= lastBreak_) {
        for (uint8_t k; !((k = kBytes.of[d[p]]) & (kWhiteByte | kDelimiterByte)); ++p) number &= k;
      } else {
        for (; p < n; ++p) number &= kBytes.of[d[p]];  // the word runs to the end of the data
      }
      token.end = p;
      position = p;
      // true, false and null name no operator either: the operator lookup passes them over.
      keyword = !number;
      return Step::kToken;
    }
  }

  // Takes the common run of a content stream in one tight loop: numbers of the common spellings,
  // names, strings and arrays go onto the stack as Next would locate them, and words go to
  // record(word, length, numbersOnly, count), which returns whether it took the word as an operator
  // and recorded it. `count` operands are in the slots (the stack's count is not yet set), all of
  // them numbers this loop read when `numbersOnly`. Stops at the first token it cannot take, with
  // `position` at that token, for Next to locate; tokens and records come out as Next and the
  // general loop would make them.
  template <class Record>
  void RunCommon(C_PDF_OperandStack& stack, Record&& record) {
    if (stack.holdsObjects) return;
    const uint8_t* d = data_;
    const uint8_t* at = d + position;
    const uint8_t* const solidEnd = d + solidEnd_;
    // The slot the next operand takes, and the stack's last slot.
    C_PDF_ContentToken* slot = &stack.slots[stack.count + 1];
    C_PDF_ContentToken* const lastSlot = &stack.slots[C_PDF_OperandStack::kCapacity];
    // Whether every operand is a number this loop read (the loop fills the stack from empty).
    bool numbersOnly = stack.count == 0;
    for (;;) {
      if (at >= solidEnd) break;
      Start start;
      while ((start = kStarts.of[*at]) == Start::kWhite) ++at;
      const int32_t p = int32_t(at - d);
      if (start == Start::kNumber) {
        if (slot > lastSlot) break;
        const uint8_t* end;
        if (!ScanNumber(at, end, slot->number)) break;
        slot->kind = C_PDF_ContentToken::kWord;
        slot->hasNumber = true;
        slot->start = slot->begin = p;
        slot->end = int32_t(end - d);
        slot->object = nullptr;
        ++slot;
        at = end;
        continue;
      }
      if (start != Start::kWord) {
        // Names, strings and arrays are located as Next locates them; the lexer's cases (and a full
        // stack) are left to the general loop.
        if (slot > lastSlot) break;
        slot->start = p;
        slot->object = nullptr;
        slot->hasNumber = false;
        position = p;
        if (LocateDelimited(start, *slot) != Step::kToken) break;
        numbersOnly = false;
        ++slot;
        at = d + position;
        continue;
      }
      // The first byte is no number byte, so the word is no number: it may name an operator.
      const uint8_t* end = d + length_;
      if (p <= lastBreak_) {
        end = at;
        while (IsRegular(*end)) ++end;
      }
      if (!record(at, size_t(end - at), numbersOnly, int32_t(slot - stack.slots) - 1)) break;
      slot = &stack.slots[1];
      numbersOnly = true;
      at = end;
    }
    stack.count = int32_t(slot - stack.slots) - 1;
    position = int32_t(at - d);
  }

  int32_t position = 0;  // offset of the next byte to read
  bool keyword = false;   // the token located last is a word that may name an operator

 private:
  // Locates the name, string or array that starts at `position` with a byte of class `start`.
  Step LocateDelimited(Start start, C_PDF_ContentToken& token) {
    switch (start) {
      case Start::kName:
        return Name(token);
      case Start::kLiteral:
        return Literal(token);
      case Start::kAngle:
        return Hex(token);
      case Start::kArray:
        return Array(token);
      default:
        return Step::kLexer;
    }
  }

  Step Hex(C_PDF_ContentToken& token) {
    const uint8_t* d = data_;
    const int32_t n = length_;
    int32_t p = position;
    if (p + 1 < n && d[p + 1] == '<') return Step::kLexer;
    token.kind = C_PDF_ContentToken::kHex;
    token.begin = p + 1;
    p = token.begin;
    while (p < n && d[p] != '>') ++p;
    token.end = p;
    position = p < n ? p + 1 : n;
    return Step::kToken;
  }

  // A word of an optional sign, at most 15 digits and at most one point, which ends at white space,
  // a delimiter or the end of the data: its value goes into the token. False for any other word.
  bool ReadNumber(C_PDF_ContentToken& token) {
    const uint8_t* end;
    if (!ScanNumber(data_ + token.begin, end, token.number)) return false;
    token.hasNumber = true;
    token.end = int32_t(end - data_);
    position = token.end;
    return true;
  }

  // The common spellings of ReadNumber read from `begin`: the value and where the word ends.
  bool ScanNumber(const uint8_t* begin, const uint8_t*& end, double& number) const {
    const uint8_t* const limit = data_ + length_;
    const uint8_t* at = begin;
    bool negative = false;
    if (*at == '+' || *at == '-') negative = *at++ == '-';
    uint64_t mantissa = 0;
    const uint8_t* digitsStart = at;
    at = Digits(at, mantissa);
    int32_t digits = int32_t(at - digitsStart);
    int32_t fraction = -1;
    if (at < limit && *at == '.') {
      digitsStart = ++at;
      at = Digits(at, mantissa);
      fraction = int32_t(at - digitsStart);
      digits += fraction;
    }
    if (digits == 0 || digits > 15 || (at < limit && IsRegular(*at))) return false;
    number = MantissaValue(mantissa, fraction, negative);
    end = at;
    return true;
  }

  // Reads the digits from `at` on into `mantissa`; returns where they end.
  const uint8_t* Digits(const uint8_t* at, uint64_t& mantissa) const {
    uint64_t m = mantissa;
    if (at - data_ <= lastNonDigit_) {
      for (uint32_t digit; (digit = uint32_t(*at) - '0') <= 9; ++at) m = m * 10 + digit;
    } else {
      const uint8_t* const limit = data_ + length_;
      while (at < limit && IsDigit(*at)) m = m * 10 + (*at++ - '0');
    }
    mantissa = m;
    return at;
  }

  Step Name(C_PDF_ContentToken& token) {
    const int32_t q = position + 1;
    if (q >= length_) return Step::kLexer;
    const uint8_t c = data_[q];
    token.kind = C_PDF_ContentToken::kName;
    token.begin = q;
    if (IsRegular(c)) {
      int32_t r = q;
      while (r < length_ && IsRegular(data_[r])) ++r;
      token.end = r;
      position = r;
      return Step::kToken;
    }
    // An empty name: white space after the slash ends it (and is consumed), a slash or '>' ends it
    // and stays for the next token; any other delimiter makes the lexer's case.
    token.end = q;
    if (C_PDF_Lexer::IsWhite(c)) {
      position = q + 1;
      return Step::kToken;
    }
    if (c == '/' || c == '>') {
      position = q;
      return Step::kToken;
    }
    return Step::kLexer;
  }

  Step Literal(C_PDF_ContentToken& token) {
    const int32_t close = LiteralEnd(data_, length_, position);
    if (close < 0) {
      position = length_;
      return Step::kEnd;
    }
    token.kind = C_PDF_ContentToken::kLiteral;
    token.begin = position + 1;
    token.end = close;
    position = close + 1;
    return Step::kToken;
  }

  // Finds the end of an array of numbers, words, names, strings and arrays of those; anything else
  // in it (a dictionary, a stray delimiter, the end of the data) leaves the array to the lexer.
  Step Array(C_PDF_ContentToken& token) {
    const uint8_t* d = data_;
    const int32_t n = length_;
    int depth = 1;
    int32_t p = position + 1;
    while (depth > 0) {
      if (p >= n) return Step::kLexer;
      const uint8_t c = d[p];
      if (C_PDF_Lexer::IsWhite(c)) {
        ++p;
      } else if (IsRegular(c)) {
        while (p < n && IsRegular(d[p])) ++p;
      } else if (c == '(') {
        p = LiteralEnd(d, n, p);
        if (p < 0) return Step::kLexer;
        ++p;
      } else if (c == '[') {
        if (++depth > kMaxArrayNesting) return Step::kLexer;
        ++p;
      } else if (c == ']') {
        --depth;
        ++p;
      } else if (c == '/') {
        if (p + 1 >= n) return Step::kLexer;
        const uint8_t after = d[p + 1];
        if (IsRegular(after)) {
          p += 2;
          while (p < n && IsRegular(d[p])) ++p;
        } else if (C_PDF_Lexer::IsWhite(after)) {
          p += 2;
        } else if (after == '/') {
          ++p;
        } else {
          return Step::kLexer;
        }
      } else if (c == '<') {
        if (p + 1 < n && d[p + 1] == '<') return Step::kLexer;
        while (p < n && d[p] != '>') ++p;
        if (p >= n) return Step::kLexer;
        ++p;
      } else {
        return Step::kLexer;  // a comment, '>', ')', braces
      }
    }
    token.kind = C_PDF_ContentToken::kArray;
    token.begin = position;
    token.end = p;
    position = p;
    return Step::kToken;
  }

  const uint8_t* data_;
  int32_t length_;
  int32_t solidEnd_;      // offset after the last byte that is not white space
  int32_t lastNonDigit_;  // offset of the last byte that is no digit, or -1
  int32_t lastBreak_;     // offset of the last white-space or delimiter byte, or -1
};

// Runs the recorder of an operator word; false when the word names no operator.
bool Dispatch(C_PDF_OperationCache* cache, const uint8_t* word, size_t length) {
  const OperatorEntry* entry = Operators().Find(word, length);
  if (!entry) return false;
  Record(cache, *entry);
  return true;
}

}  // namespace

bool DispatchContentOperator(C_PDF_OperationCache* cache, const char* keyword) {
  return Dispatch(cache, reinterpret_cast<const uint8_t*>(keyword), std::strlen(keyword));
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
  if (sourceFlag == 0) {
    C_PDF_PageNode* node = cache->currentPage;
    if (!node) return;
    cache->listUnderConstruction->pageNumber = node->pageNumber;
    if (node->contentsPending || !node->contents || node->contentsLength <= 0) return;
    source = std::make_unique<C_PDF_MemorySource>(node->contents.get(), node->contentsLength);
  }
  if (!source || source->length <= 0) return;
  // A memory source holds all its bytes in one window.
  const uint8_t* data = nullptr;
  int32_t start = 0, end = 0;
  if (!source->Span(0, data, start, end) || start != 0 || end != source->length) return;

  auto stack = std::make_unique<C_PDF_OperandStack>();
  stack->data = data;
  stack->length = end;
  C_PDF_Lexer lexer(source.get());
  lexer.keepStringBytes = true;
  cache->operandStack = stack.get();
  cache->lexer = &lexer;
  ContentScanner scanner(data, end);
  const OperatorLookup& operators = Operators();
  C_PDF_OperationList* list = cache->listUnderConstruction.get();
  // Tokens the lexer reads go into one record that is then swapped into a stack slot, whose
  // records are kept between operators.
  C_PDF_Object read;
  C_PDF_ContentToken spare;
  auto push = [&stack](const C_PDF_ContentToken& t) -> C_PDF_ContentToken& {
    if (stack->count >= C_PDF_OperandStack::kCapacity) FlushOperandStack(stack.get());
    C_PDF_ContentToken& slot = stack->slots[++stack->count];
    slot = t;
    return slot;
  };
  // Records the operator a word of the common loop names: one that records its opcode or numbers
  // straight away, any other but BI (which reads on with the lexer) through the general recorder.
  auto common = [&](const uint8_t* word, size_t length, bool numbersOnly, int32_t count) {
    const OperatorEntry* entry = operators.Find(word, length);
    if (!entry) return false;
    try {
      if (numbersOnly && RecordPlainNumbers(list, *stack, count, *entry)) return true;
      if (entry->recorder == Recorder::kInlineImage) return false;
      stack->count = count;
      Record(cache, *entry);
      return true;
    } catch (...) {
      return false;  // the general loop meets the operator again and drops it
    }
  };
  for (;;) {
    scanner.RunCommon(*stack, common);
    // A token is located straight into the stack slot it takes as an operand (into a spare record
    // when the stack is full, since it then becomes operand 1 of a flushed stack).
    const bool full = stack->count >= C_PDF_OperandStack::kCapacity;
    C_PDF_ContentToken& token = full ? spare : stack->slots[stack->count + 1];
    const ContentScanner::Step step = scanner.Next(token);
    if (step == ContentScanner::Step::kEnd) break;
    if (step == ContentScanner::Step::kToken) {
      const OperatorEntry* entry =
          scanner.keyword ? operators.Find(data + token.begin, size_t(token.end - token.begin)) : nullptr;
      if (entry) {
        bool recognised = false;
        try {
          // The common operators need neither the lexer nor the general recorder.
          recognised = RecordNumbers(list, *stack, *entry);
          if (!recognised) {
            lexer.position = scanner.position - 1;  // an inline image reads on with the lexer
            Record(cache, *entry);
            recognised = true;
          }
        } catch (...) {
          // The operator is dropped; its operands wait for the next one.
        }
        if (lexer.position + 1 > scanner.position) scanner.position = lexer.position + 1;
        if (recognised) {
          if (stack->holdsObjects) FlushOperandStack(stack.get());
          else stack->count = 0;
          continue;
        }
      }
      if (full) push(token);
      else ++stack->count;
      continue;
    }

    // The lexer reads the token at the scanner's position.
    const int32_t before = scanner.position - 1;
    lexer.position = before;
    bool more = false;
    bool failed = false;
    try {
      more = lexer.ReadObject(read);
    } catch (...) {
      // A token that breaks off is taken as far as it was read.
      failed = true;
      more = read.type != kPdfNone;
    }
    if (failed && lexer.position == before) break;  // no progress: nothing more can be read
    scanner.position = lexer.position + 1;
    // The record is reused: an array or a dictionary, which has no text, must not keep the text of
    // an earlier token (a recorder would read it as the operand's number or name).
    if (read.length < 0) read.text.clear();
    if (!more) {
      if (failed) continue;
      break;
    }
    if (read.type == kPdfKeyword) {
      bool recognised = false;
      try {
        recognised = Dispatch(cache, reinterpret_cast<const uint8_t*>(read.Text()), std::strlen(read.Text()));
      } catch (...) {
      }
      if (lexer.position + 1 > scanner.position) scanner.position = lexer.position + 1;
      if (recognised) {
        FlushOperandStack(stack.get());
        continue;
      }
    }
    C_PDF_ContentToken lexed;
    lexed.kind = C_PDF_ContentToken::kObject;
    lexed.start = lexed.begin = before + 1;
    lexed.end = scanner.position;
    C_PDF_ContentToken& slot = push(lexed);
    std::unique_ptr<C_PDF_Object>& object = stack->objects[stack->count];
    if (!object) object = std::make_unique<C_PDF_Object>();
    SwapObjects(*object, read);
    slot.object = object.get();
    stack->holdsObjects = true;
  }
  FlushOperandStack(stack.get());
  cache->operandStack = nullptr;
  cache->lexer = nullptr;
}
