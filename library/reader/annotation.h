#pragma once
// A page's annotations: link annotations with a URI become numbered link records (hyperlinks on
// the text they cover); widget annotations and form fields are read into form-field records.
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "reader/object.h"

class C_PDF_ObjectStore;

// The entries every annotation may carry, over an owned resolved copy of its dictionary.
struct C_PDF_Annotation {
  // Takes the resolved dictionary and looks up its entries (null when absent).
  explicit C_PDF_Annotation(std::unique_ptr<C_PDF_Object> resolved);
  virtual ~C_PDF_Annotation() = default;
  C_PDF_Annotation(const C_PDF_Annotation&) = delete;
  C_PDF_Annotation& operator=(const C_PDF_Annotation&) = delete;

  std::unique_ptr<C_PDF_Object> dictionary;
  C_PDF_Object* Type = nullptr;
  C_PDF_Object* Subtype = nullptr;
  C_PDF_Object* Contents = nullptr;
  C_PDF_Object* P = nullptr;
  C_PDF_Object* Rect = nullptr;
  C_PDF_Object* NM = nullptr;
  C_PDF_Object* M = nullptr;
  C_PDF_Object* F = nullptr;
  C_PDF_Object* BS = nullptr;
  C_PDF_Object* Border = nullptr;
  C_PDF_Object* AP = nullptr;
  C_PDF_Object* AS = nullptr;
  C_PDF_Object* A = nullptr;
  C_PDF_Object* AA = nullptr;
  C_PDF_Object* StructParent = nullptr;
  C_PDF_Object* OC = nullptr;
  C_PDF_Object* C = nullptr;
};

// A link: its cleaned URI (empty when there is none) and the first four numbers of its Rect. The
// action, its URI and the Rect (or its numbers) may each be a reference; one that cannot be read
// gives no URI, or 0.
struct C_PDF_LinkAnnotation : C_PDF_Annotation {
  // Strings are decrypted, when the store has a handler, with the key of the object holding them:
  // (keyNumber, keyGeneration) for a direct action and string.
  C_PDF_LinkAnnotation(std::unique_ptr<C_PDF_Object> resolved, C_PDF_ObjectStore* store, int32_t keyNumber,
                       int32_t keyGeneration);

  // A link over words on several lines, or over part of a line, may list the quadrilaterals it
  // covers: its rectangle then only bounds them. Each quadrilateral is kept as the box around it.
  static constexpr size_t kMaxQuads = 64;  // more say no more than the rectangle does

  std::string uri;
  float rect[4] = {0, 0, 0, 0};
  // x0, y0, x1, y1 (x0 < x1, y0 < y1) of each QuadPoints quadrilateral's box; empty when the entry
  // is absent or unusable (then the rectangle counts): not an array of finite numbers, eight to a
  // quadrilateral, more than kMaxQuads quadrilaterals, one without area, or a point outside the
  // rectangle.
  std::vector<float> quads;

 private:
  void ReadQuads(C_PDF_ObjectStore* store, const C_PDF_Object* entry);
};

// Where a form-field hierarchy is being read: the objects already built (a Kids entry that leads
// back to one of them is a cycle and is not followed) and the key for strings of direct objects.
struct C_PDF_FormFieldContext {
  C_PDF_ObjectStore* store = nullptr;
  std::set<std::pair<int32_t, int32_t>> visited;
  int32_t fallbackNumber = -1;
  int32_t fallbackGeneration = -1;
};

// A widget annotation or form field. Nothing reads these records; an entry or kid that refers to
// an object which cannot be read is left out (null, or no child).
struct C_PDF_FormField : C_PDF_Annotation {
  static constexpr int kMaxDepth = 64;  // deeper Kids are not read

  C_PDF_FormField(std::unique_ptr<C_PDF_Object> resolved, C_PDF_FormFieldContext& context, int depth = 0);

  int32_t kind = 0;  // FT: Btn 1, Tx 2, Ch 3, Sig 4, else 0
  int32_t fieldFlags = 0;       // Ff
  int32_t annotationFlags = 0;  // F
  C_PDF_Object* Kids = nullptr;
  C_PDF_Object* FT = nullptr;
  C_PDF_Object* Ff = nullptr;
  C_PDF_Object* V = nullptr;
  C_PDF_Object* Q = nullptr;
  C_PDF_Object* Opt = nullptr;
  C_PDF_Object* H = nullptr;
  C_PDF_Object* MK = nullptr;
  std::unique_ptr<C_PDF_Object> appearance;        // AP, resolved
  std::unique_ptr<C_PDF_Object> normalAppearance;  // AP's N, resolved
  std::unique_ptr<C_PDF_Object> characteristics;   // MK, resolved
  std::unique_ptr<C_PDF_Object> value;             // V, resolved
  std::string valueText;                           // V's decrypted text when it is a string
  std::string caption;                             // MK's CA, decrypted
  std::vector<std::unique_ptr<C_PDF_FormField>> children;
};

// An annotation that is drawn with its page: the rectangle it fills and the value of its normal
// appearance (AP's N: a stream reference, or a dictionary of states, or a reference to one) with the
// state AS names. Which form that is, is found when the page is drawn.
struct C_PDF_AnnotationAppearance {
  float rect[4] = {0, 0, 0, 0};  // x0 < x1, y0 < y1, finite
  std::unique_ptr<C_PDF_Object> normal;
  std::string state;  // AS; empty when absent
};

// One page's annotations (or, with allFields, a form's Fields).
class C_PDF_AnnotationList {
 public:
  // Reads `annots` (a page's Annots value or a form's Fields value; null gives an empty list).
  // Links with a non-empty URI get keys 0, 1, 2 ... in array order; widgets (every non-link
  // element when allFields) become form fields. An array or element that cannot be read (a missing
  // object, a free entry, a header that names another object) is skipped: it never fails the page.
  // Strings of an encrypted document are decrypted with the key of the object that holds them: an
  // indirect annotation's own, else the indirect Annots array's, else (ownerNumber, ownerGeneration),
  // the object whose dictionary holds a direct Annots array (the page).
  C_PDF_AnnotationList(const C_PDF_Object* annots, C_PDF_ObjectStore* store, bool allFields,
                       int32_t ownerNumber = -1, int32_t ownerGeneration = -1);

  // The URI of link `key`; empty when there is no such link.
  std::string GetLinkUri(int32_t key) const;
  // The rectangle of link `key` in its Rect order; all 0 when there is no such link.
  void GetLinkRect(int32_t key, float& x1, float& y1, float& x2, float& y2) const;
  // The boxes of link `key`'s quadrilaterals, four numbers each (see C_PDF_LinkAnnotation::quads);
  // empty when it has none or there is no such link.
  const std::vector<float>& GetLinkQuads(int32_t key) const;

  std::unique_ptr<C_PDF_Object> annotations;  // resolved copy of the array
  std::vector<std::unique_ptr<C_PDF_FormField>> formFields;
  int32_t linkCount = 0;
  std::map<int32_t, std::unique_ptr<C_PDF_LinkAnnotation>> links;
  // A page draws at most this many annotations: a file listing more costs no more than this.
  static constexpr size_t kMaxAppearances = 4000;
  // The page's annotations that are drawn, in Annots order: not hidden (F bits Hidden and NoView),
  // not a pop-up, with a rectangle of some area and a normal appearance. Empty with allFields.
  std::vector<C_PDF_AnnotationAppearance> appearances;
};
