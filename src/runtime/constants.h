// The table of named constants (builtin, game and extension constants) and the name resolution of
// asset_get_index.
#pragma once
#include <cstdint>

struct RValue;

// Entries are only appended, one at a time: a name defined again gets a second entry, and lookups
// search from the last entry, so the latest definition wins.
struct ConstantTableRecord {
  char** names;    // owned copies
  RValue* values;  // at the same positions as the names
  int32_t count;
  int32_t capacity = 0;  // cells the two arrays have room for
};
extern ConstantTableRecord ConstantTable;

// Appends a copy of the name and a value copy of the value (strings and arrays gain a reference).
void Constant_Add(const char* name, const RValue* value);
void Constant_AddReal(const char* name, double value);
// The latest entry whose name matches with ASCII letters folded; null when none. The pointer stays
// valid until the next addition.
RValue* Constant_Find(const char* name);
// Not empty, starts with A-Z, a-z or '_', continues with those or 0-9.
bool Constant_IsValidName(const char* name);
// Enters the trimmed name with the real value 0 (the value text is not interpreted); an invalid
// name is shown in a message box and answers false.
bool Constant_DefineFromText(const char* name, const char* valueText);
// Frees every name and value (each left undefined) and both arrays.
void Constant_FreeAll();

// The game's own constants, in archive order, as the options reader keeps them (its two settings
// entries left out). The texts stay the reader's; they must live until Code_Constant_Prepare ran.
struct GameConstant {
  const char* name;
  const char* value;
};
void Constant_SetGameConstants(const GameConstant* constants, int32_t count);
// The prepare step: defines each game constant in order; the first failure stops it with false.
bool Code_Constant_Prepare();

// The asset tables asset_get_index asks before the constants, in this order. Each owning subsystem
// hands in its name lookup (an index, or a negative number when absent); an absent lookup finds
// nothing, except scripts, which ask the script table unless a lookup was handed in.
enum ConstantAssetKind : int32_t {
  kAssetSprite = 0,
  kAssetLegacySound,
  kAssetObject,
  kAssetAudioSound,
  kAssetBackground,
  kAssetPath,
  kAssetFont,
  kAssetTimeLine,
  kAssetScript,
  kAssetRoom,
  kAssetShader,
  kAssetKindCount,
};
using AssetNameLookup = int32_t (*)(const char* name);
void Constant_SetAssetLookup(ConstantAssetKind kind, AssetNameLookup lookup);
// The walk over one asset table that the "resource" object of script-object mode makes: its count,
// whether an index holds an asset, and the asset's name. Each owning subsystem hands its walk in
// beside its name lookup; a table without one has nothing to walk.
struct AssetTableWalk {
  int32_t (*count)();
  bool (*exists)(int32_t index);
  const char* (*name)(int32_t index);
};
void Constant_SetAssetTableWalk(ConstantAssetKind kind, const AssetTableWalk& walk);
// False when no walk was handed in for the kind.
bool Constant_GetAssetTableWalk(ConstantAssetKind kind, AssetTableWalk* out);
// out := the index of the first asset table that knows the name, else a copy of the latest constant
// of exactly that name (case-sensitive); answers false with out = -1 when neither knows it. out is a
// result slot: its old contents are released.
bool Constant_ResolveName(const char* name, RValue* out);
// asset_get_type: the code of the first kind with an asset of that name (object 0, sprite 1, sound 2,
// room 3, background 4, path 5, script 6, font 7, time line 8, shader 10), -1 when none.
int32_t Constant_AssetTypeOf(const char* name);

// Steam mode (the -steam option, archive header flag bit 12, a game change); leaves out the
// external-call constants when set at registration.
extern bool SteamMode;
void Constant_SetSteamMode(bool on);

// Enters every builtin constant of the script language (each a real), then the platform constants
// (g_Services.registerPlatformConstants).
void Constant_RegisterBuiltins();
