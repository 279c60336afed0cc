#include "reader/annotation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/codepage.h"
#include "reader/object_store.h"
#include "reader/security_handler.h"

namespace {

C_PDF_Object* Find(const C_PDF_Object* dictionary, std::string_view key) {
  C_PDF_Object* v = nullptr;
  if (dictionary) dictionary->Lookup(key, v);
  return v;
}

bool Present(const C_PDF_Object* o) { return o && o->type != kPdfNone && o->type != kPdfNull; }

// A string's bytes as a C string: up to its length, and no further than a zero byte (a compacted
// UTF-16 string ends at the zero written after its low bytes).
std::string_view CText(const C_PDF_Object& s) {
  size_t n = s.length <= 0 ? 0 : std::min(size_t(s.length), s.text.size());
  const char* p = s.text.data();
  const void* zero = n ? std::memchr(p, 0, n) : nullptr;
  if (zero) n = size_t(static_cast<const char*>(zero) - p);
  return std::string_view(p, n);
}

// Decrypts a string object in place when the document is encrypted, and returns its C-string text.
std::string DecryptedText(C_PDF_Object& s, C_PDF_ObjectStore* store, int32_t number, int32_t generation) {
  if (s.type != kPdfString) return {};
  if (store && store->security && s.length > 0)
    store->security->DecryptString(s.text.data(), int32_t(std::min(size_t(s.length), s.text.size())), number,
                                   generation);
  return std::string(CText(s));
}

// `value` itself when it is direct, else the object it refers to, loaded into `holder`; null when
// there is no value or the object cannot be read.
const C_PDF_Object* Direct(C_PDF_ObjectStore* store, const C_PDF_Object* value, std::unique_ptr<C_PDF_Object>& holder) {
  if (!value || value->type != kPdfReference) return value;
  holder = folio::TryResolve(store, value);
  return holder.get();
}

// PDFDocEncoding's characters at 0x80 to 0xA0, where it departs from Latin-1; 0 where it has none.
constexpr char16_t kPdfDocHigh[] = {
    0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
    0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
    0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0x0000, 0x20AC};
static_assert(std::size(kPdfDocHigh) == 0xA1 - 0x80);

bool IsControl(char16_t u) { return u < 0x20 || u == 0x7F; }

// A link's target as UTF-8, every character kept for the writer to encode: a UTF-16BE string (one
// the lexer kept whole) decoded, one that is UTF-8 (with or without its byte-order mark) as it is,
// any other read as PDFDocEncoding. Control characters, which no address holds and some producers
// leave where they broke a long string, go.
std::string UriText(const C_PDF_Object& s) {
  if (s.type != kPdfString) return {};
  const std::string_view whole(s.text.data(), s.length <= 0 ? 0 : std::min(size_t(s.length), s.text.size()));
  std::u16string units;
  if (whole.size() >= 2 && whole.substr(0, 2) == "\xFE\xFF") {
    for (size_t i = 2; i + 1 < whole.size(); i += 2) {
      const char16_t u = char16_t(uint8_t(whole[i]) << 8 | uint8_t(whole[i + 1]));
      if (!IsControl(u)) units.push_back(u);
    }
    return folio::platform::Utf16ToUtf8(units);
  }
  std::string_view raw = CText(s);
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF") raw.remove_prefix(3);
  if (folio::platform::IsUtf8(raw)) {
    std::string out;
    for (const char ch : raw)
      if (!IsControl(uint8_t(ch))) out.push_back(ch);
    return out;
  }
  for (const char ch : raw) {
    const uint8_t b = uint8_t(ch);
    const char16_t u = b >= 0x80 && b <= 0xA0 ? kPdfDocHigh[b - 0x80] : b == 0xAD ? 0 : char16_t(b);
    if (!IsControl(u)) units.push_back(u);
  }
  return folio::platform::Utf16ToUtf8(units);
}

float ToFloat(const C_PDF_Object* o) {
  if (!o || o->type != kPdfNumber) return 0.0f;
  double d = o->ToNumber();
  if (std::isnan(d)) return 0.0f;
  return float(std::clamp(d, double(-FLT_MAX), double(FLT_MAX)));
}

int32_t FieldKind(const C_PDF_Object* ft) {
  if (!ft || ft->type != kPdfName) return 0;
  if (ft->IsName("Btn")) return 1;
  if (ft->IsName("Tx")) return 2;
  if (ft->IsName("Ch")) return 3;
  if (ft->IsName("Sig")) return 4;
  return 0;
}

// Objects read from inside a container carry no number of their own: their strings were encrypted
// with the key of the object that holds them.
void KeyFor(const C_PDF_Object& resolved, int32_t fallbackNumber, int32_t fallbackGeneration, int32_t& number,
            int32_t& generation) {
  if (resolved.number >= 0) {
    number = resolved.number;
    generation = resolved.generation;
  } else {
    number = fallbackNumber;
    generation = fallbackGeneration;
  }
}

// Annotation flags (the F entry) that keep an annotation off the screen.
constexpr int32_t kFlagHidden = 1 << 1;
constexpr int32_t kFlagNoView = 1 << 5;
// Rectangles beyond this many points on any side are no placement a page can show.
constexpr double kMaxCoordinate = 1.0e6;

// The appearance record of a resolved annotation dictionary, or false when it is not drawn.
bool ReadAppearance(const C_PDF_Object& annotation, C_PDF_ObjectStore* store, C_PDF_AnnotationAppearance& out) {
  if (!annotation.IsDictionary()) return false;
  C_PDF_Object* subtype = Find(&annotation, "Subtype");
  if (subtype && subtype->IsName("Popup")) return false;
  C_PDF_Object* flags = Find(&annotation, "F");
  if (flags && flags->type == kPdfNumber && (flags->ToInteger() & (kFlagHidden | kFlagNoView))) return false;

  std::unique_ptr<C_PDF_Object> rect = folio::TryResolve(store, Find(&annotation, "Rect"));
  if (!rect || rect->type != kPdfArray) return false;
  double v[4];
  const C_PDF_Object* e = rect->child.get();
  for (int i = 0; i < 4; ++i, e = e ? e->next.get() : nullptr) {
    if (!e || e->type != kPdfNumber) return false;
    v[i] = e->ToNumber();
    if (!std::isfinite(v[i]) || std::fabs(v[i]) > kMaxCoordinate) return false;
  }
  out.rect[0] = float(std::min(v[0], v[2]));
  out.rect[1] = float(std::min(v[1], v[3]));
  out.rect[2] = float(std::max(v[0], v[2]));
  out.rect[3] = float(std::max(v[1], v[3]));
  if (!(out.rect[2] > out.rect[0]) || !(out.rect[3] > out.rect[1])) return false;

  std::unique_ptr<C_PDF_Object> appearance = folio::TryResolve(store, Find(&annotation, "AP"));
  C_PDF_Object* normal = appearance && appearance->IsDictionary() ? Find(appearance.get(), "N") : nullptr;
  if (!Present(normal)) return false;
  out.normal = folio::CopyOne(*normal);
  C_PDF_Object* state = Find(&annotation, "AS");
  if (state && state->type == kPdfName) out.state = state->Text();
  return true;
}

}  // namespace

C_PDF_Annotation::C_PDF_Annotation(std::unique_ptr<C_PDF_Object> resolved) : dictionary(std::move(resolved)) {
  const C_PDF_Object* d = dictionary.get();
  Type = Find(d, "Type");
  Subtype = Find(d, "Subtype");
  Contents = Find(d, "Contents");
  P = Find(d, "P");
  Rect = Find(d, "Rect");
  NM = Find(d, "NM");
  M = Find(d, "M");
  F = Find(d, "F");
  BS = Find(d, "BS");
  Border = Find(d, "Border");
  AP = Find(d, "AP");
  AS = Find(d, "AS");
  A = Find(d, "A");
  AA = Find(d, "AA");
  StructParent = Find(d, "StructParent");
  OC = Find(d, "OC");
  C = Find(d, "C");
}

C_PDF_LinkAnnotation::C_PDF_LinkAnnotation(std::unique_ptr<C_PDF_Object> resolved, C_PDF_ObjectStore* store,
                                           int32_t keyNumber, int32_t keyGeneration)
    : C_PDF_Annotation(std::move(resolved)) {
  // Writers put the action, its URI string and the rectangle's numbers in objects of their own as
  // often as not; each is followed, and one that cannot be read gives no link rather than failing
  // the page. A string is decrypted with the key of the object that holds it.
  std::unique_ptr<C_PDF_Object> actionHolder, targetHolder, rectHolder;
  const C_PDF_Object* action = Direct(store, A, actionHolder);
  if (action && action->IsDictionary()) {
    KeyFor(*action, keyNumber, keyGeneration, keyNumber, keyGeneration);
    C_PDF_Object* target = Find(action, "URI");
    if (target && target->type == kPdfReference) {
      targetHolder = folio::TryResolve(store, target);
      target = targetHolder.get();
      if (target) KeyFor(*target, keyNumber, keyGeneration, keyNumber, keyGeneration);
    }
    if (target) {
      DecryptedText(*target, store, keyNumber, keyGeneration);
      uri = UriText(*target);
    }
  }

  const C_PDF_Object* r = Direct(store, Rect, rectHolder);
  if (r && r->type == kPdfArray) {
    const C_PDF_Object* e = r->child.get();
    for (int i = 0; i < 4 && e; ++i, e = e->next.get()) {
      std::unique_ptr<C_PDF_Object> number;
      rect[i] = ToFloat(Direct(store, e, number));
    }
  }
  ReadQuads(store, Find(dictionary.get(), "QuadPoints"));
}

void C_PDF_LinkAnnotation::ReadQuads(C_PDF_ObjectStore* store, const C_PDF_Object* entry) {
  std::unique_ptr<C_PDF_Object> holder;
  const C_PDF_Object* array = Direct(store, entry, holder);
  if (!array || array->type != kPdfArray) return;
  std::vector<double> v;
  for (const C_PDF_Object* e = array->child.get(); e; e = e->next.get()) {
    if (v.size() == 8 * kMaxQuads) return;
    std::unique_ptr<C_PDF_Object> number;
    const C_PDF_Object* n = Direct(store, e, number);
    if (!n || n->type != kPdfNumber) return;
    v.push_back(n->ToNumber());
    if (!std::isfinite(v.back()) || std::fabs(v.back()) > kMaxCoordinate) return;
  }
  if (v.empty() || v.size() % 8 != 0) return;
  const double left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
  const double bottom = std::min(rect[1], rect[3]), top = std::max(rect[1], rect[3]);
  // Producers round the two entries, or draw the rectangle a border's width wider, each their own
  // way: a point within a point of the rectangle still lies in it.
  constexpr double kSlack = 1.0;
  std::vector<float> boxes;
  for (size_t q = 0; q < v.size(); q += 8) {
    double x0 = v[q], x1 = v[q], y0 = v[q + 1], y1 = v[q + 1];
    for (size_t k = 2; k < 8; k += 2) {
      x0 = std::min(x0, v[q + k]), x1 = std::max(x1, v[q + k]);
      y0 = std::min(y0, v[q + k + 1]), y1 = std::max(y1, v[q + k + 1]);
    }
    if (!(x1 > x0 && y1 > y0)) return;
    if (x0 < left - kSlack || x1 > right + kSlack || y0 < bottom - kSlack || y1 > top + kSlack) return;
    boxes.insert(boxes.end(), {float(x0), float(y0), float(x1), float(y1)});
  }
  quads = std::move(boxes);
}

C_PDF_FormField::C_PDF_FormField(std::unique_ptr<C_PDF_Object> resolved, C_PDF_FormFieldContext& context,
                                 int depth)
    : C_PDF_Annotation(std::move(resolved)) {
  C_PDF_ObjectStore* store = context.store;
  const C_PDF_Object* d = dictionary.get();
  Kids = Find(d, "Kids");
  FT = Find(d, "FT");
  Ff = Find(d, "Ff");
  V = Find(d, "V");
  Q = Find(d, "Q");
  Opt = Find(d, "Opt");
  H = Find(d, "H");
  MK = Find(d, "MK");
  kind = FieldKind(FT);
  fieldFlags = Ff ? Ff->ToInteger() : 0;
  annotationFlags = F ? F->ToInteger() : 0;

  int32_t number, generation;
  KeyFor(*dictionary, context.fallbackNumber, context.fallbackGeneration, number, generation);

  // Each entry that refers to an object which cannot be read is left out alone: the rest of the
  // field, and the fields beside it, are still read.
  if (Present(AP) && store) {
    appearance = folio::TryResolve(store, AP);
    C_PDF_Object* normal = Find(appearance.get(), "N");
    if (Present(normal)) normalAppearance = folio::TryResolve(store, normal);
  }
  if (Present(MK) && store) {
    characteristics = folio::TryResolve(store, MK);
    if (C_PDF_Object* ca = Find(characteristics.get(), "CA")) {
      int32_t n, g;
      KeyFor(*characteristics, number, generation, n, g);
      caption = DecryptedText(*ca, store, n, g);
    }
  }
  if (Present(V) && store) {
    value = folio::TryResolve(store, V);
    if (value) {
      int32_t n, g;
      KeyFor(*value, number, generation, n, g);
      valueText = DecryptedText(*value, store, n, g);
    }
  }

  if (!Kids || !store || depth >= kMaxDepth) return;
  std::unique_ptr<C_PDF_Object> kids = folio::TryResolve(store, Kids);
  if (!kids || kids->type != kPdfArray) return;
  // Direct kids are encrypted with the key of the object holding the Kids array.
  int32_t kidsNumber, kidsGeneration;
  KeyFor(*kids, number, generation, kidsNumber, kidsGeneration);
  for (const C_PDF_Object* kid = kids->child.get(); kid; kid = kid->next.get()) {
    if (kid->type == kPdfReference && !context.visited.insert({kid->number, kid->generation}).second) continue;
    std::unique_ptr<C_PDF_Object> child = folio::TryResolveOne(store, *kid);
    if (!child) continue;
    const int32_t savedNumber = context.fallbackNumber, savedGeneration = context.fallbackGeneration;
    context.fallbackNumber = kidsNumber;
    context.fallbackGeneration = kidsGeneration;
    children.push_back(std::make_unique<C_PDF_FormField>(std::move(child), context, depth + 1));
    context.fallbackNumber = savedNumber;
    context.fallbackGeneration = savedGeneration;
  }
}

C_PDF_AnnotationList::C_PDF_AnnotationList(const C_PDF_Object* annots, C_PDF_ObjectStore* store, bool allFields,
                                           int32_t ownerNumber, int32_t ownerGeneration) {
  if (!annots || !store) return;
  // An array, or an element, that cannot be read costs only itself: the page keeps its other
  // annotations, and the document its pages.
  annotations = folio::TryResolve(store, annots);
  if (!annotations || annotations->type != kPdfArray) return;
  int32_t arrayNumber, arrayGeneration;
  KeyFor(*annotations, ownerNumber, ownerGeneration, arrayNumber, arrayGeneration);

  C_PDF_FormFieldContext context;
  context.store = store;
  for (const C_PDF_Object* element = annotations->child.get(); element; element = element->next.get()) {
    std::unique_ptr<C_PDF_Object> resolved = folio::TryResolveOne(store, *element);
    if (!resolved) continue;
    // A direct annotation's strings use the key of the object holding the array.
    int32_t number, generation;
    KeyFor(*resolved, arrayNumber, arrayGeneration, number, generation);
    if (!allFields && appearances.size() < kMaxAppearances) {
      C_PDF_AnnotationAppearance drawn;
      if (ReadAppearance(*resolved, store, drawn)) appearances.push_back(std::move(drawn));
    }
    C_PDF_Object* subtype = Find(resolved.get(), "Subtype");
    if (subtype && subtype->IsName("Link")) {
      auto link = std::make_unique<C_PDF_LinkAnnotation>(std::move(resolved), store, number, generation);
      if (!link->uri.empty()) links[linkCount++] = std::move(link);
    } else if (allFields || (subtype && subtype->IsName("Widget"))) {
      if (element->type == kPdfReference) context.visited.insert({element->number, element->generation});
      context.fallbackNumber = number;
      context.fallbackGeneration = generation;
      formFields.push_back(std::make_unique<C_PDF_FormField>(std::move(resolved), context));
    }
  }
}

std::string C_PDF_AnnotationList::GetLinkUri(int32_t key) const {
  auto it = links.find(key);
  return it == links.end() ? std::string() : it->second->uri;
}

void C_PDF_AnnotationList::GetLinkRect(int32_t key, float& x1, float& y1, float& x2, float& y2) const {
  auto it = links.find(key);
  if (it == links.end()) {
    x1 = y1 = x2 = y2 = 0.0f;
    return;
  }
  x1 = it->second->rect[0];
  y1 = it->second->rect[1];
  x2 = it->second->rect[2];
  y2 = it->second->rect[3];
}

const std::vector<float>& C_PDF_AnnotationList::GetLinkQuads(int32_t key) const {
  static const std::vector<float> none;
  auto it = links.find(key);
  return it == links.end() ? none : it->second->quads;
}
