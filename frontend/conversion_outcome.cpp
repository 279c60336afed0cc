#include "conversion_outcome.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace folio {

namespace {

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

bool CanWriteOutput(const std::string& output) {
  if (output.empty()) return false;
  struct stat st {};
  if (::stat(output.c_str(), &st) == 0) return S_ISREG(st.st_mode) && ::access(output.c_str(), W_OK) == 0;
  if (errno != ENOENT) return false;  // a name too long, a folder that is a file: no file can be made there
  const std::string folder = FolderOf(output);
  return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

// A hidden file of a conversion that ended without removing it: ours (mkostemps' six characters)
// or the library's (sixteen hexadecimal digits).
bool IsLeftoverName(std::string_view name) {
  const auto all = [](std::string_view part, auto ok) { return std::all_of(part.begin(), part.end(), ok); };
  constexpr std::string_view kOurs = ".folioverter-", kOursEnd = ".rtf", kLibrary = ".rtf-", kLibraryEnd = ".tmp";
  if (name.size() == kOurs.size() + 6 + kOursEnd.size() && name.starts_with(kOurs) && name.ends_with(kOursEnd)) {
    return all(name.substr(kOurs.size(), 6), [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
  }
  if (name.size() == kLibrary.size() + 16 + kLibraryEnd.size() && name.starts_with(kLibrary) &&
      name.ends_with(kLibraryEnd)) {
    return all(name.substr(kLibrary.size(), 16), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
  }
  return false;
}

// How old a leftover must be to be taken for dead while other conversions run in its folder.
constexpr time_t kLeftoverAge = 24 * 60 * 60;

// Copies the file `from` into the existing file `to`, which keeps its inode and so its other names
// and permissions. The room is reserved before a byte changes: a full disk leaves `to` as it was.
bool CopyInto(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  const int out = ::open(to.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat source {}, target {};
  bool ok = out >= 0 && ::fstat(in, &source) == 0 && ::fstat(out, &target) == 0 && S_ISREG(target.st_mode);
  if (ok && source.st_size > target.st_size) {
    ok = ::posix_fallocate(out, 0, source.st_size) == 0;
    if (!ok) (void)::ftruncate(out, target.st_size);  // whatever a partial reservation added
  }
  std::vector<char> buffer(size_t(64) << 10);
  for (off_t at = 0; ok && at < source.st_size;) {
    const ssize_t n = ::pread(in, buffer.data(), buffer.size(), at);
    ok = n > 0 && ::pwrite(out, buffer.data(), static_cast<size_t>(n), at) == n;
    at += n > 0 ? n : 0;
  }
  ok = ok && ::ftruncate(out, source.st_size) == 0 && ::fsync(out) == 0;
  if (out >= 0) ok = ::close(out) == 0 && ok;
  ::close(in);
  return ok;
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

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool FollowLinks(const std::string& path, std::string& target) {
  constexpr int kMaxLinks = 40;  // as the kernel counts them
  target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat link {};
    if (::lstat(target.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return true;
    std::string text(size_t(PATH_MAX), '\0');
    const ssize_t n = ::readlink(target.c_str(), text.data(), text.size());
    if (n <= 0 || size_t(n) >= text.size()) return false;
    text.resize(size_t(n));
    // A relative link is read from the folder the link stands in.
    const size_t slash = target.rfind('/');
    target = text[0] == '/' || slash == std::string::npos ? text : target.substr(0, slash + 1) + text;
  }
  return false;
}

std::optional<FileId> IdOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileId{st.st_dev, st.st_ino};
}

void RemoveLeftovers(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  const int listFd = ::dup(fd);
  DIR* list = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
  if (list == nullptr && listFd >= 0) ::close(listFd);
  const time_t dayAgo = std::time(nullptr) - kLeftoverAge;
  while (list != nullptr) {
    const dirent* entry = ::readdir(list);
    if (entry == nullptr) break;
    if (!IsLeftoverName(entry->d_name)) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (idle || st.st_mtime <= dayAgo) ::unlinkat(fd, entry->d_name, 0);
  }
  if (list != nullptr) ::closedir(list);
  ::close(fd);  // and the lock with it
}

QString NotARegularFileText() { return QStringLiteral("输出位置不是普通文件"); }
QString FolderNotWritableText() { return QStringLiteral("无法写入输出文件夹"); }
QString ClaimedElsewhereText() { return QStringLiteral("输出文件正被另一个转换写入"); }

OutputClaim::OutputClaim(const std::string& destination) { Take(destination); }

void OutputClaim::Take(const std::string& destination) {
  const QString unwritable = QStringLiteral("无法写入输出文件");
  if (destination.empty() || !FollowLinks(destination, target_)) return Refuse(unwritable);
  const std::string folder = FolderOf(target_);
  // Someone may make the name between the look and the create: then it is looked at again.
  for (int attempt = 0; attempt < 3 && fd_ < 0; ++attempt) {
    struct stat st {};
    if (::stat(target_.c_str(), &st) == 0) {
      // A pipe or a device would hold the library, and the program with it, for good.
      if (!S_ISREG(st.st_mode)) return Refuse(NotARegularFileText());
      if (::access(target_.c_str(), W_OK) != 0) return Refuse(unwritable);
      fd_ = ::open(target_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
      if (fd_ < 0) return Refuse(unwritable);
      struct stat opened {};
      if (::fstat(fd_, &opened) != 0 || !S_ISREG(opened.st_mode)) return Refuse(NotARegularFileText());
    } else if (errno == ENOENT) {
      struct stat dir {};
      if (::stat(folder.c_str(), &dir) != 0 || !S_ISDIR(dir.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        return Refuse(FolderNotWritableText());
      }
      const mode_t mask = ::umask(0);
      ::umask(mask);
      fd_ = ::open(target_.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666 & ~mask);
      if (fd_ < 0 && errno == EEXIST) continue;
      if (fd_ < 0) return Refuse(errno == EACCES || errno == EPERM || errno == EROFS ? FolderNotWritableText() : unwritable);
      created_ = true;
    } else {
      return Refuse(unwritable);  // a name too long, a folder that is a file
    }
  }
  if (fd_ < 0) return Refuse(unwritable);
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    // Another conversion holds the name, also one that took a file made here a moment ago.
    created_ = false;
    ::close(fd_);
    fd_ = -1;
    state_ = State::kTaken;
    return;
  }
  folderFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A cleaner that holds the folder for a moment: without the lock a fresh staged file stays safe
  // for a day all the same.
  if (folderFd_ >= 0 && ::flock(folderFd_, LOCK_SH | LOCK_NB) != 0) {
    ::close(folderFd_);
    folderFd_ = -1;
  }
  state_ = State::kClaimed;
}

void OutputClaim::Refuse(const QString& reason) {
  state_ = State::kRefused;
  reason_ = reason;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  created_ = false;
}

OutputClaim::~OutputClaim() {
  if (created_ && fd_ >= 0) {
    // Only the empty file made here, still under the name: it is locked, so nobody took it since.
    struct stat made {}, named {};
    if (::fstat(fd_, &made) == 0 && ::stat(target_.c_str(), &named) == 0 && made.st_dev == named.st_dev &&
        made.st_ino == named.st_ino && named.st_size == 0) {
      ::unlink(target_.c_str());
    }
  }
  if (fd_ >= 0) ::close(fd_);
  if (folderFd_ >= 0) ::close(folderFd_);
}

StagedOutput::StagedOutput(const std::string& target) : target_(target) {
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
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
}

StagedOutput::~StagedOutput() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

bool StagedOutput::Keep() {
  if (path_.empty()) return false;
  struct stat existing {};
  bool kept = false;
  if (::stat(target_.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_nlink > 1) {
    kept = CopyInto(path_, target_);
    ::unlink(path_.c_str());
  } else {
    kept = std::rename(path_.c_str(), target_.c_str()) == 0;
    if (!kept) ::unlink(path_.c_str());
  }
  path_.clear();
  return kept;
}

void StagedOutput::Drop() {
  if (!path_.empty()) ::unlink(path_.c_str());
  path_.clear();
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
