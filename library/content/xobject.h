#pragma once
// XObjects and inline images as records: a Form XObject's matrix, resources and operations, an
// image's size, depth, colour space and samples. The document's XObject list reads each XObject once.
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reader/object.h"

class C_PDF_Document;
class C_PDF_ObjectStore;
class C_PDF_Resources;
class C_PDF_ResourceCache;
class C_PDF_XObjectList;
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
  C_PDF_Operation* operations = nullptr;  // a form's content, owned; a record with operations is a form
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

  uint8_t isForm = 0;  // a form whose content may be empty still paints as a form (its clip, nothing else)
  // A form that is a transparency group: painted as a whole at the alpha and blend mode in force
  // where it is drawn; inside it those start afresh.
  bool transparencyGroup = false;
  // The Decode array's numbers, two per component, when the image gives one.
  std::vector<double> decode;
  // Masks of an image XObject: a soft mask (alpha from its gray samples), an explicit stencil mask
  // (records of the XObject list, not owned) or a colour-key range per component (raw sample values).
  C_PDF_ImageRecord* softMask = nullptr;
  C_PDF_ImageRecord* stencilMask = nullptr;
  // As a soft mask: 1 when some sample lets what lies under the image show, 0 when none does, -1
  // until its samples are read (SoftMaskShowsThrough).
  int8_t showsThrough = -1;
  std::vector<int32_t> colorKey;
  // JPEG 2000 data carries its own layout: the decoder packs every component at its precision with
  // no padding at row ends, and may hold more components than the colour space (an alpha channel).
  uint8_t packedRows = 0;
  int32_t dataComponents = 0;  // components per pixel in `data`; 0 when the colour space decides
  // An image XObject's stream is decoded when its samples are first needed (LoadImageData): a
  // rendering that only places images never pays for decoding them. Set until then.
  C_PDF_XObjectList* pendingDecode = nullptr;
  C_PDF_XObjectList* decodedBy = nullptr;  // the list that decoded `data`, once it has
};

// Sets the initial values of a record.
void InitImageRecord(C_PDF_ImageRecord* record);
// Frees what the record owns (stream copy, decoded data, operation chain, its own resources); the
// caller frees the record.
void ReleaseImageRecord(C_PDF_ImageRecord* record);
// Stores an image's Decode array (numbers, a reference already resolved by the caller) and its
// inverted flag.
void ReadImageDecode(C_PDF_ImageRecord* record, const C_PDF_Object* array);

class C_PDF_XObjectList {
 public:
  // Forms whose resources name further forms are read this deep; deeper ones are not read (a chain
  // of distinct forms must not exhaust the stack while resources are built).
  static constexpr int32_t kMaxReadDepth = 32;

  C_PDF_XObjectList(C_PDF_Document* document, C_PDF_ObjectStore* store, C_PDF_ResourceCache* cache)
      : document(document), store(store), cache(cache) {}
  ~C_PDF_XObjectList() { Release(); }
  C_PDF_XObjectList(const C_PDF_XObjectList&) = delete;
  C_PDF_XObjectList& operator=(const C_PDF_XObjectList&) = delete;

  // Releases and frees every record in load order.
  void Release();
  // Notes that a mask's samples were just used. Decoded masks stay for the images painted after
  // under the same mask while they hold kMaxDecodedMaskBytes together; past that the least
  // recently used go back to waiting for their decoding: a page of many images, each under a large
  // mask of its own, would otherwise hold every mask decoded until the resources are purged.
  void KeepDecodedMask(C_PDF_ImageRecord* mask);
  static constexpr int64_t kMaxDecodedMaskBytes = int64_t(32) << 20;
  // The record already read for an object, or null.
  C_PDF_ImageRecord* Find(int32_t number, int32_t generation) const;
  // Appends a fresh record for an object.
  C_PDF_ImageRecord* Add(int32_t number, int32_t generation);

  C_PDF_Document* document;
  std::vector<std::unique_ptr<C_PDF_ImageRecord>> records;  // in load order
  C_PDF_ObjectStore* store;
  C_PDF_ResourceCache* cache;
  int32_t readDepth = 0;  // forms being read, one inside another
  int32_t maskDepth = 0;  // >0 while a mask is read: masks of masks are not read

 private:
  std::map<std::pair<int32_t, int32_t>, C_PDF_ImageRecord*> byObject_;
  // Masks holding decoded samples, the most recently used last, and what they hold together.
  std::list<C_PDF_ImageRecord*> decodedMasks_;
  std::unordered_map<const C_PDF_ImageRecord*, std::list<C_PDF_ImageRecord*>::iterator> decodedMaskAt_;
  int64_t decodedMaskBytes_ = 0;
};

// The record of the XObject that a resource entry names (read once per list); null when it cannot
// be read (no value, an unreadable object, no Subtype, or forms nested too deep).
C_PDF_ImageRecord* ReadXObject(C_PDF_XObjectList* list, C_PDF_Resources* resources, const C_PDF_DictEntry& entry);
// The record of an XObject stream already resolved (`kind` is its Subtype: "Image" and "Form" are
// read, anything else leaves the record empty), added to the list under (number, generation).
C_PDF_ImageRecord* ReadXObjectStream(C_PDF_XObjectList* list, C_PDF_Resources* resources, int32_t number,
                                     int32_t generation, std::unique_ptr<C_PDF_Object> stream, const std::string& kind);
// The form record of an annotation's normal appearance: `normal` is AP's N value (a reference to a
// stream, or a dictionary of states, direct or referenced, whose entry `state` names the stream).
// Forms without resources of their own are read in `resources`. Null when no stream is named
// (no state given, a state with no entry, an image, forms nested too deep). Read once per list.
C_PDF_ImageRecord* ReadAppearanceForm(C_PDF_XObjectList* list, C_PDF_Resources* resources, const C_PDF_Object* normal,
                                      const std::string& state);
// Fill a new record from its stream dictionary.
void ReadFormXObject(C_PDF_ImageRecord* record, C_PDF_XObjectList* list);
void ReadImageXObject(C_PDF_XObjectList* list, C_PDF_ImageRecord* record);
// Decodes an image XObject's stream into `data` (and reads a JPEG 2000 stream's layout) the first
// time it is called for the record; later calls, and records that are not waiting, do nothing.
void LoadImageData(C_PDF_ImageRecord* record);
