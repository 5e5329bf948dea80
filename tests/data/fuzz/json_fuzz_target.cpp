// JSON text as json_decode and the secure map files read it, over arbitrary bytes: the text becomes
// a map (or -1), the map is written back with json_encode's serialiser and read once more, and the
// tokenizer every reader shares runs over the bytes themselves (terminator included). Built with
// -fsanitize=fuzzer as data_json_fuzzer (clang, LUMENAR_FUZZ); the data tests replay its saved
// inputs (tests/data/fuzz_corpus/json) through the same function under another name.
#include <json-c/json.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/ds_builders.h"
#include "data/json.h"
#include "runtime/memory_manager.h"

#ifdef LUMENAR_FUZZ_REPLAY
#define LUMENAR_FUZZ_ENTRY DataJsonFuzz_Run
#else
#define LUMENAR_FUZZ_ENTRY LLVMFuzzerTestOneInput
#endif

extern "C" int LUMENAR_FUZZ_ENTRY(const uint8_t* data, size_t size) {
  // The builtins read texts up to their terminator.
  const std::string text(reinterpret_cast<const char*>(data), size);
  const int32_t id = Json_DecodeTextOrNumber(text.c_str(), 0);
  if (id >= 0) {
    char* written = nullptr;
    if (Json_EncodeDsMapText(id, &written)) Json_DecodeTextOrNumber(written, 0);
    Memory_Free(written);
  }
  FreeAllDataStructures();
  json_object* tree = nullptr;
  size_t end = 0;
  if (Json_Tokenize(text.c_str(), std::strlen(text.c_str()), JSON_TOKENER_DEFAULT_DEPTH, &tree, &end)) {
    json_object_put(tree);
  }
  return 0;
}
