#pragma once
// The part of the PDF graphics state that interpreting a page needs: the transformation from user
// space to device pixels (mirrored by the surface's world transform), the clip, the colours with
// their colour spaces, the text-state values and the line style. The interpreter keeps one current
// state and a stack of the states saved by q; this file also holds the q, Q and cm operators and
// path construction (m l c v y h re), which work on those pieces.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/graphics.h"

struct C_PDF_ColorSpaceEntry;
struct C_PDF_ImageRecord;
struct C_PDF_Operation;
class C_PDF_Font;
class C_PDF_PageState;

// A soft mask set by gs: the group whose rendering makes it, read for its luminosity (over the
// backdrop colour) or for its alpha, and the device transform in force when gs set it. A mask a
// page picture has made keeps the coverage it made.
struct C_PDF_SoftMask {
  C_PDF_ImageRecord* group = nullptr;
  bool luminosity = true;
  uint32_t backdrop = 0xFF000000u;  // ARGB
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::unique_ptr<folio::platform::Surface> coverage;
};

class C_PDF_GraphicsState {
 public:
  // The state a page rendering starts with: the device transform for the page's rotation and box
  // corner (see DeviceTransform), DeviceGray colours, opaque black, and the initial text and line
  // values. `page` may be null (rotation 0, corner (0, 0)).
  C_PDF_GraphicsState(double zoom, double pixelHeight, double pixelWidth, double pixelsPerPoint,
                      const C_PDF_PageState* page);
  // The copy q saves: every value of `current`, sharing its colour-space entries, with `clip`.
  C_PDF_GraphicsState(const C_PDF_GraphicsState& current, folio::platform::Region clip);
  C_PDF_GraphicsState& operator=(const C_PDF_GraphicsState&) = delete;

  // The device transform as a surface matrix (m11, m12, m21, m22, dx, dy of `matrix`).
  folio::platform::Matrix WorldTransform() const {
    return {matrix[0], matrix[1], matrix[3], matrix[4], matrix[6], matrix[7]};
  }
  // Stores six values as the matrix, with 0, 0, 1 in the third column.
  void SetMatrix(double m11, double m12, double m21, double m22, double dx, double dy);

  // DeviceGray, the starting colour space. Shared by every state copied from this one, so the entry
  // outlives whichever of them is freed first.
  std::shared_ptr<C_PDF_ColorSpaceEntry> defaultColorSpace;
  // Row-major 3x3: m11 m12 0 / m21 m22 0 / dx dy 1.
  float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  folio::platform::Matrix gdiMatrix;  // the device transform made with the page's first state
  folio::platform::Region clipRegion;
  C_PDF_ColorSpaceEntry* strokeColorSpace = nullptr;
  C_PDF_ColorSpaceEntry* fillColorSpace = nullptr;
  uint32_t strokeColor = 0xFF000000u;  // alpha-red-green-blue
  uint32_t fillColor = 0xFF000000u;
  double characterSpacing = 0.0;
  double wordSpacing = 0.0;
  double horizontalScaling = 1.0;
  double leading = 0.0;
  C_PDF_Font* font = nullptr;
  double fontSize = -1.0;
  int32_t renderMode = 0;
  double rise = 0.0;
  double lineWidth = 1.0;
  int32_t lineCap = 0;
  int32_t lineJoin = 0;
  double miterLimit = 10.0;
  // Set by the ET of text shown in a clipping render mode (4 to 7): the clip is the glyphs' shapes,
  // so what is painted under it draws the text rather than covering it.
  uint8_t textClip = 0;
  // From gs: the fill's constant alpha and whether its blend mode is Normal.
  double fillAlpha = 1.0;
  uint8_t blendNormal = 1;
  // Inside a transparency group: the alpha the group as a whole is painted at (the product of the
  // constant alphas of the groups around), and whether one of them blends other than Normal. What
  // the group paints shows at its own alpha times this one.
  double groupAlpha = 1.0;
  uint8_t groupBlended = 0;
  // From gs: the soft mask what is painted shows through; none for SMask /None.
  std::shared_ptr<C_PDF_SoftMask> softMask;

  // The opacity a fill shows at, 0 to 1, and whether it blends with what lies below.
  double FillOpacity() const;
  bool Blended() const { return !blendNormal || groupBlended; }
};

// The transformation from user space to device pixels for a page: zoom A, pixels per point D,
// device page height B and width C in pixels at zoom 1 (after the page's rotation), box corner
// (x0, y0). The device y axis runs downwards. Rotations 0, 90, 180 and 270 (and -90, -270) are
// known; for any other rotation the result is false and `out` is left alone.
bool DeviceTransform(int32_t rotation, double zoom, double pixelsPerPoint, double pixelHeight, double pixelWidth,
                     double x0, double y0, folio::platform::Matrix& out);

// B := A x B for row-major 3x3 matrices.
void MultiplyMatrix3(const double a[9], double b[9]);

// q: pushes a copy of the current state holding the surface's current clip.
void SaveGraphicsState(const folio::platform::Graphics& graphics, const C_PDF_GraphicsState& current,
                       std::vector<std::unique_ptr<C_PDF_GraphicsState>>& saved);
// Q: the last saved state becomes current and the surface takes back its transform and clip; the
// state it replaces is freed. With nothing saved, nothing changes and the result is false: a
// stray Q is common in real files and every reader passes over it.
bool RestoreGraphicsState(folio::platform::Graphics& graphics, std::unique_ptr<C_PDF_GraphicsState>& current,
                          std::vector<std::unique_ptr<C_PDF_GraphicsState>>& saved);
// cm with the record's numbers 1-6. The surface's transform gets the product rounded to floats;
// with `doublePrecision` the state's matrix gets the product computed in doubles from its own
// values instead (shape geometry is taken from it).
void ConcatMatrix(folio::platform::Graphics& graphics, C_PDF_GraphicsState& state, const C_PDF_Operation& op,
                  bool doublePrecision);

// The path under construction, in user space, and its current point.
struct C_PDF_PathBuilder {
  folio::platform::Path path{folio::platform::FillMode::kAlternate};
  float currentX = 0.0f;
  float currentY = 0.0f;
  // Where the open figure began: h moves the current point back there.
  float figureStartX = 0.0f;
  float figureStartY = 0.0f;

  // Executes m, l, c, v, y, h or re; other opcodes are ignored.
  void Execute(const C_PDF_Operation& op);
  // An empty path, current point at the origin.
  void Clear();
};
