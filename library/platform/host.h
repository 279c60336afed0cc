#pragma once
// What the library asks of the program that hosts it: showing a message and telling whether the user
// pressed Escape. A host offers either by exporting a C function of that name from its executable
// (linked with -rdynamic):
//   void FolioverterHost_ShowMessage(const char* text, const char* caption, int32_t icon);
//   int32_t FolioverterHost_EscapePressed(void);   // non-zero once Escape was pressed
// Without a host a message goes to standard error and Escape is never pressed; nothing blocks.
#include <cstdint>

namespace folio::platform {

enum MessageIcon : int32_t {
  kIconError = 0x10,        // a failure the user should know of
  kIconExclamation = 0x30,  // a warning
};

// Shows `text` under `caption` and returns when the host is done with it.
void ShowMessage(const char* text, const char* caption, MessageIcon icon);
// True when the host reports an Escape key press since it was last asked.
bool EscapePressed();

}  // namespace folio::platform
