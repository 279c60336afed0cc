#pragma once
// A quick page count for the file list, without opening the file as a PDF: the places where the
// bytes "/Type/Page" stand (blanks allowed before every byte after the first), not followed by an
// "s". Pages kept in compressed object streams are not seen; 0 means "unknown".
#include <QString>
#include <cstddef>
#include <cstdint>

namespace folio {

// Counts the pages of a regular file; anything else (missing, a folder, a FIFO, a device) gives 0.
// The file is read in blocks of `blockSize` bytes, so a file of any size costs one block of memory;
// the count is the same as a scan of the whole file at once.
int32_t CountPdfPages(const QString& path, size_t blockSize = size_t{1} << 20);

}  // namespace folio
