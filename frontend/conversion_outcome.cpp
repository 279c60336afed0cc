#include "conversion_outcome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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

}  // namespace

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

QString FailureReason(const std::string& input, const std::string& output) {
  struct stat st {};
  if (input.empty() || ::stat(input.c_str(), &st) != 0) return QStringLiteral("文件不存在");
  if (!S_ISREG(st.st_mode)) return QStringLiteral("不是PDF文件");
  const int fd = ::open(input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return QStringLiteral("无法读取文件");
  const bool pdf = st.st_size > 0 && HasPdfHeader(fd);
  ::close(fd);
  if (st.st_size == 0) return QStringLiteral("文件为空");
  if (!pdf) return QStringLiteral("不是PDF文件");
  if (!CanWriteOutput(output)) return QStringLiteral("无法写入输出文件");
  return QStringLiteral("PDF文件已损坏或无法转换");
}

}  // namespace folio
