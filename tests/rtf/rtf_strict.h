#pragma once
// Reads RTF the way a strict reader tokenizes it and lists what such a reader would get wrong:
// a control word outside the set the writers use (text run into a word reads as an unknown word),
// a parameter on a word that takes none (digits of the text eaten), a word without its parameter,
// a word followed straight by a letter, digit or hyphen, an unknown control symbol or a broken
// \'hh escape, unbalanced braces, and bytes outside 7-bit ASCII.
#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace folio::test {

enum class RtfParameter { kNone, kRequired, kOptional };

// Every control word the writers emit, with what it takes. "\t" is no RTF word, but the writers
// use it between items that touch, and readers skip it.
inline const std::map<std::string, RtfParameter, std::less<>>& WriterControlWords() {
  using P = RtfParameter;
  static const std::map<std::string, RtfParameter, std::less<>> words = {
      // header and page setup
      {"rtf", P::kRequired}, {"fonttbl", P::kNone}, {"f", P::kRequired}, {"colortbl", P::kNone},
      {"red", P::kRequired}, {"green", P::kRequired}, {"blue", P::kRequired}, {"viewkind", P::kRequired},
      {"viewscale", P::kRequired}, {"margl", P::kRequired}, {"margr", P::kRequired}, {"margt", P::kRequired},
      {"margb", P::kRequired}, {"deftab", P::kRequired}, {"dntblnsbdb", P::kNone}, {"expshrtn", P::kNone},
      {"landscape", P::kNone}, {"paperw", P::kRequired}, {"paperh", P::kRequired}, {"pgwsxn", P::kRequired},
      {"pghsxn", P::kRequired},
      // sections and columns
      {"sect", P::kNone}, {"sectd", P::kNone}, {"sbknone", P::kNone}, {"cols", P::kRequired},
      {"colno", P::kRequired}, {"colw", P::kRequired}, {"colsr", P::kRequired}, {"column", P::kNone},
      // paragraphs
      {"par", P::kNone}, {"pard", P::kNone}, {"plain", P::kNone}, {"ql", P::kNone}, {"qc", P::kNone},
      {"qr", P::kNone}, {"qj", P::kNone}, {"li", P::kRequired}, {"ri", P::kRequired}, {"fi", P::kRequired},
      {"sb", P::kRequired}, {"sa", P::kRequired}, {"sl", P::kRequired}, {"slmult", P::kRequired},
      {"line", P::kNone}, {"tab", P::kNone}, {"t", P::kNone}, {"tx", P::kRequired}, {"tldot", P::kNone},
      {"intbl", P::kNone},
      // frames
      {"pvpg", P::kNone}, {"phpg", P::kNone}, {"posx", P::kRequired}, {"posy", P::kRequired},
      {"posnegx", P::kRequired}, {"posnegy", P::kRequired}, {"absw", P::kRequired}, {"absh", P::kRequired},
      // characters
      {"fs", P::kRequired}, {"cf", P::kRequired}, {"ul", P::kRequired}, {"super", P::kNone}, {"sub", P::kNone},
      {"nosupersub", P::kNone}, {"up", P::kRequired}, {"dn", P::kRequired}, {"expndtw", P::kRequired},
      {"charscalex", P::kRequired}, {"u", P::kRequired}, {"b", P::kOptional}, {"i", P::kOptional},
      {"dbch", P::kNone}, {"loch", P::kNone}, {"af", P::kRequired},
      // fields and bookmarks
      {"field", P::kNone}, {"fldinst", P::kNone}, {"fldrslt", P::kNone}, {"bkmkstart", P::kNone},
      {"bkmkend", P::kNone},
      // tables
      {"trowd", P::kNone}, {"trautofit", P::kRequired}, {"cell", P::kNone}, {"row", P::kNone},
      {"cltxlrtb", P::kNone}, {"clftsWidth", P::kRequired}, {"cellx", P::kRequired},
      // shapes and pictures
      {"shp", P::kNone}, {"shpinst", P::kNone}, {"shpleft", P::kRequired}, {"shptop", P::kRequired},
      {"shpright", P::kRequired}, {"shpbottom", P::kRequired}, {"shpfhdr", P::kRequired}, {"shpbxpage", P::kNone},
      {"shpbypage", P::kNone}, {"shpwr", P::kRequired}, {"shpwrk", P::kRequired}, {"shpfblwtxt", P::kRequired},
      {"shpz", P::kRequired}, {"shplid", P::kRequired}, {"sp", P::kNone}, {"sn", P::kNone}, {"sv", P::kNone},
      {"shptxt", P::kNone}, {"shprslt", P::kNone}, {"pict", P::kNone}, {"jpegblip", P::kNone},
  };
  return words;
}

// Values readers accept where a writer could compute anything: these words take only positive
// values (or from 1 to 600 for the character scale).
inline bool RtfValueAccepted(std::string_view word, int64_t value) {
  if (word == "charscalex") return value >= 1 && value <= 600;
  if (word == "colw" || word == "posx" || word == "posy" || word == "absw") return value >= 0;
  return true;
}

// A parameter's value; one of more digits than any reader keeps counts as far out of range.
inline int64_t Parameter(std::string_view digits) {
  const bool negative = !digits.empty() && digits.front() == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.size() > 12) return negative ? INT64_MIN : INT64_MAX;
  int64_t v = 0;
  for (const char d : digits) v = 10 * v + (d - '0');
  return negative ? -v : v;
}

// The faults of `rtf`, one line each; empty when a strict reader reads it as written.
inline std::vector<std::string> StrictRtfFaults(std::string_view rtf) {
  std::vector<std::string> faults;
  auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); };
  auto around = [&](size_t at) { return std::string(rtf.substr(at < 12 ? 0 : at - 12, 36)); };
  int64_t depth = 0;
  for (size_t i = 0; i < rtf.size();) {
    const char c = rtf[i];
    if (uint8_t(c) >= 0x80) {
      faults.push_back("byte above 7 bits near: " + around(i));
      ++i;
    } else if (c == '{' || c == '}') {
      depth += c == '{' ? 1 : -1;
      if (depth < 0) faults.push_back("closing brace without its group near: " + around(i));
      depth = std::max<int64_t>(depth, 0);
      ++i;
    } else if (c != '\\') {
      ++i;
    } else if (i + 1 < rtf.size() && isLetter(rtf[i + 1])) {
      const size_t start = i++;
      while (i < rtf.size() && isLetter(rtf[i])) ++i;
      const std::string word(rtf.substr(start + 1, i - start - 1));
      const size_t digitsFrom = i;
      if (i + 1 < rtf.size() && rtf[i] == '-' && isDigit(rtf[i + 1])) ++i;
      while (i < rtf.size() && isDigit(rtf[i])) ++i;
      const bool hasParameter = i > digitsFrom;
      const auto known = WriterControlWords().find(word);
      if (known == WriterControlWords().end()) {
        faults.push_back("unknown control word \\" + word + " near: " + around(start));
      } else if (hasParameter && known->second == RtfParameter::kNone) {
        faults.push_back("parameter on \\" + word + " near: " + around(start));
      } else if (!hasParameter && known->second == RtfParameter::kRequired) {
        faults.push_back("no parameter on \\" + word + " near: " + around(start));
      } else if (hasParameter && !RtfValueAccepted(word, Parameter(rtf.substr(digitsFrom, i - digitsFrom)))) {
        faults.push_back("value out of range near: " + around(start));
      }
      if (i < rtf.size() && (isLetter(rtf[i]) || isDigit(rtf[i]) || rtf[i] == '-'))
        faults.push_back("undelimited \\" + word + " near: " + around(start));
      if (i < rtf.size() && rtf[i] == ' ') ++i;  // the delimiter is no text
    } else if (i + 1 < rtf.size() && rtf[i + 1] == '\'') {
      if (i + 3 >= rtf.size() || !isHex(rtf[i + 2]) || !isHex(rtf[i + 3]))
        faults.push_back("broken byte escape near: " + around(i));
      i += 4;
    } else if (i + 1 < rtf.size() && (rtf[i + 1] == '\\' || rtf[i + 1] == '{' || rtf[i + 1] == '}' ||
                                      rtf[i + 1] == '*' || rtf[i + 1] == '\n' || rtf[i + 1] == '\r')) {
      i += 2;
    } else {
      faults.push_back("unknown control symbol near: " + around(i));
      i += 2;
    }
  }
  if (depth != 0) faults.push_back("groups left open: " + std::to_string(depth));
  return faults;
}

}  // namespace folio::test
