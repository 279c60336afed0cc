#include "rtf/writer_host.h"

#include <cstdio>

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
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

bool HostEscapePressed() { return Host().escapePressed ? Host().escapePressed() : false; }

}  // namespace folio::rtf
