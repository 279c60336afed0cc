// The two functions the conversion library looks up in the program that hosts it: its messages go
// to our message box (a failed save is noted for the file being converted), and between pages it
// asks whether the user pressed Escape. The program exports these two names and nothing else
// (host_exports.list).
#include <cstdint>

#include <QString>

#include "call_watch.h"
#include "platform/services.h"

extern "C" __attribute__((visibility("default"))) void FolioverterHost_ShowMessage(const char* text,
                                                                                   const char* caption,
                                                                                   int32_t icon) {
  folio::NoteLibraryMessage(text);
  folio::forms::AppDialogs().MessageBox(QString::fromUtf8(text != nullptr ? text : ""),
                                        QString::fromUtf8(caption != nullptr ? caption : ""), icon);
}

// Lets the windows repaint while the library works, with the user's clicks and keys held off (they
// would start handlers in the middle of a conversion); true when the library is to stop after the
// page it wrote: for Escape, Stop, or the program's end (CallWatch).
extern "C" __attribute__((visibility("default"))) int32_t FolioverterHost_EscapePressed() {
  return folio::AnswerBetweenPages() ? 1 : 0;
}
