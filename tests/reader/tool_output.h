#pragma once
// Runs an oracle tool through the shell and collects what it prints.
#include <cstdio>
#include <string>

namespace folio::test {

// The command's standard output; `status` receives its exit status (-1 when it could not run).
inline std::string ToolOutput(const std::string& command, int& status) {
  std::string out;
  status = -1;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  status = pclose(pipe);
  return out;
}

// True when `tool` can be found on the PATH.
inline bool ToolExists(const std::string& tool) {
  int status = 0;
  ToolOutput("command -v " + tool + " >/dev/null 2>&1", status);
  return status == 0;
}

}  // namespace folio::test
