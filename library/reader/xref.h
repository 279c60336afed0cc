#pragma once
// The cross-reference: the file's last trailer, and the list of known object locations, read from
// classic sections, from cross-reference streams and, for broken files, from a scan of the file.
#include <cstdint>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "reader/lexer.h"
#include "reader/object.h"

class C_PDF_ObjectStore;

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
  // Sections read along one chain of Prev and XRefStm links. Real files hold a few; a longer chain
  // is cut there and what it would have listed is left to the object scan.
  static constexpr int kMaxSections = 4096;

  // Reads the section at the trailer's startxref and every section its links name.
  explicit C_PDF_XRef(C_PDF_Trailer* trailer);
  ~C_PDF_XRef();
  C_PDF_XRef(const C_PDF_XRef&) = delete;
  C_PDF_XRef& operator=(const C_PDF_XRef&) = delete;

  // Reads the chain of sections that starts at `offset` (in the lexer's convention: one before the
  // section's first byte), newest first: a classic table with its trailer, or a cross-reference
  // stream, then the stream its XRefStm names, then its Prev. A chain that comes back to a section
  // already read ends there; one that leads anywhere but to a section starts the repair.
  void ReadSection(int32_t offset);
  // Reads one trailer dictionary at the lexer position, completes the trailer reader's Root,
  // Encrypt and ID, and stores it. False when no dictionary stands there.
  bool ReadTrailer(bool repairing);
  // Reads the rows of a cross-reference stream (its Prev is left to the caller).
  void ReadXRefStream(const C_PDF_Object& reference);
  // Scans the file for object headers (once per document); the entries found are the fallback for
  // objects that no section lists or whose listed place holds another object.
  void RebuildByScan();

  // The entry to load for (number, generation): the newest section's, else the scan's (the last
  // definition in the file); null when neither lists it.
  const C_PDF_XRefEntry* Find(int32_t number, int32_t generation) const;
  // The scan's entry, scanning the file first when it has not been scanned yet.
  const C_PDF_XRefEntry* FindByScan(int32_t number, int32_t generation);
  // The listed entries. Loading an object may repair the file and add entries, so a caller that
  // loads objects while walking the list walks a copy of it.
  const std::vector<C_PDF_XRefEntry>& Entries() const { return entries_; }
  int TrailerCount() const { return int(trailers_.size()); }
  const C_PDF_Object* StoredTrailer(int i) const { return trailers_[size_t(i)].get(); }
  // Whether some trailer of the file names a root and no encryption dictionary.
  bool HasPlainTrailer() const;
  // Sections read so far (work counter).
  int SectionsRead() const { return sectionsRead_; }

  C_PDF_Trailer* trailer;
  C_PDF_Lexer* lexer;
  bool rebuilt = false;
  bool encrypted = false;
  bool repaired = false;  // a section was not where a link said: the file was scanned

 private:
  // Where a section points on: its XRefStm and Prev offsets (-1: none).
  struct Links {
    int64_t xrefStm = -1;
    int64_t prev = -1;
  };

  void Append(const C_PDF_XRefEntry& e);
  void ReadChain(int64_t start);
  bool ReadSectionAt(int64_t at, Links& links);
  bool ReadClassicSection(Links& links);
  bool ReadStreamSection(int32_t at, Links& links);
  void ReadXRefRows(C_PDF_Object& stream, C_PDF_ObjectStore& store);
  void CompleteTrailer(const C_PDF_Object& dictionary, bool& borrowed);
  void Repair();
  void ScanTrailers();
  void ScanXRefStreams();
  void FindCatalog();
  std::vector<int32_t> ScannedNewestFirst() const;
  bool NamesNearStart(int32_t offset, std::string_view name) const;
  void StoreTrailer(std::unique_ptr<C_PDF_Object> dictionary, bool borrowed);

  std::vector<C_PDF_XRefEntry> entries_;
  std::unordered_map<uint64_t, size_t> first_;    // (number, generation) -> the newest section's entry
  std::unordered_map<uint64_t, size_t> scanned_;  // (number, generation) -> the scan's last entry
  std::vector<std::unique_ptr<C_PDF_Object>> trailers_;
  // Trailers past the slots are dropped, except those the trailer reader borrowed a value from;
  // cross-reference stream dictionaries that lent a value live here too.
  std::vector<std::unique_ptr<C_PDF_Object>> keptPastSlots_;
  std::unordered_set<int64_t> visited_;  // sections already read
  Links pending_;                        // links of the trailer just read
  int sectionsRead_ = 0;
};
