#pragma once
// Test helper: a page content whose text items are placed by hand, for the layout's tests.
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/page_content.h"
#include "content/text_item.h"
#include "layout/coord_list.h"
#include "layout/line_grouping.h"

namespace folio::test {

class Switches {
 public:
  explicit Switches(bool normal) : normal_(Options.NormalLayout), ocr_(Options.UseOCR) {
    Options.NormalLayout = normal;
    Options.UseOCR = 1;
  }
  ~Switches() {
    Options.NormalLayout = normal_;
    Options.UseOCR = ocr_;
  }

 private:
  bool normal_;
  int32_t ocr_;
};

// A page content whose items are placed by hand, in the order added.
class Page {
 public:
  ~Page() { content.Release(); }

  C_PDF_TextItem* Add(float left, float right, float baseline, const std::u16string& text, bool numeric = false,
                      double size = 10.0) {
    auto* item = new C_PDF_TextItem(left, baseline, right, baseline - float(size), 0);
    item->vacant = 0;
    item->isText = 1;
    item->right = item->end = item->farRight = right;
    item->meanSize = size;
    item->numeric = numeric ? 1 : 0;
    item->text.assign(text.begin(), text.end());
    item->text.push_back(0);
    item->glyphCount = int32_t(text.size());
    if (last_) last_->next = item;
    else content.firstItem = item;
    item->previous = last_;
    last_ = item;
    return item;
  }
  // One line of items at these left edges, each `width` wide (numbers when `numeric`).
  void Row(float baseline, const std::vector<float>& lefts, float width = 40.0f, bool numeric = false) {
    for (float left : lefts) Add(left, left + width, baseline, numeric ? u"12" : u"Word", numeric);
  }
  // A line of one item from 72 to `right`.
  void Prose(float baseline, float right = 540.0f) { Add(72.0f, right, baseline, u"running text"); }

  // Kind of each line, top to bottom: 'T' text, 't' table, 's' table line of spread text.
  std::string Kinds() {
    std::string out;
    for (const C_CoordNode* n = content.LineList->head; n; n = n->next) {
      char kind = n->textLine ? 'T' : 't';
      for (const C_PDF_TextItem* it = content.firstItem; it; it = it->next)
        if (!n->textLine && it->IsSpreadText && content.LineList->FindNearest(LineLookupKey(it)) == n) kind = 's';
      out += kind;
    }
    return out;
  }
  std::vector<int32_t> Bands() {
    std::vector<int32_t> out;
    for (const C_CoordNode* n = content.LineList->head; n; n = n->next) out.push_back(n->bandId);
    return out;
  }
  void Group() {
    ReleasePageLayout(&content);
    GroupPageItems(&content);
  }

  C_PDF_PageContent content;

 private:
  C_PDF_TextItem* last_ = nullptr;
};

}  // namespace folio::test
