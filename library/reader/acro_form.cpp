#include "reader/acro_form.h"

#include "reader/object_store.h"

C_PDF_AcroForm::C_PDF_AcroForm(const C_PDF_Object* acroForm, C_PDF_ObjectStore* store) {
  if (!acroForm || acroForm->type == kPdfNone || !store) return;
  // A form that cannot be read is no form: nothing uses its fields, and the document still opens.
  dictionary = folio::TryResolve(store, acroForm);
  if (!dictionary) return;
  auto find = [this](const char* key) {
    C_PDF_Object* v = nullptr;
    dictionary->Lookup(key, v);
    return v;
  };
  Fields = find("Fields");
  NeedAppearances = find("NeedAppearances");
  SigFlags = find("SigFlags");
  CO = find("CO");
  DR = find("DR");
  DA = find("DA");
  Q = find("Q");
  XFA = find("XFA");
  if (Fields)
    fields = std::make_unique<C_PDF_AnnotationList>(Fields, store, true, dictionary->number, dictionary->generation);
}
