#include "content/glyph_names.h"

#include <cstring>

void GlyphNameTable::Build(GlyphNameTable* table, const GlyphNamePair* pairs) {
  table->pairs_ = pairs;
  for (int32_t& slot : table->index_) slot = -1;
  for (int32_t i = 0; pairs[i].name != nullptr || pairs[i].code != 0; ++i) {
    if (pairs[i].name == nullptr) continue;  // a separator
    auto first = static_cast<signed char>(pairs[i].name[0]);
    if (first > 0 && table->index_[first] < 0) table->index_[first] = i;
  }
}

bool GlyphNameTable::Lookup(const GlyphNameTable* table, const char* name, uint16_t& code) {
  if (table == nullptr || name == nullptr) return false;
  auto first = static_cast<signed char>(name[0]);
  if (first <= 0) return false;
  int32_t i = table->index_[first];
  if (i < 0) return false;
  for (const GlyphNamePair* p = table->pairs_ + i; p->name != nullptr; ++p)
    if (std::strcmp(p->name, name) == 0) {
      code = p->code;
      return true;
    }
  return false;
}

bool GlyphNameTable::ReverseLookup(const GlyphNameTable* table, uint16_t code, const char*& name) {
  if (table == nullptr) return false;
  for (const GlyphNamePair* p = table->pairs_;; ++p) {
    if (p->name == nullptr) {
      if (p->code == 0) return false;  // the end pair
      continue;                        // a separator
    }
    if (p->code == code) {
      name = p->name;
      return true;
    }
  }
}
