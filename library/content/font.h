#pragma once
// PDF fonts as the document's font cache keeps them. Font loading fills the font record; the cache
// holds every font loaded since the last memory purge. A font carries what text showing needs to
// turn character codes into text and geometry (kind, glyph names per code, CMaps, widths, descriptor
// flags, the installed face that stands for it in the output) and the FreeType face its glyphs are
// drawn from, with a small cache of rendered glyph bitmaps.
#include <cmath>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "content/cmap.h"
#include "content/code_to_unicode.h"
#include "content/graphics_state.h"
#include "content/kept_font_programs.h"
#include "platform/fonts.h"
#include "platform/graphics/bitmap.h"
#include "reader/object.h"

class C_PDF_Document;
class C_PDF_ObjectStore;
class C_PDF_Resources;
class C_PDF_FontCache;
class C_PDF_PageInterpreter;
struct C_PDF_Operation;
struct FT_CharMapRec_;
struct FT_FaceRec_;
struct FT_LibraryRec_;
struct FT_SizeRec_;

namespace folio::platform {
class Graphics;
}

// The font library handle and its last error code.
struct C_PDF_FreeTypeRecord {
  FT_LibraryRec_* library = nullptr;
  int32_t error = 0;
  int64_t glyphBitmapBytes = 0;  // the glyph bitmaps the cache's fonts keep (see glyph rendering)
};

// The FontDescriptor of a font: its flags and the embedded program, if any.
class C_PDF_FontDescriptor {
 public:
  std::unique_ptr<C_PDF_Object> dictionary;  // resolved
  int32_t flags = 0;
  uint8_t hasFlags = 0;
  double fontWeight = 0.0;   // FontWeight (100 to 900); 0 when not given
  double italicAngle = 0.0;  // ItalicAngle, degrees
  // The decoded program (FontFile, FontFile2 or FontFile3); FreeType reads it for as long as the
  // face lives, so it stays with the descriptor (and may be shared with the kept programs).
  std::shared_ptr<const folio::platform::FontBytes> program;
  uint8_t embedded = 0;  // 1 once a program stream was found and handed to FreeType
};

// A run of path construction (m, l, c, v, y, h, re) in a glyph procedure that begins with m or re,
// with the path it builds from an empty one. Such a run builds the same path whatever came before
// it, so a showing of the glyph takes the built path instead of executing the run again; painting,
// colour, state and text operators still run at every showing, under the current state.
struct C_PDF_GlyphPathRun {
  const C_PDF_Operation* first = nullptr;
  const C_PDF_Operation* last = nullptr;
  int32_t count = 0;  // operations in the run, first and last included
  C_PDF_PathBuilder built;
};

// A parsed glyph procedure, shared by every glyph (of any Type 3 font of the cache) whose CharProcs
// entry names the same stream.
struct C_PDF_ParsedGlyphProcedure {
  C_PDF_ParsedGlyphProcedure() = default;
  C_PDF_ParsedGlyphProcedure(const C_PDF_ParsedGlyphProcedure&) = delete;
  C_PDF_ParsedGlyphProcedure& operator=(const C_PDF_ParsedGlyphProcedure&) = delete;
  ~C_PDF_ParsedGlyphProcedure();

  C_PDF_Operation* operations = nullptr;  // owned; null: the procedure draws nothing
  std::vector<C_PDF_GlyphPathRun> pathRuns;  // in the chain's order; empty past the cache's budget
  int32_t operationCount = 0;                // records in the chain
  // Set when the procedure paints nothing but fills, in the colour it is shown in: its operators
  // are path construction, f F f* n W W*, q Q cm, line-style values, d0 d1 and marked content;
  // every path begins with m or re and is painted (or ended) before the procedure ends. Its pixels
  // are then one coverage painted in the fill colour, the same at every showing under the same
  // device matrix.
  bool fillsOnly = false;
  // The points of the procedure's paths (curve control points included) through its own cm, in
  // glyph space: x0, y0, x1, y1. Its fills stay inside (their hairline outlines half a pixel
  // beyond). x0 > x1 when it builds no path.
  double bounds[4] = {1, 1, 0, 0};
};
using C_PDF_GlyphProcedure = std::shared_ptr<const C_PDF_ParsedGlyphProcedure>;

// One glyph procedure of a Type 3 font.
struct C_PDF_Type3Glyph {
  static constexpr size_t kNameCapacity = 100;  // bytes, the terminating zero included

  std::string name;                        // at most kNameCapacity - 1 bytes
  C_PDF_GlyphProcedure procedure;          // keeps `operations` alive; null: it draws nothing
  C_PDF_Operation* operations = nullptr;   // the procedure's records; null: it draws nothing
};

struct C_PDF_Type3Glyphs {
  double fontMatrix[6] = {0.001, 0, 0, 0.001, 0, 0};
  std::string names[256];                // glyph name by code (from Differences); empty: none
  std::vector<C_PDF_Type3Glyph> glyphs;  // in CharProcs order
  // The first glyph of each name, so that showing a code costs no walk of a long CharProcs.
  std::unordered_map<std::string, size_t> byName;

  // The procedure for a code, or null.
  const C_PDF_Type3Glyph* Find(uint8_t code) const;
  // The height of the FontBBox in glyph space; 0 when the font gives no box, or one that does not
  // hold its glyphs (set by the font's loading).
  double boxHeight = 0.0;
  // The height of the font's em in text space: a font matrix that scales by the inverse of a
  // units-per-em (1/1000, 1/2048 …, as a face converted to glyph procedures has) makes it one unit,
  // as for the other fonts. Any other matrix states no em: glyphs drawn on a grid of their own (a
  // hundred units, a bitmap's rows) are as tall as the font's box. 0 when neither tells (a skewed
  // matrix, no box).
  double EmHeight() const {
    if (fontMatrix[1] != 0.0 || fontMatrix[2] != 0.0) return 0.0;
    const double y = std::fabs(fontMatrix[3]);
    if (y >= 1.0 / 16384.0 && y <= 1.0 / 256.0) return 1.0;
    const double box = boxHeight * y;
    return box >= kLeastBoxEm && box <= kLargestBoxEm ? box : 0.0;
  }
  static constexpr double kLeastBoxEm = 1.0 / 64.0, kLargestBoxEm = 64.0;
};

// One slot of a font's glyph bitmap cache.
struct C_PDF_GlyphSlot {
  uint32_t code = 0;  // the CID for Type 0 fonts, the one-byte code for the others
  std::unique_ptr<folio::platform::Bitmap> bitmap;  // null: the slot is free
  int32_t left = 0;   // bearings in pixels, as FreeType reports them
  int32_t top = 0;
  int32_t width = 0;  // the rendered glyph's size (the bitmap is 2 pixels larger both ways)
  int32_t rows = 0;
  // The same pixels with FreeType's first row on top, made at the first upright draw: an upright
  // glyph at its rendered size is then copied to whole device pixels without a transform.
  std::unique_ptr<folio::platform::Bitmap> upright;
};

// Bits of a font's style byte.
inline constexpr uint8_t kFontStyleBold = 1, kFontStyleItalic = 2;

class C_PDF_Font {
 public:
  C_PDF_Font();
  ~C_PDF_Font();
  C_PDF_Font(const C_PDF_Font&) = delete;
  C_PDF_Font& operator=(const C_PDF_Font&) = delete;

  // The font named by a Font resource entry, loaded through the cache (or found there); null when it
  // cannot be loaded.
  static C_PDF_Font* Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry& entry);
  // Without an entry the font is read from `object` (a descendant font: an array whose first
  // element is the font, or a reference to such an array).
  static C_PDF_Font* Load(C_PDF_FontCache* cache, C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                          const C_PDF_Object* object, int depth = 0);
  void Release();

  // Kinds of font, as the Subtype names them.
  static constexpr int8_t kType0 = 1, kType1 = 2, kType3 = 4, kTrueType = 8;
  // Encodings.
  static constexpr uint8_t kEncodingNone = 0, kEncodingStandard = 1, kEncodingMacRoman = 2, kEncodingWinAnsi = 4,
                           kEncodingMacExpert = 16, kEncodingZapfDingbats = 32, kEncodingSymbol = 64,
                           kEncodingWingdings = 128;
  static constexpr int kGlyphSlots = 512;

  // What the code-to-Unicode mapping reads of this font.
  C_PDF_FontCodeSource CodeSource() const;
  // The glyph name of a one-byte code: the Differences name, else the encoding name; null for none.
  const char* GlyphName(uint8_t code) const;
  void SetDifferencesName(uint8_t code, const char* name);
  bool HasEmbeddedProgram() const { return descriptor && descriptor->embedded; }

  int32_t number = -1;  // the font dictionary's object; -1 for a direct dictionary or a descendant
  int32_t generation = -1;
  // A font given as a direct dictionary: the dictionary's contents written out, by which every
  // resource dictionary that holds the same dictionary finds this font instead of loading its own.
  std::string directKey;
  int8_t kind = 0;      // one of the kinds above; -1 another Subtype; 0 none
  FT_FaceRec_* face = nullptr;
  std::unique_ptr<C_PDF_ToUnicodeCMap> toUnicode;
  std::string baseFontName;  // BaseFont, or the program's PostScript name; empty when none
  // Installed font data the face reads, shared by the fonts of one cache that use the same file.
  std::shared_ptr<const folio::platform::FontBytes> programBytes;
  uint8_t ownsFace = 0;
  // 1 when `face` is an installed face the fonts standing in by it share (the kept store's): the
  // font's character map and its own size object are put back on it before each use (UseFace).
  uint8_t sharedFace = 0;
  FT_CharMapRec_* charMap = nullptr;  // the map chosen for the font (SelectCharMap)
  FT_SizeRec_* faceSize = nullptr;    // the font's size on a shared face, made at its first size
  // Descriptor flags, one byte each.
  uint8_t fixedPitch = 0;
  uint8_t serif = 0;
  uint8_t symbolic = 0;
  uint8_t script = 0;
  uint8_t nonsymbolic = 0;
  uint8_t italic = 0;
  // 1 for a font flagged symbolic whose codes decode to letters through its ToUnicode map or its
  // glyph names (the encoding's, or the embedded program's own): it spells text, so it is a text
  // font whatever its flag says.
  uint8_t spellsLetters = 0;
  // The bold and italic the font shows (kFontStyleBold, kFontStyleItalic), set with its face name;
  // copied into run styles.
  uint8_t style = 0;
  // Glyph bitmap rendering: size in points, colour (ARGB) and resolution of the cached bitmaps.
  double glyphSize = 0.0;
  uint32_t textColour = 0xFF000000u;
  int32_t resolution = 0;
  std::unique_ptr<C_PDF_GlyphSlot[]> glyphSlots;  // kGlyphSlots, made at the first rendering
  int64_t glyphSlotBytes = 0;                     // the bitmaps the slots keep
  // The face's glyph index of each one-byte code of a simple font, found once (finding one may
  // search the face's glyph names, per glyph shown); 0 marks a code not looked up yet. Made at the
  // first lookup, for `glyphIndexFace`: a face opened later starts it again.
  std::unique_ptr<uint32_t[]> glyphIndices;
  const FT_FaceRec_* glyphIndexFace = nullptr;

  uint8_t hasEncodingEntry = 0;  // the font dictionary has an Encoding entry
  // Type 0 fonts; and simple fonts whose codes are GBK's (by their Chinese name written in GBK),
  // with the characters of GB1 as their cidToUnicode: those share their cache's gbkCMap.
  std::shared_ptr<C_PDF_CidCMap> cidCMap;
  // Type 0: the characters of the descendant's CID collection (CIDSystemInfo), when known.
  std::shared_ptr<const C_PDF_CidToUnicode> cidToUnicode;
  // Type 0 only: the East Asian collection its descendant's CIDSystemInfo names (whatever the
  // registry), which tells the face's variant: Simplified or Traditional Chinese, Japanese, Korean.
  static constexpr uint8_t kCollectionOther = 0, kCollectionGB1 = 1, kCollectionCNS1 = 2, kCollectionJapan1 = 3,
                           kCollectionKorea1 = 4;
  uint8_t cidCollection = kCollectionOther;
  // Type 0 only: vertical writing (WMode 1: a CMap named "…-V" or one whose WMode is 1), the
  // default vertical metrics (DW2: the origin's height and the advance, in 1/1000 of text space)
  // and, when the descendant has W2, each CID's advance and origin (kCidCount × (w1, vx, vy); a NaN
  // advance: not given).
  uint8_t vertical = 0;
  double verticalDefault[2] = {880.0, -1000.0};
  std::unique_ptr<float[]> verticalMetrics;
  // Type 0 only, without a collection: the character of each CID through the embedded program's
  // Unicode character map (0: none); empty when there is no such map.
  std::vector<char32_t> faceCidUnicode;
  std::unique_ptr<C_PDF_Object> cidToGidMap;     // the descendant's CIDToGIDMap, resolved
  std::vector<uint8_t> cidToGidData;             // decoded CIDToGIDMap stream: two bytes per CID
  const char* encodingNames[256] = {};           // borrowed from the glyph-name tables
  const char* differencesNames[256] = {};        // points into `differences`; null: none
  std::string differences[256];
  uint8_t encoding = 0;
  std::unique_ptr<C_PDF_Object> dictionary;      // the resolved font dictionary
  std::unique_ptr<C_PDF_FontDescriptor> descriptor;
  std::unique_ptr<C_PDF_Resources> type3Resources;  // a Type 3 font's own Resources, or none
  // The installed face that stands for the font in the output, and whether a rule or an installed
  // face gave it.
  char faceName[64] = {};
  uint8_t matched = 0;
  // 1 when the face first chosen was Symbol: the font's codes are the Symbol font's, and what they
  // map to in its private-use row is read as the standard character of that code.
  uint8_t symbolEncoded = 0;
  // 1 for an icon font of a web page (by its name, with a program of its own): its glyphs are
  // pictures, drawn where the page has them and never read as text.
  uint8_t drawsIcons = 0;
  // 1 when the font is no dingbat font and its Differences names are all a letter and the number
  // of their own code (see C_PDF_FontCodeSource).
  uint8_t namesNumberCodes = 0;
  // 1 when the font is a simple font with a program, no ToUnicode map and no Differences name the
  // glyph lists know, one of them at a code below 32 (see C_PDF_FontCodeSource).
  uint8_t namesNumberGlyphs = 0;
  double widths[256];                  // 1/1000 of text space; -1.0: not given
  std::unique_ptr<double[]> cidWidths;  // 65,536 entries, Type 0 only; -1.0: not given
  std::unique_ptr<C_PDF_Type3Glyphs> type3Glyphs;
  C_PDF_Font* descendant = nullptr;  // a Type 0 font's descendant, in the same cache
};

// What font loading has done in this process, so that a caller can count what a piece of work
// decodes: embedded programs decoded, ToUnicode streams parsed, fonts loaded from their dictionaries
// and fonts taken back from the kept store.
struct C_PDF_FontLoadCounts {
  int64_t programDecodes = 0;
  int64_t toUnicodeParses = 0;
  int64_t fontLoads = 0;
  int64_t keptFontReuses = 0;
};
const C_PDF_FontLoadCounts& FontLoadCounts();

// The program of the installed face that stands for a face name (a family or full name), with its
// face index, for the writers' measuring: the document's copy when its fonts read that file already,
// else the file read once and kept for the conversion, within the kept store's budget. False when no
// face can be found or read.
bool InstalledFaceProgram(C_PDF_Document* document, const std::string& faceName,
                          C_PDF_KeptFontPrograms::Program& program, int32_t& faceIndex);

// What a loaded font holds in memory (its programs not counted), for the kept store's budget.
int64_t FontMemoryBytes(const C_PDF_Font& font);

// Closes the font's face when the font owns it, and forgets the glyph indices read from it.
void CloseFace(C_PDF_Font* font);

class C_PDF_FontCache {
 public:
  // Starts a FreeType library (a failure ends the conversion: internal error 14), or uses `library`
  // when one is given (its owner outlives the cache and every face opened in it).
  C_PDF_FontCache(C_PDF_Document* document, C_PDF_ObjectStore* store, FT_LibraryRec_* library = nullptr);
  ~C_PDF_FontCache() { Release(); }
  C_PDF_FontCache(const C_PDF_FontCache&) = delete;
  C_PDF_FontCache& operator=(const C_PDF_FontCache&) = delete;

  // Releases and frees every font in load order, then the FreeType library when the cache started
  // it.
  void Release();
  // Hands every font that can be found again by its object (not a Type 3 font, whose resources
  // point into the caches being purged) to the kept store, with its descendant.
  void KeepFonts(C_PDF_KeptFontPrograms& kept);
  // What the fonts loaded so far hold, each program once (as the kept store counts them). Fonts
  // are counted once, when first seen here, so a call costs only the fonts loaded since the last.
  int64_t MemoryBytes();

  C_PDF_Document* document;
  C_PDF_ObjectStore* store;
  std::vector<std::unique_ptr<C_PDF_Font>> fonts;  // in load order
  C_PDF_FreeTypeRecord freeType;
  bool ownsLibrary = true;
  // Installed font files read so far: a document naming many fonts that one installed file stands
  // for (a large collection, say) holds that file once.
  std::vector<std::shared_ptr<const folio::platform::FontBytes>> installedPrograms;
  // The same data by the path it was read from, so that a file is read once per cache.
  std::unordered_map<std::string, std::shared_ptr<const folio::platform::FontBytes>> installedFiles;
  // GBK's CMap, read once for every simple font whose codes are GBK's; null until one is.
  std::shared_ptr<C_PDF_CidCMap> gbkCMap;
  // The fonts again, by the reference they were loaded from and by the contents of a direct
  // dictionary: a document of thousands of fonts finds each in constant time.
  std::unordered_map<uint64_t, C_PDF_Font*> byReference;
  std::unordered_map<std::string, C_PDF_Font*> byDirectKey;
  // Fonts and programs kept across purges (owned by the resource cache); null keeps none.
  C_PDF_KeptFontPrograms* keptPrograms = nullptr;
  // Decoded glyph-procedure bytes the Type 3 fonts of one font cache may parse together. A font of
  // outlined glyphs needs a few hundred bytes per glyph, one of bitmap glyphs (inline images) a few
  // kilobytes: a document of many such fonts stays far below this. The records cost about twelve
  // times the bytes they are parsed from, so fonts that each name a few large streams would
  // otherwise hold gigabytes. Procedures past the budget are not parsed: their glyphs draw nothing,
  // while their text and widths stay. A stream named again (by one font or several) is parsed once.
  static constexpr int64_t kMaxGlyphProcedureBytes = int64_t(16) << 20;
  // Glyph procedures parsed so far, by the stream object they were parsed from, and the decoded
  // bytes parsed for them.
  std::map<std::pair<int32_t, int32_t>, C_PDF_GlyphProcedure> glyphProcedures;
  int64_t glyphProcedureBytes = 0;
  // Bytes of built paths (C_PDF_GlyphPathRun) the glyph procedures of one font cache keep, so that a
  // glyph shown again does not build its outline again. A glyph's outline takes about as many bytes
  // as the procedure text it is built from (nine per point): a few hundred per outlined glyph, some
  // hundred kilobytes for a whole font. Without a bound, procedures up to kMaxGlyphProcedureBytes
  // would add that much again; past the budget a procedure keeps no paths and every showing builds
  // them, as it would without the cache, with the same result.
  static constexpr int64_t kMaxGlyphPathBytes = int64_t(16) << 20;
  // Points of one kept run. Outlined glyphs have tens to hundreds, a glyph drawn as many
  // rectangles some thousands; a run far longer (a procedure of megabytes) costs as much to copy at
  // each showing as to build, so it is built each time.
  static constexpr int32_t kMaxGlyphPathRunPoints = 16384;
  int64_t glyphPathBytes = 0;
  // The font objects being loaded right now: a Type 3 font's resources load fonts, and one that
  // names itself there gets no entry instead of loading forever.
  std::vector<std::pair<int32_t, int32_t>> loading;

 private:
  // What MemoryBytes counted: the fonts in load order up to countedFonts_, and their programs.
  size_t countedFonts_ = 0;
  int64_t countedBytes_ = 0;
  std::unordered_set<const folio::platform::FontBytes*> countedPrograms_;
};

// Widths, in 1/1000 of text space (scaled: in text space units). GlyphWidth reads the code at the
// start of the bytes (Type 0: its CID through the CID CMap; codeLength 0 lets the CMap tell).
double GlyphWidth(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, uint8_t scaled);
// A vertical font's metrics of the code, in text space units per unit of font size: the advance w1
// (negative: down), and the position vector (vx, vy) from the glyph's horizontal origin to its
// vertical one. Defaults: w1 and vy from DW2, vx half the horizontal width w0.
void VerticalGlyphMetrics(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, double w0,
                          double& w1, double& vx, double& vy);
double CodeWidth(const C_PDF_Font* font, uint32_t code, uint8_t scaled);
void SetCodeWidth(C_PDF_Font* font, uint32_t code, double width);

// Glyphs are rendered as bitmaps up to this many pixels per em (a 500-point heading at 150 dpi,
// 120 points at 600 dpi); larger ones are filled as outlines, which costs what the page shows of
// them instead of a bitmap of up to 64 MB each (every glyph of a 700-byte page at 4,000 pixels per
// em took gigabytes).
inline constexpr double kMaxGlyphBitmapPixelsPerEm = 1024.0;
// Bytes of glyph bitmaps (with their upright copies) the fonts of one font cache keep together. A
// font's 512 glyphs at 12 points and 600 dpi take about 24 MB; glyphs past the budget are drawn
// and not kept (rendered again when shown again), where 512 huge glyphs per font would otherwise
// be kept for as long as the font.
inline constexpr int64_t kMaxCachedGlyphBytes = int64_t(64) << 20;

// The size (points), colour (ARGB) and resolution (dots per inch) the font's glyphs are rendered
// at; a change empties the font's glyph bitmap cache.
void SetGlyphRendering(C_PDF_Font* font, C_PDF_FreeTypeRecord* record, uint32_t textColour, double size,
                       int32_t resolution);
// Draws the glyph of the code at the start of the bytes at the origin of the graphics' world
// transform (the glyph's text rendering matrix), and fills the code's width from the face when the
// file gave none. Render mode 3 (invisible) only fills the width. Type 3 glyphs run their procedure
// through the interpreter.
void DrawGlyph(C_PDF_PageInterpreter* interpreter, C_PDF_FreeTypeRecord* record, const uint8_t* bytes, int32_t count,
               int32_t codeLength, folio::platform::Graphics* graphics, C_PDF_Font* font, int32_t renderMode,
               double size);
// Takes the pixels a glyph's device box (device pixels) shows inside the clip from the rendering's
// glyph-pixel budget (no budget without an interpreter); false, nothing to draw, when the glyph
// shows nothing or the budget is spent.
bool SpendGlyphPixels(folio::platform::Graphics* graphics, C_PDF_PageInterpreter* interpreter,
                      const folio::platform::RectF& box);
// The glyph index of a one-byte code in a Type 1 font's face.
uint32_t GlyphIndexForCode(C_PDF_Font* font, C_PDF_FreeTypeRecord* record, uint8_t code);

// The CID of the code at the start of the bytes of a Type 0 font: through its CID CMap, else the
// last two of the code's bytes, big-endian. False when there is none.
bool FontCid(const C_PDF_Font* font, const uint8_t* bytes, int32_t count, int32_t codeLength, uint16_t& cid);
