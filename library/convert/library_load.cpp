// The library's application object lives for as long as the library is loaded: its start-up runs
// when a process loads the library, its shut-down when the process unloads it. Only the shared
// library holds this file; tests call the two operations themselves.
#include "convert/converter_app.h"

namespace {

struct LoadedLibrary {
  C_ConverterApp app;
  LoadedLibrary() { app.InitInstance(); }
  ~LoadedLibrary() { app.ExitInstance(); }
};

LoadedLibrary theLibrary;

}  // namespace
