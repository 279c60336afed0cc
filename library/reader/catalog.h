#pragma once
// The document catalog: the resolved Root dictionary and the two entries the system uses.
#include <memory>

#include "reader/object.h"

class C_PDF_ObjectStore;

class C_PDF_Catalog {
 public:
  // Resolves `root`; throws C_PDF_Exception 2 when it is missing or cannot be read as a dictionary.
  C_PDF_Catalog(C_PDF_ObjectStore* store, const C_PDF_Object* root);

  C_PDF_ObjectStore* store;
  std::unique_ptr<C_PDF_Object> dictionary;
  C_PDF_Object* Pages = nullptr;     // the page tree root, normally a reference
  C_PDF_Object* AcroForm = nullptr;  // or null
};
