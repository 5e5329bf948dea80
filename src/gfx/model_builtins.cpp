// The d3d_model_* builtins, for games without room layers. An id that names no model changes
// nothing; d3d_model_load still looks its file up and d3d_model_load_buffer still prints.
#include <string>

#include "data/file_layer.h"
#include "gfx/model.h"
#include "runtime/builtin_kit.h"
#include "runtime/console.h"

namespace {

// Null when the id names no model, so callers test the result before using it.
Model* ModelArg(const RValue* args) { return Model_Get(Arg_GetInt32(args, 0)); }

// A command of the kind from the arguments after the id: floats, with the int slots read as ints.
void AddFromArgs(const RValue* args, int32_t argc, int32_t kind) {
  Model* m = ModelArg(args);
  if (m == nullptr) return;
  ModelCommand c;
  c.kind = kind;
  // Value n comes from argument n, because argument 0 is the id. Here argc is the number the
  // calling builtin passes in, not the script's own count: 6 for a coloured vertex fills values 1
  // to 5, with the colour in 4 read as an int. Values beyond it stay 0.
  for (int32_t n = 1; n <= 10 && n < argc; ++n) {
    if (ModelCommand_IsIntSlot(kind, n)) {
      // A packed colour has to keep its 32 bits; a float32 holds whole numbers exactly only up to
      // 16777216.
      c.SetInt(n, Arg_GetInt32(args, n));
    } else {
      c.SetFloat(n, Arg_GetFloat(args, n));
    }
  }
  Model_AddCommand(m, c);
}

RZL_BUILTIN(F_ModelCreate) { Result_Real(result, Model_Create()); }
RZL_BUILTIN(F_ModelDestroy) { Model_Destroy(Arg_GetInt32(args, 0)); }
RZL_BUILTIN(F_ModelClear) {
  if (Model* m = ModelArg(args)) Model_Clear(m);
}

// Answers 1 only when the file was found and its text loaded.
RZL_BUILTIN(F_ModelLoad) {
  // The model is not tested until the path is known, so a missing file is reported even when the
  // id is wrong.
  Model* m = ModelArg(args);
  const char* name = Arg_GetString(args, 1);
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) {
    DebugConsole.Output("d3d_model_load - unable to find file %s\n", name);
    Result_Real(result, 0);
    return;
  }
  // The null test must come first, as Model_LoadFile uses the model straight away. From here on a
  // 0 can leave the model empty or holding only the commands before a bad line; when the path was
  // not found it is unchanged.
  Result_Real(result, m != nullptr && Model_LoadFile(m, path.c_str()) ? 1 : 0);
}
RZL_BUILTIN(F_ModelSave) {
  // The script gets no answer about success: the bool from Model_SaveFile is dropped, as are those
  // of the two buffer functions below.
  if (Model* m = ModelArg(args)) Model_SaveFile(m, Arg_GetString(args, 1));
}
RZL_BUILTIN(F_ModelLoadBuffer) {
  DebugConsole.Output("Calling d3d_model_load_buffer");
  if (Model* m = ModelArg(args)) Model_LoadBuffer(m, Arg_GetInt32(args, 1));
}
RZL_BUILTIN(F_ModelSaveBuffer) {
  if (Model* m = ModelArg(args)) Model_SaveBuffer(m, Arg_GetInt32(args, 1));
}
RZL_BUILTIN(F_ModelDraw) {
  if (Model* m = ModelArg(args)) {
    // The texture is read as a 64-bit value because it may be a region handle, which need not fit
    // an int32.
    Model_Draw(m, Arg_GetFloat(args, 1), Arg_GetFloat(args, 2), Arg_GetFloat(args, 3), Arg_GetPtrOrInt(args, 4));
  }
}

RZL_BUILTIN(F_ModelPrimitiveBegin) {
  Model* m = ModelArg(args);
  if (m == nullptr) return;
  ModelCommand c;
  c.kind = kModelBegin;
  // Read as an int and then stored as a float, because value 1 is not an int slot. AddFromArgs
  // would store the argument as a float without that step; Replay turns it back into an int.
  c.SetFloat(1, static_cast<float>(Arg_GetInt32(args, 1)));
  Model_AddCommand(m, c);
}
// A count of 1 covers the id alone, so the command is added with all ten values at 0.
RZL_BUILTIN(F_ModelPrimitiveEnd) { AddFromArgs(args, 1, kModelEnd); }
RZL_BUILTIN(F_ModelVertex) { AddFromArgs(args, 4, kModelVertex); }
RZL_BUILTIN(F_ModelVertexColour) { AddFromArgs(args, 6, kModelVertexColour); }
RZL_BUILTIN(F_ModelVertexTexture) { AddFromArgs(args, 6, kModelVertexTexture); }
RZL_BUILTIN(F_ModelVertexTextureColour) { AddFromArgs(args, 8, kModelVertexTextureColour); }
RZL_BUILTIN(F_ModelVertexNormal) { AddFromArgs(args, 7, kModelVertexNormal); }
RZL_BUILTIN(F_ModelVertexNormalColour) { AddFromArgs(args, 9, kModelVertexNormalColour); }
RZL_BUILTIN(F_ModelVertexNormalTexture) { AddFromArgs(args, 9, kModelVertexNormalTexture); }
RZL_BUILTIN(F_ModelVertexNormalTextureColour) { AddFromArgs(args, 11, kModelVertexNormalTextureColour); }
RZL_BUILTIN(F_ModelBlock) { AddFromArgs(args, 9, kModelBlock); }
// The closed flag is read as a bool and kept as 0 or 1.
void AddRound(const RValue* args, int32_t kind) {
  // Tested here although AddFromArgs tests it too: that function returns without adding anything
  // for a bad id, and back() below would have no new command to refer to.
  Model* m = ModelArg(args);
  if (m == nullptr) return;
  // Fills values 1 to 8 only; the flag and the step count are set by hand afterwards.
  AddFromArgs(args, 9, kind);
  // Refers to the command just added, and stays valid only until the vector grows again.
  ModelCommand& c = m->commands.back();
  c.SetInt(9, Arg_GetBool(args, 9) ? 1 : 0);
  c.SetInt(10, Arg_GetInt32(args, 10));
}
RZL_BUILTIN(F_ModelCylinder) { AddRound(args, kModelCylinder); }
RZL_BUILTIN(F_ModelCone) { AddRound(args, kModelCone); }
// Ten arguments, so value 9, the step count, is included and read as an int.
RZL_BUILTIN(F_ModelEllipsoid) { AddFromArgs(args, 10, kModelEllipsoid); }
RZL_BUILTIN(F_ModelWall) { AddFromArgs(args, 9, kModelWall); }
RZL_BUILTIN(F_ModelFloor) { AddFromArgs(args, 9, kModelFloor); }

// Names spelled with color and colour share one function. The first number counts the id as well:
// a cylinder has 11, the id plus ten values.
constexpr BuiltinRow kRows[] = {
    {"d3d_model_create", F_ModelCreate, 0, 1},
    {"d3d_model_destroy", F_ModelDestroy, 1, 1},
    {"d3d_model_clear", F_ModelClear, 1, 1},
    {"d3d_model_load", F_ModelLoad, 2, 1},
    {"d3d_model_save", F_ModelSave, 2, 1},
    {"d3d_model_load_buffer", F_ModelLoadBuffer, 2, 1},
    {"d3d_model_save_buffer", F_ModelSaveBuffer, 2, 1},
    {"d3d_model_draw", F_ModelDraw, 5, 1},
    {"d3d_model_primitive_begin", F_ModelPrimitiveBegin, 2, 1},
    {"d3d_model_primitive_end", F_ModelPrimitiveEnd, 1, 1},
    {"d3d_model_vertex", F_ModelVertex, 4, 1},
    {"d3d_model_vertex_color", F_ModelVertexColour, 6, 1},
    {"d3d_model_vertex_colour", F_ModelVertexColour, 6, 1},
    {"d3d_model_vertex_texture", F_ModelVertexTexture, 6, 1},
    {"d3d_model_vertex_texture_color", F_ModelVertexTextureColour, 8, 1},
    {"d3d_model_vertex_texture_colour", F_ModelVertexTextureColour, 8, 1},
    {"d3d_model_vertex_normal", F_ModelVertexNormal, 7, 1},
    {"d3d_model_vertex_normal_color", F_ModelVertexNormalColour, 9, 1},
    {"d3d_model_vertex_normal_colour", F_ModelVertexNormalColour, 9, 1},
    {"d3d_model_vertex_normal_texture", F_ModelVertexNormalTexture, 9, 1},
    {"d3d_model_vertex_normal_texture_color", F_ModelVertexNormalTextureColour, 11, 1},
    {"d3d_model_vertex_normal_texture_colour", F_ModelVertexNormalTextureColour, 11, 1},
    {"d3d_model_block", F_ModelBlock, 9, 1},
    {"d3d_model_cylinder", F_ModelCylinder, 11, 1},
    {"d3d_model_cone", F_ModelCone, 11, 1},
    {"d3d_model_ellipsoid", F_ModelEllipsoid, 10, 1},
    {"d3d_model_wall", F_ModelWall, 9, 1},
    {"d3d_model_floor", F_ModelFloor, 9, 1},
};

}  // namespace

void Model_AddRows() { Builtin_AddRows(kRows); }
