#include "content/cmap.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "common/text_tests.h"
#include "platform/files.h"
#include "reader/byte_source.h"
#include "reader/decode_stream.h"
#include "reader/exception.h"
#include "reader/lexer.h"
#include "reader/object_store.h"

namespace {

// What a parse fills: the codespace and the two kinds of lines of a ToUnicode or a CID CMap.
struct Lists {
  bool toUnicode;
  C_PDF_CMapRangeList* codespace;
  C_PDF_CMapRangeList* second;  // bfrange or cidrange (and cidchar) lines
  C_PDF_CMapRangeList* third;   // bfchar or notdefrange lines
};

// Token capacities: codes longer than these are cut to what a CMap line holds.
constexpr size_t kShortToken = 100;
constexpr size_t kLongToken = 514;

// The names of the CMaps whose reading is under way, outermost first; a usecmap of one of them
// would read it again forever.
struct UseChain {
  std::vector<std::string> names;
  int32_t entries = 0;  // lines and destinations read so far, over the whole chain
  int32_t longBoxes = 0;  // codespace lines of three or more bytes kept, over the whole chain
};

bool LoadNamedInto(const Lists& lists, std::string_view name, const std::string& folder, UseChain& chain);

class CMapParser {
 public:
  CMapParser(const Lists& lists, UseChain& chain, const std::string* folder)
      : lists_(lists), chain_(chain), folder_(folder) {}

  void Parse(std::string& data) {
    // Dictionaries such as the CIDSystemInfo are read as loose tokens, not as objects.
    for (size_t i = 0; i + 1 < data.size(); ++i)
      if (data[i] == '<' && data[i + 1] == '<') data[i] = data[i + 1] = ' ';
    if (data.size() > size_t(INT32_MAX)) return;
    C_PDF_MemorySource source(reinterpret_cast<const uint8_t*>(data.data()), int32_t(data.size()));
    C_PDF_Lexer lexer(&source);
    lexer_ = &lexer;
    C_PDF_Object token, previous;
    while (!full_ && lexer.ReadObject(token)) {
      if (token.type == kPdfKeyword) {
        const std::string& word = token.text;
        if (word == "endcmap") break;
        if (word == "begincodespacerange") {
          ReadRanges(*lists_.codespace, "endcodespacerange", Shape::kCodespace);
        } else if (lists_.toUnicode && word == "beginbfchar") {
          ReadRanges(*lists_.third, "endbfchar", Shape::kBfChar);
        } else if (lists_.toUnicode && word == "beginbfrange") {
          ReadRanges(*lists_.second, "endbfrange", Shape::kBfRange);
        } else if (!lists_.toUnicode && word == "begincidrange") {
          ReadRanges(*lists_.second, "endcidrange", Shape::kCidRange);
        } else if (!lists_.toUnicode && word == "begincidchar") {
          ReadRanges(*lists_.second, "endcidchar", Shape::kCidChar);
        } else if (!lists_.toUnicode && word == "beginnotdefrange") {
          ReadRanges(*lists_.third, "endnotdefrange", Shape::kCidRange);
        } else if (word == "usecmap" && previous.type == kPdfName) {
          UseCMap(previous.text);
        }
      }
      std::swap(previous, token);
    }
    // Lines of an included CMap come after the including CMap's own, so that its own lines win.
    for (auto& [list, lines] : included_)
      for (C_PDF_CMapRange& r : lines.Take()) list->push_back(std::move(r));
    lexer_ = nullptr;
  }

 private:
  enum class Shape { kCodespace, kBfChar, kBfRange, kCidRange, kCidChar };

  bool Charge(int32_t n) {
    if (chain_.entries > kCMapMaxEntries - n) {
      full_ = true;
      return false;
    }
    chain_.entries += n;
    return true;
  }

  static std::string Cut(const C_PDF_Object& o, size_t capacity) {
    size_t n = o.length < 0 ? 0 : std::min(size_t(o.length), o.text.size());
    return o.text.substr(0, std::min(n, capacity));
  }

  // Reads the lines of one section until its end keyword. A line whose codes differ in length is
  // kept with length 0 and ends the section's reading; lines of another shape are skipped.
  void ReadRanges(C_PDF_CMapRangeList& list, const char* endWord, Shape shape) {
    const size_t lowCapacity = kShortToken;
    const size_t longCapacity = lists_.toUnicode ? kLongToken : kShortToken;
    C_PDF_Object low, high, value;
    while (true) {
      if (!lexer_->ReadObject(low) || low.IsKeyword(endWord)) return;
      if (low.type != kPdfString) continue;
      C_PDF_CMapRange range;
      range.low = Cut(low, lowCapacity);
      if (shape == Shape::kBfChar || shape == Shape::kCidChar) {
        range.high = range.low;
      } else {
        if (!lexer_->ReadObject(high) || high.IsKeyword(endWord)) return;
        if (high.type != kPdfString) continue;
        range.high = Cut(high, longCapacity);
      }
      if (shape != Shape::kCodespace) {
        if (!lexer_->ReadObject(value) || value.IsKeyword(endWord)) return;
        if (!TakeValue(range, value, shape, longCapacity)) {
          if (full_) return;
          continue;
        }
      }
      bool mixed = range.low.size() != range.high.size();
      range.length = mixed ? 0 : int32_t(range.low.size());
      if (shape == Shape::kCodespace && range.length > 2 && chain_.longBoxes++ >= kCMapMaxLongBoxes) continue;
      if (!Charge(1 + int32_t(range.destinations.size()))) return;
      list.push_back(std::move(range));
      if (mixed) return;
    }
  }

  // The line's CID or destinations; false when the value has the wrong shape.
  bool TakeValue(C_PDF_CMapRange& range, const C_PDF_Object& value, Shape shape, size_t capacity) {
    if (shape == Shape::kCidRange || shape == Shape::kCidChar) {
      if (value.type != kPdfNumber) return false;
      range.cid = uint16_t(uint32_t(value.ToInteger()));
      return true;
    }
    if (value.type == kPdfString) {
      range.destinations.push_back(Cut(value, capacity));
      return true;
    }
    if (shape == Shape::kBfRange && value.type == kPdfArray) {
      int32_t elements = 0;
      for (const C_PDF_Object* e = value.child.get(); e && elements <= kCMapMaxEntries; e = e->next.get())
        ++elements;
      if (elements > kCMapMaxEntries - chain_.entries) {
        full_ = true;
        return false;
      }
      range.destinations.reserve(size_t(elements));
      for (const C_PDF_Object* e = value.child.get(); e; e = e->next.get())
        range.destinations.push_back(e->type == kPdfString ? Cut(*e, capacity) : std::string());
      return true;
    }
    return false;
  }

  void UseCMap(const std::string& name) {
    if (int(chain_.names.size()) >= kCMapMaxUseDepth) return;
    for (const std::string& n : chain_.names)
      if (n == name) return;  // refers back to itself
    C_PDF_CMapRangeList codespace, second, third;
    Lists lists{lists_.toUnicode, &codespace, &second, &third};
    if (!LoadNamedInto(lists, name, folder_ ? *folder_ : std::string(), chain_)) return;
    included_.emplace_back(lists_.codespace, std::move(codespace));
    included_.emplace_back(lists_.second, std::move(second));
    included_.emplace_back(lists_.third, std::move(third));
  }

  Lists lists_;
  UseChain& chain_;
  const std::string* folder_;  // where named CMaps come from; null: the installed folders
  C_PDF_Lexer* lexer_ = nullptr;
  bool full_ = false;
  std::vector<std::pair<C_PDF_CMapRangeList*, C_PDF_CMapRangeList>> included_;
};

bool ParseData(const Lists& lists, std::string data, UseChain& chain, const std::string* folder) {
  CMapParser parser(lists, chain, folder);
  parser.Parse(data);
  return true;
}

// The decoded bytes of a stream (a reference is resolved first); false when it cannot be decoded.
bool StreamData(C_PDF_ObjectStore* store, const C_PDF_Object* object, std::string& data) {
  if (object == nullptr) return false;
  std::unique_ptr<C_PDF_Object> resolved;
  const C_PDF_Object* stream = object;
  if (object->type == kPdfReference) {
    if (store == nullptr) return false;
    try {
      resolved = store->ResolveOwned(object);
    } catch (const C_PDF_Exception&) {
      return false;
    }
    stream = resolved.get();
  }
  if (stream == nullptr || stream->type != kPdfStream) return false;
  // Decoding decrypts the raw bytes in place, so it works on a copy the caller's object never sees
  // half-done; the copy remembers whether the original was decrypted already.
  C_PDF_Object copy(*stream);
  uint8_t* bytes = nullptr;
  int32_t n = DecodeStream(&bytes, &copy, store, 0);
  std::unique_ptr<uint8_t[]> owned(bytes);
  if (n < 0) return false;
  data.assign(reinterpret_cast<const char*>(bytes), size_t(n));
  return true;
}

bool ReadCMapFile(const std::string& path, std::string& data) {
  folio::platform::ReadOnlyFile file;
  if (!file.Open(path)) return false;
  int64_t size = file.Size();
  if (size < 0 || size > kCMapMaxFileSize) return false;
  data.resize(size_t(size));
  return file.ReadAt(0, data.data(), data.size()) == size;
}

// Reads the named file from `folder`, or, with no folder, from the CMaps folder beside the
// executable and then beside the library.
bool LoadNamedInto(const Lists& lists, std::string_view name, const std::string& folder, UseChain& chain) {
  if (!IsSafeCMapName(name)) return false;
  std::string data;
  bool read = false;
  const std::string* where = nullptr;
  std::string candidates[2];
  if (!folder.empty()) {
    read = ReadCMapFile(folder + std::string(name), data);
    where = &folder;
  } else {
    candidates[0] = folio::platform::ExecutableFolder();
    candidates[1] = folio::platform::CodeFolder();
    for (const std::string& base : candidates) {
      if (base.empty()) continue;
      if (ReadCMapFile(base + "CMaps/" + std::string(name), data)) {
        read = true;
        break;
      }
    }
  }
  if (!read) return false;
  chain.names.emplace_back(name);
  ParseData(lists, std::move(data), chain, where);
  chain.names.pop_back();
  return true;
}

bool LoadCid(C_PDF_CidCMap* cmap, std::string_view name, const std::string& folder) {
  if (cmap == nullptr || name.empty()) return false;
  if (name == "Identity-H" || name == "Identity-V") {
    C_PDF_CMapRange all;
    all.low = std::string(2, '\0');
    all.high = std::string(2, '\xFF');
    all.length = 2;
    cmap->codespace.push_back(all);
    cmap->cidRanges.push_back(all);
    return true;
  }
  UseChain chain;
  Lists lists{false, &cmap->codespace, &cmap->cidRanges, &cmap->notdefRanges};
  return LoadNamedInto(lists, name, folder, chain);
}

// The code's distance from the range's low code, read as a base-256 number (saturating: callers
// compare it with small bounds).
// The code lies at or above the low code, so once past their common start the running value is at
// least 1 and stays positive however the later bytes compare.
uint64_t CodeOffset(const C_PDF_CMapRange& r, const uint8_t* bytes, int32_t length) {
  int64_t offset = 0;
  for (int32_t i = 0; i < length && size_t(i) < r.low.size(); ++i) {
    if (offset > (int64_t(1) << 50)) return UINT64_MAX >> 1;
    offset = offset * 256 + (int64_t(bytes[i]) - int64_t(uint8_t(r.low[size_t(i)])));
  }
  return offset < 0 ? 0 : uint64_t(offset);
}

// Big-endian UTF-16 units of a destination; a lone last byte is a unit. Surrogate pairs are kept
// (a character beyond U+FFFF), a surrogate without its partner is left out.
int32_t DecodeDestination(const std::string& d, char16_t* out) {
  auto unitAt = [&d](size_t i) { return char16_t((uint8_t(d[i]) << 8) | uint8_t(d[i + 1])); };
  auto isHigh = [](char16_t u) { return u >= 0xD800 && u <= 0xDBFF; };
  auto isLow = [](char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; };
  int32_t n = 0;
  size_t i = 0;
  for (; i + 1 < d.size(); i += 2) {
    const char16_t u = unitAt(i);
    if (isHigh(u) && i + 3 < d.size() && isLow(unitAt(i + 2))) {
      out[n++] = u;
      out[n++] = unitAt(i + 2);
      i += 2;
      continue;
    }
    if (isHigh(u) || isLow(u)) continue;
    out[n++] = u;
  }
  if (i < d.size()) out[n++] = char16_t(uint8_t(d[i]));
  return n;
}

// The destination of the code `offset` places into a bfrange: the destination's bytes read as one
// big-endian number plus the offset, carried into the higher bytes when the last one passes 0xFF
// (a sum that passes the first byte gives nothing). Decoded as DecodeDestination does.
int32_t RangeDestination(const std::string& d, uint64_t offset, char16_t* out) {
  if (offset == 0) return DecodeDestination(d, out);
  std::string stepped = d;
  uint32_t carry = 0;
  for (size_t i = stepped.size(); i-- > 0 && (offset != 0 || carry != 0);) {
    const uint32_t sum = uint32_t(uint8_t(stepped[i])) + uint32_t(offset & 0xFF) + carry;
    stepped[i] = char(uint8_t(sum));
    carry = sum >> 8;
    offset >>= 8;
  }
  if (offset != 0 || carry != 0) return 0;
  return DecodeDestination(stepped, out);
}

template <typename CMap>
int32_t CodeLengthOf(const CMap* cmap, const C_PDF_CMapRangeList& second, const C_PDF_CMapRangeList& third,
                     const uint8_t* bytes, int32_t count) {
  if (cmap == nullptr || bytes == nullptr || count <= 0) return 0;
  const C_PDF_CMapRangeList& list = !second.empty() ? second : !third.empty() ? third : cmap->codespace;
  const C_PDF_CMapRange* r = FindCMapRange(list, bytes, count, 0);
  return r ? r->length : 0;
}

}  // namespace

bool ParseToUnicodeCMap(C_PDF_ObjectStore* store, C_PDF_ToUnicodeCMap* cmap, const C_PDF_Object* stream) {
  std::string data;
  if (cmap == nullptr || !StreamData(store, stream, data)) return false;
  UseChain chain;
  return ParseData({true, &cmap->codespace, &cmap->bfRanges, &cmap->bfChars}, std::move(data), chain, nullptr);
}

bool ParseToUnicodeCMap(C_PDF_ToUnicodeCMap* cmap, const uint8_t* data, int32_t length) {
  if (cmap == nullptr || (data == nullptr && length > 0) || length < 0) return false;
  UseChain chain;
  return ParseData({true, &cmap->codespace, &cmap->bfRanges, &cmap->bfChars},
                   std::string(reinterpret_cast<const char*>(data), size_t(length)), chain, nullptr);
}

bool ParseCidCMap(C_PDF_CidCMap* cmap, const C_PDF_Object* stream, C_PDF_ObjectStore* store) {
  std::string data;
  if (cmap == nullptr || !StreamData(store, stream, data)) return false;
  UseChain chain;
  return ParseData({false, &cmap->codespace, &cmap->cidRanges, &cmap->notdefRanges}, std::move(data), chain,
                   nullptr);
}

bool ParseCidCMap(C_PDF_CidCMap* cmap, const uint8_t* data, int32_t length) {
  if (cmap == nullptr || (data == nullptr && length > 0) || length < 0) return false;
  UseChain chain;
  return ParseData({false, &cmap->codespace, &cmap->cidRanges, &cmap->notdefRanges},
                   std::string(reinterpret_cast<const char*>(data), size_t(length)), chain, nullptr);
}

bool IsSafeCMapName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  for (char c : name)
    if (c == '/' || c == '\\' || c == ':' || c == '\0') return false;
  return name.find("..") == std::string_view::npos;
}

bool LoadNamedCMap(C_PDF_CidCMap* cmap, std::string_view name) { return LoadCid(cmap, name, std::string()); }

bool LoadNamedCMapFrom(C_PDF_CidCMap* cmap, std::string_view name, const std::string& folder) {
  if (folder.empty()) return false;
  return LoadCid(cmap, name, folder);
}

namespace {

// Smallest column >= c of a row that no line has claimed yet (256 when none), compressing the path.
// A row holds 257 links; a claimed column links to the next one.
int32_t NextFree(std::vector<uint16_t>& row, int32_t c) {
  int32_t root = c;
  while (row[size_t(root)] != root) root = row[size_t(root)];
  while (row[size_t(c)] != root) {
    int32_t following = row[size_t(c)];
    row[size_t(c)] = uint16_t(root);
    c = following;
  }
  return root;
}

// Gives every free column from low to high of one row to `line`.
void Claim(std::vector<uint16_t>& links, std::vector<int32_t>& first, int32_t low, int32_t high, int32_t line) {
  if (links.empty()) {
    links.resize(257);
    for (size_t i = 0; i < links.size(); ++i) links[i] = uint16_t(i);
    first.assign(256, -1);
  }
  for (int32_t c = NextFree(links, low); c <= high; c = NextFree(links, c + 1)) {
    first[size_t(c)] = line;
    links[size_t(c)] = uint16_t(c + 1);
  }
}

// Lists up to this many lines are walked rather than indexed.
constexpr size_t kWalkedLines = 16;

}  // namespace

bool C_PDF_CMapRangeList::Matches(const C_PDF_CMapRange& r, const uint8_t* bytes, int32_t count,
                                  int32_t required) const {
  if (r.low.empty() || r.high.empty()) return false;
  if (r.length > count) return false;
  if (required != 0 && r.length != required) return false;
  if (!boxes_) {
    // Both codes have the line's length here (a line of mixed lengths has length 0).
    const size_t n = size_t(r.length);
    return std::memcmp(bytes, r.low.data(), n) >= 0 && std::memcmp(bytes, r.high.data(), n) <= 0;
  }
  for (int32_t i = 0; i < r.length; ++i) {
    auto b = bytes[i];
    if (b < uint8_t(r.low[size_t(i)]) || b > uint8_t(r.high[size_t(i)])) return false;
  }
  return true;
}

void C_PDF_CMapRangeList::BuildIndex() const {
  firstOfByte_.clear();
  firstOfPair_.clear();
  longCodes_.clear();
  otherLines_.clear();
  indexed_ = true;
  if (ranges_.size() <= kWalkedLines) return;
  // Each code takes the first line whose box holds it: lines are visited in order and claim only
  // the codes still free, skipping claimed runs, so building costs the lines' rows plus the codes.
  std::vector<uint16_t> byteLinks;
  std::vector<std::vector<uint16_t>> pairLinks(256);
  firstOfPair_.resize(256);
  // Rows whose every column is claimed are skipped the same way, so that lines spanning many rows
  // cost only the rows they still fill.
  std::vector<uint16_t> fullRows(257);
  for (size_t row = 0; row < fullRows.size(); ++row) fullRows[row] = uint16_t(row);
  auto claimRow = [&](int32_t row, int32_t low, int32_t high, int32_t line) {
    Claim(pairLinks[size_t(row)], firstOfPair_[size_t(row)], low, high, line);
    if (NextFree(pairLinks[size_t(row)], 0) == 256) fullRows[size_t(row)] = uint16_t(row + 1);
  };
  std::vector<std::vector<int32_t>> longLines;  // interval lines of three or more bytes, by length
  bool mixedSeen = false;
  for (size_t i = 0; i < ranges_.size(); ++i) {
    const C_PDF_CMapRange& r = ranges_[i];
    if (r.low.empty() || r.high.empty()) continue;  // never matches
    if (r.length == 0) {
      if (!mixedSeen) otherLines_.push_back(int32_t(i));
      mixedSeen = true;
      continue;
    }
    if (r.length > 2) {
      if (boxes_) {
        otherLines_.push_back(int32_t(i));
      } else if (r.low <= r.high) {
        if (longLines.size() <= size_t(r.length)) longLines.resize(size_t(r.length) + 1);
        longLines[size_t(r.length)].push_back(int32_t(i));
      }
      continue;
    }
    const auto lo0 = int32_t(uint8_t(r.low[0])), hi0 = int32_t(uint8_t(r.high[0]));
    if (r.length == 1) {
      if (lo0 <= hi0) Claim(byteLinks, firstOfByte_, lo0, hi0, int32_t(i));
      continue;
    }
    const auto lo1 = int32_t(uint8_t(r.low[1])), hi1 = int32_t(uint8_t(r.high[1]));
    if (boxes_) {
      if (lo1 > hi1) continue;
      for (int32_t row = NextFree(fullRows, lo0); row <= hi0; row = NextFree(fullRows, row + 1))
        claimRow(row, lo1, hi1, int32_t(i));
      continue;
    }
    // An interval runs from its low code to the end of the low code's row, over whole rows, and
    // from the start of the high code's row to the high code.
    if (lo0 > hi0 || (lo0 == hi0 && lo1 > hi1)) continue;
    for (int32_t row = NextFree(fullRows, lo0); row <= hi0; row = NextFree(fullRows, row + 1))
      claimRow(row, row == lo0 ? lo1 : 0, row == hi0 ? hi1 : 255, int32_t(i));
  }
  // Longer intervals: the stretches between their end codes are claimed the same way, first line
  // first, skipping claimed stretches.
  for (size_t length = 0; length < longLines.size(); ++length) {
    const std::vector<int32_t>& lines = longLines[length];
    if (lines.empty()) continue;
    LongCodes codes;
    codes.length = int32_t(length);
    codes.keys.reserve(2 * lines.size());
    for (int32_t i : lines) {
      codes.keys.push_back(ranges_[size_t(i)].low);
      codes.keys.push_back(ranges_[size_t(i)].high);
    }
    std::sort(codes.keys.begin(), codes.keys.end());
    codes.keys.erase(std::unique(codes.keys.begin(), codes.keys.end()), codes.keys.end());
    const size_t stretches = 2 * codes.keys.size() - 1;
    codes.first.assign(stretches, -1);
    std::vector<uint32_t> next(stretches + 1);  // a claimed stretch links to the one after it
    for (size_t s = 0; s < next.size(); ++s) next[s] = uint32_t(s);
    auto nextFree = [&next](uint32_t s) {
      uint32_t root = s;
      while (next[root] != root) root = next[root];
      while (next[s] != root) s = std::exchange(next[s], root);
      return root;
    };
    auto keyAt = [&codes](const std::string& code) {
      return uint32_t(std::lower_bound(codes.keys.begin(), codes.keys.end(), code) - codes.keys.begin());
    };
    for (int32_t i : lines) {
      const uint32_t from = 2 * keyAt(ranges_[size_t(i)].low), to = 2 * keyAt(ranges_[size_t(i)].high);
      for (uint32_t s = nextFree(from); s <= to; s = nextFree(s + 1)) {
        codes.first[s] = i;
        next[s] = s + 1;
      }
    }
    longCodes_.push_back(std::move(codes));
  }
}

int64_t C_PDF_CMapRangeList::MemoryBytes() const {
  int64_t n = int64_t(ranges_.capacity() * sizeof(C_PDF_CMapRange));
  for (const C_PDF_CMapRange& r : ranges_) {
    n += int64_t(r.low.capacity() + r.high.capacity() + r.destinations.capacity() * sizeof(std::string));
    for (const std::string& d : r.destinations) n += int64_t(d.capacity());
  }
  n += int64_t(firstOfByte_.capacity() * sizeof(int32_t) + firstOfPair_.capacity() * sizeof(std::vector<int32_t>));
  for (const auto& v : firstOfPair_) n += int64_t(v.capacity() * sizeof(int32_t));
  for (const LongCodes& l : longCodes_) {
    n += int64_t(sizeof l + l.first.capacity() * sizeof(int32_t) + l.keys.capacity() * sizeof(std::string));
    for (const std::string& k : l.keys) n += int64_t(k.capacity());
  }
  n += int64_t(otherLines_.capacity() * sizeof(int32_t));
  return n;
}

const C_PDF_CMapRange* C_PDF_CMapRangeList::Find(const uint8_t* bytes, int32_t count, int32_t required) const {
  if (bytes == nullptr || count <= 0 || ranges_.empty()) return nullptr;
  if (!indexed_) BuildIndex();
  if (firstOfPair_.empty()) {  // a short list
    for (const C_PDF_CMapRange& r : ranges_)
      if (Matches(r, bytes, count, required)) return &r;
    return nullptr;
  }
  int32_t best = INT32_MAX;
  if ((required == 0 || required == 1) && !firstOfByte_.empty()) {
    int32_t i = firstOfByte_[bytes[0]];
    if (i >= 0) best = i;
  }
  if (count >= 2 && (required == 0 || required == 2)) {
    const std::vector<int32_t>& row = firstOfPair_[bytes[0]];
    int32_t i = row.empty() ? -1 : row[bytes[1]];
    if (i >= 0 && i < best) best = i;
  }
  for (const LongCodes& codes : longCodes_) {
    if (codes.length > count) break;
    if (required != 0 && codes.length != required) continue;
    const std::string_view code(reinterpret_cast<const char*>(bytes), size_t(codes.length));
    auto at = std::lower_bound(codes.keys.begin(), codes.keys.end(), code,
                               [](const std::string& key, std::string_view c) { return std::string_view(key) < c; });
    const size_t k = size_t(at - codes.keys.begin());
    int32_t i = -1;
    if (at != codes.keys.end() && *at == code)
      i = codes.first[2 * k];
    else if (k > 0 && at != codes.keys.end())
      i = codes.first[2 * k - 1];
    if (i >= 0 && i < best) best = i;
  }
  for (int32_t i : otherLines_) {
    if (i >= best) break;
    if (Matches(ranges_[size_t(i)], bytes, count, required)) {
      best = i;
      break;
    }
  }
  return best == INT32_MAX ? nullptr : &ranges_[size_t(best)];
}

const C_PDF_CMapRange* FindCMapRange(const C_PDF_CMapRangeList& list, const uint8_t* bytes, int32_t count,
                                     int32_t required) {
  return list.Find(bytes, count, required);
}

int32_t CMapCodeLength(const C_PDF_ToUnicodeCMap* cmap, const uint8_t* bytes, int32_t count) {
  if (cmap == nullptr) return 0;
  return CodeLengthOf(cmap, cmap->bfRanges, cmap->bfChars, bytes, count);
}

int32_t CMapCodeLength(const C_PDF_CidCMap* cmap, const uint8_t* bytes, int32_t count) {
  if (cmap == nullptr) return 0;
  return CodeLengthOf(cmap, cmap->cidRanges, cmap->notdefRanges, bytes, count);
}

bool ToUnicodeLookup(const C_PDF_ToUnicodeCMap* cmap, const uint8_t* bytes, int32_t count, int32_t& codeLength,
                     char16_t* out, int32_t& unitCount) {
  unitCount = 0;
  if (cmap == nullptr || bytes == nullptr || count <= 0 || out == nullptr) return false;
  if (codeLength == 0) codeLength = CMapCodeLength(cmap, bytes, count);
  if (codeLength <= 0 || codeLength > count) return false;
  if (const C_PDF_CMapRange* r = FindCMapRange(cmap->bfRanges, bytes, count, codeLength)) {
    uint64_t offset = CodeOffset(*r, bytes, codeLength);
    if (r->destinations.size() == 1) {
      unitCount = RangeDestination(r->destinations[0], offset, out);
    } else if (offset < r->destinations.size()) {
      unitCount = DecodeDestination(r->destinations[size_t(offset)], out);
    }
    if (unitCount > 0) return true;
  }
  if (const C_PDF_CMapRange* r = FindCMapRange(cmap->bfChars, bytes, count, codeLength)) {
    if (!r->destinations.empty()) unitCount = DecodeDestination(r->destinations[0], out);
  }
  return unitCount > 0;
}

namespace {

// Visits the characters a map gives, at most `limit` of them, until `visit` returns true; true then.
template <typename Visit>
bool WalkToUnicode(const C_PDF_ToUnicodeCMap& cmap, int32_t limit, Visit visit) {
  char16_t units[kCMapMaxUnits];
  for (const C_PDF_CMapRange& r : cmap.bfChars) {
    if (limit-- <= 0) return false;
    if (!r.destinations.empty() && visit(units, DecodeDestination(r.destinations[0], units))) return true;
  }
  for (const C_PDF_CMapRange& r : cmap.bfRanges) {
    if (r.destinations.size() != 1) {
      for (const std::string& d : r.destinations) {
        if (limit-- <= 0) return false;
        if (visit(units, DecodeDestination(d, units))) return true;
      }
      continue;
    }
    const std::string& d = r.destinations[0];
    if (d.empty() || r.low.empty() || r.high.size() != r.low.size()) continue;
    // The codes' last bytes step the destination, carried across its bytes.
    const int32_t span = std::max(0, int32_t(uint8_t(r.high.back())) - int32_t(uint8_t(r.low.back())));
    for (int32_t k = 0; k <= span; ++k) {
      if (limit-- <= 0) return false;
      if (visit(units, RangeDestination(d, uint64_t(k), units))) return true;
    }
  }
  return false;
}

}  // namespace

bool ToUnicodeGivesLetter(const C_PDF_ToUnicodeCMap& cmap, int32_t limit) {
  return WalkToUnicode(cmap, limit,
                       [](const char16_t* units, int32_t n) { return std::any_of(units, units + n, IsUnicodeLetter); });
}

C_ToUnicodeScripts ToUnicodeScripts(const C_PDF_ToUnicodeCMap& cmap, int32_t limit) {
  C_ToUnicodeScripts scripts;
  WalkToUnicode(cmap, limit, [&scripts](const char16_t* units, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
      const char16_t u = units[i];
      if ((u >= 0x3040 && u <= 0x30FF) || (u >= 0x31F0 && u <= 0x31FF) || (u >= 0xFF66 && u <= 0xFF9F))
        ++scripts.kana;
      else if ((u >= 0xAC00 && u <= 0xD7AF) || (u >= 0x1100 && u <= 0x11FF) || (u >= 0x3130 && u <= 0x318F))
        ++scripts.hangul;
      else if ((u >= 0x4E00 && u <= 0x9FFF) || (u >= 0x3400 && u <= 0x4DBF) || (u >= 0xF900 && u <= 0xFAFF) ||
               (u >= 0x2E80 && u <= 0x2FDF) ||
               (u >= 0xD840 && u <= 0xD8BF))
        ++scripts.han;
    }
    return false;
  });
  return scripts;
}

bool CidLookup(const C_PDF_CidCMap* cmap, const uint8_t* bytes, int32_t count, int32_t& codeLength, uint16_t& cid) {
  if (cmap == nullptr || cmap->cidRanges.empty() || bytes == nullptr || count <= 0) return false;
  if (codeLength == 0) codeLength = CMapCodeLength(cmap, bytes, count);
  if (codeLength <= 0) return false;
  if (const C_PDF_CMapRange* r = FindCMapRange(cmap->cidRanges, bytes, count, codeLength)) {
    cid = uint16_t(r->cid + CodeOffset(*r, bytes, codeLength));
    return true;
  }
  if (const C_PDF_CMapRange* r = FindCMapRange(cmap->notdefRanges, bytes, count, codeLength)) {
    cid = r->cid;
    return true;
  }
  return false;
}
