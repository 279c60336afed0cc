#include "rtf/frame_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/conversion_options.h"
#include "common/internal_error.h"
#include "common/text_tests.h"
#include "content/font_list.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/page_state.h"
#include "content/text_item.h"
#include "layout/alignment_columns.h"
#include "layout/cell_items.h"
#include "layout/line_grouping.h"
#include "layout/reading_order.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/link_detection.h"
#include "rtf/page_picture.h"
#include "rtf/rtf_text.h"
#include "rtf/writer_host.h"

namespace folio::rtf {
namespace {

constexpr int kPictureQuality = 100;
constexpr double kSimpleMinimumSize = 9.0;  // points: smaller text is hard to read without its page
constexpr double kSmallestTableSize = 6.0;  // points: a Simple table set smaller sets no text below this
// A line of Chinese or Japanese this much wider than its characters is spaced to its source's width.
constexpr double kEastAsianJustified = 1.01;

int32_t PageTwips(double points) { return Limited(Trunc(points * 20.0)); }

// The factor that brings a page of w by h points within the largest page a word processor takes
// (kMaxPosition twips a side) with its shape kept: 1 for a page that fits, or one of no size.
double FittingScale(int32_t w, int32_t h) {
  const double largest = kMaxPosition / 20.0;
  if (w <= 0 || h <= 0) return 1.0;
  return std::min({1.0, largest / double(w), largest / double(h)});
}

// Draws the items of a page at `scale` of their size: their places, extents and text sizes, so a
// page too large to be written whole is written as a smaller copy of itself.
void ScaleItems(C_PDF_TextItem* first, double scale) {
  const float f = float(scale);
  for (C_PDF_TextItem* it = first; it; it = it->next) {
    it->left *= f;
    it->right *= f;
    it->end *= f;
    it->farRight *= f;
    it->baseline *= f;
    it->top *= f;
    it->meanGlyphWidth *= f;
    it->lastGlyphHeight *= f;
    it->meanSize *= scale;
    it->measuredWidth *= scale;
    const int32_t n = ItemUnits(*it);
    for (int32_t i = 0; i < n; ++i) it->positions[size_t(i)] *= f;
  }
}

}  // namespace

C_RTF_FrameWriter::C_RTF_FrameWriter()
    : encodePicture([](const folio::platform::Image& picture) { return picture.EncodeJpeg(kPictureQuality); }) {}

// ---- Output frame ----

void C_RTF_FrameWriter::WriteDocument(C_PDF_OperationCache* cache, C_PDF_Document* doc, bool simpleLayout,
                                      const char* outputPath, C_PDF_PageInterpreter* interpreter) {
  document = doc;
  fontList = doc ? &doc->fontList : nullptr;
  simple = simpleLayout;
  interpreter_ = interpreter;
  failureState = 0;
  saved = false;
  try {
    out.Open();
    faceStyleWritten = {};
    WriteBody(cache);
    out.Finish(DocumentHeader(fontList, simple));
    // A file that cannot be written whole is reported as in the Normal layout.
    if (outputPath) {
      saved = out.Save(outputPath);
      if (!saved) ShowSaveFailed();
    }
  } catch (const C_InternalError&) {
    throw;
  } catch (...) {
    FatalInternalErrorText(kWriterFailure, FailureStateText(failureState));
  }
}

// ---- Page loop ----

void C_RTF_FrameWriter::WriteBody(C_PDF_OperationCache* cache) {
  pictureCounter = 0;
  C_PDF_OperationList* list = cache ? cache->GetPageOperations(1) : nullptr;
  out.Append("\\viewkind1\\viewscale100");
  if (!simple)
    out.Printf("\\margl%d\\margr%d\\margt%d\\margb%d", Trunc(Options.MarginLeft * 20.0),
               Trunc(Options.MarginRight * 20.0), Trunc(Options.MarginTop * 20.0),
               Trunc(Options.MarginBottom * 20.0));
  int32_t p = 1;
  while (list) {
    failureState = p;
    // Sections part positioned pages; a break after the last page would end the document on an
    // empty page.
    if (p > 1 && !simple) out.Append("\\sect\\sectd");
    WritePage(list, p);
    if (HostEscapePressed()) break;
    list = cache->GetPageOperations(p + 1);
    if (!list) break;
    ++p;
  }
  failureState = int64_t(p) + kAfterPagesState;
}

void C_RTF_FrameWriter::WritePage(C_PDF_OperationList* list, int32_t p) {
  if (interpreter_) interpreter_->imagesToBackground = Options.bImagesToBkgrnd;
  measure.FreeAll();
  currentStyleId = 0;
  // Every page takes its size, rotation and picture from its own node, a page without text items
  // as well (the previous page's size would put the page on the wrong paper).
  pageNode = document ? document->GetPage(p, false) : nullptr;
  pageContent = list->pageContent.get();
  C_PDF_TextItem* first = nullptr;
  if (pageContent) {
    pageContent->interpreter = interpreter_;
    if (document) document->GetPageWithResources(p, false);
    first = LayoutFramePage(pageContent);
    PutLayoutItemsInReadingOrder(first);
    // Simple writes the cells one after the other: columns side by side must come one at a time.
    if (simple) first = pageContent->CellItems = OrderColumnsForReading(first);
  }
  const bool upright = !pageNode || pageNode->rotation == 0 || pageNode->rotation == 180;
  const int32_t nodeWidth = pageNode ? pageNode->boxWidth : 0, nodeHeight = pageNode ? pageNode->boxHeight : 0;
  const int32_t w = upright ? nodeWidth : nodeHeight;
  const int32_t h = upright ? nodeHeight : nodeWidth;
  // A page larger than a word processor's largest is written smaller as a whole, after its layout
  // (which sees the page as it is): held to the largest page instead, its far part would stack at
  // that page's edge, and its paper would show only the near part of the page picture.
  pageScale = simple ? 1.0 : FittingScale(w, h);
  if (pageScale < 1.0) ScaleItems(first, pageScale);
  pageWidth = Trunc(w * pageScale);
  if (w > h) out.Append("\\landscape");
  textLineBand = tableLineBand = -1;
  lastBandKind = 0;
  shapeOrder_ = -10000;
  blockWritten_ = false;
  shapeSpans_.clear();
  frames_.clear();
  lastPicture_ = EncodedPicture();  // records may be freed between pages
  out.EnsureRoom(out.position());
  bool pictureWritten = false;
  if (!simple) {
    out.Printf("\\pgwsxn%d\\pghsxn%d", PageTwips(w * pageScale), PageTwips(h * pageScale));
    if (pageContent) pictureWritten = WritePagePicture(p, w, h);
  }
  if (document) {
    document->PurgeResources(true);
    pageNode = document->GetPageWithResources(p, false);
  }
  const bool resetWritten = WriteItems(first, pictureWritten);
  if (pageNode) pageNode->FreeShapes();  // records no shape writer took
  if (!simple) {
    if (pictureWritten && !resetWritten) out.Append("\\pard");
    out.Append("\\par\\pard");
    MoveShapesToPageEnd();
  }
  // Nothing reads the page's lines and bands once it is written.
  if (pageContent) ReleasePageLayout(pageContent);
}

void C_RTF_FrameWriter::MoveShapesToPageEnd() {
  if (shapeSpans_.empty()) return;
  std::string text, shapes;
  const size_t from = shapeSpans_.front().first;
  size_t at = from;
  for (const auto& [begin, end] : shapeSpans_) {
    text += out.Slice(at, begin - at);
    shapes += out.Slice(begin, end - begin);
    at = end;
  }
  text += out.Slice(at, out.position() - at);
  shapeSpans_.clear();
  out.Truncate(from);
  out.Append(text);
  out.Append(shapes);
  out.Append("\\par\\pard");
}

bool C_RTF_FrameWriter::WriteItems(C_PDF_TextItem* item, bool pictureWritten) {
  bool resetWritten = false;
  while (item) {
    out.EnsureRoom(out.position());
    const bool picture = item->kind == C_PDF_TextItem::kPicture;
    if (!simple && item->isText && picture && !(interpreter_ && interpreter_->imagesToBackground))
      WritePictureItem(*item);
    if (interpreter_) interpreter_->imagesToBackground = Options.bImagesToBkgrnd;
    if (item->isText && !picture) {
      if (!simple && pictureWritten && !resetWritten) out.Append("\\pard");
      resetWritten = true;
      MeasureBlock(pageContent, item);
      const size_t blockAt = out.position();
      if (!item->IsTextLine) {
        tableLineBand = item->BandId;
        lastBandKind = 1;
        if (item->IsSpreadText == 0) item = simple ? WriteTable(item) : WritePositionedLines(item);
        else if (item->IsSpreadText == 1) item = WriteColumnLines(item);
      } else {
        textLineBand = item->BandId;
        lastBandKind = 2;
        item = WritePositionedParagraph(item);
      }
      if (!simple) BoxFrames(blockAt);
      // Every positioned block opens with "\\par", which ends the paragraph before it. Before a
      // page's first block there is none: a section that opens with an empty paragraph sends a word
      // processor's frames of the page to the next one, so that block starts without it.
      if (!simple && !blockWritten_ && out.HasAt(blockAt, "\\par\\pard")) {
        const std::string rest(out.Slice(blockAt + 4, out.position() - blockAt - 4));
        out.Truncate(blockAt);
        out.Append(rest);
      }
      blockWritten_ = true;
    }
    if (simple) out.Append("\\par\\pard");
    if (item) item = item->next;
  }
  return resetWritten;
}

// ---- Pictures ----

bool C_RTF_FrameWriter::WritePagePicture(int32_t p, int32_t w, int32_t h) {
  if (Options.UseOCR == 2) return false;
  if (Options.UseOCR != 3 && document && document->imageBased && pageContent->pageKind == 2) return false;
  std::vector<uint8_t> jpeg;
  // Glyphs that map to no character are painted into the picture, and the paths with them: shapes
  // written over it would hide them.
  const bool vectorShapes = Options.VectorGraphicsToRTF && pageContent->unmappedCodes == 0;
  if (interpreter_) {
    interpreter_->picturePainted = 0;
    interpreter_->vectorsAsShapes = vectorShapes;
    pagePicture_.Render(*interpreter_, p, w, h);
    interpreter_->vectorsAsShapes = false;
    // A picture that shows nothing (with vector shapes on: a page of paths only, which are written
    // as shapes) is not encoded; one that cannot be encoded writes no shape.
    if (pageNode && PagePictureShowsSomething(*pageNode, vectorShapes, interpreter_->picturePainted,
                                              interpreter_->imagesToBackground))
      jpeg = encodePicture(pagePicture_.Capture(pageContent->scanWords));
  }
  const size_t shapesAt = out.position();
  if (!jpeg.empty()) {
    out.EnsureRoom(out.position() + 2 * jpeg.size());
    // Behind the text (as the Normal writer's page picture): in front, its white paper would hide
    // the page's text in a word processor.
    AppendPictureShape(out, 0, 0, Trunc(std::trunc(w * pageScale - Options.MarginLeft) * 20.0),
                       Trunc(std::trunc(h * pageScale - Options.MarginTop) * 20.0), shapeOrder_, pictureCounter, 1,
                       jpeg);
  }
  if (vectorShapes) WriteVectorShapes();
  if (out.position() > shapesAt) shapeSpans_.emplace_back(shapesAt, out.position());
  ++shapeOrder_;
  ++pictureCounter;
  return true;
}

void C_RTF_FrameWriter::WritePictureItem(C_PDF_TextItem& item) {
  C_PDF_ImageRecord* record = item.inlinePicture;
  if (!record && pageNode && item.pictureObjectNumber >= 0)
    record = pageNode->LoadXObject(item.pictureObjectNumber, item.pictureGeneration);
  if (!record) return;
  // A loaded record belongs to the document's XObject list, which frees it.
  const float crop[4] = {item.cropX, item.cropY, item.cropWidth, item.cropHeight};
  const PictureFit fit = PlaceholderFit(*record, item);
  EncodedPicture& last = lastPicture_;
  // A scan's picture is blanked where its words stand, which differs from place to place.
  const std::vector<C_PDF_PageBox>& blank = pageContent ? pageContent->scanWords : std::vector<C_PDF_PageBox>();
  if (!blank.empty() || last.record != record || !std::equal(crop, crop + 4, last.crop) || last.colour != item.colour ||
      last.orientation != item.pictureOrientation || last.fit != fit) {
    last.record = record;
    std::copy(crop, crop + 4, last.crop);
    last.colour = item.colour;
    last.orientation = item.pictureOrientation;
    last.fit = fit;
    last.jpeg = encodePicture(SamplePlaceholder(record, item, fit, blank));
  }
  const std::vector<uint8_t>& jpeg = last.jpeg;
  if (!jpeg.empty()) {
    // Held to the positions a page can have, as text is: a picture far off the page (a damaged or
    // hostile file) must not overflow its corners. Placed on the page as the text boxes are: from
    // the paragraph it is written in, a word processor would set it as far below its place as that
    // paragraph stands below the page's top.
    const int32_t left = std::clamp(Trunc(double(item.left) * 20.0), -kMaxPosition, kMaxPosition);
    const int32_t top = std::clamp(Trunc(double(item.top) * 20.0), 1, kMaxPosition);
    const int32_t right = left + std::min(Trunc(std::fabs(double(item.end) - item.left) * 20.0), kMaxPosition);
    const int32_t bottom = top + std::min(Trunc(std::fabs(double(item.baseline) - item.top) * 20.0), kMaxPosition);
    out.EnsureRoom(out.position() + 2 * jpeg.size());
    const size_t shapeAt = out.position();
    AppendPictureShape(out, left, top, right, bottom, shapeOrder_, pictureCounter, 1, jpeg, true);
    shapeSpans_.emplace_back(shapeAt, out.position());
  }
  ++shapeOrder_;
  ++pictureCounter;
}

// ---- Runs ----

void C_RTF_FrameWriter::WriteRunFormat(uint32_t styleId) {
  if (styleId == currentStyleId) return;
  const C_PDF_FontListEntry* entry = fontList ? FindFontListEntry(*fontList, styleId) : nullptr;
  if (!entry) return;  // no style of the document: nothing to name
  double size = entry->size;
  if (simple && size < kSimpleMinimumSize) size = kSimpleMinimumSize;
  if (simple) size *= runSizeScale;
  size *= pageScale;
  const int s = int(styleId);
  // Text of a page drawn smaller keeps a size: a size of 0 is a reader's default size.
  int32_t halfPoints = pageScale < 1.0 && size > 0.0 ? std::max(Trunc(2.0 * size), 1) : Trunc(2.0 * size);
  // A table set smaller sets no text below 6 points, nor below its source's size where that is
  // smaller.
  if (simple && runSizeScale < 1.0 && std::isfinite(entry->size) && entry->size > 0.0)
    halfPoints = std::max(halfPoints, Trunc(std::ceil(2.0 * std::min(kSmallestTableSize, entry->size) - 1e-6)));
  out.Printf("\\ul0\\nosupersub\\cf%d\\f%d\\fs%d", s - 1, s, halfPoints);
  AppendEastAsianFace(out, *entry);
  if (!simple) {
    // Sizes are written in whole half-points: widened by the part lost, lines of the page keep
    // their widths, and break where the source breaks them.
    int32_t scale = halfPoints > 0 ? std::clamp(Trunc(200.0 * size / halfPoints), 100, 200) : 100;
    if (widthFit < 1.0) scale = std::max(Trunc(scale * widthFit), 1);
    if (scale != scaleWritten) out.Printf("\\charscalex%d", scale);
    scaleWritten = scale;
  }
  AppendFaceStyle(out, *entry, currentStyleId ? FindFontListEntry(*fontList, currentStyleId) : nullptr,
                  faceStyleWritten);
  out.Append(' ');
  currentStyleId = styleId;
}

namespace {

// Raised and lowered runs stand off the baseline by these shares of the item's text size, at most
// kLargestShift half-points.
constexpr double kRaise = 1.0 / 3.0;
constexpr double kLower = 1.0 / 5.0;
constexpr int32_t kLargestShift = 400;

// The half-points that unit `i` of `item` stands above its line's baseline (below: negative): its
// script run's share of the size of the item's text on the baseline (the largest outside its runs,
// or, with none, its own size enlarged as a raised run is made smaller).
int32_t ScriptShift(const C_PDF_TextItem& item, int32_t i, int32_t runs, C_PDF_FontList* fonts, double scale,
                    double& base) {
  int32_t kind = 0;
  for (int32_t r = 0; r < runs; ++r) {
    const C_PDF_ScriptRun& run = item.scriptRuns[size_t(r)];
    if (run.first <= i && i <= run.last) kind = run.kind;
  }
  if (kind != 1 && kind != -1) return 0;
  if (std::isnan(base)) {
    base = 0.0;
    const int32_t n = ItemUnits(item);
    for (int32_t u = 0; u < n; ++u) {
      bool inRun = false;
      for (int32_t r = 0; r < runs && !inRun; ++r)
        inRun = item.scriptRuns[size_t(r)].first <= u && u <= item.scriptRuns[size_t(r)].last;
      const C_PDF_FontListEntry* e = fonts ? FindFontListEntry(*fonts, item.styles[size_t(u)]) : nullptr;
      if (!inRun && e && e->size * scale > base) base = e->size * scale;
    }
    if (!(base > 0.0)) base = item.meanSize / 0.7;
  }
  const double share = kind == 1 ? kRaise : -kLower;
  const int32_t halfPoints = std::clamp(Trunc(std::round(2.0 * share * base)), -kLargestShift, kLargestShift);
  return halfPoints != 0 ? halfPoints : kind;
}

}  // namespace

double C_RTF_FrameWriter::WidthFit(const C_PDF_TextItem& item) {
  // Within this share of the source's width a line still fits: kept lines get that much room, a
  // justified frame's a third of it. A lone character is narrowed less: its width in the source is
  // its glyph's, which can be narrower than its advance.
  constexpr double kNarrowest = 0.5, kNarrowestCharacter = 0.8;
  const double fits = singleBlanks ? 0.99 : 0.97;
  // Chinese and Japanese lines set their punctuation half an em narrow now and then: narrower than
  // that share, their characters are scaled (an office program's squeezed headline).
  constexpr double kEastAsianFits = 0.9;
  const int32_t n = ItemUnits(item);
  bool eastAsian = false;
  for (int32_t i = 0; i < n && !eastAsian; ++i) eastAsian = IsEastAsianWide(item.text[size_t(i)]);
  const double set = measure.Width(item, document, fontList) * pageScale;
  const double source = double(item.right) - item.left;
  if (eastAsian) {
    if (!(set > 5.0) || !(source > 0.0) || source >= kEastAsianFits * set) return 1.0;
    return std::max(source / set, kNarrowest);
  }
  // An item that reaches the page's right edge has no room beside it, and a word processor keeps
  // a line a little off its box's edge: it is set a hundredth narrower than its source.
  constexpr double kAtTheEdge = 0.99;
  const bool atTheEdge = pageWidth > 0 && double(item.right) * pageScale > pageWidth - 1.0;
  const double room = atTheEdge ? kAtTheEdge * source : source / fits;
  if (!(set > 5.0) || !(source > 0.0) || set <= room) return 1.0;
  return std::max((atTheEdge ? room : source) / set, n == 1 ? kNarrowestCharacter : kNarrowest);
}

void C_RTF_FrameWriter::WriteTextItem(const C_PDF_TextItem& item, uint8_t groupMode) {
  int32_t n = ItemUnits(item);
  const bool trailingHyphen = n >= 1 && item.text[size_t(n - 1)] == u'-';
  if ((groupMode == 0 || groupMode == kSoftHyphen) && trailingHyphen) --n;
  const int32_t scaleOutside = scaleWritten;
  if (groupMode == 1) {
    out.Append('{');
    currentStyleId = 0;
  }
  const int32_t runs = item.scriptRuns ? std::clamp(item.scriptRunCount, 0, C_PDF_TextItem::kScriptRuns) : 0;
  double base = std::nan("");
  // Simple draws no shapes: a list's bullet drawn left of the item comes as a bullet of text in the
  // item's own format, so that the list stays a list.
  bool bullet = simple && item.drawnLabel && n > 0;
  // A frame keeps its lines as the source sets them: a justified line of Chinese, a few points wider
  // than its characters, is spaced to its source's width too.
  const int32_t spacing =
      simple ? 0 : EastAsianSpacing(item, n, fontList, pageScale, double(item.end) - item.left, kEastAsianJustified);
  // An item set narrower than its face writes its run formats with the narrower scale.
  if (const double fit = simple ? 1.0 : WidthFit(item); fit != widthFit) {
    widthFit = fit;
    currentStyleId = 0;
  }
  if (spacing > 0) out.Printf("\\expndtw%d ", spacing);
  for (int32_t i = 0; i < n; ++i) {
    if (singleBlanks && i > 0 && item.text[size_t(i)] == u' ' && item.text[size_t(i - 1)] == u' ') continue;
    WriteRunFormat(item.styles[size_t(i)]);
    if (bullet) {
      AppendEscapedUnit(out, 0x2022);
      AppendEscapedUnit(out, u' ');
      bullet = false;
    }
    const int32_t shift = runs > 0 ? ScriptShift(item, i, runs, fontList, pageScale, base) : 0;
    if (shift != shiftWritten) {
      out.Printf(shift >= 0 ? "\\up%d " : "\\dn%d ", std::abs(shift));
      shiftWritten = shift;
    }
    AppendEscapedUnit(out, item.text[size_t(i)]);
  }
  if (groupMode == kSoftHyphen && trailingHyphen) out.Append("\\-");
  if (spacing > 0) out.Append("\\expndtw0 ");
  if (widthFit != 1.0) {
    widthFit = 1.0;
    currentStyleId = 0;
  }
  // A raised or lowered run ends with its item: left open, a word processor carries it on into the
  // next paragraph.
  if (shiftWritten != 0) {
    out.Append("\\up0 ");
    shiftWritten = 0;
  }
  if (groupMode == 1) {
    // The group's end puts the formatting back: what follows needs its run format again.
    out.Append('}');
    currentStyleId = 0;
    scaleWritten = scaleOutside;
  }
}

// ---- Frames ----

void C_RTF_FrameWriter::WriteFrameHead(std::string_view align, int32_t x, int32_t y, int32_t width,
                                       std::string_view words, int32_t textWidth) {
  FrameMark mark;
  mark.at = out.position();
  out.Append("\\par\\pard");
  out.Append(align);
  out.Printf("\\pvpg\\phpg%s\\posy%d", FramePosition('x', x).c_str(), y);
  if (width >= 0) out.Printf("\\absw%d", width);
  out.Append(words);
  mark.textAt = out.position();
  mark.x = x;
  mark.y = y;
  if (width >= 0) {
    mark.width = width;
    mark.words = std::string(align) + std::string(words);
  } else {
    // A frame as wide as its text: a box from its left to the page's edge holds the line on one
    // line whatever the alignment. (A box that reaches past the page's edge a word processor moves
    // back onto the page: only a line that reaches past it gets a wider one.)
    const int64_t room = int64_t(pageWidth) * 20 - x;
    mark.width = int32_t(std::clamp<int64_t>(std::max<int64_t>(room, textWidth), 20, kMaxPosition));
    mark.words = std::string(words);
  }
  frames_.push_back(std::move(mark));
  // The frame's text starts in a paragraph of its own, from plain text.
  currentStyleId = 0;
  scaleWritten = 100;
  shiftWritten = 0;
  faceStyleWritten = {};
}

void C_RTF_FrameWriter::BoxFrames(size_t from) {
  auto first = std::find_if(frames_.begin(), frames_.end(), [from](const FrameMark& m) { return m.at >= from; });
  if (first == frames_.end()) return;
  const size_t start = first->at;
  std::string boxes;
  for (auto m = first; m != frames_.end(); ++m) {
    const size_t end = m + 1 != frames_.end() ? (m + 1)->at : out.position();
    const std::string_view head = out.Slice(m->at, m->textAt - m->at);
    const std::string_view text = out.Slice(m->textAt, end - m->textAt);
    char shape[768];
    std::snprintf(shape, sizeof shape,
                  "{\\shp{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d"
                  "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt0"
                  "{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
                  "{\\sp{\\sn dxTextLeft}{\\sv 0}}{\\sp{\\sn dyTextTop}{\\sv 0}}"
                  "{\\sp{\\sn dxTextRight}{\\sv 0}}{\\sp{\\sn dyTextBottom}{\\sv 0}}"
                  "{\\sp{\\sn fFitShapeToText}{\\sv 1}}",
                  m->x, m->y, int32_t(std::min<int64_t>(int64_t(m->x) + m->width, kFarTwips)), Moved(m->y, 20));
    boxes += shape;
    boxes += "\n{\\shptxt\\pard\\plain";
    boxes += m->words;
    boxes += text;
    boxes += "\\par}}{\\shprslt\\pard\\plain";
    boxes += head.substr(std::string_view("\\par\\pard").size());
    boxes += text;
    boxes += "\\par\\pard}}\n";
  }
  frames_.erase(first, frames_.end());
  out.Truncate(start);
  out.Append(boxes);
  // Each box's group ends its formatting.
  currentStyleId = 0;
  shiftWritten = 0;
}

// ---- Shapes ----

void C_RTF_FrameWriter::WriteVectorShapes() {
  if (!pageNode) return;
  C_PDF_PageState& page = *pageNode;
  // The list grows at its head, so the tail holds the first record drawn.
  int32_t shapeNumber = 0;
  int32_t pending = 0;  // vertices of the open outline still to come
  int32_t originX = 0, originY = 0;
  while (C_PDF_ShapeSegment* r = page.shapeTail) {
    page.shapeTail = r->previous;
    if (page.shapeTail) page.shapeTail->next = nullptr;
    else page.shapeHead = nullptr;
    // A record is about 400 bytes: room for each, however many the page holds.
    out.EnsureRoom(out.position() + 1024);
    if (pageScale < 1.0) {
      // Drawn smaller with the page's text. (A polygon header's colour holds its vertex count.)
      auto scaled = [this](int32_t v) { return Trunc(v * pageScale); };
      r->x1 = scaled(r->x1);
      r->x2 = scaled(r->x2);
      r->y1 = scaled(r->y1);
      r->y2 = scaled(r->y2);
      r->width = scaled(r->width);
    }
    if (r->kind <= 0) {
      out.Printf("\n{\\shp {\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d"
                 "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz0\\shplid1"
                 "{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv %d}}"
                 "{\\sp{\\sn posrelh}{\\sv 1}}{\\sp{\\sn lineWidth}{\\sv %d}} }} ",
                 r->x1, r->y1, r->x2, r->y2, r->colour, r->width);
    } else {
      if (r->kind == 1) pending = r->colour;
      if (pending > 0) {
        if (r->kind == 1) {
          out.Printf("\n\n{\\shp {\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d"
                     "\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz%d\\shplid%d"
                     "{\\sp{\\sn shapeType}{\\sv 0}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
                     "{\\sp{\\sn geoRight}{\\sv %d}}{\\sp{\\sn geoBottom}{\\sv %d}}\n{\\sp{\\sn pVerticies}{\\sv 8;%d;",
                     r->x1, r->y1, r->x2, r->y2, shapeNumber, shapeNumber, r->x2 - r->x1, r->y2 - r->y1, pending);
          originX = r->x1;
          originY = r->y1;
          ++shapeNumber;
        } else if (r->kind == 3) {
          out.Printf("(%d,%d)}}\n{\\sp{\\sn pSegmentInfo}{\\sv 2;%d;16384;45824;", r->x1 - originX, r->y1 - originY,
                     2 * pending + 2);
          for (int32_t k = 1; k < pending; ++k) {
            out.EnsureRoom(out.position() + 64);
            out.Append("1;45824;");
          }
          out.Printf("24577;32768}}\n{\\sp{\\sn fFillOK}{\\sv 1}}{\\sp{\\sn fFilled}{\\sv 1}}"
                     "{\\sp{\\sn fillColor}{\\sv %d}}{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn lineType}{\\sv 0}}"
                     "{\\sp{\\sn fArrowheadsOK}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
                     "{\\sp{\\sn lineColor}{\\sv 0}}\n}}",
                     r->colour);
          pending = 0;
        } else {
          out.Printf("(%d,%d);", r->x1 - originX, r->y1 - originY);
        }
      }
    }
    delete r;
  }
}

}  // namespace folio::rtf
