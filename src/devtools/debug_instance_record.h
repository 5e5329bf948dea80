// The debugger's record of one instance: its built-in fields, its physics values and its variables.
#pragma once
#include <cstdint>

class CInstance;
class DebugWriter;
class DebugReader;

// The physics values as the phy_* variables give them (phy_inertia as the body's GetInertia()),
// 18 zeros of the same widths without a body.
void Debug_WritePhysicsValues(DebugWriter& w, CInstance* instance);
// u32 count, then every variable of the instance whose value is set: s32 key + base and the value.
void Debug_WriteInstanceVariables(DebugWriter& w, CInstance* instance, bool withEntries, int32_t base);
// The whole record: 79 fields, the layer (new-style games) and the variables with base 100000.
void Debug_WriteInstance(DebugWriter& w, CInstance* instance);
// Command 7: u32 n ids in; u32 n out, per id the id and u32 1 with the record, or u32 0.
void Debug_SendInstancesById(DebugReader& in, DebugWriter& out);
// The instance list section: u32 count, then u32 id and u32 object_index of every instance of the
// running room's active list.
void Debug_WriteInstanceList(DebugWriter& w, bool withEntries);

// The call-stack reply's bodies, after its u32 paused flag. Running: the globals (flag bit 3), the
// data-structure counts and the instance list (bit 0). Paused, the interpreter's part: the running
// context's bytecode address and next offset, self and other, its locals (bit 4), the instance
// record of self (bit 5) and the call frames (bit 6); a u64 of all ones when no bytecode runs.
void Debug_WriteCallStackRunning(DebugWriter& w, int32_t flags);
void Debug_WriteCallStackContext(DebugWriter& w, int32_t flags);
