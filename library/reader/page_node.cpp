#include "reader/page_node.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "content/resource_cache.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "codecs/decode_scratch.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/page_tree.h"


namespace {

// Decodes one content stream; -1 for a stream whose filters cannot be decoded (or no stream at all).
int32_t DecodeContentStream(C_PDF_Object& stream, C_PDF_ObjectStore* store, C_PDF_DecodedBytes& out) {
  if (stream.type != kPdfStream) return -1;
  try {
    return DecodeStreamTaken(out, &stream, store);
  } catch (const C_PDF_Exception&) {
    out.reset();
    return -1;
  }
}

C_PDF_DecodedBytes AllocateBytes(size_t count) {
  auto* bytes = static_cast<uint8_t*>(std::malloc(std::max<size_t>(count, 1)));
  if (!bytes) throw std::bad_alloc();
  return C_PDF_DecodedBytes(bytes);
}

}  // namespace

C_PDF_PageNode::~C_PDF_PageNode() {
  // Children first, from the last: each frees its own subtree.
  while (!children.empty()) children.pop_back();
  while (placementHead) {
    C_PDF_ImagePlacement* next = placementHead->next;
    delete placementHead;
    placementHead = next;
  }
  placementTail = nullptr;
  DropResources();
}

C_PDF_ImageRecord* C_PDF_PageNode::LoadXObject(int32_t number, int32_t generation) {
  if (!resourceCache) return nullptr;
  C_PDF_DictEntry entry;
  entry.key = std::make_unique<C_PDF_Object>();
  entry.key->type = kPdfName;
  entry.key->SetText("");
  entry.value = std::make_unique<C_PDF_Object>();
  entry.value->type = kPdfReference;
  entry.value->number = number;
  entry.value->generation = generation;
  return ReadXObject(resourceCache->xobjects.get(), resources, entry);
}

void C_PDF_PageNode::DropContents() {
  contents.reset();
  contentsLength = -1;
  contentsPending = 1;
}

void C_PDF_PageNode::GatherContents() {
  if (contents || !Contents || !store) return;
  std::unique_ptr<C_PDF_Object> resolved;
  const C_PDF_Object* list = Contents.get();
  if (list->type != kPdfArray) {
    try {
      resolved = folio::ResolveOne(store, *list);
    } catch (const C_PDF_Exception&) {
      return;  // a Contents object that is not there: the page stays without contents
    }
    if (resolved->type != kPdfArray) {
      C_PDF_DecodedBytes data;
      int32_t n = DecodeContentStream(*resolved, store, data);
      contentsPending = 0;
      if (n < 0) {
        contentsLength = -1;
        return;
      }
      if (!data) data = AllocateBytes(1);  // an empty stream still counts as gathered
      contents = std::move(data);
      contentsLength = n;
      return;
    }
    list = resolved.get();
  }

  std::vector<uint8_t> joined;
  bool any = false;
  for (const C_PDF_Object* element = list->child.get(); element; element = element->next.get()) {
    std::unique_ptr<C_PDF_Object> stream;
    try {
      stream = folio::ResolveOne(store, *element);
    } catch (const C_PDF_Exception&) {
      continue;  // a missing part adds nothing
    }
    if (stream->type != kPdfStream) continue;  // null or a stray value: nothing to add
    C_PDF_DecodedBytes data;
    int32_t n = DecodeContentStream(*stream, store, data);
    size_t added = n < 0 ? 0 : size_t(n) + (any ? 1 : 0);
    if (n < 0 || joined.size() + added > size_t(kDecodeScratchCapacity)) {
      // One part that cannot be read leaves the whole page without contents.
      contents.reset();
      contentsLength = 0;
      return;
    }
    if (any) joined.push_back(' ');
    if (n > 0) joined.insert(joined.end(), data.get(), data.get() + n);
    any = true;
  }
  if (!any) return;  // nothing to join: empty and pending
  contents = AllocateBytes(joined.size());
  if (!joined.empty()) std::memcpy(contents.get(), joined.data(), joined.size());
  contentsLength = int32_t(joined.size());
  contentsPending = 0;
}

void C_PDF_PageNode::InitStandalone() {
  DropResources();
  contents.reset();
  pageNumber = -1;
  contentsPending = 1;
  contentsLength = -1;
  objectNumber = -1;
  objectGeneration = -1;
  resources = nullptr;
  annotations = nullptr;
  annotationList.reset();
  resourceCache = nullptr;
  store = nullptr;
  tree = nullptr;
}

void C_PDF_PageNode::DropResources() {
  resources = nullptr;
  resourcesHolder.reset();
  ownsResources = 0;
}

void C_PDF_PageNode::BuildResources(const C_PDF_Object* fallback) {
  // A page without resources still gets an empty list: the device colour spaces and the colour
  // operators that use them are reached through it.
  const C_PDF_Object* source = Resources ? Resources.get() : fallback;
  if (!store || !resourceCache) return;
  resourcesHolder = std::make_shared<C_PDF_Resources>(source, store, resourceCache);
  resources = resourcesHolder.get();
  ownsResources = 1;
}
