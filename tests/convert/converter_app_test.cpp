// The library's start-up and shut-down: the configuration file in the current folder, the template
// it names, and what unloading frees.
#include "convert/converter_app.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "codecs/decode_scratch.h"
#include "common/conversion_options.h"
#include "content/system_font_table.h"
#include "conversion_test_support.h"
#include "fixtures/pdf_builder.h"

using namespace folio::test;

namespace {

// Runs the library's start-up with `folder` as the current folder, then goes back.
void StartIn(const std::string& folder) {
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  // The app is created and started only after the folder change, since start-up takes the current
  // folder as its working folder.
  C_ConverterApp app;
  EXPECT_TRUE(app.InitInstance());
  // The current folder belongs to the process, so it is restored even when start-up fails its
  // check above.
  ASSERT_EQ(chdir(previous), 0);
}

// Writing a marker file gives the folder something to exist for; the path without the file name is
// returned.
std::string Folder(const std::string& name) {
  const std::string marker = WriteTempFile(name + "/.keep", "");
  return marker.substr(0, marker.rfind('/'));
}

}  // namespace

TEST(ConverterApp, ConfigurationFileOfTheCurrentFolder) {
  // Exactly the longest value kept. In the row that uses it, the cut-off "zzzzzz" becomes a key
  // with the value b.xml and is ignored. The pairs stay in step, so the images switch still takes
  // effect.
  const std::string a = std::string(64, 'a');
  const struct {
    const char* what;
    std::string config;  // empty: no file
    std::string templateName;
    bool imagesToBackground;  // bImagesToBkgrnd after start-up (on before it)
    int32_t useOcr;           // as the templates read at load leave it (3 before)
    size_t messages;
  } cases[] = {
      {"no file", "", "kept", true, 3, 0},
      {"one line", "TEMPLATE one.xml IMAGES_IN_FOREGROUND true", "one.xml", false, 2, 0},
      {"pairs across lines", "TEMPLATE\none.xml IMAGES_IN_FOREGROUND\ntrue\n\n\n", "one.xml", false, 2, 0},
      {"True has no effect", "IMAGES_IN_FOREGROUND True\nIMAGES_IN_FOREGROUND TRUE", "", true, 3, 0},
      {"both templates read, the second kept", "TEMPLATE one.xml\nTEMPLATE two.xml", "two.xml", true, 1, 0},
      {"a 70-character value is cut at 64, its rest is the next key",
       "TEMPLATE " + a + "zzzzzz b.xml IMAGES_IN_FOREGROUND true", a, false, 3, 1},
      {"a lone last key is ignored", "TEMPLATE one.xml TEMPLATE", "one.xml", true, 2, 0},
      {"an unreadable template is shown and kept", "TEMPLATE nothing.xml", "nothing.xml", true, 3, 1},
      {"keys are case-sensitive", "template one.xml", "", true, 3, 0},
  };
  int index = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each row, so the row without a file cannot find an earlier configuration.
    const std::string folder = Folder("app" + std::to_string(index++));
    WriteTempFile(folder.substr(folder.rfind('/') + 1) + "/one.xml",
                  "<Template><Options><UseOCR>2</UseOCR></Options></Template>");
    WriteTempFile(folder.substr(folder.rfind('/') + 1) + "/two.xml",
                  "<Template><Options><UseOCR>1</UseOCR></Options></Template>");
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // start-up reads it.
    if (!c.config.empty()) std::ofstream(folder + "/folioverterlib.config") << c.config;
    Options.bImagesToBkgrnd = true;
    Options.UseOCR = 3;
    // This name survives only when there is no configuration file. A file that names no template
    // leaves the name empty.
    TemplateName = "kept";
    ClearHostMessages();
    StartIn(folder);
    EXPECT_EQ(WorkingFolder, folder);
    EXPECT_EQ(TemplateName, c.templateName);
    EXPECT_EQ(Options.bImagesToBkgrnd, c.imagesToBackground);
    EXPECT_EQ(Options.UseOCR, c.useOcr);
    EXPECT_EQ(HostMessages().size(), c.messages);
  }
  Options = ConversionOptions{};
  TemplateName.clear();
  ClearHostMessages();
}

TEST(ConverterApp, FolderNamesOfAnyLength) {
  std::string relative = "deep";
  // Twelve levels of 41 characters and "deep" make 496, and the temporary folder's own path takes
  // the total past 500.
  for (int i = 0; i < 12; ++i) relative += "/" + std::string(40, char('a' + i));
  const std::string folder = Folder(relative);
  ASSERT_GT(folder.size(), 500u);
  std::ofstream(folder + "/folioverterlib.config") << "TEMPLATE deep.xml";
  StartIn(folder);
  EXPECT_EQ(WorkingFolder, folder);
  // No deep.xml is written, and the name is kept all the same.
  EXPECT_EQ(TemplateName, "deep.xml");
  TemplateName.clear();
  ClearHostMessages();
}

TEST(ConverterApp, UnloadingFreesWhatAConversionLeft) {
  SystemFontTable = new C_SystemFontTable(std::vector<folio::platform::InstalledFace>{});
  ASSERT_NE(EnsureDecodeScratch(DecodeScratch1), nullptr);
  ASSERT_NE(EnsureDecodeScratch(DecodeScratch2), nullptr);
  // InitInstance is not called: shutting down must clear the globals set above without it.
  C_ConverterApp app;
  EXPECT_EQ(app.ExitInstance(), 0);
  EXPECT_EQ(SystemFontTable, nullptr);
  EXPECT_EQ(DecodeScratch1, nullptr);
  EXPECT_EQ(DecodeScratch2, nullptr);
}
