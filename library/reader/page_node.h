#pragma once
// One node of the page tree: a page (leaf) or an intermediate Pages node. A page node is also the
// page's state, so what interpreting the page leaves behind lives in its node.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "content/page_state.h"
#include "reader/annotation.h"
#include "reader/decode_stream.h"
#include "reader/object.h"

class C_PDF_ObjectStore;
class C_PDF_PageTree;
class C_PDF_ResourceCache;

// The level between the page state and the node: a text buffer and a number kept for the node's users.
class C_PDF_PageNodeBase : public C_PDF_PageState {
 public:
  std::string text;
  int32_t value = 0;
};

class C_PDF_PageNode : public C_PDF_PageNodeBase {
 public:
  C_PDF_PageNode() = default;
  ~C_PDF_PageNode() override;

  // The XObject with this object number and generation, read through the document's resource cache
  // in the scope of the node's resources; null when it cannot be read.
  C_PDF_ImageRecord* LoadXObject(int32_t number, int32_t generation) override;
  // Decodes the node's Contents into `contents`: several streams are joined by single spaces.
  void GatherContents();
  // Prepares a node outside the tree (a form or glyph procedure); the caller fills contents and resources.
  void InitStandalone();
  // Frees the resources object (the caller keeps sharing in mind: see the tree's ReleaseResources).
  void DropResources();
  // Builds the resources object from `Resources`, or from `fallback` when the node has no copy.
  void BuildResources(const C_PDF_Object* fallback);
  // Frees the decoded contents and marks them pending again.
  void DropContents();

  uint8_t contentsPending = 1;  // the content parser reads nothing while this is 1
  C_PDF_DecodedBytes contents;  // from malloc: a large stream's scratch buffer is taken over
  int32_t contentsLength = -1;
  C_PDF_ResourceCache* resourceCache = nullptr;
  C_PDF_ObjectStore* store = nullptr;
  C_PDF_PageTree* tree = nullptr;
  std::vector<std::unique_ptr<C_PDF_PageNode>> children;  // in Kids order
  uint8_t leaf = 0;
  std::unique_ptr<C_PDF_Object> Resources;  // own or inherited from the parent's copy
  std::unique_ptr<C_PDF_Object> Contents;
  std::unique_ptr<C_PDF_Object> Annots;
  std::unique_ptr<C_PDF_AnnotationList> annotationList;  // `annotations` points here once read
  int32_t objectNumber = -1;  // -1 for a direct dictionary
  int32_t objectGeneration = -1;
  // The media box, corners ordered (x0 < x1, y0 < y1); the page box when the page has none.
  int32_t mediaBox[4] = {0, 0, 0, 0};
  // Keeps `resources` alive: the node's own object, or one shared with its parent or the tree root.
  std::shared_ptr<C_PDF_Resources> resourcesHolder;
  uint8_t ownsResources = 0;  // the object was made for this node (not shared with an ancestor)
};
