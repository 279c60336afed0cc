#include "rtf/flow_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/conversion_options.h"
#include "common/internal_error.h"
#include "common/text_tests.h"
#include "content/font.h"
#include "content/font_list.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/system_font_table.h"
#include "content/text_item.h"
#include "content/text_item_edit.h"
#include "content/page_interpreter.h"
#include "layout/alignment_columns.h"
#include "layout/cell_items.h"
#include "layout/line_grouping.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/link_detection.h"
#include "rtf/rtf_text.h"
#include "rtf/writer_host.h"

namespace folio::rtf {
namespace {

constexpr size_t kTextBoxSlots = 99;
constexpr int kPictureQuality = 100;
constexpr int32_t kOverlapLimit = 200;

int32_t PageTwips(int32_t points) { return Limited(Trunc(double(points) * 20.0)); }

bool IsLetter(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7);
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// The bullets that producers write as Unicode text: small and white bullet, square and round
// bullets, black and white squares, triangular and hyphen bullets.
bool IsBullet(char16_t c) {
  switch (c) {
    case 0x2022: case 0x25E6: case 0x25AA: case 0x25CF: case 0x25A0: case 0x2023: case 0x2043: case 0x25A1:
      return true;
    default:
      return false;
  }
}

// A full-width form of an ASCII character (U+FF01-U+FF5E) as that character, and the ideographic
// comma, which follows a label as a stop does ("1、"), as the stop; any other unit as it is.
char16_t HalfWidth(char16_t c) {
  if (c >= 0xFF01 && c <= 0xFF5E) return char16_t(c - 0xFEE0);
  if (c == 0x3001) return u'.';
  return c;
}

bool IsFullWidthLetterOrDigit(char16_t c) {
  return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A);
}

// Numbers and letters in circles, in parentheses and with a full stop, as one character: circled
// 1-20, parenthesised 1-20 and a-z, 1-20 with a stop, circled A-Z and a-z, circled 11-20 and
// double-circled 1-10, the dingbat circled 1-10, parenthesised and circled ideographic numbers,
// circled 21-50.
bool IsEnclosedNumber(char16_t c) {
  return (c >= 0x2460 && c <= 0x24E9) || (c >= 0x24EB && c <= 0x24FE) || (c >= 0x2776 && c <= 0x2793) ||
         (c >= 0x3220 && c <= 0x3229) || (c >= 0x3251 && c <= 0x325F) || (c >= 0x3280 && c <= 0x3289) ||
         (c >= 0x32B1 && c <= 0x32BF);
}

// An ideographic numeral of the counting from one to a few thousand.
bool IsIdeographicNumeral(char16_t c) {
  switch (c) {
    case u'〇': case u'一': case u'二': case u'三': case u'四': case u'五': case u'六': case u'七': case u'八':
    case u'九': case u'十': case u'百': case u'千': case u'两':
      return true;
    default:
      return false;
  }
}

// The labels of East Asian lists: an enclosed number; a full-width letter or digit standing alone
// or before a blank; and ideographic numbers before the ideographic comma or a stop ("一、",
// "十二．") or in parentheses ("（一）", "(三)").
bool IsEastAsianListLabel(const char16_t* t, int32_t n) {
  if (IsEnclosedNumber(t[0])) return true;
  if (IsFullWidthLetterOrDigit(t[0]) && (n == 1 || t[1] == u' ' || t[1] == 0x3000 || t[1] == 0xA0)) return true;
  const bool bracketed = HalfWidth(t[0]) == u'(';
  int32_t k = bracketed ? 1 : 0;
  const int32_t digitsFrom = k;
  while (k < n && k - digitsFrom < 4 && IsIdeographicNumeral(t[k])) ++k;
  if (k == digitsFrom || k >= n) return false;
  return bracketed ? HalfWidth(t[k]) == u')' : HalfWidth(t[k]) == u'.';
}

// Whether text of this colour is too light to read on white paper: white, near-white and the
// palest tints (pure yellow among them), whose relative luminance (sRGB) leaves less than 1.6 to 1
// of contrast with white.
bool TooLightOnWhite(unsigned r, unsigned g, unsigned b) {
  auto linear = [](unsigned c) {
    const double v = double(c) / 255.0;
    return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  const double luminance = 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
  return 1.05 / (luminance + 0.05) < 1.6;
}

float Height(const C_PDF_TextItem& item) {
  const float h = item.baseline - item.top;
  return h > 0.0f ? h : float(item.meanSize);
}

// The page's written items in reading order: lines from the top, each line from the left.
std::vector<std::vector<C_PDF_TextItem*>> ReadingLines(const C_PDF_PageContent& page) {
  std::vector<C_PDF_TextItem*> items;
  for (C_PDF_TextItem* item = page.firstItem; item; item = item->next) {
    if (item->vacant || item->kind != C_PDF_TextItem::kText || !item->isText || item->textBoxMark ||
        ItemUnits(*item) == 0)
      continue;
    items.push_back(item);
  }
  std::stable_sort(items.begin(), items.end(),
                   [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->baseline < b->baseline; });
  std::vector<std::vector<C_PDF_TextItem*>> lines;
  float lineBaseline = 0.0f, lineHeight = 0.0f;
  for (C_PDF_TextItem* item : items) {
    const float h = Height(*item);
    if (lines.empty() || item->baseline - lineBaseline > 0.5f * std::max(lineHeight, h)) {
      lines.emplace_back();
      lineBaseline = item->baseline;
      lineHeight = h;
    }
    lines.back().push_back(item);
    lineHeight = std::max(lineHeight, h);
  }
  for (auto& line : lines)
    std::stable_sort(line.begin(), line.end(),
                     [](const C_PDF_TextItem* a, const C_PDF_TextItem* b) { return a->left < b->left; });
  return lines;
}

}  // namespace

std::string FailureStateText(int64_t state) {
  if (state > kAfterPagesState) return "Conversion error after processing pages.\n";
  if (state <= 0) return "Conversion error before processing pages.\n";
  return "Conversion error at page " + std::to_string(state) + "\n";
}

std::string DocumentHeader(C_PDF_FontList* fonts, bool simple) {
  std::string header = "{\\rtf1{\\fonttbl";
  char line[96];
  for (uint32_t id = 2; fonts; ++id) {
    const C_PDF_FontListEntry* entry = FindFontListEntry(*fonts, id);
    if (!entry) break;
    header += "\n{\\f" + std::to_string(id) + " " + EscapeFontName(FontTableName(*entry)) + ";}";
  }
  header += "\n{\\f1000000 Times New Roman;}\n}{\\colortbl;";
  for (uint32_t id = 2; fonts; ++id) {
    const C_PDF_FontListEntry* entry = FindFontListEntry(*fonts, id);
    if (!entry) break;
    unsigned r = (entry->colour >> 16) & 0xFF, g = (entry->colour >> 8) & 0xFF, b = entry->colour & 0xFF;
    // Simple writes no page picture and no shapes: light text the page set on a dark band would
    // stand invisible on white paper, and is written black.
    if (simple && TooLightOnWhite(r, g, b)) r = g = b = 0;
    std::snprintf(line, sizeof line, "\n\\red%u\\green%u\\blue%u;", r, g, b);
    header += line;
  }
  header += "\n}";
  return header;
}

bool IsListItemStart(const C_PDF_TextItem& item, C_PDF_FontList* fonts) {
  // A bullet drawn as a shape left of the item, which the layout found, labels it as one of text.
  if (item.drawnLabel) return true;
  const int32_t n = ItemUnits(item);
  if (n >= 1 && IsEastAsianListLabel(item.text.data(), n)) return true;
  // The label's letters, digits, stops and brackets read alike in their full-width forms.
  char16_t t[5] = {};
  for (int32_t i = 0; i < std::min(n, 5); ++i) t[i] = HalfWidth(item.text[size_t(i)]);
  if (n >= 2 && IsLetter(t[0]) && t[1] == u'.') return true;
  if (n >= 6 && t[0] == u'!' && t[1] == u' ') return true;
  if (n >= 3 && IsDigit(t[0]) && (t[1] == u'.' || (t[2] == u'.' && IsDigit(t[1])))) return true;
  if (n >= 3 && t[1] == u')' && (IsLetter(t[0]) || IsDigit(t[0]))) return true;
  if (n >= 3 && t[0] == u'(' && (t[2] == u')' || (n >= 4 && t[3] == u')' && IsDigit(t[2])))) return true;
  // A reference list's numbers: "[7]", "[16]", "[123]".
  if (n >= 3 && t[0] == u'[' && IsDigit(t[1])) {
    int32_t k = 2;
    while (k < 4 && IsDigit(t[k])) ++k;
    if (t[k] == u']') return true;
  }
  const C_PDF_FontListEntry* entry = n >= 1 && fonts ? FindFontListEntry(*fonts, item.styles[0]) : nullptr;
  const std::string face = entry ? FaceNameOf(*entry) : std::string();
  if (n >= 3 && ((t[0] == u'n' && face == "Wingdings") || (face == kZapfDingbatsLabel && t[1] == u' '))) return true;
  if (n >= 1 && t[0] == 0x2794 && entry && face != "Arial") return true;
  // A bullet labels an item when it stands alone or before a blank; one run into a word is not a
  // label.
  return n >= 1 && IsBullet(t[0]) && (n == 1 || t[1] == u' ' || t[1] == 0xA0);
}

void PutLayoutItemsInReadingOrder(C_PDF_TextItem* first) {
  for (C_PDF_TextItem* it = first; it; it = it->next) PutRightToLeftInReadingOrder(it);
}

bool FailsOverlapTest(const std::vector<C_PDF_TextItem*>& chain) {
  auto inside = [](const C_PDF_TextItem& a, const C_PDF_TextItem& b) {
    const float x = (a.left + a.right) / 2, y = (a.top + a.baseline) / 2;
    return x > b.left && x < b.right && y > b.top && y < b.baseline;
  };
  int32_t pairs = 0;
  for (size_t i = 1; i < chain.size(); ++i) {
    if (inside(*chain[i], *chain[i - 1]) || inside(*chain[i - 1], *chain[i])) ++pairs;
    if (pairs > kOverlapLimit) return true;
  }
  return false;
}

C_RTF_FlowWriter::C_RTF_FlowWriter()
    : encodePicture([](const folio::platform::Image& picture) { return picture.EncodeJpeg(kPictureQuality); }) {}

C_RTF_FlowWriter::~C_RTF_FlowWriter() { Release(); }

void C_RTF_FlowWriter::Release() {
  out.Release();
  measure.FreeAll();
}

// ---- Output frame ----

void C_RTF_FlowWriter::WriteDocument(C_PDF_OperationCache* cache, C_PDF_Document* document, const char* outputPath,
                                     C_PDF_PageInterpreter* interpreter) {
  interpreter_ = interpreter;
  document_ = document;
  if (document) fontList = &document->fontList;
  failureState = 0;
  try {
    out.Open();
    faceStyleWritten = {};
    measure.Reset();
    WriteBody(cache, document);
    FinishAndSave(outputPath);
  } catch (const C_InternalError&) {
    throw;
  } catch (...) {
    if (failureState > 100000 && failureState < kAfterPagesState)
      FatalInternalErrorText(kFlowWriterLatePageFailure, FailureStateText(failureState - 100000));
    FatalInternalErrorText(kWriterFailure, FailureStateText(failureState));
  }
}

void C_RTF_FlowWriter::FinishAndSave(const char* outputPath) {
  out.Finish(DocumentHeader(fontList, false));
  saved = false;
  if (!outputPath) return;
  // A file that cannot be written whole is reported as one that cannot be opened: a truncated file
  // on a full disk must not pass for a finished conversion unnoticed.
  saved = out.Save(outputPath);
  if (!saved) ShowSaveFailed();
}

// ---- Page loop ----

void C_RTF_FlowWriter::WriteBody(C_PDF_OperationCache* cache, C_PDF_Document* document) {
  C_PDF_OperationList* list = nullptr;
  if (cache) {
    list = cache->GetPageOperations(1);
    pageNode_ = document ? document->GetPage(1, false) : nullptr;
  }
  out.Append("\\viewkind1\\viewscale100");
  out.Printf("\\margl%d\\margr%d\\margt%d\\margb%d", Trunc(Options.MarginLeft * 20.0),
             Trunc(Options.MarginRight * 20.0), Trunc(Options.MarginTop * 20.0),
             Trunc(Options.MarginBottom * 20.0));
  out.Append("\\deftab80");
  out.Append("\\dntblnsbdb\\expshrtn");
  int32_t p = 1;
  while (list) {
    failureState = p;
    // Sections part pages; a break after the last page would end the document on an empty page.
    if (p > 1) out.Append("\\sect\\sectd\\fs24");
    WritePage(document, list, p);
    if (HostEscapePressed()) break;
    list = cache->GetPageOperations(p + 1);
    if (!list) break;
    ++p;
    // Every page takes its size from its own node, also a page without items.
    pageNode_ = document ? document->GetPage(p, false) : nullptr;
    measure.FreeAll();
  }
  failureState = int64_t(p) + kAfterPagesState;
  if (interpreter_) {
    interpreter_->vectorsAsShapes = false;
    interpreter_->imagesToBackground = 0;
  }
}

void C_RTF_FlowWriter::ResetPageState() {
  frameMode = 0;
  spaceBeforePosition = -1;
  DescentCarry = 0.0;
  LineY = PageY = 0;
  paragraphBandId = lineBandId = -1;
  lastBlockKind = 0;
  SavedPageY = GroupBottomY = 0;
  SavedDescentCarry = 0.0;
  currentStyleId = 0;
  pageFirstItem = nullptr;
  openingWords_ = 0;
  inHyperlink = 0;
}

void C_RTF_FlowWriter::WritePage(C_PDF_Document* document, C_PDF_OperationList* list, int32_t p) {
  ResetPageState();
  if (interpreter_) interpreter_->imagesToBackground = Options.bImagesToBkgrnd;
  textBoxItems.clear();
  C_PDF_PageContent* content = list->pageContent.get();
  pageContent = content;
  if (content) {
    for (C_PDF_TextItem* item = content->firstItem; item; item = item->next)
      if (item->textBoxMark && textBoxItems.size() < kTextBoxSlots) textBoxItems.push_back(item);
    content->interpreter = interpreter_;
  }
  if (document) document->GetPageWithResources(p, false);
  C_PDF_PageNode* node = pageNode_;
  recordedPageHeight = node ? node->boxHeight : 0;
  recordedPageWidth = node ? node->boxWidth : 0;
  LineY = PageY = 200;
  const bool upright = !node || node->rotation == 0 || node->rotation == 180;
  const int32_t w = upright ? recordedPageWidth : recordedPageHeight;
  const int32_t h = upright ? recordedPageHeight : recordedPageWidth;
  if (node) node->writerPageHeight = h;
  pageWidth = w;
  if (w > h) out.Append("\\landscape");
  EnsureRoom(out.position());
  out.Printf("\\paperw%d\\paperh%d", PageTwips(w), PageTwips(h));

  pagePictureWritten = false;
  pageStart_ = out.position();
  WritePagePicture(content, p, w, h);
  const size_t pageBodyStart = out.position();

  // The layout runs as the layout probe runs it (skip marks, line grouping, alignment columns,
  // cell items, column groups).
  C_PDF_TextItem* cells = content ? LayoutNormalPage(content, node) : nullptr;
  PutLayoutItemsInReadingOrder(cells);
  columnGroups = content ? ColumnGroupViews(*content) : std::vector<C_ColumnGroupView>();
  std::vector<C_PDF_TextItem*> chain;
  for (C_PDF_TextItem* it = cells; it; it = it->next) chain.push_back(it);
  if (FailsOverlapTest(chain)) {
    // Scattered fragments make no flowing text; the page keeps its text as plain paragraphs.
    ++overlapPages;
    PurgeAndRefetch(document, p);
    WritePlainLines(*content, p);
    FinishPage();
    return;
  }
  for (int32_t g = 1; g <= int32_t(columnGroups.size()); ++g)
    for (int32_t j = 1; j <= columnGroups[size_t(g - 1)].count(); ++j) MarkColumnParagraphEnds(cells, j, g);
  PurgeAndRefetch(document, p);
  placementCursor_ = pageNode_ ? pageNode_->placementTail : nullptr;
  DescentCarry = 0.0;
  pageFirstItem = nullptr;
  inHyperlink = 0;
  WritePageTextBoxes();
  if (!cells) {
    if (!pagePictureWritten) out.Append("\\pard\\sb0\\sl-240");
    out.Printf("{\\bkmkstart Pg%d}{\\bkmkend Pg%d}", p, p);
  }
  WriteBlocks(cells, p);
  if (interpreter_ && interpreter_->vectorsAsShapes && pageNode_ && pageNode_->shapeTail) {
    // The shapes drawn after the page's last picture go where the page's body starts, beside the
    // page picture: LibreOffice paints a shape anchored after a paragraph over that paragraph's
    // text, even when the shape is marked to lie behind it, so a shaded box or a highlight written
    // after the text would hide the very words it frames.
    const size_t shapesStart = out.position();
    WriteVectorShapes(*pageNode_, -1);
    if (out.position() > shapesStart) {
      const std::string shapes(out.Slice(shapesStart, out.position() - shapesStart));
      out.Truncate(shapesStart);
      out.Insert(pageBodyStart, shapes);
    }
  }
  FinishPage();
}

void C_RTF_FlowWriter::PurgeAndRefetch(C_PDF_Document* document, int32_t p) {
  if (!document) return;
  document->PurgeResources(true);
  pageNode_ = document->GetPageWithResources(p, false);
}

void C_RTF_FlowWriter::FinishPage() {
  if (pageNode_) {
    pageNode_->FreeShapes();  // what no shape writer took
    pageNode_->boxHeight = recordedPageHeight;
    pageNode_->boxWidth = recordedPageWidth;
  }
  // LibreOffice makes a positioned paragraph a frame anchored at the paragraph after it; when the
  // page's last paragraph is one (a foot line), a paragraph of one twip keeps its frame on this page
  // rather than on the next page's first paragraph.
  const std::string_view page = out.Slice(pageStart_, out.position() - pageStart_);
  constexpr std::string_view kFrameOpening = "\\par\\pard\\qj\\pvpg";
  const size_t last = page.rfind("\\par\\pard");
  if (last != std::string_view::npos && page.substr(last, kFrameOpening.size()) == kFrameOpening)
    out.Append("\\par\\pard\\sl-1\\slmult0");
  out.Append("\\par\\pard");
  // The page's lines and bands are not read again once it is written; kept, they would grow with
  // the page count until the document closes.
  columnGroups.clear();
  if (pageContent) ReleasePageLayout(pageContent);
}

void C_RTF_FlowWriter::WriteBlocks(C_PDF_TextItem* cells, int32_t p) {
  C_PDF_TextItem* it = cells;
  while (it) {
    EnsureRoom(out.position());
    if (it->isText && it->kind == C_PDF_TextItem::kPicture) {
      if (interpreter_ && !interpreter_->imagesToBackground) EmbedPicture(*it);
      it = it->next;
      continue;
    }
    if (it->isText != 1) {
      it = it->next;
      continue;
    }
    if (!pageFirstItem) {
      openingWords_ = out.position();
      out.Printf("{\\bkmkstart Pg%d}{\\bkmkend Pg%d}", p, p);
      pageFirstItem = it;
    }
    MeasureBlock(pageContent, it);
    C_PDF_TextItem* last;
    if (it->IsTextLine == 0 && it->GroupId <= 0) {
      lineBandId = it->BandId;
      lastBlockKind = 1;
      last = WriteLines(it);
    } else {
      paragraphBandId = it->BandId;
      lastBlockKind = 2;
      last = it->GroupId <= 0 ? WriteParagraph(it) : WriteColumnBlock(it);
    }
    if (!last) break;
    // A writer that consumed nothing still moves the walk on.
    it = last == it->previous ? it->next : last->next;
  }
}

void C_RTF_FlowWriter::WritePlainLines(C_PDF_PageContent& page, int32_t p) {
  const auto lines = ReadingLines(page);
  if (lines.empty()) {
    if (!pagePictureWritten) out.Append("\\pard\\sb0\\sl-240");
    out.Printf("{\\bkmkstart Pg%d}{\\bkmkend Pg%d}", p, p);
    return;
  }
  for (size_t l = 0; l < lines.size(); ++l) {
    EnsureRoom(out.position());
    if (!pageFirstItem) {
      out.Printf("{\\bkmkstart Pg%d}{\\bkmkend Pg%d}", p, p);
      pageFirstItem = lines[l].front();
    }
    // The first line's paragraph already holds the page picture: "\\sl0" gives it what "\\pard"
    // would without a reset after the shape (see WritePagePicture).
    out.Append(l == 0 && pagePictureWritten ? "\\sl0 " : "\\pard ");
    const C_PDF_TextItem* previous = nullptr;
    for (C_PDF_TextItem* item : lines[l]) {
      if (previous && previous->text[size_t(ItemUnits(*previous) - 1)] != u' ' && item->text[0] != u' ')
        out.Append(' ');
      WriteTextItem(*item, 0, true, false);
      previous = item;
    }
    if (l + 1 < lines.size()) out.Append("\\par\n");
  }
}

// ---- Runs ----

void C_RTF_FlowWriter::WriteRunFormat(uint32_t styleId, int32_t position) {
  if (styleId == currentStyleId) return;
  const C_PDF_FontListEntry* entry = fontList ? FindFontListEntry(*fontList, styleId) : nullptr;
  if (!entry) return;  // no style of the document: nothing to name
  const double size = entry->size;
  const int s = int(styleId);
  if (position == 1)
    out.Printf("\\ul0\\super\\cf%d\\f%d\\fs%d", s - 1, s, Trunc(3.0 * size));
  else if (position == -1)
    out.Printf("\\ul0\\sub\\cf%d\\f%d\\fs%d", s - 1, s, Trunc(3.0 * size + 0.49));
  else
    out.Printf("\\ul0\\nosupersub\\cf%d\\f%d\\fs%d", s - 1, s, Trunc(2.0 * size + 0.49));
  AppendEastAsianFace(out, *entry);
  AppendFaceStyle(out, *entry, currentStyleId ? FindFontListEntry(*fontList, currentStyleId) : nullptr,
                  faceStyleWritten);
  out.Append(' ');
  currentStyleId = styleId;
}

void C_RTF_FlowWriter::WriteCharacterFit(const C_PDF_TextItem& item, int32_t n, double across, int32_t expansion,
                                         int32_t scale) {
  if (const int32_t spacing = EastAsianSpacing(item, n, fontList, 1.0, across); spacing > 0)
    out.Printf("\\expndtw%d\\charscalex100", spacing);
  else
    out.Printf("\\expndtw%d\\charscalex%d", expansion, scale);
}

void C_RTF_FlowWriter::WriteTextItem(C_PDF_TextItem& item, uint8_t groupMode, bool keepHyphen, bool forceFormat) {
  int32_t n = ItemUnits(item);
  if (groupMode == 0 && n >= 1 && item.text[size_t(n - 1)] == u'-' && !keepHyphen) --n;
  if (groupMode == 1) {
    out.Append('{');
    currentStyleId = 0;
  }
  if (item.linkRunCount < C_PDF_TextItem::kLinkRuns) DetectLinks(item);
  const int32_t links = std::clamp(item.linkRunCount, 0, C_PDF_TextItem::kLinkRuns);
  const int32_t scripts = item.scriptRuns ? std::clamp(item.scriptRunCount, 0, C_PDF_TextItem::kScriptRuns) : 0;
  // Records hold their first unit and the unit after their last.
  auto firstUnit = [&](int32_t r) { return item.linkRuns[r].first; };
  auto lastUnit = [&](int32_t r) { return item.linkRuns[r].end - 1; };
  auto positionOf = [&](int32_t i) {
    int32_t position = 0;
    for (int32_t r = 0; r < scripts; ++r) {
      const C_PDF_ScriptRun& run = item.scriptRuns[size_t(r)];
      if (run.first <= i && i <= run.last) position = run.kind;
    }
    return position;
  };
  int32_t open = -1;
  bool force = forceFormat;
  for (int32_t i = 0; i < n; ++i) {
    int32_t starting = -1;
    if (links > 0 && i == firstUnit(0)) starting = 0;
    if (links == 2 && i == firstUnit(1)) starting = 1;
    if (starting >= 0) {
      if (open >= 0) out.Append("}}}");  // one field ends before the next begins
      out.Printf("{\\field{\\*\\fldinst {HYPERLINK \"%s\" }}{\\fldrslt {",
                 EscapeLinkTarget(item.linkRuns[starting].uri).c_str());
      open = starting;
      inHyperlink = 1;
    }
    const uint32_t style = item.styles[size_t(i)];
    const bool afterLink = inHyperlink && open < 0;
    if (style != currentStyleId || starting >= 0 || afterLink || force) {
      if (force || starting >= 0) currentStyleId = 0;
      force = false;
      if (afterLink) {
        currentStyleId = 0;
        inHyperlink = 0;
      }
      WriteRunFormat(style, positionOf(i));
    }
    AppendEscapedUnit(out, item.text[size_t(i)]);
    if (open >= 0 && i >= lastUnit(open)) {
      out.Append("}}}");
      open = -1;
    }
  }
  if (open >= 0) out.Append("}}}");
  if (groupMode == 1) {
    out.Append('}');
  } else if (n > 0 && positionOf(n - 1) != 0) {
    // A raised or lowered run ends with the item. Left open up to a paragraph's end, LibreOffice
    // moves a raised run into the next paragraph and joins the two (a footnote mark or an
    // author's affiliation mark at a line end); the next unit writes its run format again.
    out.Append("\\nosupersub ");
    currentStyleId = 0;
  }
}

// ---- Measuring ----

double C_RTF_FlowWriter::MeasureTextItem(C_PDF_TextItem& item) { return measure.Measure(item, document_, fontList); }

}  // namespace folio::rtf
