#pragma once
// The library's start-up and shut-down. When a process loads the library, the application object
// remembers the current folder and reads the configuration file `folioverterlib.config` found there:
// whitespace-separated pairs of a key (at most 32 characters) and a value (at most 64; a longer
// word is cut and its rest read as the next word). Keys, case-sensitive:
//   TEMPLATE path              the conversion template every conversion applies; read at once too
//   IMAGES_IN_FOREGROUND true  images stay in front of the page picture (every conversion starts so)
// Other keys are skipped with their values. A missing file changes nothing.
// At unload the object frees what the last conversion may have left.
#include <string>

// The process's current folder when the library was loaded.
extern std::string WorkingFolder;
// The template named by the last TEMPLATE entry (at most 64 characters); empty without one.
extern std::string TemplateName;

class C_ConverterApp {
 public:
  virtual ~C_ConverterApp() = default;
  // Runs once when the library is loaded; always true.
  virtual bool InitInstance();
  // Runs once when the library is unloaded.
  virtual int ExitInstance();
};

// Reads `folioverterlib.config` in WorkingFolder (only InitInstance calls it).
void ReadLibraryConfig();
