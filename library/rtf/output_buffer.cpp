#include "rtf/output_buffer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <string>

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files.h"

namespace folio::rtf {

namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Bytes a reader would take into a control word or its parameter.
bool ExtendsWord(char c) { return IsLetter(c) || IsDigit(c) || c == '-'; }

// RTF words have at most 32 letters and parameters fit 16 or 32 bits: a longer run is text.
constexpr size_t kMaxWordLetters = 32;
constexpr size_t kMaxParameterDigits = 11;

// Whether the backslash at `at` opens a control word or symbol: one before it, not itself escaped,
// would make it text. Runs of backslashes pair up from their start.
bool OpensControl(std::string_view text, size_t floor, size_t at) {
  size_t run = 0;
  while (at - run > floor && text[at - run - 1] == '\\') ++run;
  return run % 2 == 0;
}

// Whether `text[floor, end)` ends in a control word (letters, then perhaps a parameter) whose
// backslash is not itself escaped, so that a letter, digit or hyphen at `end` would join it.
bool EndsInControlWord(std::string_view text, size_t floor, size_t end) {
  size_t i = end;
  while (i > floor && end - i <= kMaxParameterDigits && IsDigit(text[i - 1])) --i;
  if (i < end && i > floor && text[i - 1] == '-') --i;
  const size_t lettersEnd = i;
  while (i > floor && lettersEnd - i <= kMaxWordLetters && IsLetter(text[i - 1])) --i;
  if (i == lettersEnd || lettersEnd - i > kMaxWordLetters || i == floor || text[i - 1] != '\\') return false;
  return OpensControl(text, floor, i - 1);
}

}  // namespace

void C_RTF_OutputBuffer::FreeBytes::operator()(char* p) const { std::free(p); }

void C_RTF_OutputBuffer::Open(size_t capacity) {
  Release();
  capacity_ = capacity < kInitialCapacity ? kInitialCapacity : capacity;
  Allocate(capacity_);
  std::memset(data_.get(), ' ', kBodyStart);
  position_ = start_ = kBodyStart;
  data_[position_] = '\0';
}

void C_RTF_OutputBuffer::Release() {
  data_.reset();
  allocated_ = capacity_ = position_ = start_ = 0;
}

void C_RTF_OutputBuffer::Allocate(size_t bytes) {
  if (bytes <= allocated_) return;
  // Doubling keeps the copies of a growing text to about its final size in all. realloc usually
  // copies nothing at these sizes (the block is remapped), and the doubled tail costs no memory
  // until it is written.
  if (allocated_ > 0 && bytes < 2 * allocated_) bytes = 2 * allocated_;
  char* grown = static_cast<char*>(std::realloc(data_.get(), bytes));
  if (!grown) throw std::bad_alloc();
  (void)data_.release();
  data_.reset(grown);
  allocated_ = bytes;
}

void C_RTF_OutputBuffer::EnsureRoom(size_t needed) {
  if (!data_) Open();
  if (needed + kReserve <= capacity_) return;
  const size_t steps = (needed + kReserve - capacity_ + kGrowthStep - 1) / kGrowthStep;
  Allocate(capacity_ + steps * kGrowthStep);
  capacity_ += steps * kGrowthStep;
}

void C_RTF_OutputBuffer::Append(std::string_view text) {
  if (!text.empty() && ExtendsWord(text.front()) && ControlWordEndsAt(position_)) Append(' ');
  EnsureRoom(position_ + text.size() + 1);
  std::memcpy(data_.get() + position_, text.data(), text.size());
  position_ += text.size();
  data_[position_] = '\0';
}

void C_RTF_OutputBuffer::AppendText(std::string_view text) {
  if (!text.empty() && text.front() == ' ' && ControlWordEndsAt(position_)) Append(' ');
  Append(text);
}

void C_RTF_OutputBuffer::Printf(const char* format, ...) {
  char small[256];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(small, sizeof small, format, args);
  va_end(args);
  if (n < 0) return;
  if (size_t(n) < sizeof small) {
    Append(std::string_view(small, size_t(n)));
    return;
  }
  std::string large(size_t(n) + 1, '\0');
  va_start(args, format);
  std::vsnprintf(large.data(), large.size(), format, args);
  va_end(args);
  large.pop_back();
  Append(large);
}

size_t C_RTF_OutputBuffer::Insert(size_t at, std::string_view text) {
  if (!data_ || at < start_ || at > position_) return 0;
  // Both joins are delimited as an append would be: a word before `at` from the text put in, and a
  // word the text ends in from the bytes behind it.
  const bool before = !text.empty() && ExtendsWord(text.front()) && ControlWordEndsAt(at);
  const bool after = at < position_ && ExtendsWord(data_[at]) && EndsInControlWord(text, 0, text.size());
  std::string delimited;
  if (before || after) {
    delimited = std::string(before ? " " : "") + std::string(text) + (after ? " " : "");
    text = delimited;
  }
  EnsureRoom(position_ + text.size() + 1);
  // The terminating NUL moves along with the text behind the insertion.
  std::memmove(data_.get() + at + text.size(), data_.get() + at, position_ - at + 1);
  std::memcpy(data_.get() + at, text.data(), text.size());
  position_ += text.size();
  return text.size();
}

void C_RTF_OutputBuffer::Truncate(size_t end) {
  if (!data_ || end < start_ || end > position_) return;
  position_ = end;
  data_[position_] = '\0';
}

bool C_RTF_OutputBuffer::IsControlWordAt(size_t at, std::string_view word) const {
  if (!HasAt(at, word) || !OpensControl(std::string_view(data_.get(), position_), start_, at)) return false;
  return at + word.size() == position_ || !IsLetter(data_[at + word.size()]);
}

bool C_RTF_OutputBuffer::ControlWordEndsAt(size_t at) const {
  return data_ && at >= start_ && at <= position_ && EndsInControlWord(std::string_view(data_.get(), position_), start_, at);
}

bool C_RTF_OutputBuffer::EndsWith(std::string_view tail) const {
  const std::string_view text = Text();
  return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

bool C_RTF_OutputBuffer::HasAt(size_t at, std::string_view word) const {
  if (!data_ || at < start_ || at > position_ || position_ - at < word.size()) return false;
  return std::memcmp(data_.get() + at, word.data(), word.size()) == 0;
}

void C_RTF_OutputBuffer::Overwrite(size_t at, std::string_view text) {
  if (!data_ || at < start_ || at >= position_) return;
  std::memcpy(data_.get() + at, text.data(), std::min(text.size(), position_ - at));
}

std::string_view C_RTF_OutputBuffer::Slice(size_t at, size_t length) const {
  if (!data_ || at < start_ || at >= position_) return {};
  return std::string_view(data_.get() + at, std::min(length, position_ - at));
}

void C_RTF_OutputBuffer::Finish(std::string_view header) {
  Append("}\n");
  // memmove copes with either direction: a header longer than the reserve moves the body up.
  const size_t bodyLength = position_ - kBodyStart;
  EnsureRoom(header.size() + bodyLength + 1);
  std::memmove(data_.get() + header.size(), data_.get() + kBodyStart, bodyLength);
  std::memcpy(data_.get(), header.data(), header.size());
  position_ = header.size() + bodyLength;
  data_[position_] = '\0';
  start_ = 0;
}

namespace {

// Writes all of `data`, going on after short writes and interruptions.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// The text with every line feed as a carriage return and a line feed, in pieces of a bounded size.
bool WriteWithCrLf(int fd, std::string_view text) {
  constexpr size_t kPiece = size_t(64) << 10;
  std::string piece;
  piece.reserve(kPiece + 2);
  for (const char ch : text) {
    if (ch == '\n') piece += '\r';
    piece += ch;
    if (piece.size() >= kPiece) {
      if (!WriteAll(fd, piece.data(), piece.size())) return false;
      piece.clear();
    }
  }
  return WriteAll(fd, piece.data(), piece.size());
}

// A new file beside `target`, under a name no other file has: created exclusively (never through a
// link someone put there), with the permissions a plain create gives under the process's umask.
// -1 when none can be made.
int CreateTemporaryBeside(const std::string& target, std::string& name) {
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
  std::random_device random;
  constexpr int kAttempts = 64;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    char unique[32];
    std::snprintf(unique, sizeof unique, ".rtf-%08x%08x.tmp", unsigned(random()), unsigned(random()));
    name = folder + unique;
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// The name `path` leads to through symbolic links, as opening it would follow them: the last link's
// target, whether or not a file stands there. False for a link that cannot be read, or a chain too
// long to end (a loop), which opening the path would refuse too.
bool FollowLinks(const std::string& path, std::string& target) {
  constexpr int kMaxLinks = 40;  // as the kernel counts them
  target = path;
  for (int hops = 0; hops <= kMaxLinks; ++hops) {
    struct stat link;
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

}  // namespace

bool C_RTF_OutputBuffer::Save(const char* path) const {
  // The document goes to a file of its own first and takes the output's name only when it is whole:
  // a full disk or a size limit part-way must leave an older file at the path as it was. A path
  // that is a link names the file it leads to, which is what a plain write would have replaced.
  // A link whose file is missing leads to the name a plain write would create.
  std::string target;
  if (!FollowLinks(path, target)) return false;
  // Only a regular file of one name can be replaced by another file. A device or a pipe at the path
  // (/dev/null, say) takes the text itself, and so does a file with other names, which all must
  // see it: a rename would put a new file in their place. So does a file in a folder where we may
  // make no other file.
  struct stat existing;
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  // The rename would replace a file we may not write; a plain write is refused, and so is this.
  if (exists && !platform::WritableIfPresent(target)) return false;
  if (exists && (!S_ISREG(existing.st_mode) || existing.st_nlink > 1)) return WriteInPlace(target);
  std::string temporary;
  const int fd = CreateTemporaryBeside(target, temporary);
  if (fd < 0) return exists && (errno == EACCES || errno == EPERM) && WriteInPlace(target);
  // The file it replaces keeps its permissions.
  bool ok = !exists || ::fchmod(fd, existing.st_mode & 07777) == 0;
  ok = WriteWithCrLf(fd, Text()) && ok;
  ok = ::fsync(fd) == 0 && ok;
  ok = ::close(fd) == 0 && ok;
  ok = ok && std::rename(temporary.c_str(), target.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

bool C_RTF_OutputBuffer::WriteInPlace(const std::string& target) const {
  const int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat file {};
  bool ok = ::fstat(fd, &file) == 0;
  if (ok && S_ISREG(file.st_mode)) {
    // A file of several names keeps its older text until the new one surely fits: room for it is
    // reserved first (a full disk or a size limit fails the save there), then the text is written
    // over the old and the file cut to its length.
    const std::string_view text = Text();
    const off_t length = off_t(text.size() + size_t(std::count(text.begin(), text.end(), '\n')));
    if (length > file.st_size && ::posix_fallocate(fd, 0, length) != 0) {
      (void)::ftruncate(fd, file.st_size);  // whatever a partial reservation added
      ok = false;
    }
    ok = ok && WriteWithCrLf(fd, text) && ::ftruncate(fd, length) == 0;
  } else {
    // A device or a pipe takes the text as it comes.
    ok = ok && WriteWithCrLf(fd, Text());
  }
  return ::close(fd) == 0 && ok;
}

}  // namespace folio::rtf
