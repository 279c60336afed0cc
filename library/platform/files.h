#pragma once
// Thin POSIX file layer: a read-only file handle with positioned reads, tests on paths, and the
// executable's folder.
#include <cstddef>
#include <cstdint>
#include <string>

namespace folio::platform {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  explicit ReadOnlyFile(const std::string& path) { Open(path); }
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;
  ~ReadOnlyFile() { Close(); }

  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  // Size from the file's directory entry; -1 when not open.
  int64_t Size() const;
  // Reads up to `count` bytes at `offset`; returns the bytes read (0 at the end, -1 on error).
  int64_t ReadAt(int64_t offset, void* buffer, size_t count) const;

 private:
  int fd_ = -1;
};

// Whether two paths lead to one file (one device and inode), through any spelling, symbolic or hard
// link; false when either leads nowhere.
bool SameFile(const std::string& a, const std::string& b);
// Whether this process may write the file at `path` as an open for writing would decide; true when
// nothing is there yet (making it is another question, for its folder).
bool WritableIfPresent(const std::string& path);

// Folder of the running executable, with a trailing '/'; empty when it cannot be found.
std::string ExecutableFolder();
// Folder of the file that holds this code (the shared library, or the executable it is linked
// into), with a trailing '/'; empty when it cannot be found.
std::string CodeFolder();

}  // namespace folio::platform
