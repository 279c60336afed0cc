#include "convert/converter_app.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "codecs/decode_scratch.h"
#include "common/conversion_options.h"
#include "content/system_font_table.h"
#include "convert/conversion_template.h"

// Constant-initialised: the library's load hook may run before other initialisers of the library.
// Clang before 15 cannot evaluate libstdc++'s empty string as a constant (the fuzz build uses it).
#if defined(__clang__) && __clang_major__ < 15
#define FOLIO_CONSTINIT
#else
#define FOLIO_CONSTINIT constinit
#endif
FOLIO_CONSTINIT std::string WorkingFolder;
FOLIO_CONSTINIT std::string TemplateName;

namespace {

// The current folder, however long its name.
std::string CurrentFolder() {
  std::string folder(256, '\0');
  for (;;) {
    if (getcwd(folder.data(), folder.size())) return folder.c_str();
    if (errno != ERANGE) return {};
    folder.resize(folder.size() * 2);
  }
}

}  // namespace

bool C_ConverterApp::InitInstance() {
  SystemFontTable = nullptr;
  WorkingFolder = CurrentFolder();
  std::srand(unsigned(std::time(nullptr)));
  ReadLibraryConfig();
  return true;
}

int C_ConverterApp::ExitInstance() {
  delete SystemFontTable;
  SystemFontTable = nullptr;
  FreeDecodeScratch();
  return 0;
}

void ReadLibraryConfig() {
  const std::string path = WorkingFolder + "/folioverterlib.config";
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
  if (!file) return;
  TemplateName.clear();
  char key[33], value[65];
  while (std::fscanf(file.get(), "%32s %64s", key, value) == 2) {
    if (std::strcmp(key, "IMAGES_IN_FOREGROUND") == 0) {
      // Only images behind the text are a switch; the interpreter's own flag starts off anyway.
      if (std::strcmp(value, "true") == 0) Options.bImagesToBkgrnd = false;
    } else if (std::strcmp(key, "TEMPLATE") == 0) {
      TemplateName = value;
      ReadConversionTemplate(TemplateName, nullptr);
    }
  }
}
