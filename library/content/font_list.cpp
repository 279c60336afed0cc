#include "content/font_list.h"

C_PDF_FontList::~C_PDF_FontList() {
  // Unlink one entry at a time: a long list must not free itself recursively.
  while (first) first = std::move(first->next);
}
