#include "runner/runner_hooks.h"

#include "runner/instance.h"

RunnerHooks g_RunnerHooks;

namespace {

void Nothing() {}
bool Yes() { return true; }
void NothingBool(bool) {}
void NothingInt(int32_t) {}
void NothingText(const char*) {}
void NothingInstance(CInstance*) {}
bool NoPathEnd(CInstance*) { return false; }
bool NoPhysics(bool) { return false; }
bool NoSpriteSpeed(int32_t, int32_t*, float*) { return false; }
void PlainSetPosition(CInstance* instance, float x, float y) {
  instance->m_x = x;
  instance->m_y = y;
  instance->m_bboxDirty = true;
}

RunnerHooks MakeDefaults() {
  RunnerHooks h{};
  h.embeddedImageInit = &Nothing;
  h.graphicsStartUp = &Yes;
  h.startFrame = &Nothing;
  h.endFrame = &NothingBool;
  h.applyWindowSize = &Nothing;
  h.resetDevice = &Nothing;
  h.gpuStateApplyAll = &Nothing;
  h.gpuStateReset = &Nothing;
  h.setTextureInterpolation = &NothingBool;
  h.vertexBuffersFree = &Nothing;
  h.vertexFormatsFree = &Nothing;
  h.displayFree = &Nothing;
  h.textureFreeAll = &Nothing;
  h.graphicsShutdown = &Nothing;

  h.drawResetCirclePrecision = &Nothing;
  h.particleInitTables = &Nothing;
  h.particleCreateTextures = &Nothing;
  h.particleUpdateAll = &Nothing;
  h.particleFreeAll = &Nothing;
  h.particleLayersDetach = &Nothing;
  h.particleLayersAttach = &Nothing;
  h.drawRoom = &Nothing;
  h.roomApplyScreenSize = &Nothing;
  h.effectClear = &Nothing;
  h.textStateReset = &Nothing;
  h.spriteShutdown = &Nothing;
  h.backgroundFreeAll = &Nothing;
  h.fontShutdown = &Nothing;
  h.splashShow = &Nothing;
  h.spritePlaybackSpeed = &NoSpriteSpeed;
  h.applicationSurfaceReset = &Nothing;
  h.restoreDrawColour = &Nothing;

  h.audioStart = &Nothing;
  h.soundTick = &Nothing;
  h.audioStopAll = &Nothing;
  h.soundPrepare = &Yes;
  h.audioGroupStartLoading = &Nothing;
  h.legacySoundStop = &Nothing;
  h.soundFreeAll = &Nothing;

  h.ioStart = &Nothing;
  h.ioUpdate = &Nothing;
  h.ioEnd = &Nothing;
  h.copyLivePointerInput = &Nothing;
  h.virtualKeysDraw = &Nothing;
  h.virtualKeysClearAll = &Nothing;
  h.handleKeyboard = &Nothing;
  h.handleJoystick = &Nothing;
  h.handleMouse = &Nothing;
  h.platformStepTick = &Nothing;
  h.platformShutdown = &Nothing;
  h.gesturesRelease = &Nothing;
  h.gamepadPostDiscoveredAll = &Nothing;
  h.highscoreClear = &Nothing;
  h.highscoreSaveIfChanged = &Nothing;
  h.setCursor = &NothingInt;

  h.applyFrictionGravity = &NothingInstance;
  h.updatePath = &NoPathEnd;
  h.setPosition = &PlainSetPosition;
  h.handleCollision = &Nothing;
  h.physicsStep = &NoPhysics;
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

  h.extensionPrepare = &Yes;
  h.extensionRunInit = &Yes;
  h.extensionRunFinal = &Yes;
  h.networkPoll = &Nothing;
  h.steamUpdate = &Nothing;
  h.asyncProcessRequests = &Nothing;
  h.networkDestroyAll = &Nothing;
  h.steamShutdown = &Nothing;

  h.profilerInit = &Nothing;
  h.profilerFrameStart = &Nothing;
  h.profilerFrameEnd = &Nothing;
  h.profilerFree = &Nothing;
  h.profilerDump = &Nothing;
  h.tickDebugger = &Nothing;
  h.vmInit = &Nothing;
  return h;
}

struct DefaultsInstaller {
  DefaultsInstaller() { g_RunnerHooks = MakeDefaults(); }
} g_defaultsInstaller;

}  // namespace

void RunnerHooks_Reset() { g_RunnerHooks = MakeDefaults(); }
