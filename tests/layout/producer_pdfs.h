#pragma once
// Test helper: PDF pages typeset by real producers (groff through PostScript and ps2pdf,
// LibreOffice from a flat ODT, pandoc through DOCX), made once and kept in the build folder under
// the hash of their source, so that a test run pays for each producer once; and the words of a
// text as the layout tests compare them.
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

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

// A producer's PDF, made once per source: the file is named by the hash of the command and the
// source and written under a temporary name first, so that tests running side by side never read
// half a file.
inline std::string MadeOnce(const std::string& name, const std::string& source, const std::string& extension,
                     const std::function<std::string(const std::string& in, const std::string& outDir)>& command) {
  const std::string folder = std::string(FOLIO_BIN_DIR) + "/../producer-fixtures";
  RunTool("mkdir -p '" + folder + "'");
  char hash[32];
  std::snprintf(hash, sizeof hash, "%016zx", std::hash<std::string>()(source + command("IN", "OUT")));
  const std::string pdf = folder + "/" + name + "-" + hash + ".pdf";
  if (!ReadFile(pdf).empty()) return pdf;
  const std::string work = folder + "/" + name + "-" + hash + "-" + std::to_string(getpid());
  RunTool("rm -rf '" + work + "' && mkdir -p '" + work + "'");
  const std::string in = work + "/" + name + extension;
  FILE* f = std::fopen(in.c_str(), "wb");
  if (!f) return "";
  std::fwrite(source.data(), 1, source.size(), f);
  std::fclose(f);
  const auto made = RunTool(command(in, work));
  const std::string out = work + "/" + name + ".pdf";
  if (made.status != 0 || ReadFile(out).empty()) return "";
  RunTool("mv -f '" + out + "' '" + pdf + "' && rm -rf '" + work + "'");
  return pdf;
}

inline std::string Groff(const std::string& name, const std::string& source, const std::string& options) {
  return MadeOnce(name, source, ".tr", [&](const std::string& in, const std::string& dir) {
    return "groff " + options + " -Tps '" + in + "' > '" + dir + "/" + name + ".ps' 2>/dev/null && ps2pdf '" + dir +
           "/" + name + ".ps' '" + dir + "/" + name + ".pdf'";
  });
}

// Every soffice call starts with a profile folder of its own (two instances must never share one)
// and is ended when it takes too long.
inline std::string LibreOffice(const std::string& name, const std::string& flatOdt) {
  return MadeOnce(name, flatOdt, ".fodt", [&](const std::string& in, const std::string& dir) {
    return "timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + dir +
           "/profile --convert-to pdf --outdir '" + dir + "' '" + in + "' >/dev/null 2>&1";
  });
}

// A document in pandoc's Markdown, made into DOCX by pandoc and typeset by LibreOffice.
inline std::string PandocThroughDocx(const std::string& name, const std::string& markdown) {
  return MadeOnce(name, markdown, ".md", [&](const std::string& in, const std::string& dir) {
    return "pandoc -f markdown -t docx -o '" + dir + "/" + name + ".docx' '" + in +
           "' && timeout 180 soffice --headless --norestore -env:UserInstallation=file://" + dir +
           "/profile --convert-to pdf --outdir '" + dir + "' '" + dir + "/" + name + ".docx' >/dev/null 2>&1";
  });
}

// A flat ODT around `body` (paragraph styles J, L, C and R for justified, start, centred and end;
// `styles` adds automatic styles), in Liberation Serif of `fontSize`, without hyphenation.
inline std::string FlatOdt(const std::string& body, const std::string& styles = "",
                           const std::string& fontSize = "12pt") {
  return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
 <office:styles>
  <style:default-style style:family="paragraph">
   <style:text-properties fo:font-family="'Liberation Serif'" fo:font-size=")" + fontSize + R"(" fo:hyphenate="false"/>
  </style:default-style>
 </office:styles>
 <office:automatic-styles>
  <style:style style:name="J" style:family="paragraph"><style:paragraph-properties fo:text-align="justify"/></style:style>
  <style:style style:name="L" style:family="paragraph"><style:paragraph-properties fo:text-align="start"/></style:style>
  <style:style style:name="C" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
  <style:style style:name="R" style:family="paragraph"><style:paragraph-properties fo:text-align="end"/></style:style>
)" + styles + R"( </office:automatic-styles>
 <office:body><office:text>
)" + body + "\n</office:text></office:body></office:document>\n";
}

}  // namespace folio::test
