#pragma once
// The system's memory status: how much physical memory there is and how much is still available.
#include <cstdint>

namespace folio::platform {

struct MemoryStatus {
  uint32_t memoryLoad = 0;         // percentage of physical memory in use, 0 to 100
  uint64_t totalPhysical = 0;      // bytes
  uint64_t availablePhysical = 0;  // bytes that can be had without swapping (page cache counts as free)
};

// Reads /proc/meminfo: load = 100 - 100 * MemAvailable / MemTotal. Returns false (and a load of 0)
// when the file cannot be read or lacks the two lines.
bool ReadMemoryStatus(MemoryStatus& status);
// The same, read afresh every time (ReadMemoryStatus gives a status read moments ago again).
bool ReadMemoryStatusNow(MemoryStatus& status);

// Parses the text of a meminfo file; the part ReadMemoryStatus does after reading it.
bool ParseMemoryStatus(const char* text, MemoryStatus& status);

using MemoryStatusReader = bool (*)(MemoryStatus&);

}  // namespace folio::platform
