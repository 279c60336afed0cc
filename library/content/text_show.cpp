// The text operators of the page interpreter: BT ET, Tf, Td TD Tm T*, and the showing operators
// Tj ' " TJ. Showing draws every glyph, counts its direction for the page's rotation vote and, for
// upright visible glyphs inside the clip on a page whose text is not collected yet (and the glyphs
// that stood upright on a page turned for its vertical writing), records one glyph unit per UTF-16
// unit of the code's text.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <vector>

#include "content/cmap.h"
#include "content/code_to_unicode.h"
#include "content/font.h"
#include "content/operation.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/resource_cache.h"
#include "content/resources.h"
#include "reader/document.h"
#include "reader/page_node.h"

using folio::platform::Matrix;
using folio::platform::RectF;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Font names kept per page for the writers; a page that selects more distinct names than this
// keeps the first ones.
constexpr size_t kMaxPageFontNames = 4096;
// The share of a blank's own width below which its advance leaves no space between words.
constexpr double kCancelledBlankShare = 0.2;

void SetIdentity(double m[9]) {
  static const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::memcpy(m, identity, sizeof identity);
}

// m := translate(tx, ty) x m.
void Translate(double tx, double ty, double m[9]) {
  const double t[9] = {1, 0, 0, 0, 1, 0, tx, ty, 1};
  MultiplyMatrix3(t, m);
}

// Whether the code at the start of the bytes maps to no character.
bool CodeIsUnmapped(const C_PDF_FontCodeSource& source, const uint8_t* bytes, int32_t codeLength) {
  char16_t units[kCMapMaxUnits];
  int32_t n = 0;
  bool unmapped = false;
  GlyphCodeToUnicode(source, bytes, codeLength, codeLength, units, n, &unmapped);
  return unmapped;
}

// Whether the em square on each side of a glyph's origin, drawn with `glyph` (glyph space to device
// pixels), reaches into the device box `box`.
bool ReachesInto(const Matrix& glyph, const RectF& box) {
  double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;
  for (int corner = 0; corner < 4; ++corner) {
    double x = 0.0, y = 0.0;
    glyph.Apply(corner & 1 ? 1.0 : -1.0, corner & 2 ? 1.0 : -1.0, x, y);
    left = corner ? std::min(left, x) : x, right = corner ? std::max(right, x) : x;
    top = corner ? std::min(top, y) : y, bottom = corner ? std::max(bottom, y) : y;
  }
  return right >= box.x && left <= double(box.x) + box.width && bottom >= box.y && top <= double(box.y) + box.height;
}

// The opaque colour that `argb` painted at `opacity` gives on white. Text at no opacity keeps its
// colour: it shows nothing, and what it is the text of (a scan's words) is read in its own colour.
uint32_t TranslucentOnWhite(uint32_t argb, double opacity) {
  if (!(opacity > 0.0 && opacity < 1.0)) return argb;
  uint32_t out = argb & 0xFF000000u;
  for (const int shift : {16, 8, 0}) {
    const double channel = double((argb >> shift) & 0xFFu);
    out |= uint32_t(std::lround(channel * opacity + 255.0 * (1.0 - opacity))) << shift;
  }
  return out;
}

// One element of a shown array: a number, or the bytes of a string.
struct ShowElement {
  bool number = false;
  double value = 0.0;
  const uint8_t* bytes = nullptr;
  int32_t length = 0;
};

// Room for the records of the codes `elements` show (at most `codesLeft`) before they come: a long
// string would otherwise move the records again and again as they grow, each time into fresh
// memory. Growth stays geometric, as the vector's own.
void ReserveRecords(std::vector<C_PDF_GlyphRecord>& records, const std::vector<ShowElement>& elements,
                    int64_t codesLeft) {
  int64_t coming = 0;
  for (const ShowElement& e : elements) coming += e.number ? 0 : e.length;
  const size_t limit = C_PDF_GlyphList::kMaxRecords;
  const size_t want = std::min(records.size() + size_t(std::clamp<int64_t>(coming, 0, codesLeft)), limit);
  if (want > records.capacity()) records.reserve(std::min(std::max(want, 2 * records.capacity()), limit));
}

// The direction of text under a text-to-device matrix, in degrees, and whether it counts as turned.
void TextDirection(double a, double b, double c, double d, int32_t& angle, bool& turned) {
  const double t1 = std::atan2(-b, a) * 180.0 / kPi;
  const double t2 = std::atan2(-c, -d) * 180.0 / kPi;
  double m = (t1 + t2) / 2;
  if (std::fabs(t1 - t2) < 3) {
    if (m < -2) m += 360;
    angle = int32_t(m + 0.5);
    if (std::abs(angle) < 3)
      angle = 0;
    else if (std::abs(angle - 270) < 3)
      angle = 270;
    else if (std::abs(angle - 90) < 3)
      angle = 90;
    else if (std::abs(angle - 180) < 3)
      angle = 180;
    turned = angle > 0;
    return;
  }
  if (std::fabs(t1) < 1 && std::fabs(t2) < 30) {
    angle = 0;
    turned = false;
    return;
  }
  turned = true;
  if (m < 0) m += 360;
  angle = int32_t(m + 0.5);
}

}  // namespace

void C_PDF_PageInterpreter::ExecuteTextObject(const C_PDF_Operation& op) {
  if (op.opcode == kOpBeginText) {
    std::memcpy(savedTextMatrices, textMatrix, sizeof textMatrix);
    std::memcpy(savedTextMatrices + 9, lineMatrix, sizeof lineMatrix);
    std::memcpy(savedTextMatrices + 18, renderMatrix, sizeof renderMatrix);
    SetIdentity(textMatrix);
    SetIdentity(lineMatrix);
    clippingTextShown = 0;
  } else {
    if (clippingTextShown && currentState) currentState->textClip = 1;
    clippingTextShown = 0;
    std::memcpy(textMatrix, savedTextMatrices, sizeof textMatrix);
    std::memcpy(lineMatrix, savedTextMatrices + 9, sizeof lineMatrix);
    std::memcpy(renderMatrix, savedTextMatrices + 18, sizeof renderMatrix);
  }
}

void C_PDF_PageInterpreter::ExecuteTextFont(const C_PDF_Operation& op) {
  const char* name = op.String(1);
  if (!name || !currentState || !pageNode || !pageNode->resources) return;
  C_PDF_Font* font = static_cast<C_PDF_Font*>(LookupResource(name, 0, 0, C_PDF_ResourceEntry::kFont));
  // A name no resource defines as a font leaves the text state as it was.
  if (!font) return;
  currentState->font = font;
  currentState->fontSize = op.Number(2);
  if (pageFontNames && pageFontNames->size() < kMaxPageFontNames &&
      std::find(pageFontNames->begin(), pageFontNames->end(), name) == pageFontNames->end())
    pageFontNames->push_back(name);
}

void C_PDF_PageInterpreter::ExecuteTextPosition(const C_PDF_Operation& op) {
  if (!currentState) return;
  switch (op.opcode) {
    case kOpTextMoveLeading:
      currentState->leading = -op.Number(2);
      [[fallthrough]];
    case kOpTextMove:
      std::memcpy(textMatrix, lineMatrix, sizeof textMatrix);
      Translate(op.Number(1), op.Number(2), textMatrix);
      std::memcpy(lineMatrix, textMatrix, sizeof textMatrix);
      break;
    case kOpTextMatrix: {
      const double m[9] = {op.Number(1), op.Number(2), 0, op.Number(3), op.Number(4), 0, op.Number(5), op.Number(6), 1};
      std::memcpy(textMatrix, m, sizeof m);
      std::memcpy(lineMatrix, m, sizeof m);
      break;
    }
    case kOpNextLine:
      std::memcpy(textMatrix, lineMatrix, sizeof textMatrix);
      Translate(0, -currentState->leading, textMatrix);
      std::memcpy(lineMatrix, textMatrix, sizeof textMatrix);
      break;
    default: break;
  }
}

void C_PDF_PageInterpreter::ExecuteTextShow(const C_PDF_Operation& op) {
  if (!currentState) return;
  C_PDF_Operation nextLine;
  nextLine.opcode = kOpNextLine;
  switch (op.opcode) {
    case kOpShowText: ShowTextArray(op, 1); break;
    case kOpNextLineShow:
      ExecuteTextPosition(nextLine);
      ShowTextArray(op, 1);
      break;
    case kOpSpacingNextLineShow:
      currentState->wordSpacing = op.Number(1);
      currentState->characterSpacing = op.Number(2);
      ExecuteTextPosition(nextLine);
      ShowTextArray(op, 3);
      break;
    case kOpShowArray: ShowTextArray(op, 0); break;
    default: break;
  }
}

void C_PDF_PageInterpreter::ShowTextArray(const C_PDF_Operation& op, int stringSlot) {
  C_PDF_GraphicsState& st = *currentState;
  C_PDF_Font* font = st.font;
  // Text shown before any font was selected has no glyphs and no widths: it is passed over.
  if (!font || !graphics || shownWork >= kMaxShownPerRendering) return;

  std::vector<ShowElement> elements;
  if (stringSlot > 0) {
    ShowElement e;
    e.bytes = op.Text(stringSlot);
    e.length = e.bytes ? std::max(op.StringLength(stringSlot), 0) : 0;
    elements.push_back(e);
  } else {
    C_PDF_ShowArrayReader reader(op);
    // Elements past what is left of the rendering's budget are never shown: they are not copied.
    const int64_t room = kMaxShownPerRendering - shownWork + 1;
    for (C_PDF_ShowElement o; int64_t(elements.size()) < room && reader.Next(o);) {
      ShowElement e;
      if (o.kind == C_PDF_ShowElement::kNumber) {
        e.number = true;
        e.value = o.number;
        if (!std::isfinite(e.value)) e.value = 0.0;
      } else if (o.kind == C_PDF_ShowElement::kString) {
        e.bytes = o.bytes;
        e.length = o.length;
      } else {
        // An operator, name or anything else that strayed into the array is no text of the page:
        // it shows nothing and moves nothing.
        continue;
      }
      elements.push_back(e);
    }
  }

  if (st.renderMode >= 4 && st.renderMode <= 7) clippingTextShown = 1;
  SaveGraphicsState(*graphics, st, savedStates);
  const size_t savedDepth = savedStates.size();
  C_PDF_GraphicsState& s = *currentState;
  // The text's colour is the fill colour it is shown in, whatever draws its glyphs (a Type 3 font's
  // glyph procedures, which have no face to render with, too). Text shown translucent (a web page's
  // grey is often black at half strength) has the colour it shows on white paper; a word processor
  // has no translucent text.
  const uint32_t textColour = TranslucentOnWhite(s.fillColor, s.Blended() ? 1.0 : s.FillOpacity());
  const Matrix ctm = graphics->GetTransform();
  const double ca = ctm.M11(), cb = ctm.M12(), cc = ctm.M21(), cd = ctm.M22(), ce = ctm.Dx(), cf = ctm.Dy();
  const double* tm = textMatrix;
  double a = tm[0] * ca + tm[1] * cc, b = tm[0] * cb + tm[1] * cd;
  double c = tm[3] * ca + tm[4] * cc, d = tm[3] * cb + tm[4] * cd;
  const double size = s.fontSize;
  const double th = s.horizontalScaling;
  // The glyphs' own axes: the rendering matrix scales its first row by the size times the
  // horizontal scaling and its second by the size. A negative size alone turns the glyphs by 180
  // degrees (on a page turned by 180 degrees they read upright).
  const double across = size * th < 0 ? -1.0 : 1.0;
  if (across < 0) a = -a, b = -b;
  if (size < 0) c = -c, d = -d;
  int32_t angle = 0;
  bool turned = false;
  TextDirection(a, b, c, d, angle, turned);
  // Vertical writing runs down the glyphs' own axes: the text's direction is the matrix's turned a
  // quarter clockwise. Upright columns count for the rotation vote as text at 270 degrees (a page
  // of them is turned so that its columns read as lines, right to left becoming top to bottom) and
  // are collected where they stand, a glyph to a line, when the page keeps its turn; on a page
  // turned for them they are lines like any other.
  const bool vertical = font->kind == C_PDF_Font::kType0 && font->vertical;
  const bool standingColumn = vertical && !turned;
  // A face with no italic or bold of its own is made so by the program that sets it, as office
  // programs do for Chinese faces and browsers for any: upright text that its matrix leans to the
  // right like italics (by 6 to 31 degrees) reads as italic, and text filled and then stroked in
  // its own colour with a line of at least 1.5 % of its size (its strokes thickened) as bold.
  const double area = std::fabs(a * d - b * c);
  const double lean = area > 0.0 ? (a * c + b * d) / area : 0.0;
  const double glyphSize = std::fabs(size) * std::sqrt(area);
  const double lineShare = glyphSize > 0.0 ? s.lineWidth * std::sqrt(std::fabs(ca * cd - cb * cc)) / glyphSize : 0.0;
  const bool thickened =
      s.renderMode == 2 && (s.strokeColor & 0xFFFFFFu) == (s.fillColor & 0xFFFFFFu) && lineShare >= 0.015;
  const uint8_t shownStyle = uint8_t((!vertical && !turned && lean > 0.1 && lean < 0.6 ? kFontStyleItalic : 0) |
                                     (thickened ? kFontStyleBold : 0));
  // On a page turned for its vertical writing, text that stood upright before the turn (a running
  // head, a page number, a caption) runs up the turned page. It keeps its lines: its glyphs are
  // recorded where they stood on the page before the turn, turned back with it.
  const bool turnedBack = !vertical && turned && angle == 90 && pageNode && pageNode->turnedForVertical;
  if (vertical) {
    if (!turned) {
      angle = 270;
    } else if (angle == 90) {
      angle = 0, turned = false;
    } else {
      angle = (angle + 270) % 360;
    }
  }
  const double scale = std::sqrt(std::fabs(a * d - b * c));
  // A glyph's advance runs along the matrix's first row and its height stands across it: text
  // squeezed or stretched (by its matrix or Tz, as office programs scale a headline's characters)
  // keeps its height and changes its widths only.
  const double along = std::hypot(a, b);
  const double upright = along > 0.0 ? std::fabs(a * d - b * c) / along : scale;
  const double effective = std::fabs(size) * std::max(th, 1.0) * scale;
  C_PDF_FreeTypeRecord* record =
      resourceCache && resourceCache->fonts ? &resourceCache->fonts->freeType : nullptr;
  if (pixelsPerPoint > 0.0)
    SetGlyphRendering(font, record, s.fillColor, effective / pixelsPerPoint, int32_t(dotsPerInch));

  auto restore = [&] {
    while (savedStates.size() >= savedDepth && !savedStates.empty())
      RestoreGraphicsState(*graphics, currentState, savedStates);
  };
  // A picture without the page's text still draws the glyphs of codes that map to no character: the
  // text leaves them out, and they show nowhere else. Only a composite font's codes, or those of a
  // simple font whose names number its glyphs, can map to nothing, and only on a page whose analysis
  // met such codes; an icon font's never map.
  const C_PDF_FontCodeSource source = font->CodeSource();
  const bool unmappedOnly = skipText && (!turned || turnedBack);
  const bool mapsAll =
      !(source.kind == 1 && !source.cidIsCharacter) && !source.namesNumberGlyphs && !font->drawsIcons;
  if (skipText) {
    if (unmappedOnly && (mapsAll || actualTextDepth >= 0 || !pageContent || pageContent->unmappedCodes == 0)) {
      restore();
      return;
    }
    if (!unmappedOnly) picturePainted = 1;
  }

  const RectF clip = graphics->GetClipBounds();
  const RectF deviceClip = graphics->GetDeviceClipBounds();
  graphics->SetTransform(ctm);
  graphics->SetClip(clip);
  // The box in user space maps back to a band around the clip; under a nearly singular transform
  // that band runs millions of pixels past the page, and each glyph drawn would scan all of it.
  // What lies beyond the clip's device box was clipped away before and stays so.
  graphics->SetTransform(Matrix());
  graphics->IntersectClip(deviceClip);
  graphics->SetTransform(ctm);
  const double D = zoom * pixelsPerPoint;
  // The clip rectangle in the page frame, for the test of each unit's centre.
  const double x1 = (ca * clip.x + cc * clip.y + ce) / D, y1 = (cb * clip.x + cd * clip.y + cf) / D;
  const double cx2 = clip.x + clip.width, cy2 = clip.y + clip.height;
  const double x2 = (ca * cx2 + cc * cy2 + ce) / D, y2 = (cb * cx2 + cd * cy2 + cf) / D;
  double clipLeft = std::min(x1, x2), clipRight = std::max(x1, x2);
  double clipTop = std::min(y1, y2), clipBottom = std::max(y1, y2);
  // The turned page's size in points: a point (X, Y) of it stood at (height - Y, X) before the
  // quarter turn to the left. Text turned back stands that far from the left edge; its baseline
  // keeps its share of the page's height (a page number at the foot stays at the foot of the
  // turned page, which is less tall than the page was).
  const double turnedHeight = pixelsPerPoint > 0.0 ? pixelHeight / pixelsPerPoint : 0.0;
  const double turnedWidth = pixelsPerPoint > 0.0 ? pixelWidth / pixelsPerPoint : 0.0;
  const double fit = turnedWidth > turnedHeight ? turnedHeight / turnedWidth : 1.0;
  if (turnedBack) {
    const double left = turnedHeight - clipBottom, right = turnedHeight - clipTop;
    clipTop = clipLeft * fit, clipBottom = clipRight * fit, clipLeft = left, clipRight = right;
  }

  const int32_t showingOperation = operationIndex;
  // Invisible glyphs are collected too, marked: they stay only where they are the text of a scan.
  const bool collect = !unmappedOnly && (!turned || turnedBack) && pageContent && !pageContent->done &&
                       !inGlyphProcedure && glyphList && D > 0.0;
  const bool invisible = currentState->renderMode == 3;
  char16_t units[kCMapMaxUnits];
  if (collect) ReserveRecords(glyphList->records, elements, kMaxShownPerRendering - shownWork + 1);

  for (size_t k = 0; k < elements.size(); ++k) {
    const ShowElement& e = elements[k];
    if (e.number) {
      // Numbers at the start of the array move the text position by themselves.
      double n = 0.0;
      while (k < elements.size() && elements[k].number) n += elements[k++].value, ++shownWork;
      --k;
      if (vertical) {
        const double ty = (-n / 1000.0) * size;
        if (std::isfinite(ty)) Translate(0, ty, textMatrix);
        continue;
      }
      const double tx = ((-n / 1000.0) * size + currentState->characterSpacing) * th;
      if (std::isfinite(tx)) Translate(tx, 0, textMatrix);
      continue;
    }
    // The numbers after a string adjust the advance of its last code.
    double j = 0.0;
    size_t after = k + 1;
    while (after < elements.size() && elements[after].number) j += elements[after++].value;
    const int32_t length = e.length;
    for (int32_t pos = 0; pos < length;) {
      if (++shownWork > kMaxShownPerRendering) break;
      const uint8_t* bytes = e.bytes + pos;
      const int32_t remaining = length - pos;
      int32_t codeLength = 1;
      if (font->kind == 0 || font->kind == -1) {
        ++pos;
        continue;
      }
      if (font->kind == C_PDF_Font::kType0) {
        // Without a CID CMap (one named that we have no file for) the codes are two bytes each.
        codeLength = font->cidCMap ? CMapCodeLength(font->cidCMap.get(), bytes, remaining) : 2;
        if (codeLength <= 0) {
          ++pos;
          continue;
        }
        // A code running past the string's end takes what is left of it.
        codeLength = std::min(codeLength, remaining);
      } else if (font->cidCMap && remaining >= 2 && CMapCodeLength(font->cidCMap.get(), bytes, remaining) == 2) {
        codeLength = 2;  // a GBK font's ideograph
      }
      pos += codeLength;
      const bool lastCode = pos >= length;

      if (pageNode && !unmappedOnly) {
        if (standingColumn) ++pageNode->verticalGlyphs;
        if (angle == 0)
          ++pageNode->uprightGlyphs;
        else {
          if (angle == 90) ++pageNode->glyphsAt90;
          if (angle == 180) ++pageNode->glyphsAt180;
          if (angle == 270) ++pageNode->glyphsAt270;
          ++pageNode->nonUprightGlyphs;
        }
      }

      // The glyph's rendering matrix: [Th Tfs Tm1; Tfs Tm2; Trise Tm2 + Tm3].
      const double* t = textMatrix;
      renderMatrix[0] = th * size * t[0], renderMatrix[1] = th * size * t[1], renderMatrix[2] = 0;
      renderMatrix[3] = size * t[3], renderMatrix[4] = size * t[4], renderMatrix[5] = 0;
      renderMatrix[6] = currentState->rise * t[3] + t[6], renderMatrix[7] = currentState->rise * t[4] + t[7], renderMatrix[8] = 1;
      // A vertical glyph hangs from its vertical origin: it is drawn at the origin less its
      // position vector.
      double w1 = 0.0, vx = 0.0, vy = 0.0;
      if (vertical)
        VerticalGlyphMetrics(font, bytes, codeLength, codeLength, GlyphWidth(font, bytes, codeLength, codeLength, 1),
                             w1, vx, vy);
      const double shiftX = -vx * size * th, shiftY = -vy * size;
      graphics->SetTransform(ctm);
      graphics->MultiplyTransform(Matrix(float(renderMatrix[0]), float(renderMatrix[1]), float(renderMatrix[3]),
                                         float(renderMatrix[4]),
                                         float(renderMatrix[6] + shiftX * t[0] + shiftY * t[3]),
                                         float(renderMatrix[7] + shiftX * t[1] + shiftY * t[4])));
      // A Type 3 glyph runs its procedure, which saves and restores the state (read it afresh) and
      // may set text matrices of its own: this string's are kept aside meanwhile.
      if (font->kind == C_PDF_Font::kType3) {
        double keep[54];
        std::memcpy(keep, textMatrix, sizeof textMatrix);
        std::memcpy(keep + 9, lineMatrix, sizeof lineMatrix);
        std::memcpy(keep + 18, renderMatrix, sizeof renderMatrix);
        std::memcpy(keep + 27, savedTextMatrices, sizeof savedTextMatrices);
        DrawGlyph(this, record, bytes, codeLength, codeLength, graphics.get(), font, currentState->renderMode,
                  effective);
        std::memcpy(textMatrix, keep, sizeof textMatrix);
        std::memcpy(lineMatrix, keep + 9, sizeof lineMatrix);
        std::memcpy(renderMatrix, keep + 18, sizeof renderMatrix);
        std::memcpy(savedTextMatrices, keep + 27, sizeof savedTextMatrices);
      } else if (!unmappedOnly || font->drawsIcons || CodeIsUnmapped(source, bytes, codeLength)) {
        // The picture shows something once such a glyph is drawn where the picture is.
        if (unmappedOnly && currentState->renderMode != 3 && ReachesInto(graphics->GetTransform(), deviceClip))
          picturePainted = 1;
        DrawGlyph(this, record, bytes, codeLength, codeLength, graphics.get(), font, currentState->renderMode,
                  effective);
      }
      if (!currentState || !graphics) break;

      // (Drawing learns the widths a font leaves to its program.)
      const double w0 = GlyphWidth(font, bytes, codeLength, codeLength, 1);
      int32_t n = 0;
      bool unmapped = false;
      GlyphCodeToUnicode(source, bytes, codeLength, codeLength, units, n, &unmapped);
      n = std::clamp(n, 0, kCMapMaxUnits);
      if (TakeActualText(units, n)) {
        unmapped = false;
      } else if (font->drawsIcons) {
        // An icon is no character: the picture behind the text draws it.
        n = 0, unmapped = true;
      }
      if (unmapped && collect) ++glyphList->unmappedCodes;
      // Word spacing belongs to the single-byte code 32 whatever it maps to; the two-byte code of a
      // space glyph in a composite font gets none.
      const double ws = codeLength == 1 && bytes[0] == 0x20 ? currentState->wordSpacing : 0.0;
      const double adjust = lastCode ? j : 0.0;
      // A blank whose advance the character and word spacing (and a kern after it) all but cancel
      // puts no space on the page: it parts no words ("hav e" set with -2.25 Tw on a 2.5-point
      // blank). A fifth of its own width is well below any word space of justified text.
      if (n == 1 && (units[0] == u' ' || units[0] == 0xA0) && !vertical && w0 > 0.0 && size != 0.0) {
        const double advance = (w0 - adjust / 1000.0) * size + currentState->characterSpacing + ws;
        if (advance / (w0 * size) < kCancelledBlankShare) n = 0;
      }

      if (collect && n > 0 && glyphList->records.size() < C_PDF_GlyphList::kMaxRecords) {
        // The units' boxes in the page frame: side by side from x0, each wu across and H tall above
        // the baseline y.
        const double rx = renderMatrix[6], ry = renderMatrix[7];
        double x0, y, wu, H;
        if (vertical) {
          // The glyph's em cell below its vertical origin, a whole em across.
          const double down = w1 * size, half = 0.5 * size * th;
          double left = INFINITY, right = -INFINITY, top = INFINITY, bottom = -INFINITY;
          for (const double px : {-half, half})
            for (const double py : {0.0, down}) {
              const double ux = rx + px * t[0] + py * t[3], uy = ry + px * t[1] + py * t[4];
              const double X = (ca * ux + cc * uy + ce) / D, Y = (cb * ux + cd * uy + cf) / D;
              left = std::min(left, X), right = std::max(right, X), top = std::min(top, Y), bottom = std::max(bottom, Y);
            }
          x0 = left, y = bottom, wu = (right - left) / n, H = bottom - top;
        } else {
          x0 = (ca * rx + cc * ry + ce) / D, y = (cb * rx + cd * ry + cf) / D;
          if (turnedBack) {
            const double X = x0;
            x0 = turnedHeight - y, y = X * fit;
          }
          // Upright text whose size or scaling is negative runs right on the page while its
          // advances run left in text space: its boxes are measured the page's way, positive.
          const double W = (w0 * size + ws) * th * along * across;
          // Horizontal scaling is in W alone. A Type 3 glyph whose font matrix states its em is as
          // tall as that em, as other fonts' glyphs are; any other is as tall as its own advance,
          // word spacing no part of it.
          const double em = font->kind == C_PDF_Font::kType3 && font->type3Glyphs ? font->type3Glyphs->EmHeight() : 1.0;
          H = font->kind == C_PDF_Font::kType3 && em == 0.0 ? w0 * size * th * along * across / D
                                                            : upright * std::fabs(size) * em / D;
          // An OCR layer stretches each word to its width alone (by Tz or the text matrix): its
          // glyphs are as tall as the line's size.
          if (invisible) H = std::hypot(c, d) * std::fabs(size) / D;
          wu = W / D / n;
        }
        for (int32_t u = 0; u < n && glyphList->records.size() < C_PDF_GlyphList::kMaxRecords; ++u) {
          const double x = x0 + u * wu;
          const double centreX = x + wu / 2, centreY = y - H / 2;
          if (!(centreX > clipLeft && centreX < clipRight && centreY > clipTop && centreY < clipBottom)) continue;
          if (!std::isfinite(x) || !std::isfinite(wu) || !std::isfinite(y) || !std::isfinite(H)) continue;
          C_PDF_GlyphRecord r;
          r.code = units[u];
          r.x = float(x);
          r.width = float(wu);
          r.y = float(y);
          r.height = float(H);
          r.operationIndex = showingOperation;
          r.colour = textColour;
          r.font = font;
          r.invisible = invisible;
          r.column = standingColumn;
          r.style = shownStyle;
          glyphList->records.push_back(r);
          if (actualTextDepth >= 0) actualTextRecord = glyphList->records.size() - 1;
        }
      }
      if (vertical) {
        const double ty = (w1 - adjust / 1000.0) * size + currentState->characterSpacing + ws;
        if (std::isfinite(ty)) Translate(0, ty, textMatrix);
        continue;
      }
      const double tx = ((w0 - adjust / 1000.0) * size + currentState->characterSpacing + ws) * th;
      if (std::isfinite(tx)) Translate(tx, 0, textMatrix);
    }
    k = after - 1;
    if (shownWork > kMaxShownPerRendering) break;
  }
  restore();
}

namespace {

// PDFDocEncoding where it departs from Latin-1: the spacing accents at 0x18-0x1F, and the
// punctuation and letters at 0x80-0xA0 (0: no character).
constexpr char16_t kDocAccents[] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
constexpr char16_t kDocHigh[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
static_assert(std::size(kDocHigh) == 0xA1 - 0x80);

// A PDF text string as UTF-16: UTF-16BE after its byte order mark, UTF-8 after its mark, else
// PDFDocEncoding, one character per byte.
std::u16string DecodeTextString(const uint8_t* bytes, size_t n) {
  std::u16string out;
  if (n >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
    for (size_t i = 2; i + 1 < n; i += 2) out.push_back(char16_t(bytes[i] << 8 | bytes[i + 1]));
    return out;
  }
  if (n >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    for (size_t i = 3; i < n;) {
      const uint8_t b = bytes[i];
      const int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
      char32_t c = extra == 3 ? b & 0x07 : extra == 2 ? b & 0x0F : extra == 1 ? b & 0x1F : b;
      size_t k = 1;
      for (; k <= size_t(extra) && i + k < n && (bytes[i + k] & 0xC0) == 0x80; ++k) c = c << 6 | (bytes[i + k] & 0x3F);
      i += k;
      if (c >= 0x10000 && c <= 0x10FFFF) {
        out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
      } else if (c < 0x10000) {
        out.push_back(char16_t(c));
      }
    }
    return out;
  }
  for (size_t i = 0; i < n; ++i) {
    const uint8_t b = bytes[i];
    const char16_t c = b >= 0x18 && b <= 0x1F ? kDocAccents[b - 0x18] : b >= 0x80 && b <= 0xA0 ? kDocHigh[b - 0x80] : b;
    if (c) out.push_back(c);
  }
  return out;
}

}  // namespace

void C_PDF_PageInterpreter::BeginMarkedContent(const C_PDF_Operation& op) {
  // Spans nest at most this deep in any real page; deeper ones count, without text of their own.
  constexpr size_t kMaxActualText = 4096;
  ++markedDepth;
  if (actualTextDepth >= 0) return;
  // The inline list's ActualText, or that of the list the resources current here give the name.
  const uint8_t* text = nullptr;
  size_t length = 0;
  if (op.IsCountedString(2)) {
    text = op.Text(2);
    length = size_t(op.StringLength(2));
  } else if (op.opcode == kOpBeginMarkedProperties && op.String(2) && pageNode && pageNode->resources) {
    if (const std::string* named = pageNode->resources->PropertyActualText(op.String(2))) {
      text = reinterpret_cast<const uint8_t*>(named->data());
      length = named->size();
    }
  }
  if (!text) return;
  const size_t n = std::min(length, 2 * kMaxActualText + 3);
  actualText = DecodeTextString(text, n);
  actualTextDepth = markedDepth;
  actualTextGiven = 0;
  actualTextRecord = size_t(-1);
}

void C_PDF_PageInterpreter::EndMarkedContent() {
  if (markedDepth <= 0) return;
  if (markedDepth-- != actualTextDepth) return;
  actualTextDepth = -1;
  // The characters no glyph took share the box of the last glyph that took one.
  const size_t left = actualText.size() - std::min(actualTextGiven, actualText.size());
  if (left > 0 && glyphList && actualTextRecord < glyphList->records.size() &&
      actualTextRecord + 1 == glyphList->records.size()) {
    const C_PDF_GlyphRecord last = glyphList->records.back();
    const float share = last.width / float(left + 1);
    glyphList->records.back().width = share;
    for (size_t k = 0; k < left && glyphList->records.size() < C_PDF_GlyphList::kMaxRecords; ++k) {
      C_PDF_GlyphRecord r = last;
      r.code = actualText[actualTextGiven + k];
      r.x = last.x + share * float(k + 1);
      r.width = share;
      glyphList->records.push_back(r);
    }
  }
  actualText.clear();
}

bool C_PDF_PageInterpreter::TakeActualText(char16_t* units, int32_t& n) {
  if (actualTextDepth < 0) return false;
  n = 0;
  if (actualTextGiven >= actualText.size()) return true;
  units[n++] = actualText[actualTextGiven++];
  // A character beyond U+FFFF goes whole to one glyph.
  if (units[0] >= 0xD800 && units[0] <= 0xDBFF && actualTextGiven < actualText.size() && kCMapMaxUnits >= 2)
    units[n++] = actualText[actualTextGiven++];
  return true;
}
