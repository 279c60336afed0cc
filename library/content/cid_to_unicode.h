#pragma once
// Unicode for the CIDs of the published character collections (Adobe-Japan1, -GB1, -CNS1,
// -Korea1). A Type 0 font whose CIDs come from a predefined CMap such as EUC-H or 90ms-RKSJ-H,
// and that carries no ToUnicode map, has text only through the collection's table: the CID alone
// is a glyph number, not a character.
//
// A table file holds one line per CID, from CID 0 on: the character's code point in hexadecimal,
// 0 (or nothing) when the CID has none. The tables are the poppler-data files, copied at build time
// into a CIDToUnicode folder beside the executables and beside the library.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class C_PDF_CidToUnicode {
 public:
  // Reads table text; lines past CID 65,535 and values above U+10FFFF (or surrogates) are left out.
  static C_PDF_CidToUnicode Parse(std::string_view text);

  // Writes the UTF-16 units of the CID's character (one, or a surrogate pair) to `out`, which holds
  // two units; returns their number, 0 when the CID has no character.
  int32_t Lookup(uint32_t cid, char16_t* out) const;
  size_t size() const { return codePoints_.size(); }

 private:
  std::vector<char32_t> codePoints_;  // by CID; 0: none
};

// Largest table file that is read.
constexpr int64_t kCidToUnicodeMaxFileSize = 1048576;

// The table of a collection, read once per process and shared; null when the registry is not
// "Adobe", the ordering not one of Japan1, GB1, CNS1 and Korea1, or the file cannot be read.
std::shared_ptr<const C_PDF_CidToUnicode> CollectionCidToUnicode(std::string_view registry,
                                                                 std::string_view ordering);
// The table file of that name in a folder of the caller's choice (with a trailing '/'), not cached;
// for tests and tools. Null when the name is not one of the collections or the file is unreadable.
std::shared_ptr<const C_PDF_CidToUnicode> LoadCidToUnicodeFrom(std::string_view registry, std::string_view ordering,
                                                               const std::string& folder);
