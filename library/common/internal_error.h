#pragma once
// Failure reports for consistency checks that cannot recover: they end the conversion in progress,
// and the library stays usable for the next one.
#include <cstdint>
#include <string>

struct C_InternalError {
  int32_t number = 0;
  std::string report;
};

// Build the report for failure `number` and throw C_InternalError; never returns.
[[noreturn]] void FatalInternalError(int32_t number);
// Same, with a text (naming the page, for instance) in front of the report.
[[noreturn]] void FatalInternalErrorText(int32_t number, const std::string& text);
// Tells the user that a conversion template could not be read (`text` says why); returns once the
// host has shown it. The read that failed then reports failure itself.
void FatalXpsError(const char* text);
