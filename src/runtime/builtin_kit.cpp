/*
 * Fills the builtin table and writes the values handlers answer with. Subsystems hand registrars
 * to numbered groups; InitRZLFunctions later runs them group by group, and rows handed to
 * Builtin_AddRows or Builtin_AddRowsInOrder end in BuiltinFunction_Add. Since call ids are table
 * positions, the order of groups, registrars and rows decides every id, so registrars must be
 * handed in before that run. The Result_ helpers share one pattern: release the old contents, then
 * set payload and kind.
 */
#include "runtime/builtin_kit.h"

#include <cstring>
#include <vector>

#include "runtime/console.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

void Builtin_AddRows(const BuiltinRow* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) BuiltinFunction_Add(rows[i].name, rows[i].handler, rows[i].argc, rows[i].flag);
}

// With names A, B, C and spans holding A, C, D, B is unmatched, two of three rows are added, and
// the answer is 1 + 1 = 2.
size_t Builtin_AddRowsInOrder(const char* const* names, size_t count, std::initializer_list<BuiltinRowSpan> spans) {
  size_t unmatched = 0;
  size_t added = 0;
  for (size_t i = 0; i < count; ++i) {
    const BuiltinRow* found = nullptr;
    for (const BuiltinRowSpan& span : spans) {
      // The null test ends the search in later spans too, so the first row of a name wins.
      for (size_t k = 0; k < span.count && found == nullptr; ++k) {
        if (std::strcmp(span.rows[k].name, names[i]) == 0) found = &span.rows[k];
      }
    }
    if (found == nullptr) {
      ++unmatched;
      continue;
    }
    BuiltinFunction_Add(found->name, found->handler, found->argc, found->flag);
    ++added;
  }
  size_t rows = 0;
  for (const BuiltinRowSpan& span : spans) rows += span.count;
  // A name listed twice adds its row twice, so added can exceed rows; the branch keeps the
  // unsigned difference from wrapping.
  return unmatched + (rows > added ? rows - added : added - rows);
}

void Result_Real(RValue& result, double d) {
  Value_SetReal(&result, d);
  result.flags = 0;  // a plain number: no flag of what the result held before survives
}
void Result_Bool(RValue& result, bool b) { Result_Real(result, b ? 1.0 : 0.0); }
void Result_Undefined(RValue& result) { Value_SetUndefined(&result); }
void Result_String(RValue& result, const char* text) { Value_SetString(&result, text != nullptr ? text : ""); }
void Result_Text(RValue& result, const char* text) { Value_SetString(&result, text); }

namespace {

struct Group {
  const char* label;
  std::vector<RZLRegistrar> registrars;
  std::vector<RZLRegistrar> late;
};

// A function-local static is built on first use, so a registrar handed in during static
// initialisation finds the groups ready. The labels must stay in the order of RZLFunctionGroup,
// whose values index this vector.
std::vector<Group>& Groups() {
  static std::vector<Group> groups = [] {
    const char* labels[] = {"HighScore..", "Game..",  "Math..",  "Graphic..", "Action..",    "File..",
                            "Resource..",  "Interaction..", "3D..", "Particle..", "Misc..",   "DS..",
                            "Sound..",     "Physics..", "Gamepad..", "Buffers..", "Networking..", "Shaders..",
                            "Tavi.."};
    std::vector<Group> made;
    for (const char* label : labels) made.push_back(Group{label, {}, {}});
    return made;
  }();
  return groups;
}

}  // namespace

namespace {

// Compares within one list only: a registrar handed in as both ordinary and late runs twice.
void AddOnce(std::vector<RZLRegistrar>& list, RZLRegistrar registrar) {
  for (RZLRegistrar r : list) {
    if (r == registrar) return;
  }
  list.push_back(registrar);
}

}  // namespace

void RZLFunctions_AddRegistrar(RZLFunctionGroup group, RZLRegistrar registrar) {
  if (group < 0 || group >= kRZLGroupCount || registrar == nullptr) return;
  AddOnce(Groups()[static_cast<size_t>(group)].registrars, registrar);
}

void RZLFunctions_AddLateRegistrar(RZLFunctionGroup group, RZLRegistrar registrar) {
  if (group < 0 || group >= kRZLGroupCount || registrar == nullptr) return;
  AddOnce(Groups()[static_cast<size_t>(group)].late, registrar);
}

const char* RZLFunctions_GroupLabel(RZLFunctionGroup group) {
  if (group < 0 || group >= kRZLGroupCount) return "";
  return Groups()[static_cast<size_t>(group)].label;
}

void InitRZLFunctions() {
  for (const Group& g : Groups()) {
    StartupConsole.Output("%s", g.label);
    // A registrar must not add to the list being run, as growing the vector would invalidate this
    // loop.
    for (RZLRegistrar r : g.registrars) r();
    for (RZLRegistrar r : g.late) r();
  }
  StartupConsole.Output("Fini\n");
}

// Writing the real 0 releases the old contents; the integer then goes in directly, keeping all 64
// bits where a double is exact only to 2^53.
void Result_Int64(RValue& result, int64_t i) {
  Value_SetReal(&result, 0);
  result.v64 = i;
  result.kind = VALUE_INT64;
}

// The old contents are released before values is read, so values must not point into them.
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

void Result_BoolValue(RValue& result, bool b) {
  Result_Real(result, b ? 1.0 : 0.0);
  // Only the kind changes; the payload stays the double 1.0 or 0.0.
  result.kind = VALUE_BOOL;
}

void Result_Pointer(RValue& result, void* pointer) {
  Value_Free(&result);
  // Zeroes the whole 64-bit payload first, so no old bits remain where a pointer is narrower.
  result.v64 = 0;
  result.ptr = pointer;
  result.flags = 0;
  result.kind = VALUE_PTR;
}

void Result_Null(RValue& result) {
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_NULL;
}

void Result_Object(RValue& result, KWObjectBase* object) {
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_OBJECT;
  result.obj = object;
}

void Result_Copy(RValue& result, const RValue* value) {
  // Copied aside first: the value may be the result or live inside what the result holds.
  RValue held;
  Value_Clear(&held);
  Value_Copy(&held, value);
  Value_Free(&result);
  result = held;
  // An array owned by the local copy would otherwise keep the address of a dead stack variable as
  // its owner.
  if (result.Kind() == VALUE_ARRAY && result.arr != nullptr && result.arr->owner == &held) result.arr->owner = &result;
}

void Result_Take(RValue& result, RValue* value) {
  // Without this exit the release below would destroy the very value being taken.
  if (value == &result) return;
  Value_Free(&result);
  result = *value;
  if (result.Kind() == VALUE_ARRAY && result.arr != nullptr && result.arr->owner == value) result.arr->owner = &result;
  // Cleared, not freed: the references now belong to the result.
  Value_Clear(value);
}

ValueArray* Result_NewArray(RValue& result) {
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_ARRAY;
  result.arr = Array_Create(&result);
  return result.arr;
}

char* Result_StringOfLength(RValue& result, size_t n) {
  SharedString* s = SharedString_NewOfLength(static_cast<int32_t>(n));
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_STRING;
  result.str = s;
  return s->m_text;
}

void Result_AdoptText(RValue& result, char* block) {
  auto* s = static_cast<SharedString*>(Memory_Alloc(sizeof(SharedString)));
  s->m_text = block;
  s->m_refCount = 1;
  // The length is a byte count; a null block gives length 0 and a string without text.
  s->m_length = block != nullptr ? static_cast<int32_t>(std::strlen(block)) : 0;
  Value_Free(&result);
  Value_Clear(&result);
  result.kind = VALUE_STRING;
  result.str = s;
}
