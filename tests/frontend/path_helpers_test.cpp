/*
 * The path helpers are checked in two ways: the text functions on plain strings, with no file
 * needed, and the others on real entries in a temporary folder. The elision test measures its
 * results with the font it passes in, so its widths are computed instead of fixed. The last test
 * changes HOME for the whole process and puts it back at its end.
 */
#include "path_helpers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>

#include "app_test_support.h"

using namespace folio;
using folio::testing::TempFolder;
using folio::testing::WriteText;

TEST(PathHelpers, PathTextsSplitAtTheSlashOnly) {
  struct Case {
    const char* path;
    // The folder stays and only the last dot of the name counts: "a.tar.GZ" gives "a.tar", while
    // the dot in "/in.old/report" cuts nothing.
    const char* withoutExtension;
    const char* nameOnly;
    // Comes without its dot and in the case it was typed; "report." has an empty one.
    const char* extension;
    // Keeps its closing slash, and is empty when the path has no slash.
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

TEST(PathHelpers, ALongPathKeepsItsFileNameWhole) {
  const QFontMetrics metrics(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString name = QStringLiteral("年度报告-附录.pdf");
  const QString folder = QStringLiteral("/home/用户/项目资料/二零二六年度/客户交付文档/最终版本/");
  // The least room in which the whole name still fits behind the mark for the cut folders; the
  // cases below add to it or halve it.
  const int nameWidth = metrics.horizontalAdvance(QStringLiteral("…/") + name);
  struct Case {
    const char* what;
    QString path;
    int width;
    QString starts, ends;  // what the shown text starts and ends with
  } cases[] = {
      {"fits", folder + name, metrics.horizontalAdvance(folder + name), folder + name, name},
      {"folders cut", folder + name, nameWidth + metrics.horizontalAdvance(QStringLiteral("/home/")),
       QStringLiteral("/home/"), QStringLiteral("…/") + name},
      {"only the name", folder + name, nameWidth, QStringLiteral("…/"), name},
      {"name too wide", folder + name, nameWidth / 2, QStringLiteral("年"), QStringLiteral("df")},
      {"no name", folder, metrics.horizontalAdvance(folder) / 2, QStringLiteral("/"), QStringLiteral("/")},
  };
  for (const Case& c : cases) {
    // With exactly nameWidth the folders shrink to "…/" and the name stays whole; with half of it
    // the name itself is cut inside, keeping its first character and the end of its extension.
    const QString shown = ElidePath(c.path, metrics, c.width);
    EXPECT_LE(metrics.horizontalAdvance(shown), c.width) << c.what;
    EXPECT_TRUE(shown.startsWith(c.starts)) << c.what << ": " << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(c.ends)) << c.what << ": " << shown.toStdString();
  }
  // Drawn, a text is cut again when it is wider than its room by any fraction of a pixel, and then
  // the file name loses its end: what is shown fits to the fraction, at every width.
  const QFontMetricsF exact(QFont(QStringLiteral("DejaVu Sans"), 9));
  for (const QString& path : {folder + name, QStringLiteral("/work/alphatrans/translations/alphatrans.pdf")}) {
    // Starts where even the name must be cut and stops one pixel short of the full path, so each
    // width forces an elision.
    for (int width = metrics.horizontalAdvance(NameOnly(path)) / 2; width < metrics.horizontalAdvance(path); ++width) {
      const QString shown = ElidePath(path, metrics, width);
      // QFontMetrics rounds to whole pixels, so a text 100.4 wide would pass there as 100; the
      // fractional metrics catch it.
      EXPECT_LE(exact.horizontalAdvance(shown), width) << shown.toStdString();
    }
  }
}

TEST(PathHelpers, MakePathCreatesEveryFolderBeforeTheLastSlash) {
  TempFolder dir;
  MakePath(dir.QPath("out/a/b/"));
  EXPECT_TRUE(QFileInfo(dir.QPath("out/a/b")).isDir());
  // Without a closing slash the last part is taken as a file name: "two/a" is made, "b" is not.
  MakePath(dir.QPath("two/a/b"));
  EXPECT_TRUE(QFileInfo(dir.QPath("two/a")).isDir());
  EXPECT_FALSE(QFileInfo::exists(dir.QPath("two/a/b")));
  MakePath(dir.QPath("out/a/b/"));  // existing folders are no error
  EXPECT_TRUE(QFileInfo(dir.QPath("out/a/b")).isDir());
  // Neither text holds a slash, so there is no folder to make.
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
  // 3 GiB is 3221225472, above the 2147483647 a signed 32-bit size can hold, so a narrowed result
  // would show here.
  ASSERT_EQ(::ftruncate(fd, int64_t{3} << 30), 0);  // 3 GiB, no blocks
  ::close(fd);
  ASSERT_EQ(::mkfifo(dir.Path("fifo").c_str(), 0644), 0);
  EXPECT_EQ(filesize(dir.QPath("five")), 5);
  EXPECT_EQ(filesize(dir.QPath("empty")), 0);
  EXPECT_EQ(filesize(dir.QPath("sparse")), int64_t{3} << 30);
  EXPECT_EQ(filesize(dir.QPath()), 0);  // a folder
  // The pipe has no writer, so a size found by opening and reading it could block.
  EXPECT_EQ(filesize(dir.QPath("fifo")), 0);
  EXPECT_EQ(filesize(dir.QPath("missing")), 0);
  EXPECT_EQ(filesize(QStringLiteral("/dev/zero")), 0);
}

// The folder picker opens where the typed destination leads, as far as that exists.
TEST(PathHelpers, ThePickerOpensAtTheNearestExistingFolderOfTheDestination) {
  TempFolder dir;
  const std::string home = dir.Path("home");
  // The closing slash makes "a" as well as the home folder above it.
  MakePath(QString::fromStdString(home + "/a/"));
  WriteText(dir.Path("file"), "not a folder");
  // Kept because later tests in this process read the same environment.
  const QByteArray oldHome = qgetenv("HOME");
  setenv("HOME", home.c_str(), 1);
  struct Case {
    std::string typed, start;
  } cases[] = {
      {"~", home},
      {"~/x", home},
      {" ~/a/missing/deeper\t", home + "/a"},
      {"~/a/", home + "/a"},
      {dir.Path("a-file-on-the-way"), dir.Path()},
      {dir.Path("file/x"), dir.Path()},
      {"/no-such-folder-here/x", "/"},
      {"out", home},  // not a full path: nothing to go by
      {"", home},
  };
  for (const Case& c : cases) {
    // " ~/a/missing/deeper\t" loses its outer blanks, "~" becomes home, and the two absent folders
    // are dropped, leaving home + "/a". In "file/x" the parent exists but is a regular file, so
    // the answer is the folder above it. EXPECT, unlike ASSERT, lets the loop go on to the line
    // that restores HOME.
    EXPECT_EQ(PickerStartFolder(QString::fromStdString(c.typed)), QString::fromStdString(c.start)) << c.typed;
  }
  qputenv("HOME", oldHome);
}
