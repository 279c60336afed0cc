#include "rtf/column_runs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using folio::rtf::RunOfColumns;

// The choice as it was made before: every column that is not a head tries every head.
std::vector<int32_t> EveryHeadRuns(const std::vector<float>& left, const std::vector<float>& right,
                                   const std::vector<int32_t>& heads, int32_t columns) {
  auto columnLeft = [&](int32_t c) { return size_t(c) < left.size() ? left[size_t(c)] : 100000.0f; };
  auto columnRight = [&](int32_t c) { return size_t(c) < right.size() ? right[size_t(c)] : -100000.0f; };
  std::vector<int32_t> runOf(size_t(columns) + 1, -1);
  for (size_t r = 0; r < heads.size(); ++r) runOf[size_t(heads[r])] = int32_t(r);
  size_t started = 0;
  for (int32_t c = 1; c <= columns; ++c) {
    while (started + 1 < heads.size() && heads[started + 1] <= c) ++started;
    if (runOf[size_t(c)] >= 0) continue;
    size_t best = started;
    float widest = 0.0f;
    for (size_t r = 0; r < heads.size(); ++r) {
      const int32_t h = heads[r];
      const float overlap = std::min(columnRight(c), columnRight(h)) - std::max(columnLeft(c), columnLeft(h));
      if (overlap > widest) {
        widest = overlap;
        best = r;
      }
    }
    runOf[size_t(c)] = int32_t(best);
  }
  return runOf;
}

struct Shape {
  const char* name;
  float origin;  // where the edges start
  float span;    // how far they spread
  float grid;    // edges on multiples of this (0: anywhere)
  int32_t maxWidth;
  float far = 0.0f;  // when not zero, half the edges (left or right) lie this far off
};

// Random pages of columns in shapes that make ties and nesting likely: edges on a coarse grid
// (equal overlaps, equal edges), far from the origin or spanning from near it to far off (overlaps
// that round alike for different edges), wide columns over many heads, empty columns, and edges
// missing past the lists' end.
TEST(ColumnRuns, SameChoiceAsTryingEveryHead) {
  const Shape shapes[] = {
      {"grid", 0.0f, 600.0f, 10.0f, 8},          {"free", 0.0f, 600.0f, 0.0f, 200},
      {"far", -3.0e7f, 1.0e3f, 0.0f, 100},       {"far grid", 1.0e7f, 400.0f, 0.5f, 50},
      {"narrow wide", 0.0f, 50.0f, 1.0f, 50},   {"small and huge", 0.0f, 4.0f, 0.0f, 3, 1.0e7f},
  };
  std::mt19937 random(52);
  for (const Shape& shape : shapes) {
    for (int32_t page = 0; page < 300; ++page) {
      const int32_t columns = 1 + int32_t(random() % 40);
      std::vector<float> left(size_t(columns) + 1), right(size_t(columns) + 1);
      std::uniform_real_distribution<float> at(0.0f, shape.span);
      for (int32_t c = 1; c <= columns; ++c) {
        float l = at(random);
        float w = float(random() % uint32_t(shape.maxWidth)) + at(random) / shape.span;
        if (shape.grid > 0.0f) {
          l = std::round(l / shape.grid) * shape.grid;
          w = std::round(w / shape.grid) * shape.grid;
        }
        left[size_t(c)] = shape.origin + l;
        right[size_t(c)] = shape.origin + l + w;
        if (shape.far != 0.0f && random() % 2 == 0) {
          if (random() % 2 == 0)
            right[size_t(c)] += shape.far;
          else
            left[size_t(c)] -= shape.far;
        }
        if (random() % 10 == 0) left[size_t(c)] = 100000.0f, right[size_t(c)] = -100000.0f;  // no item
      }
      if (random() % 4 == 0) {  // the last columns' edges are not in the lists
        left.resize(size_t(columns) / 2 + 1);
        right.resize(size_t(columns) / 2 + 1);
      }
      std::vector<int32_t> heads;
      for (int32_t c = 1; c <= columns; ++c)
        if (random() % 3 == 0) heads.push_back(c);
      if (heads.empty()) heads.push_back(1 + int32_t(random() % uint32_t(columns)));
      ASSERT_EQ(RunOfColumns(left, right, heads, columns), EveryHeadRuns(left, right, heads, columns))
          << shape.name << " page " << page;
    }
  }
}

// A column overlapping two heads equally joins the first; one overlapping none joins the run last
// started by column number, wherever it lies.
TEST(ColumnRuns, TiesAndColumnsOverlappingNoHead) {
  //                        1     2      3      4      5      6
  const std::vector<float> left = {0, 0.0f, 100.0f, 40.0f, 200.0f, 300.0f, -50.0f};
  const std::vector<float> right = {0, 50.0f, 150.0f, 110.0f, 250.0f, 350.0f, -10.0f};
  const std::vector<int32_t> heads = {1, 2, 5};
  const std::vector<int32_t> expected = {-1, 0, 1, 0, 1, 2, 2};
  EXPECT_EQ(RunOfColumns(left, right, heads, 6), expected);
}

}  // namespace
