/*
 * Turns the program's arguments into a source path, an output path and a verdict on their form,
 * without touching any file. ParseCommandLine chooses by count: none gives the default Empty
 * result, one goes to ParseCommandText to be searched for both switches, four are matched as two
 * pairs, and any other count is Invalid.
 */
#include "command_line.h"

namespace folio {

namespace {

constexpr std::string_view kInputSwitch = "-输入t  ";
constexpr std::string_view kOutputSwitch = "-输出    ";

// Folds only A to Z, so the bytes of UTF-8 characters compare exactly, whatever the locale.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

// The first position of `needle` in `text`, letter case ignored; npos when absent.
size_t FindText(std::string_view text, std::string_view needle) {
  if (needle.size() > text.size()) return std::string_view::npos;
  for (size_t i = 0; i + needle.size() <= text.size(); ++i) {
    if (SameText(text.substr(i, needle.size()), needle)) return i;
  }
  return std::string_view::npos;
}

// Where the last character of `text` starts: one byte back, or the lead byte of a UTF-8 sequence
// that ends exactly at the end.
size_t LastCharacterStart(std::string_view text) {
  // The text must not be empty, or this subtraction wraps; ParseCommandText makes sure of that.
  const size_t last = text.size() - 1;
  size_t lead = last;
  while (lead > 0 && last - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80) --lead;
  const unsigned char b = static_cast<unsigned char>(text[lead]);
  const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  // A lead byte whose length does not reach exactly to the end means malformed text, and then one
  // byte counts as the character.
  return (length == text.size() - lead) ? lead : last;
}

// The constants carry the blanks of the one-text form, which separate arguments usually lack, so
// trailing blanks are dropped from both sides.
bool IsSwitch(std::string_view argument, std::string_view switchText) {
  while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);
  while (!switchText.empty() && switchText.back() == ' ') switchText.remove_suffix(1);
  return SameText(argument, switchText);
}

}  // namespace

CommandLine ParseCommandText(std::string_view text) {
  const size_t p1 = FindText(text, kInputSwitch);
  const size_t p2 = FindText(text, kOutputSwitch);
  if (p1 == std::string_view::npos || p2 == std::string_view::npos || p2 < p1) {
    return {CommandLine::Kind::Invalid, {}, {}};
  }
  CommandLine line{CommandLine::Kind::Convert, {}, std::string(text.substr(p2 + kOutputSwitch.size()))};
  const size_t start = p1 + kInputSwitch.size();
  // With nothing between the switches, p2 equals start and the source stays empty, yet the kind is
  // still Convert.
  if (p2 > start) {
    const std::string_view between = text.substr(start, p2 - start);
    line.source = std::string(between.substr(0, LastCharacterStart(between)));
  }
  return line;
}

CommandLine ParseCommandLine(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return {};
  if (arguments.size() == 1) return ParseCommandText(arguments[0]);
  if (arguments.size() == 4) {
    if (IsSwitch(arguments[0], kInputSwitch) && IsSwitch(arguments[2], kOutputSwitch)) {
      return {CommandLine::Kind::Convert, arguments[1], arguments[3]};
    }
    if (IsSwitch(arguments[0], kOutputSwitch) && IsSwitch(arguments[2], kInputSwitch)) {
      return {CommandLine::Kind::Convert, arguments[3], arguments[1]};
    }
  }
  return {CommandLine::Kind::Invalid, {}, {}};
}

}  // namespace folio
