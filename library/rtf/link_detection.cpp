#include "rtf/link_detection.h"

#include <algorithm>
#include <string>

#include "content/text_item.h"
#include "rtf/rtf_text.h"

namespace folio::rtf {
namespace {

constexpr size_t kNone = std::string::npos;

// One character per unit, lower-cased, so that positions in it are unit indexes. Units above the
// Latin-1 range stand as a control byte that no search looks for.
std::string Lower8(const char16_t* units, int32_t count) {
  std::string s(size_t(count), '\0');
  for (int32_t i = 0; i < count; ++i) {
    const char16_t u = units[i];
    s[size_t(i)] = u > 0xFF ? '\x01' : char(u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
  }
  return s;
}

// Units [from, to) as target text: ASCII (lower-cased when asked) as it is, anything else in UTF-8,
// which the field writer percent-encodes.
std::string TargetText(const char16_t* units, int32_t from, int32_t to, bool lower) {
  std::string out;
  for (int32_t i = from; i < to; ++i) {
    const char16_t u = units[i];
    if (u < 0x80) out += char(lower && u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u);
    else out += Utf8(&units[i], 1);
  }
  return out;
}

bool EndsWith(const std::string& s, std::string_view tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the text before `end` ends with `tail` (never reading before the text's start).
bool EndsAt(const std::string& s, size_t end, std::string_view tail) {
  return end >= tail.size() && end <= s.size() && s.compare(end - tail.size(), tail.size(), tail) == 0;
}

size_t Smallest(std::initializer_list<size_t> found) {
  size_t best = kNone;
  for (size_t f : found) best = std::min(best, f);
  return best;
}

bool Overlaps(const C_PDF_TextItem& item, int32_t start, int32_t end) {
  for (int32_t r = 0; r < std::clamp(item.linkRunCount, 0, C_PDF_TextItem::kLinkRuns); ++r) {
    const int32_t rs = item.linkRuns[r].first, re = item.linkRuns[r].end;
    if ((rs <= start && start <= re) || (rs <= end && end <= re) || (start <= rs && rs <= end) ||
        (start <= re && re <= end))
      return true;
  }
  return false;
}

// What the next line adds to an address that ran to the end of its item: a file name ending in
// "htm" or "html" (without a closing parenthesis), or, for a bracketed address, all up to ">".
std::string Continuation(const C_PDF_TextItem& item, bool bracketed) {
  const C_PDF_TextItem* next = item.next;
  const int32_t n = ItemUnits(item);
  if (!next || n == 0 || next->LineNumber <= item.LineNumber) return {};
  const int32_t m = ItemUnits(*next);
  if (m == 0 || next->styles[0] != item.styles[size_t(n - 1)]) return {};
  const std::string t = Lower8(next->text.data(), m);
  const size_t comma = t.find(','), gt = t.find('>'), blank = t.find(' ');
  size_t e2;
  if (bracketed && gt != kNone) e2 = gt;
  else if (comma == kNone && gt == kNone) e2 = blank != kNone ? blank : t.size();
  else e2 = Smallest({blank, gt, comma});
  if (bracketed && gt != kNone) return TargetText(next->text.data(), 0, int32_t(e2), false);
  if (e2 <= 1 || t.size() <= 4) return {};
  if (EndsAt(t, e2, "htm") || EndsAt(t, e2, "html")) return TargetText(next->text.data(), 0, int32_t(e2), true);
  if (EndsAt(t, e2, "htm)") || EndsAt(t, e2, "html)"))
    return TargetText(next->text.data(), 0, int32_t(e2 - 1), true);
  return {};
}

}  // namespace

int32_t ItemUnits(const C_PDF_TextItem& item) {
  const size_t n = std::min({size_t(std::max(item.glyphCount, 0)), item.text.size(), item.styles.size()});
  return int32_t(n);
}

void DetectLinks(C_PDF_TextItem& item) {
  if (item.linkRunCount < 0 || item.linkRunCount >= C_PDF_TextItem::kLinkRuns) return;
  const int32_t n = ItemUnits(item);
  const std::string s = Lower8(item.text.data(), n);
  size_t p = s.find("www.");
  if (p == kNone) p = s.find("http:");
  if (p == kNone) p = s.find("https:");
  if (p == kNone) return;
  size_t i = 0;
  while (i < size_t(n)) {
    bool fromWww = false;
    if (size_t h = s.find("http:", i); h != kNone) p = h;
    else if (size_t hs = s.find("https:", i); hs != kNone) p = hs;
    else fromWww = true;
    const bool bracketed = s.find("<http:", i) != kNone || s.find("<https:", i) != kNone || s.find("<www.", i) != kNone;
    const size_t comma = s.find(',', p), paren = s.find(')', p), square = s.find(']', p), gt = s.find('>', p),
                 blank = s.find(' ', p);
    size_t e;
    if (bracketed && gt != kNone) e = gt;
    else if (comma == kNone && paren == kNone && square == kNone && gt == kNone) e = blank != kNone ? blank : size_t(n);
    else e = Smallest({blank, gt, paren, square, comma});
    const bool toEnd = e == size_t(n);
    if (Overlaps(item, int32_t(p), int32_t(e))) return;
    std::string target = TargetText(item.text.data(), int32_t(p), int32_t(e), true);
    if (fromWww) target = "http://" + target;
    if (toEnd) target += Continuation(item, bracketed);
    if (!EndsWith(target, "/") && !EndsWith(target, "htm") && !EndsWith(target, "html")) target += '/';
    C_PDF_LinkRun& run = item.linkRuns[item.linkRunCount++];
    run.first = int32_t(p);
    run.end = int32_t(e);
    run.uri = std::move(target);
    if (item.linkRunCount >= C_PDF_TextItem::kLinkRuns || toEnd) return;
    i = e + 1;
    p = s.find("www.", i);
    if (p == kNone) return;
  }
}

}  // namespace folio::rtf
