// The game's data archive: finding and loading the image, the two walks over its chunks (the
// pre-scan for the header, the code and string tables and the variables; then the full load that
// hands every chunk to its reader), and the state both leave behind.
//
// Image: "FORM", u32 size of what follows, then chunks {4-character tag, u32 size, data}; integers
// are little-endian; a text is a u32 offset from the start of the image (0 means none).
//
// An archive may come from a file a user supplies, so nothing in it is trusted: every offset, size,
// count and text is checked against the image before it is used. A damaged archive ends the
// program with a clear message and exit code 1 (Archive_Damaged / the exit hook below).
#pragma once
#include <cstddef>
#include <cstdint>

#include "runtime/subsystem_record.h"

struct CompiledGameLink;
struct StackTraceFrame;

constexpr uint32_t Archive_MakeTag(char a, char b, char c, char d) {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}
// The tag of a 4-character text ("GEN8"); 0 for a text of another length.
uint32_t Archive_TagOf(const char* text);

// ---------------------------------------------------------------------------------------------
// Chunk readers

// A reader (ArchiveChunkReader, runtime/subsystem_record.h) answers false when its chunk does not
// fit the image: the archive is then damaged and the load stops (a reason may be given first with
// Archive_Damaged). A chunk the reader ignores by design answers true.

// Installs the reader of a tag of the chunk table. Tags of this table without a reader are only
// recorded. Subsystems register at start-up, before the load:
//   EXTN extensions, SOND sounds (new audio system or the legacy table: the reader asks
//   Options_NewAudioSystem), AGRP audio groups, SPRT sprites, BGND backgrounds, PATH paths,
//   SHDR shaders, FONT fonts, TMLN timelines, OBJT objects, ROOM rooms, AUDO sound data, EMBI
//   named images (then the particle shapes).
// GEN8, GEN7, GENL, OPTN, LANG, SCPT, GLOB, TPAG, CODE, FUNC and TXTR come with
// readers (a reader that refuses its chunk may leave its reason with ChunkImage_SetError); a null
// reader makes a tag a recorded-only seam again. False for a tag outside the table (its chunks are
// reported as unknown) and for the tags the load skips (STRG, VARI, DAFL, HELP, RASP, PSPS, STAT).
bool Archive_SetChunkReader(const char* tag, ArchiveChunkReader reader);
ArchiveChunkReader Archive_GetChunkReader(const char* tag);
// Puts every reader back as it was at program start.
void Archive_ResetChunkReaders();

// The last chunk of a table tag that the load met (also size 0 and recorded-only chunks).
struct ArchiveChunkRecord {
  const uint8_t* data;  // null when none was met
  uint32_t size;
};
ArchiveChunkRecord Archive_FindChunk(const char* tag);

// Records why the archive is damaged (the first reason of a load wins; later ones are dropped).
// Answers false, so a reader can `return Archive_Damaged (...)`.
bool Archive_Damaged(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The text the last damaged load showed ("" when none).
const char* Archive_DamageText();
// A fatal load error that is not damage (an unresolved variable or function name): the text goes
// through Error_Raise (raise) or the aborting Error_Display, then the process exits with code 1, or
// the game ends while a game change is in progress. When the exit hook returns, the walk in
// progress stops and the load answers false.
void Archive_FatalLoadError(const char* text, bool raise);
// Whether the load in progress has failed.
bool Archive_LoadStopped();

// ---------------------------------------------------------------------------------------------
// Steps of the subsystems above the archive. Each has a least default; the owner installs its own.

// The steps (ArchiveResetStep) are listed in runtime/subsystem_record.h.

struct ArchiveHooks {
  // Files. Paths are texts; a returned text or image is a new memory-manager block the loader frees.
  char* (*executablePath)();                       // the program's own path; default: the process's
  void (*workingDirectoryInit)(const char* gameFile);
  bool (*bundleFileExists)(const char* path);      // default: the file exists
  char* (*bundlePath)(const char* path);           // default: a copy of path
  char* (*savePath)(const char* path);             // default: a copy of path
  uint8_t* (*readBundleFile)(const char* path, size_t* size);  // default: the file read whole
  uint8_t* (*readSaveFile)(const char* path, size_t* size);    // default: the file read whole
  bool (*fileExistsOnDisk)(const char* path);
  char* (*askGameFile)();                          // the open-file dialog; default: none
  // options.ini beside the game file: open it as the options INI, read its virtual buttons and the
  // runner options from it. Default: nothing.
  void (*loadOptionsIni)(const char* path);
  // The end of a failed load: default std::exit. A hook that returns lets the loader return false.
  void (*exitProcess)(int code);
  // Start-up steps the loader calls.
  void (*initFunctions)();                         // InitRZLFunctions, during the pre-scan
  void (*windowSetColour)(uint32_t colour);
  // The game compiled into the program fills the link (CompiledGameLink_Load); default: no game.
  bool (*fillCompiledGame)(CompiledGameLink* link);
};
// The runner shell's table: Runner_Install alone fills it.
extern ArchiveHooks g_ArchiveHooks;

// A subsystem's step of the reset before a load; each step is registered by its owner's install.
void Archive_SetResetStep(ArchiveResetStep step, void (*reset)());
// A library's steps of the load (its record's archiveSteps), run in the order they were handed in.
void Archive_SetLoadSteps(const ArchiveLoadSteps& steps);
// The libraries' steps once the header is read (the header's reader runs them).
void Archive_RunHeaderSteps();
// Puts every hook of the table above back to its default, and forgets every reset and load step.
void Archive_ResetHooks();

// The archive's own record: its chunk table with only its own readers, loaded before the records
// above it, which then register theirs.
extern const SubsystemRecord kArchiveSubsystem;

// What the command line and the start-up tell the loader.
struct ArchiveLoadSettings {
  bool inAWindow = false;             // -inawindow: the full-screen bits read as clear
  bool gameChangeInProgress = false;  // a failed load ends the game instead of the process
};
extern ArchiveLoadSettings g_ArchiveSettings;
void Archive_SetInAWindow(bool on);
void Archive_SetGameChangeInProgress(bool on);

// ---------------------------------------------------------------------------------------------
// State

struct ArchiveState {
  uint8_t* image;  // written by the bytecode patches and the texture reader, so never read-only
  size_t size;
  bool ownsImage;  // read from a file (a memory-manager block) rather than carried in the program
  char* gameFile;
  char* optionsIniPath;
  char* debugFilePath;
  char* returnPath;  // what kwg_player_run passes on as -exit text
  uint8_t* debugImage;
  size_t debugSize;
  StackTraceFrame** stackTraceHead;  // link word 8

  const uint8_t* scanImage;  // the image the last pre-scan walked: the base of texts and code offsets
  size_t scanSize;
  const uint8_t* header;  // GEN8 data
  int32_t chunkFormat;    // 800 for GEN8, 700 for GEN7 and GENL
  bool newCodeFormat;     // the header's format number is 15 or more
  bool codeChunkSeen;
  int32_t codeCount;
  const uint8_t* codeOffsets;  // count u32 entry offsets
  const uint8_t* strings;      // STRG: count u32 offsets
  int32_t stringCount;
  const uint8_t* variables;    // VARI data
  int32_t variableWords;
  const uint8_t* texturePages; // TPAG data
  int32_t* textureIds;         // TXTR: page -> texture id
  int32_t textureCount;
  int32_t globalInitCount;     // GLOB
  uint32_t* globalInitCodes;   // an owned copy of the list (the chunk need not be aligned)

  // Debug-information file: data addresses of DBGI, SCPT and INST (after each chunk's first word).
  const uint8_t* debugLines;
  const uint8_t* debugScripts;
  const uint8_t* debugInstances;
  int32_t debugInstanceCount;
  // The entries of DBGI and SCPT that lie inside their chunks, and the image their offsets count
  // from (archive/debug_units.h reads them).
  int32_t debugLineCount;
  int32_t debugScriptCount;
  const uint8_t* debugBase;
  size_t debugBaseSize;
};
extern ArchiveState g_Archive;

// The game file the command line or the start-up found ("data.win" beside the program, -game).
void Archive_SetGameFile(const char* path);

// The text at an archive offset, null for 0 or for an offset whose text does not end inside the
// image the last walk started on.
const char* Archive_String(uint32_t offset);

// ---------------------------------------------------------------------------------------------
// Loading

// Finds and loads the image, options.ini and the debug-information file. Answers false (unused).
bool RunnerLoadGame();
// The first walk: the header, the builtin registration, the code and string tables, the variables.
// Whether the image is no archive frame: empty, shorter than 8 bytes, not beginning with "FORM" (in
// either byte order), or a FORM size that does not match; the reason goes to `reason`.
bool Archive_FrameProblem(const uint8_t* image, size_t size, char* reason, size_t reasonSize);
// A frame problem is refused as damage ("Damaged data archive: ...", exit 1).
void Archive_PreScan(uint8_t* image, size_t size);
// Writes "LoadGameData()" and runs Archive_LoadChunks on the loaded image.
bool LoadGameData();
// The full load; true when every chunk tag was known and nothing was damaged.
bool Archive_LoadChunks(uint8_t* image, size_t size);
// Shutdown: frees the paths, the timeline tables, the link and the debug file, forgets the image.
void Archive_Free();
// Whether the pointer lies inside the loaded image.
bool Archive_Holds(const void* p);

// The frame walk shared by the loader, the debug file and the dump. Every chunk header and data is
// checked to lie inside the image before the first visit.
enum ArchiveWalkResult : int32_t {
  kArchiveWalkDone = 0,
  kArchiveWalkNotAnArchive,  // Archive_FrameProblem found one (reason in `error`): nothing was visited
  kArchiveWalkDamaged,       // a chunk runs past the end (reason in `error`), or a visit said stop
};
// Answers false to stop the walk.
using ArchiveChunkVisitor = bool (*)(void* context, uint32_t tag, const uint8_t* data, uint32_t size);
ArchiveWalkResult Archive_Walk(const uint8_t* image, size_t size, ArchiveChunkVisitor visit, void* context,
                               char* error, size_t errorSize);
// The tag's four characters and a terminator.
void Archive_TagText(uint32_t tag, char out[5]);

// The debug-information file (same frame): keeps the data of DBGI, SCPT and INST, with INST's first
// word as its count; ignores every other chunk. False when the file is damaged.
bool DebugInfo_Read(const uint8_t* image, size_t size);

// Test seam: forgets the state of the last load without freeing what other tables still use.
void Archive_ResetState();
