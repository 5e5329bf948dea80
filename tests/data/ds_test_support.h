// Test support for the data structures: the shared makers and call under short names, the reports of
// non-fatal errors, and every test started from empty tables.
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
#include "runtime/gc.h"
#include "runtime/value.h"
#include "support/builtin_call.h"
#include "support/value_makers.h"

namespace dst {

// The shared value makers and call, under the short names the data tests write on nearly every line.
using vm::Call;
using vm::I32;
using vm::I64;
using vm::OfKind;
using vm::Result;
constexpr auto N = &vm::Num;
constexpr auto S = &vm::Str;
constexpr auto U = &vm::Undef;
constexpr auto B = &vm::Bool;  // true gives 1, false 0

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
      GC_AddRootMarker(&Ds_GCMarkRoots);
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
