/*
 * Resets and frees a page's text store. Initialize only sets starting values, while Release, which
 * the destructor also runs, frees the layout's records through the installed function pointers and
 * then both item chains. A store already filled must go through Release before Initialize, which
 * nulls the pointers without freeing what they point to.
 */
#include "content/page_content.h"


#include "content/text_item.h"

C_PageLayoutReleasers PageLayoutReleasers;

namespace {

// Frees a chain along its next links. Items of one chain can also sit in the other (the layout
// copies them), but never the same object: every item is freed once.
void FreeChain(C_PDF_TextItem*& head) {
  C_PDF_TextItem* item = head;
  head = nullptr;
  while (item) {
    C_PDF_TextItem* next = item->next;
    item->Release();
    delete item;
    item = next;
  }
}

}  // namespace

void C_PDF_PageContent::Initialize(C_PDF_Document* doc, C_PDF_PageNode* node, uint8_t flag, double spacing1,
                                   double, double, double, double) {
  document = doc;
  builderFlag = flag;
  currentItem = lastFinishedItem = nullptr;
  lastCode = 0;
  lastGlyphY = std::numeric_limits<float>::quiet_NaN();
  underscoreSeen = 0;
  lastDotX = lastDotY = 0.0;
  dotCount = 0;
  leaderFlag = 0;
  spacingFactor = spacing1;
  LineBands.Clear();
  LineList = nullptr;
  pageNode = node;
  done = 0;
  pageKind = 0;
  scanWords.clear();
  dots.clear();
  firstItem = nullptr;
  CellItems = nullptr;
  // Swapping with an empty vector gives the memory back; clear() could keep it allocated.
  std::vector<int32_t>().swap(ColumnMaxGlyphs);
  LineCount = ColumnCount = MaxBandId = 0;
  BlockBounds = C_BlockBounds();
  ColumnGroups.Clear();
  GroupCount = 0;
  interpreter = nullptr;
}

void C_PDF_PageContent::Release() {
  // Slots that were never used form an empty range, so this loop allocates nothing.
  for (C_LineBand*& band : LineBands) {
    if (band && PageLayoutReleasers.lineBand) PageLayoutReleasers.lineBand(band);
    band = nullptr;
  }
  LineBands.Clear();
  if (LineList && PageLayoutReleasers.coordList) PageLayoutReleasers.coordList(LineList);
  LineList = nullptr;
  for (C_ColumnGroup*& group : ColumnGroups) {
    if (group && PageLayoutReleasers.columnGroup) PageLayoutReleasers.columnGroup(group);
    group = nullptr;
  }
  ColumnGroups.Clear();
  GroupCount = 0;
  FreeChain(firstItem);
  FreeChain(CellItems);
  // Neither pointer may outlive the items freed above.
  currentItem = lastFinishedItem = nullptr;
}
