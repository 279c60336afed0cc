#pragma once
// How wide the word processor sets a text item: the advances of the faces its run styles name,
// read from the real font programs with FreeType. One measure serves one page at a time: its
// faces and its FreeType library are let go between pages.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/fonts.h"

class C_PDF_Document;
class C_PDF_TextItem;
struct C_PDF_FontList;
struct C_PDF_FontListEntry;
struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace folio::rtf {

class C_RTF_TextMeasure {
 public:
  C_RTF_TextMeasure() = default;
  ~C_RTF_TextMeasure();
  C_RTF_TextMeasure(const C_RTF_TextMeasure&) = delete;
  C_RTF_TextMeasure& operator=(const C_RTF_TextMeasure&) = delete;

  // A face's font program by name, with its face index. Unset, the document's installed files
  // serve it (read once per conversion, shared with the interpreter's fonts); tests serve their own.
  using FaceProgram = std::shared_ptr<const folio::platform::FontBytes>;
  std::function<bool(const std::string&, FaceProgram&, int32_t&)> readFaceData;

  // The natural width of an item in points from its faces' real font programs, its styles looked
  // up in `fontList` (cached on the item and, for codes below 256, in the face's metrics entry).
  double Measure(C_PDF_TextItem& item, C_PDF_Document* document, C_PDF_FontList* fontList);
  // The same, not kept on the item.
  double Width(const C_PDF_TextItem& item, C_PDF_Document* document, C_PDF_FontList* fontList);
  // The faces and what was looked up let go (a new page, a new document); FreeAll the library too.
  void Reset();
  void FreeAll();
  // The face the last measure read.
  const std::string& measuredFace() const { return measuredFace_; }

 private:
  FT_LibraryRec_* FreeTypeLibrary();
  bool LoadFace(C_PDF_Document* document, const std::string& faceName);
  double Advance(char16_t c);

  FT_LibraryRec_* library_ = nullptr;
  FT_FaceRec_* face_ = nullptr;
  // Faces opened for measuring, by face name, the most recently used first: a page that changes
  // faces at every run opens each once. At most kFaces stay open.
  struct OpenFace {
    std::string name;
    FT_FaceRec_* face = nullptr;
    FaceProgram program;      // what the face reads
    void* charMap = nullptr;  // the character map the face was opened with
  };
  static constexpr size_t kFaces = 8;
  std::vector<OpenFace> faces_;
  std::string measuredFace_;
  std::set<std::string> failedFaces_;  // faces that would not load on this page
  int64_t loadedStyleId_ = -1;
  int64_t lookedUpStyleId_ = -1;
  C_PDF_FontListEntry* lookedUpEntry_ = nullptr;
  C_PDF_FontListEntry* metricsEntry_ = nullptr;
};

}  // namespace folio::rtf
