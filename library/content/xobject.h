#pragma once
// XObjects and inline images as records: a Form XObject's matrix, resources and operations, an
// image's size, depth, colour space and samples. The document's XObject list reads each XObject once.
#include <cstdint>
#include <memory>
#include <vector>

#include "reader/object.h"

class C_PDF_Document;
class C_PDF_ObjectStore;
class C_PDF_Resources;
class C_PDF_ResourceCache;
struct C_PDF_ColorSpaceEntry;
struct C_PDF_Operation;

struct C_PDF_ImageRecord {
  int32_t number = -1;
  int32_t generation = -1;
  C_PDF_Resources* resources = nullptr;  // scope the XObject is painted in
  uint8_t ownsResources = 0;             // 1 when the record made `resources`
  uint8_t* data = nullptr;               // decoded stream (new[]), owned
  C_PDF_Object* stream = nullptr;        // owned copy of the XObject stream
  int32_t dataLength = -1;               // -1 when decoding failed
  C_PDF_ImageRecord* next = nullptr;
  C_PDF_Operation* operations = nullptr;  // a form's content; owned by whoever parsed it
  double bbox[4] = {-1, -1, -1, -1};
  double matrix[6] = {1, 0, 0, 1, 0, 0};
  C_PDF_ColorSpaceEntry* colorSpace = nullptr;  // belongs to the colour-space cache
  int32_t width = -1;  // -1: the record is no image
  int32_t height = -1;
  int32_t sampledWidth = 0;
  int32_t sampledHeight = 0;
  int32_t bitsPerComponent = -1;
  uint8_t decodeInverted = 0;
  uint8_t imageMask = 0;
};

// Sets the initial values of a record.
void InitImageRecord(C_PDF_ImageRecord* record);
// Frees what the record owns (stream copy, decoded data, its own resources); the caller frees the record.
void ReleaseImageRecord(C_PDF_ImageRecord* record);

class C_PDF_XObjectList {
 public:
  C_PDF_XObjectList(C_PDF_Document* document, C_PDF_ObjectStore* store, C_PDF_ResourceCache* cache)
      : document(document), store(store), cache(cache) {}
  ~C_PDF_XObjectList() { Release(); }
  C_PDF_XObjectList(const C_PDF_XObjectList&) = delete;
  C_PDF_XObjectList& operator=(const C_PDF_XObjectList&) = delete;

  // Releases and frees every record in load order.
  void Release();

  C_PDF_Document* document;
  std::vector<std::unique_ptr<C_PDF_ImageRecord>> records;  // in load order
  C_PDF_ObjectStore* store;
  C_PDF_ResourceCache* cache;
};

// The record of the XObject that a resource entry names (read once per list); null when it cannot
// be read.
C_PDF_ImageRecord* ReadXObject(C_PDF_XObjectList* list, C_PDF_Resources* resources, const C_PDF_DictEntry& entry);
