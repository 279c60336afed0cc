// A CMap through its reader: the input's first byte says how it is read (bit 0: a CID CMap, else a
// ToUnicode CMap), the rest is the CMap text. Every one-byte code, a spread of two-byte codes and
// the input's first bytes as codes are then looked up.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "content/cmap.h"

namespace {

// The input's own bytes looked up as codes: enough to reach every code length.
constexpr int32_t kWalkedInput = 4096;

// Walks `bytes` code by code as the text showing does: the CMap gives each code's length.
template <typename Lookup>
void WalkCodes(const uint8_t* bytes, int32_t count, Lookup lookup) {
  for (int32_t at = 0; at < count;) {
    int32_t length = 0;
    lookup(bytes + at, count - at, length);
    at += length > 0 ? length : 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  const bool cid = data[0] & 1;
  const uint8_t* text = data + 1;
  const int32_t length = int32_t(size - 1);

  uint8_t codes[2 * 256 + 2 * 1024];
  int32_t n = 0;
  for (int c = 0; c < 256; ++c) codes[n++] = uint8_t(c);
  for (int c = 0; c < 65536; c += 64) {
    codes[n++] = uint8_t(c >> 8);
    codes[n++] = uint8_t(c + (c >> 6));
  }
  if (cid) {
    auto cmap = std::make_unique<C_PDF_CidCMap>();
    ParseCidCMap(cmap.get(), text, length);
    auto lookup = [&](const uint8_t* bytes, int32_t count, int32_t& codeLength) {
      uint16_t value = 0;
      CidLookup(cmap.get(), bytes, count, codeLength, value);
      if (codeLength == 0) codeLength = CMapCodeLength(cmap.get(), bytes, count);
    };
    WalkCodes(codes, n, lookup);
    WalkCodes(text, std::min(length, kWalkedInput), lookup);
  } else {
    auto cmap = std::make_unique<C_PDF_ToUnicodeCMap>();
    ParseToUnicodeCMap(cmap.get(), text, length);
    char16_t out[kCMapMaxUnits];
    auto lookup = [&](const uint8_t* bytes, int32_t count, int32_t& codeLength) {
      int32_t units = 0;
      ToUnicodeLookup(cmap.get(), bytes, count, codeLength, out, units);
      if (codeLength == 0) codeLength = CMapCodeLength(cmap.get(), bytes, count);
    };
    WalkCodes(codes, n, lookup);
    WalkCodes(text, std::min(length, kWalkedInput), lookup);
  }
  return 0;
}
