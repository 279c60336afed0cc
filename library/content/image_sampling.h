#pragma once
// Turns an image record into a 32-bit bitmap: reads its samples at any depth from 1 to 16 bits,
// reduces large images by a box average in fixed point, converts each pixel through the record's
// colour space and Decode array, paints image masks in a given colour, applies the image's soft,
// stencil or colour-key mask as alpha, and can cut out a rectangular part of the image.
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/graphics/bitmap.h"

struct C_PDF_ColorSpaceEntry;
struct C_PDF_ImageRecord;

// Output sides beyond this many pixels (and bitmaps beyond kMaxSampledPixels in all) are reduced
// further: the drawing layer takes no larger bitmap, and a stated size the data cannot fill must
// not size the buffer.
constexpr int32_t kMaxSampledSide = 32767;
constexpr int64_t kMaxSampledPixels = int64_t(16) << 20;

// Rows from the image's first (top) row down, pixels as the bytes blue, green, red, alpha; each row
// is the width less its remainder modulo four, plus four, pixels long. `crop` is null or (left, top,
// width, height) as fractions of the sampled image. `maskColor` (0xAARRGGBB, alpha ignored) paints
// an image mask; `opaque` makes a mask's unpainted pixels opaque white. `fitWidth` and `fitHeight`,
// when above 0, reduce the image further to at most that many pixels across and down (the pixels
// it covers on a device). Null when the record is no image or the bitmap cannot be made; `pixels`
// then holds nothing useful.
std::unique_ptr<folio::platform::Bitmap> SampleImage(C_PDF_ImageRecord* record, const float* crop,
                                                     std::vector<uint8_t>& pixels, uint8_t reduce,
                                                     uint32_t maskColor, uint8_t opaque, int32_t fitWidth = 0,
                                                     int32_t fitHeight = 0);

// Whether `record` has a soft mask of which some sample is not fully opaque: the image lets what
// lies under it show (a browser's shadow over a whole page is nearly all see-through). An image
// whose mask cannot be read counts as opaque.
bool SoftMaskShowsThrough(const C_PDF_ImageRecord& record);

// The grid an image is sampled on: its own samples, or its soft or stencil mask's where those are
// finer (a mask may cut letters out of an image of a few samples).
void ImageGrid(const C_PDF_ImageRecord& record, int32_t& width, int32_t& height);

// The most pixels worth sampling across one side of an image shown `deviceSide` device pixels long:
// its pixels rounded up and one more, which keeps the edge pixels whole. For the `fitWidth` and
// `fitHeight` of SampleImage.
int32_t FitSide(double deviceSide);

// Components per pixel of an image in this colour space (DeviceN counts its colourants); 0 for none.
int32_t ImageComponentCount(const C_PDF_ColorSpaceEntry* entry);

// The reduction factor of one side of `samples` samples (1 when it is not reduced).
double ReductionFactor(int32_t samples, bool reduce);
