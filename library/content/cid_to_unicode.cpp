/*
 * Maps the CIDs of four known character collections to Unicode through table files. A registry and
 * ordering are first turned into a fixed file name; the file is then read whole and parsed into a
 * vector indexed by CID, which Lookup encodes as UTF-16. CollectionCidToUnicode keeps its results
 * in a process-wide map behind a mutex, while LoadCidToUnicodeFrom reads the file at each call.
 * The shared tables are const, so Lookup takes no lock.
 */
#include "content/cid_to_unicode.h"

#include <map>
#include <mutex>

#include "platform/files.h"

namespace {

constexpr size_t kCidCount = 65536;

// The file name of a known collection, or "" for anything else (names from a PDF never reach the
// file system unless they are one of these).
std::string FileName(std::string_view registry, std::string_view ordering) {
  if (registry != "Adobe") return std::string();
  for (std::string_view known : {"Japan1", "GB1", "CNS1", "Korea1"})
    if (ordering == known) return "Adobe-" + std::string(known);
  return std::string();
}

std::shared_ptr<const C_PDF_CidToUnicode> ReadTable(const std::string& path) {
  folio::platform::ReadOnlyFile file;
  if (!file.Open(path)) return nullptr;
  const int64_t size = file.Size();
  if (size <= 0 || size > kCidToUnicodeMaxFileSize) return nullptr;
  std::string text(size_t(size), '\0');
  // A short read gives no table at all rather than one that ends early.
  if (file.ReadAt(0, text.data(), text.size()) != size) return nullptr;
  return std::make_shared<const C_PDF_CidToUnicode>(C_PDF_CidToUnicode::Parse(text));
}

}  // namespace

C_PDF_CidToUnicode C_PDF_CidToUnicode::Parse(std::string_view text) {
  C_PDF_CidToUnicode table;
  size_t at = 0;
  while (at < text.size() && table.codePoints_.size() < kCidCount) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    uint32_t value = 0;
    bool valid = true;
    for (size_t i = at; i < end && valid; ++i) {
      const char c = text[i];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) {
        valid = c == '\r' || c == ' ' || c == '\t';
        continue;
      }
      value = value * 16 + uint32_t(digit);
      // Testing after each digit keeps the value far below 32 bits: the largest that can arise is
      // 0x10FFFF * 16 + 15.
      if (value > 0x10FFFF) valid = false;
    }
    if (!valid || (value >= 0xD800 && value <= 0xDFFF)) value = 0;
    // Each line read adds exactly one entry, 0 for an invalid one, because the position is the
    // CID; leaving a line out would shift all later characters.
    table.codePoints_.push_back(char32_t(value));
    at = end + 1;
  }
  return table;
}

int32_t C_PDF_CidToUnicode::Lookup(uint32_t cid, char16_t* out) const {
  if (out == nullptr || cid >= codePoints_.size()) return 0;
  const char32_t c = codePoints_[cid];
  if (c == 0) return 0;
  if (c < 0x10000) {
    out[0] = char16_t(c);
    return 1;
  }
  // U+20000 leaves 0x10000 after the subtraction, which splits into 0xD840 and 0xDC00.
  out[0] = char16_t(0xD800 + ((c - 0x10000) >> 10));
  out[1] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
  return 2;
}

std::shared_ptr<const C_PDF_CidToUnicode> LoadCidToUnicodeFrom(std::string_view registry, std::string_view ordering,
                                                               const std::string& folder) {
  const std::string name = FileName(registry, ordering);
  if (name.empty() || folder.empty()) return nullptr;
  return ReadTable(folder + name);
}

std::shared_ptr<const C_PDF_CidToUnicode> CollectionCidToUnicode(std::string_view registry,
                                                                 std::string_view ordering) {
  const std::string name = FileName(registry, ordering);
  if (name.empty()) return nullptr;
  // A missing file is remembered too, so that every font of a collection does not search again.
  static std::mutex mutex;
  static std::map<std::string, std::shared_ptr<const C_PDF_CidToUnicode>> tables;
  // The lock is held while the file is read, so threads asking for the same collection at once
  // read it a single time.
  std::lock_guard<std::mutex> lock(mutex);
  auto found = tables.find(name);
  if (found != tables.end()) return found->second;
  std::shared_ptr<const C_PDF_CidToUnicode> table;
  for (const std::string& base : {folio::platform::ExecutableFolder(), folio::platform::CodeFolder()}) {
    if (base.empty()) continue;
    table = ReadTable(base + "CIDToUnicode/" + name);
    if (table) break;
  }
  tables.emplace(name, table);
  return table;
}
