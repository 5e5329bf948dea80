#include "runtime/builtin_kit.h"

#include <vector>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

void Builtin_AddRows(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) BuiltinFunction_Add(rows[i].name, rows[i].handler, rows[i].argc, rows[i].flag);
}

void Result_Real(RValue& result, double d) {
  Value_SetReal(&result, d);
  result.flags = 0;  // a plain number: no flag of what the result held before survives
}
void Result_Bool(RValue& result, bool b) { Result_Real(result, b ? 1.0 : 0.0); }
void Result_Undefined(RValue& result) { Value_SetUndefined(&result); }
void Result_String(RValue& result, const char* text) { Value_SetString(&result, text != nullptr ? text : ""); }

namespace {

struct Group {
  const char* label;
  std::vector<RZLRegistrar> registrars;
};

std::vector<Group>& Groups() {
  static std::vector<Group> groups = {
      {"HighScore..", {}}, {"Game..", {}},      {"Math..", {}},     {"Graphic..", {}},   {"Action..", {}},
      {"File..", {}},      {"Resource..", {}},  {"Interaction..", {}}, {"3D..", {}},     {"Particle..", {}},
      {"Misc..", {}},      {"DS..", {}},        {"Sound..", {}},    {"Physics..", {}},   {"Gamepad..", {}},
      {"Buffers..", {}},   {"Networking..", {}}, {"Shaders..", {}}, {"Tavi..", {}},
  };
  return groups;
}

}  // namespace

void RZLFunctions_AddRegistrar(RZLFunctionGroup group, RZLRegistrar registrar) {
  if (group < 0 || group >= kRZLGroupCount || registrar == nullptr) return;
  auto& list = Groups()[static_cast<size_t>(group)].registrars;
  for (RZLRegistrar r : list) {
    if (r == registrar) return;
  }
  list.push_back(registrar);
}

const char* RZLFunctions_GroupLabel(RZLFunctionGroup group) {
  if (group < 0 || group >= kRZLGroupCount) return "";
  return Groups()[static_cast<size_t>(group)].label;
}

void InitRZLFunctions() {
  for (const Group& g : Groups()) {
    StartupConsole.Output("%s", g.label);
    for (RZLRegistrar r : g.registrars) r();
  }
  StartupConsole.Output("Fini\n");
}

void Result_Int64(RValue& result, int64_t i) {
  Value_SetReal(&result, 0);
  result.v64 = i;
  result.kind = VALUE_INT64;
}

void Result_RealArray(RValue& result, const double* values, int32_t count) {
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_ARRAY;
  result.arr = Array_Create(&result);
  auto* cells = static_cast<RValue*>(Memory_Alloc(static_cast<size_t>(count) * sizeof(RValue)));
  for (int32_t i = 0; i < count; ++i) {
    cells[i].real = values[i];
    cells[i].flags = 0;
    cells[i].kind = VALUE_REAL;
  }
  auto* rows = static_cast<ArrayRow*>(Memory_Alloc(sizeof(ArrayRow)));
  rows[0].length = count;
  rows[0].cells = cells;
  result.arr->rows = rows;
  result.arr->rowCount = 1;
}
