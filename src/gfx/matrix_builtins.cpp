// The matrix builtins: scripts see a matrix as a one-row array of 16 reals in storage order.
#include "gfx/matrix_builtins.h"

#include <cstring>

#include "runtime/matrix.h"
#include "gfx/transform.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

// Static storage starts top at 0. MatrixStack_Clear, or a pop at the base, is what puts the
// identity into slot 0.
MatrixStack g_MatrixStack;

namespace {

// Matrices and vectors are float32; the script sees them as reals.
void ResultRealArray(RValue& result, const float* values, int32_t count) {
  // Room for one matrix, so count must not exceed 16; the callers here pass 16 for a matrix and 3
  // for a point. Widening float32 to double is exact.
  double reals[16];
  for (int32_t i = 0; i < count; ++i) reals[i] = values[i];
  Result_RealArray(result, reals, count);
}

void ResultMatrix(RValue& result, const Matrix& m) { ResultRealArray(result, m.m, 16); }

// The first row of an array as float32 values: numbers as they are, anything else through the
// real converter. Cells beyond the row read as 0.
void ReadRow(RValue* v, float* out, int32_t count) {
  // A null array and an array without rows both give a null row, which the loop turns into zeros.
  // The value's kind is not tested here, so callers must know that v is an array before calling.
  ArrayRow* row = v->arr != nullptr && v->arr->rowCount > 0 ? &v->arr->rows[0] : nullptr;
  for (int32_t i = 0; i < count; ++i) {
    // A short row is padded, not refused: with 4 cells and a count of 16, out[4] to out[15] become
    // 0. Cells past count are ignored.
    if (row == nullptr || i >= row->length) {
      out[i] = 0.0f;
      continue;
    }
    RValue* cell = &row->cells[i];
    out[i] = static_cast<float>(cell->Kind() == VALUE_REAL ? cell->real : Value_GetReal(cell));
  }
}

// Answers -1 for a non-array, a null array or one without rows, which keeps those cases apart from
// a first row of length 0.
int32_t FirstRowLength(const RValue* v) {
  if (v->Kind() != VALUE_ARRAY || v->arr == nullptr || v->arr->rowCount < 1) return -1;
  return v->arr->rows[0].length;
}

// An array whose first row holds exactly 16 values.
bool ReadMatrix(RValue* v, Matrix* out) {
  // The length has to be tested before ReadRow, which would pad a 15-value row with a zero and cut
  // a 17-value one without complaint. On false, *out has not been written.
  if (FirstRowLength(v) != 16) return false;
  ReadRow(v, out->m, 16);
  return true;
}

// Both ends are included. The get and set builtins call this before the type reaches the Transform
// functions, so an out-of-range number from a script stops here.
bool MatrixTypeValid(int32_t type) { return type >= kMatrixView && type <= kMatrixWorld; }

// Takes three arguments in a row as x, y and z: first = 3 reads arguments 3, 4 and 5. The caller
// answers for their being there.
Vec3 ArgVec3(const RValue* args, int32_t first) {
  return Vec3{Arg_GetFloat(args, first), Arg_GetFloat(args, first + 1), Arg_GetFloat(args, first + 2)};
}

// Copies the transform into a local matrix and hands the script a new array of its values, so
// changing that array does nothing until it is passed to matrix_set.
RZL_BUILTIN(F_MatrixGet) {
  const int32_t type = Arg_GetInt32(args, 0);
  if (!MatrixTypeValid(type)) {
    Error_Report("Illegal matrix type", true);
    return;
  }
  Matrix m;
  Transform_GetMatrix(type, &m);
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixSet) {
  const int32_t type = Arg_GetInt32(args, 0);
  if (!MatrixTypeValid(type)) {
    Error_Report("Illegal matrix type", true);
    return;
  }
  Matrix m;
  // The count is tested first so that args[1] is not touched when it was not passed. Both checks
  // come before Transform_SetMatrix, so a refused call leaves the current transform as it was.
  if (argc < 2 || !ReadMatrix(&args[1], &m)) {
    Error_Report("Illegal matrix", true);
    return;
  }
  Transform_SetMatrix(type, m);
  if (type == kMatrixWorld) Graphics_MarkViewDirty();
}

RZL_BUILTIN(F_MatrixBuildIdentity) {
  Matrix m;
  Matrix_Identity(&m);
  ResultMatrix(result, m);
}

// Arguments 0 to 2, 3 to 5 and 6 to 8 go to Matrix_BuildTransform as three triples. The middle
// triple is angles in degrees, negated before conversion: 90 from the script arrives as about
// -1.5708 radians.
RZL_BUILTIN(F_MatrixBuild) {
  // Arguments up to index 8 are read below, so any other count is turned away first.
  if (argc != 9) {
    Error_Report("Illegal argument count or type", true);
    return;
  }
  Matrix m;
  Matrix_BuildTransform(&m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                        Matrix_DegToRad(-static_cast<double>(Arg_GetFloat(args, 3))),
                        Matrix_DegToRad(-static_cast<double>(Arg_GetFloat(args, 4))),
                        Matrix_DegToRad(-static_cast<double>(Arg_GetFloat(args, 5))), Arg_GetFloat(args, 6),
                        Arg_GetFloat(args, 7), Arg_GetFloat(args, 8));
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixBuildLookAt) {
  Matrix m;
  // Nine numbers make three vectors, starting at arguments 0, 3 and 6.
  Matrix_BuildLookAt(&m, ArgVec3(args, 0), ArgVec3(args, 3), ArgVec3(args, 6));
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixBuildProjectionOrtho) {
  Matrix m;
  Matrix_BuildOrtho(&m, Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixBuildProjectionPerspective) {
  const float width = Arg_GetFloat(args, 0);
  const float height = Arg_GetFloat(args, 1);
  // The comparison is made on float32 values, so a real too small for that type, such as 1e-50,
  // counts as zero once converted. Negative sizes pass.
  if (width == 0.0f || height == 0.0f) {
    Error_Report("matrix_build_projection_perspective() - can't have width or height of zero", true);
    return;
  }
  Matrix m;
  Matrix_BuildPerspective(&m, width, height, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixBuildProjectionPerspectiveFov) {
  const float fov = Arg_GetFloat(args, 0);
  const float aspect = Arg_GetFloat(args, 1);
  if (fov == 0.0f || aspect == 0.0f) {
    Error_Report("matrix_build_projection_perspective_fov() - can't have fov or aspect of zero", true);
    return;
  }
  Matrix m;
  // The angle comes in degrees and is converted here, without the sign change matrix_build makes:
  // 60 becomes about 1.0472 radians.
  Matrix_BuildPerspectiveFov(&m, Matrix_DegToRad(fov), aspect, Arg_GetFloat(args, 2), Arg_GetFloat(args, 3));
  ResultMatrix(result, m);
}

RZL_BUILTIN(F_MatrixMultiply) {
  if (argc != 2) {
    Error_Raise("Illegal argument count expected 2 got %d", argc);
    return;
  }
  // ReadMatrix would refuse a non-array as well; testing the kind first lets the script see a
  // different message for a wrong type than for a wrong length.
  if (args[0].kind != VALUE_ARRAY || args[1].kind != VALUE_ARRAY) {
    Error_Raise("Illegal argument type expected array");
    return;
  }
  Matrix a, b;
  if (!ReadMatrix(&args[0], &a) || !ReadMatrix(&args[1], &b)) {
    Error_Raise("Illegal matrix expected array with 16 elements");
    return;
  }
  Matrix out;
  // The first argument is the left operand and the second the right; swapping them generally gives
  // another matrix.
  Matrix_Multiply(&out, a, b);
  ResultMatrix(result, out);
}

RZL_BUILTIN(F_MatrixTransformVertex) {
  if (argc < 1 || args[0].kind != VALUE_ARRAY) {
    Error_Report("Illegal argument type", true);
    return;
  }
  Matrix m;
  // Uses ReadRow directly, so unlike matrix_multiply this accepts a first row of any length:
  // missing cells are 0 and an empty array acts as a zero matrix.
  ReadRow(&args[0], m.m, 16);
  const Vec3 p = Matrix_TransformPoint(m, ArgVec3(args, 1));
  const float out[3] = {p.x, p.y, p.z};
  ResultRealArray(result, out, 3);
}

RZL_BUILTIN(F_FrustumBuild) {
  Matrix viewProjection;
  // View goes first and projection second, both as they stand at this call. A script that changes
  // either has to call frustum_build again to get planes for the new matrices.
  Matrix_Multiply(&viewProjection, g_Transform.matrices[kMatrixView], g_Transform.matrices[kMatrixProjection]);
  Frustum_ExtractPlanes(viewProjection);
  Result_Real(result, 0);
}

RZL_BUILTIN(F_FrustumTestSphere) {
  Result_Real(result, Frustum_TestSphere(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2),
                                         Arg_GetFloat(args, 3))
                          ? 1.0
                          : 0.0);
}

// ---------------------------------------------------------------------------------------------
// The script matrix stack (layer games)

Matrix& StackTop() { return g_MatrixStack.slot[g_MatrixStack.top]; }

RZL_BUILTIN(F_MatrixStackPush) {
  MatrixStack& s = g_MatrixStack;
  // The last slot is 50, so 50 pushes fit above the base. With top at 49 a push still fills slot
  // 50; the next one is refused and changes nothing.
  if (s.top >= kMatrixStackTop) {
    Error_Report("matrix_stack_push() - stack is full", true);
    return;
  }
  // Without an argument the current top is duplicated, so a later pop returns to the same matrix.
  if (argc < 1) {
    s.slot[s.top + 1] = s.slot[s.top];
    ++s.top;
    return;
  }
  if (args[0].Kind() != VALUE_ARRAY) {
    Error_Report("matrix_stack_push() - argument must be matrix", false);
    return;
  }
  Matrix m;
  if (!ReadMatrix(&args[0], &m)) {
    Error_Report("matrix_stack_multiply() - matrix not valid", true);
    return;
  }
  // The pushed matrix applies before everything already on the stack.
  Matrix_Multiply(&s.slot[s.top + 1], m, s.slot[s.top]);
  // Raised only after the new slot is written, because the product reads the old top through
  // s.top.
  ++s.top;
}

RZL_BUILTIN(F_MatrixStackPop) {
  MatrixStack& s = g_MatrixStack;
  // Popping at the base is not an error: slot 0 goes back to the identity, which also drops a
  // matrix that matrix_stack_set put there.
  if (s.top <= 0) {
    Matrix_Identity(&s.slot[0]);
    s.top = 0;
    return;
  }
  --s.top;
}

RZL_BUILTIN(F_MatrixStackSet) {
  if (argc != 1 || args[0].Kind() != VALUE_ARRAY) {
    Error_Report("matrix_stack_set() - expects matrix", false);
    return;
  }
  Matrix m;
  if (!ReadMatrix(&args[0], &m)) {
    Error_Report("matrix_stack_set() - Illegal matrix", true);
    return;
  }
  // Overwrites the top slot in place; the depth stays the same and the matrices below are
  // untouched.
  StackTop() = m;
}

RZL_BUILTIN(F_MatrixStackClear) { MatrixStack_Clear(); }

RZL_BUILTIN(F_MatrixStackTop) { ResultMatrix(result, StackTop()); }

// Looks at the depth alone, so the stack counts as empty even when matrix_stack_set has changed
// the base matrix.
RZL_BUILTIN(F_MatrixStackIsEmpty) { Result_Real(result, g_MatrixStack.top == 0 ? 1.0 : 0.0); }

constexpr BuiltinRow kMatrixRows[] = {
    {"matrix_get", F_MatrixGet, 1, 1},
    {"matrix_set", F_MatrixSet, 2, 1},
    {"matrix_build_identity", F_MatrixBuildIdentity, 0, 1},
    {"matrix_build", F_MatrixBuild, 9, 1},
    {"matrix_build_lookat", F_MatrixBuildLookAt, 9, 1},
    {"matrix_build_projection_ortho", F_MatrixBuildProjectionOrtho, 4, 1},
    {"matrix_build_projection_perspective", F_MatrixBuildProjectionPerspective, 4, 1},
    {"matrix_build_projection_perspective_fov", F_MatrixBuildProjectionPerspectiveFov, 4, 1},
    {"matrix_multiply", F_MatrixMultiply, 2, 1},
    {"matrix_transform_vertex", F_MatrixTransformVertex, 4, 1},
    {"frustum_build", F_FrustumBuild, 0, 1},
    {"frustum_test_sphere", F_FrustumTestSphere, 4, 1},
};

// Kept apart from kMatrixRows so that the stack functions can be registered separately.
constexpr BuiltinRow kMatrixStackRows[] = {
    {"matrix_stack_push", F_MatrixStackPush, 0, 1}, {"matrix_stack_pop", F_MatrixStackPop, 0, 1},
    {"matrix_stack_set", F_MatrixStackSet, 1, 1},   {"matrix_stack_clear", F_MatrixStackClear, 0, 1},
    {"matrix_stack_top", F_MatrixStackTop, 0, 1},   {"matrix_stack_is_empty", F_MatrixStackIsEmpty, 0, 1},
};

}  // namespace

// Slots above the base keep their old contents, which is harmless to readers because a push writes
// a slot before top reaches it.
void MatrixStack_Clear() {
  Matrix_Identity(&g_MatrixStack.slot[0]);
  g_MatrixStack.top = 0;
}

void Matrix_AddRows() { Builtin_AddRows(kMatrixRows); }

void MatrixStack_AddRows() { Builtin_AddRows(kMatrixStackRows); }
