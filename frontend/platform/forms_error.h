#pragma once
// The forms runtime's run-time errors: a failing property read, conversion or runtime call ends the
// procedure and hands the error to its caller, which is how the control's callers see failures.
#include <stdexcept>
#include <string>

namespace folio::forms {

enum class FormsErrorCode : int {
  InvalidCall = 5,
  Overflow = 6,
  TypeMismatch = 13,
  FileNotFound = 53,         // a library that cannot be loaded
  EntryPointNotFound = 453,  // a library without the named entry point
};

class FormsError : public std::runtime_error {
 public:
  FormsError(FormsErrorCode code, const std::string& what) : std::runtime_error(what), code_(code) {}
  FormsErrorCode Code() const { return code_; }

 private:
  FormsErrorCode code_;
};

}  // namespace folio::forms
