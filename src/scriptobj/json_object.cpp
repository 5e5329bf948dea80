// JSON: parse over json-c's tokenizer, stringify over the runtime's value conversion.
#include <json-c/json.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "data/json.h"
#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/variables.h"
#include "scriptobj/array_store.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/for_in.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"

namespace {

void FromJson(json_object* node, RValue* result, int32_t depth);

void ObjectFromJson(json_object* node, RValue* result, int32_t depth) {
  KWObjectBase* o = JS_NewObjectValue(result);
  // Converting the members allocates more objects, so the half-filled parent is held until the
  // loop is done.
  ContextStackGuard guard(o);
  json_object_object_foreach(node, key, member) {
    RValue v;
    // A member that FromJson leaves alone, for instance one nested too deeply, ends up as
    // undefined.
    JS_SetUndefined(&v);
    FromJson(member, &v, depth + 1);
    o->SetPropertyValue(key, &v, kAttrAll);
    Value_Free(&v);
  }
}

void ArrayFromJson(json_object* node, RValue* result, int32_t depth) {
  const auto count = static_cast<uint32_t>(json_object_array_length(node));
  // Created at its full length, so the loop stores each element at an index already within the
  // array.
  KWObjectBase* array = JS_ArrayCreate(result, count);
  ContextStackGuard guard(array);
  JSElementStore* store = JS_ArrayStoreOf(array);
  for (uint32_t i = 0; i < count; ++i) {
    RValue v;
    JS_SetUndefined(&v);
    // Elements count one level deeper than their array, as members do, so mixed nesting shares one
    // limit.
    FromJson(json_object_array_get_idx(node, i), &v, depth + 1);
    JS_ArrayStoreSet(store, i, &v);
    Value_Free(&v);
  }
}

void FromJson(json_object* node, RValue* result, int32_t depth) {
  // json-c itself refuses deeper nesting; this keeps the recursion bounded whatever it accepts.
  if (depth > kJsonMaxDepth) return;
  // json-c reports a null pointer as json_type_null, so null members and elements need no test of
  // their own.
  switch (json_object_get_type(node)) {
    case json_type_null: case json_type_boolean: case json_type_double: case json_type_int: case json_type_string:
      Json_ToValue(node, result);
      return;
    case json_type_object: ObjectFromJson(node, result, depth); return;
    case json_type_array: ArrayFromJson(node, result, depth); return;
    default: return;
  }
}

void JsonParse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  const int32_t code = F_JS_ToString(&text, JS_Arg(argc, args, 0));
  // Code 2 marks an exception already pending, which is left to stand.
  if (code != 0 || text.Kind() != VALUE_STRING) {
    Value_Free(&text);
    if (code != 2) JS_ThrowTypeError("Could not convert JSON.parse argument to string before parsing");
    return;
  }
  const char* source = Value_GetText(&text);
  if (source == nullptr) source = "";
  const size_t length = std::strlen(source);
  json_object* tree = nullptr;
  size_t end = 0;
  const bool failed = !Json_Tokenize(source, length, JSON_TOKENER_DEFAULT_DEPTH, &tree, &end);
  const int offset = static_cast<int>(end);
  Value_Free(&text);
  // Tested before the failure flag, so whenever the tokenizer stopped early the message can name
  // the position. Only a failure with the whole text consumed reaches the general message below.
  // The tree is released on both paths, and result keeps what it held.
  if (end < length) {
    json_object_put(tree);
    char message[128];
    std::snprintf(message, sizeof message, "JSON.parse - unexpected non-whitespace character at pos %d of input", offset);
    JS_ThrowSyntaxError(message);
    return;
  }
  if (failed) {
    json_object_put(tree);
    JS_ThrowSyntaxError("JSON.parse - error parsing input data");
    return;
  }
  RValue made;
  JS_SetUndefined(&made);
  if (tree != nullptr) FromJson(tree, &made, 0);  // JSON null is json-c's null node
  json_object_put(tree);
  // The old result is released only once the conversion is complete. The assignment then hands
  // over what made holds, so made must not be freed as well.
  Value_Free(&result);
  result = made;
}

void JsonStringify(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // A script object is written straight to text, as json-c would print its nodes.
  std::string written;
  // Script objects are finished here; numbers, strings and whatever else the writer declines go
  // through a json-c node.
  if (JS_ObjectWriteJson(JS_Arg(argc, args, 0), &written)) {
    Result_String(result, written.c_str());
    return;
  }
  json_object* node = Json_FromValue(JS_Arg(argc, args, 0));
  const char* text = json_object_to_json_string(node);
  Result_String(result, text != nullptr ? text : "null");
  // The printed text belongs to the node, so the node may be released only after Result_String has
  // taken it.
  json_object_put(node);
}

}  // namespace

// Needs g_GlobalObject to exist already. The new object is recorded as a library root before its
// methods are allocated.
void JS_SetupJSON() {
  KWObjectBase* json = JS_NewObject();
  ContextStackGuard guard(json);
  json->m_className = "JSON";
  g_JSLibrary.json = json;
  JS_DefineMethod(json, "parse", &JsonParse, 0, kAttrConfigurableWritable);
  JS_DefineMethod(json, "stringify", &JsonStringify, 0, kAttrConfigurableWritable);
  g_GlobalObject->SetPropertyObject("JSON", json, kAttrNone);
}
