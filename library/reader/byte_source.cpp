#include "reader/byte_source.h"
#include <algorithm>

#include <cstdint>
#include <limits>

C_PDF_FileReader::C_PDF_FileReader(const std::string& path) : path_(path) {
  if (!file_.Open(path)) return;
  int64_t size = file_.Size();
  // Positions are signed 32-bit: a larger file is read as far as they reach.
  length = int32_t(std::min<int64_t>(size < 0 ? 0 : size, std::numeric_limits<int32_t>::max()));
  // A file smaller than the window needs no more room than itself.
  buffer_.resize(size_t(std::clamp<int32_t>(length, 1, kWindowSize)));
  window_ = buffer_.data();
  LoadBlock(0);
}

bool C_PDF_FileReader::LoadBlock(int32_t block) {
  int64_t start = int64_t(block) * kWindowSize;
  int64_t got = file_.ReadAt(start, buffer_.data(), buffer_.size());
  if (got < 0) got = 0;
  windowStart_ = int32_t(start);
  // A short read leaves the window short: positions past it are not served stale bytes.
  windowEnd_ = int32_t(std::min<int64_t>(start + got, length));
  atEnd_ = start + got >= length;
  return got > 0;
}

bool C_PDF_FileReader::Fetch(uint8_t& out, int32_t position) {
  if (position < 0 || position >= length || buffer_.empty()) return false;
  LoadBlock(position / kWindowSize);
  if (position < windowStart_ || position >= windowEnd_) return false;
  out = window_[position - windowStart_];
  return true;
}

C_PDF_MemorySource::C_PDF_MemorySource(const uint8_t* data, int32_t count) {
  length = data ? (count < 0 ? 0 : count) : 0;
  window_ = data;
  windowStart_ = 0;
  windowEnd_ = length;
}

bool C_PDF_MemorySource::Fetch(uint8_t&, int32_t) { return false; }
