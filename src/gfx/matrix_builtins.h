// The matrix, frustum and matrix-stack builtins.
#pragma once
#include <cstdint>

#include "gfx/matrix.h"

// The scripts' matrix stack: slot 0 is the base, top runs 0..50.
constexpr int32_t kMatrixStackTop = 50;
struct MatrixStack {
  Matrix slot[kMatrixStackTop + 1];
  int32_t top;
};
extern MatrixStack g_MatrixStack;
void MatrixStack_Clear();

// Registers the matrix and frustum builtins, and in layer games the matrix-stack builtins.
void Matrix_RegisterFunctions();
