#pragma once
// Pictures in the RTF text: the page rendered without its text (a page picture) and the shapes
// that carry JPEG pictures behind the text. Both writer families use these.
#include <cstdint>
#include <memory>
#include <vector>

#include "content/glyph_record.h"
#include "platform/image.h"
#include "rtf/output_buffer.h"

class C_PDF_PageInterpreter;
class C_PDF_PageState;
class C_PDF_TextItem;
struct C_PDF_ImageRecord;

namespace folio::platform {
class Surface;
}

namespace folio::rtf {

// The bitmap of a page picture: a page of `width` x `height` points (as written, after any turn)
// at 64 pixels an inch, zoomed so that its longer side is 1,000 pixels (sizes truncated, so 999 is
// possible), and the columns and rows the margins cut off its left and top.
struct PagePictureSize {
  double pixelWidth = 0, pixelHeight = 0;  // the page at 64 pixels an inch
  double zoom = 0;
  int32_t width = 0, height = 0;  // of the bitmap
  int32_t cropLeft = 0, cropTop = 0;
};
// False for a page with a side of 0 points or less, which gets no picture.
bool ComputePagePictureSize(int32_t width, int32_t height, double marginLeft, double marginTop,
                            PagePictureSize& size);

// Where a writer renders its page pictures (drawings, and images as the interpreter's switches
// say; no text): one surface, kept from page to page while the pictures keep their size. A surface
// taken anew for every page costs the first touch of all its memory each time, most of the
// conversion of a long document of plain text pages; and the pixels are copied out only for a
// picture that is written.
class C_RTF_PagePictureCanvas {
 public:
  C_RTF_PagePictureCanvas();
  ~C_RTF_PagePictureCanvas();
  // Renders page `pageNumber` by `interpreter`; `width` and `height` are the page's as written
  // (after any turn), in points. False when the page has no size, no surface can be had or the
  // rendering fails.
  bool Render(C_PDF_PageInterpreter& interpreter, int32_t pageNumber, int32_t width, int32_t height);
  // The picture last rendered, its margins cut off; empty when the last rendering failed. The
  // `blank` boxes (points on the page) are painted white first.
  folio::platform::Image Capture(const std::vector<C_PDF_PageBox>& blank = {});

 private:
  std::unique_ptr<folio::platform::Surface> surface_;
  PagePictureSize size_;
  bool rendered_ = false;
};

// The shape of a JPEG picture: a picture frame behind the text with its data as lower-case
// hexadecimal text. `inFrontFlag` is the value of "\shpfblwtxt". Its place is measured from the
// paragraph it is written in, or with `onPage` from the page's corner.
void AppendPictureShape(C_RTF_OutputBuffer& out, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t zOrder, int32_t id, int inFrontFlag, const std::vector<uint8_t>& jpeg,
                        bool onPage = false);
// Pixels an inch of a picture item's image at its box: finer than the page picture (about 90 on a
// letter page) and than a screen at full size, and no finer, whatever pixels the image states.
constexpr double kPictureItemPixelsPerInch = 150.0;
// The pixels across and down worth sampling of a picture item's image: its whole image as shown
// (the item's box holds only its cropped part, turned when the item is) at
// kPictureItemPixelsPerInch, rounded up to the next of four steps an octave, never more than the
// image has. Two items of one image with the same fit sample alike.
struct PictureFit {
  int32_t width = 0, height = 0;
  bool operator==(const PictureFit&) const = default;
};
PictureFit PlaceholderFit(const C_PDF_ImageRecord& record, const C_PDF_TextItem& item);
// The image of a picture item sampled at `fit` (its PlaceholderFit) with the item's crop and colour,
// then turned or flipped as its orientation says; empty when sampling gives nothing. Where the item
// stands upright, the parts of it under the `blank` boxes (points on the page) are painted white.
folio::platform::Image SamplePlaceholder(C_PDF_ImageRecord* record, const C_PDF_TextItem& item,
                                         const PictureFit& fit, const std::vector<C_PDF_PageBox>& blank = {});
// Paints white the pixels of `picture` under each of `boxes` (points on the page): the picture's
// pixel (0, 0) stands at page point (`left`, `top`), and a point is `acrossPerPoint` pixels wide
// and `downPerPoint` pixels high. The words of a scan's text are blanked so: written as text
// over the scan, they would stand doubled over its own letters.
void BlankBoxes(folio::platform::Image& picture, const std::vector<C_PDF_PageBox>& boxes, double left, double top,
                double acrossPerPoint, double downPerPoint);
// Bytes as two lower-case hexadecimal digits each, with no separators.
void AppendHex(C_RTF_OutputBuffer& out, const std::vector<uint8_t>& bytes);

// What the Normal writer does about one page's picture, from the switches and the page's counters.
struct PagePicturePolicy {
  bool render = false;              // the page gets a page picture
  bool imagesToBackground = false;  // images are painted into it (and not embedded)
  bool vectorsAsShapes = false;     // vector paths are written as shapes (and left out of it)
};
// `useOcr`, `imageBased` (the document), `textKind` (the page's: 2 no text), `smart`
// (`SmartVectGr`), `vectorsToRtf` (`VectorGraphicsToRTF`), `imagesToBackground` (the page's switch as
// the page set it) and the page's counters in `page` (null: none).
PagePicturePolicy DecidePagePicture(int32_t useOcr, bool imageBased, int32_t textKind, bool smart, bool vectorsToRtf,
                                    bool imagesToBackground, const C_PDF_PageState* page);
// Whether a rendered page picture shows anything: the page drew paths that stay in the picture,
// painted something the renderer reported, or painted images into it.
bool PagePictureShowsSomething(const C_PDF_PageState& page, bool vectorsAsShapes, bool picturePainted,
                               bool imagesToBackground);

}  // namespace folio::rtf
