// The shader builtins: choosing the current shader, looking uniforms and samplers up and setting
// uniform values.
#include <vector>

#include "gfx/batch.h"
#include "gfx/device.h"
#include "gfx/shader.h"
#include "gfx/texture_table.h"
#include "gfx/transform.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

constexpr const char* kIllegalHandle = "Illegal shader handle";

// The shader an id argument names; reports a bad id. *ok is false for a bad id.
Shader* ShaderArg(const RValue* args, int32_t i, bool allowNone, bool* ok) {
  const int32_t id = Arg_GetInt32(args, i);
  *ok = true;
  // With allowNone, -1 answers null and leaves *ok true, so a caller tells "no shader" from a bad
  // id by *ok and not by the pointer.
  if (allowNone && id == -1) return nullptr;
  if (id < 0 || id >= Shader_Count()) {
    Error_Report(kIllegalHandle, false);
    *ok = false;
    return nullptr;
  }
  return Shader_Get(id);
}

// The uniform setters call this before they write. The flush sends out what was batched under the
// old uniform values, and the apply makes a shader that is only requested so far the current one.
// Without it the values would go to the shader before it, since the setters work on the current
// shader.
void PrepareUpload() {
  GraphicsFlush();
  if (Shader_Pending()) Shader_Apply();
}

RZL_BUILTIN(F_ShaderSet) {
  bool ok = false;
  // An id of -1 passes as "none" here, so it requests a null shader just as shader_reset does.
  Shader* s = ShaderArg(args, 0, true, &ok);
  if (!ok) return;
  Shader_Request(s);
  if (Shader_Pending()) Shader_Apply();
}

RZL_BUILTIN(F_ShaderReset) {
  if (argc != 0) {
    Error_Report("shader_set: Illegal argument count", false);
    return;
  }
  GraphicsFlush();
  Shader_Request(nullptr);
  if (Shader_Pending()) Shader_Apply();
}

RZL_BUILTIN(F_ShaderCurrent) {
  // Answers the requested shader, which can differ from the current one while a request is
  // pending; -1 stands for none.
  const Shader* s = Shader_Requested();
  Result_Real(result, s != nullptr ? s->index : -1);
}

RZL_BUILTIN(F_ShaderGetUniform) {
  // Stored first so that a bad shader id still answers -1; a good id overwrites it with the
  // lookup's answer.
  Result_Real(result, -1);
  bool ok = false;
  const Shader* s = ShaderArg(args, 0, false, &ok);
  if (ok) Result_Real(result, Shader_FindUniform(s, Arg_GetString(args, 1)));
}

RZL_BUILTIN(F_ShaderGetSamplerIndex) {
  Result_Real(result, -1);
  bool ok = false;
  const Shader* s = ShaderArg(args, 0, false, &ok);
  if (ok) Result_Real(result, Shader_FindSampler(s, Arg_GetString(args, 1)));
}

// The values start at argument 1, after the uniform id, and missing ones become 0. With argc 3 the
// result is {args[1], args[2], 0, 0}.
void FourArgs(const RValue* args, int32_t argc, double out[4]) {
  for (int32_t i = 0; i < 4; ++i) out[i] = i + 1 < argc ? Arg_GetReal(args, i + 1) : 0.0;
}

RZL_BUILTIN(F_ShaderSetUniformI) {
  PrepareUpload();
  double v[4];
  FourArgs(args, argc, v);
  // The count leaves out the uniform id: a call with an id and two values passes 2, with the other
  // two places of v zero.
  ShaderSetUniformI(Arg_GetInt32(args, 0), argc - 1, v);
}

RZL_BUILTIN(F_ShaderSetUniformF) {
  PrepareUpload();
  double v[4];
  FourArgs(args, argc, v);
  ShaderSetUniformF(Arg_GetInt32(args, 0), argc - 1, v);
}

// The first row of the array argument: its cells, or null after reporting what is wrong.
const ArrayRow* ArrayArg(RValue* args, int32_t argc) {
  RValue* v = argc > 1 ? &args[1] : nullptr;
  if (v == nullptr || v->Kind() != VALUE_ARRAY) {
    Error_Report("Illegal argument type", false);
    return nullptr;
  }
  // Only row 0 of the array is used. A missing array, one without rows and an empty first row all
  // end in the same count error.
  const ArrayRow* row = v->arr != nullptr && v->arr->rowCount > 0 ? &v->arr->rows[0] : nullptr;
  if (row == nullptr || row->length <= 0) {
    Error_Report("Illegal array count", false);
    return nullptr;
  }
  return row;
}

RZL_BUILTIN(F_ShaderSetUniformIArray) {
  // The array is checked before PrepareUpload, so a bad argument neither flushes the batch nor
  // applies a pending shader.
  const ArrayRow* row = ArrayArg(args, argc);
  if (row == nullptr) return;
  PrepareUpload();
  std::vector<int32_t> values(static_cast<size_t>(row->length));
  for (int32_t i = 0; i < row->length; ++i) values[static_cast<size_t>(i)] = Value_GetInt32(&row->cells[i]);
  ShaderSetUniformIArray(Arg_GetInt32(args, 0), row->length, values.data());
}

RZL_BUILTIN(F_ShaderSetUniformFArray) {
  const ArrayRow* row = ArrayArg(args, argc);
  if (row == nullptr) return;
  PrepareUpload();
  // The cells are script values of their own kinds, so they are converted into one packed float
  // block for the setter.
  std::vector<float> values(static_cast<size_t>(row->length));
  for (int32_t i = 0; i < row->length; ++i) {
    values[static_cast<size_t>(i)] = static_cast<float>(Value_GetReal(&row->cells[i]));
  }
  ShaderSetUniformFArray(Arg_GetInt32(args, 0), row->length, values.data());
}

RZL_BUILTIN(F_ShaderSetUniformMatrix) {
  PrepareUpload();
  // The values come from the current world matrix in g_Transform and not from the script, so the
  // uniform id is the only argument.
  ShaderSetUniformMatrix(Arg_GetInt32(args, 0), 1, g_Transform.matrices[kMatrixWorld].m);
}

RZL_BUILTIN(F_ShaderSetUniformMatrixArray) {
  RValue* v = argc > 1 ? &args[1] : nullptr;
  if (v == nullptr || v->Kind() != VALUE_ARRAY) {
    Error_Report("Illegal argument type", false);
    return;
  }
  const ArrayRow* row = v->arr != nullptr && v->arr->rowCount > 0 ? &v->arr->rows[0] : nullptr;
  // Rounds down to whole 4x4 matrices: 40 cells give 32, so two matrices are sent and the last 8
  // cells are ignored, while 15 cells give 0 and are reported below.
  const int32_t n = row != nullptr ? row->length / 16 * 16 : 0;
  if (n < 16) {
    Error_Report("Illegal array count", false);
    return;
  }
  PrepareUpload();
  std::vector<float> values(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) values[static_cast<size_t>(i)] = static_cast<float>(Value_GetReal(&row->cells[i]));
  ShaderSetUniformMatrix(Arg_GetInt32(args, 0), n / 16, values.data());
}

RZL_BUILTIN(F_ShaderIsCompiled) {
  Result_Real(result, 0);
  bool ok = false;
  const Shader* s = ShaderArg(args, 0, false, &ok);
  // An id within range can still have no shader behind it; that counts as not compiled.
  if (ok) Result_Bool(result, s != nullptr && !s->hasError);
}

RZL_BUILTIN(F_ShadersAreSupported) { Result_Bool(result, g_Device != nullptr && g_Device->ShadersSupported()); }

// The two setters with -1 in the third field are the ones that work out their number of values
// from argc.
constexpr BuiltinRow kRows[] = {
    {"shader_set", F_ShaderSet, 1, 0},
    {"shader_reset", F_ShaderReset, 1, 0},
    {"shader_current", F_ShaderCurrent, 0, 0},
    {"shader_get_uniform", F_ShaderGetUniform, 2, 0},
    {"shader_get_sampler_index", F_ShaderGetSamplerIndex, 2, 0},
    {"shader_set_uniform_i", F_ShaderSetUniformI, -1, 0},
    {"shader_set_uniform_i_array", F_ShaderSetUniformIArray, 2, 0},
    {"shader_set_uniform_f", F_ShaderSetUniformF, -1, 0},
    {"shader_set_uniform_f_array", F_ShaderSetUniformFArray, 2, 0},
    {"shader_set_uniform_matrix", F_ShaderSetUniformMatrix, 1, 0},
    {"shader_set_uniform_matrix_array", F_ShaderSetUniformMatrixArray, 2, 0},
    {"shader_is_compiled", F_ShaderIsCompiled, 1, 0},
    {"shaders_are_supported", F_ShadersAreSupported, 0, 0},
};

}  // namespace

void Shader_RegisterFunctions() {
  Builtin_AddRows(kRows);
  Texture_RegisterFunctions();
}
