#pragma once
// How the program judges one conversion. The library's result alone is not enough: it reports a
// save that failed as success, and an output left from an earlier run looks like a new one. A
// conversion succeeded when the library returned 1 and the output file was written by this call
// (new, or changed since just before it) and is not empty. After a failure the reason is looked for
// in the files themselves and in what the library told the user.
#include <QString>
#include <compare>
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

// The folder a file of `path` is in: "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);

// The file a write of `path` reaches through symbolic links: the last link's target, whether or not
// a file stands there. False for a link that cannot be read or a loop.
bool FollowLinks(const std::string& path, std::string& target);

// A file's identity, by which two spellings of one file (links, ".", letter case on a folder that
// ignores it) are told the same.
struct FileId {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileId&) const = default;
};
std::optional<FileId> IdOf(const std::string& path);

// Removes from `folder` the hidden files that conversions leave beside their outputs when they are
// killed (ours, .folioverter-XXXXXX.rtf, and the library's, .rtf-….tmp) once no running conversion
// can hold them: each conversion holds a shared lock on its output's folder, so all of them go when
// nobody holds one, and only those a day old otherwise.
void RemoveLeftovers(const std::string& folder);

// An output name claimed on disk for the length of one conversion, so that another program
// converting into the same folder takes another name: a new name is made at once as an empty file
// (created exclusively), and the file under the name, new or older, is locked. The output's folder
// is locked shared (RemoveLeftovers). An empty file made here and never replaced goes at the end.
class OutputClaim {
 public:
  enum class State {
    kClaimed,
    kTaken,    // another running conversion holds the name
    kRefused,  // nothing can be written under the name: reason() says why
  };
  explicit OutputClaim(const std::string& destination);
  ~OutputClaim();
  OutputClaim(const OutputClaim&) = delete;
  OutputClaim& operator=(const OutputClaim&) = delete;

  State state() const { return state_; }
  const QString& reason() const { return reason_; }
  // The file a write of the destination reaches (links followed).
  const std::string& Target() const { return target_; }
  // The output took the name: the file made for the claim is no longer there to remove.
  void Kept() { created_ = false; }

 private:
  void Take(const std::string& destination);
  void Refuse(const QString& reason);
  State state_ = State::kRefused;
  QString reason_;
  std::string target_;
  int fd_ = -1;        // the locked file under the name
  int folderFd_ = -1;  // the locked folder
  bool created_ = false;
};

// The reasons given for outputs no conversion is tried for.
QString NotARegularFileText();     // a pipe, a device or a folder at the output's name
QString FolderNotWritableText();   // no new file can be made in the output's folder
QString ClaimedElsewhereText();    // another running conversion writes the name

// The file the library writes for one conversion: a new hidden file beside the target (a regular
// file or none, links followed: OutputClaim), which replaces the target only when Keep() is called.
// An older file of the name stays as it was until then, and for good when the conversion is
// dropped. A file not kept is removed at the end.
class StagedOutput {
 public:
  explicit StagedOutput(const std::string& target);
  ~StagedOutput();
  StagedOutput(const StagedOutput&) = delete;
  StagedOutput& operator=(const StagedOutput&) = delete;

  // False when no new file can be made beside the target: nothing is to be converted then.
  bool Ready() const { return !path_.empty(); }
  // The path to hand to the library.
  const std::string& Path() const { return path_; }
  // What the library wrote takes the target's place. A target with other names (hard links) keeps
  // its inode, links and permissions: the text is copied into it, room for it reserved first so
  // that a full disk leaves it as it was. Otherwise the written file is renamed over it, with the
  // permissions it had. False when neither can be done; the written file is removed.
  bool Keep();
  // What the library wrote is removed.
  void Drop();

 private:
  std::string path_;
  std::string target_;
};

}  // namespace folio
