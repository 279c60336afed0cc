#pragma once
// Where the lexer's bytes come from: the PDF file through a cache of 4 MiB in small blocks, or a
// buffer in memory.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/files.h"

class C_PDF_ByteSource {
 public:
  // Bytes the source holds; -1 when the file behind it did not open.
  int32_t length = -1;

  // Stores the byte at `position` and returns true, or returns false (leaving `out` alone) when the
  // position lies outside 0 .. length - 1.
  bool GetByte(uint8_t& out, int32_t position) {
    if (position >= windowStart_ && position < windowEnd_) {
      out = window_[position - windowStart_];
      return true;
    }
    return Fetch(out, position);
  }
  // The bytes held in memory around `position` (for fast scanning): on success `data` points at the
  // byte at `start`, valid up to `end` (exclusive), with start <= position < end.
  bool Span(int32_t position, const uint8_t*& data, int32_t& start, int32_t& end) {
    uint8_t ignored;
    if (!GetByte(ignored, position)) return false;
    data = window_;
    start = windowStart_;
    end = windowEnd_;
    return true;
  }

 protected:
  C_PDF_ByteSource() = default;
  ~C_PDF_ByteSource() = default;
  // Slow path: make `position` readable (bring its bytes into the window) and read it.
  virtual bool Fetch(uint8_t& out, int32_t position) = 0;

  const uint8_t* window_ = nullptr;
  int32_t windowStart_ = 0;
  int32_t windowEnd_ = 0;
};

class C_PDF_FileReader final : public C_PDF_ByteSource {
 public:
  // The most file data held at once.
  static constexpr int32_t kWindowSize = 4194304;  // 4 MiB
  // The unit of reading. Objects are read in the order the document needs them, which may be far
  // from their order in the file: a small unit keeps the bytes read close to the bytes used, and
  // keeping many units keeps the places the reader returns to (the page tree, shared resources).
  static constexpr int32_t kBlockSize = 65536;
  static constexpr int32_t kBlockCount = kWindowSize / kBlockSize;

  explicit C_PDF_FileReader(const std::string& path);
  ~C_PDF_FileReader() = default;
  C_PDF_FileReader(const C_PDF_FileReader&) = delete;
  C_PDF_FileReader& operator=(const C_PDF_FileReader&) = delete;

  const std::string& Path() const { return path_; }
  bool AtEnd() const { return atEnd_; }
  // Bytes read from the file so far, counting every re-read.
  int64_t BytesRead() const { return bytesRead_; }

 private:
  struct Block {
    int32_t index = -1;  // file block held (its bytes from index * kBlockSize), -1 for none
    int32_t size = 0;    // bytes read into it
    uint64_t lastUse = 0;
    std::unique_ptr<uint8_t[]> data;
  };

  bool Fetch(uint8_t& out, int32_t position) override;
  Block* Find(int32_t index);
  Block* Load(int32_t index);

  std::vector<Block> blocks_;
  uint64_t clock_ = 0;
  int64_t bytesRead_ = 0;
  folio::platform::ReadOnlyFile file_;
  bool atEnd_ = false;
  std::string path_;
};

class C_PDF_MemorySource final : public C_PDF_ByteSource {
 public:
  // The source does not own `data`; the creator frees it after the source.
  C_PDF_MemorySource(const uint8_t* data, int32_t count);
  ~C_PDF_MemorySource() = default;

 private:
  bool Fetch(uint8_t& out, int32_t position) override;
};
