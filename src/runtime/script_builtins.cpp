// The script builtins: existence, names, text and script_execute.
#include "runtime/script.h"

#include "runtime/builtin_kit.h"
#include "runtime/error.h"
#include "runtime/gc.h"
#include "runtime/object.h"
#include "runtime/services.h"
#include "runtime/value.h"

namespace {

// script_execute passes at most this many values, the script index included.
constexpr int32_t kScriptExecuteMaxArgs = 16;

// Works on slots that were cleared and never filled as well, which lets script_execute release its
// whole local array.
void ReleaseArguments(RValue* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    Value_Free(&values[i]);
    Value_Clear(&values[i]);
  }
}

const char* PendingErrorText() {
  const SharedString* text = g_ErrorState.pendingErrorText;
  return text != nullptr && text->m_text != nullptr ? text->m_text : "";
}

// Answers 0 both for an index outside the table and for a position that holds no script.
RZL_BUILTIN(F_ScriptExists) {
  Result_Real(result, Script_IsValid(Arg_GetInt32(args, 0)) ? 1.0 : 0.0);
}

RZL_BUILTIN(F_ScriptGetName) {
  Result_String(result, Script_GetName(Arg_GetInt32(args, 0)));
}

RZL_BUILTIN(F_ScriptGetText) {
  const CScript* script = Script_Get(Arg_GetInt32(args, 0));
  // A missing script passes null, while a script that carries no text passes the empty text.
  Result_Text(result, script != nullptr ? script->GetText() : nullptr);
}

RZL_BUILTIN(F_ScriptExecute) {
  // With the collector on, argument 0 may be a method object instead of an index. It is then
  // called directly with the remaining arguments, without the limit of 16.
  if (argc >= 1 && g_GCEnabled && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr &&
      args[0].obj->m_objectKind == OBJECT_KIND_METHOD) {
    JS_CallIfFunction(reinterpret_cast<KWObjectBase*>(self), other, &args[0], argc - 1, args + 1, &result);
    return;
  }
  // Without a script index there is nothing to run; reading argument 0 would be out of bounds.
  const int32_t index = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (!Script_IsValid(index)) {
    Error_Report("Trying to execute non-existing script.", false);
    return;
  }
  // The index takes one of the 16 places, so 20 arguments are cut to 16 and the script receives
  // 15.
  if (argc > kScriptExecuteMaxArgs) argc = kScriptExecuteMaxArgs;
  const int32_t count = argc - 1;
  RValue local[kScriptExecuteMaxArgs];
  for (RValue& v : local) Value_Clear(&v);
  // The script gets copies because Script_RunWithArgs consumes its values, and those in args
  // belong to the caller.
  for (int32_t i = 0; i < count; ++i) Value_Copy(&local[i], &args[i + 1]);

  RValue localResult;
  Value_Clear(&localResult);
  const int32_t savedCount = CurrentArgumentCount;
  CurrentArgumentCount = count;
  Script_RunWithArgs(index, self, other, count, &localResult, ScriptArguments{count, local});
  CurrentArgumentCount = savedCount;

  // A failed script has already put its name in front of the pending text, so the report shows
  // where the error arose.
  if (g_ErrorState.pendingError) Error_Report(PendingErrorText(), false);

  // The result is copied out before the local one is released.
  Result_Copy(result, &localResult);
  Value_Free(&localResult);
  // Slots the call consumed were left cleared, so releasing the whole array does not free them
  // twice.
  ReleaseArguments(local, kScriptExecuteMaxArgs);
}

}  // namespace

void Script_AddResourceRows() {
  // script_name and script_get_name are two names for one function.
  static const BuiltinRow kRows[] = {
      {"script_name", F_ScriptGetName, 1, 0},
      {"script_exists", F_ScriptExists, 1, 0},
      {"script_get_name", F_ScriptGetName, 1, 0},
      {"script_get_text", F_ScriptGetText, 1, 0},
      {"script_execute", F_ScriptExecute, -1, 0},
  };
  Builtin_AddRows(kRows);
}
