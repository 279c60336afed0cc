// The batch run of the main window: every listed PDF file becomes an RTF file, one library call per
// file, with the busy window up during each call. Between files the window's messages are handled,
// so Stop, the menus and a close of the window act there. During a call the window takes no input
// (Stop alone keeps its live look) and only Escape (which cuts the file short), Stop (which cuts it
// short and ends the run) and a close of the window act, between the library's pages.
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <set>

#include "app_info.h"
#include "conversion_outcome.h"
#include "main_window.h"
#include "busy_window.h"
#include "call_watch.h"
#include "path_helpers.h"
#include "platform/forms_error.h"
#include "platform/services.h"

namespace folio {

namespace {

constexpr int kIconRole = Qt::UserRole;
constexpr int kPagesRole = Qt::UserRole + 1;  // the page count the file list showed at the start

// The outputs of one run. Two inputs of the same name going to one folder, or a PDF whose own name
// ends in .rtf, would have the second output overwrite the first file, or a listed file: an output
// that another input claimed or that is a file of the run's list gets " (2)", " (3)", … before its
// extension. Outputs are told apart by the file they resolve to, never by their spelling: the
// folder's device and inode with the name (a link to the folder is the folder), and the file's own
// device and inode once it exists (a folder that ignores letter case makes "A.rtf" the file
// "a.rtf"). A name another running conversion holds is passed over too (OutputClaim). Files left by
// earlier runs are replaced as before.
class OutputNames {
 public:
  explicit OutputNames(const QStringList& listed) {
    for (const QString& path : listed) {
      if (const auto id = IdOf(Bytes(path))) listed_.insert(*id);
    }
  }

  // Claims the output of `input` in `folder` (ending in "/") named `base`; `out` is its path. The
  // claim says why when nothing can be written.
  std::unique_ptr<OutputClaim> Claim(const QString& input, const QString& folder, const QString& base, QString& out) {
    const QString inputKey = InputKey(input);
    out = folder + base + QStringLiteral(".rtf");
    RemoveLeftoversOnce(out);
    for (int n = 2;; ++n) {
      if (!Taken(out, inputKey)) {
        auto claim = std::make_unique<OutputClaim>(Bytes(out));
        if (claim->state() != OutputClaim::State::kTaken) {
          if (claim->state() == OutputClaim::State::kClaimed) Record(*claim, inputKey);
          return claim;
        }
      }
      out = folder + base + QStringLiteral(" (%1).rtf").arg(n);
    }
  }

  // The output of `input` took its claim's name: it is a new file.
  void Kept(const OutputClaim& claim, const QString& input) { Record(claim, InputKey(input)); }

 private:
  using NameKey = std::tuple<dev_t, ino_t, std::string>;
  static std::string Bytes(const QString& path) { return QFile::encodeName(path).toStdString(); }
  static QString InputKey(const QString& input) {
    if (const auto id = IdOf(Bytes(input))) return QStringLiteral("%1:%2").arg(id->device).arg(id->inode);
    return QDir::cleanPath(QFileInfo(input).absoluteFilePath());
  }
  // The folder's identity and the name in it that a write of `out` reaches.
  static std::optional<NameKey> KeyOf(const std::string& out, std::string& target) {
    if (!FollowLinks(out, target)) return std::nullopt;
    const auto id = IdOf(FolderOf(target));
    if (!id) return std::nullopt;
    return NameKey{id->device, id->inode, target.substr(target.rfind('/') + 1)};
  }
  void Record(const OutputClaim& claim, const QString& inputKey) {
    std::string target;
    if (const auto key = KeyOf(claim.Target(), target)) owners_[*key] = inputKey;
    if (const auto id = IdOf(claim.Target())) made_[*id] = inputKey;
  }
  bool Taken(const QString& out, const QString& inputKey) const {
    std::string target;
    if (const auto key = KeyOf(Bytes(out), target)) {
      const auto owner = owners_.find(*key);
      if (owner != owners_.end()) return owner->second != inputKey;
    }
    const auto id = IdOf(target.empty() ? Bytes(out) : target);
    if (!id) return false;
    if (listed_.count(*id) > 0) return true;
    const auto made = made_.find(*id);
    return made != made_.end() && made->second != inputKey;
  }
  // Once per folder and run: a leftover that turns up during the run is the next run's.
  void RemoveLeftoversOnce(const QString& out) {
    std::string target;
    if (!FollowLinks(Bytes(out), target)) return;
    const std::string folder = FolderOf(target);
    const auto id = IdOf(folder);
    if (id && cleaned_.insert(*id).second) RemoveLeftovers(folder);
  }

  std::map<NameKey, QString> owners_;  // claimed names → the input each was claimed for
  std::map<FileId, QString> made_;     // files this run made → the input each was made for
  std::set<FileId> listed_;
  std::set<FileId> cleaned_;           // folders whose leftovers were removed
};

struct Failure {
  QString name, reason;
};

// The files the completion message names one by one. Each takes a line, two when its reason wraps:
// 15 keep the box with its button on a screen 768 pixels high.
constexpr size_t kListedFiles = 15;
// A name longer than this is cut in its middle in the message, so that it takes one line.
constexpr qsizetype kNameChars = 60;

QString NameForMessage(const QString& name) {
  if (name.size() <= kNameChars) return name;
  qsizetype head = kNameChars / 2 - 1, tail = kNameChars / 2;
  // Never half a character outside the basic plane.
  if (name[head - 1].isHighSurrogate()) --head;
  if (name[name.size() - tail].isLowSurrogate()) --tail;
  return name.left(head) + QStringLiteral("…") + name.right(tail);
}

// Whether the run ended or was stopped, its counts, and a line for each file that was not converted whole: as many as a
// message box shows on a small screen, then how many more there are (each row of the result list
// keeps its reason in its tooltip).
QString CompletionText(bool stopped, int done, int cutShort, const std::vector<Failure>& notWhole, int skipped) {
  const int failed = static_cast<int>(notWhole.size()) - cutShort;
  QString text = (stopped ? QStringLiteral("转换已停止：成功 %1 个，") : QStringLiteral("转换完成：成功 %1 个，")).arg(done);
  if (cutShort > 0) text += QStringLiteral("中断 %1 个，").arg(cutShort);
  text += QStringLiteral("失败 %1 个，跳过 %2 个").arg(failed).arg(skipped);
  const size_t listed = notWhole.size() <= kListedFiles + 1 ? notWhole.size() : kListedFiles;
  for (size_t i = 0; i < listed; ++i) {
    text += QStringLiteral("\n") + NameForMessage(notWhole[i].name) + QStringLiteral(": ") + notWhole[i].reason;
  }
  if (listed < notWhole.size()) text += QStringLiteral("\n……另有 %1 个文件，详见结果列表").arg(notWhole.size() - listed);
  return text;
}

void SetControlEnabled(QWidget* control, bool enabled) {
  if (auto* button = dynamic_cast<Button*>(control)) {
    button->SetEnabled(enabled);
  } else {
    control->setEnabled(enabled);
  }
}

}  // namespace

int Form1::RunIcon(const QTreeWidgetItem& row) { return row.data(0, kIconRole).toInt(); }

void Form1::SetRunIcon(QTreeWidgetItem& row, int icon) {
  row.setData(0, kIconRole, icon);
  row.setIcon(0, icon == 0 ? QIcon() : runIcons[icon - 1]);
}

std::vector<QWidget*> Form1::RunLockedControls() const {
  return {Option4, Option5, Option1, Option2, Option3, Option6,  Option7, LW1,  Command3,
          Command4, Command5, Check1, Check2, Button1, Button2, Button3, Text2, Command2};
}

void Form1::m_convert_Click() {
  // The menu stays live between files; a second run inside the first would convert the list again.
  if (running_) return;
  const bool haveFiles = LW1->topLevelItemCount() > 0;
  if (haveFiles && !Check1->isChecked()) {
    // A relative folder would land under whatever folder the program was started from.
    const QString typed = Text2->text();
    const QString problem = typed.trimmed().isEmpty()        ? QStringLiteral("请选择目的文件夹")
                            : FullFolderPath(typed).isEmpty() ? QStringLiteral("请输入目的文件夹的完整路径（以 / 或 ~/ 开头）")
                                                              : QString();
    if (!problem.isEmpty()) {
      forms::AppDialogs().MessageBox(problem, QString::fromLatin1(kProductName), forms::kIconExclamation);
      return;
    }
  }
  running_ = true;
  if (haveFiles) {
    for (QWidget* w : std::initializer_list<QWidget*>{Label9, Label10, Label12, Label13, Command1, LW2}) w->show();
    Button3->hide();
  }
  Command1->setEnabled(true);
  const std::vector<QWidget*> locked = RunLockedControls();
  for (QWidget* w : locked) SetControlEnabled(w, false);
  ConvertAll();
  if (!forms::EndRequested()) forms::PumpOnce();
  Command1->setEnabled(false);
  for (QWidget* w : locked) SetControlEnabled(w, true);
  running_ = false;
}

void Form1::ShowCurrentFile(const QString& name) {
  // Cut in its middle, so that both the start and the extension of a long name show; the whole
  // name is the label's tooltip.
  Label10->setText(Label10->fontMetrics().elidedText(name, Qt::ElideMiddle, Label10->width()));
  Label10->setToolTip(QStringLiteral("<p style='white-space:pre'>") + name.toHtmlEscaped() + QStringLiteral("</p>"));
}

void Form1::Command1_Click() {
  StopRequested = true;
  forms::PumpOnce();
}

Form1::FileOutcome Form1::ConvertFile(const QString& pdf, OutputClaim& claim, int pages) {
  const std::string input = QFile::encodeName(pdf).toStdString();
  // A FIFO or a device would block the library, and the program with it, for good: at the input or
  // at the output (which the claim looked at). A folder that takes no file would cost a whole
  // conversion and the library's message box.
  if (const auto refused = RefusedInput(input)) return {FileOutcome::kFailed, *refused};
  if (claim.state() != OutputClaim::State::kClaimed) return {FileOutcome::kFailed, claim.reason()};
  const std::string& output = claim.Target();
  if (const auto refused = RefusedOutput(input, output)) return {FileOutcome::kFailed, *refused};
  // The library writes a file of its own beside the output, which takes the output's place once it
  // is whole or cut short by the user: until then an older file of that name stays as it was.
  StagedOutput staged(output);
  if (!staged.Ready()) return {FileOutcome::kFailed, FolderNotWritableText()};
  const std::string& target = staged.Path();
  const FileStamp before = StampOf(target);
  int32_t result = 0;
  int written = 0;
  bool stopped = false, ended = false, saveFailed = false;
  {
    // Stop stays live, and looks it, while the rest of the window takes no input.
    const auto busy = Form3::Show(*this, Command1);
    if (forms::EndRequested()) return {FileOutcome::kFailed, QStringLiteral("已停止")};
    CallWatch watch(Command1);
    if (Option1->isChecked()) result = library->CallPaths("PDF_to_RTFSimple_VB6", input, target);
    if (Option2->isChecked()) result = library->CallPaths("PDF_to_RTFNormal_VB6", input, target);
    if (Option3->isChecked()) result = library->CallPaths("PDF_to_RTFFrame_VB6", input, target);
    written = watch.pages;
    stopped = watch.Stopped();
    ended = watch.end;
    saveFailed = watch.saveFailed;
    if (watch.stop) StopRequested = true;
  }
  const bool saved = ConversionSucceeded(result, before, target);
  if (ended) {
    // The window was closed during the call: nobody is told that this file is cut short, so it
    // must not stay under the name of a finished one.
    staged.Drop();
    return {FileOutcome::kFailed, QStringLiteral("已停止")};
  }
  const bool kept = saved && staged.Keep();
  if (kept) claim.Kept();
  forms::PumpOnce();
  if (!saved) return {FileOutcome::kFailed, FailureReason(input, output, saveFailed)};
  if (!kept) return {FileOutcome::kFailed, QStringLiteral("无法写入输出文件")};
  // Stopped after what may have been its last page, a file still counts as cut short: the list's
  // page count is only a quick scan and cannot tell.
  if (stopped) return {FileOutcome::kCutShort, CutShortText(written, pages), written};
  return {};
}

void Form1::ConvertAll() {
  StopRequested = false;
  forms::PumpOnce();
  if (forms::EndRequested()) return;
  TabStrip1->setCurrentIndex(2);
  LW2->clear();
  if (LW1->topLevelItemCount() == 0) {
    forms::AppDialogs().MessageBox(QStringLiteral("没有要转换的文件"), QString::fromLatin1(kProductName),
                                   forms::kIconExclamation);
    return;
  }
  // The run converts the list as it stands now: the list's own commands stay live between files.
  for (int i = 0; i < LW1->topLevelItemCount(); ++i) {
    const QTreeWidgetItem& listed = *LW1->topLevelItem(i);
    auto* row = new QTreeWidgetItem(LW2, {listed.text(0)});
    row->setData(0, kPagesRole, listed.text(2).toInt());
    SetRunIcon(*row, 0);
  }
  const int n = LW2->topLevelItemCount();
  // The destination cannot change during the run: its box is locked. m_convert_Click refused a
  // relative one.
  const QString destination = FullFolderPath(Text2->text());
  QStringList listed;
  for (int i = 0; i < n; ++i) listed << LW2->topLevelItem(i)->text(0);
  OutputNames names(listed);
  std::vector<Failure> notWhole;
  int done = 0, cutShort = 0, skipped = 0;
  QString lastPdf;
  for (int i = 0; i < n; ++i) {
    if (StopRequested) {
      ++skipped;
      continue;
    }
    QTreeWidgetItem& row = *LW2->topLevelItem(i);
    Label13->setText(QStringLiteral("处理中..."));
    SetRunIcon(row, 1);
    const QString pdf = row.text(0);
    lastPdf = pdf;
    ShowCurrentFile(NameOnly(pdf));
    QString base = WithoutExtension(NameOnly(pdf)).trimmed();
    if (base.isEmpty()) base = QStringLiteral("文档");
    QString folder = ParentFolder(pdf);
    if (!Check1->isChecked()) {
      folder = destination;
      if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    }
    const QString wanted = folder + base + QStringLiteral(".rtf");
    MakePath(wanted);
    QString out;
    const auto claim = names.Claim(pdf, folder, base, out);
    FileOutcome outcome;
    try {
      outcome = ConvertFile(pdf, *claim, row.data(0, kPagesRole).toInt());
      if (outcome.kind != FileOutcome::kFailed) names.Kept(*claim, pdf);
      if (forms::EndRequested()) return;  // the window was closed: its settings are saved already
      SetRunIcon(row, outcome.kind == FileOutcome::kDone ? 3 : outcome.kind == FileOutcome::kFailed ? 2 : 4);
    } catch (const forms::FormsError& e) {
      // The busy window is down already. The row keeps its in-progress icon.
      forms::PumpOnce();
      if (forms::EndRequested()) return;
      outcome = {FileOutcome::kFailed, QString::fromLocal8Bit(e.what())};
      forms::AppDialogs().MessageBox(outcome.reason, QString::fromLatin1(kProductName), forms::kIconInformation);
    }
    // An output that took another name than the PDF's says where it went.
    const QString renamed = outcome.kind != FileOutcome::kFailed && out != wanted ? QStringLiteral("已保存为 ") + out : QString();
    if (outcome.kind == FileOutcome::kDone) {
      ++done;
      row.setToolTip(0, renamed);
      continue;
    }
    if (outcome.kind == FileOutcome::kCutShort) ++cutShort;
    row.setToolTip(0, renamed.isEmpty() ? outcome.reason : outcome.reason + QStringLiteral("\n") + renamed);
    notWhole.push_back({NameOnly(pdf), outcome.reason});
  }
  if (notWhole.empty() && skipped == 0) {
    forms::AppDialogs().MessageBox(QStringLiteral("PDF文件已成功转换"), QString::fromLatin1(kProductName),
                                   forms::kIconInformation);
  } else {
    forms::AppDialogs().MessageBox(CompletionText(StopRequested, done, cutShort, notWhole, skipped), QString::fromLatin1(kProductName),
                                   forms::kIconExclamation);
  }
  Label13->setText(QStringLiteral("完成"));
  if (Check2->isChecked()) {
    // Only a folder: any other path would be handed to whatever the desktop runs for it.
    const QString folder = Check1->isChecked() ? ParentFolder(lastPdf) : destination;
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) forms::AppShell().OpenFolder(folder);
  }
}

}  // namespace folio
