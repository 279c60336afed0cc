// Column-group detection: a hand-placed page of a 60 x 80 grid of cells, and every page (up to 60
// a file) of the corpus in FOLIO_CORPUS_DIR (default ../shared/corpus/pdfs). For the corpus it
// reports, per page, the analysis rendering, the whole Normal layout and the detection alone, so
// that the layout's share of a conversion can be read beside `pdfprobe drive` (bench/layout_share.sh).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/operation_cache.h"
#include "content/page_content.h"
#include "content/page_interpreter.h"
#include "content/text_item.h"
#include "fixtures/layout_probe.h"
#include "layout/alignment_columns.h"
#include "layout/cell_items.h"
#include "layout/column_groups.h"
#include "layout/line_grouping.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// A cell chain of 80 rows of 60 numbers, as the cell items of a dense table.
void FillGrid(C_PDF_PageContent& content) {
  C_PDF_TextItem* last = nullptr;
  for (int row = 1; row <= 80; ++row)
    for (int column = 0; column < 60; ++column) {
      // Cells are 8 units wide on a pitch of 12, which leaves a gap of 4 between columns. Rows are
      // 6 high on a pitch of 9. The last column spans 718 to 726, and the baselines run from 29 to
      // 740.
      const float left = 10.0f + 12.0f * float(column), baseline = 20.0f + 9.0f * float(row);
      auto* item = new C_PDF_TextItem(left, baseline, left + 8.0f, baseline - 6.0f, 0);
      item->vacant = 0;
      item->right = item->end = item->farRight = left + 8.0f;
      item->meanSize = 6.0;
      item->LineNumber = row;
      item->ColumnNumber = column + 1;
      const std::u16string text = u"88";
      item->text.assign(text.begin(), text.end());
      // The text carries a closing zero that glyphCount does not include: three stored units, two
      // glyphs.
      item->text.push_back(0);
      item->glyphCount = 2;
      // Links the chain in both directions, row by row and left to right. The first item becomes
      // the head and has a null previous.
      if (last) last->next = item;
      else content.CellItems = item;
      item->previous = last;
      last = item;
    }
}

void Grid60x80(benchmark::State& state) {
  Options.NormalLayout = true;
  C_PDF_PageNode node;
  // Tall enough for the grid, whose last baseline is at 740.
  node.writerPageHeight = 792;
  // The counter is global and keeps growing, so the value at the start is subtracted at the end.
  // The reported figure is the total over all iterations of this run, not a figure per iteration.
  const uint64_t hits = ColumnScanBoundHits;
  int32_t groups = 0;
  for (auto _ : state) {
    // Detection writes its result into the content, so each iteration gets a newly filled one.
    // Filling it stays outside the manual clock.
    C_PDF_PageContent content;
    FillGrid(content);
    const auto start = Clock::now();
    DetectColumnGroups(&content, &node);
    state.SetIterationTime(Seconds(start));
    groups = content.GroupCount;
  }
  state.counters["groups"] = groups;
  state.counters["bound_hits"] = double(ColumnScanBoundHits - hits);
}
BENCHMARK(Grid60x80)->UseManualTime()->Unit(benchmark::kMicrosecond);

// The Normal layout's steps before the detection, as LayoutNormalPage runs them.
void CellsOf(C_PDF_PageContent* content) {
  // The caller has already run the full layout on this content, so that result is released before
  // the steps are run again from grouping onwards.
  ReleasePageLayout(content);
  GroupPageItems(content);
  BuildAlignmentColumns(content);
  NumberLines(content);
  NumberColumns(content);
  OrderColumnsByX(content);
  content->CellItems = BuildCellItems(content);
}

void CorpusPages(benchmark::State& state) {
  const char* dir = std::getenv("FOLIO_CORPUS_DIR");
  const std::filesystem::path corpus = dir ? dir : "../shared/corpus/pdfs";
  std::vector<std::filesystem::path> files;
  std::error_code error;
  // With the error_code overload a missing directory gives an empty range instead of an exception,
  // and the run ends in the skip below. Subdirectories are not entered, and the extension must be
  // lower case.
  for (const auto& entry : std::filesystem::directory_iterator(corpus, error))
    if (entry.path().extension() == ".pdf") files.push_back(entry.path());
  if (files.empty()) {
    state.SkipWithError("no corpus files");
    return;
  }
  folio::test::SetLayoutSwitches(folio::test::LayoutFamily::kNormal);
  for (auto _ : state) {
    double render = 0, layout = 0, detection = 0;
    int64_t pages = 0, groups = 0;
    const uint64_t hits = ColumnScanBoundHits;
    for (const auto& file : files) {
      try {
        C_PDF_Document document;
        if (!document.Open(file.c_str(), "")) continue;
        // The cache and the interpreter are shared by the pages of one file and made anew for the
        // next.
        C_PDF_OperationCache cache(&document);
        C_PDF_PageInterpreter interpreter(&cache, &document, nullptr, 0);
        for (int32_t p = 1; p <= std::min(document.pageCount, 60); ++p) {
          auto start = Clock::now();
          C_PDF_PageContent* content = folio::test::RenderPageAsDriver(document, cache, interpreter, p);
          render += Seconds(start);
          if (!content) continue;
          ++pages;
          // Times the whole layout. The group count has to be read right after it, because CellsOf
          // releases this layout.
          start = Clock::now();
          LayoutNormalPage(content, content->pageNode);
          layout += Seconds(start);
          groups += content->GroupCount;
          // Rebuilds the input of the detection with the clock stopped, so that the next
          // measurement holds DetectColumnGroups alone. A page without cell items is not detected
          // again but still counts in pages.
          CellsOf(content);
          if (content->CellItems) {
            start = Clock::now();
            DetectColumnGroups(content, content->pageNode);
            detection += Seconds(start);
          }
          ReleasePageLayout(content);
        }
        document.Close();
      } catch (...) {
        // A file the reader refuses counts no page.
      }
    }
    // Only the detection counts as the benchmark's time; rendering and layout appear as counters.
    state.SetIterationTime(detection);
    state.counters["pages"] = double(pages);
    state.counters["groups"] = double(groups);
    // The difference spans the entire pass, so it takes in hits from LayoutNormalPage as well as
    // from the separate detection.
    state.counters["bound_hits"] = double(ColumnScanBoundHits - hits);
    // Seconds become microseconds per page: 0.5 s over 200 pages gives 2500. The lower bound of 1
    // avoids a division by zero when no page was rendered.
    state.counters["render_us_per_page"] = 1e6 * render / double(std::max<int64_t>(pages, 1));
    state.counters["layout_us_per_page"] = 1e6 * layout / double(std::max<int64_t>(pages, 1));
    state.counters["detection_us_per_page"] = 1e6 * detection / double(std::max<int64_t>(pages, 1));
    state.counters["layout_s"] = layout;
    state.counters["render_s"] = render;
  }
}
// A single iteration, since one pass already goes through the whole corpus.
BENCHMARK(CorpusPages)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
