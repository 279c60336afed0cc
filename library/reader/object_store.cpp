#include "reader/object_store.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "reader/byte_scan.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/xref.h"

namespace {
// Bytes that ReadStreamBytes skips before the data: through the first LF, or a lone CR.
int32_t LineEndLength(C_PDF_ByteSource* source, int32_t from) {
  uint8_t c;
  for (int32_t p = from; source->GetByte(c, p); ++p) {
    if (c == '\n') return p - from + 1;
    if (c == '\r') {
      uint8_t n;
      return p - from + ((source->GetByte(n, p + 1) && n == '\n') ? 2 : 1);
    }
  }
  return 0;
}

struct DepthGuard {
  int& depth;
  explicit DepthGuard(int& d) : depth(d) { ++depth; }
  ~DepthGuard() { --depth; }
};

struct LoadingGuard {
  std::set<std::pair<int32_t, int32_t>>& set;
  std::pair<int32_t, int32_t> key;
  ~LoadingGuard() { set.erase(key); }
};
}  // namespace

C_PDF_ObjectStore::C_PDF_ObjectStore(C_PDF_XRef* x, C_PDF_Lexer* l, C_PDF_SecurityHandler* s)
    : xref(x), lexer(l), security(s) {}

C_PDF_ObjectStore::~C_PDF_ObjectStore() = default;

C_PDF_Object* C_PDF_ObjectStore::Resolve(const C_PDF_Object* object, bool flag) {
  if (!object) return nullptr;
  if (object->type != kPdfReference) return new C_PDF_Object(*object);
  auto target = std::make_unique<C_PDF_Object>();
  LoadObject(object->number, *target, object->generation, flag);
  return target.release();
}

void C_PDF_ObjectStore::LoadObject(int32_t number, C_PDF_Object& target, int32_t generation, bool) {
  if (depth_ >= kMaxDepth) throw C_PDF_Exception{1};
  DepthGuard depthGuard{depth_};
  const C_PDF_XRefEntry* entry = xref ? xref->Find(number, generation) : nullptr;
  if (!entry && xref) entry = xref->FindByScan(number, generation);
  if (!entry) throw C_PDF_Exception{1};
  std::pair<int32_t, int32_t> key{number, generation};
  if (!loading_.insert(key).second) throw C_PDF_Exception{1};
  LoadingGuard guard{loading_, key};
  const C_PDF_XRefEntry e = *entry;  // the list may grow while loading
  target.Clear();
  target.number = number;
  target.generation = generation;
  try {
    if (e.objectStream != 0)
      LoadFromObjectStream(e.objectStream, e.offset, number, target);
    else
      LoadFromFile(number, generation, e.offset, target);
  } catch (const C_PDF_Exception&) {
    // The listed place holds another object (or none): the scan may know where this one is (it
    // knows only objects in the file itself).
    const C_PDF_XRefEntry* found = xref->FindByScan(number, generation);
    if (!found || (found->objectStream == e.objectStream && found->offset == e.offset)) throw;
    const int32_t offset = found->offset;
    target.Clear();
    target.number = number;
    target.generation = generation;
    LoadFromFile(number, generation, offset, target);
  }
}

bool C_PDF_ObjectStore::LoadObjectAt(int32_t offset, C_PDF_Object& target) {
  if (depth_ >= kMaxDepth) throw C_PDF_Exception{1};
  DepthGuard depthGuard{depth_};
  lexer->position = offset == INT32_MIN ? INT32_MIN : offset - 1;
  C_PDF_Object number, generation;
  if (!lexer->ReadObject(number) || number.type != kPdfNumber || !lexer->ReadObject(generation) ||
      generation.type != kPdfNumber)
    return false;
  std::pair<int32_t, int32_t> key{number.ToInteger(), generation.ToInteger()};
  if (!loading_.insert(key).second) throw C_PDF_Exception{1};
  LoadingGuard guard{loading_, key};
  target.Clear();
  LoadFromFile(key.first, key.second, offset, target);
  return true;
}

int32_t C_PDF_ObjectStore::FindEndstream(int32_t from) {
  C_PDF_ByteSource* source = lexer->Source();
  const int32_t limit = source->length - 8;
  auto next = endstreamAfter_.upper_bound(from);
  if (next != endstreamAfter_.begin()) {
    auto known = std::prev(next);
    // No "endstream" starts between that search's start and its hit, so it is this one's too.
    if (known->second < 0 || known->second >= from) return known->second;
  }
  // Search up to where a remembered search began; past it, that search's answer holds.
  int32_t hit;
  if (next == endstreamAfter_.end()) {
    hit = folio::FindForward(source, from, limit, "endstream");
    endstreamSearched_ += int64_t(std::max(limit, from)) - from;
  } else {
    hit = folio::FindForward(source, from, std::min(limit, next->first + 1), "endstream");
    endstreamSearched_ += int64_t(std::min(limit, next->first + 1)) - from;
    if (hit < 0) hit = next->second;
  }
  endstreamAfter_[from] = hit;
  return hit;
}

void C_PDF_ObjectStore::IndexByNumber(DecodedObjectStream& stream) {
  stream.indexed = true;
  C_PDF_MemorySource source(stream.data.data(), int32_t(stream.data.size()));
  C_PDF_Lexer reader(&source);
  // The table is the pairs of numbers before the first object: reading stops at First, or at the
  // first token that is not a number.
  C_PDF_Object n, o;
  while (int64_t(reader.position) + 1 < stream.first && reader.ReadObject(n) && n.type == kPdfNumber &&
         reader.ReadObject(o) && o.type == kPdfNumber)
    stream.offsetByNumber.emplace(n.ToInteger(), o.ToInteger());
}

void C_PDF_ObjectStore::LoadFromObjectStream(int32_t streamNumber, int32_t index, int32_t number,
                                             C_PDF_Object& target) {
  if (cached_.number != streamNumber) {
    // An object stream must itself lie in the file: one inside another object stream is refused.
    const C_PDF_XRefEntry* holder = xref->Find(streamNumber, 0);
    if (!holder) holder = xref->FindByScan(streamNumber, 0);
    if (!holder || holder->objectStream != 0) throw C_PDF_Exception{1};
    C_PDF_Object reference;
    reference.type = kPdfReference;
    reference.number = streamNumber;
    reference.generation = 0;
    // The object stream is read whole, even when a Length is what is being looked for in it.
    const int savedLength = resolvingLength_;
    resolvingLength_ = 0;
    std::unique_ptr<C_PDF_Object> stream;
    try {
      stream.reset(Resolve(&reference));
    } catch (...) {
      resolvingLength_ = savedLength;
      throw;
    }
    resolvingLength_ = savedLength;
    DecodedObjectStream decoded;
    decoded.number = streamNumber;
    C_PDF_Object* first;
    stream->Lookup("First", first);
    decoded.first = first ? first->ToInteger() : 0;
    if (stream->type == kPdfStream) {
      uint8_t* raw = nullptr;
      int32_t size = DecodeStream(&raw, stream.get(), this, 0);
      std::unique_ptr<uint8_t[]> owned(raw);
      if (size > 0 && raw) decoded.data.assign(raw, raw + size);
    }
    cached_ = std::move(decoded);
  }
  C_PDF_MemorySource source(cached_.data.data(), int32_t(cached_.data.size()));
  C_PDF_Lexer reader(&source);
  if (index < 0) index = 0;
  // The object's (number, offset) is pair number `index` of the table at the stream's start. Pairs
  // are read as far as asked, and the reading resumes where it stopped. Past the table's end the
  // last values read stand.
  C_PDF_Object n, o;
  reader.position = cached_.tablePosition;
  while (!cached_.tableEnded && cached_.pairs.size() <= size_t(index)) {
    std::pair<int32_t, int32_t> pair = cached_.pairs.empty() ? std::pair<int32_t, int32_t>{0, 0} : cached_.pairs.back();
    bool got = reader.ReadObject(n);
    if (got) pair.first = n.ToInteger();
    got = reader.ReadObject(o) && got;
    if (got) pair.second = o.ToInteger();
    cached_.pairs.push_back(pair);
    if (!got) cached_.tableEnded = true;
  }
  cached_.tablePosition = reader.position;
  const std::pair<int32_t, int32_t> pair =
      size_t(index) < cached_.pairs.size() ? cached_.pairs[size_t(index)]
                                           : (cached_.pairs.empty() ? std::pair<int32_t, int32_t>{0, 0} : cached_.pairs.back());
  int32_t offset = pair.second;
  if (pair.first != number) {
    // The pair listed holds another object: an index written in too few bytes wraps past its
    // largest value (65,535 in two), and a damaged table lists the wrong pair. The table says
    // where the object itself lies, if the stream holds it.
    if (!cached_.indexed) IndexByNumber(cached_);
    const auto found = cached_.offsetByNumber.find(number);
    if (found == cached_.offsetByNumber.end()) throw C_PDF_Exception{1};
    offset = found->second;
  }
  int64_t at = int64_t(cached_.first) + offset - 1;
  reader.position = int32_t(std::clamp<int64_t>(at, -1, INT32_MAX - 1));
  reader.ReadObject(target);
}

void C_PDF_ObjectStore::LoadFromFile(int32_t number, int32_t generation, int32_t offset, C_PDF_Object& target) {
  lexer->position = offset == INT32_MIN ? INT32_MIN : offset - 1;
  C_PDF_Object header;
  lexer->ReadObject(header);
  if (header.type != kPdfNumber || header.ToInteger() != number) throw C_PDF_Exception{1};
  lexer->ReadObject(header);
  if (header.type != kPdfNumber || header.ToInteger() != generation) throw C_PDF_Exception{1};
  lexer->ReadObject(header);  // "obj", not examined
  lexer->ReadObject(target);
  target.number = number;
  target.generation = generation;
  C_PDF_Object token;
  lexer->ReadObject(token);
  if (!token.IsKeyword("stream") || !target.IsDictionary()) return;
  // Loaded as another stream's Length: a stream is no number, so its own Length and data are not
  // read. A chain of streams whose Lengths name each other thus costs two loads per stream.
  if (resolvingLength_ > 0) return;

  const int32_t remembered = lexer->position;  // the last letter of "stream"
  C_PDF_ByteSource* source = lexer->Source();
  C_PDF_Object* lengthValue;
  bool hasLength = target.Lookup("Length", lengthValue) && lengthValue;
  int64_t length = 0;
  if (hasLength) {
    if (lengthValue->type == kPdfReference) {
      // A Length that cannot be loaded is measured like a missing one.
      DepthGuard asLength{resolvingLength_};
      try {
        std::unique_ptr<C_PDF_Object> resolved(Resolve(lengthValue));
        hasLength = resolved->type == kPdfNumber;
        length = resolved->ToInteger();
      } catch (const C_PDF_Exception&) {
        hasLength = false;
      }
    } else {
      length = lengthValue->ToInteger();
    }
  }
  target.type = kPdfStream;
  // Check the declared length against the distance to "endstream", counted from the last letter of
  // "stream": a right Length is always within 5 of it. A wrong or missing one is replaced by the
  // bytes that really lie between the data's start and "endstream".
  const int32_t dataStart = remembered + 1 + LineEndLength(source, remembered + 1);
  int32_t end = FindEndstream(remembered);
  if (end >= 0) {
    int64_t d = int64_t(end) - remembered;
    if (!hasLength || std::llabs(length - d) > 5) length = int64_t(end) - dataStart;
  } else if (!hasLength) {
    length = int64_t(source->length) - dataStart;  // no Length and no "endstream": the rest of the file
  }
  // Never more than the file holds after the data's start.
  length = std::clamp<int64_t>(length, 0, std::max<int64_t>(0, int64_t(source->length) - dataStart));
  lexer->position = remembered;
  ReadStreamBytes(target.text, int32_t(length));
  target.length = int32_t(target.text.size());
}

void C_PDF_ObjectStore::ReadStreamBytes(std::string& buffer, int32_t count) {
  // Skip to the end of the keyword's line: through the first LF, or a lone CR.
  uint8_t c;
  while (lexer->ReadByte(c)) {
    if (c == '\n') break;
    if (c == '\r') {
      uint8_t n;
      if (lexer->PeekByte(lexer->position + 1, n) && n == '\n') lexer->ReadByte(n);
      break;
    }
  }
  buffer.clear();
  buffer.reserve(size_t(std::max(count, 0)));
  C_PDF_ByteSource* source = lexer->Source();
  int32_t from = lexer->position + 1;
  while (int32_t(buffer.size()) < count) {
    const uint8_t* data;
    int32_t start, end;
    if (!source->Span(from, data, start, end)) break;
    int32_t take = std::min<int32_t>(end - from, count - int32_t(buffer.size()));
    buffer.append(reinterpret_cast<const char*>(data + (from - start)), size_t(take));
    from += take;
  }
  lexer->position = from - 1;
}

namespace folio {

// Loads a reference, or copies a direct value without the siblings that follow it.
std::unique_ptr<C_PDF_Object> ResolveOne(C_PDF_ObjectStore* store, const C_PDF_Object& value) {
  if (value.type == kPdfReference) return store->ResolveOwned(&value);
  return CopyOne(value);
}

std::unique_ptr<C_PDF_Object> TryResolveOne(C_PDF_ObjectStore* store, const C_PDF_Object& value) {
  if (value.type != kPdfReference) return CopyOne(value);
  return TryResolve(store, &value);
}

std::unique_ptr<C_PDF_Object> TryResolve(C_PDF_ObjectStore* store, const C_PDF_Object* value) {
  if (!value || !store) return nullptr;
  try {
    return store->ResolveOwned(value);
  } catch (const C_PDF_Exception&) {
    return nullptr;
  }
}

std::unique_ptr<C_PDF_Object> CopyOne(const C_PDF_Object& source) {
  auto copy = std::make_unique<C_PDF_Object>();
  copy->number = source.number;
  copy->generation = source.generation;
  copy->type = source.type;
  copy->length = source.length;
  if (source.length != -1)
    copy->text.assign(source.text.data(), std::min<size_t>(source.text.size(), size_t(source.length)));
  if (source.child) copy->child = std::make_unique<C_PDF_Object>(*source.child);
  if (source.entries) copy->entries = std::make_unique<C_PDF_DictEntry>(*source.entries);
  return copy;
}

}  // namespace folio
