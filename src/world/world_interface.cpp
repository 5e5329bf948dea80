#include "world/world_interface.h"

#include "world/instance.h"

namespace {

void Nothing() {}
void NothingText(const char*) {}
void NothingInstance(CInstance*) {}
bool NoPathEnd(CInstance*) { return false; }
bool NoCamera(int32_t, float*) { return false; }
double NoPath(int32_t) { return 0.0; }
bool NoPathIndex(int32_t) { return false; }
void PathStart(int32_t, double, double* x, double* y, double* speed) {
  *x = 0.0;
  *y = 0.0;
  *speed = 100.0;
}
int32_t NoLayer(int32_t) { return 0; }
bool NothingSaved(const char*) { return false; }
bool NoBuffer(int32_t) { return false; }
int32_t NoLayerId(int32_t) { return -1; }
int32_t NoNamedLayer(const char*) { return -1; }
void OnLayerByNumber(CInstance* instance, int32_t layer) {
  instance->m_layer = layer;
  instance->m_onLayer = true;
}
bool Always2D() { return true; }
void DrawingSize(int32_t*, int32_t*) {}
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
  t.pathExists = &NoPathIndex;
  t.pathLength = &NoPath;
  t.pathPoint = &PathStart;
  t.mpGridFreeAll = &Nothing;
  t.gameLoadPerformQueued = &Nothing;
  t.gameLoad = &NothingText;
  t.gameSaveToFile = &NothingSaved;
  t.gameSaveToBuffer = &NoBuffer;
  t.gameLoadFromFile = &NothingSaved;
  t.gameLoadFromBuffer = &NoBuffer;
  t.roomUpdateLayers = &Nothing;
  t.layerInitRoomElements = &Nothing;
  t.layerResetRoomElements = &Nothing;
  t.layerFind = &NoLayer;
  t.layerRemoveInstance = &NothingInstance;
  t.layerChangeInstanceDepth = &NothingInstance;
  t.layerFindById = &NoLayerId;
  t.layerFindByName = &NoNamedLayer;
  t.layerAddInstance = &OnLayerByNumber;
  t.layerUpdateInstanceActivation = &NothingInstance;
  t.cameraRegisterFunctions = &Nothing;
  t.cameraDummyCreate = &Nothing;
  t.cameraDummyDestroy = &Nothing;
  t.viewCameraInverseViewProj = &NoCamera;
  t.activeCameraIs2D = &Always2D;
  t.surfaceTilingArea = &DrawingSize;
  return t;
}

}  // namespace

constinit WorldInterface g_World = MakeDefaults();

void WorldInterface_Reset() { g_World = MakeDefaults(); }
