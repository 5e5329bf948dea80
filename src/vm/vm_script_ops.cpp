// The script-object forms of the arithmetic, bitwise, comparison and conversion instructions: the
// operands go through the object runtime's conversions and failures become script exceptions.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "runtime/js_exception.h"
#include "runtime/services.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "vm/vm_script_ops.h"

// Decodes one stack operand and reports in bytes how far the caller must step to reach the next
// one. Strings and vars are copied without adding a reference; the operators below free the value
// once done with it, as though the slot's reference had moved there.
RValue VM_ReadTypedValue(int32_t type, const uint8_t* p, int32_t* bytes) {
  RValue v;
  v.v64 = 0;
  v.flags = 0;
  // A type the switch does not list keeps this kind and a size of 0, so the operators below raise
  // their ReferenceError for it.
  v.kind = VALUE_UNSET;
  *bytes = VM_StackSize(type);
  switch (type) {
    case kVMDouble:
      v.real = VM_Read<double>(p);
      v.kind = VALUE_REAL;
      break;
    case kVMFloat:
      v.real = VM_Read<float>(p);
      v.kind = VALUE_REAL;
      break;
    case kVMInt:
      v.real = VM_Read<int32_t>(p);
      v.kind = VALUE_REAL;
      break;
    case kVMLong:
      // A double holds 53 significant bits, so large 64-bit integers round here: 9007199254740993
      // becomes 9007199254740992.
      v.real = static_cast<double>(VM_Read<int64_t>(p));
      v.kind = VALUE_REAL;
      break;
    case kVMBool:
      v.real = VM_Read<int32_t>(p) != 0 ? 1 : 0;
      v.kind = VALUE_BOOL;
      break;
    case kVMVar:
      // The slot's own kind replaces the default, so a var can also arrive here as VALUE_UNSET and
      // take the missing-variable path.
      std::memcpy(&v, p, sizeof v);
      break;
    case kVMString:
      v.str = VM_Read<SharedString*>(p);
      v.kind = VALUE_STRING;
      break;
    // Undefined occupies no stack space. With it as the right operand, the left one is read from
    // the very same address.
    case kVMUndefinedValue:
      v.kind = VALUE_UNDEFINED;
      *bytes = 0;
      break;
    default:
      *bytes = 0;
      break;
  }
  return v;
}

namespace {

// The stack grows downwards. The copy is bitwise and adds no reference, so a string in v belongs
// to the stack afterwards and the caller must not free it.
uint8_t* PushValue(uint8_t* end, const RValue& v) {
  end -= 16;
  std::memcpy(end, &v, sizeof v);
  return end;
}

// Meant for values that have already been converted: anything but VALUE_REAL yields NaN, even a
// VALUE_BOOL whose real field holds 1.
double NumberOf(const RValue& v) { return v.Kind() == VALUE_REAL ? v.real : std::numeric_limits<double>::quiet_NaN(); }

double CanonicalNaN() {
  // Every bit but the sign is set, which gives one fixed quiet NaN. Arithmetic may otherwise
  // produce NaNs that differ in sign or payload.
  const uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
  double d;
  std::memcpy(&d, &bits, 8);
  return d;
}

// Converts with `convert`; 0 done, 1 failed, 2 an exception is pending.
template <typename F>
int32_t Convert(F convert, RValue* out, const RValue* in) {
  Value_Clear(out);
  return convert(out, in);
}

// What a binary operator says when an operand is missing or does not convert.
struct BinaryTexts {
  const char* unsetLeft;
  const char* unsetRight;
  const char* convertLeft;
  const char* convertRight;
};

// The slot picks the operator; the mode matters only for slot 12, whose two forms have their own
// wording.
BinaryTexts TextsOf(int32_t slot, uint32_t mode) {
  switch (slot) {
    case 12:
      return mode == 1 ? BinaryTexts{"could not find variable before '+' operator",
                                     "could not find variable after '+' operator",
                                     "Could not convert left-hand-side of add operator to a number",
                                     "Could not convert right-hand-side of add operator to a number"}
                       : BinaryTexts{"could not find variable before '+'", "could not find variable after '+'",
                                     "Could not convert left-hand-side of add operator to a number # 2",
                                     "Could not convert right-hand-side of add operator to a number # 2"};
    case 13:
      return {"could not find variable before '-'", "could not find variable after '-'",
              "Could not convert left-hand-side of subtraction operator to a number",
              "Could not convert right-hand-side of subtraction operator to a number"};
    case 8:
      return {"could not find lhs variable on multiply", "could not find lhs variable on multiply",
              "Could not convert left-hand-side of '*' operator to a number",
              "Could not convert right-hand-side of '*' operator to a number"};
    case 9:
      return {"could not find lhs variable on div", "could not find lhs variable on div",
              "DoDiv - could not convert lhs expr to a number", "DoDiv - could not convert rhs expr to a number"};
    case 11:
      return {"could not find lhs variable on mod", "could not find lhs variable on mod",
              "Could not convert left-hand-side of '%' operator to a number",
              "Could not convert right-hand-side of '%' operator to a number"};
    case 14:
      return {"could not find variable before '&'", "could not find variable after '&'",
              "DoAnd - could not convert lhs expr to a number", "DoAnd - could not convert rhs expr to a number"};
    case 15:
      return {"could not find variable before '|'", "could not find variable after '|'",
              "DoOr - could not convert lhs expr to a number", "DoOr - could not convert rhs expr to a number"};
    case 16:
      return {"could not find variable before '^'", "could not find variable after '^'",
              "DoXor - could not convert lhs expr to a number", "DoXor - could not convert rhs expr to a number"};
    case 19:
      return {"could not find variable before '<<'", "could not find variable after '<<'",
              "DoShl - could not convert lhs expr to a number", "DoShl - could not convert rhs expr to a number"};
    default:
      return {"could not find variable before '>>'", "could not find variable after '>>'",
              "DoShr - could not convert lhs expr to a number", "DoShr - could not convert rhs expr to a number"};
  }
}

// Converts the left operand, then the right; false when either failed (a plain failure throws the
// operator's TypeError, a pending exception stays as it is).
template <typename L, typename R>
bool ConvertPair(L toLeft, R toRight, RValue* a, const RValue* left, RValue* b, const RValue* right,
                 const BinaryTexts& texts) {
  const int32_t ra = Convert(toLeft, a, left);
  if (ra == 1) JS_ThrowTypeError(texts.convertLeft);
  // Stopping here keeps the right operand's conversion from running after the left has failed, so
  // it can neither have side effects nor raise a second exception.
  if (ra != 0) return false;
  const int32_t rb = Convert(toRight, b, right);
  if (rb == 1) JS_ThrowTypeError(texts.convertRight);
  return rb == 0;
}

}  // namespace

// The right operand lies on top of the stack and the left beneath it. Once both are popped, every
// path ends by pushing one 16-byte value, so the stack depth does not depend on whether an
// exception was raised.
uint8_t* VM_ScriptBinary(uint32_t word, uint8_t* sp) {
  int32_t rb = 0;
  int32_t lb = 0;
  RValue right = VM_ReadTypedValue(VM_FirstType(word), sp, &rb);
  RValue left = VM_ReadTypedValue(VM_SecondType(word), sp + rb, &lb);
  uint8_t* end = sp + rb + lb;
  // This 0 is what gets pushed when an operand is missing or a conversion fails.
  RValue result = Value_Real(0);
  const int32_t slot = VM_SlotOf(word);
  const uint32_t mode = (word >> 8) & 0xF;
  // Releases the operands and pushes the result, which is not freed because its reference passes
  // to the stack. Paths that run after a and b exist must use done instead, which frees those two
  // first.
  auto finish = [&]() {
    Value_Free(&left);
    Value_Free(&right);
    return PushValue(end, result);
  };
  const BinaryTexts texts = TextsOf(slot, mode);
  if (left.Kind() == VALUE_UNSET || right.Kind() == VALUE_UNSET) {
    // When both operands are missing, the left one is reported.
    JS_ThrowReferenceError(left.Kind() == VALUE_UNSET ? texts.unsetLeft : texts.unsetRight);
    return finish();
  }
  RValue a;
  RValue b;
  Value_Clear(&a);
  Value_Clear(&b);
  auto done = [&]() {
    Value_Free(&a);
    Value_Free(&b);
    return finish();
  };
  auto numbers = [&]() -> bool { return ConvertPair(&F_JS_ToNumber, &F_JS_ToNumber, &a, &left, &b, &right, texts); };
  // Only this form of add can concatenate; the other modes of slot 12 go straight to numbers. For
  // "1" and 2, mode 1 gives "12" while the others give 3.
  if (slot == 12 && mode == 1) {
    RValue pa;
    RValue pb;
    Value_Clear(&pa);
    Value_Clear(&pb);
    const BinaryTexts primitive{texts.unsetLeft, texts.unsetRight,
                                "Could not convert left-hand-side of add operator to a primitive",
                                "Could not convert right-hand-side of add operator to a primitive"};
    auto toPrimitive = [](RValue* out, const RValue* in) { return F_JS_ToPrimitive(out, in, VALUE_UNSET); };
    if (!ConvertPair(toPrimitive, toPrimitive, &pa, &left, &pb, &right, primitive)) {
      Value_Free(&pa);
      Value_Free(&pb);
      return done();
    }
    // The test looks at the primitives rather than the original operands, so an object that
    // converts to "a" also concatenates: adding 1 gives "a1". One string on either side is enough.
    if (pa.Kind() == VALUE_STRING || pb.Kind() == VALUE_STRING) {
      if (Convert(&F_JS_ToString, &a, &pa) == 0 && Convert(&F_JS_ToString, &b, &pb) == 0) {
        // Null text counts as empty, since building a std::string from a null pointer is
        // undefined.
        const std::string joined = std::string(Value_GetText(&a) != nullptr ? Value_GetText(&a) : "") +
                                   (Value_GetText(&b) != nullptr ? Value_GetText(&b) : "");
        Value_CreateString(&result, joined.c_str());
      }
    } else if (ConvertPair(&F_JS_ToNumber, &F_JS_ToNumber, &a, &pa, &b, &pb, texts)) {
      result = Value_Real(NumberOf(a) + NumberOf(b));
    }
    Value_Free(&pa);
    Value_Free(&pb);
    return done();
  }
  if (slot >= 14 && slot != 17 && slot != 18) {
    // Bitwise and shifts over 32-bit integers.
    const bool unsignedShift = slot == 20 && (word & 0x8000u) != 0;
    if (!ConvertPair(unsignedShift ? &F_JS_ToUint32 : &F_JS_ToInt32, slot == 20 ? &F_JS_ToUint32 : &F_JS_ToInt32, &a,
                     &left, &b, &right, texts)) {
      return done();
    }
    const double x = NumberOf(a);
    const double y = NumberOf(b);
    // Both casts pass through int64_t because an unsigned conversion can yield up to 4294967295,
    // and casting a double straight to an int32_t that cannot hold it is undefined.
    const auto xi = static_cast<int32_t>(static_cast<int64_t>(x));
    const auto yu = static_cast<uint32_t>(static_cast<int64_t>(y));
    double r = 0;
    switch (slot) {
      case 14:
        r = xi & static_cast<int32_t>(yu);
        break;
      case 15:
        r = xi | static_cast<int32_t>(yu);
        break;
      case 16:
        r = xi ^ static_cast<int32_t>(yu);
        break;
      case 19:
        // Shifting as unsigned avoids overflowing a signed value, and the mask keeps the count
        // below 32, as C++ requires. So 1 shifted by 33 moves one place and gives 2, while 1
        // shifted by 31 wraps to -2147483648.
        r = static_cast<int32_t>(static_cast<uint32_t>(xi) << (yu & 31));
        break;
      default:
        // The unsigned form starts again from x, because xi has already been narrowed to a signed
        // value.
        r = unsignedShift ? static_cast<double>(static_cast<uint32_t>(static_cast<int64_t>(x)) >> (yu & 31))
                          : static_cast<double>(xi >> (yu & 31));
        break;
    }
    result = Value_Real(r);
    return done();
  }
  if (!numbers()) return done();
  const double x = NumberOf(a);
  const double y = NumberOf(b);
  switch (slot) {
    case 12:
      result = Value_Real(x + y);
      break;
    case 13:
      result = Value_Real(x - y);
      break;
    case 8:
      result = Value_Real(x * y);
      break;
    case 9:
      result = Value_Real(x / y);
      break;
    default:  // mod, the ECMAScript remainder
      // The order of these tests matters: 0 mod 0 must be caught here as NaN before the next
      // branch returns a zero x unchanged. Past both branches, fmod keeps the sign of the
      // dividend, so -7 mod 3 is -1.
      if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) {
        result = Value_Real(CanonicalNaN());
      } else if (std::isinf(y) || x == 0) {
        result = Value_Real(x);
      } else {
        result = Value_Real(std::fmod(x, y));
      }
      break;
  }
  return done();
}

uint8_t* VM_ScriptUnary(uint32_t word, uint8_t* sp) {
  int32_t bytes = 0;
  RValue value = VM_ReadTypedValue(VM_FirstType(word), sp, &bytes);
  uint8_t* end = sp + bytes;
  const uint32_t mode = (word >> 8) & 0xF;
  RValue converted;
  Value_Clear(&converted);
  RValue result = Value_Real(0);
  // Logical not pushes an 8-byte slot holding an int32, unlike the 16-byte value of the other
  // unary forms. A missing operand counts as false, so 1 is pushed along with the exception.
  if (VM_SlotOf(word) == 18 && mode == 1) {
    if (value.Kind() == VALUE_UNSET) JS_ThrowReferenceError("could not find lhs variable in logical not");
    const bool truth = value.Kind() != VALUE_UNSET && JS_ToBoolean(&value);
    Value_Free(&value);
    end -= 8;
    // Clears the whole slot first, since the next write covers just four of its eight bytes and
    // would leave old stack data in the rest.
    VM_Write<int64_t>(end, 0);
    VM_Write<int32_t>(end, truth ? 0 : 1);
    return end;
  }
  const bool toInt = VM_SlotOf(word) == 18;
  if (value.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(toInt ? "could not find lhs variable in binary not"
                           : mode == 2 ? "could not find lhs variable in unary - #2"
                                       : "could not find lhs variable in unary-");
    return PushValue(end, result);
  }
  const int32_t r = toInt ? F_JS_ToInt32(&converted, &value) : F_JS_ToNumber(&converted, &value);
  if (r == 1) JS_ThrowTypeError(toInt ? "Unary ~ could not convert expr to a number" : "Unary - could not convert expr to a number");
  if (r == 0) {
    const double d = NumberOf(converted);
    if (toInt) {
      // Complements the 32-bit integer, so 5 gives -6.
      result = Value_Real(~static_cast<int32_t>(static_cast<int64_t>(d)));
    } else if (mode == 2) {
      // Mode 2 pushes the converted number with its sign unchanged.
      result = Value_Real(d);
    } else {
      // Negating directly, rather than subtracting from 0, turns 0 into -0 as ECMAScript requires.
      // A NaN is replaced because negation may flip its sign bit.
      const double n = -d;
      result = Value_Real(std::isnan(n) ? CanonicalNaN() : n);
    }
  }
  Value_Free(&converted);
  Value_Free(&value);
  return PushValue(end, result);
}

// Handles three groups by kind: 7 to 10 are ordering, 11 is the 'in' test and the rest are
// equality. All of them push an 8-byte boolean, which stays false if an exception stops the work.
uint8_t* VM_ScriptSet(uint32_t word, uint8_t* sp) {
  const int32_t kind = static_cast<int32_t>((word >> 8) & 0xF);
  int32_t rb = 0;
  int32_t lb = 0;
  RValue right = VM_ReadTypedValue(VM_FirstType(word), sp, &rb);
  RValue left = VM_ReadTypedValue(VM_SecondType(word), sp + rb, &lb);
  uint8_t* end = sp + rb + lb;
  bool answer = false;
  RValue r;
  Value_Clear(&r);
  auto push = [&]() {
    Value_Free(&r);
    Value_Free(&left);
    Value_Free(&right);
    end -= 8;
    VM_Write<int64_t>(end, 0);
    VM_Write<int32_t>(end, answer ? 1 : 0);
    return end;
  };
  if (kind >= 7 && kind <= 10) {
    if (left.Kind() == VALUE_UNSET || right.Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError("could not find lhs variable on assignment");
      return push();
    }
    // One less-than test serves four operators. Kind 7 asks left < right and kind 10 negates it
    // for >=; kind 8 asks right < left and kind 9 negates that for <=. For 3 <= 3, 3 < 3 is false,
    // so the answer is true. The flag tells the comparison which side came first in the script
    // despite the swap.
    const bool leftFirst = kind == 7 || kind == 10;
    const RValue* x = leftFirst ? &left : &right;
    const RValue* y = leftFirst ? &right : &left;
    if (JS_RelationalCompare(&r, x, y, leftFirst) != 0) return push();
    // Undefined means the operands are unordered, as with NaN. Leaving before the negation below
    // keeps NaN >= 1 false.
    if (r.Kind() == VALUE_UNDEFINED) return push();
    const bool less = r.Kind() == VALUE_REAL && r.real != 0;
    answer = kind <= 8 ? less : !less;
    return push();
  }
  if (kind == 11) {
    if (left.Kind() == VALUE_UNSET || right.Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError(left.Kind() == VALUE_UNSET ? "could not find variable before 'in'"
                                                        : "could not find variable after 'in'");
      return push();
    }
    // Checked before the left operand is converted, so a bad right side raises its TypeError
    // without running that conversion.
    if (right.Kind() != VALUE_OBJECT || right.obj == nullptr) {
      JS_ThrowTypeError("right-hand side of in operator must be an object");
      return push();
    }
    const int32_t c = F_JS_ToString(&r, &left);
    if (c == 1) JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
    if (c != 0) return push();
    RValue found;
    Value_Clear(&found);
    // The unset kind marks "not found". A property that exists with the value undefined still
    // makes the answer true.
    found.kind = VALUE_UNSET;
    ScriptObj_GetProperty(right.obj, &found, Value_GetText(&r) != nullptr ? Value_GetText(&r) : "");
    answer = found.Kind() != VALUE_UNSET;
    Value_Free(&found);
    return push();
  }
  const bool strict = kind >= 14;
  if (left.Kind() == VALUE_UNSET || right.Kind() == VALUE_UNSET) {
    const bool before = left.Kind() == VALUE_UNSET;
    JS_ThrowReferenceError(strict ? (before ? "could not find variable before '==='/'!=='"
                                            : "could not find variable after '==='/'!=='")
                                  : (before ? "could not find variable before comparison"
                                            : "could not find variable after comparison"));
    return push();
  }
  bool equal = false;
  if (strict) {
    equal = JS_StrictEquals(&left, &right);
  } else {
    // Loose equality may convert operands and so may fail. A failure pushes false even for the
    // not-equal kind, because it leaves before the inversion below.
    if (JS_AbstractEquals(&r, &left, &right) != 0) return push();
    equal = r.Kind() == VALUE_REAL && r.real != 0;
  }
  // Kinds 12 and 14 ask for equality, loose and strict; their counterparts invert it.
  answer = (kind == 12 || kind == 14) ? equal : !equal;
  return push();
}

// Bit 0x100 selects the target: an 8-byte boolean slot when set, otherwise a 16-byte number value.
uint8_t* VM_ScriptConv(uint32_t word, uint8_t* sp) {
  int32_t bytes = 0;
  RValue value = VM_ReadTypedValue(VM_FirstType(word), sp, &bytes);
  uint8_t* end = sp + bytes;
  const bool toBool = (word & 0x100u) != 0;
  // There is no early return: both branches below test for unset again and push false or 0, so the
  // stack still receives its result.
  if (value.Kind() == VALUE_UNSET) JS_ThrowReferenceError("could not find lhs variable on conv");
  if (toBool) {
    const bool truth = value.Kind() != VALUE_UNSET && JS_ToBoolean(&value);
    Value_Free(&value);
    end -= 8;
    VM_Write<int64_t>(end, 0);
    VM_Write<int32_t>(end, truth ? 1 : 0);
    return end;
  }
  RValue number;
  Value_Clear(&number);
  RValue result = Value_Real(0);
  if (value.Kind() != VALUE_UNSET) {
    const int32_t r = F_JS_ToNumber(&number, &value);
    if (r == 1) JS_ThrowTypeError("DoConv - could not convert expr to a number");
    if (r == 0) result = Value_Real(NumberOf(number));
  }
  Value_Free(&number);
  Value_Free(&value);
  return PushValue(end, result);
}
