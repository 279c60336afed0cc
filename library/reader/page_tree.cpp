#include "reader/page_tree.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/internal_error.h"
#include "content/resources.h"
#include "reader/annotation.h"
#include "reader/exception.h"
#include "reader/object_store.h"
#include "reader/xref.h"

// Box and rotation values in force at a node: its own, else the nearest ancestor's, else the root's.
// They point into dictionaries that stay alive while the node's subtree is built.
struct C_PDF_PageTree::Inherited {
  const C_PDF_Object* mediaBox = nullptr;
  const C_PDF_Object* cropBox = nullptr;
  const C_PDF_Object* rotate = nullptr;
};

namespace {

// Removes a node's object from the path when its subtree is done, however it ends.
struct PathGuard {
  std::set<std::pair<int32_t, int32_t>>& path;
  std::pair<int32_t, int32_t> key;
  bool active;
  ~PathGuard() {
    if (active) path.erase(key);
  }
};

// A value as it stands in the file: references are loaded (null when they cannot be).
std::unique_ptr<C_PDF_Object> Dereference(C_PDF_ObjectStore* store, const C_PDF_Object* value) {
  return value ? folio::TryResolveOne(store, *value) : nullptr;
}

// Whether a node's own Resources entry says anything: null, or a reference to an object the file
// does not hold (or holds as null), is as good as no entry, and must not hide what the node inherits.
bool SaysSomething(C_PDF_ObjectStore* store, const C_PDF_Object& value) {
  if (value.type == kPdfNull) return false;
  if (value.type != kPdfReference) return true;
  std::unique_ptr<C_PDF_Object> target = folio::TryResolve(store, &value);
  return target && target->type != kPdfNull && target->type != kPdfNone;
}

// The four numbers of a box array, each cut to its integer part, as the lower-left corner then the
// upper-right one: a box may name any two opposite corners, in either order. False when the value
// is not an array of at least four numbers.
bool ReadBox(C_PDF_ObjectStore* store, const C_PDF_Object* value, int32_t box[4]) {
  std::unique_ptr<C_PDF_Object> array = Dereference(store, value);
  if (!array || array->type != kPdfArray) return false;
  int32_t numbers[4];
  int i = 0;
  for (const C_PDF_Object* e = array->child.get(); e && i < 4; e = e->next.get(), ++i) {
    std::unique_ptr<C_PDF_Object> loaded;
    const C_PDF_Object* number = e;
    if (e->type == kPdfReference) {
      loaded = Dereference(store, e);
      number = loaded.get();
    }
    if (!number || number->type != kPdfNumber) return false;
    numbers[i] = number->ToInteger();
  }
  if (i < 4) return false;
  box[0] = std::min(numbers[0], numbers[2]);
  box[1] = std::min(numbers[1], numbers[3]);
  box[2] = std::max(numbers[0], numbers[2]);
  box[3] = std::max(numbers[1], numbers[3]);
  return true;
}

int32_t Span(int32_t a, int32_t b) {
  int64_t d = int64_t(b) - int64_t(a);
  if (d < 0) d = -d;
  return d > INT32_MAX ? INT32_MAX : int32_t(d);
}

}  // namespace

C_PDF_PageTree::C_PDF_PageTree(C_PDF_Document* document, const C_PDF_Object* pages, C_PDF_ResourceCache* cache,
                               bool, C_PDF_ObjectStore* store)
    : store(store), resourceCache(cache), document(document) {
  if (!pages) throw C_PDF_Exception{1};
  pagesDictionary = store->ResolveOwned(pages);
  C_PDF_Object* d = pagesDictionary.get();
  d->Lookup("Type", Type);
  d->Lookup("Parent", Parent);
  d->Lookup("Kids", Kids);
  d->Lookup("Count", Count);
  d->Lookup("Resources", Resources);
  d->Lookup("MediaBox", MediaBox);
  d->Lookup("CropBox", CropBox);
  d->Lookup("Rotate", Rotate);
  // A root that is itself a page (no Kids, Type Page) is a one-page document.
  if (!Kids && Type && Type->IsName("Page")) {
    pageCount = 1;
    nodeBudget_ = 1;
    topNodes.push_back(BuildNode(*pages, nullptr, Inherited{}, 1));
    return;
  }
  if (!Count && !Kids) throw C_PDF_Exception{2};
  if (!Count) {
    pageCount = 0;  // counted from the leaves below
  } else if (Count->type == kPdfReference) {
    std::unique_ptr<C_PDF_Object> count = store->ResolveOwned(Count);
    pageCount = count->ToInteger();
  } else {
    pageCount = Count->ToInteger();
  }

  std::unique_ptr<C_PDF_Object> kids;
  if (Kids) kids = store->ResolveOwned(Kids);
  if (Resources) rootResources = std::make_shared<C_PDF_Resources>(Resources, store, resourceCache);

  // Every node stands for an object or a direct dictionary of the file; a tree that names the same
  // objects again and again is cut off well past any real document's size.
  nodeBudget_ = int64_t(store->xref ? store->xref->Entries().size() : 0) + 1000;
  if (pages->type == kPdfReference) path_.insert({pages->number, pages->generation});

  Inherited root{MediaBox, CropBox, Rotate};
  if (kids && kids->type == kPdfArray)
    for (const C_PDF_Object* e = kids->child.get(); e; e = e->next.get())
      BuildKid(*e, nullptr, root, 1, topNodes);
  // Without a Count the tree says how many pages it holds.
  if (!Count) pageCount = int32_t(std::min<size_t>(leaves_.size(), INT32_MAX));
}

C_PDF_PageTree::~C_PDF_PageTree() {
  topNodes.clear();
  rootResources.reset();
}

std::unique_ptr<C_PDF_PageNode> C_PDF_PageTree::BuildNode(const C_PDF_Object& element, C_PDF_PageNode* parent,
                                                          const Inherited& inherited, int depth) {
  if (depth > kMaxDepth || --nodeBudget_ < 0) throw C_PDF_Exception{2};
  std::unique_ptr<C_PDF_Object> dictionary = folio::ResolveOne(store, element);
  if (!dictionary->IsDictionary() || !dictionary->entries) throw C_PDF_Exception{2};

  auto node = std::make_unique<C_PDF_PageNode>();
  node->store = store;
  node->tree = this;
  node->resourceCache = resourceCache;
  if (element.type == kPdfReference) {
    node->objectNumber = element.number;
    node->objectGeneration = element.generation;
  }
  // A Kids entry that leads back to a node being built would never end.
  PathGuard guard{path_, {node->objectNumber, node->objectGeneration}, false};
  if (element.type == kPdfReference) {
    if (!path_.insert(guard.key).second) throw C_PDF_Exception{2};
    guard.active = true;
  }

  C_PDF_Object *type, *resources, *mediaBox, *cropBox, *rotate;
  if (!dictionary->Lookup("Type", type)) dictionary->Lookup("Types", type);
  dictionary->Lookup("Resources", resources);
  dictionary->Lookup("MediaBox", mediaBox);
  dictionary->Lookup("CropBox", cropBox);
  dictionary->Lookup("Rotate", rotate);

  if (resources && !SaysSomething(store, *resources)) resources = nullptr;
  if (resources) {
    node->Resources = folio::CopyOne(*resources);
  } else if (parent && parent->Resources) {
    node->Resources = folio::CopyOne(*parent->Resources);
  } else {
    node->resourcesHolder = parent ? parent->resourcesHolder : rootResources;
    node->resources = node->resourcesHolder.get();
  }

  Inherited mine{mediaBox ? mediaBox : inherited.mediaBox, cropBox ? cropBox : inherited.cropBox,
                 rotate ? rotate : inherited.rotate};

  bool isPage = type && type->type != kPdfReference && std::strcmp(type->Text(), "Page") == 0;
  if (isPage) {
    SetLeaf(*node, *dictionary, mine);
    return node;
  }
  C_PDF_Object *kids, *count;
  dictionary->Lookup("Kids", kids);
  dictionary->Lookup("Count", count);
  if (kids) {
    // A Kids given by reference is taken as it stands: only a direct array has children here.
    if (kids->type == kPdfArray) {
      for (const C_PDF_Object* e = kids->child.get(); e; e = e->next.get())
        BuildKid(*e, node.get(), mine, depth + 1, node->children);
    }
  } else if (!count) {
    SetLeaf(*node, *dictionary, mine);
  }
  return node;
}

void C_PDF_PageTree::BuildKid(const C_PDF_Object& element, C_PDF_PageNode* parent, const Inherited& inherited,
                              int depth, std::vector<std::unique_ptr<C_PDF_PageNode>>& into) {
  const size_t numbered = leaves_.size();
  try {
    into.push_back(BuildNode(element, parent, inherited, depth));
  } catch (const C_PDF_Exception&) {
    // A kid that cannot be built is left out; the pages after it take the following numbers.
    std::fill(leaves_.begin() + ptrdiff_t(numbered), leaves_.end(), nullptr);
  } catch (const C_InternalError&) {
    std::fill(leaves_.begin() + ptrdiff_t(numbered), leaves_.end(), nullptr);
  }
}

void C_PDF_PageTree::SetLeaf(C_PDF_PageNode& node, const C_PDF_Object& dictionary, const Inherited& values) {
  node.leaf = 1;
  C_PDF_Object *contents, *annots;
  if (dictionary.Lookup("Contents", contents) && contents) node.Contents = folio::CopyOne(*contents);
  if (dictionary.Lookup("Annots", annots) && annots) node.Annots = folio::CopyOne(*annots);

  int32_t rotation = 0;
  if (std::unique_ptr<C_PDF_Object> rotate = Dereference(store, values.rotate))
    if (rotate->type == kPdfNumber) rotation = rotate->ToInteger() % 360;
  // Pages turn in quarter turns only; viewers show a page with any other angle unturned, and the
  // device transform knows only the four.
  if (rotation % 90 != 0) rotation = 0;
  node.rotation = rotation < 0 ? rotation + 360 : rotation;

  // The crop box, else the media box; a page with neither (or only broken ones) gets US Letter. A
  // crop box reaching past the media box shows only what they share: there is no paper beyond it.
  // Both boxes come with their corners ordered, so the origin is always the lower-left corner.
  int32_t box[4] = {0, 0, 612, 792}, media[4], crop[4];
  const bool hasMedia = ReadBox(store, values.mediaBox, media);
  const bool hasCrop = ReadBox(store, values.cropBox, crop);
  if (hasCrop && hasMedia) {
    const int32_t x0 = std::max(crop[0], media[0]), y0 = std::max(crop[1], media[1]);
    const int32_t x1 = std::min(crop[2], media[2]), y1 = std::min(crop[3], media[3]);
    const bool inside = crop[0] >= media[0] && crop[1] >= media[1] && crop[2] <= media[2] && crop[3] <= media[3];
    if (inside) {
      std::copy(crop, crop + 4, box);
    } else if (x0 < x1 && y0 < y1) {
      box[0] = x0, box[1] = y0, box[2] = x1, box[3] = y1;
    } else {
      std::copy(media, media + 4, box);  // they share nothing: the crop box is wrong
    }
  } else if (hasCrop) {
    std::copy(crop, crop + 4, box);
  } else if (hasMedia) {
    std::copy(media, media + 4, box);
  }
  const int32_t* paper = hasMedia ? media : box;
  std::copy(paper, paper + 4, node.mediaBox);
  node.boxOriginX = box[0];
  node.boxOriginY = box[1];
  node.boxWidth = Span(box[0], box[2]);
  node.boxHeight = Span(box[1], box[3]);

  node.pageNumber = ++leafCounter;
  leaves_.push_back(&node);
}

C_PDF_PageNode* C_PDF_PageTree::FindPage(int32_t pageNumber, bool loadContents, bool withResources) {
  if (pageNumber < 1 || size_t(pageNumber) > leaves_.size()) return nullptr;
  C_PDF_PageNode* node = leaves_[size_t(pageNumber) - 1];
  if (!node) return nullptr;
  if (withResources) {
    if (!node->resources) {
      node->BuildResources(Resources);
      if (node->resources) holding_.push_back(node);
    }
    // The links are read once and live as long as the node; a damaged annotation costs only itself.
    if (!node->annotationList && node->Annots) {
      node->annotationList = std::make_unique<C_PDF_AnnotationList>(node->Annots.get(), store, false,
                                                                    node->objectNumber, node->objectGeneration);
      node->annotations = node->annotationList.get();
    }
  }
  if (loadContents) node->GatherContents();
  return node;
}

void C_PDF_PageTree::ReleaseResources() {
  if (!sharedReleased_) {
    std::vector<C_PDF_PageNode*> pending;
    for (auto& n : topNodes) pending.push_back(n.get());
    while (!pending.empty()) {
      C_PDF_PageNode* node = pending.back();
      pending.pop_back();
      node->DropResources();
      for (auto& c : node->children) pending.push_back(c.get());
    }
    sharedReleased_ = true;
  }
  for (C_PDF_PageNode* node : holding_) node->DropResources();
  holding_.clear();
  rootResources.reset();
}
