// The 3-D builtin group: the legacy d3d_* builtins in games without room layers, the matrix and
// frustum builtins and the flushes in every game, the matrix stack, gpu_* and light builtins in
// layer games.
#pragma once

void D3D_RegisterFunctions();
// The gpu_* rows, in their registration order (gpu_builtins.cpp).
void Gpu_AddRows();
