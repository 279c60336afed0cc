/*
 * Builds the file reader, lexer, trailer, cross-reference and object store in that order, since
 * each piece after the first is constructed from an earlier one, and reports a failure as a number
 * instead of an exception. Tests check code before going on: after a failure the later pieces are
 * still null, and the members that load and decode streams use them unchecked.
 */
#pragma once
// Test helper: a file opened the way the document's open assembles the reader.
#include <memory>
#include <string>
#include <vector>

#include "common/internal_error.h"
#include "reader/byte_source.h"
#include "reader/decode_scratch.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/lexer.h"
#include "reader/object_store.h"
#include "reader/security_handler.h"
#include "reader/xref.h"

namespace folio::test {

// The reader's pieces as a document's open assembles them; `code` is the C_PDF_Exception code the
// open threw (0 when it succeeded).
struct Opened {
  // Members are destroyed in reverse order, so the pieces holding raw pointers go before the ones
  // they were built on.
  std::unique_ptr<C_PDF_FileReader> reader;
  std::unique_ptr<C_PDF_Lexer> lexer;
  std::unique_ptr<C_PDF_Trailer> trailer;
  std::unique_ptr<C_PDF_XRef> xref;
  std::unique_ptr<C_PDF_ObjectStore> store;
  std::unique_ptr<C_PDF_SecurityHandler> security;
  int code = 0;

  explicit Opened(const std::string& path) {
    try {
      reader = std::make_unique<C_PDF_FileReader>(path.c_str());
      if (reader->length < 0) throw C_PDF_Exception{1};
      lexer = std::make_unique<C_PDF_Lexer>(reader.get());
      trailer = std::make_unique<C_PDF_Trailer>(lexer.get());
      xref = std::make_unique<C_PDF_XRef>(trailer.get());
      EnsureDecodeScratch(DecodeScratch1);
      store = std::make_unique<C_PDF_ObjectStore>(xref.get(), lexer.get(), nullptr);
      if (trailer->encrypted || xref->encrypted)
        security = std::make_unique<C_PDF_SecurityHandler>(trailer.get(), trailer->Encrypt, store.get());
    } catch (const C_PDF_Exception& e) {
      code = e.code;
    } catch (const C_InternalError& e) {
      // Internal errors are shifted by 1000: number 7 is reported as 1007.
      code = 1000 + e.number;
    }
  }

  // Every stream the cross-reference lists, decoded (failures give "<failed>").
  std::vector<std::string> DecodedStreams() {
    std::vector<std::string> out;
    for (const C_PDF_XRefEntry& e : xref->Entries()) {
      C_PDF_Object ref;
      ref.type = kPdfReference;
      ref.number = e.number;
      ref.generation = e.generation;
      std::unique_ptr<C_PDF_Object> obj;
      try {
        obj = store->ResolveOwned(&ref);
      } catch (const C_PDF_Exception&) {
        // Unreadable objects and non-streams add nothing to the result, so its indexes are not
        // object numbers.
        continue;
      }
      if (obj->type != kPdfStream) continue;
      out.push_back(Decode(obj.get()));
    }
    return out;
  }

  std::string Decode(C_PDF_Object* stream) {
    uint8_t* data = nullptr;
    int32_t n = DecodeStream(&data, stream, store.get(), 0);
    // Takes ownership before n is checked, so the buffer is also released when decoding fails.
    std::unique_ptr<uint8_t[]> owned(data);
    if (n < 0) return "<failed>";
    return std::string(reinterpret_cast<char*>(data), size_t(n));
  }

  std::unique_ptr<C_PDF_Object> Load(int32_t number) {
    C_PDF_Object ref;
    ref.type = kPdfReference;
    ref.number = number;
    ref.generation = 0;
    // The caller owns the object, and exceptions from the store pass through to it.
    return store->ResolveOwned(&ref);
  }
};

}  // namespace folio::test
