#include "content/text_item.h"

#include <algorithm>
#include <atomic>

namespace {

// Counts constructions for the whole process; never reset, so serials of two conversions in one
// process do not repeat (until the 32-bit count wraps).
std::atomic<uint32_t> NextSerial{0};

}  // namespace

uint32_t C_PDF_TextItem::PeekNextSerial() { return NextSerial.load(); }

void C_PDF_TextItem::AllocateGlyphArrays(int32_t units) {
  capacity = units;
  numberScan.Forget();
  text.Clear(size_t(units));
  styles.Clear(size_t(units));
  positions.Clear(size_t(units));
}

C_PDF_TextItem::C_PDF_TextItem(float leftX, float baselineY, float rightX, float topY, uint8_t flag)
    : builderFlag(flag) {
  AllocateGlyphArrays(kInitialCapacity);
  serial = static_cast<int32_t>(NextSerial.fetch_add(1));
  left = leftX;
  baseline = baselineY;
  top = topY;
  right = rightX;
  Reset(leftX, baselineY, rightX, topY, 0, -1, flag, 0);
}

void C_PDF_TextItem::Reset(float leftX, float baselineY, float rightX, float topY, int32_t operation,
                           int32_t placement, uint8_t flag, int32_t newAngle) {
  next = previous = predecessor = nullptr;
  kind = kText;
  inlinePicture = nullptr;
  linkTarget.reset();
  pictureOrientation = 0;
  AllocateGlyphArrays(kInitialCapacity);
  glyphCount = 0;
  BandId = LineNumber = LineKey = ColumnNumber = -1;
  LineGroupKey = kNoLineGroup;
  vacant = 1;
  splitOff = 0;
  isText = 1;  // a text item again, live once its first glyph is in
  date = 0;
  GroupColumn = 1;
  meanSize = 0.0;
  meanGlyphWidth = 0.0f;
  lastGlyphHeight = 0.0f;
  AlignClass = ParaAlign = 0;
  GroupId = GroupBoundary = 0;
  drawnLabel = 0;
  cropX = cropY = 0.0f;
  cropWidth = cropHeight = 1.0f;
  left = leftX;
  baseline = baselineY;
  top = topY;
  operationIndex = operation;
  angle = newAngle;
  placementNumber = placement;
  builderFlag = flag;
  if (newAngle != 0) right = rightX;
  // The builder reuses an emptied item for the next glyph. Runs kept from its old text would index
  // units that no longer exist and a still-open link would keep growing over the new text.
  linkRunCount = 0;
  openLink = -1;
  for (C_PDF_LinkRun& run : linkRuns) run = C_PDF_LinkRun();
  scriptRunCount = 0;
  if (scriptRuns) std::fill_n(scriptRuns.get(), kScriptRuns, C_PDF_ScriptRun());
}

C_PDF_ScriptRun* C_PDF_TextItem::ScriptRunsForWrite() {
  if (!scriptRuns) scriptRuns = std::make_unique<C_PDF_ScriptRun[]>(kScriptRuns);
  return scriptRuns.get();
}

C_PDF_TextItem* C_PDF_TextItem::CopyFrom(const C_PDF_TextItem& s) {
  auto* c = new C_PDF_TextItem();
  c->next = s.next;
  c->previous = s.previous;
  c->predecessor = s.predecessor;
  c->vacant = s.vacant;
  c->splitOff = s.splitOff;
  c->isText = s.isText;
  c->date = s.date;
  // The arrays take the source's capacity; styles and positions are copied whole, the text up to
  // its terminating zero.
  // A released source has no arrays left: the copy then gets empty ones of the same capacity.
  c->AllocateGlyphArrays(std::max(s.capacity, 0));
  c->styles.CopyUnits(s.styles, s.styles.size());
  c->positions.CopyUnits(s.positions, s.positions.size());
  size_t textEnd = 0;
  while (textEnd < std::min(s.text.size(), c->text.size()) && s.text[textEnd] != u'\0') ++textEnd;
  c->text.CopyUnits(s.text, textEnd);
  c->glyphCount = s.glyphCount;
  c->commonStyle = s.commonStyle;
  c->meanSize = s.meanSize;
  c->reservedSize = s.reservedSize;
  c->left = s.left;
  c->right = s.right;
  c->end = s.end;
  c->farRight = s.farRight;
  c->baseline = s.baseline;
  c->top = s.top;
  c->operationIndex = s.operationIndex;
  c->angle = s.angle;
  c->meanGlyphWidth = s.meanGlyphWidth;
  c->lastGlyphHeight = s.lastGlyphHeight;
  c->IsTextLine = s.IsTextLine;
  c->IsSpreadText = s.IsSpreadText;
  c->AlignClass = s.AlignClass;
  c->ParaAlign = s.ParaAlign;
  c->BandId = s.BandId;
  c->LineNumber = s.LineNumber;
  c->LineKey = s.LineKey;
  c->LineGroupKey = s.LineGroupKey;
  c->ColumnNumber = s.ColumnNumber;
  c->GroupColumn = s.GroupColumn;
  c->ParagraphEnd = s.ParagraphEnd;
  c->drawnLabel = s.drawnLabel;
  c->numeric = s.numeric;
  c->afterLeader = s.afterLeader;
  c->linkRunCount = s.linkRunCount;
  c->openLink = s.openLink;
  for (int i = 0; i < kLinkRuns; ++i) c->linkRuns[i] = s.linkRuns[i];
  c->scriptRuns = std::make_unique<C_PDF_ScriptRun[]>(kScriptRuns);
  c->scriptRunCount = s.scriptRunCount;
  if (s.scriptRuns) {
    int used = std::clamp(s.scriptRunCount, 0, kScriptRuns);
    std::copy_n(s.scriptRuns.get(), used, c->scriptRuns.get());
  }
  c->GroupId = s.GroupId;
  c->GroupBoundary = s.GroupBoundary;
  c->builderFlag = s.builderFlag;
  c->serial = s.serial;
  c->kind = s.kind;
  c->inlinePicture = s.inlinePicture;
  c->pictureObjectNumber = s.pictureObjectNumber;
  c->pictureGeneration = s.pictureGeneration;
  if (s.linkTarget) c->linkTarget = std::make_unique<std::string>(*s.linkTarget);
  c->colour = s.colour;
  c->pictureOrientation = s.pictureOrientation;
  c->cropX = s.cropX;
  c->cropY = s.cropY;
  c->cropWidth = s.cropWidth;
  c->cropHeight = s.cropHeight;
  c->placementNumber = s.placementNumber;
  c->skipMark = s.skipMark;
  c->textBoxMark = s.textBoxMark;
  c->measuredWidth = s.measuredWidth;
  c->font = s.font;
  if (s.imageName) c->imageName = std::make_unique<std::string>(*s.imageName);
  c->samplingValue = s.samplingValue;
  return c;
}

void C_PDF_TextItem::Release() {
  text.Release();
  styles.Release();
  positions.Release();
  linkTarget.reset();
  imageName.reset();
  scriptRuns.reset();
  for (C_PDF_LinkRun& run : linkRuns) std::string().swap(run.uri);
}

void C_PDF_TextItem::ReserveForAppend() {
  if (glyphCount < capacity - kGrowMargin) return;
  int32_t grown = capacity + kCapacityStep;
  text.resize(size_t(grown));
  styles.resize(size_t(grown));
  positions.resize(size_t(grown));
  capacity = grown;
}
