#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/internal_error.h"
#include "content/font_list.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf/flow_writer.h"
#include "rtf/output_buffer.h"
#include "rtf/writer_host.h"
#include "rtf_conversion.h"
#include "rtf_test_support.h"

namespace {

using folio::rtf::C_RTF_OutputBuffer;
using folio::test::AddStyle;

TEST(DocumentHeader, NoStylesAndThreeStyles) {
  C_PDF_FontList fonts;
  EXPECT_EQ(folio::rtf::DocumentHeader(&fonts, false),
            "{\\rtf1{\\fonttbl\n{\\f1000000 Times New Roman;}\n}{\\colortbl;\n}");
  AddStyle(fonts, "Arial", 10, 0xFF0000);
  AddStyle(fonts, "Times New Roman", 12, 0x00FF80);
  AddStyle(fonts, "Arial", 12, 0xFFFFFF);
  const std::string expected =
      "{\\rtf1{\\fonttbl\n{\\f2 Arial;}\n{\\f3 Times New Roman;}\n{\\f4 Arial;}\n{\\f1000000 Times New Roman;}\n}"
      "{\\colortbl;\n\\red255\\green0\\blue0;\n\\red0\\green255\\blue128;\n\\red255\\green255\\blue255;\n}";
  EXPECT_EQ(folio::rtf::DocumentHeader(&fonts, false), expected);
  // White text, and text of a colour as light as bright green, turns black.
  std::string simple = expected;
  simple.replace(simple.find("\\red255\\green255\\blue255"), 24, "\\red0\\green0\\blue0");
  simple.replace(simple.find("\\red0\\green255\\blue128"), 22, "\\red0\\green0\\blue0");
  EXPECT_EQ(folio::rtf::DocumentHeader(&fonts, true), simple);
}

TEST(DocumentHeader, HostileFaceNameStaysOneEntry) {
  C_PDF_FontList fonts;
  AddStyle(fonts, "Evil;}{\\rtf1 X", 10);
  EXPECT_EQ(folio::rtf::DocumentHeader(&fonts, false),
            "{\\rtf1{\\fonttbl\n{\\f2 Evil\\}\\{\\\\rtf1 X;}\n{\\f1000000 Times New Roman;}\n}{\\colortbl;\n\\red0\\green0\\blue0;\n}");
}

// A face that is a known family with style words is named by its family; any other name stands
// whole. Its bold and italic are the run format's.
TEST(DocumentHeader, StyledFacesAreNamedByTheirFamily) {
  folio::test::InstalledFaces installed({{"DejaVu Sans Bold Oblique", "DejaVu Sans"},
                                         {"Harlow Solid Italic", "Harlow Solid Italic"}});
  C_PDF_FontList fonts;
  struct Case {
    const char* face;
    const char* written;
    bool bold, italic;
  } cases[] = {
      {"Times New Roman", "Times New Roman", false, false},
      {"Times New Roman Bold", "Times New Roman", true, false},
      {"Arial Italic", "Arial", false, true},
      {"Courier New Bold Italic", "Courier New", true, true},
      {"DejaVu Sans Bold Oblique", "DejaVu Sans", true, true},
      {"Harlow Solid Italic", "Harlow Solid Italic", false, false},  // only looks like a style
      {"Unknown Face Bold", "Unknown Face Bold", false, false},
  };
  std::string table;
  for (const Case& c : cases) {
    const uint32_t id = AddStyle(fonts, c.face, 10);
    const C_PDF_FontListEntry* entry = FindFontListEntry(fonts, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->faceName), c.face);  // measuring keeps the face itself
    EXPECT_EQ(entry->bold != 0, c.bold) << c.face;
    EXPECT_EQ(entry->italic != 0, c.italic) << c.face;
    table += "\n{\\f" + std::to_string(id) + " " + c.written + ";}";
  }
  // A font whose style no installed face of its family has: the face stays, the run format takes
  // the font's style, and the same face plain is a style of its own.
  const uint32_t bold = AddStyle(fonts, "Harlow Solid Italic", 10, 0, kFontStyleBold);
  const uint32_t both = AddStyle(fonts, "Arial", 10, 0, kFontStyleBold | kFontStyleItalic);
  for (const uint32_t id : {bold, both}) {
    const C_PDF_FontListEntry* entry = FindFontListEntry(fonts, id);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->bold, 1);
    EXPECT_EQ(entry->italic, id == both ? 1 : 0);
    EXPECT_EQ(folio::rtf::FontTableName(*entry), id == both ? "Arial" : "Harlow Solid Italic");
  }
  EXPECT_NE(AddStyle(fonts, "Arial", 10), both);
  const std::string header = folio::rtf::DocumentHeader(&fonts, false);
  const std::string named = "{\\rtf1{\\fonttbl" + table;
  EXPECT_EQ(header.substr(0, named.size()), named);
}

// The body written in pieces, the header put in front.
std::string Finished(size_t capacity, size_t bodyBytes, const std::string& header) {
  C_RTF_OutputBuffer out;
  out.Open(capacity);
  std::string piece;
  for (int i = 0; i < 1000; ++i) piece += char('a' + i % 26);
  for (size_t written = 0; written < bodyBytes; written += piece.size()) out.Append(piece);
  out.Finish(header);
  return std::string(out.Text());
}

TEST(OutputBuffer, GrowsInStepsAndKeepsTheText) {
  C_RTF_OutputBuffer out;
  out.Open();
  EXPECT_EQ(out.capacity(), size_t(6) << 20);
  EXPECT_EQ(out.position(), size_t(1) << 20);
  out.EnsureRoom(0);
  EXPECT_EQ(out.capacity(), size_t(6) << 20);
  // The reserve is as large as the first buffer: the first append past the header's room grows it.
  out.Append("abc");
  EXPECT_EQ(out.capacity(), size_t(12) << 20);
  out.EnsureRoom((size_t(6) << 20) + 1);
  EXPECT_EQ(out.capacity(), size_t(18) << 20);
  EXPECT_EQ(out.Text(), "abc");

  const size_t body = (size_t(13) << 20) + 123;  // past two growth steps
  const std::string grown = Finished(C_RTF_OutputBuffer::kInitialCapacity, body, "{\\rtf1 HEAD");
  EXPECT_EQ(grown, Finished(size_t(64) << 20, body, "{\\rtf1 HEAD"));
  EXPECT_EQ(grown.substr(0, 11), "{\\rtf1 HEAD");
  EXPECT_EQ(grown.substr(grown.size() - 2), "}\n");
}

// The i-th of a run of small pieces of text, 1 to 97 bytes long (letters and digits only, so no
// delimiting blank joins them).
std::string_view SmallPiece(size_t i) {
  static const std::string pattern = [] {
    std::string p;
    for (int k = 0; k < 256; ++k) p += "abcdefghijklmnopqrstuvwxyz0123456789"[k % 36];
    return p;
  }();
  return std::string_view(pattern).substr(i % 101, 1 + (i * 7919) % 97);
}

// A large document appended in small pieces: the capacity the writers see still grows in steps as
// they expect, the memory under it only a logarithmic number of times (a growth by a fixed step
// copies the text once per step, and the document's cost becomes the square of its size), and the
// text comes out whole.
TEST(OutputBuffer, AppendingTwoHundredMebibytesInSmallPiecesReallocatesLogarithmically) {
  constexpr size_t kBody = size_t(200) << 20;
  C_RTF_OutputBuffer out;
  out.Open();
  size_t reallocations = 0, last = out.allocated(), pieces = 0;
  while (out.position() - C_RTF_OutputBuffer::kBodyStart < kBody) {
    out.Append(SmallPiece(pieces++));
    if (out.allocated() != last) ++reallocations;
    last = out.allocated();
  }
  const size_t end = out.position();
  // Steps of 6 MiB, the smallest capacity that keeps the reserve free behind the text.
  EXPECT_EQ((out.capacity() - C_RTF_OutputBuffer::kInitialCapacity) % C_RTF_OutputBuffer::kGrowthStep, 0u);
  EXPECT_GE(out.capacity(), end + 1 + C_RTF_OutputBuffer::kReserve);
  EXPECT_LT(out.capacity() - C_RTF_OutputBuffer::kGrowthStep, end + 1 + C_RTF_OutputBuffer::kReserve);
  // From 6 MiB to past 206 MiB by doubling: six times (a fixed step would take 34).
  EXPECT_LE(reallocations, 6u);
  EXPECT_GE(out.allocated(), out.capacity());
  EXPECT_LE(out.allocated(), 2 * out.capacity());

  out.Finish("{\\rtf1 HEAD");
  const std::string_view text = out.Text();
  ASSERT_EQ(text.size(), 11 + (end - C_RTF_OutputBuffer::kBodyStart) + 2);
  EXPECT_EQ(text.substr(0, 11), "{\\rtf1 HEAD");
  size_t at = 11;
  for (size_t i = 0; i < pieces; ++i) {
    const std::string_view piece = SmallPiece(i);
    if (text.substr(at, piece.size()) != piece) {
      ADD_FAILURE() << "piece " << i << " differs at byte " << at;
      break;
    }
    at += piece.size();
  }
  EXPECT_EQ(text.substr(at), "}\n");
}

// A control word is delimited exactly where a reader would read on into it: before a letter, a digit
// or a hyphen, and before a blank of the page text (a blank after a word is its delimiter, eaten).
// Nothing is added after a delimiter the writer wrote, after escapes, or before other bytes.
TEST(OutputBuffer, DelimitsAControlWordOnlyWhereTheNextByteWouldJoinIt) {
  struct Case {
    const char* markup;
    const char* text;  // page text, escaped as it is written
    const char* expected;
  };
  const Case cases[] = {
      {"\\par\\pard", "When", "\\par\\pard When"},
      {"\\par\\pard", "1.2.", "\\par\\pard 1.2."},
      {"\\fs24", "5", "\\fs24 5"},
      {"\\sl-240", "-x", "\\sl-240 -x"},
      {"\\pard", " lead", "\\pard  lead"},
      {"\\pard ", "When", "\\pard When"},
      {"\\pard ", " lead", "\\pard  lead"},
      {"\\par\n", "When", "\\par\nWhen"},
      {"\\pard", "\\{", "\\pard\\{"},
      {"\\pard", "\t", "\\pard\t"},
      {"x\\\\", "line", "x\\\\line"},          // an escaped backslash before text is no word
      {"x\\\\\\pard", "When", "x\\\\\\pard When"},  // a word after an escaped backslash is
      {"\\'e9", "5", "\\'e9" "5"},
      {"\\u233\\'e9", "x", "\\u233\\'e9x"},
      {"word", "s", "words"},
  };
  for (const Case& c : cases) {
    C_RTF_OutputBuffer out;
    out.Open();
    out.Append(c.markup);
    out.AppendText(c.text);
    EXPECT_EQ(out.Text(), c.expected) << c.markup << " + " << c.text;
  }
  // Markup after markup: a word is delimited from the next one's digits; a blank the writer puts
  // after a word is that word's delimiter.
  C_RTF_OutputBuffer out;
  out.Open();
  out.Append("\\pard");
  out.Append("\\ql");
  out.Append(' ');
  out.Append("\\b");
  out.Append("0");
  EXPECT_EQ(out.Text(), "\\pard\\ql \\b 0");
}

TEST(OutputBuffer, InsertionsAreDelimitedOnBothSides) {
  struct Case {
    const char* text;
    size_t at;
    const char* inserted;
    const char* expected;
  };
  const Case cases[] = {
      {"\\li0 When", 4, "\\tx720", "\\li0\\tx720 When"},  // before the writer's blank
      {"\\li0 When", 5, "\\tx720", "\\li0 \\tx720 When"},
      {"\\li0When", 4, "\\tx720", "\\li0\\tx720 When"},
      {"\\fs2 x", 4, "4", "\\fs2 4 x"},
      {"abc", 1, "\\line", "a\\line bc"},
  };
  for (const Case& c : cases) {
    C_RTF_OutputBuffer out;
    out.Open();
    const size_t start = out.position();
    out.Append(c.text);
    EXPECT_TRUE(out.Insert(start + c.at, c.inserted));
    EXPECT_EQ(out.Text(), c.expected) << c.text << " + " << c.inserted;
  }
}

TEST(OutputBuffer, ControlWordsAsAReaderTokenizesThem) {
  struct Case {
    const char* text;
    size_t at;
    bool word;
  };
  const Case cases[] = {
      {"a\\line b", 1, true},    {"a\\line", 1, true},        {"\\line\\par", 0, true},
      {"a\\\\line b", 2, false},  // page text "\\line"
      {"a\\\\\\line b", 3, true},  // a backslash of the text, then the word
      {"a\\lines", 1, false},       {"a\\line2", 1, true},
  };
  for (const Case& c : cases) {
    C_RTF_OutputBuffer out;
    out.Open();
    const size_t start = out.position();
    out.Append(c.text);
    EXPECT_EQ(out.IsControlWordAt(start + c.at, "\\line"), c.word) << c.text << " at " << c.at;
  }
}

TEST(OutputBuffer, HeaderLongerThanTheReserveKeepsTheBody) {
  const std::string header(C_RTF_OutputBuffer::kBodyStart + 5000, 'H');
  const std::string text = Finished(C_RTF_OutputBuffer::kInitialCapacity, 3000, header);
  ASSERT_EQ(text.size(), header.size() + 3000 + 2);
  EXPECT_EQ(text.compare(0, header.size(), header), 0);
  EXPECT_EQ(text.substr(header.size(), 5), "abcde");
}

TEST(OutputBuffer, SavesEveryLineFeedAsCrLf) {
  C_RTF_OutputBuffer out;
  out.Open();
  out.Append("a\nb\n\nc");
  out.Finish("{\\rtf1\n");
  const std::string path = folio::test::WriteTempFile("crlf.rtf", "");
  ASSERT_TRUE(out.Save(path.c_str()));
  EXPECT_EQ(folio::test::ReadFile(path), "{\\rtf1\r\na\r\nb\r\n\r\nc}\r\n");
  EXPECT_FALSE(out.Save("/nonexistent-folder/x.rtf"));
}

// The names in `folder`, sorted.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A folder of its own under the temporary folder, removed with the object.
struct ScratchFolder {
  std::string path;
  ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "folio-save-XXXXXX").string();
    path = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~ScratchFolder() {
    if (!path.empty()) std::filesystem::remove_all(path);
  }
};

// A finished buffer of `size` body bytes in lines of 100.
void FillBuffer(C_RTF_OutputBuffer& out, size_t size) {
  out.Open();
  std::string line(99, 'x');
  line += '\n';
  for (size_t n = 0; n < size; n += line.size()) out.Append(line);
  out.Finish("{\\rtf1\n");
}

// Saving `out` to `path` in a child process whose files may grow to `limit` bytes, the signal of
// an exceeded limit ignored, as a host that handles it would: the exit status is 0 when the save
// reported success, 1 when it reported failure.
int SaveUnderSizeLimit(const C_RTF_OutputBuffer& out, const std::string& path, rlim_t limit) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit r{limit, limit};
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(out.Save(path.c_str()) ? 0 : 1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A save that the file-size limit cuts short reports failure and leaves the older file at the path
// byte for byte, with nothing beside it; one that fits replaces it. So also for an older file of two
// names, which takes the text in place: both names keep the older text.
TEST(OutputBuffer, SaveCutShortKeepsTheOlderFile) {
  for (const bool twoNames : {false, true}) {
    SCOPED_TRACE(twoNames ? "two names" : "one name");
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const std::string path = folder.path + "/out.rtf", older = "{\\rtf1 older document}\r\n";
    {
      std::ofstream(path, std::ios::binary) << older;
    }
    std::vector<std::string> names = {"out.rtf"};
    if (twoNames) {
      std::filesystem::create_hard_link(path, folder.path + "/other.rtf");
      names.push_back("other.rtf");
    }
    std::sort(names.begin(), names.end());
    C_RTF_OutputBuffer out;
    FillBuffer(out, 200000);
    EXPECT_EQ(SaveUnderSizeLimit(out, path, 8192), 1);
    for (const std::string& name : names) {
      const std::string after = folio::test::ReadFile(folder.path + "/" + name);
      EXPECT_TRUE(after == older) << after.size() << " bytes at " << name;
    }
    EXPECT_EQ(FolderNames(folder.path), names);

    EXPECT_EQ(SaveUnderSizeLimit(out, path, RLIM_INFINITY), 0);
    std::string whole;
    for (const char ch : out.Text()) whole += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    for (const std::string& name : names) EXPECT_EQ(folio::test::ReadFile(folder.path + "/" + name), whole) << name;
    EXPECT_EQ(FolderNames(folder.path), names);
  }
}

// A saved file has the permissions a plain create gives under the umask.
TEST(OutputBuffer, SaveTakesTheUmask) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty());
  C_RTF_OutputBuffer out;
  FillBuffer(out, 100);
  const mode_t saved = ::umask(027);
  const bool ok = out.Save((folder.path + "/plain.rtf").c_str());
  ::umask(saved);
  ASSERT_TRUE(ok);
  struct stat st {};
  ASSERT_EQ(::stat((folder.path + "/plain.rtf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
}

// An output path that is a symbolic link names the file it leads to, as a plain write would: that
// file is replaced, or made when it is missing, and every link stays as it was. A link that no write
// could follow (into a missing folder, round in a loop) fails the save and stays as it was too.
TEST(OutputBuffer, SaveWritesThroughSymbolicLinks) {
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // name, text ("@" stands for the folder)
    const char* path;
    const char* written;  // the file that takes the document, null when the save fails
  };
  const Case cases[] = {
      {"to a file", {{"link.rtf", "real/old.rtf"}}, "link.rtf", "real/old.rtf"},
      {"to a missing file", {{"link.rtf", "real/new.rtf"}}, "link.rtf", "real/new.rtf"},
      {"absolute, to a missing file", {{"link.rtf", "@/real/new.rtf"}}, "link.rtf", "real/new.rtf"},
      {"through another link", {{"link.rtf", "hop.rtf"}, {"hop.rtf", "real/end.rtf"}}, "link.rtf", "real/end.rtf"},
      {"from a subfolder", {{"real/inner.rtf", "../made.rtf"}}, "real/inner.rtf", "made.rtf"},
      {"into a missing folder", {{"link.rtf", "nowhere/new.rtf"}}, "link.rtf", nullptr},
      {"in a loop", {{"link.rtf", "loop.rtf"}, {"loop.rtf", "link.rtf"}}, "link.rtf", nullptr},
  };
  C_RTF_OutputBuffer out;
  FillBuffer(out, 100);
  ScratchFolder reference;
  ASSERT_TRUE(out.Save((reference.path + "/plain.rtf").c_str()));
  const std::string expected = folio::test::ReadFile(reference.path + "/plain.rtf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScratchFolder folder;
    ASSERT_FALSE(folder.path.empty());
    std::filesystem::create_directory(folder.path + "/real");
    { std::ofstream(folder.path + "/real/old.rtf") << "older"; }
    for (auto& [name, text] : c.links) {
      std::string target = text;
      if (target[0] == '@') target = folder.path + target.substr(1);
      std::filesystem::create_symlink(target, folder.path + "/" + name);
    }
    const auto before = FolderNames(folder.path), beforeReal = FolderNames(folder.path + "/real");
    EXPECT_EQ(out.Save((folder.path + "/" + c.path).c_str()), c.written != nullptr);
    for (auto& [name, text] : c.links) {
      EXPECT_TRUE(std::filesystem::is_symlink(folder.path + "/" + name)) << name;
    }
    auto madeHere = before, madeInReal = beforeReal;
    if (c.written) {
      EXPECT_EQ(folio::test::ReadFile(folder.path + "/" + c.written), expected);
      const std::string name = std::filesystem::path(c.written).filename();
      auto& list = std::string_view(c.written).find('/') == std::string_view::npos ? madeHere : madeInReal;
      if (std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
      std::sort(list.begin(), list.end());
    }
    // Nothing else made or replaced: no temporary is left, and the older file is kept unless written.
    EXPECT_EQ(FolderNames(folder.path), madeHere);
    EXPECT_EQ(FolderNames(folder.path + "/real"), madeInReal);
    if (!c.written || std::string(c.written) != "real/old.rtf") {
      EXPECT_EQ(folio::test::ReadFile(folder.path + "/real/old.rtf"), "older");
    }
  }
}

// What another file must not replace takes the text itself: a file of two names (both see the new
// text, the inode stays) and a pipe (still a pipe, its reader gets the text). A replaced file keeps
// its permissions.
TEST(OutputBuffer, SaveWritesInPlaceWhatAnotherFileMustNotReplace) {
  ScratchFolder folder;
  ASSERT_FALSE(folder.path.empty());
  C_RTF_OutputBuffer out;
  FillBuffer(out, 100);
  const std::string expected = [&] {
    EXPECT_TRUE(out.Save((folder.path + "/plain.rtf").c_str()));
    return folio::test::ReadFile(folder.path + "/plain.rtf");
  }();
  ASSERT_FALSE(expected.empty());

  const std::string first = folder.path + "/first.rtf", second = folder.path + "/second.rtf";
  { std::ofstream(first) << "older"; }
  std::filesystem::create_hard_link(first, second);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(first.c_str(), &before), 0);
  ASSERT_TRUE(out.Save(first.c_str()));
  ASSERT_EQ(::stat(first.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(folio::test::ReadFile(second), expected);

  const std::string kept = folder.path + "/kept.rtf";
  { std::ofstream(kept) << "older"; }
  ASSERT_EQ(::chmod(kept.c_str(), 0604), 0);
  ASSERT_TRUE(out.Save(kept.c_str()));
  ASSERT_EQ(::stat(kept.c_str(), &after), 0);
  EXPECT_EQ(after.st_mode & 0777, 0604u);

  const std::string pipe = folder.path + "/pipe.rtf", got = folder.path + "/got";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const pid_t reader = ::fork();
  ASSERT_GE(reader, 0);
  if (reader == 0) {
    std::ifstream in(pipe, std::ios::binary);
    std::ofstream(got, std::ios::binary) << in.rdbuf();
    ::_exit(0);
  }
  const bool saved = out.Save(pipe.c_str());
  const bool stillAPipe = std::filesystem::is_fifo(pipe);
  if (!stillAPipe) ::kill(reader, SIGKILL);  // its pipe is gone: it would wait for ever
  int status = 0;
  ::waitpid(reader, &status, 0);
  EXPECT_TRUE(saved);
  EXPECT_TRUE(stillAPipe);
  EXPECT_EQ(folio::test::ReadFile(got), expected);
  EXPECT_EQ(FolderNames(folder.path).size(), 6u);  // no temporary left
}

TEST(FailureReports, TextsByState) {
  EXPECT_EQ(folio::rtf::FailureStateText(0), "Conversion error before processing pages.\n");
  EXPECT_EQ(folio::rtf::FailureStateText(5), "Conversion error at page 5\n");
  EXPECT_EQ(folio::rtf::FailureStateText(1000000), "Conversion error at page 1000000\n");
  EXPECT_EQ(folio::rtf::FailureStateText(1000004), "Conversion error after processing pages.\n");
}

// A PDF of `pages` pages, page n showing "Page n" (Helvetica 12 at 72, 720).
std::string NumberedPages(int pages, const std::string& pageExtra = "") {
  folio::test::PdfBuilder b;
  b.AddObject("<< /Type /Catalog /Pages 2 0 R >>", 1);
  std::string kids;
  for (int p = 0; p < pages; ++p) kids += std::to_string(10 + 2 * p) + " 0 R ";
  b.AddObject("<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " /MediaBox [0 0 595 842] >>", 2);
  b.AddObject("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", 3);
  for (int p = 0; p < pages; ++p) {
    b.AddObject("<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                    std::to_string(11 + 2 * p) + " 0 R " + (p == 1 ? pageExtra : "") + ">>",
                10 + 2 * p);
    b.AddStream("", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET", 11 + 2 * p);
  }
  b.SetTrailer("/Root 1 0 R");
  return b.Build();
}

struct HostHooks {
  HostHooks() : saved(folio::rtf::Host()) {}
  ~HostHooks() { folio::rtf::Host() = saved; }
  folio::rtf::WriterHost saved;
};

TEST(FlowWriterFrame, PagesSizesAndSections) {
  const std::string pdf = folio::test::WriteTempFile("frame-pages.pdf", NumberedPages(3, "/MediaBox [0 0 842 595] "));
  folio::test::FlowConversion c;
  ASSERT_TRUE(c.Run(pdf, ""));
  const std::string text(c.writer.out.Text());
  EXPECT_EQ(text.find("{\\rtf1{\\fonttbl\n{\\f2 "), 0u);
  EXPECT_NE(text.find("}\\viewkind1\\viewscale100\\margl0\\margr0\\margt0\\margb0\\deftab80\\dntblnsbdb\\expshrtn"
                      "\\paperw11900\\paperh16840\\pard\\sb0\\sl-240{\\bkmkstart Pg1}{\\bkmkend Pg1}\\par\\pard\\ql "),
            std::string::npos);
  // Every page has a page picture (which shows nothing here), so its text starts with a paragraph
  // reset. The wide second page is written landscape, with its own size.
  EXPECT_NE(text.find("\\sect\\sectd\\fs24\\landscape\\paperw16840\\paperh11900"), std::string::npos);
  // Sections part the pages: none follows the last, which would be an empty page to a reader.
  EXPECT_NE(text.find("Page 1 \\par\\pard\\sect\\sectd\\fs24"), std::string::npos);
  EXPECT_NE(text.find("Page 3 \\par\\pard}\n"), std::string::npos);
  EXPECT_EQ(text.find("\\sect", text.find("Page 3")), std::string::npos);
}

// A link target holding a letter past ASCII, as producers write it (UTF-8, PDFDocEncoding,
// UTF-16BE), reaches the field whole, percent-encoded as UTF-8.
TEST(FlowWriterFrame, LinkTargetKeepsItsLettersPastAscii) {
  const char* targets[] = {"<687474703a2f2f612e6f72672f636166c3a9>", "(http://a.org/caf\\351)",
                           "<feff0068007400740070003a002f002f0061002e006f00720067002f00630061006600e9>"};
  for (const char* target : targets) {
    SCOPED_TRACE(target);
    const std::string link = std::string("/Annots [<< /Type /Annot /Subtype /Link /Rect [70 715 120 735] /A << /S /URI "
                                         "/URI ") + target + " >> >>] ";
    const std::string pdf = folio::test::WriteTempFile("frame-link.pdf", NumberedPages(2, link));
    folio::test::FlowConversion c;
    ASSERT_TRUE(c.Run(pdf, ""));
    EXPECT_NE(c.writer.out.Text().find("{HYPERLINK \"http://a.org/caf%C3%A9\" }"), std::string::npos);
  }
}

TEST(FlowWriterFrame, EscapeAfterPageThreeSavesThreePages) {
  HostHooks hooks;
  int pagesDone = 0;
  folio::rtf::Host().escapePressed = [&] { return ++pagesDone == 3; };
  const std::string pdf = folio::test::WriteTempFile("frame-ten.pdf", NumberedPages(10));
  const std::string rtf = folio::test::WriteTempFile("frame-ten.rtf", "");
  folio::test::FlowConversion c;
  ASSERT_TRUE(c.Run(pdf, rtf));
  const std::string saved = folio::test::ReadFile(rtf);
  EXPECT_NE(saved.find("Page 3"), std::string::npos);
  EXPECT_EQ(saved.find("Page 4"), std::string::npos);
  EXPECT_EQ(saved.substr(saved.size() - 3), "}\r\n");
  EXPECT_EQ(c.writer.failureState, 1000003);
}

// Every layout shows the same message, and its writer tells the conversion that nothing was saved.
TEST(FlowWriterFrame, UnwritableOutputShowsTheSaveMessageInEveryLayout) {
  HostHooks hooks;
  std::vector<std::string> shown;
  folio::rtf::Host().showMessage = [&](const std::string& text, const std::string& caption) {
    shown.push_back(caption + ": " + text);
  };
  const std::string pdf = folio::test::WriteTempFile("frame-one.pdf", NumberedPages(1));
  const char* unwritable = "/nonexistent-folder/out.rtf";
  folio::test::FlowConversion normal;
  EXPECT_NO_THROW(normal.Run(pdf, unwritable));
  EXPECT_FALSE(normal.writer.saved);
  for (const bool simple : {false, true}) {
    folio::test::FrameConversion c;
    EXPECT_NO_THROW(c.Run(pdf, unwritable, simple));
    EXPECT_FALSE(c.writer.saved);
  }
  const std::string message =
      "Quillomar Message: Converted Document Could Not be Saved - Check Disk Writting Permissions and Disk Space";
  EXPECT_EQ(shown, std::vector<std::string>(3, message));
}

TEST(FlowWriterFrame, FailureWhileAPageIsWrittenNamesThePage) {
  HostHooks hooks;
  int pagesDone = 0;
  folio::rtf::Host().escapePressed = [&]() -> bool {
    if (++pagesDone == 2) throw std::bad_alloc();
    return false;
  };
  const std::string pdf = folio::test::WriteTempFile("frame-fail.pdf", NumberedPages(3));
  folio::test::FlowConversion c;
  try {
    c.Run(pdf, "");
    FAIL() << "no failure reported";
  } catch (const C_InternalError& e) {
    EXPECT_EQ(e.number, 29);
    EXPECT_EQ(e.report.rfind("Conversion error at page 2\n", 0), 0u) << e.report;
  }
}

}  // namespace
