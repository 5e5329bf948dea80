#include "vm/vm_typed_texts.h"

#include "runtime/value.h"

namespace {

struct HandlerTexts {
  const char* name;
  // Marks of a value of an unusable kind: top operand, second operand.
  const char* kindTop;
  const char* kindSecond;
  // Marks of a refused string: top raw, top in a value, second raw, second in a value.
  const char* stringMarks[4];
};

// By slot 8 to 20. Add and mul take strings, so their string marks are never used.
const HandlerTexts kTexts[] = {
    {"DoMul", "", "", {"::", "::", "::", "::"}},
    {"DoDiv", ":1:", ":2:", {"::", ":1:", "::", "::"}},
    {"DoRem", ":1:", ":2:", {"::", ":1:", "::", "::"}},
    {"DoMod", ":1:", ":2:", {"::", ":1:", "::", "::"}},
    {"DoAdd", ":1:", ":2:", {"::", "::", "::", "::"}},
    {"DoSub", ":1:", ":2:", {"::", "::", "::", "::"}},
    {"DoAnd", ":1:", ":2:", {"::", ":1:", "::", ":2:"}},
    {"DoOr", ":1:", ":2:", {"::", ":1:", ":2:", ":2:"}},
    {"DoXor", ":1:", ":2:", {":1:", ":1:", ":2:", ":2:"}},
    {"DoNeg", ":1:", ":1:", {"::", ":1:", "::", ":1:"}},
    {"DoNot", "::", "::", {"::", "::", "::", "::"}},
    {"DoShl", "::", ":2:", {"::", "::", ":2:", ":2:"}},
    {"DoShr", ":1:", ":2:", {":1:", ":1:", ":2:", ":2:"}},
};

const HandlerTexts& TextsOf(int32_t slot) {
  if (slot < 8 || slot > 20) slot = 12;
  return kTexts[slot - 8];
}

const char* KindText(VMOperandProblem problem) {
  switch (problem) {
    case kVMOperandArray:
      return "illegal array use";
    case kVMOperandPointer:
      return "illegal pointer use";
    case kVMOperandUndefined:
      return "undefined value";
    default:
      return "Malformed variable";
  }
}

}  // namespace

VMOperandProblem VM_KindProblem(int32_t kind) {
  switch (kind) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
      return kVMOperandFine;
    case VALUE_STRING:
      return kVMOperandString;
    case VALUE_ARRAY:
      return kVMOperandArray;
    case VALUE_PTR:
      return kVMOperandPointer;
    case VALUE_UNDEFINED:
      return kVMOperandUndefined;
    default:
      return kVMOperandMalformed;
  }
}

std::string VM_OperandText(int32_t slot, bool top, bool inValue, VMOperandProblem problem) {
  const HandlerTexts& t = TextsOf(slot);
  const std::string name = t.name;
  if (problem == kVMOperandString) {
    const char* mark = t.stringMarks[(top ? 0 : 2) + (inValue ? 1 : 0)];
    return name + " " + mark + " Execution Engine - Cannot operate on string type";
  }
  if (slot == 8) {
    // Multiplication names neither itself nor the side.
    if (problem == kVMOperandArray) return top ? "illegal array use" : "Variable is malformed";
    if (problem == kVMOperandMalformed) return "Variable is malformed";
    return KindText(problem);
  }
  // Not reads a pointer or undefined value as malformed.
  if (slot == 18 && problem != kVMOperandArray) problem = kVMOperandMalformed;
  return name + " " + (top ? t.kindTop : t.kindSecond) + " " + KindText(problem);
}

std::string VM_PairText(int32_t slot) {
  // The subtraction's text has always lacked its blank.
  if (slot == 13) return "DoSub:: Execution Error";
  return std::string(TextsOf(slot).name) + " :: Execution Error";
}
