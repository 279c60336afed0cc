// Blocks of column groups in the Normal layout: the text of side-by-side columns written as RTF
// column sections, lines at the page foot as positioned frames, and a large initial as a text box.
#include "rtf/column_block.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/font_list.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/column_groups.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/line_writer.h"

namespace folio::rtf {
namespace {

constexpr int32_t kFootBand = 20;        // points
constexpr int32_t kFrameFootBand = 50;   // points, once the page writes frames
constexpr int32_t kDropCapitalStep = 108;
constexpr int32_t kTextBoxNumber = 10001;
// How many items either way a mark looks for the lines it spans.
constexpr int kMarkNeighbours = 32;
// The longest label (in units) that stands in a text box beside the line before it.
constexpr int32_t kLabelUnits = 24;
// A line spacing below one point belongs to text nobody reads; it would only fill the page with
// empty paragraphs one twip at a time.
constexpr int32_t kLeastLineSpacing = 20;
// The tightest pitch, as a share of the height its text stands above the baseline, at which a line
// is still written at exactly the pitch: about the room its capitals and figures take. Rows set
// that tight in the source stand as tight in the word processor; text taller than that (a
// superscript raised above its line, a heading larger than the rows around it) keeps the spacing
// of its own size.
constexpr double kTightestPitch = 0.85;
// The room past its source's right edge that a justified column paragraph gets, as a share of its
// width: what the fitting of a line to its source's width may miss by in the word processor's
// face (a monospaced face's blanks), so that no line wraps sooner than the source's.
constexpr double kJustifiedRoom = 0.01;

bool OpensColumn(int32_t mark) { return mark == 1 || mark == 2 || mark == 6; }

bool NumberOrDollar(const C_PDF_TextItem& item) {
  return ItemUnits(item) > 0 && (item.text[0] == u'$' || IsNumberItem(item));
}

}  // namespace

// What the item loop of a column paragraph needs of its measures.
struct C_ColumnWriting {
  int32_t a;           // mean size, half-points
  int32_t lines;
  double m;            // smallest left, points
  int32_t w2;          // block right less m, whole points
  int32_t rightLimit;  // twips from the page's left edge
};

std::vector<C_ColumnGroupView> ColumnGroupViews(C_PDF_PageContent& page) {
  std::vector<C_ColumnGroupView> views;
  const int32_t count = std::clamp(page.GroupCount, 0, int32_t(C_PDF_PageContent::kMaxColumnGroups));
  for (int32_t g = 0; g < count; ++g) {
    C_ColumnGroupView& view = views.emplace_back();
    if (const C_ColumnGroup* group = page.ColumnGroups[size_t(g)]) {
      const size_t columns = std::min({size_t(std::max(group->columnCount, 0)), group->columnLefts.size(),
                                       group->columnWidths.size()});
      view.lefts.assign(group->columnLefts.begin(), group->columnLefts.begin() + ptrdiff_t(columns));
      view.widths.assign(group->columnWidths.begin(), group->columnWidths.begin() + ptrdiff_t(columns));
    }
  }
  return views;
}

int32_t ColumnSpacing(int32_t gap) {
  if (gap <= 50) return 10;
  if (gap <= 100) return 30;
  if (gap <= 150) return 50;
  if (gap <= 200) return 100;
  return 150;
}

namespace {

// The spacing a section gives column `i` of a group before `nextLeft` (twips), where the next
// column or the page's right edge starts.
int32_t SpacingAfter(const C_ColumnGroupView& group, int32_t i, int64_t nextLeft) {
  return ColumnSpacing(int32_t(std::clamp<int64_t>(nextLeft - group.Width(i) - group.Left(i), INT32_MIN, INT32_MAX)));
}

}  // namespace

int64_t ColumnTextRight(const C_ColumnGroupView& group, int32_t i, int32_t pageWidth) {
  if (i >= group.count() - 1) return int64_t(pageWidth) * 20;
  const int64_t nextLeft = group.Left(i + 1);
  return nextLeft - SpacingAfter(group, i, nextLeft);
}

std::string ColumnSectionWords(const C_ColumnGroupView& group, int32_t pageWidth, double marginLeft) {
  const int32_t count = group.count();
  const int64_t pageRight = int64_t(pageWidth) * 20;
  std::string words = "\\sect\\sectd\\sbknone\\cols" + std::to_string(count);
  // Where the reader starts the column: the margin, then each column's width and spacing on.
  int64_t start = Trunc(marginLeft * 20.0);
  for (int32_t i = 0; i < count; ++i) {
    const bool last = i == count - 1;
    const int64_t nextLeft = last ? pageRight : group.Left(i + 1);
    const int32_t sr = SpacingAfter(group, i, nextLeft);
    int64_t width;
    if (last)
      // To the page's edge, so that the widths and spacings fill the page: a reader scales columns
      // that do not, and every column's text would stand off its place.
      width = pageRight - start;
    else if (i == 0)
      width = Trunc(double(nextLeft - sr) - marginLeft * 20.0);
    else
      width = nextLeft - sr - group.Left(i);
    // A column that starts in the left margin, or one that reaches past the page, measures nothing
    // or less here; readers take only widths from 1 up, and the narrowest is what the page shows.
    width = std::max<int64_t>(width, 1);
    start += width + sr + 10;
    char column[80];
    std::snprintf(column, sizeof column, "\\colno%d\\colw%lld\\colsr%d", i + 1, static_cast<long long>(width),
                  sr + 10);
    words += column;
  }
  return words;
}

bool IsFootFrameCandidate(bool frameMode, double bottom, int32_t pageHeight) {
  if (pageHeight <= 0) return false;
  return (frameMode && bottom > pageHeight - kFrameFootBand) || bottom >= pageHeight - kFootBand;
}

std::string FootFrameWords(int32_t pageHeight, double top, int32_t g, int32_t posx, int32_t topTwips,
                           int32_t width) {
  char words[160];
  if (pageHeight >= top + 0.575 * g) {
    std::snprintf(words, sizeof words, "\\par\\pard\\qj\\pvpg\\phpg%s%s\\absw%d ",
                  FramePosition('x', Limited(posx)).c_str(), FramePosition('y', Limited(topTwips)).c_str(), width);
  } else {
    // A top at or below the page foot leaves no height; a reader parses no "\absh-0" or "\absh--N".
    const int64_t height = std::max<int64_t>(1, int64_t(pageHeight) * 20 - topTwips);
    std::snprintf(words, sizeof words, "\\par\\pard\\qj\\pvpg\\phpg%s%s\\absw%d\\absh-%lld ",
                  FramePosition('x', Limited(posx)).c_str(), FramePosition('y', Limited(topTwips)).c_str(), width,
                  static_cast<long long>(height));
  }
  return words;
}

bool LowerSpaceBefore(char* text, size_t length) {
  if (length < 4 || std::memcmp(text, "\\sb", 3) != 0) return false;
  size_t digits = 0;
  int64_t value = 0;
  while (digits < 10 && 3 + digits < length && text[3 + digits] >= '0' && text[3 + digits] <= '9')
    value = value * 10 + (text[3 + digits++] - '0');
  if (digits == 0) return false;
  const int64_t lowered = std::max<int64_t>(0, value - 60);
  std::string formatted = std::to_string(lowered);
  // The new value takes exactly the old value's digits: the text around it stays where it is.
  if (formatted.size() < digits) formatted.insert(0, digits - formatted.size(), '0');
  std::memcpy(text + 3, formatted.data() + (formatted.size() - digits), digits);
  return true;
}

bool SpansLinesBeside(const C_PDF_TextItem& item) {
  auto besideOnLine = [&](const C_PDF_TextItem* other) {
    return other && other->LineNumber == item.LineNumber && other->GroupId == item.GroupId &&
           other->GroupColumn == item.GroupColumn;
  };
  if (besideOnLine(item.previous) || besideOnLine(item.next)) return false;
  bool mark = false;
  for (int32_t u = 0; u < ItemUnits(item); ++u) {
    const char16_t c = item.text[size_t(u)];
    if (IsUnicodeLetter(c) || IsUnicodeDigit(c)) return false;
    mark = mark || c != u' ';
  }
  const double height = double(item.baseline) - item.top;
  if (!mark || !(height > 0.0)) return false;
  // The lines it groups stand near it in the reading order: a few items either way are enough.
  auto ends = [&](const C_PDF_TextItem* other) {
    return other->LineNumber != item.LineNumber && other->baseline > item.top &&
           other->baseline < item.baseline - 1.0f && height > 1.5 * (double(other->baseline) - other->top) &&
           other->left < item.right + 10.0 * height && item.left < other->right + 10.0 * height;
  };
  const C_PDF_TextItem* before = item.previous;
  const C_PDF_TextItem* after = item.next;
  for (int k = 0; k < kMarkNeighbours; ++k) {
    if (before && ends(before)) return true;
    if (after && ends(after)) return true;
    before = before ? before->previous : nullptr;
    after = after ? after->next : nullptr;
  }
  return false;
}

bool IsLabelBesideLineAbove(const C_PDF_TextItem& first, int32_t items, int32_t lines, int32_t mean) {
  const C_PDF_TextItem* above = first.previous;
  if (items != 1 || lines != 1 || !above || ItemUnits(first) > kLabelUnits) return false;
  if (above->GroupId > 0 && above->GroupBoundary >= 3) return false;
  const double apart = mean / 2.0;
  return above->baseline < first.baseline - 1.0f && first.top < above->baseline - 1.0f &&
         (first.right + apart < above->left || above->right + apart < first.left);
}

bool IsDropCapital(int32_t items, const C_PDF_TextItem& first, const C_PDF_TextItem* next, int32_t g) {
  if (items != 1 || ItemUnits(first) != 1 || !(first.meanSize > 30.0)) return false;
  return !next || next->GroupId != first.GroupId || next->GroupColumn != first.GroupColumn ||
         next->top - first.baseline <= 9.0 * g * 0.008695652173913044 + 5.0;
}

int32_t ColumnLineSpacing(int32_t g, int32_t a, int32_t lines, double deepest, const C_PDF_TextItem& first,
                          const C_PDF_TextItem* next, const C_PDF_TextItem* previous, bool& suppressSpace,
                          double textHeight) {
  suppressSpace = false;
  int32_t sl = Trunc(g * 11.5);
  bool pitch = false;  // sl is the source's distance between baselines
  if (lines > 1) {
    double from = first.baseline;
    if (next && next->baseline - first.baseline > 0.0 && next->baseline - first.baseline < 7.0) from = next->baseline;
    sl = Trunc((deepest - from) / (lines - 1) * 20.0);
    pitch = true;
  } else if (previous) {
    const double d = double(first.baseline) - previous->baseline;
    if (20.0 * d > 0.0 && 20.0 * d < sl) {
      sl = Trunc(20.0 * d);
      if (g < 15) suppressSpace = true;
      // The item before may stand in another column, or outside the group: only the line above
      // in the same column gives this line's pitch.
      pitch = first.GroupId > 0 && previous->GroupId == first.GroupId && previous->GroupColumn == first.GroupColumn;
    }
  }
  // A spacing from the type size alone would set each line of tightly leaded rows lower than its
  // source, and the rows below it lower still.
  const bool fits = pitch && textHeight > 0.0 && sl >= kTightestPitch * 20.0 * textHeight;
  if (sl < 9 * a && !fits) sl = a < 15 ? Trunc(a * 9.5) : 9 * a;
  return std::max(sl, kLeastLineSpacing);
}

// ---- The writer ----

bool C_RTF_FlowWriter::InColumnBlock(const C_PDF_TextItem& item, bool first, bool paragraphEnded) const {
  if (!item.isText || item.kind == C_PDF_TextItem::kPicture || paragraphEnded) return false;
  if (!first && OpensColumn(item.GroupBoundary)) return false;
  return item.GroupId > 0 || item.BandId == paragraphBandId;
}

const C_ColumnGroupView& C_RTF_FlowWriter::ColumnGroup(int32_t number) const {
  static const C_ColumnGroupView none;
  return number >= 1 && number <= int32_t(columnGroups.size()) ? columnGroups[size_t(number - 1)] : none;
}

C_PDF_TextItem* C_RTF_FlowWriter::WriteColumnBlock(C_PDF_TextItem* first) {
  const double marginLeft = Options.MarginLeft, marginTop = Options.MarginTop, marginRight = Options.MarginRight;
  const C_BlockBounds* bounds = pageContent ? &pageContent->BlockBounds : nullptr;
  const double blockLeft = bounds ? bounds->blockLeft : first->left;
  const double blockRight = bounds ? bounds->blockRight : first->right;

  // Step 1: measure the block, splitting it where a new paragraph plainly begins.
  if (first == pageFirstItem) DescentCarry = 48.0;
  int32_t n = 0, lines = 0, s = 0, lastLine = std::numeric_limits<int32_t>::min();
  double m = std::numeric_limits<double>::max(), right = -std::numeric_limits<double>::max(), deepest = right;
  double rd = 0.0, rmin = 0.0, lastBottom = 0.0, lastGap = 0.0, largest = 0.0;
  bool haveRd = false, haveRmin = false, haveLastBottom = false, haveLastGap = false;
  bool leftAligned = true, rightAligned = true;
  double secondLeft = 0.0;
  // How far each line's text reaches above the line's baseline (its lowest item's bottom), the
  // tallest of them kept: a raised superscript counts from the line it rides on.
  double lineBase = 0.0, lineTop = 0.0, textHeight = 0.0;
  auto closeLine = [&] {
    if (lineBase - lineTop > textHeight) textHeight = lineBase - lineTop;
  };
  std::vector<C_PDF_TextItem*> block;
  C_PDF_TextItem* previous = nullptr;
  for (C_PDF_TextItem* item = first; item; item = item->next) {
    if (!InColumnBlock(*item, item == first, previous && previous->ParagraphEnd)) break;
    // A list label that opens a line ends the paragraph before it. The items of a column group
    // keep the page's column numbers, so "column 1" holds only in the group's first column; an
    // item that opens a line of the block is at its column's start as well.
    const bool opensLine = item->ColumnNumber == 1 || item->LineNumber > lastLine;
    if (item != first && opensLine && IsListItemStart(*item, fontList)) {
      previous->ParagraphEnd = 1;
      break;
    }
    if (item->LineNumber > lastLine) {
      const double bottom = item->baseline;
      bool split = haveLastGap && haveLastBottom && bottom - lastBottom > 1.5 * lastGap;
      split = split || (haveLastBottom && previous &&
                        bottom - lastBottom > 2.5 * std::max(item->meanSize, previous->meanSize));
      split = split || n > lines;
      if (!split && lines >= 3 && leftAligned && rightAligned && previous) {
        const int32_t column = item->GroupColumn - 1;
        const double columnLeft = ColumnGroup(item->GroupId).Left(column);
        const double columnRight = columnLeft + ColumnGroup(item->GroupId).Width(column);
        split = 2.0 * s + 10 < 20.0 * previous->left - columnLeft || 5.0 * s < columnRight - 20.0 * previous->right;
      }
      if (split) {
        previous->ParagraphEnd = 1;
        break;
      }
      ++lines;
      if (lines == 2) secondLeft = item->left;
      rd = haveRd ? std::max(rd, double(item->right)) : item->right;
      haveRd = true;
      if (previous && (!haveRmin || previous->right < rmin)) {
        rmin = previous->right;
        haveRmin = true;
      }
      if (haveLastBottom) {
        lastGap = bottom - lastBottom;
        haveLastGap = true;
      }
      lastBottom = bottom;
      haveLastBottom = true;
      if (lines >= 3 && std::fabs(item->left - m) > 10.0) leftAligned = false;
    }
    if (item == first || item->LineNumber > lastLine) {
      if (item != first) closeLine();
      lineBase = item->baseline;
      lineTop = item->top;
    } else {
      lineBase = std::max(lineBase, double(item->baseline));
      lineTop = std::min(lineTop, double(item->top));
    }
    lastLine = std::max(lastLine, item->LineNumber);
    LineY = std::max(1, Trunc((item->baseline - marginTop) * 20.0));
    m = std::max(0.0, std::min(m, double(item->left)));
    right = std::max(right, double(item->right));
    deepest = std::max(deepest, double(item->baseline));
    ++n;
    s += Trunc(2.0 * item->meanSize + 0.4);
    if (item == first && fontList) {
      for (int32_t u = 0; u < ItemUnits(*item); ++u)
        if (const C_PDF_FontListEntry* entry = FindFontListEntry(*fontList, item->styles[size_t(u)]))
          largest = std::max(largest, 2.0 * entry->size);
    }
    rd = haveRd ? std::max(rd, double(item->right)) : item->right;
    haveRd = true;
    if (lines == 1) {
      rmin = rd;
      haveRmin = true;
    }
    if (haveRmin && rd - rmin > 0.7 * s / std::max(n, 1)) rightAligned = false;
    block.push_back(item);
    previous = item;
    if (item->GroupBoundary >= 3) break;
  }
  closeLine();
  const int32_t a = Trunc(double(s) / std::max(n, 1) + 0.5);
  largest = std::max(largest, double(a - 1));
  const int32_t g = Trunc(largest + 0.5);
  if (lines <= 1) {
    rightAligned = false;
  } else {
    double spread = 0.0;
    for (const C_PDF_TextItem* item : block)
      if (item->right >= rmin && item->right <= rd) spread += std::max(item->right - rmin, rd - item->right);
    if (spread / lines > 0.4 * a) rightAligned = false;
  }
  const int32_t bw = std::abs(Trunc((right - m) * 20.0));
  const int32_t w2 = Trunc(blockRight - m);
  const int32_t topTw = std::max(1, Trunc((first->top - marginTop) * 20.0));
  const int32_t baseTw = std::max(1, Trunc((first->baseline - marginTop) * 20.0));
  if (lines == 1) LineY = baseTw;
  LineY = std::max(LineY, topTw);
  if (first->GroupBoundary == 2) frameMode = 0;

  // Step 2: a block at the page foot that stands apart from the line above it is a frame there.
  if (IsFootFrameCandidate(frameMode, first->baseline, pageHeight()) && !BesideLineAbove(*first, a)) {
    out.Append(FootFrameWords(pageHeight(), first->top, g, Trunc(20.0 * m), topTw, bw + 100));
    WriteTextItem(*first, 0, true, false);
    if (spaceBeforePosition > 0) {
      std::string digits(out.Slice(size_t(spaceBeforePosition), 13));
      if (LowerSpaceBefore(digits.data(), digits.size())) out.Overwrite(size_t(spaceBeforePosition), digits);
      spaceBeforePosition = -1;
    }
    frameMode = 1;
    DescentCarry = 0.0;
    return first;
  }

  // Step 2b: a mark that spans lines beside it stands in a text box at its place; the lines below
  // keep theirs. In a column of its own it leaves the column a line of a point, holding a space:
  // LibreOffice sets a box anchored in an empty paragraph lower than its place.
  const int32_t mark = first->GroupBoundary;
  if (mark != 1 && n == 1 && SpansLinesBeside(*first)) {
    if (OpensColumn(mark)) {
      if (out.EndsWith(" ")) out.Truncate(out.position() - 1);
      out.Append("\\par\\pard\\column \\ql\\sb0\\sl-20\\slmult0\\~");
      PageY = SavedPageY + 20;
      DescentCarry = SavedDescentCarry;
      GroupBottomY = std::max(GroupBottomY, PageY);
    }
    WriteTextBoxInPlace(*first);
    if (mark >= 3) PageY = std::max(PageY, GroupBottomY);
    return first;
  }

  // Step 3: column text.
  if (out.EndsWith(" ")) out.Truncate(out.position() - 1);
  out.Append("\\par\\pard");
  const int32_t c = first->GroupColumn - 1;
  const C_ColumnGroupView& own = ColumnGroup(first->GroupId);
  int32_t li = Limited(Trunc((m - marginLeft) * 20.0));
  if (c == 0) {
    li = Limited(Trunc(std::max((m - marginLeft) * 20.0, double(Limited(Trunc(own.Left(0) - marginLeft * 20.0))))));
  } else if (c > 0) {
    const int32_t v = std::min(20 - Trunc(own.Left(c) - 20.0 * m), own.Width(c));
    li = v - 10 >= 10 ? v - 10 : 10;
  }
  if (mark == 1) {
    SavedPageY = PageY;
    GroupBottomY = PageY;
    SavedDescentCarry = DescentCarry;
    out.Append(ColumnSectionWords(own, pageWidth, marginLeft));
  }
  if (mark == 2 || mark == 6) out.Append("\\column ");
  const char* alignment = leftAligned && rightAligned ? "\\qj " : "\\ql ";
  const int32_t blockIndent = Limited(Trunc((blockLeft - marginLeft) * 20.0));
  if (IsDropCapital(n, *first, first->next, g)) {
    for (int32_t pass = 0; topTw - PageY + 50 > kDropCapitalStep; ++pass) {
      if (pass > 0) out.Append("\\par\\pard");
      out.Printf("\\li%d\\sb0\\sl-%d\\slmult0", blockIndent, kDropCapitalStep);
      out.Append(alignment);
      PageY += kDropCapitalStep;
    }
    const double measured = MeasureTextItem(*first);
    const double scale = measured > 5.0 ? (double(first->right) - first->left) / measured * 100.0 : 100.0;
    const int32_t left = Limited(Trunc(20.0 * m) - 100);
    const int32_t top = Limited(topTw);
    WriteTextBox(kTextBoxNumber, *first, left, top, left + 300 + n, Trunc(first->meanSize * 20.0 + top + 100.0),
                 Trunc(g * 7.4), scale);
    DescentCarry = 0.0;
    PageY = std::max(PageY, baseTw);
    return first;
  }
  out.Append(alignment);
  int32_t rt = Trunc((pageWidth - marginRight) * 20.0);
  if (c < own.count() - 1) rt = int32_t(ColumnTextRight(own, c, pageWidth));
  bool suppressSpace = false;
  int32_t sl =
      ColumnLineSpacing(g, a, lines, deepest, *first, first->next, first->previous, suppressSpace, textHeight);
  if (OpensColumn(mark)) {
    PageY = SavedPageY;
    DescentCarry = SavedDescentCarry;
  }
  auto spaceAbove = [&] { return baseTw - Trunc(sl * kAboveBaseline + DescentCarry) - PageY; };
  bool opensSection = mark == 1;
  while (spaceAbove() > sl) {
    out.Printf("\\li%d\\sb0\\sl-%d\\slmult0 ", blockIndent, sl);
    out.Append("\\par\\pard");
    out.Append(alignment);
    PageY += sl;
    opensSection = false;
  }
  int32_t space = spaceAbove();
  if (space < 0 && sl > 9 * g && lines == 1) {
    sl = std::min(sl, Trunc((baseTw - PageY - DescentCarry) * kBelowBaselineToAbove));
    sl = std::max(sl, 9 * g);
    space = spaceAbove();
  }
  if (space < 0) LineY -= space;
  int32_t sb = suppressSpace ? 0 : std::max(space, 0);
  if (opensSection && sb > 0) {
    // LibreOffice sets every column of a section below the space before the section's first
    // paragraph: that space is an empty paragraph of its height, in the first column alone.
    out.Printf("\\li%d\\sb0\\sl-%d\\slmult0 ", blockIndent, sb);
    out.Append("\\par\\pard");
    out.Append(alignment);
    sb = 0;
  }
  DescentCarry = 4.0 * sl / 23.0;
  auto writeSpacing = [&] {
    if (sb > 10) spaceBeforePosition = int32_t(out.position());
    out.Printf("\\sb%d\\sl-%d\\slmult0", sb, sl);
  };
  const double x = rt - marginRight * 20.0 - Trunc(20.0 * m) - bw;  // from the block's right to the column's
  const int32_t t = std::max(10 * a, 200);
  if (lines <= 1) {
    out.Printf("\\li%d", li);
    // A line near its column's edge may reach past it, as a wider face would take it.
    if (x < 2.0 * t) out.Printf("\\ri%d", Twips(x - 2.0 * t));
    writeSpacing();
  } else {
    // A ragged block gets room for a wider face. A justified paragraph gets no more than its
    // lines' fitting may be off by: the word processor stretches each of them to its edge. (Two
    // lines are a paragraph unless the second stands indented, after a tab.)
    const bool paragraph = lines >= 3 || secondLeft <= first->left + 10.0;
    const int32_t ri = leftAligned && rightAligned && paragraph ? Twips(x - kJustifiedRoom * bw)
                       : x - t > 0.0                ? Trunc(x - 2.0 * t)
                                                    : 0;
    out.Printf("\\li%d\\ri%d", li, ri);
    writeSpacing();
    if (first->left > m) out.Printf("\\fi%d", Trunc((first->left - m) * 20.0));
  }
  if (!out.EndsWith(" ")) out.Append(' ');
  int64_t tabStops = int64_t(out.position()) - 1;
  PageY = OpensColumn(mark) ? LineY : std::max(PageY, LineY);
  if (first->GroupId > 0 && PageY > GroupBottomY) GroupBottomY = PageY;

  // Step 4: the items, line breaks and tabs as they stand on the page.
  const C_ColumnWriting shape{a, lines, m, w2, rt};
  C_PDF_TextItem* last = WriteColumnItems(first, shape, tabStops);
  if (last->GroupId > 0 && last->GroupBoundary >= 3) PageY = std::max(PageY, GroupBottomY);
  if (EndsWithLineBreakAnd(1)) {
    out.Truncate(out.position() - 6);
    if (EndsWithLineBreakAnd(2)) out.Truncate(out.position() - 7);
  }
  return last->next ? last : nullptr;
}

bool C_RTF_FlowWriter::BesideLineAbove(const C_PDF_TextItem& first, int32_t a) const {
  const C_PDF_TextItem* above = first.previous;
  if (!above) return false;
  // The items of that line stand together in the chain; a line is never longer than its page's items.
  for (const C_PDF_TextItem* c = above; c && c->LineNumber == above->LineNumber; c = c->previous) {
    if (first.baseline - c->baseline <= 0.5 * a && c->left <= first.right + a && first.left <= c->right + a)
      return true;
  }
  return false;
}

bool C_RTF_FlowWriter::EndsWithLineBreakAnd(size_t extra) const {
  return IsLineBreakAt(int64_t(out.position()) - 5 - int64_t(extra));
}

C_PDF_TextItem* C_RTF_FlowWriter::WriteColumnItems(C_PDF_TextItem* first, const C_ColumnWriting& b,
                                                   int64_t& tabStops) {
  const double marginLeft = Options.MarginLeft;
  const C_ColumnGroupView& own = ColumnGroup(first->GroupId);
  bool lineBreakWanted = false, tabbed = false, pending = false;
  int64_t lineStart = 0;
  int32_t written = 0;
  C_PDF_TextItem* previous = first;
  C_PDF_TextItem* last = first;
  // A blank that ends a line takes room before its line break: the word processor carries the
  // break of a full line over to a line of its own. It goes only where the block's text goes on
  // after the break; a break that ends the block is taken back, and the blank stays.
  int64_t blankAt = -1, droppedAt = -1;
  auto breakLine = [&](const char* words) {
    droppedAt = -1;
    if (blankAt >= 0 && int64_t(out.position()) == blankAt + 1) {
      out.Truncate(size_t(blankAt));
      if (lineStart > blankAt) --lineStart;
      droppedAt = blankAt;
    }
    out.Append(words);
  };
  auto restoreBlank = [&] {
    if (droppedAt >= 0 && EndsWithLineBreakAnd(1) && int64_t(out.position()) == droppedAt + 6) {
      out.Truncate(size_t(droppedAt));
      out.Append(" \\line ");
    }
  };
  for (C_PDF_TextItem* item = first; item; item = item->next) {
    if (!InColumnBlock(*item, item == first, item != first && previous->ParagraphEnd)) break;
    droppedAt = -1;
    int32_t x = Trunc((item->left - marginLeft) * 20.0);
    if (item->GroupColumn > 1) x = Trunc((item->left - marginLeft) * 20.0 - own.Left(item->GroupColumn - 1) + 20.0);
    bool reachesRight = b.rightLimit - item->right * 20.0 < 3.0 * b.a;
    const bool newLine = item != first && item->LineNumber > previous->LineNumber;
    if (newLine) lineStart = int64_t(out.position());
    if (item != first) {
      if (item->LineNumber == first->LineNumber) {
        if (item->previous && item->previous->LineNumber == first->LineNumber) {
          const C_PDF_TextItem& before = *item->previous;
          const double gap = double(item->left) - before.right;
          const bool tab = gap > std::max(b.a / 2, 7) ||
                           (b.lines == 1 && gap > std::max(double(b.a / 4), (double(before.right) - before.left) / 3.0));
          if (tab) {
            if (reachesRight) {
              InsertTabStop(tabStops, &lineStart, x - 50, item->afterLeader);
              reachesRight = false;
            } else {
              const int32_t units = ItemUnits(before);
              if (units > 0 && before.text[size_t(units - 1)] != u' ' && out.EndsWith(" "))
                out.Truncate(out.position() - 1);
              InsertTabStop(tabStops, &lineStart, x - 5, item->afterLeader);
            }
          } else if (gap > std::max(b.a / 4, 4) && ItemUnits(*item) > 0 && ItemUnits(*previous) > 0 &&
                     NumberOrDollar(*item) && NumberOrDollar(*previous)) {
            InsertTabStop(tabStops, &lineStart, x - 5, item->afterLeader);
          }
        }
      } else if (item->LineNumber > first->LineNumber && item->LineNumber > previous->LineNumber) {
        if ((item->left - b.m) * 20.0 >= 2.0 * b.a) {
          lineBreakWanted = true;
          if (!EndsWithLineBreakAnd(1) && !EndsWithLineBreakAnd(2)) breakLine("\\line");
          InsertTabStop(tabStops, &lineStart, x, false);
        } else if (lineBreakWanted && !EndsWithLineBreakAnd(1) && !IsLineBreakAt(int64_t(out.position()) - 7)) {
          breakLine("\\line");
        }
      } else if (item->LineNumber == previous->LineNumber && item->left - previous->right > 0.5 * b.a) {
        if (lineStart > 0) InsertLineBreak(lineStart);
        InsertTabStop(tabStops, &lineStart, x - b.a / 2, item->afterLeader);
      }
    }
    // A line ends where its source line ends. Refilled at the word processor's widths, in the room
    // the paragraph keeps for a wider face, full lines would take up the first word of the line
    // below, and every later line of the column would stand a line high.
    if (written > 0 && newLine && !lineBreakWanted && !EndsWithLineBreakAnd(1) && !EndsWithLineBreakAnd(2))
      breakLine("\\line ");
    // An indented line after a forced break starts a paragraph of its own, led by a tab.
    const bool indented = item->ColumnNumber == 1 && item->left >= b.m + b.w2 * 0.037;
    const bool listLike = first->ParaAlign == 0 || first->ParaAlign == 1 || first->ParaAlign == 4;
    if (indented && !tabbed) {
      if (listLike && item != first && EndsWithLineBreakAnd(1)) {
        out.Truncate(out.position() - 6);
        out.Append("\\par\\sb0\t");
      }
    }
    out.Append("\\up0 ");
    if (indented) {
      if (tabbed) {
        pending = true;
      } else {
        tabbed = true;
        pending = false;
      }
    } else {
      if (pending && item->ColumnNumber == 1 && listLike) out.Append(' ');
      tabbed = pending = false;
    }
    const double measured = MeasureTextItem(*item);
    double scale = measured > 5.0 ? (double(item->right) - item->left) / measured * 100.0 : 100.0;
    if (reachesRight) scale *= 0.98;
    const int32_t units = ItemUnits(*item);
    const bool numeric = IsNumberItem(*item);
    WriteCharacterFit(*item, units, double(item->right) - item->left,
                      ComputeCharExpansion(b.a, item->glyphCount, scale),
                      ComputeCharScale(b.a, item->glyphCount, numeric, scale));
    if (scale > 125.0) lineBreakWanted = true;
    if (!out.EndsWith(" ")) out.Append(' ');
    WriteTextItem(*item, 0, true, false);
    const char16_t lastUnit = units > 0 ? item->text[size_t(units - 1)] : u' ';
    const bool nextOnLaterLine = item->next && item->next->LineNumber > item->LineNumber;
    if (BlankAfter(*item, item->next, nextOnLaterLine)) {
      blankAt = int64_t(out.position());
      out.Append(' ');
    }
    if (b.a > 40 || (lastUnit == u'-' && nextOnLaterLine)) lineBreakWanted = true;
    if (lineBreakWanted && nextOnLaterLine) {
      breakLine("\\line ");
      lineBreakWanted = false;
    }
    ++written;
    last = previous = item;
    if (item->GroupId > 0 && item->GroupBoundary >= 3) {
      PageY = std::max(PageY, GroupBottomY);
      break;
    }
  }
  restoreBlank();
  return last;
}

void C_RTF_FlowWriter::MarkColumnParagraphEnds(C_PDF_TextItem* first, int32_t j, int32_t groupNumber) {
  const C_ColumnGroupView& group = ColumnGroup(groupNumber);
  const int32_t column = j - 1;
  const double columnLeft = group.Left(column);
  const double columnWidth = column < group.count() - 1 ? group.Left(column + 1) - group.Left(column) : group.Width(column);
  auto face = [&](const C_PDF_TextItem& item) -> const C_PDF_FontListEntry* {
    C_PDF_FontListEntry* entry = fontList ? FindFontListEntry(*fontList, item.commonStyle) : nullptr;
    return entry ? FindMetricsEntry(*fontList, *entry) : nullptr;
  };
  auto mark = [](C_PDF_TextItem* marked, const C_PDF_TextItem& against) {
    if (marked && marked->LineNumber < against.LineNumber) marked->ParagraphEnd = 1;
  };
  int32_t lines = 0, line = 0;
  double width = 0.0;
  C_PDF_TextItem* p = nullptr;
  // y and the last item of the last three lines, oldest first.
  int32_t y[3] = {0, 0, 0};
  C_PDF_TextItem* lineLast[3] = {nullptr, nullptr, nullptr};
  int32_t g0 = 100000;
  for (C_PDF_TextItem* item = first; item; item = item->next) {
    if (item->GroupColumn != j || item->GroupId != groupNumber) continue;
    const double itemWidth = double(item->right) - item->left;
    if (lines == 0) {
      lines = 1;
      line = item->LineNumber;
      width = itemWidth;
      y[2] = Trunc(item->baseline);
      p = lineLast[2] = item;
      continue;
    }
    if (item->LineNumber == line) {
      width += itemWidth;
      p = lineLast[2] = item;
      continue;
    }
    if (item->LineNumber < line) continue;
    C_PDF_TextItem& c = *item;
    ++lines;
    if (p->meanSize - c.meanSize > 1.5) mark(p, c);
    if (0.75 * itemWidth > width) mark(p, c);
    if (0.7 * columnWidth > 20.0 * width) p->ParagraphEnd = 1;
    std::rotate(y, y + 1, y + 3);
    std::rotate(lineLast, lineLast + 1, lineLast + 3);
    y[2] = Trunc(c.baseline);
    if (lines >= 3) {
      const C_PDF_FontListEntry* pf = face(*p);
      const C_PDF_FontListEntry* cf = face(c);
      if (pf && cf && pf != cf) mark(p, c);
      if (20.0 * c.left - columnLeft > 40.0 * c.meanSize) mark(p, c);
      const int32_t g1 = y[1] - y[0], g2 = y[2] - y[1];
      if (g1 > 1.44 * g2 || g1 > 1.44 * g0) mark(lineLast[0], c);
      g0 = g1;
    }
    width = itemWidth;
    line = c.LineNumber;
    p = lineLast[2] = item;
  }
}

}  // namespace folio::rtf
