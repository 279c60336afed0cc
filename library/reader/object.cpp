/*
 * Copies, frees, searches and extends trees of PDF values. Copying and freeing follow sibling
 * chains and entry lists in loops and recurse only into nested values, so stack use grows with
 * nesting depth, not with list length. Both destructors and Clear free their links through
 * FreeChain.
 */
#include "reader/object.h"

#include "common/pdf_number.h"

namespace {
// Sibling chains and entry lists can be long; free them one link at a time so destruction never
// recurses along a chain. (Nesting depth is bounded by the lexer.)
template <typename T>
void FreeChain(std::unique_ptr<T>& head) {
  while (head) {
    // The rest is detached before the head is freed, so the head's destructor finds no next link
    // to follow.
    std::unique_ptr<T> rest = std::move(head->next);
    head.reset();
    head = std::move(rest);
  }
}
}  // namespace

C_PDF_Object::C_PDF_Object(const C_PDF_Object& other) { CopyFrom(other); }

C_PDF_Object& C_PDF_Object::operator=(const C_PDF_Object& other) {
  if (this != &other) {
    // Copied before Clear because `other` may lie inside this object, as when an array is replaced
    // by its own child; clearing first would free the source.
    C_PDF_Object copy(other);
    Clear();
    number = copy.number;
    generation = copy.generation;
    type = copy.type;
    length = copy.length;
    decrypted = copy.decrypted;
    text = std::move(copy.text);
    next = std::move(copy.next);
    child = std::move(copy.child);
    entries = std::move(copy.entries);
  }
  return *this;
}

C_PDF_Object::~C_PDF_Object() { Clear(); }

// Expects a freshly built object: links the source lacks are not reset here.
void C_PDF_Object::CopyFrom(const C_PDF_Object& other) {
  // Copies this object and then each following sibling in a loop.
  const C_PDF_Object* src = &other;
  C_PDF_Object* dst = this;
  while (true) {
    dst->number = src->number;
    dst->generation = src->generation;
    dst->type = src->type;
    dst->length = src->length;
    dst->decrypted = src->decrypted;
    // Only the meaningful bytes are copied: 10 bytes of text with length 4 give 4, and length -1
    // gives empty text.
    if (src->length != -1)
      dst->text.assign(src->text.data(), std::min<size_t>(src->text.size(), size_t(src->length)));
    else
      dst->text.clear();
    if (src->child) dst->child = std::make_unique<C_PDF_Object>(*src->child);
    if (src->entries) dst->entries = std::make_unique<C_PDF_DictEntry>(*src->entries);
    if (!src->next) break;
    dst->next = std::make_unique<C_PDF_Object>();
    dst = dst->next.get();
    src = src->next.get();
  }
}

void C_PDF_Object::Clear() {
  FreeChain(child);
  FreeChain(entries);
  FreeChain(next);
  type = kPdfNone;
  length = -1;
  decrypted = false;
}

bool C_PDF_Object::Lookup(std::string_view key, C_PDF_Object*& value) const {
  for (const C_PDF_DictEntry* e = entries.get(); e; e = e->next.get()) {
    // The stored key is compared up to its first zero byte. An entry without a value still counts
    // as found and yields null, so callers check both.
    if (e->key && std::string_view(e->key->text.c_str()) == key) {
      value = e->value.get();
      return true;
    }
  }
  value = nullptr;
  return false;
}

double C_PDF_Object::ToNumber() const {
  if (text.find('.') != std::string::npos) return folio::PdfReal(text.c_str());
  return folio::PdfInteger(text.c_str());
}

int32_t C_PDF_Object::ToInteger() const { return folio::PdfInteger(text.c_str()); }

// Walks the whole chain on each call, so building a long array this way takes quadratic time.
// Siblings already linked to the element come along.
void C_PDF_Object::AppendChild(std::unique_ptr<C_PDF_Object> element) {
  std::unique_ptr<C_PDF_Object>* slot = &child;
  while (*slot) slot = &(*slot)->next;
  *slot = std::move(element);
}

// A repeated key is not replaced: Lookup keeps returning the earlier entry.
void C_PDF_Object::AppendEntry(std::unique_ptr<C_PDF_Object> key, std::unique_ptr<C_PDF_Object> value) {
  auto entry = std::make_unique<C_PDF_DictEntry>();
  entry->key = std::move(key);
  entry->value = std::move(value);
  std::unique_ptr<C_PDF_DictEntry>* slot = &entries;
  while (*slot) slot = &(*slot)->next;
  *slot = std::move(entry);
}

C_PDF_DictEntry::C_PDF_DictEntry(const C_PDF_DictEntry& other) {
  const C_PDF_DictEntry* src = &other;
  C_PDF_DictEntry* dst = this;
  while (true) {
    if (src->key) dst->key = std::make_unique<C_PDF_Object>(*src->key);
    if (src->value) dst->value = std::make_unique<C_PDF_Object>(*src->value);
    if (!src->next) break;
    dst->next = std::make_unique<C_PDF_DictEntry>();
    dst = dst->next.get();
    src = src->next.get();
  }
}

C_PDF_DictEntry::~C_PDF_DictEntry() { FreeChain(next); }
