/*
 * Parses PDF colour space objects and converts their values to RGB, from operands given as doubles
 * and from image samples given as bytes. The cache's GetEntry finds or builds an entry,
 * ParseColorSpace fills the space it owns, and later conversions switch on that space's kind. An
 * Indexed space converts through its base. A Separation or DeviceN space lets EvaluateTint
 * overwrite its own kind with the alternate's for one conversion, so the space is changed while it
 * converts and has to be put back afterwards. Entries remember sample colours, which spares
 * repeated tint evaluations over an image.
 */
#include "content/color_space.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <string_view>

#include "common/internal_error.h"
#include "common/pdf_number.h"
#include "content/resources.h"
#include "platform/icc.h"
#include "reader/exception.h"
#include "reader/object_store.h"

namespace {

using folio::platform::kIccCmyk;
using folio::platform::kIccGray;
using folio::platform::kIccLab;
using folio::platform::kIccRgb;
using folio::platform::kIccXyz;

// Device names as a name object (or the first element of an array) gives them.
int32_t DeviceKind(std::string_view text, bool inArray) {
  // A result of 0 means an unknown name, and ParseColorSpace then gives no space at all. "CalCMYK"
  // counts only as the family of an array and "null" only as a bare object.
  if (text == "DeviceGray" || text == "G") return kColorSpaceGray;
  if (text == "DeviceRGB" || text == "RGB") return kColorSpaceRgb;
  if (text == "DeviceCMYK" || text == "CMYK" || (inArray && text == "CalCMYK")) return kColorSpaceCmyk;
  if (text == "Pattern") return kColorSpacePattern;
  if (!inArray && text == "null") return kColorSpaceGray;
  return 0;
}

// The families an alternate space of a tint transform converts as; 0 for any other name.
int32_t AlternateKind(std::string_view text) {
  // Separation, DeviceN, Indexed and Pattern are absent on purpose of the conversion: a tint whose
  // alternate is one of these gets 0, so it can't convert through another tint. ICCBased is absent
  // too, since EvaluateTint handles it before asking here.
  static const struct {
    const char* name;
    int32_t kind;
  } kNames[] = {{"CalRGB", kColorSpaceCalRgb},         {"CalGray", kColorSpaceCalGray},
                {"Lab", kColorSpaceLab},               {"CalCMYK", kColorSpaceCalCmykTint},
                {"DeviceRGB", kColorSpaceRgb},         {"DeviceCMYK", kColorSpaceCmyk},
                {"DeviceGray", kColorSpaceGray},       {"DefaultRGB", kColorSpaceDefaultRgb},
                {"DefaultCMYK", kColorSpaceDefaultCmyk}, {"DefaultGray", kColorSpaceDefaultGray}};
  for (const auto& n : kNames)
    if (text == n.name) return n.kind;
  return 0;
}

// WhitePoint and Range of a Lab dictionary (resolved from `value`). A dictionary without WhitePoint
// keeps the white point it is given (the caller's default).
void ReadLab(C_PDF_ObjectStore* store, const C_PDF_Object* value, double whitePoint[3], int32_t range[4]) {
  // When the value does not resolve to a dictionary, both arrays keep what the caller put in them.
  std::unique_ptr<C_PDF_Object> dictionary = ResolveElement(store, value);
  if (!dictionary || !dictionary->IsDictionary()) return;
  C_PDF_Object* v = nullptr;
  if (dictionary->Lookup("WhitePoint", v) && v && v->type == kPdfArray) {
    const C_PDF_Object* e = v->child.get();
    // A short array replaces only the leading entries: a WhitePoint with two numbers leaves
    // whitePoint[2] at the caller's default. Range below behaves the same way.
    for (int i = 0; i < 3 && e; ++i, e = e->next.get()) whitePoint[i] = folio::PdfReal(e->Text());
  }
  if (dictionary->Lookup("Range", v) && v && v->type == kPdfArray) {
    const C_PDF_Object* e = v->child.get();
    for (int i = 0; i < 4 && e; ++i, e = e->next.get()) range[i] = folio::PdfInteger(e->Text());
  }
}

// The data colour space of an ICC profile stream, read from its decoded bytes in memory.
bool ReadProfile(C_PDF_ObjectStore* store, C_PDF_Object* stream, uint32_t& dataColorSpace) {
  std::unique_ptr<uint8_t[]> data;
  int32_t length = DecodeStreamData(stream, store, data);
  // The length test must come first: a negative length reports a failed decode and would become a
  // huge size once cast to size_t.
  return length >= 0 && folio::platform::ReadIccDataColorSpace(data.get(), size_t(length), dataColorSpace);
}

// A stream without N gives 0 components, which ParseIndexed later refuses as a base's component
// count.
int32_t ProfileComponents(const C_PDF_Object& stream) {
  C_PDF_Object* n = nullptr;
  return stream.Lookup("N", n) && n ? folio::PdfInteger(n->Text()) : 0;
}

// Written as a negated comparison so that NaN also gives 0, since converting NaN to an integer is
// undefined. The product is truncated, not rounded: 0.5 gives 127.5 and so 127.
uint8_t ToByte(double unit) {
  if (!(unit > 0.0)) return 0;
  if (unit >= 1.0) return 255;
  return uint8_t(unit * 255.0);
}

// Red sits in the lowest byte, as RgbToColorRef packs it: 0x0000FF is pure red and 0xFF0000 pure
// blue.
void FromColorRef(uint32_t colorRef, uint8_t& blue, uint8_t& green, uint8_t& red) {
  red = uint8_t(colorRef);
  green = uint8_t(colorRef >> 8);
  blue = uint8_t(colorRef >> 16);
}

// std::pow gives NaN for a negative base with a fractional exponent, so the curve is mirrored
// through zero instead.
double SignedPower(double v, double p) { return v < 0 ? -std::pow(-v, p) : std::pow(v, p); }

// Keeps a colour space's kind across a tint evaluation, however it ends.
struct KindGuard {
  // The destructor runs on early returns and on exceptions alike. Only kind is restored; N, the
  // ICC data space, the white point and Range keep what EvaluateTint wrote until an evaluation
  // that needs them writes them again.
  C_PDF_ColorSpace& space;
  int32_t kind;
  explicit KindGuard(C_PDF_ColorSpace& s) : space(s), kind(s.kind) {}
  ~KindGuard() { space.kind = kind; }
};

}  // namespace

// ---- conversions ----

uint32_t RgbToColorRef(double r, double g, double b) {
  return uint32_t(ToByte(r)) | uint32_t(ToByte(g)) << 8 | uint32_t(ToByte(b)) << 16;
}

// Black is added to each ink and the sum is capped at 1 before it is inverted. With c 0.2 and k
// 0.5, red is 1 - 0.7 = 0.3, which ToByte turns into 76.
uint32_t CmykToColorRef(double c, double m, double y, double k) {
  return RgbToColorRef(1.0 - std::min(1.0, c + k), 1.0 - std::min(1.0, m + k), 1.0 - std::min(1.0, y + k));
}

// Applies a power to each input, then a matrix, then a power to each output. The results can fall
// outside 0 to 1, so callers pass them through ToByte, directly or by way of RgbToColorRef.
void XyzToRgb(double x, double y, double z, double& r, double& g, double& b) {
  x = SignedPower(x, 1 / 0.9);
  y = SignedPower(y, 1 / 0.8);
  z = SignedPower(z, 1 / 1.1);
  r = 3.13360257102309 * x - 1.6168214013565443 * y - 0.490742404412824 * z;
  g = -0.9786503158825 * x + 1.916061004125328 * y + 0.03351290204844009 * z;
  b = 0.07207655781398956 * x - 0.2290655454722216 * y + 1.405359496754565 * z;
  r = SignedPower(r, 1 / 1.6);
  g = SignedPower(g, 1 / 1.5);
  b = SignedPower(b, 1 / 1.4);
}

// Inputs are in Lab's own units, not 0 to 1. L is held to 0 to 100, a to Range[0] to Range[1], and
// b to Range[2] to Range[3].
uint32_t LabToColorRef(const C_PDF_ColorSpace& space, int32_t L, int32_t a, int32_t b) {
  L = std::max(0, std::min(100, L));
  if (a < space.Range[0]) a = space.Range[0];
  if (a > space.Range[1]) a = space.Range[1];
  if (b < space.Range[2]) b = space.Range[2];
  if (b > space.Range[3]) b = space.Range[3];
  // L 100 with a and b 0 makes all three f values 1, which yields the white point itself. L 0
  // gives 16/116 = 4/29, which the linear branch below turns into 0, black.
  double fy = (L + 16) / 116.0;
  double f[3] = {fy + a / 500.0, fy, fy - b / 200.0};
  double xyz[3];
  for (int i = 0; i < 3; ++i) {
    // The cube and the straight line meet at 6/29, where both give about 0.00886, so there is no
    // jump between the dark and light ranges.
    double v = f[i] >= 6.0 / 29.0 ? f[i] * f[i] * f[i] : (f[i] - 4.0 / 29.0) * 0.12841854934601665;
    xyz[i] = v * space.WhitePoint[i];
  }
  double r, g, bl;
  XyzToRgb(xyz[0], xyz[1], xyz[2], r, g, bl);
  return RgbToColorRef(r, g, bl);
}

// The tint-only CalCMYK kind is not listed and ends in FatalInternalError, so a space must not be
// asked for its count while EvaluateTint's kind is in place.
int32_t ColorComponentCount(const C_PDF_ColorSpace& space) {
  switch (space.kind) {
    case kColorSpaceIccBased: return space.N;
    case kColorSpaceCalRgb: case kColorSpaceLab: case kColorSpaceRgb: case kColorSpaceDefaultRgb: return 3;
    case kColorSpaceCmyk: case kColorSpaceDefaultCmyk: return 4;
    case kColorSpaceCalGray: case kColorSpaceGray: case kColorSpaceDefaultGray: case kColorSpaceSeparation:
    case kColorSpaceDeviceN: case kColorSpaceIndexed: case kColorSpacePattern: return 1;
    default: FatalInternalError(21);
  }
}

// ---- values ----

uint32_t C_PDF_ColorSpace::ToColorRef(double c0, double c1, double c2, double c3) {
  // Operands are 0 to 1 for most kinds, but an Indexed space takes the palette index itself and
  // Lab takes its own units. Callers pass -1 for operands the space does not have.
  switch (kind) {
    case kColorSpaceGray:
    case kColorSpaceCalGray:
      return RgbToColorRef(c0, c0, c0);
    case kColorSpaceRgb:
    case kColorSpaceCalRgb:
      return RgbToColorRef(c0, c1, c2);
    case kColorSpaceCmyk:
    case kColorSpaceCalCmykTint:
      return CmykToColorRef(c0, c1, c2, c3);
    case kColorSpaceLab:
      return LabToColorRef(*this, int8_t(TruncateToInt32(c0)), int8_t(TruncateToInt32(c1)),
                           int8_t(TruncateToInt32(c2)));
    case kColorSpaceIccBased:
      switch (iccDataColorSpace) {
        case kIccCmyk: return CmykToColorRef(c0, c1, c2, c3);
        case kIccLab:
          return LabToColorRef(*this, int8_t(TruncateToInt32(c0)), int8_t(TruncateToInt32(c1)),
                               int8_t(TruncateToInt32(c2)));
        case kIccXyz: {
          double r, g, b;
          XyzToRgb(c0, c1, c2, r, g, b);
          return RgbToColorRef(r, g, b);
        }
        case kIccGray: return RgbToColorRef(c0, c0, c0);
        default: return RgbToColorRef(c0, c1, c2);
      }
    case kColorSpaceIndexed: {
      if (!base) return 0;
      // An index beyond the palette takes its nearest entry.
      int32_t last = std::min(hival, 255);
      // The outer max is applied last so that a negative hival still selects entry 0. With hival
      // 15, index 20 becomes 15 and reads the four bytes from offset 60.
      int32_t index = std::max(0, std::min(TruncateToInt32(c0), last));
      uint8_t e[4] = {};
      // Without a palette the entry stays all zeros, and the base converts those.
      if (lookup) std::memcpy(e, lookup->data() + 4 * index, 4);
      return base->ToColorRef(e[0] / 255.0, e[1] / 255.0, e[2] / 255.0, e[3] / 255.0);
    }
    case kColorSpaceSeparation:
    case kColorSpaceDeviceN: {
      // With no tint function the tint is treated as an amount of black ink: 0 shows white and 1
      // shows black.
      if (!functionCache) return RgbToColorRef(1 - c0, 1 - c0, 1 - c0);
      // The guard must exist before EvaluateTint changes kind. The return expression below is
      // computed before the guard is destroyed, so the nested ToColorRef still sees the
      // alternate's kind.
      KindGuard guard(*this);
      try {
        const double in[4] = {c0, c1, c2, c3};
        int32_t count = functionCache->EvaluateTint(in, *this);
        if (count <= 0) return 0;
        // An alternate outside the families a tint converts to leaves the space as it was: its tint
        // shows as grey, and the conversion cannot come back here.
        if (kind == kColorSpaceSeparation || kind == kColorSpaceDeviceN) return RgbToColorRef(1 - c0, 1 - c0, 1 - c0);
        const std::vector<double>& o = functionCache->results;
        // Outputs the function did not give become -1, the same mark for an absent component that
        // callers use.
        auto out = [&](size_t i) { return i < o.size() ? o[i] : -1.0; };
        // This is the same object, but kind now names the alternate, so the call takes one of the
        // other branches.
        return ToColorRef(out(0), out(1), out(2), out(3));
      } catch (const C_PDF_Exception&) {
        return 0;
      } catch (const std::exception&) {
        return 0;
      }
    }
    case kColorSpacePattern:
      return kPatternColor;
    default:
      return 0;
  }
}

void C_PDF_ColorSpace::SampleToPixel(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, uint8_t& blue, uint8_t& green,
                                     uint8_t& red) {
  auto unit = [](uint8_t c) { return c / 255.0; };
  switch (kind) {
    // Gray and RGB samples are copied as bytes, which avoids a trip through doubles for every
    // pixel.
    case kColorSpaceGray:
      red = green = blue = c0;
      return;
    case kColorSpaceCalGray:
      FromColorRef(RgbToColorRef(unit(c0), unit(c0), unit(c0)), blue, green, red);
      return;
    case kColorSpaceRgb:
    case kColorSpaceLab:
      red = c0, green = c1, blue = c2;
      return;
    case kColorSpaceCalRgb:
      FromColorRef(RgbToColorRef(unit(c0), unit(c1), unit(c2)), blue, green, red);
      return;
    case kColorSpaceCmyk:
      FromColorRef(CmykToColorRef(unit(c0), unit(c1), unit(c2), unit(c3)), blue, green, red);
      return;
    case kColorSpaceIccBased:
      switch (iccDataColorSpace) {
        case kIccCmyk:
          FromColorRef(CmykToColorRef(unit(c0), unit(c1), unit(c2), unit(c3)), blue, green, red);
          return;
        case kIccXyz: {
          double r, g, b;
          XyzToRgb(unit(c0), unit(c1), unit(c2), r, g, b);
          red = ToByte(r), green = ToByte(g), blue = ToByte(b);
          return;
        }
        case kIccGray:
          red = green = blue = c0;
          return;
        default:
          red = c0, green = c1, blue = c2;
          return;
      }
    case kColorSpaceIndexed: {
      uint8_t e[4] = {};
      // The index needs no clamp: a byte reaches at most offset 1020, the last four of the 1024
      // bytes, and ParseIndexed has already repeated the hival entry over the indexes beyond it.
      if (lookup) std::memcpy(e, lookup->data() + 4 * c0, 4);
      uint32_t color = 0;
      if (base && base->kind == kColorSpaceGray)
        color = base->ToColorRef(unit(e[0]), 0, 0, 0);
      else if (base)
        color = base->ToColorRef(unit(e[0]), unit(e[1]), unit(e[2]), unit(e[3]));
      FromColorRef(color, blue, green, red);
      return;
    }
    case kColorSpacePattern:
      red = green = blue = 220;
      return;
    case kColorSpaceSeparation:
    case kColorSpaceDeviceN: {
      if (!functionCache) {
        red = green = blue = 205;
        return;
      }
      // As in ToColorRef, kind is the alternate's from EvaluateTint until this scope ends, and the
      // guard restores it even when the function throws.
      KindGuard guard(*this);
      try {
        const double in[4] = {unit(c0), unit(c1), unit(c2), unit(c3)};
        int32_t count = functionCache->EvaluateTint(in, *this);
        if (count <= 0) return;  // the previous sample's colour stays
        uint32_t color;
        if (kind == kColorSpaceSeparation || kind == kColorSpaceDeviceN) {
          color = RgbToColorRef(1 - in[0], 1 - in[0], 1 - in[0]);
        } else {
          const std::vector<double>& o = functionCache->results;
          auto out = [&](size_t i) { return i < o.size() ? o[i] : -1.0; };
          color = ToColorRef(out(0), out(1), out(2), out(3));
        }
        FromColorRef(color, blue, green, red);
      } catch (const C_PDF_Exception&) {
        red = green = blue = 0;
      } catch (const std::exception&) {
        red = green = blue = 0;
      }
      return;
    }
    default:
      // ParseColorSpace produces none of the kinds that end here. A tint's alternate may be one of
      // them, but it is converted through ToColorRef above and never enters this switch.
      FatalInternalError(19);
  }
}

// The kind survives the release. An Indexed space then converts to 0 in ToColorRef, and a tint
// space falls back to its path without a function.
void C_PDF_ColorSpace::Release() {
  lookup.reset();
  base.reset();
  functionCache.reset();
}

// ---- entries ----

uint32_t C_PDF_ColorSpaceEntry::InitialColor() {
  // An entry whose object could not be parsed is still kept in the cache with no space, so this
  // case does occur and gives black.
  if (!colorSpace) return 0;
  C_PDF_ColorSpace& s = *colorSpace;
  switch (s.kind) {
    case kColorSpaceGray:
    case kColorSpaceCalGray:
    case kColorSpaceIndexed:
      return s.ToColorRef(0, -1, -1, -1);
    case kColorSpaceRgb:
    case kColorSpaceCalRgb:
    case kColorSpaceLab:
      return s.ToColorRef(0, 0, 0, -1);
    case kColorSpaceCmyk:
      return s.ToColorRef(0, 0, 0, 1);
    case kColorSpaceSeparation:
    case kColorSpaceDeviceN:
      // Full tint is the starting value. The -1 operands matter when there is no function to run:
      // EvaluateTint then copies inputs up to the first negative one, so just the single tint is
      // passed on.
      return s.ToColorRef(1, -1, -1, -1);
    case kColorSpacePattern:
      return C_PDF_ColorSpace::kPatternColor;
    case kColorSpaceIccBased:
      return 0;
    default:
      FatalInternalError(18);
  }
}

void C_PDF_ColorSpaceEntry::SampleToPixel(uint8_t c0, uint8_t c1, uint8_t c2, uint8_t c3, int32_t bits,
                                          uint8_t& blue, uint8_t& green, uint8_t& red) {
  // Results are looked up in two stages: memo holds the last sample of any space, and tintSamples
  // holds many earlier samples for spaces with a tint function. The bit depth is part of both
  // keys, because the same raw value scales differently at each depth.
  const uint8_t in[4] = {c0, c1, c2, c3};
  SampleSlot* slot = nullptr;
  if (colorSpace && colorSpace->functionCache && (!memo.set || std::memcmp(memo.in, in, 4) != 0 || memo.bits != bits)) {
    // The table is allocated at the first tint sample, so entries of other spaces never pay for
    // it.
    if (!tintSamples) tintSamples = std::make_unique<SampleSlot[]>(kSampleSlots);
    // Packs the four samples into one number that identifies them exactly, so two values that
    // share a slot are still told apart.
    const uint32_t key = uint32_t(c0) | uint32_t(c1) << 8 | uint32_t(c2) << 16 | uint32_t(c3) << 24;
    // The first byte picks among 256 neighbouring slots, the others spread the rest.
    slot = &tintSamples[(c0 | size_t((c1 * 7u + c2 * 13u + c3 * 17u) & 15u) << 8) % kSampleSlots];
    // A hit is copied into memo, which makes the test below find a match and skip the conversion.
    if (slot->bits == bits && slot->in == key) {
      memo.set = true;
      std::memcpy(memo.in, in, 4);
      memo.bits = bits;
      memo.blue = slot->blue, memo.green = slot->green, memo.red = slot->red;
    } else {
      // The slot is claimed for the new value before its colour is known. The end of the
      // conversion block either stores the colour or sets bits to -1, so that a failed value isn't
      // found here later.
      slot->in = key;
      slot->bits = bits;
    }
  }
  if (!memo.set || std::memcmp(memo.in, in, 4) != 0 || memo.bits != bits) {
    memo.set = true;
    std::memcpy(memo.in, in, 4);
    memo.bits = bits;
    uint8_t c[4] = {c0, c1, c2, c3};
    if (!colorSpace) {
      memo.blue = memo.green = memo.red = 0;
    } else {
      if (colorSpace->kind != kColorSpaceIndexed) {
        // Stretches the sample to the full byte range: 1 becomes 255 at one bit, 3 * 85 = 255 at
        // two bits and 15 * 17 = 255 at four. Other depths pass unchanged. Indexed samples are
        // palette positions, so scaling them would pick the wrong entry.
        for (uint8_t& v : c) {
          if (bits == 1) v = v == 1 ? 255 : v;
          else if (bits == 2) v = uint8_t(v * 85);
          else if (bits == 4) v = uint8_t(v * 17);
        }
      }
      colorSpace->SampleToPixel(c[0], c[1], c[2], c[3], memo.blue, memo.green, memo.red);
    }
    // A transform that failed left the previous colour, which is no colour of this value's.
    if (slot && colorSpace->functionCache && !colorSpace->functionCache->results.empty())
      slot->blue = memo.blue, slot->green = memo.green, slot->red = memo.red;
    else if (slot)
      slot->bits = -1;
  }
  blue = memo.blue;
  green = memo.green;
  red = memo.red;
}

// ---- the tint transform's alternate ----

int32_t C_PDF_FunctionCache::EvaluateTint(std::span<const double, 4> inputs, C_PDF_ColorSpace& space) {
  // Cleared before anything can fail, because the entry's SampleToPixel takes an empty results as
  // the sign that the transform gave no colour.
  results.clear();
  int32_t count;
  if (functions.empty()) {
    // With no function the inputs are the outputs, up to the first negative one: 1, -1, -1, -1
    // gives a single result.
    for (double v : inputs) {
      if (v < 0) break;
      results.push_back(v);
    }
    count = int32_t(results.size());
  } else {
    // Only the first function is evaluated. A count of 0 or less leaves results empty, and callers
    // check the returned count before reading it.
    C_PDF_Function* f = functions.begin()->second.get();
    count = f->Evaluate(inputs);
    if (count > 0) results.assign(f->outputs.begin(), f->outputs.begin() + count);
  }

  Alternate& a = alternateSpace;
  // The alternate is read from its object once and kept for later samples. The flag is set before
  // the reading, so an exception there does not cause another attempt for each sample.
  if (!a.known) {
    a.known = true;
    const C_PDF_Object* alt = alternate.get();
    if (alt && alt->type == kPdfArray && alt->child) {
      const C_PDF_Object* family = alt->child.get();
      std::string_view name = family->Text();
      if (name == "ICCBased") {
        a.kind = kColorSpaceIccBased;
        std::unique_ptr<C_PDF_Object> stream = ResolveElement(store, family->next.get());
        if (stream && stream->IsDictionary()) {
          a.N = ProfileComponents(*stream);
          // When the profile can't be read, the name under Alternate replaces the ICC kind. If
          // that name is missing or unknown, the kind stays ICCBased.
          if (!ReadProfile(store, stream.get(), a.dataColorSpace)) {
            C_PDF_Object* fallback = nullptr;
            stream->Lookup("Alternate", fallback);
            if (int32_t kind = fallback ? AlternateKind(fallback->Text()) : 0) a.kind = kind;
          }
        }
      } else {
        a.kind = AlternateKind(name);
        if (a.kind == kColorSpaceLab) ReadLab(store, family->next.get(), a.WhitePoint, a.Range);
      }
    } else if (alt) {
      a.kind = AlternateKind(alt->Text());
    }
  }
  // This overwrites the caller's space, which is why both callers hold a KindGuard. When kind is 0
  // the space keeps its tint kind, and the callers recognise that and show grey.
  if (a.kind) {
    space.kind = a.kind;
    if (a.kind == kColorSpaceIccBased) {
      space.N = a.N;
      space.iccDataColorSpace = a.dataColorSpace;
    } else if (a.kind == kColorSpaceLab) {
      std::memcpy(space.WhitePoint, a.WhitePoint, sizeof a.WhitePoint);
      std::memcpy(space.Range, a.Range, sizeof a.Range);
    }
  }
  return count;
}

// ---- parsing ----

std::unique_ptr<C_PDF_ColorSpace> C_PDF_ColorSpaceCache::ParseColorSpace(const C_PDF_Object* object, int32_t depth) {
  // Depth grows through an Indexed base and through an ICC stream's Alternate. The limit ends the
  // recursion when such references lead back to themselves.
  if (!object || depth > kMaxNesting) return nullptr;
  auto space = std::make_unique<C_PDF_ColorSpace>();
  if (object->type != kPdfArray) {
    space->kind = DeviceKind(object->Text(), false);
    return space->kind ? std::move(space) : nullptr;
  }
  const C_PDF_Object* family = object->child.get();
  if (!family) return nullptr;
  const std::string_view name = family->Text();
  if (name == "Pattern") {
    space->kind = kColorSpacePattern;
  } else if (name == "Lab") {
    space->kind = kColorSpaceLab;
    // Without a WhitePoint the space is taken as D50, the white ICC profiles are made for.
    const double d50[3] = {0.9642, 1.0, 0.8249};
    std::memcpy(space->WhitePoint, d50, sizeof d50);
    ReadLab(store, family->next.get(), space->WhitePoint, space->Range);
  } else if (name == "Indexed" || name == "I") {
    space->kind = kColorSpaceIndexed;
    ParseIndexed(object, *space, depth);
    // An Indexed space without a usable base is refused, while one that lacks only its palette is
    // kept and reads every entry as zeros.
    if (!space->base) return nullptr;
  } else if (name == "CalGray") {
    space->kind = kColorSpaceCalGray;
  } else if (name == "CalRGB") {
    space->kind = kColorSpaceCalRgb;
  } else if (name == "ICCBased") {
    return ParseIccBased(object, depth);
  } else if (name == "Separation" || name == "DeviceN") {
    space->kind = name == "Separation" ? kColorSpaceSeparation : kColorSpaceDeviceN;
    ParseTintTransform(object, *space);
  } else {
    space->kind = DeviceKind(name, true);
    if (!space->kind) return nullptr;
  }
  return space;
}

void C_PDF_ColorSpaceCache::ParseIndexed(const C_PDF_Object* array, C_PDF_ColorSpace& space, int32_t depth) {
  // The caller has already checked that the array has a first element, so child can be followed
  // here. The elements after it are the base, hival and the table, in that order.
  const C_PDF_Object* baseElement = array->child->next.get();
  if (!baseElement) return;
  std::unique_ptr<C_PDF_Object> resolvedBase = ResolveElement(store, baseElement);
  space.base = ParseColorSpace(resolvedBase.get(), depth + 1);
  if (!space.base) return;
  const C_PDF_Object* hival = baseElement->next.get();
  if (!hival) return;
  space.hival = folio::PdfInteger(hival->Text());
  std::unique_ptr<C_PDF_Object> table = ResolveElement(store, hival->next.get());
  if (!table) return;

  const uint8_t* bytes = nullptr;
  size_t size = 0;
  std::unique_ptr<uint8_t[]> decoded;
  if (table->type == kPdfStream) {
    int32_t length = DecodeStreamData(table.get(), store, decoded);
    if (length < 0) return;  // the palette stays unset
    bytes = decoded.get();
    size = size_t(length);
  } else if (table->type == kPdfString) {
    bytes = reinterpret_cast<const uint8_t*>(table->text.data());
    // The stated length is capped by the bytes actually held, so the copy below can't read past
    // the string.
    size = table->length > 0 ? std::min(size_t(table->length), table->text.size()) : 0;
  } else {
    return;
  }
  space.lookup = std::make_unique<std::array<uint8_t, 1024>>();
  space.lookup->fill(0);
  // The palette holds 256 entries; a short table leaves the entries it does not reach at zero.
  const int32_t n = ColorComponentCount(*space.base);
  // Caps the loop so that it stays inside the 1024 bytes; a negative hival copies nothing.
  const int32_t last = std::min(space.hival, 255);
  if (n != 1 && n != 3 && n != 4) return;
  // Source entries are packed n bytes apart but stored four apart, so lookups need no component
  // count. For n = 3, entry 2 is read from bytes 6 to 8 and written to 8 to 10, and byte 11 stays
  // zero.
  for (int32_t i = 0; i <= last; ++i) {
    size_t from = size_t(i) * size_t(n);
    for (int32_t k = 0; k < n && from + size_t(k) < size; ++k) (*space.lookup)[size_t(4 * i + k)] = bytes[from + size_t(k)];
  }
  // An index past hival takes the last entry, in an image's samples as in a fill's operand.
  for (int32_t i = std::max(last, 0) + 1; last >= 0 && i < 256; ++i)
    std::copy_n(space.lookup->data() + 4 * last, 4, space.lookup->data() + 4 * i);
}

std::unique_ptr<C_PDF_ColorSpace> C_PDF_ColorSpaceCache::ParseIccBased(const C_PDF_Object* array, int32_t depth) {
  std::unique_ptr<C_PDF_Object> stream = ResolveElement(store, array->child->next.get());
  if (!stream || !stream->IsDictionary()) return nullptr;
  auto space = std::make_unique<C_PDF_ColorSpace>();
  space->kind = kColorSpaceIccBased;
  space->N = ProfileComponents(*stream);
  if (ReadProfile(store, stream.get(), space->iccDataColorSpace)) return space;
  // A profile that cannot be read gives way to the space the stream names as its alternate; with
  // none, the space is one we cannot convert.
  C_PDF_Object* alternate = nullptr;
  if (!stream->Lookup("Alternate", alternate) || !alternate) return nullptr;
  std::unique_ptr<C_PDF_Object> resolved = ResolveElement(store, alternate);
  // A failed resolve passes null on, which ParseColorSpace answers with null. The raised depth
  // stops a stream whose Alternate leads back to it.
  return ParseColorSpace(resolved.get(), depth + 1);
}

void C_PDF_ColorSpaceCache::ParseTintTransform(const C_PDF_Object* array, C_PDF_ColorSpace& space) {
  // The tint transform is the first reference or dictionary after the family; the element before it
  // is the alternate space (the function cache passes over an alternate given by reference).
  const C_PDF_Object* before = array->child.get();
  // For [/Separation /Spot /DeviceCMYK 12 0 R] the walk stops at the reference, with before on
  // /DeviceCMYK. If no reference or dictionary follows, functionCache stays null and the tint
  // converts without a function.
  for (const C_PDF_Object* e = before->next.get(); e; before = e, e = e->next.get()) {
    if (e->type != kPdfReference && !e->IsDictionary()) continue;
    space.functionCache = std::make_unique<C_PDF_FunctionCache>();
    space.functionCache->AddFunction(before, store);
    return;
  }
}

// ---- the cache ----

C_PDF_ColorSpaceEntry* C_PDF_ColorSpaceCache::Add(int32_t number, int32_t generation,
                                                  std::unique_ptr<C_PDF_Object> object, const C_PDF_Object* parsed) {
  auto entry = std::make_unique<C_PDF_ColorSpaceEntry>();
  entry->number = number;
  entry->generation = generation;
  // A failed parse still makes an entry, with a null colorSpace. For a referenced object this
  // means that the failure is remembered and not parsed again.
  entry->colorSpace = ParseColorSpace(parsed);
  entry->object = std::move(object);
  entries.push_back(std::move(entry));
  // The entry is held by its own pointer, so the address returned here stays valid as more entries
  // are added.
  return entries.back().get();
}

C_PDF_ColorSpaceEntry* C_PDF_ColorSpaceCache::GetEntry(C_PDF_Resources* resources, const C_PDF_DictEntry* entry,
                                                       const C_PDF_Object* object, const C_PDF_Object* name) {
  // The three sources are tried in order: name, then dictionary entry, then plain object. A given
  // name decides the result even when it leads to nothing.
  if (name) {
    std::unique_ptr<C_PDF_Object> resolved;
    if (name->type == kPdfReference) {
      resolved = ResolveElement(store, name);
      if (!resolved) return nullptr;
      // From here name points into resolved, which lives until the end of this block and so
      // outlasts both uses below.
      name = resolved.get();
    }
    if (name->type == kPdfName)
      return resources ? static_cast<C_PDF_ColorSpaceEntry*>(resources->Lookup(name->Text(), 1, 0, 0, C_PDF_ResourceEntry::kColorSpace)) : nullptr;
    // An array given where a name stands (an inline image's colour space): parsed, kept without it.
    return Add(-1, -1, nullptr, name);
  }
  if (entry && entry->value) {
    const C_PDF_Object* value = entry->value.get();
    // Direct values are stored under -1, and the search below runs for references alone. A
    // reference seen before returns the same entry, along with the sample colours it has gathered.
    int32_t number = value->type == kPdfReference ? value->number : -1;
    int32_t generation = value->type == kPdfReference ? value->generation : -1;
    if (value->type == kPdfReference)
      for (auto& e : entries)
        if (e->number == number && e->generation == generation) return e.get();
    std::unique_ptr<C_PDF_Object> resolved = ResolveElement(store, value);
    if (!resolved) return nullptr;
    // The raw pointer is taken before the move, since resolved may already be empty when the
    // arguments of Add are evaluated. The object itself stays at the same address.
    const C_PDF_Object* parsed = resolved.get();
    return Add(number, generation, std::move(resolved), parsed);
  }
  if (object) {
    std::unique_ptr<C_PDF_Object> resolved = ResolveElement(store, object);
    if (!resolved) return nullptr;
    const C_PDF_Object* parsed = resolved.get();
    // A plain object has no number to be found by, so each call with one adds a new entry.
    return Add(-1, -1, std::move(resolved), parsed);
  }
  return nullptr;
}
