#pragma once
// The RTF text a writer builds: one NUL-terminated text in memory, whose first mebibyte is kept
// blank for the header. The body is written first, behind the reserve; the header (which lists
// every run style the body used) is written last, and the two are joined by one move. Every append
// makes room first, so no block, picture or header can outgrow the buffer.
//
// The capacity the writers see grows in fixed steps, and some of them count those steps (a page's
// vector shapes stop after a few). The memory under it grows apart from that, by doubling through
// realloc: growing copies a document's text about once in all, however large it is (usually not
// at all, since the C library moves a large block by remapping it), where a copy at every step
// would make its cost the square of its size.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace folio::rtf {

class C_RTF_OutputBuffer {
 public:
  static constexpr size_t kInitialCapacity = size_t(6) << 20;
  static constexpr size_t kBodyStart = size_t(1) << 20;
  static constexpr size_t kGrowthStep = size_t(6) << 20;
  static constexpr size_t kReserve = size_t(6) << 20;

  // Allocates the buffer (`capacity` bytes, at least the initial capacity), blanks the header
  // reserve and puts the write position behind it.
  void Open(size_t capacity = kInitialCapacity);
  // Frees the buffer; the object can be opened again.
  void Release();
  bool IsOpen() const { return bool(data_); }

  // Grows the capacity in steps until `needed` (an end position) lies within it less the reserve.
  // The text is kept.
  void EnsureRoom(size_t needed);

  // Appends RTF the writer composed. When the text so far ends in a control word and `text` starts
  // with a letter, a digit or a hyphen, a blank delimits the word first: readers would otherwise
  // take those bytes into the word or its parameter. A leading blank is taken as the word's own
  // delimiter.
  void Append(std::string_view text);
  void Append(char c) { Append(std::string_view(&c, 1)); }
  // Appends escaped page text: as Append, except that a leading blank is text too, so a control
  // word before it gets its delimiting blank first.
  void AppendText(std::string_view text);
  // Formats with the C library's printf rules and appends the result.
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Edits of the text already written, for the writers that go back to a remembered position:
  // `text` put in at `at` (a position from the body start up to the write position; others are
  // refused), and the text cut back to end at `end`. Insert gives the bytes it put in, 0 when it
  // refused: a delimiting blank on either side counts, and positions behind `at` move by as many.
  size_t Insert(size_t at, std::string_view text);
  void Truncate(size_t end);
  // Whether the body written so far ends with `tail`; whether `word` stands at `at`, wholly before
  // the write position.
  bool EndsWith(std::string_view tail) const;
  bool HasAt(size_t at, std::string_view word) const;
  // Whether the control word `word` (a backslash and letters) starts at `at` as a reader tokenizes
  // it: the backslash is not itself escaped and no letter follows the word. Page text "\line",
  // written as "\\line", never counts.
  bool IsControlWordAt(size_t at, std::string_view word) const;
  // Whether the text before `at` ends in a control word, with or without a parameter, that nothing
  // delimits yet.
  bool ControlWordEndsAt(size_t at) const;
  // `text` written over the bytes from `at`, as far as they lie within the text; and up to `length`
  // bytes of the text from `at` (nothing outside it).
  void Overwrite(size_t at, std::string_view text);
  std::string_view Slice(size_t at, size_t length) const;

  // Ends the body with "}" and a line feed and puts `header` in front of it. The finished text then
  // starts at the buffer's first byte; a header longer than the reserve moves the body up.
  void Finish(std::string_view header);

  // The text written so far: the body (from the reserve's end) before Finish, the whole document after.
  std::string_view Text() const {
    return data_ ? std::string_view(data_.get() + start_, position_ - start_) : std::string_view();
  }
  size_t position() const { return position_; }
  size_t capacity() const { return capacity_; }
  // The bytes allocated under the capacity: at least the capacity, at most about twice it.
  size_t allocated() const { return allocated_; }

  // Writes the finished text to `path`, each line feed as a carriage return and a line feed (the
  // file is a text file on every platform). The text goes to a new file in the same folder, which
  // replaces the file at `path` only once it is written whole, with its permissions. False when
  // the file cannot be created or written whole; an older file at `path` then stays as it was. What
  // no other file may replace (a device, a pipe, a file of several names, a file in a folder where
  // we may make no file) is written in place.
  bool Save(const char* path) const;

 private:
  struct FreeBytes {
    void operator()(char* p) const;
  };

  bool WriteInPlace(const std::string& target) const;
  // Makes the allocation at least `bytes` long, keeping the text.
  void Allocate(size_t bytes);

  std::unique_ptr<char[], FreeBytes> data_;
  size_t allocated_ = 0;
  size_t capacity_ = 0;
  size_t position_ = 0;  // where the terminating NUL stands
  size_t start_ = 0;     // first byte of the text: the body start until finished, then 0
};

}  // namespace folio::rtf
