// Test support: calls registered builtins by name the way compiled code does and reads the results.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/value.h"
#include "support/value_makers.h"

class CInstance;

namespace vm {

// The call id of a registered builtin; fails the test and gives -1 when the name is unknown.
int32_t BuiltinId(const char* name);

// Calls the builtin through Code_CallBuiltin into *result, which keeps its place (an array made
// there names it as owner) and whose old contents are replaced. The handler gets bit copies of the
// values: they stay the caller's (a call never releases its arguments).
void CallBuiltinInto(RValue* result, const char* name, const std::vector<RValue>& args, CInstance* self = nullptr,
                     CInstance* other = nullptr);
// The same into a fresh undefined result, which belongs to the caller.
RValue CallBuiltin(const char* name, const std::vector<RValue>& args, CInstance* self = nullptr,
                   CInstance* other = nullptr);
// The handler itself with any argument count, as the interpreter may call it: no count check.
RValue CallHandler(const char* name, std::vector<RValue>& args, int32_t argc);

// Calls and releases the result: its number, NaN for any other kind.
double RealOf(const char* name, const std::vector<RValue>& args);
// Calls and releases the result: its text, "<not a string>" for any other kind.
std::string TextOf(const char* name, const std::vector<RValue>& args);

// A builtin's result, released when it goes.
struct Result {
  RValue v;
  Result() { Value_Clear(&v); }
  ~Result() { Value_Free(&v); }
  Result(Result&& o) noexcept : v(o.v) { Value_Clear(&o.v); }
  Result& operator=(Result&& o) noexcept;
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  uint32_t Kind() const { return v.Kind(); }
  double Real() const { return v.real; }
  int32_t Id() const { return static_cast<int32_t>(v.real); }
  bool IsUndefined() const { return v.kind == VALUE_UNDEFINED; }
  // The text of a string result, "<none>" otherwise.
  std::string Text() const;
  // Hands the value over to the caller, who releases it.
  RValue Take();
};

// Calls the named builtin; the arguments are released afterwards.
Result Call(const char* name, std::vector<RValue> args = {}, CInstance* self = nullptr, CInstance* other = nullptr);

void FreeAll(std::vector<RValue>& values);

// Equal to the bit as far as a script can tell: NaN equals NaN, and -0 differs from +0.
bool SameReal(double a, double b);

// The text of the last reported error (fatal or not), "" when none; forgets it.
std::string TakeReportedError();

// One builtin call and the real it must give.
struct RealCase {
  const char* fn;
  std::vector<RValue> args;
  double expected;
};

// Every case gives a real to the bit and raises nothing; the cases' arguments are released.
void RunRealCases(std::vector<RealCase>& cases);

}  // namespace vm
