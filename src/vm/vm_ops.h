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
// A comparison of kind 1-6 (<, <=, ==, !=, >=, >; any other kind is >) decided on the difference
// of its numbers against the epsilon, without a branch on the kind: the difference falls into one
// case of three tests and each kind is the set of cases it answers true for.
inline bool VM_DecideNumber(int32_t kind, double d, double e) {
  // Bit 0 below, bit 1 not above, bit 2 above: below 3, within 2, above 4, NaN 0; 5 when a
  // negative epsilon makes a difference both below and above.
  const uint32_t c = static_cast<uint32_t>(d < -e) | (static_cast<uint32_t>(d <= e) << 1) |
                     (static_cast<uint32_t>(d > e) << 2);
  // < {3, 5}, <= {2, 3}, == {2}, != {0, 3, 4, 5}, >= {2, 4}, > {4, 5}.
  static constexpr uint8_t kTrue[16] = {0x30, 0x28, 0x0C, 0x04, 0x39, 0x14, 0x30, 0x30,
                                        0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30, 0x30};
  return (((static_cast<uint32_t>(kind) < 16 ? kTrue[kind] : 0x30) >> c) & 1) != 0;
}
// The same answers for code that decides one kind over and over (the run loop's fused forms: the
// kind is the instruction's), a test per kind, the commonest first.
inline bool VM_DecideNumberOfKind(int32_t kind, double d, double e) {
  if (__builtin_expect(kind == 1, 1)) return d < -e;
  switch (kind) {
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
