/*
 * Fills g_World with default functions at compile time, so its slots can be called even during
 * static initialisation; a reset assigns the same table again and drops whatever was installed.
 */
#include "world/world_interface.h"

#include "world/instance.h"

namespace {

void NothingInstance(CInstance*) {}
bool NoCamera(int32_t, float*) { return false; }
int32_t NoLayer(int32_t) { return 0; }
// Not a plain no-op: the layer number is still recorded on the instance.
void OnLayerByNumber(CInstance* instance, int32_t layer) {
  instance->m_layer = layer;
  instance->m_onLayer = true;
}
bool Always2D() { return true; }
void DrawingSize(int32_t*, int32_t*) {}

constexpr WorldInterface MakeDefaults() {
  WorldInterface t{};
  t.layerFind = &NoLayer;
  t.layerRemoveInstance = &NothingInstance;
  t.layerChangeInstanceDepth = &NothingInstance;
  t.layerAddInstance = &OnLayerByNumber;
  t.layerUpdateInstanceActivation = &NothingInstance;
  t.viewCameraInverseViewProj = &NoCamera;
  t.activeCameraIs2D = &Always2D;
  t.surfaceTilingArea = &DrawingSize;
  return t;
}

}  // namespace

constinit WorldInterface g_World = MakeDefaults();

void WorldInterface_Reset() { g_World = MakeDefaults(); }
