// The exported conversion family, called in the test's own process with token writers in place:
// what every member reports for each kind of failure, what each kind of path argument becomes, and
// that a failure leaves nothing behind.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "codecs/decode_scratch.h"
#include "content/system_font_table.h"
#include "convert/ansi_string.h"
#include "conversion_test_support.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "platform/codepage.h"

using folio::platform::BSTR;
using folio::platform::BstrHolder;
using namespace folio::test;

extern "C" {
bool PDF_to_RTFSimple_CBR(BSTR, BSTR);
bool PDF_to_RTFSimple_CBT(BSTR, BSTR);
bool PDF_to_RTFSimple_CLR(const char*, const char*);
bool PDF_to_RTFSimple_CLT(const char*, const char*);
int32_t PDF_to_RTFSimple_SBR(BSTR, BSTR);
int32_t PDF_to_RTFSimple_SBT(BSTR, BSTR);
int32_t PDF_to_RTFSimple_SLR(const char*, const char*);
int32_t PDF_to_RTFSimple_SLT(const char*, const char*);
bool PDF_to_RTFNormal_CBR(BSTR, BSTR);
bool PDF_to_RTFNormal_CBT(BSTR, BSTR);
bool PDF_to_RTFNormal_CLR(const char*, const char*);
bool PDF_to_RTFNormal_CLT(const char*, const char*);
int32_t PDF_to_RTFNormal_SBR(BSTR, BSTR);
int32_t PDF_to_RTFNormal_SBT(BSTR, BSTR);
int32_t PDF_to_RTFNormal_SLR(const char*, const char*);
int32_t PDF_to_RTFNormal_SLT(const char*, const char*);
bool PDF_to_RTFFrame_CBR(BSTR, BSTR);
bool PDF_to_RTFFrame_CBT(BSTR, BSTR);
bool PDF_to_RTFFrame_CLR(const char*, const char*);
bool PDF_to_RTFFRame_CLT(const char*, const char*);
int32_t PDF_to_RTFFrame_SBR(BSTR, BSTR);
int32_t PDF_to_RTFFrame_SBT(BSTR, BSTR);
int32_t PDF_to_RTFFrame_SLR(const char*, const char*);
int32_t PDF_to_RTFFrame_SLT(const char*, const char*);
int32_t PDF_to_RTFNormal_VB6(BSTR, BSTR);
int32_t FolioverterForm_SBR(int32_t, int32_t);
const char* FolioverterDLL_IDString();
}

namespace {

// One member: how to call it and what it reports on failure.
struct Member {
  const char* name;
  int32_t mode;
  // Calls the member with 8-bit paths, made into UTF-16 strings for a B member; the result widened.
  int64_t (*call)(const char* in, const char* out);
  const char* thrown;  // the text of a T member, null for an R member
};

template <auto F>
int64_t Ansi(const char* in, const char* out) {
  return F(in, out);
}

BSTR Utf16(const char* text) {
  if (!text) return nullptr;
  const std::u16string units = folio::platform::Utf8ToUtf16(text);
  return folio::platform::SysAllocStringLen(units.data(), uint32_t(units.size()));
}

template <auto F>
int64_t Wide(const char* in, const char* out) {
  BstrHolder a(Utf16(in)), b(Utf16(out));
  return F(a.get(), b.get());
}

constexpr const char* kPdf = "Unable to convert PDF document";
constexpr const char* kDoc = "Unable to convert document";

const Member kMembers[] = {
    {"PDF_to_RTFSimple_CBR", kLayoutSimple, Wide<PDF_to_RTFSimple_CBR>, nullptr},
    {"PDF_to_RTFSimple_CBT", kLayoutSimple, Wide<PDF_to_RTFSimple_CBT>, kPdf},
    {"PDF_to_RTFSimple_CLR", kLayoutSimple, Ansi<PDF_to_RTFSimple_CLR>, nullptr},
    {"PDF_to_RTFSimple_CLT", kLayoutSimple, Ansi<PDF_to_RTFSimple_CLT>, kPdf},
    {"PDF_to_RTFSimple_SBR", kLayoutSimple, Wide<PDF_to_RTFSimple_SBR>, nullptr},
    {"PDF_to_RTFSimple_SBT", kLayoutSimple, Wide<PDF_to_RTFSimple_SBT>, kDoc},
    {"PDF_to_RTFSimple_SLR", kLayoutSimple, Ansi<PDF_to_RTFSimple_SLR>, nullptr},
    {"PDF_to_RTFSimple_SLT", kLayoutSimple, Ansi<PDF_to_RTFSimple_SLT>, kPdf},
    {"PDF_to_RTFNormal_CBR", kLayoutNormal, Wide<PDF_to_RTFNormal_CBR>, nullptr},
    {"PDF_to_RTFNormal_CBT", kLayoutNormal, Wide<PDF_to_RTFNormal_CBT>, kPdf},
    {"PDF_to_RTFNormal_CLR", kLayoutNormal, Ansi<PDF_to_RTFNormal_CLR>, nullptr},
    {"PDF_to_RTFNormal_CLT", kLayoutNormal, Ansi<PDF_to_RTFNormal_CLT>, kPdf},
    {"PDF_to_RTFNormal_SBR", kLayoutNormal, Wide<PDF_to_RTFNormal_SBR>, nullptr},
    {"PDF_to_RTFNormal_SBT", kLayoutNormal, Wide<PDF_to_RTFNormal_SBT>, kDoc},
    {"PDF_to_RTFNormal_SLR", kLayoutNormal, Ansi<PDF_to_RTFNormal_SLR>, nullptr},
    {"PDF_to_RTFNormal_SLT", kLayoutNormal, Ansi<PDF_to_RTFNormal_SLT>, kPdf},
    {"PDF_to_RTFFrame_CBR", kLayoutFrame, Wide<PDF_to_RTFFrame_CBR>, nullptr},
    {"PDF_to_RTFFrame_CBT", kLayoutFrame, Wide<PDF_to_RTFFrame_CBT>, kPdf},
    {"PDF_to_RTFFrame_CLR", kLayoutFrame, Ansi<PDF_to_RTFFrame_CLR>, nullptr},
    {"PDF_to_RTFFRame_CLT", kLayoutFrame, Ansi<PDF_to_RTFFRame_CLT>, kPdf},
    {"PDF_to_RTFFrame_SBR", kLayoutFrame, Wide<PDF_to_RTFFrame_SBR>, nullptr},
    {"PDF_to_RTFFrame_SBT", kLayoutFrame, Wide<PDF_to_RTFFrame_SBT>, kDoc},
    {"PDF_to_RTFFrame_SLR", kLayoutFrame, Ansi<PDF_to_RTFFrame_SLR>, nullptr},
    {"PDF_to_RTFFrame_SLT", kLayoutFrame, Ansi<PDF_to_RTFFrame_SLT>, kPdf},
};

// What a call gave: its result, or the text it threw.
struct Outcome {
  int64_t result = -1;
  std::string thrown;
  bool threwOther = false;
};

Outcome Call(const Member& m, const char* in, const char* out) {
  Outcome o;
  try {
    o.result = m.call(in, out);
  } catch (char* text) {
    o.thrown = text;
  } catch (...) {
    o.threwOther = true;
  }
  return o;
}

// An AES-encrypted copy (empty user password) of a good file, which the library refuses.
std::string AesCopy(const std::string& pdf) {
  const std::string aes = pdf + ".aes.pdf";
  EXPECT_EQ(RunTool("qpdf --encrypt '' owner 256 -- '" + pdf + "' '" + aes + "'").status, 0);
  return aes;
}

}  // namespace

// One kind of failure, met by every member in turn: nothing is left behind, and conversions work
// again afterwards.
struct Failure {
  const char* what;
  std::string in, out;  // "@pdf": the good file, "@rtf": a good output path, "@null": a null path
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.what; }

class EveryMember : public ::testing::TestWithParam<Failure> {};

TEST_P(EveryMember, ReportsTheFailureItsOwnWayAndLeavesNothingBehind) {
  const std::string pdf = WriteTempFile("member.pdf", SamplePdf());
  const std::string rtf = WriteTempFile("member.rtf", "");
  const Failure& f = GetParam();
  ASSERT_TRUE(HaveTool("qpdf"));
  std::string in = f.in == "@pdf" ? pdf : f.in == "@aes" ? AesCopy(pdf) : f.in == "@missing" ? pdf + ".missing" : f.in;
  std::string out = f.out == "@rtf" ? rtf : f.out == "@unsavable" ? rtf + ".missing/out.rtf" : f.out;
  // Other names of the input.
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  if (f.out == "@pdf") out = pdf;
  if (f.out == "@dotted") out = folder + "/./" + pdf.substr(folder.size() + 1);
  if (f.out == "@symlink" || f.out == "@hardlink") {
    out = folder + "/other-name.rtf";
    std::remove(out.c_str());
    ASSERT_EQ(f.out == "@symlink" ? symlink(pdf.c_str(), out.c_str()) : link(pdf.c_str(), out.c_str()), 0);
  }
  ScopedSeams seams;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    const Outcome o = Call(m, in == "@null" ? nullptr : in.c_str(), out == "@null" ? nullptr : out.c_str());
    EXPECT_FALSE(o.threwOther);
    if (m.thrown) {
      EXPECT_EQ(o.thrown, m.thrown);
    } else {
      EXPECT_EQ(o.result, 0);
      EXPECT_EQ(o.thrown, "");
    }
    EXPECT_EQ(SystemFontTable, nullptr);
    EXPECT_EQ(DecodeScratch1, nullptr);
    EXPECT_EQ(DecodeScratch2, nullptr);
  }
  EXPECT_EQ(ReadFile(pdf), SamplePdf());
  // Conversions work again afterwards: every layout, both conventions, argument kinds and reports.
  for (const Member* member : {&kMembers[0], &kMembers[13], &kMembers[19], &kMembers[22]}) {
    const Member& m = *member;
    SCOPED_TRACE(m.name);
    std::remove(rtf.c_str());
    seams.view = {};
    EXPECT_EQ(Call(m, pdf.c_str(), rtf.c_str()).result, 1);
    EXPECT_EQ(seams.view.layoutMode, m.mode);
    EXPECT_EQ(seams.view.outputPath, rtf);
    EXPECT_EQ(ReadFile(rtf), "{\\rtf1 }");
  }
}

INSTANTIATE_TEST_SUITE_P(Exports, EveryMember,
                         ::testing::Values(Failure{"missing_file", "@missing", "@rtf"},
                                           Failure{"AES_copy", "@aes", "@rtf"},
                                           Failure{"empty_input_path", "", "@rtf"},
                                           Failure{"null_input_path", "@null", "@rtf"},
                                           Failure{"empty_output_path", "@pdf", ""},
                                           Failure{"null_output_path", "@pdf", "@null"},
                                           Failure{"writer_could_not_save", "@pdf", "@unsavable"},
                                           Failure{"output_is_the_input", "@pdf", "@pdf"},
                                           Failure{"output_is_the_input_spelt_otherwise", "@pdf", "@dotted"},
                                           Failure{"output_is_a_symbolic_link_to_the_input", "@pdf", "@symlink"},
                                           Failure{"output_is_a_hard_link_to_the_input", "@pdf", "@hardlink"}),
                         [](const auto& info) { return std::string(info.param.what); });

namespace {

// Converts `pdf` over an output file that holds "old" with permissions `mode`, made and converted
// by an ordinary user in a child process: root may write any file, so when the tests run as root the
// child becomes the nobody user. Returns bit 0: the member's result was 1; bit 1: the file still
// holds "old".
int ConvertOverFileWithMode(const Member& m, const std::string& pdf, const std::string& rtf, mode_t mode) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(64);
    std::ofstream(rtf) << "old";
    if (chmod(rtf.c_str(), mode) != 0) _exit(65);
    const Outcome o = Call(m, pdf.c_str(), rtf.c_str());
    _exit(int(o.result == 1) | (ReadFile(rtf) == "old" ? 2 : 0));
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// The real writers save beside the output and rename over it, which a read-only file does not stop:
// the conversion must fail as a plain write would, and leave the file as it was.
TEST(Exports, OutputTheCallerMayNotWriteFailsAndStaysAsItWas) {
  const std::string pdf = WriteTempFile("read-only/in.pdf", SamplePdf());
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);  // anyone may make and rename files in it
  int n = 0;
  for (const Member* m : {&kMembers[6], &kMembers[12], &kMembers[19]}) {  // one of each layout
    SCOPED_TRACE(m->name);
    EXPECT_EQ(ConvertOverFileWithMode(*m, pdf, folder + "/out" + std::to_string(++n) + ".rtf", 0444), 2);
    // The same user converts over a file it may write.
    EXPECT_EQ(ConvertOverFileWithMode(*m, pdf, folder + "/out" + std::to_string(++n) + ".rtf", 0644), 1);
  }
}

TEST(Exports, PathsReachTheDriverAsTheirKindAsks) {
  const std::string pdf = WriteTempFile("paths.pdf", SamplePdf());
  const std::string folder = pdf.substr(0, pdf.rfind('/') + 1);
  ScopedSeams seams;
  // 8-bit text passes byte for byte, even where it is no UTF-8, whether its byte count is odd or even.
  for (const char* name : {"caf\xE9.rtf", "caf\xE9s.rtf"}) {
    const std::string latin1 = folder + name;
    EXPECT_TRUE(PDF_to_RTFNormal_CLR(pdf.c_str(), latin1.c_str()));
    EXPECT_EQ(seams.view.outputPath, latin1);
    EXPECT_EQ(ReadFile(latin1), "{\\rtf1 }");
  }
  // UTF-16 strings arrive as UTF-8.
  const std::string utf8 = folder + "\xC3\xBC\xE4\xB8\xAD.rtf";
  BstrHolder in(Utf16(pdf.c_str())), out(Utf16(utf8.c_str()));
  EXPECT_TRUE(PDF_to_RTFFrame_CBR(in.get(), out.get()));
  EXPECT_EQ(seams.view.outputPath, utf8);
  // The desktop program's 8-bit text inside byte-counted strings arrives as that text.
  const std::string utf8Out = folder + "caf\xC3\xA9.rtf";
  BstrHolder in8(Bytes(pdf)), out8(Bytes(utf8Out));
  EXPECT_EQ(PDF_to_RTFNormal_VB6(in8.get(), out8.get()), 1);
  EXPECT_EQ(seams.view.outputPath, utf8Out);
}

// Names of CJK characters only hold no zero byte in UTF-16 either: they must still be read as UTF-16,
// as input (found) and as output (written under that name).
TEST(Exports, AllCjkRelativeNamesInUtf16ReachTheDriverAsThoseNames) {
  const std::string pdf = WriteTempFile("cjk.pdf", SamplePdf());
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  const std::string input = "\xE4\xB8\xAD\xE6\x96\x87", output = "\xE6\x8A\xA5\xE5\x91\x8A";  // 中文, 报告
  std::ifstream from(pdf, std::ios::binary);
  std::ofstream(folder + "/" + input, std::ios::binary) << from.rdbuf();
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  ScopedSeams seams;
  for (const auto& [name, member] : {std::pair{"PDF_to_RTFNormal_SBR", &Wide<PDF_to_RTFNormal_SBR>},
                                     std::pair{"PDF_to_RTFNormal_CBR", &Wide<PDF_to_RTFNormal_CBR>}}) {
    SCOPED_TRACE(name);
    std::remove(output.c_str());
    EXPECT_EQ(member(input.c_str(), output.c_str()), 1);
    EXPECT_EQ(seams.view.outputPath, output);
    EXPECT_EQ(ReadFile(output), "{\\rtf1 }");
  }
  EXPECT_EQ(chdir(saved), 0);
}

TEST(Exports, FormEntryConvertsNothingAndTheIdNamesTheLibrary) {
  EXPECT_EQ(FolioverterForm_SBR(1, 2), 0);
  const std::string id = FolioverterDLL_IDString();
  EXPECT_NE(id.find("FolioverterDLL"), std::string::npos);
  EXPECT_NE(id.find("4.00"), std::string::npos);
}

TEST(BstrToAnsiString, EightBitTextIsToldFromUtf16ByItsByteCount) {
  using folio::platform::SysAllocString;
  const struct {
    const char* what;
    BSTR text;
    std::string expected;
  } cases[] = {
      {"null", nullptr, ""},
      {"empty", SysAllocString(u""), ""},
      {"8-bit path", Bytes("C:\\docs\\a.pdf"), "C:\\docs\\a.pdf"},
      {"8-bit, odd length", Bytes("abc"), "abc"},
      {"8-bit bytes that are no UTF-8", Bytes("\xE9t\xE9"), "\xE9t\xE9"},
      {"UTF-16 text", SysAllocString(u"/tmp/gr\u00FC\u00DFe.pdf"), "/tmp/gr\xC3\xBC\xC3\x9F" "e.pdf"},
      {"UTF-16 beyond the basic plane", SysAllocString(u"\U0001F600"), "\xF0\x9F\x98\x80"},
      {"UTF-16 with an unpaired surrogate", SysAllocString(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b"},
      {"UTF-16 ends at its first zero unit", folio::platform::SysAllocStringLen(u"ab\0cd", 5), "ab"},
      {"8-bit text with a zero byte inside is taken as UTF-16", Bytes(std::string("ab\0c", 4)), "\xE6\x89\xA1\xE6\x8C\x80"},
      {"8-bit UTF-8 of an even count", Bytes("gr\xC3\xBC\xC3\x9F" "e.pdf"), "gr\xC3\xBC\xC3\x9F" "e.pdf"},
      {"UTF-16 with no zero byte: 中文", SysAllocString(u"\u4E2D\u6587"), "\xE4\xB8\xAD\xE6\x96\x87"},
      {"UTF-16 with no zero byte: 报告", SysAllocString(u"\u62A5\u544A"), "\xE6\x8A\xA5\xE5\x91\x8A"},
      {"even count of bytes that are no UTF-8 is UTF-16", Bytes("\xE9t\xE9t"), "\xE7\x93\xA9\xE7\x93\xA9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(BstrToAnsiString(c.text), c.expected);
    folio::platform::SysFreeString(c.text);
  }
}
