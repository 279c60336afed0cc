#include "path_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>

#include "app_test_support.h"

using namespace folio;
using folio::testing::TempFolder;
using folio::testing::WriteText;

TEST(PathHelpers, PathTextsSplitAtTheSlashOnly) {
  struct Case {
    const char* path;
    const char* withoutExtension;
    const char* nameOnly;
    const char* extension;
    const char* parent;
  } cases[] = {
      {"/in/report.pdf", "/in/report", "report.pdf", "pdf", "/in/"},
      {"/in.old/report", "/in.old/report", "report", "", "/in.old/"},
      {"/in/", "/in/", "", "", "/in/"},
      {"/in/.pdf", "/in/", ".pdf", "pdf", "/in/"},
      {"report.", "report", "report.", "", ""},
      {"a.b.pdf", "a.b", "a.b.pdf", "pdf", ""},
      {"a.tar.GZ", "a.tar", "a.tar.GZ", "GZ", ""},
      {"", "", "", "", ""},
      {"d/a\\b.pdf", "d/a\\b", "a\\b.pdf", "pdf", "d/"},    // a backslash is part of a name
      {"C:\\in\\report.PDF", "C:\\in\\report", "C:\\in\\report.PDF", "PDF", ""},
  };
  for (const Case& c : cases) {
    const QString path = QString::fromUtf8(c.path);
    EXPECT_EQ(WithoutExtension(path), QString::fromUtf8(c.withoutExtension)) << c.path;
    EXPECT_EQ(NameOnly(path), QString::fromUtf8(c.nameOnly)) << c.path;
    EXPECT_EQ(GetFileExtension(path), QString::fromUtf8(c.extension)) << c.path;
    EXPECT_EQ(ParentFolder(path), QString::fromUtf8(c.parent)) << c.path;
  }
}

TEST(PathHelpers, MakePathCreatesEveryFolderBeforeTheLastSlash) {
  TempFolder dir;
  MakePath(dir.QPath("out/a/b/"));
  EXPECT_TRUE(QFileInfo(dir.QPath("out/a/b")).isDir());
  MakePath(dir.QPath("two/a/b"));
  EXPECT_TRUE(QFileInfo(dir.QPath("two/a")).isDir());
  EXPECT_FALSE(QFileInfo::exists(dir.QPath("two/a/b")));
  MakePath(dir.QPath("out/a/b/"));  // existing folders are no error
  EXPECT_TRUE(QFileInfo(dir.QPath("out/a/b")).isDir());
  MakePath(QString());
  MakePath(QStringLiteral("relative-only"));
  EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative-only")));
}

TEST(PathHelpers, FileSizeCountsRegularFilesOnly) {
  TempFolder dir;
  WriteText(dir.Path("five"), "12345");
  WriteText(dir.Path("empty"), "");
  const int fd = ::open(dir.Path("sparse").c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, int64_t{3} << 30), 0);  // 3 GiB, no blocks
  ::close(fd);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(filesize(dir.QPath("five")), 5);
  EXPECT_EQ(filesize(dir.QPath("empty")), 0);
  EXPECT_EQ(filesize(dir.QPath("sparse")), int64_t{3} << 30);
  EXPECT_EQ(filesize(dir.QPath()), 0);  // a folder
  EXPECT_EQ(filesize(dir.QPath("fifo")), 0);
  EXPECT_EQ(filesize(dir.QPath("missing")), 0);
  EXPECT_EQ(filesize(QStringLiteral("/dev/zero")), 0);
}
