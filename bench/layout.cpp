// The layout of one page by each writer family: a hand-placed page of 10,000 items on 1,000 lines
// (a table band of ten columns), and a corpus page given as FOLIO_LAYOUT_PDF and FOLIO_LAYOUT_PAGE.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "fixtures/layout_probe.h"
#include "layout/cell_items.h"
#include "layout/line_grouping.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

// Builds a doubly linked list in reading order, line by line. Items are 30 wide and start 55
// apart, leaving gaps of 25 between columns; lines are 12 apart.
void FillGrid(C_PDF_PageContent& content) {
  C_PDF_TextItem* last = nullptr;
  for (int line = 0; line < 1000; ++line)
    for (int column = 0; column < 10; ++column) {
      const float left = 40.0f + 55.0f * float(column), baseline = 20.0f + 12.0f * float(line);
      auto* item = new C_PDF_TextItem(left, baseline, left + 30.0f, baseline - 9.0f, 0);
      item->vacant = 0;
      item->right = item->end = item->farRight = left + 30.0f;
      item->meanSize = 9.0;
      const std::u16string text = u"cell" + std::u16string(1, char16_t(u'0' + column));
      item->text.assign(text.begin(), text.end());
      // The text ends with a zero that glyphCount leaves out: "cell3" stores six characters and
      // counts five.
      item->text.push_back(0);
      item->glyphCount = int32_t(text.size());
      // The very first item becomes the head of the list and keeps a null previous.
      if (last) last->next = item;
      else content.firstItem = item;
      item->previous = last;
      last = item;
    }
}

void LayOut(benchmark::State& state, C_PDF_PageContent& content, folio::test::LayoutFamily family) {
  // The switches are set once, outside the timed loop. Each iteration then lays out the same
  // content object, which isn't rebuilt in between.
  folio::test::SetLayoutSwitches(family);
  for (auto _ : state) {
    C_PDF_TextItem* first = family == folio::test::LayoutFamily::kNormal ? LayoutNormalPage(&content, content.pageNode)
                                                                         : LayoutFramePage(&content);
    benchmark::DoNotOptimize(first);
  }
}

void Grid(benchmark::State& state) {
  C_PDF_PageContent content;
  FillGrid(content);
  // The benchmark's arguments 0 and 1 are cast straight to LayoutFamily.
  LayOut(state, content, folio::test::LayoutFamily(state.range(0)));
}
BENCHMARK(Grid)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The cell items alone, on the grid page laid out once: one cell per item.
void GridCellItems(benchmark::State& state) {
  C_PDF_PageContent content;
  FillGrid(content);
  folio::test::SetLayoutSwitches(folio::test::LayoutFamily::kNormal);
  // BuildCellItems works on a page already laid out, so the layout runs once here and stays out of
  // the timing.
  LayoutNormalPage(&content, content.pageNode);
  for (auto _ : state) {
    content.CellItems = BuildCellItems(&content);
    benchmark::DoNotOptimize(content.CellItems);
  }
}
BENCHMARK(GridCellItems)->Unit(benchmark::kMillisecond);

void CorpusPage(benchmark::State& state) {
  const char* path = std::getenv("FOLIO_LAYOUT_PDF");
  if (!path) {
    state.SkipWithError("FOLIO_LAYOUT_PDF not set");
    return;
  }
  const char* pageText = std::getenv("FOLIO_LAYOUT_PAGE");
  // Without the variable, page 1 is used; text that isn't a number gives 0.
  const int32_t page = pageText ? std::atoi(pageText) : 1;
  C_PDF_Document document;
  try {
    document.Open(path, nullptr);
  } catch (...) {
    state.SkipWithError("cannot open the file");
    return;
  }
  // The cache and the interpreter are given the document's address. Declared after it, they are
  // destroyed before it.
  C_PDF_OperationCache cache(&document);
  C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
  // The page is also rendered under the family's switches, so they are set before the rendering
  // and not only in LayOut.
  folio::test::SetLayoutSwitches(folio::test::LayoutFamily(state.range(0)));
  C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, page);
  // Rendering is done before LayOut starts its loop, so only the layout is timed.
  if (!content) {
    state.SkipWithError("cannot render the page");
    return;
  }
  LayOut(state, *content, folio::test::LayoutFamily(state.range(0)));
}
BENCHMARK(CorpusPage)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
