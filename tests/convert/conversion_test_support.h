#pragma once
// Test helpers for the conversion layer: a recording host, a writer that writes a token RTF file,
// and the seams of one test.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "content/operation_cache.h"
#include "convert/conversion_driver.h"
#include "convert/layout_writer.h"
#include "platform/bstr.h"
#include "reader/document.h"

namespace folio::test {

// A message the library showed through the host's message function (which the test program exports).
struct HostMessage {
  std::string text, caption;
  int32_t icon = 0;
};
// Every message since the last ClearHostMessages.
std::vector<HostMessage>& HostMessages();
inline void ClearHostMessages() { HostMessages().clear(); }

// What a writer saw of the conversion it ran in.
struct WriterView {
  int32_t runs = 0;
  int32_t pageCount = -1;
  int32_t layoutMode = 0;
  uint8_t templateRead = 0;
  std::string templateName;
  std::string outputPath;
  int32_t KVLines = 0;
};

// Writes a token RTF file at the output path and reports whether it was written whole, as a real
// writer must; `view` learns what the conversion handed over.
class TokenWriter : public C_LayoutWriter {
 public:
  TokenWriter(WriterView& view, int32_t mode) : view_(view), mode_(mode) {}
  bool WriteDocument(C_PDF_OperationCache&, C_PDF_Document& document, const std::string& outputPath,
                     C_PDF_PageInterpreterBase&) override {
    ++view_.runs;
    view_.pageCount = document.pageCount;
    view_.layoutMode = mode_;
    view_.templateRead = document.templateRead;
    view_.templateName = document.templateName;
    view_.outputPath = outputPath;
    view_.KVLines = document.KVLines;
    FILE* file = std::fopen(outputPath.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fputs("{\\rtf1 }", file) >= 0;
    return std::fclose(file) == 0 && written;
  }

 private:
  WriterView& view_;
  int32_t mode_;
};

// Replaces the conversion seams for one test: token writers that report into `view`.
class ScopedSeams {
 public:
  ScopedSeams() : saved_(ActiveConversionSeams) {
    ActiveConversionSeams.makeWriter = [this](int32_t mode) { return std::make_unique<TokenWriter>(view, mode); };
  }
  ~ScopedSeams() { ActiveConversionSeams = saved_; }
  ScopedSeams(const ScopedSeams&) = delete;
  ScopedSeams& operator=(const ScopedSeams&) = delete;

  WriterView view;

 private:
  ConversionSeams saved_;
};

// A boundary string holding 8-bit text.
inline platform::BSTR Bytes(const std::string& text) {
  return platform::SysAllocStringByteLen(text.data(), uint32_t(text.size()));
}

// Runs the driver on 8-bit paths.
bool Convert(const std::string& input, const std::string& output, const std::string& templateName = "",
             int32_t mode = kLayoutNormal);

}  // namespace folio::test
