// Helpers the instruction handlers share.
#pragma once
#include <cstdint>

// Text of entry `index` of the archive's string table; null for none (or one that does not end
// inside the image).
const char* VM_StringTableText(int32_t index);
// "push" of a constant type (not ".v"): the operand or the immediate onto the stack.
uint8_t* VM_PushConstant(uint32_t word, uint8_t* sp, const uint8_t* operand);
// The texts ".ds" pushes name while a debugger expression runs (null: none, they read as absent).
void VM_SetDebugStrings(const char* const* texts, int32_t count);
// A comparison of kind 1-6 (<, <=, ==, !=, >=, >) decided on the difference of its numbers
// against the epsilon.
inline bool VM_DecideNumber(int32_t kind, double d, double e) {
  switch (kind) {
    case 1:
      return d < -e;
    case 2:
      return d <= e;
    case 3:
      return d >= -e && d <= e;
    case 4:
      return !(d >= -e && d <= e);
    case 5:
      return d >= -e;
    default:
      return d > e;
  }
}
