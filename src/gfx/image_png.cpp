// PNG reading through libpng. Each call has its own decoder state (an earlier design kept one shared
// slot that answered later calls with a stale image).
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "gfx/bitmap.h"
#include "gfx/image_decode.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// Decode frees the libpng structs and the row table on every path. The pixels stay allocated only
// after a successful decode, and then belong to the caller.
struct PngDecoder {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t position = 0;
  png_structp png = nullptr;
  png_infop info = nullptr;
  int32_t width = -1;
  int32_t height = -1;
  uint8_t* pixels = nullptr;
  png_bytep* rows = nullptr;
  bool quiet = false;  // off the main thread nothing is said
};

// position never passes size, so the subtraction cannot wrap. png_error does not return: it ends
// in OnError, so a short read never reaches the copy.
void ReadBytes(png_structp png, png_bytep out, size_t count) {
  auto* d = static_cast<PngDecoder*>(png_get_io_ptr(png));
  if (count > d->size - d->position) png_error(png, "data end early");
  std::memcpy(out, d->data + d->position, count);
  d->position += count;
}

// libpng requires that its error handler not return. The jump lands at the setjmp in Run; the
// message is dropped, and Decode prints one general line instead.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// The transforms: everything arrives as 8-bit B, G, R, A. All state lives in *d so that a long
// jump back into this frame sees it.
bool Run(PngDecoder* d, bool readPixels) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  png_set_read_fn(d->png, d, &ReadBytes);
  // Decode has already checked the eight signature bytes, so libpng is told to skip them and
  // reading begins at position 8.
  png_set_sig_bytes(d->png, 8);
  d->position = 8;
  // Set before the header is read, so an oversized image fails in png_read_info, before any pixel
  // memory is requested.
  png_set_user_limits(d->png, kImageMaxSide, kImageMaxSide);
  png_read_info(d->png, d->info);

  const int depth = png_get_bit_depth(d->png, d->info);
  const int type = png_get_color_type(d->png, d->info);
  const bool paletteAlpha = type == PNG_COLOR_TYPE_PALETTE && png_get_valid(d->png, d->info, PNG_INFO_tRNS);
  if (depth == 16) png_set_strip_16(d->png);
  if (depth < 8 && (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA)) {
    png_set_expand_gray_1_2_4_to_8(d->png);
  }
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(d->png);
  if (type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(d->png);
  if (paletteAlpha) png_set_tRNS_to_alpha(d->png);
  // Types without alpha get an opaque fourth byte. With the B, G, R order below, red 0x11, green
  // 0x22, blue 0x33 is stored as 33 22 11 FF, which a little-endian uint32_t reads as 0xFF112233.
  if (type == PNG_COLOR_TYPE_GRAY || type == PNG_COLOR_TYPE_RGB || (type == PNG_COLOR_TYPE_PALETTE && !paletteAlpha)) {
    png_set_filler(d->png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(d->png);
  // The returned pass count is not needed, because png_read_image runs the passes itself.
  png_set_interlace_handling(d->png);
  // Without this update the row size would still describe the file's own format: an 8-bit RGB row
  // 10 pixels wide is 30 bytes before it and 40 after.
  png_read_update_info(d->png, d->info);

  const png_uint_32 w = png_get_image_width(d->png, d->info);
  const png_uint_32 h = png_get_image_height(d->png, d->info);
  if (!Image_SizeFits(w, h)) return false;
  // Any layout other than four bytes a pixel is refused rather than misread.
  if (png_get_rowbytes(d->png, d->info) != static_cast<size_t>(w) * 4) return false;
  d->width = static_cast<int32_t>(w);
  d->height = static_cast<int32_t>(h);
  if (!readPixels) return true;

  const size_t rowBytes = static_cast<size_t>(w) * 4;
  // Stored in *d at once, so that Decode can release the block if a later libpng call jumps out.
  d->pixels = static_cast<uint8_t*>(MemoryManager::Allocate(rowBytes * h, __FILE__, __LINE__, false));
  d->rows = static_cast<png_bytep*>(MemoryManager::Allocate(sizeof(png_bytep) * h, __FILE__, __LINE__, false));
  for (png_uint_32 i = 0; i < h; ++i) d->rows[i] = d->pixels + rowBytes * i;
  // png_read_end is not called, so chunks after the image data are not checked.
  png_read_image(d->png, d->rows);
  return true;
}

// Decodes into *d; on failure everything is freed and the size is -1.
bool Decode(PngDecoder* d, const uint8_t* data, size_t size, bool readPixels) {
  d->data = data;
  // Null data count as empty, so the length test refuses them before the signature is read.
  d->size = data != nullptr ? size : 0;
  if (d->size < 8 || png_sig_cmp(data, 0, 8) != 0) {
    if (!d->quiet) DebugConsole.Output("Not a PNG\n");
    return false;
  }
  d->png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
  if (d->png != nullptr) d->info = png_create_info_struct(d->png);
  bool ok = d->info != nullptr && Run(d, readPixels);
  // An error jump ends inside Run, which then returns normally, so this cleanup also follows
  // interrupted decodes.
  png_destroy_read_struct(d->png != nullptr ? &d->png : nullptr, d->info != nullptr ? &d->info : nullptr, nullptr);
  if (d->rows != nullptr) MemoryManager::Release(d->rows);
  d->rows = nullptr;
  // Run may have set the size before the pixels failed; resetting it keeps a valid size from going
  // out with null pixels.
  if (!ok) {
    if (!d->quiet) DebugConsole.Output("ReadPNG :: a PNG error occured\n");
    if (d->pixels != nullptr) MemoryManager::Release(d->pixels);
    d->pixels = nullptr;
    d->width = d->height = -1;
  }
  return ok;
}

}  // namespace

uint32_t* ReadPNG_FromMemory(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  PngDecoder d;
  Decode(&d, data, size, true);
  if (width != nullptr) *width = d.width;
  if (height != nullptr) *height = d.height;
  return reinterpret_cast<uint32_t*>(d.pixels);
}

// Unlike ReadPNG_FromMemory, all three outputs must be non-null. On failure *consumed still tells
// how far reading got, 0 if the signature was refused.
uint32_t* ReadPNG_FromMemoryQuietly(const uint8_t* data, size_t size, int32_t* width, int32_t* height,
                                    size_t* consumed) {
  PngDecoder d;
  d.quiet = true;
  Decode(&d, data, size, true);
  *width = d.width;
  *height = d.height;
  *consumed = d.position;
  return reinterpret_cast<uint32_t*>(d.pixels);
}

void ReadPNG_Release(uint32_t* pixels) {
  if (pixels != nullptr) MemoryManager::Release(pixels);
}

// Reads the header without decoding pixels. Division truncates, so width 100 at scale 3 gives 33;
// a failure gives -1 whatever the scale.
bool ReadPNG_GetSize(const uint8_t* data, size_t size, int32_t* width, int32_t* height, int32_t scale) {
  PngDecoder d;
  const bool ok = Decode(&d, data, size, false);
  if (scale < 1) scale = 1;
  if (width != nullptr) *width = ok ? d.width / scale : -1;
  if (height != nullptr) *height = ok ? d.height / scale : -1;
  return ok;
}

bool ReadPNG_GetSizeQuietly(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  PngDecoder d;
  d.quiet = true;
  const bool ok = Decode(&d, data, size, false);
  *width = d.width;
  *height = d.height;
  return ok;
}

// The leading bytes choose the decoder. Null, short or unknown data fall through to the PNG
// reader, which reports them and sets the size to -1.
uint32_t* Image_Decode(const uint8_t* data, size_t size, int32_t* width, int32_t* height) {
  if (data != nullptr && size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) {
    return JPEG_Decode(data, size, width, height);
  }
  if (data != nullptr && size >= 4 && std::memcmp(data, "GIF8", 4) == 0) return GIF_Decode(data, size, width, height);
  return ReadPNG_FromMemory(data, size, width, height);
}
