#include "formats/quibjpeg.h"

#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE

#include <jpeglib.h>

#include "formats/quibs.h"
#include "imaging/dib.h"

namespace vesk {

namespace {

// libjpeg reports fatal errors through error_exit, which must not return:
// it jumps back to the decoder, which frees libjpeg's state and raises.
// Between setjmp and the jump only libjpeg's own C frames run.
struct TJpegError {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

extern "C" void JpegErrorExit(j_common_ptr info) {
  std::longjmp(reinterpret_cast<TJpegError*>(info->err)->jump, 1);
}
// Warnings (corrupt but decodable data) go nowhere: a viewer has no console.
extern "C" void JpegOutputMessage(j_common_ptr) {}

// The part of the decode that may jump back; false when libjpeg gave up.
// target is sized by prepare, which may raise (after which nothing else
// runs here).
bool Decode(jpeg_decompress_struct& info, TJpegError& err, const uint8_t* data, size_t size,
            bool (*prepare)(void*, jpeg_decompress_struct&), void* context) {
  if (setjmp(err.jump)) return false;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (!prepare(context, info)) return true;
  jpeg_start_decompress(&info);
  return true;
}

bool ReadRows(jpeg_decompress_struct& info, TJpegError& err, uint8_t* top, ptrdiff_t next) {
  if (setjmp(err.jump)) return false;
  while (info.output_scanline < info.output_height) {
    JSAMPROW rows[4];
    JDIMENSION n = 0;
    for (; n < 4 && info.output_scanline + n < info.output_height; ++n)
      rows[n] = top + static_cast<ptrdiff_t>(info.output_scanline + n) * next;
    jpeg_read_scanlines(&info, rows, n);
  }
  jpeg_finish_decompress(&info);
  return true;
}

struct TPrepare {
  TDIB* target;
  const std::function<void(int64_t)>* charge;
  bool failed = false;
  std::exception_ptr error;
};

bool Prepare(void* context, jpeg_decompress_struct& info) {
  auto& p = *static_cast<TPrepare*>(context);
  int32_t bits;
  if (info.num_components == 1) {
    info.out_color_space = JCS_GRAYSCALE;
    bits = 8;
  } else if (info.num_components == 3) {
    // Straight into the bitmap's blue-green-red order.
    info.out_color_space = JCS_EXT_BGR;
    bits = 24;
  } else {
    p.failed = true;  // CMYK and the like: no picture of ours holds them
    return false;
  }
  const int64_t w = info.image_width, h = info.image_height;
  try {
    if (w > INT32_MAX / 4 || h > INT32_MAX) throw EQuibError(SQuibBroken);
    (*p.charge)(((w * bits + 31) / 32) * 4 * h);
    p.target->SetSize(static_cast<int32_t>(w), static_cast<int32_t>(h), bits);
    if (bits == 8) {
      p.target->ColorTable() = GreyColorTable();
      p.target->UpdatePalette();
    }
  } catch (...) {
    p.error = std::current_exception();
    return false;
  }
  return true;
}

}  // namespace

void DecodeJpegPicture(const uint8_t* data, size_t size, TDIB& target,
                       const std::function<void(int64_t bytes)>& charge) {
  jpeg_decompress_struct info{};
  TJpegError err{};
  info.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = JpegErrorExit;
  err.pub.output_message = JpegOutputMessage;
  jpeg_create_decompress(&info);
  TPrepare prepare{&target, &charge, false, nullptr};
  bool ok = Decode(info, err, data, size, &Prepare, &prepare) && !prepare.failed && !prepare.error;
  if (ok && !target.GetEmpty()) ok = ReadRows(info, err, target.GetTopBits(), target.GetNextLine());
  jpeg_destroy_decompress(&info);
  if (prepare.error) std::rethrow_exception(prepare.error);
  if (!ok) throw EQuibError(SQuibBroken);
}

}  // namespace vesk
