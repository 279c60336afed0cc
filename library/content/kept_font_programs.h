#pragma once
// The store of fonts and font programs a conversion keeps across the purges of its font caches.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fonts.h"

class C_PDF_Font;
struct FT_FaceRec_;

// Fonts and font programs kept across the purges of the fonts. The writers drop every loaded font
// before each page; what is kept here outlives that, so that a font used on many pages is decoded
// once per conversion (its ToUnicode and CID maps, encoding names, widths and face), a document whose
// pages each hold their own copy of one font dictionary decodes the program it shares once, and a
// document set in a font it does not embed reads the installed stand-in once.
//
// Three kinds of entry share one budget: decoded embedded programs by the stream they were decoded
// from, installed font files by their path, and decoded fonts (a font with the descendant it
// loaded) by the font object they were loaded from. A program counts once however many entries hold
// it (a kept font holds the program its face reads). Past the budget the least recently used entries
// go, only as many as the new one needs; an entry larger than the whole budget is not kept. A font
// taken back by a font cache leaves the store while its page uses it, and comes back at the purge.
class C_PDF_KeptFontPrograms {
 public:
  static constexpr int64_t kMaxBytes = int64_t(64) << 20;
  using Program = std::shared_ptr<const folio::platform::FontBytes>;
  // A kept decoded font: its descendant first, the font itself last (load order).
  using FontUnit = std::vector<std::unique_ptr<C_PDF_Font>>;

  C_PDF_KeptFontPrograms() = default;
  ~C_PDF_KeptFontPrograms();
  C_PDF_KeptFontPrograms(const C_PDF_KeptFontPrograms&) = delete;
  C_PDF_KeptFontPrograms& operator=(const C_PDF_KeptFontPrograms&) = delete;

  // Keeps a program under the budget (see above). Keeping a key that is kept already does nothing.
  void Keep(const std::pair<int32_t, int32_t>& stream, const Program& program);
  void Keep(const std::string& path, const Program& program);
  // The kept program of a stream or file, made the most recently used; null when none.
  Program Find(const std::pair<int32_t, int32_t>& stream);
  Program Find(const std::string& path);
  // Keeps a decoded font under `key` (see FontKey); a font that does not fit is released.
  void KeepFont(const std::string& key, FontUnit unit);
  // Takes a kept font out of the store; empty when none.
  FontUnit TakeFont(const std::string& key);
  // Releases every entry.
  void Clear();
  // The face of an installed file that the fonts standing in by it share (each with a reference of
  // its own, FT_Reference_Face), and the program it reads; null when none is kept. Shared faces are
  // few (one per installed face a document names) and stay until Clear, outside the budget: a face
  // of a large collection holds about a megabyte, which every font opening its own face repeated.
  FT_FaceRec_* SharedFace(const std::string& path, int32_t index, Program& program) const;
  // Keeps `face` (its one reference passes to the store) as the shared face of that file.
  void ShareFace(const std::string& path, int32_t index, const Program& program, FT_FaceRec_* face);

  // The key of a font loaded from an indirect object, or from a direct dictionary (by its contents).
  static std::string FontKey(int32_t number, int32_t generation);
  static std::string DirectFontKey(const std::string& contents);

  int64_t bytes = 0;  // what the entries hold together, each program once
  size_t ProgramCount() const { return Count(kStream); }
  size_t InstalledFileCount() const { return Count(kFile); }
  size_t FontCount() const { return Count(kFont); }
  bool Holds(const std::string& path) const { return index_.count(kFile + path) != 0; }

 private:
  static constexpr char kStream = 's', kFile = 'f', kFont = 'r';
  struct Entry {
    std::string key;  // the kind's letter, then the stream, path or font key
    Program program;  // streams and files
    FontUnit fonts;   // fonts
    int64_t ownBytes = 0;  // what the entry holds beside its programs
    std::vector<Program> uses;  // the programs the entry holds (each counted once in `bytes`)
  };
  size_t Count(char kind) const;
  void Add(Entry entry);
  void Remove(std::list<Entry>::iterator at);
  int64_t NewBytes(const Entry& entry) const;
  void Use(const Program& program, int delta);

  struct SharedFaceEntry {
    Program program;
    FT_FaceRec_* face = nullptr;
  };
  std::unordered_map<std::string, SharedFaceEntry> faces_;  // by index and path

  std::list<Entry> entries_;  // the most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  // Programs held by some entry: their size and how many entries hold them.
  std::unordered_map<const folio::platform::FontBytes*, std::pair<int64_t, int32_t>> programUses_;
};
