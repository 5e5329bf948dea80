// The matrix, frustum and matrix-stack builtins.
#pragma once
#include <cstdint>

#include "runtime/matrix.h"

// The scripts' matrix stack: slot 0 is the base, top runs 0..50.
constexpr int32_t kMatrixStackTop = 50;
struct MatrixStack {
  Matrix slot[kMatrixStackTop + 1];
  int32_t top;
};
extern MatrixStack g_MatrixStack;
void MatrixStack_Clear();

// The matrix and frustum rows, and the matrix-stack rows of layer games (D3D_RegisterFunctions adds
// them in the group's order).
void Matrix_AddRows();
void MatrixStack_AddRows();
