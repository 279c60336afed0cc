/*
 * Copies pixels from a surface or a sampled buffer into one tightly packed buffer, edits them
 * there and compresses the result with libjpeg. The factories return an empty image for input they
 * cannot use, which the editing and encoding methods accept. Pixel offsets are computed from
 * width_ and height_, so a method that changes the shape must leave pixels_ at exactly width_ x
 * height_ x 4 bytes.
 */
#include "platform/image.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>

#include "platform/graphics/surface.h"

namespace folio::platform {
namespace {

// libjpeg's default error handler ends the process; ours unwinds to the encoder's caller instead.
struct JpegFailure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowJpegError(j_common_ptr info) {
  char message[JMSG_LENGTH_MAX] = {};
  (*info->err->format_message)(info, message);
  throw JpegFailure(message);
}

void SilentMessage(j_common_ptr, int) {}

}  // namespace

Image Image::FromSurface(Surface& surface) {
  const uint8_t* data = surface.Data();
  if (!data || surface.Width() <= 0 || surface.Height() <= 0) return {};
  Image image;
  image.width_ = surface.Width();
  image.height_ = surface.Height();
  // Rows are packed here, while the surface's stride may be wider, hence one copy per row.
  const size_t rowBytes = size_t(image.width_) * 4;
  image.pixels_.resize(rowBytes * size_t(image.height_));
  for (int y = 0; y < image.height_; ++y)
    std::memcpy(image.pixels_.data() + size_t(y) * rowBytes, data + size_t(y) * size_t(surface.Stride()), rowBytes);
  return image;
}

Image Image::FromPixels(const uint8_t* pixels, size_t size, int width, int height, size_t stride) {
  const size_t rowBytes = size_t(width > 0 ? width : 0) * 4;
  // The last row needs only rowBytes, not a full stride. With width 2, height 3 and stride 12, 32
  // bytes suffice: (32 - 8) / 12 = 2 further rows; 31 bytes give 1 and are refused. Dividing
  // avoids an overflowing product, and the earlier tests keep stride above zero.
  if (!pixels || width <= 0 || height <= 0 || stride < rowBytes || size < rowBytes ||
      size_t(height) - 1 > (size - rowBytes) / stride)
    return {};
  Image image;
  image.width_ = width;
  image.height_ = height;
  image.pixels_.resize(size_t(width) * size_t(height) * 4);
  uint8_t* out = image.pixels_.data();
  for (int y = 0; y < height; ++y) {
    const uint8_t* in = pixels + size_t(y) * stride;
    for (int x = 0; x < width; ++x, in += 4, out += 4) {
      const unsigned a = in[3];
      if (a == 255) {
        out[0] = in[0], out[1] = in[1], out[2] = in[2];
      } else {
        // Adding 127 rounds to nearest: a black channel at alpha 128 gives (0 + 32385 + 127) / 255
        // = 127.
        for (int c = 0; c < 3; ++c) out[c] = uint8_t((in[c] * a + 255 * (255 - a) + 127) / 255);
      }
      out[3] = 255;
    }
  }
  return image;
}

Image Image::Filled(int width, int height, uint32_t rgb) {
  Image image;
  if (width <= 0 || height <= 0) return image;
  image.width_ = width;
  image.height_ = height;
  image.pixels_.resize(size_t(width) * size_t(height) * 4);
  for (size_t i = 0; i < image.pixels_.size(); i += 4) {
    // The low byte is blue, so 0x112233 is stored as 33 22 11 FF.
    image.pixels_[i] = uint8_t(rgb), image.pixels_[i + 1] = uint8_t(rgb >> 8);
    image.pixels_[i + 2] = uint8_t(rgb >> 16), image.pixels_[i + 3] = 255;
  }
  return image;
}

uint32_t Image::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  const uint8_t* p = Row(y) + size_t(x) * 4;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

void Image::SetPixel(int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  uint8_t* p = pixels_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 4;
  p[0] = uint8_t(rgb), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb >> 16), p[3] = 255;
}

void Image::Crop(int left, int top, int right, int bottom) {
  left = std::clamp(left, 0, width_);
  right = std::clamp(right, 0, width_);
  top = std::clamp(top, 0, height_);
  bottom = std::clamp(bottom, 0, height_);
  if (left >= right || top >= bottom) {
    *this = Image();
    return;
  }
  if (left == 0 && top == 0 && right == width_ && bottom == height_) return;
  const int w = right - left, h = bottom - top;
  std::vector<uint8_t> cut(size_t(w) * size_t(h) * 4);
  for (int y = 0; y < h; ++y)
    std::memcpy(cut.data() + size_t(y) * size_t(w) * 4, Row(top + y) + size_t(left) * 4, size_t(w) * 4);
  // The size changes only after the copy, because Row() finds source rows through the old width_.
  pixels_ = std::move(cut);
  width_ = w;
  height_ = h;
}

void Image::Rotate270() {
  if (Empty()) return;
  const int w = width_, h = height_;
  std::vector<uint32_t> turned(size_t(w) * size_t(h));
  const auto* source = reinterpret_cast<const uint8_t*>(pixels_.data());
  // The turned picture is h pixels wide and w high; its pixel (x, y) is the source's (w-1-y, x).
  for (int y = 0; y < w; ++y) {
    // For a 3 x 2 source, row 0 of the result takes source column 2, so source (2, 0) lands at (0,
    // 0) and source (0, 0) at (0, 2).
    const int sx = w - 1 - y;
    for (int x = 0; x < h; ++x) {
      uint32_t v;
      std::memcpy(&v, source + (size_t(x) * size_t(w) + size_t(sx)) * 4, 4);
      turned[size_t(y) * size_t(h) + size_t(x)] = v;
    }
  }
  // The pixel count is unchanged by the turn, so the result fits the existing buffer.
  std::memcpy(pixels_.data(), turned.data(), pixels_.size());
  width_ = h;
  height_ = w;
}

void Image::FlipVertically() {
  const size_t rowBytes = size_t(width_) * 4;
  // The middle row of an odd height stays put, and an empty image never enters the loop.
  for (int top = 0, bottom = height_ - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels_.begin() + ptrdiff_t(size_t(top) * rowBytes),
                     pixels_.begin() + ptrdiff_t(size_t(top + 1) * rowBytes),
                     pixels_.begin() + ptrdiff_t(size_t(bottom) * rowBytes));
}

std::vector<uint8_t> Image::EncodeJpeg(int quality) const {
  if (Empty()) return {};
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  // The handlers must be in place before jpeg_create_compress, which can already report an error.
  info.err = jpeg_std_error(&errors);
  errors.error_exit = ThrowJpegError;
  errors.emit_message = SilentMessage;
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  std::vector<uint8_t> encoded;
  try {
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = JDIMENSION(width_);
    info.image_height = JDIMENSION(height_);
    info.input_components = 4;
    // libjpeg skips the fourth byte of each pixel. The input colour space must be set before
    // jpeg_set_defaults, which derives the file's colour space from it.
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    // TRUE limits quantization values to 255, as baseline JPEG requires, even at low quality.
    jpeg_set_quality(&info, std::clamp(quality, 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
      JSAMPROW row = const_cast<JSAMPROW>(Row(int(info.next_scanline)));
      jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    // buffer and size are final only once jpeg_finish_compress has flushed the output, so the copy
    // follows it.
    encoded.assign(buffer, buffer + size);
  } catch (const JpegFailure&) {
    encoded.clear();
  }
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return encoded;
}

}  // namespace folio::platform
