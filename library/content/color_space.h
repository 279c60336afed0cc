#pragma once
// Colour spaces as the document's colour-space cache keeps them, and their conversion to the two
// forms the rest of the system works with: a Windows colour value 0x00BBGGRR for strokes, fills and
// text, and the blue, green and red bytes of a pixel for images. The cache and its entries live until
// the document closes; resources, graphics states and image records only point at them.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "content/function.h"
#include "reader/object.h"

class C_PDF_ObjectStore;
class C_PDF_Resources;

enum : int32_t {
  kColorSpaceCalCmykTint = 1,  // only while a tint converts: an alternate named CalCMYK
  kColorSpaceCalRgb = 10,
  kColorSpaceCalGray = 11,
  kColorSpaceLab = 12,
  kColorSpaceIccBased = 13,
  kColorSpaceRgb = 20,
  kColorSpaceCmyk = 21,
  kColorSpaceGray = 22,
  kColorSpaceDefaultRgb = 23,
  kColorSpaceDefaultCmyk = 24,
  kColorSpaceDefaultGray = 25,
  kColorSpaceSeparation = 30,
  kColorSpaceDeviceN = 31,
  kColorSpaceIndexed = 32,
  kColorSpacePattern = 33,
};

// One parsed colour space. The parser fills the family-specific fields when it is built.
struct C_PDF_ColorSpace {
  static constexpr uint32_t kPatternColor = 0xDCDCDC;  // light grey 220 for anything painted with a pattern

  int32_t N = 0;                                      // components of an ICCBased space
  std::unique_ptr<C_PDF_FunctionCache> functionCache;  // the tint transform of Separation and DeviceN
  uint32_t iccDataColorSpace = 0;                     // ICC header signature of an ICCBased space
  int32_t kind = 0;                                   // 0 means "not set"
  double WhitePoint[3] = {-1, 1, -1};
  int32_t Range[4] = {-100, 100, -100, 100};  // Lab: a minimum, a maximum, b minimum, b maximum
  int32_t hival = 0;
  std::unique_ptr<C_PDF_ColorSpace> base;  // of an Indexed space
  // The Indexed palette: 256 entries of four bytes, entry i holding the base components of index i.
  std::unique_ptr<std::array<uint8_t, 1024>> lookup;

  // Four components in PDF order (0 to 1, except Lab and Indexed; components the colour has not are
  // -1) as a Windows colour value.
  uint32_t ToColorRef(double c0, double c1, double c2, double c3);
  // The bytes of one image sample (already scaled to 0..255, except an Indexed sample's index) as a
  // pixel. `blue`, `green` and `red` come in holding the previous sample's colour, which a tint
  // transform without outputs keeps.
  void SampleToPixel(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t& blue, uint8_t& green, uint8_t& red);
  void Release();
};

struct C_PDF_ColorSpaceEntry {
  int32_t number = -1;  // -1 when not given by an indirect reference
  int32_t generation = -1;
  std::unique_ptr<C_PDF_Object> object;  // the copy the colour space was parsed from, or none
  // None when the colour space names a family this converter does not know: the operators that
  // select such a space leave the state as it was.
  std::unique_ptr<C_PDF_ColorSpace> colorSpace;

  // The last image sample converted, so that runs of equal samples convert once.
  struct SampleMemo {
    bool set = false;
    uint8_t in[4] = {};
    int32_t bits = 0;
    uint8_t blue = 0, green = 0, red = 0;
  } memo;
  // Samples converted through a tint transform, by their bytes: a one-component image's 256
  // values all have slots of their own, so a transform runs at most once per value, not once per
  // pixel whose value differs from the one before. Made for the first such sample.
  struct SampleSlot {
    uint32_t in = 0;
    int32_t bits = -1;  // -1 for an empty slot
    uint8_t blue = 0, green = 0, red = 0;
  };
  static constexpr size_t kSampleSlots = 4096;
  std::unique_ptr<SampleSlot[]> tintSamples;

  // The Windows colour value of the space's initial colour.
  uint32_t InitialColor();
  uint32_t ToColorRef(double c0, double c1, double c2, double c3) {
    return colorSpace ? colorSpace->ToColorRef(c0, c1, c2, c3) : 0;
  }
  // The raw samples of one pixel (components the image has not passed as 255) at `bits` per
  // component, as blue, green and red.
  void SampleToPixel(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, int32_t bits, uint8_t& blue, uint8_t& green,
                     uint8_t& red);
  void Release() {
    colorSpace.reset();
    object.reset();
  }
};

class C_PDF_ColorSpaceCache {
 public:
  // Indexed bases and ICCBased alternates nested deeper than this are bad data.
  static constexpr int32_t kMaxNesting = 8;

  explicit C_PDF_ColorSpaceCache(C_PDF_ObjectStore* store) : store(store) {}
  ~C_PDF_ColorSpaceCache() { Release(); }
  C_PDF_ColorSpaceCache(const C_PDF_ColorSpaceCache&) = delete;
  C_PDF_ColorSpaceCache& operator=(const C_PDF_ColorSpaceCache&) = delete;

  // The entry for one of the sources (name object first, then resource entry, then object); null
  // when there is none, or when the object the space is given by cannot be read.
  C_PDF_ColorSpaceEntry* GetEntry(C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                                  const C_PDF_Object* object, const C_PDF_Object* name);
  // A new colour space parsed from a resolved object; null for none, and for a name or family this
  // converter does not know (the file's other colours still convert).
  std::unique_ptr<C_PDF_ColorSpace> ParseColorSpace(const C_PDF_Object* object, int32_t depth = 0);
  void Release() { entries.clear(); }

  std::vector<std::unique_ptr<C_PDF_ColorSpaceEntry>> entries;  // in the order they were added
  C_PDF_ObjectStore* store;

 private:
  C_PDF_ColorSpaceEntry* Add(int32_t number, int32_t generation, std::unique_ptr<C_PDF_Object> object,
                             const C_PDF_Object* parsed);
  void ParseIndexed(const C_PDF_Object* array, C_PDF_ColorSpace& space, int32_t depth);
  std::unique_ptr<C_PDF_ColorSpace> ParseIccBased(const C_PDF_Object* array, int32_t depth);
  void ParseTintTransform(const C_PDF_Object* array, C_PDF_ColorSpace& space);
};

// Components of the space: N for ICCBased, 3 for the RGB and Lab families, 4 for CMYK, else 1.
int32_t ColorComponentCount(const C_PDF_ColorSpace& space);

uint32_t RgbToColorRef(double r, double g, double b);
uint32_t CmykToColorRef(double c, double m, double y, double k);
uint32_t LabToColorRef(const C_PDF_ColorSpace& space, int32_t L, int32_t a, int32_t b);
void XyzToRgb(double x, double y, double z, double& r, double& g, double& b);
