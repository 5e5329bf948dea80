// The arithmetic instructions' typed path: add, sub, mul, div, mod and rem over doubles, int32,
// int64 and strings (string concatenation and repetition).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "runtime/memory_manager.h"
#include "runtime/string_builtins.h"
#include "vm/vm_handlers.h"
#include "vm/vm_script_ops.h"
#include "vm/vm_typed_texts.h"

namespace {

// The type an operand is worked in, which can differ from how it is stored: a real or bool inside
// a value works as kD. kNone marks an operand that no operation accepts.
enum Work : char { kNone = 0, kD = 'd', kI = 'i', kL = 'l', kS = 's' };

// One popped operand. Only the member named by work is meaningful: d for kD, l for kI and kL, s
// for kS. A kS operand owns the reference the stack held, so each path through Arithmetic must
// release it exactly once.
struct Operand {
  Work work = kNone;
  double d = 0;
  int64_t l = 0;  // int32 values too, sign-extended
  SharedString* s = nullptr;
  // The operand came as a whole RValue; one such operand is enough to make the result an RValue
  // too.
  bool var = false;
  int32_t bytes = 0;
  VMOperandProblem problem = kVMOperandFine;
};

// Reads one operand at p by its type nibble. A raw bool or float and the types without stack bytes
// resolve to no working type: they pair with nothing.
Operand Resolve(int32_t type, const uint8_t* p, bool strings) {
  Operand o;
  // Set before the switch so that even an unusable type tells the caller where the next operand
  // starts and where the result must end.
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
    case kVMLong:
      o.work = kL;
      o.l = VM_Read<int64_t>(p);
      return o;
    case kVMString:
      o.work = kS;
      o.s = VM_Read<SharedString*>(p);
      // The problem is noted but work stays kS, so the failing path still drops the string's
      // reference.
      if (!strings) o.problem = kVMOperandString;
      return o;
    case kVMVar: {
      RValue v;
      std::memcpy(&v, p, sizeof v);
      o.var = true;
      o.problem = VM_KindProblem(v.Kind());
      switch (v.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          o.work = kD;
          o.d = v.real;
          break;
        case VALUE_INT32:
          o.work = kI;
          o.l = v.v32;
          break;
        case VALUE_INT64:
          o.work = kL;
          o.l = v.v64;
          break;
        case VALUE_STRING:
          o.work = kS;
          o.s = v.str;
          // Replaces what VM_KindProblem said, because whether a string is a fault depends on the
          // operation and not on the kind alone.
          o.problem = strings ? kVMOperandFine : kVMOperandString;
          break;
        default:
          // With work left at kNone, Release later skips this operand and the value is not freed
          // twice.
          Value_Free(&v);  // the popped value goes either way
          break;
      }
      return o;
    }
    default:
      return o;
  }
}

void Release(Operand& o) {
  if (o.work == kS) o.s = SharedString_Drop(o.s);
}

// Writes the result ending at `end`: a whole value when either operand was one, else raw.
uint8_t* Store(uint8_t* end, bool var, Work work, double d, int64_t l, SharedString* s) {
  if (var) {
    RValue v;
    // Clears all eight payload bytes first, since an int32 result fills only four of them.
    v.v64 = 0;
    v.flags = 0;
    switch (work) {
      case kD:
        v.real = d;
        v.kind = VALUE_REAL;
        break;
      case kI:
        v.v32 = static_cast<int32_t>(l);
        v.kind = VALUE_INT32;
        break;
      case kL:
        v.v64 = l;
        v.kind = VALUE_INT64;
        break;
      default:
        v.str = s;
        v.kind = s != nullptr ? VALUE_STRING : VALUE_UNDEFINED;
        break;
    }
    end -= 16;
    std::memcpy(end, &v, sizeof v);
    return end;
  }
  // A raw result takes 8 bytes whatever its type, zeroed first for the int32 case. Results are
  // placed back from the end of both operands: a 16-byte value and an 8-byte double end at sp +
  // 24, so a value result starts at sp + 8.
  end -= 8;
  VM_Write<int64_t>(end, 0);
  switch (work) {
    case kD:
      VM_Write<double>(end, d);
      break;
    case kI:
      VM_Write<int32_t>(end, static_cast<int32_t>(l));
      break;
    case kL:
      VM_Write<int64_t>(end, l);
      break;
    default:
      VM_Write<SharedString*>(end, s);
      break;
  }
  return end;
}

double AsDouble(const Operand& o) { return o.work == kD ? o.d : static_cast<double>(o.l); }
// Drops the fraction and never makes an out-of-range cast, which C++ leaves undefined. The
// comparison is negated so that NaN enters the branch too: NaN gives 0, and sizes from 9.2e18 up
// go to the int64 limit of their sign.
int64_t Truncated(const Operand& o) {
  if (o.work != kD) return o.l;
  if (!(std::fabs(o.d) < 9.2e18)) return o.d != o.d ? 0 : (o.d < 0 ? INT64_MIN : INT64_MAX);
  return static_cast<int64_t>(o.d);
}
// Keeps the low 32 bits as a signed number: 2147483648 becomes -2147483648.
int64_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }

// The order matters twice: kSlots is indexed by it, and ArithmeticHandler takes everything up to
// kDiv as having a double fast path.
enum Op { kAdd, kSub, kMul, kDiv, kMod, kRem };
// The handlers' slots, for their texts.
constexpr int32_t kSlots[] = {12, 13, 8, 9, 11, 10};

std::string ExecutionError(Op op) { return VM_PairText(kSlots[op]); }

// Add, sub, mul and div of two doubles (raw, or reals and bools in values): no pair table needed.
inline bool DoubleOperand(int32_t type, const uint8_t* p, double* d, bool* var) {
  // var is only ever raised here, so two calls can share one flag and either operand can set it.
  if (type == kVMDouble) {
    *d = VM_Read<double>(p);
    return true;
  }
  if (type != kVMVar) return false;
  RValue v;
  std::memcpy(&v, p, sizeof v);
  if (v.Kind() != VALUE_REAL && v.Kind() != VALUE_BOOL) return false;
  *d = v.real;
  *var = true;
  return true;
}

// Needs no clearing of the payload as Store does, because a double fills all eight bytes.
inline uint8_t* StoreDouble(uint8_t* end, bool var, double d) {
  if (var) {
    RValue v;
    v.real = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    end -= 16;
    std::memcpy(end, &v, sizeof v);
    return end;
  }
  end -= 8;
  VM_Write<double>(end, d);
  return end;
}

// The double pairs of add, sub, mul and div; null when the pair is another.
template <Op op>
inline uint8_t* DoubleArithmetic(uint32_t word, uint8_t* sp) {
  double a = 0;
  double b = 0;
  bool var = false;
  const int32_t t1 = VM_FirstType(word);
  const int32_t t2 = VM_SecondType(word);
  // The top of the stack is the right operand: for 7 - 2, b is 2 and a is 7. Nothing has been
  // freed or written when this gives up, so Arithmetic can read the same operands afresh.
  if (!DoubleOperand(t1, sp, &b, &var) || !DoubleOperand(t2, sp + VM_StackSize(t1), &a, &var)) return nullptr;
  // Division by zero raises no error here; it yields an infinity or NaN, unlike the integer
  // division in Arithmetic.
  const double r = op == kAdd ? a + b : op == kSub ? a - b : op == kMul ? a * b : a / b;
  return StoreDouble(sp + VM_StackSize(t1) + VM_StackSize(t2), var, r);
}

__attribute__((noinline)) uint8_t* Arithmetic(Op op, uint32_t word, uint8_t* sp) {
  const bool strings = op == kAdd || op == kMul;
  Operand right = Resolve(VM_FirstType(word), sp, strings);
  Operand left = Resolve(VM_SecondType(word), sp + right.bytes, strings);
  uint8_t* end = sp + right.bytes + left.bytes;
  const bool var = left.var || right.var;
  // Common way out of a failed operation: drops any strings, raises the error, and still leaves a
  // zero of the result's width, so the returned stack pointer matches an instruction that popped
  // two operands and pushed one.
  auto fail = [&](const char* text) {
    Release(left);
    Release(right);
    VM_Error("%s", text);
    return Store(end, var, kD, 0, 0, nullptr);
  };
  // The top operand is resolved first, so its fault is the one told.
  if (right.problem != kVMOperandFine || left.problem != kVMOperandFine) {
    const bool top = right.problem != kVMOperandFine;
    const Operand& bad = top ? right : left;
    return fail(VM_OperandText(kSlots[op], top, bad.var, bad.problem).c_str());
  }
  if (left.work == kNone || right.work == kNone) {
    return fail(ExecutionError(op).c_str());
  }
  // Strings: concatenation and repetition.
  if (left.work == kS || right.work == kS) {
    if (op == kAdd && left.work == kS && right.work == kS) {
      // Both texts are copied before either reference is dropped, as a drop may free the text. A
      // null string counts as empty.
      const std::string joined = std::string(left.s != nullptr ? left.s->m_text : "") +
                                 (right.s != nullptr ? right.s->m_text : "");
      SharedString* s = SharedString_New(joined.c_str());
      Release(left);
      Release(right);
      return Store(end, var, kS, 0, 0, s);
    }
    // The count must be on the left and the string on the right: 3 * "ab" gives "ababab". A double
    // count is truncated, so 2.9 repeats twice, and zero or less gives an empty string. An int64
    // count is refused below.
    if (op == kMul && right.work == kS && (left.work == kD || left.work == kI)) {
      const int64_t n = Truncated(left);
      const int64_t length = right.s != nullptr ? right.s->m_length : 0;
      // Sized in 64 bits and held to the string limit before anything is allocated.
      if (n > 0 && length > 0 && (n > kStringMaxBytes || n * length > kStringMaxBytes)) {
        return fail("DoMul :: Execution Error");
      }
      std::string text;
      if (n > 0) {
        text.reserve(static_cast<size_t>(n * length));
        for (int64_t i = 0; i < n; ++i) text.append(right.s->m_text, static_cast<size_t>(length));
      }
      SharedString* s = SharedString_New(text.c_str());
      Release(right);
      return Store(end, var, kS, 0, 0, s);
    }
    return fail(ExecutionError(op).c_str());
  }
  // Numbers: the result type from the pair.
  Work result = kD;
  if (left.work == kD || right.work == kD) {
    // The one pair with a double that yields an int64: 7.5 rem an int64 2 divides 7 by 2 and
    // stores 3.
    result = op == kRem && left.work == kD && right.work == kL ? kL : kD;
  } else if (left.work == kL || right.work == kL) {
    result = kL;
  } else {
    result = kI;
  }
  const bool doubleRight = right.work == kD;
  switch (op) {
    case kAdd:
    case kSub:
    case kMul:
      if (result == kD) {
        const double a = AsDouble(left);
        const double b = AsDouble(right);
        return Store(end, var, kD, op == kAdd ? a + b : op == kSub ? a - b : a * b, 0, nullptr);
      } else {
        // Unsigned arithmetic wraps where signed overflow would be undefined. For int32 the sum is
        // cut afterwards: 2147483647 + 1 becomes -2147483648.
        const auto a = static_cast<uint64_t>(left.l);
        const auto b = static_cast<uint64_t>(right.l);
        int64_t v = static_cast<int64_t>(op == kAdd ? a + b : op == kSub ? a - b : a * b);
        if (result == kI) v = Wrap32(v);
        return Store(end, var, result, 0, v, nullptr);
      }
    case kDiv:
      if (result == kD) return Store(end, var, kD, AsDouble(left) / AsDouble(right), 0, nullptr);
      if (right.l == 0) return fail("DoDiv :: Divide by zero");
      if (result == kI) {
        const int64_t a = Wrap32(left.l);
        const int64_t b = Wrap32(right.l);
        // Dividing by -1 is done as a 64-bit negation, so -2147483648 / -1 gives 2147483648 and
        // wraps back to -2147483648. Other quotients truncate toward zero: -7 / 2 is -3.
        return Store(end, var, kI, 0, Wrap32(b == -1 ? -a : a / b), nullptr);
      }
      // The smallest int64 over -1 wraps to itself instead of trapping.
      return Store(end, var, kL, 0, right.l == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(left.l))
                                                  : left.l / right.l,
                   nullptr);
    case kMod:
      if (result == kD) {
        const double b = AsDouble(right);
        // A double divisor counts as zero below 1e-10 in size; an integer divisor is tested
        // exactly, on its own field.
        if ((doubleRight && std::fabs(b) < 1e-10) || (!doubleRight && right.l == 0)) {
          return fail("DoMod :: Divide by zero");
        }
        return Store(end, var, kD, std::fmod(AsDouble(left), b), 0, nullptr);
      }
      if (right.l == 0) return fail("DoMod :: Divide by zero");
      // The remainder by -1 is 0 for every number, and computing it for the smallest int64 would
      // overflow.
      if (right.l == -1) return Store(end, var, result, 0, 0, nullptr);
      return Store(end, var, result, 0, result == kI ? Wrap32(left.l) % Wrap32(right.l) : left.l % right.l, nullptr);
    case kRem: {
      // rem is the whole quotient, with both sides truncated first: 7 rem 2.9 is 7 / 2, so 3, and
      // a divisor of 0.5 becomes 0 and fails. For an int32 left the truncated double is also cut
      // to 32 bits.
      const int64_t b = doubleRight && left.work == kI ? static_cast<int32_t>(Truncated(right)) : Truncated(right);
      if (b == 0) return fail("DoRem :: Divide by zero");
      const int64_t a = Truncated(left);
      const int64_t q = b == -1 ? static_cast<int64_t>(0 - static_cast<uint64_t>(a)) : a / b;
      if (result == kD) return Store(end, var, kD, static_cast<double>(q), 0, nullptr);
      return Store(end, var, result, 0, result == kI ? Wrap32(q) : q, nullptr);
    }
  }
  return end;
}

// The six arithmetic handlers' one body: script objects first, the double fast path for + - * /.
template <Op op>
[[gnu::always_inline]] inline uint8_t* ArithmeticHandler(uint32_t word, uint8_t* sp) {
  // Must come first: in this mode VM_ScriptBinary does the whole instruction, and the typed path
  // would read the operands by their type nibbles.
  if (VM_ScriptObjectMode(word)) return VM_ScriptBinary(word, sp);
  if constexpr (op <= kDiv) {
    if (uint8_t* out = DoubleArithmetic<op>(word, sp)) return out;
  }
  return Arithmetic(op, word, sp);
}

}  // namespace

// All six return the stack pointer after two operands are popped and one result pushed. The
// operand bytes and the context go unused because the instruction word and the stack carry
// everything needed.
uint8_t* DoAdd(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kAdd>(word, sp); }
uint8_t* DoSub(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kSub>(word, sp); }
uint8_t* DoMul(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kMul>(word, sp); }
uint8_t* DoDiv(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kDiv>(word, sp); }
uint8_t* DoMod(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kMod>(word, sp); }
uint8_t* DoRem(uint32_t word, uint8_t* sp, const uint8_t*, VMExec*) { return ArithmeticHandler<kRem>(word, sp); }
