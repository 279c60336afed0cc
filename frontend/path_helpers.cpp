/*
 * Splits and shortens path texts, resolves a typed folder, and does the small disk and widget jobs
 * that go with them. The text functions work on characters alone and don't check that a path
 * exists; PickerStartFolder, filesize and MakePath ask the file system. PickerStartFolder builds
 * on FullFolderPath, and ElidePath on NameOnly and ParentFolder. Nothing is kept between calls.
 */
#include "path_helpers.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPalette>
#include <QTreeWidget>

#include "platform/ole_color.h"
#include "platform/services.h"

namespace folio {

namespace {

constexpr QChar kSeparator = QLatin1Char('/');

}  // namespace

QString WithoutExtension(const QString& path) {
  const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
  const qsizetype slash = path.lastIndexOf(kSeparator);
  // A last dot before the last "/" belongs to a folder: "/in.d/report" stays whole. Without a "/",
  // slash is -1 and any dot counts.
  if (dot >= 0 && slash < dot) return path.left(dot);
  return path;
}

// Without a "/", lastIndexOf gives -1, so the cut starts at 0 and keeps everything.
QString NameOnly(const QString& path) { return path.mid(path.lastIndexOf(kSeparator) + 1); }

QString GetFileExtension(const QString& path) {
  const QString name = NameOnly(path);
  const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? QString() : name.mid(dot + 1);
}

QString ParentFolder(const QString& path) { return path.left(path.lastIndexOf(kSeparator) + 1); }

QString FullFolderPath(const QString& typed) {
  const QString path = typed.trimmed();
  // mid(1) drops the "~" but keeps the "/" after it. "~name" matches neither form and ends as "".
  if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/"))) return QDir::homePath() + path.mid(1);
  return path.startsWith(kSeparator) ? path : QString();
}

QString PickerStartFolder(const QString& typed) {
  const QString full = FullFolderPath(typed);
  if (full.isEmpty()) return QDir::homePath();
  // cleanPath removes a trailing "/", so each turn of the loop climbs one real level; the climb
  // ends at "/" at the latest.
  QString folder = QDir::cleanPath(full);
  while (!QFileInfo(folder).isDir() && folder != QLatin1String("/")) {
    const qsizetype slash = folder.lastIndexOf(kSeparator);
    folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
  }
  return folder;
}

int64_t filesize(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return static_cast<int64_t>(st.st_size);
}

void MakePath(const QString& path) {
  for (qsizetype i = path.indexOf(kSeparator); i >= 0; i = path.indexOf(kSeparator, i + 1)) {
    // The text before the root's "/" is empty, so there is nothing to create. For "/out/a/b.pdf"
    // the later turns create "/out", then "/out/a".
    if (i == 0) continue;  // the root
    ::mkdir(QFile::encodeName(path.left(i)).constData(), 0777);
  }
}

QString ElidePath(const QString& path, const QFontMetricsF& metrics, int width) {
  // Measured to the fraction of a pixel: the list cuts again whatever is wider than its room by any
  // fraction, and that cut would take the end of the file name.
  if (metrics.horizontalAdvance(path) <= width) return path;
  const QString name = NameOnly(path);
  const QString tail = QStringLiteral("…/") + name;
  if (name.isEmpty() || metrics.horizontalAdvance(tail) > width) {
    return metrics.elidedText(name.isEmpty() ? path : name, Qt::ElideMiddle, width);
  }
  // The longest start of the folders that fits before the cut: widths grow with the length.
  const QString folder = ParentFolder(path);
  qsizetype fits = 0, tooLong = folder.size();
  // Halving keeps two facts: a start of `fits` characters fits, since the tail alone does, and one
  // of `tooLong` doesn't, since the whole path was too wide.
  while (tooLong - fits > 1) {
    const qsizetype middle = (fits + tooLong) / 2;
    (metrics.horizontalAdvance(folder.left(middle) + tail) <= width ? fits : tooLong) = middle;
  }
  // Cutting between the two halves of a surrogate pair would leave a broken character, so the
  // first half goes too.
  if (fits > 0 && folder.at(fits - 1).isHighSurrogate()) --fits;
  return folder.left(fits) + tail;
}

QString BrowseForFolder(QWidget* owner, const QString& start) { return forms::AppDialogs().PickFolder(owner, start); }

void EnableTextBox(QLineEdit& box, bool enabled) {
  box.setEnabled(enabled);
  QPalette palette = box.palette();
  const forms::ColorRef colour = forms::SystemColor(enabled ? 5 : 15);  // window, button face
  // Set in every group, so the colour doesn't change with the window's focus or the box's state.
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, QColor(forms::ColorRefToRgb(colour)));
  }
  box.setPalette(palette);
}

void SetFullRowSelect(QTreeWidget& list) { list.setSelectionBehavior(QAbstractItemView::SelectRows); }

void InitControls() {}

}  // namespace folio
