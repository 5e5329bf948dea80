// Names of user variables: which name belongs to which slot of an instance, of the global object or
// of an interpreted code unit's locals, and the reverse. Names compare byte for byte.
#pragma once
#include <cstddef>
#include <cstdint>

class KWObjectBase;
struct NameArray;
struct NameHash;

// Modes of Variable_Register and Variable_NameOfSlot. -9 and -11 also read as global, -12 as local,
// and any mode above 100000 as global.
constexpr int32_t kVariableModeLookup = -6;
constexpr int32_t kVariableModeInstance = -5;
constexpr int32_t kVariableModeGlobal = -1;
constexpr int32_t kVariableModeLocal = -7;

// Scope kinds of Variable_FindForScope.
constexpr int32_t kVariableScopeInstance = 0;
constexpr int32_t kVariableScopeGlobal = 1;
constexpr int32_t kVariableScopeLocal = 2;
constexpr int32_t kVariableScopeAny = 3;

// Archives of bytecode version 14 or lower name variables through one legacy list; later ones through
// the instance and global name tables. The archive header sets it; 16 until then.
void VariableNames_SetBytecodeVersion(int32_t version);
bool VariableNames_IsLegacy();

// Empties both name arrays (their texts too) and sets their lengths to the counts; makes a new
// global-name hash.
void Variable_ResetNameTables(int32_t instanceCount, int32_t globalCount);
// Releases every name table, the local-name lists and the legacy list (exit and restart).
void Variable_FreeNameTables();

int32_t Variable_Register(const char* name, int32_t mode, int32_t index);
int32_t Variable_FindInstanceName(const char* name);  // slot or -1
int32_t Variable_FindGlobalName(const char* name);    // slot or -1
// A VariableId, or -1.
int32_t Variable_FindForScope(const char* name, int32_t scopeKind);

// The slot of a named property: for the global object while the collector is off, the instance-name
// slot; otherwise the global-name slot. -1 when absent.
int32_t Variable_SlotOfName(KWObjectBase* object, const char* name);
// As Variable_SlotOfName, adding an absent name.
int32_t Variable_SlotOfNameAdd(KWObjectBase* object, const char* name);

// "<unknown variable>" (or the builtin table's text for ids below 100000) when there is no name.
const char* Variable_NameOfId(const char* codeName, int32_t mode, int32_t id);
const char* Variable_NameOfSlot(const char* codeName, int32_t mode, int32_t id);

int32_t Variable_IdOfName(const char* name);
int32_t Variable_FindOrAddLegacy(const char* name);

// Reads the local-name lists of interpreted code units. `data` points into the archive image
// [image, image + imageSize); every count and name offset is checked against the image and each name
// must end inside it. A list that does not fit leaves the tables as they were and answers false.
bool LocalNames_Read(const uint8_t* image, size_t imageSize, const uint8_t* data);

// The tables themselves, for the debugger and for walks over the global names
// (NameHash_GetNth (Variable_GlobalNameHash (), n, &key)).
const NameArray* Variable_InstanceNames();
const NameArray* Variable_GlobalNames();
NameHash* Variable_GlobalNameHash();

// The local-name lists of interpreted code units, for the debugger: the number of lists, and list
// i's code name (null when the archive gave none), its local count and names (null entries where the
// archive left a name out). False outside the lists.
int32_t LocalNames_ListCount();
bool LocalNames_List(int32_t i, const char** codeName, int32_t* count, const char* const** names);

// Empty routine that shutdown calls.
void Run_EmptyHook();
