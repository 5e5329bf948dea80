// RegExp exec over a 1 MB subject whose only match lies at its end, against a bare pcre2_match of the
// same pattern compiled with the same options (JIT included) on the same subject: what the object
// runtime adds around one search (reading lastIndex and global, the result array) should stay small.
#include <benchmark/benchmark.h>

// Both benchmarks draw on the same pattern and subject builder, so their times and byte rates can
// be compared directly. The first brings up the object runtime by hand, builds one RegExp, looks
// up exec on its prototype and calls it per iteration, releasing each result. The second compiles
// the pattern once and reuses one match data block. Set-up stays outside both timed loops.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstring>
#include <string>

#include "archive/subsystem_loader.h"
#include "runtime/object.h"
#include "runtime/variable_names.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/scriptobj_install.h"
#include "scriptobj/string_object.h"

namespace {

constexpr char kPattern[] = "[a-c]b(\\d+)";

std::string Subject() {
  // 1,048,570 filler characters plus the six of "ab1234" make exactly 1,048,576 bytes. No x fits
  // [a-c], so the match can only start at offset 1,048,570.
  std::string s(1024 * 1024 - 6, 'x');
  s += "ab1234";
  return s;
}

void ReleaseArray(KWObjectBase* array) {
  if (array == nullptr) return;
  // Both slots are read while the array is still held, since releasing it may end its life.
  KWObjectBase* holder = JS_InternalSlotObject(array, 0);
  KWObjectBase* store = JS_InternalSlotObject(array, 1);
  KWObjectBase::Release(array);
  if (holder != nullptr) KWObjectBase::Release(holder);
  if (store != nullptr) KWObjectBase::Release(store);
}

void BM_RegExpExec1MB(benchmark::State& state) {
  Objects_Init();
  Variable_ResetNameTables(0, 0);
  Subsystem_Load(kScriptObjSubsystem);
  g_JSPrototypes.object = JS_NewObject();
  // A null prototype makes this object the end of the chain, where property lookup stops.
  g_JSPrototypes.object->m_prototype = nullptr;
  JS_InitStringBuiltins(nullptr);
  JS_InitRegExpBuiltins(nullptr);

  const std::string subject = Subject();
  RValue pattern;
  pattern.v64 = 0;
  pattern.flags = 0;
  Value_CreateString(&pattern, kPattern);
  RValue regexpValue;
  JS_SetUndefined(&regexpValue);
  // One argument means no flags, so the RegExp is not global and each exec searches from index 0
  // again.
  JS_RegExpConstructor(regexpValue, nullptr, nullptr, 1, &pattern);
  Value_Free(&pattern);
  KWObjectBase* regexp = JS_ObjectOf(&regexpValue);
  RValue execValue;
  ScriptObj_GetProperty(g_JSPrototypes.regExp, &execValue, "exec");
  CScriptRef* exec = JS_FunctionOf(&execValue);

  RValue subjectValue;
  subjectValue.v64 = 0;
  subjectValue.flags = 0;
  Value_CreateString(&subjectValue, subject.c_str());
  for (auto _ : state) {
    RValue result;
    JS_SetUndefined(&result);
    JS_CallFunction(regexp, &result, exec, 1, &subjectValue);
    if (result.Kind() != VALUE_OBJECT) state.SkipWithError("no match");
    // Releasing inside the loop keeps memory from growing with the iteration count, and counts
    // towards the measured time.
    ReleaseArray(JS_ObjectOf(&result));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(subject.size()));
  Value_Free(&subjectValue);
  Variable_FreeNameTables();
}
BENCHMARK(BM_RegExpExec1MB);

void BM_Pcre2Match1MB(benchmark::State& state) {
  const std::string subject = Subject();
  int error = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code* code =
      pcre2_compile(reinterpret_cast<PCRE2_SPTR>(kPattern), PCRE2_ZERO_TERMINATED,
                    PCRE2_ALT_BSUX | PCRE2_ALLOW_EMPTY_CLASS | PCRE2_MATCH_UNSET_BACKREF, &error, &offset, nullptr);
  pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
  // Room for 33 offset pairs; this pattern fills two, the whole match and the digits.
  pcre2_match_data* data = pcre2_match_data_create(33, nullptr);
  for (auto _ : state) {
    const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data, nullptr);
    if (rc < 0) state.SkipWithError("no match");
    benchmark::DoNotOptimize(pcre2_get_ovector_pointer(data)[0]);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(subject.size()));
  pcre2_match_data_free(data);
  pcre2_code_free(code);
}
BENCHMARK(BM_Pcre2Match1MB);

}  // namespace
