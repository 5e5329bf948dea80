// RegExp objects over the platform's pattern matcher (platform/regex.h): the constructor, exec, test
// and toString, and the String methods that take a pattern: match, search and the pattern forms of
// replace and split. Every position here is a byte offset into the UTF-8 text.
#pragma once
#include <cstdint>

#include "runtime/object.h"
#include "runtime/value.h"

class CInstance;

// Builds RegExp.prototype and the RegExp constructor and binds "RegExp" on the global object
// (skipped when it is null). A step of the library set-up: after Date, before JSON.
void JS_InitRegExpBuiltins(KWObjectBase* global);

// new RegExp(pattern, flags) and RegExp(pattern, flags): always a new object.
void JS_RegExpConstructor(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
// The search from start: the end offset of the match (setting "lastIndex" to it) and the pair count
// in *pairCount, or -1 (setting "lastIndex" to 0). pairs holds 2 x capacity offsets.
int32_t JS_RegExpExecAt(KWObjectBase* regexp, const char* subject, int32_t length, int32_t* pairs, int32_t capacity,
                        int32_t* pairCount, int32_t start);
// The pattern forms of replace and split; the subject is a string value.
void JS_RegExpReplace(RValue* result, KWObjectBase* regexp, const RValue* subject, const RValue* replaceValue);
void JS_RegExpSplit(KWObjectBase* array, KWObjectBase* regexp, const char* subject, uint32_t limit, int32_t size);

// String.prototype.match and search.
void JS_StringMatch(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);
void JS_StringSearch(RValue& result, CInstance* self, CInstance* other, int32_t argc, RValue* args);

// Releases a RegExp object's compiled pattern (behind the runtime's regexFree).
void JS_RegExpFreeData(void* data);
