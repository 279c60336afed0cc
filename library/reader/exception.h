#pragma once
// The reader's one exception: thrown by value with a code that says what failed.
#include <cstdint>

struct C_PDF_Exception {
  int32_t code = 0;
};

// Codes (see where each is raised):
//  -1 colour space cannot be built;  1 object missing / header mismatch / offset beyond the file / no Pages;
//   2 no or unreadable trailer, catalog, page tree, missing ID, unreadable XObject;
//   3 password not accepted;  4 unsupported security handler;  5 permissions refuse the conversion.
