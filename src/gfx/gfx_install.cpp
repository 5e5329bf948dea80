#include "gfx/gfx_install.h"

#include "gfx/gpu_state.h"
#include "gfx/matrix_builtins.h"
#include "runtime/builtin_kit.h"
#include "runtime/gfx_interface.h"

void Gfx_Install() {
  g_Gfx.gpuStateApplyAll = &GPUState::ApplyAll;
  g_Gfx.gpuStateReset = &GPUState::Reset;
  g_Gfx.setTextureInterpolation = &Graphics_SetTextureInterpolation;
  RZLFunctions_AddRegistrar(kRZL3D, &Matrix_RegisterFunctions);
}
