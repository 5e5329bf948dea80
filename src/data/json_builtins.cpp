// The json builtins over the JSON layer.
#include "data/json.h"

#include "runtime/builtin_kit.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

RZL_BUILTIN(F_JsonEncode) {
  // A string value without text, whatever happens below.
  Result_Text(result, nullptr);
  const int32_t id = Arg_GetInt32(args, 0);
  char* text = nullptr;
  if (Json_EncodeDsMapText(id, &text)) Result_AdoptText(result, text);
}

RZL_BUILTIN(F_JsonDecode) {
  const char* text = args[0].Kind() == VALUE_STRING ? Value_GetText(&args[0]) : nullptr;
  Result_Real(result, Json_DecodeTextOrNumber(text, text != nullptr ? 0.0 : Arg_GetReal(args, 0)));
}

}  // namespace

void Json_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"json_encode", F_JsonEncode, 1, 0},
      {"json_decode", F_JsonDecode, 1, 0},
  };
  Builtin_AddRows(kRows);
}
