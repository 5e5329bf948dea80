/*
 * Runs builtins by name for the tests, either through the normal call path or directly through the
 * handler. A name is first turned into an id, then the arguments are passed as pointers to bit
 * copies, and the result comes back as a raw value, a number, a text or an owning Result.
 * Ownership differs between the routes: CallBuiltin, RealOf and TextOf leave the arguments with
 * the caller, while Call and RunRealCases release them.
 */
#include "support/builtin_call.h"

#include <gtest/gtest.h>

#include <cmath>

#include "runtime/builtin.h"
#include "runtime/error.h"
#include "support/script_error_catcher.h"

namespace vm {

int32_t BuiltinId(const char* name) {
  int32_t id = -1;
  EXPECT_TRUE(BuiltinFunction_FindId(name, &id)) << "no builtin " << name;
  return id;
}

void CallBuiltinInto(RValue* result, const char* name, const std::vector<RValue>& args, CInstance* self,
                     CInstance* other) {
  const int32_t id = BuiltinId(name);
  // The unknown name has already failed the test; *result stays as it was, so CallBuiltin gives
  // undefined.
  if (id < 0) return;
  std::vector<RValue> values(args);  // bit copies: the caller keeps the references
  std::vector<RValue*> pointers;
  // The copies are complete before their addresses are taken, since a growing vector would move
  // them.
  for (RValue& a : values) pointers.push_back(&a);
  Code_CallBuiltin(self, other, result, static_cast<int32_t>(values.size()), id, pointers.data());
}

RValue CallBuiltin(const char* name, const std::vector<RValue>& args, CInstance* self, CInstance* other) {
  RValue result = Undef();
  CallBuiltinInto(&result, name, args, self, other);
  return result;
}

RValue CallHandler(const char* name, std::vector<RValue>& args, int32_t argc) {
  const int32_t id = BuiltinId(name);
  const BuiltinFunction* record = nullptr;
  BuiltinHandler handler = nullptr;
  BuiltinFunction_GetInfo(id, &record, &handler, nullptr, nullptr);
  RValue result = Undef();
  if (handler == nullptr) return result;
  // The handler runs outside Code_CallBuiltin, so the current builtin is set by hand and reset
  // afterwards.
  g_CurrentBuiltin = const_cast<BuiltinFunction*>(record);
  handler(result, nullptr, nullptr, argc, args.data());
  g_CurrentBuiltin = nullptr;
  return result;
}

double RealOf(const char* name, const std::vector<RValue>& args) {
  RValue r = CallBuiltin(name, args);
  // NaN equals nothing, so a result of the wrong kind fails any EXPECT_EQ.
  const double d = r.Kind() == VALUE_REAL ? r.real : std::nan("");
  Value_Free(&r);
  return d;
}

std::string TextOf(const char* name, const std::vector<RValue>& args) {
  RValue r = CallBuiltin(name, args);
  const char* text = r.Kind() == VALUE_STRING ? Value_GetText(&r) : nullptr;
  std::string s = text != nullptr ? text : "<not a string>";
  Value_Free(&r);
  return s;
}

Result& Result::operator=(Result&& o) noexcept {
  // Without this check, assigning to itself would free the value and then keep it.
  if (this != &o) {
    Value_Free(&v);
    v = o.v;
    Value_Clear(&o.v);
  }
  return *this;
}

std::string Result::Text() const {
  const char* t = Value_GetText(&v);
  return t != nullptr ? t : "<none>";
}

RValue Result::Take() {
  RValue out = v;
  // Cleared so that the destructor does not release what the caller now owns.
  Value_Clear(&v);
  return out;
}

Result Call(const char* name, std::vector<RValue> args, CInstance* self, CInstance* other) {
  Result r;
  CallBuiltinInto(&r.v, name, args, self, other);
  FreeAll(args);
  return r;
}

void FreeAll(std::vector<RValue>& values) {
  for (RValue& v : values) Value_Free(&v);
}

bool SameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // 0.0 == -0.0 is true, so the sign bits are compared too.
  return a == b && std::signbit(a) == std::signbit(b);
}

std::string TakeReportedError() {
  SharedString* s = g_ErrorState.lastErrorText;
  if (s == nullptr) return "";
  // The text is copied before the reference is dropped.
  std::string text = s->m_text != nullptr ? s->m_text : "";
  g_ErrorState.lastErrorText = SharedString_Drop(s);
  return text;
}

void RunRealCases(std::vector<RealCase>& cases) {
  ScriptErrorCatcher catcher;
  for (RealCase& c : cases) {
    RValue r = CallBuiltin(c.fn, c.args);
    std::string what = std::string(c.fn) + "(";
    for (size_t i = 0; i < c.args.size(); ++i) what += (i ? ", " : "") + Text(c.args[i]);
    what += ")";
    EXPECT_EQ(r.Kind(), VALUE_REAL) << what;
    EXPECT_TRUE(SameReal(r.real, c.expected)) << what;
    EXPECT_EQ(catcher.TakeOne(), "") << what;
    EXPECT_EQ(TakeReportedError(), "") << what;
    Value_Free(&r);
    // The arguments are gone after this, so a list of cases can be run only once.
    FreeAll(c.args);
  }
}

}  // namespace vm
