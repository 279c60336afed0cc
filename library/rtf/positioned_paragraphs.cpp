// The Frame and Simple writer's blocks of lines: single lines at their place, spread text cut into
// column runs, paragraphs of text lines with their alignment and line spacing.
#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/line_grouping.h"
#include "rtf/flow_units.h"
#include "rtf/frame_writer.h"
#include "rtf/link_detection.h"

namespace folio::rtf {
namespace {

// An indent counts from this share of the block's (or run's) width right of its left edge.
constexpr double kIndentShare = 0.037;

bool IsWritten(const C_PDF_TextItem& item) { return item.isText != 0 && item.kind != C_PDF_TextItem::kPicture; }

// Block tests: which items of the chain belong to the block that the writer was handed.
bool InTableLines(const C_PDF_TextItem& item, int32_t band) {
  return IsWritten(item) && item.IsTextLine != 1 && item.IsSpreadText != 1 && item.BandId == band;
}
bool InSpreadText(const C_PDF_TextItem& item, int32_t band) {
  return IsWritten(item) && item.IsTextLine != 1 && item.IsSpreadText != 0 && item.BandId == band;
}
bool InTextLines(const C_PDF_TextItem& item, int32_t band) {
  return IsWritten(item) && item.IsTextLine != 0 && item.BandId == band;
}

// Calls `write` for each item of the block from `first` on; the result is the block's last item,
// or null when the chain ended inside it (also when `write` returns false: the block ends there
// with the chain).
C_PDF_TextItem* WalkBlock(C_PDF_TextItem* first, const std::function<bool(const C_PDF_TextItem&)>& inBlock,
                          const std::function<bool(C_PDF_TextItem&)>& write) {
  C_PDF_TextItem* last = nullptr;
  for (C_PDF_TextItem* item = first; item; item = item->next) {
    if (!inBlock(*item)) return last;
    if (!write(*item)) return nullptr;
    last = item;
  }
  return nullptr;
}

int32_t Position(double points) { return std::min(Trunc(points * 20.0), kMaxPosition); }
int32_t Top(double points) { return std::min(std::max(Trunc(points * 20.0), 1), kMaxPosition); }

char16_t LastUnit(const C_PDF_TextItem& item) {
  const int32_t n = ItemUnits(item);
  return n > 0 ? item.text[size_t(n - 1)] : u'\0';
}

// Whether the item's text ends where running text needs no blank before the next item.
bool EndsOpen(const C_PDF_TextItem& item) {
  const char16_t last = LastUnit(item);
  return last != u'\0' && last != u' ' && last != u'-';
}

// Alignments under which an indented line starts a new paragraph with a tab.
bool TabsIndents(int32_t align) { return align == 0 || align == 1 || align == 4; }

// A line of a column run: its items from `first` to `last` (indices into the run).
struct RunLine {
  size_t first, last;
};

// The run's items (in chain order) cut into lines: items of one line number, or of one baseline
// where the layout numbered no lines.
std::vector<RunLine> RunLines(const std::vector<C_PDF_TextItem*>& run) {
  std::vector<RunLine> lines;
  for (size_t i = 0; i < run.size(); ++i) {
    const C_PDF_TextItem& a = *run[i];
    if (!lines.empty()) {
      const C_PDF_TextItem& b = *run[lines.back().last];
      const bool same = a.LineNumber >= 1 ? a.LineNumber == b.LineNumber : Trunc(a.baseline) == Trunc(b.baseline);
      if (same) {
        lines.back().last = i;
        continue;
      }
    }
    lines.push_back({i, i});
  }
  return lines;
}

}  // namespace

bool IsDecimalCommaNumber(const char16_t* text, int32_t length) {
  if (length <= 0) return false;
  int32_t commas = 0, lastComma = -1, lastDigit = -1;
  bool point = false;
  for (int32_t i = 0; i < length; ++i) {
    const char16_t c = text[i];
    if (IsUnicodeLetter(c)) return false;
    if (IsUnicodeDigit(c)) lastDigit = i;
    if (c == u',') {
      ++commas;
      lastComma = i;
    }
    if (c == u'.') point = true;
  }
  if (lastDigit < 0) return false;
  if (lastComma >= 0 && lastDigit - lastComma == 3) return false;
  return commas % 2 == 1 && !point;
}

void FlagColumnParagraphEnds(const std::vector<C_PDF_TextItem*>& run, C_PDF_Document* document) {
  const std::vector<RunLine> lines = RunLines(run);
  auto first = [&](size_t l) { return run[lines[l].first]; };
  auto last = [&](size_t l) { return run[lines[l].last]; };
  auto y = [&](size_t l) { return double(Trunc(first(l)->baseline)); };
  auto length = [&](size_t l) { return double(last(l)->end) - double(first(l)->left); };
  auto size = [&](size_t l) {
    double most = 0.0;
    for (size_t i = lines[l].first; i <= lines[l].last; ++i) most = std::max(most, run[i]->meanSize);
    return most;
  };
  double g0 = 100000.0;
  for (size_t l = 2; l < lines.size(); ++l) {
    const size_t p = l - 1, q = l - 2;
    if (size(p) - size(l) > 1.5) last(p)->ParagraphEnd = 1;
    const int32_t fontP = FontIdentity(document, first(p)), fontThis = FontIdentity(document, first(l));
    if (fontP != 0 && fontThis != 0 && fontP != fontThis) last(p)->ParagraphEnd = 1;
    if (0.75 * length(l) > length(p)) last(p)->ParagraphEnd = 1;
    if (0.75 * length(p) > length(l)) last(l)->ParagraphEnd = 1;
    const double g1 = y(p) - y(q), g2 = y(l) - y(p);
    if (g1 > 1.44 * g2 || g1 > 1.44 * g0) last(q)->ParagraphEnd = 1;
    g0 = g1;
  }
}

void C_RTF_FrameWriter::WriteParagraphAlignment(const C_PDF_TextItem& item) {
  static const char* const kWords[] = {"\\ql ", "\\qc ", "\\qr ", "\\qj "};
  if (item.ParaAlign >= 1 && item.ParaAlign <= 4) out.Append(kWords[item.ParaAlign - 1]);
}

C_PDF_TextItem* C_RTF_FrameWriter::WritePositionedLines(C_PDF_TextItem* first) {
  return WalkBlock(
      first, [&](const C_PDF_TextItem& it) { return InTableLines(it, tableLineBand); },
      [&](C_PDF_TextItem& item) {
        out.Printf("\\par\\pard\\pvpg\\phpg\\posx%d\\posy%d ", Position(item.left), Top(item.top));
        WriteTextItem(item, 0);
        return true;
      });
}

C_PDF_TextItem* C_RTF_FrameWriter::WritePositionedParagraph(C_PDF_TextItem* first) {
  const C_BlockBounds& b = pageContent->BlockBounds;
  auto inBlock = [&](const C_PDF_TextItem& it) { return InTextLines(it, textLineBand); };
  int32_t n = 0;
  for (const C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next) ++n;
  double w = 0.0;
  out.Append("\\par\\pard");
  WriteParagraphAlignment(*first);
  if (!simple) {
    const int32_t width = std::abs(Trunc((double(b.blockRight) - b.blockLeft) * 20.0));
    w = double(Trunc(double(b.blockRight) - b.blockLeft));
    const int32_t lines = std::max(b.gapCount, 1);
    int32_t s;
    if (lines > 1) {
      s = Trunc((double(b.blockBottom) - first->baseline) / (lines - 1) * 20.0);
    } else {
      s = Trunc((double(b.blockBottom) - (double(first->top) + first->baseline) * 0.5) / lines * 20.0);
      if (s < 264) s = 240;
      else if (s >= 325 && s <= 395) s = 360;
      else if (s > 432) s = 480;
    }
    if (n == 1)
      out.Printf("\\pvpg\\phpg\\posx%d\\posy%d\\sl%d\\slmult1 ", Position(b.blockLeft), Top(b.blockTop), s);
    else
      out.Printf("\\pvpg\\phpg\\posx%d\\posy%d\\absw%d\\sl%d\\slmult0 ", Position(b.blockLeft), Top(b.blockTop),
                 width, s);
  }
  const int32_t align = first->ParaAlign;
  bool tabbed = false, pending = false;
  return WalkBlock(first, inBlock, [&](C_PDF_TextItem& item) {
    // Simple leaves out a lone number closing the page: a page number, not text.
    if (simple && !item.next && item.numeric) {
      const int32_t units = ItemUnits(item);
      if (!IsDecimalCommaNumber(item.text.data(), units) ||
          !IsNumberTextIgnoringBlanks(item.text.data(), units, Options.bTrailMinusesExcel))
        return false;
    }
    if (item.ColumnNumber == 1 && item.left >= b.blockLeft + kIndentShare * w) {
      if (tabbed) {
        pending = true;
      } else {
        if (TabsIndents(align)) out.Append(&item == first ? "\t" : "\\par\t");
        tabbed = true;
        pending = false;
      }
    } else {
      if (pending && item.ColumnNumber == 1 && TabsIndents(align)) out.Append("\\par ");
      tabbed = pending = false;
    }
    WriteTextItem(item, 0);
    if (EndsOpen(item)) out.Append(' ');
    return true;
  });
}

C_PDF_TextItem* C_RTF_FrameWriter::WriteColumnLines(C_PDF_TextItem* first) {
  const C_BlockBounds& b = pageContent->BlockBounds;
  auto inBlock = [&](const C_PDF_TextItem& it) { return InSpreadText(it, tableLineBand); };
  const int32_t columns = b.highestColumn;
  std::vector<C_PDF_TextItem*> block;
  C_PDF_TextItem* last = WalkBlock(first, inBlock, [&](C_PDF_TextItem& item) {
    block.push_back(&item);
    return true;
  });
  if (columns < 1) return last;
  // Items per column; a column holding more than half the fullest column's items heads a run.
  std::vector<int32_t> counts(size_t(columns) + 1, 0);
  for (const C_PDF_TextItem* item : block)
    if (!item->skipMark && item->ColumnNumber >= 0 && item->ColumnNumber <= columns) ++counts[size_t(item->ColumnNumber)];
  const int32_t most = *std::max_element(counts.begin() + 1, counts.end());
  auto columnLeft = [&](int32_t c) { return size_t(c) < b.columnLeft.size() ? b.columnLeft[size_t(c)] : 100000.0f; };
  auto columnRight = [&](int32_t c) { return size_t(c) < b.columnRight.size() ? b.columnRight[size_t(c)] : -100000.0f; };
  auto columnTop = [&](int32_t c) { return size_t(c) < b.columnTop.size() ? b.columnTop[size_t(c)] : 100000.0f; };
  std::vector<int32_t> heads;
  for (int32_t c = 1; c <= columns; ++c)
    if (counts[size_t(c)] > most * 0.5) heads.push_back(c);
  // Every other column (a paragraph's short last lines, a heading, a figure's labels) joins the run
  // whose head it overlaps most across the page; one that overlaps none joins the run last started
  // (the first run for a column left of every head). Taken by order alone, a column of the right
  // half that is numbered before its head would join the left half's run, and one left of the
  // first head would be written nowhere.
  std::vector<int32_t> runOf(size_t(columns) + 1, 0);
  size_t started = 0;  // the run last started, from left to right
  for (int32_t c = 1; c <= columns; ++c) {
    while (started + 1 < heads.size() && heads[started + 1] <= c) ++started;
    size_t best = started;
    float widest = 0.0f;
    for (size_t r = 0; r < heads.size(); ++r) {
      const int32_t h = heads[r];
      if (h == c) {
        best = r;
        break;
      }
      const float overlap = std::min(columnRight(c), columnRight(h)) - std::max(columnLeft(c), columnLeft(h));
      if (overlap > widest) {
        widest = overlap;
        best = r;
      }
    }
    runOf[size_t(c)] = int32_t(best);
  }
  for (size_t r = 0; r < heads.size(); ++r) {
    const int32_t head = heads[r];
    std::vector<C_PDF_TextItem*> run;
    for (C_PDF_TextItem* item : block)
      if (item->ColumnNumber >= 1 && item->ColumnNumber <= columns && runOf[size_t(item->ColumnNumber)] == int32_t(r))
        run.push_back(item);
    if (run.empty()) continue;
    FlagColumnParagraphEnds(run, document);
    // Edges of running text: most lines start at or right of the left edge, many reach the right one.
    std::vector<int32_t> lefts, rights;
    for (const C_PDF_TextItem* item : run) {
      lefts.push_back(Trunc(item->left));
      rights.push_back(Trunc(item->right));
    }
    std::sort(lefts.begin(), lefts.end(), std::greater<>());
    std::sort(rights.begin(), rights.end(), std::greater<>());
    const int32_t left = lefts[size_t(0.8 * double(lefts.size()))];
    const int32_t right = rights[size_t(0.4 * double(rights.size()))];
    const double w = double(right) - double(left);
    float top = columnTop(head);  // the run's text starts with its highest line
    for (int32_t c = 1; c <= columns; ++c)
      if (runOf[size_t(c)] == int32_t(r)) top = std::min(top, columnTop(c));
    if (!simple)
      out.Printf("\\par\\pard\\qj\\pvpg\\phpg\\posx%d\\posy%d\\absw%d ", Position(left), Top(top),
                 std::abs(Trunc(w * 20.0)));
    const double indentFrom = double(Trunc(columnLeft(head))) + kIndentShare * w;
    bool tabbed = false, pending = false, afterBreak = false;
    for (const RunLine& line : RunLines(run)) {
      // Only where a line starts can it be indented: the second item of a heading's line ("3.1",
      // "Traces") stands right of the edge without opening a paragraph.
      const C_PDF_TextItem& start = *run[line.first];
      if (start.left >= indentFrom) {
        // After a paragraph end an indented line opens the next paragraph; taken as the second of
        // two indented lines, the line after it would get a paragraph end of its own, which
        // splits a word broken at the line end.
        if (tabbed && !afterBreak) {
          pending = true;
        } else {
          if (line.first == 0) out.Append('\t');
          else if (!afterBreak) out.Append("\\par\t");
          tabbed = true;
          pending = false;
        }
      } else {
        if (pending && !afterBreak) out.Append("\\par ");
        tabbed = pending = false;
      }
      for (size_t i = line.first; i <= line.last; ++i) {
        C_PDF_TextItem& item = *run[i];
        WriteTextItem(item, 0);
        // A line that ends in a hyphen (dropped as it is written) goes on in the next line: a
        // paragraph end after it would split the word.
        if (item.ParagraphEnd == 1 && LastUnit(item) != u'-') {
          out.Append("\\par\\par ");
          afterBreak = true;
        } else {
          afterBreak = false;
          if (EndsOpen(item)) out.Append(' ');
        }
      }
    }
  }
  return last;
}

}  // namespace folio::rtf
