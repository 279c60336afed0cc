#pragma once
// The one thing colour conversion needs from an ICC profile: the data colour space named in its
// header. The profile is read where it lies in memory; nothing is written to disk.
#include <cstddef>
#include <cstdint>

namespace folio::platform {

// Header signatures of the data colour spaces the converter tells apart.
constexpr uint32_t IccSignature(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) << 24 | uint32_t(uint8_t(b)) << 16 | uint32_t(uint8_t(c)) << 8 | uint32_t(uint8_t(d));
}
constexpr uint32_t kIccRgb = IccSignature('R', 'G', 'B', ' ');
constexpr uint32_t kIccCmyk = IccSignature('C', 'M', 'Y', 'K');
constexpr uint32_t kIccLab = IccSignature('L', 'a', 'b', ' ');
constexpr uint32_t kIccXyz = IccSignature('X', 'Y', 'Z', ' ');
constexpr uint32_t kIccGray = IccSignature('G', 'R', 'A', 'Y');

// Reads the 128-byte profile header: true, with the data colour space, when the bytes begin with a
// whole header carrying the profile file signature "acsp"; false for anything else.
bool ReadIccDataColorSpace(const uint8_t* profile, size_t size, uint32_t& dataColorSpace);

}  // namespace folio::platform
