// Text boxes of the Normal layout: an item set apart from the running text, written in a shape of
// its own at its page position with the scale and spacing that give it its printed width.
#include <algorithm>

#include "common/conversion_options.h"
#include "content/text_item.h"
#include "rtf/column_block.h"
#include "rtf/flow_units.h"
#include "rtf/flow_writer.h"
#include "rtf/line_writer.h"

namespace folio::rtf {
namespace {

constexpr int32_t kTextBoxNumber = 10001;

}  // namespace

C_TextBoxBox TextBoxBox(const C_PDF_TextItem& item, double natural, double marginTop) {
  C_TextBoxBox box;
  const double w = double(item.right) - item.left;
  box.scale = natural > 5.0 ? 100.0 * w / natural : 100.0;
  box.left = std::min(Trunc(20.0 * item.left) - 140, kMaxPosition);
  box.top = std::min(Trunc(20.0 * (item.top - marginTop)), kMaxPosition);
  box.right = std::min(Trunc(20.0 * (item.left + w * box.scale / 100.0) + 100.0 * item.meanSize), kMaxPosition);
  const double pad = std::max(0.1 * (double(item.baseline) - item.top), 10.0);
  box.bottom = std::clamp(Trunc(20.0 * (item.baseline - marginTop + pad)), 1, kMaxPosition);
  box.spacing = Trunc(14.8 * item.meanSize);
  return box;
}

void C_RTF_FlowWriter::WriteTextBox(int32_t number, C_PDF_TextItem& item, int32_t left, int32_t top, int32_t right,
                                    int32_t bottom, int32_t spacing, double scale) {
  out.Printf("\n\n{\\shp {\\*\\shpinst\\shpleft%d\\shptop%d\\shpright%d\\shpbottom%d\\shpfhdr0\\shpbxpage\\shpbypage"
             "\\shpwr3\\shpwrk0\\shpfblwtxt1\\shpz%d\\shplid%d",
             left, top, right, bottom, number, number);
  out.Append("\n{\\sp{\\sn shapeType}{\\sv 202}}{\\sp{\\sn fFlipH}{\\sv 0}}{\\sp{\\sn fFlipV}{\\sv 0}}"
             "{\\sp{\\sn fRecolorFillAsPicture}{\\sv 0}}{\\sp{\\sn fUseShapeAnchor}{\\sv 0}}{\\sp{\\sn fLine}{\\sv 0}}"
             "{\\sp{\\sn fFilled}{\\sv 0}}{\\sp{\\sn fLayoutInCell}{\\sv 1}}{\\sp{\\sn fBehindDocument}{\\sv 1}}");
  out.Printf("{\\shptxt\\pard\\plain \\qj\\sl%d \\li0\\ri0 ", spacing);
  const int32_t h = Trunc(2.0 * item.meanSize);
  const int32_t units = ItemUnits(item);
  WriteCharacterFit(item, units, double(item.right) - item.left, ComputeCharExpansion(h, units, scale),
                    ComputeCharScale(h, units, IsNumberItem(item), scale));
  WriteTextItem(item, 0, true, true);
  out.Append("{\\par}}}}");
  // The box's text ends inside its own group: the text after it must name its run format again.
  currentStyleId = 0;
}

void C_RTF_FlowWriter::WriteTextBoxInPlace(C_PDF_TextItem& item) {
  // The box sets its text 72 twips below its top edge.
  const C_TextBoxBox box = TextBoxBox(item, MeasureTextItem(item), Options.MarginTop);
  WriteTextBox(kTextBoxNumber, item, box.left, box.top - 72, box.right, box.bottom, box.spacing, box.scale);
}

void C_RTF_FlowWriter::WritePageTextBoxes() {
  for (C_PDF_TextItem* item : textBoxItems) {
    const C_TextBoxBox box = TextBoxBox(*item, MeasureTextItem(*item), Options.MarginTop);
    WriteTextBox(kTextBoxNumber, *item, box.left, box.top, box.right, box.bottom, box.spacing, box.scale);
  }
  textBoxItems.clear();
}

}  // namespace folio::rtf
