#include "reader/xref.h"

#include <algorithm>
#include <climits>

#include "common/internal_error.h"
#include "common/pdf_number.h"
#include "reader/byte_scan.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"

namespace {

uint64_t Key(int32_t number, int32_t generation) { return (uint64_t(uint32_t(number)) << 32) | uint32_t(generation); }

// A file offset in the lexer's convention (one before the first byte), without overflow.
int32_t OneBefore(int32_t offset) { return offset == INT32_MIN ? INT32_MIN : offset - 1; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Removes `offset` from a path set when the read at it ends, however it ends.
struct PathGuard {
  std::unordered_set<int32_t>& path;
  int32_t offset;
  ~PathGuard() { path.erase(offset); }
};

}  // namespace

// ---- trailer reader ------------------------------------------------------------------------

C_PDF_Trailer::C_PDF_Trailer(C_PDF_Lexer* lex) : lexer(lex), dictionary(std::make_unique<C_PDF_Object>()) {
  C_PDF_ByteSource* source = lexer->Source();
  C_PDF_Object token;
  int32_t at = folio::FindLast(source, "trailer");
  if (at >= 0) {
    lexer->position = at - 1;
    lexer->ReadObject(token);
    lexer->ReadObject(*dictionary);
    lexer->ReadObject(token);
    lexer->ReadObject(token);
    startxref = token.ToInteger();
  } else {
    at = folio::FindLast(source, "startxref");
    if (at < 0) throw C_PDF_Exception{2};
    startxref = at;
    lexer->position = at - 1;
    lexer->ReadObject(token);
    lexer->ReadObject(token);
    lexer->position = OneBefore(token.ToInteger());
    lexer->ReadObject(token);  // object number
    lexer->ReadObject(token);  // generation
    lexer->ReadObject(token);  // "obj"
    lexer->ReadObject(*dictionary);
  }
  C_PDF_Object* v;
  dictionary->Lookup("Size", v), Size = v;
  dictionary->Lookup("Prev", v), Prev = v;
  dictionary->Lookup("Root", v), Root = v;
  dictionary->Lookup("Encrypt", v), Encrypt = v;
  dictionary->Lookup("Info", v), Info = v;
  dictionary->Lookup("ID", v), ID = v;
  encrypted = Encrypt != nullptr;
}

// ---- cross-reference table -----------------------------------------------------------------

C_PDF_XRef::C_PDF_XRef(C_PDF_Trailer* t) : trailer(t), lexer(t->lexer) {
  ReadSection(trailer->startxref - 1);
  if (trailer->Prev) ReadSection(OneBefore(trailer->Prev->ToInteger()));
}

C_PDF_XRef::~C_PDF_XRef() = default;

const C_PDF_XRefEntry* C_PDF_XRef::Find(int32_t number, int32_t generation) const {
  auto it = first_.find(Key(number, generation));
  return it == first_.end() ? nullptr : &entries_[it->second];
}

void C_PDF_XRef::Append(const C_PDF_XRefEntry& e) {
  first_.emplace(Key(e.number, e.generation), entries_.size());
  entries_.push_back(e);
}

void C_PDF_XRef::DiscardEntries() {
  entries_.clear();
  first_.clear();
}

void C_PDF_XRef::StoreTrailer(std::unique_ptr<C_PDF_Object> dictionary, bool borrowed) {
  if (trailers_.size() < size_t(kTrailerSlots))
    trailers_.push_back(std::move(dictionary));
  else if (borrowed)
    keptPastSlots_.push_back(std::move(dictionary));
}

void C_PDF_XRef::ReadSection(int32_t offset) {
  if (offset > lexer->Source()->length) throw C_PDF_Exception{1};
  // A Prev chain that leads back to a section being read ends there.
  if (!sectionPath_.insert(offset).second) return;
  PathGuard guard{sectionPath_, offset};
  lexer->position = offset;
  C_PDF_Object token;
  lexer->ReadObject(token);
  if (token.IsKeyword("xref"))
    ReadClassicSection();
  else
    Repair(offset);
}

void C_PDF_XRef::ReadClassicSection() {
  int32_t current = -1;
  int32_t remaining = 1;
  C_PDF_Object a, b, c;
  while (true) {
    if (!lexer->ReadObject(a) || a.type != kPdfNumber) {
      // The rows have ended: the trailer follows (its keyword has just been read).
      ReadTrailer(false);
      return;
    }
    lexer->ReadObject(b);
    int32_t remembered = lexer->position;
    lexer->ReadObject(c);
    if (c.type == kPdfNumber) {
      current = a.ToInteger();
      remaining = b.ToInteger();
      lexer->position = remembered;
    } else if (c.IsKeyword("n")) {
      Append({current, b.ToInteger(), 0, a.ToInteger()});
      current = current == INT32_MAX ? current : current + 1;
      --remaining;
    } else if (c.IsKeyword("f")) {
      current = current == INT32_MAX ? current : current + 1;
      --remaining;
    } else if (c.IsKeyword("trailer")) {
      ReadTrailer(false);
      return;
    }
    if (remaining < 0) {
      ReadTrailer(false);
      return;
    }
  }
}

void C_PDF_XRef::ReadTrailer(bool repairing) {
  auto dictionary = std::make_unique<C_PDF_Object>();
  lexer->ReadObject(*dictionary);
  switch (dictionary->type) {
    case kPdfBoolean: case kPdfNumber: case kPdfString: case kPdfName: case kPdfNull:
    case kPdfReference: case kPdfKeyword: case kPdfEndDictionary: case kPdfEndArray:
      throw C_PDF_Exception{2};
    default:
      break;
  }
  C_PDF_Object* prev;
  C_PDF_Object* v;
  dictionary->Lookup("Size", prev);
  dictionary->Lookup("Prev", prev);
  bool borrowed = false;
  if (!trailer->Encrypt && dictionary->Lookup("Encrypt", v)) {
    trailer->Encrypt = v;
    encrypted = true;
    borrowed = true;
  }
  if (!trailer->Root && dictionary->Lookup("Root", v)) {
    trailer->Root = v;
    borrowed = true;
  }
  if (!trailer->ID && dictionary->Lookup("ID", v)) {
    trailer->ID = v;
    borrowed = true;
  }
  if (prev && !repairing) ReadSection(OneBefore(prev->ToInteger()));
  StoreTrailer(std::move(dictionary), borrowed);
}

void C_PDF_XRef::Repair(int32_t offset) {
  RebuildByScan();
  ScanTrailers();
  lexer->position = offset;
  C_PDF_Object token;
  lexer->ReadObject(token);
  if (!token.IsKeyword("startxref")) return;
  lexer->ReadObject(token);
  ReadXRefStreamAt(OneBefore(token.ToInteger()));
}

void C_PDF_XRef::ReadXRefStreamAt(int32_t position) {
  // A Prev chain of streams that leads back to a stream being read ends there.
  if (!streamPath_.insert(position).second) return;
  PathGuard guard{streamPath_, position};
  lexer->position = position;
  C_PDF_Object number, generation;
  lexer->ReadObject(number);
  lexer->ReadObject(generation);
  C_PDF_Object reference;
  reference.type = kPdfReference;
  reference.number = number.ToInteger();
  reference.generation = generation.ToInteger();
  ReadXRefStream(reference);
}

void C_PDF_XRef::ScanTrailers() {
  C_PDF_ByteSource* source = lexer->Source();
  const int32_t length = source->length;
  int32_t from = 1;
  while (true) {
    int32_t at = folio::FindForward(source, from, length, "trailer");
    if (at < 0) return;
    uint8_t before;
    if (!source->GetByte(before, at - 1) || !C_PDF_Lexer::IsWhite(before)) {
      from = at + 1;
      continue;
    }
    lexer->position = at + 6;
    ReadTrailer(true);
    from = std::max(lexer->position + 1, at + 1);
  }
}

void C_PDF_XRef::RebuildByScan() {
  if (rebuilt) return;
  rebuilt = true;
  DiscardEntries();
  C_PDF_ByteSource* source = lexer->Source();
  const int32_t length = source->length;
  int32_t from = 1;
  C_PDF_Object number, generation;
  while (true) {
    int32_t o = folio::FindForward(source, from, length, "obj");
    if (o < 0) return;
    from = o + 1;
    uint8_t before, after;
    if (!source->GetByte(before, o - 1) || !C_PDF_Lexer::IsWhite(before)) continue;
    if (!source->GetByte(after, o + 3)) continue;
    if (!C_PDF_Lexer::IsWhite(after) && after != '<' && after != '[' && after != '/') continue;
    // Walk back from the 'o' to the fourth byte that is not a digit: the number and generation
    // stand right after it.
    int32_t p = o;
    int nonDigits = 0;
    while (p >= 0) {
      uint8_t c;
      source->GetByte(c, p);
      if (!IsDigit(c) && ++nonDigits == 4) break;
      --p;
    }
    lexer->position = p;
    try {
      lexer->ReadObject(number);
      lexer->ReadObject(generation);
    } catch (const C_InternalError&) {
      continue;  // garbage in front of the header: no entry
    }
    Append({number.ToInteger(), generation.ToInteger(), 0, p + 1});
  }
}

void C_PDF_XRef::ReadXRefStream(const C_PDF_Object& reference) {
  C_PDF_ObjectStore store(this, lexer, nullptr);
  EnsureDecodeScratch(DecodeScratch1);
  std::unique_ptr<C_PDF_Object> stream(store.Resolve(&reference, false));
  if (!stream || stream->type != kPdfStream) return;
  C_PDF_Object* prev;
  if (stream->Lookup("Prev", prev) && prev) ReadXRefStreamAt(OneBefore(prev->ToInteger()));

  uint8_t* raw = nullptr;
  int32_t size = DecodeStream(&raw, stream.get(), &store, 1);
  std::unique_ptr<uint8_t[]> data(raw);
  if (size <= 0 || !data) return;

  int widths[3] = {0, 0, 0};
  C_PDF_Object* w;
  if (stream->Lookup("W", w) && w && w->type == kPdfArray) {
    int i = 0;
    for (C_PDF_Object* e = w->child.get(); e && i < 3; e = e->next.get(), ++i)
      widths[i] = std::clamp(e->ToInteger(), 0, 64);
  }
  const int rowSize = widths[0] + widths[1] + widths[2];
  if (rowSize == 0) return;
  int32_t number = 0;
  C_PDF_Object* index;
  if (stream->Lookup("Index", index) && index && index->type == kPdfArray && index->child)
    number = index->child->ToInteger();
  // Fields wider than 4 bytes keep their value saturated to the positive 32-bit range.
  auto field = [&](const uint8_t* p, int width) -> int64_t {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = std::min<uint64_t>((v << 8) | p[i], 0x7FFFFFFF);
    return int64_t(v);
  };
  for (int32_t at = 0; at + rowSize <= size; at += rowSize, ++number) {
    const uint8_t* row = data.get() + at;
    int64_t type = field(row, widths[0]);
    if (type != 2) continue;
    int64_t objectStream = field(row + widths[0], widths[1]);
    int64_t indexInStream = field(row + widths[0] + widths[1], widths[2]);
    Append({number, 0, int32_t(objectStream), int32_t(indexInStream)});
    if (number == INT32_MAX) break;
  }
}
