#include "reader/byte_scan.h"

#include <algorithm>
#include <cstring>

namespace folio {

bool MatchAt(C_PDF_ByteSource* source, int32_t position, std::string_view word) {
  for (size_t i = 0; i < word.size(); ++i) {
    uint8_t c;
    if (!source->GetByte(c, position + int32_t(i)) || c != uint8_t(word[i])) return false;
  }
  return true;
}

namespace {
// A word that starts at `p` inside the window [start, end) and runs past its end: its first bytes are
// compared in the window, and only a word whose in-window part matches is read across the boundary.
// Reading across may load another window into the same buffer; `crossed` tells the caller so.
bool StraddlingMatch(C_PDF_ByteSource* source, const uint8_t* data, int32_t start, int32_t end, int32_t p,
                     std::string_view word, bool& crossed) {
  const size_t inside = size_t(end - p);
  crossed = false;
  if (std::memcmp(data + (p - start), word.data(), std::min(inside, word.size())) != 0) return false;
  crossed = true;
  return MatchAt(source, p, word);
}
}  // namespace

int32_t FindForward(C_PDF_ByteSource* source, int32_t from, int32_t limit, std::string_view word) {
  if (word.empty()) return -1;
  limit = std::min(limit, source->length);
  int32_t p = std::max(from, 0);
  const int32_t n = int32_t(word.size());
  while (p < limit) {
    const uint8_t* data;
    int32_t start, end;
    if (!source->Span(p, data, start, end)) return -1;
    // Starts whose whole word lies in this window are found with memchr/memcmp.
    const int32_t inside = std::min(limit, end - n + 1);
    while (p < inside) {
      const void* hit = std::memchr(data + (p - start), uint8_t(word[0]), size_t(inside - p));
      if (!hit) {
        p = inside;
        break;
      }
      int32_t q = start + int32_t(static_cast<const uint8_t*>(hit) - data);
      if (std::memcmp(data + (q - start), word.data(), size_t(n)) == 0) return q;
      p = q + 1;
    }
    // Starts near the window's end: the word straddles into the next window. After a comparison
    // that read across, the search goes on from a fresh span.
    for (bool crossed = false; p < limit && p < end && !crossed; ++p)
      if (StraddlingMatch(source, data, start, end, p, word, crossed)) return p;
  }
  return -1;
}

int32_t FindLast(C_PDF_ByteSource* source, std::string_view word) {
  const int32_t n = int32_t(word.size());
  if (source->length < n || n == 0) return -1;
  for (int32_t p = source->length - n; p >= 0;) {
    const uint8_t* data;
    int32_t start, end;
    if (!source->Span(p, data, start, end)) return -1;
    if (p + n > end) {
      // The word straddles the window's end; the next round takes a fresh span anyway.
      bool crossed;
      if (StraddlingMatch(source, data, start, end, p, word, crossed)) return p;
      --p;
      continue;
    }
    // Whole words inside this window, found backwards by their first letter: a large file may hold
    // gigabytes behind its last keyword.
    for (int32_t top = p; top >= start;) {
      const void* hit = memrchr(data, uint8_t(word[0]), size_t(top - start + 1));
      if (!hit) break;
      const int32_t q = start + int32_t(static_cast<const uint8_t*>(hit) - data);
      if (std::memcmp(data + (q - start), word.data(), size_t(n)) == 0) return q;
      top = q - 1;
    }
    p = start - 1;
  }
  return -1;
}

}  // namespace folio
