/*
 * Brings process-wide state up and down from one table of init and exit routines. Starting walks
 * the table forwards and copies exit pointers onto a stack; exiting pops that stack, so later
 * slots are torn down before the ones they may rest on. Replacing a slot's routines changes only
 * the table, so it has to happen before the start that should use them.
 */
#include "runtime/runner_globals.h"

#include "runtime/frame_clock.h"
#include "runtime/gc.h"
#include "runtime/instance_ids.h"
#include "runtime/object.h"
#include "runtime/random.h"
#include "runtime/variable_names.h"
#include "runtime/variables.h"

namespace {

// The global flag bytes are released with the builtin-variable rows; both are made again by the
// next pass that registers variables and prepares a game.
void ReleaseGlobalFlags() { BuiltinVariable_FreeAll(); }

void ResetGameClock() { g_GameClock.Reset(); }

// Seeding also moves the generator off its all-zero state, from which each draw would be 0; with
// seed 0 the first word becomes 2531011 >> 16 = 38.
void SeedRandom() { Random_Seed(0); }

// Rows are matched to RunnerGlobalSlot by position alone, so both must be reordered together.
RunnerGlobalEntry g_entries[kGlobalsSlotCount] = {
    {"instance-id map", InstanceIdTable_Init, InstanceIdTable_Free},
    {"object table", Objects_Init, Objects_Shutdown},
    {"collector generations", GC_Init, GC_Shutdown},
    {"global flag bytes", nullptr, ReleaseGlobalFlags},
    {"surface map", nullptr, nullptr},
    {"memory manager probe hash", nullptr, nullptr},
    {"interpreter buffer cache", nullptr, nullptr},
    {"layer list and element pools", nullptr, nullptr},
    {"debug and output consoles", nullptr, nullptr},
    {"render state", nullptr, nullptr},
    {"variable name arrays", nullptr, Variable_FreeNameTables},
    {"instance change queues", nullptr, nullptr},
    {"persistent instances", nullptr, nullptr},
    {"running room copies", nullptr, nullptr},
    {"frame timer", ResetGameClock, nullptr},
    {"camera array", nullptr, nullptr},
    {"sprite names", nullptr, nullptr},
    {"extension table", nullptr, nullptr},
    {"physics fixture map", nullptr, nullptr},
    {"startup console", nullptr, nullptr},
    {"random seed", SeedRandom, nullptr},
    {"room tables", nullptr, nullptr},
    {"audio arrays", nullptr, nullptr},
    {"sound tables", nullptr, nullptr},
    {"highscore texts", nullptr, nullptr},
    {"gesture recognisers", nullptr, nullptr},
    {"render targets", nullptr, nullptr},
    {"vertex formats", nullptr, nullptr},
    {"action library numbers", nullptr, nullptr},
    {"physics joint map", nullptr, nullptr},
    {"physics contact listener", nullptr, nullptr},
};

// Exit routines in the order they became due; run backwards.
RunnerGlobalFn g_due[kGlobalsSlotCount] = {};
int32_t g_dueCount = 0;
bool g_started = false;

}  // namespace

void RunnerGlobals_SetEntry(RunnerGlobalSlot slot, RunnerGlobalFn init, RunnerGlobalFn exit) {
  if (slot < 0 || slot >= kGlobalsSlotCount) return;
  g_entries[slot].init = init;
  g_entries[slot].exit = exit;
}

const RunnerGlobalEntry* RunnerGlobals_GetEntry(RunnerGlobalSlot slot) {
  if (slot < 0 || slot >= kGlobalsSlotCount) return nullptr;
  return &g_entries[slot];
}

void RunnerGlobals_Start() {
  if (g_started) return;
  // Set before the inits run, so a nested call from one of them returns at once.
  g_started = true;
  g_dueCount = 0;
  for (const RunnerGlobalEntry& e : g_entries) {
    if (e.init != nullptr) e.init();
    // Pushed after the slot's own init, even when it has none. With the rows above unchanged, five
    // become due and the name tables are freed first.
    if (e.exit != nullptr) g_due[g_dueCount++] = e.exit;
  }
}

void RunnerGlobals_Exit() {
  if (!g_started) return;
  while (g_dueCount > 0) g_due[--g_dueCount]();
  // Cleared last, so exit routines still see the started state.
  g_started = false;
}

bool RunnerGlobals_Started() { return g_started; }
