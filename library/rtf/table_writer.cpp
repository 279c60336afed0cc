// The Simple layout's tables: a band of table lines as one auto-fitting RTF table, a row per line
// and a cell per column. Each column is as wide as it stands on the page, the table shrunk to the
// text width of six inches when it is wider, and never narrower than its widest text as it is
// set: a reader that does not fit the table to its contents keeps every cell's text on its lines.
// Texts that need more than six inches are set smaller, by one factor for the whole table, but no
// text below 6 points (nor below its source's size where that is smaller); a table that still needs
// more reaches into the page's margins, and past that its cells wrap between words, each column
// as wide as its widest word or figure, which no cell breaks.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <vector>

#include "content/page_content.h"
#include "content/text_item.h"
#include "rtf/frame_writer.h"
#include "rtf/link_detection.h"

namespace folio::rtf {
namespace {

constexpr double kTextWidth = 8640.0;  // twips: six inches, the text width of a page without a size
// Twips a table may reach into each margin of a page without a size (a reader's Letter page with
// margins of an inch and a quarter), keeping half an inch from the paper's edges.
constexpr double kMarginReach = 1080.0;
// Twips between a leader's tab stop and its cell's far edge: more than a reader's cell padding, so
// that the tab never moves to a line of its own.
constexpr int32_t kLeaderInset = 240;
constexpr double kSimpleMinimumSize = 9.0;  // points: the Simple layout sets no smaller text
constexpr double kSmallestSize = 6.0;       // points: a table set smaller sets no text below this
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

// A character a reader may end a line after, and before, whatever stands beside it: an East Asian
// ideograph, kana or full-width form.
bool StandsAlone(char16_t c) {
  return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
         (c >= 0xFF00 && c <= 0xFFEF);
}

// The widest piece of an item's text that a reader keeps on one line, in points as the source sets
// it: a run of characters between blanks (a word, a figure) or an East Asian character alone. The
// whole width when the item's glyph positions do not tell.
double WidestWord(const C_PDF_TextItem& item, double whole) {
  const int32_t n = std::min({ItemUnits(item), int32_t(item.text.size()), int32_t(item.positions.size())});
  if (n <= 0) return whole;
  const auto& p = item.positions;
  const double end = Finite(item.end);
  auto at = [&](int32_t i) { return i < n ? double(p[size_t(i)]) : end; };
  double widest = 0.0;
  for (int32_t i = 0; i < n;) {
    const char16_t c = item.text[size_t(i)];
    if (c == u' ' || c == 0x3000) {
      ++i;
      continue;
    }
    int32_t j = i + 1;
    // A no-break space holds its neighbours together.
    auto inWord = [&](char16_t d) { return d != u' ' && d != 0x3000 && !StandsAlone(d); };
    if (!StandsAlone(c))
      while (j < n && inWord(item.text[size_t(j)])) ++j;
    const double from = at(i), to = at(j);
    if (!std::isfinite(from) || !std::isfinite(to) || to < from) return whole;
    widest = std::max(widest, to - from);
    i = j;
  }
  return std::min(widest, whole);
}

// What a column takes from its items: where it starts and ends on the page (points) and the width
// its widest text and its widest word need as the Simple layout sets them at full size (twips,
// without the cell's room).
struct Column {
  double left = 0.0, right = 0.0, whole = 0.0, word = 0.0;
  bool seen = false;
};

}  // namespace

std::vector<int32_t> C_RTF_FrameWriter::TableCellBounds(const C_PDF_TextItem* first, int32_t columns,
                                                        double& sizeScale, int32_t& rowLeft) const {
  std::vector<Column> cols(size_t(std::max(columns, 0)));
  double smallestScale = 0.0;  // the factor below which some text would be set too small
  for (const C_PDF_TextItem* it = first; InTable(it, tableLineBand); it = it->next) {
    if (it->ColumnNumber < 1) continue;
    if (size_t(it->ColumnNumber) > cols.size()) cols.resize(size_t(it->ColumnNumber));
    Column& c = cols[size_t(it->ColumnNumber) - 1];
    const double left = Finite(it->left), right = std::max(left, Finite(it->end));
    const double size = std::isfinite(it->meanSize) && it->meanSize > 0.0 ? it->meanSize : kSimpleMinimumSize;
    // Sizes are set in whole half-points, and none below the Simple layout's smallest.
    const double set = std::floor(2.0 * std::max(size, kSimpleMinimumSize)) / 2.0;
    const double perPoint = std::min(set / size, 100.0) * 20.0 * kFaceRoom;
    smallestScale = std::max(smallestScale, std::min(size, kSmallestSize) / set);
    c.left = c.seen ? std::min(c.left, left) : left;
    c.right = c.seen ? std::max(c.right, right) : right;
    c.whole = std::max(c.whole, std::min((right - left) * perPoint, kLargest));
    c.word = std::max(c.word, std::min(WidestWord(*it, right - left) * perPoint, kLargest));
    c.seen = true;
  }
  smallestScale = std::min(smallestScale, 1.0);
  // A column reaches from its left edge to the next column's, the last one to its right end.
  std::vector<double> width(cols.size(), kEmptyColumn);
  double total = 0.0;
  const Column* after = nullptr;  // the next column with text
  for (size_t k = cols.size(); k-- > 0;) {
    if (!cols[k].seen) continue;
    double reach = cols[k].right;
    if (after && after->left > cols[k].left) reach = std::max(reach, after->left);
    after = &cols[k];
    width[k] = (reach - cols[k].left) * 20.0;
    total += width[k];
  }
  // What the columns need with their texts set at `scale`: each text on one line, or each word.
  auto needs = [&](double scale, bool words) {
    std::vector<double> need(cols.size(), kEmptyColumn);
    for (size_t k = 0; k < cols.size(); ++k)
      if (cols[k].seen) need[k] = (words ? cols[k].word : cols[k].whole) * scale + kCellRoom;
    return need;
  };
  auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
  // Texts that need more than the text width are set smaller, all by one factor, to fit it; no
  // smaller than the smallest size allows.
  sizeScale = 1.0;
  std::vector<double> need = needs(1.0, false);
  if (sum(need) > kTextWidth) {
    const double room = sum(needs(0.0, false));  // the cells' room and the empty columns
    const double text = sum(need) - room;
    sizeScale = std::clamp(text > 0.0 ? (kTextWidth - room) / text : 1.0, smallestScale, 1.0);
    need = needs(sizeScale, false);
  }
  // Past that the table takes the page's margins, and then its cells wrap: each column keeps its
  // widest word and shares the rest of the width by what its texts need beyond that.
  double limit = kTextWidth;
  if (sum(need) > kTextWidth + 1.0) {  // (not for a factor's rounding)
    limit = kTextWidth + 2.0 * kMarginReach;
    if (sum(need) > limit) {
      const std::vector<double> word = needs(sizeScale, true);
      const double extra = sum(need) - sum(word);
      const double share = extra > 0.0 ? std::max(limit - sum(word), 0.0) / extra : 0.0;
      for (size_t k = 0; k < need.size(); ++k) need[k] = word[k] + (need[k] - word[k]) * share;
    }
  }
  if (total > limit)
    for (double& w : width) w *= limit / total;
  // No column narrower than it needs; what that adds is taken back from the columns with room to
  // spare, as far as they have it.
  double spare = 0.0;
  for (size_t k = 0; k < width.size(); ++k) {
    width[k] = std::max(width[k], need[k]);
    spare += width[k] - need[k];
  }
  const double over = sum(width) - limit;
  if (over > 0.0 && spare > 0.0) {
    const double part = std::min(over, spare) / spare;
    for (size_t k = 0; k < width.size(); ++k) width[k] -= (width[k] - need[k]) * part;
  }
  // A table wider than the text width stands centred over it, into both margins as far as they go.
  const double wide = sum(width);
  rowLeft = wide > kTextWidth ? -int32_t(std::min((wide - kTextWidth) / 2.0, kMarginReach)) : 0;
  std::vector<int32_t> bounds;
  double at = rowLeft;
  for (double w : width) {
    at += std::max(w, 20.0);
    bounds.push_back(int32_t(std::min(at, kLargest)));
  }
  return bounds;
}

C_PDF_TextItem* C_RTF_FrameWriter::WriteTable(C_PDF_TextItem* first) {
  const int32_t columns = std::max(pageContent ? pageContent->BlockBounds.highestColumn : 0, 0);
  double sizeScale = 1.0;
  int32_t rowLeft = 0;
  const std::vector<int32_t> bounds = TableCellBounds(first, columns, sizeScale, rowLeft);
  // A table wider than the text width starts in the left margin.
  char rowStart[64];
  std::snprintf(rowStart, sizeof rowStart,
                rowLeft ? "\\trowd\\trautofit1\\trleft%d\\intbl" : "\\trowd\\trautofit1\\intbl", rowLeft);
  int32_t rowLine = -1;
  bool rowOpen = false;
  int32_t cells = 0;  // cells written in the open row
  // The row's properties follow its cells. A row declares a boundary for every cell it holds: a
  // reader drops the text of a cell past the last boundary.
  auto closeRow = [&](const char* filler) {
    for (; cells < columns; ++cells) out.Append(filler);
    out.Append("\n{");
    out.Append(rowStart);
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
      out.Append("\n\n");
      out.Append(rowStart);
      rowOpen = true;
      rowLine = item->LineNumber;
      cells = 0;
    }
    for (; cells < item->ColumnNumber - 1; ++cells) out.Append("\n{}\\cell");
    // A cell that a dot leader leads out of (a contents line's title before its page number) ends
    // in the leader: a right tab with dots at the cell's far edge, less room for its padding, set
    // before the cell's text (a reader takes no tab stop set after the text of a table's first cell).
    const C_PDF_TextItem* following = item->next;
    int32_t leaderStop = 0;
    if (following && following->afterLeader && following->LineNumber == item->LineNumber &&
        InTable(following, tableLineBand) && size_t(cells) < bounds.size() && ItemUnits(*item) > 0) {
      const int32_t left = cells > 0 ? bounds[size_t(cells) - 1] : rowLeft;
      leaderStop = std::max(bounds[size_t(cells)] - left - kLeaderInset, 0);
    }
    if (leaderStop > 0) out.Printf("\\tqr\\tldot\\tx%d", leaderStop);
    WriteTextItem(*item, 1);
    if (leaderStop > 0) {
      // The dots in the format of the text they follow.
      out.Append('{');
      currentStyleId = 0;
      WriteRunFormat(item->styles[size_t(ItemUnits(*item) - 1)]);
      out.Append("\\tab}");
      currentStyleId = 0;
    }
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
