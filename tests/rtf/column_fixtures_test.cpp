// Pages set in columns by real producers (groff's two-column mode, LibreOffice sections of two and
// three columns), converted by the Normal writer and read back by LibreOffice: the RTF must give
// each page a section of the source's column count, and its words must come in the source's
// reading order. Fixtures and readings are made once and kept in the build folder by their hash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf_conversion.h"

namespace {

using folio::test::HaveTool;
using folio::test::ReadFile;
using folio::test::RunTool;

std::string Folder(const std::string& key) {
  const std::string folder = std::string(FOLIO_BIN_DIR) + "/../column-fixtures/" + key;
  RunTool("mkdir -p '" + folder + "'");
  return folder;
}

// One LibreOffice profile for every call of this process: making a profile costs more than a
// conversion, but two instances must never share one (ctest runs the suite's tests side by side).
// The profile is removed when the process ends.
struct ProcessProfile {
  const std::string folder = Folder("profile-" + std::to_string(getpid()));
  ~ProcessProfile() { RunTool("rm -rf '" + folder + "'"); }
};

std::string Soffice() {
  static const ProcessProfile profile;
  return "timeout 180 soffice -env:UserInstallation=file://" + profile.folder + " --headless ";
}

std::string Hash(const std::string& text) { return std::to_string(std::hash<std::string>()(text)); }

// Running text of `paragraphs` paragraphs from a fixed word list; the same every run.
std::vector<std::string> Paragraphs(int paragraphs, int words, uint32_t seed) {
  static const char* const list[] = {
      "the",   "of",     "and",     "to",    "in",    "is",     "was",   "for",   "on",      "that",   "with",
      "as",    "by",     "at",      "from",  "this",  "are",    "be",    "or",    "an",      "which",  "have",
      "it",    "not",    "has",     "were",  "but",   "all",    "their", "can",   "more",    "one",    "been",
      "other", "its",    "into",    "two",   "also",  "these",  "than",  "some",  "most",    "such",   "only",
      "time",  "first",  "new",     "after", "may",   "over",   "years", "then",  "when",    "between", "would",
      "them",  "where",  "many",    "before", "there", "under", "three", "about", "through", "while",  "during",
      "like",  "just",   "made",    "each",  "both",  "well",   "those", "because", "same",  "how",    "being",
      "world", "since",  "long",    "part",  "found", "people", "work"};
  std::vector<std::string> out;
  uint32_t state = seed;
  for (int p = 0; p < paragraphs; ++p) {
    std::string text;
    for (int w = 0; w < words; ++w) {
      state = state * 1103515245u + 12345u;
      std::string word = list[(state >> 16) % (sizeof list / sizeof *list)];
      if (w == 0) word[0] = char(std::toupper(static_cast<unsigned char>(word[0])));
      text += (w ? " " : "") + word;
    }
    out.push_back(text + ".");
  }
  return out;
}

// A PDF made by running `command` in the fixture's folder on `source` (named `input`), kept.
std::string MakePdf(const std::string& input, const std::string& source, const std::string& command) {
  const std::string folder = Folder(Hash(source + command));
  const std::string pdf = folder + "/fixture.pdf";
  if (ReadFile(pdf).empty()) {
    RunTool("cat > '" + folder + "/" + input + "' <<'FIXTURE_END'\n" + source + "\nFIXTURE_END\n");
    RunTool("cd '" + folder + "' && " + command);
  }
  return pdf;
}

std::string GroffPdf(const std::string& body, bool tables) {
  return MakePdf("fixture.ms", body,
                 std::string("groff ") + (tables ? "-t " : "") + "-ms -Tpdf fixture.ms > fixture.pdf 2>/dev/null");
}

std::string LibreOfficePdf(int columns) {
  std::string body;
  for (const std::string& p : Paragraphs(12 * columns, 60, 7u + uint32_t(columns)))
    body += "<text:p>" + p + "</text:p>";
  const std::string fodt =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
      "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
      "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\" "
      "office:mimetype=\"application/vnd.oasis.opendocument.text\"><office:automatic-styles>"
      "<style:style style:name=\"S\" style:family=\"section\"><style:section-properties><style:columns "
      "fo:column-count=\"" +
      std::to_string(columns) +
      "\" fo:column-gap=\"0.4in\"/></style:section-properties></style:style></office:automatic-styles>"
      "<office:body><office:text><text:section text:style-name=\"S\" text:name=\"Columns\">" +
      body + "</text:section></office:text></office:body></office:document>";
  return MakePdf("fixture.fodt", fodt,
                 Soffice() + "--convert-to pdf fixture.fodt >/dev/null 2>&1");
}

// LibreOffice's flat ODT of the Normal writer's RTF of `pdf` (the reading made once per RTF).
std::string ConvertedFodt(const std::string& pdf) {
  const std::string written = folio::test::WriteTempFile("column-fixture.rtf", "");
  {
    folio::test::FlowConversion c;
    EXPECT_TRUE(c.Run(pdf, written));
  }
  const std::string folder = Folder(Hash(ReadFile(written)) + "-rtf");
  const std::string fodt = folder + "/converted.fodt";
  if (ReadFile(fodt).empty()) {
    RunTool("cp '" + written + "' '" + folder + "/converted.rtf'");
    RunTool("cd '" + folder + "' && " + Soffice() +
            "--infilter='Rich Text Format' --convert-to fodt converted.rtf >/dev/null 2>&1");
  }
  return ReadFile(fodt);
}

// The reading of one page: the sections it opens with their column counts, and its words.
struct PageReading {
  std::vector<int> sectionColumns;
  std::vector<std::string> words;
  // The words of each column of the page's last column section (a column break starts the next).
  std::vector<std::vector<std::string>> columns;
};

std::string Attribute(const std::string& tag, const std::string& name) {
  const size_t at = tag.find(name + "=\"");
  if (at == std::string::npos) return "";
  const size_t from = at + name.size() + 2;
  return tag.substr(from, tag.find('"', from) - from);
}

std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char ch : text + " ") {
    const unsigned char u = static_cast<unsigned char>(ch);
    if (std::isalnum(u) || u >= 0x80) {
      word += char(std::tolower(u));
    } else if (!word.empty()) {
      words.push_back(word);
      word.clear();
    }
  }
  return words;
}

// The flat ODT's body split at the writer's page bookmarks "PgN".
std::map<int, PageReading> ReadPages(const std::string& fodt) {
  std::map<std::string, int> sectionStyles;
  for (size_t at = fodt.find("style:family=\"section\""); at != std::string::npos;
       at = fodt.find("style:family=\"section\"", at + 1)) {
    const size_t open = fodt.rfind("<style:style ", at);
    const size_t close = fodt.find("</style:style>", at);
    const std::string style = fodt.substr(open, close - open);
    const std::string count = Attribute(style, "fo:column-count");
    sectionStyles[Attribute(style, "style:name")] = count.empty() ? 1 : std::stoi(count);
  }
  std::set<std::string> columnBreaks;  // paragraph styles that start a new column
  for (size_t at = fodt.find("fo:break-before=\"column\""); at != std::string::npos;
       at = fodt.find("fo:break-before=\"column\"", at + 1))
    columnBreaks.insert(Attribute(fodt.substr(fodt.rfind("<style:style ", at), 400), "style:name"));
  std::map<int, PageReading> pages;
  int page = 0;
  std::string text;
  auto flush = [&] {
    PageReading& reading = pages[page];
    for (std::string& w : Words(text)) {
      if (!reading.columns.empty()) reading.columns.back().push_back(w);
      reading.words.push_back(std::move(w));
    }
    text.clear();
  };
  size_t at = fodt.find("<office:body>");
  while (at != std::string::npos && at < fodt.size()) {
    const size_t tag = fodt.find('<', at);
    std::string chunk = fodt.substr(at, tag == std::string::npos ? std::string::npos : tag - at);
    for (const auto& [entity, ch] : {std::pair<const char*, const char*>{"&amp;", "&"}, {"&lt;", "<"}, {"&gt;", ">"},
                                     {"&apos;", "'"}, {"&quot;", "\""}})
      for (size_t e = chunk.find(entity); e != std::string::npos; e = chunk.find(entity, e))
        chunk.replace(e, std::string(entity).size(), ch);
    text += chunk;
    if (tag == std::string::npos) break;
    const size_t end = fodt.find('>', tag);
    const std::string element = fodt.substr(tag, end - tag + 1);
    if (element.starts_with("<text:bookmark") && Attribute(element, "text:name").starts_with("Pg")) {
      flush();
      page = std::atoi(Attribute(element, "text:name").c_str() + 2);
    } else if (element.starts_with("<text:section ")) {
      flush();
      pages[page].sectionColumns.push_back(sectionStyles[Attribute(element, "text:style-name")]);
      pages[page].columns.assign(1, {});
    } else if (element.starts_with("<text:p ") && columnBreaks.count(Attribute(element, "text:style-name")) &&
               !pages[page].columns.empty()) {
      flush();
      pages[page].columns.emplace_back();
    } else if (element.starts_with("<text:s") || element.starts_with("<text:tab") ||
               element.starts_with("<text:line-break") || element.starts_with("</text:p") ||
               element.starts_with("</text:h")) {
      text += ' ';
    }
    at = end == std::string::npos ? end : end + 1;
  }
  flush();
  return pages;
}

size_t CommonSubsequence(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<size_t> row(b.size() + 1, 0), previous(b.size() + 1, 0);
  for (const std::string& x : a) {
    for (size_t j = 1; j <= b.size(); ++j) row[j] = x == b[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], row[j - 1]);
    std::swap(row, previous);
  }
  return previous[b.size()];
}

// pdftotext's words of a page in column order: its -layout lines cut at the gutters (character
// columns blank on nearly every line), the words of each column from the top before the next
// column's. Its plain reading order joins lines of neighbouring columns where a gutter is narrow.
std::vector<std::string> ColumnOrderWords(const std::string& pdf, int page) {
  const std::string text = RunTool("pdftotext -layout -f " + std::to_string(page) + " -l " + std::to_string(page) +
                                   " '" + pdf + "' -").output;
  std::vector<std::string> lines;
  size_t width = 0;
  for (size_t from = 0; from < text.size();) {
    size_t to = text.find('\n', from);
    if (to == std::string::npos) to = text.size();
    std::string line = text.substr(from, to - from);
    if (line.find_first_not_of(" \f") != std::string::npos) {
      width = std::max(width, line.size());
      lines.push_back(std::move(line));
    }
    from = to + 1;
  }
  std::vector<size_t> cuts;
  size_t run = 0;
  for (size_t c = width / 5; c < width * 4 / 5; ++c) {
    size_t blank = 0;
    for (const std::string& line : lines) blank += c >= line.size() || line[c] == ' ';
    if (blank * 100 >= lines.size() * 97) {
      ++run;
    } else {
      if (run >= 2) cuts.push_back(c - run / 2);
      run = 0;
    }
  }
  cuts.push_back(std::string::npos);
  std::vector<std::string> words;
  size_t from = 0;
  for (size_t cut : cuts) {
    std::string column;
    for (const std::string& line : lines)
      if (from < line.size()) column += line.substr(from, cut == std::string::npos ? cut : cut - from) + "\n";
    for (std::string& w : Words(column)) words.push_back(std::move(w));
    from = cut;
  }
  return words;
}

int PageCount(const std::string& pdf) {
  const std::string info = RunTool("pdfinfo '" + pdf + "'").output;
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

struct Figures {
  int pages = 0, pagesWithColumns = 0;
  size_t common = 0, sourceWords = 0;
};

Figures Measure(const std::string& pdf, int columns) {
  Figures f;
  f.pages = PageCount(pdf);
  const std::map<int, PageReading> pages = ReadPages(ConvertedFodt(pdf));
  for (int p = 1; p <= f.pages; ++p) {
    const auto found = pages.find(p);
    const std::vector<std::string> source = ColumnOrderWords(pdf, p);
    f.sourceWords += source.size();
    if (found == pages.end()) continue;
    const auto& sections = found->second.sectionColumns;
    if (std::find(sections.begin(), sections.end(), columns) != sections.end()) ++f.pagesWithColumns;
    f.common += CommonSubsequence(source, found->second.words);
  }
  return f;
}

void ExpectColumnsAndOrder(const std::string& name, const std::string& pdf, int columns) {
  ASSERT_GT(PageCount(pdf), 1) << name << ": the fixture was not made";
  const Figures f = Measure(pdf, columns);
  const double order = 100.0 * double(f.common) / double(std::max<size_t>(f.sourceWords, 1));
  std::printf("%s: %d of %d pages hold a section of %d columns; reading order %.1f%% (%zu of %zu words)\n",
              name.c_str(), f.pagesWithColumns, f.pages, columns, order, f.common, f.sourceWords);
  EXPECT_GE(f.pagesWithColumns * 10, f.pages * 9) << name;
  EXPECT_GE(order, 95.0) << name;
}

bool HaveProducers() { return HaveTool("soffice") && HaveTool("pdftotext") && HaveTool("pdfinfo"); }

TEST(ColumnFixtures, GroffTwoColumnsOracle) {
  if (!HaveProducers() || !HaveTool("groff")) GTEST_SKIP() << "groff, LibreOffice or poppler is not installed";
  // No title: poppler reads a title over two columns out of order, and it is the reference here.
  std::string source = ".nh\n.2C\n";
  for (const std::string& p : Paragraphs(44, 55, 11u)) source += ".PP\n" + p + "\n";
  ExpectColumnsAndOrder("groff .2C", GroffPdf(source, false), 2);
}

TEST(ColumnFixtures, LibreOfficeSectionsOracle) {
  if (!HaveProducers()) GTEST_SKIP() << "LibreOffice or poppler is not installed";
  for (int columns : {2, 3}) ExpectColumnsAndOrder("LibreOffice " + std::to_string(columns) + " columns",
                                                   LibreOfficePdf(columns), columns);
}

// A boxed table of three columns (groff's tbl with allbox) reads in its order either way the layout
// writes it: as a column group, a section of three columns each holding its own cells in row order;
// otherwise as rows, each row's three cells in turn.
TEST(ColumnFixtures, TblAllboxTableOracle) {
  if (!HaveProducers() || !HaveTool("groff")) GTEST_SKIP() << "groff, LibreOffice or poppler is not installed";
  const char* const prefixes[] = {"north", "south", "east"};
  const int rows = 20;
  std::string source = ".nh\n.TS\nallbox;\nl l l.\n";
  for (int r = 1; r <= rows; ++r)
    for (int c = 0; c < 3; ++c)
      source += std::string(prefixes[c]) + std::to_string(r) + " words of cell" + (c < 2 ? "\t" : "\n");
  source += ".TE\n";
  const std::string pdf = GroffPdf(source, true);
  ASSERT_GT(ReadFile(pdf).size(), 0u);
  const std::map<int, PageReading> pages = ReadPages(ConvertedFodt(pdf));
  const auto page = pages.find(1);
  ASSERT_NE(page, pages.end());
  const auto IsCell = [&](const std::string& w) {
    return w.starts_with(prefixes[0]) || w.starts_with(prefixes[1]) || w.starts_with(prefixes[2]);
  };
  const auto& sections = page->second.sectionColumns;
  size_t inOrder = 0;
  if (!sections.empty() && sections.back() >= 2) {
    EXPECT_EQ(sections.back(), 3);
    for (size_t c = 0; c < 3 && c < page->second.columns.size(); ++c) {
      std::vector<std::string> expected, found;
      for (int r = 1; r <= rows; ++r) expected.push_back(prefixes[c] + std::to_string(r));
      for (const std::string& w : page->second.columns[c])
        if (w.starts_with(prefixes[c])) found.push_back(w);
      inOrder += CommonSubsequence(expected, found);
    }
  } else {
    std::vector<std::string> expected, found;
    for (int r = 1; r <= rows; ++r)
      for (const char* prefix : prefixes) expected.push_back(prefix + std::to_string(r));
    for (const std::string& w : page->second.words)
      if (IsCell(w)) found.push_back(w);
    inOrder = CommonSubsequence(expected, found);
  }
  std::printf("tbl allbox (%s): %zu of %d cells in row order\n",
              sections.empty() || sections.back() < 2 ? "rows" : "column group", inOrder, 3 * rows);
  EXPECT_GE(inOrder * 10, size_t(3 * rows) * 9);
}

}  // namespace
