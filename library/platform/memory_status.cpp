#include "platform/memory_status.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

namespace folio::platform {

namespace {

// The value of a "Key:   1234 kB" line, in bytes; false when the key is absent.
bool FindKilobytes(const char* text, const char* key, uint64_t& bytes) {
  size_t keyLength = std::strlen(key);
  for (const char* line = text; line && *line;) {
    if (std::strncmp(line, key, keyLength) == 0 && line[keyLength] == ':') {
      const char* p = line + keyLength + 1;
      while (*p == ' ' || *p == '\t') ++p;
      uint64_t value = 0;
      bool any = false;
      while (*p >= '0' && *p <= '9') {
        if (value > (UINT64_MAX - 9) / 10) return false;
        value = value * 10 + uint64_t(*p - '0');
        ++p;
        any = true;
      }
      if (!any || value > UINT64_MAX / 1024) return false;
      bytes = value * 1024;
      return true;
    }
    line = std::strchr(line, '\n');
    if (line) ++line;
  }
  return false;
}

}  // namespace

bool ParseMemoryStatus(const char* text, MemoryStatus& status) {
  status = MemoryStatus{};
  uint64_t total = 0, available = 0;
  if (!FindKilobytes(text, "MemTotal", total) || !FindKilobytes(text, "MemAvailable", available) || total == 0)
    return false;
  if (available > total) available = total;
  status.totalPhysical = total;
  status.availablePhysical = available;
  // Whole percent of memory still available, rounded down, as the load's complement.
  uint64_t freePercent = total >= UINT64_MAX / 100 ? available / (total / 100) : available * 100 / total;
  if (freePercent > 100) freePercent = 100;
  status.memoryLoad = uint32_t(100 - freePercent);
  return true;
}

bool ReadMemoryStatus(MemoryStatus& status) {
  // The interpreter asks after every page; a document of many small pages would spend much of its
  // time opening and reading the file. A status read within the last few milliseconds stands.
  constexpr auto kFreshFor = std::chrono::milliseconds(20);
  static std::mutex mutex;
  static std::chrono::steady_clock::time_point readAt;
  static MemoryStatus last;
  static bool lastOk = false;
  const auto now = std::chrono::steady_clock::now();
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (lastOk && now - readAt < kFreshFor) {
      status = last;
      return true;
    }
  }
  const bool ok = ReadMemoryStatusNow(status);
  std::lock_guard<std::mutex> lock(mutex);
  last = status;
  lastOk = ok;
  readAt = now;
  return ok;
}

bool ReadMemoryStatusNow(MemoryStatus& status) {
  status = MemoryStatus{};
  std::FILE* f = std::fopen("/proc/meminfo", "re");
  if (!f) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0 && text.size() < 65536) text.append(buffer, n);
  std::fclose(f);
  return ParseMemoryStatus(text.c_str(), status);
}

}  // namespace folio::platform
