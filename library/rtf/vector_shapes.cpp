// The Normal writer's vector shapes: the page's stroke segments and filled outlines, in painting
// order, as line shapes and freeforms behind the text.
#include <algorithm>
#include <vector>

#include "content/page_interpreter.h"
#include "content/page_state.h"
#include "rtf/flow_writer.h"

namespace folio::rtf {
namespace {

// A chain of connected segments is cut into freeforms of at most this many stored points.
constexpr size_t kMaxChainPoints = 1000;
// Once the buffer has grown this often in one call, records that start a new shape are dropped.
constexpr int32_t kMaxGrowths = 3;

struct Point {
  int32_t x, y;
};

// Takes the oldest record off the page's list and frees it.
void TakeOldest(C_PDF_PageState& page) {
  C_PDF_ShapeSegment* r = page.shapeTail;
  page.shapeTail = r->previous;
  if (page.shapeTail) page.shapeTail->next = nullptr;
  else page.shapeHead = nullptr;
  delete r;
}

// Whether `r` goes on into the record painted after it: one path, end to start, one pen.
bool Continues(const C_PDF_ShapeSegment& r) {
  const C_PDF_ShapeSegment* s = r.previous;
  return s && s->kind <= 0 && s->operation == r.operation && s->x1 == r.x2 && s->y1 == r.y2 &&
         s->colour == r.colour && s->width == r.width;
}

}  // namespace

void C_RTF_FlowWriter::AppendShapeInstance(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t zOrder,
                                           int32_t id) {
  out.Printf("\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxpage\\shpbypage\\shpwr3\\shpwrk0"
             "\\shpfblwtxt1\\shpz%d\\shplid%d",
             left, top, right, bottom, zOrder, id);
}

void C_RTF_FlowWriter::AppendSegmentInfo(size_t vertices, bool closed) {
  out.Printf("\n{\\sp{\\sn pSegmentInfo}{\\sv 2;%zu;16384;45824;", 2 * vertices + (closed ? 2 : 1));
  for (size_t i = 1; i < vertices; ++i) out.Append("1;45824;");
  out.Append(closed ? "24577;32768}}" : "32768}}");
}

void C_RTF_FlowWriter::WriteVectorShapes(C_PDF_PageState& page, int32_t limit) {
  const bool imagesInPicture = interpreter_ && interpreter_->imagesToBackground;
  int32_t shapeNumber = 0;
  int32_t growths = 0;
  std::vector<Point> chain;  // starts of the pending chain's segments
  int32_t boxLeft = 0, boxTop = 0, boxRight = 0, boxBottom = 0;
  // The outline being collected: its first record's box and operation, the declared vertex count
  // and the vertices so far. It is written whole when its last vertex comes with the count, so a
  // broken outline leaves nothing half-written.
  bool outlineOpen = false;
  C_PDF_ShapeSegment header;
  std::vector<Point> vertices;

  auto writeChain = [&](const C_PDF_ShapeSegment& r, Point last) {
    out.Append("\n\n{\\shp {\\*\\shpinst");
    AppendShapeInstance(boxLeft, boxTop, boxRight, boxBottom, r.operation, shapeNumber);
    out.Printf("\n{\\sp{\\sn shapeType}{\\sv 0}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
               "{\\sp{\\sn geoRight}{\\sv %d}}{\\sp{\\sn geoBottom}{\\sv %d}}{\\sp{\\sn shapePath}{\\sv 4}}",
               boxRight - boxLeft, boxBottom - boxTop);
    out.Printf("\n{\\sp{\\sn pVerticies}{\\sv 8;%zu;", chain.size() + 1);
    for (const Point& p : chain) out.Printf("(%d,%d);", p.x - boxLeft, p.y - boxTop);
    out.Printf("(%d,%d)}}", last.x - boxLeft, last.y - boxTop);
    AppendSegmentInfo(chain.size() + 1, false);
    out.Printf("\n{\\sp{\\sn fFillOK}{\\sv 1}}{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn lineWidth}{\\sv %d}}"
               "{\\sp{\\sn lineType}{\\sv 0}}{\\sp{\\sn fArrowheadsOK}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}"
               "{\\sp{\\sn lineColor}{\\sv %d}}\n}}",
               r.width, r.colour);
    ++shapeNumber;
    chain.clear();
  };
  auto writeOutline = [&](int32_t fillColour) {
    out.Append("\n\n{\\shp {\\*\\shpinst");
    AppendShapeInstance(header.x1, header.y1, header.x2, header.y2, header.operation, shapeNumber);
    out.Printf("\n{\\sp{\\sn shapeType}{\\sv 0}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
               "{\\sp{\\sn geoRight}{\\sv %d}}{\\sp{\\sn geoBottom}{\\sv %d}}",
               header.x2 - header.x1, header.y2 - header.y1);
    out.Printf("\n{\\sp{\\sn pVerticies}{\\sv 8;%zu;", vertices.size());
    for (size_t i = 0; i < vertices.size(); ++i)
      out.Printf(i + 1 < vertices.size() ? "(%d,%d);" : "(%d,%d)}}", vertices[i].x - header.x1,
                 vertices[i].y - header.y1);
    AppendSegmentInfo(vertices.size(), true);
    out.Printf("\n{\\sp{\\sn fFillOK}{\\sv 1}}{\\sp{\\sn fFilled}{\\sv 1}}{\\sp{\\sn fillColor}{\\sv %d}}"
               "{\\sp{\\sn fLine}{\\sv 0}}{\\sp{\\sn lineType}{\\sv 0}}{\\sp{\\sn fArrowheadsOK}{\\sv 1}}"
               "{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv 0}}\n}}",
               fillColour);
    ++shapeNumber;
  };

  while (C_PDF_ShapeSegment* r = page.shapeTail) {
    if (!imagesInPicture && limit >= 0 && r->operation >= limit) break;
    const size_t capacity = out.capacity();
    EnsureRoom(out.position());
    if (out.capacity() != capacity) ++growths;
    const bool pending = outlineOpen || !chain.empty();
    if (growths > kMaxGrowths && !pending) {
      TakeOldest(page);
      continue;
    }
    if (r->kind >= 1) {
      if (r->kind == 1) {
        outlineOpen = r->colour > 0;
        header = *r;
        vertices.clear();
      } else if (outlineOpen) {
        vertices.push_back({r->x1, r->y1});
        if (int64_t(vertices.size()) > header.colour) outlineOpen = false;  // more vertices than declared
        else if (r->kind == 3) {
          if (int64_t(vertices.size()) == header.colour) writeOutline(r->colour);
          outlineOpen = false;
        }
      }
      TakeOldest(page);
      continue;
    }
    outlineOpen = false;  // a stroke amid an outline's vertices breaks the outline
    const bool continues = Continues(*r);
    if (!continues && chain.empty()) {
      out.Append("\n{\\shp {\\*\\shpinst");
      AppendShapeInstance(r->x1, r->y1, r->x2, r->y2, r->operation, shapeNumber);
      out.Printf("{\\sp{\\sn shapeType}{\\sv 20}}{\\sp{\\sn fBehindDocument}{\\sv 1}}{\\sp{\\sn lineColor}{\\sv %d}}"
                 "{\\sp{\\sn lineWidth}{\\sv %d}}\n}}",
                 r->colour, r->width);
      ++shapeNumber;
      TakeOldest(page);
      continue;
    }
    if (chain.size() >= kMaxChainPoints) {
      // The full chain ends where this segment starts; the segment opens the next chain.
      writeChain(*r, {r->x1, r->y1});
      continue;
    }
    if (chain.empty()) {
      boxLeft = std::min(r->x1, r->x2), boxRight = std::max(r->x1, r->x2);
      boxTop = std::min(r->y1, r->y2), boxBottom = std::max(r->y1, r->y2);
    }
    chain.push_back({r->x1, r->y1});
    boxLeft = std::min({boxLeft, r->x1, r->x2}), boxRight = std::max({boxRight, r->x1, r->x2});
    boxTop = std::min({boxTop, r->y1, r->y2}), boxBottom = std::max({boxBottom, r->y1, r->y2});
    if (!continues) writeChain(*r, {r->x2, r->y2});
    TakeOldest(page);
  }
}

}  // namespace folio::rtf
