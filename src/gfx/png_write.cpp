/*
 * Encodes 32-bit RGBA pixels as a PNG through libpng. write_png_file checks the path and the
 * image, then Encode drives libpng, whose output WriteBytes collects in a PngOut. Errors inside
 * libpng jump back to the stage that was running, which reports them and returns false. The file
 * is written only after the encode has succeeded, and the memory is released either way.
 */
#include "gfx/png_write.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <string>

#include "data/file_layer.h"
#include "gfx/bitmap.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// The encoded file grows in memory and is written whole, so a failed encode leaves no file.
struct PngOut {
  png_structp png = nullptr;
  png_infop info = nullptr;
  uint8_t* bytes = nullptr;
  size_t size = 0;
  size_t capacity = 0;
};

void WriteBytes(png_structp png, png_bytep data, size_t count) {
  auto* out = static_cast<PngOut*>(png_get_io_ptr(png));
  // Compares with the room left, as size never exceeds capacity and the subtraction cannot wrap.
  // With 4000 of 4096 bytes used, 200 more do not fit in the remaining 96, so the capacity doubles
  // to 8192.
  if (count > out->capacity - out->size) {
    size_t capacity = out->capacity != 0 ? out->capacity : 4096;
    while (count > capacity - out->size) capacity *= 2;
    out->bytes = static_cast<uint8_t*>(MemoryManager::Reallocate(out->bytes, capacity, __FILE__, __LINE__));
    out->capacity = capacity;
  }
  std::memcpy(out->bytes + out->size, data, count);
  out->size += count;
}
void Flush(png_structp) {}
// libpng does not allow its error handler to return, so this jumps to the setjmp made last.
void OnError(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void OnWarning(png_structp, png_const_charp) {}

// Each stage has its own message; all state lives in *out so the long jumps back see it.
bool Encode(PngOut* out, const uint8_t* pixels, int32_t width, int32_t height) {
  if (setjmp(png_jmpbuf(out->png))) {
    DebugConsole.Output("[write_png_file] Error during init_io\n");
    return false;
  }
  png_set_write_fn(out->png, out, &WriteBytes, &Flush);

  // Replaces the previous jump target, so errors from here on are reported as header errors.
  if (setjmp(png_jmpbuf(out->png))) {
    DebugConsole.Output("[write_png_file] Error during writing header\n");
    return false;
  }
  png_set_IHDR(out->png, out->info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(out->png, out->info);

  if (setjmp(png_jmpbuf(out->png))) {
    DebugConsole.Output("[write_png_file] Error during writing bytes");
    return false;
  }
  // Rows are read without gaps, four bytes a pixel. Using size_t keeps the product and the row
  // offset out of int32 arithmetic.
  const size_t rowBytes = static_cast<size_t>(width) * 4;
  for (int32_t i = 0; i < height; ++i) png_write_row(out->png, pixels + rowBytes * i);

  if (setjmp(png_jmpbuf(out->png))) {
    DebugConsole.Output("[write_png_file] Error during end of write");
    return false;
  }
  png_write_end(out->png, nullptr);
  return true;
}

}  // namespace

bool write_png_file(const char* name, const void* pixels, int32_t width, int32_t height) {
  const std::string path = LoadSave_MapWritePath(name);
  if (path.empty()) return false;
  // Checked before any libpng object exists, so this return has nothing to free.
  if (pixels == nullptr || !Image_SizeFits(width, height)) {
    DebugConsole.Output("[write_png_file] No image to write\n");
    return false;
  }
  PngOut out;
  out.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, &OnError, &OnWarning);
  if (out.png == nullptr) {
    DebugConsole.Output("[write_png_file] png_create_write_struct failed\n");
    return false;
  }
  out.info = png_create_info_struct(out.png);
  bool ok = false;
  if (out.info == nullptr) {
    DebugConsole.Output("[write_png_file] png_create_info_struct failed\n");
  } else {
    ok = Encode(&out, static_cast<const uint8_t*>(pixels), width, height);
  }
  // Reached after a failed encode too, and info may be null here. The encoded bytes belong to
  // PngOut and outlive this call.
  png_destroy_write_struct(&out.png, out.info != nullptr ? &out.info : nullptr);
  if (ok && !LoadSave_WriteWholeFile(path.c_str(), out.bytes, static_cast<int64_t>(out.size))) {
    DebugConsole.Output("[write_png_file] Error writing %s\n", path.c_str());
    ok = false;
  }
  if (out.bytes != nullptr) MemoryManager::Release(out.bytes);
  return ok;
}
