// The line writer of the Normal layout: a band of table lines, one RTF paragraph per line, with
// exact line spacing and the vertical distance to the text above; later items of a line at tab
// stops; each item's printed width matched by a character scale and spacing. Also the edits at
// remembered positions that every Normal block writer uses.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/line_writer.h"

namespace folio::rtf {

int32_t ComputeCharScale(int32_t h, int32_t n, bool numeric, double s) {
  double t = s;
  if (h < 29 && s > 66.6 && s < 92.5) t = s * 1.0810810810810811;  // 40/37
  if (h < 29 && s >= 92.5 && s < 103.5) return 100;
  if (n > 70) return std::clamp(Twips(t - 1.5), 50, kMaxCharScale);
  if (n == 1 && !numeric) return std::clamp(Twips(t - 2.5), 80, 120);
  return std::clamp(Twips(t - 2.5), 50, kMaxCharScale);
}

int32_t ComputeCharExpansion(int32_t h, int32_t n, double s) {
  double t = s;
  if (h < 29 && s > 66.6 && s < 92.5) t = 92.5;
  if (!(h < 29 && t >= 92.5 && s < 103.5)) return 0;
  return Twips((t - 100.0 - (n > 70 ? 2.5 : 3.5)) * h * 0.041666666666666664);
}

bool IsNumberItem(const C_PDF_TextItem& item) {
  const int32_t n = ItemUnits(item);
  if (n == 0) return false;
  // The test turns no-break spaces into blanks in the text it reads: they are written as blanks.
  return IsNumberText(const_cast<char16_t*>(item.text.data()), 0, n, false);
}

int32_t BoundedOffset(int32_t v, int32_t size) { return v < -2 && -v > 0.2 * size ? Twips(-0.2 * size) : v; }

void WriteOffsetWord(C_RTF_OutputBuffer& out, int32_t v) {
  const int32_t a = std::min(std::abs(v), 10);
  if (a <= 1)
    out.Append("\\up0 ");
  else
    out.Printf(v > 0 ? "\\up%d " : "\\dn%d ", a);
}

// ---- Edits at remembered positions ----

namespace {

// The words of a tab stop at `x` twips, with dots leading to it for a leader.
std::string TabStopWords(int32_t x, bool leader) { return (leader ? "\\tldot\\tx" : "\\tx") + std::to_string(x); }

}  // namespace

void C_RTF_FlowWriter::InsertTabStop(int64_t& p, int64_t* q, int32_t x, bool leader) {
  if (p <= 0) return;
  const size_t added = out.Insert(size_t(p), TabStopWords(x, leader));
  if (added == 0) return;
  if (q && *q >= 1 && *q > p) *q += int64_t(added);
  p += int64_t(added);
  out.Append("\\tab ");
}

void C_RTF_FlowWriter::InsertSpaceAfter(int64_t& p, int32_t twips) {
  if (p <= 0) return;
  char word[24];
  const int len = std::snprintf(word, sizeof word, "\\sa%d", twips);
  p += int64_t(out.Insert(size_t(p), std::string_view(word, size_t(len))));
}

// A word processor drops the space before a page's first paragraph: the gap above the page's first
// line closes the page's opening paragraph (its picture and bookmark) at `at`, that paragraph as tall
// as the gap. LibreOffice takes an empty paragraph's spacing only from words before its bookmark.
// `at` 0: the line stands in no opening paragraph. Returns the space left before the line.
int32_t C_RTF_FlowWriter::CloseOpeningParagraph(size_t at, int32_t spaceBefore) {
  if (spaceBefore <= 0 || at == 0 || openingWords_ == 0 || openingWords_ > at) return spaceBefore;
  out.Insert(at, "\\par\\pard");
  char words[40];
  const int len = std::snprintf(words, sizeof words, "\\sb0\\sl-%d\\slmult0", spaceBefore);
  out.Insert(openingWords_, std::string_view(words, size_t(len)));
  return 0;
}

void C_RTF_FlowWriter::InsertLineBreak(int64_t p) {
  if (p <= 0) return;
  if (IsLineBreakAt(p) || (p - 1 >= 1 && IsLineBreakAt(p - 1)) || IsLineBreakAt(p + 1) || IsLineBreakAt(p - 6) ||
      IsLineBreakAt(p - 7) || IsLineBreakAt(p - 5))
    return;
  out.Insert(size_t(p), out.HasAt(size_t(p), " ") ? "\\line" : "\\line ");
}

bool C_RTF_FlowWriter::IsLineBreakAt(int64_t p) const { return p >= 1 && out.IsControlWordAt(size_t(p), "\\line"); }

int32_t C_RTF_FlowWriter::pageHeight() const { return pageNode_ ? pageNode_->writerPageHeight : 0; }

// ---- Table lines ----

namespace {

// The least exact line height (twips) of a line set nearer the line above than its own type: the
// source's distance, however small, rather than the type's height, which pushed the line and every
// line after it down.
constexpr int32_t kLeastLineSpacing = 20;

}  // namespace

C_PDF_TextItem* C_RTF_FlowWriter::WriteLines(C_PDF_TextItem* first) {
  auto inBlock = [this](const C_PDF_TextItem* it) {
    return it->isText && it->kind != C_PDF_TextItem::kPicture && it->IsTextLine != 1 && it->GroupId <= 0 &&
           it->BandId == lineBandId;
  };
  if (!first || !inBlock(first)) return first;
  const double marginLeft = Options.MarginLeft, marginTop = Options.MarginTop, marginRight = Options.MarginRight;
  const C_BlockBounds& bounds = pageContent->BlockBounds;
  const int32_t blockLeftTwips = Twips((bounds.blockLeft - marginLeft) * 20.0);

  // The scale at which the block's items, taken together, fill their printed widths.
  double widthSum = 0.0, naturalSum = 0.0;
  for (C_PDF_TextItem* it = first; it && inBlock(it); it = it->next) {
    const float w = it->right - it->left;
    if (w > 5.0f) {
      widthSum += w;
      naturalSum += MeasureTextItem(*it);
    }
  }
  const float lineScale = naturalSum > 5.0 ? float(100.0 * widthSum / naturalSum) : 100.0f;
  // The page opens with an empty paragraph of 240 twips where the running position counts 200.
  if (first == pageFirstItem) DescentCarry = 40.0;

  int32_t previousLineY = -1;
  int64_t tabStop = -1;
  // The tab stops of the paragraph being written go into its head once it ends: put there one by
  // one, each would move all the paragraph written so far, and a line of many items would cost
  // the square of its length.
  std::string stops;
  auto putStops = [&]() {
    if (!stops.empty()) out.Insert(size_t(tabStop), stops);
    stops.clear();
  };
  auto addStop = [&](int32_t x, bool leader) {
    if (tabStop <= 0) return;
    stops += TabStopWords(x, leader);
    out.Append("\\tab ");
  };
  C_PDF_TextItem* lastParagraphItem = first;
  // An empty line never lies below the page: a hostile gap must not write millions of them.
  const int32_t pageFoot = std::max(Twips(double(pageHeight()) * 20.0), kMaxPosition);
  C_PDF_TextItem* last = nullptr;
  C_PDF_TextItem* it = first;
  for (; it && inBlock(it); last = it, it = it->next) {
    EnsureRoom(out.position());
    C_PDF_TextItem* previous = it->previous;
    C_PDF_TextItem* next = it->next;
    const bool nextOnLine = next && next->LineNumber == it->LineNumber;
    const int32_t x = Twips((it->left - marginLeft) * 20.0);
    const int32_t y = std::max(Twips((it->top - marginTop) * 20.0), 1);
    LineY = std::max(y, Twips((it->baseline - marginTop) * 20.0));
    const HalfPointSizes sizes = UnitSizes(*it, fontList);
    const int32_t mean = sizes.mean;
    int32_t size = sizes.largest;

    // A line whose next item is larger takes its size; its baseline stays the source's, as the word
    // processor sets a line of exact height from its size whatever the faces on it.
    if ((!previous || previous->LineNumber < it->LineNumber) && nextOnLine) {
      const int32_t k = HalfPoints(2.0 * next->meanSize);
      if (k > size) size = k;
    }
    int32_t sl = Twips(size * 11.5);
    int32_t v = Twips(2.0 * (it->LineKey - it->baseline));

    // A lowered item followed by text standing higher on its line is written on the line's key, each
    // item lowered from it as it stands. (The key, in whole points, comes from the line's baselines
    // taken together: the text after the item may stand a point or so below it too.)
    if (it->baseline - it->LineKey > 1.0f && LineY - Twips(sl * kAboveBaseline + DescentCarry) - PageY > 4 &&
        next && next->isText && next->kind == C_PDF_TextItem::kText && next->LineNumber == it->LineNumber &&
        next->baseline < it->baseline - 1.0f)
      LineY = std::max(y, Twips((it->LineKey - marginTop) * 20.0));

    const float w = it->right - it->left;
    double s = 100.0;
    if (w > 5.0f) {
      const double m = MeasureTextItem(*it);
      if (m > 5.0) s = 100.0 * w / m;
    }
    const double projectedRight = it->left + w * lineScale / s;
    if (s >= lineScale) {
      s = lineScale;
    } else if (nextOnLine && next->left - 5.0f < projectedRight) {
      const double g = next->left - it->right;
      if (g < 5.0) s *= std::max(1.0 - (5.0 - g) / std::max(double(w), 1.0), 0.97);
    } else if (!next || next->LineNumber > it->LineNumber) {
      if (!(projectedRight > pageWidth - marginRight - 10.0)) s = lineScale;
    } else {
      s = lineScale;
    }

    const bool newParagraph =
        previousLineY == -1 || LineY > sl + previousLineY - 30 ||
        (previous && it->LineNumber > first->LineNumber && it->LineNumber > previous->LineNumber);
    if (newParagraph) {
      putStops();
      int32_t y2 = LineY;
      if (v < -3) y2 -= 10 * std::abs(v);
      if (it != lastParagraphItem && previous) sl = std::min(sl, y2 - PageY);
      sl = std::max(sl, 9 * size);
      lastParagraphItem = it;
      const int32_t h = pageHeight();
      const bool apart = previous && (it->baseline - previous->baseline > mean || mean + it->right < previous->left ||
                                      mean + previous->right < it->left);
      if (frameMode || (h > 0 && it->baseline > h - 20 && apart)) {
        // The frame holds this item alone: as wide as it, with room for a wider face, and no wider.
        // Reaching on to the block's edge, a tall item's frame (a scan's mark that OCR read as a
        // large bullet) would push the lines beside it down past the page's foot, onto a page of
        // their own.
        const int32_t right = Limited(Twips((bounds.blockRight - marginLeft) * 20.0));
        const int32_t own = Limited(Twips(double(it->right - it->left) * 20.0 * 1.15) + 400);
        out.Printf("\\par\\pard\\qj\\pvpg\\phpg%s%s\\absw%d ", FramePosition('x', Limited(x)).c_str(),
                   FramePosition('y', Limited(y)).c_str(), std::min(right - x, own));
        frameMode = 1;
        DescentCarry = 0.0;
        // Every further line of the block opens a frame of its own.
        previousLineY = -1;
        tabStop = -1;
      } else {
        // Where the page's first line stays in the page's opening paragraph.
        size_t opening = 0;
        if (it == pageFirstItem && y < PageY && PageY < 300) {
          PageY = 0;
          opening = out.position();
        } else {
          out.Append("\\par\\pard");
        }
        const C_PDF_TextItem* before = first->previous;
        if (before && before->GroupId > 0 && before->GroupBoundary >= 3) {
          out.Append("\\sect\\sectd\\sbknone ");
          opening = 0;
        }
        if (previousLineY < 0) previousLineY = PageY;
        const int32_t li = Limited(blockLeftTwips);
        while (sl > 0 && PageY < pageFoot &&
               LineY - Twips(sl * kAboveBaseline + DescentCarry) - previousLineY > sl) {
          out.Printf("\\li%d\\sb0\\sl-%d\\slmult0", li, sl);
          out.Append("\\par\\pard");
          PageY = Moved(PageY, sl);
          previousLineY = PageY;
          opening = 0;
        }
        int32_t gap = LineY - Twips(sl * kAboveBaseline + DescentCarry) - previousLineY;
        if (gap < 0) {
          if (sl > kLeastLineSpacing) {
            sl = std::min(sl, Twips((LineY - previousLineY - DescentCarry) * kBelowBaselineToAbove));
            sl = std::max(sl, kLeastLineSpacing);
            gap = LineY - Twips(sl * kAboveBaseline + DescentCarry) - PageY;
          }
          if (gap > -300 && gap < 0) LineY = Moved(LineY, -int64_t(gap));
        }
        const int32_t sb = CloseOpeningParagraph(opening, std::max(gap, 0));
        DescentCarry = sl * 4.0 / 23.0;
        out.Printf("\\li%d\\sb%d\\sl-%d\\slmult0", li, sb, sl);
        out.Printf("\\fi%d ", std::max(Twips((it->left - bounds.blockLeft) * 20.0), 0));
        tabStop = int64_t(out.position()) - 1;
        previousLineY = LineY;
      }
    } else if (x > blockLeftTwips) {
      if (it->ColumnNumber > 1 && previous) {
        if (it->left - previous->right < 1.0f && previous->LineNumber == it->LineNumber)
          out.Append("\\t ");  // no word of RTF: the two items follow each other directly
        else
          addStop(x, it->afterLeader != 0);
      } else {
        addStop(x, false);
      }
    }
    if ((it == first || (it->LineNumber > first->LineNumber && it == lastParagraphItem)) && PageY <= LineY)
      PageY = LineY;

    WriteOffsetWord(out, BoundedOffset(v, size));
    WriteCharacterFit(*it, ItemUnits(*it), double(it->right) - it->left, ComputeCharExpansion(mean, ItemUnits(*it), s),
                      ComputeCharScale(mean, ItemUnits(*it), IsNumberItem(*it), s));
    if (!out.EndsWith(" ")) out.Append(' ');
    WriteTextItem(*it, 0, true, false);
  }
  putStops();
  return it ? last : nullptr;
}

}  // namespace folio::rtf
