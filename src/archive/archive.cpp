/*
 * Finds the game's data archive, checks it and feeds its chunks to the readers that build the
 * game. RunnerLoadGame picks the source and keeps the image, Archive_PreScan takes the header,
 * code, text and variable chunks, and Archive_LoadChunks resets the asset tables and then sends
 * each chunk to its slot's reader. All of these share g_Archive, the first damage reason in
 * g_damage and the g_stopped flag, which ends a walk when the exit hook returns. Other subsystems
 * take part through replaceable hooks, chunk readers, reset steps and load steps. Archive_Free
 * drops the image and the pointers into it.
 */
#include "archive/archive.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include "archive/archive_header.h"
#include "archive/chunk_image.h"
#include "archive/code_chunks.h"
#include "archive/debug_units.h"
#include "runtime/code.h"
#include "archive/languages.h"
#include "archive/options.h"
#include "archive/texture_chunks.h"
#include "data/file_layer.h"
#include "platform/stop_signal.h"
#include "platform/user_folders.h"
#include "runtime/compiled_game.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/frame_clock.h"
#include "runtime/notice_box.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/object.h"
#include "runtime/script.h"
#include "runtime/services.h"
#include "runtime/strings.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

// Many of its pointers point into the archive image instead of owning memory, so they have to be
// cleared whenever the image goes; Archive_Free does that.
ArchiveState g_Archive{};
ArchiveLoadSettings g_ArchiveSettings;

void Archive_SetInAWindow(bool on) { g_ArchiveSettings.inAWindow = on; }
void Archive_SetGameChangeInProgress(bool on) { g_ArchiveSettings.gameChangeInProgress = on; }

namespace {

// ---------------------------------------------------------------------------------------------
// Failure

char g_damage[512];
// Tells whether g_damage holds a reason. Archive_Damaged keeps the first reason until ClearDamage.
bool g_damaged = false;
// The full message shown to the user. ClearDamage leaves it alone, so Archive_DamageText can still
// return it after a later load has begun.
char g_damageText[768];
// Set by a failed load whose exit hook returned: the walk in progress stops.
bool g_stopped = false;

// The flag is set before the hook runs because a replaced exitProcess may return, and the callers
// then rely on g_stopped to unwind. During a game change the failure ends the game through
// Game_End instead of ending the process.
void FailLoad() {
  g_stopped = true;
  if (g_ArchiveSettings.gameChangeInProgress) {
    Game_End();
    return;
  }
  g_ArchiveHooks.exitProcess(1);
}

// SIGTERM or SIGINT during a long load: the walk stops before its next chunk and the process ends
// in order with code 0, as it does between frames.
bool StopRequested() {
  if (!StopSignal_Requested()) return false;
  g_stopped = true;
  g_ArchiveHooks.exitProcess(0);
  return true;
}

// The reason comes from the first source that has one: Archive_Damaged, then the chunk-image
// helpers' last error, then a general sentence. A null tagText leaves the chunk out of the
// message, for damage that belongs to no single chunk. It ends in FailLoad, so g_stopped is set
// when this returns.
void FailDamaged(const char* what, const char* tagText) {
  // Readers of other subsystems leave their reason with the chunk-image helpers.
  const char* reason = g_damaged                          ? g_damage
                       : ChunkImage_LastError()[0] != '\0' ? ChunkImage_LastError()
                                                           : "its records do not fit the archive";
  if (tagText != nullptr) {
    std::snprintf(g_damageText, sizeof g_damageText, "Error on load\nDamaged %s (chunk %s): %s\n", what, tagText,
                  reason);
  } else {
    std::snprintf(g_damageText, sizeof g_damageText, "Error on load\nDamaged %s: %s\n", what, reason);
  }
  OutputConsole.Output("%s", g_damageText);
  ShowMessageBoxUtf8(g_damageText);
  FailLoad();
}

// Clears both places FailDamaged looks in; otherwise a reason left from an earlier load could be
// shown for a new failure.
void ClearDamage() {
  g_damaged = false;
  g_damage[0] = '\0';
  ChunkImage_ClearError();
}

// ---------------------------------------------------------------------------------------------
// The chunk table

bool ReadHeaderChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  return Archive_ReadHeader(data, size, image, imageSize);
}
// The pre-scan sets chunkFormat to 800 for whichever header tag it meets, so the older tags put
// 700 in its place here, before the chunks that follow are read.
bool ReadOldHeaderChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  g_Archive.chunkFormat = 700;
  return Archive_ReadHeader(data, size, image, imageSize);
}
bool ReadOptionsChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  // A layout version other than 2 is ignored by design; only a chunk that does not fit is damaged.
  Options_LoadChunk(data, size, image, imageSize);
  // The result comes from the damage flag because the loader call's own outcome is not used here.
  return !g_damaged;
}
bool ReadScriptChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  (void)size;
  // If the script reader has already recorded a reason, that one stays and the general sentence
  // below is dropped.
  if (Script_ReadChunk(data, image, imageSize)) return true;
  return Archive_Damaged("a script record or name lies outside the archive");
}
// The bytecode patches and the texture reader write into the image, which the loader always keeps
// writable (a file read into memory, or the carried archive in a writable section).
bool ReadFunctionChunk(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize) {
  return FUNC_Load(data, size, const_cast<uint8_t*>(image), imageSize);
}

// One row per known tag. initial is the built-in reader, while reader is the one in use and can be
// replaced. met remembers where the last load found the chunk, and is filled in even when no
// reader is set.
struct ChunkSlot {
  uint32_t tag;
  ArchiveChunkReader initial;
  bool skipped;  // the load does nothing with it
  ArchiveChunkReader reader;
  ArchiveChunkRecord met;
};

// The array reference of five accepts four letters and the closing NUL, so a tag of another length
// does not compile.
constexpr uint32_t T(const char (&s)[5]) { return Archive_MakeTag(s[0], s[1], s[2], s[3]); }

// A null reader with skipped false marks a chunk whose owner installs its reader through
// Archive_SetChunkReader; until then the chunk is recorded and passed over. Rows with skipped true
// refuse a reader. STRG and VARI are among them because the pre-scan has already dealt with them.
ChunkSlot g_chunks[] = {
    {T("GEN8"), &ReadHeaderChunk, false, nullptr, {}},
    {T("GEN7"), &ReadOldHeaderChunk, false, nullptr, {}},
    {T("GENL"), &ReadOldHeaderChunk, false, nullptr, {}},
    {T("OPTN"), &ReadOptionsChunk, false, nullptr, {}},
    {T("LANG"), &Language_LoadChunk, false, nullptr, {}},
    {T("EXTN"), nullptr, false, nullptr, {}},
    {T("SOND"), nullptr, false, nullptr, {}},
    {T("AGRP"), nullptr, false, nullptr, {}},
    {T("SPRT"), nullptr, false, nullptr, {}},
    {T("BGND"), nullptr, false, nullptr, {}},
    {T("PATH"), nullptr, false, nullptr, {}},
    {T("SCPT"), &ReadScriptChunk, false, nullptr, {}},
    {T("GLOB"), &Glob_LoadChunk, false, nullptr, {}},
    {T("SHDR"), nullptr, false, nullptr, {}},
    {T("FONT"), nullptr, false, nullptr, {}},
    {T("TMLN"), nullptr, false, nullptr, {}},
    {T("OBJT"), nullptr, false, nullptr, {}},
    {T("ROOM"), nullptr, false, nullptr, {}},
    {T("TPAG"), &TexturePages_LoadChunk, false, nullptr, {}},
    {T("CODE"), &Code_LoadChunk, false, nullptr, {}},
    {T("FUNC"), &ReadFunctionChunk, false, nullptr, {}},
    {T("TXTR"), &Texture_LoadChunk, false, nullptr, {}},
    {T("AUDO"), nullptr, false, nullptr, {}},
    {T("EMBI"), nullptr, false, nullptr, {}},
    {T("STRG"), nullptr, true, nullptr, {}},
    {T("VARI"), nullptr, true, nullptr, {}},
    {T("DAFL"), nullptr, true, nullptr, {}},
    {T("HELP"), nullptr, true, nullptr, {}},
    {T("RASP"), nullptr, true, nullptr, {}},
    {T("PSPS"), nullptr, true, nullptr, {}},
    {T("STAT"), nullptr, true, nullptr, {}},
};
bool g_chunksReady = false;

// Fills the readers on first use, so a reader can be installed before the subsystem's start has
// run. Later calls must not copy again, or they would undo installed readers.
void EnsureChunkTable() {
  if (g_chunksReady) return;
  for (ChunkSlot& slot : g_chunks) slot.reader = slot.initial;
  g_chunksReady = true;
}

ChunkSlot* FindSlot(uint32_t tag) {
  EnsureChunkTable();
  for (ChunkSlot& slot : g_chunks) {
    if (slot.tag == tag) return &slot;
  }
  return nullptr;
}

// Clears the positions but keeps the readers, so Archive_FindChunk cannot return a pointer into an
// earlier image.
void ForgetMetChunks() {
  for (ChunkSlot& slot : g_chunks) slot.met = ArchiveChunkRecord{nullptr, 0};
}

// ---------------------------------------------------------------------------------------------
// Default hooks

char* DefaultExecutablePath() { return String_Duplicate(Platform_ExecutablePath().c_str()); }
void DefaultWorkingDirectoryInit(const char*) {}
bool DefaultFileExists(const char* path) { return File_ExistsOnDisk(path); }
char* DefaultCopyPath(const char* path) { return String_Duplicate(path != nullptr ? path : ""); }
uint8_t* DefaultReadFile(const char* path, size_t* size) {
  int64_t length = 0;
  uint8_t* block = LoadSave_ReadWholeFile(path, &length);
  *size = block != nullptr ? static_cast<size_t>(length) : 0;
  return block;
}
char* DefaultAskGameFile() { return nullptr; }
void DefaultLoadOptionsIni(const char*) {}
void DefaultExit(int code) { std::exit(code); }
void Nothing() {}
void DefaultWindowSetColour(uint32_t) {}

bool NoCompiledGame(CompiledGameLink*) { return false; }

// Being constexpr, it lets g_ArchiveHooks be initialised at compile time, so the hooks are already
// set when other static initialisers run.
constexpr ArchiveHooks MakeDefaultHooks() {
  ArchiveHooks h{};
  h.executablePath = &DefaultExecutablePath;
  h.workingDirectoryInit = &DefaultWorkingDirectoryInit;
  h.bundleFileExists = &DefaultFileExists;
  h.bundlePath = &DefaultCopyPath;
  h.savePath = &DefaultCopyPath;
  h.readBundleFile = &DefaultReadFile;
  h.readSaveFile = &DefaultReadFile;
  h.fileExistsOnDisk = &DefaultFileExists;
  h.askGameFile = &DefaultAskGameFile;
  h.loadOptionsIni = &DefaultLoadOptionsIni;
  h.exitProcess = &DefaultExit;
  h.initFunctions = &Nothing;
  h.windowSetColour = &DefaultWindowSetColour;
  h.fillCompiledGame = &NoCompiledGame;
  return h;
}

// The reset steps of the subsystems above, each registered by its owner.
void (*g_resetSteps[kArchiveResetStepCount])() = {&Nothing, &Nothing, &Nothing, &Nothing, &Nothing, &Nothing,
                                                   &Nothing, &Nothing, &Nothing, &Nothing, &Nothing};
// The initialiser above lists eleven entries by hand. A new step without an entry would start as a
// null pointer and crash ResetAssetTables, which calls the steps without testing them.
static_assert(kArchiveResetStepCount == 11, "every reset step starts as Nothing");

// The libraries' load steps, in the order their records were loaded.
constexpr int32_t kLoadStepLimit = 8;
ArchiveLoadSteps g_loadSteps[kLoadStepLimit];
int32_t g_loadStepCount = 0;

// Takes ownership of text, which must be a heap block or null, and must not be the block already
// held in the slot, since that is freed first.
void ReplaceText(char** slot, char* text) {
  Memory_Free(*slot);
  *slot = text;
}

// ---------------------------------------------------------------------------------------------
// The pre-scan

struct PreScanWalk {
  uint8_t* image;
  size_t size;
  uint32_t failedTag;
};

// Checks the whole text table once, so that later code can use its offsets. The count is compared
// in 64 bits with the space after the count word: a chunk of 20 bytes has room for (20 - 4) / 4 =
// 4 offsets, so a count of 5 is refused.
bool PreScanStrings(const uint8_t* data, uint32_t size, const uint8_t* image, size_t imageSize) {
  const ChunkImage view{image, imageSize};
  const uint64_t at = view.OffsetOf(data);
  uint32_t count = 0;
  if (size < 4 || !view.U32(at, &count)) return Archive_Damaged("the text table has no count");
  if (count > INT32_MAX || uint64_t{count} * 4 > size - 4) return Archive_Damaged("%u texts do not fit the text table", count);
  // Each text record is {u32 length, the bytes, NUL}.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t offset = 0;
    uint32_t length = 0;
    // The result needs no test, because the count check above has shown that this offset word lies
    // inside the chunk.
    view.U32(at + 4 + uint64_t{i} * 4, &offset);
    // The offset counts from the start of the archive, not of the chunk. The length is tested with
    // one extra byte for the NUL, and the byte itself is read last, after the range is known to
    // fit.
    if (!view.U32(offset, &length) || !view.Fits(uint64_t{offset} + 4, uint64_t{length} + 1) ||
        image[uint64_t{offset} + 4 + length] != 0) {
      return Archive_Damaged("text %u (offset %u) does not end inside the archive", i, offset);
    }
  }
  // Published after the full check, so a damaged table is never visible through g_Archive. The
  // pointer skips the count word and stands at the first offset.
  g_Archive.strings = data + 4;
  g_Archive.stringCount = static_cast<int32_t>(count);
  return true;
}

// Handles the four kinds of chunk needed before the main load and lets the others pass. Returning
// false stops the walk; failedTag then tells Archive_PreScan whether a chunk was at fault or the
// walk was stopped.
bool PreScanVisit(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  auto* walk = static_cast<PreScanWalk*>(context);
  if (StopRequested()) return false;
  if (size == 0) return true;
  bool ok = true;
  if (tag == T("GEN8") || tag == T("GEN7") || tag == T("GENL")) {
    StartupConsole.Output("Get Header Information\n");
    ok = Archive_PreScanHeader(data, size, walk->image, walk->size);
    if (ok) {
      StartupConsole.Output("InitRZLFunctions\n");
      g_Archive.chunkFormat = 800;
      // Runs after the header has been read, and before the walk goes on to the chunks that follow
      // it.
      g_ArchiveHooks.initFunctions();
    }
  } else if (tag == T("CODE")) {
    StartupConsole.Output("Code_Load()\n");
    ok = Code_PreScan(data, size, walk->image, walk->size);
  } else if (tag == T("STRG")) {
    StartupConsole.Output("ID_STRG\n");
    ok = PreScanStrings(data, size, walk->image, walk->size);
  } else if (tag == T("VARI")) {
    StartupConsole.Output("VARI_Load()\n");
    ok = VARI_Load(data, size, walk->image, walk->size);
    if (ok) {
      g_Archive.variables = data;
      // Whole 32-bit words: a chunk of 18 bytes counts as 4, and the last two bytes are left out.
      g_Archive.variableWords = static_cast<int32_t>(size / 4);
    }
  }
  if (!ok) walk->failedTag = tag;
  return ok && !g_stopped;
}

// ---------------------------------------------------------------------------------------------
// The chunk load

struct LoadWalk {
  uint8_t* image;
  size_t size;
  // Becomes false when a non-empty chunk has no slot. That does not stop the load, but it does
  // become the result of Archive_LoadChunks.
  bool allKnown;
  uint32_t failedTag;
};

bool LoadVisit(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  auto* walk = static_cast<LoadWalk*>(context);
  if (StopRequested()) return false;
  char text[5];
  Archive_TagText(tag, text);
  StartupConsole.Output("Process Chunk: %s   %d\n", text, static_cast<int32_t>(size));
  ChunkSlot* slot = FindSlot(tag);
  if (slot == nullptr) {
    if (size == 0) return true;
    OutputConsole.Output("unknown Chunk %s:%d\n", text, static_cast<int32_t>(tag));
    walk->allKnown = false;
    return true;
  }
  // Recorded before the reader runs and also for empty chunks. If a tag occurs twice, the later
  // position replaces the earlier one.
  slot->met = ArchiveChunkRecord{data, size};
  if (size == 0 || slot->reader == nullptr) return true;
  const bool ok = slot->reader(data, size, walk->image, walk->size);
  // The flag is tested as well as the result, so a reader that records damage and still returns
  // true fails the load.
  if (!ok || g_damaged) {
    walk->failedTag = tag;
    return false;
  }
  return !g_stopped;
}

// Empties the tables before any chunk is read, as the readers are about to fill them. Steps
// without an owner are Nothing. The camera step depends on Version2Mode, so that must be settled
// before the chunk load begins.
void ResetAssetTables() {
  StartupConsole.Output("initialise everything!\n");
  auto& resets = g_resetSteps;
  resets[kArchiveResetLegacySounds]();
  resets[kArchiveResetSprites]();
  resets[kArchiveResetBackgrounds]();
  resets[kArchiveResetPaths]();
  Script_ClearTable();
  resets[kArchiveResetFonts]();
  resets[kArchiveResetTimeLines]();
  resets[kArchiveResetObjects]();
  resets[kArchiveResetActions]();
  resets[kArchiveResetRooms]();
  Options_SetDefaults();
  if (Version2Mode) resets[kArchiveResetCameras]();
  resets[kArchiveResetExtensions]();
}

// The compiled game's variables and the global object.
void PrepareVariables() {
  // Three cases: a compiled game takes its counts from the link, with negative ones raised to 0;
  // an interpreted game takes those of the VARI chunk; with neither, the name tables are reset and
  // both counts stay 0. A negative g_VariableCounts.globals means no VARI counts are present.
  int32_t globals = 0;
  int32_t instances = 0;
  const CompiledGameLink* link = g_GameCode.compiled ? g_CompiledGameLink : nullptr;
  if (link != nullptr) {
    CompiledGameLink_RegisterNames();
    globals = link->globalVariableCount > 0 ? static_cast<int32_t>(link->globalVariableCount) : 0;
    instances = link->instanceVariableCount > 0 ? static_cast<int32_t>(link->instanceVariableCount) : 0;
  } else if (g_VariableCounts.globals >= 0) {
    // An interpreted game: the names the VARI chunk registered stay (its bytecode already holds them).
    globals = g_VariableCounts.globals;
    instances = g_VariableCounts.instances;
  } else {
    Variable_ResetNameTables(0, 0);
  }
  Object_SetGlobalVariableCount(globals);
  GC_NumberGenerations();
  // The previous game's global object is released before the new one is made with this game's
  // counts.
  if (g_GlobalObject != nullptr) KWObjectBase::Release(g_GlobalObject);
  Variable_CreateGlobalObject(instances, globals);
}

// ---------------------------------------------------------------------------------------------
// Game file paths

// The folder part of the game file with "/options.ini"; null when the path has no separator.
char* OptionsIniPathOf(const char* gameFile) {
  const char* slash = std::strrchr(gameFile, '/');
  if (slash == nullptr) slash = std::strrchr(gameFile, '\\');
  if (slash == nullptr) return nullptr;
  // The length before the separator, which kName brings back: "/g/data.win" has a head of 2 and
  // gives "/g/options.ini". sizeof kName includes the NUL, so the copy ends the string.
  const size_t head = static_cast<size_t>(slash - gameFile);
  static const char kName[] = "/options.ini";
  char* path = static_cast<char*>(MEMORY_ALLOC(head + sizeof kName, false));
  std::memcpy(path, gameFile, head);
  std::memcpy(path + head, kName, sizeof kName);
  return path;
}

// The game file with the text from its last "." replaced by ".kwdebug"; null without a ".". Only
// the file name counts: a dot in a folder name ("~/.local/bin/game") names no extension.
char* DebugFilePathOf(const char* gameFile) {
  const char* dot = std::strrchr(gameFile, '.');
  const char* slash = std::strrchr(gameFile, '/');
  const char* backslash = std::strrchr(gameFile, '\\');
  // Takes whichever separator comes last. In "/a.b/game" the dot at 2 lies before the slash at 4,
  // so the result is null, while "/a.b/game.win" becomes "/a.b/game.kwdebug".
  if (backslash != nullptr && (slash == nullptr || backslash > slash)) slash = backslash;
  if (dot == nullptr || (slash != nullptr && dot < slash)) return nullptr;
  const size_t head = static_cast<size_t>(dot - gameFile);
  static const char kExtension[] = ".kwdebug";
  char* path = static_cast<char*>(MEMORY_ALLOC(head + sizeof kExtension, false));
  std::memcpy(path, gameFile, head);
  std::memcpy(path + head, kExtension, sizeof kExtension);
  return path;
}

void ReadOptionsIni() {
  const char* gameFile = g_Archive.gameFile;
  // Stored even when no such file exists; it is null when the game file has no folder part.
  ReplaceText(&g_Archive.optionsIniPath, OptionsIniPathOf(gameFile));
  if (g_Archive.optionsIniPath == nullptr) return;
  StartupConsole.Output("Checking if INIFile exists at %s\n", g_Archive.optionsIniPath);
  if (!g_ArchiveHooks.fileExistsOnDisk(g_Archive.optionsIniPath)) return;
  StartupConsole.Output("INIFile %s Exists, loading....\n", g_Archive.optionsIniPath);
  g_ArchiveHooks.loadOptionsIni(g_Archive.optionsIniPath);
}

// False when the debug file is damaged (the load has then failed).
bool ReadDebugFile() {
  ReplaceText(&g_Archive.debugFilePath, DebugFilePathOf(g_Archive.gameFile));
  // Debug information is optional: no usable name, no file or an unreadable file all count as
  // success, and the game loads without it.
  if (g_Archive.debugFilePath == nullptr || !g_ArchiveHooks.bundleFileExists(g_Archive.debugFilePath)) return true;
  size_t size = 0;
  uint8_t* image = g_ArchiveHooks.readBundleFile(g_Archive.debugFilePath, &size);
  if (image == nullptr) return true;
  Memory_Free(g_Archive.debugImage);
  // The image must stay allocated after reading, since the debug tables point into it; g_Archive
  // owns it until the next debug file or Archive_Free.
  g_Archive.debugImage = image;
  g_Archive.debugSize = size;
  return DebugInfo_Read(image, size);
}

// The image and its size, handed to the runtime too (which keeps code inside it from being freed).
void KeepImage(uint8_t* image, size_t size) {
  g_Archive.image = image;
  g_Archive.size = size;
  Runtime_SetArchiveImage(image, size);
}

// A carried archive is part of the program and must not go to Memory_Free, which is why ownsImage
// is tested. The runtime is told about the empty image as well, and the flag is cleared so that a
// second call frees nothing.
void FreeOwnedImage() {
  if (g_Archive.ownsImage) Memory_Free(g_Archive.image);
  KeepImage(nullptr, 0);
  g_Archive.ownsImage = false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

uint32_t Archive_TagOf(const char* text) {
  if (text == nullptr || std::strlen(text) != 4) return 0;
  return Archive_MakeTag(text[0], text[1], text[2], text[3]);
}

// Takes the low byte first: 0x384E4547 gives 0x47, 0x45, 0x4E, 0x38, which is "GEN8". out needs
// room for the closing NUL.
void Archive_TagText(uint32_t tag, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<char>((tag >> (8 * i)) & 0xFF);
  out[4] = '\0';
}

// Refuses unknown tags and skipped rows. A null reader is accepted and leaves the chunk recorded
// but unread.
bool Archive_SetChunkReader(const char* tag, ArchiveChunkReader reader) {
  ChunkSlot* slot = FindSlot(Archive_TagOf(tag));
  if (slot == nullptr || slot->skipped) return false;
  slot->reader = reader;
  return true;
}

ArchiveChunkReader Archive_GetChunkReader(const char* tag) {
  const ChunkSlot* slot = FindSlot(Archive_TagOf(tag));
  return slot != nullptr ? slot->reader : nullptr;
}

// Drops installed readers and puts the built-in ones back. As this is the subsystem's start step,
// owners have to install their readers after it has run.
void Archive_ResetChunkReaders() {
  g_chunksReady = false;
  EnsureChunkTable();
}

ArchiveChunkRecord Archive_FindChunk(const char* tag) {
  const ChunkSlot* slot = FindSlot(Archive_TagOf(tag));
  return slot != nullptr ? slot->met : ArchiveChunkRecord{nullptr, 0};
}

// Returns false in every case, so a reader can record the reason and fail in one statement. Later
// calls are ignored, which keeps the first cause instead of a follow-on error.
bool Archive_Damaged(const char* format, ...) {
  if (g_damaged) return false;
  va_list args;
  va_start(args, format);
  std::vsnprintf(g_damage, sizeof g_damage, format, args);
  va_end(args);
  g_damaged = true;
  return false;
}

const char* Archive_DamageText() { return g_damageText; }

// For load errors that carry their own text; unlike FailDamaged it leaves g_damageText as it was.
void Archive_FatalLoadError(const char* text, bool raise) {
  if (raise) {
    Error_Raise("%s", text);
  } else {
    Error_Display(text, true);
  }
  FailLoad();
}

bool Archive_LoadStopped() { return g_stopped; }

constinit ArchiveHooks g_ArchiveHooks = MakeDefaultHooks();

void Archive_SetResetStep(ArchiveResetStep step, void (*reset)()) {
  if (step >= 0 && step < kArchiveResetStepCount) g_resetSteps[step] = reset != nullptr ? reset : &Nothing;
}

// A record with three null functions is ignored, an identical one is not added twice, and a ninth
// different one is not stored.
void Archive_SetLoadSteps(const ArchiveLoadSteps& steps) {
  if (steps.headerRead == nullptr && steps.check == nullptr && steps.imageFreed == nullptr) return;
  // Loading a record again changes nothing.
  for (int32_t i = 0; i < g_loadStepCount; ++i) {
    const ArchiveLoadSteps& s = g_loadSteps[i];
    if (s.headerRead == steps.headerRead && s.check == steps.check && s.imageFreed == steps.imageFreed) return;
  }
  if (g_loadStepCount < kLoadStepLimit) g_loadSteps[g_loadStepCount++] = steps;
}

void Archive_RunHeaderSteps() {
  for (int32_t i = 0; i < g_loadStepCount; ++i) {
    if (g_loadSteps[i].headerRead != nullptr) g_loadSteps[i].headerRead();
  }
}

// Restores the hooks, the reset steps and the load steps. Chunk readers are separate and go back
// through Archive_ResetChunkReaders.
void Archive_ResetHooks() {
  g_ArchiveHooks = MakeDefaultHooks();
  for (auto& reset : g_resetSteps) reset = &Nothing;
  g_loadStepCount = 0;
}

// The range is half open: the address just past the last byte does not belong to the image.
// Without an image the answer is false.
bool Archive_Holds(const void* p) {
  const auto* bytes = static_cast<const uint8_t*>(p);
  const uint8_t* image = g_Archive.image;
  return image != nullptr && bytes != nullptr && bytes >= image && bytes < image + g_Archive.size;
}

const SubsystemRecord kArchiveSubsystem = {
    .name = "archive", .start = &Archive_ResetChunkReaders};

void Archive_SetGameFile(const char* path) {
  // The copy is made before ReplaceText frees the old name, so passing g_Archive.gameFile itself
  // works.
  ReplaceText(&g_Archive.gameFile, path != nullptr ? String_Duplicate(path) : nullptr);
}

// Reads from the image given to Archive_PreScan, so it gives null before the pre-scan and after
// Archive_Free. The text lies inside the image and must not be freed or kept longer than it.
const char* Archive_String(uint32_t offset) {
  const ChunkImage view{g_Archive.scanImage, g_Archive.scanSize};
  const char* text = nullptr;
  if (g_Archive.scanImage == nullptr || !view.Text(offset, &text)) return nullptr;
  return text;
}

// Walks twice: first over the chunk frames alone, then with the visitor. Damaged is returned both
// for a bad frame and for a visitor that said no; in the second case error stays empty, so callers
// look at their own context to tell the two apart.
ArchiveWalkResult Archive_Walk(const uint8_t* image, size_t size, ArchiveChunkVisitor visit, void* context,
                               char* error, size_t errorSize) {
  if (error != nullptr && errorSize > 0) error[0] = '\0';
  char problem[160];
  if (Archive_FrameProblem(image, size, problem, sizeof problem)) {
    if (error != nullptr && errorSize > 0) std::snprintf(error, errorSize, "%s", problem);
    return kArchiveWalkNotAnArchive;
  }
  const ChunkImage view{image, size};
  // The frame is checked whole first, so a truncated archive reaches no reader.
  uint64_t at = 8;
  while (at < size) {
    uint32_t chunkSize = 0;
    char text[5] = "????";
    uint32_t tag = 0;
    if (view.U32(at, &tag)) Archive_TagText(tag, text);
    if (!view.U32(at + 4, &chunkSize) || !view.Fits(at + 8, chunkSize)) {
      if (error != nullptr) {
        std::snprintf(error, errorSize, "chunk %s at offset %llu runs past the end of the archive", text,
                      static_cast<unsigned long long>(at));
      }
      return kArchiveWalkDamaged;
    }
    // Eight bytes of tag and size, then the data: a chunk at 8 with 16 bytes puts the next one at
    // 32. The 64-bit sum cannot wrap for a 32-bit chunk size.
    at += 8 + uint64_t{chunkSize};
  }
  at = 8;
  while (at < size) {
    uint32_t tag = 0;
    uint32_t chunkSize = 0;
    view.U32(at, &tag);
    view.U32(at + 4, &chunkSize);
    if (!visit(context, tag, image + at + 8, chunkSize)) return kArchiveWalkDamaged;
    at += 8 + uint64_t{chunkSize};
  }
  return kArchiveWalkDone;
}

// The order matters: the compiled link is loaded first because it may carry the archive, then the
// game file's path is settled, then options.ini and the debug file are sought from that path, and
// the image is read last. Failures set g_stopped through FailLoad.
bool RunnerLoadGame() {
  g_stopped = false;
  ClearDamage();
  StartupConsole.Output("RunnerLoadGame: %s\n", g_Archive.gameFile != nullptr ? g_Archive.gameFile : "");
  CompiledGameLink_Load(g_ArchiveHooks.fillCompiledGame);
  const CompiledGameLink* link = g_CompiledGameLink;
  g_Archive.stackTraceHead = link != nullptr ? link->stackTraceHead : nullptr;

  // The source: the archive the program carries, the game file, or one the user picks.
  const bool carried = link != nullptr && link->archive != nullptr;
  bool fromBundle = true;
  if (carried) {
    // The executable stands in for the game file, so options.ini and the debug file are looked for
    // beside the program.
    ReplaceText(&g_Archive.gameFile, g_ArchiveHooks.executablePath());
  } else if (g_Archive.gameFile != nullptr && g_Archive.gameFile[0] != '\0') {
    g_ArchiveHooks.workingDirectoryInit(g_Archive.gameFile);
    char* path = nullptr;
    // The bundle is tried first and the save area second. fromBundle remembers the choice, because
    // the image must be read through the hook that matches the path.
    if (g_ArchiveHooks.bundleFileExists(g_Archive.gameFile)) {
      path = g_ArchiveHooks.bundlePath(g_Archive.gameFile);
    } else {
      path = g_ArchiveHooks.savePath(g_Archive.gameFile);
      fromBundle = false;
    }
    ReplaceText(&g_Archive.gameFile, path);
    StartupConsole.Output("RunnerLoadGame() - %s\n", g_Archive.gameFile != nullptr ? g_Archive.gameFile : "");
  } else {
    // Headless runs cannot ask anyone, so a missing name fails the load just as a cancelled choice
    // does.
    char* asked = g_ConsoleSettings.headless ? nullptr : g_ArchiveHooks.askGameFile();
    if (asked == nullptr || asked[0] == '\0') {
      Memory_Free(asked);
      FailLoad();
      return false;
    }
    ReplaceText(&g_Archive.gameFile, asked);
    StartupConsole.Output("RunnerLoadGame() - %s\n", g_Archive.gameFile);
  }
  // A path hook may have returned null, and the code below passes the name to string functions and
  // %s.
  if (g_Archive.gameFile == nullptr) g_Archive.gameFile = String_Duplicate("");
  g_ArchiveHooks.workingDirectoryInit(g_Archive.gameFile);

  StartupConsole.Output("KWG Game launching. Game file: %s\n", g_Archive.gameFile);
  ReadOptionsIni();
  if (!ReadDebugFile()) {
    FailDamaged("debug information file", nullptr);
    return false;
  }

  StartupConsole.Output("Reading File %s\n", g_Archive.gameFile);
  // The earlier image is released before the new one is read, so two owned images are not held at
  // once.
  FreeOwnedImage();
  if (carried) {
    KeepImage(const_cast<uint8_t*>(link->archive), link->archiveSize);
  } else {
    size_t size = 0;
    uint8_t* image = fromBundle ? g_ArchiveHooks.readBundleFile(g_Archive.gameFile, &size)
                                : g_ArchiveHooks.readSaveFile(g_Archive.gameFile, &size);
    if (image != nullptr) {
      DebugConsole.Output("Loaded File %s(%d)\n", g_Archive.gameFile, static_cast<int32_t>(size));
      KeepImage(image, size);
      g_Archive.ownsImage = true;
    } else {
      DebugConsole.Output("FAILED to load File %s\n", g_Archive.gameFile);
    }
  }
  if (g_Archive.image == nullptr) {
    char text[1200];
    std::snprintf(text, sizeof text, "Unable to find game!!: %s", g_Archive.gameFile);
    ShowMessageBoxUtf8(text);
    FailLoad();
    return false;
  }
  // Set when empty and kept across later loads, so it still names the first game after a game
  // change; Archive_Free clears it.
  if (g_Archive.returnPath == nullptr) g_Archive.returnPath = String_Duplicate(g_Archive.gameFile);
  return false;
}

// True means there is a problem, with its text in reason. The checks go from cheap to specific,
// and the length test has to come before the first bytes are compared.
bool Archive_FrameProblem(const uint8_t* image, size_t size, char* reason, size_t reasonSize) {
  if (image == nullptr || size == 0) {
    std::snprintf(reason, reasonSize, "the file is empty");
    return true;
  }
  if (size < 8) {
    std::snprintf(reason, reasonSize, "the file is %zu bytes, too short for an archive", size);
    return true;
  }
  // "FORM" in either byte order.
  if (std::memcmp(image, "FORM", 4) != 0 && std::memcmp(image, "MROF", 4) != 0) {
    std::snprintf(reason, reasonSize, "the file does not begin with FORM");
    return true;
  }
  const ChunkImage view{image, size};
  uint32_t formSize = 0;
  view.U32(4, &formSize);
  // The size word leaves out its own 8-byte frame: a file of 108 bytes must say 100. Both missing
  // and extra bytes at the end are refused. The sum is done in 64 bits so that a huge size cannot
  // wrap around.
  if (uint64_t{formSize} + 8 != size) {
    std::snprintf(reason, reasonSize, "the FORM size %u + 8 is not the file's %zu bytes", formSize, size);
    return true;
  }
  return false;
}

void Archive_PreScan(uint8_t* image, size_t size) {
  g_stopped = false;
  ClearDamage();
  g_Archive.scanImage = image;
  g_Archive.scanSize = size;
  // A file that is no archive would run a game without assets (or none at all) without a word.
  char problem[160];
  if (Archive_FrameProblem(image, size, problem, sizeof problem)) {
    Archive_Damaged("%s", problem);
    FailDamaged("data archive", nullptr);
    return;
  }
  PreScanWalk walk{image, size, 0};
  char error[256];
  // A stopped walk has already been dealt with by the exit hook, so it must not be reported as
  // damage as well.
  if (Archive_Walk(image, size, &PreScanVisit, &walk, error, sizeof error) != kArchiveWalkDamaged || g_stopped) return;
  // No failed tag means that the frame check found the fault, and its text is in error rather than
  // in g_damage.
  if (walk.failedTag == 0) {
    Archive_Damaged("%s", error);
    FailDamaged("data archive", nullptr);
    return;
  }
  char text[5];
  Archive_TagText(walk.failedTag, text);
  FailDamaged("data archive", text);
}

bool LoadGameData() {
  StartupConsole.Output("LoadGameData()\n");
  return Archive_LoadChunks(g_Archive.image, g_Archive.size);
}

// Code and texture pages from an earlier load are freed before the asset tables are reset and the
// new chunks are read. False can mean a stopped load or just an unknown chunk; Archive_LoadStopped
// tells the two apart.
bool Archive_LoadChunks(uint8_t* image, size_t size) {
  g_stopped = false;
  ClearDamage();
  ForgetMetChunks();
  CodeChunks_Free();
  Texture_FreePages();
  g_Archive.texturePages = nullptr;
  ResetAssetTables();
  PrepareVariables();

  LoadWalk walk{image, size, true, 0};
  char error[256];
  const ArchiveWalkResult result = Archive_Walk(image, size, &LoadVisit, &walk, error, sizeof error);
  if (result == kArchiveWalkDamaged && !g_stopped) {
    char text[5];
    if (walk.failedTag == 0) Archive_Damaged("%s", error);
    Archive_TagText(walk.failedTag, text);
    FailDamaged("data archive", walk.failedTag != 0 ? text : nullptr);
  }
  if (g_stopped) return false;
  // The header's room order is read before the rooms: only now can it be held against them.
  char reason[160];
  for (int32_t i = 0; i < g_loadStepCount; ++i) {
    // A check that returns true has found nothing wrong. The first one that fails is reported
    // against the header chunk and ends the load, as FailDamaged sets g_stopped.
    if (g_loadSteps[i].check == nullptr || g_loadSteps[i].check(reason, sizeof reason)) continue;
    Archive_Damaged("%s", reason);
    FailDamaged("data archive", "GEN8");
    if (g_stopped) return false;
  }

  if (g_GCEnabled) g_ScriptObjects.buildResourceObject();
  // An interpreted archive's names are its own: the compiled code's references stay unbound.
  if (g_GameCode.compiled) CompiledGameLink_Bind();
  return walk.allKnown;
}

namespace {

struct DebugWalk {
  const uint8_t* image;
  size_t size;
};

bool DebugVisit(void* context, uint32_t tag, const uint8_t* data, uint32_t size) {
  (void)context;
  char text[5];
  Archive_TagText(tag, text);
  StartupConsole.Output("Process Chunk: %s   %d\n", text, static_cast<int32_t>(size));
  if (size == 0) return true;
  const bool lines = tag == T("DBGI");
  const bool scripts = tag == T("SCPT");
  const bool instances = tag == T("INST");
  if (!lines && !scripts && !instances) return true;
  if (size < 4) return Archive_Damaged("chunk %s has no first word", text);
  // Only the offsets the chunk holds are ever read, whatever its first word claims.
  uint32_t claimed = 0;
  std::memcpy(&claimed, data, 4);
  // The smaller of the claimed count and what fits: a chunk of 20 bytes holds 4 entries, so a
  // claim of 9 becomes 4. This count goes to the line and script tables.
  const auto entries = static_cast<int32_t>(std::min<uint32_t>(claimed, (size - 4) / 4));
  if (lines) {
    g_Archive.debugLines = data + 4;
    g_Archive.debugLineCount = entries;
  }
  if (scripts) {
    g_Archive.debugScripts = data + 4;
    g_Archive.debugScriptCount = entries;
  }
  if (instances) {
    int32_t count = 0;
    std::memcpy(&count, data, 4);
    g_Archive.debugInstances = data + 4;
    g_Archive.debugInstanceCount = count;
  }
  return true;
}

void ForgetDebugChunks() {
  DebugInfo_FreeUnits();
  g_Archive.debugLines = nullptr;
  g_Archive.debugScripts = nullptr;
  g_Archive.debugInstances = nullptr;
  g_Archive.debugInstanceCount = 0;
  g_Archive.debugLineCount = 0;
  g_Archive.debugScriptCount = 0;
  g_Archive.debugBase = nullptr;
  g_Archive.debugBaseSize = 0;
}

}  // namespace

// Expects the damage state to have been cleared by the caller, since a reason already present is
// kept. A file that fails the frame check is not treated as damaged: the result is true and no
// tables are set. After real damage the tables are dropped, so no half-read set remains.
bool DebugInfo_Read(const uint8_t* image, size_t size) {
  ForgetDebugChunks();
  g_Archive.debugBase = image;
  g_Archive.debugBaseSize = size;
  DebugWalk walk{image, size};
  char error[256];
  if (Archive_Walk(image, size, &DebugVisit, &walk, error, sizeof error) != kArchiveWalkDamaged) return true;
  if (!g_damaged) Archive_Damaged("%s", error);
  ForgetDebugChunks();
  return false;
}

// The imageFreed steps run first, while the image still exists, so libraries can let go of what
// they hold in it. The image, link, names and tables are released after that.
void Archive_Free() {
  for (int32_t i = 0; i < g_loadStepCount; ++i) {
    if (g_loadSteps[i].imageFreed != nullptr) g_loadSteps[i].imageFreed();
  }
  FreeOwnedImage();
  CompiledGameLink_Free();
  ForgetDebugChunks();
  Memory_Free(g_Archive.debugImage);
  g_Archive.debugImage = nullptr;
  g_Archive.debugSize = 0;
  ReplaceText(&g_Archive.gameFile, nullptr);
  ReplaceText(&g_Archive.optionsIniPath, nullptr);
  ReplaceText(&g_Archive.debugFilePath, nullptr);
  ReplaceText(&g_Archive.returnPath, nullptr);
  CodeChunks_Free();
  Texture_FreePages();
  // Nothing may keep pointing into the image it forgot.
  g_Archive.scanImage = nullptr;
  g_Archive.scanSize = 0;
  g_Archive.header = nullptr;
  g_Archive.codeOffsets = nullptr;
  g_Archive.codeCount = 0;
  g_Archive.strings = nullptr;
  g_Archive.stringCount = 0;
  g_Archive.variables = nullptr;
  g_Archive.variableWords = 0;
  g_Archive.texturePages = nullptr;
  g_ArchiveHeader.header = nullptr;
  g_ArchiveHeader.displayName = nullptr;
  g_ArchiveHeader.roomList = nullptr;
  g_ArchiveHeader.roomCount = 0;
  Options_Free();
  Language_Free();
  ForgetMetChunks();
}

// Goes further than Archive_Free: the whole state returns to its initial value, after the owned
// blocks were freed so that their pointers are not lost. Hooks, chunk readers, reset steps, load
// steps and g_ArchiveSettings stay as they are.
void Archive_ResetState() {
  Archive_Free();
  ArchiveHeader_Free();
  Options_Free();
  Language_Free();
  ForgetMetChunks();
  g_Archive = ArchiveState{};
  Runtime_SetArchiveImage(nullptr, 0);
  // The -1 counts mark that no VARI chunk has been read, which is what PrepareVariables tests.
  g_VariableCounts = VariableCounts{-1, -1, -1};
  g_stopped = false;
  ClearDamage();
  g_damageText[0] = '\0';
}
