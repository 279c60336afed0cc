// The Simple layout's tables: a band of table lines as one auto-fitting RTF table, a row per line
// and a cell per column. Each column is as wide as it stands on the page, the table shrunk to the
// text width of six inches when it is wider, and never narrower than its widest text as it is
// set: a reader that does not fit the table to its contents keeps every cell's text on its lines.
#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "content/page_content.h"
#include "content/text_item.h"
#include "rtf/frame_writer.h"

namespace folio::rtf {
namespace {

constexpr double kTextWidth = 8640.0;  // twips: six inches, the text width of a page without a size
constexpr double kSimpleMinimumSize = 9.0;  // points: the Simple layout sets no smaller text
constexpr double kSmallestSize = 4.0;       // points: a table shrunk to the text width sets no smaller
// Room for a face the reader puts in for the source's font, a little wider than it.
constexpr double kFaceRoom = 1.08;
constexpr double kCellRoom = 40.0;  // twips beside the text in every cell
constexpr double kEmptyColumn = 360.0;  // twips: a column without text
constexpr double kLargest = 1.0e7;      // twips: a bound for coordinates of hostile files

bool InTable(const C_PDF_TextItem* item, int32_t band) {
  return item && item->isText && item->kind != C_PDF_TextItem::kPicture && item->IsTextLine != 1 &&
         item->IsSpreadText != 1 && item->BandId == band;
}

double Finite(double v) { return std::isfinite(v) ? std::clamp(v, -kLargest, kLargest) : 0.0; }

// What a column takes from its items: where it starts and ends on the page (points) and the width
// its widest text needs as the Simple layout sets it (twips).
struct Column {
  double left = 0.0, right = 0.0, need = 0.0;
  bool seen = false;
};

}  // namespace

std::vector<int32_t> C_RTF_FrameWriter::TableCellBounds(const C_PDF_TextItem* first, int32_t columns,
                                                        double& sizeScale) const {
  std::vector<Column> cols(size_t(std::max(columns, 0)));
  for (const C_PDF_TextItem* it = first; InTable(it, tableLineBand); it = it->next) {
    if (it->ColumnNumber < 1) continue;
    if (size_t(it->ColumnNumber) > cols.size()) cols.resize(size_t(it->ColumnNumber));
    Column& c = cols[size_t(it->ColumnNumber) - 1];
    const double left = Finite(it->left), right = std::max(left, Finite(it->end));
    const double size = std::isfinite(it->meanSize) && it->meanSize > 0.0 ? it->meanSize : kSimpleMinimumSize;
    // Sizes are set in whole half-points, and none below the Simple layout's smallest.
    const double set = std::floor(2.0 * std::max(size, kSimpleMinimumSize)) / 2.0;
    const double need = (right - left) * std::min(set / size, 100.0) * 20.0 * kFaceRoom + kCellRoom;
    c.left = c.seen ? std::min(c.left, left) : left;
    c.right = c.seen ? std::max(c.right, right) : right;
    c.need = std::max(c.need, std::min(need, kLargest));
    c.seen = true;
  }
  // A column reaches from its left edge to the next column's, the last one to its right end.
  std::vector<double> width(cols.size(), kEmptyColumn), need(cols.size(), kEmptyColumn);
  double total = 0.0;
  const Column* after = nullptr;  // the next column with text
  for (size_t k = cols.size(); k-- > 0;) {
    if (!cols[k].seen) continue;
    double reach = cols[k].right;
    if (after && after->left > cols[k].left) reach = std::max(reach, after->left);
    after = &cols[k];
    width[k] = (reach - cols[k].left) * 20.0;
    need[k] = cols[k].need;
    total += width[k];
  }
  if (total > kTextWidth)
    for (double& w : width) w *= kTextWidth / total;
  // No column narrower than its text; what that adds is taken back from the columns with room to
  // spare, as far as they have it.
  double wanted = 0.0, spare = 0.0;
  for (size_t k = 0; k < width.size(); ++k) {
    width[k] = std::max(width[k], need[k]);
    wanted += need[k];
    spare += width[k] - need[k];
  }
  const double over = std::accumulate(width.begin(), width.end(), 0.0) - kTextWidth;
  if (over > 0.0 && spare > 0.0) {
    const double part = std::min(over, spare) / spare;
    for (size_t k = 0; k < width.size(); ++k) width[k] -= (width[k] - need[k]) * part;
  }
  // Texts that need more than the text width are set smaller, all by one factor, to fit it.
  sizeScale = 1.0;
  if (wanted > kTextWidth) {
    sizeScale = std::max(kTextWidth / wanted, kSmallestSize / kSimpleMinimumSize);
    for (double& w : width) w *= sizeScale;
  }
  std::vector<int32_t> bounds;
  double at = 0.0;
  for (double w : width) {
    at += std::max(w, 20.0);
    bounds.push_back(int32_t(std::min(at, kLargest)));
  }
  return bounds;
}

C_PDF_TextItem* C_RTF_FrameWriter::WriteTable(C_PDF_TextItem* first) {
  const int32_t columns = std::max(pageContent ? pageContent->BlockBounds.highestColumn : 0, 0);
  double sizeScale = 1.0;
  const std::vector<int32_t> bounds = TableCellBounds(first, columns, sizeScale);
  int32_t rowLine = -1;
  bool rowOpen = false;
  int32_t cells = 0;  // cells written in the open row
  // The row's properties follow its cells. A row declares a boundary for every cell it holds: a
  // reader drops the text of a cell past the last boundary.
  auto closeRow = [&](const char* filler) {
    for (; cells < columns; ++cells) out.Append(filler);
    out.Append("\n{\\trowd\\trautofit1\\intbl");
    const int32_t declared = std::max(columns, cells);
    for (int32_t k = 0; k < declared; ++k) {
      // A row with more cells than the table has columns (numbers out of order) gives each extra
      // cell the room of an empty column.
      const size_t n = bounds.size();
      const int64_t bound = size_t(k) < n ? bounds[size_t(k)]
                                          : (n ? bounds[n - 1] : 0) + int64_t(kEmptyColumn) * (int64_t(k) - int64_t(n) + 1);
      out.Printf("\n\\cltxlrtb\\clftsWidth1\\cellx%d", int32_t(std::min<int64_t>(bound, int64_t(kLargest))));
    }
    out.Append("\n\\row}");
  };
  out.Append("\\par\\pard{");
  runSizeScale = sizeScale;
  C_PDF_TextItem* last = nullptr;
  C_PDF_TextItem* item = first;
  for (; InTable(item, tableLineBand); item = item->next) {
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
  runSizeScale = 1.0;
  if (rowOpen) closeRow("\n{}\\cell");
  out.Append("\n\n}");
  return item ? last : nullptr;
}

}  // namespace folio::rtf
