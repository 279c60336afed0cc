#include "content/system_font_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "content/font.h"

using folio::platform::InstalledFace;

namespace {

InstalledFace Face(const std::string& fullName, const std::string& family, bool trueType = true) {
  return InstalledFace{fullName, family, trueType, false, "/nowhere", 0};
}

// What a Windows machine with the usual office faces reports, in enumeration order.
std::vector<InstalledFace> OfficeFaces() {
  return {
      Face("Arial", "Arial"),
      Face("Arial Bold", "Arial"),
      Face("Arial Bold Italic", "Arial"),
      Face("Arial Italic", "Arial"),
      Face("Arial Narrow", "Arial Narrow"),
      Face("Arial Narrow Bold", "Arial Narrow"),
      Face("Courier New", "Courier New"),
      Face("Goudy Old Style", "Goudy Old Style"),
      Face("Goudy Stout", "Goudy Stout"),
      Face("MS Mincho", "MS Mincho"),
      Face("MS UI Gothic", "MS UI Gothic"),
      Face("Nimbus Sans", "Nimbus Sans", false),  // a Type 1 face
      Face("SimSun", "SimSun"),
      Face("Symbol", "Symbol", false),
      Face("Times New Roman", "Times New Roman"),
      Face("Times New Roman Bold", "Times New Roman"),
      Face("Times New Roman Bold Italic", "Times New Roman"),
      Face("Times New Roman Italic", "Times New Roman"),
      Face("Wingdings", "Wingdings"),
      Face("Wingdings 2", "Wingdings 2"),
      Face("Wingdings 3", "Wingdings 3"),
  };
}

std::vector<std::string> Names(const C_SystemFontTable& t) {
  std::vector<std::string> out;
  for (const auto& e : t.entries) out.push_back(e->name);
  return out;
}

}  // namespace

TEST(SystemFontTable, KeepsTrueTypeFacesOnceAndDisablesSymbolFaces) {
  std::vector<InstalledFace> faces = OfficeFaces();
  faces.push_back(Face("Arial", "Arial"));  // a second file of a face already listed
  C_SystemFontTable table(faces);
  std::vector<std::string> names = Names(table);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Arial"), 1);
  EXPECT_EQ(std::count(names.begin(), names.end(), "Nimbus Sans"), 0);  // not TrueType
  EXPECT_EQ(std::count(names.begin(), names.end(), "Symbol"), 0);       // kept, then disabled
  EXPECT_EQ(std::count(names.begin(), names.end(), "Wingdings 2"), 0);
  EXPECT_EQ(std::count(names.begin(), names.end(), kDisabledFaceName), 4);
  ASSERT_EQ(names.size(), 20u);
  EXPECT_EQ(names[0], "Arial");
  for (const auto& e : table.entries) {
    if (e->name != kDisabledFaceName) continue;
    for (const std::string& w : e->words) EXPECT_EQ(w, kDisabledFaceWord);
  }
}

TEST(SystemFontTable, LongFamiliesAreEnumeratedUnderTheirCutName) {
  const std::string family = "Extraordinarily Long Family Name Of Faces";  // 41 characters
  C_SystemFontTable table({Face(family, family), Face(family + " Bold", family)});
  EXPECT_EQ(table.lastFamily, "Extraordinarily Long Family");
  ASSERT_EQ(table.entries.size(), 2u);
  EXPECT_EQ(table.entries[1]->name, family + " Bold");
  EXPECT_EQ(table.entries[1]->words.size(), 7u);
}

TEST(SystemFontTable, NamesAreCutToTheirFieldAndSplitIntoWords) {
  C_SystemFontEntry e(std::string(70, 'x') + " tail", false);
  EXPECT_EQ(e.name.size(), 63u);
  C_SystemFontEntry two("Two  Blanks", false);
  EXPECT_EQ(two.words, (std::vector<std::string>{"Two", "Blanks"}));
}

TEST(SystemFontTable, ArialUnicodeIsNotedWhenSeen) {
  ArialUnicodeInstalled = 0;
  { C_SystemFontTable table(OfficeFaces()); }
  EXPECT_EQ(ArialUnicodeInstalled, 0);
  std::vector<InstalledFace> faces = OfficeFaces();
  faces.push_back(Face("Arial Unicode MS", "Arial Unicode MS"));
  { C_SystemFontTable table(faces); }
  EXPECT_EQ(ArialUnicodeInstalled, 1);
  { C_SystemFontTable table(OfficeFaces()); }
  EXPECT_EQ(ArialUnicodeInstalled, 1);  // never cleared
  ArialUnicodeInstalled = 0;
}

// The rules in their order, over the office faces. `after` is the base font name once matched.
TEST(MapBaseFontName, RulesInOrder) {
  C_SystemFontTable table(OfficeFaces());
  struct Case {
    const char* name;
    bool found;
    const char* face;
    const char* after;
  } cases[] = {
      // The five letters "Extra" become blanks unless the name holds "MT".
      {"Helvetica-ExtraBold", true, "Arial Bold", "Helvetica-     Bold"},
      {"ArialMT-ExtraBold", true, "Arial Bold", "ArialMT-ExtraBold"},
      {"ABCDEF+ZapfDingbats", true, "QLM/ZapfDingbats", nullptr},
      {"Times-Roman", true, "Times New Roman", nullptr},
      {"Times-BoldItalic", true, "Times New Roman Bold Italic", nullptr},
      {"Helvetica", true, "Arial", nullptr},
      {"Helvetica-BoldOblique", true, "Arial Bold Italic", nullptr},
      {"Helvetica-Condensed-Bold", true, "Arial Narrow Bold", nullptr},
      {"Courier", true, "Courier New", nullptr},
      {"Courier-BoldOblique", true, "Courier New Bold Italic", nullptr},
      {"ABCDEF+Symbol", true, "Symbol", nullptr},
      {"SymbolMT", true, "Symbol", nullptr},
      {"MySymbol", false, "unchanged", nullptr},  // the installed Symbol face is never scored
      {"Wingdings-Regular", true, "Wingdings", nullptr},
      {"Wingdings3", true, "Wingdings 3", nullptr},
      {"ABCDEF+Wingdings.2", true, "Wingdings 2", nullptr},
      // Installed faces by score: more words found wins, then fewer missed, then the earlier face.
      {"ArialMT", true, "Arial", nullptr},
      {"Arial-BoldMT", true, "Arial Bold", nullptr},
      {"Arial-BoldItalicMT", true, "Arial Bold Italic", nullptr},
      {"ArialNarrow-Bold", true, "Arial Narrow Bold", nullptr},
      {"TimesNewRomanPSMT", true, "Times New Roman", nullptr},
      {"ABCDEF+TimesNewRomanPS-BoldMT", true, "Times New Roman Bold", nullptr},
      {"MS-Mincho", true, "MS Mincho", nullptr},  // a leading "MS" is not significant
      {"MS-UIGothic", true, "MS UI Gothic", nullptr},
      {"ABCDEF+SimSun", true, "SimSun", nullptr},
      {"GoudyOldStyleT-Bold", true, "Goudy Old Style", nullptr},
      // Stout is passed over for a tie it would win; the old-style face found by one word is refused.
      {"GoudyHeavyface", false, "unchanged", nullptr},
      // Names no installed face scores.
      {"FuturaMdCnBT-Bold", true, "Arial Bold", nullptr},
      {"EGEGBF+MyriadMM_700_600_", true, "Arial Bold", nullptr},
      {"Frutiger-BoldItalic", true, "Arial Bold Italic", nullptr},
      {"ABCDEF+Frutiger-Roman", true, "Arial", nullptr},
      {"Sabon-BoldItalic", true, "Times New Roman Bold Italic", nullptr},
      {"Sabon-Italic", true, "Times New Roman Italic", nullptr},
      {"Sabon-Roman", true, "Times New Roman", nullptr},
      {"Calibri", false, "unchanged", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name, face = "unchanged";
    EXPECT_EQ(MapBaseFontName(&table, name, face), c.found);
    EXPECT_EQ(face, c.face);
    EXPECT_EQ(name, c.after ? c.after : c.name);
  }
}

TEST(MapBaseFontName, TiesGoToTheEarlierFace) {
  C_SystemFontTable table({Face("Foo Sans", "Foo Sans"), Face("Foo Serif", "Foo Serif")});
  std::string name = "Foo-Regular", face;
  ASSERT_TRUE(MapBaseFontName(&table, name, face));
  EXPECT_EQ(face, "Foo Sans");
  // Without a table only the fixed rules answer.
  name = "Foo-Regular";
  EXPECT_FALSE(MapBaseFontName(nullptr, name, face));
  name = "Helvetica";
  EXPECT_TRUE(MapBaseFontName(nullptr, name, face));
}

TEST(MapBaseFontName, NameOfOnlyASkippedWordNeverScores) {
  C_SystemFontTable table({Face("MS UI", "MS UI"), Face("MT", "MT")});
  std::string name = "MS-UI-MT", face = "unchanged";
  EXPECT_FALSE(MapBaseFontName(&table, name, face));
}

TEST(SubstituteFontByFlags, FlagsInOrder) {
  std::vector<InstalledFace> scriptFaces = {Face("Kunstler Script", "Kunstler Script"),
                                            Face("Vladimir Script", "Vladimir Script"),
                                            Face("Freestyle Script", "Freestyle Script"),
                                            Face("BRUSH SCRIPT MT", "BRUSH SCRIPT MT")};
  C_SystemFontTable all(scriptFaces);
  C_SystemFontTable noBrush({scriptFaces[0], scriptFaces[1], scriptFaces[2]});
  C_SystemFontTable noneNamed({scriptFaces[0]});
  C_SystemFontTable office(OfficeFaces());
  struct Case {
    uint8_t symbolic, fixedPitch, script, serif, italic;
    const char* baseName;
    C_SystemFontTable* table;
    uint8_t arialUnicode;
    const char* face;
  } cases[] = {
      {1, 1, 1, 1, 1, "X-Bold", &office, 0, "Arial"},
      {1, 0, 0, 0, 0, "X", &office, 1, "Arial Unicode MS"},
      {0, 1, 1, 1, 0, "X", &office, 0, "Courier New"},
      {0, 1, 0, 0, 1, "X-BoldItalic", &office, 0, "Courier New Bold Italic"},
      {0, 0, 1, 1, 0, "X", &all, 0, "BRUSH SCRIPT MT"},
      {0, 0, 1, 0, 0, "X", &noBrush, 0, "Freestyle Script"},
      {0, 0, 1, 0, 0, "X", &noneNamed, 0, "Kunstler Script"},
      {0, 0, 1, 0, 0, "X-Bold", &office, 0, "Times New Roman Bold Italic"},
      {0, 0, 1, 0, 0, "X", nullptr, 0, "Times New Roman Italic"},
      {0, 0, 0, 1, 0, "X-Bold", &office, 0, "Times New Roman Bold"},
      {0, 0, 0, 1, 1, "X", &office, 0, "Times New Roman Italic"},
      {0, 0, 0, 0, 1, "X", &office, 0, "Arial Italic"},
      {0, 0, 0, 0, 0, "X-bold", &office, 0, "Arial"},  // "Bold" is found case-sensitively
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    C_PDF_Font font;
    font.symbolic = c.symbolic;
    font.fixedPitch = c.fixedPitch;
    font.script = c.script;
    font.serif = c.serif;
    font.italic = c.italic;
    font.baseFontName = c.baseName;
    ArialUnicodeInstalled = c.arialUnicode;
    std::string face;
    EXPECT_TRUE(SubstituteFontByFlags(font, c.table, face));
    EXPECT_EQ(face, c.face);
  }
  ArialUnicodeInstalled = 0;
}

namespace {

// A stand-in for fontconfig that puts every face into one collection file.
std::string collectionPath;
std::vector<std::string> asked;
bool EverythingInACollection(const std::string& name, folio::platform::FaceFile& out) {
  asked.push_back(name);
  out.file = collectionPath;
  out.index = 3;
  out.collection = true;
  return true;
}
bool NothingInstalled(const std::string&, folio::platform::FaceFile&) { return false; }

class CollectionRetry : public ::testing::Test {
 protected:
  void SetUp() override {
    // A name of this process's own: the tests of this suite run side by side in separate processes.
    collectionPath = ::testing::TempDir() + "collection_retry_" + std::to_string(::getpid()) + ".ttc";
    std::ofstream(collectionPath, std::ios::binary) << "ttcf and the rest of a collection";
    asked.clear();
  }
  void TearDown() override { std::remove(collectionPath.c_str()); }
};

}  // namespace

// Font loading disables a face that lies in a collection and matches again. A name from a fixed rule
// comes back unchanged, so matching again cannot help: the collection's member is read at once.
TEST_F(CollectionRetry, FixedRuleNameEndsAtOnce) {
  C_SystemFontTable table(OfficeFaces());
  C_PDF_Font font;
  font.baseFontName = "Times-Roman";
  std::string face = "Times New Roman";
  C_InstalledFontProgram program;
  ASSERT_TRUE(ReadMatchedFontProgram(&table, font, face, program, &EverythingInACollection));
  EXPECT_EQ(asked, std::vector<std::string>{"Times New Roman"});
  EXPECT_EQ(face, "Times New Roman");
  EXPECT_TRUE(program.collection);
  EXPECT_EQ(program.faceIndex, 3);
  EXPECT_EQ(std::string(program.bytes.begin(), program.bytes.end()), "ttcf and the rest of a collection");
}

// Scored faces move on to the next face after each disable; the retries stop at their bound even
// when every face lies in a collection.
TEST_F(CollectionRetry, ScoredNamesEndAtTheBound) {
  std::vector<InstalledFace> faces;
  for (int i = 0; i < 30; ++i) {
    std::string name = "Mincho " + std::to_string(100 + i);
    faces.push_back(Face(name, name));
  }
  C_SystemFontTable table(faces);
  C_PDF_Font font;
  font.baseFontName = "ABCDEF+Mincho";
  std::string face = "Mincho 100";
  C_InstalledFontProgram program;
  ASSERT_TRUE(ReadMatchedFontProgram(&table, font, face, program, &EverythingInACollection));
  ASSERT_EQ(asked.size(), size_t(kCollectionRetries) + 1);
  EXPECT_EQ(asked[1], "Mincho 101");
  EXPECT_EQ(face, asked.back());
  EXPECT_TRUE(program.collection);
  int disabled = 0;
  for (const auto& e : table.entries) disabled += e->name == kDisabledFaceName;
  EXPECT_EQ(disabled, kCollectionRetries);
}

TEST_F(CollectionRetry, NoFontAtAllFails) {
  C_PDF_Font font;
  std::string face = "Arial";
  C_InstalledFontProgram program;
  EXPECT_FALSE(ReadMatchedFontProgram(nullptr, font, face, program, &NothingInstalled));
  EXPECT_TRUE(program.bytes.empty());
}

TEST_F(CollectionRetry, SingleFaceFileIsReadWithTheInstalledLayer) {
  C_PDF_Font font;
  font.baseFontName = "Helvetica-Bold";
  std::string face = "Arial Bold";
  C_InstalledFontProgram program;
  ASSERT_TRUE(ReadMatchedFontProgram(nullptr, font, face, program));
  EXPECT_FALSE(program.collection);
  EXPECT_GT(program.bytes.size(), 1000u);
  EXPECT_EQ(face, "Arial Bold");
}

// The standard families are known by their names, past a subset tag and a vendor's suffix, before
// any descriptor flag: subsets that a PostScript distiller embeds are flagged symbolic, and their
// flags alone would give a sans face without bold or italic. Names with other style words go on
// to the later rules.
TEST(MatchFontFace, StandardFamiliesByNameWhateverTheFlags) {
  // A Linux machine's faces: none of them scores against the standard names.
  C_SystemFontTable table({Face("DejaVu Sans", "DejaVu Sans"), Face("Liberation Sans", "Liberation Sans"),
                           Face("Liberation Serif", "Liberation Serif"),
                           Face("Liberation Serif Bold", "Liberation Serif"),
                           Face("Liberation Mono", "Liberation Mono")});
  struct Case {
    const char* name;
    const char* face;
    bool bold, italic;
  } cases[] = {
      {"YHGHQB+Times-Roman", "Times New Roman", false, false},
      {"ATGDAZ+Times-Bold", "Times New Roman Bold", true, false},
      {"VJMWRT+Times-Italic", "Times New Roman Italic", false, true},
      {"ABCDEF+Times-BoldItalic", "Times New Roman Bold Italic", true, true},
      {"TimesNewRomanPS-BoldItalicMT", "Times New Roman Bold Italic", true, true},
      {"TimesNewRoman,Bold", "Times New Roman Bold", true, false},
      {"ABCDEF+Helvetica-Oblique", "Arial Italic", false, true},
      {"ABCDEF+ArialMT", "Arial", false, false},
      {"Arial-BoldMT", "Arial Bold", true, false},
      {"Arial,Italic", "Arial Italic", false, true},
      {"ABCDEF+Courier-BoldOblique", "Courier New Bold Italic", true, true},
      {"CourierNewPS-ItalicMT", "Courier New Italic", false, true},
      {"ABCDEF+Courier", "Courier New", false, false},
      {"ABCDEF+Symbol", "Symbol", false, false},
      // The names of the system fonts themselves, blanks and all.
      {"Times New Roman", "Times New Roman", false, false},
      {"Times New Roman,BoldItalic", "Times New Roman Bold Italic", true, true},
      {"ABCDEF+Courier New", "Courier New", false, false},
      // Not a standard form: the later rules decide.
      {"Helvetica-Condensed-Bold", "Arial Narrow Bold", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_PDF_Font font;
    font.baseFontName = c.name;
    font.descriptor = std::make_unique<C_PDF_FontDescriptor>();
    font.descriptor->hasFlags = 1;
    font.descriptor->flags = 4;  // symbolic, as a distiller's subsets are
    font.symbolic = 1;
    std::string name = c.name, face;
    const C_FontStyle s = MatchFontFace(&table, font, name, face);
    EXPECT_EQ(face, c.face);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
  }
}

// On this machine's fonts the same rules name the Linux faces a PDF asks for by name, and fall back
// to the Windows names where no installed face scores.
TEST(MapBaseFontName, InstalledFacesOfThisMachine) {
  C_SystemFontTable table;
  ASSERT_FALSE(table.entries.empty());
  struct Case {
    const char* name;
    bool found;
    const char* face;
  } cases[] = {
      {"LiberationSerif-Bold", true, "Liberation Serif Bold"},
      {"ABCDEF+DejaVuSans-BoldOblique", true, "DejaVu Sans Bold Oblique"},
      {"NotoSansCJKjp-Regular", true, "Noto Sans CJK HK"},  // "jp" is not "JP": the earliest CJK face
      {"Helvetica-Bold", true, "Arial Bold"},
      // No installed face is named Arial here; the standard family is known by its name.
      {"ArialMT", true, "Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name, face = "unchanged";
    EXPECT_EQ(MapBaseFontName(&table, name, face), c.found);
    EXPECT_EQ(face, c.face);
  }
}

// The family a face is written under for readers that resolve families only, with the bold and
// italic its name adds: only a name that a known family starts is split.
TEST(FamilyFaceOf, KnownFamiliesWithStyleWords) {
  std::vector<InstalledFace> faces = OfficeFaces();
  faces.push_back(Face("DejaVu Sans Bold Oblique", "DejaVu Sans"));
  faces.push_back(Face("Harlow Solid Italic", "Harlow Solid Italic"));  // a family whose own name ends in a style
  faces.push_back(Face("Segoe Bold", "Segoe Bold"));
  faces.push_back(Face("Segoe", "Segoe"));  // both a family and that family plus "Bold"
  C_SystemFontTable table(faces);
  struct Case {
    const char* face;
    const C_SystemFontTable* table;
    const char* family;
    bool bold, italic;
  } cases[] = {
      {"Times New Roman", &table, "Times New Roman", false, false},
      {"Times New Roman Bold", &table, "Times New Roman", true, false},
      {"Times New Roman Italic", &table, "Times New Roman", false, true},
      {"Times New Roman Bold Italic", &table, "Times New Roman", true, true},
      {"Arial Narrow Bold", &table, "Arial Narrow", true, false},
      {"DejaVu Sans Bold Oblique", &table, "DejaVu Sans", true, true},
      {"Harlow Solid Italic", &table, "Harlow Solid Italic", false, false},
      {"Segoe Bold", &table, "Segoe Bold", false, false},
      {"Unknown Face Bold", &table, "Unknown Face Bold", false, false},
      {"Bold", &table, "Bold", false, false},
      {"Goudy Old Style Regular", &table, "Goudy Old Style", false, false},
      // Without a table only the families that the fixed rules name are known.
      {"Courier New Bold Italic", nullptr, "Courier New", true, true},
      {"DejaVu Sans Bold Oblique", nullptr, "DejaVu Sans Bold Oblique", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.face);
    const C_FamilyFace f = FamilyFaceOf(c.table, c.face);
    EXPECT_EQ(f.family, c.family);
    EXPECT_EQ(f.bold, c.bold);
    EXPECT_EQ(f.italic, c.italic);
  }
  // A face disabled for its collection keeps its family known.
  DisableSystemFont(&table, "DejaVu Sans Bold Oblique");
  EXPECT_EQ(FamilyFaceOf(&table, "DejaVu Sans Bold Oblique").family, "DejaVu Sans");
}

// The style PostScript names state after their family, the way typesetters abbreviate it.
TEST(NameStyle, PostScriptStyleWordsAndAbbreviations) {
  struct Case {
    const char* name;
    bool bold, italic;
  } cases[] = {
      {"NimbusRomNo9L-Regu", false, false},
      {"TACTGM+NimbusRomNo9L-Medi", true, false},
      {"NimbusRomNo9L-MediItal", true, true},
      {"NimbusRomNo9L-ReguItal", false, true},
      {"NimbusRomNo9L-Regu-Slant_167", false, true},
      {"NimbusSanL-BoldCondItal", true, true},
      {"TimesNewRomanPS-BoldItalicMT", true, true},
      {"Arial,BoldItalic", true, true},
      {"Arial,Bold", true, false},
      {"ABCDEF+Calibri-Bold", true, false},
      {"MinionPro-SemiboldIt", true, true},
      {"MyriadPro-Semibold", true, false},
      {"Univers-BdObl", true, true},
      {"Futura-Heavy", true, false},
      {"Helvetica-Black", true, false},
      {"URWBookmanL-DemiBold", true, false},
      {"URWGothicL-Demi", true, false},
      {"HelveticaNeue-Medium", true, false},
      {"NotoSansCJKjp-DemiLight", false, false},
      {"Garamond-LightItalic", false, true},
      {"Courier-Oblique", false, true},
      {"ARIAL-BOLDITALIC", true, true},
      {"Arial-BoldMT", true, false},
      {"Times-Roman", false, false},
      {"Foo-Digits", false, false},  // "it" counts only as a word of its own
      {"Calibri-Identity-H", false, false},
      // TeX's names spell the style in the letters before the design size.
      {"CMBX10", true, false},
      {"ABCDEF+CMTI10", false, true},
      {"cmmi9", false, true},
      {"CMSL10", false, true},
      {"CMBXTI10", true, true},
      {"CMITT10", false, true},
      {"CMMIB10", true, true},
      {"ECBX1200", true, false},
      {"CMR10", false, false},
      {"CMTT10", false, false},
      {"CMCSC10", false, false},  // caps and small caps, not sans
      {"CMTEX10", false, false},
      {"CMFIB8", false, false},
      {"CMBX", false, false},  // no design size: not a TeX name
      {"CMBX10A", false, false},
      // No style part: a family's own name says nothing, however it is spelled.
      {"ArialMT", false, false},
      {"BoldFaceBT", false, false},
      {"ABCDEF+Bold", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const C_FontStyle s = NameStyle(c.name);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
  }
}

// The descriptor's own signals add to the name's; a lighter FontWeight takes back only a "Medium".
TEST(FontStyleOf, DescriptorWeightFlagsAndAngle) {
  struct Case {
    const char* name;
    bool descriptor;
    int32_t flags;
    double weight, angle;
    bool bold, italic;
  } cases[] = {
      {"F1", false, 0, 0, 0, false, false},
      {"F1", true, 32, 700, 0, true, false},
      {"F1", true, 32, 400, 0, false, false},
      {"F1", true, 32 | (1 << 18), 0, 0, true, false},  // ForceBold
      {"F1", true, 32 | 64, 0, 0, false, true},         // Italic
      {"F1", true, 4, 0, -15.5, false, true},
      {"F1", true, 4, 0, 0.4, false, false},
      {"HelveticaNeue-Medium", true, 32, 500, 0, false, false},
      {"HelveticaNeue-Medium", true, 32, 0, 0, true, false},
      {"Foo-Bold", true, 32, 400, 0, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.weight) + " " + std::to_string(c.angle));
    C_PDF_Font font;
    font.baseFontName = c.name;
    if (c.descriptor) {
      font.descriptor = std::make_unique<C_PDF_FontDescriptor>();
      font.descriptor->hasFlags = 1;
      font.descriptor->flags = c.flags;
      font.descriptor->fontWeight = c.weight;
      font.descriptor->italicAngle = c.angle;
    }
    const C_FontStyle s = FontStyleOf(font);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
  }
  // A Type 0 font reads its descendant's descriptor.
  C_PDF_Font descendant, type0;
  descendant.descriptor = std::make_unique<C_PDF_FontDescriptor>();
  descendant.descriptor->fontWeight = 700;
  type0.baseFontName = "ABCDEF+F2";
  type0.descendant = &descendant;
  EXPECT_TRUE(FontStyleOf(type0).bold);
}

// A matched face moves to its family's face of the style the font shows, where one is installed;
// the style comes back for the run styles either way.
TEST(MatchFontFace, FacesOfTheStyleTheFontShows) {
  std::vector<InstalledFace> faces = OfficeFaces();
  for (const char* style : {"", " Bold", " Bold Italic", " Italic"})
    faces.push_back(Face(std::string("Nimbus Roman") + style, "Nimbus Roman"));
  faces.push_back(Face("Nimbus Sans Narrow", "Nimbus Sans Narrow"));
  faces.push_back(Face("Nimbus Sans Narrow Oblique", "Nimbus Sans Narrow"));
  C_SystemFontTable table(faces);
  struct Case {
    const char* name;
    int32_t flags;  // -1: no descriptor
    double angle;
    const char* face;
    bool bold, italic;
  } cases[] = {
      {"TACTGM+NimbusRomNo9L-Medi", 4, 0, "Nimbus Roman Bold", true, false},
      {"NimbusRomNo9L-MediItal", 4, -15.3, "Nimbus Roman Bold Italic", true, true},
      {"NimbusRomNo9L-ReguItal", 4, -15.5, "Nimbus Roman Italic", false, true},
      {"NimbusRomNo9L-Regu-Slant_167", 4, -9, "Nimbus Roman Italic", false, true},
      {"NimbusRomNo9L-Regu", 4, 0, "Nimbus Roman", false, false},
      {"NimbusSanNarrow-Ital", 32, 0, "Nimbus Sans Narrow Oblique", false, true},
      // No bold face installed: the face stays, the style goes to the run styles.
      {"GoudyOldStyleT-Bold", 34, 0, "Goudy Old Style", true, false},
      {"NimbusSanNarrow-Medi", 32, 0, "Nimbus Sans Narrow", true, false},
      // The fixed rules' families take their style words installed or not.
      {"Helvetica-Black", 32, 0, "Arial Bold", true, false},
      {"Times-Roman", 32 | 64, 0, "Times New Roman Italic", false, true},
      // Faces chosen by flags: a plain one takes the style, a symbol font's stand-in none.
      {"ABCDEF+F1-Medi", 34, 0, "Times New Roman Bold", true, false},
      {"CMSY10", 4, -14, "Arial", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_PDF_Font font;
    font.baseFontName = c.name;
    if (c.flags >= 0) {
      font.descriptor = std::make_unique<C_PDF_FontDescriptor>();
      font.descriptor->hasFlags = 1;
      font.descriptor->flags = c.flags;
      font.descriptor->italicAngle = c.angle;
      font.serif = (c.flags & 2) != 0;
      font.symbolic = (c.flags & 32) == 0;
      font.italic = (c.flags & 64) != 0;
    }
    std::string name = c.name, face;
    const C_FontStyle s = MatchFontFace(&table, font, name, face);
    EXPECT_EQ(face, c.face);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
  }
}

// pdfTeX flags every font symbolic and sets no other flag. A font whose codes spell letters is a
// text font all the same: its name and descriptor choose the family, bold and italic. Fonts of
// symbols, by their name or by codes that spell nothing, keep the symbol stand-in.
TEST(MatchFontFace, SymbolicFontsThatSpellLettersAreTextFaces) {
  C_SystemFontTable table({Face("DejaVu Sans", "DejaVu Sans"), Face("Liberation Sans", "Liberation Sans"),
                           Face("Liberation Serif", "Liberation Serif"), Face("Liberation Mono", "Liberation Mono")});
  constexpr int32_t kFixed = 1, kSerif = 2, kSymbolic = 4, kItalic = 64, kForceBold = 1 << 18;
  struct Case {
    const char* name;
    int32_t flags;
    double angle, weight;
    bool letters;
    const char* face;
    bool bold, italic;
  } cases[] = {
      {"CMBX12", kSymbolic, 0, 0, true, "Times New Roman Bold", true, false},
      {"ABCDEF+CMTI10", kSymbolic, -14.04, 0, true, "Times New Roman Italic", false, true},
      {"CMTT10", kSymbolic, 0, 0, true, "Courier New", false, false},
      {"ABCDEF+CMR10", kSymbolic, 0, 0, true, "Times New Roman", false, false},
      {"cmmi9", kSymbolic, -14.04, 0, true, "Times New Roman Italic", false, true},
      {"CMSL10", kSymbolic, 0, 0, true, "Times New Roman Italic", false, true},
      {"CMBXTI10", kSymbolic, -14.04, 0, true, "Times New Roman Bold Italic", true, true},
      {"CMSSBX10", kSymbolic, 0, 0, true, "Arial Bold", true, false},
      {"CMITT10", kSymbolic, -14.04, 0, true, "Courier New Italic", false, true},
      // Other names: the flags and the descriptor, as for a font that is not symbolic.
      {"ABCDEF+F1", kSymbolic | kFixed, 0, 0, true, "Courier New", false, false},
      {"ABCDEF+F2", kSymbolic | kSerif, 0, 700, true, "Times New Roman Bold", true, false},
      {"ABCDEF+F3", kSymbolic | kSerif | kItalic | kForceBold, 0, 0, true, "Times New Roman Bold Italic", true,
       true},
      {"ABCDEF+F4-Bold", kSymbolic, 0, 0, true, "Arial Bold", true, false},
      // Symbols keep the stand-in, without a style.
      {"CMSY10", kSymbolic, -14.04, 0, true, "Arial", false, false},
      {"ABCDEF+CMBSY10", kSymbolic, 0, 0, true, "Arial", false, false},
      {"CMEX10", kSymbolic, 0, 0, true, "Arial", false, false},
      {"ABCDEF+MSBM10", kSymbolic, 0, 0, true, "Arial", false, false},
      {"ABCDEF+MathDingbats", kSymbolic | kSerif, 0, 0, true, "Arial", false, false},
      {"ABCDEF+Symbol", kSymbolic, 0, 0, true, "Symbol", false, false},
      {"ABCDEF+CMTI10", kSymbolic, -14.04, 0, false, "Arial", false, false},  // codes that spell nothing
      {"ABCDEF+F5", kSymbolic | kSerif | kForceBold, 0, 0, false, "Arial", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.letters ? " spelling letters" : " spelling none"));
    C_PDF_Font font;
    font.baseFontName = c.name;
    font.descriptor = std::make_unique<C_PDF_FontDescriptor>();
    font.descriptor->hasFlags = 1;
    font.descriptor->flags = c.flags;
    font.descriptor->italicAngle = c.angle;
    font.descriptor->fontWeight = c.weight;
    font.fixedPitch = (c.flags & kFixed) != 0;
    font.serif = (c.flags & kSerif) != 0;
    font.symbolic = 1;
    font.italic = (c.flags & kItalic) != 0;
    font.spellsLetters = c.letters;
    std::string name = c.name, face;
    const C_FontStyle s = MatchFontFace(&table, font, name, face);
    EXPECT_EQ(face, c.face);
    EXPECT_EQ(s.bold, c.bold);
    EXPECT_EQ(s.italic, c.italic);
  }
}

namespace {

std::vector<InstalledFace> EastAsianFaces() {
  std::vector<InstalledFace> faces;
  for (const char* v : {"HK", "JP", "KR", "SC", "TC"}) {
    faces.push_back(Face(std::string("Noto Sans CJK ") + v, std::string("Noto Sans CJK ") + v));
    faces.push_back(Face(std::string("Noto Serif CJK ") + v, std::string("Noto Serif CJK ") + v));
  }
  faces.push_back(Face("AR PL UKai CN", "AR PL UKai CN"));
  faces.push_back(Face("AR PL UKai TW", "AR PL UKai TW"));
  faces.push_back(Face("Liberation Sans", "Liberation Sans"));
  return faces;
}

}  // namespace

// A font that draws Chinese, Japanese or Korean text takes the installed CJK face of its kind (Hei
// and Gothic sans, Song, Ming and Mincho serif, Kai and FangSong Kai) in the variant its collection,
// name or text states; Simplified Chinese when none does.
TEST(MatchFontFace, EastAsianFacesByKindAndVariant) {
  C_SystemFontTable table(EastAsianFaces());
  C_SystemFontTable noKai({Face("Noto Serif CJK SC", "Noto Serif CJK SC"), Face("Noto Sans CJK SC", "Noto Sans CJK SC")});
  struct Case {
    const char* name;
    uint8_t collection;
    uint8_t serifFlag;
    C_SystemFontTable* table;
    const char* face;
  } cases[] = {
      {"ABCDEF+SimHei", C_PDF_Font::kCollectionGB1, 1, &table, "Noto Sans CJK SC"},
      {"ABCDEF+FandolHei-Regular", C_PDF_Font::kCollectionOther, 1, &table, "Noto Sans CJK SC"},
      {"ABCDEF+SimSun", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK SC"},
      {"STSong", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK SC"},
      {"ABCDEF+KaiTi_GB2312", C_PDF_Font::kCollectionOther, 0, &table, "AR PL UKai CN"},
      {"FangSong", C_PDF_Font::kCollectionGB1, 0, &table, "AR PL UKai CN"},
      {"FangSong", C_PDF_Font::kCollectionGB1, 0, &noKai, "Noto Serif CJK SC"},
      {"DFKaiShu-SB-Estd-BF", C_PDF_Font::kCollectionCNS1, 0, &table, "AR PL UKai TW"},
      {"MingLiU", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK TC"},
      {"Microsoft YaHei", C_PDF_Font::kCollectionOther, 0, &table, "Noto Sans CJK SC"},
      {"MS-Mincho", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK JP"},
      {"MS-Gothic", C_PDF_Font::kCollectionJapan1, 1, &table, "Noto Sans CJK JP"},
      {"Batang", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK KR"},
      {"Gulim", C_PDF_Font::kCollectionKorea1, 0, &table, "Noto Sans CJK KR"},
      {"ABCDEF+NotoSansCJKsc-Regular", C_PDF_Font::kCollectionOther, 0, &table, "Noto Sans CJK SC"},
      {"ABCDEF+NotoSerifCJKjp-Regular", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK JP"},
      {"ABCDEF+SourceHanSansTC-Bold", C_PDF_Font::kCollectionOther, 0, &table, "Noto Sans CJK TC"},
      // GBK bytes of 黑体 and 宋体, as Chinese producers write the names.
      {"\xBA\xDA\xCC\xE5", C_PDF_Font::kCollectionOther, 1, &table, "Noto Sans CJK SC"},
      {"\xCB\xCE\xCC\xE5", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK SC"},
      // FangZheng's PostScript names, by their style's initials, whatever the flags say: XiaoBiaoSong
      // and ShuSong serif, KaiTi and FangSong Kai, HeiTi and LanTing XiHei sans (the "K" of a GBK
      // face no Hong Kong variant).
      {"ABCDEF+FZXBSJW--GB1-0", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK SC"},
      {"FZSSK--GBK1-0", C_PDF_Font::kCollectionOther, 0, &table, "Noto Serif CJK SC"},
      {"ABCDEF+FZKTK--GBK1-0", C_PDF_Font::kCollectionOther, 1, &table, "AR PL UKai CN"},
      {"ABCDEF+FZFSJW--GB1-0", C_PDF_Font::kCollectionOther, 1, &table, "AR PL UKai CN"},
      {"ABCDEF+FZHTK--GBK1-0", C_PDF_Font::kCollectionOther, 1, &table, "Noto Sans CJK SC"},
      {"ABCDEF+FZLTXHK--GBK1-0", C_PDF_Font::kCollectionOther, 1, &table, "Noto Sans CJK SC"},
      // Word's Chinese body face DengXian (等线) is a sans, whatever the flags say.
      {"ABCDEF+DengXian-Regular", C_PDF_Font::kCollectionOther, 1, &table, "Noto Sans CJK SC"},
      // A collection and no telling name: the flags give the kind.
      {"ABCDEF+F1", C_PDF_Font::kCollectionGB1, 1, &table, "Noto Serif CJK SC"},
      {"ABCDEF+F1", C_PDF_Font::kCollectionKorea1, 0, &table, "Noto Sans CJK KR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_PDF_Font font;
    font.baseFontName = c.name;
    font.cidCollection = c.collection;
    font.serif = c.serifFlag;
    font.symbolic = 1;
    font.spellsLetters = 1;
    std::string name = c.name, face;
    MatchFontFace(c.table, font, name, face);
    EXPECT_EQ(face, c.face);
  }
}

// A Latin font that no installed face matches takes the stand-in of its own kind, read from its name
// before its flags: a distiller flags Roboto serif and symbolic.
TEST(MatchFontFace, LatinStandInsByTheFontsOwnKind) {
  C_SystemFontTable table(EastAsianFaces());
  constexpr int32_t kFixed = 1, kSerif = 2, kSymbolic = 4;
  struct Case {
    const char* name;
    int32_t flags;
    const char* face;
  } cases[] = {
      {"ABCDEF+Roboto-Regular", kSerif | kSymbolic, "Arial"},
      {"ABCDEF+Roboto-Bold", kSerif | kSymbolic, "Arial Bold"},
      {"ABCDEF+RobotoMono-Regular", kSerif | kSymbolic, "Courier New"},
      {"ABCDEF+SomeSerif-Italic", kSymbolic, "Times New Roman Italic"},
      {"ABCDEF+MonotypeCorsiva", kSerif, "Times New Roman"},  // a foundry's name, no fixed pitch
      {"ABCDEF+Unnamed", kSerif | kSymbolic, "Times New Roman"},  // nothing else tells: the flags
      {"ABCDEF+Unnamed", kFixed | kSymbolic, "Courier New"},
      {"ABCDEF+Unnamed", kSymbolic, "Arial"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    C_PDF_Font font;
    font.baseFontName = c.name;
    font.fixedPitch = (c.flags & kFixed) != 0;
    font.serif = (c.flags & kSerif) != 0;
    font.symbolic = (c.flags & kSymbolic) != 0;
    font.spellsLetters = 1;
    std::string name = c.name, face;
    MatchFontFace(&table, font, name, face);
    EXPECT_EQ(face, c.face);
  }
}
