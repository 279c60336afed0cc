/*
 * Turns the text of a calculator program into a flat token list once, then runs that list on a
 * stack of doubles for each evaluation. Init copies the program and has Tokenize split it;
 * Evaluate pushes the inputs, lets Run walk the tokens and copies what is left on the stack to the
 * outputs. Run and Execute call each other: Run notes the index of a procedure and steps over its
 * body, and Execute takes the index back for if and ifelse and runs the body. Nested runs share
 * the operand stack and the list of pending procedures. The token budget belongs to the thread and
 * lasts until ResetWork.
 */
#include "content/postscript_function.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "common/pdf_number.h"
#include "reader/lexer.h"

namespace {

// In the order words are looked up.
enum Op : int32_t {
  // Append stores a word's position in kOperators as its op, so both lists must keep the same
  // order. The first five must stay in front, because Execute takes every op up to kSqrt for a
  // one-operand operator.
  kAbs, kNeg, kCeiling, kFloor, kSqrt, kAdd, kSub, kMul, kDiv, kIdiv, kMod, kCvi, kCvr, kTruncate, kRound,
  kSin, kCos, kAtan, kExp, kLn, kLog, kAnd, kOr, kXor, kNot, kBitshift, kEq, kNe, kGt, kGe, kLt, kLe, kTrue,
  kFalse, kPop, kDup, kExch, kCopy, kIndex, kRoll, kIf, kIfelse, kOpCount
};

constexpr std::string_view kOperators[kOpCount] = {
    "abs", "neg",  "ceiling", "floor", "sqrt", "add",   "sub", "mul",      "div", "idiv", "mod",
    "cvi", "cvr",  "truncate", "round", "sin",  "cos",   "atan", "exp",     "ln",  "log",  "and",
    "or",  "xor",  "not",     "bitshift", "eq", "ne",   "gt",  "ge",       "lt",  "le",   "true",
    "false", "pop", "dup",    "exch",  "copy", "index", "roll", "if",      "ifelse"};

constexpr double kDegrees = 57.29577951308232;  // 180 / pi

// Bare tokens read as numbers exactly when the content lexer would read them so.
bool LooksNumeric(std::string_view t) {
  // Without this test an empty token would pass the loop and count as a number.
  if (t.empty()) return false;
  for (char c : t)
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-')) return false;
  return true;
}

// x written with six decimals, as "%lf" writes it, independent of the locale.
std::string SixDecimals(double x) {
  // The largest double has 309 digits before the point; with a sign, the point and six decimals
  // that makes 317 characters, so the buffer holds any finite value.
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, 6);
  if (r.ec != std::errc()) return "0";
  return std::string(buffer, r.ptr);
}

}  // namespace

// Flooring after adding a half sends ties upwards on both sides of zero: -0.5 becomes 0, where
// std::round would give -1.
int32_t RoundHalfUp(double value) { return TruncateToInt32(std::floor(value + 0.5)); }

// Does all the text work now, so that a run only looks at type, value, op and end. Procedures and
// names keep op -1: "/add" is not the operator add, and Run steps over it.
void C_PDF_CalculatorTokenList::Append(std::string_view text, int32_t type, int32_t depth) {
  C_PDF_CalculatorToken t;
  t.text.assign(text);
  t.length = int32_t(text.size());
  t.type = type;
  t.depth = depth;
  if (type == kPdfNumber) {
    t.value = folio::PdfReal(t.text);
  } else if (type != C_PDF_CalculatorToken::kProcedure && type != kPdfName) {
    // A word that matches nothing keeps op -1, and Run passes over it without failing the program.
    for (int32_t i = 0; i < kOpCount; ++i)
      if (kOperators[i] == text) {
        t.op = i;
        break;
      }
  }
  tokens.push_back(std::move(t));
}

// The dictionary entries are handed on before the program is checked, so they are read even when
// this returns false for missing data or a bad length.
bool C_PDF_PostScriptFunction::Init(const C_PDF_DictEntry* first, const uint8_t* data, int32_t length) {
  for (const C_PDF_DictEntry* e = first; e; e = e->next.get())
    if (e->key && e->value) ReadDomainOrRange(*e);
  if (!data || length < 0 || length > kMaxProgramLength) return false;
  program.assign(reinterpret_cast<const char*>(data), size_t(length));
  programLength = length;
  return Tokenize();
}

// One pass over the text; "}" leaves no token, only an end index. In "{ 2 { add } if }" the tokens
// are {, 2, {, add, if: the inner brace (index 2) gets end 4 and the outer one (index 0) gets end
// 5. Returns false only when braces nest too deep.
bool C_PDF_PostScriptFunction::Tokenize() {
  tokenList.Free();
  std::vector<C_PDF_CalculatorToken>& tokens = tokenList.tokens;
  std::vector<size_t> open;  // procedure tokens whose "}" has not come yet
  const std::string_view text = program;
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t c = uint8_t(text[i]);
    if (C_PDF_Lexer::IsWhite(c)) {
      ++i;
    } else if (c == '%') {
      while (i < text.size() && text[i] != '\n' && text[i] != '\r') ++i;
    } else if (c == '{') {
      // This limit also bounds the recursion of Run and Execute, which goes one level deeper for
      // each nested procedure that is run.
      if (int32_t(open.size()) >= kMaxNesting) return false;
      // The index the brace is about to get. An index stays good when the vector grows, which a
      // pointer to the token would not.
      open.push_back(tokens.size());
      tokenList.Append("{", C_PDF_CalculatorToken::kProcedure, int32_t(open.size()) - 1);
      ++i;
    } else if (c == '}') {
      // A "}" with no "{" before it closes nothing and is dropped.
      if (!open.empty()) {
        tokens[open.back()].end = int32_t(tokens.size());
        open.pop_back();
      }
      ++i;
    } else if (c == '/') {
      // The slash is left out of the name's text; a slash with nothing after it gives an empty
      // name.
      size_t start = ++i;
      while (i < text.size() && !C_PDF_Lexer::IsWhite(uint8_t(text[i])) && !C_PDF_Lexer::IsDelimiter(uint8_t(text[i])))
        ++i;
      tokenList.Append(text.substr(start, i - start), kPdfName, int32_t(open.size()));
    } else if (C_PDF_Lexer::IsDelimiter(c)) {
      // Strings, arrays and dictionaries have no place in a calculator program: skipped like
      // unknown words.
      tokenList.Append(text.substr(i, 1), kPdfKeyword, int32_t(open.size()));
      ++i;
    } else {
      size_t start = i;
      // The character at i has already failed both tests, so the loop takes at least one character
      // and the outer loop always moves on.
      while (i < text.size() && !C_PDF_Lexer::IsWhite(uint8_t(text[i])) && !C_PDF_Lexer::IsDelimiter(uint8_t(text[i])))
        ++i;
      std::string_view word = text.substr(start, i - start);
      tokenList.Append(word, LooksNumeric(word) ? kPdfNumber : kPdfKeyword, int32_t(open.size()));
    }
  }
  // Procedures left open end with the program.
  for (size_t p : open) tokens[p].end = int32_t(tokens.size());
  return true;
}

namespace {

// Tokens left to walk; one conversion runs on one thread, so each thread keeps its own.
thread_local int64_t tokensLeft = C_PDF_PostScriptFunction::kMaxTokensPerRendering;

}  // namespace

// Refills the budget of the calling thread only.
void C_PDF_PostScriptFunction::ResetWork() { tokensLeft = kMaxTokensPerRendering; }

// Returns n, or -1 on failure. Results are copied to the outputs only after the run succeeded with
// exactly n values left. With m = 1, n = 2 and the program { dup 0.5 mul }, the input 0.8 leaves
// 0.8 and 0.4; one value more or fewer would fail.
int32_t C_PDF_PostScriptFunction::Evaluate(std::span<const double> inputs) {
  double* out = Outputs();
  const std::vector<C_PDF_CalculatorToken>& tokens = tokenList.tokens;
  // A negative m would become a huge size_t and fail here too.
  if (tokens.empty() || size_t(m) > kMaxStack) return -1;
  // A run walks each token at most once (the calculator has no loops): the whole program is taken
  // from the budget up front.
  if (tokensLeft < int64_t(tokens.size())) return -1;
  tokensLeft -= int64_t(tokens.size());
  stack.clear();
  procedures_.clear();
  for (int32_t i = 0; i < m; ++i) stack.push_back(Input(inputs, i));
  // The braces around the whole program make it a procedure that runs where it stands.
  bool ok;
  // Run on token 0 would only note the outer procedure and skip it, so its body is entered
  // directly from token 1. The second Run takes whatever follows the closing brace, usually
  // nothing.
  if (tokens[0].type == C_PDF_CalculatorToken::kProcedure)
    ok = Run(1, size_t(tokens[0].end)) && Run(size_t(tokens[0].end), tokens.size());
  else
    ok = Run(0, tokens.size());
  if (!ok || stack.size() != size_t(n)) return -1;
  for (int32_t j = 0; j < n; ++j) out[j] = stack[size_t(j)];
  return n;
}

// Procedures this run meets are stacked from base upwards. Execute gets base so that an if in a
// nested body cannot use up a procedure that its caller has pending.
bool C_PDF_PostScriptFunction::Run(size_t begin, size_t end) {
  const std::vector<C_PDF_CalculatorToken>& tokens = tokenList.tokens;
  const size_t base = procedures_.size();
  bool ok = true;
  for (size_t i = begin; i < end && ok;) {
    const C_PDF_CalculatorToken& t = tokens[i];
    if (t.type == C_PDF_CalculatorToken::kProcedure) {
      procedures_.push_back(i);
      // Goes to the token after the body; the body runs only if an if or ifelse takes it later.
      i = size_t(t.end);
      continue;
    }
    if (t.type == kPdfNumber) {
      ok = stack.size() < kMaxStack;
      if (ok) stack.push_back(t.value);
    } else if (t.op >= 0) {
      ok = Execute(t.op, base);
    }
    ++i;
  }
  procedures_.resize(base);  // procedures no if consumed end with their run
  return ok;
}

// Operators with stack effects of their own are dealt with in the first switch, then those with
// one operand, and whatever is left is taken to have two. A new operator has to be put in the
// right group. Truth values are plain numbers: 1.0 and 0.0, with anything but zero counting as
// true.
bool C_PDF_PostScriptFunction::Execute(int32_t op, size_t base) {
  std::vector<size_t>& procedures = procedures_;
  auto available = [&]() { return procedures.size() - base; };
  std::vector<double>& s = stack;
  auto need = [&](size_t count) { return s.size() >= count; };
  auto push = [&](double v) {
    if (s.size() >= kMaxStack) return false;
    s.push_back(v);
    return true;
  };
  auto pop = [&]() {
    double v = s.back();
    s.pop_back();
    return v;
  };
  // p is the index of the "{" token, so the body starts one further on.
  auto runProcedure = [&](size_t p) { return Run(p + 1, size_t(tokenList.tokens[p].end)); };

  switch (op) {
    case kTrue: return push(1.0);
    case kFalse: return push(0.0);
    case kIf: {
      if (!need(1) || available() < 1) return false;
      // The index is taken off before the body runs, because the nested run starts its own list at
      // the current end and cuts back to that point when it finishes.
      size_t proc = procedures.back();
      procedures.pop_back();
      return pop() != 0.0 ? runProcedure(proc) : true;
    }
    case kIfelse: {
      if (!need(1) || available() < 2) return false;
      // The procedure written last is on top, and it is the one for a false condition. The
      // condition itself is popped before either body starts.
      size_t procB = procedures.back();
      procedures.pop_back();
      size_t procA = procedures.back();
      procedures.pop_back();
      return runProcedure(pop() != 0.0 ? procA : procB);
    }
    case kPop:
      if (!need(1)) return false;
      s.pop_back();
      return true;
    case kDup:
      if (!need(1)) return false;
      return push(s.back());
    case kExch:
      if (!need(2)) return false;
      std::swap(s[s.size() - 1], s[s.size() - 2]);
      return true;
    case kCopy: {
      if (!need(1)) return false;
      int32_t count = TruncateToInt32(pop());
      // The count is already off the stack here. With 1 2 3 below a count of 2, from is 1 and the
      // result is 1 2 3 2 3.
      if (count < 0 || size_t(count) > s.size() || s.size() + size_t(count) > kMaxStack) return false;
      size_t from = s.size() - size_t(count);
      for (int32_t k = 0; k < count; ++k) s.push_back(s[from + size_t(k)]);
      return true;
    }
    case kIndex: {
      if (!need(1)) return false;
      int32_t at = TruncateToInt32(pop());
      // Index 0 is the top value: with 10 20 30 on the stack, 2 fetches 10. No room test is
      // needed, as popping the operand freed a place.
      if (at < 0 || size_t(at) >= s.size()) return false;
      s.push_back(s[s.size() - 1 - size_t(at)]);
      return true;
    }
    case kRoll: {
      if (!need(2)) return false;
      // The shift is written last, so it comes off first.
      int32_t shift = TruncateToInt32(pop());
      int32_t count = TruncateToInt32(pop());
      if (count < 0 || size_t(count) > s.size()) return false;
      // Nothing to move, and the remainder by count below would divide by zero.
      if (count == 0) return true;
      // Positive shifts move values towards the top: the top value comes round to the bottom.
      int64_t j = ((int64_t(shift) % count) + count) % count;
      // Works from a copy, since moving in place would overwrite values not yet moved. For 1 2 3
      // with count 3, a shift of 1 gives j = 1 and 3 1 2; a shift of -1 gives j = 2 and 2 3 1.
      std::vector<double> part(s.end() - count, s.end());
      for (int32_t k = 0; k < count; ++k) s[s.size() - size_t(count) + size_t((k + j) % count)] = part[size_t(k)];
      return true;
    }
    default:
      break;
  }

  // One operand.
  if (op <= kSqrt || op == kCvi || op == kCvr || op == kTruncate || op == kRound || op == kSin || op == kCos ||
      op == kLn || op == kLog || op == kNot) {
    if (!need(1)) return false;
    double x = pop();
    double r = 0.0;
    switch (op) {
      case kAbs: r = std::fabs(x); break;
      case kNeg: r = -x; break;
      case kCeiling: r = std::ceil(x); break;
      case kFloor: r = std::floor(x); break;
      case kSqrt: r = std::sqrt(x); break;
      // Going through text rounds to six decimals first: 2.9999999 is written as "3.000000" before
      // it is read back.
      case kCvi: r = folio::PdfInteger(SixDecimals(x)); break;
      case kCvr: r = folio::PdfReal(SixDecimals(x)); break;
      case kTruncate: r = TruncateToInt32(x); break;
      case kRound: r = RoundHalfUp(x); break;
      // Operands are in degrees: 30 / kDegrees is about 0.5236 radians, whose sine is 0.5.
      case kSin: r = std::sin(x / kDegrees); break;
      case kCos: r = std::cos(x / kDegrees); break;
      case kLn: r = std::log(x); break;
      case kLog: r = std::log10(x); break;
      case kNot: r = x == 0.0 ? 1.0 : 0.0; break;
      default: break;
    }
    return push(r);
  }

  // Two operands: a is below b.
  if (!need(2)) return false;
  // The top of the stack is the second operand: 7 2 sub has b = 2 and a = 7 and gives 5.
  double b = pop();
  double a = pop();
  // Held in 64 bits so that dividing the smallest int32_t by -1, or taking its remainder, does not
  // overflow.
  int64_t ia = TruncateToInt32(a), ib = TruncateToInt32(b);
  double r = 0.0;
  switch (op) {
    case kAdd: r = a + b; break;
    case kSub: r = a - b; break;
    case kMul: r = a * b; break;
    case kDiv: r = a / b; break;
    case kIdiv:
      if (ib == 0) return false;
      r = double(TruncateToInt32(double(ia / ib)));  // INT32_MIN / -1 saturates
      break;
    case kMod:
      if (ib == 0) return false;
      // The remainder takes the sign of the dividend: -5 3 mod gives -2.
      r = double(ia % ib);
      break;
    case kAtan: {
      double angle = std::atan2(a, b) * kDegrees;
      // atan2 gives -180 to 180 degrees; negative angles are moved up a turn, so -1 0 atan gives
      // 270 instead of -90.
      r = angle < 0 ? angle + 360.0 : angle;
      break;
    }
    case kExp: r = std::pow(a, b); break;
    case kAnd: r = double(int32_t(ia & ib)); break;
    case kOr: r = double(int32_t(ia | ib)); break;
    case kXor: r = double(int32_t(ia ^ ib)); break;
    case kBitshift: {
      // Shifts of 32 places or more leave nothing but the sign; the shift is done unsigned so
      // that no value overflows.
      uint32_t bits = uint32_t(int32_t(ia));
      // C++ leaves shifts by 32 or more places undefined for a 32-bit value, so those are answered
      // apart. A negative ib shifts right and keeps the sign: -8 -1 bitshift gives -4.
      if (ib >= 32) r = 0;
      else if (ib >= 0) r = double(int32_t(bits << ib));
      else if (ib <= -32) r = ia < 0 ? -1 : 0;
      else r = double(int32_t(ia) >> -ib);
      break;
    }
    // Comparisons work on the doubles themselves, and the bool becomes 1.0 or 0.0, the same values
    // that true and false push.
    case kEq: r = a == b; break;
    case kNe: r = a != b; break;
    case kGt: r = a > b; break;
    case kGe: r = a >= b; break;
    case kLt: r = a < b; break;
    case kLe: r = a <= b; break;
    default: break;
  }
  return push(r);
}
