// The code chunks of the archive: CODE (bytecode entries), VARI and FUNC (the chains through the
// bytecode that are patched with variable ids and builtin indices by name), GLOB (global
// initialisation code).
//
// The chains are patched in place: each occurrence is an instruction whose operand word (4 bytes
// after it) holds the distance to the next occurrence until it is patched. Every occurrence is
// checked to lie inside the image before the first word is written.
#pragma once
#include <cstddef>
#include <cstdint>

// CODE entry layout: {u32 name, u32 bytecode length, ...}. Below format 15 the bytecode follows the
// two words; from 15 on, word 2 holds u16 locals and u16 arguments, word 3 the bytecode's offset
// from word 3's own address, word 4 non-zero for an entry that shares another entry's bytecode.
constexpr uint32_t kCodeEntrySizeLegacy = 8;
constexpr uint32_t kCodeEntrySize = 20;

// A checked view of one CODE entry.
struct CodeEntry {
  const char* name;
  uint32_t length;
  uint8_t* bytecode;  // inside the image
  uint16_t locals;    // format 15 on
  uint16_t arguments;
  uint32_t parentOffset;  // format 15 on: non-zero when sharing another entry's bytecode
};
// Entry `index` of the CODE offsets the pre-scan kept; false outside the table.
bool Code_GetEntry(int32_t index, CodeEntry* out);

// Pre-scan of CODE: checks every entry and its bytecode and keeps the count and offsets.
bool Code_PreScan(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);
// Full load of CODE: remaps (before format 15) and walks each entry's bytecode.
bool Code_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);

// VARI: patches variable references (pre-scan). Unresolved names are fatal.
bool VARI_Load(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);
bool VARI_PatchLegacy(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);
// FUNC: patches builtin references (chunk load), then reads the local-name lists (format 15 on).
bool FUNC_Load(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);
bool FUNC_PatchLegacy(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize);

// The variable counts of a format-15 VARI chunk; -1 when none was read.
struct VariableCounts {
  int32_t globals;
  int32_t instances;
  int32_t locals;
};
extern VariableCounts g_VariableCounts;

// GLOB: u32 count, count u32 code indices.
bool Glob_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);
// Releases what these readers own (the GLOB copy).
void CodeChunks_Free();
