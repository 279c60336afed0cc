#pragma once
// The installed faces a conversion may name in its RTF output, and the matching that turns a PDF
// base font name (or, failing that, the font's descriptor flags) into one of those face names. The
// conversion driver builds one table per conversion and publishes it in SystemFontTable.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/fonts.h"

class C_PDF_Font;

// One installed face: its full name ("Arial Bold Italic") and the words of that name.
class C_SystemFontEntry {
 public:
  static constexpr int kMaxWords = 32;
  static constexpr size_t kNameCapacity = 64;  // bytes, the terminating zero included

  explicit C_SystemFontEntry(const std::string& fullName, bool symbolScript);
  virtual ~C_SystemFontEntry() = default;

  // Replaces the name and its words.
  void SetName(const std::string& fullName);

  std::string name;                // at most 63 bytes
  std::vector<std::string> words;  // split at blanks, at most 32
  int32_t score = 0;               // scratch of MapBaseFontName
  int32_t misses = 0;              // scratch
  uint8_t candidate = 0;           // scratch
  uint8_t symbolScript = 0;
};

class C_SystemFontTable {
 public:
  static constexpr size_t kCapacity = 10000;

  // Enumerates the installed faces.
  C_SystemFontTable();
  // Builds the table from a given face list (what the enumeration would report), in its order.
  explicit C_SystemFontTable(const std::vector<folio::platform::InstalledFace>& faces);
  virtual ~C_SystemFontTable();
  C_SystemFontTable(const C_SystemFontTable&) = delete;
  C_SystemFontTable& operator=(const C_SystemFontTable&) = delete;

  std::vector<std::unique_ptr<C_SystemFontEntry>> entries;  // at most kCapacity, in enumeration order
  std::string lastFamily;
  // The family names of every installed face, whether or not its entry was kept or later disabled.
  std::unordered_set<std::string> families;

 private:
  void Fill(const std::vector<folio::platform::InstalledFace>& faces);
};

// The table of the running conversion; null outside a conversion.
extern C_SystemFontTable* SystemFontTable;
// Set once a table saw a face named exactly "Arial Unicode MS"; never cleared.
extern uint8_t ArialUnicodeInstalled;

// Name a disabled entry takes, and the word each of its words becomes: neither occurs in a PDF name.
inline constexpr const char* kDisabledFaceName = "xxxTTCfontDoNOTmatchWithAnythinGxxx";
inline constexpr const char* kDisabledFaceWord = "xxxDoNOTmatcHxxx";
// The face label that stands for the ZapfDingbats font, whose program is read beside the executable.
inline constexpr const char* kZapfDingbatsLabel = "QLM/ZapfDingbats";

// Every entry named exactly `name` stops matching anything.
void DisableSystemFont(C_SystemFontTable* table, const char* name);

// The installed face for a PDF base font name. True with `faceName` set, or false with `faceName`
// unchanged. An "Extra" in a name without "MT" is blanked in `baseFontName` itself. The table may
// be null: then no installed face is scored.
bool MapBaseFontName(C_SystemFontTable* table, std::string& baseFontName, std::string& faceName);

// A face chosen from the font's descriptor flags when the name gave none; always true. A font
// flagged symbolic takes the symbol stand-in only when it shows symbols: its codes spell no letter,
// or its name is a symbol font's (TeX's math symbols and extension pieces, the AMS symbols,
// Symbol, dingbats); any other is chosen a face as a text font. A TeX name ("CMBX12") states its
// family where the flags do not: typewriter, sans serif, else roman.
bool SubstituteFontByFlags(const C_PDF_Font& font, C_SystemFontTable* table, std::string& faceName);

// The bold and italic a font shows.
struct C_FontStyle {
  bool bold = false;
  bool italic = false;
};

// The style a PostScript base font name states after its family (past the first "-" or ",", a
// subset tag aside): its words, whole or cut short, in any case ("BoldItalicMT", "MediItal",
// "SemiboldIt", "BdObl", "Heavy", "Black", "Demi", "Oblique"). A name without that part states none,
// unless it is a TeX name, whose shape letters before the size state it ("CMBX12" bold, "CMTI10"
// italic).
C_FontStyle NameStyle(const std::string& baseFontName);

// The style a font shows by its name and by its descriptor: a FontWeight of 600 or more or the
// ForceBold flag is bold, the Italic flag or a slanted ItalicAngle italic. A "Medium" weight in the
// name is bold unless the descriptor gives a lighter FontWeight. A Type 0 font reads its
// descendant's descriptor.
C_FontStyle FontStyleOf(const C_PDF_Font& font);

// The face for a font: its base font name matched (MapBaseFontName), else a face chosen by its flags
// (SubstituteFontByFlags). A face of a family then moves to the face of that family with the bold and
// italic the font shows (FontStyleOf) when one is installed, or always for the families the fixed
// rules name: "NimbusRomNo9L-Medi" finds "Nimbus Roman Bold", which no word of its name scores.
// Returns that style, which the run styles carry where no such face is installed; a symbol font's
// stand-in shows none.
C_FontStyle MatchFontFace(C_SystemFontTable* table, const C_PDF_Font& font, std::string& baseFontName,
                          std::string& faceName);

// A face named the way a reader that resolves family names only still finds it: a name that is a
// known family followed by style words ("Times New Roman Bold Italic", "DejaVu Sans Oblique") is that
// family with the bold and italic the words add. Any other name stands as it is, neither bold nor
// italic: a known family itself, or one whose words before the style are no known family ("Harlow
// Solid Italic" where no "Harlow Solid" is known). Known families are the table's and those the
// fixed rules name; the table may be null.
struct C_FamilyFace {
  std::string family;
  bool bold = false;
  bool italic = false;
};
C_FamilyFace FamilyFaceOf(const C_SystemFontTable* table, const std::string& faceName);

// The installed font program for the face a font is matched to. Font loading that reads installed
// data asks for a single-face file; when the face lies in a collection the entry is disabled and the
// name matched again. Those retries end when matching gives a name already tried or after
// kCollectionRetries; the collection is then read whole and its member opened by index.
struct C_InstalledFontProgram {
  std::vector<uint8_t> bytes;
  int32_t faceIndex = 0;
  bool collection = false;
};
constexpr int kCollectionRetries = 8;
using FaceFileFinder = bool (*)(const std::string& name, folio::platform::FaceFile& out);
// The installed file for the matched name `faceName`: a collection's face is matched again with that
// face disabled (a few times at most), since a collection often stands for a whole family.
// `faceName` holds the matched name on entry and the name finally taken on return. False only when
// no font file could be found.
bool FindMatchedFontFile(C_SystemFontTable* table, const C_PDF_Font& font, std::string& faceName,
                         folio::platform::FaceFile& file, FaceFileFinder finder = &folio::platform::FindFaceFile);
// The same, read into memory. False only when no font file could be found or read.
bool ReadMatchedFontProgram(C_SystemFontTable* table, const C_PDF_Font& font, std::string& faceName,
                            C_InstalledFontProgram& program,
                            FaceFileFinder finder = &folio::platform::FindFaceFile);
