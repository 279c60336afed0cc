// The flowing paragraph writer of the Normal layout: a band of running text becomes paragraphs.
// A first pass over the band's items (the scan) finds where the paragraph ends and measures it;
// from the measures come the alignment, the exact line spacing, the indents and the space above;
// the second pass writes the items, breaking lines only where the PDF's line was visibly short,
// indented or tabbed, and joining words hyphenated across a line end.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "rtf/column_block.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/line_writer.h"

namespace folio::rtf {
namespace {

// The line rights are kept for the first lines of a paragraph only; a longer paragraph is
// measured without its later lines' right edges.
constexpr int32_t kLineRightSlots = 200;

// An item set smaller and higher just before `c` on the line above (a raised word that the line
// grouping put into a band of its own) still belongs to the paragraph.
bool IsContinuation(const C_PDF_TextItem& c, int32_t bandId) {
  const C_PDF_TextItem* q = c.previous;
  if (c.BandId == bandId || !q) return false;
  const double cs = c.meanSize, qs = q->meanSize;
  return q->LineNumber == c.LineNumber - 1 && c.left - q->right < cs && qs > 0.6 * cs && qs < 0.8 * cs &&
         q->baseline - c.top > 0.3 * qs && c.baseline - q->baseline > 0.3 * cs && ItemUnits(*q) <= 3;
}

bool HasWebAddress(const C_PDF_TextItem& c) {
  if (c.linkRunCount >= 1) return true;
  const int32_t n = ItemUnits(c);
  std::string lower(size_t(n), ' ');
  for (int32_t i = 0; i < n; ++i) {
    const char16_t u = c.text[size_t(i)];
    lower[size_t(i)] = u < 128 ? char(std::tolower(int(u))) : '?';
  }
  return lower.find("www.") != std::string::npos || lower.find("http") != std::string::npos;
}

// What the scan learns of one paragraph.
struct Scan {
  int32_t lines = 0;
  int32_t currentLine = 0;
  int32_t items = 0;
  int32_t hsum = 0;  // half-points
  int32_t topSize = 0;
  bool leftSet = false, rightSet = false, shortRightSet = false;
  double left = 0.0, right = 0.0, shortRight = 0.0;
  std::array<int32_t, kLineRightSlots> lineRights{};
  int32_t lastLineWidth = 0;  // twips
  int32_t base = 0;
  double previousBottom = 0.0;
  double previousGap = 0.0;
  double lineExcess = 0.0, leastExcess = 0.0;
  bool L = true, R = true;
  bool firstLineGap = false;
  bool underscore = false;
  int32_t linkLine = -1;
  C_PDF_TextItem* previousLineLast = nullptr;
  C_PDF_TextItem* last = nullptr;  // the paragraph's last item
  C_PDF_TextItem* end = nullptr;   // the item after it (null: the chain ended)
  double Average() const { return double(hsum) / std::max(items, 1); }
};

// Closing punctuation that Chinese and Japanese typesetting lets hang past the right edge of the
// text: the full-width closing marks and the closing curly quotes.
bool MayHang(char16_t c) { return IsClosingFullWidthMark(c) || c == 0x201D || c == 0x2019; }

// The units of `c` that have a position.
int32_t PlacedUnits(const C_PDF_TextItem& c) { return std::min(ItemUnits(c), int32_t(c.positions.size())); }

bool EndsInHangingMark(const C_PDF_TextItem& c) {
  const int32_t n = PlacedUnits(c);
  return n > 1 && MayHang(c.text[size_t(n - 1)]);
}

// Whether `c`, the last item of a line, ends in closing punctuation hung past `edge`, the right edge
// of full lines: the mark starts at about the edge and the item ends at most about an em past it.
bool HangsPast(const C_PDF_TextItem& c, double edge) {
  if (!EndsInHangingMark(c)) return false;
  const double em = c.meanSize, mark = c.positions[size_t(PlacedUnits(c) - 1)];
  return c.right > edge + 0.2 * em && c.right < edge + 1.3 * em && mark > edge - 0.3 * em;
}

// A line whose last character is closing punctuation hung past the edge the paragraph's full lines
// keep (as word processors set Chinese by default) sets no right edge of its own: measured with
// it, the paragraph would be written an em wider and ragged, and refilled, each line would take up
// the next line's first character. Its right edge becomes that of the full lines: the word
// processor hangs the mark again. The edge is that of the lines before the last that end in no
// such mark; without one, nothing changes.
void DropHungPunctuation(Scan& s, const C_PDF_TextItem* first) {
  std::vector<const C_PDF_TextItem*> ends;  // each line's rightmost item
  int32_t line = 0;
  for (const C_PDF_TextItem* c = first; c; c = c == s.last ? nullptr : c->next) {
    if (ends.empty() || c->LineNumber > line) {
      if (ends.size() + 1 >= size_t(kLineRightSlots)) return;
      line = c->LineNumber;
      ends.push_back(c);
    } else if (c->right > ends.back()->right) {
      ends.back() = c;
    }
  }
  if (ends.size() < 3 || int32_t(ends.size()) != s.lines) return;
  double edge = 0.0;
  bool edgeSet = false;
  for (size_t k = 0; k + 1 < ends.size(); ++k) {
    if (EndsInHangingMark(*ends[k])) continue;
    edge = edgeSet ? std::max(edge, double(ends[k]->right)) : double(ends[k]->right);
    edgeSet = true;
  }
  if (!edgeSet) return;
  double right = edge;
  for (size_t k = 0; k < ends.size(); ++k) {
    if (HangsPast(*ends[k], edge))
      s.lineRights[k + 1] = Twips(edge);
    else
      right = std::max(right, double(ends[k]->right));
  }
  s.right = std::min(s.right, right);
}

}  // namespace

C_PDF_TextItem* C_RTF_FlowWriter::WriteParagraph(C_PDF_TextItem* first) {
  const int32_t bandId = paragraphBandId;
  auto inBlock = [bandId](const C_PDF_TextItem* c) {
    return c->isText && c->kind != C_PDF_TextItem::kPicture && c->IsTextLine != 0 && c->GroupId <= 0 &&
           (c->BandId == bandId || IsContinuation(*c, bandId));
  };
  if (!first || !inBlock(first)) return first;
  const double marginLeft = Options.MarginLeft, marginRight = Options.MarginRight, marginTop = Options.MarginTop;
  const C_BlockBounds& bounds = pageContent->BlockBounds;

  // ---- The scan, started again after each break it finds inside what it scanned ----
  double protrusion = -1.0;
  Scan s;
  for (int32_t attempt = 0;; ++attempt) {
    s = Scan();
    s.previousBottom = PageY * 0.05;
    bool restart = false;
    C_PDF_TextItem* p = nullptr;
    C_PDF_TextItem* c = first;
    auto split = [&] {
      p->ParagraphEnd = 1;
      return true;
    };
    for (; c; p = c, c = c->next) {
      if (!inBlock(c)) break;
      if (p && p->ParagraphEnd) break;
      if (c != first && c->ColumnNumber == 1 && IsListItemStart(*c, fontList) && split()) break;
      const double rightBefore = s.rightSet ? s.right : -1e30;
      // A line's hung closing mark reaches past the lines before it without widening the paragraph.
      const double cRight = s.rightSet && HangsPast(*c, rightBefore) ? rightBefore : double(c->right);
      if (c->LineNumber > s.currentLine) {
        if (s.lines > 0) {
          if (s.previousBottom > 0.0) {
            const double gap = c->baseline - s.previousBottom;
            if (((s.previousGap > 0.0 && gap > 1.15 * s.previousGap) || gap > 1.5 * s.hsum) && split()) break;
          }
          if (p->left - c->left > 7.0 * p->meanSize && split()) break;
          if (protrusion > 0.0 && split()) break;
          if (ItemUnits(*c) > 1 && c->text[0] == 0x2022 && split()) break;
        }
        if (s.lines == 1 && s.base - first->baseline > 0.3 * first->meanSize && split()) break;
        if (s.lines > 2 && s.L && s.R &&
            (c->left - bounds.blockLeft) * 20.0 > Twips(2.0 * s.hsum / std::max(s.items, 1)) && split())
          break;
        if (s.lines > 5 && s.L && s.R &&
            std::max(double(c->right), s.right) - std::min(double(p->right), s.shortRight) > 0.7 * s.Average() &&
            split())
          break;
        if (p && c->LineNumber > first->LineNumber && c->LineNumber > p->LineNumber && s.firstLineGap &&
            c->left - s.left > Twips(s.hsum / 2.0) && split())
          break;
        // The line opens.
        if (s.lines > 0) s.previousLineLast = p;
        ++s.lines;
        s.currentLine = c->LineNumber;
        s.lastLineWidth = 0;
        s.right = s.rightSet ? std::max(s.right, cRight) : cRight;
        s.rightSet = true;
        if (p && (!s.shortRightSet || p->right < s.shortRight)) {
          s.shortRight = p->right;
          s.shortRightSet = true;
        }
        if (s.lines > 1 && c->left > 144.0f && c->left - first->left > 5.0f) s.L = false;
        s.lineExcess = 0.0;
        if (s.previousBottom > 0.0) s.previousGap = c->baseline - s.previousBottom;
        s.previousBottom = c->baseline;
        if (s.lines > 2 && std::fabs(c->left - s.left) > 10.0) s.L = false;
      }
      // A wide gap inside a later line: the paragraph ends with the line before.
      if (s.lines > 1 && p && c->LineNumber == p->LineNumber &&
          c->left - p->right > 3.0 * std::max(c->meanSize, p->meanSize) && s.previousLineLast &&
          !s.previousLineLast->ParagraphEnd) {
        s.previousLineLast->ParagraphEnd = 1;
        restart = true;
        break;
      }
      if (p && c->LineNumber == first->LineNumber && p->LineNumber == first->LineNumber &&
          20.0 * (c->left - p->right) > 3.0 * c->meanSize)
        s.firstLineGap = true;
      if (HasWebAddress(*c)) s.linkLine = c->LineNumber;
      if (!s.leftSet || c->left < s.left) {
        s.left = std::max(double(c->left), 0.0);
        s.leftSet = true;
      }
      LineY = std::max(1, Twips((c->LineKey - marginTop) * 20.0));
      s.lastLineWidth = Moved(s.lastLineWidth, std::max(Twips(20.0 * (c->right - c->left)), 1));
      s.base = std::max(s.base, c->LineKey);
      ++s.items;
      const float w = c->right - c->left;
      if (w > 5.0f) {
        double d = w - MeasureTextItem(*c);
        if (d > 0.0) d = 100.0 * d / w;
        s.lineExcess += d;
        s.leastExcess = std::min(s.leastExcess, s.lineExcess);
      }
      // An item that sticks out right of everything before it: the paragraph ends at its first
      // line break.
      if (protrusion < 0.0 && s.lines > 1 && cRight > rightBefore + Twips(s.Average())) {
        protrusion = c->right;
        restart = true;
        break;
      }
      s.right = std::max(s.right, cRight);
      if (s.lines < kLineRightSlots)
        s.lineRights[size_t(s.lines)] = std::max(s.lineRights[size_t(s.lines)], Twips(cRight));
      s.hsum = Moved(s.hsum, HalfPoints(2.0 * c->meanSize + 0.4));
      int32_t larger = 0;
      bool setting = false;
      for (int32_t i = 0, n = ItemUnits(*c); i < n; ++i) {
        const C_PDF_FontListEntry* entry = fontList ? FindFontListEntry(*fontList, c->styles[size_t(i)]) : nullptr;
        const int32_t h = HalfPoints(2.0 * (entry ? entry->size : c->meanSize) + 0.4);
        if (!setting && h > s.topSize && ++larger > 1) setting = true;
        if (setting) s.topSize = h;
        if (c->text[size_t(i)] == u'_') s.underscore = true;
      }
      if (s.lines == 1) {
        s.shortRight = s.right;
        s.shortRightSet = true;
      }
      if (s.shortRightSet && s.shortRight > 0.0 && s.right - s.shortRight > 0.7 * s.Average()) s.R = false;
    }
    // Each restart marks an item not marked before or sets the protrusion once, so few are needed;
    // the bound only guards against a chain that changes under the scan.
    if (restart && attempt < 100000) continue;
    s.last = p;
    s.end = c;
    break;
  }
  if (!s.last) return first;
  DropHungPunctuation(s, first);

  // ---- Measures ----
  const int32_t mean = HalfPoints(s.hsum / double(std::max(s.items, 1)) + 0.5);
  int32_t topSize = std::max(s.topSize, mean);
  const int32_t lines = std::max(s.lines, 1);
  const double left = s.left, right = s.right;
  bool R = s.R;
  const bool L = s.L;
  for (int32_t i = 1; i < std::min(lines, kLineRightSlots); ++i)
    if (right - s.lineRights[size_t(i)] > 10.0) R = false;
  const bool lastLineRight = lines < kLineRightSlots;
  if (!L && lastLineRight && right - s.lineRights[size_t(lines)] > 10.0) R = false;
  if (lines == 1 || (lines == 2 && mean > 39 && L)) R = false;
  const int32_t W0 = Twips(std::fabs(20.0 * (right - left)));
  const double leftTwips = 20.0 * left;
  const double slack = std::max(leftTwips + W0, 0.0) >= 0.9 * 20.0 * pageWidth ? 8.0 : 3.0;
  const double e = std::clamp(-s.leastExcess, 0.0, slack);
  int32_t absw = Twips(20.0 * e + W0);
  if (s.leastExcess < -1.0 && lastLineRight && right - s.lineRights[size_t(lines)] < 100.0)
    absw = Twips(std::fabs((e + right + 3.0 - left) * 20.0));
  int32_t E = Twips(std::fabs((e + right - left) * 20.0));
  if (std::max(absw + leftTwips, 0.0) < double(Twips(20.0 * pageWidth) / 2) && lines < 5) {
    E = Twips((pageWidth - left - marginRight) * 20.0);
    R = false;
  }
  const int32_t wp = Twips(right - left);
  const int32_t topTwips = std::max(1, Twips((bounds.blockTop - marginTop) * 20.0));
  int32_t firstBase = std::max(1, Twips((first->LineKey - marginTop) * 20.0));
  LineY = std::max(LineY, topTwips);
  const bool justified = R && L;
  const bool rightHeading = R && !L && mean > 40;

  // ---- A short label beside the line before it, reaching up over that line ----
  if (!frameMode && IsLabelBesideLineAbove(*first, s.items, lines, mean)) {
    WriteTextBoxInPlace(*first);
    return first;
  }

  // ---- A lone item at the page foot, or any paragraph once the page is in frames ----
  const int32_t h = pageHeight();
  const C_PDF_TextItem* q = first->previous;
  if (frameMode || (h > 0 && first->baseline > h - 20 && s.items == 1 && q &&
                    (first->baseline - q->baseline > mean || Twips(mean / 2.0) + first->right < q->left ||
                     Twips(mean / 2.0) + q->right < first->left))) {
    out.Printf("\\par\\pard\\qj\\pvpg\\phpg%s%s\\absw%d ", FramePosition('x', Limited(Twips(leftTwips))).c_str(),
               FramePosition('y', Limited(topTwips)).c_str(), Moved(absw, 100));
    WriteTextItem(*first, 0, true, false);
    DescentCarry = 0.0;
    frameMode = 1;
    return first;
  }

  // ---- Opening ----
  // Where the page's first paragraph stays in the page's opening paragraph.
  size_t opening = 0;
  if (first == pageFirstItem && topTwips < PageY) {
    PageY = 0;
    opening = out.position();
  } else {
    out.Append("\\par\\pard");
    if (first == pageFirstItem) DescentCarry = 20.0;
  }
  if (q && q->GroupId > 0 && q->GroupBoundary >= 3) {
    out.Append("\\sect\\sectd\\sbknone ");
    opening = 0;
  }
  out.Append(justified ? "\\qj " : rightHeading ? "\\qr " : "\\ql ");

  // ---- Line spacing ----
  int32_t sl = s.underscore ? 12 * topSize : Twips(topSize * 11.5);
  if (lines > 1) {
    sl = Twips((double(s.base) - first->LineKey) / (lines - 1) * 20.0);
    const C_PDF_TextItem* n = first->next;
    if (n && n->LineKey > first->LineKey && int64_t(n->LineKey) < int64_t(first->LineKey) + 7)
      sl = Twips((double(s.base) - n->LineKey) / (lines - 1) * 20.0);
  } else {
    if (s.items > 1 && firstBase < LineY) firstBase = LineY;
    const int32_t d = firstBase - PageY;
    if (d < sl) sl = Twips(std::max(d + DescentCarry - 2.0 * topSize, 5.0 * topSize));
  }
  const int32_t least = s.items == 1 && IsNumberItem(*first) ? Twips(topSize * 8.5) : 9 * topSize;
  if (sl < least) {
    if (first != pageFirstItem && lines > 1) PageY = Moved(PageY, int64_t(least) - sl);
    sl = least;
  }

  // ---- Vertical distance and indents ----
  int32_t li = Limited(Twips((left - marginLeft) * 20.0));
  const char* alignWord = rightHeading ? "\\qr" : justified ? "\\qj" : "\\ql";
  // An empty line never lies below the page: a hostile gap must not write millions of them.
  const int32_t pageFoot = std::max(Twips(double(h) * 20.0), kMaxPosition);
  while (sl > 0 && PageY < pageFoot && firstBase - Twips(sl * kAboveBaseline + DescentCarry) - PageY > sl) {
    out.Printf("\\li%d\\sb0\\sl-%d\\slmult0 ", li, sl);
    out.Append("\\par\\pard");
    out.Append(alignWord);
    PageY = Moved(PageY, sl);
    opening = 0;
  }
  int32_t gap = firstBase - Twips(sl * kAboveBaseline + DescentCarry) - PageY;
  if (gap < 0) {
    if (sl > least && lines == 1) {
      sl = std::max(std::min(sl, Twips((firstBase - PageY - DescentCarry) * kBelowBaselineToAbove)), least);
      gap = firstBase - Twips(sl * kAboveBaseline + DescentCarry) - PageY;
    }
    if (gap < 0) {
      firstBase = Moved(firstBase, -int64_t(gap));
      LineY = Moved(LineY, -int64_t(gap));
    }
  }
  const int32_t sb = CloseOpeningParagraph(opening, std::max(gap, 0));
  DescentCarry = sl * 4.0 / 23.0;
  // Chinese and Japanese faces set each character an em wide, as the source does: such a paragraph
  // is as wide as its source and refilled, its lines break where the source breaks them. Other
  // faces differ in width from the source's, so their paragraphs get room for a wider face and
  // keep each line end (refilled, a full line would take up the first word of the next).
  int32_t wide = 0, units = 0;
  for (const C_PDF_TextItem* it = first; it; it = it == s.last ? nullptr : it->next)
    for (int32_t k = 0; k < ItemUnits(*it); ++k, ++units)
      wide += IsEastAsianWide(it->text[size_t(k)]) ? 1 : 0;
  const bool emWide = 2 * wide >= units;
  if (lines == 1) {
    out.Printf("\\li%d\\sb%d\\sl-%d\\slmult0", Limited(Twips((first->left - marginLeft) * 20.0)), sb, sl);
    PageY = firstBase;
  } else {
    int32_t ri;
    if (rightHeading) {
      ri = std::max(Twips(20.0 * (pageWidth - marginRight - marginLeft - right)), 0);
      li = Limited(Twips((left - marginLeft - 10.0 * mean) * 20.0));
    } else {
      // Room for a wider face; any room past an em-wide paragraph's width would take the next
      // line's first character.
      const int64_t room = emWide ? 0 : 8 * int64_t(mean);
      ri = int32_t(std::clamp<int64_t>(int64_t(Twips(20.0 * (pageWidth - marginRight))) - Twips(20.0 * left) -
                                           room - E, 0, kFarTwips));
      ri = std::max(ri, Twips(10.0 * (pageWidth - marginRight - marginLeft - right)));
    }
    out.Printf("\\li%d\\ri%d\\sb%d\\sl-%d\\slmult0", li, ri, sb, sl);
    if (first->left > left) out.Printf("\\fi%d", Twips((first->left - left) * 20.0));
    PageY = LineY;
  }
  if (!out.EndsWith(" ")) out.Append(' ');
  int64_t tabStop = int64_t(out.position()) - 1;

  // ---- The items ----
  const int32_t W = s.lastLineWidth;
  const int32_t joinRoom = Twips(std::min(double(E) - W, double(W)) / lines);
  auto lineBreakJustWritten = [this] {
    const int64_t at = int64_t(out.position());
    return IsLineBreakAt(at - 6) || IsLineBreakAt(at - 7);
  };
  bool stopAfter = false, tabOnFirstLine = false, lineDone = false, hyphenJoin = false;
  bool indentSeen = false, indentAgain = false;
  double previousLineScale = -1.0;
  int32_t written = 0;
  C_PDF_TextItem* lastWritten = nullptr;
  C_PDF_TextItem* c = first;
  for (; c; lastWritten = c, c = c->next) {
    EnsureRoom(out.position());
    if (!inBlock(c) || stopAfter) break;
    const bool continuation = IsContinuation(*c, bandId);
    C_PDF_TextItem* p = c->previous;
    C_PDF_TextItem* next = c->next;
    const int32_t n = ItemUnits(*c);
    const float w = c->right - c->left;
    if (c->ParagraphEnd) stopAfter = true;
    if (p) {
      const int32_t x = Twips((c->left - marginLeft) * 20.0);
      if (c->LineNumber == first->LineNumber && p->LineNumber == first->LineNumber &&
          20.0 * (c->left - p->right) > 1.5 * mean) {
        InsertTabStop(tabStop, nullptr, x, false);
        tabOnFirstLine = true;
      } else if (c->LineNumber > first->LineNumber && c->LineNumber > p->LineNumber && !rightHeading &&
                 !continuation) {
        if (c->left - left > Twips(mean / 2.0)) {
          lineDone = true;
          if (!lineBreakJustWritten()) out.Append("\\line");
          InsertTabStop(tabStop, nullptr, x, false);
        } else if (tabOnFirstLine) {
          if (!lineBreakJustWritten()) out.Append("\\line");
          lineDone = true;
        }
        tabOnFirstLine = false;
      }
    }
    // A line keeps its break unless it reached across an em-wide paragraph.
    if (written > 0 && p && c->LineNumber > p->LineNumber && !continuation) {
      const double P = p->right - left;
      const int32_t qw = W / lines;
      const bool full = emWide && qw >= E - 19.4 * P && 0.8 * E <= 20.0 * P && joinRoom >= 250;
      if (!full && !lineDone && !lineBreakJustWritten()) out.Append("\\line ");
    }
    if (hyphenJoin && out.EndsWith("-")) out.Truncate(out.position() - 1);
    int32_t v = BoundedOffset(Twips(2.0 * (c->LineKey - c->baseline)), topSize);
    if (continuation && p) v = Twips(2.0 * (p->LineKey - c->baseline));
    WriteOffsetWord(out, v);
    ++written;
    if (c->ColumnNumber == 1 && c->left > left + 0.037 * wp) {
      if (indentSeen) {
        indentAgain = true;
      } else {
        indentSeen = true;
        indentAgain = false;
      }
    } else {
      if (indentAgain && c->ColumnNumber == 1 && (first->ParaAlign == 0 || first->ParaAlign == 1 || first->ParaAlign == 4))
        out.Append(' ');
      indentSeen = indentAgain = false;
    }
    double scale = 100.0;
    const double m = MeasureTextItem(*c);
    if (m > 5.0) {
      scale = 100.0 * w / m;
      if (scale > 100.0 && measuredFace().find("Times New Roman") != std::string::npos) scale -= 2.0;
    }
    // The last line keeps the look of the line before it unless that pushes it into the next item
    // or past the right margin.
    bool taken = false;
    if (c->LineNumber == first->LineNumber + lines - 2) previousLineScale = scale;
    if (c->LineNumber == first->LineNumber + lines - 1 && previousLineScale > 0.0) {
      taken = true;
      const double R1 = c->left + w / scale * previousLineScale;
      const double dd = previousLineScale - scale;
      if (dd <= 1.0) {
        scale = previousLineScale;
      } else {
        if (next && next->LineNumber == c->LineNumber && next->left - 5.0 < R1) taken = false;
        if ((!next || next->LineNumber > c->LineNumber) && R1 > pageWidth - marginRight - 10.0) taken = false;
        if (dd > slack - 3.0) taken = false;
        if (taken) scale = previousLineScale;
      }
    }
    const bool numeric = IsNumberItem(*c);
    WriteCharacterFit(*c, n, w, ComputeCharExpansion(mean, n, scale),
                      taken ? KeptLineCharScale(mean, scale) : ComputeCharScale(mean, n, numeric, scale));
    if (!out.EndsWith(" ")) out.Append(' ');
    WriteTextItem(*c, 0, true, false);
    const char16_t lastUnit = n > 0 ? c->text[size_t(n - 1)] : u' ';
    const bool nextOnLaterLine = next && next->LineNumber > c->LineNumber;
    if (BlankAfter(*c, next, nextOnLaterLine)) out.Append(' ');
    if (mean > 40) lineDone = true;  // large type keeps its line breaks
    hyphenJoin = false;
    if (lastUnit == u'-' && nextOnLaterLine) {
      if (joinRoom < 100) {
        lineDone = true;
      } else {
        int32_t j = -1;
        for (int32_t i = 0; i <= n - 2; ++i)
          if (c->text[size_t(i)] == u' ') j = i;
        bool keep = j >= n - 3;
        for (int32_t i = j + 1; i <= n - 2 && !keep; ++i) {
          const char16_t u = c->text[size_t(i)];
          keep = (u >= u'0' && u <= u'9') || u == u'/' || u == u'\\' || u == u'-' || u == u'+';
        }
        if (keep)
          lineDone = true;
        else
          hyphenJoin = true;
      }
    }
    if (nextOnLaterLine && !(!lineDone && c->LineNumber > s.linkLine && mean + c->right >= right)) {
      out.Append("\\line ");
      lineDone = false;
    }
  }
  if (IsLineBreakAt(int64_t(out.position()) - 6)) out.Truncate(out.position() - 6);
  if (IsLineBreakAt(int64_t(out.position()) - 7)) out.Truncate(out.position() - 7);
  return c ? lastWritten : nullptr;
}

}  // namespace folio::rtf
