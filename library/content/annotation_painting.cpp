// Annotations drawn with their page: each normal appearance is a form placed on the annotation's
// rectangle, drawn after the page's content as a viewer shows it.
#include <algorithm>
#include <cmath>

#include "content/operation.h"
#include "content/page_interpreter.h"
#include "content/resource_cache.h"
#include "content/xobject.h"
#include "reader/annotation.h"
#include "reader/page_node.h"

using folio::platform::RectF;
using folio::platform::Region;

namespace {

// The matrix that puts a form with box `bbox` and matrix `m` on the rectangle `rect`: the box is
// taken through the matrix, and the bounding box of the result is scaled and moved onto the
// rectangle. False when the form has no box or the result is not finite.
bool PlacementMatrix(const double bbox[4], const double m[6], const float rect[4], double out[6]) {
  if (bbox[0] == -1 && bbox[1] == -1 && bbox[2] == -1 && bbox[3] == -1) return false;
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int corner = 0; corner < 4; ++corner) {
    const double x = bbox[corner & 1 ? 2 : 0], y = bbox[corner & 2 ? 3 : 1];
    const double tx = m[0] * x + m[2] * y + m[4], ty = m[1] * x + m[3] * y + m[5];
    x0 = std::min(x0, tx), x1 = std::max(x1, tx);
    y0 = std::min(y0, ty), y1 = std::max(y1, ty);
  }
  // A box flat in one direction keeps its size that way: there is nothing to scale.
  const double sx = x1 > x0 ? (double(rect[2]) - rect[0]) / (x1 - x0) : 1.0;
  const double sy = y1 > y0 ? (double(rect[3]) - rect[1]) / (y1 - y0) : 1.0;
  out[0] = sx, out[1] = 0, out[2] = 0, out[3] = sy;
  out[4] = rect[0] - x0 * sx;
  out[5] = rect[1] - y0 * sy;
  for (int i = 0; i < 6; ++i)
    if (!std::isfinite(out[i])) return false;
  return true;
}

}  // namespace

void C_PDF_PageInterpreter::DrawAnnotationAppearances() {
  if (!pageNode || !pageNode->annotations || !graphics || !resourceCache || !resourceCache->xobjects) return;
  const std::vector<C_PDF_AnnotationAppearance>& drawn = pageNode->annotations->appearances;
  if (drawn.empty()) return;
  C_PDF_Resources* const pageResources = pageNode->resources;
  struct Numbering {
    uint8_t& flag;
    ~Numbering() { flag = 0; }
  } numbering{numberFormOperations};
  numberFormOperations = 1;
  bool fresh = false;
  for (const C_PDF_AnnotationAppearance& annotation : drawn) {
    C_PDF_ImageRecord* form =
        ReadAppearanceForm(resourceCache->xobjects.get(), pageResources, annotation.normal.get(), annotation.state);
    if (!form) continue;
    C_PDF_Operation cm;
    cm.opcode = kOpConcat;
    double m[6];
    for (int i = 0; i < 6; ++i) m[i] = std::isfinite(form->matrix[i]) ? form->matrix[i] : (i == 0 || i == 3);
    if (!PlacementMatrix(form->bbox, m, annotation.rect, cm.numbers)) continue;

    // Whatever the page's content left (unbalanced q, a changed matrix, a clip, a path, colours),
    // an appearance starts from the state the page started with.
    if (!fresh) {
      savedStates.clear();
      currentState = std::make_unique<C_PDF_GraphicsState>(zoom, pixelHeight, pixelWidth, pixelsPerPoint, pageNode);
      Region page;
      page.Intersect(RectF{0.0f, 0.0f, float(pixelWidth * zoom), float(pixelHeight * zoom)});
      graphics->ResetTransform();
      graphics->SetClip(page);
      currentState->clipRegion = graphics->GetClip();
      graphics->SetTransform(currentState->WorldTransform());
      currentPath.Clear();
      clipPendingNonzero = clipPendingEvenOdd = 0;
      formStateFloor = 0;
      fresh = true;
    }
    ++operationIndex;
    SaveGraphicsState(*graphics, *currentState, savedStates);
    ConcatMatrix(*graphics, *currentState, cm, vectorsAsShapes);
    PaintForm(form);
    // The form restores what it saved; the state saved here goes back, and with it the page state.
    while (!savedStates.empty()) RestoreGraphicsState(*graphics, currentState, savedStates);
    currentPath.Clear();
    clipPendingNonzero = clipPendingEvenOdd = 0;
  }
}
