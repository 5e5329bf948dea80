// The external_* builtins: scripts define functions of the game's shared libraries and call them.
#include <cstdint>

#include "extensions/external_functions.h"
#include "runtime/builtin_kit.h"
#include "runtime/constants.h"
#include "runtime/error.h"
#include "runtime/value.h"

namespace {

constexpr const char* kDefineFailed = "Error defining an external function.";

// The answer of every define builtin: the index, or -1 with the report.
void AnswerDefinition(RValue& result, int32_t index) {
  if (index < 0) Error_Report(kDefineFailed, false);
  Result_Real(result, index);
}

// A definition the builtin refuses before any library is looked at: its reason, then the report
// every failed definition gives.
void Refuse(RValue& result, const char* reason) {
  Error_Report(reason, false);
  AnswerDefinition(result, -1);
}

// A kind argument: 1 is a text, anything else a real.
bool IsTextKind(const RValue* args, int32_t i) { return Arg_GetInt32(args, i) == 1; }

// DLL_Define refuses both an empty name and an empty library, so an absent text ends as the answer
// -1.
const char* TextOr(const char* text) { return text != nullptr ? text : ""; }

// external_defineN with N kind arguments between the name and the result kind.
void DefineMixed(RValue& result, RValue* args, int32_t n) {
  bool kinds[kExternalMaxArguments] = {};
  // The kinds start after library and name: for external_define2 they are args 2 and 3, and the
  // result kind is args 4, which makes the 5 arguments in its row.
  for (int32_t i = 0; i < n; ++i) kinds[i] = IsTextKind(args, 2 + i);
  const bool textResult = IsTextKind(args, 2 + n);
  AnswerDefinition(result, DLL_Define(TextOr(Arg_GetString(args, 0)), TextOr(Arg_GetString(args, 1)), 0, n, kinds,
                                      textResult));
}

// external_defineN for 5 to 8 real arguments: library, name, result kind.
void DefineReals(RValue& result, RValue* args, int32_t n) {
  // All false means all reals, so these forms take no kind arguments and the result kind moves up
  // to args 2.
  const bool kinds[kExternalMaxArguments] = {};
  AnswerDefinition(result, DLL_Define(TextOr(Arg_GetString(args, 0)), TextOr(Arg_GetString(args, 1)), 0, n, kinds,
                                      IsTextKind(args, 2)));
}

void CallWith(RValue& result, RValue* args, int32_t n) {
  const int32_t index = Arg_GetInt32(args, 0);
  // A negative index, such as the -1 of a failed definition, answers -1; an index past the table
  // goes on to DLL_Call, which answers 0.
  if (index < 0) {
    Result_Real(result, -1);
    return;
  }
  // args + 1 skips the index. n must equal the defined argument count, or DLL_Call leaves the
  // answer at 0.
  DLL_Call(index, n, args + 1, &result);
}

// Takes library, name, convention, result kind and count, then one kind per argument.
RZL_BUILTIN(F_ExternalDefine) {
  // argc is tested first, so args 4 is read only when it exists. For a function of 3 arguments
  // argc is 8, and 8 - 5 must equal the 3 given in args 4.
  if (argc < 5 || Arg_GetInt32(args, 4) != argc - 5) {
    Refuse(result, "Wrong number of arguments to external_define()");
    return;
  }
  const int32_t count = argc - 5;
  // Has to come before the loop, which writes one entry of kinds per argument and would run past
  // the array.
  if (count > kExternalMaxArguments) {
    Refuse(result, "DLL functions can have at most 16 arguments");
    return;
  }
  bool kinds[kExternalMaxArguments] = {};
  bool anyText = false;
  for (int32_t i = 0; i < count; ++i) {
    kinds[i] = IsTextKind(args, 5 + i);
    // Any nonzero kind counts here, while IsTextKind accepts only 1. A kind of 2 among five
    // arguments is therefore refused, but among four or fewer it is taken as a real.
    anyText = anyText || Arg_GetInt32(args, 5 + i) != 0;
  }
  if (count > kExternalMaxMixedArguments && anyText) {
    Refuse(result, "DLL functions with more than 4 arguments cannot have string arguments");
    return;
  }
  // The convention in args 2 is passed along without effect, as DLL_Define ignores that parameter.
  AnswerDefinition(result, DLL_Define(TextOr(Arg_GetString(args, 0)), TextOr(Arg_GetString(args, 1)),
                                      Arg_GetInt32(args, 2), count, kinds, IsTextKind(args, 3)));
}

RZL_BUILTIN(F_ExternalCall) {
  // Without even an index the answer is 0, not the -1 that a negative index gets.
  if (argc < 1) {
    Result_Real(result, 0);
    return;
  }
  CallWith(result, args, argc - 1);
}

RZL_BUILTIN(F_ExternalFree) {
  // The answer is 0 whether or not a library was closed, and an argument that is not a string
  // frees nothing.
  Result_Real(result, 0);
  if (args[0].Kind() == VALUE_STRING) DLL_Free(Value_GetText(&args[0]));
}

// Each wrapper fixes n for the shared helper. The helpers read their arguments without seeing
// argc, so n and the argument count in the builtin's row must be changed together.
RZL_BUILTIN(F_ExternalDefine0) { DefineMixed(result, args, 0); }
RZL_BUILTIN(F_ExternalDefine1) { DefineMixed(result, args, 1); }
RZL_BUILTIN(F_ExternalDefine2) { DefineMixed(result, args, 2); }
RZL_BUILTIN(F_ExternalDefine3) { DefineMixed(result, args, 3); }
RZL_BUILTIN(F_ExternalDefine4) { DefineMixed(result, args, 4); }
RZL_BUILTIN(F_ExternalDefine5) { DefineReals(result, args, 5); }
RZL_BUILTIN(F_ExternalDefine6) { DefineReals(result, args, 6); }
RZL_BUILTIN(F_ExternalDefine7) { DefineReals(result, args, 7); }
RZL_BUILTIN(F_ExternalDefine8) { DefineReals(result, args, 8); }
RZL_BUILTIN(F_ExternalCall0) { CallWith(result, args, 0); }
RZL_BUILTIN(F_ExternalCall1) { CallWith(result, args, 1); }
RZL_BUILTIN(F_ExternalCall2) { CallWith(result, args, 2); }
RZL_BUILTIN(F_ExternalCall3) { CallWith(result, args, 3); }
RZL_BUILTIN(F_ExternalCall4) { CallWith(result, args, 4); }
RZL_BUILTIN(F_ExternalCall5) { CallWith(result, args, 5); }
RZL_BUILTIN(F_ExternalCall6) { CallWith(result, args, 6); }
RZL_BUILTIN(F_ExternalCall7) { CallWith(result, args, 7); }
RZL_BUILTIN(F_ExternalCall8) { CallWith(result, args, 8); }

}  // namespace

void External_RegisterFunctions() {
  // Steam builds offer no calls into libraries.
  if (SteamMode) return;
  // The third column is the argument count, -1 for the two builtins that check argc themselves.
  // external_defineN takes N + 3 up to N = 4 (external_define4: 7) and 3 from there on;
  // external_callN takes N + 1 for the index in front.
  static const BuiltinRow kRows[] = {
      {"external_define", F_ExternalDefine, -1, 1},
      {"external_call", F_ExternalCall, -1, 1},
      {"external_free", F_ExternalFree, 1, 1},
      {"external_define0", F_ExternalDefine0, 3, 1},
      {"external_call0", F_ExternalCall0, 1, 1},
      {"external_define1", F_ExternalDefine1, 4, 1},
      {"external_call1", F_ExternalCall1, 2, 1},
      {"external_define2", F_ExternalDefine2, 5, 1},
      {"external_call2", F_ExternalCall2, 3, 1},
      {"external_define3", F_ExternalDefine3, 6, 1},
      {"external_call3", F_ExternalCall3, 4, 1},
      {"external_define4", F_ExternalDefine4, 7, 1},
      {"external_call4", F_ExternalCall4, 5, 1},
      {"external_define5", F_ExternalDefine5, 3, 1},
      {"external_call5", F_ExternalCall5, 6, 1},
      {"external_define6", F_ExternalDefine6, 3, 1},
      {"external_call6", F_ExternalCall6, 7, 1},
      {"external_define7", F_ExternalDefine7, 3, 1},
      {"external_call7", F_ExternalCall7, 8, 1},
      {"external_define8", F_ExternalDefine8, 3, 1},
      {"external_call8", F_ExternalCall8, 9, 1},
  };
  Builtin_AddRows(kRows);
}
