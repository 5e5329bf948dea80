// "set" with the engine's comparison (kinds 1-6) and "conv" between the stack types.
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale>
#include <sstream>

#include "runtime/math_builtins.h"
#include "vm/vm_handlers.h"
#include "vm/vm_ops.h"
#include "vm/vm_script_ops.h"

namespace {

// A stack operand classified for the engine comparison.
struct Side {
  char cls = 0;  // 'd', 'i', 'l', 'b', 's', 'u' (undefined); 0 none
  double d = 0;
  int64_t l = 0;
  // Borrowed when it comes from a value; ownsString is set only for a raw string operand.
  SharedString* s = nullptr;
  bool ownsString = false;
  RValue var{};  // a ".v" operand, released afterwards
  bool isVar = false;
  // The operand's size on the stack, needed to find the one beneath it: 16 for a value, 8 for a
  // raw type, 0 for an unknown type.
  int32_t bytes = 0;
  // Set for a value whose kind takes no part in comparisons, such as null or unset.
  bool malformed = false;
};

// Reads an operand without moving the stack or taking a reference. What it holds is released later
// by Drop, once for each operand.
Side Take(int32_t type, const uint8_t* p) {
  Side o;
  switch (type) {
    case kVMDouble:
      o.cls = 'd';
      o.d = VM_Read<double>(p);
      o.bytes = 8;
      break;
    case kVMFloat:
      o.bytes = 8;  // no difference with floats
      break;
    case kVMInt:
      o.cls = 'i';
      o.l = VM_Read<int32_t>(p);
      o.bytes = 8;
      break;
    case kVMLong:
      o.cls = 'l';
      o.l = VM_Read<int64_t>(p);
      o.bytes = 8;
      break;
    case kVMBool:
      o.cls = 'b';
      o.l = VM_Read<int32_t>(p);
      o.bytes = 8;
      break;
    case kVMString:
      o.cls = 's';
      o.s = VM_Read<SharedString*>(p);
      o.ownsString = true;
      o.bytes = 8;
      break;
    case kVMVar:
      std::memcpy(&o.var, p, sizeof o.var);
      o.isVar = true;
      o.bytes = 16;
      switch (o.var.Kind()) {
        // A bool inside a value compares as a real number, while a raw bool gets its own class and
        // other rules in Difference.
        case VALUE_REAL:
        case VALUE_BOOL:
          o.cls = 'd';
          o.d = o.var.real;
          break;
        case VALUE_STRING:
          o.cls = 's';
          // ownsString stays false here, because the string goes when the value is freed.
          o.s = o.var.str;
          break;
        case VALUE_ARRAY:
        case VALUE_PTR:
        case VALUE_OBJECT:
          // Identity: the payload's address (the whole pointer on this platform).
          o.cls = 'l';
          o.l = static_cast<int64_t>(reinterpret_cast<intptr_t>(o.var.ptr));
          break;
        case VALUE_INT32:
          o.cls = 'i';
          o.l = o.var.v32;
          break;
        case VALUE_INT64:
          o.cls = 'l';
          o.l = o.var.v64;
          break;
        case VALUE_UNDEFINED:
          o.cls = 'u';
          break;
        default:
          o.malformed = true;
          break;
      }
      break;
    default:
      break;
  }
  return o;
}

// The value is tested first: its string is released along with it and must not be dropped a second
// time.
void Drop(Side& o) {
  if (o.isVar) {
    Value_Free(&o.var);
  } else if (o.ownsString) {
    SharedString_Drop(o.s);
  }
}

// Compares byte by byte, so "B" comes before "a". A null text equals an empty one. The result is
// cut to -1, 0 or 1, as strcmp promises only a sign.
int32_t TextCompare(const SharedString* a, const SharedString* b) {
  const char* x = a != nullptr && a->m_text != nullptr ? a->m_text : nullptr;
  const char* y = b != nullptr && b->m_text != nullptr ? b->m_text : nullptr;
  if (x == nullptr || y == nullptr) {
    const bool xe = x == nullptr || *x == 0;
    const bool ye = y == nullptr || *y == 0;
    if (xe && ye) return 0;
    return 1;  // a null text against a non-empty one
  }
  const int c = std::strcmp(x, y);
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

// The difference of a pair; false when the pair has none. Text pairs answer through *text.
bool Difference(const Side& L, const Side& R, double* out, bool* isText, int32_t* text) {
  *isText = false;
  const char l = L.cls;
  const char r = R.cls;
  // Undefined equals only undefined. Against any other class there is no difference to give, so
  // EngineSet falls back to its default answer.
  if (l == 'u' || r == 'u') {
    *out = 0;
    return l == r;
  }
  // A double against a raw bool is compared by the whole part of the difference: 1.5 against true
  // gives 0.5, cut to 0. A difference that is not finite or doesn't fit 32 bits becomes 0 too,
  // which keeps the cast defined.
  auto trunc32 = [](double v) { return static_cast<double>(static_cast<int32_t>(std::isfinite(v) && std::fabs(v) < 2147483648.0 ? v : 0)); };
  if (l == 'd') {
    if (r == 'd') return *out = L.d - R.d, true;
    if (r == 'i' || r == 'l') return *out = L.d - static_cast<double>(R.l), true;
    if (r == 'b') return *out = trunc32(L.d - static_cast<double>(R.l)), true;
    return false;
  }
  if (l == 'i') {
    if (r == 'd') return *out = static_cast<double>(L.l) - R.d, true;
    if (r == 'i' || r == 'b') {
      // Subtracting as unsigned makes an overflow wrap, where the signed form would be undefined
      // behaviour.
      return *out = static_cast<int32_t>(static_cast<uint32_t>(L.l) - static_cast<uint32_t>(R.l)), true;
    }
    if (r == 'l') return *out = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(L.l) - static_cast<uint64_t>(R.l))), true;
    return false;
  }
  if (l == 'l') {
    if (r == 'd') return *out = static_cast<double>(L.l) - R.d, true;
    // Subtracted as integers before the change to double, so large values keep their last digit:
    // 9007199254740993 and 9007199254740992 differ by 1, though as doubles they would be equal.
    if (r == 'i' || r == 'l') return *out = static_cast<double>(static_cast<int64_t>(static_cast<uint64_t>(L.l) - static_cast<uint64_t>(R.l))), true;
    return false;
  }
  if (l == 'b') {
    if (r == 'd') return *out = trunc32(static_cast<double>(L.l) - R.d), true;
    if (r == 'i' || r == 'b') {
      return *out = static_cast<int32_t>(static_cast<uint32_t>(L.l) - static_cast<uint32_t>(R.l)), true;
    }
    // A string counts as 1 if there is one and 0 if the pointer is null; its text is not looked
    // at.
    if (r == 's') return *out = static_cast<double>(L.l - (R.s != nullptr ? 1 : 0)), true;
    return false;
  }
  if (l == 's') {
    if (r == 'b') return *out = static_cast<double>((L.s != nullptr ? 1 : 0) - R.l), true;
    if (r == 's') {
      *isText = true;
      *text = TextCompare(L.s, R.s);
      return true;
    }
  }
  return false;
}

// Kinds 1 to 6 are less, less or equal, equal, not equal, greater or equal, and greater. With c at
// -1, kinds 1, 2 and 4 hold.
bool DecideText(int32_t kind, int32_t c) {
  switch (kind) {
    case 1:
      return c < 0;
    case 2:
      return c <= 0;
    case 3:
      return c == 0;
    case 4:
      return c != 0;
    case 5:
      return c >= 0;
    default:
      return c > 0;
  }
}

// A ".d" operand, or a ".v" one holding a real or a bool, as a double; false for any other.
inline bool AsDouble(int32_t type, const uint8_t* p, double* d, int32_t* bytes) {
  // Only looks at the operand. On false the outputs are untouched and nothing is released, so the
  // general path can start afresh.
  if (type == kVMDouble) {
    *d = VM_Read<double>(p);
    *bytes = 8;
    return true;
  }
  if (type != kVMVar) return false;
  RValue v;
  std::memcpy(&v, p, sizeof v);
  if (v.Kind() != VALUE_REAL && v.Kind() != VALUE_BOOL) return false;
  *d = v.real;
  *bytes = 16;
  return true;
}

// Here end is the address above the operands just used up. The slot is 8 bytes wide, so it is
// zeroed before the 4-byte bool is written.
uint8_t* PushBool(uint8_t* end, bool v) {
  end -= 8;
  VM_Write<int64_t>(end, 0);
  VM_Write<int32_t>(end, v ? 1 : 0);
  return end;
}

SharedString* Formatted(const char* format, double d) {
  // Numbers become text the same way in every locale.
  char text[64];
  // snprintf follows the process's locale, which may write 1,5 for 1.5; the loop below puts the
  // point back.
  std::snprintf(text, sizeof text, format, d);
  const struct lconv* c = std::localeconv();
  if (c != nullptr && c->decimal_point != nullptr && c->decimal_point[0] != '.') {
    for (char* p = text; *p != 0; ++p) {
      if (*p == c->decimal_point[0]) *p = '.';
    }
  }
  return SharedString_New(text);
}

// atof in the C locale: "1.5" reads 1.5 whatever the process's locale.
double TextToDouble(const char* text) {
  std::istringstream in(text != nullptr ? text : "");
  in.imbue(std::locale::classic());
  double d = 0;
  in >> d;
  // Reading stops where the number does, so "1.5 kg" gives 1.5. Text that does not begin with a
  // number gives 0, and so does an empty one, where d still is 0.
  return in.fail() && !in.eof() ? 0 : d;
}

}  // namespace

namespace {

// The short way for two doubles. A null return means that the pair isn't of that sort and the
// stack is unchanged. Nothing needs releasing, since reals and bools hold no references.
inline uint8_t* DoubleSet(int32_t kind, uint32_t word, uint8_t* sp) {
  double l = 0;
  double r = 0;
  int32_t lb = 0;
  int32_t rb = 0;
  if (kind < 1 || kind > 6 || !AsDouble(VM_FirstType(word), sp, &r, &rb) ||
      !AsDouble(VM_SecondType(word), sp + rb, &l, &lb)) {
    return nullptr;
  }
  // The right operand lies on top, so the left one starts rb bytes higher. With a value over a raw
  // double, 16 + 8 bytes go and 8 come back.
  return PushBool(sp + rb + lb, VM_DecideNumber(kind, l - r, g_MathEpsilon));
}

__attribute__((noinline)) uint8_t* EngineSet(int32_t kind, uint32_t word, uint8_t* sp) {
  Side right = Take(VM_FirstType(word), sp);
  Side left = Take(VM_SecondType(word), sp + right.bytes);
  uint8_t* end = sp + right.bytes + left.bytes;
  // Both operands are released even if just one is malformed, and the answer is false for each
  // kind, also for "not equal".
  if (right.malformed || left.malformed) {
    Drop(left);
    Drop(right);
    VM_Error(right.malformed ? "DoSet :1: Malformed variable" : "DoSet :2: Malformed variable");
    return PushBool(end, false);
  }
  double d = 0;
  bool isText = false;
  int32_t text = 0;
  // The answer for a pair without a difference: only "not equal" holds. The real 1 against the
  // text "1" is thus not equal, and neither less nor greater.
  bool result = kind == 4;
  if (Difference(left, right, &d, &isText, &text)) {
    result = isText ? DecideText(kind, text) : VM_DecideNumber(kind, d, g_MathEpsilon);
  }
  Drop(left);
  Drop(right);
  return PushBool(end, result);
}

}  // namespace

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  (void)ctx;
  // Bits 8 to 11 hold the comparison; 7 and up belong to the script comparisons.
  const int32_t kind = static_cast<int32_t>((word >> 8) & 0xF);
  if (kind >= 7) return VM_ScriptSet(word, sp);
  // Two numbers held as doubles (raw or in values): the difference against the epsilon at once.
  if (uint8_t* out = DoubleSet(kind, word, sp)) return out;
  return EngineSet(kind, word, sp);
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t* operand, VMExec* ctx) {
  (void)operand;
  (void)ctx;
  // The first type is the source and the second the target. The source is read into one of a few
  // classes, turned into each basic form, and written back in the target's size.
  const int32_t from = VM_FirstType(word);
  const int32_t to = VM_SecondType(word);
  if (((word >> 8) & 0x3) != 0) return VM_ScriptConv(word, sp);
  // The source as a double, an integer, a string or a bool.
  char cls = 0;
  double d = 0;
  int64_t l = 0;
  SharedString* s = nullptr;
  int32_t bytes = 8;
  const char* error = nullptr;
  switch (from) {
    case kVMDouble:
      cls = 'd';
      d = VM_Read<double>(sp);
      break;
    case kVMFloat:
      cls = 'f';
      d = VM_Read<float>(sp);
      break;
    case kVMInt:
      cls = 'i';
      l = VM_Read<int32_t>(sp);
      break;
    case kVMLong:
      cls = 'l';
      l = VM_Read<int64_t>(sp);
      break;
    case kVMBool:
      cls = 'b';
      l = VM_Read<int32_t>(sp) != 0 ? 1 : 0;
      break;
    case kVMString:
      cls = 's';
      s = VM_Read<SharedString*>(sp);
      break;
    case kVMVar: {
      RValue v;
      std::memcpy(&v, sp, sizeof v);
      bytes = 16;
      switch (v.Kind()) {
        // A bool in a value is treated as a real, so as text it reads "1", where a raw bool reads
        // "true".
        case VALUE_REAL:
        case VALUE_BOOL:
          cls = 'd';
          d = v.real;
          break;
        case VALUE_STRING:
          cls = 's';
          s = v.str;
          break;
        case VALUE_INT32:
          cls = 'i';
          l = v.v32;
          break;
        case VALUE_INT64:
          cls = 'l';
          l = v.v64;
          break;
        // Both convert like false: 0 as a number, "false" as a string.
        case VALUE_UNDEFINED:
        case VALUE_NULL:
          cls = 'b';
          l = 0;
          break;
        case VALUE_UNSET:
          error = "DoConv :1: Could not find variable";
          break;
        case VALUE_ARRAY:
          error = "DoConv :1: illegal array use";
          break;
        case VALUE_PTR:
          error = "DoConv :1: illegal pointer use";
          break;
        default:
          error = "DoConv :1: Malformed variable";
          break;
      }
      // Freed only on an error. Otherwise the value holds a number or a string, and the string
      // lives on in s.
      if (error != nullptr) Value_Free(&v);
      break;
    }
    default:
      error = "DoConv :: Execution Error";
      bytes = 0;
      break;
  }
  uint8_t* end = sp + bytes;
  if (error == nullptr && to > kVMString) {
    error = "DoConv :: Execution Error";
    if (cls == 's') SharedString_Drop(s);
  }
  if (error != nullptr) {
    VM_Error("%s", error);
    // Even a failed conversion pushes something of the target's size, so the code after it finds
    // the stack as it expects: a real 0 for a value, 8 zero bytes for a raw type.
    if (to == kVMVar) {
      end -= 16;
      RValue zero = {{0}, 0, VALUE_REAL};
      std::memcpy(end, &zero, sizeof zero);
      return end;
    }
    if (to <= kVMString) return PushBool(end, false);
    return end;
  }
  const char* text = s != nullptr && s->m_text != nullptr ? s->m_text : "";
  // Numbers as doubles and integers, whatever the source.
  double asDouble = 0;
  int64_t asInt = 0;
  bool asBool = false;
  switch (cls) {
    case 'd':
    case 'f':
      asDouble = d;
      // The bound lies just under 2 to the power of 63, since casting a larger double to a 64-bit
      // integer is undefined. Infinities and NaN give 0 as well.
      asInt = std::isfinite(d) && std::fabs(d) < 9.2e18 ? static_cast<int64_t>(d) : 0;
      // 0.5 itself is false, and so is any negative number. The integers below follow the same
      // line with l > 0.
      asBool = d > 0.5;
      break;
    case 'i':
    case 'l':
      asDouble = static_cast<double>(l);
      asInt = l;
      asBool = l > 0;
      break;
    case 'b':
      asDouble = static_cast<double>(l);
      asInt = l;
      asBool = l != 0;
      break;
    default:  // 's'
      asDouble = TextToDouble(text);
      // Stops at the first character that is no digit, so "12.7" gives 12. The result is then cut
      // to 32 bits, even for a long target.
      asInt = std::strtol(text, nullptr, 10);
      asInt = static_cast<int32_t>(asInt);
      // Only the exact text "true" is true; "1" and "True" are not.
      asBool = std::strcmp(text, "true") == 0;
      break;
  }
  // A float loses its fraction on the way to a double: 2.75 gives 2. Put into a value it keeps it,
  // as asDouble is changed for this one target.
  if (cls == 'f' && to == kVMDouble) asDouble = std::trunc(d);
  // Must wait until the text has been read above. String and value targets take over this same
  // string, so it is not dropped for them.
  if (cls == 's' && to != kVMString && to != kVMVar) SharedString_Drop(s);
  switch (to) {
    case kVMDouble:
      end -= 8;
      VM_Write<double>(end, asDouble);
      return end;
    case kVMFloat:
      end -= 8;
      VM_Write<int64_t>(end, 0);
      VM_Write<float>(end, static_cast<float>(asDouble));
      return end;
    case kVMInt:
      end -= 8;
      VM_Write<int64_t>(end, 0);
      // Keeps the low 32 bits: 4294967297 becomes 1.
      VM_Write<int32_t>(end, static_cast<int32_t>(static_cast<uint64_t>(asInt)));
      return end;
    case kVMLong:
      end -= 8;
      VM_Write<int64_t>(end, asInt);
      return end;
    case kVMBool:
      return PushBool(end, asBool);
    case kVMVar: {
      RValue v;
      v.v64 = 0;
      v.flags = 0;
      switch (cls) {
        case 'l':
          v.v64 = l;
          v.kind = VALUE_INT64;
          break;
        case 'b':
          v.real = static_cast<double>(l);
          v.kind = VALUE_BOOL;
          break;
        case 's':
          v.str = s;
          v.kind = VALUE_STRING;
          break;
        // Ints end up here with the doubles and floats, and are stored as reals; only a long stays
        // an integer.
        default:
          v.real = asDouble;
          v.kind = VALUE_REAL;
          break;
      }
      end -= 16;
      std::memcpy(end, &v, sizeof v);
      return end;
    }
    default: {  // kVMString
      SharedString* out = nullptr;
      switch (cls) {
        case 'd':
        case 'f':
          // %g keeps six significant digits, so 1234567 becomes "1.23457e+06".
          out = Formatted("%g", d);
          break;
        case 'i':
          out = SharedString_New(std::to_string(static_cast<int32_t>(l)).c_str());
          break;
        case 'l':
          out = SharedString_New(std::to_string(l).c_str());
          break;
        case 'b':
          out = SharedString_New(l != 0 ? "true" : "false");
          break;
        default:
          // The same string moves on to the result, with no copy made.
          out = s;
          break;
      }
      end -= 8;
      VM_Write<SharedString*>(end, out);
      return end;
    }
  }
}
