/*
 * Converts between RGBA pixels in memory and PNG bytes through libpng's simplified png_image
 * interface. Encoding runs the writer twice, first to learn the size and then to fill the buffer.
 * Decoding reads the header, checks the claimed dimensions and only then allocates pixels. The two
 * functions share no state, and both report failure by returning false.
 */
#include "tools/art_png.h"

#include <png.h>

#include <cstring>

namespace lumarc {

bool ArtPng_Encode(const std::vector<uint8_t>& rgba, int32_t width, int32_t height, std::vector<uint8_t>* out) {
  out->clear();
  if (width <= 0 || height <= 0 || rgba.size() != size_t(width) * size_t(height) * 4) return false;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // Without a buffer libpng only reports the size needed; the second call takes that as the
  // capacity and sets it to the bytes used.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
  out->resize(size);
  if (!png_image_write_to_memory(&image, out->data(), &size, 0, rgba.data(), 0, nullptr)) {
    out->clear();
    return false;
  }
  out->resize(size);
  return true;
}

bool ArtPng_Decode(const std::vector<uint8_t>& png, std::vector<uint8_t>* rgba, int32_t* width, int32_t* height,
                std::string* error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) {
    *error = std::string("not a readable PNG: ") + image.message;
    return false;
  }
  // Pages are small; a header claiming more than 64 megapixels is refused before allocating.
  if (uint64_t{image.width} * image.height > (uint64_t{1} << 26)) {
    png_image_free(&image);
    *error = "PNG too large";
    return false;
  }
  // Set after the header read, which fills in the file's own format. PNG_IMAGE_SIZE depends on it:
  // 2 x 3 pixels take 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  rgba->assign(PNG_IMAGE_SIZE(image), 0);
  if (!png_image_finish_read(&image, nullptr, rgba->data(), 0, nullptr)) {
    *error = std::string("PNG decode failed: ") + image.message;
    png_image_free(&image);
    return false;
  }
  *width = static_cast<int32_t>(image.width);
  *height = static_cast<int32_t>(image.height);
  return true;
}

}  // namespace lumarc
