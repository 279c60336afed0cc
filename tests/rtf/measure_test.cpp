// Natural widths of items against the advances python3-fonttools reads from the same font files.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "content/font_list.h"
#include "fixtures/pdf_builder.h"
#include "fixtures/run_tool.h"
#include "rtf/flow_writer.h"
#include "rtf_test_support.h"

namespace {

using folio::test::AddStyle;
using folio::test::MakeItem;
using folio::test::ReadFile;
using folio::test::RunTool;

constexpr const char* kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
constexpr const char* kPython = "/usr/bin/python3";

bool HaveFontTools() { return RunTool(std::string(kPython) + " -c 'import fontTools' 2>/dev/null").status == 0; }

// The sum of the advances (font units / units per em) of `text`'s characters in `file`, each
// looked up in the font's best Unicode map, or in its (3,0) map at code + 0xF000.
double FontToolsWidth(const std::string& file, const std::string& text) {
  const std::string script =
      "import sys\n"
      "from fontTools.ttLib import TTFont\n"
      "f = TTFont(sys.argv[1])\n"
      "upem = f['head'].unitsPerEm\n"
      "best = f.getBestCmap() or {}\n"
      "sym = {}\n"
      "for t in f['cmap'].tables:\n"
      "    if t.platformID == 3 and t.platEncID == 0: sym.update(t.cmap)\n"
      "total = 0.0\n"
      "for ch in sys.argv[2]:\n"
      "    g = best.get(ord(ch)) or sym.get(ord(ch)) or sym.get(ord(ch) + 0xF000) or '.notdef'\n"
      "    total += f['hmtx'][g][0] / upem\n"
      "print(repr(total))\n";
  const std::string path = folio::test::WriteTempFile("advances.py", script);
  int status = 0;
  const std::string out = RunTool(std::string(kPython) + " " + path + " '" + file + "' '" + text + "'", status);
  return status == 0 ? std::strtod(out.c_str(), nullptr) : -1.0;
}

// A TrueType face whose only character map is a (3,0) symbol map: "a" at U+F061, 700 units wide.
std::string SymbolFont() {
  const std::string path = std::string(FOLIO_BIN_DIR) + "/../symbol-map-test.ttf";
  if (!ReadFile(path).empty()) return path;
  const std::string script =
      "import sys\n"
      "from fontTools.fontBuilder import FontBuilder\n"
      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
      "from fontTools.ttLib.tables._c_m_a_p import cmap_format_4\n"
      "fb = FontBuilder(1000, isTTF=True)\n"
      "fb.setupGlyphOrder(['.notdef', 'a'])\n"
      "fb.setupCharacterMap({0xF061: 'a'})\n"
      "def box():\n"
      "    p = TTGlyphPen(None); p.moveTo((0, 0)); p.lineTo((0, 500)); p.lineTo((400, 500)); p.lineTo((400, 0)); p.closePath()\n"
      "    return p.glyph()\n"
      "fb.setupGlyf({'.notdef': box(), 'a': box()})\n"
      "fb.setupHorizontalMetrics({'.notdef': (500, 0), 'a': (700, 0)})\n"
      "fb.setupHorizontalHeader(ascent=800, descent=-200)\n"
      "fb.setupNameTable({'familyName': 'SymbolMapTest', 'styleName': 'Regular'})\n"
      "fb.setupOS2()\n"
      "fb.setupPost()\n"
      "t = cmap_format_4(4); t.platformID = 3; t.platEncID = 0; t.language = 0; t.cmap = {0xF061: 'a'}\n"
      "fb.font['cmap'].tables = [t]\n"
      "fb.save(sys.argv[1])\n";
  const std::string maker = folio::test::WriteTempFile("symbol-font.py", script);
  RunTool(std::string(kPython) + " " + maker + " '" + path + "'");
  return path;
}

// A writer whose faces all come from one file; counts the reads.
struct Measuring {
  C_PDF_FontList fonts;
  folio::rtf::C_RTF_FlowWriter writer;
  std::vector<std::string> reads;
  explicit Measuring(const std::string& file) {
    writer.fontList = &fonts;
    writer.measure.readFaceData = [this, file](const std::string& name, folio::rtf::C_RTF_FlowWriter::FaceProgram& program,
                                       int32_t& index) {
      reads.push_back(name);
      const std::string bytes = ReadFile(file);
      program = std::make_shared<const folio::platform::FontBytes>(std::vector<uint8_t>(bytes.begin(), bytes.end()));
      index = 0;
      return !bytes.empty();
    };
  }
};

TEST(MeasureTextItem, WidthsMatchFontToolsAdvances) {
  if (!HaveFontTools() || ReadFile(kSerif).empty()) GTEST_SKIP() << "python3-fonttools or fonts-liberation2 missing";
  const std::string text = "Hello, World! fi";
  const double expected = FontToolsWidth(kSerif, text);
  ASSERT_GT(expected, 0.0);
  Measuring m(kSerif);
  const uint32_t twelve = AddStyle(m.fonts, "Times New Roman", 12), nine = AddStyle(m.fonts, "Times New Roman", 9);
  auto item = MakeItem(std::u16string(text.begin(), text.end()) + u" ", twelve);  // a trailing blank is not measured
  EXPECT_NEAR(m.writer.MeasureTextItem(*item), 12.0 * expected, 1e-9);
  EXPECT_NEAR(item->measuredWidth, 12.0 * expected, 1e-9);
  // Another size of the same face takes the widths cached with the face's first style.
  auto small = MakeItem(std::u16string(text.begin(), text.end()), nine);
  EXPECT_NEAR(m.writer.MeasureTextItem(*small), 9.0 * expected, 1e-9);
  EXPECT_EQ(m.reads.size(), 1u);
  EXPECT_NE(m.fonts.byPosition[0]->advanceWidths[u'H'], 0.0);
  EXPECT_EQ(m.writer.measuredFace(), "Times New Roman");
}

TEST(MeasureTextItem, InstalledFaceByName) {
  if (!HaveFontTools() || ReadFile(kSerif).empty()) GTEST_SKIP() << "python3-fonttools or fonts-liberation2 missing";
  C_PDF_FontList fonts;
  folio::rtf::C_RTF_FlowWriter writer;
  writer.fontList = &fonts;
  auto item = MakeItem(u"Liberation", AddStyle(fonts, "Liberation Serif", 10));
  EXPECT_NEAR(writer.MeasureTextItem(*item), 10.0 * FontToolsWidth(kSerif, "Liberation"), 1e-9);
}

TEST(MeasureTextItem, SymbolMapIsTriedAtTheCodeAndItsPrivateUseForms) {
  if (!HaveFontTools()) GTEST_SKIP() << "python3-fonttools missing";
  const std::string font = SymbolFont();
  ASSERT_FALSE(ReadFile(font).empty());
  EXPECT_DOUBLE_EQ(FontToolsWidth(font, "a"), 0.7);
  Measuring m(font);
  auto item = MakeItem(u"aa", AddStyle(m.fonts, "SymbolMapTest", 10));
  EXPECT_NEAR(m.writer.MeasureTextItem(*item), 14.0, 1e-9);
}

TEST(MeasureTextItem, EastAsianCharactersTheFaceLacksMeasureAFullEm) {
  // A Latin face standing in for a CJK font: its .notdef box would make the word processor's wider
  // CJK glyphs overflow the line; wide characters count an em, others keep the face's .notdef.
  if (!HaveFontTools() || ReadFile(kSerif).empty()) GTEST_SKIP() << "python3-fonttools or fonts-liberation2 missing";
  const double notdef = FontToolsWidth(kSerif, "\u4e2d");
  ASSERT_GT(notdef, 0.0);
  ASSERT_NE(notdef, 1.0);
  Measuring m(kSerif);
  const uint32_t style = AddStyle(m.fonts, "Arial", 10);
  auto wide = MakeItem(u"\u4e2d\u6587\u30a2\uac00\uff21", style);
  EXPECT_NEAR(m.writer.MeasureTextItem(*wide), 50.0, 1e-9);
  auto narrow = MakeItem(u"\u0e01", style);  // Thai, not in the face and not wide
  EXPECT_NEAR(m.writer.MeasureTextItem(*narrow), 10.0 * notdef, 1e-9);
}

TEST(MeasureTextItem, FaceThatWillNotLoadMeasuresZeroAndIsNotRetried) {
  Measuring m("/nonexistent/font.ttf");
  const uint32_t a = AddStyle(m.fonts, "Broken A", 10), b = AddStyle(m.fonts, "Broken B", 10);
  auto item = MakeItem(u"abab", a, 0, 100, {a, b, a, b});
  EXPECT_EQ(m.writer.MeasureTextItem(*item), 0.0);
  auto again = MakeItem(u"ba", b, 0, 100, {b, a});
  EXPECT_EQ(m.writer.MeasureTextItem(*again), 0.0);
  EXPECT_EQ(m.reads, (std::vector<std::string>{"Broken A", "Broken B"}));
}

// Runs that change face at every character open each face once; a face taken up again measures as
// when it was first opened.
TEST(MeasureTextItem, AlternatingFacesAreOpenedOnce) {
  if (ReadFile(kSerif).empty()) GTEST_SKIP() << "fonts-liberation2 missing";
  Measuring m(kSerif);
  const uint32_t a = AddStyle(m.fonts, "Face A", 10), b = AddStyle(m.fonts, "Face B", 10);
  Measuring fresh(kSerif);
  const uint32_t alone = AddStyle(fresh.fonts, "Face A", 10);
  auto single = MakeItem(u"\u0100\u2014\u0101", alone, 0, 100, {alone, alone, alone});
  const double expected = fresh.writer.MeasureTextItem(*single);
  ASSERT_GT(expected, 0.0);
  auto item = MakeItem(u"\u0100\u2014\u0101\u0100\u2014\u0101", a, 0, 100, {a, b, a, b, a, b});
  EXPECT_NEAR(m.writer.MeasureTextItem(*item), 2 * expected, 1e-9);
  EXPECT_EQ(m.reads, (std::vector<std::string>{"Face A", "Face B"}));
}

}  // namespace
