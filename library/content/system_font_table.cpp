#include "content/system_font_table.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <unordered_set>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include "content/cmap.h"
#include "content/font.h"

C_SystemFontTable* SystemFontTable = nullptr;
uint8_t ArialUnicodeInstalled = 0;

namespace {

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  size_t n = std::strlen(b);
  if (a.size() != n) return false;
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (std::tolower(x) != std::tolower(y)) return false;
  }
  return true;
}

// The name without a subset tag ("ABCDEF+").
std::string WithoutSubsetTag(const std::string& name) {
  if (name.size() > 7 && name[6] == '+' &&
      std::all_of(name.begin(), name.begin() + 6, [](char c) { return c >= 'A' && c <= 'Z'; }))
    return name.substr(7);
  return name;
}

// The name without a subset tag, in lower case.
std::string LowerCaseUntagged(const std::string& name) {
  std::string n = WithoutSubsetTag(name);
  for (char& c : n) c = char(std::tolower(static_cast<unsigned char>(c)));
  return n;
}

// A name cut to what a fixed 64-byte field holds, never inside a UTF-8 sequence.
std::string CutToField(const std::string& s, size_t capacity) {
  if (s.size() < capacity) return s;
  size_t n = capacity - 1;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

// A family-level report's full name as the face query takes it: at most 31 characters (cut at the
// last blank that allows it), then without a trailing " Italic" and then " Bold".
std::string FamilyQueryName(const std::string& fullName) {
  constexpr size_t kMax = folio::platform::kFamilyQueryLength;
  std::string name = fullName;
  if (name.size() > kMax) {
    size_t blank = name.rfind(' ', kMax);
    if (blank != std::string::npos) name.erase(blank);
    if (name.size() > kMax) name.erase(kMax);
  }
  auto dropSuffix = [&name](const char* suffix) {
    size_t n = std::strlen(suffix);
    if (name.size() >= n && name.compare(name.size() - n, n, suffix) == 0) name.erase(name.size() - n);
  };
  dropSuffix(" Italic");
  dropSuffix(" Bold");
  return name;
}

// Index of the entry's first significant word: a leading "MS", "MT" or "MV" does not count, nor a
// "UI" right after it. Equal to the word count when the name holds nothing else.
size_t FirstSignificantWord(const C_SystemFontEntry& e) {
  size_t i = 0;
  if (!e.words.empty() && (EqualsIgnoringCase(e.words[0], "MS") || EqualsIgnoringCase(e.words[0], "MT") ||
                           EqualsIgnoringCase(e.words[0], "MV"))) {
    i = 1;
    if (i < e.words.size() && EqualsIgnoringCase(e.words[i], "UI")) ++i;
  }
  return i;
}

void Score(C_SystemFontEntry& e, const std::string& pdfName) {
  constexpr size_t kLastScoredWord = 8;  // the ninth word
  e.score = 0;
  e.misses = 0;
  e.candidate = 0;
  size_t first = FirstSignificantWord(e);
  // An entry with no significant word cannot be told from any other name: it never scores.
  if (first >= e.words.size() || !Contains(pdfName, e.words[first].c_str())) return;
  e.score = 1;
  e.candidate = 1;
  for (size_t i = first + 1; i < e.words.size() && i <= kLastScoredWord; ++i) {
    if (Contains(pdfName, e.words[i].c_str()))
      ++e.score;
    else
      ++e.misses;
  }
}

bool HasWord(const C_SystemFontEntry& e, const char* word) {
  return std::find(e.words.begin(), e.words.end(), word) != e.words.end();
}

// The face names of the fixed-width, serif and sans families in their four styles.
std::string Styled(const char* family, bool bold, bool italic) {
  std::string name = family;
  if (bold) name += " Bold";
  if (italic) name += " Italic";
  return name;
}

}  // namespace

C_SystemFontEntry::C_SystemFontEntry(const std::string& fullName, bool symbolScript)
    : symbolScript(symbolScript ? 1 : 0) {
  SetName(fullName);
}

void C_SystemFontEntry::SetName(const std::string& fullName) {
  name = CutToField(fullName, kNameCapacity);
  words.clear();
  size_t i = 0;
  while (i <= name.size() && words.size() < size_t(kMaxWords)) {
    size_t j = name.find(' ', i);
    if (j == std::string::npos) j = name.size();
    // Two blanks in a row would give an empty word, which every name contains; skip it.
    if (j > i) words.push_back(name.substr(i, j - i));
    i = j + 1;
  }
}

C_SystemFontTable::C_SystemFontTable() { Fill(folio::platform::ListInstalledFaces()); }

C_SystemFontTable::C_SystemFontTable(const std::vector<folio::platform::InstalledFace>& faces) { Fill(faces); }

C_SystemFontTable::~C_SystemFontTable() = default;

void C_SystemFontTable::Fill(const std::vector<folio::platform::InstalledFace>& faces) {
  std::unordered_set<std::string> known;
  for (const folio::platform::InstalledFace& face : faces) families.insert(face.family);
  for (const std::string& reported : folio::platform::EnumerateFamilies(faces)) {
    if (!ArialUnicodeInstalled && reported == "Arial Unicode MS") ArialUnicodeInstalled = 1;
    std::string family = FamilyQueryName(reported);
    if (family == lastFamily) continue;
    lastFamily = family;
    for (const folio::platform::InstalledFace* face : folio::platform::EnumerateFamilyFaces(faces, family)) {
      if (!face->trueType && face->fullName != "Symbol") continue;
      std::string name = CutToField(face->fullName, C_SystemFontEntry::kNameCapacity);
      if (known.count(name)) continue;
      // Faces beyond the capacity are not offered for matching.
      if (entries.size() >= kCapacity) break;
      known.insert(name);
      entries.push_back(std::make_unique<C_SystemFontEntry>(name, face->symbolScript));
    }
  }
  // Symbol and dingbat faces are reached only through their fixed rules, never by scoring.
  for (const char* name : {"Symbol", "Wingdings", "Wingdings 2", "Wingdings 3", "ZapfDingbats"})
    DisableSystemFont(this, name);
}

void DisableSystemFont(C_SystemFontTable* table, const char* name) {
  if (!table || !name) return;
  for (auto& e : table->entries) {
    if (e->name != name) continue;
    e->name = kDisabledFaceName;
    for (std::string& w : e->words) w = kDisabledFaceWord;
  }
}

namespace {

// The names that fixed rules give, before and after the installed faces are scored. A rule whose
// pattern begins with '=' needs the whole name, '^' its beginning; others are found anywhere.
struct NameRule {
  const char* pattern;
  const char* face;
};

constexpr NameRule kRulesBeforeScoring[] = {
    {"ZapfDingbats", kZapfDingbatsLabel},
    {"=Times-Roman", "Times New Roman"},
    {"=Times-Bold", "Times New Roman Bold"},
    {"=Times-Italic", "Times New Roman Italic"},
    {"=Times-BoldItalic", "Times New Roman Bold Italic"},
    {"Helvetica", nullptr},  // Arial with the styles the name holds
    {"=Courier", "Courier New"},
    {"=Courier-Bold", "Courier New Bold"},
    {"=Courier-Oblique", "Courier New Italic"},
    {"=Courier-BoldOblique", "Courier New Bold Italic"},
    {"+Symbol", "Symbol"},
    {"^Symbol", "Symbol"},
    {"Wingdings3", "Wingdings 3"},
    {"Wingdings.3", "Wingdings 3"},
    {"Wingdings2", "Wingdings 2"},
    {"Wingdings.2", "Wingdings 2"},
    {"Wingdings", "Wingdings"},
};

constexpr NameRule kRulesAfterScoring[] = {
    {"FuturaMdCnBT", "Arial Bold"},
    {"EGEGBF+MyriadMM_700_600_", "Arial Bold"},
    {"EGEPGJ+MyriadMM_830_600_", "Arial Bold"},
    {"Frutiger-BoldItalic", "Arial Bold Italic"},
    {"Frutiger-Bold", "Arial Bold"},
    {"Frutiger", "Arial"},
    {"Sabon", nullptr},  // Times New Roman with the styles the name holds
};

// A name that, past a subset tag, is one of the standard families in one of its plain, bold,
// italic or oblique forms, also as word processors spell them ("TimesNewRomanPS-BoldMT",
// "Arial,Italic", "ArialMT"): the Windows face of that family and style (Symbol has a rule of its
// own). Such a font is known by its name whatever its descriptor says: a distiller's embedded
// subsets are flagged symbolic, and their flags alone would give the plain sans stand-in.
bool StandardFace(const std::string& n, std::string& faceName) {
  const std::string untagged = WithoutSubsetTag(n);
  const size_t cut = untagged.find_first_of("-,");
  std::string family = untagged.substr(0, cut);
  std::string style = cut == std::string::npos ? std::string() : untagged.substr(cut + 1);
  auto dropVendorSuffix = [](std::string& part) {
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
      const size_t k = std::strlen(suffix);
      if (part.size() > k && part.compare(part.size() - k, k, suffix) == 0) {
        part.erase(part.size() - k);
        return;
      }
    }
  };
  // The family may be spelt with its blanks, as a document that names a system font does.
  family.erase(std::remove(family.begin(), family.end(), ' '), family.end());
  dropVendorSuffix(family);
  dropVendorSuffix(style);
  struct Family {
    const char* name;
    const char* face;
  };
  static constexpr Family kFamilies[] = {{"Times", "Times New Roman"},   {"TimesNewRoman", "Times New Roman"},
                                         {"Helvetica", "Arial"},         {"Arial", "Arial"},
                                         {"Courier", "Courier New"},     {"CourierNew", "Courier New"}};
  const Family* known = nullptr;
  for (const Family& f : kFamilies)
    if (family == f.name) known = &f;
  if (!known) return false;
  struct Style {
    const char* name;
    bool bold, italic;
  };
  static constexpr Style kStyles[] = {{"", false, false},          {"Roman", false, false},
                                      {"Regular", false, false},   {"Bold", true, false},
                                      {"Italic", false, true},     {"Oblique", false, true},
                                      {"BoldItalic", true, true},  {"BoldOblique", true, true}};
  for (const Style& s : kStyles) {
    if (style != s.name) continue;
    faceName = Styled(known->face, s.bold, s.italic);
    return true;
  }
  return false;
}

bool RuleApplies(const NameRule& rule, const std::string& n) {
  if (rule.pattern[0] == '=') return n == rule.pattern + 1;
  if (rule.pattern[0] == '^') return n.rfind(rule.pattern + 1, 0) == 0;
  return Contains(n, rule.pattern);
}

template <size_t N>
bool ApplyRules(const NameRule (&rules)[N], const std::string& n, std::string& faceName) {
  for (const NameRule& rule : rules) {
    if (!RuleApplies(rule, n)) continue;
    if (rule.face) {
      faceName = rule.face;
    } else if (rule.pattern == std::string("Helvetica")) {
      faceName = "Arial";
      if (Contains(n, "Condensed")) faceName += " Narrow";
      if (Contains(n, "Bold")) faceName += " Bold";
      if (Contains(n, "Oblique")) faceName += " Italic";
    } else {
      faceName = Styled("Times New Roman", Contains(n, "Bold"), Contains(n, "Italic"));
    }
    return true;
  }
  return false;
}

// The installed face that scores best against the name, or null.
C_SystemFontEntry* BestScoringFace(C_SystemFontTable* table, const std::string& n) {
  C_SystemFontEntry* chosen = nullptr;
  if (!table) return nullptr;
  for (auto& entry : table->entries) {
    C_SystemFontEntry& e = *entry;
    Score(e, n);
    if (e.score <= 0) continue;
    if (!chosen || e.score > chosen->score) {
      chosen = &e;
    } else if (e.score == chosen->score && e.misses < chosen->misses) {
      // Goudy Stout is a display face: it never stands in for another Goudy unless named.
      bool stout = Contains(n, "Goudy") && Contains(e.name, "Goudy") && Contains(e.name, "Stout") &&
                   !Contains(n, "Stout");
      if (!stout) chosen = &e;
    }
  }
  return chosen;
}

}  // namespace

bool MapBaseFontName(C_SystemFontTable* table, std::string& baseFontName, std::string& faceName) {
  std::string& n = baseFontName;
  if (size_t at = n.find("Extra"); at != std::string::npos && !Contains(n, "MT")) n.replace(at, 5, 5, ' ');
  if (StandardFace(n, faceName) || ApplyRules(kRulesBeforeScoring, n, faceName)) return true;
  if (C_SystemFontEntry* chosen = BestScoringFace(table, n)) {
    // One word of an old-style face is too little to stand for it.
    if (chosen->score == 1 && chosen->misses > 1 && HasWord(*chosen, "Old")) return false;
    faceName = chosen->name;
    return true;
  }
  return ApplyRules(kRulesAfterScoring, n, faceName);
}

namespace {

// What a TeX font name ("CMBX12", "cmti10", "ECTT1000") says of its face: "cm" or "ec", the
// letters of its shape, its design size. The shape's letters are read as the TeX fonts spell them:
// "b" (as in "bx") bold; "i" (as in "ti", "it", "mi") and "sl" italic; "tt" typewriter; "ss" sans
// serif; "sy" and "ex" math symbols and extension pieces. Every other TeX face is a roman one.
struct TeXFontName {
  bool tex = false;
  bool bold = false, italic = false, fixedPitch = false, sans = false, symbols = false;
};

TeXFontName ReadTeXFontName(const std::string& baseFontName) {
  TeXFontName r;
  const std::string n = LowerCaseUntagged(baseFontName);
  if (n.compare(0, 2, "cm") != 0 && n.compare(0, 2, "ec") != 0) return r;
  const size_t digits = n.find_first_of("0123456789", 2);
  if (digits == std::string::npos || digits == 2 ||
      n.find_first_not_of("0123456789", digits) != std::string::npos ||
      !std::all_of(n.begin() + 2, n.begin() + digits, [](char c) { return c >= 'a' && c <= 'z'; }))
    return r;
  r.tex = true;
  std::string shape = n.substr(2, digits - 2);
  // Shapes whose letters would read as styles they do not have: TeX's extended ASCII, caps and
  // small caps, Fibonacci, inch-high and Bright faces.
  for (const char* whole : {"tex", "csc", "fib", "inch", "br"})
    if (size_t at = shape.find(whole); at != std::string::npos) shape.erase(at, std::strlen(whole));
  r.bold = Contains(shape, "b");
  r.italic = Contains(shape, "i") || Contains(shape, "sl");
  r.fixedPitch = Contains(shape, "tt");
  r.sans = Contains(shape, "ss");
  r.symbols = Contains(shape, "sy") || Contains(shape, "ex");
  return r;
}

// A font of symbols by its name: TeX's math symbols and extension pieces, the AMS symbol fonts, and
// the symbol and dingbat faces under any spelling.
bool SymbolFontName(const std::string& baseFontName) {
  if (ReadTeXFontName(baseFontName).symbols) return true;
  const std::string n = LowerCaseUntagged(baseFontName);
  if (n.compare(0, 4, "msam") == 0 || n.compare(0, 4, "msbm") == 0) return true;
  for (const char* word : {"symbol", "dingbat", "wingding", "webding"})
    if (Contains(n, word)) return true;
  return false;
}

// A font flagged symbolic stands for symbols unless its codes spell letters and its name is no
// symbol font's; such a font is chosen a face as any text font.
bool ShowsSymbols(const C_PDF_Font& font) {
  return font.symbolic && (!font.spellsLetters || SymbolFontName(font.baseFontName));
}

// The look a stand-in face must share with a font. Kai stands for the brush-drawn Chinese faces
// (Kai and FangSong), which neither a Song nor a Hei face resembles.
enum class FaceKind { kUnknown, kSans, kSerif, kFixed, kKai };

// East Asian variants of a face, as the installed CJK families name them.
enum class Variant { kUnknown, kSC, kTC, kHK, kJP, kKR };

bool ContainsAny(const std::string& n, std::initializer_list<const char*> words) {
  for (const char* w : words)
    if (Contains(n, w)) return true;
  return false;
}

// The family part of a name (before its style), lower case, without a subset tag, blanks,
// hyphens and underscores.
std::string FamilyKey(const std::string& baseFontName) {
  std::string n = LowerCaseUntagged(baseFontName);
  n.erase(std::remove_if(n.begin(), n.end(), [](char c) { return c == ' ' || c == '_'; }), n.end());
  return n;
}

// Chinese face names as producers write them, in UTF-8 and in GBK: Kai (楷) and FangSong (仿宋),
// Hei (黑) and DengXian (等线), Song (宋) and Ming (明).
constexpr const char* kKaiBytes[] = {"\xE6\xA5\xB7", "\xE4\xBB\xBF\xE5\xAE\x8B", "\xBF\xAC", "\xB7\xC2\xCB\xCE"};
constexpr const char* kHeiBytes[] = {"\xE9\xBB\x91", "\xBA\xDA", "\xE7\xAD\x89\xE7\xBA\xBF", "\xB5\xC8\xCF\xDF"};
constexpr const char* kSongBytes[] = {"\xE5\xAE\x8B", "\xE6\x98\x8E", "\xCB\xCE", "\xC3\xF7"};

template <size_t N>
bool ContainsBytes(const std::string& n, const char* const (&list)[N]) {
  for (const char* w : list)
    if (Contains(n, w)) return true;
  return false;
}

// The kind the PostScript name of a FangZheng face states ("fz", its style's initials, then "jw",
// "fw" or "k" for its character set: FZXBSJW--GB1-0 is XiaoBiaoSong, FZKTK--GBK1-0 KaiTi,
// FZLTXHK--GBK1-0 LanTing XiHei): the brush faces (Kai, FangSong, XingKai, WeiBei, ShuTi) Kai, the
// Hei and Yuan faces sans, the Song faces serif.
FaceKind FangZhengKind(const std::string& key) {
  if (key.size() < 4 || key.compare(0, 2, "fz") != 0) return FaceKind::kUnknown;
  const size_t dash = key.find('-');
  std::string style = key.substr(2, dash == std::string::npos ? std::string::npos : dash - 2);
  for (const char* set : {"jw", "fw", "k"})
    if (const size_t n = std::strlen(set); style.size() > n && style.compare(style.size() - n, n, set) == 0) {
      style.resize(style.size() - n);
      break;
    }
  auto endsWith = [&style](const char* tail) {
    const size_t n = std::strlen(tail);
    return style.size() >= n && style.compare(style.size() - n, n, tail) == 0;
  };
  if (endsWith("kt") || endsWith("fs") || endsWith("xk") || endsWith("wb") || endsWith("st")) return FaceKind::kKai;
  if (endsWith("h") || endsWith("ht") || endsWith("yt")) return FaceKind::kSans;
  if (endsWith("s")) return FaceKind::kSerif;
  return FaceKind::kUnknown;
}

// The kind a font's name states. An East Asian font's name is read by the Chinese, Japanese and
// Korean face names first (Kai before Song: "FangSong" is a Kai-like face); then the Latin words.
FaceKind KindFromName(const std::string& baseFontName, bool eastAsian) {
  const TeXFontName tex = ReadTeXFontName(baseFontName);
  if (tex.tex) return tex.fixedPitch ? FaceKind::kFixed : tex.sans ? FaceKind::kSans : FaceKind::kSerif;
  std::string n = FamilyKey(baseFontName);
  if (eastAsian) {
    if (ContainsAny(n, {"kai", "fangsong", "fandolfang", "simfang"}) || ContainsBytes(n, kKaiBytes))
      return FaceKind::kKai;
    if (const FaceKind kind = FangZhengKind(n); kind != FaceKind::kUnknown) return kind;
    if (ContainsAny(n, {"hei", "dengxian", "gothic", "goth", "gulim", "dotum", "malgun", "sans", "yuan", "meiryo",
                        "pingfang", "hiraginokaku", "kakugo", "kozgo", "wenquanyi", "wqy", "msyh"}) ||
        ContainsBytes(n, kHeiBytes))
      return FaceKind::kSans;
    if (ContainsAny(n, {"song", "simsun", "ming", "mincho", "batang", "gungsuh", "myungjo", "serif", "kozmin",
                        "hiraginomin"}) ||
        ContainsBytes(n, kSongBytes))
      return FaceKind::kSerif;
  }
  // "Monotype" names a foundry, not a fixed pitch.
  for (size_t at; (at = n.find("monotype")) != std::string::npos;) n.erase(at, 8);
  if (ContainsAny(n, {"mono", "courier", "typewriter", "consola", "inconsolata", "menlo", "fixedsys", "lettergothic"}))
    return FaceKind::kFixed;
  if (ContainsAny(n, {"sans", "gothic", "grotesk", "grotesque", "helvetica", "arial", "verdana", "tahoma", "calibri",
                      "roboto", "segoe", "frutiger", "myriad", "futura", "univers", "lato", "ubuntu", "candara",
                      "corbel", "trebuchet", "gillsans", "franklin", "avenir"}))
    return FaceKind::kSans;
  if (ContainsAny(n, {"serif", "times", "roman", "georgia", "garamond", "cambria", "minion", "palatino", "baskerville",
                      "caslon", "bodoni", "century", "charter", "utopia", "bookman", "antiqua", "constantia", "didot",
                      "sabon", "libertine"}))
    return FaceKind::kSerif;
  return FaceKind::kUnknown;
}

// The font's embedded program, when it has one (a stand-in's face says nothing of the font).
FT_Face EmbeddedFace(const C_PDF_Font& font) {
  const C_PDF_Font& described = !font.descriptor && font.descendant ? *font.descendant : font;
  return font.face && font.ownsFace == 1 && described.HasEmbeddedProgram() ? font.face : nullptr;
}

// The kind an embedded program states of itself: `post`'s fixed-pitch flag (or a Type 1 program's
// own), then the OS/2 table's family class and PANOSE. An East Asian program's fixed pitch is its
// ideographs' and tells nothing.
FaceKind KindFromProgram(const C_PDF_Font& font, bool eastAsian) {
  FT_Face face = EmbeddedFace(font);
  if (!face) return FaceKind::kUnknown;
  if (!eastAsian && FT_IS_FIXED_WIDTH(face)) return FaceKind::kFixed;
  const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
  if (!os2 || os2->version == 0xFFFF) return FaceKind::kUnknown;
  constexpr FT_Byte kLatinText = 2, kMonospaced = 9;
  if (!eastAsian && os2->panose[0] == kLatinText && os2->panose[3] == kMonospaced) return FaceKind::kFixed;
  // The class's high byte: 1-5 and 7 are serif designs, 8 the sans serif ones.
  const int familyClass = os2->sFamilyClass >> 8;
  if (familyClass == 8) return FaceKind::kSans;
  if ((familyClass >= 1 && familyClass <= 5) || familyClass == 7) return FaceKind::kSerif;
  if (os2->panose[0] == kLatinText) {
    // Serif style: 2-10 the serif shapes, 11-13 the sans, 14 flared and 15 rounded strokes.
    const FT_Byte style = os2->panose[1];
    if (style >= 11 && style <= 15) return FaceKind::kSans;
    if (style >= 2 && style <= 10) return FaceKind::kSerif;
  }
  return FaceKind::kUnknown;
}

// The kind of a font: its name, then its embedded program; unknown when neither tells.
FaceKind KindOf(const C_PDF_Font& font, bool eastAsian) {
  const FaceKind named = KindFromName(font.baseFontName, eastAsian);
  return named != FaceKind::kUnknown ? named : KindFromProgram(font, eastAsian);
}

// The variant a name states: its region or language suffix, or a face known to be of one.
Variant VariantFromName(const std::string& baseFontName) {
  const std::string n = FamilyKey(baseFontName);
  const std::string family = n.substr(0, n.find_first_of("-,"));
  auto endsWith = [&family](const char* tail) {
    const size_t k = std::strlen(tail);
    return family.size() > k && family.compare(family.size() - k, k, tail) == 0;
  };
  // A character set named outright says Simplified Chinese, whatever the name's last letters (the
  // "k" of FangZheng's GBK faces follows their style's initials: FZLTXHK is no Hong Kong face).
  if (ContainsAny(n, {"gb2312", "gbk", "gb18030"})) return Variant::kSC;
  if (endsWith("hk")) return Variant::kHK;
  if (endsWith("tc") || endsWith("tw") || ContainsAny(n, {"big5", "mingliu", "jhenghei", "dfkai", "biaukai", "lihei",
                                                          "lisong", "hkscs"}))
    return Variant::kTC;
  if (endsWith("sc") || endsWith("cn") || ContainsAny(n, {"simsun", "simhei", "simkai", "simfang", "yahei", "msyh",
                                                          "dengxian", "fandol", "stsong", "stkaiti", "stheiti",
                                                          "stfangsong", "stxihei", "stzhongsong", "fz"}))
    return Variant::kSC;
  if (endsWith("jp") || endsWith("ja") || ContainsAny(n, {"mincho", "msgothic", "mspgothic", "msuigothic", "meiryo",
                                                          "hiragino", "yugoth", "kozgo", "kozmin", "ipag", "ipam"}))
    return Variant::kJP;
  if (endsWith("kr") || endsWith("ko") || ContainsAny(n, {"batang", "gulim", "dotum", "gungsuh", "malgun", "nanum",
                                                          "myungjo"}))
    return Variant::kKR;
  return Variant::kUnknown;
}

// Whether the font draws East Asian text, and in which variant (unknown: none is stated). The
// evidence, strongest first: a CID collection, the characters of its ToUnicode map, the name, the
// code pages its embedded program declares.
bool DrawsEastAsian(const C_PDF_Font& font, Variant& variant) {
  constexpr int32_t kCharactersLooked = 4096;
  switch (font.cidCollection) {
    case C_PDF_Font::kCollectionGB1: variant = Variant::kSC; return true;
    case C_PDF_Font::kCollectionCNS1: variant = Variant::kTC; return true;
    case C_PDF_Font::kCollectionJapan1: variant = Variant::kJP; return true;
    case C_PDF_Font::kCollectionKorea1: variant = Variant::kKR; return true;
    default: break;
  }
  variant = VariantFromName(font.baseFontName);
  const std::string n = FamilyKey(font.baseFontName);
  bool eastAsian =
      ContainsAny(n, {"cjk", "sourcehan", "fandol", "simsun", "simhei", "yahei", "msyh", "dengxian", "kaiti", "fangsong",
                      "heiti", "songti", "stsong", "stkaiti", "stheiti", "stfangsong", "stxihei", "stzhongsong", "simkai",
                      "simfang", "nsimsun", "mincho", "mingliu", "batang", "gulim", "dotum", "hiragino", "meiryo", "wenquanyi"}) ||
      std::any_of(n.begin(), n.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }) ||
      FangZhengKind(n) != FaceKind::kUnknown;
  if (font.toUnicode) {
    // The text's own script outranks the name: an office program names the Japanese member of a
    // CJK collection for Chinese text. Kana is Japanese, Hangul Korean, Han alone Chinese.
    const C_ToUnicodeScripts scripts = ToUnicodeScripts(*font.toUnicode, kCharactersLooked);
    if (scripts.han + scripts.kana + scripts.hangul > 0) {
      eastAsian = true;
      if (scripts.kana > 0)
        variant = Variant::kJP;
      else if (scripts.hangul > 0)
        variant = Variant::kKR;
      else if (variant != Variant::kTC && variant != Variant::kHK)
        variant = Variant::kSC;
    }
  }
  if (FT_Face face = EmbeddedFace(font)) {
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF) {
      // Code page bits: 17 JIS, 18 GB 2312, 19 Korean Wansung, 20 Big5, 21 Korean Johab.
      const FT_ULong pages = os2->ulCodePageRange1;
      auto has = [pages](int bit) { return (pages >> bit & 1) != 0; };
      if (has(17) || has(18) || has(19) || has(20) || has(21)) eastAsian = true;
      if (variant == Variant::kUnknown) {
        const int count = int(has(17)) + int(has(18)) + int(has(19) || has(21)) + int(has(20));
        if (count == 1)
          variant = has(17) ? Variant::kJP : has(18) ? Variant::kSC : has(20) ? Variant::kTC : Variant::kKR;
      }
    }
  }
  return eastAsian;
}

// The installed East Asian face of a kind in a variant: the Noto or Source Han families (Sans or
// Serif), the AR PL Kai faces for Kai. Empty when none is installed.
std::string InstalledEastAsianFace(const C_SystemFontTable& table, FaceKind kind, Variant variant) {
  auto installed = [&table](const std::string& family) { return table.families.count(family) != 0; };
  static constexpr const char* kSuffix[] = {"", "SC", "TC", "HK", "JP", "KR"};
  const std::string v = kSuffix[int(variant)];
  if (kind == FaceKind::kKai) {
    const char* const* names = nullptr;
    static constexpr const char* kSimplified[] = {"AR PL UKai CN", "AR PL KaitiM GB", nullptr};
    static constexpr const char* kTraditional[] = {"AR PL UKai TW", "AR PL UKai HK", "AR PL KaitiM Big5", nullptr};
    static constexpr const char* kHongKong[] = {"AR PL UKai HK", "AR PL UKai TW", "AR PL KaitiM Big5", nullptr};
    if (variant == Variant::kSC) names = kSimplified;
    if (variant == Variant::kTC) names = kTraditional;
    if (variant == Variant::kHK) names = kHongKong;
    for (; names && *names; ++names)
      if (installed(*names)) return *names;
    kind = FaceKind::kSerif;  // Japanese and Korean text, or no Kai face: the Song/Ming/Mincho look
  }
  static constexpr const char* kSerifFamilies[] = {"Noto Serif CJK ", "Source Han Serif "};
  static constexpr const char* kSansFamilies[] = {"Noto Sans CJK ", "Source Han Sans "};
  for (const char* family : kind == FaceKind::kSerif ? kSerifFamilies : kSansFamilies)
    if (installed(family + v)) return family + v;
  return {};
}

// The installed face for an East Asian font, by its kind and variant; false when the font draws no
// East Asian text or no such face is installed. Hei, Gothic and sans faces take the Sans CJK face,
// Song, Ming, Mincho and serif faces the Serif CJK face, Kai and FangSong a Kai face. Without a
// kind from the name or the program the flags decide (serif or sans); without a variant Chinese
// text takes the Simplified forms, those of most of the program's readers.
bool ChooseEastAsianFace(const C_SystemFontTable* table, const C_PDF_Font& font, std::string& faceName) {
  Variant variant = Variant::kUnknown;
  if (!table || !DrawsEastAsian(font, variant)) return false;
  FaceKind kind = KindOf(font, true);
  if (kind == FaceKind::kUnknown || kind == FaceKind::kFixed) kind = font.serif ? FaceKind::kSerif : FaceKind::kSans;
  for (Variant v : {variant, Variant::kSC, Variant::kTC, Variant::kJP, Variant::kKR, Variant::kHK}) {
    if (v == Variant::kUnknown) continue;
    std::string face = InstalledEastAsianFace(*table, kind, v);
    if (face.empty()) continue;
    faceName = face;
    return true;
  }
  return false;
}

}  // namespace

bool SubstituteFontByFlags(const C_PDF_Font& font, C_SystemFontTable* table, std::string& faceName) {
  const TeXFontName tex = ReadTeXFontName(font.baseFontName);
  bool bold = Contains(font.baseFontName, "Bold") || tex.bold;
  bool italic = font.italic != 0 || tex.italic;
  // The font's own kind (its name, its program) comes before its flags: a distiller flags subsets
  // serif and symbolic whatever they look like.
  const FaceKind kind = ShowsSymbols(font) ? FaceKind::kUnknown : KindOf(font, false);
  if (ShowsSymbols(font)) {
    faceName = ArialUnicodeInstalled ? "Arial Unicode MS" : "Arial";
  } else if (kind == FaceKind::kFixed || (kind == FaceKind::kUnknown && font.fixedPitch)) {
    faceName = Styled("Courier New", bold, italic);
  } else if (kind == FaceKind::kUnknown && font.script) {
    const C_SystemFontEntry* freestyle = nullptr;
    const C_SystemFontEntry* vladimir = nullptr;
    const C_SystemFontEntry* anyScript = nullptr;
    const C_SystemFontEntry* brush = nullptr;
    if (table) {
      for (const auto& e : table->entries) {
        if (EqualsIgnoringCase(e->name, "Brush Script MT")) {
          brush = e.get();
          break;
        }
        if (!freestyle && EqualsIgnoringCase(e->name, "Freestyle Script")) freestyle = e.get();
        if (!vladimir && EqualsIgnoringCase(e->name, "Vladimir Script")) vladimir = e.get();
        if (!anyScript && Contains(e->name, "Script")) anyScript = e.get();
      }
    }
    if (const C_SystemFontEntry* pick = brush ? brush : freestyle ? freestyle : vladimir ? vladimir : anyScript)
      faceName = pick->name;
    else
      faceName = bold ? "Times New Roman Bold Italic" : "Times New Roman Italic";
  } else if (kind == FaceKind::kSerif || (kind == FaceKind::kUnknown && font.serif)) {
    faceName = Styled("Times New Roman", bold, italic);
  } else {
    faceName = Styled("Arial", bold, italic);
  }
  return true;
}

namespace {

// The families the fixed rules and the substitution by flags name with style words, installed or
// not: readers map them to faces of their own.
bool IsRuleFamily(const std::string& family) {
  static const std::unordered_set<std::string> kRuleFamilies = {"Times New Roman", "Arial", "Arial Narrow",
                                                                "Courier New"};
  return kRuleFamilies.count(family) != 0;
}

bool HasEntry(const C_SystemFontTable* table, const std::string& name) {
  if (!table) return false;
  for (const auto& e : table->entries)
    if (e->name == name) return true;
  return false;
}

// The words of a name's style part, lower case: split at every character that is no letter and
// where a capital follows a small letter ("MediItal" gives "medi" and "ital").
std::vector<std::string> StyleWords(const std::string& part) {
  std::vector<std::string> words;
  std::string word;
  for (size_t i = 0; i < part.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(part[i]);
    const bool letter = std::isalpha(c) != 0;
    if (!word.empty() && (!letter || (std::isupper(c) && std::islower(static_cast<unsigned char>(part[i - 1]))))) {
      words.push_back(word);
      word.clear();
    }
    if (letter) word += char(std::tolower(c));
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

bool IsOneOf(const std::string& word, std::initializer_list<const char*> list) {
  for (const char* w : list)
    if (word == w) return true;
  return false;
}

// Only a "Medium" (or "Medi") weight: bold by the name, unless the descriptor says lighter.
struct NameWeight {
  C_FontStyle style;
  bool mediumOnly = false;
};

NameWeight ReadNameStyle(const std::string& baseFontName) {
  NameWeight r;
  size_t from = 0;
  if (baseFontName.size() > 7 && baseFontName[6] == '+') from = 7;  // a subset tag
  const size_t cut = baseFontName.find_first_of("-,", from);
  if (cut == std::string::npos) {
    // A TeX name spells its style in the letters before its size.
    const TeXFontName tex = ReadTeXFontName(baseFontName);
    r.style.bold = tex.bold;
    r.style.italic = tex.italic;
    return r;
  }
  bool definite = false, medium = false, demi = false, light = false;
  for (const std::string& w : StyleWords(baseFontName.substr(cut + 1))) {
    if (w.find("bold") != std::string::npos || IsOneOf(w, {"bd", "heavy", "black", "blk"}))
      definite = true;
    else if (IsOneOf(w, {"medi", "medium", "med"}))
      medium = true;
    else if (w == "demi")
      demi = true;
    else if (IsOneOf(w, {"light", "lt", "thin"}))
      light = true;  // "DemiLight" is lighter than regular
    if (w.find("italic") != std::string::npos || w.find("oblique") != std::string::npos ||
        IsOneOf(w, {"it", "ital", "ita", "obl", "slant", "slanted"}))
      r.style.italic = true;
  }
  definite = definite || (demi && !light);
  r.style.bold = definite || medium;
  r.mediumOnly = medium && !definite;
  return r;
}

}  // namespace

C_FontStyle NameStyle(const std::string& baseFontName) { return ReadNameStyle(baseFontName).style; }

C_FontStyle FontStyleOf(const C_PDF_Font& font) {
  constexpr int32_t kForceBold = 1 << 18;
  constexpr int32_t kItalic = 1 << 6;
  constexpr double kBoldWeight = 600.0;
  constexpr double kSlant = 1.0;  // degrees: less is an upright face's rounding
  NameWeight name = ReadNameStyle(font.baseFontName);
  const C_PDF_Font& described = !font.descriptor && font.descendant ? *font.descendant : font;
  const C_PDF_FontDescriptor* d = described.descriptor.get();
  C_FontStyle style = name.style;
  if (d) {
    if (name.mediumOnly && d->fontWeight > 0.0 && d->fontWeight < kBoldWeight) style.bold = false;
    if (d->fontWeight >= kBoldWeight || (d->hasFlags && (d->flags & kForceBold))) style.bold = true;
    if ((d->hasFlags && (d->flags & kItalic)) || std::fabs(d->italicAngle) >= kSlant) style.italic = true;
  }
  return style;
}

C_FontStyle MatchFontFace(C_SystemFontTable* table, const C_PDF_Font& font, std::string& baseFontName,
                          std::string& faceName) {
  // An East Asian font is known by its kind and variant before its name is scored: the scoring
  // takes the first CJK face any of its words reach, whatever its look or region.
  const bool byName = ChooseEastAsianFace(table, font, faceName) || MapBaseFontName(table, baseFontName, faceName);
  if (!byName) SubstituteFontByFlags(font, table, faceName);
  // A symbol font's stand-in stands for its characters, not for its look.
  if (!byName && ShowsSymbols(font)) return {};
  const C_FontStyle shown = FontStyleOf(font);
  const C_FamilyFace face = FamilyFaceOf(table, faceName);
  const bool bold = face.bold || shown.bold, italic = face.italic || shown.italic;
  if (bold == face.bold && italic == face.italic) return shown;
  const std::string weight = face.family + (bold ? " Bold" : "");
  for (const char* slant : {" Italic", " Oblique"}) {
    const std::string styled = weight + (italic ? slant : "");
    if (IsRuleFamily(face.family) || HasEntry(table, styled)) {
      faceName = styled;
      break;
    }
    if (!italic) break;
  }
  return shown;
}

C_FamilyFace FamilyFaceOf(const C_SystemFontTable* table, const std::string& faceName) {
  auto known = [table](const std::string& family) {
    return IsRuleFamily(family) || (table && table->families.count(family));
  };
  C_FamilyFace face{faceName};
  if (known(faceName)) return face;
  const folio::platform::FaceRequest split = folio::platform::SplitFaceName(faceName);
  if (split.family == faceName || split.family.empty() || !known(split.family)) return face;
  face.family = split.family;
  face.bold = split.bold;
  face.italic = split.italic;
  return face;
}

bool FindMatchedFontFile(C_SystemFontTable* table, const C_PDF_Font& font, std::string& faceName,
                         folio::platform::FaceFile& file, FaceFileFinder finder) {
  std::vector<std::string> tried;
  for (int attempt = 0;; ++attempt) {
    if (!finder(faceName, file)) return false;
    if (!file.collection || attempt >= kCollectionRetries) return true;
    // Matching again only helps when disabling the face changes its answer: a name from a fixed
    // rule, or a substitute that fontconfig keeps in a collection, would come back forever.
    tried.push_back(faceName);
    DisableSystemFont(table, faceName.c_str());
    std::string name = font.baseFontName.empty() ? std::string("Times New Roman") : font.baseFontName;
    std::string next = faceName;
    MatchFontFace(table, font, name, next);
    if (std::find(tried.begin(), tried.end(), next) != tried.end()) return true;
    faceName = next;
  }
}

bool ReadMatchedFontProgram(C_SystemFontTable* table, const C_PDF_Font& font, std::string& faceName,
                            C_InstalledFontProgram& program, FaceFileFinder finder) {
  program = C_InstalledFontProgram();
  folio::platform::FaceFile file;
  if (!FindMatchedFontFile(table, font, faceName, file, finder)) return false;
  folio::platform::FaceData data;
  if (!folio::platform::ReadFaceFile(file, data)) return false;
  program.bytes = std::move(data.bytes);
  program.faceIndex = data.index;
  program.collection = data.collection;
  return true;
}
