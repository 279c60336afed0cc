#include "content/image_sampling.h"

#include <algorithm>
#include <cmath>

#include "common/internal_error.h"
#include "content/color_space.h"
#include "content/xobject.h"
#include "reader/exception.h"

using folio::platform::Bitmap;

namespace {

constexpr int32_t kMaxBox = 16;
// Samples read across (and down) one output pixel's box: a wider box is read at this many evenly
// spread places, so a pixel costs at most 64 reads per colourant however far the image is reduced.
constexpr int32_t kMaxBoxReads = 8;
// Box reads of one whole bitmap, all pixels together.
constexpr int64_t kMaxBitmapReads = int64_t(32) << 20;

// The sample at which read i (of reads) of a box of `box` samples from `start` lies, within a side
// of `side` samples.
int32_t BoxRead(int32_t start, int32_t i, int32_t box, int32_t reads, int32_t side) {
  return std::min(start + i * box / reads, side - 1);
}

// The samples of one image as stored: where each row starts and how wide one sample is.
struct SampleSource {
  const uint8_t* data = nullptr;
  int64_t length = 0;  // bytes; 0 when decoding failed
  int32_t width = 0;
  int32_t height = 0;
  int32_t components = 1;  // per pixel in the data
  int32_t bits = 8;        // 1 to 16; any other depth reads 0
  uint64_t rowBits = 0;    // distance between row starts

  SampleSource(const C_PDF_ImageRecord& r, int32_t dataComponents) {
    data = r.data;
    length = r.data && r.dataLength > 0 ? r.dataLength : 0;
    width = r.width;
    height = r.height;
    components = dataComponents;
    bits = r.bitsPerComponent >= 1 && r.bitsPerComponent <= 16 ? r.bitsPerComponent : 0;
    const uint64_t bitsPerRow = uint64_t(width) * uint64_t(components) * uint64_t(bits);
    rowBits = r.packedRows ? bitsPerRow : (bitsPerRow + 7) / 8 * 8;
  }

  // Raw value of component c of the sample at (column, row); 0 beyond the data.
  uint32_t Read(int32_t column, int32_t row, int32_t c) const {
    if (bits == 0) return 0;
    const uint64_t position =
        uint64_t(row) * rowBits + (uint64_t(column) * uint64_t(components) + uint64_t(c)) * uint64_t(bits);
    const uint64_t byte = position >> 3;
    if (bits == 8) return byte < uint64_t(length) ? data[byte] : 0;
    if (bits == 16) return byte + 1 < uint64_t(length) ? uint32_t(data[byte]) << 8 | data[byte + 1] : 0;
    // A field of under 16 bits spans at most three bytes.
    uint32_t window = 0;
    for (int i = 0; i < 3; ++i)
      window = window << 8 | (byte + uint64_t(i) < uint64_t(length) ? data[byte + uint64_t(i)] : 0);
    const uint32_t shift = 24 - uint32_t(position & 7) - uint32_t(bits);
    return (window >> shift) & ((1u << bits) - 1);
  }

  // Pixels the data holds in full.
  int64_t PixelsCovered() const {
    if (bits == 0 || rowBits == 0) return 0;
    const uint64_t dataBits = uint64_t(length) * 8;
    return int64_t(std::min<uint64_t>(dataBits / rowBits * uint64_t(width) +
                                          dataBits % rowBits / (uint64_t(components) * uint64_t(bits)),
                                      uint64_t(width) * uint64_t(height)));
  }
};

// One component's raw values as bytes: scaled to 0..255 through the Decode range, or, for an
// Indexed space, the palette index.
std::vector<uint8_t> ComponentTable(int32_t bits, bool indexed, const std::vector<double>& decode, int32_t c) {
  const uint32_t count = bits ? 1u << bits : 1u;
  const double top = double(count - 1);
  std::vector<uint8_t> table(count);
  const bool given = decode.size() >= size_t(2 * c + 2) && std::isfinite(decode[size_t(2 * c)]) &&
                     std::isfinite(decode[size_t(2 * c + 1)]);
  const double low = given ? decode[size_t(2 * c)] : 0.0;
  const double high = given ? decode[size_t(2 * c + 1)] : (indexed ? top : 1.0);
  for (uint32_t v = 0; v < count; ++v) {
    const double d = top > 0 ? low + double(v) * (high - low) / top : low;
    const double scaled = indexed ? d : d * 255.0;
    table[v] = uint8_t(std::clamp(std::lround(std::clamp(scaled, -1.0, 256.0)), 0L, 255L));
  }
  return table;
}

// Maps each output column (or row) to the mask's column (or row) whose area holds its centre.
std::vector<int32_t> MaskIndex(int32_t outCount, int32_t offset, int32_t sampled, int32_t maskSide) {
  std::vector<int32_t> index(size_t(std::max(outCount, 0)));
  for (int32_t i = 0; i < outCount; ++i) {
    const double at = (double(i + offset) + 0.5) / double(sampled) * double(maskSide);
    index[size_t(i)] = std::clamp(int32_t(at), 0, maskSide - 1);
  }
  return index;
}

int32_t Truncate(double v, int32_t low, int32_t high) {
  if (!(v > double(low))) return low;
  return v >= double(high) ? high : int32_t(v);
}

}  // namespace

int32_t ImageComponentCount(const C_PDF_ColorSpaceEntry* entry) {
  if (!entry || !entry->colorSpace) return 0;
  const C_PDF_Object* object = entry->object.get();
  if (entry->colorSpace->kind == kColorSpaceDeviceN && object && object->type == kPdfArray && object->child &&
      object->child->next && object->child->next->type == kPdfArray) {
    int32_t n = 0;
    for (const C_PDF_Object* e = object->child->next->child.get(); e; e = e->next.get()) ++n;
    if (n > 0) return n;
  }
  return ColorComponentCount(*entry->colorSpace);
}

bool SoftMaskShowsThrough(const C_PDF_ImageRecord& record) {
  C_PDF_ImageRecord* mask = record.imageMask ? nullptr : record.softMask;
  if (!mask || mask->width <= 0 || mask->height <= 0) return false;
  if (mask->showsThrough >= 0) return mask->showsThrough == 1;
  LoadImageData(mask);
  const SampleSource source(*mask, 1);
  bool through = false;
  if (source.length > 0 && source.bits > 0) {
    const std::vector<uint8_t> alpha = ComponentTable(source.bits, false, mask->decode, 0);
    // A mask larger than the sampling's pixel limit is read on a grid of about that many samples.
    const double total = double(source.width) * double(source.height);
    const double step = std::max(1.0, std::sqrt(total / double(kMaxSampledPixels)));
    for (double row = 0; row < source.height && !through; row += step)
      for (double column = 0; column < source.width && !through; column += step)
        through = alpha[source.Read(int32_t(column), int32_t(row), 0)] < 255;
  }
  mask->showsThrough = through ? 1 : 0;
  if (mask->decodedBy) mask->decodedBy->KeepDecodedMask(mask);
  return through;
}

void ImageGrid(const C_PDF_ImageRecord& r, int32_t& width, int32_t& height) {
  const C_PDF_ImageRecord* alpha = r.imageMask ? nullptr : r.softMask ? r.softMask : r.stencilMask;
  width = alpha ? std::max(r.width, alpha->width) : r.width;
  height = alpha ? std::max(r.height, alpha->height) : r.height;
}

int32_t FitSide(double deviceSide) {
  if (!std::isfinite(deviceSide)) return kMaxSampledSide;
  return int32_t(std::clamp(std::ceil(deviceSide) + 1.0, 1.0, double(kMaxSampledSide)));
}

double ReductionFactor(int32_t samples, bool reduce) {
  if (!reduce && samples <= 6600) return 1.0;
  return std::max(1.0, double(samples) / double(samples / 10 + 1000));
}

std::unique_ptr<Bitmap> SampleImage(C_PDF_ImageRecord* record, const float* crop, std::vector<uint8_t>& pixels,
                                    uint8_t reduce, uint32_t maskColor, uint8_t opaque, int32_t fitWidth,
                                    int32_t fitHeight) {
  pixels.clear();
  if (!record || record->width <= 0 || record->height <= 0) return nullptr;
  C_PDF_ImageRecord& r = *record;
  const int32_t w = r.width, h = r.height;
  LoadImageData(record);

  const bool mask = r.imageMask != 0;
  const int32_t spaceComponents = mask ? 1 : ImageComponentCount(r.colorSpace);
  const int32_t dataComponents =
      mask ? 1 : r.dataComponents > 0 ? r.dataComponents : spaceComponents > 0 ? spaceComponents : 3;
  const SampleSource source(r, std::min(dataComponents, 32));
  const int32_t components = std::min(source.components, spaceComponents > 0 ? spaceComponents : 3);

  C_PDF_ImageRecord* alphaImage = !mask ? (r.softMask ? r.softMask : r.stencilMask) : nullptr;
  LoadImageData(alphaImage);
  C_PDF_ImageRecord* const loadedMask = alphaImage;
  std::unique_ptr<SampleSource> alphaSource;
  std::vector<uint8_t> alphaTable;
  std::vector<int32_t> alphaColumns, alphaRows;
  bool stencil = false;
  int64_t covered = source.PixelsCovered();
  if (alphaImage && alphaImage->width > 0 && alphaImage->height > 0) {
    stencil = alphaImage->imageMask != 0;
    alphaSource = std::make_unique<SampleSource>(*alphaImage, 1);
    alphaTable = ComponentTable(alphaSource->bits, false, alphaImage->decode, 0);
    covered = std::max(covered, alphaSource->PixelsCovered());
  } else {
    alphaImage = nullptr;
  }
  // The pixel grid: the image's, or its mask's where that is finer (a mask may cut letters out of
  // an image of a few samples), so that the mask's shapes are painted.
  int32_t gridW = w, gridH = h;
  if (alphaImage) ImageGrid(r, gridW, gridH);

  // Reduction: the stated rule, then as much more as keeps the bitmap within the drawing layer's
  // sides and within what the data can fill (rows beyond the data would only read as zeros).
  double fx = ReductionFactor(gridW, reduce != 0), fy = ReductionFactor(gridH, reduce != 0);
  const int64_t pixelLimit = std::min<int64_t>(kMaxSampledPixels, std::max<int64_t>(covered, 1 << 16));
  fx = std::max(fx, double(gridW) / kMaxSampledSide);
  fy = std::max(fy, double(gridH) / kMaxSampledSide);
  // No more pixels than the device shows: the rest would only be averaged away when drawn.
  if (fitWidth > 0) fx = std::max(fx, double(gridW) / fitWidth);
  if (fitHeight > 0) fy = std::max(fy, double(gridH) / fitHeight);
  const double area = std::floor(gridW / fx) * std::floor(gridH / fy);
  if (area > double(pixelLimit)) {
    const double more = std::sqrt(area / double(pixelLimit));
    fx *= more;
    fy *= more;
  }
  const int32_t sampledW = std::max(1, int32_t(gridW / fx)), sampledH = std::max(1, int32_t(gridH / fy));
  // The image's own samples per pixel (below 1 on a finer mask's grid).
  fx *= double(w) / gridW;
  fy *= double(h) / gridH;
  const int64_t stepX = int64_t(fx * 1024.0), stepY = int64_t(fy * 1024.0);
  // Boxes wider than kMaxBox samples are sampled by their first kMaxBox: the work stays bounded
  // by the output, however large a size the file states.
  const int32_t boxX = std::clamp(int32_t(std::min(fx, 1e6)), 1, kMaxBox);
  const int32_t boxY = std::clamp(int32_t(std::min(fy, 1e6)), 1, kMaxBox);
  int32_t readsX = std::min(boxX, kMaxBoxReads), readsY = std::min(boxY, kMaxBoxReads);
  r.sampledWidth = sampledW;
  r.sampledHeight = sampledH;

  int32_t outW = sampledW, outH = sampledH, cropX = 0, cropY = 0;
  if (crop) {
    auto fraction = [](float v) { return std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0; };
    cropX = Truncate(fraction(crop[0]) * (sampledW + 0.5), 0, sampledW - 1);
    cropY = Truncate(fraction(crop[1]) * (sampledH + 0.5), 0, sampledH - 1);
    outW = std::clamp(Truncate(fraction(crop[2]) * (sampledW + 0.5), 0, sampledW), 1, sampledW - cropX);
    outH = std::clamp(Truncate(fraction(crop[3]) * (sampledH + 0.5), 0, sampledH), 1, sampledH - cropY);
  }

  // A bitmap of millions of pixels averages sparser boxes: the reads of the whole bitmap stay
  // within a budget that a typical page image (a few million reads) never reaches.
  while (int64_t(readsX) * readsY * outW * outH > kMaxBitmapReads && (readsX > 1 || readsY > 1))
    (readsX >= readsY ? readsX : readsY) /= 2;

  const int32_t rowLength = outW - outW % 4 + 4;
  pixels.assign(size_t(outH) * size_t(rowLength) * 4 + 1, 0);

  const bool indexed = !mask && r.colorSpace && r.colorSpace->colorSpace &&
                       r.colorSpace->colorSpace->kind == kColorSpaceIndexed;
  const bool lab = !mask && r.colorSpace && r.colorSpace->colorSpace && r.colorSpace->colorSpace->kind == kColorSpaceLab;
  // A gray image's inverted flag turns its colours round once they are converted; any other Decode
  // array maps the raw values before conversion.
  const bool invertAfter = !mask && components == 1 && r.decodeInverted && r.decode.size() < 2;
  std::vector<std::vector<uint8_t>> tables;
  for (int32_t c = 0; c < components; ++c)
    tables.push_back(ComponentTable(source.bits, indexed, lab ? std::vector<double>{} : r.decode, c));
  const uint8_t maskBlue = uint8_t(maskColor), maskGreen = uint8_t(maskColor >> 8), maskRed = uint8_t(maskColor >> 16);

  // Alpha from the image's own masks, by output pixel.
  if (alphaImage) {
    alphaColumns = MaskIndex(outW, cropX, sampledW, alphaImage->width);
    alphaRows = MaskIndex(outH, cropY, sampledH, alphaImage->height);
  }
  // On a mask's finer grid the image's own samples are read nearest to each pixel.
  std::vector<int32_t> baseColumns, baseRows;
  if (gridW > w) baseColumns = MaskIndex(outW, cropX, sampledW, w);
  if (gridH > h) baseRows = MaskIndex(outH, cropY, sampledH, h);
  const bool colorKey = !mask && r.colorKey.size() >= size_t(2 * components);

  try {
    uint32_t sums[32];
    uint32_t firsts[32];
    for (int32_t y = 0; y < outH; ++y) {
      uint8_t* out = pixels.data() + size_t(y) * size_t(rowLength) * 4;
      const int32_t sy = baseRows.empty() ? int32_t(std::min<int64_t>((int64_t(y + cropY) * stepY) >> 10, h - 1))
                                          : baseRows[size_t(y)];
      const int32_t rowReads = std::min(readsY, h - sy);
      for (int32_t x = 0; x < outW; ++x, out += 4) {
        const int32_t sx = baseColumns.empty()
                               ? int32_t(std::min<int64_t>((int64_t(x + cropX) * stepX) >> 10, w - 1))
                               : baseColumns[size_t(x)];
        const int32_t columnReads = std::min(readsX, w - sx);
        std::fill(sums, sums + components, 0u);
        uint32_t count = 0;
        for (int32_t i = 0; i < rowReads; ++i)
          for (int32_t j = 0; j < columnReads; ++j, ++count)
            for (int32_t c = 0; c < components; ++c) {
              const uint32_t raw = source.Read(BoxRead(sx, j, boxX, readsX, w), BoxRead(sy, i, boxY, readsY, h), c);
              if (count == 0) firsts[c] = raw;
              sums[c] += tables[size_t(c)][raw];
            }
        uint8_t v[4] = {255, 255, 255, 255};
        for (int32_t c = 0; c < std::min(components, 4); ++c)
          v[c] = uint8_t(indexed ? tables[size_t(c)][firsts[c]] : sums[c] / count);

        uint8_t blue, green, red, alpha = 255;
        if (mask) {
          // The decoded value 0 paints (Decode [1 0] turns it round); a reduced box paints in
          // proportion to the samples that do.
          uint32_t painted = 0;
          for (int32_t i = 0; i < rowReads; ++i)
            for (int32_t j = 0; j < columnReads; ++j)
              painted += (source.Read(BoxRead(sx, j, boxX, readsX, w), BoxRead(sy, i, boxY, readsY, h), 0) != 0) ==
                         (r.decodeInverted != 0);
          if (painted == 0) {
            out[0] = out[1] = out[2] = 255;
            out[3] = opaque ? 255 : 0;
            continue;
          }
          blue = maskBlue, green = maskGreen, red = maskRed;
          alpha = uint8_t(painted * 255 / count);
          if (opaque && alpha < 255) {
            // Over opaque white, as the background shows through the unpainted part of the box.
            auto over = [alpha](uint8_t c) { return uint8_t((c * alpha + 255 * (255 - alpha)) / 255); };
            blue = over(blue), green = over(green), red = over(red), alpha = 255;
          }
        } else if (components == 3 && (!r.colorSpace || !r.colorSpace->colorSpace)) {
          red = v[0], green = v[1], blue = v[2];
        } else if (r.colorSpace && r.colorSpace->colorSpace && r.colorSpace->colorSpace->kind == kColorSpaceGray) {
          red = green = blue = v[0];
        } else if (r.colorSpace) {
          blue = green = red = 0;
          r.colorSpace->SampleToPixel(v[0], v[1], v[2], v[3], 8, blue, green, red);
        } else {
          red = green = blue = v[0];
        }
        if (invertAfter) blue = uint8_t(255 - blue), green = uint8_t(255 - green), red = uint8_t(255 - red);

        if (colorKey) {
          bool inside = true;
          for (int32_t c = 0; c < components && inside; ++c)
            inside = int32_t(firsts[c]) >= r.colorKey[size_t(2 * c)] && int32_t(firsts[c]) <= r.colorKey[size_t(2 * c + 1)];
          if (inside) alpha = 0;
        }
        if (alphaSource) {
          const uint32_t raw = alphaSource->Read(alphaColumns[size_t(x)], alphaRows[size_t(y)], 0);
          if (stencil) {
            // An explicit mask paints where its decoded sample is 0.
            if ((raw != 0) != (alphaImage->decodeInverted != 0)) alpha = 0;
          } else {
            alpha = uint8_t(alpha * alphaTable[raw] / 255);
          }
        }
        out[0] = blue, out[1] = green, out[2] = red, out[3] = alpha;
      }
    }
  } catch (const C_InternalError&) {
    // A colour that cannot be converted ends the image here: what was converted is kept.
  } catch (const C_PDF_Exception&) {
  }
  // The mask's samples are read: the list decides whether they stay decoded.
  if (loadedMask && loadedMask->decodedBy) loadedMask->decodedBy->KeepDecodedMask(loadedMask);

  auto bitmap = std::make_unique<Bitmap>(outW, outH, rowLength * 4, pixels.data());
  if (!bitmap->IsValid()) return nullptr;
  return bitmap;
}
