#include "content/font_list.h"

#include <algorithm>
#include <cstring>

#include "common/text_tests.h"
#include "content/font.h"
#include "content/system_font_table.h"
#include "reader/document.h"

namespace {

std::string StyleKey(double size, uint32_t colour, uint8_t flag, const char* face) {
  std::string key(sizeof size + sizeof colour + sizeof flag, '\0');
  std::memcpy(key.data(), &size, sizeof size);
  std::memcpy(key.data() + sizeof size, &colour, sizeof colour);
  key[sizeof size + sizeof colour] = static_cast<char>(flag);
  key += face;
  return key;
}

// `limit` bounds the read of a source field that may lack its terminating zero.
void CopyFaceName(char (&field)[C_PDF_FontListEntry::kFaceNameCapacity], const char* name,
                  size_t limit = C_PDF_FontListEntry::kFaceNameCapacity - 1) {
  size_t n = strnlen(name, std::min(limit, sizeof field - 1));
  std::memcpy(field, name, n);
  field[n] = '\0';
}

}  // namespace

C_PDF_FontList::~C_PDF_FontList() {
  // Unlink one entry at a time: a long list must not free itself recursively.
  while (first) first = std::move(first->next);
}

namespace {

// A unit of East Asian writing: the wide and fullwidth characters, halfwidth katakana, and the
// leading surrogates of the supplementary ideographs.
bool IsEastAsianUnit(char16_t c) {
  return IsEastAsianWide(c) || IsWrittenWithoutBlanks(c) || (c >= 0xD840 && c <= 0xD8BF);
}

// The id of the entry of this size, colour, style byte and face, added when there is none and the
// list has room.
uint32_t FindOrAddEntry(C_PDF_FontList& list, double size, uint32_t colour, uint8_t flag, const char* face) {
  std::string key = StyleKey(size, colour, flag, face);
  if (auto it = list.byStyle.find(key); it != list.byStyle.end()) return it->second->id;
  if (list.byPosition.size() >= C_PDF_FontList::kMaxEntries) {
    auto first = list.firstOfFace.find(face);
    return first != list.firstOfFace.end() ? first->second->id : list.last->id;
  }
  auto entry = std::make_unique<C_PDF_FontListEntry>();
  entry->id = uint32_t(++list.lastId);
  entry->size = size;
  entry->colour = colour;
  entry->flag = flag;
  CopyFaceName(entry->faceName, face);
  const C_FamilyFace family = FamilyFaceOf(SystemFontTable, entry->faceName);
  entry->familyLength = uint8_t(std::min(family.family.size(), std::strlen(entry->faceName)));
  // The font's own style counts where its face name holds none (no face of that style installed).
  entry->bold = family.bold || (flag & kFontStyleBold) ? 1 : 0;
  entry->italic = family.italic || (flag & kFontStyleItalic) ? 1 : 0;
  C_PDF_FontListEntry* added = entry.get();
  if (list.last)
    list.last->next = std::move(entry);
  else
    list.first = std::move(entry);
  list.last = added;
  list.byPosition.push_back(added);
  list.byStyle.emplace(std::move(key), added);
  list.firstOfFace.emplace(added->faceName, added);
  return added->id;
}

uint32_t FindOrAddStyle(C_PDF_FontList& list, const C_PDF_Font* font, uint32_t colour, double size,
                        char16_t character, uint8_t style) {
  // A size that is not a number is no size: like a tiny one it takes the last size, so that it can
  // neither make an entry per glyph nor spread to later glyphs.
  // A Type 3 font whose matrix states no em has glyphs as tall as their advances: no size.
  if (font && font->kind == C_PDF_Font::kType3 && !(font->type3Glyphs && font->type3Glyphs->EmHeight() > 0.0))
    size = 8.0;
  else if (!(size >= 1.0))
    size = list.lastSize;
  list.lastSize = size;

  char face[C_PDF_FontListEntry::kFaceNameCapacity];
  if (font && font->matched)
    CopyFaceName(face, font->faceName, sizeof font->faceName);
  else
    CopyFaceName(face, font && font->italic ? "Times New Roman Italic" : "Times New Roman");
  if (character >= u'\u2018' && character <= u'\u201B' && std::strcmp(face, "Arial Unicode MS") == 0)
    CopyFaceName(face, "Arial");
  // A Symbol font's codes are read as the standard characters they draw, which a text face holds and
  // a reader's Symbol face may not.
  if (std::strcmp(face, "Symbol") == 0) CopyFaceName(face, "Times New Roman");
  const uint8_t flag = uint8_t((font ? font->style : 0) | style);

  // Entries are never removed nor changed, and once the list is full none is added: the answer to
  // the same style stays the same.
  C_PDF_FontList::LastAsk& ask = list.lastAsk;
  if (ask.valid && ask.size == size && ask.colour == colour && ask.flag == flag && std::strcmp(ask.face, face) == 0)
    return ask.id;
  const auto remember = [&](uint32_t id) {
    ask.valid = true;
    ask.size = size;
    ask.colour = colour;
    ask.flag = flag;
    CopyFaceName(ask.face, face);
    ask.id = id;
    return id;
  };

  return remember(FindOrAddEntry(list, size, colour, flag, face));
}

}  // namespace

uint32_t FindOrAddFontListEntry(C_PDF_FontList& list, const C_PDF_Font* font, uint32_t colour, double size,
                                char16_t character, uint8_t style) {
  const uint32_t id = FindOrAddStyle(list, font, colour, size, character, style);
  if (IsEastAsianUnit(character))
    if (C_PDF_FontListEntry* entry = FindFontListEntry(list, id)) entry->eastAsian = 1;
  return id;
}

uint32_t FindOrAddStyledEntry(C_PDF_FontList& list, uint32_t id, uint8_t style) {
  const C_PDF_FontListEntry* entry = FindFontListEntry(list, id);
  if (!entry || (entry->flag & style) == style) return id;
  const uint32_t styled = FindOrAddEntry(list, entry->size, entry->colour, uint8_t(entry->flag | style),
                                         entry->faceName);
  C_PDF_FontListEntry* made = FindFontListEntry(list, styled);
  if (made && entry->eastAsian) made->eastAsian = 1;
  return styled;
}

C_PDF_FontListEntry* FindFontListEntry(C_PDF_FontList& list, uint32_t id) {
  if (id < 2 || id - 2 >= list.byPosition.size()) return nullptr;
  return list.byPosition[id - 2];
}

C_PDF_FontListEntry* FindFontListEntry(C_PDF_Document* document, uint32_t id) {
  return document ? FindFontListEntry(document->fontList, id) : nullptr;
}

C_PDF_FontListEntry* FindMetricsEntry(C_PDF_FontList& list, const C_PDF_FontListEntry& entry) {
  auto it = list.firstOfFace.find(entry.faceName);
  return it == list.firstOfFace.end() ? nullptr : it->second;
}
