#include "call_watch.h"

#include <cstring>

#include "platform/services.h"

namespace folio {

namespace {

CallWatch* current = nullptr;

// How the library's message after a failed save begins; the rest names what to check.
constexpr const char kSaveFailedText[] = "Converted Document Could Not be Saved";

}  // namespace

CallWatch::CallWatch(const QWidget* stopControl) : stopControl_(stopControl), outer_(current) { current = this; }

CallWatch::~CallWatch() { current = outer_; }

void NoteLibraryMessage(const char* text) {
  if (current != nullptr && text != nullptr && std::strncmp(text, kSaveFailedText, sizeof kSaveFailedText - 1) == 0) {
    current->saveFailed = true;
  }
}

bool AnswerBetweenPages() {
  const forms::CallInput input = forms::PumpOnceSwallowingInput(current != nullptr ? current->stopControl_ : nullptr);
  // A close of the window was handled in that pump, or before the call: the program ends, and the
  // library should not go on writing pages nobody will see.
  const bool end = forms::EndRequested();
  if (current != nullptr) {
    ++current->pages;
    current->escape |= input.escape;
    current->stop |= input.stop;
    current->end |= end;
  }
  return input.escape || input.stop || end;
}

}  // namespace folio
