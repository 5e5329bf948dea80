#include "world/world_interface.h"

#include "world/instance.h"

namespace {

void Nothing() {}
void NothingText(const char*) {}
void NothingInstance(CInstance*) {}
bool NoPathEnd(CInstance*) { return false; }
bool NoCamera(int32_t, float*) { return false; }
double NoPath(int32_t) { return 0.0; }
void PathStart(int32_t, double, double* x, double* y, double* speed) {
  *x = 0.0;
  *y = 0.0;
  *speed = 100.0;
}
int32_t NoLayer(int32_t) { return 0; }
void NothingLayer(int32_t, CInstance*) {}
void PlainSetPosition(CInstance* instance, float x, float y) {
  instance->m_x = x;
  instance->m_y = y;
  instance->m_bboxDirty = true;
}

constexpr WorldInterface MakeDefaults() {
  WorldInterface t{};
  t.applyFrictionGravity = &NothingInstance;
  t.updatePath = &NoPathEnd;
  t.setPosition = &PlainSetPosition;
  t.pathInitTable = &Nothing;
  t.pathLength = &NoPath;
  t.pathPoint = &PathStart;
  t.handleCollision = &Nothing;
  t.mpGridFreeAll = &Nothing;
  t.gameLoadPerformQueued = &Nothing;
  t.gameLoad = &NothingText;
  t.roomUpdateLayers = &Nothing;
  t.layerInitRoomElements = &Nothing;
  t.layerResetRoomElements = &Nothing;
  t.layerFind = &NoLayer;
  t.layerRemoveInstance = &NothingInstance;
  t.layerAddInstance = &NothingLayer;
  t.layerChangeInstanceDepth = &NothingInstance;
  t.cameraRegisterFunctions = &Nothing;
  t.cameraDummyCreate = &Nothing;
  t.cameraDummyDestroy = &Nothing;
  t.viewCameraInverseViewProj = &NoCamera;
  return t;
}

}  // namespace

constinit WorldInterface g_World = MakeDefaults();

void WorldInterface_Reset() { g_World = MakeDefaults(); }
