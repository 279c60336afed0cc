#pragma once
// Type 4 functions: a program in the PostScript calculator subset, split into tokens once and run
// on a stack of doubles for every evaluation.
#include <cstdint>
#include <string>
#include <vector>

#include "content/function.h"

// The nearest integer, a value exactly halfway going up (2.5 gives 3, −2.5 gives −2); saturating.
int32_t RoundHalfUp(double value);

struct C_PDF_CalculatorToken {
  // Numbers carry the lexer's number type; a "{" is kept as a procedure token so that two
  // procedures in a row stay apart (depth alone cannot tell where one ends and the next begins).
  static constexpr int32_t kProcedure = -1;

  std::string text;
  int32_t length = 0;
  int32_t type = 0;       // 2 for numbers, kProcedure for "{", else the lexer's keyword type
  int32_t depth = 0;      // procedure braces open before the token
  int32_t end = 0;        // for a procedure: the index after its last token
  double value = 0.0;     // for a number: its value, read once
  int32_t op = -1;        // for a word: its place in the operator table, -1 for an unknown word
};

class C_PDF_CalculatorTokenList {
 public:
  void Append(std::string_view text, int32_t type, int32_t depth);
  void Free() { tokens.clear(); }
  std::vector<C_PDF_CalculatorToken> tokens;
};

class C_PDF_PostScriptFunction final : public C_PDF_Function {
 public:
  // Program tokens all calculator functions may walk between two calls of ResetWork (the page
  // interpreter makes one a rendering). Real tint transforms are a few dozen tokens, run once per
  // colour of a page or per distinct sample of an image: a few million tokens. A 65,000-byte program
  // run for each of a page's colours would otherwise take minutes. Once it is spent, evaluations
  // fail (the colour conversion then keeps the previous colour, or gives black).
  static constexpr int64_t kMaxTokensPerRendering = 20000000;
  static void ResetWork();

  // Programs longer than this are not run: every evaluation walks the whole program, and colour
  // conversion evaluates it once per colour.
  static constexpr int32_t kMaxProgramLength = 65536;
  // The operand stack's depth, as PostScript calculator programs are written for.
  static constexpr size_t kMaxStack = 100;
  // Procedures nested deeper than this make the program unreadable.
  static constexpr int32_t kMaxNesting = 64;

  int32_t Evaluate(std::span<const double> inputs) override;
  bool Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) override;
  bool Tokenize();

  C_PDF_CalculatorTokenList tokenList;
  std::vector<double> stack;
  int32_t programLength = 0;
  std::string program;

 private:
  // Runs tokens [begin, end); false when the program fails (stack underflow or overflow, division
  // by zero, an if without its procedure).
  bool Run(size_t begin, size_t end);
  // `base`: where the procedures read by the run in progress begin in `procedures_`.
  bool Execute(int32_t op, size_t base);

  // Procedures read but not yet consumed by if or ifelse, for every run in progress (each nested
  // run uses the part above its caller's); kept between evaluations so none allocates.
  std::vector<size_t> procedures_;
};
