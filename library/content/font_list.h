#pragma once
// The document's run-style list: every distinct (face, size, colour) of the shown text gets an id,
// and the writers build their font tables from it. It lives as long as the document.
#include <cstdint>
#include <memory>

struct C_PDF_FontListEntry {
  uint32_t id = 0;  // 2, 3, … in order of creation
  std::unique_ptr<C_PDF_FontListEntry> next;
  double size = 0.0;      // points
  uint32_t colour = 0;    // 0x00RRGGBB
  uint8_t flag = 0;       // copied from the font
  char faceName[67] = {};  // at most 63 characters and a terminating zero
  double advanceWidths[256] = {};  // em units; 0.0 = not yet measured
};

struct C_PDF_FontList {
  C_PDF_FontList() = default;
  ~C_PDF_FontList();
  C_PDF_FontList(const C_PDF_FontList&) = delete;
  C_PDF_FontList& operator=(const C_PDF_FontList&) = delete;

  double lastSize = 12.0;
  std::unique_ptr<C_PDF_FontListEntry> first;
  int32_t lastId = 1;
};
