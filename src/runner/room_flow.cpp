/*
 * Takes the game from room to room and commits queued instance changes to the running room. A
 * switch ends the current room before it starts the next, and ending the game uses the same room
 * ending with extra steps. A request for another room is an index in g_RunState.roomChange, which
 * the room start clears and the room end preserves. Object, depth and activation changes wait in
 * queues until UpdateActiveLists applies them.
 */
#include "runner/room_flow.h"

#include <cstdio>

#include "input/window.h"
#include "input/window_record.h"
#include "input/virtual_keys.h"
#include "room/room_table.h"
#include "room/running_room.h"
#include "room/camera.h"
#include "room/layers.h"
#include "archive/archive_header.h"
#include "world/event_dispatch.h"
#include "world/instance.h"
#include "runner/main_loop.h"
#include "runner/startup.h"
#include "world/object_type.h"
#include "archive/options.h"
#include "world/world_interface.h"
#include "runtime/subsystem_interfaces.h"
#include "runtime/console.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/event_log.h"
#include "runtime/services.h"
#include "runtime/devtools_interface.h"
#include "audio/audio_system.h"
#include "physics/physics_install.h"
#include "extensions/extension_packages.h"
#include "devtools/debug_server.h"
#include "gfx/render_state_cache.h"
#include "draw/draw_install.h"
#include "draw/effects.h"
#include "draw/particles.h"
#include "draw/room_draw.h"
#include "draw/text.h"

namespace {

// Called between event rounds, so instances deleted in one round are purged before the next stage;
// does nothing without a running room.
void Purge() {
  if (g_RunRoom != nullptr) g_RunRoom->PurgeDeletedInstances();
}

}  // namespace

void StartGame() {
  if (Version2Mode) Draw_RestoreOptionsColour();
  Object_Lists_Build();
  g_RunState.score = 0;
  g_RunState.lives = -1;
  g_RunState.cursorSprite = -1;
  g_RunState.stepCount = 0;
  g_RunState.transitionKind = 0;
  // A false result ends the start here, before any room is entered.
  if (!Extension_RunInitFunctions()) return;
  Window_SetCursor(g_Options.showCursor ? 0 : -1);
  Graphics_SetTextureInterpolation((g_ArchiveHeader.flags & kHeaderFlagInterpolate) != 0);
  RunningRooms_Reset(Room_Count());
  // A debugger may set breakpoints before any code of the first room runs.
  if (!Debug_HoldFirstRoom()) StartFirstRoom();
  MemoryManager::PrintTotal();
}

void StartFirstRoom() {
  StartRoom(Room_First(), true);
  // Carries out a change asked for while the first room was starting. It is a single test, so a
  // change the second room asks for stays pending.
  if (g_RunState.roomChange >= 0) SwitchRoom(g_RunState.roomChange);
}

void SwitchRoom(int32_t index) {
  EventLog_Write("SwitchRoom to %s", Room_GetName(index));
  // Built before EndRoom, while g_RunRoomIndex still names the room being left. Names too long for
  // the buffer are cut.
  if (Version2Mode && g_ArchiveHeader.debuggingDisabled == 0) {
    char tag[512];
    std::snprintf(tag, sizeof tag, "Room switch from %s to %s", Room_GetName(g_RunRoomIndex), Room_GetName(index));
    Debug_AddTagIfServing(2, tag);
  }
  EndRoom(false);
  StartRoom(index, false);
}

void EndRoom(bool ending) {
  if (Version2Mode) CameraManager::DestroyDummyInstance();
  if (g_RunRoom == nullptr) return;
  Purge();
  // The end events run as if no change were pending; a change they ask for is dropped.
  const int32_t saved = g_RunState.roomChange;
  g_RunState.roomChange = kRoomChangeNone;
  Perform_Event_All(EVENT_OTHER, 5);
  Purge();
  if (ending) {
    g_RunRoom->CleanUpPersistentInstances();
    Perform_Event_All(EVENT_OTHER, 3);
    Purge();
  }
  // Puts back the request from before the events: a pending 5 stays 5 even if an end event asked
  // for 7.
  g_RunState.roomChange = saved;
  ParticleSystem_RemoveFromRoomLayers();
  VirtualKeys_ClearAll();

  // Counterpart of the carry-in in StartRoom; it needs the old room still running, so it precedes
  // RunningRoom_Leave.
  RunningRoom_CarryOut();
  Purge();
  Layer_ResetRoomElements(g_RunRoom);
  RunningRoom_Leave();
  // Activation changes still queued belong to the room just left and must not reach the next one.
  RunningRoom_ClearActivationChanges();
  InstanceQueues_ClearActivations();
}

void StartRoom(int32_t index, bool first) {
  // Cleared before any event runs, so a change the new room's own events ask for survives the
  // start.
  g_RunState.roomChange = kRoomChangeNone;
  if (first) IO_Clear();
  Effect_Clear();

  // Decides below whether creation and creation code run; otherwise the room starts without them.
  const bool newVisit = RunningRoom_Enter(index);
  if (g_RunRoom == nullptr) return;
  if (Version2Mode) CameraManager::CreateDummyInstance();
  Layer_InitRoomElements(g_RunRoom);
  ParticleSystem_AddToRoomLayers();
  Room_ApplyScreenSize();

  // Comes before creation, so creation runs with the carried instances already taken in.
  RunningRoom_CarryIn();
  if (newVisit) RunningRoom_PerformCreation();
  Purge();
  if (first) {
    Perform_Event_All(EVENT_OTHER, 2);
    Purge();
  }
  // A headless run ends here once creation code reports true, before the last event round.
  if (newVisit && RunningRoom_RunCreationCode() && g_ConsoleSettings.headless) Runner_EndProcess(0);
  Perform_Event_All(EVENT_OTHER, 4);
  Purge();
}

void EndGame() {
  EndRoom(true);
  RunningRooms_FreeAll();
  // A false result skips the resets below, but the rooms are already freed by then.
  if (!Extension_RunFinalFunctions()) return;
  Window_SetCursor(0);
  Audio_StopAll(true);
  Text_ResetDrawState();
  GPUState::Reset();
  GC_Collect(nullptr);
}

// Applies activations first, then object changes, then depths, so the depth pass tests each
// instance's activation after it was updated.
void UpdateActiveLists() {
  const ProfilerSection section(kSectionUpdateActiveLists);
  if (g_PendingActivationChanges != 0) {
    if (g_RunRoom != nullptr) g_RunRoom->ApplyActivationChanges();
    RunningRoom_ClearActivationChanges();
  }
  if (g_ChangedInstances.m_count != 0) Run_ApplyObjectChanges();
  if (g_DepthChangedInstances.m_count != 0) Run_ApplyDepthChanges();
}

void Run_ApplyObjectChanges() {
  // A commit may queue further changes; only the entries present now are committed.
  const int32_t count = g_ChangedInstances.m_count;
  // The second bound stops the loop if a commit shortens the list, which would leave the first
  // count too high.
  for (int32_t i = 0; i < count && i < g_ChangedInstances.m_count; ++i) {
    static_cast<CInstance*>(g_ChangedInstances.m_items[i])->CommitObjectChange();
  }
  InstanceQueues_ClearObjectChanges();
}

void Run_ApplyDepthChanges() {
  Room* room = g_RunRoom;
  if (room != nullptr) {
    // Out first, then back in: each reinsertion sees the others already gone.
    const int32_t moved = InstanceQueues_KeepDepthChanges([room](CInstance* instance) {
      if (instance->m_deactivated || !room->HoldsActive(instance)) return false;
      DepthList_Remove(&room->m_active, instance);
      return true;
    });
    const PointerList& list = g_DepthChangedInstances;
    for (int32_t i = 0; i < moved; ++i) DepthList_Insert(&room->m_active, static_cast<CInstance*>(list.m_items[i]));
  }
  InstanceQueues_ClearDepthChanges();
}

// Drops queued object and depth changes without applying them; activation changes are not touched.
void Run_ClearPendingLists() {
  InstanceQueues_ClearObjectChanges();
  InstanceQueues_ClearDepthChanges();
}

void Run_FreeCarriedInstances() { CarriedInstances_Free(); }

// A room with a physics world leaves the whole step to it and returns its result; otherwise the
// instances are moved here and the result is false.
bool HandleInstanceMovement(bool anyPath) {
  const ProfilerSection section(kSectionHandleInstanceMovement);
  Room* room = g_RunRoom;
  if (room == nullptr) return false;
  if (room->m_physics != nullptr) {
    const ProfilerSection physics(kSectionPhysicsWorldUpdate);
    return Physics_StepCurrentWorld(anyPath);
  }
  const int64_t serial = CreationSerial_BeginPass();
  for (CInstance* i = room->m_active.head; i != nullptr;) {
    // Read before the event below, whose code may change this instance's links.
    CInstance* next = i->m_roomNext;
    i->ApplyFrictionGravity();
    // UpdatePath is called first, so the path advances even for an instance whose serial is too
    // new for the event.
    if (i->UpdatePath() && i->m_creationSerial <= serial) {
      Perform_Event_Object(i, i, EVENT_OTHER, 8);
    }
    // Uses the speeds as they stand after friction, gravity and the event: x 100 with hspeed 4
    // becomes 104.
    i->SetPosition(i->m_x + i->m_hspeed, i->m_y + i->m_vspeed);
    i = next;
  }
  return false;
}

int32_t Run_CarriedInstanceCount() { return CarriedInstances_Count(); }

Room* Run_RunningRoomCopy(int32_t index) { return RunningRooms_Get(index); }
