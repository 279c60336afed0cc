#include "reader/xref.h"

#include <algorithm>
#include <climits>
#include <functional>
#include <string>

#include "common/internal_error.h"
#include "common/pdf_number.h"
#include "reader/byte_scan.h"
#include "reader/byte_source.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/object_store.h"

namespace {

uint64_t Key(int32_t number, int32_t generation) { return (uint64_t(uint32_t(number)) << 32) | uint32_t(generation); }

// A file offset in the lexer's convention (one before the first byte), without overflow.
int32_t OneBefore(int32_t offset) { return offset == INT32_MIN ? INT32_MIN : offset - 1; }

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }


}  // namespace

// ---- trailer reader ------------------------------------------------------------------------

namespace {

// Whether the last "startxref" (at `keyword`) names a cross-reference stream ("N G obj" stands at
// its offset). Then that stream is the newest section, even when an older classic trailer comes
// later in the file than the stream itself.
bool NamesStreamSection(C_PDF_Lexer* lexer, int32_t keyword) {
  C_PDF_Object token;
  lexer->position = keyword - 1;
  lexer->ReadObject(token);
  if (!lexer->ReadObject(token) || token.type != kPdfNumber) return false;
  const int32_t at = token.ToInteger();
  if (at < 0 || at >= lexer->Source()->length) return false;
  lexer->position = at - 1;
  C_PDF_Object number, generation, word;
  return lexer->ReadObject(number) && number.type == kPdfNumber && lexer->ReadObject(generation) &&
         generation.type == kPdfNumber && lexer->ReadObject(word) && word.IsKeyword("obj");
}

}  // namespace

C_PDF_Trailer::C_PDF_Trailer(C_PDF_Lexer* lex) : lexer(lex), dictionary(std::make_unique<C_PDF_Object>()) {
  C_PDF_ByteSource* source = lexer->Source();
  C_PDF_Object token;
  int32_t at = folio::FindLast(source, "trailer");
  const int32_t keyword = folio::FindLast(source, "startxref");
  if (at >= 0 && !(keyword > at && NamesStreamSection(lexer, keyword))) {
    lexer->position = at - 1;
    lexer->ReadObject(token);
    lexer->ReadObject(*dictionary);
    lexer->ReadObject(token);
    lexer->ReadObject(token);
    startxref = token.ToInteger();
  } else {
    at = keyword;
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
  if (!dictionary->IsDictionary()) dictionary->Clear();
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
  ReadChain(trailer->startxref);
  if (trailer->Prev) ReadChain(trailer->Prev->ToInteger());
  if (entries_.empty() || !trailer->Root) Repair();
}

C_PDF_XRef::~C_PDF_XRef() = default;

const C_PDF_XRefEntry* C_PDF_XRef::Find(int32_t number, int32_t generation) const {
  auto it = first_.find(Key(number, generation));
  if (it != first_.end()) return &entries_[it->second];
  it = scanned_.find(Key(number, generation));
  return it == scanned_.end() ? nullptr : &entries_[it->second];
}

const C_PDF_XRefEntry* C_PDF_XRef::FindByScan(int32_t number, int32_t generation) {
  RebuildByScan();
  auto it = scanned_.find(Key(number, generation));
  return it == scanned_.end() ? nullptr : &entries_[it->second];
}

bool C_PDF_XRef::HasPlainTrailer() const {
  for (const auto& t : trailers_) {
    C_PDF_Object* v;
    if (t && t->Lookup("Root", v) && !t->Lookup("Encrypt", v)) return true;
  }
  return false;
}

void C_PDF_XRef::Append(const C_PDF_XRefEntry& e) {
  first_.emplace(Key(e.number, e.generation), entries_.size());
  entries_.push_back(e);
}

void C_PDF_XRef::StoreTrailer(std::unique_ptr<C_PDF_Object> dictionary, bool borrowed) {
  if (trailers_.size() < size_t(kTrailerSlots))
    trailers_.push_back(std::move(dictionary));
  else if (borrowed)
    keptPastSlots_.push_back(std::move(dictionary));
}

void C_PDF_XRef::ReadSection(int32_t offset) { ReadChain(int64_t(offset) + 1); }

void C_PDF_XRef::ReadChain(int64_t start) {
  // Iterative, newest first: the links of a section are followed after the section itself, its
  // XRefStm before its Prev, so the first entry listed for an object is its newest definition.
  std::vector<int64_t> pending{start};
  bool damaged = false;
  while (!pending.empty()) {
    const int64_t at = pending.back();
    pending.pop_back();
    if (!visited_.insert(at).second) continue;  // a chain that comes back ends
    if (sectionsRead_ >= kMaxSections) break;
    ++sectionsRead_;
    Links links;
    if (!ReadSectionAt(at, links)) damaged = true;
    if (links.prev >= 0) pending.push_back(links.prev);
    if (links.xrefStm >= 0) pending.push_back(links.xrefStm);
  }
  if (damaged) Repair();
}

bool C_PDF_XRef::ReadSectionAt(int64_t at, Links& links) {
  if (at < 0 || at >= lexer->Source()->length) return false;
  lexer->position = int32_t(at) - 1;
  C_PDF_Object token;
  lexer->ReadObject(token);
  if (token.IsKeyword("xref")) return ReadClassicSection(links);
  if (token.IsKeyword("startxref")) {
    // The trailer reader found no classic trailer: the keyword's number names the newest stream.
    if (!lexer->ReadObject(token) || token.type != kPdfNumber) return false;
    links.prev = token.ToInteger();
    return true;
  }
  if (token.type == kPdfNumber) return ReadStreamSection(int32_t(at), links);
  return false;
}

bool C_PDF_XRef::ReadClassicSection(Links& links) {
  int32_t current = -1;
  int32_t remaining = 1;
  C_PDF_Object a, b, c;
  bool read = false;
  while (true) {
    if (!lexer->ReadObject(a) || a.type != kPdfNumber) {
      // The rows have ended: the trailer follows (its keyword has just been read).
      read = ReadTrailer(false);
      break;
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
      read = ReadTrailer(false);
      break;
    }
    if (remaining < 0) {
      read = ReadTrailer(false);
      break;
    }
  }
  links = pending_;
  pending_ = Links{};
  return read;
}

void C_PDF_XRef::CompleteTrailer(const C_PDF_Object& dictionary, bool& borrowed) {
  C_PDF_Object* v;
  if (!trailer->Encrypt && dictionary.Lookup("Encrypt", v)) {
    trailer->Encrypt = v;
    encrypted = true;
    borrowed = true;
  }
  if (!trailer->Root && dictionary.Lookup("Root", v)) {
    trailer->Root = v;
    borrowed = true;
  }
  if (!trailer->ID && dictionary.Lookup("ID", v)) {
    trailer->ID = v;
    borrowed = true;
  }
}

bool C_PDF_XRef::ReadTrailer(bool repairing) {
  auto dictionary = std::make_unique<C_PDF_Object>();
  lexer->ReadObject(*dictionary);
  switch (dictionary->type) {
    case kPdfBoolean: case kPdfNumber: case kPdfString: case kPdfName: case kPdfNull:
    case kPdfReference: case kPdfKeyword: case kPdfEndDictionary: case kPdfEndArray:
      return false;
    default:
      break;
  }
  bool borrowed = false;
  CompleteTrailer(*dictionary, borrowed);
  if (!repairing) {
    C_PDF_Object* v;
    if (dictionary->Lookup("Prev", v) && v && v->type == kPdfNumber) pending_.prev = v->ToInteger();
    // A hybrid file lists some objects only in the stream its XRefStm names.
    if (dictionary->Lookup("XRefStm", v) && v && v->type == kPdfNumber) pending_.xrefStm = v->ToInteger();
  }
  StoreTrailer(std::move(dictionary), borrowed);
  return true;
}

bool C_PDF_XRef::ReadStreamSection(int32_t at, Links& links) {
  C_PDF_ObjectStore store(this, lexer, nullptr);
  EnsureDecodeScratch(DecodeScratch1);
  auto stream = std::make_unique<C_PDF_Object>();
  try {
    if (!store.LoadObjectAt(at, *stream)) return false;
  } catch (const C_PDF_Exception&) {
    return false;
  }
  C_PDF_Object* type;
  if (stream->type != kPdfStream || !stream->Lookup("Type", type) || !type || !type->IsName("XRef")) return false;
  C_PDF_Object* v;
  if (stream->Lookup("Prev", v) && v && v->type == kPdfNumber) links.prev = v->ToInteger();
  ReadXRefRows(*stream, store);
  // The newest stream's dictionary holds the trailer entries of a file without classic trailers.
  bool borrowed = false;
  CompleteTrailer(*stream, borrowed);
  if (borrowed) keptPastSlots_.push_back(std::move(stream));
  return true;
}

void C_PDF_XRef::ReadXRefStream(const C_PDF_Object& reference) {
  C_PDF_ObjectStore store(this, lexer, nullptr);
  EnsureDecodeScratch(DecodeScratch1);
  std::unique_ptr<C_PDF_Object> stream;
  try {
    stream.reset(store.Resolve(&reference, false));
  } catch (const C_PDF_Exception&) {
    return;
  }
  if (stream && stream->type == kPdfStream) ReadXRefRows(*stream, store);
}

void C_PDF_XRef::ReadXRefRows(C_PDF_Object& stream, C_PDF_ObjectStore& store) {
  uint8_t* raw = nullptr;
  int32_t size;
  try {
    size = DecodeStream(&raw, &stream, &store, 1);
  } catch (const C_PDF_Exception&) {
    return;
  }
  std::unique_ptr<uint8_t[]> data(raw);
  if (size <= 0 || !data) return;

  int widths[3] = {0, 0, 0};
  C_PDF_Object* w;
  if (stream.Lookup("W", w) && w && w->type == kPdfArray) {
    int i = 0;
    for (C_PDF_Object* e = w->child.get(); e && i < 3; e = e->next.get(), ++i)
      widths[i] = std::clamp(e->ToInteger(), 0, 64);
  }
  const int rowSize = widths[0] + widths[1] + widths[2];
  if (rowSize == 0) return;
  // Index holds (first number, count) pairs, one per subsection; without it the rows are numbered
  // from 0 for as long as the data lasts.
  std::vector<std::pair<int64_t, int64_t>> subsections;
  C_PDF_Object* index;
  if (stream.Lookup("Index", index) && index && index->type == kPdfArray) {
    for (C_PDF_Object* e = index->child.get(); e && e->next; e = e->next->next.get())
      subsections.push_back({e->ToInteger(), e->next->ToInteger()});
  } else {
    subsections.push_back({0, INT64_MAX});
  }
  // Fields wider than 4 bytes keep their value saturated to the positive 32-bit range.
  auto field = [&](const uint8_t* p, int width) -> int64_t {
    uint64_t v = 0;
    for (int i = 0; i < width; ++i) v = std::min<uint64_t>((v << 8) | p[i], 0x7FFFFFFF);
    return int64_t(v);
  };
  int32_t at = 0;
  for (const auto& [firstNumber, count] : subsections) {
    for (int64_t k = 0; k < count && at + rowSize <= size; ++k, at += rowSize) {
      const int64_t number = firstNumber + k;
      if (number < 0 || number > INT32_MAX) continue;  // no such object: the row is skipped
      const uint8_t* row = data.get() + at;
      // A type field of width 0 means type 1 (an object in the file).
      const int64_t type = widths[0] ? field(row, widths[0]) : 1;
      const int64_t second = field(row + widths[0], widths[1]);
      const int64_t third = field(row + widths[0] + widths[1], widths[2]);
      if (type == 1)
        Append({int32_t(number), int32_t(third), 0, int32_t(second)});
      else if (type == 2)
        Append({int32_t(number), 0, int32_t(second), int32_t(third)});
    }
    if (at + rowSize > size) break;
  }
}

void C_PDF_XRef::Repair() {
  if (repaired) return;
  repaired = true;
  RebuildByScan();
  ScanTrailers();
  ScanXRefStreams();
  FindCatalog();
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
    // Whatever was read after the keyword is not scanned again, so the scan stays linear.
    from = std::max(lexer->position + 1, at + 1);
  }
}

std::vector<int32_t> C_PDF_XRef::ScannedNewestFirst() const {
  std::vector<int32_t> offsets;
  for (const auto& [key, i] : scanned_) offsets.push_back(entries_[i].offset);
  std::sort(offsets.begin(), offsets.end(), std::greater<int32_t>());
  return offsets;
}

bool C_PDF_XRef::NamesNearStart(int32_t offset, std::string_view name) const {
  // An object names its type near its start; looking no further keeps a scan over many objects
  // linear in the file.
  constexpr int32_t kLook = 512;
  C_PDF_ByteSource* source = lexer->Source();
  const int32_t limit = int32_t(std::min<int64_t>(int64_t(offset) + kLook, source->length));
  const int32_t hit = folio::FindForward(source, offset, limit, name);
  if (hit < 0) return false;
  uint8_t after;
  return !source->GetByte(after, hit + int32_t(name.size())) || C_PDF_Lexer::IsWhite(after) ||
         C_PDF_Lexer::IsDelimiter(after);
}

void C_PDF_XRef::ScanXRefStreams() {
  // Objects kept in object streams are listed only by cross-reference streams. Every object the
  // scan found that names the type XRef is read as one, newest (last in the file) first, and
  // without its Prev: the scan has found the older ones too.
  int read = 0;
  for (int32_t offset : ScannedNewestFirst()) {
    if (read >= kMaxSections) break;
    if (visited_.count(offset) || !NamesNearStart(offset, "/XRef")) continue;
    visited_.insert(offset);
    ++read;
    Links ignored;
    ReadStreamSection(offset, ignored);
  }
}

void C_PDF_XRef::FindCatalog() {
  // No trailer names the root: take the newest object that says it is the catalog.
  if (trailer->Root) return;
  int tried = 0;
  for (int32_t offset : ScannedNewestFirst()) {
    if (tried >= kMaxSections) break;
    if (!NamesNearStart(offset, "/Catalog")) continue;
    ++tried;
    C_PDF_ObjectStore store(this, lexer, nullptr);
    C_PDF_Object object;
    try {
      if (!store.LoadObjectAt(offset, object)) continue;
    } catch (const C_PDF_Exception&) {
      continue;
    }
    C_PDF_Object* type;
    if (!object.IsDictionary() || !object.Lookup("Type", type) || !type || !type->IsName("Catalog")) continue;
    auto root = std::make_unique<C_PDF_Object>();
    root->type = kPdfReference;
    root->number = object.number;
    root->generation = object.generation;
    trailer->Root = root.get();
    keptPastSlots_.push_back(std::move(root));
    return;
  }
}

namespace {
// The object number and generation that stand in [from, to) (at most a few bytes before "obj"),
// read by a lexer confined to those bytes, so that a string or array that begins there cannot
// make the scan read on through the file.
bool HeaderNumbers(C_PDF_ByteSource* source, int32_t from, int32_t to, int32_t& number, int32_t& generation) {
  std::string bytes;
  for (int32_t p = from; p < to; ++p) {
    uint8_t c;
    if (!source->GetByte(c, p)) return false;
    bytes.push_back(char(c));
  }
  C_PDF_MemorySource memory(reinterpret_cast<const uint8_t*>(bytes.data()), int32_t(bytes.size()));
  C_PDF_Lexer reader(&memory);
  C_PDF_Object n, g;
  if (!reader.ReadObject(n) || n.type != kPdfNumber || !reader.ReadObject(g) || g.type != kPdfNumber) return false;
  number = n.ToInteger();
  generation = g.ToInteger();
  return true;
}
}  // namespace

void C_PDF_XRef::RebuildByScan() {
  if (rebuilt) return;
  rebuilt = true;
  C_PDF_ByteSource* source = lexer->Source();
  const int32_t length = source->length;
  int32_t from = 1;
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
    int32_t number, generation;
    if (!HeaderNumbers(source, p + 1, o, number, generation)) continue;  // garbage in front of "obj"
    // A later definition in the file replaces an earlier one: it was written by a later update.
    scanned_[Key(number, generation)] = entries_.size();
    entries_.push_back({number, generation, 0, p + 1});
  }
}
