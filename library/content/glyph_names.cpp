/*
 * Turns a pair array into one hash map per direction, which the lookups then only read. The maps
 * point into the array's strings, so the array must outlive the table. A failed lookup leaves its
 * output argument untouched.
 */
#include "content/glyph_names.h"

#include <string_view>

void GlyphNameTable::Build(GlyphNameTable* table, const GlyphNamePair* pairs) {
  table->pairs_ = pairs;
  for (int32_t& slot : table->index_) slot = -1;
  // Only a null name with code 0 ends the scan, so the pair (".notdef", 0) does not.
  for (int32_t i = 0; pairs[i].name != nullptr || pairs[i].code != 0; ++i) {
    if (pairs[i].name == nullptr) continue;  // a separator
    auto first = static_cast<signed char>(pairs[i].name[0]);
    if (first > 0 && table->index_[first] < 0) table->index_[first] = i;
  }
  // The names a walk from the index meets, the first of equal names kept.
  table->byName_.clear();
  for (int32_t first = 1; first < 128; ++first) {
    if (table->index_[first] < 0) continue;
    // Stops at the next nameless pair, so a name in a later group with the same first byte can be
    // reached only through byCode_.
    for (const GlyphNamePair* p = pairs + table->index_[first]; p->name != nullptr; ++p)
      if (static_cast<signed char>(p->name[0]) == first) table->byName_.emplace(p->name, p->code);
  }
  // The first name of each code, in the pairs' order.
  table->byCode_.clear();
  for (const GlyphNamePair* p = pairs; p->name != nullptr || p->code != 0; ++p)
    if (p->name != nullptr) table->byCode_.emplace(p->code, p->name);
}

bool GlyphNameTable::Lookup(const GlyphNameTable* table, const char* name, uint16_t& code) {
  if (table == nullptr || name == nullptr) return false;
  auto first = static_cast<signed char>(name[0]);
  // Zero means an empty name; bytes from 128 up are negative here, as 0xE9 gives -23.
  if (first <= 0) return false;
  auto found = table->byName_.find(std::string_view(name));
  if (found == table->byName_.end()) return false;
  code = found->second;
  return true;
}

bool GlyphNameTable::ReverseLookup(const GlyphNameTable* table, uint16_t code, const char*& name) {
  if (table == nullptr) return false;
  auto found = table->byCode_.find(code);
  if (found == table->byCode_.end()) return false;
  name = found->second;
  return true;
}
