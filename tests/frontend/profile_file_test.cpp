#include "platform/profile_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app_test_support.h"

using folio::forms::ReadProfileString;
using folio::forms::WriteProfileString;
using folio::testing::ReadText;
using folio::testing::TempFolder;
using folio::testing::WriteText;

TEST(ProfileFile, ReadsAsTheDesktopProfileCallsDo) {
  TempFolder dir;
  const std::string file = dir.Path("a.ini");
  WriteText(file,
            "; comment\r\n"
            "[Other]\n"
            "key=other\n"
            "  [ MAIN ]  \r\n"
            "Key = first \n"
            "key=second\n"
            "quoted=\"  kept  \"\n"
            "single='x'\n"
            "unmatched=\"x'\n"
            "eq=a=b\n"
            "empty=\n"
            "noequals\n"
            "[main]\n"
            "late=in the second Main\n");
  struct Case {
    const char* section;
    const char* key;
    std::optional<std::string> value;
  } cases[] = {
      {"Main", "key", "first"},          // case, blanks and the first match
      {"main", "KEY", "first"},
      {"Other", "key", "other"},
      {"Main", "quoted", "  kept  "},    // quotes keep the blanks inside them
      {"Main", "single", "x"},
      {"Main", "unmatched", "\"x'"},
      {"Main", "eq", "a=b"},
      {"Main", "empty", ""},
      {"Main", "noequals", std::nullopt},
      {"Main", "late", std::nullopt},    // only the first section of a name counts
      {"Main", "missing", std::nullopt},
      {"Missing", "key", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadProfileString(file, c.section, c.key), c.value) << c.key;
  EXPECT_EQ(ReadProfileString(dir.Path("none.ini"), "Main", "key"), std::nullopt);
}

TEST(ProfileFile, WritesOnlyTheLineItChanges) {
  TempFolder dir;
  const std::string file = dir.Path("a.ini");
  ASSERT_TRUE(WriteProfileString(file, "Main", "1", "one"));  // a new file
  EXPECT_EQ(ReadText(file), "[Main]\n1=one\n");
  WriteText(file, "; keep me\n[Main]\nA = old\nB=b\n\n[Other]\nA=x\n");
  ASSERT_TRUE(WriteProfileString(file, "main", "a", "new"));      // the line replaced
  ASSERT_TRUE(WriteProfileString(file, "Main", "C", "c"));        // after the section's last entry
  ASSERT_TRUE(WriteProfileString(file, "Third", "k", "v"));       // a section appended
  EXPECT_EQ(ReadText(file), "; keep me\n[Main]\na=new\nB=b\nC=c\n\n[Other]\nA=x\n[Third]\nk=v\n");
  EXPECT_FALSE(WriteProfileString(dir.Path("no/such/folder.ini"), "Main", "k", "v"));
  EXPECT_FALSE(WriteProfileString(file, "Main", "k", "two\nlines"));
  EXPECT_EQ(ReadProfileString(file, "Main", "k"), std::nullopt);
}

TEST(ProfileFile, EveryValueComesBackAsWritten) {
  TempFolder dir;
  const std::string file = dir.Path("a.ini");
  std::string chinese;
  while (chinese.size() < 300) chinese += "转换文件夹";
  const std::string values[] = {"", " lead", "trail ", "\t both \t", "\"quoted\"", "'single'", "\"", "a\"b",
                                "x=y=z", "[Main]", chinese, std::string(5000, 'p')};
  for (const std::string& v : values) {
    ASSERT_TRUE(WriteProfileString(file, "Main", "1", v));
    EXPECT_EQ(ReadProfileString(file, "Main", "1"), v) << v;
  }
  // One line per key however often it was written.
  EXPECT_EQ(ReadText(file).find("1="), ReadText(file).rfind("1="));
}

// Saving never writes through a name someone else prepared beside the file (the name it once wrote
// its new text under), and a settings file that is a link to one kept elsewhere stays that link:
// the file it leads to takes the new text, with its permissions.
TEST(ProfileFile, SavingWritesNoPreparedNameAndKeepsALink) {
  TempFolder dir;
  const std::string kept = dir.Path("kept.ini"), file = dir.Path("a.ini"), victim = dir.Path("victim.txt");
  WriteText(kept, "[Main]\nA=old\n");
  ::chmod(kept.c_str(), 0600);
  ASSERT_EQ(::symlink(kept.c_str(), file.c_str()), 0);
  WriteText(victim, "not the program's\n");
  ASSERT_EQ(::symlink(victim.c_str(), (file + ".new-" + std::to_string(::getpid())).c_str()), 0);
  ASSERT_TRUE(WriteProfileString(file, "Main", "A", "new"));
  EXPECT_EQ(ReadText(victim), "not the program's\n");
  struct stat link {}, target {};
  ASSERT_EQ(::lstat(file.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ReadText(kept), "[Main]\nA=new\n");
  ASSERT_EQ(::stat(kept.c_str(), &target), 0);
  EXPECT_EQ(target.st_mode & 0777, 0600u);
  EXPECT_EQ(ReadProfileString(file, "Main", "A"), "new");
}
