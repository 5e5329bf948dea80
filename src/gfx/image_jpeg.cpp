// JPEG reading through libjpeg (version-62 interface). Errors come back through a long jump to
// this decoder instead of ending the process, and data that end early fail instead of waiting for
// more input.
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

[[noreturn]] void OnErrorExit(j_common_ptr info) {
  char text[JMSG_LENGTH_MAX];
  (*info->err->format_message)(info, text);
  DebugConsole.Output("JPEG_Decode :: %s\n", text);
  std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1);
}
// Warnings about damaged data are not printed one by one.
void OnOutputMessage(j_common_ptr) {}

// The source hands libjpeg the whole block at once; asking for more means the data ended early,
// which suspends the decoder (and the decode fails) rather than inventing bytes.
void InitSource(j_decompress_ptr) {}
boolean FillInput(j_decompress_ptr) { return FALSE; }
void SkipInput(j_decompress_ptr info, long count) {
  jpeg_source_mgr* src = info->src;
  if (count <= 0) return;
  const size_t skip = static_cast<size_t>(count) < src->bytes_in_buffer ? static_cast<size_t>(count) : src->bytes_in_buffer;
  src->next_input_byte += skip;
  src->bytes_in_buffer -= skip;
}
void TermSource(j_decompress_ptr) {}

struct JpegDecode {
  jpeg_decompress_struct info;
  JpegError error;
  jpeg_source_mgr source;
  uint8_t* row = nullptr;
  uint32_t* pixels = nullptr;
  int32_t width = -1;
  int32_t height = -1;
};

// All state lives in *d so that the long jump back into this frame sees it.
bool Run(JpegDecode* d, const uint8_t* data, size_t size) {
  if (setjmp(d->error.jump)) return false;
  jpeg_create_decompress(&d->info);
  d->source.next_input_byte = data;
  d->source.bytes_in_buffer = size;
  d->source.init_source = &InitSource;
  d->source.fill_input_buffer = &FillInput;
  d->source.skip_input_data = &SkipInput;
  d->source.resync_to_restart = &jpeg_resync_to_restart;
  d->source.term_source = &TermSource;
  d->info.src = &d->source;

  if (jpeg_read_header(&d->info, TRUE) != JPEG_HEADER_OK) return false;
  if (!Image_SizeFits(d->info.image_width, d->info.image_height)) return false;
  if (!jpeg_start_decompress(&d->info)) return false;
  const int32_t w = static_cast<int32_t>(d->info.output_width);
  const int32_t h = static_cast<int32_t>(d->info.output_height);
  const int components = d->info.output_components;
  if (!Image_SizeFits(w, h) || (components != 1 && components != 3 && components != 4)) return false;
  d->row = static_cast<uint8_t*>(MemoryManager::Allocate(static_cast<size_t>(w) * components, __FILE__, __LINE__, false));
  d->pixels = static_cast<uint32_t*>(MemoryManager::Allocate(static_cast<size_t>(w) * h * 4, __FILE__, __LINE__, false));
  while (d->info.output_scanline < d->info.output_height) {
    const JDIMENSION y = d->info.output_scanline;
    JSAMPROW rows[1] = {d->row};
    if (jpeg_read_scanlines(&d->info, rows, 1) != 1) return false;  // the data ended
    uint32_t* out = d->pixels + static_cast<size_t>(y) * w;
    const uint8_t* in = d->row;
    for (int32_t x = 0; x < w; ++x, in += components) {
      if (components == 1) {
        out[x] = 0xFF000000u + in[0] * 0x010101u;
      } else if (components == 3) {
        out[x] = 0xFF000000u | (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
      } else {
        out[x] = (uint32_t{in[3]} << 24) | (uint32_t{in[0]} << 16) | (uint32_t{in[1]} << 8) | in[2];
      }
    }
  }
  d->width = w;
  d->height = h;
  // The trailing markers may be missing; the pixels are complete by now.
  jpeg_abort_decompress(&d->info);
  return true;
}

}  // namespace

uint32_t* JPEG_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (width != nullptr) *width = -1;
  if (height != nullptr) *height = -1;
  if (data == nullptr || size == 0) return nullptr;
  auto* d = new JpegDecode();
  d->info.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = &OnErrorExit;
  d->error.manager.output_message = &OnOutputMessage;
  const bool ok = Run(d, data, size);
  jpeg_destroy_decompress(&d->info);
  if (d->row != nullptr) MemoryManager::Release(d->row);
  uint32_t* pixels = d->pixels;
  if (!ok && pixels != nullptr) {
    MemoryManager::Release(pixels);
    pixels = nullptr;
  }
  if (ok) {
    if (width != nullptr) *width = d->width;
    if (height != nullptr) *height = d->height;
  }
  delete d;
  return pixels;
}
