// The batch run with the real library in a process of its own (tests/frontend/batchrun.cpp) on PDFs
// that real producers made: as an unprivileged user among inputs that cannot be converted, on a
// 300-page document, and under two locales.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QRegularExpression>
#include <map>

#include "app_test_support.h"
#include "fixtures/producers.h"

using namespace folio::testing;

namespace {

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

struct Row {
  int icon;
  std::string reason, path;
};
struct BatchResult {
  int code = -1;
  std::vector<Row> rows;
  std::vector<std::string> messages;
  std::string decimal, err;
};

// Runs batchrun on `files`; `prefix` runs it through another program (setpriv), `locale` sets
// LC_ALL. The library is the build's.
BatchResult Batch(const char* format, const std::string& out, const std::vector<std::string>& files,
                  const QStringList& prefix = {}, const QString& locale = QStringLiteral("C.UTF-8")) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"LANG", "LANGUAGE", "LC_NUMERIC", "LC_CTYPE"}) env.remove(QString::fromLatin1(name));
  env.insert(QStringLiteral("LC_ALL"), locale);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ASAN_OPTIONS"), QStringLiteral("detect_leaks=0"));
  QStringList arguments = prefix;
  arguments << QStringLiteral(FOLIO_BIN_DIR "/batchrun") << QStringLiteral(FOLIO_LIB_DIR) << QString::fromLatin1(format)
            << QString::fromStdString(out);
  for (const std::string& f : files) arguments << QString::fromStdString(f);
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(arguments.takeFirst(), arguments);
  p.waitForFinished(600000);
  BatchResult r;
  r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.err = QString::fromUtf8(p.readAllStandardError()).toStdString();
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QStringList f = line.split(QLatin1Char('\t'));
    if (line.startsWith(QStringLiteral("message "))) {
      r.messages.push_back(f.value(1).toStdString());
    } else if (line.startsWith(QStringLiteral("decimal "))) {
      r.decimal = line.mid(8).toStdString();
    } else if (f.size() == 3) {
      r.rows.push_back({f[0].toInt(), f[1].toStdString(), f[2].toStdString()});
    }
  }
  return r;
}

// Every file under `folder` (FIFOs and folders aside) with the SHA-256 of its bytes.
std::map<QString, QByteArray> Checksums(const std::string& folder) {
  std::map<QString, QByteArray> sums;
  QDirIterator it(QString::fromStdString(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) continue;
    sums[path] = QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
  }
  return sums;
}

// A LibreOffice document of Chinese paragraphs with a few Latin words; its words for the checks.
const char* const kChineseWords[] = {"春天的河流穿过古老的城市", "图书馆里有三千本书", "Lotus"};

std::string ChinesePdf() {
  std::string body;
  for (const char* w : kChineseWords) body += std::string("<text:p text:style-name=\"L\">") + w + "。</text:p>\n";
  body += "<text:p text:style-name=\"J\">在很久以前，山脚下有一个小村庄，村里的人们每天早上都去田里工作，晚上回家吃饭。</text:p>\n";
  return folio::test::LibreOffice("chinese", folio::test::FlatOdt(body));
}

std::string ProsePdf() {
  return folio::test::Groff("prose", ".PP\nQuillwort meadows border the estuary at 12.5 knots.\n", "-ms");
}

std::string TablePdf() {
  return folio::test::Groff("table", ".TS\nbox;\nl l n.\nHeron\tSandpiper\t3.25\nEgret\tPlover\t17.5\n.TE\n", "-ms -t");
}

// A page per "Folio N" paragraph, 300 of them.
std::string LongPdf() {
  std::string source;
  for (int page = 1; page <= 300; ++page) {
    source += ".PP\nFolio " + std::to_string(page) + " holds a paragraph of plain words about the tide.\n.bp\n";
  }
  return folio::test::Groff("long", source, "-ms");
}

// The text LibreOffice reads from each RTF, keyed by the RTF's path.
std::map<std::string, std::string> OpenedByLibreOffice(const std::string& work, const std::vector<std::string>& rtfs) {
  std::string command = "cd '" + work + "' && timeout 180 soffice --headless --norestore -env:UserInstallation=file://" +
                        work + "/profile --convert-to txt:Text --outdir '" + work + "/txt'";
  for (const std::string& rtf : rtfs) command += " '" + rtf + "'";
  EXPECT_TRUE(Shell(command + " >/dev/null 2>&1"));
  std::map<std::string, std::string> texts;
  for (const std::string& rtf : rtfs) {
    const std::string base = rtf.substr(rtf.rfind('/') + 1);
    texts[rtf] = ReadText(work + "/txt/" + base.substr(0, base.size() - 4) + ".txt");
  }
  return texts;
}

class RealBatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(RealLibraryProblem(), "");
    if (!Shell("command -v groff >/dev/null && command -v ps2pdf >/dev/null && command -v soffice >/dev/null")) {
      GTEST_SKIP() << "this machine lacks groff, ghostscript or LibreOffice (scripts/deps installs them)";
    }
    ::chmod(dir.Path().c_str(), 0755);
  }
  void Copy(const std::string& from, const std::string& to) {
    ASSERT_FALSE(from.empty()) << "the producer made no PDF";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(from), QString::fromStdString(to))) << to;
  }
  TempFolder dir;
};

TEST_F(RealBatchTest, AnUnprivilegedUsersBatchWritesTheGoodFilesAndNamesWhatIsWrongWithTheRest) {
  if (::getuid() != 0) GTEST_SKIP() << "needs root to run the batch as another user";
  const std::string in = dir.Path("in"), readOnly = dir.Path("read-only");
  for (const std::string& folder : {in, readOnly}) ::mkdir(folder.c_str(), 0755);
  ASSERT_EQ(::chown(in.c_str(), 65534, 65534), 0);
  const std::string chinese = in + "/中文文档.pdf";
  Copy(ProsePdf(), in + "/prose.pdf");
  Copy(ChinesePdf(), chinese);
  Copy(ProsePdf(), in + "/secret.pdf");
  ::chmod((in + "/secret.pdf").c_str(), 0600);
  Copy(TablePdf(), readOnly + "/table.pdf");
  ::chmod(readOnly.c_str(), 0555);
  WriteText(in + "/text.pdf", "plain words, no PDF\n");
  WriteText(in + "/zero.pdf", "");
  WriteText(in + "/cut.pdf", ReadText(in + "/prose.pdf").substr(0, 200));
  ASSERT_EQ(::mkfifo((in + "/pipe.pdf").c_str(), 0644), 0);
  const auto before = Checksums(dir.Path());

  const QStringList asNobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                                QStringLiteral("--clear-groups")};
  const std::vector<std::string> files = {in + "/prose.pdf", chinese, in + "/missing.pdf", in + "/secret.pdf",
                                          readOnly + "/table.pdf", in + "/text.pdf", in + "/cut.pdf", in + "/zero.pdf",
                                          in + "/pipe.pdf"};
  const BatchResult run = Batch("normal", "-", files, asNobody);
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.rows.size(), files.size()) << run.err;
  const std::vector<std::pair<int, std::string>> expected = {
      {3, ""},
      {3, ""},
      {2, "文件不存在"},
      {2, "无法读取文件"},
      {2, "无法写入输出文件夹"},
      {2, "不是PDF文件"},
      {2, "PDF文件已损坏或无法转换"},
      {2, "文件为空"},
      {2, "不是PDF文件"}};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(run.rows[i].path, files[i]);
    EXPECT_EQ(std::pair(run.rows[i].icon, run.rows[i].reason), expected[i]) << files[i];
  }
  // The file for the read-only folder failed before the library was called: no message box of its
  // own stopped the batch, only the end's.
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0].substr(0, run.messages[0].find('\n')), "转换完成：成功 2 个，失败 7 个，跳过 0 个");

  // The two RTFs are new; nothing else anywhere changed or appeared.
  auto after = Checksums(dir.Path());
  EXPECT_EQ(after.erase(QString::fromStdString(in + "/prose.rtf")) + after.erase(QString::fromStdString(in + "/中文文档.rtf")), 2u);
  EXPECT_EQ(after, before);

  // A word processor reads the source's words back, Chinese too, and no RTF markup as text: a file
  // that is not RTF would open as plain text, its control words and all.
  const auto texts = OpenedByLibreOffice(dir.Path(), {in + "/prose.rtf", in + "/中文文档.rtf"});
  const std::string& prose = texts.at(in + "/prose.rtf");
  const std::string& hanzi = texts.at(in + "/中文文档.rtf");
  EXPECT_NE(prose.find("Quillwort meadows border the estuary at 12.5 knots."), std::string::npos) << prose;
  for (const char* w : kChineseWords) EXPECT_NE(hanzi.find(w), std::string::npos) << w << "\n" << hanzi;
  const QRegularExpression controlWord(QStringLiteral("\\\\[a-z]+"));
  for (const std::string* text : {&prose, &hanzi}) {
    EXPECT_FALSE(QString::fromStdString(*text).contains(controlWord)) << *text;
  }
}

// The same judgement as the program's own user, where the test cannot switch users. The batch runs
// in a process of its own: with the library loaded in the test's process, LeakSanitizer's check at
// its end can crash reading that library's thread-local storage (a fault of the sanitizer's runtime
// with this C library, which comes and goes with the test program's layout).
TEST_F(RealBatchTest, TheGoodFilesAreConvertedAndTheRestNamedWhatIsWrong) {
  const std::string in = dir.Path("in");
  ::mkdir(in.c_str(), 0755);
  Copy(ProsePdf(), in + "/prose.pdf");
  Copy(TablePdf(), in + "/table.pdf");
  WriteText(in + "/text.pdf", "plain words, no PDF\n");
  WriteText(in + "/zero.pdf", "");
  WriteText(in + "/cut.pdf", ReadText(in + "/prose.pdf").substr(0, 200));
  ASSERT_EQ(::mkfifo((in + "/pipe.pdf").c_str(), 0600), 0);
  const auto before = Checksums(in);
  const std::vector<std::string> files = {in + "/prose.pdf", in + "/table.pdf", in + "/missing.pdf", in + "/text.pdf",
                                          in + "/zero.pdf",  in + "/cut.pdf",   in + "/pipe.pdf"};
  const BatchResult run = Batch("normal", "-", files);
  ASSERT_EQ(run.code, 0) << run.err;
  ASSERT_EQ(run.rows.size(), files.size()) << run.err;
  const std::vector<std::pair<int, std::string>> expected = {
      {3, ""}, {3, ""}, {2, "文件不存在"}, {2, "不是PDF文件"}, {2, "文件为空"}, {2, "PDF文件已损坏或无法转换"}, {2, "不是PDF文件"}};
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(std::pair(run.rows[i].icon, run.rows[i].reason), expected[i]) << files[i];
  }
  auto after = Checksums(in);
  EXPECT_EQ(after.erase(QString::fromStdString(in + "/prose.rtf")) + after.erase(QString::fromStdString(in + "/table.rtf")), 2u);
  EXPECT_EQ(after, before);  // nothing else in the folder changed or appeared
  // A word processor reads the words back, and no RTF markup as text.
  const auto texts = OpenedByLibreOffice(dir.Path(), {in + "/prose.rtf", in + "/table.rtf"});
  const std::string& prose = texts.at(in + "/prose.rtf");
  const std::string& table = texts.at(in + "/table.rtf");
  EXPECT_NE(prose.find("Quillwort meadows border the estuary at 12.5 knots."), std::string::npos) << prose;
  for (const char* word : {"Heron", "Sandpiper", "Egret", "Plover"}) EXPECT_NE(table.find(word), std::string::npos) << table;
  for (const std::string* text : {&prose, &table}) EXPECT_EQ(text->find("\\par"), std::string::npos) << *text;
}

// Files the library cannot convert through no fault of the PDF are named for what the program can
// know: a save that failed (the library said so), a file encrypted with a password it lacks. A
// size limit on the files the process writes stands in for a full disk.
TEST_F(RealBatchTest, AFailedSaveAndAnEncryptedFileAreNamedSo) {
  ASSERT_TRUE(Shell("command -v qpdf >/dev/null")) << "no qpdf: scripts/deps installs it";
  const std::string prose = dir.Path("prose.pdf");
  Copy(ProsePdf(), prose);
  const std::string q = "qpdf --allow-weak-crypto --encrypt ";
  ASSERT_TRUE(Shell(q + "user owner 40 -- '" + prose + "' '" + dir.Path("rc4.pdf") + "'"));
  ASSERT_TRUE(Shell(q + "user owner 128 --use-aes=y -- '" + prose + "' '" + dir.Path("aes.pdf") + "'"));
  ASSERT_TRUE(Shell(q + "'' owner 40 -- '" + prose + "' '" + dir.Path("owner-only.pdf") + "'"));
  const std::string out = dir.Path("out");
  ::mkdir(out.c_str(), 0755);
  const BatchResult run =
      Batch("normal", out, {dir.Path("rc4.pdf"), dir.Path("aes.pdf"), dir.Path("owner-only.pdf")});
  ASSERT_EQ(run.rows.size(), 3u) << run.err;
  const std::vector<std::pair<int, std::string>> expected = {
      {2, "PDF文件已加密，无法转换"}, {2, "PDF文件已加密，无法转换"}, {3, ""}};  // no password needed to open the last
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::pair(run.rows[i].icon, run.rows[i].reason), expected[i]) << run.rows[i].path;
  }

  // The shell ignores the signal a write past the limit raises, and the program inherits that.
  const QStringList limited = {QStringLiteral("sh"), QStringLiteral("-c"),
                               QStringLiteral("trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"")};
  std::string paragraphs;  // an RTF of several kilobytes, well past the limit
  for (int i = 0; i < 30; ++i) paragraphs += ".PP\nParagraph " + std::to_string(i) + " of plain words about the tide.\n";
  const std::string wordy = dir.Path("wordy.pdf");
  Copy(folio::test::Groff("wordy", paragraphs, "-ms"), wordy);
  // Every layout: the library says so after a failed save, whichever writer made the document.
  for (const char* format : {"normal", "frame", "simple"}) {
    SCOPED_TRACE(format);
    const std::string full = dir.Path(std::string("full-") + format);
    ::mkdir(full.c_str(), 0755);
    const BatchResult unsaved = Batch(format, full, {wordy}, limited);
    ASSERT_EQ(unsaved.rows.size(), 1u) << unsaved.err;
    EXPECT_EQ(std::pair(unsaved.rows[0].icon, unsaved.rows[0].reason),
              std::pair(2, std::string("RTF文件保存失败，请检查磁盘空间")));
    ASSERT_EQ(unsaved.messages.size(), 2u) << unsaved.err;  // the library's own, then the end of the run
    EXPECT_EQ(unsaved.messages[0].rfind("Converted Document Could Not be Saved", 0), 0u) << unsaved.messages[0];
    EXPECT_TRUE(QDir(QString::fromStdString(full)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
  }
}

// A PDF that happens to end in .rtf, listed beside the PDF whose RTF would take its name: it keeps
// its bytes, and both are converted under names of their own.
TEST_F(RealBatchTest, AListedFileIsNeverWrittenOver) {
  const std::string in = dir.Path("in");
  ::mkdir(in.c_str(), 0755);
  Copy(ProsePdf(), in + "/report.pdf");
  Copy(TablePdf(), in + "/report.rtf");
  const auto before = Checksums(in);
  const BatchResult run = Batch("normal", "-", {in + "/report.pdf", in + "/report.rtf"});
  ASSERT_EQ(run.rows.size(), 2u) << run.err;
  const QString second = QString::fromStdString(in + "/report (2).rtf"), third = QString::fromStdString(in + "/report (3).rtf");
  // Each row says where its renamed RTF went.
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(std::pair(run.rows[i].icon, run.rows[i].reason), std::pair(3, "已保存为 " + (i == 0 ? second : third).toStdString()));
  }
  auto after = Checksums(in);
  ASSERT_EQ(after.count(second) + after.count(third), 2u);
  EXPECT_NE(ReadText(second.toStdString()).find("Quillwort meadows"), std::string::npos);
  EXPECT_NE(ReadText(third.toStdString()).find("Heron"), std::string::npos);
  after.erase(second);
  after.erase(third);
  EXPECT_EQ(after, before);  // the listed files as they were, and nothing else
}

TEST_F(RealBatchTest, AThreeHundredPageDocumentIsConvertedWhole) {
  const std::string pdf = dir.Path("long.pdf");
  Copy(LongPdf(), pdf);
  const BatchResult run = Batch("normal", "-", {pdf});
  ASSERT_EQ(run.rows.size(), 1u) << run.err;
  EXPECT_EQ(run.rows[0].icon, 3) << run.rows[0].reason;
  const std::string rtf = ReadText(dir.Path("long.rtf"));
  for (const char* folio : {"Folio 1 holds", "Folio 150 holds", "Folio 300 holds"}) {
    EXPECT_NE(rtf.find(folio), std::string::npos) << folio;
  }
}

TEST_F(RealBatchTest, TheLocaleChangesNoByteOfTheRtf) {
  ASSERT_TRUE(Shell("locale -a | grep -qx 'de_DE.utf8'")) << "no de_DE.UTF-8 locale: scripts/deps generates it";
  std::vector<std::string> pdfs = {dir.Path("chinese.pdf"), dir.Path("prose.pdf"), dir.Path("table.pdf")};
  Copy(ChinesePdf(), pdfs[0]);
  Copy(ProsePdf(), pdfs[1]);
  Copy(TablePdf(), pdfs[2]);
  // Each family as far as the library writes it: Normal always; a family whose writer is not there
  // yet fails every file alike under both locales.
  for (const char* format : {"simple", "normal", "frame"}) {
    std::map<std::string, std::vector<std::string>> outputs;
    std::map<std::string, std::vector<int>> icons;
    for (const char* locale : {"de_DE.UTF-8", "C.UTF-8"}) {
      const std::string out = dir.Path(std::string(format) + "-" + locale);
      ::mkdir(out.c_str(), 0755);
      const BatchResult run = Batch(format, out, pdfs, {}, QString::fromLatin1(locale));
      EXPECT_EQ(run.decimal, std::string(locale)[0] == 'd' ? "," : ".") << "the locale was not applied";
      for (const Row& row : run.rows) icons[locale].push_back(row.icon);
      for (const std::string& name : {"chinese.rtf", "prose.rtf", "table.rtf"}) outputs[locale].push_back(ReadText(out + "/" + name));
    }
    EXPECT_EQ(icons["de_DE.UTF-8"], icons["C.UTF-8"]) << format;
    if (std::string(format) == "normal") EXPECT_EQ(icons["C.UTF-8"], std::vector<int>(3, 3));
    EXPECT_EQ(outputs["de_DE.UTF-8"], outputs["C.UTF-8"]) << format;
  }
}

}  // namespace
