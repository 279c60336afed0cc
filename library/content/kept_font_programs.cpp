/*
 * Keeps entries in a list ordered by recent use, with a map from string key to list position. Keep
 * and KeepFont build an entry and hand it to Add, which makes room by calling Remove on the list's
 * tail. Find moves its hit to the front, while TakeFont empties the entry and removes it. Use
 * keeps the byte total by counting holders per program. Shared faces sit in a map of their own
 * until Clear.
 */
#include "content/kept_font_programs.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "content/font.h"

// Clear passes the shared faces to FT_Done_Face, so the store must go before the FreeType library
// they were opened from is closed.
C_PDF_KeptFontPrograms::~C_PDF_KeptFontPrograms() { Clear(); }

std::string C_PDF_KeptFontPrograms::FontKey(int32_t number, int32_t generation) {
  return std::to_string(number) + ' ' + std::to_string(generation);
}

// A number key never starts with '<', so the two forms cannot collide.
std::string C_PDF_KeptFontPrograms::DirectFontKey(const std::string& contents) { return '<' + contents; }

size_t C_PDF_KeptFontPrograms::Count(char kind) const {
  return size_t(std::count_if(entries_.begin(), entries_.end(), [kind](const Entry& e) { return e.key[0] == kind; }));
}

void C_PDF_KeptFontPrograms::Use(const Program& program, int delta) {
  auto& use = programUses_[program.get()];
  // The size is added for the first holder and remembered, so the last one subtracts the same
  // amount: a 3 MB program held by two entries adds 3 MB once. A delta of -1 must match an earlier
  // +1.
  if (use.second == 0) bytes += use.first = int64_t(program->size());
  use.second += delta;
  if (use.second == 0) {
    bytes -= use.first;
    programUses_.erase(program.get());
  }
}

int64_t C_PDF_KeptFontPrograms::NewBytes(const Entry& entry) const {
  int64_t n = entry.ownBytes;
  // One font may list a program twice; for uses A, A, B with B already counted, only A's size is
  // added, once.
  std::vector<const folio::platform::FontBytes*> seen;
  for (const Program& p : entry.uses) {
    if (programUses_.count(p.get()) || std::find(seen.begin(), seen.end(), p.get()) != seen.end()) continue;
    seen.push_back(p.get());
    n += int64_t(p->size());
  }
  return n;
}

void C_PDF_KeptFontPrograms::Remove(std::list<Entry>::iterator at) {
  for (const Program& p : at->uses) Use(p, -1);
  bytes -= at->ownBytes;
  index_.erase(at->key);
  // A Type 0 font's face reads program bytes its descendant keeps: every face goes before any
  // font lets go of its bytes.
  for (auto& font : at->fonts) CloseFace(font.get());
  for (auto& font : at->fonts) font->Release();
  entries_.erase(at);
}

// NewBytes is worked out again after each removal, because evicting a program's last holder moves
// its size from `bytes` to the new entry's cost.
void C_PDF_KeptFontPrograms::Add(Entry entry) {
  // What the entry adds when every program it holds is still kept by another; when it overruns the
  // budget, the least recently used entries go until it fits.
  if (index_.count(entry.key) || NewBytes(entry) > kMaxBytes) {
    for (auto& font : entry.fonts) CloseFace(font.get());
    for (auto& font : entry.fonts) font->Release();
    return;
  }
  while (!entries_.empty() && bytes + NewBytes(entry) > kMaxBytes) Remove(std::prev(entries_.end()));
  for (const Program& p : entry.uses) Use(p, +1);
  bytes += entry.ownBytes;
  entries_.push_front(std::move(entry));
  // The key is read from the list because `entry` has been moved from; list iterators stay valid
  // when other entries move or go.
  index_.emplace(entries_.front().key, entries_.begin());
}

void C_PDF_KeptFontPrograms::Keep(const std::pair<int32_t, int32_t>& stream, const Program& program) {
  if (!program) return;
  Entry e;
  // The kind letter keeps stream "s12 0" apart from font "r12 0".
  e.key = kStream + FontKey(stream.first, stream.second);
  e.program = program;
  e.uses.push_back(program);
  Add(std::move(e));
}

void C_PDF_KeptFontPrograms::Keep(const std::string& path, const Program& program) {
  if (!program) return;
  Entry e;
  e.key = kFile + path;
  e.program = program;
  e.uses.push_back(program);
  Add(std::move(e));
}

C_PDF_KeptFontPrograms::Program C_PDF_KeptFontPrograms::Find(const std::pair<int32_t, int32_t>& stream) {
  auto at = index_.find(kStream + FontKey(stream.first, stream.second));
  if (at == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, at->second);
  return at->second->program;
}

C_PDF_KeptFontPrograms::Program C_PDF_KeptFontPrograms::Find(const std::string& path) {
  auto at = index_.find(kFile + path);
  if (at == index_.end()) return nullptr;
  entries_.splice(entries_.begin(), entries_, at->second);
  return at->second->program;
}

void C_PDF_KeptFontPrograms::KeepFont(const std::string& key, FontUnit unit) {
  if (unit.empty()) return;
  Entry e;
  e.key = kFont + key;
  for (const auto& font : unit) {
    e.ownBytes += FontMemoryBytes(*font);
    if (font->programBytes) e.uses.push_back(font->programBytes);
    if (font->descriptor && font->descriptor->program) e.uses.push_back(font->descriptor->program);
  }
  e.fonts = std::move(unit);
  Add(std::move(e));
}

C_PDF_KeptFontPrograms::FontUnit C_PDF_KeptFontPrograms::TakeFont(const std::string& key) {
  auto at = index_.find(kFont + key);
  if (at == index_.end()) return {};
  // Emptied first, so that Remove gives back the bytes without closing the faces of the fonts
  // being returned.
  FontUnit unit = std::move(at->second->fonts);
  at->second->fonts.clear();
  Remove(at->second);
  return unit;
}

void C_PDF_KeptFontPrograms::Clear() {
  while (!entries_.empty()) Remove(std::prev(entries_.end()));
  programUses_.clear();
  bytes = 0;
  // A font still using a shared face holds a reference of its own, and the program with it.
  for (auto& [key, shared] : faces_) FT_Done_Face(shared.face);
  faces_.clear();
}

// The face is returned without a new reference, and `program` is left untouched when none is
// found.
FT_FaceRec_* C_PDF_KeptFontPrograms::SharedFace(const std::string& path, int32_t index, Program& program) const {
  auto found = faces_.find(std::to_string(index) + ' ' + path);
  if (found == faces_.end()) return nullptr;
  program = found->second.program;
  return found->second.face;
}

void C_PDF_KeptFontPrograms::ShareFace(const std::string& path, int32_t index, const Program& program,
                                       FT_FaceRec_* face) {
  auto [at, added] = faces_.try_emplace(std::to_string(index) + ' ' + path, SharedFaceEntry{program, face});
  // The first face kept wins; a later one loses the reference passed in.
  if (!added) FT_Done_Face(face);
}
