/*
 * Feeds byte strings to the lexer and checks the objects it builds: token types and text,
 * references, nesting, the position left behind and the outcome for cut or damaged data. Reader
 * ties a string, a memory source over it and a lexer together, and Next reads one object per call,
 * so repeated calls walk through the input in order. Composite results are linked lists of
 * children or entries, which Elements and Measure follow. Later tests cover the nesting and value
 * bounds, copying and clearing, number conversion and random input.
 */
#include "reader/lexer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "common/internal_error.h"

namespace {

// Members are initialised in declaration order, and that order matters: source points into data
// and lexer points at source. A copied Reader would keep pointers into the old one, so the tests
// build it in place.
struct Reader {
  std::string data;
  C_PDF_MemorySource source;
  C_PDF_Lexer lexer;
  explicit Reader(std::string d, int32_t maxValues = C_PDF_Lexer::kMaxValues)
      : data(std::move(d)), source(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size())),
        lexer(&source, maxValues) {}
  // The result of ReadObject is dropped, so a caller cannot tell the end of the data here. Tests
  // about that call the lexer directly.
  C_PDF_Object Next(bool detect = false) {
    C_PDF_Object o;
    lexer.ReadObject(o, detect);
    return o;
  }
};

std::string Bytes(const C_PDF_Object& o) { return o.text.substr(0, size_t(std::max(o.length, 0))); }

// Returns the elements of an array.
std::vector<const C_PDF_Object*> Elements(const C_PDF_Object& a) {
  std::vector<const C_PDF_Object*> out;
  for (const C_PDF_Object* e = a.child.get(); e; e = e->next.get()) out.push_back(e);
  return out;
}

}  // namespace

TEST(Lexer, TokensAndTheirTypes) {
  struct Case {
    const char* input;
    int32_t type;
    std::string text;
  } cases[] = {
      {"true", kPdfBoolean, "true"},
      {"false ", kPdfBoolean, "false"},
      {"null", kPdfNull, "null"},
      {"12", kPdfNumber, "12"},
      {"-3.5", kPdfNumber, "-3.5"},
      {"1.2.3", kPdfNumber, "1.2.3"},
      {"+-", kPdfNumber, "+-"},
      {"obj", kPdfKeyword, "obj"},
      {"Tj(", kPdfKeyword, "Tj"},
      {"% comment\n5", kPdfNumber, "5"},
      {"%c\r\n  7", kPdfNumber, "7"},
      {"{ } ) 8", kPdfNumber, "8"},
      {"/A#20B", kPdfName, "A B"},
      {"/ x", kPdfName, ""},
      {"/Type/Page", kPdfName, "Type"},
      {"/A#2", kPdfName, "A#2"},
      {"/A#", kPdfName, "A#"},
      {"(a\\)b)", kPdfString, "a)b"},
      {"(\\q)", kPdfString, "q"},
      {"(\\101)", kPdfString, "A"},
      {"(\\0053)", kPdfString, "\0053"},
      {"(\\7a)", kPdfString, "\7a"},
      {"(a\\\r\nb)", kPdfString, "ab"},
      {"(a\\\nb)", kPdfString, "ab"},
      {"(a\r\nb\rc)", kPdfString, "a\nb\nc"},
      {"(a(b)c)", kPdfString, "a(b)c"},
      {"(\\n\\r\\t\\b\\f\\\\)", kPdfString, "\n\r\t\b\f\\"},
      {"<41 4>", kPdfString, "A@"},
      {"<>", kPdfString, ""},
      {"<4 1>", kPdfString, "A"},
      {"<414", kPdfString, "A@"},
      {">> ", kPdfEndDictionary, ">>"},
      {"]", kPdfEndArray, "]"},
      {">x 9", kPdfNumber, "9"},
      {"> x", kPdfKeyword, "x"},
  };
  // Rules behind the less obvious rows: an octal escape takes at most three digits, so \0053 is
  // byte 5 followed by '3'; a hex string skips white space and pads an odd last digit with 0, so
  // <41 4> is 0x41 0x40, or A@; an incomplete # escape in a name stays as written; stray braces, )
  // and a lone > are passed over.
  for (const Case& c : cases) {
    Reader r(c.input);
    C_PDF_Object o = r.Next();
    EXPECT_EQ(o.type, c.type) << c.input;
    EXPECT_EQ(Bytes(o), c.text) << c.input;
  }
}

TEST(Lexer, PositionRestsOnTheObjectsLastByte) {
  struct Case {
    const char* input;
    int32_t position;
  } cases[] = {
      {"abc def", 2}, {"/Name/X", 4}, {"(s) x", 2}, {"<41> x", 3}, {"[1 2] x", 4}, {"<</A 1>> x", 7}, {"12", 1},
  };
  // The position is the index of the last byte used, and the delimiter after a token is left
  // unread: /Name/X stops at 4, the e, and <</A 1>> at 7, its second >.
  for (const Case& c : cases) {
    Reader r(c.input);
    r.Next();
    EXPECT_EQ(r.lexer.position, c.position) << c.input;
  }
}

TEST(Lexer, ReferencesOnlyInsideArraysAndDictionaries) {
  Reader top("1 0 R");
  EXPECT_EQ(top.Next().type, kPdfNumber);
  C_PDF_Object zero = top.Next();
  EXPECT_EQ(Bytes(zero), "0");
  EXPECT_TRUE(top.Next().IsKeyword("R"));

  // Eight elements come out: 2 stays a number because the 12 after it is not followed by R, and
  // then 12 5 R is read as a reference in its own right.
  Reader arr("[1 0 R 2 12 5 R/N 3 0 Rx 4 0 R]");
  C_PDF_Object a = arr.Next();
  auto e = Elements(a);
  ASSERT_EQ(e.size(), 8u);
  EXPECT_EQ(e[0]->type, kPdfReference);
  EXPECT_EQ(e[0]->number, 1);
  EXPECT_EQ(e[0]->generation, 0);
  EXPECT_EQ(Bytes(*e[1]), "2");
  EXPECT_EQ(e[2]->type, kPdfReference);  // R followed by a delimiter
  EXPECT_EQ(e[2]->number, 12);
  EXPECT_EQ(e[2]->generation, 5);
  EXPECT_TRUE(e[3]->IsName("N"));
  EXPECT_EQ(Bytes(*e[4]), "3");  // "Rx" is not R
  EXPECT_EQ(Bytes(*e[5]), "0");
  EXPECT_TRUE(e[6]->IsKeyword("Rx"));
  EXPECT_EQ(e[7]->type, kPdfReference);
  EXPECT_EQ(e[7]->number, 4);
}

TEST(Lexer, ReferenceAtTheEndOfTheData) {
  // Neither a delimiter nor the closing bracket follows R. The end of the data ends the keyword as
  // well, and the unclosed array is still returned.
  Reader r("[7 0 R");
  C_PDF_Object a = r.Next();
  auto e = Elements(a);
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0]->type, kPdfReference);
  EXPECT_EQ(e[0]->number, 7);
}

TEST(Lexer, DictionariesKeepOrderDuplicatesAndSkipDef) {
  Reader r("<< /A 1 def /B 2 /A 3 /R 4 0 R >>");
  C_PDF_Object d = r.Next();
  ASSERT_EQ(d.type, kPdfDictionary);
  std::vector<std::string> keys;
  for (auto* e = d.entries.get(); e; e = e->next.get()) keys.push_back(e->key->text);
  EXPECT_EQ(keys, (std::vector<std::string>{"A", "B", "A", "R"}));
  C_PDF_Object* v = nullptr;
  ASSERT_TRUE(d.Lookup("A", v));
  EXPECT_EQ(Bytes(*v), "1");  // the first entry wins
  ASSERT_TRUE(d.Lookup("R", v));
  EXPECT_EQ(v->type, kPdfReference);
  EXPECT_FALSE(d.Lookup("Z", v));
  EXPECT_EQ(v, nullptr);  // a miss overwrites the output
}

TEST(Lexer, DictionaryWithNonNameKeyReadsAsNull) {
  // The whole object is unreadable, however deep the bad dictionary lies; the next object is read
  // as usual.
  for (const char* input : {"<< 1 2 >> 7", "<< /A 1 /B (x) 3 >> 7", "[ 1 << /K [ << 5 /V >> ] >> ] 7"}) {
    Reader r(input);
    C_PDF_Object o = r.Next();
    EXPECT_EQ(o.type, kPdfNull) << input;
    bool reached = false;
    // Reading may resume inside the bad object, so a few leftover tokens can come before the 7.
    for (int i = 0; i < 10 && !reached; ++i) reached = r.Next().text == "7";
    EXPECT_TRUE(reached) << input;
  }
}

TEST(Lexer, Utf16StringsAreCompactedKeepingTheirLength) {
  // The length 8 is given because the data holds zero bytes. The literal is split after \x00,
  // since a following A or B would be taken as another hex digit. The length 6 checked below
  // counts the bytes between the parentheses, byte order mark included.
  Reader r(std::string("(\xFE\xFF\x00" "A\x00" "B)", 8));
  C_PDF_Object s = r.Next();
  EXPECT_EQ(s.length, 6);
  EXPECT_STREQ(s.Text(), "AB");
}

TEST(Lexer, EndOfData) {
  EXPECT_FALSE(Reader("").lexer.ReadObject(*std::make_unique<C_PDF_Object>()));
  EXPECT_FALSE(Reader("  % only a comment").lexer.ReadObject(*std::make_unique<C_PDF_Object>()));
  EXPECT_FALSE(Reader("(unterminated").lexer.ReadObject(*std::make_unique<C_PDF_Object>()));
  EXPECT_FALSE(Reader("(\\1").lexer.ReadObject(*std::make_unique<C_PDF_Object>()));  // octal needs two bytes
  Reader cut("[1 2");
  C_PDF_Object a = cut.Next();
  EXPECT_EQ(a.type, kPdfArray);
  EXPECT_EQ(Elements(a).size(), 2u);
}

TEST(Lexer, ReferenceLooksAheadOneTokenOnly) {
  // The generation may follow after white space and a comment; anything that does not start with a
  // digit ends the look-ahead at once.
  Reader commented("[1 %c\n 0 R 5 [2 0 R] 6 <</A 7 0 R>>]");
  const C_PDF_Object array = commented.Next();
  auto e = Elements(array);
  ASSERT_EQ(e.size(), 5u);
  EXPECT_EQ(e[0]->type, kPdfReference);
  EXPECT_EQ(Bytes(*e[1]), "5");
  ASSERT_EQ(e[2]->type, kPdfArray);
  EXPECT_EQ(Elements(*e[2])[0]->type, kPdfReference);
  EXPECT_EQ(Bytes(*e[3]), "6");
  EXPECT_EQ(e[4]->type, kPdfDictionary);

  // Numbers before nested arrays: reading the array after each number to see whether it was a
  // generation cost twice as much per level (2^200 reads here).
  std::string nested;
  // The stray ) is skipped, so an array holds 1, 2 and the next array, and the innermost just 1
  // and 2. Following the last element therefore counts 200 arrays and stops at a number.
  for (int i = 0; i < 200; ++i) nested += "[1 2 ) ";
  Reader r(nested + std::string(200, ']'));
  const C_PDF_Object o = r.Next();
  int depth = 0;
  for (const C_PDF_Object* a = &o; a && a->type == kPdfArray; ++depth) {
    const auto items = Elements(*a);
    a = items.empty() ? nullptr : items.back();
  }
  EXPECT_EQ(depth, 200);
}

TEST(Lexer, LongTokensAndStringsGrow) {
  std::string longName(100000, 'n');
  std::string longString(200000, 's');
  Reader r("/" + longName + " (" + longString + ") <" + std::string(300000, 'a') + ">");
  EXPECT_EQ(r.Next().text, longName);
  EXPECT_EQ(r.Next().text, longString);
  EXPECT_EQ(r.Next().length, 150000);
}

TEST(Lexer, DeepNestingEndsAsBadDataWithoutExhaustingTheStack) {
  Reader r(std::string(1000000, '[') + std::string(1000000, ']'));
  // One object is reused for the whole loop, so a read also has to dispose of the previous result.
  // The test passes by getting through the loop.
  C_PDF_Object o;
  int reads = 0;
  while (r.lexer.ReadObject(o) && reads < 10000000) ++reads;
  SUCCEED();
  // A deeply nested value built by hand is destroyed without recursion along its chains.
  auto root = std::make_unique<C_PDF_Object>();
  C_PDF_Object* at = root.get();
  // A destructor that let a node destroy its next one in turn would nest 200000 calls here.
  for (int i = 0; i < 200000; ++i) {
    at->next = std::make_unique<C_PDF_Object>();
    at = at->next.get();
  }
  root.reset();
}

namespace {
// Values held by an object at every depth (elements, dictionary keys and values), and its depth.
void Measure(const C_PDF_Object& o, int level, int64_t& values, int& depth) {
  // The outer object is level 0 and a scalar counts as a level too: [[1]] gives depth 2 and two
  // values, the inner array and the 1.
  depth = std::max(depth, level);
  for (const C_PDF_Object* e = o.child.get(); e; e = e->next.get()) {
    ++values;
    Measure(*e, level + 1, values, depth);
  }
  for (const C_PDF_DictEntry* e = o.entries.get(); e; e = e->next.get()) {
    values += 2;
    Measure(*e->value, level + 1, values, depth);
  }
}

std::string Repeat(const std::string& unit, int64_t count) {
  std::string s;
  s.reserve(unit.size() * size_t(count));
  for (int64_t i = 0; i < count; ++i) s += unit;
  return s;
}
}  // namespace

// Reaching the nesting or the value bound ends the whole object where it stands: no array opened
// after it. Without that, each "[" past the bound opened another array in the one before it, and an
// object stream inflating to megabytes of "[" took gigabytes.
TEST(Lexer, NestingAndValueBoundsEndTheWholeObject) {
  const int nest = C_PDF_Lexer::kMaxNesting;
  const int32_t most = 1000;  // the value bound these cases read with
  struct Case {
    const char* what;
    std::string text;
    // Counts as Measure reports them, without the outer object. nest brackets around a 1 give nest
    // - 1 inner arrays plus the number, hence nest; with one bracket more, the nest arrays already
    // open remain, hence nest - 1. With most at 1000, inner arrays of three values fit 333 times,
    // hence 999.
    int64_t values;
    int depth;
  } cases[] = {
      {"nesting at the bound", Repeat("[", nest) + "1" + Repeat("]", nest), nest, nest},
      {"nesting past the bound", Repeat("[", nest + 1) + "1" + Repeat("]", nest + 1), nest - 1, nest - 1},
      {"a megabyte of [", Repeat("[", 1 << 20), nest - 1, nest - 1},
      {"values at the bound", "[" + Repeat("1 ", most) + "]", most, 1},
      {"values past the bound", "[" + Repeat("[] ", 100 * most) + "]", most, 1},
      {"entries at the bound", "<<" + Repeat("/k 1 ", most / 2) + ">>", most, 1},
      {"entries past the bound", "<<" + Repeat("/k 1 ", most / 2 + 1) + ">>", most, 1},
      // Each inner array is three values: the one that would pass the bound is left out whole.
      {"values at every depth count", "[" + Repeat("[1 2] ", most) + "]", most / 3 * 3, 2},
  };
  for (const Case& c : cases) {
    Reader r(c.text, most);
    C_PDF_Object o = r.Next();
    int64_t values = 0;
    int depth = 0;
    Measure(o, 0, values, depth);
    EXPECT_EQ(values, c.values) << c.what;
    EXPECT_EQ(depth, c.depth) << c.what;
  }
  // The bounds are the object's, not the reader's: the next object is read whole.
  Reader r(Repeat("[", nest + 1) + Repeat("]", nest + 1) + " [1 2 3]", most);
  C_PDF_Object o = r.Next();
  // What is left of the cut object is read first. The loop ends at an array whose first element is
  // a number, which here can be [1 2 3] alone.
  for (int i = 0; i < 1000 && !(o.type == kPdfArray && o.child && o.child->type == kPdfNumber); ++i) o = r.Next();
  EXPECT_EQ(Elements(o).size(), 3u);
}

TEST(Lexer, CopyTakesFollowingSiblingsAndClearFreesThem) {
  Reader r("[1 2 3]");
  C_PDF_Object a = r.Next();
  C_PDF_Object copy(*a.child->next);
  ASSERT_TRUE(copy.next);
  EXPECT_EQ(Bytes(*copy.next), "3");
  EXPECT_FALSE(copy.next->next);
  // Clear drops the 3 from the original list and resets the 2 to no type. The copy owns its nodes
  // and keeps both.
  a.child->next->Clear();
  EXPECT_FALSE(a.child->next->next);
  EXPECT_EQ(a.child->next->type, kPdfNone);
  EXPECT_EQ(Bytes(copy), "2");
}

TEST(Lexer, ToNumber) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {{"12", 12.0}, {"12.5", 12.5}, {"3.", 3.0}, {"-.5", -0.5}, {"1e3", 1.0}};
  // Conversion stops at the first character that does not fit a plain decimal, so 1e3 gives 1.
  for (const Case& c : cases) {
    C_PDF_Object o;
    o.type = kPdfNumber;
    o.SetText(c.text);
    EXPECT_DOUBLE_EQ(o.ToNumber(), c.value) << c.text;
  }
}

TEST(Lexer, RandomAndTruncatedInputNeverCrashes) {
  const std::string seeds[] = {
      "<< /Type /Page /Kids [1 0 R 2 0 R] /Box [0 0 612.5 792] /S (a\\(b\\)\\101) /H <4142> >>",
      "[ [ [ << /A << /B [ 1 2 R ] >> >> ] ] ] (\xFE\xFF\x00X) /N#41#4",
      "1 0 obj << /Length 5 >> stream\nhello\nendstream endobj trailer << /Root 1 0 R >>",
  };
  std::mt19937 rng(12345);
  const char alphabet[] = "<>[]()/%#\\ \n\r0123456789.+-RrnObjtfeal{}def";
  for (int iter = 0; iter < 3000; ++iter) {
    std::string s = seeds[iter % 3];
    int edits = 1 + int(rng() % 8);
    // An erase can empty the string, and a remainder by a size of 0 is undefined, hence the check
    // before each edit.
    for (int k = 0; k < edits && !s.empty(); ++k) {
      size_t at = rng() % s.size();
      switch (rng() % 3) {
        case 0: s[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
        case 1: s.erase(at, 1 + rng() % 4); break;
        default: s.insert(at, 1, char(rng() % 256)); break;
      }
    }
    // Adding 1 to the size keeps the divisor above 0 for an empty string and lets the full length
    // be drawn as well.
    if (rng() % 2) s.resize(rng() % (s.size() + 1));
    Reader r(s);
    C_PDF_Object o;
    // C_InternalError is an accepted outcome for damaged data; another exception type would escape
    // and fail the test.
    try {
      int n = 0;
      while (r.lexer.ReadObject(o, rng() % 2) && n++ < 1000) {
      }
    } catch (const C_InternalError&) {
    }
  }
}
