// The Simple layout's tables: a band of table lines as one auto-fitting RTF table, a row per line
// and a cell per column, every cell an equal share of six inches.
#include <algorithm>

#include "content/page_content.h"
#include "content/text_item.h"
#include "rtf/frame_writer.h"

namespace folio::rtf {
namespace {

constexpr int64_t kTableWidth = 8640;  // twips: six inches

}  // namespace

C_PDF_TextItem* C_RTF_FrameWriter::WriteTable(C_PDF_TextItem* first) {
  const int32_t columns = std::max(pageContent ? pageContent->BlockBounds.highestColumn : 0, 0);
  int32_t rowLine = -1;
  bool rowOpen = false;
  int32_t cells = 0;  // cells written in the open row
  // The row's properties follow its cells. A row declares a boundary for every cell it holds: a
  // reader drops the text of a cell past the last boundary.
  auto closeRow = [&](const char* filler) {
    for (; cells < columns; ++cells) out.Append(filler);
    out.Append("\n{\\trowd\\trautofit1\\intbl");
    const int32_t declared = std::max(columns, cells);
    for (int32_t k = 1; k <= declared; ++k)
      out.Printf("\n\\cltxlrtb\\clftsWidth1\\cellx%d", int32_t(kTableWidth * k / declared));
    out.Append("\n\\row}");
  };
  out.Append("\\par\\pard{");
  C_PDF_TextItem* last = nullptr;
  C_PDF_TextItem* item = first;
  for (; item; item = item->next) {
    if (!item->isText || item->kind == C_PDF_TextItem::kPicture || item->IsTextLine == 1 ||
        item->IsSpreadText == 1 || item->BandId != tableLineBand)
      break;
    if (!rowOpen || item->LineNumber != rowLine) {
      if (rowOpen) closeRow("\n\\cell\n");
      out.Append("\n\n\\trowd\\trautofit1\\intbl");
      rowOpen = true;
      rowLine = item->LineNumber;
      cells = 0;
    }
    for (; cells < item->ColumnNumber - 1; ++cells) out.Append("\n{}\\cell");
    WriteTextItem(*item, 1);
    out.Append("\\cell");
    ++cells;
    last = item;
  }
  if (rowOpen) closeRow("\n{}\\cell");
  out.Append("\n\n}");
  return item ? last : nullptr;
}

}  // namespace folio::rtf
