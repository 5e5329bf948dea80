// What one library hands the loader at start-up: everything it plugs into the tables below it, as
// data. Start-up walks the records in `kSubsystemInstalls` order (runner/startup.cpp), lowest
// library first, and `Subsystem_Load` (archive/subsystem_loader.h) alone hands each row to its
// registry, so no library talks to a registry by hand.
//
// A library declares one record, `extern const SubsystemRecord kXxxSubsystem;`, in its
// `xxx_install.h`; its rows are constant arrays in its install file. Every part is optional.
#pragma once
#include <cstdint>
#include <span>

#include "runtime/builtin_kit.h"
#include "runtime/builtin_variables.h"
#include "runtime/constants.h"
#include "runtime/gc.h"
#include "runtime/runner_globals.h"

// The archive's chunk readers get their chunk's data (size bytes, inside the image) and the whole
// image, to which every offset inside the chunk points (archive/archive.h says the rest).
using ArchiveChunkReader = bool (*)(const uint8_t* data, size_t size, const uint8_t* image, size_t imageSize);

// The steps of the subsystems above the archive in the reset before a load, in this order.
enum ArchiveResetStep : int32_t {
  kArchiveResetLegacySounds = 0,
  kArchiveResetSprites,
  kArchiveResetBackgrounds,
  kArchiveResetPaths,
  kArchiveResetFonts,      // also starts the font rasteriser
  kArchiveResetTimeLines,
  kArchiveResetObjects,
  kArchiveResetActions,    // the actions' particle ids and relative flag
  kArchiveResetRooms,
  kArchiveResetCameras,    // Version2Mode only: clear the camera manager, make the default camera
  kArchiveResetExtensions, // a game without an EXTN chunk has no packages of the game before it
  kArchiveResetStepCount,
};

struct ChunkReaderRow {
  const char* tag;  // "SPRT"
  ArchiveChunkReader reader;
};

struct ResetStepRow {
  ArchiveResetStep step;
  void (*reset)();
};

// A registrar of a builtin group; a late one runs after every ordinary one of its group.
struct BuiltinGroupRow {
  RZLFunctionGroup group;
  RZLRegistrar registrar;
  bool late = false;
};

// An asset table's name lookup and, for the "resource" object, its walk.
struct AssetRow {
  ConstantAssetKind kind;
  AssetNameLookup lookup;
  AssetTableWalk walk = {};
};

struct RunnerGlobalRow {
  RunnerGlobalSlot slot;
  RunnerGlobalFn init;  // null: nothing to set up
  RunnerGlobalFn exit;  // null: no exit routine
};

// The archive's load steps a library takes part in; a null step: nothing to do there.
struct ArchiveLoadSteps {
  void (*headerRead)() = nullptr;  // after the header (GEN8) was read
  // After the load walk: false, with the reason, when the header's data names what the archive lacks.
  bool (*check)(char* reason, size_t reasonSize) = nullptr;
  void (*imageFreed)() = nullptr;  // Archive_Free, before the image goes
};

struct SubsystemRecord {
  const char* name;
  // Writes the up-call tables this library owns (each table is written by its owner alone).
  void (*fillTables)() = nullptr;
  std::span<const ChunkReaderRow> chunkReaders = {};
  std::span<const ResetStepRow> resetSteps = {};
  std::span<const BuiltinGroupRow> builtins = {};
  std::span<const AssetRow> assets = {};
  std::span<const BuiltinVariableAccessors> variables = {};
  std::span<const RunnerGlobalRow> globals = {};
  std::span<const GCRootMarker> gcRoots = {};
  ArchiveLoadSteps archiveSteps = {};
  // Work of its own at start-up, after the rows (a table of its own made ready); rarely needed.
  void (*start)() = nullptr;
};
