#include "content/postscript_function.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fixtures/pdf_text.h"

using folio::test::ParseObject;

namespace {

// A calculator function with `inputs` inputs on [-1000, 1000] and `outputs` outputs.
struct Calculator {
  C_PDF_PostScriptFunction f;
  bool ok;
  Calculator(const std::string& program, int inputs, int outputs) {
    std::string dict = "<< /FunctionType 4 /Domain [";
    for (int i = 0; i < inputs; ++i) dict += " -1000 1000";
    dict += "] /Range [";
    for (int i = 0; i < outputs; ++i) dict += " -1000 1000";
    dict += "] >>";
    C_PDF_Object d = ParseObject(dict);
    ok = f.Init(d.entries.get(), reinterpret_cast<const uint8_t*>(program.data()), int32_t(program.size()));
  }
  // The outputs, or {NAN} when the evaluation fails.
  std::vector<double> Run(std::vector<double> in) {
    int32_t count = f.Evaluate(in);
    if (count < 0) return {NAN};
    return std::vector<double>(f.outputs.begin(), f.outputs.begin() + count);
  }
};

struct Case {
  const char* program;
  std::vector<double> in;
  std::vector<double> want;  // {NAN}: the evaluation fails
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const int outputs = std::isnan(c.want[0]) ? 1 : int(c.want.size());
    Calculator calc(c.program, int(c.in.size()), outputs);
    ASSERT_TRUE(calc.ok) << c.program;
    std::vector<double> got = calc.Run(c.in);
    ASSERT_EQ(got.size(), c.want.size()) << c.program;
    for (size_t i = 0; i < got.size(); ++i) {
      if (std::isnan(c.want[i]))
        EXPECT_TRUE(std::isnan(got[i])) << c.program << " should fail, gave " << got[i];
      else
        EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.program << " output " << i;
    }
  }
}

}  // namespace

TEST(PostScriptFunction, ArithmeticAndMathOperators) {
  RunCases({
      {"{ 0.5 mul }", {0.8}, {0.4}},
      {"{ 3 add 2 sub 4 div }", {5}, {1.5}},
      {"{ abs } ", {-2.5}, {2.5}},
      {"{ neg }", {2}, {-2}},
      {"{ ceiling }", {-2.5}, {-2}},
      {"{ floor }", {-2.5}, {-3}},
      {"{ sqrt }", {16}, {4}},
      {"{ 7 exch idiv }", {-2}, {-3}},
      {"{ -7 exch mod }", {2}, {-1}},  // the remainder takes the sign of the dividend
      {"{ cvi }", {-2.7}, {-2}},
      {"{ cvi }", {2.9999999}, {3}},  // through six decimals first
      {"{ cvr }", {0.12345678}, {0.123457}},
      {"{ truncate }", {-2.7}, {-2}},
      {"{ truncate }", {1e12}, {2147483647}},
      {"{ round }", {-2.7}, {-3}},
      {"{ round }", {2.5}, {3}},
      {"{ round }", {-2.5}, {-2}},
      {"{ sin }", {30}, {0.5}},
      {"{ cos }", {60}, {0.5}},
      {"{ 1 atan }", {1}, {45}},
      {"{ 0 atan }", {-1}, {270}},
      {"{ 3 exp }", {2}, {8}},
      {"{ log }", {100}, {2}},
      {"{ ln }", {1}, {0}},
  });
}

TEST(PostScriptFunction, BitwiseRelationalAndBooleanOperators) {
  RunCases({
      {"{ 6 and }", {3}, {2}},
      {"{ 4 or }", {3}, {7}},
      {"{ 5 xor }", {3}, {6}},
      {"{ not }", {0}, {1}},
      {"{ not }", {5}, {0}},
      {"{ -1 bitshift }", {1}, {0}},
      {"{ 3 bitshift }", {1}, {8}},
      {"{ -1 bitshift }", {-8}, {-4}},
      {"{ 40 bitshift }", {1}, {0}},
      {"{ -40 bitshift }", {-8}, {-1}},
      {"{ 2 eq }", {2}, {1}},
      {"{ 2 ne }", {2}, {0}},
      {"{ 2 gt }", {3}, {1}},
      {"{ 2 ge }", {2}, {1}},
      {"{ 2 lt }", {3}, {0}},
      {"{ 2 le }", {3}, {0}},
      {"{ pop true false }", {0}, {1, 0}},
  });
}

TEST(PostScriptFunction, StackOperators) {
  RunCases({
      {"{ 2 copy }", {1, 2, 3}, {1, 2, 3, 2, 3}},
      {"{ 1 index }", {1, 2, 3}, {1, 2, 3, 2}},
      {"{ 3 1 roll }", {1, 2, 3}, {3, 1, 2}},
      {"{ 3 -1 roll }", {1, 2, 3}, {2, 3, 1}},
      {"{ 3 7 roll }", {1, 2, 3}, {3, 1, 2}},
      {"{ 0 0 roll }", {1, 2, 3}, {1, 2, 3}},
      {"{ pop }", {1, 2}, {1}},  // the last input is on top
      {"{ exch pop }", {1, 2}, {2}},
      {"{ dup 0.2 mul exch dup 0.5 mul exch dup 0 mul exch 1 mul }", {0.6}, {0.12, 0.3, 0, 0.6}},
  });
}

TEST(PostScriptFunction, ConditionalsRunTheirProcedures) {
  RunCases({
      {"{ dup 0.5 gt { pop 1 } { 2 mul } ifelse }", {0.7}, {1}},
      {"{ dup 0.5 gt { pop 1 } { 2 mul } ifelse }", {0.3}, {0.6}},
      {"{ dup 0.5 gt { pop 1 } if }", {0.7}, {1}},
      {"{ dup 0.5 gt { pop 1 } if }", {0.3}, {0.3}},
      // Nested: the inner ifelse belongs to the outer procedure that runs.
      {"{ dup 0.5 lt { dup 0.25 lt { pop 0 } { pop 1 } ifelse } { pop 2 } ifelse }", {0.1}, {0}},
      {"{ dup 0.5 lt { dup 0.25 lt { pop 0 } { pop 1 } ifelse } { pop 2 } ifelse }", {0.3}, {1}},
      {"{ dup 0.5 lt { dup 0.25 lt { pop 0 } { pop 1 } ifelse } { pop 2 } ifelse }", {0.9}, {2}},
      {"{ 1 { } { pop 5 } ifelse }", {4}, {4}},  // an empty procedure
      {"0.5 mul", {0.8}, {0.4}},                   // no braces around the program
      {"{ 0.5 % halve\n mul }", {0.8}, {0.4}},     // a comment
      {"{ 2 mul frobnicate /add }", {0.5}, {1}},   // unknown words and names are skipped
  });
}

TEST(PostScriptFunction, FaultsFailTheEvaluationCleanly) {
  std::string deep = "{";
  for (int i = 0; i < 150; ++i) deep += " dup";
  deep += " }";
  std::string overflow = "{";
  for (int i = 0; i < 150; ++i) overflow += " 1";
  overflow += " }";
  RunCases({
      {"{ 2 }", {1}, {NAN}},               // two values left for one output
      {"{ pop pop }", {1}, {NAN}},         // underflow
      {"{ add }", {1}, {NAN}},
      {"{ exch }", {1}, {NAN}},
      {"{ 0 idiv }", {1}, {NAN}},          // division by zero
      {"{ 0 mod }", {1}, {NAN}},
      {"{ 5 copy }", {1}, {NAN}},          // more than the stack holds
      {"{ -1 copy }", {1}, {NAN}},
      {"{ 3 index }", {1}, {NAN}},
      {"{ 5 1 roll }", {1}, {NAN}},
      {"{ 1 if }", {1}, {NAN}},            // if without a procedure
      {"{ { pop 1 } ifelse }", {1}, {NAN}},
      {deep.c_str(), {1}, {NAN}},          // the stack bound
      {overflow.c_str(), {1}, {NAN}},
  });
  // No procedure at all: the program is empty.
  Calculator empty("", 1, 1);
  ASSERT_TRUE(empty.ok);
  EXPECT_TRUE(std::isnan(empty.Run({1})[0]));
  // Division of the smallest integer by -1 saturates instead of overflowing.
  Calculator smallest("{ -1 idiv }", 1, 1);
  EXPECT_EQ(smallest.Run({-2147483648.0})[0], 2147483647.0);
}

TEST(PostScriptFunction, ProgramsOutsideTheBoundsAreNotRead) {
  std::string nested;
  for (int i = 0; i < 100; ++i) nested += "{ ";
  Calculator tooDeep(nested, 1, 1);
  EXPECT_FALSE(tooDeep.ok);
  Calculator tooLong("{" + std::string(C_PDF_PostScriptFunction::kMaxProgramLength, ' ') + "}", 1, 1);
  EXPECT_FALSE(tooLong.ok);
  C_PDF_PostScriptFunction noProgram;
  C_PDF_Object d = ParseObject("<< /Domain [0 1] /Range [0 1] >>");
  EXPECT_FALSE(noProgram.Init(d.entries.get(), nullptr, 0));
  // Braces that do not balance: a stray "}" closes nothing, an open "{" ends with the program.
  Calculator unbalanced("{ 0.5 mul } } { 2 mul", 1, 1);
  ASSERT_TRUE(unbalanced.ok);
  EXPECT_NEAR(unbalanced.Run({0.8})[0], 0.4, 1e-12);
}

TEST(PostScriptFunction, RoundHalfUpGoesTowardsPositive) {
  const std::vector<std::pair<double, int32_t>> cases = {
      {2.5, 3}, {-2.5, -2}, {-2.7, -3}, {0.49, 0}, {1e20, 2147483647}, {-1e20, -2147483647 - 1}, {NAN, 0}};
  for (auto [x, want] : cases) EXPECT_EQ(RoundHalfUp(x), want) << x;
}

// Calculator programs walk a shared token budget between resets (one a rendering): evaluations
// that would pass it fail, and a reset lets them run again.
TEST(PostScriptFunction, CalculatorWorkHasABudget) {
  std::string program = "{";
  for (int i = 0; i < 8000; ++i) program += " dup pop";
  program += " }";
  Calculator calc(program, 1, 1);
  ASSERT_TRUE(calc.ok);
  const int64_t allowed =
      C_PDF_PostScriptFunction::kMaxTokensPerRendering / int64_t(calc.f.tokenList.tokens.size());
  C_PDF_PostScriptFunction::ResetWork();
  struct Case {
    int64_t evaluation;
    bool runs;
  } cases[] = {{1, true}, {allowed, true}, {allowed + 1, false}, {allowed + 5, false}};
  int64_t done = 0;
  for (const Case& c : cases) {
    for (; done + 1 < c.evaluation; ++done) calc.Run({0.5});
    EXPECT_EQ(!std::isnan(calc.Run({0.5})[0]), c.runs) << c.evaluation;
    ++done;
  }
  C_PDF_PostScriptFunction::ResetWork();
  EXPECT_EQ(calc.Run({0.5}), std::vector<double>{0.5});
}
