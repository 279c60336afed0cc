// The image operators of the page interpreter: Do (forms and image XObjects) and BI (inline images).
#include <algorithm>
#include <cmath>
#include <utility>

#include "content/image_sampling.h"
#include "content/operation.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "reader/page_node.h"

using folio::platform::Matrix;
using folio::platform::Rect;
using folio::platform::RectF;

namespace {

// Scan rectangles grouped into chains of touching rectangles: each new rectangle continues the
// first chain whose last rectangle it lies directly below or directly right of (within a pixel,
// the ranges across overlapping), when that chain has one rectangle or grows the same way.
struct ScanChain {
  std::vector<Rect> rects;
  int direction = 0;  // 0 not yet known, 1 downwards, 2 across
};

bool RangesOverlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  auto between = [](int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; };
  return between(a0, b0, b1) || between(a1, b0, b1) || between(b0, a0, a1) || between(b1, a0, a1);
}

void AddToChains(std::vector<ScanChain>& chains, const Rect& r) {
  for (ScanChain& chain : chains) {
    const Rect& last = chain.rects.back();
    const int64_t below = int64_t(r.y) - (int64_t(last.y) + last.height);
    const int64_t right = int64_t(r.x) - (int64_t(last.x) + last.width);
    const bool down = below >= 0 && below <= 1 && RangesOverlap(r.x, r.x + r.width, last.x, last.x + last.width);
    const bool across = right >= 0 && right <= 1 && RangesOverlap(r.y, r.y + r.height, last.y, last.y + last.height);
    if (down && chain.direction != 2) {
      chain.direction = 1;
      chain.rects.push_back(r);
      return;
    }
    if (across && chain.direction != 1) {
      chain.direction = 2;
      chain.rects.push_back(r);
      return;
    }
  }
  if (chains.size() < size_t(C_PDF_PageInterpreter::kMaxPlacementChains)) chains.push_back(ScanChain{{r}, 0});
}

// A fraction kept within the image.
float Fraction(double v) { return std::isfinite(v) ? float(std::clamp(v, 0.0, 1.0)) : 0.0f; }

int32_t Twips(double v) {
  if (!(v > 0.0)) return 0;
  return v >= 2147483647.0 ? 2147483647 : int32_t(v);
}

}  // namespace

void C_PDF_PageInterpreter::ExecuteXObject(const C_PDF_Operation& op) {
  const char* name = op.String(1);
  if (!name) return;
  // A name no resource defines paints nothing.
  auto* record = static_cast<C_PDF_ImageRecord*>(LookupResource(name, 0, 1, C_PDF_ResourceEntry::kXObject));
  if (record) PaintXObject(record, name, 0);
}

void C_PDF_PageInterpreter::ExecuteInlineImage(const C_PDF_Operation& op) {
  if (!op.Image()) return;
  PaintXObject(op.Image(), nullptr, 1);
  picturePainted = 1;
}

void C_PDF_PageInterpreter::PaintXObject(C_PDF_ImageRecord* record, const char*, uint8_t inlineImage) {
  if (!record || !currentState || !graphics) return;
  if (countImages && pageNode) pageNode->xobjectCounter = pageNode->xobjectCounter < 0 ? 1 : pageNode->xobjectCounter + 1;
  if (record->isForm || record->operations) {
    PaintForm(record);
    return;
  }
  if (record->width <= 0 || record->height <= 0) return;
  if (renderingMask_) {
    // A mask's images are drawn whatever the rendering does with the page's own, and keep no slot.
    const Matrix& world = graphics->GetTransform();
    const int32_t fitWidth = FitSide(std::hypot(world.M11(), world.M12()));
    const int32_t fitHeight = FitSide(std::hypot(world.M21(), world.M22()));
    if (auto image = SampleForPainting(record, fitWidth, fitHeight, currentState->fillColor); image && image->bitmap)
      graphics->DrawImage(*image->bitmap, RectF{0.0f, 0.0f, 1.0f, 1.0f},
                          RectF{0.0f, 0.0f, float(image->bitmap->Width()), float(image->bitmap->Height())});
    return;
  }

  // A page picture drawn without images still shows those too small for a picture of their own,
  // and those that let what is painted under them show (the placeholder rule of PlaceImage): no
  // other picture holds them.
  const bool kept = imagesOff && !imagesToBackground && !inlineImage && !GetsOwnPicture(*record);
  const bool enabled = !imagesOff || imagesToBackground || inlineImage || kept;
  C_PDF_SampledImage* slot = CachedImage(imageSerial);
  if (!(enabled && slot)) {
    if (enabled && drawsPixels_) {
      // The image fills the unit square: its sides on the device are the images of the unit vectors.
      const Matrix& world = graphics->GetTransform();
      const int32_t fitWidth = FitSide(std::hypot(world.M11(), world.M12()));
      const int32_t fitHeight = FitSide(std::hypot(world.M21(), world.M22()));
      if (auto image = SampleForPainting(record, fitWidth, fitHeight, currentState->fillColor))
        if (StoreImage(imageSerial, std::move(image))) slot = CachedImage(imageSerial);
    }
    if (pageContent && !pageContent->done) {
      const int32_t serial = imageSerial;
      const bool draw = PlaceImage(record, inlineImage);
      if (imageSerial != serial) return;  // invisible: placement ended it
      if (!draw) {
        ++imageSerial;
        return;
      }
    }
  }
  if (enabled && slot && slot->bitmap && SpendImageArea()) {
    const auto& bitmap = *slot->bitmap;
    graphics->DrawImage(bitmap, RectF{0.0f, 0.0f, 1.0f, 1.0f},
                        RectF{0.0f, 0.0f, float(bitmap.Width()), float(bitmap.Height())});
    if (kept) picturePainted = 1;  // the picture shows it: a page of text and such images needs one
  }
  if (!inGlyphProcedure) {
    double box[4];
    BoundsThrough(graphics->GetTransform(), UnitSquare(), box);
    NotePainted(box[0], box[1], box[2], box[3]);
  }
  ++imageSerial;
}

bool C_PDF_PageInterpreter::WithinOwnPictures() {
  if (!pageNode) return true;
  int32_t& cutoff = pageNode->ownPictureCutoff;
  if (pageContent && !pageContent->done && cutoff < 0 && picturePlaceholders.size() >= kMaxOwnPictures)
    cutoff = operationIndex;
  return cutoff < 0 || operationIndex < cutoff;
}

bool C_PDF_PageInterpreter::ShowsWhatIsUnder(const C_PDF_ImageRecord& record) {
  if (!pageNode) return false;
  // Operations are numbered in painting order: the list is sorted.
  std::vector<int32_t>& kept = pageNode->seeThroughImages;
  const bool known = std::binary_search(kept.begin(), kept.end(), operationIndex);
  if (!pageContent || pageContent->done || known) return known;
  // Asked again for the same painting (whether it gets a picture of its own, then where it is
  // placed): the boxes are not looked over twice.
  if (underSerial_ == imageSerial) return false;
  underSerial_ = imageSerial;
  if (!SoftMaskShowsThrough(record)) return false;
  double box[4];
  BoundsThrough(graphics->GetTransform(), UnitSquare(), box);
  const double x0 = box[0], y0 = box[1], x1 = box[2], y1 = box[3];
  // Something under the image: a box that overlaps it by more than a device pixel each way. A page
  // of very many such images over very many boxes stops looking and counts as painted everywhere.
  if (paintedChecksLeft_ < int64_t(paintedBoxes_.size())) paintedEverywhere_ = true;
  paintedChecksLeft_ -= int64_t(paintedBoxes_.size());
  bool under = paintedEverywhere_;
  for (size_t i = 0; i < paintedBoxes_.size() && !under; ++i) {
    const RectF& r = paintedBoxes_[i];
    under = std::min(x1, double(r.x) + r.width) - std::max(x0, double(r.x)) > 1.0 &&
            std::min(y1, double(r.y) + r.height) - std::max(y0, double(r.y)) > 1.0;
  }
  if (under && (kept.empty() || kept.back() < operationIndex)) kept.push_back(operationIndex);
  return under;
}

void C_PDF_PageInterpreter::NotePainted(double x0, double y0, double x1, double y1) {
  if (!pageContent || pageContent->done || renderingMask_ || paintedEverywhere_) return;
  if (!(x1 > x0) || !(y1 > y0)) return;  // nothing, or not a number
  if (paintedBoxes_.size() >= kMaxPaintedBoxes) {
    paintedEverywhere_ = true;
    paintedBoxes_.clear();
    return;
  }
  const auto clamp = [](double v) { return float(std::clamp(v, -1e7, 1e7)); };
  paintedBoxes_.push_back(RectF{clamp(x0), clamp(y0), clamp(x1) - clamp(x0), clamp(y1) - clamp(y0)});
}

void C_PDF_PageInterpreter::NotePaintedPath(double pad, bool stroke) {
  const std::vector<folio::platform::PointF>& points = currentPath.path.Points();
  const Matrix& m = graphics->GetTransform();
  if (!stroke || points.size() > kMostNotedSegments) {
    double box[4];
    BoundsThrough(m, points, box);
    NotePainted(box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad);
    return;
  }
  // A stroke paints along its segments only: a frame drawn round an image is not under it.
  using folio::platform::kPathPointStart;
  using folio::platform::kPathPointTypeMask;
  const std::vector<uint8_t>& types = currentPath.path.Types();
  auto note = [&](size_t a, size_t b) {
    const folio::platform::PointF segment[] = {points[a], points[b]};
    double box[4];
    BoundsThrough(m, segment, box);
    NotePainted(box[0] - pad, box[1] - pad, box[2] + pad, box[3] + pad);
  };
  size_t start = 0;
  for (size_t i = 0; i < points.size(); ++i) {
    if (i == 0 || (types[i] & kPathPointTypeMask) == kPathPointStart) {
      start = i;
      continue;
    }
    note(i - 1, i);
    if (types[i] & folio::platform::kPathPointCloseSubpath) note(i, start);
  }
}

void C_PDF_PageInterpreter::PaintForm(C_PDF_ImageRecord* record) {
  // Forms nested too deep, a form inside itself and forms past the rendering's budget paint nothing.
  if (formsRun.insert(record).second)
    for (const C_PDF_Operation* op = record->operations; op; op = op->next) formOperationBudget += 2;
  if (formOperations >= formOperationBudget) return;
  if (std::find(runningForms.begin(), runningForms.end(), record) != runningForms.end()) return;
  if (!EnterForm()) return;

  C_PDF_Resources* const outerResources = pageNode ? pageNode->resources : nullptr;
  const size_t outerFloor = formStateFloor;
  const C_PDF_Operation* const outerOperation = currentOperation;
  runningForms.push_back(record);
  // Whatever the form leaves (an exception included), the page gets its resources, state floor and
  // form depth back.
  struct Restore {
    C_PDF_PageInterpreter& self;
    C_PDF_Resources* resources;
    size_t floor;
    const C_PDF_Operation* operation;
    uint8_t clipNonzero, clipEvenOdd;
    ~Restore() {
      // A W the form left without a path to paint clips nothing: the page's next fill must not
      // take it for its own.
      self.clipPendingNonzero = clipNonzero;
      self.clipPendingEvenOdd = clipEvenOdd;
      if (self.pageNode) self.pageNode->resources = resources;
      self.formStateFloor = floor;
      self.currentOperation = operation;
      self.runningForms.pop_back();
      self.LeaveForm();
    }
  } restore{*this, outerResources, outerFloor, outerOperation, clipPendingNonzero, clipPendingEvenOdd};
  clipPendingNonzero = clipPendingEvenOdd = 0;

  SaveGraphicsState(*graphics, *currentState, savedStates);
  formStateFloor = savedStates.size();
  if (record->transparencyGroup) {
    // A group drawn at no opacity shows nothing of what it paints, whatever alpha it sets inside.
    C_PDF_GraphicsState& state = *currentState;
    state.groupAlpha = state.FillOpacity();
    state.groupBlended = state.Blended();
    state.fillAlpha = 1.0;
    state.blendNormal = 1;
  }
  C_PDF_OperationWithNumbers cm;
  cm.opcode = kOpConcat;
  for (int i = 0; i < 6; ++i) cm.room[i] = std::isfinite(record->matrix[i]) ? record->matrix[i] : (i == 0 || i == 3);
  ConcatMatrix(*graphics, *currentState, cm, vectorsAsShapes && pageNode);
  const double* b = record->bbox;
  if (b[0] != -1 || b[1] != -1 || b[2] != -1 || b[3] != -1) {
    const double x0 = std::min(b[0], b[2]), y0 = std::min(b[1], b[3]);
    graphics->IntersectClip(RectF{float(x0), float(y0), float(std::fabs(b[2] - b[0])), float(std::fabs(b[3] - b[1]))});
  }
  if (record->ownsResources && pageNode) pageNode->resources = record->resources;

  for (const C_PDF_Operation* op = record->operations; op && formOperations < formOperationBudget; op = op->next) {
    ++formOperations;
    if (numberFormOperations) ++operationIndex;
    currentOperation = op;
    ExecuteOperation(*op);
  }
  // States the form saved and did not restore, then the one saved for it.
  while (savedStates.size() > formStateFloor) RestoreGraphicsState(*graphics, currentState, savedStates);
  if (savedStates.size() == formStateFloor && formStateFloor > 0)
    RestoreGraphicsState(*graphics, currentState, savedStates);
}

bool C_PDF_PageInterpreter::GetsOwnPicture(const C_PDF_ImageRecord& record) {
  int32_t samplesWide = 0, samplesHigh = 0;
  ImageGrid(record, samplesWide, samplesHigh);
  if (samplesWide <= kPlaceholderSide || samplesHigh <= kPlaceholderSide || !currentState) return false;
  if (ShowsWhatIsUnder(record) || !WithinOwnPictures()) return false;
  const Matrix m = currentState->WorldTransform();
  const double z = zoom > 0 ? zoom : 1.0, p = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
  // The image's sides in points: the images of the unit square's sides.
  const double across = std::hypot(m.M11(), m.M12()) / (z * p), down = std::hypot(m.M21(), m.M22()) / (z * p);
  return across > kPlaceholderSide && down > kPlaceholderSide;
}

bool C_PDF_PageInterpreter::PlaceImage(C_PDF_ImageRecord* record, uint8_t inlineImage) {
  const Matrix m = currentState->WorldTransform();
  const double m11 = m.M11(), m12 = m.M12(), m21 = m.M21(), m22 = m.M22(), dx = m.Dx(), dy = m.Dy();
  const double z = zoom > 0 ? zoom : 1.0, s = 1.0 / z, p = pixelsPerPoint > 0 ? pixelsPerPoint : 1.0;
  const double pageW = pixelWidth, pageH = pixelHeight;

  uint32_t orientation;
  double rx, ry, rw, rh;
  if (m22 == 0) {
    orientation = 2, rx = dx + m21, ry = dy + m12, rw = -m21, rh = -m12;
  } else if (m22 < 0) {
    orientation = 1, rx = dx, ry = dy + m22, rw = m11, rh = -m22;
  } else {
    orientation = 3, rx = dx, ry = dy, rw = m11, rh = m22;
  }

  // The visible part of the unit square.
  const RectF bounds = graphics->GetClipBounds();
  if (bounds.x > 0.99f || bounds.y > 0.99f) {
    if (!imagesOff || imagesToBackground) ++imageSerial;
    return false;
  }
  double cropLeft = std::max<double>(bounds.x, 0.0);
  double cropWidth = std::min<double>(bounds.width, 1.0 - cropLeft);
  const double y0 = std::max<double>(bounds.y, 0.0);
  double cropHeight = std::min<double>(bounds.height, 1.0 - y0);
  double cropTop = std::max(0.0, 1.0 - y0 - cropHeight);

  // Cut at the page's edges.
  const double wf = rw * s, hf = rh * s;
  double X = rx * s + wf * cropLeft, W = wf * cropWidth;
  if (wf != 0) {
    if (X < 0) {
      cropLeft += std::fabs(X) / wf;
      cropWidth -= std::fabs(X) / wf;
      X = 0;
    }
    if (X + W > pageW) {
      cropWidth -= (X + W - pageW) / wf;
      W = pageW - X;
    }
  }
  double Y = ry * s + hf * cropTop, H = hf * cropHeight;
  double bottom = Y + H;
  if (hf != 0) {
    if (Y < 0) {
      cropHeight -= std::fabs(Y) / hf;
      H += Y;
      Y = 0;
    }
    bottom = Y + H;
    if (bottom > pageH) {
      const double g = bottom - pageH;
      cropHeight -= g / hf;
      cropTop += g / hf;
      H -= g;
      bottom = pageH;
    }
    if (std::isfinite(bottom) && std::trunc(bottom) == 0 && H < 0) H = bottom = pageH;
  }
  // The crop is a part of the image: the edge arithmetic may not leave it.
  const float crop[4] = {Fraction(cropLeft), Fraction(cropTop), Fraction(cropWidth), Fraction(cropHeight)};

  // The clip outline, when the clip is more than one rectangle and the page's budget of outline
  // records allows it.
  int32_t placementNumber = -1;
  C_PDF_PageState* state = pageNode;
  if (graphics->GetClipScanCount() > 1 && state && placementRecords < kMaxPlacementRecords) {
    const std::vector<Rect> scans = graphics->GetClipScans();
    const Matrix& world = graphics->GetTransform();
    const double a = std::max(std::fabs(world.M11()), std::fabs(world.M22()));
    const double bb = std::max(std::fabs(world.M12()), std::fabs(world.M21()));
    const bool turned = a != bb && std::min(a, bb) > 0.03 * std::max(a, bb);
    std::vector<ScanChain> chains;
    const double vx0 = X * z, vx1 = (X + W) * z, vy0 = (bottom - H) * z, vy1 = bottom * z;
    for (const Rect& r : scans) {
      if (!turned && (r.x > vx1 || r.x + r.width < vx0 || r.y > vy1 || r.y + r.height < vy0)) continue;
      AddToChains(chains, r);
    }
    // A chain's records: its header, four a rectangle and at most four for the image's corners.
    int64_t records = 0;
    for (const ScanChain& chain : chains) records += int64_t(chain.rects.size()) * 4 + 5;
    if (placementRecords + records > kMaxPlacementRecords) {
      placementRecords = kMaxPlacementRecords;  // spent: later paintings take no outline either
      chains.clear();
    } else {
      placementRecords += records;
      placementNumber = state->placementHead ? state->placementHead->placementNumber + 1 : 0;
    }
    const int32_t widthTwips = Twips(W / p * 20.0), heightTwips = Twips(H / p * 20.0);
    auto add = [&](int32_t x, int32_t y, int32_t outline, int32_t count) {
      auto* record = new C_PDF_ImagePlacement;
      record->x = x, record->y = y;
      record->placementNumber = placementNumber;
      record->outlineNumber = outline;
      record->vertexCount = count;
      record->operation = operationIndex;
      record->next = state->placementHead;
      if (state->placementHead) state->placementHead->previous = record;
      state->placementHead = record;
      if (!state->placementTail) state->placementTail = record;
    };
    for (size_t k = 0; k < chains.size(); ++k) {
      const ScanChain& chain = chains[k];
      const int32_t count = int32_t(std::min<size_t>(chain.rects.size(), 100000000)) * 4 + 4;
      add(widthTwips, heightTwips, int32_t(k), count);
      auto vx = [&](double px) { return Twips(std::max(0.0, px * s - X) / p * 20.0); };
      auto vy = [&](double py) { return Twips(std::max(0.0, py * s - Y) / p * 20.0); };
      // The corners nearest the image's top-left and bottom-right corners get the image corner
      // inserted after them, so the outline reaches the picture's own corners.
      struct Vertex { int32_t x, y; };
      auto distance = [](Vertex v, double cx, double cy) { return std::hypot(v.x - cx, v.y - cy); };
      const Rect& first = chain.rects.front();
      Vertex nearStart{vx(first.x), vy(first.y)}, nearEnd = nearStart;
      for (const Rect& r : chain.rects)
        for (Vertex v : {Vertex{vx(r.x), vy(r.y)}, Vertex{vx(r.x + r.width), vy(r.y + r.height)}}) {
          if (distance(v, 0, 0) < distance(nearStart, 0, 0)) nearStart = v;
          if (distance(v, widthTwips, heightTwips) < distance(nearEnd, widthTwips, heightTwips)) nearEnd = v;
        }
      bool startDone = false, endDone = false;
      auto emit = [&](Vertex v) {
        add(v.x, v.y, int32_t(k), count);
        if (!startDone && v.x == nearStart.x && v.y == nearStart.y) {
          startDone = true;
          add(0, 0, int32_t(k), count);
          add(v.x, v.y, int32_t(k), count);
        }
        if (!endDone && v.x == nearEnd.x && v.y == nearEnd.y) {
          endDone = true;
          add(widthTwips, heightTwips, int32_t(k), count);
          add(v.x, v.y, int32_t(k), count);
        }
      };
      const bool across = chain.direction == 2;
      for (const Rect& r : chain.rects) {
        emit({vx(r.x), vy(r.y)});
        emit(across ? Vertex{vx(r.x + r.width), vy(r.y)} : Vertex{vx(r.x), vy(r.y + r.height)});
      }
      for (auto r = chain.rects.rbegin(); r != chain.rects.rend(); ++r) {
        emit({vx(r->x + r->width), vy(r->y + r->height)});
        emit(across ? Vertex{vx(r->x), vy(r->y + r->height)} : Vertex{vx(r->x + r->width), vy(r->y)});
      }
    }
  }

  // A placeholder for images of some size, one per painting operation, unless the image lets
  // something painted under it show (a picture of its own, opaque, would hide that). An image's mask
  // may be the finer of the two (letters cut out of an image of a few samples): it is sampled at
  // that size.
  int32_t samplesWide = 0, samplesHigh = 0;
  ImageGrid(*record, samplesWide, samplesHigh);
  bool placeholder = false;
  if (!inGlyphProcedure && lastPlaceholderOperation != operationIndex && samplesWide > kPlaceholderSide &&
      samplesHigh > kPlaceholderSide && std::fabs(W / p) > kPlaceholderSide && std::fabs(H / p) > kPlaceholderSide &&
      !ShowsWhatIsUnder(*record) && WithinOwnPictures()) {
    if (state) {
      state->firstPlaceholderOperation = state->firstPlaceholderOperation == 0
                                             ? operationIndex
                                             : std::min(state->firstPlaceholderOperation, operationIndex);
      state->lastPlaceholderOperation = std::max(state->lastPlaceholderOperation, operationIndex);
    }
    C_PDF_PicturePlaceholder holder;
    holder.x = float(X / p);
    holder.y = float(bottom / p);
    holder.width = float(W / p);
    holder.height = float(H / p);
    holder.record = record;
    // The colour's alpha says whether the picture hides the text under its box. A mask paints only
    // some of its pixels, and so does an image with a soft, stencil or colour-key mask: the page
    // shows through the rest (a logo on a transparent ground leaves the words around it readable).
    const bool seeThrough =
        record->imageMask || record->softMask || record->stencilMask || !record->colorKey.empty();
    holder.colour = seeThrough ? currentState->fillColor & 0x00FFFFFFu : currentState->fillColor;
    holder.orientation = orientation;
    holder.operation = operationIndex;
    std::copy(crop, crop + 4, holder.crop);
    holder.placementNumber = placementNumber;
    AddPicturePlaceholder(holder);
    lastPlaceholderOperation = operationIndex;
    placeholder = true;
  }
  return placeholder || inlineImage;
}

void C_PDF_PageInterpreter::AddPicturePlaceholder(const C_PDF_PicturePlaceholder& placeholder) {
  picturePlaceholders.push_back(placeholder);
}
