#include "convert/layout_writer.h"

std::unique_ptr<C_LayoutWriter> MakeLayoutWriter(int32_t) {
  // The RTF writers join here, one per layout family; until then no layout has a writer.
  return nullptr;
}
