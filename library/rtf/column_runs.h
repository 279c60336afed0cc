#pragma once
// Which run of the Frame writer's spread text each column joins: a head (a column holding more
// than half the fullest column's items) heads its own run; every other column joins the head it
// overlaps most across the page, the first such head on a tie, or, overlapping none, the run last
// started from left to right.
#include <cstdint>
#include <vector>

namespace folio::rtf {

// `left` and `right` are the columns' edges by column number (an empty column has its left above
// its right); `heads` the head columns in increasing order, at least one. Returns, for columns
// 1..columns, the index in `heads` of the run each joins (entry 0 unused). Costs n log n in the
// columns, however many of them are heads.
std::vector<int32_t> RunOfColumns(const std::vector<float>& left, const std::vector<float>& right,
                                  const std::vector<int32_t>& heads, int32_t columns);

}  // namespace folio::rtf
