// The shared library as a host sees it: exactly the exported names, loaded and unloaded by name,
// its configuration read from the folder current at load, and its entry points called through
// callexport.
#include <dlfcn.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>

#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"

using namespace folio::test;

namespace {

const std::string kLibrary = std::string(FOLIO_LIB_DIR) + "/libFolioverterDLL.so";
const std::string kCallExport = std::string(FOLIO_BIN_DIR) + "/callexport";

const std::set<std::string> kExported = {
    "PDF_to_RTFSimple_CBR", "PDF_to_RTFSimple_CBT", "PDF_to_RTFSimple_CLR", "PDF_to_RTFSimple_CLT",
    "PDF_to_RTFSimple_SBR", "PDF_to_RTFSimple_SBT", "PDF_to_RTFSimple_SLR", "PDF_to_RTFSimple_SLT",
    "PDF_to_RTFNormal_CBR", "PDF_to_RTFNormal_CBT", "PDF_to_RTFNormal_CLR", "PDF_to_RTFNormal_CLT",
    "PDF_to_RTFNormal_SBR", "PDF_to_RTFNormal_SBT", "PDF_to_RTFNormal_SLR", "PDF_to_RTFNormal_SLT",
    "PDF_to_RTFFrame_CBR",  "PDF_to_RTFFrame_CBT",  "PDF_to_RTFFrame_CLR",  "PDF_to_RTFFRame_CLT",
    "PDF_to_RTFFrame_SBR",  "PDF_to_RTFFrame_SBT",  "PDF_to_RTFFrame_SLR",  "PDF_to_RTFFrame_SLT",
    "PDF_to_RTFSimple_VB6", "PDF_to_RTFNormal_VB6", "PDF_to_RTFFrame_VB6",  "FolioverterForm_SBR",
    "FolioverterDLL_IDString"};

std::string Quoted(const std::string& s) { return "'" + s + "'"; }

}  // namespace

TEST(SharedLibrary, ExportsExactlyTheEntryPoints) {
  ASSERT_TRUE(HaveTool("nm"));
  const ToolResult nm = RunTool("nm -D --defined-only " + Quoted(kLibrary));
  ASSERT_EQ(nm.status, 0);
  std::set<std::string> names;
  std::istringstream lines(nm.output);
  for (std::string line; std::getline(lines, line);) names.insert(line.substr(line.rfind(' ') + 1));
  EXPECT_EQ(names, kExported);
  EXPECT_EQ(names.size(), 29u);
}

TEST(SharedLibrary, NamesResolveByDlopenAndTheLibraryUnloads) {
  void* library = dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << dlerror();
  for (const std::string& name : kExported) EXPECT_NE(dlsym(library, name.c_str()), nullptr) << name;
  for (const char* absent : {"PDF_to_RTFFrame_CLT", "_PDF_to_RTFNormal_SBR@8", "BstrToAnsiString", "ConvertPdfToRtf"})
    EXPECT_EQ(dlsym(library, absent), nullptr) << absent;
  EXPECT_EQ(dlclose(library), 0);
  EXPECT_EQ(dlopen(kLibrary.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed loaded";
}

TEST(SharedLibrary, CallExportReportsResultsAndTexts) {
  const std::string missing = WriteTempFile("callexport.pdf", "") + ".missing";
  const std::string out = missing + ".rtf";
  const struct {
    std::string name, in, out;
    std::string line;
    int status;
  } cases[] = {
      {"PDF_to_RTFNormal_CLR", missing, out, "result 0", 1},
      {"PDF_to_RTFSimple_SBR", missing, out, "result 0", 1},
      {"PDF_to_RTFFrame_VB6", missing, out, "result 0", 1},
      {"PDF_to_RTFNormal_CLR", "@null", out, "result 0", 1},
      {"PDF_to_RTFFRame_CLT", missing, out, "threw Unable to convert PDF document", 3},
      {"PDF_to_RTFNormal_CBT", missing, out, "threw Unable to convert PDF document", 3},
      {"PDF_to_RTFSimple_SLT", "", out, "threw Unable to convert PDF document", 3},
      {"PDF_to_RTFSimple_SBT", missing, out, "threw Unable to convert document", 3},
      {"FolioverterForm_SBR", missing, out, "result 0", 1},
      {"FolioverterDLL_IDString", "-", "-", "result FolioverterDLL 4.00", 0},
      {"PDF_to_RTFFrame_CLT", missing, out, "", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name + " " + c.in);
    const ToolResult r =
        RunTool(Quoted(kCallExport) + " " + c.name + " " + Quoted(c.in) + " " + Quoted(c.out) + " 2>/dev/null");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output.substr(0, c.line.size()), c.line);
  }
  EXPECT_NE(access(out.c_str(), F_OK), 0) << "no conversion may leave a file";
}

// A host started in a folder with a configuration file: the templates it names are read at load
// (one message for the unreadable one) and again at the conversion; unloading leaks nothing, which
// the leak checker of a sanitizer build reports at exit.
TEST(SharedLibrary, LoadReadsTheConfigurationOfTheCurrentFolderAndUnloadsClean) {
  const std::string pdf = WriteTempFile("host/doc.pdf", SamplePdf());
  const std::string folder = pdf.substr(0, pdf.rfind('/'));
  WriteTempFile("host/good.xml", "<Template><Options><UseOCR>2</UseOCR></Options></Template>");
  const std::string longName = std::string(64, 'x');
  std::ofstream(folder + "/folioverterlib.config")
      << "TEMPLATE\ngood.xml IMAGES_IN_FOREGROUND True\nTEMPLATE " << longName << "yyyyyy zzz\n";
  const ToolResult r = RunTool("cd " + Quoted(folder) + " && " + Quoted(kCallExport) +
                               " PDF_to_RTFNormal_CLR doc.pdf doc.rtf 2>&1");
  SCOPED_TRACE(r.output);
  EXPECT_TRUE(r.status == 0 || r.status == 1);
  size_t messages = 0;
  std::istringstream lines(r.output);
  for (std::string line; std::getline(lines, line);)
    if (line == "message 16 Error in XPS parsing: XML Parsing error") ++messages;
  EXPECT_EQ(messages, 2u) << "the unreadable second template, at load and at the conversion";
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos);
}

namespace {

// A folder where no byte more can be written. As root, a small file system mounted there and
// filled to its end: a full disk, as a user meets it. Otherwise the folder is plain, and `limit`
// holds the shell words that cap the size of the files a command writes (its signal ignored, as a
// host that handles it would), which the system reports as it reports a full disk.
struct FullFolder {
  std::string path, limit;
  bool mounted = false;
  explicit FullFolder(const std::string& folder) : path(folder) {
    RunTool("mkdir -p " + Quoted(path));
    mounted = geteuid() == 0 && RunTool("mount -t tmpfs -o size=64k tmpfs " + Quoted(path) + " 2>/dev/null").status == 0;
    if (mounted)
      RunTool("cat /dev/zero > " + Quoted(path + "/filler") + " 2>/dev/null");
    else
      limit = "trap '' XFSZ; ulimit -f 0; ";
  }
  ~FullFolder() {
    if (mounted) RunTool("umount " + Quoted(path));
  }
  // The names in the folder besides the filler.
  std::string Others() const { return RunTool("ls -A " + Quoted(path) + " | grep -vx filler").output; }
};

}  // namespace

// A full destination fails the save alike in every layout: the call returns 0, the library shows its
// save message (the host names a full disk from it), and no file is left, not even a temporary one.
TEST(SharedLibrary, AFullDestinationFailsTheSaveWithItsMessageInEveryLayout) {
  const std::string pdf = WriteTempFile("full/doc.pdf", SamplePdf());
  const FullFolder full(pdf.substr(0, pdf.rfind('/')) + "/disk");
  const std::string out = full.path + "/doc.rtf";
  for (const char* name : {"PDF_to_RTFNormal_CLR", "PDF_to_RTFFrame_CLR", "PDF_to_RTFSimple_CLR", "PDF_to_RTFFrame_SBR",
                           "PDF_to_RTFSimple_VB6"}) {
    SCOPED_TRACE(name);
    const ToolResult r = RunTool(full.limit + Quoted(kCallExport) + " " + name + " " + Quoted(pdf) + " " +
                                 Quoted(out) + " 2>&1");
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_NE(r.output.find("result 0\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("message 48 Quillomar Message: Converted Document Could Not be Saved - Check Disk "
                            "Writting Permissions and Disk Space\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(full.Others(), "");
  }
  // The same calls save where there is room.
  const std::string roomy = pdf + ".rtf";
  for (const char* name : {"PDF_to_RTFFrame_CLR", "PDF_to_RTFSimple_CLR"}) {
    SCOPED_TRACE(name);
    std::remove(roomy.c_str());
    EXPECT_EQ(RunTool(Quoted(kCallExport) + " " + name + " " + Quoted(pdf) + " " + Quoted(roomy) + " 2>/dev/null").output,
              "result 1\n");
    EXPECT_EQ(ReadFile(roomy).rfind("{\\rtf1", 0), 0u);
  }
}
