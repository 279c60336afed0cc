/*
 * Feeds argument lists to ParseCommandLine and compares the kind, source and output it returns.
 * One table covers a single text that holds both switches, the other separate arguments. Where the
 * result is invalid or empty, both paths must be empty too, so no half-read path gets through.
 */
#include "command_line.h"

#include <gtest/gtest.h>

using folio::CommandLine;
using folio::ParseCommandLine;
using Kind = folio::CommandLine::Kind;

// The blanks belong to the switches: two after the input switch, four after the output one. The
// source runs to the first output switch less one character, so "a.pdf" with two blanks keeps one
// of them. All that follows that switch is the output, even a second switch.
TEST(CommandLineParser, TheOneTextFormCutsAtTheSwitches) {
  struct Case {
    const char* text;
    Kind kind;
    const char* source;
    const char* output;
  } cases[] = {
      {"-输入t  /in/a.pdf -输出    /out/a.rtf", Kind::Convert, "/in/a.pdf", "/out/a.rtf"},
      {"-输入T  a.pdf -输出    b.rtf", Kind::Convert, "a.pdf", "b.rtf"},            // letter case
      {"x -输入t  a.pdf -输出    b.rtf", Kind::Convert, "a.pdf", "b.rtf"},           // text in front
      {"-输入t  \"a b.pdf\" -输出    \"b.rtf\"", Kind::Convert, "\"a b.pdf\"", "\"b.rtf\""},  // quotes kept
      {"-输入t  a.pdf  -输出    b.rtf", Kind::Convert, "a.pdf ", "b.rtf"},          // one character dropped
      {"-输入t  a.pdf输-输出    b.rtf", Kind::Convert, "a.pdf", "b.rtf"},           // a character, not a byte
      {"-输入t  -输出    b.rtf", Kind::Convert, "", "b.rtf"},                         // empty source
      {"-输入t  a.pdf -输出    ", Kind::Convert, "a.pdf", ""},
      {"-输入t  a.pdf -输出    b.rtf -输出    c.rtf", Kind::Convert, "a.pdf", "b.rtf -输出    c.rtf"},
      {"-输入t  a.pdf -输入t  x -输出    b.rtf", Kind::Convert, "a.pdf -输入t  x", "b.rtf"},
      {"-输入t a.pdf -输出 b.rtf", Kind::Invalid, "", ""},                            // blanks missing
      {"-输入t  a.pdf", Kind::Invalid, "", ""},
      {"-输出    b.rtf", Kind::Invalid, "", ""},
      {"-输出    b.rtf -输入t  a.pdf", Kind::Invalid, "", ""},                        // output switch first
      {"", Kind::Invalid, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine({c.text});
    EXPECT_EQ(line.kind, c.kind) << c.text;
    EXPECT_EQ(line.source, c.source) << c.text;
    EXPECT_EQ(line.output, c.output) << c.text;
  }
}

// Arguments are read in pairs, a switch and then its value, whatever the value looks like: an
// output switch right after the input switch is taken as the source's name. Each switch must come
// exactly once, and nothing may follow.
TEST(CommandLineParser, TheArgumentFormTakesEitherOrder) {
  const std::string raw = "/in/\xff\xfe-not-utf8.pdf";  // bytes as they came
  struct Case {
    std::vector<std::string> arguments;
    Kind kind;
    std::string source, output;
  } cases[] = {
      {{"-输入t", raw, "-输出", "b.rtf"}, Kind::Convert, raw, "b.rtf"},
      {{"-输出", "b.rtf", "-输入T", "a.pdf"}, Kind::Convert, "a.pdf", "b.rtf"},
      {{"-输入t  ", "a.pdf", "-输出    ", "b.rtf"}, Kind::Convert, "a.pdf", "b.rtf"},
      {{"-输入t", "-输出", "-输出", "b.rtf"}, Kind::Convert, "-输出", "b.rtf"},
      {{"-输入t", "a.pdf", "-输入t", "b.pdf"}, Kind::Invalid, "", ""},   // doubled, the other missing
      {{"-输出", "a.rtf", "-输出", "b.rtf"}, Kind::Invalid, "", ""},
      {{"-输入t", "a.pdf", "-输出"}, Kind::Invalid, "", ""},
      {{"-输入t", "a.pdf", "-out", "b.rtf"}, Kind::Invalid, "", ""},
      {{"a.pdf", "b.rtf"}, Kind::Invalid, "", ""},
      {{"-输入t", "a.pdf", "-输出", "b.rtf", "extra"}, Kind::Invalid, "", ""},
      {{}, Kind::Empty, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = ParseCommandLine(c.arguments);
    EXPECT_EQ(line.kind, c.kind) << c.arguments.size();
    EXPECT_EQ(line.source, c.source);
    EXPECT_EQ(line.output, c.output);
  }
}
