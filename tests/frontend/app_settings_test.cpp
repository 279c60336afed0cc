/*
 * Checks how the program's settings are created, loaded and saved as an INI file, and where that
 * file is placed. The fixture's tests work through the globals SettingsFile, DefaultsFolder and
 * AppSettings: they put text in the file or values in AppSettings, call the load or save
 * functions, then compare the other side. A stored text reaches AppSettings only through
 * LoadSettings, so each change to the file is followed by a load. The location test needs no
 * fixture, as it hands the chooser its own answers about which paths exist and can be written.
 */
#include "app_settings.h"

#include <gtest/gtest.h>

#include <set>

#include "app_test_support.h"

using namespace folio;
using folio::testing::ReadText;
using folio::testing::TempFolder;
using folio::testing::WriteText;

namespace {

// Points the settings at a file in a temporary folder, with every value at the program's start.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SettingsFile = dir.QPath("settings.ini");
    DefaultsFolder = dir.QPath();
    // The globals outlive a test, so values loaded by an earlier one would otherwise show through
    // wherever a text leaves its setting unchanged.
    AppSettings = AppSettingsValues{};
  }
  void SetKey(const std::string& key, const std::string& value) {
    WriteIniValue(QStringLiteral("Main"), QString::fromStdString(key), QString::fromStdString(value), SettingsFile);
  }
  TempFolder dir;
};

}  // namespace

TEST_F(SettingsTest, FirstStartWritesTheDefaultsInOrder) {
  CreateDefaultSettings();
  LoadSettings();
  const std::string folder = dir.Path();
  // Compares the whole text, so key order and the spelling of Booleans count too. Key 1 comes back
  // below as OutputFolder and key 12 as OutputFormat.
  EXPECT_EQ(ReadText(dir.Path("settings.ini")),
            "[Main]\nLastSelected=0\n1=" + folder + "/PDF\n2=1\n3=75\n4=True\n5=True\n6=True\n7=" + folder +
                "/PDF/example.pdf\n8=1\n9=0\n10=0\n11=0\n12=1\n13=0\n");
  EXPECT_EQ(AppSettings.OutputFolder, dir.QPath("PDF"));
  EXPECT_EQ(AppSettings.OutputFormat, 1);
  EXPECT_TRUE(AppSettings.SaveBesidePdf);
}

// An existing file gets no defaults, even with nothing in it. Absent keys then load like empty
// texts: strings become empty and numbers 0.
TEST_F(SettingsTest, AnEmptyFileIsKeptAndLoadsAsNothing) {
  WriteText(dir.Path("settings.ini"), "");
  CreateDefaultSettings();
  EXPECT_EQ(ReadText(dir.Path("settings.ini")), "");
  LoadSettings();
  EXPECT_EQ(AppSettings.OutputFolder, QString());
  EXPECT_EQ(AppSettings.OutputFormat, 0);
  EXPECT_EQ(AppSettings.StoredNumber3, 0);
  EXPECT_FALSE(AppSettings.OpenFolderAfter);  // an empty text is no Boolean: the value stays
}

// A Boolean takes true or false in either case, or a text that is a number as a whole, nonzero
// being true; "yes" is tried from both starting values to show that neither changes.
TEST_F(SettingsTest, StoredTextsConvertOrLeaveTheValue) {
  struct BooleanCase {
    const char* text;
    bool before, after;
  } booleans[] = {{"false", true, false}, {"TRUE", false, true}, {"0", true, false}, {"-1", false, true},
                  {" 2.5 ", false, true}, {"yes", true, true},   {"yes", false, false}, {"1x", false, false}};
  for (const BooleanCase& c : booleans) {
    SetKey("4", c.text);
    AppSettings.OpenFolderAfter = c.before;
    LoadSettings();
    EXPECT_EQ(AppSettings.OpenFolderAfter, c.after) << c.text;
  }
  // Numbers are read from the longest numeric start, with spaces skipped, and halves round to the
  // even neighbour: "2.5" gives 2, "3.5" gives 4, "1.5.5" is read as 1.5 and gives 2. With no
  // digits the result is 0, but a value out of range, such as "40000" for 16 bits, leaves the 9.
  struct NumberCase {
    const char* text;
    int16_t before, after;
  } numbers[] = {{"2.5", 9, 2},   {"3.5", 9, 4},      {"40000", 9, 9},  {"-32768", 9, -32768}, {"12abc", 9, 12},
                 {"abc", 9, 0},   {" 1 2 ", 9, 12},   {"1e2", 9, 100},  {"1e400", 9, 9},       {"-2.5e0x", 9, -2},
                 {"", 9, 0},      {"1.5.5", 9, 2},    {"+7", 9, 7},     {"1e", 9, 1}};
  for (const NumberCase& c : numbers) {
    SetKey("12", c.text);
    AppSettings.OutputFormat = c.before;
    LoadSettings();
    EXPECT_EQ(AppSettings.OutputFormat, c.after) << c.text;
  }
  SetKey("3", "40000");  // fits the 32-bit values
  LoadSettings();
  EXPECT_EQ(AppSettings.StoredNumber3, 40000);
}

TEST_F(SettingsTest, SavedValuesLoadUnchanged) {
  // Outer spaces, inner quotes, enclosing quotes and an equals sign are what an INI reader could
  // trim, strip or split at.
  AppSettings.OutputFolder = QStringLiteral(" /导出/目标 \"文件夹\" ");
  AppSettings.SampleFile = QStringLiteral("'a=b'");
  AppSettings.LastSelected = -7;
  AppSettings.FirstPage = -32768;
  AppSettings.OpenFolderAfter = true;
  const AppSettingsValues saved = AppSettings;
  SaveSettings();
  // Cleared so that the values compared below can only have come from the file.
  AppSettings = AppSettingsValues{};
  LoadSettings();
  EXPECT_EQ(AppSettings.OutputFolder, saved.OutputFolder);
  EXPECT_EQ(AppSettings.SampleFile, saved.SampleFile);
  EXPECT_EQ(AppSettings.LastSelected, -7);
  EXPECT_EQ(AppSettings.FirstPage, -32768);
  EXPECT_TRUE(AppSettings.OpenFolderAfter);
  EXPECT_NE(ReadText(dir.Path("settings.ini")).find("\n4=True\n"), std::string::npos);
}

// An existing file is judged by its own writability, a missing one by its folder's. The fallback
// uses the config home only when it is an absolute path, else .config under the home folder, and
// the defaults folder then moves to the home folder as well.
TEST(SettingsLocation, TheProgramFolderWhenWritableThereElseTheConfigFolder) {
  struct Case {
    const char* name;
    std::set<std::string> existing, writable;
    const char* configHome;
    const char* file;
    const char* defaults;
  } cases[] = {
      {"missing file, writable folder", {}, {"/opt/f"}, "/cfg", "/opt/f/settings.ini", "/opt/f"},
      {"writable file", {"/opt/f/settings.ini"}, {"/opt/f/settings.ini"}, "/cfg", "/opt/f/settings.ini", "/opt/f"},
      {"read-only file in a writable folder", {"/opt/f/settings.ini"}, {"/opt/f"}, "/cfg",
       "/cfg/folioverter/settings.ini", "/home/u"},
      {"read-only folder", {}, {}, "/cfg", "/cfg/folioverter/settings.ini", "/home/u"},
      {"no config home", {}, {}, "", "/home/u/.config/folioverter/settings.ini", "/home/u"},
      {"relative config home", {}, {}, "cfg", "/home/u/.config/folioverter/settings.ini", "/home/u"},
  };
  for (const Case& c : cases) {
    // Answers come from the case's sets by exact path, so the result depends on neither the real
    // disk nor the user running the tests.
    const PathChecks checks{[&](const QString& p) { return c.existing.count(p.toStdString()) > 0; },
                            [&](const QString& p) { return c.writable.count(p.toStdString()) > 0; }};
    const SettingsLocation at = ChooseSettingsLocation(QStringLiteral("/opt/f"), QString::fromLatin1(c.configHome),
                                                       QStringLiteral("/home/u"), checks);
    EXPECT_EQ(at.file.toStdString(), c.file) << c.name;
    EXPECT_EQ(at.defaultsFolder.toStdString(), c.defaults) << c.name;
  }
}
