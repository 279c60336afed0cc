#pragma once
// JPEG pictures checked with the libjpeg-turbo command-line tools: djpeg decodes, jpegtran turns.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fixtures/run_tool.h"

namespace folio::test {

struct DecodedPicture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;  // rows top-down, three bytes a pixel
  bool Empty() const { return width == 0; }
  const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
};

// A file name of this test process under the temporary folder.
inline std::string ScratchPath(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("folio_" + std::to_string(getpid()) + "_" + name)).string();
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

// Reads a binary PPM (P6, maxval 255) as djpeg writes it; empty when it is not one.
inline DecodedPicture ReadPpm(const std::string& data) {
  DecodedPicture p;
  int w = 0, h = 0, maxval = 0, used = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &w, &h, &maxval, &used) != 3 || maxval != 255 || w <= 0 || h <= 0)
    return p;
  const size_t start = size_t(used) + 1, size = size_t(w) * size_t(h) * 3;
  if (data.size() < start + size) return p;
  p.width = w, p.height = h;
  p.rgb.assign(data.begin() + ptrdiff_t(start), data.begin() + ptrdiff_t(start + size));
  return p;
}

// `jpeg` decoded by djpeg, after `jpegtran` with `transform` (for example "-rotate 270") when given.
inline DecodedPicture DecodeJpeg(const std::vector<uint8_t>& jpeg, const std::string& transform = "") {
  const std::string in = ScratchPath("decode.jpg");
  WriteBytes(in, jpeg);
  const std::string command =
      transform.empty() ? "djpeg -pnm " + in : "jpegtran " + transform + " " + in + " | djpeg -pnm";
  ToolResult r = RunTool(command + " 2>/dev/null");
  std::remove(in.c_str());
  return r.status == 0 ? ReadPpm(r.output) : DecodedPicture();
}

// The largest difference of one colour component between two pictures of one size (-1 when the
// sizes differ).
inline int LargestDifference(const DecodedPicture& a, const DecodedPicture& b) {
  if (a.width != b.width || a.height != b.height) return -1;
  int largest = 0;
  for (size_t i = 0; i < a.rgb.size(); ++i) largest = std::max(largest, std::abs(int(a.rgb[i]) - int(b.rgb[i])));
  return largest;
}

}  // namespace folio::test
