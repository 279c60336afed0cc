#include "platform/profile_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace folio::forms {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(std::string_view a, std::string_view b) {
  a = Trim(a);
  b = Trim(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// The lines of the file without their line ends ("\n" or "\r\n"); nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadLines(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
  }
  if (in.bad()) return std::nullopt;
  return lines;
}

// The section a header line opens, or nothing when the line is no header.
std::optional<std::string_view> HeaderName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return line.substr(1);
  return line.substr(1, close - 1);
}

// The key of an entry line, or nothing when the line holds no "=".
std::optional<std::string_view> EntryKey(std::string_view line) {
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return line.substr(0, eq);
}

// Where a section's lines are: its header and one past its last line.
struct SectionSpan {
  size_t header = 0;
  size_t end = 0;
};

std::optional<SectionSpan> FindSection(const std::vector<std::string>& lines, const std::string& section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = HeaderName(lines[i]);
    if (!name || !SameName(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !HeaderName(lines[end])) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::string EntryText(const std::string& key, const std::string& value) {
  const bool edgeBlank = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  const bool edgeQuote = !value.empty() && (IsQuote(value.front()) || IsQuote(value.back()));
  if (edgeBlank || edgeQuote) return key + "=\"" + value + "\"";
  return key + "=" + value;
}

// Replaces the file's text whole: a new file beside it, written and flushed, takes its name, so a
// failure part-way leaves the old text. A file reached through a symbolic link is replaced where it
// stands and the link kept. The new file is made under a name nobody can have prepared (created
// exclusively, never through a link), with the permissions the old one had.
bool WriteWhole(const std::string& file, const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  std::string target = file;
  if (char* real = ::realpath(file.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  struct stat old {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &old) == 0) {
    mode = old.st_mode & 07777;
  } else {
    mode = ::umask(0);
    ::umask(mode);
    mode = 0644 & ~mode;
  }
  bool written = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (written && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  written = written && done == text.size() && ::fsync(fd) == 0;
  if (::close(fd) != 0 || !written || std::rename(temp.c_str(), target.c_str()) != 0) {
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> ReadProfileString(const std::string& file, const std::string& section,
                                             const std::string& key) {
  const auto lines = ReadLines(file);
  if (!lines) return std::nullopt;
  const auto span = FindSection(*lines, section);
  if (!span) return std::nullopt;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const std::string_view line = (*lines)[i];
    const auto name = EntryKey(line);
    if (!name || !SameName(*name, key)) continue;
    std::string_view value = Trim(line.substr(name->size() + 1));
    if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
  }
  return std::nullopt;
}

bool WriteProfileString(const std::string& file, const std::string& section, const std::string& key,
                        const std::string& value) {
  if (value.find_first_of("\r\n") != std::string::npos) return false;
  std::vector<std::string> lines;
  if (::access(file.c_str(), F_OK) == 0) {
    auto read = ReadLines(file);
    if (!read) return false;  // an existing file we cannot read is never replaced by a new one
    lines = std::move(*read);
  }
  const std::string entry = EntryText(key, value);
  const auto span = FindSection(lines, section);
  if (!span) {
    lines.push_back("[" + section + "]");
    lines.push_back(entry);
    return WriteWhole(file, lines);
  }
  size_t lastEntry = span->header;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const auto name = EntryKey(lines[i]);
    if (!name) continue;
    if (SameName(*name, key)) {
      lines[i] = entry;
      return WriteWhole(file, lines);
    }
    lastEntry = i;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), entry);
  return WriteWhole(file, lines);
}

}  // namespace folio::forms
