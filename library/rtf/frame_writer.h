#pragma once
// The writer of the Frame and Simple layouts: one writer, one page loop, two layouts.
//
// Frame: every page is a section with its own page size; every block of lines sits in positioned
// paragraphs or frames where it stands on the page, over a picture of the page without its text.
// Simple: no page sizes, sections or pictures; bands of table lines become auto-fitting tables,
// other blocks flow as plain paragraphs.
//
// The output frame (buffer, header, save, failure texts, Escape) is the Normal writer's
// (flow_writer.h, output_buffer.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/image.h"
#include "rtf/face_style.h"
#include "rtf/output_buffer.h"
#include "rtf/page_picture.h"
#include "rtf/text_measure.h"

class C_PDF_Document;
struct C_PDF_ImageRecord;
class C_PDF_OperationCache;
class C_PDF_OperationList;
class C_PDF_PageContent;
class C_PDF_PageInterpreter;
class C_PDF_PageNode;
class C_PDF_TextItem;
struct C_PDF_FontList;

namespace folio::rtf {

// Whether a text reads as a number with a decimal comma: no letter, some digit, an odd number of
// commas, no point, and not three digits after the last comma (that is a thousands separator).
bool IsDecimalCommaNumber(const char16_t* text, int32_t length);

// Sets ParagraphEnd on the last item of each line of a column run of spread text (`run`: the run's
// items in chain order, whatever their columns) where its running text breaks: a smaller size or
// another font follows, a line much shorter than its neighbour, or a wider gap than the next one.
// A paragraph's short last line often has a column of its own: taken by one column alone, the
// lines before and after it look a line apart too many, and the end falls a line early.
// `document` gives fonts.
void FlagColumnParagraphEnds(const std::vector<C_PDF_TextItem*>& run, C_PDF_Document* document);

class C_RTF_FrameWriter {
 public:
  C_RTF_FrameWriter();
  C_RTF_FrameWriter(const C_RTF_FrameWriter&) = delete;
  C_RTF_FrameWriter& operator=(const C_RTF_FrameWriter&) = delete;

  // Writes the document of the rendered pages in the Frame (`simple` false) or Simple layout and
  // saves it under `outputPath` (nothing is saved without a path; a file that cannot be written
  // whole shows the save message, and `saved` tells). Failures end as C_InternalError 29 with the
  // failure state's text (a numbered failure from below keeps its number).
  void WriteDocument(C_PDF_OperationCache* cache, C_PDF_Document* document, bool simple, const char* outputPath,
                     C_PDF_PageInterpreter* interpreter);
  void Release() { out.Release(); }

  // Character formatting of run style `styleId`, written only when it differs from the last one.
  // Simple lifts sizes below 9 points to 9.
  void WriteRunFormat(uint32_t styleId);
  // One item's text with its run formats, raised and lowered runs set off the baseline; group mode 1
  // wraps it in a group of its own (and forces the next run format), group mode 0 drops a trailing
  // "-", group mode kWholeText keeps it (a line that ends where its source line ends shows the
  // source's hyphen), group mode kSoftHyphen writes it as an optional hyphen (a line end inside
  // refilled text: the hyphen shows where a word processor breaks the word there).
  static constexpr uint8_t kWholeText = 2;
  static constexpr uint8_t kSoftHyphen = 3;
  void WriteTextItem(const C_PDF_TextItem& item, uint8_t groupMode);
  // The share of its face's width that `item` takes in the source, where the face sets it wider
  // than that (a typewriter face for a narrower one): its lines would run past their frame and
  // wrap, and a frame would need more lines than its source; an item that reaches the page's right
  // edge takes a hundredth less than its source's width. 1 for text the face fits, and for Chinese
  // and Japanese characters within a tenth of their face's width (EastAsianSpacing spaces those
  // set wider).
  double WidthFit(const C_PDF_TextItem& item);
  // Set while justified frame text is written: the word processor spaces it, so WriteTextItem
  // leaves out the extra blanks that stood for the wide spaces of a justified source line (they
  // would only widen its lines and wrap them once more than the source), and WidthFit narrows what
  // the frame's smaller room does not hold.
  bool singleBlanks = false;

  // The head of a positioned frame (Frame): a paragraph at `x`, `y` twips from the page's corner,
  // `width` twips wide (negative: as wide as its text, which is `textWidth` twips in the source),
  // aligned by `align` and set by `words` (line spacing, indents, tab stops, and the blank that
  // ends them). The frame's text follows, from no run format in force. The page loop turns the
  // frames of each block into text boxes (BoxFrames).
  void WriteFrameHead(std::string_view align, int32_t x, int32_t y, int32_t width, std::string_view words,
                      int32_t textWidth = 0);

  // The block writers: each takes the first item of its block (BlockBounds measured for it) and
  // returns the last item it consumed, or null when the page's chain ended inside the block.
  C_PDF_TextItem* WritePositionedLines(C_PDF_TextItem* first);
  C_PDF_TextItem* WriteColumnLines(C_PDF_TextItem* first);
  C_PDF_TextItem* WritePositionedParagraph(C_PDF_TextItem* first);
  C_PDF_TextItem* WriteTable(C_PDF_TextItem* first);
  // The cell boundaries (twips from the text's left edge) of the table of table lines from `first`,
  // at least `columns` of them; `sizeScale` receives the factor its text is set at (below 1 when
  // its texts need more than the text width) and `rowLeft` where its rows start (below 0 when it
  // reaches into the left margin).
  std::vector<int32_t> TableCellBounds(const C_PDF_TextItem* first, int32_t columns, double& sizeScale,
                                       int32_t& rowLeft) const;
  void WriteParagraphAlignment(const C_PDF_TextItem& item);

  // The shape records of the current page node as drawing objects behind the text (every record
  // freed; the list is left empty).
  void WriteVectorShapes();

  // Encodes a picture as JPEG (empty when it cannot); tests put a failing one in.
  std::function<std::vector<uint8_t>(const folio::platform::Image&)> encodePicture;

  C_RTF_OutputBuffer out;
  bool simple = false;
  C_PDF_Document* document = nullptr;
  C_PDF_FontList* fontList = nullptr;
  C_PDF_PageNode* pageNode = nullptr;       // gives the page size and the shape list
  C_PDF_PageContent* pageContent = nullptr;  // of the page being written (BlockBounds)
  int32_t pageWidth = 0;                     // of the page being written, as shown (points)
  // Frame: the factor the page being written is drawn at, below 1 for a page larger than the
  // largest page a word processor takes (its positions would pile up at that page's edge).
  double pageScale = 1.0;
  int32_t pictureCounter = 0;
  uint32_t currentStyleId = 0;
  int32_t scaleWritten = 100;  // the character scale in force (Frame), in percent
  double widthFit = 1.0;       // the item being written's WidthFit, applied to its character scale
  C_RTF_TextMeasure measure;   // the faces' widths, as the word processor sets text
  int32_t shiftWritten = 0;    // half-points the text in force stands above its baseline (below: negative)
  double runSizeScale = 1.0;   // Simple: the factor of the sizes of the table being written
  C_RTF_FaceStyleWritten faceStyleWritten;
  int32_t textLineBand = -1;
  int32_t tableLineBand = -1;
  int32_t lastBandKind = 0;  // 0 nothing yet on this page, 1 table lines, 2 text lines
  int64_t failureState = 0;
  bool saved = false;

 private:
  void WriteBody(C_PDF_OperationCache* cache);
  void WritePage(C_PDF_OperationList* list, int32_t pageNumber);
  // The item walk of a page; true when the paragraph reset after the page picture was written.
  bool WriteItems(C_PDF_TextItem* first, bool pictureWritten);
  // The page picture behind the text (w × h points) and the page's vector shapes, when the picture
  // policy gives the page one; true when it did.
  bool WritePagePicture(int32_t pageNumber, int32_t w, int32_t h);
  // Moves the page's picture and vector shapes, written where the walk met them, behind its text
  // into a paragraph of their own. A shape in a frame's paragraph, or in an empty paragraph that
  // opens the section, makes a word processor start the page's frames on the next page.
  void MoveShapesToPageEnd();
  // A picture item as a picture behind the text at its place.
  void WritePictureItem(C_PDF_TextItem& item);
  // Turns the frames written from `from` on into text boxes at their places, with no fill and no
  // line: a word processor paints a positioned paragraph's frame opaque, over the page picture and
  // the shapes behind it (a white heading on a dark bar vanishes with its bar). Each box keeps the
  // frame paragraph as its result, which readers of no shapes read in its place.
  void BoxFrames(size_t from);

  // A frame head as written: where it starts in the text, its place and what its paragraph is set by.
  struct FrameMark {
    size_t at = 0, textAt = 0;  // the head's start and its text's start
    int32_t x = 0, y = 0, width = 0;
    std::string words;  // the paragraph words of the box's text
  };
  std::vector<FrameMark> frames_;

  C_PDF_PageInterpreter* interpreter_ = nullptr;
  int32_t shapeOrder_ = -10000;  // z-order of the page's next picture shape
  bool blockWritten_ = false;    // a block of text has been written on this page
  std::vector<std::pair<size_t, size_t>> shapeSpans_;  // where this page's shapes stand in the text
  // The page's last picture item as JPEG, with what it was made from: an image painted over and
  // over with one crop, colour, orientation and fit is sampled and encoded once, not at every
  // painting.
  struct EncodedPicture {
    const C_PDF_ImageRecord* record = nullptr;
    float crop[4] = {};
    uint32_t colour = 0;
    uint32_t orientation = 0;
    PictureFit fit;
    std::vector<uint8_t> jpeg;
  };
  EncodedPicture lastPicture_;
  C_RTF_PagePictureCanvas pagePicture_;
};

}  // namespace folio::rtf
