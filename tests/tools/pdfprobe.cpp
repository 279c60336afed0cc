// pdfprobe: a test instrument over the library's reader, for oracle checks and debugging.
// Output formats are fixed: scripts read them.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "common/internal_error.h"
#include "common/pdf_number.h"
#include "content/content_parser.h"
#include "content/operation_cache.h"
#include "content/resources.h"
#include "content/resource_cache.h"
#include "content/graphics_state.h"
#include "content/font.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "content/xobject.h"
#include "fixtures/layout_probe.h"
#include "layout/line_grouping.h"
#include "convert/conversion_driver.h"
#include "convert/counting_writer.h"
#include "platform/codepage.h"
#include "platform/graphics/surface.h"
#include "reader/byte_source.h"
#include "reader/decode_stream.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "reader/lexer.h"
#include "reader/object_store.h"
#include "reader/page_node.h"
#include "reader/xref.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: pdfprobe VERB FILE [ARGS]\n"
               "  pages FILE              page count, then each page's box width, height and rotation\n"
               "  contents FILE PAGE      the page's decoded contents, streams joined by single spaces\n"
               "  links FILE PAGE         one line per link: link URI X1 Y1 X2 Y2\n"
               "  ops FILE PAGE           one line per operation record: opcode, operator, operands\n"
               "  render FILE PAGE DPI OUT.ppm  the page picture at DPI, white paper, as a binary PPM\n"
               "  text FILE PAGE          one line per live text item: item X0 Y0 X1 Y1 TEXT (points, displayed page)\n"
               "  lines FILE PAGE [normal|frame|simple]  the page's lines after line grouping, top to bottom:\n"
               "                          line BASELINE KIND BAND X0 X1 TEXT, then num BAND ALIGN X0 X1 TEXT per number\n"
               "  blocks FILE PAGE [normal|frame|simple]  the page laid out by the family's layout: per block\n"
               "                          block KIND BAND LINES COLUMNS X0 Y0 X1 Y1, then per cell item\n"
               "                          cell LINE COLUMN PARA GROUP X0 Y0 X1 Y1 TEXT; picture X0 Y0 X1 Y1\n"
               "  tables FILE PAGE [--trace]  the page's column groups (Normal layout): group G COLUMNS LEFT:WIDTH,...\n"
               "                          (twips), then gcell G COLUMN LINE X0 Y0 X1 Y1 TEXT; --trace adds the scan's events\n"
               "  glyphs FILE PAGE [DPI]  draw every shown glyph of the page's own content: glyphs, fonts drawn with\n"
               "  interpret FILE          analyse every page: page, rotation, operations run, q left unrestored\n"
               "  rules FILE PAGE [LAST]  the page's rules: rule h|v long|short START END POSITION (points)\n"
               "  shapes FILE PAGE [LAST] the page's shapes, opaque areas and vector counts (points)\n"
               "                          (with LAST, each page from PAGE to LAST after a line: page N)\n"
               "  objects FILE            resolve every object, decode every stream, print totals\n"
               "  stream FILE NUM [GEN]   decoded bytes of one stream object to stdout (exit 3 when decoding fails)\n"
               "  xref FILE               the cross-reference entries in list order, then the trailer count\n"
               "  drive FILE [normal|frame|simple]  the whole conversion with a writer that only counts:\n"
               "                          drive RESULT PAGES ITEMS\n");
  return 1;
}

// The document for one file: every verb reads through it.
struct OpenFile {
  C_PDF_Document document;
  C_PDF_XRef* xref = nullptr;
  C_PDF_ObjectStore* store = nullptr;

  // The object-level verbs (objects, stream, xref) read objects directly: for them a catalog or page
  // tree that fails after the object store exists does not end the run.
  OpenFile(const char* path, bool objectsOnly) {
    try {
      document.Open(path, nullptr);
    } catch (const C_PDF_Exception&) {
      // An encrypted file whose handler refused it cannot be read at all.
      bool refused = document.trailer && (document.trailer->encrypted || (document.xref && document.xref->encrypted)) &&
                     !document.securityHandler;
      if (!objectsOnly || !document.store || refused) throw;
    }
    xref = document.xref.get();
    store = document.store.get();
  }
};

// Fetches every page once, so a Count that promises more pages than the tree holds has shrunk.
void SettlePageCount(C_PDF_Document& d) {
  for (int32_t i = 1; i <= d.pageCount; ++i)
    if (!d.GetPage(i, false)) break;
}

int Pages(OpenFile& f) {
  C_PDF_Document& d = f.document;
  SettlePageCount(d);
  std::printf("pages %d\n", d.pageCount);
  for (int32_t i = 1; i <= d.pageCount; ++i) {
    C_PDF_PageNode* node = d.GetPage(i, false);
    if (!node) break;
    std::printf("page %d %d %d %d\n", i, node->boxWidth, node->boxHeight, node->rotation);
  }
  return 0;
}

int Contents(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  int32_t page = folio::PdfInteger(argv[3]);
  C_PDF_PageNode* node = f.document.GetPage(page, true);
  if (!node) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  int32_t n = node->contentsLength;
  if (n > 0 && node->contents && std::fwrite(node->contents.get(), 1, size_t(n), stdout) != size_t(n)) return 4;
  return 0;
}

int Stream(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  C_PDF_Object ref;
  ref.type = kPdfReference;
  ref.number = folio::PdfInteger(argv[3]);
  ref.generation = argc > 4 ? folio::PdfInteger(argv[4]) : 0;
  std::unique_ptr<C_PDF_Object> obj(f.store->Resolve(&ref));
  if (obj->type != kPdfStream) {
    std::fprintf(stderr, "error 1 object %d %d is not a stream\n", ref.number, ref.generation);
    return 3;
  }
  uint8_t* data = nullptr;
  int32_t n = DecodeStream(&data, obj.get(), f.store, 0);
  std::unique_ptr<uint8_t[]> owned(data);
  if (n < 0) return 3;
  if (n > 0 && std::fwrite(data, 1, size_t(n), stdout) != size_t(n)) return 4;
  return 0;
}

int XRef(OpenFile& f) {
  for (const C_PDF_XRefEntry& e : f.xref->Entries())
    std::printf("entry %d %d %d %d\n", e.number, e.generation, e.objectStream, e.offset);
  std::printf("trailers %d\n", f.xref->TrailerCount());
  return 0;
}

int Objects(OpenFile& f) {
  std::set<std::pair<int32_t, int32_t>> listed;
  for (const C_PDF_XRefEntry& e : f.xref->Entries()) listed.insert({e.number, e.generation});
  long objects = 0, streams = 0, failed = 0;
  long long bytes = 0;
  for (auto [number, generation] : listed) {
    C_PDF_Object ref;
    ref.type = kPdfReference;
    ref.number = number;
    ref.generation = generation;
    std::unique_ptr<C_PDF_Object> obj;
    try {
      obj.reset(f.store->Resolve(&ref));
    } catch (const C_PDF_Exception&) {
      continue;
    } catch (const C_InternalError&) {
      continue;
    }
    ++objects;
    if (obj->type != kPdfStream) continue;
    ++streams;
    uint8_t* data = nullptr;
    int32_t n = -1;
    try {
      n = DecodeStream(&data, obj.get(), f.store, 0);
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
    delete[] data;
    if (n < 0)
      ++failed;
    else
      bytes += n;
  }
  std::printf("objects %ld streams %ld bytes %lld failed %ld\n", objects, streams, bytes, failed);
  return 0;
}

}  // namespace

int Links(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  int32_t page = folio::PdfInteger(argv[3]);
  C_PDF_PageNode* node = f.document.GetPageWithResources(page, false);
  if (!node) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  const C_PDF_AnnotationList* list = node->annotations;
  for (int32_t key = 0; list && key < list->linkCount; ++key) {
    float x1, y1, x2, y2;
    list->GetLinkRect(key, x1, y1, x2, y2);
    std::printf("link %s %g %g %g %g\n", list->GetLinkUri(key).c_str(), double(x1), double(y1), double(x2),
                double(y2));
  }
  return 0;
}

// One operation record: opcode and operator, then each operand slot up to the last one used
// (numbers, /names, <hex> for counted strings, [n] for an array of n elements, _ for an empty slot).
void PrintOperation(const C_PDF_Operation& op) {
  std::string line = std::to_string(op.opcode) + " " + OperatorName(op.opcode);
  std::string pending;
  for (int slot = 1; slot <= C_PDF_Operation::kSlots; ++slot) {
    std::string item;
    if (op.IsCountedString(slot)) {
      item = "<";
      for (int32_t i = 0; i < op.StringLength(slot); ++i) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", op.Text(slot)[size_t(i)]);
        item += digits;
      }
      item += ">";
    } else if (op.String(slot)) {
      item = std::string("/") + op.String(slot);
    } else if (op.Number(slot) != -1.0) {
      char number[32];
      std::snprintf(number, sizeof number, "%g", op.Number(slot));
      item = number;
    }
    if (item.empty()) {
      pending += " _";
      continue;
    }
    line += pending + " " + item;
    pending.clear();
  }
  if (op.Array() || op.ShowArray()) {
    int elements = 0;
    C_PDF_ShowArrayReader reader(op);
    for (C_PDF_ShowElement e; reader.Next(e);) ++elements;
    line += " [" + std::to_string(elements) + "]";
  }
  if (const C_PDF_ImageRecord* image = op.Image())
    line += " image " + std::to_string(image->width) + "x" + std::to_string(image->height) + " bpc " +
            std::to_string(image->bitsPerComponent) + " data " + std::to_string(image->dataLength);
  std::printf("%s\n", line.c_str());
}

int Ops(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  int32_t page = folio::PdfInteger(argv[3]);
  C_PDF_OperationCache cache(&f.document);
  C_PDF_OperationList* list = cache.GetPageOperations(page);
  if (!list) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  for (const C_PDF_Operation* op = list->firstOperation; op; op = op->next) PrintOperation(*op);
  return 0;
}

// The conversion's first rendering of every page, on a surface without pixels.
int Interpret(OpenFile& f) {
  C_PDF_OperationCache cache(&f.document);
  C_PDF_PageInterpreter interpreter(&cache, &f.document, nullptr, 0);
  const double pixelsPerPoint = 20.0 / 22.5;
  for (int32_t page = 1; page <= f.document.pageCount; ++page) {
    C_PDF_PageNode* node = f.document.GetPage(page, false);
    if (!node) {
      std::printf("%d none\n", page);
      continue;
    }
    const bool sideways = node->rotation % 180 != 0;
    const double height = (sideways ? node->boxWidth : node->boxHeight) * pixelsPerPoint;
    const double width = (sideways ? node->boxHeight : node->boxWidth) * pixelsPerPoint;
    const bool rendered =
        interpreter.RenderPage(page, 1, nullptr, 64.0, 22.5, height, width, 1.0, 0, 0, 0, 0, 0, 0);
    if (!rendered) {
      std::printf("%d none\n", page);
      continue;
    }
    std::printf("%d %d %d %zu\n", page, node->rotation, interpreter.operationIndex, interpreter.savedStates.size());
  }
  return 0;
}

// Draws the glyphs the page's own operations show, one line of text per string on an image
// surface, through the fonts' glyph drawing (text positioning is the text showing's business).
int Glyphs(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  const int32_t page = folio::PdfInteger(argv[3]);
  const double dpi = argc > 4 ? std::max(1, std::min(600, folio::PdfInteger(argv[4]))) : 150.0;
  C_PDF_OperationCache cache(&f.document);
  C_PDF_OperationList* list = cache.GetPageOperations(page);
  C_PDF_PageNode* node = list ? f.document.GetPageWithResources(page, false) : nullptr;
  if (!node) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  const int width = 1275, height = 1650;
  auto surface = folio::platform::Surface::CreateImage(width, height);
  C_PDF_PageInterpreter interpreter(&cache, &f.document, nullptr, 0);
  interpreter.graphics = std::make_unique<folio::platform::Graphics>(*surface);
  interpreter.pageNode = node;
  // Glyphs are drawn with pixels only on pages already analysed (their rules and opaque areas
  // found): so here, and Type 3 glyphs are drawn as a page picture draws them.
  node->analysed = 1;
  interpreter.currentState = std::make_unique<C_PDF_GraphicsState>(1.0, height, width, dpi / 72.0, node);
  C_PDF_FreeTypeRecord* record = &f.document.resourceCache->fonts->freeType;
  C_PDF_Font* font = nullptr;
  double size = 12.0, y = 0;
  int64_t glyphs = 0;
  std::set<const C_PDF_Font*> fonts;
  auto show = [&](const uint8_t* bytes, int32_t count) {
    if (!font || count <= 0) return;
    fonts.insert(font);
    const double points = std::min(std::fabs(size), 200.0);
    const double ppem = points * dpi / 72.0;
    SetGlyphRendering(font, record, 0xFF000000u, points, int32_t(dpi));
    y = y + ppem > height ? ppem : y + ppem;
    double x = 0;
    for (int32_t at = 0; at < count;) {
      int32_t length = 1;
      if (font->kind == C_PDF_Font::kType0) length = font->cidCMap ? CMapCodeLength(font->cidCMap.get(), bytes + at, count - at) : 2;
      length = std::max(1, std::min(length, count - at));
      interpreter.graphics->SetTransform(folio::platform::Matrix(float(ppem), 0, 0, float(-ppem), float(x), float(y)));
      DrawGlyph(&interpreter, record, bytes + at, count - at, length, interpreter.graphics.get(), font, 0, ppem);
      const double advance = GlyphWidth(font, bytes + at, count - at, length, 1);
      x = std::fmod(x + (std::isfinite(advance) ? std::fabs(advance) : 0.0) * ppem, double(width));
      at += length;
      ++glyphs;
    }
  };
  for (const C_PDF_Operation* op = list->firstOperation; op; op = op->next) {
    if (op->opcode == kOpFont) {
      font = op->String(1) ? static_cast<C_PDF_Font*>(node->resources ? node->resources->Lookup(op->String(1), 0, 1, 0, C_PDF_ResourceEntry::kFont)
                                                                        : nullptr)
                           : nullptr;
      size = op->Number(2);
    } else if (op->opcode == kOpShowArray) {
      C_PDF_ShowArrayReader reader(*op);
      for (C_PDF_ShowElement e; reader.Next(e);)
        if (e.kind == C_PDF_ShowElement::kString) show(e.bytes, e.length);
    } else if (op->opcode == kOpShowText || op->opcode == kOpNextLineShow || op->opcode == kOpSpacingNextLineShow) {
      for (int slot = 1; slot <= C_PDF_Operation::kSlots; ++slot)
        if (op->IsCountedString(slot) && op->Text(slot)) show(op->Text(slot), op->StringLength(slot));
    }
  }
  std::printf("glyphs %lld fonts %zu\n", static_cast<long long>(glyphs), fonts.size());
  return 0;
}

// One page of the file with an interpreter of its own, rendered as the conversion renders it: on a
// surface without pixels at zoom 1, the device page as large as the displayed page box.
struct PageRendering {
  C_PDF_OperationCache cache;
  C_PDF_PageInterpreter interpreter;
  int32_t page;
  C_PDF_PageNode* node;

  PageRendering(OpenFile& f, int32_t number)
      : cache(&f.document), interpreter(&cache, &f.document, nullptr, 0), page(number),
        node(f.document.GetPage(number, false)) {}
  // The analysis rendering (skipText 0), or a page picture's (options 0, 0, 1, 1, 1, 0).
  bool Render(bool picture) {
    if (!node) return false;
    const double pixelsPerPoint = 20.0 / 22.5;
    const bool sideways = node->rotation % 180 != 0;
    const double height = (sideways ? node->boxWidth : node->boxHeight) * pixelsPerPoint;
    const double width = (sideways ? node->boxHeight : node->boxWidth) * pixelsPerPoint;
    const uint8_t p = picture ? 1 : 0;
    return interpreter.RenderPage(page, 1, nullptr, 64.0, 22.5, height, width, 1.0, 0, 0, p, p, p, 0);
  }
};

int RulesOfPage(OpenFile& f, int32_t page) {
  PageRendering r(f, page);
  if (!r.Render(false)) {
    std::fprintf(stderr, "error 1 no page %d\n", r.page);
    return 3;
  }
  auto print = [](const char* kind, const auto& rules, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
      std::printf("rule %s %.2f %.2f %.2f\n", kind, rules[i].start, rules[i].end, rules[i].position);
  };
  const C_PDF_PageNode* node = r.node;
  print("h long", node->longHorizontal, node->longHorizontalCount);
  print("h short", node->shortHorizontal, node->shortHorizontalCount);
  print("v long", node->longVertical, node->longVerticalCount);
  print("v short", node->shortVertical, node->shortVerticalCount);
  return 0;
}

// The page rendered as a writer renders a page picture whose vectors become shapes, after the
// analysis rendering. Lines: line X1 Y1 X2 Y2 WIDTH COLOUR OPERATION; polygon N WIDTH COLOUR
// OPERATION X Y ...; opaque X1 Y1 X2 Y2 OPERATION; then vectors COUNT FLAG. Coordinates and widths
// in points; colours as 0xBBGGRR.
int ShapesOfPage(OpenFile& f, int32_t page) {
  PageRendering r(f, page);
  if (!r.Render(false)) {
    std::fprintf(stderr, "error 1 no page %d\n", r.page);
    return 3;
  }
  C_PDF_PageNode* node = r.node;
  C_PDF_PageInterpreter& interpreter = r.interpreter;
  node->analysed = 1;  // a picture is rendered once the page's text is collected
  interpreter.vectorsAsShapes = true;
  r.Render(true);
  interpreter.vectorsAsShapes = false;
  for (const C_PDF_ShapeSegment* s = node->shapeTail; s;) {
    const double w = s->width / 12700.0;
    if (s->kind == 0) {
      std::printf("line %.2f %.2f %.2f %.2f %.3f %06x %d\n", s->x1 / 20.0, s->y1 / 20.0, s->x2 / 20.0, s->y2 / 20.0, w,
                  unsigned(s->colour), s->operation);
      s = s->previous;
      continue;
    }
    if (s->kind != 1) {  // a vertex without its header
      s = s->previous;
      continue;
    }
    const C_PDF_ShapeSegment* header = s;
    uint32_t colour = 0;
    std::string vertices;
    s = s->previous;
    for (int32_t i = 0; i < header->colour && s && s->kind >= 2; ++i, s = s->previous) {
      char xy[64];
      std::snprintf(xy, sizeof xy, " %.2f %.2f", s->x1 / 20.0, s->y1 / 20.0);
      vertices += xy;
      colour = uint32_t(s->colour);
    }
    std::printf("polygon %d %.3f %06x %d%s\n", header->colour, w, colour, header->operation, vertices.c_str());
  }
  for (const C_PDF_ShapeSegment* a = node->opaqueHead; a; a = a->next)
    std::printf("opaque %d %d %d %d %d\n", a->x1, a->y1, a->x2, a->y2, a->operation);
  std::printf("vectors %d %d\n", node->vectorCounter, node->vectorFlag);
  node->FreeShapes();
  return 0;
}

// One page, or with a last page each page of the range after a "page N" line (the corpus runs read
// a whole file in one process). The result is the worst of the pages'.
int EachPage(OpenFile& f, int argc, char** argv, int (*verb)(OpenFile&, int32_t)) {
  if (argc < 4) return Usage();
  const int32_t first = folio::PdfInteger(argv[3]);
  if (argc < 5) return verb(f, first);
  const int32_t last = folio::PdfInteger(argv[4]);
  int rc = 0;
  for (int32_t page = first; page >= 1 && page <= last; ++page) {
    std::printf("page %d\n", page);
    std::fflush(stdout);
    // A page that fails says so and the range goes on, as the conversion goes on to the next page.
    try {
      rc = std::max(rc, verb(f, page));
    } catch (const C_PDF_Exception& e) {
      std::fprintf(stderr, "error %d reader failure on page %d\n", e.code, page);
      rc = 3;
    } catch (const C_InternalError& e) {
      std::fprintf(stderr, "error %d %s on page %d\n", e.number, e.report.c_str(), page);
      rc = 3;
    }
  }
  return rc;
}

// The conversion's first rendering of one page, then its live text items. Line breaks and other
// controls inside an item's text print as blanks, so that one item stays one line.
int Text(OpenFile& f, int argc, char** argv) {
  if (argc < 4) return Usage();
  int32_t page = folio::PdfInteger(argv[3]);
  C_PDF_PageNode* node = f.document.GetPage(page, false);
  if (!node) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  C_PDF_OperationCache cache(&f.document);
  C_PDF_PageInterpreter interpreter(&cache, &f.document, nullptr, 0);
  const double pixelsPerPoint = 20.0 / 22.5;
  const bool sideways = node->rotation % 180 != 0;
  const double height = (sideways ? node->boxWidth : node->boxHeight) * pixelsPerPoint;
  const double width = (sideways ? node->boxHeight : node->boxWidth) * pixelsPerPoint;
  if (!interpreter.RenderPage(page, 1, nullptr, 64.0, 22.5, height, width, 1.0, 0, 0, 0, 0, 0, 0)) {
    std::fprintf(stderr, "error 1 page %d cannot be rendered\n", page);
    return 3;
  }
  C_PDF_OperationList* list = cache.GetPageOperations(page);
  if (!list || !list->pageContent) return 0;
  // Items are measured from the displayed page's top-left corner; they are printed from the media
  // box's, as pdftotext -bbox measures, so that a crop box set into the paper does not move them.
  const double left = double(node->boxOriginX) - node->mediaBox[0];
  const double bottom = double(node->boxOriginY) - node->mediaBox[1];
  const double right = double(node->mediaBox[2]) - node->boxOriginX - node->boxWidth;
  const double top = double(node->mediaBox[3]) - node->boxOriginY - node->boxHeight;
  const int turn = node->rotation / 90 % 4;
  const double dx = turn == 0 ? left : turn == 1 ? bottom : turn == 2 ? right : top;
  const double dy = turn == 0 ? top : turn == 1 ? left : turn == 2 ? bottom : right;
  for (const C_PDF_TextItem* item = list->pageContent->firstItem; item; item = item->next) {
    if (item->vacant || item->kind != C_PDF_TextItem::kText) continue;
    std::string text = folio::test::Utf8(item->text.data(), std::min<int32_t>(item->glyphCount, int32_t(item->text.size())));
    for (char& ch : text)
      if (ch >= 0 && ch < 0x20) ch = ' ';
    std::printf("item %.2f %.2f %.2f %.2f %s\n", item->left + dx, item->top + dy, item->right + dx,
                item->baseline + dy, text.c_str());
  }
  if (list->pageContent->unmappedCodes > 0)
    std::fprintf(stderr, "unmapped %lld\n", static_cast<long long>(list->pageContent->unmappedCodes));
  return 0;
}

// PAGE [normal|frame|simple] of argv rendered as the driver renders it for that writer family, with
// the family's switches set; prints what `report` makes of the page's content. With
// FOLIO_PROBE_TIMING set, the report's time goes to stderr: "report-us N" (bench/layout_share.sh).
template <typename Report>
int LaidOutPage(OpenFile& f, int argc, char** argv, Report report) {
  if (argc < 4) return Usage();
  const int32_t page = folio::PdfInteger(argv[3]);
  folio::test::LayoutFamily family = folio::test::LayoutFamily::kNormal;
  if (argc > 4 && !folio::test::ParseLayoutFamily(argv[4], family)) return Usage();
  folio::test::SetLayoutSwitches(family);
  C_PDF_OperationCache cache(&f.document);
  C_PDF_PageInterpreter interpreter(&cache, &f.document, nullptr, 0);
  C_PDF_PageContent* content = folio::test::RenderPageAsDriver(f.document, cache, interpreter, page);
  if (!content) {
    std::fprintf(stderr, "error 1 page %d cannot be rendered\n", page);
    return 3;
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string text = report(*content, family);
  if (std::getenv("FOLIO_PROBE_TIMING")) {
    const auto spent = std::chrono::steady_clock::now() - start;
    std::fprintf(stderr, "report-us %lld\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(spent).count()));
  }
  std::fputs(text.c_str(), stdout);
  return 0;
}

// The conversion's first rendering of one page as the driver makes it for a writer family, then the
// page's line grouping as that family's writer runs it.
int Lines(OpenFile& f, int argc, char** argv) {
  return LaidOutPage(f, argc, argv, [](C_PDF_PageContent& content, folio::test::LayoutFamily) {
    ReleasePageLayout(&content);
    GroupPageItems(&content);
    return folio::test::LinesReport(content);
  });
}

// The page laid out by a writer family's layout function, block by block.
int Blocks(OpenFile& f, int argc, char** argv) {
  return LaidOutPage(f, argc, argv, [](C_PDF_PageContent& content, folio::test::LayoutFamily family) {
    return folio::test::BlocksReport(content, family);
  });
}

// The page's column groups under the Normal layout, optionally after the detection's events.
int Tables(OpenFile& f, int argc, char** argv) {
  const bool trace = argc > 4 && std::string(argv[4]) == "--trace";
  if (argc > 4 && !trace) return Usage();
  return LaidOutPage(f, std::min(argc, 4), argv, [trace](C_PDF_PageContent& content, folio::test::LayoutFamily) {
    return folio::test::TablesReport(content, trace);
  });
}

// The page picture at a resolution: the conversion's first rendering (which places the page's
// images and collects its text), then the rendering that draws the page, on white paper, written
// as a binary PPM. The page keeps its own rotation: no turn is voted for.
int Render(OpenFile& f, int argc, char** argv) {
  if (argc < 6) return Usage();
  const int32_t page = folio::PdfInteger(argv[3]);
  const double dpi = std::strtod(argv[4], nullptr);
  if (!(dpi >= 1.0 && dpi <= 2400.0)) return Usage();
  C_PDF_PageNode* node = f.document.GetPage(page, false);
  if (!node) {
    std::fprintf(stderr, "error 1 no page %d\n", page);
    return 3;
  }
  node->rotationVoteDone = 1;
  const double pixelsPerPoint = dpi / 72.0;
  const bool sideways = node->rotation % 180 != 0;
  const double height = (sideways ? node->boxWidth : node->boxHeight) * pixelsPerPoint;
  const double width = (sideways ? node->boxHeight : node->boxWidth) * pixelsPerPoint;
  const int w = int(std::ceil(width - 0.01)), h = int(std::ceil(height - 0.01));
  auto surface = folio::platform::Surface::CreateImage(std::max(w, 1), std::max(h, 1));
  if (!surface) {
    std::fprintf(stderr, "error -2 page %d too large at %g dpi\n", page, dpi);
    return 3;
  }
  C_PDF_OperationCache cache(&f.document);
  C_PDF_PageInterpreter interpreter(&cache, &f.document, nullptr, 0);
  const double twips = 20.0 / pixelsPerPoint;
  interpreter.RenderPage(page, 1, nullptr, dpi, twips, height, width, 1.0, 0, 0, 0, 0, 0, 0);
  if (!interpreter.RenderPage(page, 1, surface.get(), dpi, twips, height, width, 1.0, 0, 0, 0, 0, 0, 0)) {
    std::fprintf(stderr, "error 1 page %d cannot be rendered\n", page);
    return 3;
  }
  FILE* out = std::fopen(argv[5], "wb");
  if (!out) {
    std::fprintf(stderr, "error 5 cannot write %s\n", argv[5]);
    return 3;
  }
  std::fprintf(out, "P6\n%d %d\n255\n", surface->Width(), surface->Height());
  std::vector<uint8_t> row(size_t(surface->Width()) * 3);
  const uint8_t* data = surface->Data();
  for (int y = 0; y < surface->Height(); ++y) {
    for (int x = 0; x < surface->Width(); ++x) {
      // Premultiplied; a pixel left transparent shows the paper.
      uint32_t p;
      std::memcpy(&p, data + size_t(y) * size_t(surface->Stride()) + size_t(x) * 4, 4);
      const uint32_t a = p >> 24;
      for (int c = 0; c < 3; ++c)
        row[size_t(x) * 3 + size_t(c)] = uint8_t(((p >> (16 - 8 * c)) & 255) + (255 - a));
    }
    std::fwrite(row.data(), 1, row.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 3;
}

// The whole conversion pass, with a writer that writes nothing and counts the pages and text items
// it is given: drive RESULT PAGES ITEMS. Why a conversion failed goes to stderr.
int Drive(int argc, char** argv) {
  const std::string layout = argc > 3 ? argv[3] : "normal";
  const int32_t mode = layout == "normal"  ? kLayoutNormal
                       : layout == "frame" ? kLayoutFrame
                       : layout == "simple" ? kLayoutSimple
                                            : 0;
  if (!mode) return Usage();
  C_PageTally tally;
  int failure = 0;
  ActiveConversionSeams.makeWriter = [&](int32_t) { return std::make_unique<C_CountingWriter>(tally); };
  ActiveConversionSeams.onFailure = [&](std::exception_ptr e) {
    failure = 3;
    try {
      std::rethrow_exception(e);
    } catch (const C_PDF_Exception& x) {
      std::fprintf(stderr, "error %d reader failure\n", x.code);
      failure = 2;
    } catch (const C_InternalError& x) {
      std::fprintf(stderr, "error %d %s\n", x.number, x.report.c_str());
    } catch (const std::bad_alloc&) {
      std::fprintf(stderr, "error -2 out of memory\n");
    } catch (const std::exception& x) {
      std::fprintf(stderr, "error -1 %s\n", x.what());
    } catch (...) {
      std::fprintf(stderr, "error -1 unknown failure\n");
    }
  };
  const bool converted = ConvertPdfPathsToRtf(argv[2], "", "", mode, 0);
  std::printf("drive %d %d %lld\n", converted ? 1 : 0, tally.pages, static_cast<long long>(tally.items));
  return converted ? 0 : failure;
}

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  std::string verb = argv[1];
  if (verb == "drive") return Drive(argc, argv);
  if (verb != "objects" && verb != "stream" && verb != "xref" && verb != "pages" && verb != "contents" &&
      verb != "links" && verb != "ops" && verb != "interpret" && verb != "render" && verb != "text" && verb != "rules" && verb != "lines" && verb != "blocks" &&
      verb != "tables" &&
      verb != "shapes" && verb != "glyphs")
    return Usage();
  int rc;
  try {
    OpenFile f(argv[2], verb == "objects" || verb == "stream" || verb == "xref");
    try {
      rc = verb == "objects"    ? Objects(f)
           : verb == "xref"     ? XRef(f)
           : verb == "pages"    ? Pages(f)
           : verb == "contents" ? Contents(f, argc, argv)
           : verb == "links"    ? Links(f, argc, argv)
           : verb == "ops"      ? Ops(f, argc, argv)
           : verb == "interpret" ? Interpret(f)
           : verb == "render"   ? Render(f, argc, argv)
           : verb == "text"     ? Text(f, argc, argv)
           : verb == "lines"    ? Lines(f, argc, argv)
           : verb == "blocks"   ? Blocks(f, argc, argv)
           : verb == "tables"   ? Tables(f, argc, argv)
           : verb == "rules"    ? EachPage(f, argc, argv, RulesOfPage)
           : verb == "shapes"   ? EachPage(f, argc, argv, ShapesOfPage)
           : verb == "glyphs"   ? Glyphs(f, argc, argv)
                                : Stream(f, argc, argv);
    } catch (const C_PDF_Exception& e) {
      std::fprintf(stderr, "error %d reader failure\n", e.code);
      rc = 3;
    } catch (const C_InternalError& e) {
      std::fprintf(stderr, "error %d %s\n", e.number, e.report.c_str());
      rc = 3;
    }
  } catch (const C_PDF_Exception& e) {
    std::fprintf(stderr, "error %d cannot open %s\n", e.code, argv[2]);
    rc = 2;
  } catch (const C_InternalError& e) {
    std::fprintf(stderr, "error %d %s\n", e.number, e.report.c_str());
    rc = 2;
  } catch (const std::bad_alloc&) {
    std::fprintf(stderr, "error -2 out of memory\n");
    rc = 2;
  }
  FreeDecodeScratch();
  return rc;
}
