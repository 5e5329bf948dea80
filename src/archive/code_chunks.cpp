/*
 * Checks the archive's bytecode entries, writes resolved ids into the operands of variable and
 * function references, and copies the list of global initialisation codes. The reference readers
 * work in three passes: CheckRecords validates and copies the records, names are resolved to ids,
 * and PatchRecords writes the ids into the image. The writing comes last because a patched operand
 * no longer holds the distance to the next occurrence, so an image can be patched only once.
 * Code_PreScan has to succeed before Code_GetEntry can answer, since it keeps the offset table in
 * g_Archive.
 */
#include "archive/code_chunks.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/devtools_interface.h"
#include "runtime/vm_interface.h"
#include "archive/archive.h"
#include "archive/chunk_image.h"
#include "runtime/builtin.h"
#include "runtime/code.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

// Stays at -1 until VARI_Load has accepted a chunk's counts; the legacy path leaves it alone.
VariableCounts g_VariableCounts{-1, -1, -1};

namespace {

// The offset of `data` in the image, with the chunk checked to lie inside it.
bool ChunkAt(const ChunkImage& view, const uint8_t* data, size_t size, uint64_t* at) {
  *at = view.OffsetOf(data);
  // OffsetOf only places the start of the chunk, so its length is tested separately. UINT64_MAX
  // marks a pointer outside the image.
  return *at != UINT64_MAX && view.Fits(*at, size);
}

// Stores the low byte first, matching ChunkImage::Word on any host and at any alignment. It does
// no bounds check, so the caller must have checked the offset.
void PutWord(uint8_t* image, uint64_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) image[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// ---------------------------------------------------------------------------------------------
// CODE entries

bool ReadEntry(const ChunkImage& view, uint32_t offset, bool newFormat, CodeEntry* out) {
  *out = CodeEntry{};
  // The head must fit before its words are read, because Word answers 0 outside the image and that
  // would pass for real data.
  const uint32_t head = newFormat ? kCodeEntrySize : kCodeEntrySizeLegacy;
  if (!view.Fits(offset, head)) return Archive_Damaged("code entry at offset %u lies outside the archive", offset);
  if (!view.Text(view.Word(offset), &out->name)) {
    return Archive_Damaged("the name of the code entry at offset %u lies outside the archive", offset);
  }
  out->length = view.Word(uint64_t{offset} + 4);
  int64_t code = int64_t{offset} + 8;
  if (newFormat) {
    // One word carries both numbers: 0x00020005 means 5 locals and 2 arguments.
    const uint32_t counts = view.Word(uint64_t{offset} + 8);
    out->locals = static_cast<uint16_t>(counts & 0xFFFF);
    out->arguments = static_cast<uint16_t>(counts >> 16);
    // The stored offset is signed and counts from the word that holds it, so bytecode may lie
    // before its entry. With the entry at 1000 and -512 stored, the bytecode starts at 1000 + 12 -
    // 512 = 500. The sum is kept in 64 bits so that a negative result is seen below instead of
    // wrapping.
    code = int64_t{offset} + 12 + static_cast<int32_t>(view.Word(uint64_t{offset} + 12));
    out->parentOffset = view.Word(uint64_t{offset} + 16);
  }
  if (code < 0 || !view.Fits(static_cast<uint64_t>(code), out->length)) {
    return Archive_Damaged("the bytecode of code entry %s (%u bytes) lies outside the archive",
                           out->name != nullptr ? out->name : "", out->length);
  }
  // The entry borrows the image's bytes and owns nothing. The const is cast away because
  // Code_LoadChunk hands this pointer to the VM's remapping and sizing calls.
  out->bytecode = const_cast<uint8_t*>(view.image) + code;
  return true;
}

// The count and the offsets of a CODE chunk, checked.
bool CodeChunkCount(const ChunkImage& view, uint64_t at, size_t size, uint32_t* count) {
  if (size < 4) return Archive_Damaged("the code chunk has no count");
  *count = view.Word(at);
  // The product is taken in 64 bits: a count of 0x40000001 times 4 would wrap to 4 in 32 bits and
  // pass. The INT32_MAX limit is there because the count is later kept as an int32_t.
  if (uint64_t{*count} * 4 > size - 4 || *count > INT32_MAX) {
    return Archive_Damaged("%u code entries do not fit the code chunk", *count);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Reference chains

enum ChainKind { kChainVariable29, kChainVariable28, kChainFunction };

// Reads the signed byte distance from an operand word. For variables the top 3 or 4 bits are not
// part of it, so they are shifted out and the sign is restored by the shift back. With 28 bits,
// 0xA0000010 gives 16 and 0xAFFFFFF8 gives -8. Function operands use the whole word.
int64_t Distance(uint32_t word, ChainKind kind) {
  switch (kind) {
    case kChainVariable29:
      return static_cast<int32_t>(word << 3) >> 3;
    case kChainVariable28:
      return static_cast<int32_t>(word << 4) >> 4;
    default:
      return static_cast<int32_t>(word);
  }
}

// Every occurrence's instruction and operand word must lie in the image. A patched word no longer
// holds a distance, so a real chain never visits a position twice: a count above the image's words
// is forged.
bool CheckChain(const ChunkImage& view, uint32_t first, uint32_t count, ChainKind kind, const char* name) {
  // A record without references is accepted whatever its first offset says, as the offset is then
  // never followed.
  if (count == 0) return true;
  if (count > view.size / 4) return Archive_Damaged("%u references to %s cannot fit the archive", count, name);
  int64_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    // Eight bytes are needed: the instruction word and the operand word after it.
    if (at < 0 || !view.Fits(static_cast<uint64_t>(at), 8)) {
      return Archive_Damaged("reference %u to %s lies outside the archive", i, name);
    }
    // The last occurrence has no successor, so its operand is not followed and may hold anything.
    if (i + 1 < count) at += Distance(view.Word(static_cast<uint64_t>(at) + 4), kind);
  }
  return true;
}

// Patches a checked chain. Chains of two records may cross, and then a distance has already been
// overwritten, so every position is checked again before it is written.
bool PatchChain(uint8_t* image, const ChunkImage& view, uint32_t first, uint32_t count, ChainKind kind,
                uint32_t value, const char* name) {
  // Follows the same path as CheckChain. The old operand has to be read before PutWord replaces
  // it, since it is the only link to the next occurrence.
  int64_t at = first;
  for (uint32_t i = 0; i < count; ++i) {
    if (at < 0 || !view.Fits(static_cast<uint64_t>(at), 8)) {
      return Archive_Damaged("reference %u to %s lies outside the archive", i, name);
    }
    const uint64_t operand = static_cast<uint64_t>(at) + 4;
    const uint32_t old = view.Word(operand);
    // A function operand is replaced whole, while a variable operand keeps its top four bits. For
    // example, old 0xA0000010 with value 0x2A becomes 0xA000002A, and the next occurrence is 16
    // bytes further on.
    const uint32_t patched = kind == kChainFunction ? value : (old & 0xF0000000u) | (value & 0x0FFFFFFFu);
    PutWord(image, operand, patched);
    at += Distance(old, kind);
  }
  return true;
}

// One reference record, copied out of the image. The name pointer serves the resolving pass, and
// the label serves messages once patching has begun and the text behind the name may have changed.
struct ChainRecord {
  const char* name;   // inside the image: read only before the first patch
  std::string label;  // a copy for messages
  int32_t kind;
  int32_t id;
  uint32_t count;
  uint32_t first;
};

// A record of `width` bytes at `at`: {name, [kind, id,] count, first}.
bool ReadChainRecord(const ChunkImage& view, uint64_t at, bool wide, ChainRecord* out) {
  *out = ChainRecord{};
  // The wide form has kind and id between the name and the count, so count and first lie at bytes
  // 12 and 16 there, and at 4 and 8 in the narrow form. Callers have already checked that the
  // record lies inside its chunk.
  uint64_t p = at;
  if (!view.Text(view.Word(p), &out->name) || out->name == nullptr) {
    return Archive_Damaged("a reference record at offset %llu names no text in the archive",
                           static_cast<unsigned long long>(at));
  }
  p += 4;
  if (wide) {
    out->kind = static_cast<int32_t>(view.Word(p));
    out->id = static_cast<int32_t>(view.Word(p + 4));
    p += 8;
  }
  out->count = view.Word(p);
  out->first = view.Word(p + 4);
  return true;
}

// Reads and checks every record and its chain before anything is resolved or written. No two
// occurrences of a chunk's chains share a word either, so their total is held to the image's words
// as well. Patching writes into the image, which may hold the records and names themselves, so
// later passes use these copies and never read a record again.
bool CheckRecords(const ChunkImage& view, uint64_t at, uint32_t records, uint32_t width, ChainKind kind,
                  std::vector<ChainRecord>* out) {
  uint64_t total = 0;
  out->clear();
  out->reserve(records);
  for (uint32_t i = 0; i < records; ++i) {
    ChainRecord r;
    if (!ReadChainRecord(view, at + uint64_t{i} * width, width == 20, &r)) return false;
    total += r.count;
    // An image of 4000 bytes has 1000 words, so records with 600 and 500 references are refused
    // together although each would pass alone. The 64-bit total cannot wrap, and the limit also
    // bounds the work spent following chains.
    if (total > view.size / 4) return Archive_Damaged("more references than the archive has words");
    if (!CheckChain(view, r.first, r.count, kind, r.name)) return false;
    r.label = r.name;
    out->push_back(r);
  }
  return true;
}

// Patches every record's chain with its resolved value.
bool PatchRecords(uint8_t* image, const ChunkImage& view, const std::vector<ChainRecord>& records,
                  const std::vector<uint32_t>& values, ChainKind kind) {
  // The values run parallel to the records: values[i] belongs to records[i], so the resolving
  // loops must add exactly one value per record, in order.
  for (size_t i = 0; i < records.size(); ++i) {
    const ChainRecord& r = records[i];
    if (!PatchChain(image, view, r.first, r.count, kind, values[i], r.label.c_str())) return false;
  }
  return true;
}

// The format must hold exactly one %s, which takes the name. A longer text is cut to the buffer.
// Callers still return false afterwards, so that nothing is patched if this call returns.
void FatalUnresolved(const char* format, const char* name, bool raise) {
  char text[1200];
  std::snprintf(text, sizeof text, format, name);
  Archive_FatalLoadError(text, raise);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CODE

bool Code_GetEntry(int32_t index, CodeEntry* out) {
  // Needs both the scanned image and the offsets from Code_PreScan. The entry is read and checked
  // anew on each call, and the offset is copied out with memcpy because the table need not be
  // aligned.
  if (g_Archive.scanImage == nullptr || g_Archive.codeOffsets == nullptr || index < 0 ||
      index >= g_Archive.codeCount) {
    return false;
  }
  const ChunkImage view{g_Archive.scanImage, g_Archive.scanSize};
  uint32_t offset = 0;
  std::memcpy(&offset, g_Archive.codeOffsets + 4 * static_cast<size_t>(index), 4);
  return ReadEntry(view, offset, g_Archive.newCodeFormat, out);
}

// Checks all entries before it stores anything in g_Archive, so a damaged entry leaves the
// previous count and offsets in place.
bool Code_PreScan(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  uint32_t count = 0;
  if (!ChunkAt(view, data, size, &at) || !CodeChunkCount(view, at, size, &count)) return false;
  bool bytecode = false;
  for (uint32_t i = 0; i < count; ++i) {
    CodeEntry entry;
    if (!ReadEntry(view, view.Word(at + 4 + uint64_t{i} * 4), g_Archive.newCodeFormat, &entry)) return false;
    // A single entry with a non-zero length is enough to make this a bytecode archive.
    bytecode = bytecode || entry.length > 0;
  }
  g_Archive.codeChunkSeen = true;
  g_Archive.codeCount = static_cast<int32_t>(count);
  // Points into the chunk just past the count, not to a copy, so the image must outlive the use of
  // Code_GetEntry.
  g_Archive.codeOffsets = data + 4;
  // The program's compiled functions belong to the archive it carries: a game file whose code is
  // bytecode runs in the interpreter, without them.
  const CompiledGameLink* link = g_CompiledGameLink;
  // The second fact is false only when there is bytecode and no link that carries an archive.
  // Without bytecode it is true, even when there is no link.
  Code_SetChunkFacts(count > 0, !(bytecode && (link == nullptr || link->archive == nullptr)));
  if (!g_GameCode.compiled) CompiledGameLink_Free();
  // A compiled game counts its code units in the link.
  if (g_CompiledGameLink == nullptr || g_CompiledGameLink->functionCount <= 0) {
    Code_SetCodeCount(static_cast<int32_t>(count));
  }
  return true;
}

// Repeats the checks of the pre-scan, then lets the VM work on the bytecode in place, although the
// image parameter is const here.
bool Code_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  uint32_t count = 0;
  if (!ChunkAt(view, data, size, &at) || !CodeChunkCount(view, at, size, &count)) return false;
  const bool newFormat = g_Archive.newCodeFormat;
  for (uint32_t i = 0; i < count; ++i) {
    CodeEntry entry;
    if (!ReadEntry(view, view.Word(at + 4 + uint64_t{i} * 4), newFormat, &entry)) return false;
    if (!newFormat) {
      // The opcodes are remapped first, so that the sizing call is given the bytecode in its new
      // form.
      g_VM.remapOldOpcodes(entry.bytecode, entry.length);
      g_VM.sizeInstructions(entry.bytecode, entry.length);
    } else if (entry.parentOffset == 0) {
      // An entry with a parent shares bytecode that belongs to another entry, so it is passed over
      // to keep the same bytes from being walked twice.
      g_VM.sizeInstructions(entry.bytecode, entry.length);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// VARI

bool VARI_PatchLegacy(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize) {
  // Resolves names through Variable_IdOfName and registers nothing. All ids are collected before
  // the first write, so an unknown name leaves the image unpatched.
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  if (!ChunkAt(view, data, size, &at)) return Archive_Damaged("the variable chunk lies outside the archive");
  if (size % 12 != 0) return Archive_Damaged("the variable chunk (%zu bytes) is not a list of 12-byte records", size);
  std::vector<ChainRecord> records;
  if (!CheckRecords(view, at, static_cast<uint32_t>(size / 12), 12, kChainVariable29, &records)) return false;
  std::vector<uint32_t> ids;
  for (const ChainRecord& r : records) {
    const int32_t id = Variable_IdOfName(r.name);
    if (id < 0) {
      FatalUnresolved("Error on load\nUnable to find variable %s\n", r.name, false);
      return false;
    }
    ids.push_back(static_cast<uint32_t>(id));
  }
  return PatchRecords(image, view, records, ids, kChainVariable29);
}

// From the new code format on, the chunk is three counts followed by 20-byte records: 52 bytes
// hold 12 bytes of counts and two records. Older archives have bare 12-byte records and take the
// legacy path.
bool VARI_Load(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize) {
  if (!g_Archive.newCodeFormat) return VARI_PatchLegacy(data, size, image, imageSize);
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  if (!ChunkAt(view, data, size, &at) || size < 12) return Archive_Damaged("the variable chunk has no counts");
  if ((size - 12) % 20 != 0) {
    return Archive_Damaged("the variable chunk (%zu bytes) is not a list of 20-byte records", size);
  }
  const int32_t globals = static_cast<int32_t>(view.Word(at));
  int32_t instances = static_cast<int32_t>(view.Word(at + 4));
  const int32_t locals = static_cast<int32_t>(view.Word(at + 8));
  // A stored count of zero is raised to 2, and that value is also what the name tables,
  // g_VariableCounts and the console output receive.
  if (instances == 0) instances = 2;
  // Every variable needs a name in the archive, so no count can exceed its bytes; a forged count
  // would otherwise size the name tables.
  if (globals < 0 || instances < 0 || locals < 0 || static_cast<uint64_t>(globals) > imageSize ||
      static_cast<uint64_t>(instances) > imageSize || static_cast<uint64_t>(locals) > imageSize) {
    return Archive_Damaged("the variable counts %d, %d, %d cannot fit the archive", globals, instances, locals);
  }
  std::vector<ChainRecord> records;
  if (!CheckRecords(view, at + 12, static_cast<uint32_t>((size - 12) / 20), 20, kChainVariable28, &records)) {
    return false;
  }
  for (const ChainRecord& r : records) {
    // Keeps id + kVariableSlotBase within an int32_t. This runs over all records before the name
    // tables are reset, so a refused chunk leaves them as they were.
    if (r.id > INT32_MAX - kVariableSlotBase) {
      return Archive_Damaged("variable %s has the slot %d, beyond any slot", r.name, r.id);
    }
  }

  // The tables must be reset before the first registration below. Note the argument order:
  // instances come first here, while VariableCounts starts with globals.
  Variable_ResetNameTables(instances, globals);
  g_VariableCounts = VariableCounts{globals, instances, locals};
  StartupConsole.Output("got %d global variables\n", globals);
  StartupConsole.Output("got %d instance variables\n", instances);
  StartupConsole.Output("got %d local variables\n", locals);
  // Registered ahead of the records, so the name is known even when no record mentions it.
  Variable_Register("arguments", kVariableModeGlobal, 10000000);
  std::vector<uint32_t> ids;
  for (const ChainRecord& r : records) {
    int32_t id = 0;
    // With the lookup marker as its id, a record's own kind is ignored and the marker is passed as
    // both mode and slot. The exception is "arguments", which gets the same global slot as the
    // registration above.
    if (r.id == kVariableModeLookup) {
      id = std::strcmp(r.name, "arguments") == 0 ? Variable_Register(r.name, kVariableModeGlobal, 10000000)
                                                 : Variable_Register(r.name, kVariableModeLookup, kVariableModeLookup);
    } else {
      id = Variable_Register(r.name, r.kind, r.id);
    }
    if (id < 0) {
      FatalUnresolved("Error on load\nUnable to find variable %s\n", r.name, true);
      return false;
    }
    ids.push_back(static_cast<uint32_t>(id));
  }
  // From here on only the copied records and ids are used, because the writes may change the names
  // in the image.
  return PatchRecords(image, view, records, ids, kChainVariable28);
}

// ---------------------------------------------------------------------------------------------
// FUNC

namespace {

// Shared by both function layouts, which differ only in where the records start and how they are
// counted. An unknown name or a negative index stops the load before the first write.
bool PatchFunctions(const ChunkImage& view, uint8_t* image, uint64_t at, uint32_t count) {
  std::vector<ChainRecord> records;
  if (!CheckRecords(view, at, count, 12, kChainFunction, &records)) return false;
  std::vector<uint32_t> indices;
  for (const ChainRecord& r : records) {
    int32_t index = -1;
    if (!BuiltinFunction_FindId(r.name, &index) || index < 0) {
      FatalUnresolved("Error on load\nUnable to find function %s\n", r.name, false);
      return false;
    }
    indices.push_back(static_cast<uint32_t>(index));
  }
  return PatchRecords(image, view, records, indices, kChainFunction);
}

}  // namespace

// The older chunk has no count of its own: the number of records follows from its size, so 36
// bytes hold three.
bool FUNC_PatchLegacy(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  if (!ChunkAt(view, data, size, &at)) return Archive_Damaged("the function chunk lies outside the archive");
  if (size % 12 != 0) return Archive_Damaged("the function chunk (%zu bytes) is not a list of 12-byte records", size);
  return PatchFunctions(view, image, at, static_cast<uint32_t>(size / 12));
}

bool FUNC_Load(const uint8_t* data, size_t size, uint8_t* image, size_t imageSize) {
  if (!g_Archive.newCodeFormat) return FUNC_PatchLegacy(data, size, image, imageSize);
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  if (!ChunkAt(view, data, size, &at) || size < 4) return Archive_Damaged("the function chunk has no count");
  // The count is stored here and not derived from the size, because other data may follow the
  // records.
  const uint32_t records = view.Word(at);
  if (uint64_t{records} * 12 > size - 4) {
    return Archive_Damaged("%u function records do not fit the function chunk", records);
  }
  if (!PatchFunctions(view, image, at + 4, records)) return false;
  // The local-name lists follow, when the chunk holds any.
  const uint64_t lists = 4 + uint64_t{records} * 12;
  // With three records the lists would start at byte 40, so a chunk of 40 bytes ends there and is
  // complete, while one of 44 has room for the lists' first word.
  if (lists + 4 > size) return true;
  if (!LocalNames_Read(image, imageSize, data + lists)) {
    return Archive_Damaged("the local-variable names do not fit the archive");
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// GLOB

bool Glob_LoadChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  uint64_t at = 0;
  if (!ChunkAt(view, data, size, &at) || size < 4) return Archive_Damaged("the global code chunk has no count");
  const uint32_t count = view.Word(at);
  if (uint64_t{count} * 4 > size - 4) return Archive_Damaged("%u global code units do not fit their chunk", count);
  // The codes are copied into a block owned by g_Archive. An empty list is a valid chunk and is
  // kept as null with a count of 0.
  uint32_t* codes = count > 0 ? static_cast<uint32_t*>(MEMORY_ALLOC(sizeof(uint32_t) * count, false)) : nullptr;
  for (uint32_t i = 0; i < count; ++i) codes[i] = view.Word(at + 4 + uint64_t{i} * 4);
  // The previous list is released only after the new one has been filled, so a chunk refused above
  // leaves the old list in use.
  Memory_Free(g_Archive.globalInitCodes);
  g_Archive.globalInitCodes = codes;
  g_Archive.globalInitCount = static_cast<int32_t>(count);
  Code_SetGlobalInitCodes(codes, static_cast<int32_t>(count));
  return true;
}

// Clears the pointer and count and passes an empty list to Code_SetGlobalInitCodes, which was
// given this same block and must not keep it once it is freed.
void CodeChunks_Free() {
  Memory_Free(g_Archive.globalInitCodes);
  g_Archive.globalInitCodes = nullptr;
  g_Archive.globalInitCount = 0;
  Code_SetGlobalInitCodes(nullptr, 0);
}
