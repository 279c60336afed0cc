#include "content/text_builder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/conversion_options.h"
#include "content/font.h"
#include "content/page_content.h"
#include "content/page_text.h"
#include "content/text_item.h"
#include "reader/document.h"
#include "reader/page_node.h"

namespace {

// A page content with a document (for the run-style sizes) and a page node outside any tree.
struct Page {
  C_PDF_Document document;
  C_PDF_PageNode node;
  C_PDF_PageContent content;
  C_PDF_Font font;

  explicit Page(const char* face = "Arial") {
    node.InitStandalone();
    node.boxWidth = 612;
    node.boxHeight = 792;
    content.Initialize(&document, &node, 0, 1, 1, 1, 1, 1);
    std::strncpy(font.faceName, face, sizeof font.faceName - 1);
    font.matched = 1;
  }
  ~Page() {
    node.opaqueHead = nullptr;
    content.Release();
  }

  // One glyph of height 10 (a 10-point font) at operation 1.
  void Glyph(char16_t code, float x, float w, float y = 100.0f, float h = 10.0f, int32_t operation = 1) {
    AddGlyphToPage(&content, code, x, y, w, h, 0xFF000000u, &font, 0, nullptr, nullptr, 0, 0, 0, 0, noOverstrike,
                   operation, nullptr, -1, 0);
  }
  uint8_t noOverstrike = 0;
  // A word of glyphs each `w` wide, from x on.
  float Word(const std::u16string& text, float x, float w = 5.0f, float y = 100.0f) {
    for (char16_t c : text) {
      Glyph(c, x, w, y);
      x += w;
    }
    return x;
  }
  // Ends the page as the collection does, and gives the live text items' texts.
  std::vector<std::u16string> Finish() {
    if (content.currentItem) FinishTextItem(content.currentItem, 0, &content, &document);
    FlagDuplicateItems(&content);
    OrderAndJoinItems(&content);
    std::vector<std::u16string> texts;
    for (C_PDF_TextItem* it = content.firstItem; it; it = it->next)
      if (!it->vacant && it->kind == C_PDF_TextItem::kText)
        texts.emplace_back(it->text.data(), size_t(it->glyphCount));
    return texts;
  }
  C_PDF_TextItem* Find(const std::u16string& text) {
    for (C_PDF_TextItem* it = content.firstItem; it; it = it->next)
      if (!it->vacant && std::u16string(it->text.data(), size_t(it->glyphCount)) == text) return it;
    return nullptr;
  }
};

using Texts = std::vector<std::u16string>;

// Two lines of a note in 7-point type shown by one string, the second after a line feed (Td 0.5
// -1.2), beside where a 13-point mark may stand.
void TwoLineNote(Page& p) {
  auto line = [&p](const std::u16string& text, float x, float y) {
    for (char16_t c : text) {
      const float w = c == u'M' ? 5.83f : c == u' ' || c == u'l' ? 1.95f : c == u'r' ? 2.33f : 3.7f;
      p.Glyph(c, x, w, y, 7);
      x += w;
    }
  };
  line(u"Make sure the above ", 484.8f, 129.36f);
  line(u"and on line 6c", 488.3f, 137.76f);
}

// The builder's worked examples, each a short sequence of glyphs and the items it must give.
TEST(TextBuilder, WorkedExamples) {
  struct Case {
    const char* name;
    void (*show)(Page&);
    Texts expected;
  };
  const Case cases[] = {
      {"a ligature splits into its letters",
       [](Page& p) {
         p.Word(u"de", 0);
         p.Glyph(0xFB01, 10, 10);
         p.Word(u"ne", 20);
       },
       {u"define"}},
      {"a word printed twice one point apart",
       [](Page& p) {
         p.Word(u"bold", 50, 6);
         p.Word(u"bold", 51, 6);
       },
       {u"bold"}},
      {"an acute accent over e",
       [](Page& p) {
         p.Word(u"caf", 50);
         p.Glyph(u'e', 65, 5);
         p.Glyph(0xB4, 65.5f, 5);
       },
       {u"caf\u00E9"}},
      {"two numbers in one run split at the first blank",
       [](Page& p) {
         float x = p.Word(u"1.25", 50);
         for (int i = 0; i < 3; ++i) p.Glyph(u' ', x + i, 1);
         p.Word(u"5.75", x + 3);
         p.Word(u"next", 50, 5, 130);  // a glyph on another line finishes the item
       },
       {u"1.25", u"5.75", u"next"}},
      {"a gap of three blank widths in a proportional face",
       [](Page& p) {
         float x = p.Word(u"ab", 50);
         p.Word(u"cd", x + 15);
       },
       // b = 5 (the mean width), limit = end + 0.08 x 5 x 1.25 x 2.8: 1 + truncate(1.25 x (15 - 1.4) / 5)
       {u"ab    cd"}},
      {"glyphs shown right to left end up in order",
       [](Page& p) {
         p.Word(u"Title", 50, 5, 60);  // the first item of a page stays first
         p.Word(u"right", 100);
         p.Word(u"left", 50);
       },
       {u"Title", u"left", u"right"}},
      {"a big gap starts a new item",
       [](Page& p) {
         p.Word(u"one", 50);
         p.Word(u"two", 300);
       },
       {u"one", u"two"}},
      {"a line feed is dropped and a blank first glyph makes no item",
       [](Page& p) {
         p.Glyph(u' ', 40, 3);
         p.Glyph(u'\n', 45, 3);
         p.Word(u"x", 50);
       },
       {u"x"}},
      // A form's note of two 7-point lines shown by one string with a line feed (Td 0.5 -1.2)
      // between them, at the face's own widths, beside a 13-point mark centred on them.
      {"smaller text beside a lone tall mark stands on its own baseline",
       [](Page& p) {
         p.Glyph(0x25B2, 465.1f, 12, 136.64f, 13);
         TwoLineNote(p);
       },
       {u"\u25B2", u"Make sure the above", u"and on line 6c"}},
      // A browser's button: a 15-point icon, then a blank and a 10.5-point label whose baseline
      // stands 4.75 points higher (the icon centred on the label).
      {"a label after an icon and a blank stands on its own baseline",
       [](Page& p) {
         p.Glyph(0xE8E2, 53.75f, 15, 104.75f, 15);
         p.Glyph(u' ', 68.75f, 4.5f, 100, 10.5f);
         float x = 73.25f;
         for (char16_t c : std::u16string(u"Texte")) p.Glyph(c, x, 5.3f, 100, 10.5f), x += 5.3f;
       },
       {u"\uE8E2", u"Texte"}},
      {"the next line of a string beside a tall letter keeps its first letter",
       [](Page& p) {
         p.Glyph(u'W', 465.1f, 12, 136.64f, 13);
         TwoLineNote(p);
       },
       {u"W Make sure the above", u"and on line 6c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.show(page);
    EXPECT_EQ(page.Finish(), c.expected);
  }
}

TEST(TextBuilder, GlyphsNeedingAnItemPastThePageLimitAreDropped) {
  Page page;
  page.content.itemsMade = C_PDF_PageContent::kMaxItems - 2;
  page.Word(u"ab", 100);
  page.Word(u"cd", 100, 5.0f, 300);  // another line: the last item the page may have
  page.Word(u"ef", 100, 5.0f, 500);  // would need one more
  page.Word(u"gh", 110);             // joins no live item either
  EXPECT_EQ(page.Finish(), (Texts{u"ab", u"cd"}));
  EXPECT_EQ(page.content.itemsMade, C_PDF_PageContent::kMaxItems);
}

TEST(TextBuilder, OrderGuardLooksBackExactlyAsFarAsTheWalkLimit) {
  // A small mark at x 105 on the line, then `fillers` items on lines of their own, then "ab" from
  // x 100: the mark lies between the item's left and a "c" at x 110, so the "c" starts an item of
  // its own, as long as the mark is within the walk limit of the chain behind "ab". The guard's
  // walk rides on the overstrike walk when that one runs, and runs alone when it does not.
  for (uint8_t noOverstrike : {0, 1}) {
    for (int fillers : {kBuilderWalkLimit - 1, kBuilderWalkLimit}) {
      Page page;
      page.noOverstrike = noOverstrike;
      page.Glyph(u'x', 105, 2, 94, 4);
      for (int k = 0; k < fillers; ++k) page.Glyph(u'f', 400, 5, 200.0f + 12.0f * float(k));
      page.Word(u"ab", 100);
      page.Glyph(u'c', 110, 5);
      const bool reached = fillers < kBuilderWalkLimit;
      const std::string where = "fillers " + std::to_string(fillers) + " noOverstrike " + std::to_string(noOverstrike);
      EXPECT_EQ(page.Find(u"abc") == nullptr, reached) << where;
      EXPECT_EQ(page.Find(u"c") != nullptr, reached) << where;
    }
  }
}

TEST(TextBuilder, CourierGapsCountWholeBlankWidths) {
  Page page("Courier New");
  float x = page.Word(u"ab", 50);
  page.Word(u"cd", x + 15);
  // 1 + truncate((15 - 1.4) / 5): no 1.25 factor for a fixed-pitch face.
  EXPECT_EQ(page.Finish(), Texts({u"ab   cd"}));
}

TEST(TextBuilder, DotLeaderMarksThePageNumber) {
  Page page;
  float x = page.Word(u"Intro", 50);
  x += 5;
  for (int i = 0; i < 12; ++i, x += 3) page.Glyph(u'.', x, 2);
  page.Word(u"12", x + 4);
  const Texts texts = page.Finish();
  C_PDF_TextItem* number = page.Find(u"12");
  ASSERT_NE(number, nullptr);
  EXPECT_EQ(number->afterLeader, 1);
  for (const std::u16string& t : texts) EXPECT_NE(t.find(u"...."), 0u) << "a live item of dots";
}

TEST(TextBuilder, GlyphHiddenByALaterOpaqueAreaIsDropped) {
  Page page;
  C_PDF_ShapeSegment white;
  white.x1 = 40, white.x2 = 80, white.y1 = 80, white.y2 = 110, white.operation = 5;
  page.node.opaqueHead = &white;
  page.node.firstOpaqueOperation = page.node.lastOpaqueOperation = 5;
  page.Word(u"hid", 50);                       // shown at operation 1, painted over at 5
  page.Word(u"seen", 200);
  EXPECT_EQ(page.Finish(), Texts({u"seen"}));
}

TEST(TextBuilder, VerticalRuleBetweenGlyphsStartsANewItem) {
  Page page;
  page.node.longVertical[0] = {50.0, 300.0, 62.0};
  page.node.longVerticalCount = 1;
  float x = page.Word(u"ab", 50);
  page.Word(u"cd", x + 2);
  EXPECT_EQ(page.Finish(), Texts({u"ab", u"cd"}));
}

TEST(TextBuilder, RejoinMergesASplitOffWordAndKeepsChainsSound) {
  // Q lands on the h that ends the word: the word is split off and Q starts an item 4 points
  // before the word's end. When that item is finished it rejoins the word, moved to its end, and
  // the item merged away is freed with no pointer left to it (run under the address sanitizer).
  Page page;
  page.Word(u"abcdefgh", 50, 3);
  page.Word(u"Qrs", 70);
  page.Word(u"next", 50, 5, 130);
  EXPECT_EQ(page.Finish(), (Texts{u"abcdefghQrs", u"next"}));
  C_PDF_TextItem* joined = page.Find(u"abcdefghQrs");
  ASSERT_NE(joined, nullptr);
  EXPECT_FLOAT_EQ(joined->positions[8], 74.0f);
  for (C_PDF_TextItem* it = page.content.firstItem; it; it = it->next) {
    if (it->next) {
      EXPECT_EQ(it->next->previous, it);
    }
    for (C_PDF_TextItem* p = it->predecessor; p; p = p->predecessor) {
      EXPECT_GE(p->glyphCount, 0);
    }
  }
}

TEST(TextBuilder, PicturePlaceholderComesBeforeLaterText) {
  Page page;
  const float crop[4] = {0.1f, 0.2f, 0.5f, 0.5f};
  AddGlyphToPage(&page.content, 0x50, 100, 300, 200, 150, 0, nullptr, 1, nullptr, nullptr, 0xFF112233u, 1, 0, 0, 0, 2,
                 crop, 0, 0);
  page.Word(u"caption", 100, 5, 320);
  page.Finish();
  C_PDF_TextItem* picture = page.content.firstItem;
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->kind, C_PDF_TextItem::kPicture);
  EXPECT_FLOAT_EQ(picture->cropX, 0.1f);
  EXPECT_EQ(picture->colour, 0xFF112233u);
  ASSERT_NE(picture->next, nullptr);
  EXPECT_EQ(std::u16string(picture->next->text.data(), size_t(picture->next->glyphCount)), u"caption");
}

TEST(TextBuilder, RejoinLeavesAnItemTheFinishRemoved) {
  // Two marks without advance at one x: the second splits the word off and starts an item of no
  // width, which the finish removes. That item must not take the word with it.
  Page page;
  page.Word(u"abcdef", 50, 6);
  page.Glyph(0x301, 83, 0);
  page.Glyph(0x302, 83, 0);
  page.Word(u"ghi", 90, 6);
  const Texts texts = page.Finish();
  bool word = false;
  for (const std::u16string& t : texts) word = word || t.find(u"abcdef") != std::u16string::npos;
  EXPECT_TRUE(word);
}

// The overstrike rules: what a glyph landing on text already there does to it.
TEST(TextBuilder, OverstrikesNeverEmptyAnItem) {
  struct Case {
    const char* name;
    void (*show)(Page&);
    Texts expected;
  };
  const Case cases[] = {
      {"a larger repeat of a letter of the current item",
       [](Page& p) {
         p.Word(u"abc", 50);
         p.Glyph(u'a', 50, 7, 100, 14);
       },
       {u"abc", u"a"}},
      {"a larger repeat of a letter of an earlier item",
       [](Page& p) {
         p.Word(u"abc", 50);
         p.Word(u"far", 300);
         p.Glyph(u'a', 50, 7, 100, 14);
       },
       {u"abc", u"far", u"a"}},
      {"small text on a big initial",
       [](Page& p) {
         p.Glyph(u'W', 50, 40, 100, 80);
         p.Word(u"elcome", 300);
         p.Word(u"tiny", 58, 5, 80);
       },
       {u"W", u"elcome", u"tiny"}},
      {"another letter on the last letter starts an item", [](Page& p) { p.Word(u"abcd", 50), p.Glyph(u'x', 64, 5); },
       {u"abcd", u"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.show(page);
    EXPECT_EQ(page.Finish(), c.expected);
  }
}

// A diaeresis shown over a letter is an accent the letter already carries and is dropped; in a
// symbol face the same code is a picture of its own and is kept.
TEST(TextBuilder, ASymbolFaceKeepsWhatWouldBeAnAccent) {
  const struct {
    const char* face;
    Texts expected;
  } cases[] = {{"Arial", {u"ab"}}, {"Wingdings", {u"ab", u"\u00A8"}}, {"Symbol", {u"ab", u"\u00A8"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.face);
    Page page(c.face);
    page.Word(u"ab", 50);
    page.Glyph(0xA8, 52, 5);
    EXPECT_EQ(page.Finish(), c.expected);
  }
}

// The rules by which glyphs become items and finished items are kept, removed or joined: each
// case shows a rule at work next to where it stops.
TEST(TextBuilder, ItemRules) {
  struct Case {
    const char* name;
    void (*show)(Page&);
    Texts expected;
  };
  const Case cases[] = {
      // Duplicates: the same text at the same place within 0.3 of the height, shown as two items.
      {"a duplicate 2.9 points to the right",
       [](Page& p) {
         p.noOverstrike = 1, p.Word(u"Shadow", 50), p.Word(u"other", 50, 5, 200), p.Word(u"Shadow", 52.9f);
       },
       {u"Shadow", u"other"}},
      {"a copy 3.1 points to the right",
       [](Page& p) {
         p.noOverstrike = 1, p.Word(u"Shadow", 50), p.Word(u"other", 50, 5, 200), p.Word(u"Shadow", 53.1f);
       },
       {u"Shadow", u"other", u"Shadow"}},
      {"a duplicate 2.9 points lower and 0.5 to the right",
       [](Page& p) {
         p.noOverstrike = 1, p.Word(u"Shadow", 50), p.Word(u"other", 50, 5, 200), p.Word(u"Shadow", 50.5f, 5, 102.9f);
       },
       {u"Shadow", u"other"}},
      {"another text at the same place",
       [](Page& p) { p.noOverstrike = 1, p.Word(u"Shadow", 50), p.Word(u"other", 50, 5, 200), p.Word(u"Shadov", 50); },
       {u"Shadow", u"other", u"Shadov"}},
      // Joining: items of one line less than 0.4 apart (a rule between them made two items). The
      // page's first item is never joined: a title comes first.
      {"items 0.2 apart join",
       [](Page& p) {
         p.node.longVertical[0] = {50.0, 300.0, 60.1};
         p.node.longVerticalCount = 1;
         p.Word(u"Title", 50, 5, 60), p.Word(u"cd", p.Word(u"ab", 50) + 0.2f);
       },
       {u"Title", u"abcd"}},
      {"items 0.5 apart stay apart",
       [](Page& p) {
         p.node.longVertical[0] = {50.0, 300.0, 60.1};
         p.node.longVerticalCount = 1;
         p.Word(u"Title", 50, 5, 60), p.Word(u"cd", p.Word(u"ab", 50) + 0.5f);
       },
       {u"Title", u"ab", u"cd"}},
      {"items on baselines 1.5 apart stay apart",
       [](Page& p) {
         p.node.longVertical[0] = {50.0, 300.0, 60.1};
         p.node.longVerticalCount = 1;
         p.Word(u"Title", 50, 5, 60), p.Word(u"cd", p.Word(u"ab", 50) + 0.2f, 5, 101.5f);
       },
       {u"Title", u"ab", u"cd"}},
      // Trailing blanks are cut.
      {"trailing blanks", [](Page& p) { p.Word(u"ab", 50), p.Glyph(u' ', 60, 3), p.Glyph(u' ', 63, 3); }, {u"ab"}},
      {"a trailing blank after one letter", [](Page& p) { p.Word(u"a", 50), p.Glyph(u' ', 55, 3); }, {u"a"}},
      // Items narrower than a point are removed.
      {"an item 0.8 wide", [](Page& p) { p.Word(u"word", 50), p.Glyph(u'x', 300, 0.8f, 200); }, {u"word"}},
      {"an item 1 wide", [](Page& p) { p.Word(u"word", 50), p.Glyph(u'x', 300, 1.0f, 200); }, {u"word", u"x"}},
      // Size drop: a glyph much smaller than the item's last starts an item of its own.
      {"30 then 9 points", [](Page& p) { p.Glyph(u'A', 50, 15, 100, 30), p.Glyph(u'b', 65, 5, 100, 9); },
       {u"A", u"b"}},
      {"24 then 9 points", [](Page& p) { p.Glyph(u'A', 50, 12, 100, 24), p.Glyph(u'b', 62, 5, 100, 9); },
       {u"A", u"b"}},
      {"30 then 14 points", [](Page& p) { p.Glyph(u'A', 50, 15, 100, 30), p.Glyph(u'b', 65, 5, 100, 14); },
       {u"A", u"b"}},
      {"13 then 4 points", [](Page& p) { p.Glyph(u'A', 50, 6, 100, 13), p.Glyph(u'b', 56, 2, 100, 4); },
       {u"A", u"b"}},
      {"30 then 16 points", [](Page& p) { p.Glyph(u'A', 50, 15, 100, 30), p.Glyph(u'b', 65, 5, 100, 16); },
       {u"Ab"}},
      {"11 then 4 points", [](Page& p) { p.Glyph(u'A', 50, 5, 100, 11), p.Glyph(u'b', 55, 2, 100, 4); }, {u"Ab"}},
      {"13 then 3 points", [](Page& p) { p.Glyph(u'A', 50, 6, 100, 13), p.Glyph(u'b', 56, 2, 100, 3); }, {u"Ab"}},
      // Order: a glyph that would reach past an item shown earlier between it and the current
      // item's start starts an item.
      {"a glyph beyond an earlier item of the line",
       [](Page& p) { p.noOverstrike = 1, p.Word(u"mid", 70), p.Word(u"ab", 50), p.Glyph(u'c', 75, 5); },
       {u"mid", u"ab", u"c"}},
      // Items shown right to left change places only on one baseline and at one size.
      {"right to left on baselines 1.5 apart",
       [](Page& p) { p.Word(u"Title", 50, 5, 60), p.Word(u"right", 100), p.Word(u"left", 50, 5, 101.5f); },
       {u"Title", u"right", u"left"}},
      {"right to left at sizes 10 and 12",
       [](Page& p) {
         p.Word(u"Title", 50, 5, 60), p.Word(u"right", 100);
         p.Glyph(u'l', 50, 5, 100, 12), p.Glyph(u'e', 55, 5, 100, 12), p.Glyph(u'f', 60, 5, 100, 12);
         p.Glyph(u't', 65, 5, 100, 12);
       },
       {u"Title", u"right", u"left"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    c.show(page);
    EXPECT_EQ(page.Finish(), c.expected);
  }
}

TEST(TextBuilder, ScriptRunsMarkRaisedAndLoweredGlyphs) {
  const struct {
    const char* name;
    const char16_t* before;
    float y;
    C_PDF_ScriptRun run;
  } cases[] = {
      {"superscript", u"E=mc", 96.0f, {4, 4, +1}},
      {"subscript", u"H", 102.0f, {1, 1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page page;
    const float x = page.Word(c.before, 50);
    page.Glyph(u'2', x, 3, c.y, 6);
    page.Glyph(u'x', x + 3, 5);
    C_PDF_TextItem* item = page.content.currentItem;
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->scriptRunCount, 1);
    EXPECT_EQ(item->scriptRuns[0].first, c.run.first);
    EXPECT_EQ(item->scriptRuns[0].last, c.run.last);
    EXPECT_EQ(item->scriptRuns[0].kind, c.run.kind);
    // A lowered glyph does not move the item's baseline.
    EXPECT_FLOAT_EQ(item->baseline, 100.0f);
  }
}

// An item of the given text, its glyphs 5 wide from `left` on, made live.
std::unique_ptr<C_PDF_TextItem> TextItem(const std::u16string& text, float left, C_PDF_TextItem* predecessor) {
  auto item = std::make_unique<C_PDF_TextItem>(left, 100.0f, left, 90.0f, 0);
  for (char16_t c : text) {
    item->ReserveForAppend();
    item->text[size_t(item->glyphCount)] = c;
    item->positions[size_t(item->glyphCount)] = left + 5.0f * float(item->glyphCount);
    ++item->glyphCount;
  }
  item->vacant = 0;
  item->right = item->end = item->farRight = left + 5.0f * float(text.size());
  item->predecessor = predecessor;
  return item;
}

TEST(RemoveUnderscoreChain, RemovesTheUnderscoresThatEndAtTheLine) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::u16string, float>> items;  // text and left, in showing order
    std::vector<bool> removed;
  };
  const Case cases[] = {
      {"two runs of underscores end to end", {{u"___", 50}, {u"___", 65}}, {true, true}},
      {"a word before the underscores", {{u"ab", 55}, {u"___", 65}}, {false, true}},
      {"a gap of 5 points", {{u"___", 45}, {u"___", 65}}, {false, true}},
      {"a gap of 0.9 points", {{u"___", 49.1f}, {u"___", 65}}, {true, true}},
      // An item that starts with an underscore but holds more stays, and the chain goes on past it.
      {"underscores around a letter", {{u"___", 35}, {u"_a_", 50}, {u"___", 65}}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<C_PDF_TextItem>> items;
    for (const auto& [text, left] : c.items)
      items.push_back(TextItem(text, left, items.empty() ? nullptr : items.back().get()));
    RemoveUnderscoreChain(items.back().get(), 80.0f, 100.0f);
    for (size_t i = 0; i < items.size(); ++i) {
      EXPECT_EQ(items[i]->vacant == 1, c.removed[i]) << "item " << i;
      if (c.removed[i]) EXPECT_EQ(items[i]->left, -100000.0f) << "item " << i;
    }
  }
}

TEST(ComposeOverstrike, TableAndBlanks) {
  struct Case {
    char16_t base, accent, expected;
  };
  const Case cases[] = {{u'e', 0xB4, 0xE9}, {0xB4, u'e', 0xE9}, {u'n', 0x2DC, 0xF1}, {0x131, 0xA8, 0xEF},
                        {u'S', 0x2C7, 0x160}, {u'c', 0x25EF, 0xA9}, {u'+', u'_', 0xB1}, {u' ', u'x', u'x'},
                        {u'x', u' ', u'x'}};
  for (const Case& c : cases) {
    char16_t unit = 0;
    uint32_t style = 0;
    EXPECT_TRUE(ComposeOverstrike(c.base, 1, c.accent, 2, unit, style)) << int(c.base) << " " << int(c.accent);
    EXPECT_EQ(unit, c.expected);
  }
  char16_t unit;
  uint32_t style;
  EXPECT_FALSE(ComposeOverstrike(u'x', 1, u'y', 2, unit, style));
}

TEST(GutterGrid, ColumnsSeparatedByAFreeStripHaveAGutter) {
  C_PDF_GutterGrid grid;
  grid.Create(400, 400);
  // Two columns of 30 lines, 12 points apart; the strip from x 190 to 210 stays free.
  for (int line = 0; line < 30; ++line) {
    const int y = 20 + 12 * line;
    for (int x = 20; x < 185; x += 6) grid.AddGlyph(x, 5, y, u'a');
    for (int x = 215; x < 380; x += 6) grid.AddGlyph(x, 5, y, u'a');
  }
  grid.Analyse();
  EXPECT_TRUE(grid.HasGutterLeftOf(215, 20 + 12 * 10));
  EXPECT_FALSE(grid.HasGutterLeftOf(100, 20 + 12 * 10));
  grid.Release();
}

TEST(GutterGrid, OversizedPageGetsNoGrid) {
  C_PDF_GutterGrid grid;
  grid.Create(2000000000, 2000000000);  // a page box from the file: never allocated
  EXPECT_FALSE(grid.Created());
  grid.AddGlyph(10, 5, 10, u'a');
  grid.Analyse();
  EXPECT_FALSE(grid.HasGutterLeftOf(20, 10));
  grid.Release();
}

}  // namespace
