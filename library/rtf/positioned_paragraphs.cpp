// The Frame and Simple writer's blocks of lines: single lines at their place, spread text cut into
// column runs, paragraphs of text lines with their alignment and line spacing.
#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/conversion_options.h"
#include "common/text_tests.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/line_grouping.h"
#include "rtf/column_runs.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/frame_writer.h"
#include "rtf/link_detection.h"

namespace folio::rtf {
namespace {

// An indent counts from this share of the block's (or run's) width right of its left edge.
constexpr double kIndentShare = 0.037;

bool IsWritten(const C_PDF_TextItem& item) { return item.isText != 0 && item.kind != C_PDF_TextItem::kPicture; }

// Whether `item` opens a line that wraps the text of the list item on the line before it: that
// line opens with a label ("•", "1.") in the first column, and `item` starts under the text after
// the label.
bool WrapsListItemAbove(const C_PDF_TextItem& item, C_PDF_FontList* fonts);

// Whether no written item of the page before `item` stands below it: a number that closes the page's
// text is its page number only there (columns read one after the other can end a page's text with
// a figure from its middle).
bool LowestOnPage(const C_PDF_TextItem& item) {
  for (const C_PDF_TextItem* it = item.previous; it; it = it->previous)
    if (IsWritten(*it) && it->baseline > item.baseline + 1.0) return false;
  return true;
}

// Whether `item` opens a line with a list label in the first column.
bool OpensListItem(const C_PDF_TextItem& item, C_PDF_FontList* fonts) {
  return item.ColumnNumber == 1 && (!item.previous || item.previous->LineNumber != item.LineNumber) &&
         IsListItemStart(item, fonts);
}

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

int32_t Position(double points) { return std::clamp(Trunc(points * 20.0), -kMaxPosition, kMaxPosition); }
// A frame's width as written: the size of the span, at most kMaxPosition.
int32_t Width(double points) { return std::min(Trunc(std::fabs(points * 20.0)), kMaxPosition); }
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

// A line of a column run: its items from `first` to `last` (indices into the run); for a list
// item's first line where the item's text starts, and whether the line wraps the text of the list
// item above it.
struct RunLine {
  size_t first, last;
  double textStart = std::nan("");
  bool wraps = false;
};

// Whether two items stand on one line: one line number, or one baseline where the layout numbered
// no lines.
bool OnOneLine(const C_PDF_TextItem& a, const C_PDF_TextItem& b) {
  return a.LineNumber >= 1 ? a.LineNumber == b.LineNumber : Trunc(a.baseline) == Trunc(b.baseline);
}

// The run's items (in chain order) cut into lines.
std::vector<RunLine> RunLines(const std::vector<C_PDF_TextItem*>& run) {
  std::vector<RunLine> lines;
  for (size_t i = 0; i < run.size(); ++i) {
    const C_PDF_TextItem& a = *run[i];
    if (!lines.empty()) {
      if (OnOneLine(a, *run[lines.back().last])) {
        lines.back().last = i;
        continue;
      }
    }
    lines.push_back({i, i});
  }
  return lines;
}

// The font of a line's running text: the one that most of its characters are set in (on a tie,
// the one set last), 0 where that is unknown. A line that opens with a run-in heading in bold or
// italics ("Type specialization." and then the paragraph) is a line of the paragraph's font, and a
// line of one font is of that font.
int32_t BodyFont(const std::vector<C_PDF_TextItem*>& run, const RunLine& line, C_PDF_Document* document) {
  // A line holds a few runs: a short list searched in turn is all it takes.
  struct Share {
    int32_t font = 0;
    int64_t units = 0;
    size_t last = 0;
  };
  std::vector<Share> shares;
  for (size_t i = line.first; i <= line.last; ++i) {
    const int32_t font = FontIdentity(document, run[i]);
    auto share = std::find_if(shares.begin(), shares.end(), [font](const Share& s) { return s.font == font; });
    if (share == shares.end()) share = shares.insert(shares.end(), Share{font});
    share->units += ItemUnits(*run[i]);
    share->last = i;
  }
  const Share* most = nullptr;
  for (const Share& share : shares)
    if (!most || share.units > most->units || (share.units == most->units && share.last > most->last)) most = &share;
  return most ? most->font : 0;
}

// A word processor puts the baseline of a line of exact height this share of the height below the
// line's top (whole twips, rounded down), whatever the faces on the line.
int32_t AboveBaseline(int32_t exact) { return exact * 4 / 5; }

// Points to twips, rounded: baselines are compared to a twip.
int32_t RoundedTwips(double points) { return Twips(std::round(points * 20.0)); }

// The median of the values that are numbers (0 without any): geometry from a file can be NaN, which
// no sort may see.
double Median(std::vector<double> values) {
  std::erase_if(values, [](double v) { return std::isnan(v); });
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

// A line's baseline: that of its largest text, so that a raised mark does not move it.
double LineBaseline(const std::vector<C_PDF_TextItem*>& run, const RunLine& line) {
  const C_PDF_TextItem* body = run[line.first];
  for (size_t i = line.first + 1; i <= line.last; ++i)
    if (run[i]->meanSize > body->meanSize) body = run[i];
  return double(body->baseline);
}

double LineSize(const std::vector<C_PDF_TextItem*>& run, const RunLine& line) {
  double most = 0.0;
  for (size_t i = line.first; i <= line.last; ++i) most = std::max(most, run[i]->meanSize);
  return most;
}

// A gap from one line to the next that is no line pitch: more than this many times the text size
// (a gap between paragraphs), or less (lines that overlap).
constexpr double kWidestPitch = 3.0;
constexpr double kNarrowestPitch = 0.8;
bool IsPitch(double gap, double size) { return gap >= kNarrowestPitch * size && gap <= kWidestPitch * size; }
// The smallest pitch that keeps lines of a size apart: this many times the size.
constexpr double kTightestPitch = 1.1;
// The height of a line with no pitch measured: this many times its text size.
constexpr double kSingleLinePitch = 1.2;
// Line pitches that differ from their median by no more than this share are one pitch.
constexpr double kPitchTolerance = 0.1;
// Text sizes that differ by no more than this share of the larger are one size.
constexpr double kSizeTolerance = 0.1;
bool LikeSizes(double a, double b) { return std::fabs(a - b) <= kSizeTolerance * std::max(a, b); }

// The top and spacing words that stand a single line on its source baseline: a frame at the item's
// top puts the baseline one ascent of the word processor's face lower, which is not the source
// face's; under an exact line height the baseline stands a fixed share of it below the top,
// whatever the face. No place for an item without a height.
struct BaselinePlace {
  bool found = false;
  int32_t top = 0;
  std::string spacing;
};
BaselinePlace OnBaseline(const C_PDF_TextItem& item) {
  const double height = double(item.baseline) - item.top;
  if (!(height > 0.0 && height < kMaxPosition)) return {};
  const int32_t exact = std::clamp(RoundedTwips(kSingleLinePitch * height), 20, kMaxPosition);
  const int32_t top = std::clamp(Moved(RoundedTwips(item.baseline), -AboveBaseline(exact)), 1, kMaxPosition);
  return {true, top, "\\sl-" + std::to_string(exact) + "\\slmult0"};
}

// What a column run's text is made of, in writing order: its items and what stands between them.
struct RunPiece {
  enum Kind : uint8_t {
    kItem,      // the text of run[item]
    kBlank,     // a blank after an item whose text ends open
    kTab,       // the indent of the run's first line
    kBreak,     // a paragraph break before a line that is not indented
    kBreakTab,  // a paragraph break before an indented line
    kGap,       // a paragraph end, with a gap before the next line
    kLineEnd,   // the end of a line kept as its source breaks it, inside a paragraph
  } kind;
  size_t item = 0;
};

bool IsBreak(RunPiece::Kind kind) {
  return kind == RunPiece::kBreak || kind == RunPiece::kBreakTab || kind == RunPiece::kGap;
}

bool IsBlank(char16_t c) { return c == u' ' || c == 0xA0; }

// Where the text of a list item's first line starts after its label ("•", "1.", "(a)"), the
// place its later lines wrap to; NaN for a line that opens with no label.
double ListTextStart(const std::vector<C_PDF_TextItem*>& run, const RunLine& line, C_PDF_FontList* fonts) {
  const C_PDF_TextItem& opener = *run[line.first];
  if (!IsListItemStart(opener, fonts)) return std::nan("");
  // A drawn bullet stands left of the item: its text starts with the item.
  if (opener.drawnLabel) return double(opener.left);
  const int32_t n = std::min(ItemUnits(opener), int32_t(opener.positions.size()));
  int32_t k = 0;
  while (k < n && !IsBlank(opener.text[size_t(k)])) ++k;
  while (k < n && IsBlank(opener.text[size_t(k)])) ++k;
  if (k < n) return double(opener.positions[size_t(k)]);
  return line.first < line.last ? double(run[line.first + 1]->left) : std::nan("");
}

// A line that starts this share of its size or less from where the list item's text starts
// wraps that text.
constexpr double kHangTolerance = 0.25;

bool WrapsListItemAbove(const C_PDF_TextItem& item, C_PDF_FontList* fonts) {
  // A line that a drawn bullet labels opens the next item, though its text starts where the item
  // above has its text.
  if (item.drawnLabel) return false;
  const C_PDF_TextItem* above = item.previous;
  if (!above || !above->IsTextLine || item.ColumnNumber != 1 || item.LineNumber < 1 ||
      item.LineNumber != above->LineNumber + 1)
    return false;
  const C_PDF_TextItem* opener = above;
  while (opener->previous && opener->previous->IsTextLine && opener->previous->LineNumber == above->LineNumber)
    opener = opener->previous;
  if (opener->ColumnNumber != 1 || !IsListItemStart(*opener, fonts)) return false;
  std::vector<C_PDF_TextItem*> line;
  for (const C_PDF_TextItem* it = opener;; it = it->next) {
    line.push_back(const_cast<C_PDF_TextItem*>(it));
    if (it == above) break;
  }
  const double textStart = ListTextStart(line, RunLine{0, line.size() - 1}, fonts);
  return std::fabs(double(item.left) - textStart) <= kHangTolerance * item.meanSize;
}

// A line this close below the one before it, for its size, is the next line of the same paragraph.
constexpr double kNextLinePitch = 1.75;
// A line of running text is at least this many times its text size wide (a list of short entries,
// a table's lines are not).
constexpr double kRunningLineEms = 20.0;

bool GoesOnFromLineAbove(const C_PDF_TextItem& item, const C_BlockBounds& block, C_PDF_FontList* fonts) {
  const C_PDF_TextItem* above = item.previous;
  // A list's next item opens a paragraph of its own.
  if (!above || item.drawnLabel || IsListItemStart(item, fonts) || !above->isText ||
      above->kind != C_PDF_TextItem::kText || !(item.meanSize > 0.0) ||
      std::fabs(above->meanSize - item.meanSize) > 0.1 * item.meanSize)
    return false;
  const C_PDF_TextItem* opener = above;
  while (opener->previous && opener->previous->isText && opener->previous->LineNumber == above->LineNumber)
    opener = opener->previous;
  const double pitch = double(item.baseline) - above->baseline, size = item.meanSize;
  // Just under it, at the left edge of its block (not indented), the line above in the same column
  // (indented at most a few characters), running text and full: reaching the right edge of this
  // block's lines.
  return pitch > 0.5 * size && pitch < kNextLinePitch * size &&
         std::fabs(double(item.left) - block.blockLeft) <= 0.5 * size && opener->left >= item.left - 0.5 * size &&
         opener->left <= item.left + 3.0 * size &&
         double(above->right) - opener->left >= kRunningLineEms * size &&
         double(above->right) >= double(block.blockRight) - size;
}

// The run's text as pieces: indented lines open paragraphs with a tab, flagged paragraph ends break
// with a gap, a list item's lines go on in its paragraph; with `keepLines`, every other line that
// goes on ends with a line end, or with a gap where the next line stands further below than a
// pitch. Marks the lines that open or wrap a list item.
std::vector<RunPiece> RunPieces(const std::vector<C_PDF_TextItem*>& run, std::vector<RunLine>& lines,
                                double indentFrom, C_PDF_FontList* fonts, bool keepLines) {
  std::vector<RunPiece> pieces;
  bool tabbed = false, pending = false, afterBreak = false;
  double hangAt = std::nan("");  // where the lines of the list item at hand wrap to
  // A paragraph break before a line takes the place of the line end after the line before it.
  auto breakBefore = [&](RunPiece::Kind kind) {
    if (!pieces.empty() && pieces.back().kind == RunPiece::kLineEnd) {
      pieces.pop_back();
      if (EndsOpen(*run[pieces.back().item])) pieces.push_back({RunPiece::kBlank});
    }
    pieces.push_back({kind});
  };
  for (RunLine& line : lines) {
    const C_PDF_TextItem& opener = *run[line.first];
    // A list item's later lines stand under its text, right of its label: indented, yet the
    // item's paragraph goes on.
    line.wraps = !afterBreak && !opener.drawnLabel &&
                 std::fabs(double(opener.left) - hangAt) <= kHangTolerance * opener.meanSize;
    const bool inList = !std::isnan(hangAt);
    if (!line.wraps) hangAt = line.textStart = ListTextStart(run, line, fonts);
    // A labelled line whose next line hangs under its text opens a list of hanging items, after
    // whatever text the run holds above it.
    const bool hangsBelow = !line.wraps && !std::isnan(line.textStart) && &line != &lines.front() &&
                            &line != &lines.back() &&
                            std::fabs(double(run[(&line)[1].first]->left) - line.textStart) <=
                                kHangTolerance * run[(&line)[1].first]->meanSize;
    if (line.wraps) {
      tabbed = pending = false;
    } else if ((inList || hangsBelow) && !std::isnan(line.textStart) && opener.left < indentFrom) {
      // The next item of the list at hand, or the first of a list whose lines hang: a paragraph of
      // its own. (An indented one keeps to the indent rules below: its tab and the frame's width
      // would wrap it to more lines than the source has, over the text under the frame.)
      if (!afterBreak) breakBefore(RunPiece::kBreak);
      tabbed = pending = false;
    } else if (opener.left >= indentFrom) {
      // Only where a line starts can it be indented: the second item of a heading's line ("3.1",
      // "Traces") stands right of the edge without opening a paragraph.
      // After a paragraph end an indented line opens the next paragraph; taken as the second of
      // two indented lines, the line after it would get a paragraph end of its own, which
      // splits a word broken at the line end.
      if (tabbed && !afterBreak) {
        pending = true;
      } else {
        // A line opening a paragraph after a paragraph end keeps its indent too: at the frame's
        // edge it would stand over what lies left of it on its source line.
        if (line.first == 0 || afterBreak) pieces.push_back({RunPiece::kTab});
        else breakBefore(RunPiece::kBreakTab);
        tabbed = true;
        pending = false;
      }
    } else {
      if (pending && !afterBreak) breakBefore(RunPiece::kBreak);
      tabbed = pending = false;
    }
    for (size_t i = line.first; i <= line.last; ++i) {
      const C_PDF_TextItem& item = *run[i];
      pieces.push_back({RunPiece::kItem, i});
      // A line that ends in a hyphen goes on in the next line: a paragraph end after it would split
      // the word.
      afterBreak = item.ParagraphEnd == 1 && LastUnit(item) != u'-';
      if (afterBreak) {
        pieces.push_back({RunPiece::kGap});
      } else if (keepLines && i == line.last && &line != &lines.back()) {
        // A line standing further below than any line pitch (a form's rows, a page's lines far
        // apart) opens a paragraph with that gap above it: as the next line of this one it would
        // stand a pitch below, far above its place.
        const RunLine& below = (&line)[1];
        const double size = std::max(LineSize(run, line), LineSize(run, below));
        afterBreak = LineBaseline(run, below) - LineBaseline(run, line) > kWidestPitch * size;
        pieces.push_back({afterBreak ? RunPiece::kGap : RunPiece::kLineEnd});
      } else if (BlankAfter(item, i + 1 < run.size() ? run[i + 1] : nullptr, i == line.last)) {
        pieces.push_back({RunPiece::kBlank});
      }
    }
  }
  return pieces;
}

// Whether the run's lines end ragged: of the lines that go on in their paragraph, no more than half
// end at its right edge (within a quarter of the text size of the second longest, which a single
// overlong line does not move). A word processor refills such lines at the widths of its own face,
// which break them elsewhere than the source; justified lines end at the edge in either face.
bool EndsRagged(const std::vector<C_PDF_TextItem*>& run, const std::vector<RunLine>& lines) {
  std::vector<double> ends;
  double size = 0.0;
  for (size_t l = 0; l + 1 < lines.size(); ++l) {
    const C_PDF_TextItem& last = *run[lines[l].last];
    if (last.ParagraphEnd == 1 || std::isnan(last.right)) continue;
    ends.push_back(double(last.right));
    size = std::max(size, LineSize(run, lines[l]));
  }
  if (ends.size() < 2) return false;
  std::sort(ends.begin(), ends.end(), std::greater<>());
  const double edge = ends[ends.size() >= 3 ? 1 : 0];
  const size_t atEdge = size_t(
      std::count_if(ends.begin(), ends.end(), [&](double e) { return std::fabs(e - edge) <= 0.25 * size; }));
  return 2 * atEdge <= ends.size();
}

// A paragraph of a column run laid out as its source: the lines it holds, the first one's
// baseline, its line height and the space above it (twips). The height is exact unless the
// paragraph's lines differ in size: then it is the least height, which the larger lines exceed.
struct RunParagraph {
  size_t firstLine = 0, lastLine = 0;
  int32_t baseline = 0;
  int32_t height = 0;
  bool atLeast = false;
  int32_t before = 0;
  // A list item's lines wrap to its text, right of its label: the left indent and the first
  // line's (negative) indent from it.
  int32_t indent = 0, firstIndent = 0;

  bool SameSpacing(const RunParagraph& other) const { return height == other.height && atLeast == other.atLeast; }
  std::string Spacing() const { return (atLeast ? "\\sl" : "\\sl-") + std::to_string(height) + "\\slmult0"; }
  void WriteSpacing(C_RTF_OutputBuffer& out) const { out.Append(Spacing()); }
  bool SameIndents(const RunParagraph& other) const {
    return indent == other.indent && firstIndent == other.firstIndent;
  }
  std::string Indents() const { return "\\li" + std::to_string(indent) + "\\fi" + std::to_string(firstIndent); }
  void WriteIndents(C_RTF_OutputBuffer& out) const { out.Append(Indents()); }
};

// The run's paragraphs as the pieces break it. A paragraph's line height is the median pitch of
// its lines (the run's where that is tighter and fits their size); one of a single line (a
// heading, a short paragraph) takes the run's pitch, or more for a larger size. Only lines of one
// size make a pitch: from a line of text to a larger heading the gap is wider, and an exact height
// taken from it would spread the paragraph's other lines and cut the larger ones short. The space
// above each paragraph puts its first baseline as far below the last one of the paragraph before
// as in the source. A list item whose lines all wrap to its text hangs from there: its label
// stands where the source has it (`left`: the frame's, in points), the lines after it under
// its text; one whose first line was indented keeps the tab that indents it.
std::vector<RunParagraph> RunParagraphs(const std::vector<C_PDF_TextItem*>& run, const std::vector<RunLine>& lines,
                                        const std::vector<RunPiece>& pieces, double left, double indentFrom) {
  std::vector<size_t> lineOf(run.size(), 0);
  for (size_t l = 0; l < lines.size(); ++l)
    for (size_t i = lines[l].first; i <= lines[l].last; ++i) lineOf[i] = l;
  std::vector<RunParagraph> paragraphs;
  bool opens = true;
  for (const RunPiece& piece : pieces) {
    if (IsBreak(piece.kind)) opens = true;
    if (piece.kind != RunPiece::kItem) continue;
    const size_t l = lineOf[piece.item];
    if (opens) paragraphs.push_back({l, l});
    paragraphs.back().lastLine = std::max(paragraphs.back().lastLine, l);
    opens = false;
  }
  std::vector<double> baselines, sizes;
  for (const RunLine& line : lines) {
    baselines.push_back(LineBaseline(run, line));
    sizes.push_back(LineSize(run, line));
  }
  // Pitches: gaps from line to line inside a paragraph, at most a few sizes (wider is a gap).
  std::vector<std::vector<double>> pitches(paragraphs.size());
  std::vector<double> all;
  for (size_t p = 0; p < paragraphs.size(); ++p)
    for (size_t l = paragraphs[p].firstLine; l < paragraphs[p].lastLine; ++l) {
      const double d = baselines[l + 1] - baselines[l];
      if (LikeSizes(sizes[l], sizes[l + 1]) && IsPitch(d, std::max(sizes[l], sizes[l + 1]))) {
        pitches[p].push_back(d);
        all.push_back(d);
      }
    }
  const double runPitch = all.empty() ? 0.0 : Median(all);
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    RunParagraph& para = paragraphs[p];
    double size = 0.0, smallest = sizes[para.firstLine];
    for (size_t l = para.firstLine; l <= para.lastLine; ++l) {
      size = std::max(size, sizes[l]);
      smallest = std::min(smallest, sizes[l]);
    }
    para.atLeast = !LikeSizes(smallest, size);
    double pitch = pitches[p].empty() ? std::max(runPitch, kSingleLinePitch * (para.atLeast ? smallest : size))
                                      : Median(pitches[p]);
    // A paragraph of one line (a list's item) followed closer than that by the next stands at that
    // gap where it is a line pitch for its size: the space before the next cannot be less than
    // none, and each such line would set the lines below it lower.
    if (pitches[p].empty() && p + 1 < paragraphs.size()) {
      const double next = baselines[paragraphs[p + 1].firstLine] - baselines[para.lastLine];
      if (next < pitch && IsPitch(next, size)) pitch = next;
    }
    // Lines wider apart than the run's pitch for text of their size hold gaps that broke no
    // paragraph (between the items of a list): the lines a word processor wraps stand at the
    // run's pitch.
    if (!pitches[p].empty() && runPitch >= kTightestPitch * size && pitch > (1.0 + kPitchTolerance) * runPitch)
      pitch = runPitch;
    para.height = std::clamp(RoundedTwips(pitch), 20, kMaxPosition);
    para.baseline = RoundedTwips(baselines[para.firstLine]);
    const RunLine& opener = lines[para.firstLine];
    const double labelAt = double(run[opener.first]->left);
    bool hangs = para.lastLine > para.firstLine && labelAt < indentFrom && !std::isnan(opener.textStart);
    for (size_t l = para.firstLine + 1; hangs && l <= para.lastLine; ++l) hangs = lines[l].wraps;
    if (hangs) {
      para.indent = std::clamp(RoundedTwips(opener.textStart - left), 0, kMaxPosition);
      para.firstIndent = std::clamp(RoundedTwips(labelAt - opener.textStart), -para.indent, 0);
    }
    if (p == 0) continue;
    const RunParagraph& above = paragraphs[p - 1];
    const int32_t gap = Moved(para.baseline, -int64_t(RoundedTwips(baselines[above.lastLine])));
    const int64_t before = int64_t(gap) - (above.height - AboveBaseline(above.height)) - AboveBaseline(para.height);
    para.before = int32_t(std::clamp<int64_t>(before, 0, kMaxPosition));
  }
  return paragraphs;
}

// Writes a column run's pieces; with no paragraphs (Simple) a gap is an empty paragraph, with them
// (Frame) every break opens the next paragraph with its space above and line height where these
// change.
void WriteRunPieces(C_RTF_FrameWriter& writer, const std::vector<C_PDF_TextItem*>& run,
                    const std::vector<RunPiece>& pieces, const std::vector<RunParagraph>& paragraphs) {
  C_RTF_OutputBuffer& out = writer.out;
  size_t next = 1;  // the paragraph the next break opens
  const RunParagraph* spacing = paragraphs.empty() ? nullptr : &paragraphs.front();
  const RunParagraph* indents = spacing;
  int32_t before = 0;
  for (size_t k = 0; k < pieces.size(); ++k) {
    const RunPiece::Kind kind = pieces[k].kind;
    if (kind == RunPiece::kItem) {
      const bool endsLine = k + 1 < pieces.size() && pieces[k + 1].kind == RunPiece::kLineEnd;
      // In a frame a line's hyphen is its own character; where the next line's text goes on after
      // it in refilled text, it shows only where the word processor breaks the word there too.
      const bool refilled = k + 1 < pieces.size() && pieces[k + 1].kind == RunPiece::kItem &&
                            !OnOneLine(*run[pieces[k].item], *run[pieces[k + 1].item]);
      const uint8_t mode = paragraphs.empty() && !endsLine ? 0
                           : endsLine || !refilled      ? C_RTF_FrameWriter::kWholeText
                                                        : C_RTF_FrameWriter::kSoftHyphen;
      writer.WriteTextItem(*run[pieces[k].item], mode);
    }
    if (kind == RunPiece::kBlank) out.Append(' ');
    if (kind == RunPiece::kLineEnd) out.Append("\\line ");
    if (kind == RunPiece::kTab) out.Append('\t');
    if (!IsBreak(kind)) continue;
    if (paragraphs.empty()) {  // Simple: a gap is an empty paragraph
      out.Append(kind == RunPiece::kBreak ? "\\par " : kind == RunPiece::kBreakTab ? "\\par\t" : "\\par\\par ");
      continue;
    }
    // A frame ends with its last line: a paragraph end after it would only lengthen the frame.
    if (k + 1 == pieces.size() || next >= paragraphs.size()) continue;
    const RunParagraph& para = paragraphs[next++];
    out.Append("\\par");
    bool words = false;
    if (para.before != before) {
      before = para.before;
      out.Printf("\\sb%d", before);
      words = true;
    }
    if (!para.SameSpacing(*spacing)) {
      spacing = &para;
      para.WriteSpacing(out);
      words = true;
    }
    if (!para.SameIndents(*indents)) {
      indents = &para;
      para.WriteIndents(out);
      words = true;
    }
    if (words || kind != RunPiece::kBreakTab) out.Append(' ');
    if (kind == RunPiece::kBreakTab) out.Append('\t');
  }
}

// The pitch of the lines of a text-line block from `first` on (twips) when they stand at one pitch,
// each gap from a line to the next within a tenth of their median, which is a line pitch for their
// size; 0 when they do not.
int32_t RegularPitch(C_PDF_TextItem* first, const std::function<bool(const C_PDF_TextItem&)>& inBlock) {
  std::vector<C_PDF_TextItem*> items;
  for (C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next) items.push_back(it);
  const std::vector<RunLine> lines = RunLines(items);
  if (lines.size() < 2) return 0;
  std::vector<double> gaps;
  for (size_t l = 1; l < lines.size(); ++l)
    gaps.push_back(double(items[lines[l].first]->baseline) - items[lines[l - 1].first]->baseline);
  double size = 0.0;
  for (const C_PDF_TextItem* item : items) size = std::max(size, item->meanSize);
  const double pitch = Median(gaps);
  const bool regular = IsPitch(pitch, size) && std::all_of(gaps.begin(), gaps.end(), [&](double g) {
    return std::fabs(g - pitch) <= kPitchTolerance * pitch;
  });
  return regular ? std::clamp(RoundedTwips(pitch), 20, kMaxPosition) : 0;
}

// A frame whose lines keep their source's breaks is wider than its longest line by up to this share
// of it: a word processor's face for the source's may be wider, and a line too long for the frame
// would wrap into one line more and move every line below.
constexpr double kFaceAllowance = 0.15;
// Justified lines kept as their source breaks them are stretched to the frame's width: their frame
// gets only this share more, for a face a little wider than the source's or spaces that the
// source squeezed below their width (a wider frame would push the lines into a neighbour's text).
constexpr double kJustifiedAllowance = 0.01;

// The room (points) that a frame of kept lines from `left`, `longest` points wide, gets beside its
// longest line for alignment `align` (2 centred: on both sides, 3 right: on the left, others: on
// the right; 4, justified, gets the smaller share), as far as the page (`pageWidth`, or where the
// next column starts) has room on that side.
double FaceAllowance(double left, double longest, double pageWidth, int32_t align) {
  const double right = pageWidth - left - longest;
  const double room = align == 2 ? 2.0 * std::min(left, right) : align == 3 ? left : right;
  return std::max(0.0, std::min((align == 4 ? kJustifiedAllowance : kFaceAllowance) * longest, room));
}

// The tab stop that indents a frame's tabbed lines as far as the source indents them (the median
// indent from `left`, in points); without it the tab goes to the word processor's default stop,
// and the longer or shorter first line breaks the paragraph's lines elsewhere.
std::string IndentStop(const std::vector<double>& indents) {
  if (indents.empty()) return {};
  const int32_t stop = RoundedTwips(Median(indents));
  if (stop <= 0 || stop > kMaxPosition) return {};
  return "\\tx" + std::to_string(stop);
}

// The block's items (of columns 1 to `columns`) cut into runs where a line stands above the line
// before it: each run is one column's lines, in order.
std::vector<std::vector<C_PDF_TextItem*>> SimpleRuns(const std::vector<C_PDF_TextItem*>& block, int32_t columns) {
  std::vector<std::vector<C_PDF_TextItem*>> runs;
  const C_PDF_TextItem* previous = nullptr;
  for (C_PDF_TextItem* item : block) {
    if (item->ColumnNumber < 1 || item->ColumnNumber > columns) continue;
    if (!previous || item->LineNumber < previous->LineNumber) runs.emplace_back();
    runs.back().push_back(item);
    previous = item;
  }
  return runs;
}

// The column that holds most of the run's items (the first of equals).
int32_t MostItems(const std::vector<C_PDF_TextItem*>& run, int32_t columns) {
  std::vector<int32_t> counts(size_t(columns) + 1, 0);
  for (const C_PDF_TextItem* item : run) ++counts[size_t(item->ColumnNumber)];
  return int32_t(std::max_element(counts.begin() + 1, counts.end()) - counts.begin());
}

// A piece this many times the run's text size or more right of everything left of it stands apart.
constexpr double kApartShare = 2.0;

// Splits off the pieces of a column run that stand right of its text, apart from it: a figure's
// labels beside a column, numbered into it because they share rows with its lines. Kept, they
// would widen its frame and be set at the ends of its lines. The run's items by left edge are
// joined into groups wherever one starts less than two ems right of what those left of it reach;
// the group with the most items keeps the run, and each group right of it that stands on fewer than
// half its rows is a run of its own (in block order). Groups left of it stay: a list's labels, a
// form's names before their fields.
std::vector<std::vector<C_PDF_TextItem*>> SplitApart(std::vector<C_PDF_TextItem*>& run) {
  if (run.size() < 2) return {};
  std::vector<double> sizes;
  for (const C_PDF_TextItem* item : run)
    if (item->meanSize > 0.0) sizes.push_back(item->meanSize);
  if (sizes.empty()) return {};
  std::nth_element(sizes.begin(), sizes.begin() + ptrdiff_t(sizes.size() / 2), sizes.end());
  const double apart = kApartShare * sizes[sizes.size() / 2];
  std::vector<size_t> byLeft(run.size());
  std::iota(byLeft.begin(), byLeft.end(), size_t(0));
  std::stable_sort(byLeft.begin(), byLeft.end(), [&](size_t a, size_t b) { return run[a]->left < run[b]->left; });
  std::vector<size_t> group(run.size());
  std::vector<size_t> counts;
  double reach = -INFINITY;
  for (const size_t k : byLeft) {
    if (counts.empty() || !(double(run[k]->left) < reach + apart)) counts.push_back(0);
    group[k] = counts.size() - 1;
    ++counts.back();
    reach = std::max(reach, double(run[k]->right));
  }
  if (counts.size() < 2) return {};
  const size_t main = size_t(std::max_element(counts.begin(), counts.end()) - counts.begin());
  if (main + 1 == counts.size()) return {};
  // The rows of each group: a group right of the main one that stands on half its rows or more
  // belongs to its lines (a formula's far pieces, the page numbers of a table of contents).
  std::vector<std::set<int32_t>> rows(counts.size());
  for (size_t k = 0; k < run.size(); ++k) rows[group[k]].insert(run[k]->LineNumber);
  std::vector<std::vector<C_PDF_TextItem*>> apartRuns(counts.size());
  std::vector<C_PDF_TextItem*> kept;
  for (size_t k = 0; k < run.size(); ++k) {
    const size_t g = group[k];
    if (g > main && 2 * rows[g].size() < rows[main].size()) apartRuns[g].push_back(run[k]);
    else kept.push_back(run[k]);
  }
  std::erase_if(apartRuns, [](const std::vector<C_PDF_TextItem*>& r) { return r.empty(); });
  run = std::move(kept);
  return apartRuns;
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
  std::vector<int32_t> fonts;
  fonts.reserve(lines.size());
  for (const RunLine& line : lines) fonts.push_back(BodyFont(run, line, document));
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
  // The first two lines are compared too: a heading that opens the run ends there.
  for (size_t l = 1; l < lines.size(); ++l) {
    const size_t p = l - 1;
    if (size(p) - size(l) > 1.5) last(p)->ParagraphEnd = 1;
    if (fonts[p] != 0 && fonts[l] != 0 && fonts[p] != fonts[l]) last(p)->ParagraphEnd = 1;
    if (0.75 * length(l) > length(p)) last(p)->ParagraphEnd = 1;
    if (0.75 * length(p) > length(l)) last(l)->ParagraphEnd = 1;
    if (l < 2) continue;
    const size_t q = l - 2;
    const double g1 = y(p) - y(q), g2 = y(l) - y(p);
    if (g1 > 1.44 * g2 || g1 > 1.44 * g0) last(q)->ParagraphEnd = 1;
    g0 = g1;
  }
  // The gap before the run's last line has no line after it to be compared with: against the
  // gap before it, a wider one sets off a heading that closes the run.
  if (const size_t n = lines.size(); n >= 3 && y(n - 1) - y(n - 2) > 1.44 * g0) last(n - 2)->ParagraphEnd = 1;
}

namespace {

const char* AlignmentWords(const C_PDF_TextItem& item) {
  static const char* const kWords[] = {"\\ql ", "\\qc ", "\\qr ", "\\qj "};
  return item.ParaAlign >= 1 && item.ParaAlign <= 4 ? kWords[item.ParaAlign - 1] : "";
}

}  // namespace

void C_RTF_FrameWriter::WriteParagraphAlignment(const C_PDF_TextItem& item) { out.Append(AlignmentWords(item)); }

C_PDF_TextItem* C_RTF_FrameWriter::WritePositionedLines(C_PDF_TextItem* first) {
  return WalkBlock(
      first, [&](const C_PDF_TextItem& it) { return InTableLines(it, tableLineBand); },
      [&](C_PDF_TextItem& item) {
        const BaselinePlace place = OnBaseline(item);
        // The dots that lead to an item (a contents line's page number) are no text of the page:
        // its frame starts where the item before it on the line ends, and a tab with dots for its
        // leader brings the item to its place.
        const C_PDF_TextItem* before = item.previous;
        if (!item.afterLeader || !before || !IsWritten(*before) || before->LineNumber != item.LineNumber ||
            !(before->right < item.left))
          before = nullptr;
        const double left = before ? before->right : item.left;
        const std::string stop = before ? "\\tldot\\tx" + std::to_string(Width(double(item.left) - left)) : "";
        WriteFrameHead("", Position(left), place.found ? place.top : Top(item.top), -1, place.spacing + stop + " ",
                       Width(double(item.right) - left));
        if (before) out.Append("\\tab ");
        // Each line stands as its source has it: a hyphen at its end is a character of the line.
        WriteTextItem(item, kWholeText);
        return true;
      });
}

namespace {

// Lines of a block standing further apart than any line pitch (`beyond`, points): `pitch` is the
// exact height (twips) of the lines that follow each other, a single line's where none do.
struct FarLines {
  bool stand = false;
  double beyond = 0.0;
  int32_t pitch = 0;
};

FarLines FindFarLines(const C_PDF_TextItem* first, const std::function<bool(const C_PDF_TextItem&)>& inBlock) {
  std::vector<double> baselines;
  double size = 0.0;
  for (const C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next) {
    size = std::max(size, it->meanSize);
    if (it == first || it->LineNumber > it->previous->LineNumber) baselines.push_back(it->baseline);
  }
  FarLines far;
  far.beyond = kWidestPitch * size;
  std::vector<double> near;
  for (size_t l = 1; l < baselines.size(); ++l) {
    const double d = baselines[l] - baselines[l - 1];
    if (d > far.beyond) far.stand = true;
    else if (d > 0.0) near.push_back(d);
  }
  far.pitch = std::clamp(RoundedTwips(near.empty() ? kSingleLinePitch * size : Median(near)), 20, kMaxPosition);
  return far;
}

}  // namespace

C_PDF_TextItem* C_RTF_FrameWriter::WritePositionedParagraph(C_PDF_TextItem* first) {
  const C_BlockBounds& b = pageContent->BlockBounds;
  auto inBlock = [&](const C_PDF_TextItem& it) { return InTextLines(it, textLineBand); };
  int32_t n = 0;
  for (const C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next) ++n;
  double w = 0.0;
  bool goesOn = false;  // the block's text goes on in the paragraph above
  if (simple) {
    // A list item's lines that the layout put in blocks of their own are one paragraph: a block
    // that wraps the text of the item on the line above goes on in that item's paragraph, in
    // place of the paragraph end the page loop wrote after it. So does a block whose first line
    // goes on from the full line above it (a paragraph the layout parted where its lines stopped
    // sharing their baselines with the column beside them).
    constexpr std::string_view kEnded = "\\par\\pard";
    const size_t at = out.position();
    if ((WrapsListItemAbove(*first, fontList) || GoesOnFromLineAbove(*first, b, fontList)) && at >= kEnded.size() &&
        out.HasAt(at - kEnded.size(), kEnded)) {
      out.Truncate(at - kEnded.size());
      goesOn = true;
      // Chinese and Japanese lines join without the blank that ended the line above.
      if (first->previous && JoinsWithoutBlank(*first->previous, *first) && out.EndsWith(" "))
        out.Truncate(out.position() - 1);
    } else {
      out.Append(kEnded);
      WriteParagraphAlignment(*first);
    }
  }
  const int32_t align = first->ParaAlign;
  // Lines keep the source's line ends: a word processor would refill them at the widths of its own
  // face and break them elsewhere, justified ones too (and a paragraph one line longer than its
  // source runs over the frame below).
  const bool keepLines = !simple;
  const FarLines far = keepLines ? FindFarLines(first, inBlock) : FarLines();
  int32_t lineHeight = 0;  // the frame's exact line height, where it has one
  if (!simple) {
    int32_t width = Width(double(b.blockRight) - b.blockLeft);
    w = double(Trunc(double(b.blockRight) - b.blockLeft));
    double frameLeft = b.blockLeft;
    if (keepLines) {
      const double longest = double(b.blockRight) - b.blockLeft;
      const double extra = FaceAllowance(b.blockLeft, longest, pageWidth, align);
      frameLeft -= align == 2 ? 0.5 * extra : align == 3 ? extra : 0.0;
      width = Width(longest + extra);
    }
    const int32_t lines = std::max(b.gapCount, 1);
    int32_t s;
    if (far.stand) {
      // The pitch of the lines that follow each other; a line further below opens a paragraph.
      s = far.pitch;
    } else if (lines > 1) {
      s = Trunc((double(b.blockBottom) - first->baseline) / (lines - 1) * 20.0);
    } else {
      s = Trunc((double(b.blockBottom) - (double(first->top) + first->baseline) * 0.5) / lines * 20.0);
      if (s < 264) s = 240;
      else if (s >= 325 && s <= 395) s = 360;
      else if (s > 432) s = 480;
    }
    s = std::clamp(s, 0, kMaxPosition);
    std::vector<double> indents;
    if (TabsIndents(first->ParaAlign))
      for (const C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next)
        if (it->ColumnNumber == 1 && it->left >= b.blockLeft + kIndentShare * w)
          indents.push_back(double(it->left) - b.blockLeft);
    const std::string stop = IndentStop(indents) + " ";
    const char* alignWords = AlignmentWords(*first);
    const BaselinePlace place = n == 1 ? OnBaseline(*first) : BaselinePlace();
    const int32_t textWidth = Width(double(b.blockRight) - b.blockLeft);
    if (place.found) {
      WriteFrameHead(alignWords, Position(b.blockLeft), place.top, -1, place.spacing + stop, textWidth);
    } else if (n == 1) {
      WriteFrameHead(alignWords, Position(b.blockLeft), Top(b.blockTop), -1,
                     "\\sl" + std::to_string(s) + "\\slmult1" + stop, textWidth);
    } else if (const int32_t pitch = far.stand ? 0 : RegularPitch(first, inBlock)) {
      // Lines as far apart as in the source, the first on its baseline: with at least this
      // spacing, a word processor's own taller lines would move every line below off its place.
      const int32_t top = std::clamp(Moved(RoundedTwips(first->baseline), -AboveBaseline(pitch)), 1, kMaxPosition);
      WriteFrameHead(alignWords, Position(frameLeft), top, width, "\\sl-" + std::to_string(pitch) + "\\slmult0" + stop);
      lineHeight = pitch;
    } else {
      // Lines at no one pitch stand at their mean pitch, the first on its baseline too: a frame
      // from the glyph tops puts it one of the word processor's ascents lower. The height is exact
      // where it holds the block's largest text; below that it is a least height, which the larger
      // lines exceed (their baseline then stands about as far below the top).
      double size = 0.0;
      for (const C_PDF_TextItem* it = first; it && inBlock(*it); it = it->next) size = std::max(size, it->meanSize);
      const bool exact = s >= RoundedTwips(kTightestPitch * size);
      const int32_t height = std::clamp(exact ? s : std::max(s, RoundedTwips(kSingleLinePitch * size)), 20, kMaxPosition);
      const int32_t top = std::clamp(Moved(RoundedTwips(first->baseline), -AboveBaseline(height)), 1, kMaxPosition);
      WriteFrameHead(alignWords, Position(frameLeft), top, width,
                     (exact ? "\\sl-" : "\\sl") + std::to_string(exact ? height : s) + "\\slmult0" + stop);
      if (exact) lineHeight = height;
    }
  }
  bool tabbed = false, pending = false;
  auto indented = [&](const C_PDF_TextItem& item) {
    return item.ColumnNumber == 1 && item.left >= b.blockLeft + kIndentShare * w;
  };
  // Whether a paragraph break goes before the item, with the switches as the item before left them.
  auto breaksBefore = [&](const C_PDF_TextItem& item) {
    return TabsIndents(align) && (indented(item) ? !tabbed : pending && item.ColumnNumber == 1);
  };
  // Justified kept lines are spaced by the word processor: the blanks that stood for a justified
  // source line's wide spaces would widen them past their frame.
  singleBlanks = keepLines && align == 4;
  C_PDF_TextItem* const last = WalkBlock(first, inBlock, [&](C_PDF_TextItem& item) {
    // Simple leaves out a lone number closing the page at its foot: a page number, not text.
    if (simple && !item.next && item.numeric && LowestOnPage(item)) {
      const int32_t units = ItemUnits(item);
      if (!IsDecimalCommaNumber(item.text.data(), units) ||
          !IsNumberTextIgnoringBlanks(item.text.data(), units, Options.bTrailMinusesExcel))
        return false;
    }
    if (breaksBefore(item)) out.Append(&item == first ? (goesOn ? "" : "\t") : indented(item) ? "\\par\t" : "\\par ");
    // In Simple each item of a list is a paragraph of its own: its label opens it.
    else if (simple && &item != first && OpensListItem(item, fontList)) out.Append("\\par ");
    if (indented(item)) {
      pending = tabbed;
      tabbed = true;
    } else {
      tabbed = pending = false;
    }
    // A line that goes on in the paragraph ends where its source line ends.
    const C_PDF_TextItem* next = item.next;
    const bool goesOn = next && inBlock(*next) && next->ColumnNumber == 1 && !breaksBefore(*next);
    const bool endsLine = keepLines && goesOn;
    // In a frame a line's hyphen is its own character; where the next line's text goes on after it
    // in refilled text, it shows only where the word processor breaks the word there too.
    WriteTextItem(item, endsLine ? kWholeText : simple ? 0 : goesOn ? kSoftHyphen : kWholeText);
    if (endsLine && far.stand && lineHeight > 0 && double(next->baseline) - item.baseline > far.beyond) {
      // The next line stands a gap below: a paragraph of the frame with that gap above it.
      const int64_t gap = int64_t(RoundedTwips(double(next->baseline) - item.baseline)) - lineHeight;
      out.Append("\\par\\sb" + std::to_string(std::clamp<int64_t>(gap, 0, kMaxPosition)) + " ");
    } else if (endsLine) {
      out.Append("\\line ");
    } else if (BlankAfter(item, next, next && next->ColumnNumber == 1)) {
      out.Append(' ');
    }
    return true;
  });
  singleBlanks = false;
  return last;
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
  std::vector<int32_t> heads;
  for (int32_t c = 1; c <= columns; ++c)
    if (counts[size_t(c)] > most * 0.5) heads.push_back(c);
  if (heads.empty()) return last;  // no column holds an item: nothing to write
  // Every other column (a paragraph's short last lines, a heading, a figure's labels) joins the run
  // whose head it overlaps most across the page. Taken by order alone, a column of the right half
  // that is numbered before its head would join the left half's run, and one left of the first
  // head would be written nowhere.
  std::vector<std::vector<C_PDF_TextItem*>> runs;
  if (simple) {
    // Simple gets a page's columns one at a time (OrderColumnsForReading): a run is the block's
    // stretch of one column, which ends where the next column's lines start again higher up. What
    // stands side by side within it is read across, line by line (a list's bullets and their text,
    // label and value rows).
    runs = SimpleRuns(block, columns);
    heads.clear();
    for (const std::vector<C_PDF_TextItem*>& run : runs) heads.push_back(MostItems(run, columns));
  } else {
    const std::vector<int32_t> runOf = RunOfColumns(b.columnLeft, b.columnRight, heads, columns);
    // The items of every run in one pass over the block, each run in block order.
    runs.resize(heads.size());
    for (C_PDF_TextItem* item : block)
      if (item->ColumnNumber >= 1 && item->ColumnNumber <= columns)
        runs[size_t(runOf[size_t(item->ColumnNumber)])].push_back(item);
    for (size_t r = 0, n = runs.size(); r < n; ++r)
      for (std::vector<C_PDF_TextItem*>& apart : SplitApart(runs[r])) {
        heads.push_back(MostItems(apart, columns));
        runs.push_back(std::move(apart));
      }
  }
  bool written = false;
  for (size_t r = 0; r < heads.size(); ++r) {
    const int32_t head = heads[r];
    std::vector<C_PDF_TextItem*>& run = runs[r];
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
    int32_t left = lefts[size_t(0.8 * double(lefts.size()))];
    const int32_t right = rights[size_t(0.4 * double(rights.size()))];
    std::vector<RunLine> lines = RunLines(run);
    // Lines that open left of that edge, a quarter of them or more (a form's labels before their
    // fields): the frame starts at the leftmost, or it would set them over what stands right of them.
    {
      int32_t outside = 0, leftmost = left;
      for (const RunLine& line : lines) {
        const C_PDF_TextItem& opener = *run[line.first];
        if (double(opener.left) < double(left) - opener.meanSize) {
          ++outside;
          leftmost = std::min(leftmost, Trunc(opener.left));
        }
      }
      if (outside >= 2 && 4 * size_t(outside) >= lines.size()) left = leftmost;
    }
    const double w = double(right) - double(left);
    const double indentFrom = double(Trunc(columnLeft(head))) + kIndentShare * w;
    // Lines keep their source's breaks (refilled, they break elsewhere, and a paragraph a line
    // longer runs over the text below): ragged ones left aligned, in a frame as wide as the longest
    // line and room for a wider face, justified ones stretched to the run's width.
    const bool ragged = !simple && EndsRagged(run, lines);
    const std::vector<RunPiece> pieces = RunPieces(run, lines, indentFrom, fontList, !simple);
    if (simple) {
      // One column's run is a paragraph apart from the one before it.
      if (written) out.Append("\\par ");
      WriteRunPieces(*this, run, pieces, {});
      written = true;
      continue;
    }
    // Each paragraph gets the line pitch of its source lines and the space above it that puts
    // its first line where the source has it; the frame's top puts the first baseline there.
    const std::vector<RunParagraph> paragraphs = RunParagraphs(run, lines, pieces, left, indentFrom);
    const RunParagraph& opening = paragraphs.front();
    const int32_t top = std::clamp(Moved(opening.baseline, -AboveBaseline(opening.height)), 1, kMaxPosition);
    // The frame is as wide as its widest line at least: the line that most items reach can lie
    // far left of it (a formula's pieces), and lines wider than their frame wrap to more lines.
    // Kept lines get room for a wider face besides, up to the next run's column.
    double longest = 0.0;
    for (const C_PDF_TextItem* item : run) longest = std::max(longest, double(item->right) - left);
    double edge = pageWidth;
    for (const int32_t other : heads)
      if (const double at = columnLeft(other); at > left + longest * 0.5 && at < edge) edge = at;
    const double frameWidth = std::max(w, longest + FaceAllowance(left, longest, edge, ragged ? 1 : 4));
    std::string words = opening.Spacing();
    if (opening.indent != 0 || opening.firstIndent != 0) words += opening.Indents();
    std::vector<double> indents;
    for (size_t k = 0; k + 1 < pieces.size(); ++k)
      if (pieces[k].kind == RunPiece::kTab || pieces[k].kind == RunPiece::kBreakTab)
        indents.push_back(double(run[pieces[k + 1].item]->left) - left);
    words += IndentStop(indents) + " ";
    WriteFrameHead(ragged ? "\\ql" : "\\qj", Position(left), top, Width(frameWidth), words);
    singleBlanks = !ragged;
    WriteRunPieces(*this, run, pieces, paragraphs);
    singleBlanks = false;
  }
  return last;
}

}  // namespace folio::rtf
