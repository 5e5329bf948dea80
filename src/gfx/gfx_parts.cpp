/*
 * Supplies fallback functions as compile-time initial values, so calls made before installation or
 * after a reset find no null slot.
 */
#include "gfx/gfx_parts.h"

namespace {
void NoSurfaces() {}
void NoShader(const Matrix*) {}
int32_t UnknownStride(int32_t) { return 0; }
uint32_t NoDeclaration(int32_t) { return 0; }
void NoLights(ShaderLights*) {}
constexpr GfxParts kDefaults{&NoSurfaces, &NoShader, &UnknownStride, &NoDeclaration, &NoLights};
}  // namespace

constinit GfxParts g_GfxParts = kDefaults;

void GfxParts_Reset() { g_GfxParts = kDefaults; }
