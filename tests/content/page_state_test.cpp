/*
 * Checks a page state's life in three steps: the values it starts with, rule arrays that take
 * memory only on first write, and the record lists its destructor must free.
 */
#include "content/page_state.h"

#include <gtest/gtest.h>

#include <utility>

namespace {

class TestState : public C_PDF_PageState {
 public:
  C_PDF_ImageRecord* LoadXObject(int32_t, int32_t) override { return nullptr; }
};

}  // namespace

TEST(PageState, FreshStateHoldsTheStartingValues) {
  TestState s;
  EXPECT_EQ(s.resources, nullptr);
  EXPECT_EQ(s.annotations, nullptr);
  EXPECT_EQ(s.pageNumber, -1);
  EXPECT_EQ(s.boxHeight, 0);
  EXPECT_EQ(s.boxWidth, 0);
  EXPECT_EQ(s.rotation, 0);
  EXPECT_EQ(s.writerPageHeight, -1);
  EXPECT_EQ(s.analysed, 0);
  // One sum stands for four counters; values of opposite sign would cancel out unseen.
  EXPECT_EQ(s.longHorizontalCount + s.longVerticalCount + s.shortHorizontalCount + s.shortVerticalCount, 0);
  EXPECT_EQ(s.shapeHead, nullptr);
  EXPECT_EQ(s.placementHead, nullptr);
  EXPECT_EQ(s.opaqueHead, nullptr);
  EXPECT_EQ(s.uprightGlyphs + s.otherGlyphs + s.glyphsAt90 + s.glyphsAt180 + s.glyphsAt270 + s.nonUprightGlyphs, 0);
  EXPECT_EQ(s.addedRotation, -1);
  EXPECT_EQ(s.xobjectCounter, -1);
  EXPECT_EQ(s.vectorCounter, -1);
  EXPECT_EQ(s.vectorFlag, 0);
  EXPECT_EQ(s.rotationVoteDone, 0);
}

TEST(PageState, RuleArraysHaveTheirFixedCapacity) {
  EXPECT_EQ(sizeof(C_PDF_RuleRecord), 24u);
  EXPECT_EQ(decltype(TestState::longHorizontal)::kCapacity, 1000);
  EXPECT_EQ(decltype(TestState::shortVertical)::kCapacity, 1000);
  // The room is taken when the array is first written, not with every page node.
  TestState s;
  EXPECT_FALSE(s.longVertical.Allocated());
  // A single inline array would already need 1000 * 24 = 24000 bytes, so this bound fails if one
  // is embedded.
  EXPECT_LT(sizeof(TestState), 4096u);
  // The const view selects the reading subscript, which yields a zero record without allocating.
  EXPECT_EQ(std::as_const(s).longVertical[999].end, 0.0);
  EXPECT_FALSE(s.longVertical.Allocated());
  s.longVertical[999] = {1, 2, 3};
  EXPECT_TRUE(s.longVertical.Allocated());
  EXPECT_EQ(s.longVertical[999].end, 2.0);
  EXPECT_EQ(C_PDF_PageState::kShortRuleLimit, 999);
}

TEST(PageState, DestructionFreesOpaqueAreasAndLeftoverShapes) {
  // Leak-sanitizer check: lists of several records go with the state.
  auto* s = new TestState;
  for (int i = 0; i < 5; ++i) {
    auto* area = new C_PDF_ShapeSegment;
    area->next = s->opaqueHead;
    s->opaqueHead = area;
    auto* shape = new C_PDF_ShapeSegment;
    shape->next = s->shapeHead;
    // The first shape becomes the tail and stays it; each later one is linked back from the old
    // head.
    if (s->shapeHead) s->shapeHead->previous = shape;
    else s->shapeTail = shape;
    s->shapeHead = shape;
  }
  s->FreeOpaqueAreas();
  EXPECT_EQ(s->opaqueHead, nullptr);
  // A fresh area gives the destructor an opaque list to free besides the five shapes.
  auto* area = new C_PDF_ShapeSegment;
  s->opaqueHead = area;
  delete s;
}
