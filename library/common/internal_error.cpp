/*
 * Turns fatal failures into a thrown C_InternalError that carries the number and a readable
 * report, so the conversion unwinds to whoever catches it. Template errors differ: they show a
 * message and return.
 */
#include "common/internal_error.h"

#include "platform/host.h"

namespace {
constexpr const char* kSupportContact = "support@folioverter.example";

std::string Report(int32_t number) {
  return "Fatal Internal Error #" + std::to_string(number) + ". Please report to " + kSupportContact;
}
}  // namespace

void FatalInternalError(int32_t number) { throw C_InternalError{number, Report(number)}; }

void FatalInternalErrorText(int32_t number, const std::string& text) {
  throw C_InternalError{number, text + "  " + Report(number)};
}

void FatalXpsError(const char* text) {
  folio::platform::ShowMessage(text, "Error in XPS parsing", folio::platform::kIconError);
}
