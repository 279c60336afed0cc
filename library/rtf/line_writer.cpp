#include "rtf/line_writer.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "rtf/flow_writer.h"

namespace folio::rtf {
namespace {

int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  return int32_t(std::clamp(v, -2147483648.0, 2147483647.0));
}

}  // namespace

int32_t ComputeCharScale(int32_t h, int32_t n, bool numeric, double s) {
  double t = s;
  if (h < 29 && s > 66.6 && s < 92.5) t = s * 1.0810810810810811;
  if (h < 29 && s >= 92.5 && s < 103.5) return 100;
  if (n > 70) return std::max(Trunc(t - 1.5), 50);
  if (n == 1 && !numeric) return std::clamp(Trunc(t - 2.5), 80, 120);
  return std::max(Trunc(t - 2.5), 50);
}

int32_t ComputeCharExpansion(int32_t h, int32_t n, double s) {
  double t = s;
  if (h < 29 && s > 66.6 && s < 92.5) t = 92.5;
  if (!(h < 29 && t >= 92.5 && s < 103.5)) return 0;
  return Trunc((t - 100.0 - (n > 70 ? 2.5 : 3.5)) * h * 0.041666666666666664);
}

void C_RTF_FlowWriter::InsertTabStop(int64_t& p, int64_t* q, int32_t x, bool leader) {
  if (p <= 0) return;
  char stop[40];
  const int length = std::snprintf(stop, sizeof stop, leader ? "\\tldot\\tx%d" : "\\tx%d", x);
  out.Insert(size_t(p), std::string_view(stop, size_t(length)));
  if (q && *q >= 1 && *q > p) *q += length;
  p += length;
  out.Append("\\tab ");
}

bool C_RTF_FlowWriter::IsLineBreakAt(int64_t p) const {
  if (p < 1) return false;
  for (int i = 0; i < 5; ++i)
    if (out.At(size_t(p) + size_t(i)) != "\\line"[i]) return false;
  return true;
}

void C_RTF_FlowWriter::InsertLineBreak(int64_t p) {
  if (p <= 0) return;
  if (IsLineBreakAt(p) || (p - 1 >= 1 && IsLineBreakAt(p - 1)) || IsLineBreakAt(p + 1) || IsLineBreakAt(p - 6) ||
      IsLineBreakAt(p - 7) || IsLineBreakAt(p - 5))
    return;
  out.Insert(size_t(p), out.At(size_t(p)) == ' ' ? "\\line" : "\\line ");
}

}  // namespace folio::rtf
