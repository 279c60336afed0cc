#include "content/xobject.h"

#include "content/resources.h"

void InitImageRecord(C_PDF_ImageRecord* record) { *record = C_PDF_ImageRecord{}; }

void ReleaseImageRecord(C_PDF_ImageRecord* record) {
  if (!record) return;
  delete record->stream;
  record->stream = nullptr;
  delete[] record->data;
  record->data = nullptr;
  if (record->ownsResources && record->resources) {
    record->resources->Release();
    delete record->resources;
  }
  record->resources = nullptr;
  record->ownsResources = 0;
}

void C_PDF_XObjectList::Release() {
  for (auto& record : records) ReleaseImageRecord(record.get());
  records.clear();
}

C_PDF_ImageRecord* ReadXObject(C_PDF_XObjectList*, C_PDF_Resources*, const C_PDF_DictEntry&) {
  // XObjects are not read yet: every one fails as an unsupported XObject does.
  return nullptr;
}
