#pragma once
// Installed fonts, on fontconfig. The library names faces the way the RTF reader's platform does:
// a full name is the family followed by its style words ("Liberation Sans Bold Italic"), and a
// regular face is its family alone. It needs three things: a deterministic list of the installed
// faces, the two levels of enumeration (families, then the faces of one family), and a face's
// font file by name with silent substitution when the name is not installed.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace folio::platform {

// Longest family name a family query carries; longer names are cut before the query.
constexpr size_t kFamilyQueryLength = 31;

struct InstalledFace {
  std::string fullName;  // family and style words; a regular face is its family alone
  std::string family;
  bool trueType = false;      // outline font in an sfnt container (glyf or CFF outlines)
  bool symbolScript = false;  // a symbol-encoded face
  std::string file;
  int32_t index = 0;  // face index inside the file (collections)
};

// Every installed scalable face, sorted by full name (byte order); among faces of one full name the
// sfnt ones come first, then by file and index. Empty when fontconfig has no fonts.
std::vector<InstalledFace> ListInstalledFaces();

// Adds, under the office family's own names, the faces of installed families drawn to the same
// widths as two common office families (Cambria, Calibri) where those are not installed themselves.
// ListInstalledFaces calls it before sorting.
void AddStandInFamilies(std::vector<InstalledFace>& faces);

// One report per family, in list order: the full name of the family's regular face, which is the
// family name (also for a family that has no regular face).
std::vector<std::string> EnumerateFamilies(const std::vector<InstalledFace>& faces);

// The faces of the family a query names, in list order. A family longer than the query length
// is found under any name that starts it and is no longer than the query length.
std::vector<const InstalledFace*> EnumerateFamilyFaces(const std::vector<InstalledFace>& faces,
                                                        const std::string& family);

// A full name split the way the font mapper reads it: the trailing words Bold, Italic, Oblique and
// Regular are the style; the rest is the family ("Arial Narrow Bold" is the bold face of the
// family "Arial Narrow").
struct FaceRequest {
  std::string family;
  bool bold = false;
  bool italic = false;
};
FaceRequest SplitFaceName(const std::string& name);

struct FaceFile {
  std::string file;
  int32_t index = 0;
  bool collection = false;  // the file holds several faces ("ttcf")
};

// The font file that stands for a face name (family or full name). An installed face of exactly
// that full name is taken when there is one; otherwise the name is split into family and style and
// fontconfig's substitution picks the closest sfnt face, so that an unknown name still gives a
// face. False only when no font at all is installed.
bool FindFaceFile(const std::string& name, FaceFile& out);
bool FindFaceFile(const std::vector<InstalledFace>& faces, const std::string& name, FaceFile& out);

// The whole font file of a face name, with its face index: the font data to open. False when no
// font is installed or the file cannot be read.
struct FaceData {
  std::vector<uint8_t> bytes;
  int32_t index = 0;
  bool collection = false;
};
bool ReadFaceFile(const FaceFile& file, FaceData& out);

// Font data in memory: bytes of its own (a decoded program), or a font file mapped read-only, whose
// pages are read only as they are touched (a face of a large collection reads the tables it uses).
class FontBytes {
 public:
  explicit FontBytes(std::vector<uint8_t> bytes);
  ~FontBytes();
  FontBytes(const FontBytes&) = delete;
  FontBytes& operator=(const FontBytes&) = delete;

  // The file mapped; null when it cannot be opened or mapped, is empty or larger than a font file
  // can be.
  static std::shared_ptr<const FontBytes> MapFile(const std::string& path);

  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const uint8_t* begin() const { return data_; }
  const uint8_t* end() const { return data_ + size_; }

 private:
  FontBytes() = default;
  std::vector<uint8_t> owned_;
  const uint8_t* data_ = nullptr;
  size_t size_ = 0;
  void* mapping_ = nullptr;
};
// The font file of a face mapped (see FontBytes); counted with the reads of ReadFaceFile.
std::shared_ptr<const FontBytes> MapFaceFile(const FaceFile& file);
// How many font files ReadFaceFile has opened in this process, so that a caller can count what a
// piece of work reads.
int64_t FaceFileReads();
// The same by file (the first few thousand files).
std::unordered_map<std::string, int64_t> FaceFileReadsByFile();
bool ReadFaceData(const std::string& name, FaceData& out);

}  // namespace folio::platform
