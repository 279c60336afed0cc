#include "content/content_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/xobject.h"
#include "fixtures/pdf_builder.h"
#include "reader/byte_source.h"
#include "reader/document.h"
#include "reader/lexer.h"

using folio::test::PdfBuilder;
using folio::test::WriteTempFile;

namespace {

// Parses `content` as a stream that belongs to no page; the chain is owned by the result.
struct Parsed {
  std::string bytes;
  C_PDF_Operation* first = nullptr;
  explicit Parsed(std::string content) : bytes(std::move(content)) {
    C_PDF_OperationCache cache(nullptr);
    RunContentStream(&cache, 1,
                     std::make_unique<C_PDF_MemorySource>(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                          int32_t(bytes.size())),
                     nullptr);
    first = cache.listUnderConstruction->TakeOperations();
  }
  ~Parsed() { ReleaseOperationChain(first); }
  std::vector<const C_PDF_Operation*> Records() const {
    std::vector<const C_PDF_Operation*> out;
    for (const C_PDF_Operation* op = first; op; op = op->next) out.push_back(op);
    return out;
  }
  std::vector<int32_t> Opcodes() const {
    std::vector<int32_t> out;
    for (const C_PDF_Operation* op : Records()) out.push_back(op->opcode);
    return out;
  }
};

TEST(ContentParser, OperandsGoToTheirSlots) {
  struct Case {
    const char* content;
    int32_t opcode;
    std::vector<double> numbers;            // slots 1..6
    std::vector<const char*> strings;       // slots 1..6, null when absent
  };
  const double u = -1.0;  // an untouched number slot
  const std::vector<Case> cases = {
      {"1 0 0 1 72 720 cm", kOpConcat, {1, 0, 0, 1, 72, 720}, {}},
      {"/F1 12 Tf", kOpFont, {u, 12, u, u, u, u}, {"F1"}},
      {"0.2 0.4 0.6 /P1 scn", kOpFillColorN, {0.2, 0.4, 0.6, u, u, u}, {nullptr, nullptr, nullptr, "P1"}},
      // ".5" does not begin with a digit, so it is kept as a name.
      {"0.2 0.4 0.6 .5 scn", kOpFillColorN, {0.2, 0.4, 0.6, u, u, u}, {nullptr, nullptr, nullptr, ".5"}},
      {"0.1 0.2 0.3 0.4 SCN", kOpStrokeColorN, {0.1, 0.2, 0.3, 0.4, u, u}, {}},
      {"0.5 /P2 scn", kOpFillColorN, {0.5, u, u, u, u, u}, {nullptr, "P2"}},
      {"1 2 3 4 /P3 SCN", kOpStrokeColorN, {1, 2, 3, 4, u, u}, {nullptr, nullptr, nullptr, nullptr, "P3"}},
      {"/P4 scn", kOpFillColorN, {u, u, u, u, u, u}, {"P4"}},  // a pattern named alone keeps its name
      {"0.5 scn", kOpFillColorN, {0.5, u, u, u, u, u}, {}},
      {"1 2 sc", kOpFillColor, {u, u, u, u, u, u}, {}},   // only 1, 3 or 4 operands are stored
      {"0.1 0.2 0.3 sc", kOpFillColor, {0.1, 0.2, 0.3, u, u, u}, {}},
      {"foo 2 w", kOpLineWidth, {0, u, u, u, u, u}, {}},  // the unknown word is operand 1
      {"/GS0 gs", kOpExtGState, {u, u, u, u, u, u}, {"GS0"}},
      {"/Im1 Do", kOpXObject, {u, u, u, u, u, u}, {"Im1"}},
      {"10 20 30 40 re", kOpRectangle, {10, 20, 30, 40, u, u}, {}},
      {"3 -4 Td", kOpTextMove, {3, -4, u, u, u, u}, {}},
      {"500 0 d0", kOpGlyphWidth, {500, 0, u, u, u, u}, {}},
      {"7 m", kOpMoveTo, {7, u, u, u, u, u}, {}},  // too few operands: the rest stay untouched
  };
  for (const Case& c : cases) {
    Parsed p(c.content);
    auto records = p.Records();
    ASSERT_EQ(records.size(), 1u) << c.content;
    const C_PDF_Operation& op = *records[0];
    EXPECT_EQ(op.opcode, c.opcode) << c.content;
    for (int slot = 1; slot <= 6; ++slot) {
      double expected = size_t(slot) <= c.numbers.size() ? c.numbers[slot - 1] : u;
      EXPECT_DOUBLE_EQ(op.Number(slot), expected) << c.content << " number slot " << slot;
      const char* name = size_t(slot) <= c.strings.size() ? c.strings[slot - 1] : nullptr;
      if (name) EXPECT_STREQ(op.String(slot), name) << c.content << " string slot " << slot;
      else EXPECT_EQ(op.String(slot), nullptr) << c.content << " string slot " << slot;
    }
  }
}

// An array where a name or a string belongs has no text: the operator records an empty one (the
// copy must not read from the array's missing text).
TEST(ContentParser, ArraysWhereNamesOrStringsBelongRecordEmptyText) {
  const struct {
    const char* content;
    int32_t opcode;
    int slot;
  } cases[] = {
      {"[] cs", kOpFillColorSpace, 1}, {"[] CS", kOpStrokeColorSpace, 1}, {"[] Do", kOpXObject, 1},
      {"[] gs", kOpExtGState, 1},      {"[] Tj", kOpShowText, 1},         {"[] '", kOpNextLineShow, 1},
      {"1 2 [] \"", kOpSpacingNextLineShow, 3},
  };
  for (const auto& c : cases) {
    Parsed p(c.content);
    auto records = p.Records();
    ASSERT_EQ(records.size(), 1u) << c.content;
    EXPECT_EQ(records[0]->opcode, c.opcode) << c.content;
    if (const char* text = records[0]->String(c.slot)) EXPECT_STREQ(text, "") << c.content;
    EXPECT_LE(records[0]->StringLength(c.slot), 0) << c.content;
  }
}

// Records of different sizes (no numbers, one, six, a string, a name with a number, an array)
// follow one another through many blocks of the record store: each keeps its own operands, and
// the slots its operator does not fill read as untouched.
TEST(ContentParser, MixedRecordsKeepTheirOperandsAcrossTheStore) {
  std::string content;
  const int rounds = 5000;
  for (int i = 0; i < rounds; ++i)
    content += "q " + std::to_string(i) + " 2 3 4 5 " + std::to_string(-i) + " cm " + std::to_string(i) + " w (s" +
               std::to_string(i) + ") Tj /F" + std::to_string(i) + " " + std::to_string(i % 50) +
               " Tf [(a) " + std::to_string(i) + "] TJ 7 m Q\n";
  Parsed p(content);
  const auto records = p.Records();
  ASSERT_EQ(records.size(), size_t(rounds) * 8);
  for (int i = 0; i < rounds; ++i) {
    SCOPED_TRACE(i);
    const C_PDF_Operation* const* r = &records[size_t(i) * 8];
    EXPECT_EQ(r[0]->opcode, kOpSave);
    EXPECT_EQ(r[0]->Number(1), -1.0);
    ASSERT_EQ(r[1]->opcode, kOpConcat);
    EXPECT_EQ(r[1]->Number(1), i);
    EXPECT_EQ(r[1]->Number(5), 5);
    EXPECT_EQ(r[1]->Number(6), -i);
    EXPECT_EQ(r[2]->Number(1), i);
    EXPECT_EQ(r[2]->Number(2), -1.0);
    ASSERT_TRUE(r[3]->IsCountedString(1));
    EXPECT_EQ(std::string(r[3]->String(1), size_t(r[3]->StringLength(1))), "s" + std::to_string(i));
    EXPECT_EQ(r[3]->Number(1), -1.0);
    EXPECT_STREQ(r[4]->String(1), ("F" + std::to_string(i)).c_str());
    EXPECT_FALSE(r[4]->IsCountedString(1));
    EXPECT_EQ(r[4]->Number(2), i % 50);
    ASSERT_NE(r[5]->ShowArray(), nullptr);
    ASSERT_EQ(r[5]->ShowArray()->count, 2);
    EXPECT_EQ(r[5]->ShowArray()->Elements()[1].number, i);
    EXPECT_EQ(r[5]->String(1), nullptr);
    EXPECT_EQ(r[6]->Number(1), 7);
    EXPECT_EQ(r[6]->Number(2), -1.0);  // m with one operand
    EXPECT_EQ(r[7]->opcode, kOpRestore);
    EXPECT_EQ(r[7]->Image(), nullptr);
  }
}

TEST(ContentParser, StringsKeepTheirZeroBytesAndArraysAreCopied) {
  Parsed p(std::string("(a\\000b) Tj 1 2 (xy) \" [(A) -120 (B)] TJ", 40));
  auto records = p.Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_TRUE(records[0]->IsCountedString(1));
  ASSERT_EQ(records[0]->StringLength(1), 3);
  EXPECT_EQ(std::memcmp(records[0]->Text(1), "a\0b", 3), 0);
  EXPECT_EQ(records[1]->opcode, kOpSpacingNextLineShow);
  EXPECT_DOUBLE_EQ(records[1]->Number(1), 1);
  EXPECT_DOUBLE_EQ(records[1]->Number(2), 2);
  EXPECT_TRUE(records[1]->IsCountedString(3));
  EXPECT_STREQ(records[1]->String(3), "xy");
  ASSERT_NE(records[2]->ShowArray(), nullptr);
  EXPECT_EQ(records[2]->ShowArray()->count, 3);
}

TEST(ContentParser, OperandStackAndUnusualWords) {
  // 51 numbers: the stack is flushed when the 51st arrives, so it becomes operand 1.
  std::string many;
  for (int i = 1; i <= 51; ++i) many += std::to_string(i) + " ";
  Parsed widths(many + "w");
  ASSERT_EQ(widths.Records().size(), 1u);
  EXPECT_DOUBLE_EQ(widths.Records()[0]->Number(1), 51);

  EXPECT_EQ(Parsed("BX /X 1 Qq EX").Opcodes(), (std::vector<int32_t>{kOpBeginCompatibility, kOpEndCompatibility}));
  EXPECT_EQ(Parsed("MC BML BMD MCD").Opcodes(), (std::vector<int32_t>(4, kOpEndCompatibility)));
  EXPECT_EQ(Parsed("q 1 0 0 1 0 0 cm bogus Q").Opcodes(), (std::vector<int32_t>{kOpSave, kOpConcat, kOpRestore}));
  EXPECT_TRUE(Parsed("").Opcodes().empty());
  // A string that never ends, and bytes that are no token at all, end the parse quietly.
  EXPECT_EQ(Parsed("q (never closed Tj").Opcodes(), (std::vector<int32_t>{kOpSave}));
  EXPECT_EQ(Parsed("q ) ] >> } Q").Opcodes(), (std::vector<int32_t>{kOpSave, kOpRestore}));
}

// `text` read as one object by the reader's lexer, the way a content stream's operands are read.
C_PDF_Object LexOne(const std::string& text) {
  C_PDF_MemorySource source(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size()));
  C_PDF_Lexer lexer(&source);
  lexer.keepStringBytes = true;
  C_PDF_Object object;
  lexer.ReadObject(object);
  return object;
}

// The bytes an object's text holds, as far as its length says.
std::string Held(const C_PDF_Object& o) {
  size_t n = o.text.size();
  if (o.length >= 0 && size_t(o.length) < n) n = size_t(o.length);
  return o.text.substr(0, n);
}

// The elements a TJ record shows are the lexer's reading of the array's top level: numbers with the
// value the lexer's text gives, strings byte for byte, anything else shows nothing.
void ExpectSameElements(const C_PDF_Object& expected, const C_PDF_Operation& op, const std::string& where) {
  C_PDF_ShowArrayReader reader(op);
  const C_PDF_Object* e = expected.child.get();
  int index = 0;
  C_PDF_ShowElement a;
  for (; e && reader.Next(a); e = e->next.get(), ++index) {
    const std::string at = where + " element " + std::to_string(index);
    if (e->type == kPdfNumber) {
      ASSERT_EQ(a.kind, C_PDF_ShowElement::kNumber) << at;
      const double value = e->ToNumber();
      EXPECT_TRUE(a.number == value && std::signbit(a.number) == std::signbit(value)) << at;
    } else if (e->type == kPdfString) {
      ASSERT_EQ(a.kind, C_PDF_ShowElement::kString) << at;
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.bytes), size_t(a.length)), Held(*e)) << at;
      EXPECT_EQ(a.bytes[a.length], 0) << at;
    } else {
      EXPECT_EQ(a.kind, C_PDF_ShowElement::kOther) << at;
    }
  }
  EXPECT_TRUE(e == nullptr && !reader.Next(a)) << where << ": element counts differ after " << index;
}

void ExpectSameObject(const C_PDF_Object& expected, const C_PDF_Object& actual, const std::string& where) {
  EXPECT_EQ(actual.type, expected.type) << where;
  EXPECT_EQ(Held(actual), Held(expected)) << where;
  EXPECT_EQ(actual.length, expected.length) << where;
  EXPECT_EQ(actual.number, expected.number) << where;
  const C_PDF_Object* a = actual.child.get();
  const C_PDF_Object* e = expected.child.get();
  int index = 0;
  for (; a && e; a = a->next.get(), e = e->next.get(), ++index)
    ExpectSameObject(*e, *a, where + " element " + std::to_string(index));
  EXPECT_EQ(a == nullptr, e == nullptr) << where << ": element counts differ after " << index;
}

TEST(ContentParser, OperandsReadAsTheLexerReadsThem) {
  // Every operand spelling below must give the record what the reader's lexer makes of it: the
  // parser takes common tokens apart itself and leaves the rest to the lexer.
  const std::vector<std::string> operands = {
      "12", "-7", "+5", "-.5", "5.", ".", "-", "1.2.3", "+-3", "0.1", "123.456", "-0.0", "3000000000",
      "-3000000000", "123456789012345678", "1234567890.12345", "0.000000000000000001", "1e5", "true",
      "(7)", "(a\\nb\\t\\(c\\)\\\\)", "(\\101\\0502\\1234)", "(a\\\r\nb\\\nc)", "(a\r\nb\rc)", "(((x)))",
      std::string("(\xfe\xff\x00" "A\x00" "B)", 8), "(\xfe\xff)", "<41 42 4>", "<>", "<4g>", "/Name#20x#4", "/", "/12", "/a#"};
  for (const std::string& text : operands) {
    const C_PDF_Object lexed = LexOne(text);
    Parsed width(text + " w");
    ASSERT_EQ(width.Records().size(), 1u) << text;
    const double number = width.first->Number(1);
    const double expected = lexed.ToNumber();
    EXPECT_TRUE(number == expected && std::signbit(number) == std::signbit(expected))
        << text << ": " << number << " instead of " << expected;

    Parsed shown(text + " Tj");
    ASSERT_EQ(shown.Records().size(), 1u) << text;
    const C_PDF_Operation& op = *shown.first;
    EXPECT_TRUE(op.IsCountedString(1)) << text;
    EXPECT_EQ(std::string(op.String(1), size_t(op.StringLength(1))), Held(lexed)) << text;
    EXPECT_EQ(op.String(1)[op.StringLength(1)], '\0') << text;

    Parsed named(text + " Do");
    ASSERT_EQ(named.Records().size(), 1u) << text;
    EXPECT_STREQ(named.first->String(1), lexed.Text()) << text;
  }

  // TJ arrays: an array of numbers and strings only is kept flat; any other keeps the shape the
  // lexer gives it. Either way the elements shown are the lexer's.
  const std::vector<std::string> flat = {
      "[(A) -120 (B)]",
      "[]",
      "[<41 4> () (a(b)c\\)) <> -.5 5. 1.5.2 +-3 123456789012345678 -0.0 1234567890.12345]",
      std::string("[(\xfe\xff\x00" "A\x00" "B) (\\101\\0502\\n\\\r\nx)12(y)]", 33),
      // Strings longer than eight bytes with parentheses and escapes past the first eight.
      "[(abcdefgh(ijklmnop)qrstuvwx\\)yz) 5 (0123456789abcdef) (\\\\) (12345678\r\n9)]",
  };
  for (const std::string& text : flat) {
    Parsed p(text + " TJ");
    ASSERT_EQ(p.Records().size(), 1u) << text;
    EXPECT_NE(p.first->ShowArray(), nullptr) << text;
    EXPECT_EQ(p.first->Array(), nullptr) << text;
    ExpectSameElements(LexOne(text), *p.first, text);
  }
  const std::vector<std::string> arrays = {
      "[ [1 [2]] /N#41me () <41 4> <> (a(b)c\\)) ]",
      "[/ /x// true false null 1.5.2 +-3 abc]",
      "[1 0 R (x) R]",         // references: left to the lexer
      "[<< /A 1 >> (x)]",      // a dictionary: left to the lexer
      "[% a comment\n(x) 2]",  // a comment: left to the lexer
      "[(x) /(y)]",            // a slash before a delimiter: left to the lexer
      "(not an array)",
      "/NotAnArrayEither",
  };
  for (const std::string& text : arrays) {
    Parsed p(text + " TJ");
    ASSERT_EQ(p.Records().size(), 1u) << text;
    ASSERT_NE(p.first->Array(), nullptr) << text;
    ExpectSameObject(LexOne(text), *p.first->Array(), text);
    ExpectSameElements(LexOne(text), *p.first, text);
  }
}

TEST(ContentParser, NumbersOfEveryLengthReadAsTheLexerReadsThem) {
  // The scanner reads digits, white space and words without a bounds check while a byte that ends
  // the run lies ahead. Runs of every length, ended by each kind of byte, at every offset and at the
  // very end of the data must read as the lexer reads them.
  const std::string digits = "98765432100123456789";
  std::vector<std::string> spellings;
  for (size_t whole = 0; whole <= 17; ++whole)
    for (int fraction : {-1, 0, 1, 3, 8, 9})
      for (const char* sign : {"", "-"}) {
        std::string text = sign + digits.substr(whole % 3, whole);
        if (fraction >= 0) text += "." + digits.substr(size_t(fraction) % 5, size_t(fraction));
        if (!text.empty()) spellings.push_back(text);
      }
  for (const char* after : {"/", ":", "?", "@", "\xff", "0x", "(a)", "%c\n"})
    for (const std::string& run : {std::string("7"), std::string("1234567"), std::string("12345678"),
                                   std::string("123456789"), std::string("12.5")})
      spellings.push_back(run + after);
  for (const std::string& text : spellings)
    for (size_t lead = 0; lead < 8; ++lead)
      for (const std::string& tail : {std::string(), std::string(" 0 0 m 1 1 l S")}) {
        Parsed p(std::string(lead, ' ') + text + " w" + tail);
        ASSERT_FALSE(p.Records().empty()) << text;
        const double number = p.first->Number(1);
        const double expected = LexOne(text).ToNumber();
        EXPECT_TRUE(number == expected && std::signbit(number) == std::signbit(expected))
            << "'" << text << "' after " << lead << " spaces: " << number << " instead of " << expected;
      }
}

TEST(ContentParser, LongArraysGiveTheElementsShortOnesGive) {
  // A long array is counted before its elements are read: behind a long run of numbers, every
  // kind of element (and everything that leaves the array to the lexer) must come out as it does
  // in a short array, and as the lexer reads it.
  std::string padding;
  for (int i = 0; i < 40000; ++i) padding += "-7 ";
  const std::vector<std::string> tails = {
      "(A) -120 (B)]",
      "<41 4> () (a(b)c\\)) <> -.5 5. 1.5.2 +-3]",
      "(abcdefgh(ijklmnop)qrstuvwx\\)yz) 5 (\\\\) (12345678\r\n9)]",
      "(\\(() \\\\\\)) (\\101\\0502) (x\\\r\ny)]",
      "[1 [2]] () <41>]",
      "/Name (x)]",
      "true (x)]",
      "(x) /(y)]",
  };
  for (const std::string& tail : tails) {
    const std::string text = "[" + padding + tail;
    Parsed shortArray("[" + tail + " TJ");
    Parsed longArray(text + " TJ");
    ASSERT_EQ(longArray.Records().size(), 1u) << tail;
    EXPECT_EQ(longArray.first->ShowArray() != nullptr, shortArray.first->ShowArray() != nullptr) << tail;
    ExpectSameElements(LexOne(text), *longArray.first, tail);
  }
}

TEST(ContentParser, StringsArraysAndNestingOfAnyLength) {
  // A string longer than any block of the record store, and an array of 100,000 elements.
  std::string longText(300000, 'x');
  longText[1000] = '\0';
  Parsed shown("(" + longText + ") Tj");
  ASSERT_EQ(shown.Records().size(), 1u);
  ASSERT_EQ(shown.first->StringLength(1), int32_t(longText.size()));
  EXPECT_EQ(std::memcmp(shown.first->Text(1), longText.data(), longText.size()), 0);

  std::string wide = "[";
  for (int i = 0; i < 100000; ++i) wide += "(a) -1 ";
  wide += "]";
  Parsed many(wide + " TJ q");
  ASSERT_EQ(many.Opcodes(), (std::vector<int32_t>{kOpShowArray, kOpSave}));
  ASSERT_NE(many.first->ShowArray(), nullptr);
  EXPECT_EQ(many.first->ShowArray()->count, 200000);

  // Nesting the parser follows itself and nesting it leaves to the lexer give the lexer's reading;
  // nesting beyond the lexer's limit cuts the array short. Either way the operators after it count.
  for (int depth : {60, 100, 300}) {
    const std::string nested = std::string(size_t(depth), '[') + "(x)" + std::string(size_t(depth), ']');
    Parsed p(nested + " TJ Q");
    ASSERT_FALSE(p.Records().empty()) << depth;
    ASSERT_NE(p.first->Array(), nullptr) << depth;
    if (depth <= C_PDF_Lexer::kMaxNesting)
      ExpectSameObject(LexOne(nested), *p.first->Array(), "depth " + std::to_string(depth));
    EXPECT_EQ(p.Records().back()->opcode, kOpRestore) << depth;
  }
}

TEST(ContentParser, NumbersAfterOtherOperandsKeepTheirSlots) {
  // Numbers and operators are taken by a fast loop that hands any other token to the general one:
  // operands of both kinds on one stack must land in the slots their order gives them.
  struct Case {
    const char* content;
    int32_t opcode;
    std::vector<double> numbers;  // slots 1..n of the last record
  };
  const std::vector<Case> cases = {
      {"3 4 m", kOpMoveTo, {3, 4}},
      // The slots held numbers for an earlier operator first: nothing of them may stay.
      {"9 9 m /X 3 4 m", kOpMoveTo, {0, 3}},    // a name reads as the number 0
      {"9 9 m 3 /X 4 m", kOpMoveTo, {3, 0}},
      {"9 9 m (s) 1 2 m", kOpMoveTo, {0, 1}},
      {"3 4 foo m", kOpMoveTo, {3, 4}},         // a word that is no operator stays an operand
      {"1e5 2 m", kOpMoveTo, {1, 2}},           // read as the lexer reads it: the integer 1
      {"1 2 3 4 5 6 7 8 cm", kOpConcat, {1, 2, 3, 4, 5, 6}},
      {"5 m", kOpMoveTo, {5, -1}},
      {"/F1 9 Tf 7 w", kOpLineWidth, {7}},
      {"[(a) 1] TJ 0.5 0.25 m", kOpMoveTo, {0.5, 0.25}},
      {"1 2 <</A 1>> 3 4 re", kOpRectangle, {1, 2, 0, 3}},
      {"BI /W 1 /H 1 /BPC 8 /CS /G ID x EI 6 w", kOpLineWidth, {6}},
  };
  for (const Case& c : cases) {
    Parsed p(c.content);
    ASSERT_FALSE(p.Records().empty()) << c.content;
    const C_PDF_Operation& last = *p.Records().back();
    EXPECT_EQ(last.opcode, c.opcode) << c.content;
    for (size_t i = 0; i < c.numbers.size(); ++i)
      EXPECT_EQ(last.Number(int(i) + 1), c.numbers[i]) << c.content << " slot " << i + 1;
  }
}

// A record spelt out: opcode, numbers, strings with their byte counts, TJ elements, inline image.
std::string Describe(const C_PDF_Operation& op) {
  std::string out = std::to_string(op.opcode) + ":";
  for (int slot = 1; slot <= op.numberCount; ++slot) out += " " + std::to_string(op.Number(slot));
  for (int slot = 1; slot <= C_PDF_Operation::kSlots; ++slot)
    if (const uint8_t* text = op.Text(slot)) {
      const size_t length = op.IsCountedString(slot) ? size_t(op.StringLength(slot)) : std::strlen(op.String(slot));
      out += " s" + std::to_string(slot) + "=" + std::string(reinterpret_cast<const char*>(text), length);
    }
  C_PDF_ShowArrayReader reader(op);
  for (C_PDF_ShowElement e; reader.Next(e);) {
    if (e.kind == C_PDF_ShowElement::kNumber)
      out += " n" + std::to_string(e.number);
    else if (e.kind == C_PDF_ShowElement::kString)
      out += " (" + std::string(reinterpret_cast<const char*>(e.bytes), size_t(e.length)) + ")";
    else
      out += " other";
  }
  if (op.Image()) out += " image";
  return out;
}

std::vector<std::string> Descriptions(const Parsed& parsed) {
  std::vector<std::string> out;
  for (const C_PDF_Operation* op : parsed.Records()) out.push_back(Describe(*op));
  return out;
}

TEST(ContentParser, TheFastLoopRecordsWhatTheGeneralLoopRecords) {
  // Tokens separated by spaces run through the scanner's tight loop; a comment before each token
  // sends every one through the general loop instead. Both must make the same records.
  std::vector<std::string> manyNames;
  for (int i = 0; i < 60; ++i) manyNames.push_back("/N" + std::to_string(i));
  manyNames.push_back("Do");
  const std::vector<std::vector<std::string>> cases = {
      {"/F1", "9.5", "Tf", "(a\\)b)", "Tj", "[(x)", "-250", "(y)]", "TJ", "(c)", "'", "1", "2", "(d)", "\""},
      {"/GS0", "gs", "/Im1", "Do", "/CS0", "cs", "/P1", "scn", "0.5", "/P2", "SCN", "1", "0", "0", "sc"},
      {"[]", "0", "d", "[3", "1]", "0.5", "d", "<41 42>", "Tj", "/Span", "<</MCID", "3>>", "BDC", "EMC"},
      {"/X", "3", "4", "m", "5", "/Y", "6", "l", "(s)", "1", "2", "re", "foo", "7", "w"},
      {"1", "2", "3", "4", "5", "6", "7", "8", "cm", "/F2", "Tf", "Tf", "12", "/F3", "Tf"},
      {"/A", "(t)", "[1]", "BI", "/W", "1", "/H", "1", "/BPC", "8", "/CS", "/G", "ID", "x", "EI", "6", "w"},
      {"(unterminated", "Tj"},
      manyNames,
  };
  for (const auto& tokens : cases) {
    std::string fast, general;
    for (const std::string& token : tokens) {
      fast += token + " ";
      general += "%c\n" + token + " ";
    }
    // The inline image's data must stay as it is: no comment goes between ID and EI.
    const std::string split = "%c\nID %c\nx %c\nEI";
    const size_t id = general.find(split);
    if (id != std::string::npos) general.replace(id, split.size(), "%c\nID x EI");
    const Parsed a(fast), b(general);
    EXPECT_FALSE(a.Records().empty() && tokens.size() > 2) << fast;
    EXPECT_EQ(Descriptions(a), Descriptions(b)) << fast;
  }
}

TEST(ContentParser, TokensBetweenOperatorsAsTheLexerSplitsThem) {
  struct Case {
    const char* content;
    std::vector<int32_t> opcodes;
  };
  const std::vector<Case> cases = {
      // Marked content with a property dictionary (read by the lexer) around text.
      {"/P <</MCID 3 /Alt (a]b) /K [1 0 R]>> BDC (x) Tj EMC", {kOpBeginMarkedProperties, kOpShowText, kOpEndMarked}},
      {"q%comment Q\nQ\rq", {kOpSave, kOpRestore, kOpSave}},
      // A stray '>' is dropped with the byte after it: "xQ" loses its x.
      {"q >xQ", {kOpSave, kOpRestore}},
      {"q ) } { Q", {kOpSave, kOpRestore}},
      {"q/F1 9 Tf/Im1 Do", {kOpSave, kOpFont, kOpXObject}},
      {"1 2 m 3 4 l S", {kOpMoveTo, kOpLineTo, kOpStroke}},
      {"BTET", {}},  // one word, no operator
      {"q (x) ", {kOpSave}},
      {"q <41", {kOpSave}},  // an unterminated hexadecimal string is an operand
      {"q [1 2", {kOpSave}},  // so is an unterminated array
      {"q /", {kOpSave}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.content).Opcodes(), c.opcodes) << c.content;

  // A dictionary operand has no text of its own, whatever tokens the parse read before it.
  Parsed width("/(5) Tj /(6) Tj <<>> w");
  ASSERT_EQ(width.Opcodes(), (std::vector<int32_t>{kOpShowText, kOpShowText, kOpLineWidth}));
  EXPECT_DOUBLE_EQ(width.Records()[2]->Number(1), 0);

  Parsed font("/F#31 9.5 Tf");
  ASSERT_EQ(font.Records().size(), 1u);
  EXPECT_STREQ(font.first->String(1), "F1");
  EXPECT_DOUBLE_EQ(font.first->Number(2), 9.5);
}

TEST(ContentParser, InlineImageDataEndsBeforeEI) {
  struct Case {
    std::string content;
    std::string data;
    std::vector<int32_t> opcodes;
  };
  const std::vector<Case> cases = {
      // The space before EI belongs to the data; parsing resumes with Q.
      {"BI /W 2 /H 2 /BPC 8 /CS /G ID \x01\x02\x03\x04 EI Q", "\x01\x02\x03\x04 ", {kOpInlineImage, kOpRestore}},
      // "EI" inside the data that is not followed by white space is data.
      {"BI /W 4 /H 1 /BPC 8 ID abEIcd\nEI\nq", "abEIcd\n", {kOpInlineImage, kOpSave}},
      // No EI at all: the image takes every remaining byte.
      {"BI /W 1 /H 1 ID xyz", "xyz", {kOpInlineImage}},
  };
  for (const Case& c : cases) {
    Parsed p(c.content);
    EXPECT_EQ(p.Opcodes(), c.opcodes) << c.content;
    const C_PDF_ImageRecord* image = p.first ? p.first->Image() : nullptr;
    ASSERT_NE(image, nullptr) << c.content;
    ASSERT_EQ(image->dataLength, int32_t(c.data.size())) << c.content;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->data), size_t(image->dataLength)), c.data);
  }
  Parsed p("BI /W 2 /H 3 /BPC 8 /IM true /D [1 0] ID \xff\xff\xff EI");
  const C_PDF_ImageRecord* image = p.first->Image();
  EXPECT_EQ(image->width, 2);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(image->bitsPerComponent, 1);  // an image mask has one bit per sample
  EXPECT_EQ(image->imageMask, 1);
  EXPECT_EQ(image->decodeInverted, 1);
  // A dictionary that never reaches ID records nothing.
  EXPECT_TRUE(Parsed("BI /W 2 /H 2").Opcodes().empty());
}

TEST(ContentParser, FlateInlineImageIsDecoded) {
  std::string packed = folio::test::Deflate("ABCDEF");
  Parsed p("BI /W 3 /H 2 /BPC 8 /CS /G /F /Fl ID " + packed + "\nEI Q");
  ASSERT_NE(p.first, nullptr);
  ASSERT_NE(p.first->Image(), nullptr);
  const C_PDF_ImageRecord* image = p.first->Image();
  ASSERT_EQ(image->dataLength, 6);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(image->data), 6), "ABCDEF");
}

TEST(ContentParser, RecordsStopAtTheListCapacity) {
  // A content stream of nothing but operators (as a decompressed bomb would be) records at most
  // the list's capacity; everything after is read and dropped.
  std::string content;
  content.reserve(size_t(kMaxOperationsPerList) * 2 + 20);
  for (int32_t i = 0; i < kMaxOperationsPerList + 10; ++i) content += "h ";
  content += "q";
  Parsed p(content);
  int32_t n = 0;
  for (const C_PDF_Operation* op = p.first; op; op = op->next) ++n;
  EXPECT_EQ(n, kMaxOperationsPerList);
}

TEST(ContentParser, ArrayElementsStopAtTheListBudget) {
  // One flat array past the budget keeps the budget; the arrays after it, flat or holding other
  // objects, keep nothing, while their records stay.
  std::string content;
  content.reserve(size_t(kMaxArrayElementsPerList) * 2 + 100);
  content += "[";
  for (int64_t i = 0; i < kMaxArrayElementsPerList + 5; ++i) content += "0 ";
  content += "] TJ [(a) 1] TJ [/N (b)] TJ";
  Parsed p(content);
  std::vector<int64_t> counts;
  for (const C_PDF_Operation* op : p.Records()) {
    int64_t n = 0;
    C_PDF_ShowArrayReader reader(*op);
    for (C_PDF_ShowElement e; reader.Next(e);) ++n;
    counts.push_back(n);
  }
  EXPECT_EQ(counts, (std::vector<int64_t>{kMaxArrayElementsPerList, 0, 0}));

  // Under the budget, an array holding other objects keeps all its elements, nested ones counted.
  Parsed small("[/N (b) [1 2]] TJ");
  C_PDF_ShowArrayReader reader(*small.first);
  int64_t n = 0;
  for (C_PDF_ShowElement e; reader.Next(e);) ++n;
  EXPECT_EQ(n, 3);
}

std::string ThreePagePdf() {
  PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  b.AddObject("<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [0 0 100 100] >>", 2);
  b.AddObject("<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>", 3);
  b.AddObject("<< /Type /Page /Parent 2 0 R >>", 4);  // no contents
  b.AddObject("<< /Type /Page /Parent 2 0 R /Contents [6 0 R 7 0 R] >>", 5);
  b.AddStream("", "q 1 0 0 1 5 5 cm", 6);
  b.AddStream("/Filter /FlateDecode", folio::test::Deflate("Q BT ET"), 7);
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

TEST(OperationCache, ParsesEachPageOnceAndKeepsIt) {
  std::string path = WriteTempFile("operation_cache.pdf", ThreePagePdf());
  C_PDF_Document document;
  ASSERT_TRUE(document.Open(path.c_str(), ""));
  C_PDF_OperationCache cache(&document);

  C_PDF_OperationList* first = cache.GetPageOperations(3);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->pageNumber, 3);
  std::vector<int32_t> ops;
  for (const C_PDF_Operation* op = first->firstOperation; op; op = op->next) ops.push_back(op->opcode);
  // Two streams joined: the Q of the second ends the first's q.
  EXPECT_EQ(ops, (std::vector<int32_t>{kOpSave, kOpConcat, kOpRestore, kOpBeginText, kOpEndText}));
  EXPECT_EQ(cache.GetPageOperations(3), first);  // asked again: the same list, not parsed again

  C_PDF_OperationList* empty = cache.GetPageOperations(2);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->firstOperation, nullptr);
  ASSERT_NE(empty->pageContent, nullptr);  // a page without contents still has its text store
  EXPECT_EQ(empty->pageContent->firstItem, nullptr);
  EXPECT_EQ(cache.GetPageOperations(9), nullptr);  // beyond the document: nothing cached
  EXPECT_EQ(cache.highestPage, 3u);

  C_PDF_OperationList* one = cache.GetPageOperations(1);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(cache.lastList, one);
  cache.DropPage(3);  // the head of the chain
  EXPECT_EQ(cache.firstList.get(), empty);
  EXPECT_EQ(cache.lastList, one);
  cache.DropPage(1);  // the tail
  EXPECT_EQ(cache.lastList, empty);
  cache.DropPage(42);  // not in the chain: nothing changes
  EXPECT_EQ(cache.firstList.get(), empty);
  C_PDF_OperationList* again = cache.GetPageOperations(3);  // a dropped page is parsed afresh
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->pageNumber, 3);
  EXPECT_EQ(cache.lastList, again);
  EXPECT_EQ(cache.GetPageOperations(2), empty);
  document.Close();
}

}  // namespace
