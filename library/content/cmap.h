#pragma once
// CMaps: ToUnicode CMaps turn a font's character codes into UTF-16 text, CID CMaps turn the codes of
// a Type 0 font into CIDs. Both are read from PostScript CMap text (a stream of the PDF file, or a
// named file of the CMaps folder) and kept as lists of ranges in file order; lookups take the first
// range that matches, so a CMap's own lines come before those of a CMap it includes with usecmap.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reader/object.h"

class C_PDF_ObjectStore;

// One line of a CMap section.
struct C_PDF_CMapRange {
  std::string low;   // the low code's bytes
  std::string high;  // the high code's bytes (a bfchar line: the low code again)
  int32_t length = 0;  // bytes of the code; 0 when low and high differ in length
  uint16_t cid = 0;    // cidrange, cidchar and notdefrange lines: the CID of the low code
  // bfrange lines: one destination string, or the elements of an array; bfchar lines: one string.
  std::vector<std::string> destinations;
};

// The lines of one section kind, in file order. Lookups take the first line that matches. Short lists
// are walked; longer ones get an index, built on the first lookup after a change (predefined CJK
// CMaps hold over 16,000 lines): the first line for every one- and two-byte code, and for longer
// interval lines, per code length, the first line of every stretch between the lines' end codes, so
// that a lookup costs a binary search per length rather than a walk over the lines.
//
// Codespace lines are boxes: every byte of a code lies between the low and high codes' bytes at its
// position. Mapping lines (bfrange, bfchar, cidrange, cidchar, notdefrange) are intervals: the code,
// read as a big-endian number, lies between the low and the high code. The two differ for a line
// such as <01ED> <0206>, which writers of ToUnicode maps and of predefined CMaps alike use for the
// run of codes from 0x01ED to 0x0206; as a box it would hold no code at all.
class C_PDF_CMapRangeList {
 public:
  enum Matching { kIntervals, kBoxes };
  C_PDF_CMapRangeList() = default;
  explicit C_PDF_CMapRangeList(Matching matching) : boxes_(matching == kBoxes) {}

  void push_back(C_PDF_CMapRange range) {
    ranges_.push_back(std::move(range));
    indexed_ = false;
  }
  size_t size() const { return ranges_.size(); }
  bool empty() const { return ranges_.empty(); }
  const C_PDF_CMapRange& operator[](size_t i) const { return ranges_[i]; }
  std::vector<C_PDF_CMapRange>::const_iterator begin() const { return ranges_.begin(); }
  std::vector<C_PDF_CMapRange>::const_iterator end() const { return ranges_.end(); }
  // Moves every line out (the list is left empty).
  std::vector<C_PDF_CMapRange> Take() {
    indexed_ = false;
    return std::move(ranges_);
  }

  // What the lines and their index hold in memory.
  int64_t MemoryBytes() const;

  // See FindCMapRange.
  const C_PDF_CMapRange* Find(const uint8_t* bytes, int32_t count, int32_t required) const;

 private:
  void BuildIndex() const;
  bool Matches(const C_PDF_CMapRange& r, const uint8_t* bytes, int32_t count, int32_t required) const;

  bool boxes_ = false;
  std::vector<C_PDF_CMapRange> ranges_;
  mutable bool indexed_ = false;
  mutable std::vector<int32_t> firstOfByte_;  // 256 entries: first one-byte line holding the byte, or -1
  // For two-byte lines, by first byte: 256 entries for the second byte, or empty when no line has a
  // code with that first byte.
  mutable std::vector<std::vector<int32_t>> firstOfPair_;
  // Interval lines of one code length above two bytes: `keys` are their low and high codes, sorted
  // and distinct; stretch 2k is the code keys[k] itself, stretch 2k + 1 the codes between keys[k]
  // and keys[k + 1]. `first` gives each stretch its first line, or -1.
  struct LongCodes {
    int32_t length = 0;
    std::vector<std::string> keys;
    std::vector<int32_t> first;
  };
  mutable std::vector<LongCodes> longCodes_;  // by increasing length
  // Positions, in order, of the lines walked on every lookup: longer codespace boxes (kept few by
  // the reader, kCMapMaxLongBoxes) and the first line of mixed lengths (it shadows any later one).
  mutable std::vector<int32_t> otherLines_;
};

struct C_PDF_ToUnicodeCMap {
  C_PDF_CMapRangeList codespace{C_PDF_CMapRangeList::kBoxes};
  C_PDF_CMapRangeList bfRanges;
  C_PDF_CMapRangeList bfChars;
};

struct C_PDF_CidCMap {
  C_PDF_CMapRangeList codespace{C_PDF_CMapRangeList::kBoxes};
  C_PDF_CMapRangeList cidRanges;  // cidrange and cidchar lines, in file order
  C_PDF_CMapRangeList notdefRanges;
};

// Largest number of UTF-16 units one ToUnicode lookup writes (a 514-byte destination).
constexpr int32_t kCMapMaxUnits = 257;
// Largest named CMap file that is read.
constexpr int64_t kCMapMaxFileSize = 1048576;
// How deep usecmap chains are followed; a CMap that names itself (directly or through others) ends
// the chain there.
constexpr int kCMapMaxUseDepth = 8;
// Lines and destination strings one CMap may hold, its included CMaps counted; reading stops there.
// Four times what a font of 65,536 two-byte codes needs, one line each.
constexpr int32_t kCMapMaxEntries = 262144;
// Codespace lines of three or more bytes one CMap keeps: they are walked on every lookup. Real
// CMaps declare a handful (a four-byte code space takes four); thousands would cost every code shown
// a walk over them all.
constexpr int32_t kCMapMaxLongBoxes = 64;

// Reads a ToUnicode stream (resolved and decoded first). True when the stream could be decoded,
// whatever it held.
bool ParseToUnicodeCMap(C_PDF_ObjectStore* store, C_PDF_ToUnicodeCMap* cmap, const C_PDF_Object* stream);
// Reads an embedded CID CMap stream, or CMap text in memory. True when the data could be obtained.
bool ParseCidCMap(C_PDF_CidCMap* cmap, const C_PDF_Object* stream, C_PDF_ObjectStore* store);
bool ParseCidCMap(C_PDF_CidCMap* cmap, const uint8_t* data, int32_t length);
// ToUnicode CMap text in memory (what a decoded stream holds).
bool ParseToUnicodeCMap(C_PDF_ToUnicodeCMap* cmap, const uint8_t* data, int32_t length);

// Identity-H and Identity-V are built in; any other name is read from the CMaps folder beside the
// executable, or else beside the library. A name holding '/', '\\', ':', "..", a NUL byte, or none
// at all, is not looked up. True when the CMap was built in or its file was read and parsed.
bool LoadNamedCMap(C_PDF_CidCMap* cmap, std::string_view name);
// The same search in a folder of the caller's choice (with a trailing '/'); for tests and tools.
bool LoadNamedCMapFrom(C_PDF_CidCMap* cmap, std::string_view name, const std::string& folder);
// Whether a CMap name may be looked up as a file of the CMaps folder.
bool IsSafeCMapName(std::string_view name);

// The first range of the list that matches the code at the start of the bytes: its length is at
// most `count` (and equals `required` when that is not 0) and the code lies in its box or interval
// (see C_PDF_CMapRangeList). Null when none matches.
const C_PDF_CMapRange* FindCMapRange(const C_PDF_CMapRangeList& list, const uint8_t* bytes, int32_t count,
                                     int32_t required);

// The length of the code at the start of the bytes (0 when no line gives one).
int32_t CMapCodeLength(const C_PDF_ToUnicodeCMap* cmap, const uint8_t* bytes, int32_t count);
int32_t CMapCodeLength(const C_PDF_CidCMap* cmap, const uint8_t* bytes, int32_t count);

// Maps the code at the start of the bytes to UTF-16. codeLength 0 on entry is replaced by the CMap's
// code length. `out` holds kCMapMaxUnits units. True when the code was mapped (unitCount > 0).
// Destinations are UTF-16: a character beyond U+FFFF is its surrogate pair; a surrogate without its
// partner is left out.
bool ToUnicodeLookup(const C_PDF_ToUnicodeCMap* cmap, const uint8_t* bytes, int32_t count, int32_t& codeLength,
                     char16_t* out, int32_t& unitCount);

// Whether some character the map gives is a letter (of any script): a bfchar line's, an element of
// a bfrange array, or one a bfrange line steps through (its destination plus the offset of each
// code, carried across the destination's bytes, as the lookup counts). At most `limit` characters are looked at,
// so a map of any size costs a bounded walk.
bool ToUnicodeGivesLetter(const C_PDF_ToUnicodeCMap& cmap, int32_t limit);

// How many of the characters a map gives (at most `limit` looked at, as above) are Han ideographs,
// kana and Hangul: the writing a font's text is in.
struct C_ToUnicodeScripts {
  int32_t han = 0, kana = 0, hangul = 0;
};
C_ToUnicodeScripts ToUnicodeScripts(const C_PDF_ToUnicodeCMap& cmap, int32_t limit);

// Maps the code at the start of the bytes to a CID. codeLength 0 on entry is replaced by the CMap's
// code length.
bool CidLookup(const C_PDF_CidCMap* cmap, const uint8_t* bytes, int32_t count, int32_t& codeLength, uint16_t& cid);
