#include "reader/byte_source.h"

#include <algorithm>
#include <cstdint>
#include <limits>

C_PDF_FileReader::C_PDF_FileReader(const std::string& path) : path_(path) {
  if (!file_.Open(path)) return;
  int64_t size = file_.Size();
  // Positions are signed 32-bit: a larger file is read as far as they reach.
  length = int32_t(std::min<int64_t>(size < 0 ? 0 : size, std::numeric_limits<int32_t>::max()));
  blocks_.reserve(size_t(kBlockCount));
  uint8_t first;
  Fetch(first, 0);
}

C_PDF_FileReader::Block* C_PDF_FileReader::Find(int32_t index) {
  for (Block& block : blocks_)
    if (block.index == index) return &block;
  return nullptr;
}

C_PDF_FileReader::Block* C_PDF_FileReader::Load(int32_t index) {
  Block* block;
  if (blocks_.size() < size_t(kBlockCount)) {
    block = &blocks_.emplace_back();
  } else {
    // The block unused for longest makes room. The window, just used, is never the one chosen, so
    // a span handed out before stays readable across one more fetch.
    block = &*std::min_element(blocks_.begin(), blocks_.end(),
                               [](const Block& a, const Block& b) { return a.lastUse < b.lastUse; });
  }
  // A file smaller than a block needs no more room than itself.
  const size_t room = size_t(std::clamp<int32_t>(length, 1, kBlockSize));
  if (!block->data) block->data = std::make_unique_for_overwrite<uint8_t[]>(room);
  const int64_t start = int64_t(index) * kBlockSize;
  int64_t got = file_.ReadAt(start, block->data.get(), room);
  if (got < 0) got = 0;
  bytesRead_ += got;
  atEnd_ = start + got >= length;
  // A short read leaves the block short: positions past it are not served stale bytes.
  block->index = got > 0 ? index : -1;
  block->size = int32_t(got);
  return got > 0 ? block : nullptr;
}

bool C_PDF_FileReader::Fetch(uint8_t& out, int32_t position) {
  if (position < 0 || position >= length) return false;
  const int32_t index = position / kBlockSize;
  Block* block = Find(index);
  if (!block) block = Load(index);
  if (!block) return false;
  block->lastUse = ++clock_;
  window_ = block->data.get();
  windowStart_ = index * kBlockSize;
  // The last block below 2^31 reaches past the largest position: its end is held to the length.
  windowEnd_ = int32_t(std::min<int64_t>(int64_t(windowStart_) + block->size, length));
  if (position >= windowEnd_) return false;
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
