/*
 * Sends messages and the Escape check to the hooks in one static object, made on the first call to
 * Host(), or to the platform while a hook is empty. ShowSaveFailed takes the same route through
 * ShowHostMessage.
 */
#include "rtf/writer_host.h"

#include "platform/host.h"

namespace folio::rtf {

WriterHost& Host() {
  static WriterHost host;
  return host;
}

void ShowHostMessage(const std::string& text, const std::string& caption) {
  if (Host().showMessage) {
    Host().showMessage(text, caption);
    return;
  }
  folio::platform::ShowMessage(text.c_str(), caption.c_str(), folio::platform::kIconExclamation);
}

void ShowSaveFailed() {
  ShowHostMessage("Converted Document Could Not be Saved - Check Disk Writting Permissions and Disk Space",
                  "Quillomar Message");
}

bool HostEscapePressed() { return Host().escapePressed ? Host().escapePressed() : folio::platform::EscapePressed(); }

}  // namespace folio::rtf
