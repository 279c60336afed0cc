#pragma once
// The document's page tree, built whole when the document opens: intermediate nodes and page
// leaves with their inherited resources, boxes and rotation, the leaves numbered from 1 in tree order.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "reader/object.h"
#include "reader/page_node.h"

class C_PDF_Document;
class C_PDF_ObjectStore;
class C_PDF_Resources;
class C_PDF_ResourceCache;

class C_PDF_PageTree {
 public:
  // Nodes deeper than this end as bad data (real page trees are a few levels deep; every level
  // holds a page node of some 100 KB).
  static constexpr int kMaxDepth = 64;

  // Throws C_PDF_Exception 1 without a Pages value, 2 without Count and Kids or when a top-level kid
  // cannot be built. A root that is a page makes a one-page tree; a root without Count counts its
  // leaves. `onePage` is accepted for the document's interface; the tree is always built whole.
  C_PDF_PageTree(C_PDF_Document* document, const C_PDF_Object* pages, C_PDF_ResourceCache* cache, bool onePage,
                 C_PDF_ObjectStore* store);
  ~C_PDF_PageTree();
  C_PDF_PageTree(const C_PDF_PageTree&) = delete;
  C_PDF_PageTree& operator=(const C_PDF_PageTree&) = delete;

  // The page with this number, or null. With `withResources` its resources object and annotation list
  // are built when missing; with `loadContents` its contents are decoded.
  C_PDF_PageNode* FindPage(int32_t pageNumber, bool loadContents, bool withResources);
  // Frees every resources object of the tree, the root's included. Writers call this once per page,
  // so it touches only the nodes that hold one: after the first call, the pages fetched since.
  void ReleaseResources();

  std::unique_ptr<C_PDF_Object> pagesDictionary;
  C_PDF_ObjectStore* store;
  std::vector<std::unique_ptr<C_PDF_PageNode>> topNodes;
  C_PDF_ResourceCache* resourceCache;
  C_PDF_Document* document;
  std::shared_ptr<C_PDF_Resources> rootResources;
  C_PDF_Object* Type = nullptr;
  C_PDF_Object* Parent = nullptr;
  C_PDF_Object* Kids = nullptr;
  C_PDF_Object* Count = nullptr;
  C_PDF_Object* Resources = nullptr;
  C_PDF_Object* MediaBox = nullptr;
  C_PDF_Object* CropBox = nullptr;
  C_PDF_Object* Rotate = nullptr;
  int32_t pageCount = 0;
  int32_t leafCounter = 0;

 private:
  struct Inherited;
  std::unique_ptr<C_PDF_PageNode> BuildNode(const C_PDF_Object& element, C_PDF_PageNode* parent,
                                            const Inherited& inherited, int depth);
  // Builds one element of a Kids array into `into`; an element that cannot be built is left out
  // (with any pages it numbered), at the top of the tree as below it.
  void BuildKid(const C_PDF_Object& element, C_PDF_PageNode* parent, const Inherited& inherited, int depth,
                std::vector<std::unique_ptr<C_PDF_PageNode>>& into);
  void SetLeaf(C_PDF_PageNode& node, const C_PDF_Object& dictionary, const Inherited& values);

  // leaves[n - 1] is page n (null when that node was discarded); lets FindPage avoid a tree walk.
  std::vector<C_PDF_PageNode*> leaves_;
  // Node objects on the path being built: a Kids entry that leads back to one of them is a cycle.
  std::set<std::pair<int32_t, int32_t>> path_;
  // Pages whose resources FindPage built since the last release. Until the first release, nodes
  // also share the root's object from the tree's building, and the whole tree is walked once.
  std::vector<C_PDF_PageNode*> holding_;
  bool sharedReleased_ = false;
  // Nodes left to build: a tree that names the same objects over and over cannot grow without end.
  int64_t nodeBudget_ = 0;
};
