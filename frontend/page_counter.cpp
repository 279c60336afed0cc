#include "page_counter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

namespace folio {

namespace {

// The file's bytes by position, read block by block. Positions asked for (almost) never go
// backwards, which is all the scan needs.
class BlockReader {
 public:
  BlockReader(int fd, size_t blockSize) : fd_(fd), block_(blockSize == 0 ? 1 : blockSize) {}

  std::optional<unsigned char> At(int64_t position) {
    if (!Holds(position) && !Fill(position)) return std::nullopt;
    return block_[static_cast<size_t>(position - start_)];
  }

  // The position of the next "/" at or after `from`, or -1 when there is none. Holes of a sparse
  // file read as zeros and are passed over without reading them.
  int64_t FindSlash(int64_t from) {
    int64_t position = from;
    for (;;) {
      if (!Holds(position)) {
        const off_t data = ::lseek(fd_, position, SEEK_DATA);
        if (data < 0 && errno == ENXIO) return -1;
        if (data > position) position = data;
        if (!Fill(position)) return -1;
      }
      const size_t offset = static_cast<size_t>(position - start_);
      const void* hit = std::memchr(block_.data() + offset, '/', length_ - offset);
      if (hit != nullptr) return start_ + (static_cast<const unsigned char*>(hit) - block_.data());
      position = start_ + static_cast<int64_t>(length_);
    }
  }

 private:
  bool Holds(int64_t position) const {
    return position >= start_ && position < start_ + static_cast<int64_t>(length_);
  }
  bool Fill(int64_t position) {
    const ssize_t n = ::pread(fd_, block_.data(), block_.size(), position);
    start_ = position;
    length_ = n > 0 ? static_cast<size_t>(n) : 0;
    return length_ > 0;
  }

  int fd_;
  std::vector<unsigned char> block_;
  int64_t start_ = 0;
  size_t length_ = 0;
};

int32_t CountIn(BlockReader& d) {
  static constexpr char kPattern[] = "/Type/Page";
  int32_t count = 0;
  int64_t i = 0;
  for (;;) {
    // Stop on the last byte: a match needs more than one.
    if (!d.At(i + 1)) return count;
    // Scan to the next "/"; without one nothing more can match.
    i = d.FindSlash(i);
    if (i < 0) return count;
    for (int k = 0; k < 10; ++k) {
      std::optional<unsigned char> b = d.At(i);
      while (b && *b == ' ') b = d.At(++i);
      if (!b) return count;
      if (*b != static_cast<unsigned char>(kPattern[k])) break;  // resume the scan at this byte
      if (k == 9) {
        const auto next = d.At(i + 1);
        if (!next) return count;
        if (*next != 's') ++count;
      }
      ++i;
    }
  }
}

}  // namespace

int32_t CountPdfPages(const QString& path, size_t blockSize) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return 0;
  struct stat st {};
  int32_t count = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    BlockReader reader(fd, blockSize);
    count = CountIn(reader);
  }
  ::close(fd);
  return count;
}

}  // namespace folio
