#pragma once
// The two things a writer asks of the program that hosts the library: showing a message (a save
// that failed) and whether the user pressed Escape to stop between pages. The hosting program sets
// the hooks (tests do); without them the calls go to the platform's host functions.
#include <functional>
#include <string>

namespace folio::rtf {

struct WriterHost {
  // Shows `text` under `caption`; must not block the conversion for long.
  std::function<void(const std::string& text, const std::string& caption)> showMessage;
  // Removes at most one pending key press of the caller's; true when it was Escape.
  std::function<bool()> escapePressed;
};

// The process-wide hooks the writers call (one conversion runs at a time).
WriterHost& Host();

// Calls through Host(), falling back to the platform's host functions where a hook is empty.
void ShowHostMessage(const std::string& text, const std::string& caption);
bool HostEscapePressed();
// Tells the user that the finished document could not be saved (every layout says it alike: a full
// disk must not pass for a finished conversion, nor for a damaged PDF).
void ShowSaveFailed();

}  // namespace folio::rtf
