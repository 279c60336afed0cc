// The lexer over bytes in memory: every object in turn, as the parser of an object body reads them.
#include <cstddef>
#include <cstdint>

#include "common/internal_error.h"
#include "reader/exception.h"
#include "reader/lexer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // The first byte picks how references and names are read.
  bool detect = data[0] & 1, raw = data[0] & 2;
  C_PDF_MemorySource source(data + 1, int32_t(size - 1));
  C_PDF_Lexer lexer(&source);
  try {
    for (int i = 0; i < 100000; ++i) {
      C_PDF_Object object;
      int32_t before = lexer.position;
      if (!lexer.ReadObject(object, detect, raw)) break;
      if (lexer.position <= before) break;
    }
  } catch (const C_PDF_Exception&) {
  } catch (const C_InternalError&) {
    // A dictionary key that is not a name ends the read this way on purpose; the callers catch it.
  }
  return 0;
}
