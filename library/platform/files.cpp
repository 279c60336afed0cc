/*
 * Wraps POSIX descriptors and path queries. fd_ is -1 whenever nothing is open, and Size, ReadAt
 * and Close test it before they touch the descriptor.
 */
#include "platform/files.h"

#include <cerrno>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folio::platform {

bool ReadOnlyFile::Open(const std::string& path) {
  Close();
  do {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) return false;
  struct stat st;
  // Opening a directory read-only succeeds, so the type is checked on the descriptor itself, which
  // a rename of the path cannot change.
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
    Close();
    return false;
  }
  return true;
}

void ReadOnlyFile::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

int64_t ReadOnlyFile::Size() const {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return st.st_size;
}

int64_t ReadOnlyFile::ReadAt(int64_t offset, void* buffer, size_t count) const {
  if (fd_ < 0) return -1;
  size_t done = 0;
  while (done < count) {
    // pread may return fewer bytes than asked, so the loop goes on from `done`; it leaves the
    // descriptor's own position alone.
    ssize_t n = ::pread(fd_, static_cast<char*>(buffer) + done, count - done, offset + int64_t(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      // An error after some bytes yields the partial count, so callers must compare the result
      // with `count`.
      return done ? int64_t(done) : -1;
    }
    if (n == 0) break;
    done += size_t(n);
  }
  return int64_t(done);
}

bool SameFile(const std::string& a, const std::string& b) {
  struct stat first, second;
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

bool WritableIfPresent(const std::string& path) {
  // The effective ids decide, as they do for open.
  return ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 || errno == ENOENT;
}

std::string ExecutableFolder() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  // readlink writes no terminator; n alone gives the length.
  if (n <= 0) return {};
  std::string path(buf, size_t(n));
  size_t slash = path.rfind('/');
  // Cutting after the last slash turns /opt/app/tool into /opt/app/.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string CodeFolder() {
  // This function's own address tells dladdr which loaded module to name.
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void*>(&CodeFolder), &info) == 0 || info.dli_fname == nullptr) return {};
  char resolved[4096];
  std::string path = ::realpath(info.dli_fname, resolved) ? std::string(resolved) : std::string(info.dli_fname);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace folio::platform
