#pragma once
// What the user does while the library converts one file. After each page it writes, the library
// asks the program whether to stop there (the host hook); it then saves the pages written so far
// and reports success like a whole file. The program says yes for Escape, for a click on the Stop
// button and once it is to end, and a watch kept for the length of the call records its answers,
// so that a file cut short is not taken for a finished one.
class QWidget;

namespace folio {

class CallWatch {
 public:
  // `stopControl`: the button whose click stops the run during the call (none when null).
  explicit CallWatch(const QWidget* stopControl = nullptr);
  ~CallWatch();
  CallWatch(const CallWatch&) = delete;
  CallWatch& operator=(const CallWatch&) = delete;

  // The pages written: the library asks once after each.
  int pages = 0;
  // Why the program told the library to stop, if it did.
  bool escape = false;
  bool stop = false;
  bool end = false;

  bool Stopped() const { return escape || stop || end; }

  // The library told the user it could not save the RTF file (a full disk, a folder it may not
  // write in). It still returns success then, and writes nothing.
  bool saveFailed = false;

 private:
  friend bool AnswerBetweenPages();
  const QWidget* stopControl_;
  CallWatch* outer_;
};

// Called with each message the library shows: the watched call notes a failed save.
void NoteLibraryMessage(const char* text);

// The library's question after a page: lets the windows repaint (input held off), and answers
// whether the library is to stop. The host hook calls it.
bool AnswerBetweenPages();

}  // namespace folio
