// The main window's file list (Form1): adding PDF files by the open dialog or by dropping them,
// each row with its size and page count; removing rows; the list's pop-up menu; and the hint shown
// over the empty list.
#include <QMenu>
#include <QTreeWidget>

#include "busy_window.h"
#include "form_layout.h"
#include "main_window.h"
#include "page_counter.h"
#include "path_helpers.h"
#include "platform/services.h"

namespace folio {

QString SizeText(int64_t bytes) {
  if (bytes < 1000) return QString::number(bytes);
  if (bytes < 1000000) return QString::number(bytes / 1024) + QStringLiteral(" Kb");
  return QString::number(bytes / 1048576) + QStringLiteral(" Mb");
}

void Form1::m_source_Click() {
  const QStringList files = forms::AppDialogs().OpenFiles(
      this, QStringLiteral("选择要转换的文件"), QStringLiteral("PDF文件 (*.[pP][dD][fF]);;全部文件 (*)"));
  for (const QString& file : files) {
    AddFileToList(file);
    if (files.size() > 1) {
      forms::PumpOnce();
      if (forms::EndRequested()) return;
    }
  }
}

void Form1::AddFileToList(const QString& path) {
  auto* row = new QTreeWidgetItem(LW1, {path});
  // The column is too narrow for most paths: it shows their file names (ElidePath), this the whole.
  row->setToolTip(0, path);
  if (GetFileExtension(path).toUpper() == QLatin1String("PDF")) row->setIcon(0, pdfIcon);
  row->setText(1, SizeText(filesize(path)));
  int32_t pages = 0;
  {
    const auto busy = Form3::Show(*this);
    busy->Label1->setText(QStringLiteral("请等待..."));
    forms::PumpOnce();
    pages = CountPdfPages(path);
  }
  row->setText(2, pages == 0 ? QStringLiteral("Unknown") : QString::number(pages));
}

void Form1::AddDroppedFiles(const QList<QUrl>& urls) {
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) AddFileToList(url.toLocalFile());
  }
}

void Form1::m_remove_pdf_Click() {
  const QList<QTreeWidgetItem*> selected = LW1->selectedItems();
  if (!selected.isEmpty()) delete selected.front();
}

void Form1::m_remove_all_pdf_Click() { LW1->clear(); }

void Form1::LW1_MouseUp(Qt::MouseButton button, const QPoint& inList) {
  if (button != Qt::RightButton) return;
  const QPoint atClient = LW1->pos() + inList + FR1->pos() + QPoint(Px(10), Px(10));
  popupMenu(*mContext, Client->mapToGlobal(atClient));
}

void Form1::Timer1_Timer() {
  Picture3->setVisible(LW1->topLevelItemCount() == 0);
  Picture3->resize(Label1->width() + Label1->x() + Px(10), Label1->height() + Px(10));
  Picture3->move(LW1->x() + Px(70), LW1->y() + Px(400));
}

}  // namespace folio
