/*
 * Encodes top-down 24-bit BGR or 8-bit grey rows into a JPEG in memory with libjpeg. It writes one
 * scanline at a time and copies the library's buffer into a string before freeing it.
 */
#include "support/jpegwriter.h"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include <jpeglib.h>

#include "support/quibwriter.h"

namespace vesk::test {

std::string EncodeJpeg(const std::vector<uint8_t>& rows, int32_t width, int32_t height, int32_t bits,
                       int quality) {
  if (bits != 24 && bits != 8) throw std::invalid_argument("jpeg bit count");
  jpeg_compress_struct info{};
  jpeg_error_mgr err{};
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &out, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = bits / 8;
  // JCS_EXT_BGR takes the blue-first rows as they are, with no reordering.
  info.in_color_space = bits == 24 ? JCS_EXT_BGR : JCS_GRAYSCALE;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  // Each row starts at a RowBytes stride, so padding past a row's pixels is skipped.
  const size_t pitch = static_cast<size_t>(RowBytes(width, bits));
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rows.data() + info.next_scanline * pitch);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  // The bytes are copied before the buffer that jpeg_mem_dest allocated is freed.
  std::string bytes(reinterpret_cast<const char*>(out), size);
  jpeg_destroy_compress(&info);
  std::free(out);
  return bytes;
}

}  // namespace vesk::test
