// The bitwise and logical instructions' typed path: and, or, xor, shl, shr, neg and not.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "vm/vm_handlers.h"
#include "vm/vm_script_ops.h"
#include "vm/vm_typed_texts.h"

namespace {

// kB stands for a raw bool only; a bool inside a value works as kD, so the two follow different
// rules in Bitwise.
enum Work : char { kNone = 0, kD = 'd', kI = 'i', kL = 'l', kB = 'b' };

// Holds no string pointer, unlike its counterpart for arithmetic: Resolve drops strings as it
// meets them, so an Operand here owns nothing.
struct Operand {
  Work work = kNone;
  double d = 0;
  int64_t l = 0;
  bool var = false;
  int32_t bytes = 0;
  VMOperandProblem problem = kVMOperandFine;
};

// A raw float and the types without stack bytes resolve to no working type: they pair with nothing.
Operand Resolve(int32_t type, const uint8_t* p) {
  Operand o;
  o.bytes = VM_StackSize(type);
  switch (type) {
    case kVMDouble:
      o.work = kD;
      o.d = VM_Read<double>(p);
      return o;
    case kVMInt:
      o.work = kI;
      o.l = VM_Read<int32_t>(p);
      return o;
    case kVMBool:
      o.work = kB;
      o.l = VM_Read<int32_t>(p);
      return o;
    case kVMLong:
      o.work = kL;
      o.l = VM_Read<int64_t>(p);
      return o;
    case kVMString:
      // No operation here takes a string, so its reference is dropped at once and the failing path
      // has nothing left to release.
      SharedString_Drop(VM_Read<SharedString*>(p));
      o.problem = kVMOperandString;
      return o;
    case kVMVar: {
      RValue v;
      std::memcpy(&v, p, sizeof v);
      o.var = true;
      o.problem = VM_KindProblem(v.Kind());
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          // Because bools in values are read as doubles, combining two of them with and, or or xor
          // gives a real and not a bool.
          o.work = kD;
          o.d = v.real;
          return o;
        case VALUE_INT32:
          o.work = kI;
          o.l = v.v32;
          return o;
        case VALUE_INT64:
          o.work = kL;
          o.l = v.v64;
          return o;
        default:
          // The reason for the refusal was already taken from the kind above, so the value can go
          // before the error is raised.
          Value_Free(&v);
          return o;
      }
    }
    default:
      return o;
  }
}

int64_t Truncated(double d) {
  // NaN fails the comparison and so lands here as 0; infinities and sizes from 9.2e18 up take the
  // int64 limit of their sign. Smaller numbers lose their fraction: -3.7 becomes -3.
  if (!(std::fabs(d) < 9.2e18)) return d != d ? 0 : (d < 0 ? INT64_MIN : INT64_MAX);
  return static_cast<int64_t>(d);
}
int64_t Int64Of(const Operand& o) { return o.work == kD ? Truncated(o.d) : o.l; }

uint8_t* Store(uint8_t* end, bool var, Work work, double d, int64_t l) {
  if (var) {
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    if (work == kD) {
      v.real = d;
      v.kind = VALUE_REAL;
    } else if (work == kL) {
      v.v64 = l;
      v.kind = VALUE_INT64;
    } else if (work == kB) {
      // A bool inside a value keeps its number in the real field, matching how Resolve reads it.
      v.real = static_cast<double>(l);
      v.kind = VALUE_BOOL;
    } else {
      v.v32 = static_cast<int32_t>(l);
      v.kind = VALUE_INT32;
    }
    end -= 16;
    std::memcpy(end, &v, sizeof v);
    return end;
  }
  end -= 8;
  // An int32 or bool result covers four of the eight bytes, so the rest are cleared first.
  VM_Write<int64_t>(end, 0);
  if (work == kD) {
    VM_Write<double>(end, d);
  } else if (work == kL) {
    VM_Write<int64_t>(end, l);
  } else {
    VM_Write<int32_t>(end, static_cast<int32_t>(static_cast<uint64_t>(l)));
  }
  return end;
}

// kAnd to kXor must stay ahead of the shifts, since Bitwise separates the two groups with op <=
// kXor; kSlots follows the same order.
enum Op { kAnd, kOr, kXor, kShl, kShr };
// The handlers' slots, for their texts.
constexpr int32_t kSlots[] = {14, 15, 16, 19, 20};

uint64_t Shift64(Op op, uint64_t value, int64_t count, bool clearTop) {
  // Only the low 8 bits of the count matter: 256 shifts by 0, while -1 becomes 255 and moves every
  // bit out. Counts of 64 and more are answered by hand, as C++ leaves such shifts undefined.
  const int64_t n = count & 0xFF;
  uint64_t out;
  if (op == kShl) {
    out = n >= 64 ? 0 : value << n;
  } else {
    const auto s = static_cast<int64_t>(value);
    // The right shift copies the sign, so a negative number shifted by 64 or more ends at -1 and
    // others at 0.
    out = static_cast<uint64_t>(n >= 64 ? (s < 0 ? -1 : 0) : s >> n);
    // Clears bit 63 alone, after the signed shift: -8 shifted by 1 is -4, and then
    // 9223372036854775804.
    if (clearTop) out &= ~(uint64_t{1} << 63);
  }
  return out;
}

uint8_t* Bitwise(Op op, uint32_t word, uint8_t* sp) {
  Operand right = Resolve(VM_FirstType(word), sp);
  Operand left = Resolve(VM_SecondType(word), sp + right.bytes);
  uint8_t* end = sp + right.bytes + left.bytes;
  const bool var = left.var || right.var;
  // Unlike the arithmetic version this releases nothing. It still stores a zero, so the stack
  // keeps the shape of a finished instruction.
  auto fail = [&](const std::string& text) {
    VM_Error("%s", text.c_str());
    return Store(end, var, kD, 0, 0);
  };
  const std::string pairError = VM_PairText(kSlots[op]);
  // The top operand is resolved first, so its fault is the one told.
  if (right.problem != kVMOperandFine || left.problem != kVMOperandFine) {
    const bool top = right.problem != kVMOperandFine;
    const Operand& bad = top ? right : left;
    return fail(VM_OperandText(kSlots[op], top, bad.var, bad.problem));
  }
  const Work l = left.work;
  const Work r = right.work;
  if (l == kNone || r == kNone) return fail(pairError);
  // Bools: logical forms, and mixed with doubles for and/or.
  if (l == kB || r == kB) {
    // Two raw bools are compared as truth values, so any nonzero number counts as true and the
    // answer is 0 or 1. Shifts of bools fall through to the pair error.
    if (l == kB && r == kB && op <= kXor) {
      const bool a = left.l != 0;
      const bool b = right.l != 0;
      return Store(end, var, kB, 0, op == kAnd ? (a && b) : op == kOr ? (a || b) : (a != b));
    }
    if ((l == kB && r == kD) || (l == kD && r == kB)) {
      if (op == kAnd || op == kOr) {
        auto bits = [&](const Operand& o) -> int64_t {
          if (o.work == kD) return Truncated(o.d);
          // For and, the bool's stored number is used as it is; for or, only exactly 1 counts as
          // set. True or 4.7 becomes 1 | 4 and gives 5.0.
          return op == kAnd ? o.l : (o.l == 1 ? 1 : 0);
        };
        const int64_t v = op == kAnd ? (bits(left) & bits(right)) : (bits(left) | bits(right));
        return Store(end, var, kD, static_cast<double>(v), 0);
      }
    }
    return fail(pairError);
  }
  const bool shr = op == kShr;
  // Bit 15 of the instruction word asks a right shift to clear the top bit of its result; the
  // other operations ignore it.
  const bool clearTop = (word & 0x8000u) != 0;
  if (op <= kXor) {
    // Only a pair of int32 stays in 32 bits. Otherwise an int32 is widened with its sign, and a
    // double is truncated: 6.9 and 3 gives 2.0.
    if (l == kI && r == kI) {
      const auto a = static_cast<uint32_t>(left.l);
      const auto b = static_cast<uint32_t>(right.l);
      const uint32_t v = op == kAnd ? a & b : op == kOr ? a | b : a ^ b;
      return Store(end, var, kI, 0, static_cast<int32_t>(v));
    }
    const auto a = static_cast<uint64_t>(Int64Of(left));
    const auto b = static_cast<uint64_t>(Int64Of(right));
    const auto v = static_cast<int64_t>(op == kAnd ? a & b : op == kOr ? a | b : a ^ b);
    if (l == kD || r == kD) return Store(end, var, kD, static_cast<double>(v), 0);
    return Store(end, var, kL, 0, v);
  }
  // Shifts: 32 bits for an int32 left with an int32 or double count, else 64.
  if (l == kI && (r == kI || r == kD)) {
    // Keeps the count within 0 to 31, so 33 shifts by 1 and -1 by 31. With an int64 count an int32
    // left goes to Shift64 instead and is shifted as 64 bits.
    const int64_t count = Int64Of(right) & 31;
    uint32_t v;
    if (shr) {
      v = static_cast<uint32_t>(static_cast<int32_t>(left.l) >> count);
      if (clearTop) v &= 0x7FFFFFFFu;
    } else {
      // Shifting the unsigned form simply loses the bits that pass the top, without signed
      // overflow.
      v = static_cast<uint32_t>(left.l) << count;
    }
    if (r == kD) {
      // With a double count a right shift is read as unsigned: -8 shifted by 1.0 gives
      // 4294967292.0 unless the top bit is cleared, while an int32 count gives -4. Left shifts
      // stay signed in both cases.
      return Store(end, var, kD, shr ? static_cast<double>(v) : static_cast<double>(static_cast<int32_t>(v)), 0);
    }
    return Store(end, var, kI, 0, static_cast<int32_t>(v));
  }
  const uint64_t v = Shift64(op, static_cast<uint64_t>(Int64Of(left)), Int64Of(right), clearTop);
  if (l == kD || r == kD) {
    // The same split in 64 bits: a right shift is converted as unsigned, a left shift as signed. A
    // double left is truncated first, so 5.9 shifted left by 2 is 20.0.
    return Store(end, var, kD, shr ? static_cast<double>(v) : static_cast<double>(static_cast<int64_t>(v)), 0);
  }
  return Store(end, var, kL, 0, static_cast<int64_t>(v));
}

}  // namespace

uint8_t* DoAnd(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
  // Checked before Bitwise, which would resolve the operands by type and free those it cannot use.
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  return Bitwise(kAnd, word, sp);
}
uint8_t* DoOr(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  return Bitwise(kOr, word, sp);
}
uint8_t* DoXor(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  return Bitwise(kXor, word, sp);
}
uint8_t* DoShl(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  return Bitwise(kShl, word, sp);
}
uint8_t* DoShr(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) {
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  return Bitwise(kShr, word, sp);
}

namespace {

// neg and not: in place, the type kept.
uint8_t* Unary(bool negate, uint32_t word, uint8_t* sp) {
  // The handler-table slots of neg and not, used to pick the error text.
  const int32_t slot = negate ? 17 : 18;
  switch (VM_FirstType(word)) {
    case kVMDouble: {
      const double d = VM_Read<double>(sp);
      // The complement works on the truncated number: not 5.7 is ~5, so -6.
      VM_Write<double>(sp, negate ? -d : static_cast<double>(~Truncated(d)));
      return sp;
    }
    case kVMFloat: {
      const float f = VM_Read<float>(sp);
      // NaN and anything outside the int32 range count as 0 before the complement, so not of them
      // gives -1.0; this also avoids an undefined cast.
      const int32_t i = std::fabs(f) < 2147483648.0f ? static_cast<int32_t>(f) : 0;
      VM_Write<float>(sp, negate ? -f : static_cast<float>(~i));
      return sp;
    }
    case kVMInt: {
      const auto i = static_cast<uint32_t>(VM_Read<int32_t>(sp));
      // Negating through unsigned lets the smallest int32 wrap to itself.
      VM_Write<int32_t>(sp, static_cast<int32_t>(negate ? 0u - i : ~i));
      return sp;
    }
    case kVMBool: {
      const int32_t i = VM_Read<int32_t>(sp);
      // For a raw bool not is logical, turning 0 into 1 and everything else into 0, whereas neg is
      // numeric and turns 1 into -1.
      VM_Write<int32_t>(sp, negate ? static_cast<int32_t>(0u - static_cast<uint32_t>(i)) : (i == 0 ? 1 : 0));
      return sp;
    }
    case kVMLong: {
      const auto l = static_cast<uint64_t>(VM_Read<int64_t>(sp));
      VM_Write<int64_t>(sp, static_cast<int64_t>(negate ? 0 - l : ~l));
      return sp;
    }
    case kVMString:
      // The string is neither dropped nor replaced: sp is unchanged, so the stack still holds the
      // reference.
      VM_Error("%s", VM_OperandText(slot, true, false, kVMOperandString).c_str());
      return sp;
    case kVMVar: {
      RValue v;
      std::memcpy(&v, sp, sizeof v);
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          v.real = negate ? -v.real : static_cast<double>(~Truncated(v.real));
          break;
        case VALUE_INT32:
          v.v32 = static_cast<int32_t>(negate ? 0u - static_cast<uint32_t>(v.v32) : ~static_cast<uint32_t>(v.v32));
          break;
        case VALUE_INT64:
          v.v64 = static_cast<int64_t>(negate ? 0 - static_cast<uint64_t>(v.v64) : ~static_cast<uint64_t>(v.v64));
          break;
        default:
          // The refused value stays on the stack as it was and is not freed here, unlike in the
          // two-operand path.
          VM_Error("%s", VM_OperandText(slot, true, true, VM_KindProblem(v.Kind())).c_str());
          return sp;
      }
      std::memcpy(sp, &v, sizeof v);
      return sp;
    }
    default:
      return sp;
  }
}

}  // namespace

uint8_t* DoNeg(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  (void)ctx;
  // Bits 8 to 11 of the word hold the mode; 1 and 2 hand the whole instruction to VM_ScriptUnary,
  // and any other mode takes the typed path.
  if (((word >> 8) & 0xF) == 1 || ((word >> 8) & 0xF) == 2) return VM_ScriptUnary(word, sp);
  return Unary(true, word, sp);
}

uint8_t* DoNot(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  (void)ctx;
  if (((word >> 8) & 0xF) == 1 || ((word >> 8) & 0xF) == 2) return VM_ScriptUnary(word, sp);
  return Unary(false, word, sp);
}
