#pragma once
// Turns painted paths into drawing shapes for the writers: line segments for strokes, polygons for
// fills, in twips on the displayed page and clipped to the clip; and finds the fills that are
// nearly solid rectangles (opaque areas), behind which earlier text is hidden. Keeps the page's
// vector counter and vector flag, from which a writer chooses between shapes and a page picture.
#include <cstdint>
#include <vector>

#include "content/shape_geometry.h"
#include "platform/graphics/graphics.h"

class C_PDF_PageState;

// One chain of clip scan rectangles that touch one below the other (or one beside the other).
struct C_PDF_ScanChain {
  std::vector<folio::platform::Rect> rects;
  int32_t direction = 0;  // 0 not known yet (one rectangle), 1 growing down, 2 growing right
};

// Adds a scan rectangle to the first chain whose last rectangle it continues, directly below
// (at most 1 pixel lower, x ranges overlapping) or directly to the right (at most 1 pixel further,
// y ranges overlapping), when that chain has one rectangle or already grows that way; otherwise
// it starts a chain of its own.
void AddScanRectToChains(std::vector<C_PDF_ScanChain>& chains, const folio::platform::Rect& rect);

// What the recorder reads of a rendering: the page, the path (flattened in place), the surface
// (clip and its scans), the current matrix (row-major 3x3, user space to device pixels), the
// zoom, the device pixels per point at zoom 1 and the line width in user units.
struct C_PDF_ShapeSource {
  C_PDF_PageState* page = nullptr;
  folio::platform::Path* path = nullptr;
  const folio::platform::Graphics* graphics = nullptr;
  const float* matrix = nullptr;
  double zoom = 1.0;
  double pixelsPerPoint = 20.0 / 22.5;
  double lineWidth = 1.0;
  // The rendering's budget of points that curves are flattened to (see Path::Flatten); null for
  // none.
  int64_t* curvePoints = nullptr;
};

enum class ShapePass { kShapes, kOpaqueAreas };

// Flattens the path (to 0.3 points in the shape pass, 1.0 in the opaque-area pass, measured on the
// page whatever the matrix) and records it. `colour` is a 0x00BBGGRR value; `counting` adds the
// flattened point count to the page's vector counter.
void BuildVectorShapes(const C_PDF_ShapeSource& source, uint32_t colour, bool fill, ShapePass pass,
                       int32_t operation, bool counting);

// Records a polygon of n points (in points) in the page's shape list, in twips. A bar less than a
// point thick and longer than 10 points is recorded as a rectangle one point thick.
void RecordPolygon(C_PDF_PageState& page, const ShapePoint* points, int32_t n, int32_t width, uint32_t colour,
                   int32_t operation);

// The line width of the shapes in English Metric Units: the width in user units mapped through the
// matrix to device pixels, then to points, times 12,700.
int32_t ShapeLineWidth(double lineWidth, const float* matrix, double zoom, double pixelsPerPoint);

// The tolerance, in user units, of a flattening whose error must stay within `points` on the page.
double UserFlatness(double points, const float* matrix, double zoom, double pixelsPerPoint);
