// Test support for the data structures: calls builtins by name the way compiled code does, keeps the
// reports of non-fatal errors, and starts every test from empty tables.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "data/ds_builders.h"
#include "data/ds_builtins.h"
#include "data/ds_core.h"
#include "data/ds_grid.h"
#include "runtime/builtin.h"
#include "runtime/console.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace dst {

inline RValue N(double d) {
  RValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
inline RValue S(const char* text) {
  RValue v;
  Value_Clear(&v);
  Value_SetString(&v, text);
  return v;
}
inline RValue U() {
  RValue v;
  Value_Clear(&v);
  return v;
}
inline RValue OfKind(uint32_t kind, int64_t payload = 0) {
  RValue v;
  v.v64 = payload;
  v.flags = 0;
  v.kind = kind;
  return v;
}
inline RValue I32(int32_t n) {
  RValue v = OfKind(VALUE_INT32);
  v.v32 = n;
  return v;
}
inline RValue I64(int64_t n) { return OfKind(VALUE_INT64, n); }
inline RValue B(bool b) {
  RValue v = OfKind(VALUE_BOOL);
  v.real = b ? 1.0 : 0.0;
  return v;
}

// A builtin's result, released when it goes.
struct Result {
  RValue v;
  Result() { Value_Clear(&v); }
  ~Result() { Value_Free(&v); }
  Result(Result&& o) noexcept : v(o.v) { Value_Clear(&o.v); }
  Result& operator=(Result&& o) noexcept {
    if (this != &o) {
      Value_Free(&v);
      v = o.v;
      Value_Clear(&o.v);
    }
    return *this;
  }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;

  uint32_t Kind() const { return v.Kind(); }
  double Real() const { return v.real; }
  int32_t Id() const { return static_cast<int32_t>(v.real); }
  bool IsUndefined() const { return v.kind == VALUE_UNDEFINED; }
  std::string Text() const {
    const char* t = Value_GetText(&v);
    return t != nullptr ? t : "<none>";
  }
};

// Calls the named builtin through the builtin table; the arguments are released afterwards.
inline Result Call(const char* name, std::vector<RValue> args = {}) {
  int32_t index = -1;
  Result r;
  if (!BuiltinFunction_FindId(name, &index)) {
    ADD_FAILURE() << "no builtin " << name;
    for (RValue& a : args) Value_Free(&a);
    return r;
  }
  std::vector<RValue*> ptrs;
  for (RValue& a : args) ptrs.push_back(&a);
  Code_CallBuiltin(nullptr, nullptr, &r.v, static_cast<int32_t>(args.size()), index, ptrs.data());
  for (RValue& a : args) Value_Free(&a);
  return r;
}

// The report text of the last non-fatal error since the previous take ("" when none).
inline std::string TakeError() {
  std::string text;
  if (g_ErrorState.errorOccurred && g_ErrorState.lastErrorText != nullptr &&
      g_ErrorState.lastErrorText->m_text != nullptr) {
    text = g_ErrorState.lastErrorText->m_text;
  }
  g_ErrorState.errorOccurred = 0;
  g_ErrorState.lastErrorText = SharedString_Drop(g_ErrorState.lastErrorText);
  return text;
}

inline bool TookBadId() { return TakeError().find("Data structure with index does not exist.") != std::string::npos; }

// What the consoles printed on standard output while fn ran.
inline std::string CaptureOutput(const std::function<void()>& fn) {
  const bool headless = g_ConsoleSettings.headless;
  g_ConsoleSettings.headless = false;
  testing::internal::CaptureStdout();
  fn();
  std::string out = testing::internal::GetCapturedStdout();
  g_ConsoleSettings.headless = headless;
  return out;
}

class DsTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    static bool registered = false;
    if (!registered) {
      Ds_RegisterFunctions();
      registered = true;
    }
  }
  void SetUp() override {
    g_ConsoleSettings.headless = true;
    g_ErrorState.everyErrorAborts = 0;
    g_ErrorState.abortFlag = 0;
    FreeAllDataStructures();
    Ds_SetPrecision(1e-8);
    Ds_SelectGridAccessors(1);
    TakeError();
  }
  void TearDown() override {
    FreeAllDataStructures();
    Ds_SelectGridAccessors(1);
    Ds_SetPrecision(1e-8);
    TakeError();
  }
};

}  // namespace dst
