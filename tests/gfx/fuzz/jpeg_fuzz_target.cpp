// The JPEG decoder over arbitrary bytes. Built with -fsanitize=fuzzer as jpeg_fuzzer (clang,
// LUMENAR_FUZZ); the gfx tests replay its saved inputs (tests/gfx/fuzz_corpus/jpeg) through the
// same function under another name.
#include <cstddef>
#include <cstdint>

#include "gfx/image_decode.h"
#include "runtime/memory_manager.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY ImageFuzz_Jpeg
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  int32_t w = 0, h = 0;
  uint32_t* pixels = JPEG_Decode(data, size, &w, &h);
  if (pixels != nullptr) MemoryManager::Release(pixels);
  return 0;
}
