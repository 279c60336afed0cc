/*
 * Compresses raw pixels into JPEG strings and decodes JPEG strings into interleaved samples, both
 * in memory. Pixels from MakePicture go through EncodeJpeg under a JpegOptions, and the resulting
 * string can be given to OracleDecode and to another decoder for comparison. Both directions
 * install the same error hooks: a fatal libjpeg error jumps back into the calling function, which
 * releases the codec object and then throws when encoding, or returns an image with ok false when
 * decoding.
 */
#pragma once
// libjpeg as a fixture maker and as the reference decoder for the DCT decoder's tests and benchmark.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <stdexcept>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace folio::test {

// The defaults give a baseline 4:4:4 YCbCr file; 4:2:0 takes h = {2, 1, 1} and v = {2, 1, 1}.
struct JpegOptions {
  int quality = 90;
  bool progressive = false;
  int restartInterval = 0;  // in MCUs
  int h[4] = {1, 1, 1, 1};  // sampling factors per component (luma first)
  int v[4] = {1, 1, 1, 1};
  J_COLOR_SPACE inSpace = JCS_RGB;       // the pixels given
  J_COLOR_SPACE jpegSpace = JCS_YCbCr;   // the coded components
  bool jfif = true;
  bool adobe = false;
  bool setIds = false;  // keep libjpeg's component identifiers unless given
  int ids[4] = {1, 2, 3, 4};
  // One scan per component, sequential (a non-interleaved baseline image).
  bool scanPerComponent = false;
};

namespace detail {
// mgr must stay the first member: libjpeg holds a pointer to it, and ThrowOnError casts that
// pointer back to the whole struct to reach jump.
struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
};
// libjpeg requires that error_exit does not return, so control goes to the setjmp in the function
// that started the work.
inline void ThrowOnError(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegError*>(cinfo->err);
  longjmp(e->jump, 1);
}
// Replaces the default hook that counts and prints warnings, so damage that libjpeg merely warns
// about leaves no trace here.
inline void Quiet(j_common_ptr, int) {}
}  // namespace detail

// A generated picture: gradients, a sharp-edged disc and a little pseudo-random texture.
inline std::vector<uint8_t> MakePicture(int w, int h, int comps, uint32_t seed = 1) {
  std::vector<uint8_t> p(static_cast<size_t>(w) * h * comps);
  uint32_t r = seed * 2654435761u + 1;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      r = r * 1664525u + 1013904223u;
      // Bits 24 to 27 give 0..15, so the noise is -8..7.
      const int noise = static_cast<int>((r >> 24) & 15) - 8;
      const int dx = x - w / 2, dy = y - h / 3;
      // The squared radius is (w² + h²) / 16: a 64x48 picture gives 400, a disc of radius 20.
      const bool disc = dx * dx + dy * dy < (w * w + h * h) / 16;
      for (int c = 0; c < comps; ++c) {
        // The two weights add up to 4 for components 0 to 2, which keeps the gradient within 255;
        // a fourth component can pass it and is clamped below. The divisor of 1 covers pictures
        // one pixel wide or high.
        int v = (x * 255 / (w > 1 ? w - 1 : 1) * (c + 1) + y * 255 / (h > 1 ? h - 1 : 1) * (3 - c % 3)) / 4;
        if (disc) v = 255 - v / 2 - 40 * c;
        v += noise;
        p[(static_cast<size_t>(y) * w + x) * comps + c] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
      }
    }
  }
  return p;
}

inline std::string EncodeJpeg(const std::vector<uint8_t>& pixels, int w, int h, int comps,
                              const JpegOptions& o) {
  jpeg_compress_struct cinfo{};
  detail::JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = detail::ThrowOnError;
  err.mgr.emit_message = detail::Quiet;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  // Set before the first library call, since any later one may fail and land here.
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    std::free(mem);
    throw std::runtime_error("libjpeg could not encode the fixture");
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, &mem, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = comps;
  cinfo.in_color_space = o.inSpace;
  jpeg_set_defaults(&cinfo);
  // This resets the component count, sampling factors, identifiers and marker flags, so the
  // overrides from o must come after it.
  jpeg_set_colorspace(&cinfo, o.jpegSpace);
  jpeg_set_quality(&cinfo, o.quality, TRUE);
  cinfo.dct_method = JDCT_ISLOW;
  for (int c = 0; c < cinfo.num_components; ++c) {
    cinfo.comp_info[c].h_samp_factor = o.h[c];
    cinfo.comp_info[c].v_samp_factor = o.v[c];
    if (o.setIds) cinfo.comp_info[c].component_id = o.ids[c];
  }
  cinfo.write_JFIF_header = o.jfif ? TRUE : FALSE;
  cinfo.write_Adobe_marker = o.adobe ? TRUE : FALSE;
  cinfo.restart_interval = static_cast<unsigned>(o.restartInterval);
  static jpeg_scan_info scans[4];
  if (o.progressive) jpeg_simple_progression(&cinfo);
  // Applied after the progressive script and replaces it, so scanPerComponent wins when both are
  // set.
  if (o.scanPerComponent) {
    for (int c = 0; c < cinfo.num_components; ++c) {
      scans[c] = jpeg_scan_info{1, {c, 0, 0, 0}, 0, 63, 0, 0};
    }
    cinfo.scan_info = scans;
    cinfo.num_scans = cinfo.num_components;
  }
  jpeg_start_compress(&cinfo, TRUE);
  const int stride = w * comps;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + static_cast<size_t>(cinfo.next_scanline) * stride);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  // libjpeg allocated mem and leaves freeing it to the caller, hence the copy first.
  std::string out(reinterpret_cast<char*>(mem), size);
  std::free(mem);
  return out;
}

// The samples are meaningful only when ok is true; rows are width * comps bytes with no padding.
struct OracleImage {
  bool ok = false;
  int width = 0, height = 0, comps = 0;
  std::vector<uint8_t> samples;
};

// Decodes with libjpeg's integer transform and plain (replicating) upsampling, the closest match
// to the decoder under test. forceSpace overrides libjpeg's guess of the coded colour space.
inline OracleImage OracleDecode(const std::string& jpeg, J_COLOR_SPACE forceSpace = JCS_UNKNOWN,
                                bool fancy = false) {
  OracleImage img;
  jpeg_decompress_struct cinfo{};
  detail::JpegError err{};
  cinfo.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = detail::ThrowOnError;
  err.mgr.emit_message = detail::Quiet;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    img.ok = false;
    return img;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(jpeg.data()), jpeg.size());
  jpeg_read_header(&cinfo, TRUE);
  // The header read stores libjpeg's guess, so the override belongs between it and the start of
  // decompression. YCbCr becomes RGB and YCCK becomes CMYK; other spaces come out unconverted.
  if (forceSpace != JCS_UNKNOWN) {
    cinfo.jpeg_color_space = forceSpace;
    cinfo.out_color_space = forceSpace == JCS_YCbCr ? JCS_RGB : forceSpace == JCS_YCCK ? JCS_CMYK : forceSpace;
  }
  cinfo.dct_method = JDCT_ISLOW;
  cinfo.do_fancy_upsampling = fancy ? TRUE : FALSE;
  cinfo.do_block_smoothing = FALSE;
  jpeg_start_decompress(&cinfo);
  img.width = static_cast<int>(cinfo.output_width);
  img.height = static_cast<int>(cinfo.output_height);
  img.comps = cinfo.output_components;
  const size_t stride = static_cast<size_t>(img.width) * img.comps;
  img.samples.resize(stride * img.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = img.samples.data() + cinfo.output_scanline * stride;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  img.ok = true;
  return img;
}

}  // namespace folio::test
