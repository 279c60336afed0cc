#pragma once
// The document's cache of loaded resources (fonts, ExtGStates, XObjects, colour spaces), shared by
// every page, and the watch on memory that empties it when the system runs short.
#include <cstdint>
#include <map>
#include <memory>
#include <utility>

#include "content/color_space.h"
#include "content/font.h"
#include "content/resources.h"
#include "content/xobject.h"
#include "platform/memory_status.h"

class C_PDF_Document;
class C_PDF_ObjectStore;

class C_SystemResourceMonitor {
 public:
  // `reader` null: the process-wide reader (the system's, unless a test replaced it).
  explicit C_SystemResourceMonitor(folio::platform::MemoryStatusReader reader = nullptr);
  virtual ~C_SystemResourceMonitor() = default;

  void Refresh() { ReadMemoryStatus(); }
  void ReadMemoryStatus();
  uint32_t MemoryLoad() const { return status.memoryLoad; }

  // Replaces the process-wide reader (null restores the system's); returns the one it replaced.
  static folio::platform::MemoryStatusReader SetStatusReader(folio::platform::MemoryStatusReader reader);

  folio::platform::MemoryStatus status;

 private:
  folio::platform::MemoryStatusReader reader_;
};

class C_PDF_ResourceCache {
 public:
  // Loads are purged above this memory load (percent).
  static constexpr uint32_t kPurgeLoad = 80;

  C_PDF_ResourceCache(C_PDF_Document* document, C_PDF_ObjectStore* store);
  ~C_PDF_ResourceCache() { Destroy(); }
  C_PDF_ResourceCache(const C_PDF_ResourceCache&) = delete;
  C_PDF_ResourceCache& operator=(const C_PDF_ResourceCache&) = delete;

  // Above the purge load, when the loaded fonts hold more than the kept store's budget, or when
  // forced: frees and renews the ExtGState list, the font cache and the
  // XObject list, and makes every page drop its resources. Returns whether it purged.
  bool Purge(bool force);
  // The shared device entry for G/DeviceGray, RGB/DeviceRGB, CMYK/DeviceCMYK; any other colour space
  // goes to the colour-space cache when resources are given, else DeviceGray.
  C_PDF_ColorSpaceEntry* GetDeviceColorSpace(const C_PDF_Object* name, C_PDF_Resources* resources,
                                             const C_PDF_DictEntry* entry, const C_PDF_Object* object);
  void Destroy();

  std::unique_ptr<C_SystemResourceMonitor> monitor;
  std::unique_ptr<C_PDF_ColorSpaceCache> colorSpaces;  // never purged
  std::unique_ptr<C_PDF_ExtGStateList> extGStates;
  std::unique_ptr<C_PDF_FontCache> fonts;
  // Decoded fonts and font programs that outlive a purge of the fonts (see C_PDF_KeptFontPrograms).
  C_PDF_KeptFontPrograms fontPrograms;
  // The FreeType library of every font cache of the document: kept fonts keep their faces in it.
  FT_LibraryRec_* freeTypeLibrary = nullptr;
  std::unique_ptr<C_PDF_XObjectList> xobjects;
  C_PDF_ObjectStore* store;
  C_PDF_Document* document;
  std::unique_ptr<C_PDF_ColorSpaceEntry> deviceGray;
  std::unique_ptr<C_PDF_ColorSpaceEntry> deviceRgb;
  std::unique_ptr<C_PDF_ColorSpaceEntry> deviceCmyk;
  std::unique_ptr<C_PDF_ColorSpaceEntry> devicePattern;  // the bare name Pattern
  // The colours that stand for the patterns read so far, by object number and generation (-1 for
  // none): a pattern every page names is read once.
  std::map<std::pair<int32_t, int32_t>, int64_t> patternColors;
  C_PDF_FreeTypeRecord* freeType = nullptr;  // the current font cache's
};
