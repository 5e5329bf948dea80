// Test support: calls registered builtins by name the way compiled code does and reads the results.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "runtime/error.h"
#include "runtime/value.h"
#include "runtime/script_error_catcher.h"
#include "runtime/value_makers.h"

namespace vm {

// Calls the builtin through Code_CallBuiltin with pointers to the values; the values stay the
// caller's (a call never releases its arguments). The result belongs to the caller.
inline RValue CallBuiltin(const char* name, const std::vector<RValue>& args) {
  int32_t id = -1;
  EXPECT_TRUE(BuiltinFunction_FindId(name, &id)) << name;
  std::vector<RValue> values(args);  // bit copies: the caller keeps the references
  std::vector<RValue*> pointers;
  for (RValue& a : values) pointers.push_back(&a);
  RValue result;
  result.v64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  if (id >= 0) Code_CallBuiltin(nullptr, nullptr, &result, static_cast<int32_t>(values.size()), id, pointers.data());
  return result;
}

inline void FreeAll(std::vector<RValue>& values) {
  for (RValue& v : values) Value_Free(&v);
}

// Equal to the bit as far as a script can tell: NaN equals NaN, and -0 differs from +0.
inline bool SameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return a == b && std::signbit(a) == std::signbit(b);
}

// The text of the last reported error (fatal or not), "" when none; forgets it.
inline std::string TakeReportedError() {
  SharedString* s = g_ErrorState.lastErrorText;
  if (s == nullptr) return "";
  std::string text = s->m_text != nullptr ? s->m_text : "";
  g_ErrorState.lastErrorText = SharedString_Drop(s);
  return text;
}

// One builtin call and the real it must give.
struct RealCase {
  const char* fn;
  std::vector<RValue> args;
  double expected;
};

// Every case gives a real to the bit and raises nothing; the cases' arguments are released.
inline void RunRealCases(std::vector<RealCase>& cases) {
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
    FreeAll(c.args);
  }
}

}  // namespace vm
