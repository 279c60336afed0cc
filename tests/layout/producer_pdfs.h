#pragma once
// Test helper for the layout's producer tests: the words of a text as they compare them, beside the
// producers' PDFs of the fixture library.
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/producers.h"
#include "fixtures/run_tool.h"

namespace folio::test {

using Words = std::vector<std::string>;

// Blank-separated words; ligatures and hyphen forms as plain letters and "-", as pdftotext writes them.
inline Words SplitWords(const std::string& text) {
  static const std::vector<std::pair<std::string, std::string>> kFolds = {
      {"\xEF\xAC\x80", "ff"}, {"\xEF\xAC\x81", "fi"}, {"\xEF\xAC\x82", "fl"}, {"\xEF\xAC\x83", "ffi"},
      {"\xEF\xAC\x84", "ffl"}, {"\xE2\x80\x90", "-"}, {"\xC2\xAD", "-"},      {"\xE2\x88\x92", "-"}};
  std::string folded = text;
  for (const auto& [from, to] : kFolds)
    for (size_t at = folded.find(from); at != std::string::npos; at = folded.find(from, at + to.size()))
      folded.replace(at, from.size(), to);
  Words words;
  std::istringstream in(folded);
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace folio::test
