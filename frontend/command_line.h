#pragma once
// The command line of the desktop program. It converts one file when started as
//   folioverter -输入t INPUT.pdf -输出 OUTPUT.rtf     (four arguments, either pair first)
// or with one argument holding the classic one-text form
//   "-输入t  INPUT.pdf -输出    OUTPUT.rtf"
// in which the switches carry their trailing blanks and exactly one character separates the input
// path from the output switch. Switches match without regard to letter case. Paths are the
// arguments' own bytes, so any file name survives.
#include <string>
#include <string_view>
#include <vector>

namespace folio {

struct CommandLine {
  enum class Kind { Empty, Invalid, Convert };
  Kind kind = Kind::Empty;
  std::string source;
  std::string output;
};

// `arguments` without the program's name.
CommandLine ParseCommandLine(const std::vector<std::string>& arguments);

// The one-text form: the input switch "-输入t" and two blanks, the source path, one separator
// character, the output switch "-输出" and four blanks, the output path. Text before the input
// switch is ignored; nothing is trimmed or unquoted. A source that would end before it starts is
// empty. Invalid when a switch is missing or the output switch comes first.
CommandLine ParseCommandText(std::string_view text);

}  // namespace folio
