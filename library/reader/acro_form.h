#pragma once
// The document's interactive form: its field hierarchy is read at open (nothing else uses it). A
// damaged form never fails the open: what cannot be read is left out.
#include <memory>

#include "reader/annotation.h"
#include "reader/object.h"

class C_PDF_ObjectStore;

class C_PDF_AcroForm {
 public:
  // Reads the catalog's AcroForm value; null, an empty value or one that cannot be read gives an
  // empty form. Fields and entries that refer to objects which cannot be read are left out.
  C_PDF_AcroForm(const C_PDF_Object* acroForm, C_PDF_ObjectStore* store);

  std::unique_ptr<C_PDF_Object> dictionary;
  std::unique_ptr<C_PDF_AnnotationList> fields;  // built from Fields, every element a field
  const C_PDF_Object* Fields = nullptr;
  const C_PDF_Object* NeedAppearances = nullptr;
  const C_PDF_Object* SigFlags = nullptr;
  const C_PDF_Object* CO = nullptr;
  const C_PDF_Object* DR = nullptr;
  const C_PDF_Object* DA = nullptr;
  const C_PDF_Object* Q = nullptr;
  const C_PDF_Object* XFA = nullptr;
};
