/*
 * Resolves the document's root into an owned dictionary and looks up its page tree and form
 * entries; a null, unreadable or non-dictionary root throws code 2.
 */
#include "reader/catalog.h"

#include "reader/exception.h"
#include "reader/object_store.h"

C_PDF_Catalog::C_PDF_Catalog(C_PDF_ObjectStore* store, const C_PDF_Object* root) : store(store) {
  if (!root) throw C_PDF_Exception{2};
  try {
    dictionary = store->ResolveOwned(root);
  } catch (const C_PDF_Exception&) {
    throw C_PDF_Exception{2};
  }
  if (!dictionary || !dictionary->IsDictionary()) {
    dictionary.reset();
    throw C_PDF_Exception{2};
  }
  dictionary->Lookup("Pages", Pages);
  dictionary->Lookup("AcroForm", AcroForm);
}
