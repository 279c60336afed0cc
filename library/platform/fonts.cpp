#include "platform/fonts.h"

#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "platform/files.h"

namespace folio::platform {

namespace {

// Font files are system files, not document data; the bound only keeps a damaged installation
// from costing more memory than any real font needs.
constexpr int64_t kMaxFontFileSize = int64_t(512) << 20;

FcConfig* Config() {
  static std::once_flag once;
  static FcConfig* config = nullptr;
  std::call_once(once, [] {
    if (FcInit()) config = FcConfigGetCurrent();
  });
  return config;
}

struct Text {
  std::string value;
  std::string lang;
};

// All values of a string property with their language tags (the tag list may be shorter).
std::vector<Text> Values(FcPattern* p, const char* object, const char* langObject) {
  std::vector<Text> out;
  FcChar8* s = nullptr;
  for (int i = 0; FcPatternGetString(p, object, i, &s) == FcResultMatch; ++i) {
    Text t{reinterpret_cast<const char*>(s), {}};
    FcChar8* l = nullptr;
    if (langObject && FcPatternGetString(p, langObject, i, &l) == FcResultMatch)
      t.lang = reinterpret_cast<const char*>(l);
    out.push_back(std::move(t));
  }
  return out;
}

// The English values (or untagged ones); every value when none is English.
std::vector<std::string> English(const std::vector<Text>& values) {
  std::vector<std::string> out;
  for (const Text& t : values)
    if (t.lang.empty() || t.lang == "en" || t.lang.rfind("en-", 0) == 0) out.push_back(t.value);
  if (out.empty())
    for (const Text& t : values) out.push_back(t.value);
  return out;
}

bool IsRegularWord(const std::string& w) { return w == "Regular" || w == "Book" || w == "Normal" || w == "Roman"; }

// The style part of a Windows full name: the style's words without the ones a regular face has.
std::string StyleWords(const std::string& style) {
  std::string out;
  size_t i = 0;
  while (i < style.size()) {
    size_t j = style.find(' ', i);
    if (j == std::string::npos) j = style.size();
    std::string w = style.substr(i, j - i);
    if (!w.empty() && !IsRegularWord(w)) {
      if (!out.empty()) out += ' ';
      out += w;
    }
    i = j + 1;
  }
  return out;
}

bool StartsWithWord(const std::string& name, const std::string& prefix) {
  return name.size() >= prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
         (name.size() == prefix.size() || name[prefix.size()] == ' ');
}

// Family and full name the way the font mapper reports them. A font's own full name is used when
// it begins with one of its families (the longest such family is the face's family); otherwise the
// last family and style, which fontconfig lists after the typographic ones, make the name.
void WindowsNames(FcPattern* p, std::string& family, std::string& fullName) {
  std::vector<std::string> families = English(Values(p, FC_FAMILY, FC_FAMILYLANG));
  std::vector<std::string> styles = English(Values(p, FC_STYLE, FC_STYLELANG));
  std::vector<std::string> fullNames = English(Values(p, FC_FULLNAME, FC_FULLNAMELANG));
  family.clear();
  fullName.clear();
  if (families.empty()) return;
  std::string style;
  for (const std::string& full : fullNames) {
    for (const std::string& f : families) {
      if (StartsWithWord(full, f) && f.size() > family.size()) {
        family = f;
        style = full.size() > f.size() ? full.substr(f.size() + 1) : std::string();
      }
    }
    if (!family.empty()) break;
  }
  if (family.empty()) {
    family = families.back();
    style = styles.empty() ? std::string() : styles.back();
  }
  std::string words = StyleWords(style);
  fullName = words.empty() ? family : family + ' ' + words;
}

bool IsSfntFormat(const char* format) {
  return format && (std::strcmp(format, "TrueType") == 0 || std::strcmp(format, "CFF") == 0);
}

bool IsCollectionFile(const std::string& path) {
  ReadOnlyFile f(path);
  unsigned char tag[4];
  return f.IsOpen() && f.ReadAt(0, tag, 4) == 4 && std::memcmp(tag, "ttcf", 4) == 0;
}

const std::vector<InstalledFace>& CachedFaces() {
  static std::once_flag once;
  static std::vector<InstalledFace> faces;
  std::call_once(once, [] { faces = ListInstalledFaces(); });
  return faces;
}

// fontconfig's substitution for the request, the first sfnt face of its sorted answer.
bool MatchSfnt(const FaceRequest& request, FaceFile& out) {
  FcConfig* config = Config();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return false;
  if (!request.family.empty())
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(request.family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, request.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcFontSet* sorted = FcFontSort(config, pattern, FcFalse, nullptr, &result);
  bool found = false;
  if (sorted) {
    for (int i = 0; i < sorted->nfont && !found; ++i) {
      FcPattern* font = sorted->fonts[i];
      FcChar8* format = nullptr;
      FcChar8* file = nullptr;
      if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) != FcResultMatch ||
          !IsSfntFormat(reinterpret_cast<const char*>(format)) ||
          FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch)
        continue;
      int index = 0;
      FcPatternGetInteger(font, FC_INDEX, 0, &index);
      out.file = reinterpret_cast<const char*>(file);
      out.index = index;
      found = true;
    }
    FcFontSetDestroy(sorted);
  }
  FcPatternDestroy(pattern);
  return found;
}

}  // namespace

void AddStandInFamilies(std::vector<InstalledFace>& faces) {
  // Faces drawn to the same advance widths as two office families that documents name often. A
  // machine with the office families installed lists them; here their stand-ins answer to the
  // names, so that text set in them keeps its name, and its widths, in what we write. The fixed
  // rules already name Arial, Times New Roman and Courier New whether or not they are installed.
  static constexpr std::pair<const char*, const char*> kStandIns[] = {{"Cambria", "Caladea"},
                                                                      {"Calibri", "Carlito"}};
  for (const auto& [family, standIn] : kStandIns) {
    auto hasFamily = [&faces](const std::string& f) {
      return std::any_of(faces.begin(), faces.end(), [&f](const InstalledFace& face) { return face.family == f; });
    };
    if (hasFamily(family)) continue;
    const size_t listed = faces.size();
    for (size_t i = 0; i < listed; ++i) {
      if (faces[i].family != standIn) continue;
      // A full name is its family followed by the style words.
      InstalledFace copy = faces[i];
      copy.fullName = family + copy.fullName.substr(copy.family.size());
      copy.family = family;
      faces.push_back(std::move(copy));
    }
  }
}

std::vector<InstalledFace> ListInstalledFaces() {
  std::vector<InstalledFace> faces;
  FcConfig* config = Config();
  if (!config) return faces;
  FcPattern* pattern = FcPatternCreate();
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FAMILYLANG, FC_STYLE, FC_STYLELANG, FC_FULLNAME,
                                          FC_FULLNAMELANG, FC_FILE, FC_INDEX, FC_FONTFORMAT, FC_SYMBOL,
                                          FC_OUTLINE, nullptr);
  FcFontSet* set = (pattern && objects) ? FcFontList(config, pattern, objects) : nullptr;
  if (set) {
    faces.reserve(size_t(set->nfont));
    for (int i = 0; i < set->nfont; ++i) {
      FcPattern* p = set->fonts[i];
      FcBool outline = FcFalse;
      FcChar8* file = nullptr;
      if (FcPatternGetBool(p, FC_OUTLINE, 0, &outline) != FcResultMatch || !outline) continue;
      if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch) continue;
      InstalledFace face;
      WindowsNames(p, face.family, face.fullName);
      if (face.fullName.empty()) continue;
      FcChar8* format = nullptr;
      face.trueType = FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch &&
                      IsSfntFormat(reinterpret_cast<const char*>(format));
      FcBool symbol = FcFalse;
      face.symbolScript = FcPatternGetBool(p, FC_SYMBOL, 0, &symbol) == FcResultMatch && symbol;
      face.file = reinterpret_cast<const char*>(file);
      int index = 0;
      FcPatternGetInteger(p, FC_INDEX, 0, &index);
      face.index = index;
      faces.push_back(std::move(face));
    }
    FcFontSetDestroy(set);
  }
  if (objects) FcObjectSetDestroy(objects);
  if (pattern) FcPatternDestroy(pattern);
  AddStandInFamilies(faces);
  // fontconfig lists fonts in cache order, which changes with the installation; a fixed order keeps
  // the choices that depend on it (the earlier face wins a tie) the same on every machine.
  std::sort(faces.begin(), faces.end(), [](const InstalledFace& a, const InstalledFace& b) {
    return std::tie(a.fullName, b.trueType, a.file, a.index) < std::tie(b.fullName, a.trueType, b.file, b.index);
  });
  return faces;
}

std::vector<std::string> EnumerateFamilies(const std::vector<InstalledFace>& faces) {
  // A family's report carries the full name of its regular face, which is the family name itself;
  // a family without a regular face is reported under that name too, so that none is lost.
  std::vector<std::string> families;
  for (const InstalledFace& face : faces)
    if (std::find(families.begin(), families.end(), face.family) == families.end()) families.push_back(face.family);
  return families;
}

std::vector<const InstalledFace*> EnumerateFamilyFaces(const std::vector<InstalledFace>& faces,
                                                        const std::string& family) {
  std::vector<const InstalledFace*> out;
  for (const InstalledFace& face : faces) {
    bool match = face.family == family ||
                 (face.family.size() > kFamilyQueryLength && !family.empty() &&
                  family.size() <= kFamilyQueryLength && face.family.compare(0, family.size(), family) == 0);
    if (match) out.push_back(&face);
  }
  return out;
}

FaceRequest SplitFaceName(const std::string& name) {
  FaceRequest r;
  std::string rest = name;
  for (;;) {
    size_t blank = rest.rfind(' ');
    if (blank == std::string::npos) break;
    std::string word = rest.substr(blank + 1);
    if (word == "Bold") r.bold = true;
    else if (word == "Italic" || word == "Oblique") r.italic = true;
    else if (word != "Regular" && !word.empty()) break;
    rest.erase(blank);
  }
  r.family = rest;
  return r;
}

bool FindFaceFile(const std::vector<InstalledFace>& faces, const std::string& name, FaceFile& out) {
  out = FaceFile();
  bool found = false;
  for (const InstalledFace& face : faces) {
    if (face.trueType && face.fullName == name) {
      out.file = face.file;
      out.index = face.index;
      found = true;
      break;
    }
  }
  if (!found) found = MatchSfnt(SplitFaceName(name), out);
  if (!found) return false;
  out.collection = IsCollectionFile(out.file);
  return true;
}

bool FindFaceFile(const std::string& name, FaceFile& out) {
  // fontconfig's substitution takes about a millisecond, and a document can name thousands of
  // fonts that all come down to a few face names: each name is matched once per process. The
  // installed faces are listed once per process too, so the answers stay consistent with them.
  static std::mutex mutex;
  static std::unordered_map<std::string, std::pair<bool, FaceFile>> answers;
  constexpr size_t kMaxAnswers = 4096;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (auto known = answers.find(name); known != answers.end()) {
      out = known->second.second;
      return known->second.first;
    }
  }
  const bool found = FindFaceFile(CachedFaces(), name, out);
  std::lock_guard<std::mutex> lock(mutex);
  if (answers.size() >= kMaxAnswers) answers.clear();
  answers.emplace(name, std::make_pair(found, out));
  return found;
}

namespace {
std::atomic<int64_t> faceFileReads{0};
std::mutex readsByFileMutex;
std::unordered_map<std::string, int64_t> readsByFile;

void CountRead(const std::string& file) {
  ++faceFileReads;
  // A process opens a few dozen font files at most: the count by file stays small.
  std::lock_guard<std::mutex> lock(readsByFileMutex);
  if (readsByFile.size() < 4096) ++readsByFile[file];
}
}  // namespace

int64_t FaceFileReads() { return faceFileReads.load(); }

std::unordered_map<std::string, int64_t> FaceFileReadsByFile() {
  std::lock_guard<std::mutex> lock(readsByFileMutex);
  return readsByFile;
}

bool ReadFaceFile(const FaceFile& file, FaceData& out) {
  out = FaceData();
  CountRead(file.file);
  ReadOnlyFile f(file.file);
  int64_t size = f.IsOpen() ? f.Size() : -1;
  if (size <= 0 || size > kMaxFontFileSize) return false;
  out.bytes.resize(size_t(size));
  if (f.ReadAt(0, out.bytes.data(), out.bytes.size()) != size) {
    out.bytes.clear();
    return false;
  }
  out.index = file.index;
  out.collection = out.bytes.size() >= 4 && std::memcmp(out.bytes.data(), "ttcf", 4) == 0;
  return true;
}

FontBytes::FontBytes(std::vector<uint8_t> bytes) : owned_(std::move(bytes)) {
  data_ = owned_.data();
  size_ = owned_.size();
}

FontBytes::~FontBytes() {
  if (mapping_) munmap(mapping_, size_);
}

std::shared_ptr<const FontBytes> FontBytes::MapFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat st;
  void* mapping = MAP_FAILED;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && st.st_size <= kMaxFontFileSize)
    mapping = mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
  close(fd);
  if (mapping == MAP_FAILED) return nullptr;
  std::shared_ptr<FontBytes> bytes(new FontBytes());
  bytes->mapping_ = mapping;
  bytes->data_ = static_cast<const uint8_t*>(mapping);
  bytes->size_ = size_t(st.st_size);
  return bytes;
}

std::shared_ptr<const FontBytes> MapFaceFile(const FaceFile& file) {
  CountRead(file.file);
  return FontBytes::MapFile(file.file);
}

bool ReadFaceData(const std::string& name, FaceData& out) {
  FaceFile file;
  if (!FindFaceFile(name, file)) {
    out = FaceData();
    return false;
  }
  return ReadFaceFile(file, out);
}

}  // namespace folio::platform

#if defined(__SANITIZE_ADDRESS__)
// fontconfig's configuration parser loses one small buffer per process while it reads the system's
// configuration files; the leak checker would blame every program that lists fonts.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif
