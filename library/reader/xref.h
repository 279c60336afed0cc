#pragma once
// The cross-reference: the file's last trailer, and the list of known object locations, read from
// classic sections, from cross-reference streams and, for broken files, from a scan of the file.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "reader/lexer.h"
#include "reader/object.h"

// The file's last trailer (or, in a file without the "trailer" keyword, the newest cross-reference
// stream's dictionary).
class C_PDF_Trailer {
 public:
  // Locates and reads the last trailer; throws C_PDF_Exception 2 when the file has neither a
  // "trailer" nor a "startxref" keyword.
  explicit C_PDF_Trailer(C_PDF_Lexer* lexer);

  bool encrypted = false;
  C_PDF_Lexer* lexer;
  std::unique_ptr<C_PDF_Object> dictionary;
  int32_t startxref = 0;
  // Borrowed values of the trailer dictionary (null when absent); Root, Encrypt and ID are completed
  // from older trailers by the cross-reference table.
  C_PDF_Object* Size = nullptr;
  C_PDF_Object* Prev = nullptr;
  C_PDF_Object* Root = nullptr;
  C_PDF_Object* Encrypt = nullptr;
  C_PDF_Object* Info = nullptr;
  C_PDF_Object* ID = nullptr;
};

struct C_PDF_XRefEntry {
  int32_t number = 0;
  int32_t generation = 0;
  int32_t objectStream = 0;  // 0: the object lies in the file itself
  int32_t offset = 0;        // file offset, or the index inside the object stream
};

class C_PDF_XRef {
 public:
  static constexpr int kTrailerSlots = 2048;

  // Reads the section at the trailer's startxref, then the one at its Prev.
  explicit C_PDF_XRef(C_PDF_Trailer* trailer);
  ~C_PDF_XRef();
  C_PDF_XRef(const C_PDF_XRef&) = delete;
  C_PDF_XRef& operator=(const C_PDF_XRef&) = delete;

  // `offset` in the lexer's convention (one before the section's first byte).
  void ReadSection(int32_t offset);
  void ReadTrailer(bool repairing);
  void ReadXRefStream(const C_PDF_Object& reference);
  void RebuildByScan();

  // The first entry with this number and generation (the list is never sorted or deduplicated, so
  // the first definition listed is the one loaded); null when there is none.
  const C_PDF_XRefEntry* Find(int32_t number, int32_t generation) const;
  const std::vector<C_PDF_XRefEntry>& Entries() const { return entries_; }
  int TrailerCount() const { return int(trailers_.size()); }
  const C_PDF_Object* StoredTrailer(int i) const { return trailers_[size_t(i)].get(); }

  C_PDF_Trailer* trailer;
  C_PDF_Lexer* lexer;
  bool rebuilt = false;
  bool encrypted = false;

 private:
  void Append(const C_PDF_XRefEntry& e);
  void DiscardEntries();
  void ReadClassicSection();
  void Repair(int32_t offset);
  void ScanTrailers();
  void ReadXRefStreamAt(int32_t offset);
  void StoreTrailer(std::unique_ptr<C_PDF_Object> dictionary, bool borrowed);

  std::vector<C_PDF_XRefEntry> entries_;
  std::unordered_map<uint64_t, size_t> first_;  // (number, generation) -> index of the first entry
  std::vector<std::unique_ptr<C_PDF_Object>> trailers_;
  // Trailers past the slots are dropped, except those the trailer reader borrowed a value from.
  std::vector<std::unique_ptr<C_PDF_Object>> keptPastSlots_;
  // Sections and streams being read on the current Prev chain: a chain that comes back ends.
  std::unordered_set<int32_t> sectionPath_;
  std::unordered_set<int32_t> streamPath_;
};
