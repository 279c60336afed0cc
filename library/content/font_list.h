#pragma once
// The document's run-style list: every distinct (face, size, colour) of the shown text gets an id,
// and the writers build their font tables from it. It lives as long as the document.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class C_PDF_Document;
class C_PDF_Font;

struct C_PDF_FontListEntry {
  static constexpr size_t kFaceNameCapacity = 67;  // bytes, the terminating zero included

  uint32_t id = 0;  // 2, 3, … in order of creation
  std::unique_ptr<C_PDF_FontListEntry> next;
  double size = 0.0;      // points
  uint32_t colour = 0;    // 0x00RRGGBB
  uint8_t flag = 0;       // the font's style byte
  char faceName[kFaceNameCapacity] = {};
  // The face as the RTF names it for readers that resolve family names only (FamilyFaceOf): the
  // family, which is the leading familyLength bytes of faceName, and the bold and italic the rest of
  // the name adds. Measuring keeps to faceName.
  uint8_t familyLength = 0;
  uint8_t bold = 0;
  uint8_t italic = 0;
  // 1 once a glyph of East Asian writing was shown in this style: the writers then name the face
  // for East Asian text as well, which readers otherwise set in a default face of their own.
  uint8_t eastAsian = 0;
  double advanceWidths[256] = {};  // measured by the writers for codes below 256; 0.0 = not yet
};

struct C_PDF_FontList {
  // Entries one document may make. A long document names a few hundred styles (faces at their sizes
  // and colours); a page whose every glyph has a height and colour of its own would otherwise add
  // an entry of about 2 KB per glyph, kept until the document closes (gigabytes over a few pages).
  // A style past the limit takes the first entry of its face, else the last entry made: its text
  // stays, only its size or colour is lost.
  static constexpr size_t kMaxEntries = 4096;

  C_PDF_FontList() = default;
  ~C_PDF_FontList();
  C_PDF_FontList(const C_PDF_FontList&) = delete;
  C_PDF_FontList& operator=(const C_PDF_FontList&) = delete;

  double lastSize = 12.0;
  std::unique_ptr<C_PDF_FontListEntry> first;
  int32_t lastId = 1;

  // Lookups over the same entries, so that a glyph or a unit costs no walk of the list: the entries
  // by position (an id is its position plus 2), the entry of each (size, colour, flag, face), and
  // the first entry of each face name.
  std::vector<C_PDF_FontListEntry*> byPosition;
  std::unordered_map<std::string, C_PDF_FontListEntry*> byStyle;
  std::unordered_map<std::string, C_PDF_FontListEntry*> firstOfFace;
  C_PDF_FontListEntry* last = nullptr;

  // The style asked for last and its id: the builder asks for one glyph's style several times, and
  // runs of glyphs share it, so most asks cost a compare instead of a key made and hashed.
  struct LastAsk {
    bool valid = false;
    double size = 0.0;
    uint32_t colour = 0;
    uint8_t flag = 0;
    char face[C_PDF_FontListEntry::kFaceNameCapacity] = {};
    uint32_t id = 0;
  } lastAsk;
};

// The id of the entry for the font's face at this size and colour (0x00RRGGBB), added when there is
// none. `character` is the UTF-16 unit being shown; `style` adds bold or italic to the font's own.
uint32_t FindOrAddFontListEntry(C_PDF_FontList& list, const C_PDF_Font* font, uint32_t colour, double size,
                                char16_t character, uint8_t style = 0);

// The id of the entry that is entry `id` with `style` (bold or italic) added to its own, added when
// there is none; `id` itself when it has that style already or names no entry.
uint32_t FindOrAddStyledEntry(C_PDF_FontList& list, uint32_t id, uint8_t style);

// The entry's face name (its bytes up to the terminating zero).
inline std::string FaceNameOf(const C_PDF_FontListEntry& entry) {
  return std::string(entry.faceName, strnlen(entry.faceName, sizeof entry.faceName));
}

// The entry with this id in the document's list, or null.
C_PDF_FontListEntry* FindFontListEntry(C_PDF_Document* document, uint32_t id);
C_PDF_FontListEntry* FindFontListEntry(C_PDF_FontList& list, uint32_t id);

// The first entry whose face name equals the entry's (the entry itself when it is the first of its
// face); the writers keep a face's measured widths there. Null when the list is empty.
C_PDF_FontListEntry* FindMetricsEntry(C_PDF_FontList& list, const C_PDF_FontListEntry& entry);
