#pragma once
// Keyword searches over a byte source, window by window.
#include <cstdint>
#include <string_view>

#include "reader/byte_source.h"

namespace folio {

// True when the bytes at `position` equal `word`.
bool MatchAt(C_PDF_ByteSource* source, int32_t position, std::string_view word);
// First position p with from <= p < limit where `word` starts; -1 when there is none.
int32_t FindForward(C_PDF_ByteSource* source, int32_t from, int32_t limit, std::string_view word);
// Offset of the first letter of the last occurrence of `word` in the source; -1 when there is none.
int32_t FindLast(C_PDF_ByteSource* source, std::string_view word);

}  // namespace folio
