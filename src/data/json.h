// JSON text to and from runner values: maps and lists (with their nested structures) become JSON
// objects and arrays, and JSON text becomes new maps and lists. Nodes are json-c objects; the text
// is written by our own serialiser so that its form stays fixed whatever json-c version is linked.
#pragma once
#include <cstddef>
#include <cstdint>

struct RValue;
struct json_object;
class DsMap;
class CDS_List;

// ---- Values to JSON (all hold DsMutex while they read structures) ----
// A new node, or null (written "null" inside containers). A structure met again inside itself, or
// nesting beyond kJsonMaxDepth, gives null there instead of recursing.
json_object* Json_FromValue(const RValue* value);
json_object* Json_FromDsList(CDS_List* list);
json_object* Json_FromDsMap(DsMap* map);
constexpr int32_t kJsonMaxDepth = 1000;

// Script objects (kind 6) are converted by the script-object runtime (g_ScriptObjects.objectToJson);
// without it they give null.

// ---- The serialiser ----
// The JSON text of a node (null gives "null") as a new memory-manager text; length (optional)
// receives its byte count.
char* Json_WriteText(const json_object* node, size_t* length);

// ---- JSON to values ----
// Scalars only: null gives undefined, booleans 1 or 0, doubles their real, integers a real when the
// double holds them exactly and an int64 otherwise, strings a copy. Objects and arrays leave the
// result as it was.
void Json_ToValue(json_object* node, RValue* result);
// Appends every element of the array (the node itself, or its member `key` when key is given).
void Json_ArrayToDsList(json_object* node, const char* key, CDS_List* list);
int32_t Json_ArrayToNewDsList(json_object* node, const char* key);
// Adds every member except JSON nulls under string keys.
void Json_ObjectToDsMap(json_object* node, DsMap* map);
// A new map id holding the object's members.
int32_t Json_ObjectToNewDsMap(json_object* node);
// json_decode: the text's map, or for a number its text with two decimals as the member
// "default"; -1 when no map is made.
int32_t Json_DecodeTextOrNumber(const char* text, double number);

// ---- Texts (each text must have its terminating zero at text[length]) ----
// json-c's tokenizer over the text and its terminator (so that a value at the very end is
// complete), with at most `depth` levels of nesting (JSON_TOKENER_DEFAULT_DEPTH is json-c's own).
// An integer beyond 64 bits, which json-c would clamp, is read as its double. False when the text
// does not parse; *tree gets the tree otherwise (null for the text null). *parseEnd gets the byte of
// the text where the tokenizer stopped, either way.
bool Json_Tokenize(const char* text, size_t length, int32_t depth, json_object** tree, size_t* parseEnd);
// The map's JSON text replaces the memory-manager text in *slot (the old one released); false and
// nothing changed when the id names no map.
bool Json_EncodeDsMapText(int32_t mapId, char** slot);
// json_decode's reading of a text: an object as it is, an array or any other text wrapped as the
// member "default" (a text that does not parse becomes that member as a string, unless it holds a
// double quote or is bracketed as an array: then null). A new node the caller releases with
// json_object_put.
json_object* Json_DecodeRoot(const char* text, size_t length);
// The first position, moving by step (+1 or -1) over at most count characters, that is not white
// space.
const char* Json_SkipSpace(const char* position, int32_t step, int64_t count);

// json_encode and json_decode.
void Json_RegisterFunctions();
