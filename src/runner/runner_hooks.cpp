/*
 * Fills the global hook table with working defaults, so callers can call through a hook without a
 * null test. A static object does this during static initialization. RunnerHooks_Reset does it
 * again and drops whatever subsystems installed since.
 */
#include "runner/runner_hooks.h"

#include "runner/instance.h"

RunnerHooks g_RunnerHooks;

namespace {

void Nothing() {}
void NothingText(const char*) {}
void NothingInstance(CInstance*) {}
bool NoPathEnd(CInstance*) { return false; }
void PlainSetPosition(CInstance* instance, float x, float y) {
  instance->m_x = x;
  instance->m_y = y;
  instance->m_bboxDirty = true;
}

RunnerHooks MakeDefaults() {
  // A hook added to the struct without a line here stays null.
  RunnerHooks h{};




  h.applyFrictionGravity = &NothingInstance;
  h.updatePath = &NoPathEnd;
  h.setPosition = &PlainSetPosition;
  h.handleCollision = &Nothing;
  h.gameLoadPerformQueued = &Nothing;
  h.gameLoad = &NothingText;
  h.mpGridFreeAll = &Nothing;
  h.roomUpdateLayers = &Nothing;
  h.pathInitTable = &Nothing;
  h.cameraRegisterFunctions = &Nothing;
  h.variableInitBuiltins = &Nothing;
  h.layerInitRoomElements = &Nothing;
  h.layerResetRoomElements = &Nothing;
  h.cameraDummyCreate = &Nothing;
  h.cameraDummyDestroy = &Nothing;


  return h;
}

// Static initializers of other translation units have no fixed order against this one.
struct DefaultsInstaller {
  DefaultsInstaller() { g_RunnerHooks = MakeDefaults(); }
} g_defaultsInstaller;

}  // namespace

void RunnerHooks_Reset() { g_RunnerHooks = MakeDefaults(); }
