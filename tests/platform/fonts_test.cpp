// The installed-font layer against this machine's fonts, which scripts/deps fixes: Liberation,
// DejaVu, the URW base fonts, Noto CJK, Caladea and Carlito.
#include "platform/fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

using folio::platform::EnumerateFamilies;
using folio::platform::EnumerateFamilyFaces;
using folio::platform::FaceData;
using folio::platform::InstalledFace;
using folio::platform::ListInstalledFaces;
using folio::platform::ReadFaceData;
using folio::platform::SplitFaceName;

namespace {

const InstalledFace* Find(const std::vector<InstalledFace>& faces, const std::string& fullName) {
  for (const InstalledFace& f : faces)
    if (f.fullName == fullName) return &f;
  return nullptr;
}

struct FreeType {
  FT_Library library = nullptr;
  FreeType() { FT_Init_FreeType(&library); }
  ~FreeType() { FT_Done_FreeType(library); }
};

}  // namespace

TEST(InstalledFonts, FullNamesAreFamilyThenStyleWords) {
  std::vector<InstalledFace> faces = ListInstalledFaces();
  ASSERT_FALSE(faces.empty());
  struct Case {
    const char* fullName;
    const char* family;
    bool trueType;
  } cases[] = {
      {"Liberation Sans", "Liberation Sans", true},  // a regular face is its family alone
      {"Liberation Sans Bold Italic", "Liberation Sans", true},
      {"Liberation Serif Italic", "Liberation Serif", true},
      {"DejaVu Sans", "DejaVu Sans", true},  // "Book" is the regular style
      {"DejaVu Sans Condensed Bold", "DejaVu Sans Condensed", true},
      {"C059", "C059", true},  // "Roman" too; OpenType with CFF outlines counts as TrueType
      {"Noto Sans CJK JP Bold", "Noto Sans CJK JP", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fullName);
    const InstalledFace* f = Find(faces, c.fullName);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->family, c.family);
    EXPECT_EQ(f->trueType, c.trueType);
  }
  // A Type 1 program of the same face is listed after the OpenType one, and is not TrueType.
  auto first = std::find_if(faces.begin(), faces.end(), [](const InstalledFace& f) { return f.fullName == "C059 Bold"; });
  ASSERT_NE(first, faces.end());
  EXPECT_TRUE(first->trueType);
  for (auto it = first + 1; it != faces.end() && it->fullName == "C059 Bold"; ++it) EXPECT_FALSE(it->trueType);
}

TEST(InstalledFonts, ListIsSortedAndTheSameEveryTime) {
  std::vector<InstalledFace> a = ListInstalledFaces(), b = ListInstalledFaces();
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].fullName, b[i].fullName);
    EXPECT_EQ(a[i].file, b[i].file);
    EXPECT_EQ(a[i].index, b[i].index);
    if (i > 0) EXPECT_LE(a[i - 1].fullName, a[i].fullName);
  }
}

TEST(InstalledFonts, CollectionMembersKeepTheirIndex) {
  std::vector<InstalledFace> faces = ListInstalledFaces();
  const InstalledFace* jp = Find(faces, "Noto Sans CJK JP");
  const InstalledFace* kr = Find(faces, "Noto Sans CJK KR");
  ASSERT_NE(jp, nullptr);
  ASSERT_NE(kr, nullptr);
  EXPECT_EQ(jp->file, kr->file);
  EXPECT_NE(jp->index, kr->index);
}

TEST(InstalledFonts, FamilyEnumerationOverAGivenList) {
  auto face = [](const char* full, const char* family) { return InstalledFace{full, family, true, false, "f", 0}; };
  std::vector<InstalledFace> faces = {face("Alpha", "Alpha"), face("Alpha Bold", "Alpha"),
                                      face("Beta Demi", "Beta"),  // no regular face
                                      face("The Quite Long Family Name Of A Face", "The Quite Long Family Name Of A Face"),
                                      face("Alphabet", "Alphabet")};
  EXPECT_EQ(EnumerateFamilies(faces),
            (std::vector<std::string>{"Alpha", "Beta", "The Quite Long Family Name Of A Face", "Alphabet"}));
  EXPECT_EQ(EnumerateFamilyFaces(faces, "Alpha").size(), 2u);  // not Alphabet
  EXPECT_EQ(EnumerateFamilyFaces(faces, "Beta").size(), 1u);
  // A family longer than a query holds is found under its cut name, and only under a name that fits.
  EXPECT_EQ(EnumerateFamilyFaces(faces, "The Quite Long Family Name Of").size(), 1u);
  EXPECT_EQ(EnumerateFamilyFaces(faces, "The Quite Long Family Name Of A Face").size(), 1u);
  EXPECT_EQ(EnumerateFamilyFaces(faces, "The Quite").size(), 1u);
}

TEST(InstalledFonts, StandInsAnswerToTheOfficeFamiliesTheyMatch) {
  auto face = [](const char* full, const char* family, const char* file) {
    return InstalledFace{full, family, true, false, file, 0};
  };
  std::vector<InstalledFace> faces = {face("Caladea", "Caladea", "cr.ttf"), face("Caladea Bold Italic", "Caladea", "cbi.ttf"),
                                      face("Carlito Bold", "Carlito", "kb.ttf"), face("Calibri", "Calibri", "real.ttf"),
                                      face("Caladea Sans", "Caladea Sans", "other.ttf")};
  folio::platform::AddStandInFamilies(faces);
  ASSERT_EQ(faces.size(), 7u);
  const InstalledFace* regular = Find(faces, "Cambria");
  const InstalledFace* boldItalic = Find(faces, "Cambria Bold Italic");
  ASSERT_NE(regular, nullptr);
  ASSERT_NE(boldItalic, nullptr);
  EXPECT_EQ(regular->family, "Cambria");
  EXPECT_EQ(regular->file, "cr.ttf");
  EXPECT_EQ(boldItalic->file, "cbi.ttf");
  // An office family that is installed itself keeps its own faces alone; another family whose name
  // only starts like a stand-in's is no stand-in.
  EXPECT_EQ(Find(faces, "Calibri Bold"), nullptr);
  EXPECT_EQ(Find(faces, "Cambria Sans"), nullptr);

  // On this machine (scripts/deps installs the stand-ins) both families are listed, in order.
  std::vector<InstalledFace> installed = ListInstalledFaces();
  for (const char* name : {"Cambria", "Cambria Bold", "Calibri", "Calibri Italic"}) {
    SCOPED_TRACE(name);
    EXPECT_NE(Find(installed, name), nullptr);
  }
}

TEST(InstalledFonts, FullNamesSplitIntoFamilyAndStyle) {
  struct Case {
    const char* name;
    const char* family;
    bool bold, italic;
  } cases[] = {
      {"Times New Roman", "Times New Roman", false, false},
      {"Times New Roman Bold Italic", "Times New Roman", true, true},
      {"Arial Narrow Bold", "Arial Narrow", true, false},  // Narrow names a family of its own
      {"Courier New Oblique", "Courier New", false, true},
      {"Liberation Sans Regular", "Liberation Sans", false, false},
      {"Bold", "Bold", false, false},  // a lone word is a family
      {"Arial Bold Narrow", "Arial Bold Narrow", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = SplitFaceName(c.name);
    EXPECT_EQ(r.family, c.family);
    EXPECT_EQ(r.bold, c.bold);
    EXPECT_EQ(r.italic, c.italic);
  }
}

// GDI never fails a face name: an unknown one gives a substitute. Every answer must be font data
// that FreeType opens, at the face index given, and of the style asked for where the machine has it.
TEST(InstalledFonts, SubstitutedNamesGiveBytesFreeTypeOpens) {
  FreeType ft;
  ASSERT_NE(ft.library, nullptr);
  struct Case {
    const char* name;
    const char* family;  // expected family of the opened face ("A|B": either), or null when any will do
    bool bold, italic, collection;
  } cases[] = {
      {"Times New Roman", "Liberation Serif", false, false, false},
      {"Times New Roman Bold Italic", "Liberation Serif", true, true, false},
      {"Arial Bold", "Liberation Sans", true, false, false},
      {"Courier New Italic", "Liberation Mono", false, true, false},
      // A machine with the older Liberation set has its own narrow face, which fontconfig prefers.
      {"Arial Narrow Bold", "Nimbus Sans Narrow|Liberation Sans Narrow", true, false, false},
      {"Symbol", "Standard Symbols PS", false, false, false},
      {"Noto Sans CJK KR", "Noto Sans CJK KR", false, false, true},
      {"Liberation Sans Bold", "Liberation Sans", true, false, false},  // an installed full name
      {"Wingdings", nullptr, false, false, false},
      {"No Such Face At All", nullptr, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaceData data;
    ASSERT_TRUE(ReadFaceData(c.name, data));
    EXPECT_EQ(data.collection, c.collection);
    FT_Face face = nullptr;
    ASSERT_EQ(FT_New_Memory_Face(ft.library, data.bytes.data(), FT_Long(data.bytes.size()), data.index, &face), 0);
    if (c.family) {
      const std::string either = std::string("|") + c.family + "|";
      EXPECT_NE(either.find(std::string("|") + face->family_name + "|"), std::string::npos) << face->family_name;
      EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_BOLD) != 0, c.bold);
      EXPECT_EQ((face->style_flags & FT_STYLE_FLAG_ITALIC) != 0, c.italic);
    }
    FT_Done_Face(face);
  }
}
