// Soft masks of the page interpreter: what gs's SMask makes of its group on a page picture.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>

#include "content/operation.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "reader/page_node.h"

using folio::platform::Graphics;
using folio::platform::Path;
using folio::platform::SolidBrush;
using folio::platform::Surface;

bool C_PDF_PageInterpreter::PaintsThroughMask(int32_t opcode) {
  return (opcode >= kOpStroke && opcode < kOpEndPath) || opcode == kOpXObject || opcode == kOpInlineImage ||
         opcode == kOpShading || (opcode >= kOpShowText && opcode <= kOpShowArray);
}

Surface* C_PDF_PageInterpreter::SoftMaskCoverage(C_PDF_SoftMask& mask) {
  // Masks are made for a page picture once the page's text is collected, never inside one another.
  if (!drawsPixels_ || !pictureSurface_ || renderingMask_ || !mask.group || !pageNode ||
      (pageContent && !pageContent->done))
    return nullptr;
  // Each painting through a mask composites the clip's extent twice (a layer, then the mask).
  const folio::platform::RectF clip = graphics->GetDeviceClipBounds();
  const double across = std::clamp(double(clip.x) + clip.width, 0.0, double(pictureSurface_->Width())) -
                        std::clamp(double(clip.x), 0.0, double(pictureSurface_->Width()));
  const double down = std::clamp(double(clip.y) + clip.height, 0.0, double(pictureSurface_->Height())) -
                      std::clamp(double(clip.y), 0.0, double(pictureSurface_->Height()));
  const double area = std::isfinite(across * down) ? across * down : maskedPixelsLeft_ + 1;
  if (area > maskedPixelsLeft_) return nullptr;
  maskedPixelsLeft_ -= area;
  // The same group set again under the same transform has made its coverage already.
  for (const std::shared_ptr<C_PDF_SoftMask>& made : madeMasks_)
    if (made->group == mask.group && made->luminosity == mask.luminosity && made->backdrop == mask.backdrop &&
        std::equal(std::begin(made->matrix), std::end(made->matrix), std::begin(mask.matrix)))
      return made->coverage.get();
  if (int32_t(madeMasks_.size()) >= kMaxSoftMasks) return nullptr;
  auto made = std::make_shared<C_PDF_SoftMask>();
  made->group = mask.group;
  made->luminosity = mask.luminosity;
  made->backdrop = mask.backdrop;
  std::copy(std::begin(mask.matrix), std::end(mask.matrix), made->matrix);
  madeMasks_.push_back(made);  // counted even when it cannot be made

  std::unique_ptr<Surface> image = Surface::CreateImage(pictureSurface_->Width(), pictureSurface_->Height());
  if (!image) return nullptr;
  auto maskGraphics = std::make_unique<Graphics>(*image);
  maskGraphics->SetSmoothingMode(graphics->GetSmoothingMode());
  maskGraphics->SetInterpolationMode(graphics->GetInterpolationMode());
  if (mask.luminosity) {
    // The group is seen over its backdrop: black unless the mask names another colour.
    const float w = float(image->Width()), h = float(image->Height());
    Path page;
    page.AddLine({0, 0}, {w, 0});
    page.AddLine({w, 0}, {w, h});
    page.AddLine({w, h}, {0, h});
    maskGraphics->FillPath(SolidBrush(mask.backdrop), page);
  }

  // The group is rendered on its own surface, in the state gs saw, with no transparency of its own,
  // leaving nothing of the page's analysis (shapes, rules, counts, pictures painted).
  graphics.swap(maskGraphics);
  SaveGraphicsState(*graphics, *currentState, savedStates);
  struct Restore {
    C_PDF_PageInterpreter& self;
    std::unique_ptr<Graphics>& outer;
    size_t floor;
    bool shapes;
    uint8_t vectors, images, painted, clipNonzero, clipEvenOdd;
    C_PDF_PathBuilder path;  // the path the masked painting is about to paint
    ~Restore() {
      self.currentPath = std::move(path);
      self.clipPendingNonzero = clipNonzero;
      self.clipPendingEvenOdd = clipEvenOdd;
      while (self.savedStates.size() > self.formStateFloor) RestoreGraphicsState(*self.graphics, self.currentState, self.savedStates);
      self.formStateFloor = floor;
      if (self.savedStates.size() > floor) RestoreGraphicsState(*self.graphics, self.currentState, self.savedStates);
      self.graphics.swap(outer);
      self.renderingMask_ = false;
      self.vectorsAsShapes = shapes;
      self.countVectorShapes = vectors;
      self.countImages = images;
      self.picturePainted = painted;
    }
  } restore{*this,          maskGraphics,     formStateFloor,     vectorsAsShapes,    countVectorShapes,
            countImages,    picturePainted,   clipPendingNonzero, clipPendingEvenOdd, std::move(currentPath)};
  currentPath.Clear();
  clipPendingNonzero = clipPendingEvenOdd = 0;
  formStateFloor = savedStates.size();
  renderingMask_ = true;
  vectorsAsShapes = false;
  countVectorShapes = countImages = 0;
  C_PDF_GraphicsState& state = *currentState;
  std::copy(std::begin(mask.matrix), std::end(mask.matrix), state.matrix);
  graphics->SetTransform(state.WorldTransform());
  state.fillAlpha = state.groupAlpha = 1.0;
  state.blendNormal = 1;
  state.groupBlended = 0;
  state.softMask.reset();
  PaintForm(mask.group);
  // The coverage is made once the group's drawing is done (Restore runs at the end of this scope,
  // but the surface holds the drawing already).
  made->coverage = Surface::CoverageOf(*image, mask.luminosity);
  return made->coverage.get();
}
