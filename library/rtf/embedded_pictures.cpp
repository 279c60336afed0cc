// The Normal writer's embedded pictures: each picture placeholder of a page whose images stay out
// of the page picture becomes its image as a JPEG picture behind the text, at the image's place,
// clipped to the outlines the page recorded for it.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "common/conversion_options.h"
#include "content/image_sampling.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/page_state.h"
#include "content/text_item.h"
#include "content/xobject.h"
#include "platform/graphics/bitmap.h"
#include "reader/page_node.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/page_picture.h"

namespace folio::rtf {
namespace {

int32_t PointsInTwips(double points) { return Twips(points * 20.0); }

}  // namespace

PictureFit PlaceholderFit(const C_PDF_ImageRecord& record, const C_PDF_TextItem& item) {
  const double perPoint = kPictureItemPixelsPerInch / 72.0;
  double across = std::fabs(double(item.end) - item.left) * perPoint;
  double down = std::fabs(double(item.baseline) - item.top) * perPoint;
  // A turned picture is sampled upright and turned after: its rows run down the box.
  if (item.pictureOrientation == 2) std::swap(across, down);
  // The box shows the crop's fraction of the image; the fit is the whole image's. A fraction of 0
  // (or not a number) leaves the side as the image has it. Fits go up to the next of four steps an
  // octave: an image painted over and over at sizes near one another samples alike (and the Frame
  // writer samples it once), at most a fifth finer than its box needs.
  auto side = [](double shown, float fraction, int32_t pixels) {
    const double fit = std::ceil(std::exp2(std::ceil(4.0 * std::log2(double(FitSide(shown / fraction)))) / 4.0));
    return int32_t(std::min({fit, double(kMaxSampledSide), double(pixels)}));
  };
  int32_t gridWidth = 0, gridHeight = 0;
  ImageGrid(record, gridWidth, gridHeight);
  return {side(across, item.cropWidth, gridWidth), side(down, item.cropHeight, gridHeight)};
}

folio::platform::Image SamplePlaceholder(C_PDF_ImageRecord* record, const C_PDF_TextItem& item,
                                         const PictureFit& fit, const std::vector<C_PDF_PageBox>& blank) {
  std::vector<uint8_t> pixels;
  const float crop[4] = {item.cropX, item.cropY, item.cropWidth, item.cropHeight};
  const std::unique_ptr<folio::platform::Bitmap> bitmap =
      SampleImage(record, crop, pixels, 1, item.colour, 1, fit.width, fit.height);
  folio::platform::Image picture;
  if (bitmap && bitmap->IsValid()) {
    // Rows of the sampled pixels are padded: the width less its remainder modulo four, plus four.
    const int w = bitmap->Width();
    const size_t stride = size_t(w - w % 4 + 4) * 4;
    picture = folio::platform::Image::FromPixels(pixels.data(), pixels.size(), w, bitmap->Height(), stride);
  }
  if (item.pictureOrientation == 2) picture.Rotate270();
  else if (item.pictureOrientation == 3) picture.FlipVertically();
  // Turned or flipped, the picture stands as the page shows it: the words' boxes are blanked alike.
  const double across = double(item.end) - item.left, down = double(item.baseline) - item.top;
  if (!blank.empty() && across > 0.0 && down > 0.0)
    BlankBoxes(picture, blank, item.left, item.top, picture.Width() / across, picture.Height() / down);
  return picture;
}

C_PDF_ImagePlacement* C_RTF_FlowWriter::FindPlacements(int32_t placementNumber) {
  if (!pageNode_) return nullptr;
  // Placements stand in painting order from the list's tail; the search goes on from where the
  // last one stopped, and from the start again when it is past the number wanted.
  if (!placementCursor_ || placementCursor_->placementNumber > placementNumber)
    placementCursor_ = pageNode_->placementTail;
  while (placementCursor_ && placementCursor_->placementNumber < placementNumber)
    placementCursor_ = placementCursor_->previous;
  return placementCursor_ && placementCursor_->placementNumber == placementNumber ? placementCursor_ : nullptr;
}

void C_RTF_FlowWriter::EmbedPicture(C_PDF_TextItem& item) {
  if (interpreter_ && interpreter_->vectorsAsShapes && pageNode_ && pageNode_->shapeTail)
    WriteVectorShapes(*pageNode_, item.operationIndex);
  C_PDF_ImageRecord* record = item.inlinePicture;
  if (!record && pageNode_ && item.pictureObjectNumber >= 0)
    record = pageNode_->LoadXObject(item.pictureObjectNumber, item.pictureGeneration);
  if (!record) return;
  // A loaded record belongs to the document's XObject list, which frees it: nothing to release here.
  const std::vector<uint8_t> jpeg = encodePicture(SamplePlaceholder(
      record, item, PlaceholderFit(*record, item), pageContent ? pageContent->scanWords : std::vector<C_PDF_PageBox>()));

  const int32_t left = PointsInTwips(item.left - Options.MarginLeft);
  const int32_t top = std::max(1, PointsInTwips(item.top - Options.MarginTop));
  const int32_t right = left + std::abs(PointsInTwips(item.end - item.left));
  const int32_t bottom = top + std::abs(PointsInTwips(item.baseline - item.top));
  const int32_t id = pictureCounter++;
  if (jpeg.empty()) return;  // nothing to show: no shape

  C_PDF_ImagePlacement* placement = item.placementNumber >= 0 ? FindPlacements(item.placementNumber) : nullptr;
  if (!placement) {
    EnsureRoom(out.position() + 2 * jpeg.size());
    AppendPictureShape(out, left, top, right, bottom, item.operationIndex, id, 1, jpeg);
    return;
  }
  // One clipped shape per outline of the placement: a header with the outline's size and vertex
  // count, then its vertices. An outline whose vertices do not come to its count is left out.
  while (placementCursor_ && placementCursor_->placementNumber == item.placementNumber) {
    const C_PDF_ImagePlacement* header = placementCursor_;
    std::vector<const C_PDF_ImagePlacement*> outline;
    for (placementCursor_ = header->previous;
         placementCursor_ && placementCursor_->placementNumber == header->placementNumber &&
         placementCursor_->outlineNumber == header->outlineNumber && int64_t(outline.size()) < header->vertexCount;
         placementCursor_ = placementCursor_->previous)
      outline.push_back(placementCursor_);
    while (placementCursor_ && placementCursor_->placementNumber == header->placementNumber &&
           placementCursor_->outlineNumber == header->outlineNumber)
      placementCursor_ = placementCursor_->previous;  // vertices past the count
    if (outline.empty() || int64_t(outline.size()) != header->vertexCount) continue;
    EnsureRoom(out.position() + 2 * jpeg.size());
    out.Append("{\\shp");
    out.Printf("\n{\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\\shpwr3\\shpfblwtxt1\\shpz%d\\shplid%d",
               left, top, right, bottom, item.operationIndex, id);
    out.Append("\n{\\sp{\\sn shapeType}{\\sv 0}}\n{\\sp{\\sn fFlipH}{\\sv 0}}\n{\\sp{\\sn fFlipV}{\\sv 0}}"
               "\n{\\sp{\\sn rotation}{\\sv 0}}");
    out.Printf("{\\sp{\\sn geoRight}{\\sv %d}}{\\sp{\\sn geoBottom}{\\sv %d}}\n{\\sp{\\sn shapePath}{\\sv 4}}",
               header->x, header->y);
    out.Printf("\n{\\sp{\\sn pVerticies}{\\sv 8;%zu;", outline.size());
    for (size_t i = 0; i < outline.size(); ++i) out.Printf(i ? ";(%d,%d)" : "(%d,%d)", outline[i]->x, outline[i]->y);
    out.Append("}}");
    AppendSegmentInfo(outline.size(), true);
    out.Append("\n{\\sp{\\sn fFillOK}{\\sv 1}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fillType}{\\sv 3}}"
               "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn lineColor}{\\sv 0}}{\\sp{\\sn lineType}{\\sv 0}}"
               "{\\sp{\\sn fArrowheadsOK}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}");
    out.Append("\n{\\sp{\\sn fillBlip}{\\sv {\\pict\\jpegblip\n");
    AppendHex(out, jpeg);
    out.Append("}}}}}");
  }
}

}  // namespace folio::rtf
