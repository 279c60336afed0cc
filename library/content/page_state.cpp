/*
 * Frees the two segment lists a page state owns, newest node first.
 */
#include "content/page_state.h"

C_PDF_PageState::~C_PDF_PageState() {
  FreeOpaqueAreas();
  FreeShapes();
}

void C_PDF_PageState::FreeOpaqueAreas() {
  while (opaqueHead) {
    C_PDF_ShapeSegment* next = opaqueHead->next;
    delete opaqueHead;
    opaqueHead = next;
  }
}

void C_PDF_PageState::FreeShapes() {
  while (shapeHead) {
    C_PDF_ShapeSegment* next = shapeHead->next;
    delete shapeHead;
    shapeHead = next;
  }
  // The loop nulls only the head; the tail would dangle.
  shapeTail = nullptr;
}
