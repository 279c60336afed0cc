#include "content/page_interpreter.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string_view>
#include <utility>

#include "common/internal_error.h"
#include "content/color_state.h"
#include "content/font.h"
#include "content/image_sampling.h"
#include "content/operation.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_text.h"
#include "content/postscript_function.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "content/text_builder.h"
#include "content/rule_extraction.h"
#include "content/vector_shapes.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::platform::FillMode;
using folio::platform::Graphics;
using folio::platform::InterpolationMode;
using folio::platform::RectF;
using folio::platform::Region;
using folio::platform::SmoothingMode;
using folio::platform::Surface;

namespace {

// An operand truncated toward zero to an integer; values beyond the integer range (or not numbers)
// cannot come from a sound file and are held at the range's ends (0 for not-a-number).
int32_t TruncateOperand(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return 2147483647;
  if (v <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(v);
}

// A device extent in whole pixels for the whiteness blit (the surface cuts it to its own size).
int PixelExtent(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 1073741824.0 ? 1073741824 : static_cast<int>(v);
}

const C_PDF_Object* ExtGStateValue(const C_PDF_ExtGState& gs, std::string_view key) {
  for (int i = 0; i < C_PDF_ExtGState::kKeyCount; ++i)
    if (key == C_PDF_ExtGState::kKeys[i]) return gs.values[i];
  return nullptr;
}

// The fill's constant alpha and whether its blend mode is Normal (Compatible is the old name for it).
void TakeTransparency(C_PDF_GraphicsState& state, const C_PDF_ExtGState& gs) {
  if (const C_PDF_Object* ca = ExtGStateValue(gs, "ca"); ca && ca->type == kPdfNumber) {
    const double alpha = ca->ToNumber();
    state.fillAlpha = std::isfinite(alpha) ? alpha : 1.0;
  }
  if (const C_PDF_Object* bm = ExtGStateValue(gs, "BM")) {
    // An array lists modes in order of preference: the first is the one used.
    const C_PDF_Object* mode = bm->type == kPdfArray ? bm->child.get() : bm;
    if (mode && mode->type == kPdfName) state.blendNormal = mode->IsName("Normal") || mode->IsName("Compatible");
  }
}

}  // namespace

int32_t VoteRotation(int32_t upright, int32_t at90, int32_t at180, int32_t at270, int32_t vertical) {
  if (vertical > upright && at270 > at90 && at270 > at180) return 270;
  const double turned = double(at90) + double(at180) + double(at270);
  if (double(upright) >= 0.1 * turned) return 0;
  if (at90 > at180 && at90 > at270) return 90;
  if (at270 > at90 && at270 > at180) return 270;
  if (at180 > at90 && at180 > at270) return 180;
  return 0;  // a tie for the largest count
}

void C_PDF_PageInterpreterBase::AnalysePageList(void*, uint8_t, uint8_t) { noListedPageHasText = 0; }

C_PDF_PageInterpreter::C_PDF_PageInterpreter(C_PDF_OperationCache* cache, C_PDF_Document* doc, void* list,
                                             uint8_t /*freeTypeFlag*/)
    : operationCache(cache) {
  document = doc;
  pageList = list;
  resourceCache = doc ? doc->resourceCache.get() : nullptr;
}

C_PDF_PageInterpreter::~C_PDF_PageInterpreter() {
  ReleaseRendering();
  delete glyphList;
}

bool C_PDF_PageInterpreter::RenderPage(int32_t pageNumber, uint8_t mode, Surface* surface, double dpi,
                                       double twips, double height, double width, double zoomFactor, uint8_t,
                                       uint8_t, uint8_t c, uint8_t d, uint8_t, uint8_t f) {
  if (!(twips > 0.0) || !std::isfinite(twips) || !std::isfinite(height) || !std::isfinite(width) ||
      !std::isfinite(zoomFactor))
    return false;
  dotsPerInch = dpi;
  twipsPerPixel = twips;
  pixelHeight = height;
  pixelWidth = width;
  zoom = zoomFactor;
  bool firstPass = true;
  try {
    for (;;) {
      skipText = c;
      imagesOff = d;
      skipVectorPaint = f;
      if (!BeginPage(pageNumber, mode, surface)) {
        ReleaseRendering();
        return false;
      }
      C_PDF_PageState& state = *pageNode;
      // A page counts its shapes and images in the rendering that finds its counters unset.
      countVectorShapes = state.vectorCounter <= 0;
      if (countVectorShapes) state.vectorCounter = 0;
      countImages = state.xobjectCounter <= 0;
      if (countImages) state.xobjectCounter = 0;
      if (firstPass && !state.analysed) {
        state.uprightGlyphs = state.otherGlyphs = state.glyphsAt90 = 0;
        state.glyphsAt180 = state.glyphsAt270 = state.nonUprightGlyphs = 0;
        state.verticalGlyphs = 0;
      }

      operationIndex = 0;
      ExecuteOperationChain(pageOperations_);
      DrawAnnotationAppearances();
      firstPass = false;
      countVectorShapes = 0;

      if (!state.rotationVoteDone && !skipText) {
        state.rotationVoteDone = 1;
        const int32_t angle = VoteRotation(state.uprightGlyphs, state.glyphsAt90, state.glyphsAt180,
                                           state.glyphsAt270, state.verticalGlyphs);
        if (angle) {
          // Turned for its columns when they are most of the text running at 270 degrees.
          state.turnedForVertical =
              angle == 270 && state.verticalGlyphs > state.glyphsAt270 - state.verticalGlyphs;
          state.rotation += angle;
          if (state.rotation >= 360) state.rotation -= 360;
          state.addedRotation = angle;
          if (angle != 180) std::swap(pixelHeight, pixelWidth);
          if (!state.analysed) {
            state.longHorizontalCount = state.longVerticalCount = state.shortHorizontalCount =
                state.shortVerticalCount = 0;
            // Opaque areas found in the unturned frame would hide the wrong text.
            state.FreeOpaqueAreas();
            state.firstOpaqueOperation = state.lastOpaqueOperation = 0;
          }
          // The text of the turned page comes from the next pass alone.
          delete glyphList;
          glyphList = nullptr;
          ReleaseRendering();
          continue;
        }
      }
      EndPage();
      return true;
    }
  } catch (...) {
    ReleaseRendering();
    throw;
  }
}

bool C_PDF_PageInterpreter::BeginPage(int32_t pageNumber, uint8_t mode, Surface* surface) {
  if (pageNumber != cachedPageNumber || mode != cachedMode) {
    ReleaseImageCaches();
    cachedPageNumber = pageNumber;
  }
  imageSerial = 0;
  cachedMode = mode;

  pageFontNames = std::make_unique<std::vector<std::string>>();
  if (!surface) {
    if (!geometrySurface_) geometrySurface_ = Surface::CreateGeometryOnly();
    surface = geometrySurface_.get();
  }
  drawsPixels_ = surface->HasPixels();
  pictureSurface_ = drawsPixels_ ? surface : nullptr;
  madeMasks_.clear();
  maskedPixelsLeft_ = drawsPixels_ ? double(kMaskedPagesPerRendering) * surface->Width() * surface->Height() : 0.0;
  filledPixelsLeft_ = drawsPixels_ ? double(kFilledPagesPerRendering) * surface->Width() * surface->Height() : 0.0;
  imagePixelsLeft_ = drawsPixels_ ? double(kImagePagesPerRendering) * surface->Width() * surface->Height() : 0.0;
  // Held as the glyph budget is: a page box of a trillion points must not overflow the product.
  sampledPixelsLeft_ = sampledPixelBudget_ >= 0
                           ? sampledPixelBudget_
                           : int64_t(std::min(double(kSampledPagesPerRendering) * PixelExtent(pixelWidth * zoom) *
                                                  PixelExtent(pixelHeight * zoom),
                                              1e15)) +
                                 kSampledPixelAllowance;
  graphics = std::make_unique<Graphics>(*surface);
  graphics->SetSmoothingMode(SmoothingMode::kHighQuality);
  graphics->SetInterpolationMode(InterpolationMode::kHighQuality);
  currentPath.Clear();

  clipPendingNonzero = clipPendingEvenOdd = 0;
  formDepth = 0;
  formOperations = 0;
  formOperationBudget = kFormOperationAllowance;
  formsRun.clear();
  formStateFloor = 0;
  runningForms.clear();
  picturePlaceholders.clear();
  glyphDepth = 0;
  glyphWork = 0;
  shownWork = 0;
  markedDepth = 0;
  actualTextDepth = -1;
  actualText.clear();
  glyphPixelsLeft = std::max(kMinGlyphPixels, int64_t(std::min(double(kGlyphPixelsPerPagePixel) * pixelWidth * zoom *
                                                                   pixelHeight * zoom, 1e15)));
  glyphFillWorkLeft = kMaxGlyphFillWork;
  shadingPaintsLeft_ = kMaxShadingPaints;
  shadingPixelsLeft_ = double(kShadingPagesPerRendering) * PixelExtent(pixelWidth * zoom) * PixelExtent(pixelHeight * zoom);
  glyphCoverages_.clear();
  glyphCoverageBytes_ = 0;
  glyphCoveragesKept_ = 0;
  curvePoints = kMaxCurvePointsPerRendering;
  placementRecords = 0;
  C_PDF_PostScriptFunction::ResetWork();
  lastPlaceholderOperation = -1;
  pixelsPerPoint = 20.0 / twipsPerPixel;

  pageNode = document ? document->GetPageWithResources(pageNumber, false) : nullptr;
  if (!pageNode) return false;

  surface->PatBltWhiteness(0, 0, PixelExtent(pixelWidth * zoom), PixelExtent(pixelHeight * zoom));

  // States saved by an unbalanced q on an earlier page must not let this page's Q restore that
  // page's transform and clip.
  savedStates.clear();
  currentState = std::make_unique<C_PDF_GraphicsState>(zoom, pixelHeight, pixelWidth, pixelsPerPoint, pageNode);
  Region page;
  page.Intersect(RectF{0.0f, 0.0f, float(pixelWidth * zoom), float(pixelHeight * zoom)});
  graphics->SetClip(page);  // under the identity transform: device pixels
  currentState->clipRegion = graphics->GetClip();
  graphics->SetTransform(currentState->WorldTransform());

  C_PDF_OperationList* list = operationCache ? operationCache->GetPageOperations(pageNumber) : nullptr;
  if (!list) return false;
  pageContent = list->pageContent.get();
  pageOperations_ = list->firstOperation;
  // Glyphs left by a rendering that failed midway are not this rendering's.
  delete glyphList;
  glyphList = nullptr;
  if (pageContent && !pageContent->done) glyphList = new C_PDF_GlyphList();
  paintedBoxes_.clear();
  paintedEverywhere_ = false;
  paintedChecksLeft_ = kMaxPaintedChecks;
  underSerial_ = -1;
  if (pageContent && !pageContent->done) {
    pageNode->seeThroughImages.clear();
    pageNode->ownPictureCutoff = -1;
  }
  return true;
}

void C_PDF_PageInterpreter::EndPage() {
  CollectPageText();
  if (resourceCache && resourceCache->Purge(false)) {
    // The page's images are sampled again the next time it is drawn.
    ReleaseImageCaches();
    imageSerial = 0;
  }
  ReleaseRendering();
}

void C_PDF_PageInterpreter::ReleaseRendering() {
  if (graphics) {
    graphics->ResetClip();
    graphics->ResetTransform();
    graphics.reset();
  }
  currentPath.Clear();
  pageFontNames.reset();
  // The coverages name procedures of fonts that a purge may free before the next rendering.
  glyphCoverages_.clear();
}

void C_PDF_PageInterpreter::ExecuteOperationChain(const C_PDF_Operation* first, const C_PDF_GlyphPathRun* runs,
                                                  size_t runCount) {
  for (const C_PDF_Operation* op = first; op; op = op->next) {
    if (runCount > 0 && runs->first == op) {
      const C_PDF_GlyphPathRun& run = *runs++;
      --runCount;
      // The run's records would leave the path exactly as built; when the page's glyph work would
      // end inside the run, or a path is pending, they execute one by one as ever.
      if (currentState && graphics && currentPath.path.PointCount() == 0 &&
          glyphWork + run.count <= kMaxGlyphWorkPerPage) {
        glyphWork += run.count;
        operationIndex += run.count;
        currentOperation = run.last;
        const FillMode mode = currentPath.path.GetFillMode();
        currentPath = run.built;
        currentPath.path.SetFillMode(mode);
        op = run.last;
        continue;
      }
    }
    if (inGlyphProcedure && ++glyphWork > kMaxGlyphWorkPerPage) return;
    ++operationIndex;
    currentOperation = op;
    ExecuteOperation(*op);
  }
}

void C_PDF_PageInterpreter::ExecuteOperation(const C_PDF_Operation& op) {
  if (!currentState || !graphics) return;  // outside a rendering
  // What is painted under a soft mask goes onto a layer that shows through the mask's coverage.
  if (currentState->softMask && !inMaskedOperation_ && PaintsThroughMask(op.opcode))
    if (Surface* mask = SoftMaskCoverage(*currentState->softMask)) {
      inMaskedOperation_ = true;
      graphics->BeginLayer();
      struct Done {
        C_PDF_PageInterpreter& self;
        Surface& mask;
        ~Done() {
          if (self.graphics) self.graphics->EndLayer(mask);
          self.inMaskedOperation_ = false;
        }
      } done{*this, *mask};
      ExecuteOperation(op);
      return;
    }
  C_PDF_GraphicsState& state = *currentState;
  switch (op.opcode) {
    case kOpLineWidth: state.lineWidth = op.Number(1); break;
    case kOpLineCap: state.lineCap = TruncateOperand(op.Number(1)); break;
    case kOpLineJoin: state.lineJoin = TruncateOperand(op.Number(1)); break;
    case kOpMiterLimit: state.miterLimit = op.Number(1); break;
    case kOpExtGState:
      // Of its values only those that make fills see-through are kept (they decide what hides text).
      if (op.String(1))
        if (auto* gs = static_cast<C_PDF_ExtGState*>(
                LookupResource(op.String(1), 0, 0, C_PDF_ResourceEntry::kExtGState))) {
          TakeTransparency(state, *gs);
          // The soft mask matters only where pixels are painted; one inside a mask's group is not made.
          if (const C_PDF_Object* mask = ExtGStateValue(*gs, "SMask"); mask && drawsPixels_ && !renderingMask_) {
            state.softMask = pageNode && pageNode->resources ? pageNode->resources->ReadSoftMask(mask) : nullptr;
            if (state.softMask) std::copy(std::begin(state.matrix), std::end(state.matrix), state.softMask->matrix);
          }
        }
      break;

    case kOpSave: SaveGraphicsState(*graphics, state, savedStates); break;
    case kOpRestore:
      if (savedStates.size() > formStateFloor) RestoreGraphicsState(*graphics, currentState, savedStates);
      break;
    case kOpConcat: ConcatMatrix(*graphics, state, op, vectorsAsShapes && pageNode); break;

    case kOpMoveTo: case kOpLineTo: case kOpCurveTo: case kOpCurveToV: case kOpCurveToY:
    case kOpClosePath: case kOpRectangle:
      currentPath.Execute(op);
      break;

    case kOpStroke: case kOpCloseStroke: case kOpFill: case kOpFillOld: case kOpFillEvenOdd:
    case kOpFillStroke: case kOpFillStrokeEvenOdd: case kOpCloseFillStroke: case kOpCloseFillStrokeEvenOdd:
    case kOpEndPath:
      ExecutePaint(op);
      break;

    case kOpClip: clipPendingNonzero = 1; break;
    case kOpClipEvenOdd: clipPendingEvenOdd = 1; break;

    case kOpBeginText: case kOpEndText: ExecuteTextObject(op); break;
    case kOpCharSpacing: state.characterSpacing = op.Number(1); break;
    case kOpWordSpacing: state.wordSpacing = op.Number(1); break;
    case kOpHorizontalScaling: state.horizontalScaling = op.Number(1) * 0.01; break;
    case kOpLeading: state.leading = op.Number(1); break;
    case kOpFont: ExecuteTextFont(op); break;
    case kOpRenderMode: state.renderMode = TruncateOperand(op.Number(1)); break;
    case kOpRise: state.rise = op.Number(1); break;
    case kOpTextMove: case kOpTextMoveLeading: case kOpTextMatrix: case kOpNextLine:
      ExecuteTextPosition(op);
      break;
    case kOpShowText: case kOpNextLineShow: case kOpSpacingNextLineShow: case kOpShowArray:
      ExecuteTextShow(op);
      break;

    case kOpStrokeColorSpace: case kOpFillColorSpace: case kOpStrokeColor: case kOpStrokeColorN:
    case kOpFillColor: case kOpFillColorN: case kOpStrokeGray: case kOpFillGray: case kOpStrokeRgb:
    case kOpFillRgb: case kOpStrokeCmyk: case kOpFillCmyk:
      ExecuteColor(op);
      break;

    case kOpInlineImage: ExecuteInlineImage(op); break;
    case kOpXObject: ExecuteXObject(op); break;
    case kOpShading: PaintShading(op); break;

    case kOpBeginMarked: case kOpBeginMarkedProperties: BeginMarkedContent(op); break;
    case kOpEndMarked: EndMarkedContent(); break;

    // d ri i, d0 d1, marked points, BX EX and anything else: nothing.
    default: break;
  }
}

void* C_PDF_PageInterpreter::LookupResource(const char* name, uint8_t deviceNames, uint8_t xobjectsOnly,
                                            uint8_t kind) {
  if (!name || !pageNode || !pageNode->resources) return nullptr;
  try {
    return pageNode->resources->Lookup(name, deviceNames, 0, xobjectsOnly, kind);
  } catch (const C_InternalError& e) {
    // A name no resource defines: real files have them, and the one operator is all it costs.
    if (e.number == 16) return nullptr;
    throw;
  }
}

C_PDF_SampledImage* C_PDF_PageInterpreter::CachedImage(int32_t serial) {
  if (serial < 0 || size_t(serial) >= sampledImages.size()) return nullptr;
  return sampledImages[size_t(serial)].get();
}

bool C_PDF_PageInterpreter::StoreImage(int32_t serial, std::shared_ptr<C_PDF_SampledImage> image) {
  if (serial < 0 || serial >= kImageSlots) return false;
  if (size_t(serial) >= sampledImages.size()) sampledImages.resize(size_t(serial) + 1);
  sampledImages[size_t(serial)] = std::move(image);
  return true;
}

void C_PDF_PageInterpreter::SetSampleBudgets(int64_t bytes, int64_t pixels) {
  if (bytes >= 0) sampledByteBudget_ = bytes;
  if (pixels >= 0) sampledPixelBudget_ = pixels;
}

void C_PDF_PageInterpreter::ReleaseImageCaches() {
  sampledImages.clear();
  sampledImages.shrink_to_fit();
  samples_.clear();
  sampledBytes_ = 0;
}

std::shared_ptr<C_PDF_SampledImage> C_PDF_PageInterpreter::SampleForPainting(C_PDF_ImageRecord* record,
                                                                             int32_t fitWidth, int32_t fitHeight,
                                                                             uint32_t maskColor) {
  if (!record || record->width <= 0 || record->height <= 0) return nullptr;
  const auto key = std::make_tuple(static_cast<const C_PDF_ImageRecord*>(record), fitWidth, fitHeight,
                                   record->imageMask ? maskColor : 0u);
  if (auto found = samples_.find(key); found != samples_.end()) return found->second;
  // The sample is no larger than the image or the fit; it is refused before it is made when even
  // that could break the budget.
  const int64_t bytesPerPixel = 8;  // the pixels and their premultiplied copy
  const int64_t mostPixels = int64_t(std::min(record->width, fitWidth) + 4) * std::min(record->height, fitHeight);
  if (std::min(mostPixels, kMaxSampledPixels) > sampledPixelsLeft_ ||
      sampledBytes_ + std::min(mostPixels, kMaxSampledPixels) * bytesPerPixel > sampledByteBudget_)
    return nullptr;
  auto image = std::make_shared<C_PDF_SampledImage>();
  image->bitmap = SampleImage(record, nullptr, image->pixels, cachedMode, maskColor, 0, fitWidth, fitHeight);
  if (!image->bitmap) return nullptr;
  image->bitmap->FlipVertically();
  const int64_t pixels = int64_t(image->bitmap->Width() + 4) * image->bitmap->Height();
  sampledBytes_ += pixels * bytesPerPixel;
  sampledPixelsLeft_ -= pixels;
  samples_.emplace(key, image);
  return image;
}

bool C_PDF_PageInterpreter::EnterForm() {
  if (formDepth >= kMaxFormDepth) return false;
  ++formDepth;
  return true;
}

bool C_PDF_PageInterpreter::RunGlyphProcedure(const C_PDF_Operation* chain, const double m[6],
                                              const std::vector<C_PDF_GlyphPathRun>* pathRuns) {
  if (!currentState || !graphics) return false;
  if (glyphDepth >= kMaxGlyphDepth || glyphWork >= kMaxGlyphWorkPerPage) return false;
  const uint8_t wasInGlyph = inGlyphProcedure;
  const C_PDF_Operation* showing = currentOperation;
  ++glyphDepth;
  inGlyphProcedure = 1;
  // Text shows each glyph under the glyph's own transform while its state keeps the text's user
  // space. The clip is saved as read under the surface's transform and comes back under the saved
  // state's, so the state saved here carries the surface's transform (else each glyph would leave
  // the clip scaled down by the text size); the caller's matrix is put back after.
  float callerMatrix[9];
  std::copy(currentState->matrix, currentState->matrix + 9, callerMatrix);
  const folio::platform::Matrix& caller = graphics->GetTransform();
  currentState->SetMatrix(caller.M11(), caller.M12(), caller.M21(), caller.M22(), caller.Dx(), caller.Dy());
  SaveGraphicsState(*graphics, *currentState, savedStates);
  const size_t saved = savedStates.size();
  // A procedure's Q reaches no further than its own states, as a form's does.
  const size_t outerFloor = formStateFloor;
  formStateFloor = saved;
  graphics->MultiplyTransform(folio::platform::Matrix(float(m[0]), float(m[1]), float(m[2]), float(m[3]),
                                                      float(m[4]), float(m[5])));
  const folio::platform::Matrix& world = graphics->GetTransform();
  currentState->SetMatrix(world.M11(), world.M12(), world.M21(), world.M22(), world.Dx(), world.Dy());
  auto finish = [&] {
    // A procedure's own unbalanced q or Q must not leave its state behind or take the caller's.
    while (savedStates.size() > saved) RestoreGraphicsState(*graphics, currentState, savedStates);
    if (savedStates.size() == saved) RestoreGraphicsState(*graphics, currentState, savedStates);
    std::copy(callerMatrix, callerMatrix + 9, currentState->matrix);
    formStateFloor = outerFloor;
    --glyphDepth;
    inGlyphProcedure = wasInGlyph;
    currentOperation = showing;
  };
  try {
    if (pathRuns)
      ExecuteOperationChain(chain, pathRuns->data(), pathRuns->size());
    else
      ExecuteOperationChain(chain);
  } catch (...) {
    finish();
    throw;
  }
  finish();
  return true;
}

void C_PDF_PageInterpreter::EndPath() {
  folio::platform::Path& path = currentPath.path;
  const FillMode mode = path.GetFillMode();
  // W and W* both pending clip by both rules, nonzero first.
  if (graphics && clipPendingNonzero) {
    path.SetFillMode(FillMode::kWinding);
    graphics->IntersectClip(path);
  }
  if (graphics && clipPendingEvenOdd) {
    path.SetFillMode(FillMode::kAlternate);
    graphics->IntersectClip(path);
  }
  clipPendingNonzero = clipPendingEvenOdd = 0;
  path.SetFillMode(mode);
  path.Reset();
}

void C_PDF_PageInterpreter::ExecuteColor(const C_PDF_Operation& op) {
  if (!currentState) return;
  C_PDF_GraphicsState& state = *currentState;
  C_PDF_ColorState colors{state.strokeColorSpace, state.fillColorSpace, state.strokeColor, state.fillColor};
  try {
    colors.Execute(op, pageNode ? pageNode->resources : nullptr);
  } catch (const C_InternalError& e) {
    if (e.number != 16) throw;  // a colour space no resource defines: the operator does nothing
    return;
  }
  state.strokeColorSpace = colors.strokeColorSpace;
  state.fillColorSpace = colors.fillColorSpace;
  state.strokeColor = colors.strokeColor;
  state.fillColor = colors.fillColor;
}

void C_PDF_PageInterpreter::ExecutePaint(const C_PDF_Operation& op) {
  if (!currentState || !graphics) return;
  switch (op.opcode) {
    case kOpStroke: StrokeCurrentPath(true); break;
    case kOpCloseStroke:
      currentPath.path.CloseFigure();
      StrokeCurrentPath(true);
      break;
    case kOpFill: case kOpFillOld: FillCurrentPath(FillMode::kWinding, true); break;
    case kOpFillEvenOdd: FillCurrentPath(FillMode::kAlternate, true); break;
    case kOpFillStroke: case kOpFillStrokeEvenOdd:
      FillCurrentPath(op.opcode == kOpFillStroke ? FillMode::kWinding : FillMode::kAlternate, false);
      StrokeCurrentPath(true);
      break;
    case kOpCloseFillStroke: case kOpCloseFillStrokeEvenOdd:
      currentPath.path.CloseFigure();
      FillCurrentPath(op.opcode == kOpCloseFillStroke ? FillMode::kWinding : FillMode::kAlternate, false);
      StrokeCurrentPath(true);
      break;
    default: EndPath(); break;  // n
  }
}

void C_PDF_PageInterpreter::ExtractPathRules(bool fill) {
  if (renderingMask_) return;  // a mask's drawing is no part of the page
  if (!pageNode) return;
  const C_PDF_RuleMapping mapping{currentState->matrix, pixelHeight, zoom};
  const RuleMode mode = fill ? RuleMode::kFill : RuleMode::kStroke;
  ExtractRules(*pageNode, currentPath.path, mapping, RuleDirection::kHorizontal, mode);
  ExtractRules(*pageNode, currentPath.path, mapping, RuleDirection::kVertical, mode);
}

namespace {

// How far the matrix stretches a unit length at most (nearly: the longer of its axes' images).
double LargestScale(const folio::platform::Matrix& m) {
  return std::max(std::hypot(double(m.M11()), double(m.M12())), std::hypot(double(m.M21()), double(m.M22())));
}

// The COLORREF (0x00BBGGRR) of an ARGB colour.
uint32_t ColorRef(uint32_t argb) { return ((argb >> 16) & 0xFFu) | (argb & 0xFF00u) | ((argb & 0xFFu) << 16); }

// An ARGB colour painted at `alpha` (0 to 1): the same colour with that alpha, which the renderer
// composites over what is below.
uint32_t WithAlpha(uint32_t argb, double alpha) {
  return (uint32_t(std::lround(alpha * 255.0)) << 24) | (argb & 0xFFFFFFu);
}

// An ARGB colour painted at `alpha` over white paper, opaque: what a shape stands for where the word
// processor draws it without transparency.
uint32_t OnWhite(uint32_t argb, double alpha) {
  auto channel = [&](int shift) {
    const double c = double((argb >> shift) & 0xFFu);
    return uint32_t(std::lround(alpha * c + (1.0 - alpha) * 255.0)) << shift;
  };
  return 0xFF000000u | channel(16) | channel(8) | channel(0);
}

// A filled mark that may be a list's bullet (a disc, a ring, a square) is no more than this many
// points across, no more than this many times as long one way as the other, and drawn with no more
// than this many points: anything larger or longer is a drawing, not a mark.
constexpr double kLargestDot = 36.0;
constexpr double kDotAspect = 1.5;
constexpr int32_t kMostDotPoints = 256;

// The box on the page of a filled path that may be a list's bullet; false for any other fill. The
// path's points (a curve's control points too, which hold it) go through the matrix (user space to
// device pixels, row-major 3x3) and `scale` (device pixels per point).
bool DotBox(const folio::platform::Path& path, const float* m, double scale, C_PDF_PageBox& box) {
  const int32_t n = path.PointCount();
  if (n < 3 || n > kMostDotPoints || !m || !(scale > 0.0)) return false;
  double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  for (const folio::platform::PointF& p : path.Points()) {
    const double x = (m[0] * double(p.x) + m[3] * double(p.y) + m[6]) / scale;
    const double y = (m[1] * double(p.x) + m[4] * double(p.y) + m[7]) / scale;
    x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  const double w = x1 - x0, h = y1 - y0;
  if (!std::isfinite(w) || !std::isfinite(h) || !(w > 0.0) || !(h > 0.0)) return false;
  if (std::max(w, h) > kLargestDot || std::max(w, h) > kDotAspect * std::min(w, h)) return false;
  box = {float(x0), float(y0), float(x1), float(y1)};
  return true;
}

}  // namespace

void C_PDF_PageInterpreter::StrokeCurrentPath(bool endPath) {
  using folio::platform::LineCap;
  using folio::platform::LineJoin;
  C_PDF_GraphicsState& state = *currentState;
  folio::platform::Pen pen(state.strokeColor, float(state.lineWidth * zoom));
  pen.SetMiterLimit(float(state.miterLimit));
  if (state.lineCap >= 0 && state.lineCap <= 2)
    pen.SetLineCap(state.lineCap == 0 ? LineCap::kFlat : state.lineCap == 1 ? LineCap::kRound : LineCap::kSquare);
  if (state.lineJoin >= 0 && state.lineJoin <= 2)
    pen.SetLineJoin(state.lineJoin == 0 ? LineJoin::kMiter : state.lineJoin == 1 ? LineJoin::kRound : LineJoin::kBevel);

  ExtractPathRules(false);

  // A figure that starts where the last one ended continues it: the start point goes, so the
  // two are stroked (and counted) as one.
  folio::platform::Path& path = currentPath.path;
  if (path.PointCount() > 2) {
    const auto& points = path.Points();
    const auto& types = path.Types();
    std::vector<folio::platform::PointF> keptPoints;
    std::vector<uint8_t> keptTypes;
    keptPoints.reserve(points.size());
    keptTypes.reserve(types.size());
    for (size_t i = 0; i < points.size(); ++i) {
      const bool starts = (types[i] & folio::platform::kPathPointTypeMask) == folio::platform::kPathPointStart;
      if (i > 0 && starts && points[i] == keptPoints.back()) continue;
      keptPoints.push_back(points[i]);
      keptTypes.push_back(types[i]);
    }
    if (keptPoints.size() != points.size())
      path = folio::platform::Path(keptPoints.data(), keptTypes.data(), int(keptPoints.size()), FillMode::kAlternate);
  }
  if (countVectorShapes && pageNode)
    pageNode->vectorCounter = int32_t(std::min<int64_t>(int64_t(pageNode->vectorCounter) + path.PointCount(), INT32_MAX));

  if (!inGlyphProcedure && (state.strokeColor & 0xFFFFFFu) != 0xFFFFFFu)
    NotePaintedPath(double(pen.Width()) * LargestScale(graphics->GetTransform()) / 2.0, true);
  if (vectorsAsShapes && pageNode) {
    const C_PDF_ShapeSource source{pageNode, &path, graphics.get(), state.matrix, zoom, pixelsPerPoint, state.lineWidth,
                                     &curvePoints};
    BuildVectorShapes(source, ColorRef(state.strokeColor), false, ShapePass::kShapes, operationIndex, false);
  } else if (SpendGlyphFillWork(std::max(1.0, double(pen.Width()) * LargestScale(graphics->GetTransform())))) {
    graphics->DrawPath(pen, path);
  }
  if (endPath) EndPath();
}

void C_PDF_PageInterpreter::FillCurrentPath(FillMode mode, bool endPath) {
  C_PDF_GraphicsState& state = *currentState;
  folio::platform::Path& path = currentPath.path;
  path.SetFillMode(mode);
  // A translucent fill (a highlight, a tinted panel behind text) is painted at its alpha: painted
  // opaque it hid what lies under it and took its colour at full strength.
  const double opacity = state.FillOpacity();
  const folio::platform::SolidBrush brush(WithAlpha(state.fillColor, opacity));
  folio::platform::Pen outline(state.fillColor, 0.0f);

  const C_PDF_ShapeSource source{pageNode, &path, graphics.get(), state.matrix, zoom, pixelsPerPoint, state.lineWidth,
                                   &curvePoints};
  // A fill under a text clip paints the glyphs themselves, as does a Type 3 glyph's own fill (a
  // square glyph such as 日 is one rectangle of ink over its own record), and a translucent or
  // blended fill (a highlight) leaves them readable: none hides text (operation 0 records no
  // opaque area).
  const bool seeThrough = inGlyphProcedure || state.textClip || opacity < 1.0 || state.Blended();
  // Marks filled for the page's text (not a glyph's own ink, nor glyphs that clip a fill) are kept
  // for the layout, which finds the bullets of lists drawn as shapes among them.
  if (pageContent && !pageContent->done && glyphList && !inGlyphProcedure && !state.textClip &&
      opacity > 0.0 && glyphList->dots.size() < C_PDF_PageContent::kMaxDots) {
    C_PDF_PageBox box;
    if (DotBox(path, state.matrix, pixelsPerPoint * zoom, box)) glyphList->dots.push_back(box);
  }
  if (pageNode && !renderingMask_)
    BuildVectorShapes(source, 0, true, ShapePass::kOpaqueAreas, seeThrough ? 0 : operationIndex,
                      countVectorShapes != 0);
  // White paper painted on white paper shows the same through an image over it.
  if (!inGlyphProcedure && !state.textClip && opacity > 0.0 && (state.fillColor & 0xFFFFFFu) != 0xFFFFFFu)
    NotePaintedPath(0.0, false);
  ExtractPathRules(true);

  if (!skipVectorPaint) {
    if (vectorsAsShapes && pageNode) {
      // A fill of no opacity is no shape: as one it would be white paper over what lies under it.
      if (opacity > 0.0)
        BuildVectorShapes(source, ColorRef(OnWhite(state.fillColor, opacity)), true, ShapePass::kShapes,
                          operationIndex, false);
    } else if (opacity > 0.0 && SpendGlyphFillWork(1.0) && SpendFillArea()) {
      // The hairline outline closes the seams between fills that meet edge to edge; a translucent
      // fill's would draw its edge twice over.
      if (opacity >= 1.0) graphics->DrawPath(outline, path);
      graphics->FillPath(brush, path);
    }
  }
  if (endPath) EndPath();
}

void C_PDF_PageInterpreter::BoundsThrough(const folio::platform::Matrix& m,
                                          std::span<const folio::platform::PointF> points, double box[4]) {
  box[0] = box[1] = HUGE_VAL;
  box[2] = box[3] = -HUGE_VAL;
  for (const folio::platform::PointF& p : points) {
    const double x = double(m.M11()) * p.x + double(m.M21()) * p.y + m.Dx();
    const double y = double(m.M12()) * p.x + double(m.M22()) * p.y + m.Dy();
    box[0] = std::min(box[0], x), box[2] = std::max(box[2], x), box[1] = std::min(box[1], y),
    box[3] = std::max(box[3], y);
  }
}

std::span<const folio::platform::PointF> C_PDF_PageInterpreter::UnitSquare() {
  static constexpr folio::platform::PointF kCorners[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  return kCorners;
}

namespace {

// Takes the box (device pixels, cut to `surface`) of `points` through `m` from `left`; false, and
// `left` spent, when it does not fit.
bool SpendDeviceArea(const folio::platform::Matrix& m, std::span<const folio::platform::PointF> points,
                     const Surface& surface, double& left) {
  double box[4];
  C_PDF_PageInterpreter::BoundsThrough(m, points, box);
  const double w = std::min(box[2], double(surface.Width())) - std::max(box[0], 0.0);
  const double h = std::min(box[3], double(surface.Height())) - std::max(box[1], 0.0);
  const double area = w > 0 && h > 0 ? w * h : 0.0;
  // NaN from a path at infinity fails the comparison: such a box is refused like one too big.
  if (!(area <= left)) {
    left = 0;
    return false;
  }
  left -= area;
  return true;
}

}  // namespace

bool C_PDF_PageInterpreter::SpendFillArea() {
  return !pictureSurface_ ||
         SpendDeviceArea(graphics->GetTransform(), currentPath.path.Points(), *pictureSurface_, filledPixelsLeft_);
}

bool C_PDF_PageInterpreter::SpendImageArea() {
  return !pictureSurface_ || SpendDeviceArea(graphics->GetTransform(), UnitSquare(), *pictureSurface_, imagePixelsLeft_);
}

void C_PDF_PageInterpreter::CollectPageText() {
  // The page's text is collected by its first rendering only; every rendering sets the page kind.
  // Picture placeholders go in first, so that they head the page's items, then the glyphs.
  if (pageContent && !pageContent->done && glyphList)
    for (const C_PDF_PicturePlaceholder& p : picturePlaceholders)
      AddGlyphToPage(pageContent, 0x50, p.x, p.y, p.width, p.height, 0, nullptr, 1, p.record, nullptr, p.colour,
                     p.orientation, 0, 0, 0, p.operation, p.crop, p.placementNumber, 0);
  if (pageContent && !pageContent->done && glyphList) pageContent->unmappedCodes = glyphList->unmappedCodes;
  if (pageContent && !pageContent->done && glyphList && pageNode) {
    std::vector<C_PDF_PageBox> pictures;
    for (const C_PDF_PicturePlaceholder& p : picturePlaceholders)
      pictures.push_back({std::min(p.x, p.x + p.width), std::min(p.y - p.height, p.y), std::max(p.x, p.x + p.width),
                          std::max(p.y - p.height, p.y)});
    const bool sideways = pageNode->rotation % 180 != 0;
    pageContent->scanWords =
        KeepScanText(glyphList->records, pictures, float(sideways ? pageNode->boxHeight : pageNode->boxWidth),
                     float(sideways ? pageNode->boxWidth : pageNode->boxHeight));
  }
  if (pageContent && !pageContent->done && glyphList) pageContent->dots = std::move(glyphList->dots);
  if (pageContent) ::CollectPageText(pageContent, glyphList ? &glyphList->records : nullptr, pageNode, document);
  delete glyphList;
  glyphList = nullptr;
}
