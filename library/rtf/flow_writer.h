#pragma once
// The writer of the Normal layout: flowing text, page by page, into one RTF document.
//
// The output frame (buffer, header, save, Escape, failure reports); the page loop (document words,
// page sizes, the page's layout, its blocks to the block writers, section breaks, bookmarks, the
// per-page FreeType library and resource purge); the block writers of table lines and running
// text (line_writer.cpp, paragraph_writer.cpp); and the run writer (run formats, escaping, links,
// raised and lowered text, measuring, the list-item test). Beside them, WritePage and WriteBlocks
// call the writers of page pictures (page_picture.cpp), embedded pictures (embedded_pictures.cpp),
// vector shapes (vector_shapes.cpp), text boxes (text_box.cpp) and column groups as column
// sections, foot frames and drop capitals (column_block.cpp).
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts.h"
#include "platform/image.h"
#include "rtf/column_block.h"
#include "rtf/face_style.h"
#include "rtf/output_buffer.h"
#include "rtf/page_picture.h"
#include "rtf/text_measure.h"

class C_PDF_Document;
class C_PDF_OperationCache;
class C_PDF_OperationList;
class C_PDF_PageContent;
class C_PDF_PageInterpreter;
class C_PDF_PageNode;
class C_PDF_PageState;
class C_PDF_TextItem;
struct C_PDF_FontList;
struct C_PDF_FontListEntry;
struct C_PDF_ImagePlacement;

namespace folio::rtf {

struct C_ColumnWriting;

// The failure code of a writer, and the Normal writer's code for failure states past 100,000.
constexpr int32_t kWriterFailure = 29;
constexpr int32_t kFlowWriterLatePageFailure = 920;
// The failure state once the page loop has ended: this plus the last page's number.
constexpr int64_t kAfterPagesState = 1000000;
// The text that reports failure state `state` (0 before the pages, n while page n is written,
// above 1,000,000 after the page loop).
std::string FailureStateText(int64_t state);

// "{\rtf1", the font table of the run styles 2, 3, … (to the first missing id) with the closing
// Times New Roman entry, and the colour table; `simple` writes white text as black. Each style is
// named by its FontTableName.
std::string DocumentHeader(C_PDF_FontList* fonts, bool simple);

// Whether an item's text starts like a list item ("1.", "a)", "(iv" …, a bullet in a symbol face, or a
// Unicode bullet alone or before a blank), or a bullet drawn as a shape labels it (drawnLabel).
bool IsListItemStart(const C_PDF_TextItem& item, C_PDF_FontList* fonts);

// Turns the text of the layout's items from `first` on into reading order where it holds
// right-to-left script (Hebrew, Arabic). The page's own items keep the order in which the text
// stands on the page, which the layout works in; the layout's items are fresh copies of them, made
// each time the layout runs, so turning them once after it never turns an item twice.
void PutLayoutItemsInReadingOrder(C_PDF_TextItem* first);

class C_RTF_FlowWriter {
 public:
  C_RTF_FlowWriter();
  ~C_RTF_FlowWriter();
  C_RTF_FlowWriter(const C_RTF_FlowWriter&) = delete;
  C_RTF_FlowWriter& operator=(const C_RTF_FlowWriter&) = delete;

  // Writes the whole document of the rendered pages and saves it under `outputPath` (nothing is
  // saved without a path). Failures end as C_InternalError (code 29 or 920 with the failure
  // state's text; a numbered failure from below keeps its number). A save that fails shows the
  // save message through the host; `saved` tells whether the file was written whole.
  void WriteDocument(C_PDF_OperationCache* cache, C_PDF_Document* document, const char* outputPath,
                     C_PDF_PageInterpreter* interpreter);
  // Frees the buffer, the measuring face and its data, and the FreeType library.
  void Release();

  void EnsureRoom(size_t needed) { out.EnsureRoom(needed); }

  // Character formatting for style `styleId` at `position` (1 raised, -1 lowered, else normal),
  // written only when the style differs from the last one written.
  void WriteRunFormat(uint32_t styleId, int32_t position);
  // One item as RTF text: run formats, escaped units, link fields, raised and lowered runs.
  void WriteTextItem(C_PDF_TextItem& item, uint8_t groupMode, bool keepHyphen, bool forceFormat);
  // The spacing and scale of the characters of `item`'s first `n` units: a line of Chinese or
  // Japanese spaced out over `across` points keeps its characters' width and their spacing
  // (EastAsianSpacing); any other takes `expansion` twips and `scale` percent.
  void WriteCharacterFit(const C_PDF_TextItem& item, int32_t n, double across, int32_t expansion, int32_t scale);
  // The natural width of an item in points from its faces' real font programs (cached on the item
  // and, for codes below 256, in the face's metrics entry).
  double MeasureTextItem(C_PDF_TextItem& item);

  // The page's text items as plain paragraphs, one per line in reading order: the text of a page
  // whose items overlap too often for flowing text.
  void WritePlainLines(C_PDF_PageContent& page, int32_t pageNumber);

  // ---- Pictures and shapes ----
  // Renders the current page without its text on the page picture canvas (page_picture.cpp);
  // false for a page without size or a rendering that failed.
  bool RenderPagePicture(int32_t pageNumber);
  // The page picture of a page `width` x `height` points as written: sets the page's switches for
  // images and vectors, renders the picture and writes its shape when it shows something.
  void WritePagePicture(C_PDF_PageContent* content, int32_t pageNumber, int32_t width, int32_t height);
  // Writes the page's shape records in painting order as line shapes and freeforms, and frees them;
  // with a `limit` of 0 or more (and images not in the page picture), stops at the first record of
  // that operation or a later one (vector_shapes.cpp).
  void WriteVectorShapes(C_PDF_PageState& page, int32_t limit);
  // Embeds the image of a picture placeholder behind the text, after the shapes painted before it
  // (embedded_pictures.cpp).
  void EmbedPicture(C_PDF_TextItem& placeholder);
  // Encodes a picture; tests put a failing encoder here.
  std::function<std::vector<uint8_t>(const folio::platform::Image&)> encodePicture;

  // ---- Block writers of a page (line_writer.cpp, paragraph_writer.cpp, column_block.cpp) ----
  // Each takes the block's first cell item and returns the last item it consumed, or null when the
  // chain of cell items ended inside the block.
  // A band of table lines: one paragraph per line, later items of a line at tab stops.
  C_PDF_TextItem* WriteLines(C_PDF_TextItem* first);
  // A band of running text: flowing paragraphs.
  C_PDF_TextItem* WriteParagraph(C_PDF_TextItem* first);

  // A block of a column group from its first item: a frame at the page foot, a drop capital in a
  // text box, or a paragraph of a column section. Returns the last item it consumed, or null when
  // the chain of cell items ended inside the block.
  C_PDF_TextItem* WriteColumnBlock(C_PDF_TextItem* first);
  // Marks the items of column `column` of group `group` after which a paragraph ends (a heading, a
  // short or indented line, a change of face, a wider gap between lines).
  void MarkColumnParagraphEnds(C_PDF_TextItem* first, int32_t column, int32_t group);
  // One item in a text box of its own at a page position (twips), with its line spacing and
  // character scale.
  void WriteTextBox(int32_t number, C_PDF_TextItem& item, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t spacing, double scale);
  // The page's collected text-box items, each in its box.
  void WritePageTextBoxes();
  // One item set apart from the lines around it (a brace over two rows, a label beside a line), in a
  // text box whose text stands where the source has it: it takes no line of the running text.
  void WriteTextBoxInPlace(C_PDF_TextItem& item);

  // Edits at remembered positions of the text written (buffer offsets; 0 or less: nothing).
  // A tab stop at `x` twips put in at `p` (moving `p`, and `q` when it lies behind `p`), and a tab
  // appended.
  void InsertTabStop(int64_t& p, int64_t* q, int32_t x, bool leader);
  void InsertSpaceAfter(int64_t& p, int32_t twips);
  int32_t CloseOpeningParagraph(size_t at, int32_t spaceBefore);
  void InsertLineBreak(int64_t p);
  // Whether a line break this writer wrote starts at `p`: the control word, never page text that
  // reads "\line".
  bool IsLineBreakAt(int64_t p) const;

  // Vertical state of the page being written, in twips below the top margin, shared by the block
  // writers: where the current line stands, how far down text has been written, and the part of
  // the last line's spacing below its baseline.
  int32_t LineY = 200;
  int32_t PageY = 200;
  double DescentCarry = 0.0;
  uint8_t frameMode = 0;  // a line of the page went into a positioned frame: the rest follows
  int32_t paragraphBandId = -1;
  int32_t lineBandId = -1;
  int32_t lastBlockKind = 0;  // 0 nothing on the page yet, 1 table lines, 2 text lines or a column group
  int32_t spaceBeforePosition = -1;
  // A column group saves the vertical state at its first row, so that every column starts there,
  // and keeps the deepest point its columns reach.
  int32_t SavedPageY = 0;
  double SavedDescentCarry = 0.0;
  int32_t GroupBottomY = 0;
  // The column groups of the page being written.
  std::vector<C_ColumnGroupView> columnGroups;
  bool pagePictureWritten = false;  // the page picture stands on this page, after a paragraph reset
  size_t pageStart_ = 0;            // where the page's output begins
  size_t openingWords_ = 0;         // where the page's opening paragraph takes its spacing: before its bookmark
  C_PDF_PageContent* pageContent = nullptr;  // the page being written (its BlockBounds)
  int32_t pageHeight() const;                 // of the page as written, points; 0 without a node
  // The state every page starts from.
  void ResetPageState();

  // The widths the word processor sets text at (tests give it faces of their own).
  using FaceProgram = C_RTF_TextMeasure::FaceProgram;
  C_RTF_TextMeasure measure;

  C_RTF_OutputBuffer out;
  C_PDF_FontList* fontList = nullptr;  // the document's run styles
  uint32_t currentStyleId = 0;
  C_RTF_FaceStyleWritten faceStyleWritten;
  uint8_t inHyperlink = 0;
  C_PDF_TextItem* pageFirstItem = nullptr;
  int64_t failureState = 0;
  // Pages whose neighbouring cell items overlapped too often for flowing text; their text is
  // written as plain paragraphs.
  int32_t overlapPages = 0;
  bool saved = false;  // the last WriteDocument wrote its file whole
  // Text-box items of the current page, written as text boxes before its blocks.
  std::vector<C_PDF_TextItem*> textBoxItems;
  int32_t pictureCounter = 0;
  int32_t recordedPageWidth = 0;
  int32_t recordedPageHeight = 0;
  int32_t pageWidth = 0;

 private:
  bool InColumnBlock(const C_PDF_TextItem& item, bool first, bool paragraphEnded) const;
  const C_ColumnGroupView& ColumnGroup(int32_t number) const;
  bool BesideLineAbove(const C_PDF_TextItem& first, int32_t a) const;
  bool EndsWithLineBreakAnd(size_t extra) const;
  C_PDF_TextItem* WriteColumnItems(C_PDF_TextItem* first, const C_ColumnWriting& block, int64_t& tabStops);

  void WriteBody(C_PDF_OperationCache* cache, C_PDF_Document* document);
  void WritePage(C_PDF_Document* document, C_PDF_OperationList* list, int32_t pageNumber);
  // The page's cell items, block by block, to the block writers.
  void WriteBlocks(C_PDF_TextItem* cells, int32_t pageNumber);
  void PurgeAndRefetch(C_PDF_Document* document, int32_t pageNumber);
  // The node's sizes put back and the section break after the page.
  void FinishPage();
  void FinishAndSave(const char* outputPath);
  void AppendShapeInstance(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t zOrder, int32_t id);
  // "pSegmentInfo" of a polyline of `vertices` vertices, closed (a filled outline) or open.
  void AppendSegmentInfo(size_t vertices, bool closed);
  // The first placement record of `placementNumber`, searched from the cursor; null when none.
  C_PDF_ImagePlacement* FindPlacements(int32_t placementNumber);

  C_PDF_PageNode* pageNode_ = nullptr;
  C_PDF_Document* document_ = nullptr;
  C_PDF_PageInterpreter* interpreter_ = nullptr;
  C_RTF_PagePictureCanvas pagePicture_;
  C_PDF_ImagePlacement* placementCursor_ = nullptr;  // where the last placement search stopped

 public:
  const std::string& measuredFace() const { return measure.measuredFace(); }
  // The node of the page being written (its written page height); tests set their own.
  void SetPageNode(C_PDF_PageNode* node) { pageNode_ = node; }
};

// Whether more than 200 neighbouring items of a sequence have the centre of one inside the other's
// box: such a page is scattered fragments, not flowing text.
bool FailsOverlapTest(const std::vector<C_PDF_TextItem*>& chain);

}  // namespace folio::rtf
