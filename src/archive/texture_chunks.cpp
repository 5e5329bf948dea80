/*
 * Checks the texture region and texture page chunks, creates a device texture for each usable page
 * and patches the texture ids into the regions. The region chunk has to be loaded first and from
 * the same image, because loading the pages rewrites the regions in place. Both chunks are lists
 * of offsets whose targets are checked before use. Listing the pages uses the same entry checks
 * but reports nothing and changes no global state.
 */
#include "archive/texture_chunks.h"

#include <cstdio>

#include "runtime/gfx_interface.h"
#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

namespace {

// The TPAG chunk the last load kept, with the image it was checked against.
const uint8_t* g_pagesImage = nullptr;
// Kept beside the image pointer so that Texture_LoadChunk can check the region list again before
// it writes to it.
uint32_t g_pagesSize = 0;

// The count of a chunk of {count, count u32 offsets}, checked against the chunk.
bool OffsetList(const ChunkImage& view, const uint8_t* data, size_t size, uint64_t* at, uint32_t* count,
                const char* what) {
  *at = view.OffsetOf(data);
  if (*at == UINT64_MAX || !view.Fits(*at, size) || size < 4) return Archive_Damaged("the %s chunk has no count", what);
  *count = view.Word(*at);
  // A chunk of 12 bytes has room for two offsets after its count. The upper limit lets the count
  // be stored as a signed 32-bit number later.
  if (uint64_t{*count} * 4 > size - 4 || *count > INT32_MAX) {
    return Archive_Damaged("%u %s entries do not fit their chunk", *count, what);
  }
  return true;
}

bool CheckRegions(const ChunkImage& view, uint64_t at, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t region = view.Word(at + 4 + uint64_t{i} * 4);
    if (!view.Fits(region, kTextureRegionSize)) {
      return Archive_Damaged("texture region %u (offset %u) lies outside the archive", i, region);
    }
  }
  return true;
}

// The image data of page i, which runs at most to the end of the archive. The entries were checked
// to lie inside the image.
const uint8_t* PageData(const ChunkImage& view, uint64_t at, uint32_t entrySize, size_t chunkSize, uint32_t i,
                        size_t* length) {
  // The image offset is the last word of an entry in both forms, at byte 4 of 8 or byte 8 of 12,
  // so `entrySize - 4` finds it either way.
  const uint64_t entry = view.Word(at + 4 + uint64_t{i} * 4);
  const uint32_t imageData = view.Word(entry + entrySize - 4);
  // The entry gives no length, so this is only an upper bound. With a chunk of 1000 bytes and
  // image data starting 300 bytes before the end of the archive, the length is 300.
  const size_t available = view.size - imageData;
  *length = chunkSize < available ? chunkSize : available;
  return view.image + imageData;
}

bool EntriesFit(const ChunkImage& view, uint64_t at, uint32_t count, uint32_t entrySize, uint32_t* bad) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t entry = view.Word(at + 4 + uint64_t{i} * 4);
    // The entry must fit before its last word is read. An offset equal to the image size is
    // refused too, so PageData has at least one byte to hand out and its subtraction cannot wrap.
    if (!view.Fits(entry, entrySize) || view.Word(uint64_t{entry} + entrySize - 4) >= view.size) {
      *bad = i;
      return false;
    }
  }
  return true;
}

struct FindTextures {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
};

bool FindTexturesVisit(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  // True goes on to the next chunk; false is returned once the texture chunk has been noted.
  if (tag != Archive_MakeTag('T', 'X', 'T', 'R')) return true;
  auto* found = static_cast<FindTextures*>(context);
  found->data = data;
  found->size = size;
  return false;
}

}  // namespace

bool Texture_ListPages(const uint8_t* image, size_t imageSize, std::vector<TexturePageSpan>* pages) {
  pages->clear();
  FindTextures found;
  Archive_Walk(image, imageSize, &FindTexturesVisit, &found, nullptr, 0);
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(found.data);
  // When no texture chunk was found the size is still 0, so the first test covers that case too.
  if (found.size < 4 || at == UINT64_MAX || !view.Fits(at, found.size)) return false;
  const uint32_t count = view.Word(at);
  // The entry form comes from a global, so Version2Mode must already be set for this image.
  const uint32_t entrySize = Version2Mode ? 12 : 8;
  uint32_t bad = 0;
  if (uint64_t{count} * 4 > found.size - 4 || count > INT32_MAX || !EntriesFit(view, at, count, entrySize, &bad)) {
    return false;
  }
  pages->reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    size_t length = 0;
    const uint8_t* page = PageData(view, at, entrySize, found.size, i, &length);
    pages->push_back(TexturePageSpan{page, length});
  }
  return true;
}

bool TexturePages_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  uint32_t count = 0;
  if (!OffsetList(view, data, size, &at, &count, "texture region") || !CheckRegions(view, at, count)) return false;
  // The chunk is borrowed, not copied, so the image must stay in memory. These three values change
  // together and only after all regions passed.
  g_Archive.texturePages = data;
  g_pagesImage = image;
  g_pagesSize = static_cast<uint32_t>(size);
  return true;
}

bool Texture_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  uint32_t count = 0;
  if (!OffsetList(view, data, size, &at, &count, "texture")) return false;
  const uint32_t entrySize = Version2Mode ? 12 : 8;
  uint32_t bad = 0;
  if (!EntriesFit(view, at, count, entrySize, &bad)) {
    return Archive_Damaged("texture %u (entry at offset %u) lies outside the archive", bad,
                           view.Word(at + 4 + uint64_t{bad} * 4));
  }

  auto pageData = [&](uint32_t i, size_t* length) { return PageData(view, at, entrySize, size, i, length); };
  // What a page declares, before anything is decoded: too large a page is left out, too many
  // pixels in all refuse the archive.
  auto fitsDevice = [&](uint32_t i, uint64_t* bytes) {
    size_t length = 0;
    const uint8_t* page = pageData(i, &length);
    int32_t width = 0, height = 0, limit = 0;
    *bytes = 0;
    // A page whose size cannot be read counts as 0 bytes and is not left out here; it still goes
    // to the device call below.
    if (!g_Gfx.texturePageSize(page, length, &width, &height, &limit)) return true;
    if (limit > 0 && (width > limit || height > limit)) return false;
    *bytes = uint64_t{static_cast<uint32_t>(width)} * static_cast<uint32_t>(height) * 4;
    return true;
  };
  uint64_t declared = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t bytes = 0;
    // Pages too large for the device do not count towards the total, as no texture is made for
    // them.
    if (fitsDevice(i, &bytes)) declared += bytes;
  }
  if (declared > kArchiveTexturePixelBytes) {
    return Archive_Damaged("the texture pages declare %llu MiB of pixels, more than the %llu MiB an archive may",
                           static_cast<unsigned long long>(declared >> 20),
                           static_cast<unsigned long long>(kArchiveTexturePixelBytes >> 20));
  }

  // The old ids are released only after the checks on the new pages, so an archive refused above
  // leaves them in place.
  Texture_FreePages();
  int32_t* ids = count > 0 ? static_cast<int32_t*>(MEMORY_ALLOC(sizeof(int32_t) * count, true)) : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t entry = view.Word(at + 4 + uint64_t{i} * 4);
    const uint32_t flags = view.Word(entry);
    const uint32_t extra = Version2Mode ? view.Word(entry + 4) : 0;
    size_t length = 0;
    const uint8_t* page = pageData(i, &length);
    uint64_t bytes = 0;
    if (!fitsDevice(i, &bytes)) {
      int32_t width = 0, height = 0, limit = 0;
      g_Gfx.texturePageSize(page, length, &width, &height, &limit);
      char text[160];
      std::snprintf(text, sizeof text,
                    "Texture page %u is %d x %d pixels, larger than the %d this device takes: it is left out", i,
                    width, height, limit);
      OutputConsole.Output("%s\n", text);
      Console_HeadlessNotice(text);
      // The slot is filled even without a texture, so that page numbers still index this array
      // directly.
      ids[i] = -1;
      continue;
    }
    ids[i] = g_Gfx.textureAddFromImageData(page, length, 0, static_cast<int32_t>(flags & 1));
    if (Version2Mode && extra != 0) g_Gfx.textureSetExtra(ids[i], extra);
  }
  g_Archive.textureIds = ids;
  g_Archive.textureCount = static_cast<int32_t>(count);

  // Each region's page becomes its texture id. The regions were checked when TPAG was read; a TPAG
  // of another image is not touched.
  if (g_Archive.texturePages == nullptr || g_pagesImage != image) return true;
  uint64_t pages = 0;
  uint32_t regions = 0;
  if (!OffsetList(view, g_Archive.texturePages, g_pagesSize, &pages, &regions, "texture region") ||
      !CheckRegions(view, pages, regions)) {
    return false;
  }
  uint8_t* writable = const_cast<uint8_t*>(image);  // the loader keeps the image writable
  for (uint32_t i = 0; i < regions; ++i) {
    // A page field may lie over the region list itself, so each offset is checked as it is read.
    const uint32_t region = view.Word(pages + 4 + uint64_t{i} * 4);
    if (!view.Fits(region, kTextureRegionSize)) {
      return Archive_Damaged("texture region %u (offset %u) lies outside the archive", i, region);
    }
    const uint64_t field = uint64_t{region} + kTextureRegionPageField;
    // The field is put together from bytes, low byte first, so a region needs no alignment. Bytes
    // 03 00 give page 3 and FF FF give -1, which the range test rejects.
    const int16_t page = static_cast<int16_t>(writable[field] | writable[field + 1] << 8);
    if (page < 0 || page >= static_cast<int32_t>(count)) {
      OutputConsole.Output("what!!!!\n");
      continue;
    }
    // Only the low 16 bits fit the field; the id -1 of a left-out page is stored as FFFF. From now
    // on the field holds an id, so a second run over the same image would take ids for page
    // numbers.
    const uint16_t id = static_cast<uint16_t>(ids[page] & 0xFFFF);
    writable[field] = static_cast<uint8_t>(id & 0xFF);
    writable[field + 1] = static_cast<uint8_t>(id >> 8);
  }
  return true;
}

// This releases the array of ids and makes no device call, so the textures themselves are not
// freed here.
void Texture_FreePages() {
  Memory_Free(g_Archive.textureIds);
  g_Archive.textureIds = nullptr;
  g_Archive.textureCount = 0;
}
