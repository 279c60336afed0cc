// The two functions the conversion library looks up in the program that hosts it: its messages go
// to our message box, and between pages it asks whether the user pressed Escape. The program exports
// these two names and nothing else (host_exports.list).
#include <cstdint>

#include <QString>

#include "platform/services.h"

extern "C" __attribute__((visibility("default"))) void FolioverterHost_ShowMessage(const char* text,
                                                                                   const char* caption,
                                                                                   int32_t icon) {
  folio::forms::AppDialogs().MessageBox(QString::fromUtf8(text != nullptr ? text : ""),
                                        QString::fromUtf8(caption != nullptr ? caption : ""), icon);
}

// Lets the window repaint while the library works, with the user's clicks and keys held off (they
// would start handlers in the middle of a conversion); true when one of those keys was Escape, and
// once the program is to end (its window was closed meanwhile), so that the library stops soon.
extern "C" __attribute__((visibility("default"))) int32_t FolioverterHost_EscapePressed() {
  const bool escape = folio::forms::PumpOnceSwallowingInput();
  return (escape || folio::forms::EndRequested()) ? 1 : 0;
}
