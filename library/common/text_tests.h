#pragma once
// Small character and text tests shared by the reader and the layout.
#include <cstdint>

// Value of a hexadecimal digit: 0-9 for '0'-'9', 10-15 for 'a'-'f' and 'A'-'F', -1 otherwise.
int32_t HexDigitValue(uint8_t c);
