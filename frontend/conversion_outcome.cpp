#include "conversion_outcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace folio {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// The folder an output file would be created in.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool CanWriteOutput(const std::string& output) {
  if (output.empty()) return false;
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0) return S_ISREG(st.st_mode) && ::access(output.c_str(), W_OK) == 0;
  if (errno != ENOENT) return false;  // a name too long, a folder that is a file: no file can be made there
  const std::string folder = FolderOf(output);
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// Whether the file's first kilobyte holds a PDF header; readers accept a little junk before it.
bool HasPdfHeader(int fd) {
  char head[1024];
  const ssize_t n = ::read(fd, head, sizeof head);
  if (n < 5) return false;
  const std::string_view text(head, static_cast<size_t>(n));
  return text.find("%PDF-") != std::string_view::npos;
}

// Up to `count` bytes of the file from `offset`; fewer at its end or on a read error.
std::string ReadAt(int fd, int64_t offset, size_t count) {
  std::string bytes(count, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

// Whether the file's trailer names an encryption dictionary. A classic trailer stands just before
// the last "startxref"; a cross-reference stream, whose dictionary stands for the trailer, is where
// that keyword points. So two windows of a few kilobytes tell, whatever the file's size.
bool NamesEncryption(int fd, int64_t size) {
  constexpr size_t kWindow = 8192;
  constexpr std::string_view kKey = "/Encrypt";
  const std::string tail = ReadAt(fd, std::max<int64_t>(0, size - int64_t{kWindow}), kWindow);
  if (tail.find(kKey) != std::string::npos) return true;
  const size_t keyword = tail.rfind("startxref");
  if (keyword == std::string::npos) return false;
  size_t at = keyword + 9;
  while (at < tail.size() && (tail[at] == ' ' || tail[at] == '\t' || tail[at] == '\r' || tail[at] == '\n')) ++at;
  const size_t digits = at;
  int64_t offset = 0;
  // 18 digits cannot overflow; a longer number is past the end of any file anyway.
  for (; at < tail.size() && at - digits < 18 && tail[at] >= '0' && tail[at] <= '9'; ++at) {
    offset = offset * 10 + (tail[at] - '0');
  }
  if (at == digits || offset >= size) return false;
  // A cross-reference stream's dictionary: up to the stream's data, which could hold the bytes by
  // chance. A classic table there ends in the trailer seen above.
  const std::string section = ReadAt(fd, offset, kWindow);
  const size_t data = section.find("stream");
  if (data == std::string::npos) return false;
  const std::string_view dictionary = std::string_view(section).substr(0, data);
  return dictionary.find("/XRef") != std::string_view::npos && dictionary.find(kKey) != std::string_view::npos;
}

}  // namespace

StagedOutput::StagedOutput(const std::string& destination) : path_(destination) {
  if (!CanWriteOutput(destination)) return;
  // A link names the file it leads to: that file is what the library would have written.
  std::string target = destination;
  if (char* real = ::realpath(destination.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && existing.st_nlink > 1) return;  // every name must see the new text: written in place
  const std::string folder = FolderOf(target);
  std::string staged = (folder == "/" ? folder : folder + "/") + ".folioverter-XXXXXX.rtf";
  const int fd = ::mkostemps(staged.data(), 4, O_CLOEXEC);
  if (fd < 0) return;
  mode_t mode = 0;
  if (exists) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  const bool ready = ::fchmod(fd, mode) == 0;
  ::close(fd);
  if (!ready) {
    ::unlink(staged.c_str());
    return;
  }
  path_ = staged;
  target_ = target;
}

StagedOutput::~StagedOutput() {
  if (!target_.empty()) ::unlink(path_.c_str());
}

bool StagedOutput::Keep() {
  if (target_.empty()) return true;
  const bool kept = std::rename(path_.c_str(), target_.c_str()) == 0;
  if (!kept) ::unlink(path_.c_str());
  target_.clear();
  return kept;
}

void StagedOutput::Drop() {
  ::unlink(path_.c_str());
  target_.clear();
}

FileStamp StampOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {true, st.st_dev, st.st_ino, static_cast<int64_t>(st.st_size), st.st_mtim, st.st_ctim};
}

bool ConversionSucceeded(int32_t result, const FileStamp& before, const std::string& output) {
  if (result != 1 || output.empty()) return false;
  struct stat st {};
  if (::stat(output.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size == 0) return false;
  const FileStamp after = StampOf(output);
  return !before.exists || after.device != before.device || after.inode != before.inode ||
         after.size != before.size || !SameTime(after.modified, before.modified) ||
         !SameTime(after.changed, before.changed);
}

std::optional<QString> RefusedInput(const std::string& input) {
  struct stat st {};
  if (::stat(input.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return QStringLiteral("不是PDF文件");
  return std::nullopt;
}

QString CutShortText(int written, int pages) {
  if (pages > written) return QStringLiteral("已中断：已写 %1 页，共 %2 页").arg(written).arg(pages);
  return QStringLiteral("已中断：已写 %1 页").arg(written);
}

std::optional<QString> RefusedOutput(const std::string& input, const std::string& output) {
  // Paths cannot tell: a link or another spelling names the same file. Its device and inode can; an
  // output that does not exist yet is a new file, never the input.
  struct stat in {}, out {};
  if (::stat(input.c_str(), &in) != 0 || ::stat(output.c_str(), &out) != 0) return std::nullopt;
  if (in.st_dev == out.st_dev && in.st_ino == out.st_ino) return QStringLiteral("输出文件与源文件相同");
  return std::nullopt;
}

QString FailureReason(const std::string& input, const std::string& output, bool saveFailed) {
  struct stat st {};
  if (input.empty() || ::stat(input.c_str(), &st) != 0) return QStringLiteral("文件不存在");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("不是PDF文件");
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return QStringLiteral("无法读取文件");
  const bool pdf = st.st_size > 0 && HasPdfHeader(fd);
  const bool encrypted = pdf && !saveFailed && NamesEncryption(fd, st.st_size);
  ::close(fd);
  if (st.st_size == 0) return QStringLiteral("文件为空");
  if (!pdf) return QStringLiteral("不是PDF文件");
  if (!CanWriteOutput(output)) return QStringLiteral("无法写入输出文件");
  if (saveFailed) return QStringLiteral("RTF文件保存失败，请检查磁盘空间");
  if (encrypted) return QStringLiteral("PDF文件已加密，无法转换");
  return QStringLiteral("PDF文件已损坏或无法转换");
}

}  // namespace folio
