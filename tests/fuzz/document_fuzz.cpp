// A whole document from memory: open it, fetch every page with its contents and resources, resolve
// every listed object and decode every stream. The document reads only files, so the input goes to
// an anonymous memory file first. Internal errors are caught as the converter catches them: they end
// the document in an orderly report, not the process.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <utility>

#include "codecs/decode_scratch.h"
#include "common/internal_error.h"
#include "reader/decode_stream.h"
#include "reader/document.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/page_node.h"
#include "reader/xref.h"
#include "page_support.h"

namespace {

constexpr int32_t kMaxPages = 64;
constexpr size_t kMaxObjects = 4096;

void ReadPages(C_PDF_Document& document) {
  for (int32_t i = 1; i <= document.pageCount && i <= kMaxPages; ++i) {
    try {
      if (!document.GetPageWithResources(i, true)) break;
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
    document.PurgeResources(true);
  }
}

void ReadObjects(C_PDF_Document& document) {
  std::set<std::pair<int32_t, int32_t>> listed;
  for (const C_PDF_XRefEntry& e : std::vector<C_PDF_XRefEntry>(document.xref->Entries())) {
    listed.insert({e.number, e.generation});
    if (listed.size() >= kMaxObjects) break;
  }
  for (auto [number, generation] : listed) {
    C_PDF_Object ref;
    ref.type = kPdfReference;
    ref.number = number;
    ref.generation = generation;
    std::unique_ptr<C_PDF_Object> object;
    try {
      object.reset(document.store->Resolve(&ref));
    } catch (const C_PDF_Exception&) {
      continue;
    } catch (const C_InternalError&) {
      continue;
    }
    if (!object || object->type != kPdfStream) continue;
    uint8_t* decoded = nullptr;
    try {
      DecodeStream(&decoded, object.get(), document.store.get(), 0);
    } catch (const C_PDF_Exception&) {
    } catch (const C_InternalError&) {
    }
    delete[] decoded;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  folio::fuzz::MemoryFile file(data, size);
  if (file.Path().empty()) return 0;
  C_PDF_Document document;
  bool opened = false;
  try {
    document.Open(file.Path().c_str(), nullptr);
    opened = true;
  } catch (const C_PDF_Exception&) {
  } catch (const C_InternalError&) {
  }
  if (opened) ReadPages(document);
  // As the object-level tools do: a damaged catalog or page tree leaves the objects readable.
  if (document.xref && document.store) ReadObjects(document);
  return 0;
}
