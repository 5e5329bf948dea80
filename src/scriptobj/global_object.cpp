// The global object's own properties, the rz object of every runner builtin, and the global
// functions isNaN, isFinite, parseInt and parseFloat.
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "runtime/builtin.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/resource_object.h"
#include "scriptobj/utf16_string.h"

namespace {

// Tab, line feed, form feed, carriage return and space count; vertical tab (11) does not.
bool IsParseWhiteSpace(char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// The text of argument 0, or false after throwing the TypeError with the message.
bool TextArgument(int32_t argc, RValue* args, RValue* text, const char* message) {
  // Code 2 means an exception is already pending, so no second one is thrown over it. The text is
  // released here on failure, which leaves callers to free it only after a true answer.
  const int32_t code = F_JS_ToString(text, JS_Arg(argc, args, 0));
  if (code == 0 && text->Kind() == VALUE_STRING) return true;
  Value_Free(text);
  if (code != 2) JS_ThrowTypeError(message);
  return false;
}

void IsNaN(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double d = 0;
  // A value that cannot be converted answers false, whatever d holds.
  const bool nan = JS_NumberOfValue(JS_Arg(argc, args, 0), &d) == 0 && std::isnan(d);
  Result_BoolValue(result, nan);
}

void IsFinite(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double d = 0;
  JS_NumberOfValue(JS_Arg(argc, args, 0), &d);
  Result_BoolValue(result, !std::isnan(d) && !std::isinf(d));
}

void ParseInt(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // Handled before the conversion, since JS_Arg would otherwise supply undefined as the text.
  if (argc == 0) {
    Result_Real(result, JS_NaN());
    return;
  }
  RValue text;
  if (!TextArgument(argc, args, &text, "parseInt expects a string as the first argument")) return;
  const char* p = Value_GetText(&text);
  if (p == nullptr) p = "";
  while (IsParseWhiteSpace(*p)) ++p;
  int32_t sign = 1;
  if (*p == '-') {
    sign = -1;
    ++p;
  } else if (*p == '+') {
    ++p;
  }
  RValue radixValue;
  // Starts at 0, which below means that no radix was chosen: 16 after a hex prefix, else 10.
  JS_SetReal(&radixValue, 0);
  F_JS_ToInt32(&radixValue, JS_Arg(argc, args, 1));
  int32_t radix = static_cast<int32_t>(radixValue.real);
  // The prefix is skipped only for radix 0 or 16. "0x1F" then gives 31, while with radix 10 the
  // digits end at the x and the answer is 0.
  const bool hexPrefix = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
  double answer = JS_NaN();
  if (radix == 0) {
    radix = 10;
    if (hexPrefix) {
      radix = 16;
      p += 2;
    }
  } else if (radix == 16 && hexPrefix) {
    p += 2;
  }
  // A radix outside 2 to 36, or text without a leading digit, keeps NaN. "12px" in radix 10 reads
  // 12, because scanning stops at the first character that is no digit.
  if (radix >= 2 && radix <= 36 && JS_IsDigit(static_cast<unsigned char>(*p), radix)) {
    uint32_t value = 0;
    for (; *p != '\0' && JS_IsDigit(static_cast<unsigned char>(*p), radix); ++p) {
      // Unsigned arithmetic wraps modulo 2^32 where signed overflow would be undefined. The last
      // step reads the bits as signed, so the answer is always a 32-bit integer: "4294967295"
      // gives -1.
      value = value * static_cast<uint32_t>(radix) + static_cast<uint32_t>(JS_DigitValue(static_cast<unsigned char>(*p), radix));
    }
    answer = static_cast<int32_t>(static_cast<uint32_t>(sign) * value);
  }
  // Released only now because p points into this text.
  Value_Free(&text);
  Result_Real(result, answer);
}

// The longest decimal number at the start of p: sign, digits, point and fraction, exponent.
size_t DecimalPrefix(const char* p) {
  size_t n = 0;
  if (p[n] == '+' || p[n] == '-') ++n;
  // Counts digits on both sides of the point, so ".5" and "5." are numbers of two characters while
  // "." and "-" give 0.
  size_t digits = 0;
  while (p[n] >= '0' && p[n] <= '9') ++n, ++digits;
  if (p[n] == '.') {
    ++n;
    while (p[n] >= '0' && p[n] <= '9') ++n, ++digits;
  }
  if (digits == 0) return 0;
  if (p[n] == 'e' || p[n] == 'E') {
    // The exponent is taken only if a digit follows it: "1e+" has length 1, "1.5e3x" has length 5.
    size_t e = n + 1;
    if (p[e] == '+' || p[e] == '-') ++e;
    if (p[e] >= '0' && p[e] <= '9') {
      while (p[e] >= '0' && p[e] <= '9') ++e;
      n = e;
    }
  }
  return n;
}

void ParseFloat(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  if (argc == 0) {
    Result_Real(result, JS_NaN());
    return;
  }
  RValue text;
  if (!TextArgument(argc, args, &text, "parseFloat expects a string as the first argument")) return;
  const char* p = Value_GetText(&text);
  if (p == nullptr) p = "";
  while (IsParseWhiteSpace(*p)) ++p;
  const size_t n = DecimalPrefix(p);
  double answer = JS_NaN();
  if (n > 0) {
    const bool negative = *p == '-';
    // std::from_chars accepts no leading plus, so the sign is stepped over and applied by hand;
    // negating afterwards also turns "-0" into negative zero.
    const char* first = (*p == '+' || *p == '-') ? p + 1 : p;
    double d = 0;
    // The C library's reader follows the user's locale; this one reads a point whatever it is.
    const auto [end, error] = std::from_chars(first, p + n, d, std::chars_format::general);
    if (error == std::errc()) {
      answer = negative ? -d : d;
    } else if (error == std::errc::result_out_of_range) {
      // Overflow answers NaN; underflow reads as zero.
      const char* e = std::strpbrk(first, "eE");
      // The search for an exponent runs to the end of the text and may hit a letter beyond the
      // number, hence the test against p + n. "1e999" counts as overflow and "1e-999" as
      // underflow.
      const bool overflow = e == nullptr || e >= p + n || e[1] != '-';
      answer = overflow ? JS_NaN() : (negative ? -0.0 : 0.0);
    }
    (void)end;
  }
  Value_Free(&text);
  Result_Real(result, answer);
}

void DefineGlobalFunction(KWObjectBase* global, const char* name, JSNativeBody body) {
  JS_DefineMethod(global, name, body, 0, kAttrConfigurableWritable);
}

void FillRz(KWObjectBase* rz) {
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    const BuiltinFunction& row = BuiltinFunctionTable.records[i];
    if (row.name[0] == '\0') continue;
    CScriptRef* function = CreateFunctionObject(row.handler, row.argc, false);
    // With the row index set, JS_CallNativeBody sends calls through the builtin's table row first.
    if (function != nullptr) function->m_builtinIndex = i;
    rz->SetPropertyObject(row.name, function, kAttrEnumerable);
  }
  for (int32_t i = 0; i < ConstantTable.count; ++i) {
    const char* name = ConstantTable.names[i];
    // The name "global" is defined on the global object itself by JS_SetupGlobalObject.
    if (name == nullptr || std::strcmp(name, "global") == 0) continue;
    rz->SetPropertyValue(name, &ConstantTable.values[i], kAttrEnumerable);
  }
  for (int32_t i = 0; i < BuiltinVariableTable.count; ++i) {
    const BuiltinVariable& row = BuiltinVariableTable.rows[i];
    if (row.name == nullptr || !IsBuiltinVariableName(row.name)) continue;
    // Variables become accessors, so each read or write runs the runner's getter or setter and no
    // value is frozen at set-up.
    rz->SetPropertyObject(row.name, JS_CreateNativeAccessor(row.getter, row.setter), kAttrEnumerable);
  }
}

}  // namespace

void JS_SetupGlobalObject() {
  KWObjectBase* global = g_GlobalObject;
  ContextStackGuard guard(global);
  RValue v;
  JS_SetUndefined(&v);
  global->SetPropertyValue("undefined", &v, kAttrNone);
  // Spelled as bits to fix the exact NaN pattern: all exponent bits set and a non-zero fraction.
  global->SetPropertyReal("NaN", std::bit_cast<double>(uint64_t{0x7FFFFFFFFFFFFFFF}), kAttrNone);
  global->SetPropertyReal("Infinity", std::bit_cast<double>(uint64_t{0x7FF0000000000000}), kAttrNone);
  DefineGlobalFunction(global, "isNaN", &IsNaN);
  DefineGlobalFunction(global, "isFinite", &IsFinite);
  DefineGlobalFunction(global, "parseInt", &ParseInt);
  DefineGlobalFunction(global, "parseFloat", &ParseFloat);
  // These names exist as functions, but all four share the body JS_Unimplemented.
  for (const char* name : {"decodeURI", "decodeURIComponent", "encodeURI", "encodeURIComponent"}) {
    DefineGlobalFunction(global, name, &JS_Unimplemented);
  }
  JS_StandardInit(global);
  // Cleared after JS_StandardInit so that the null stays; the global object ends its own prototype
  // chain.
  global->m_prototype = nullptr;

  KWObjectBase* rz = JS_NewObject();
  ContextStackGuard guardRz(rz);
  rz->m_prototype = nullptr;
  // Recorded as a library root before the long fill, so rz stays reachable after the local guard
  // has gone.
  g_JSLibrary.rz = rz;
  FillRz(rz);
  global->SetPropertyObject("rz", rz, kAttrEnumerable);
  global->SetPropertyObject("global", global, kAttrEnumerable);
  // A name the global object lacks is looked up in rz.
  rz->m_outerScope = nullptr;
  // Scope lookup goes from the scope head to rz and ends there, since rz has no outer scope.
  if (g_ScopeHead != nullptr) g_ScopeHead->m_outerScope = rz;
}
