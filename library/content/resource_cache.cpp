/*
 * Owns the resources that the pages of a document share, together with the FreeType library the
 * fonts are loaded with. The constructor builds each cache, Purge throws away and rebuilds the
 * graphics states, fonts and XObjects, and Destroy takes everything down. Colour spaces and the
 * four device entries survive a purge. Other objects hold plain pointers into these caches, so the
 * order of the steps in Purge and Destroy matters.
 */
#include "content/resource_cache.h"

#include <atomic>
#include <cstring>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "common/internal_error.h"
#include "reader/document.h"
#include "reader/page_tree.h"

namespace {

// Atomic because one thread may replace the reader while monitors on others fetch it.
std::atomic<folio::platform::MemoryStatusReader> processReader{&folio::platform::ReadMemoryStatus};

std::unique_ptr<C_PDF_ColorSpaceEntry> DeviceEntry(int32_t kind) {
  auto entry = std::make_unique<C_PDF_ColorSpaceEntry>();
  entry->colorSpace = std::make_unique<C_PDF_ColorSpace>();
  entry->colorSpace->kind = kind;
  return entry;
}

}  // namespace

C_SystemResourceMonitor::C_SystemResourceMonitor(folio::platform::MemoryStatusReader reader) : reader_(reader) {
  ReadMemoryStatus();
}

void C_SystemResourceMonitor::ReadMemoryStatus() {
  // The process-wide reader is fetched at each reading, so a replacement takes effect in monitors
  // that already exist.
  folio::platform::MemoryStatusReader reader = reader_ ? reader_ : processReader.load();
  // A failed reading resets the figures, so that no earlier load or half-filled status is taken
  // for the current one.
  if (!reader(status)) status = folio::platform::MemoryStatus{};
}

folio::platform::MemoryStatusReader C_SystemResourceMonitor::SetStatusReader(
    folio::platform::MemoryStatusReader reader) {
  return processReader.exchange(reader ? reader : &folio::platform::ReadMemoryStatus);
}

C_PDF_ResourceCache::C_PDF_ResourceCache(C_PDF_Document* document, C_PDF_ObjectStore* store)
    : store(store), document(document) {
  monitor = std::make_unique<C_SystemResourceMonitor>();
  deviceGray = DeviceEntry(kColorSpaceGray);
  deviceRgb = DeviceEntry(kColorSpaceRgb);
  deviceCmyk = DeviceEntry(kColorSpaceCmyk);
  devicePattern = DeviceEntry(kColorSpacePattern);
  colorSpaces = std::make_unique<C_PDF_ColorSpaceCache>(store);
  extGStates = std::make_unique<C_PDF_ExtGStateList>(store);
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) FatalInternalError(14);
  freeTypeLibrary = library;
  fonts = std::make_unique<C_PDF_FontCache>(document, store, freeTypeLibrary);
  // The font cache points at a member of this object, and every new font cache needs the pointer
  // set again, as Purge does.
  fonts->keptPrograms = &fontPrograms;
  xobjects = std::make_unique<C_PDF_XObjectList>(document, store, this);
  freeType = &fonts->freeType;
}

// The load is read anew here. A forced purge, or one for the font budget, still hands the decoded
// fonts to the kept store; one for short memory lets them go.
bool C_PDF_ResourceCache::Purge(bool force) {
  monitor->Refresh();
  const bool memoryShort = monitor->MemoryLoad() > kPurgeLoad;
  // Fonts past the kept store's budget go to the store (which keeps what fits) at the end of the
  // page that loaded them: a pass over every page would otherwise hold every font of the document.
  const bool fontsOverBudget = fonts && fonts->MemoryBytes() > C_PDF_KeptFontPrograms::kMaxBytes;
  if (!memoryShort && !force && !fontsOverBudget) return false;
  // Page resources point into the caches about to go: drop them first so none is left dangling.
  if (document && document->pageTree) document->pageTree->ReleaseResources();
  extGStates.reset();
  // The decoded fonts stay for the pages after, unless memory runs short.
  if (!memoryShort && fonts) fonts->KeepFonts(fontPrograms);
  // Must come after KeepFonts, which takes what is to be kept from this cache.
  fonts.reset();
  xobjects.reset();
  extGStates = std::make_unique<C_PDF_ExtGStateList>(store);
  fonts = std::make_unique<C_PDF_FontCache>(document, store, freeTypeLibrary);
  fonts->keptPrograms = &fontPrograms;
  xobjects = std::make_unique<C_PDF_XObjectList>(document, store, this);
  // The old record went with the old font cache, so the pointer must move to the new one.
  freeType = &fonts->freeType;
  return true;
}

C_PDF_ColorSpaceEntry* C_PDF_ResourceCache::GetDeviceColorSpace(const C_PDF_Object* name, C_PDF_Resources* resources,
                                                                const C_PDF_DictEntry* entry,
                                                                const C_PDF_Object* object) {
  if (name && name->type == kPdfName) {
    const char* text = name->Text();
    if (!std::strcmp(text, "G") || !std::strcmp(text, "DeviceGray")) return deviceGray.get();
    if (!std::strcmp(text, "RGB") || !std::strcmp(text, "DeviceRGB")) return deviceRgb.get();
    if (!std::strcmp(text, "CMYK") || !std::strcmp(text, "DeviceCMYK")) return deviceCmyk.get();
  }
  // Without resources there is nothing to look the name up in, so gray stands in.
  if (!resources) return deviceGray.get();
  return colorSpaces->GetEntry(resources, entry, object, name);
}

// The destructor calls this as well, so it must stand a second run: pointers are tested before use
// and left null.
void C_PDF_ResourceCache::Destroy() {
  monitor.reset();
  if (deviceGray) deviceGray->Release();
  if (deviceRgb) deviceRgb->Release();
  if (deviceCmyk) deviceCmyk->Release();
  if (devicePattern) devicePattern->Release();
  deviceGray.reset();
  deviceRgb.reset();
  deviceCmyk.reset();
  devicePattern.reset();
  colorSpaces.reset();
  extGStates.reset();
  fonts.reset();
  xobjects.reset();
  // Kept fonts hold faces of the library: they go first.
  fontPrograms.Clear();
  // Closing the library also frees any face still open in it, so fonts, XObjects and kept fonts
  // have to be gone by now.
  if (freeTypeLibrary) FT_Done_FreeType(freeTypeLibrary);
  freeTypeLibrary = nullptr;
  freeType = nullptr;
}
