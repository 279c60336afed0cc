#pragma once
// The two-dimensional (T.6) bitmap coding of JBIG2 generic regions.
#include <cstdint>

class C_PDF_BilevelImage;

namespace folio {

// Decodes image's rows (image cleared to 0 beforehand) from DecoderInput's position. Afterwards the
// input stands at the start + dataLength when dataLength >= 0, otherwise just past the end-of-block
// code that follows the data.
void DecodeJbig2Mmr(C_PDF_BilevelImage& image, int64_t dataLength);

// Sets pixels [from, to) of a row to 1.
void SetRowRun(uint8_t* row, int32_t from, int32_t to);

}  // namespace folio
