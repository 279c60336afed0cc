#include "rtf/page_picture.h"

#include <algorithm>
#include <cmath>

#include "common/conversion_options.h"
#include "content/page_interpreter.h"
#include "content/page_state.h"
#include "content/page_content.h"
#include "platform/graphics/surface.h"
#include "reader/document.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"

namespace folio::rtf {
namespace {

constexpr double kTwipsPerPixel = 22.5;  // 64 pixels an inch
constexpr double kPixelsPerInch = 64.0;
constexpr double kLongerSide = 1000.0;
// Pages that draw this many path points or more keep their vectors in the picture.
constexpr int32_t kSmartVectorPoints = 5000;
// "\shpfblwtxt1": the page picture lies behind the text, as its fBehindDocument says too. With 0 a
// word processor may put it in front, where its white paper hides the page's text.
constexpr int kBehindText = 1;

// 20 x trunc(points): page sizes and margins can be anything a file or template says.
int32_t WholePointsInTwips(double points) { return Trunc(std::trunc(points) * 20.0); }

}  // namespace

bool ComputePagePictureSize(int32_t width, int32_t height, double marginLeft, double marginTop,
                            PagePictureSize& size) {
  if (width <= 0 || height <= 0) return false;
  size.pixelHeight = double(height) * 20.0 * (1.0 / kTwipsPerPixel);
  size.pixelWidth = double(width) * 20.0 * (1.0 / kTwipsPerPixel);
  size.zoom = std::min(kLongerSide / size.pixelHeight, kLongerSide / size.pixelWidth);
  size.width = int32_t(size.zoom * size.pixelWidth);
  size.height = int32_t(size.zoom * size.pixelHeight);
  const double pixelsPerPoint = size.zoom * 64.0 / 72.0;
  // Margins come from the template; the picture cut clamps whatever they say.
  auto cut = [&](double margin, int32_t side) {
    return margin > 0.01 ? int32_t(std::min(margin * pixelsPerPoint, double(side))) : 0;
  };
  size.cropLeft = cut(marginLeft, size.width);
  size.cropTop = cut(marginTop, size.height);
  return size.width > 0 && size.height > 0;
}

C_RTF_PagePictureCanvas::C_RTF_PagePictureCanvas() = default;
C_RTF_PagePictureCanvas::~C_RTF_PagePictureCanvas() = default;

bool C_RTF_PagePictureCanvas::Render(C_PDF_PageInterpreter& interpreter, int32_t pageNumber, int32_t width,
                                     int32_t height) {
  rendered_ = false;
  PagePictureSize size;
  if (!ComputePagePictureSize(width, height, Options.MarginLeft, Options.MarginTop, size)) return false;
  // The interpreter paints the whole bitmap white before the page, so a kept surface shows nothing
  // of the page before.
  if (!surface_ || surface_->Width() != size.width || surface_->Height() != size.height) {
    surface_.reset();
    surface_ = folio::platform::Surface::CreateImage(size.width, size.height);
    if (!surface_) return false;
  }
  size_ = size;
  rendered_ = interpreter.RenderPage(pageNumber, 1, surface_.get(), kPixelsPerInch, kTwipsPerPixel,
                                     size.pixelHeight, size.pixelWidth, size.zoom, 0, 0, 1, 1, 1, 0);
  return rendered_;
}

void BlankBoxes(folio::platform::Image& picture, const std::vector<C_PDF_PageBox>& boxes, double left, double top,
                double acrossPerPoint, double downPerPoint) {
  if (picture.Empty() || !(acrossPerPoint > 0.0) || !(downPerPoint > 0.0)) return;
  const double w = picture.Width(), h = picture.Height();
  auto column = [&](double x) { return int(std::clamp(std::floor((x - left) * acrossPerPoint), 0.0, w)); };
  auto row = [&](double y) { return int(std::clamp(std::floor((y - top) * downPerPoint), 0.0, h)); };
  for (const C_PDF_PageBox& b : boxes) {
    // The box is the line's size above the baseline OCR found: capitals, ascenders, descenders and
    // the letters' edges reach somewhat past it.
    const double pad = 0.35 * std::max(0.0f, b.bottom - b.top);
    const int x0 = column(b.left - pad), x1 = column(b.right + pad) + 1;
    const int y0 = row(b.top - pad), y1 = row(b.bottom + pad) + 1;
    for (int y = y0; y < std::min(y1, picture.Height()); ++y)
      for (int x = x0; x < std::min(x1, picture.Width()); ++x) picture.SetPixel(x, y, 0xFFFFFF);
  }
}

folio::platform::Image C_RTF_PagePictureCanvas::Capture(const std::vector<C_PDF_PageBox>& blank) {
  if (!rendered_ || !surface_) return {};
  folio::platform::Image picture = folio::platform::Image::FromSurface(*surface_);
  const double perPoint = size_.zoom * kPixelsPerInch / 72.0;
  BlankBoxes(picture, blank, 0.0, 0.0, perPoint, perPoint);
  if (size_.cropLeft > 0 || size_.cropTop > 0) picture.Crop(size_.cropLeft, size_.cropTop, size_.width, size_.height);
  return picture;
}

void AppendHex(C_RTF_OutputBuffer& out, const std::vector<uint8_t>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(bytes.size() * 2, '0');
  for (size_t i = 0; i < bytes.size(); ++i) {
    hex[2 * i] = kDigits[bytes[i] >> 4];
    hex[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  out.EnsureRoom(out.position() + hex.size());
  out.Append(hex);
}

void AppendPictureShape(C_RTF_OutputBuffer& out, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        int32_t zOrder, int32_t id, int inFrontFlag, const std::vector<uint8_t>& jpeg,
                        bool onPage) {
  out.Append("{\\shp");
  out.Printf("\n{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d%s\\shpwr3\\shpfblwtxt%d\\shpz%d\\shplid%d",
             left, top, right, bottom, onPage ? "\\shpbxpage\\shpbypage" : "", inFrontFlag, zOrder, id);
  out.Append("\n{\\sp{\\sn shapeType}{\\sv 75}}");
  out.Append("\n{\\sp{\\sn fBehindDocument}{\\sv 1}}");
  out.Append("\n{\\sp{\\sn pib}{\\sv {\\pict\\jpegblip\n");
  AppendHex(out, jpeg);
  out.Append("}}}}}");
}

PagePicturePolicy DecidePagePicture(int32_t useOcr, bool imageBased, int32_t textKind, bool smart, bool vectorsToRtf,
                                    bool imagesToBackground, const C_PDF_PageState* page) {
  PagePicturePolicy policy;
  policy.imagesToBackground = imagesToBackground;
  policy.render = useOcr != 2 && (useOcr == 3 || !imageBased || textKind != 2);
  if (!policy.render) return policy;
  policy.vectorsAsShapes = vectorsToRtf;
  if (smart && page) {
    const bool plain = page->xobjectCounter <= 0 && page->vectorCounter < kSmartVectorPoints &&
                       page->nonUprightGlyphs == 0 && !page->vectorFlag;
    policy.imagesToBackground = !plain;
    policy.vectorsAsShapes = plain;
  }
  return policy;
}

bool PagePictureShowsSomething(const C_PDF_PageState& page, bool vectorsAsShapes, bool picturePainted,
                               bool imagesToBackground) {
  return (page.vectorCounter > 0 && !vectorsAsShapes) || picturePainted ||
         (imagesToBackground && page.xobjectCounter > 0);
}

// ---- The Normal writer's page picture ----

bool C_RTF_FlowWriter::RenderPagePicture(int32_t pageNumber) {
  if (!interpreter_) return false;
  const bool upright = !pageNode_ || pageNode_->rotation == 0 || pageNode_->rotation == 180;
  return pagePicture_.Render(*interpreter_, pageNumber, upright ? recordedPageWidth : recordedPageHeight,
                             upright ? recordedPageHeight : recordedPageWidth);
}

void C_RTF_FlowWriter::WritePagePicture(C_PDF_PageContent* content, int32_t pageNumber, int32_t width,
                                        int32_t height) {
  if (!content || !interpreter_) return;
  PagePicturePolicy policy =
      DecidePagePicture(Options.UseOCR, document_ && document_->imageBased, content->pageKind, Options.SmartVectGr,
                        Options.VectorGraphicsToRTF, interpreter_->imagesToBackground, pageNode_);
  if (!policy.render) return;
  // LibreOffice keeps a drawn shape behind the text only in the document's first paragraph: later
  // on, whatever the shape says (fBehindDocument, \shpfblwtxt, its place in the page's first
  // paragraph or a group), it comes in front and hides the words it shades, while a picture stays
  // behind on every page. The pages after the first get their vectors painted into the page picture.
  if (pageNumber > 1) policy.vectorsAsShapes = false;
  // Glyphs that map to no character are painted into the picture: shapes written over it (a page's
  // white ground, say) would hide them.
  if (content->unmappedCodes > 0) policy.vectorsAsShapes = false;
  interpreter_->vectorsAsShapes = policy.vectorsAsShapes;
  interpreter_->imagesToBackground = policy.imagesToBackground;
  interpreter_->picturePainted = 0;
  RenderPagePicture(pageNumber);
  pagePictureWritten = true;
  // The paragraph reset comes before the page's shapes (this picture and the vector shapes put
  // beside it), never after them: LibreOffice ends a paragraph at a reset that follows a shape, and
  // the empty line it makes there moves the page's whole text down against its picture.
  out.Append("\\pard\\sb0\\sl-240");
  const int32_t id = pictureCounter++;
  // A picture that shows nothing is not encoded at all; one that cannot be encoded writes no shape.
  if (!pageNode_ || !PagePictureShowsSomething(*pageNode_, policy.vectorsAsShapes, interpreter_->picturePainted,
                                                policy.imagesToBackground))
    return;
  const std::vector<uint8_t> jpeg = encodePicture(pagePicture_.Capture(content->scanWords));
  if (jpeg.empty()) return;
  EnsureRoom(out.position() + 2 * jpeg.size());
  AppendPictureShape(out, 0, 0, WholePointsInTwips(double(width) - Options.MarginLeft),
                     WholePointsInTwips(double(height) - Options.MarginTop), -10000, id, kBehindText, jpeg);
}

}  // namespace folio::rtf
