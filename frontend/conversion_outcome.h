#pragma once
// How the program judges one conversion. The library's result alone is not enough: it reports a
// save that failed as success, and an output left from an earlier run looks like a new one. A
// conversion succeeded when the library returned 1 and the output file was written by this call
// (new, or changed since just before it) and is not empty. After a failure the reason is looked for
// in the files themselves and in what the library told the user.
#include <QString>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <sys/types.h>

namespace folio {

// What a file looked like just before the call.
struct FileStamp {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  int64_t size = 0;
  timespec modified{};
  timespec changed{};
};

FileStamp StampOf(const std::string& path);

bool ConversionSucceeded(int32_t result, const FileStamp& before, const std::string& output);

// The reason shown after a failed conversion: 文件不存在, 无法读取文件, 文件为空, 不是PDF文件,
// 无法写入输出文件; when the files show nothing wrong, RTF文件保存失败 if the library said it could
// not save (`saveFailed`), else PDF文件已加密 for a PDF whose trailer names an encryption dictionary
// (the library refuses one it has no password for), else PDF文件已损坏或无法转换.
QString FailureReason(const std::string& input, const std::string& output, bool saveFailed);

// An input that is never handed to the library: anything that exists but is not a regular file (a
// FIFO or a device would block the program for good). Gives the reason, or nothing.
std::optional<QString> RefusedInput(const std::string& input);

// What a file cut short by the user says: the pages written, and `pages` (the file list's count,
// a quick scan that can miss pages) only when it is more.
QString CutShortText(int written, int pages);

// An output that is the input itself, by whatever spelling: the same path, "./", "..", a symbolic
// or a hard link. The library would write the RTF over the PDF. Gives the reason, or nothing.
std::optional<QString> RefusedOutput(const std::string& input, const std::string& output);

// The file the library writes for one conversion. Where the destination can take a new file, that
// is a new hidden file beside it, which takes the destination's name only when Keep() is called: an
// older file of that name stays as it was until then, and for good when the conversion is dropped.
// Elsewhere (a destination the program may not write, a device, a file with other names, all of
// which the library handles itself) it is the destination. A file not kept is removed at the end.
class StagedOutput {
 public:
  explicit StagedOutput(const std::string& destination);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // The path to hand to the library.
  const std::string& Path() const { return path_; }
  // What the library wrote takes the destination's name (with the permissions of the file it
  // replaces); false when it cannot, and the written file is removed.
  bool Keep();
  // What the library wrote is removed: the staged file, or the destination when it was written in
  // place.
  void Drop();

 private:
  std::string path_;
  std::string target_;  // the file that Keep replaces; empty when the library writes the destination
};

}  // namespace folio
