/*
 * Builds the RegExp constructor and prototype and runs the matching methods exec, test, match and
 * search over one shared call to the matcher, JS_RegExpSearch. The constructor turns a pattern and
 * flag letters into a compiled pattern stored in m_regexData1, beside script-visible properties
 * that the methods read back on every call. For a global pattern the "lastIndex" property is the
 * cursor: exec starts there and moves it, and match loops over exec until it yields null. A failed
 * string conversion comes back as 1, for which the caller raises the error, or 2, when one has
 * already been raised. JS_InitRegExpBuiltins has to run before objects are built, since each takes
 * its prototype from g_JSPrototypes.regExp.
 */
#include "scriptobj/regexp_builtins.h"

#include <cstring>
#include <string>

#include "runtime/builtin_kit.h"
#include "runtime/console.h"
#include "runtime/convert.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/regexp_internal.h"
#include "scriptobj/result_array.h"
#include "scriptobj/string_object.h"

namespace {

// A plain cast that leaves null as null; IsRegExp then rejects a null or foreign receiver before
// its pattern is used.
KWObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KWObjectBase*>(instance); }

bool IsRegExp(const KWObjectBase* o) {
  return o != nullptr && o->m_className != nullptr && std::strcmp(o->m_className, "RegExp") == 0;
}

// Callers here finish with the pointer, or copy the text into a std::string, before they free v.
const char* TextOrEmpty(const RValue* v) {
  const char* t = Value_GetText(v);
  return t != nullptr ? t : "";
}

// These texts carry their own newline, so JS_RegExpSearch prints them with a bare "%s".
const char* ErrorText(int32_t status, RegExpErrorTexts texts) {
  switch (status) {
    case kRegexErrorNull: return "PCRE_ERROR_NULL error\n";
    case kRegexErrorBadOption: return "PCRE_ERROR_BADOPTION error\n";
    case kRegexErrorBadMagic: return "PCRE_ERROR_BADMAGIC error\n";
    case kRegexErrorUnknownNode: return "PCRE_ERROR_UNKNOWN_NODE error\n";
    case kRegexErrorNoMemory: return "PCRE_ERROR_NOMEMORY error\n";
    default: return texts == RegExpErrorTexts::kSearch ? "unknown error\n" : "unkown error\n";
  }
}

// The typed readers of a RegExp's own properties: a missing one is the reader's fatal error.
bool ReadBool(KWObjectBase* o, const char* name) {
  RValue v;
  JS_Get(o, &v, name);
  const bool b = Arg_GetBool(&v, 0);
  Value_Free(&v);
  return b;
}

// A script may store any number in "lastIndex"; a value outside the subject is turned away later
// by the range test in JS_RegExpSearch.
int32_t ReadInt32(KWObjectBase* o, const char* name) {
  RValue v;
  JS_Get(o, &v, name);
  const int32_t n = Arg_GetInt32(&v, 0);
  Value_Free(&v);
  return n;
}

// Nothing is freed here because a real owns no storage. Resets to 0 pass false, so a refused write
// goes unreported; the write after a match in ExecOn passes true.
void PutLastIndex(KWObjectBase* o, double value, bool throwFlag) {
  RValue v;
  JS_SetReal(&v, value);
  JS_Put(o, &v, "lastIndex", throwFlag);
}

bool PendingThrow() { return JS_ExceptionPending != 0 || JS_Unwinding != 0; }

// Builds a RegExp into *result; false when the construction threw (the object may still be there).
bool BuildRegExp(RValue* result, int32_t argc, RValue* args) {
  // Only a throw that starts during construction counts as failure. If one was already pending the
  // two cannot be told apart, so the answer is true and PatternArgument relies on its null test
  // instead.
  const bool before = PendingThrow();
  // The constructor frees whatever result holds before storing the object, so it must be a valid
  // value first.
  JS_SetUndefined(result);
  JS_RegExpConstructor(*result, nullptr, nullptr, argc, args);
  return before || !PendingThrow();
}

// R of match and search: argument 0 when it is a RegExp, else a new one of argument 0 alone.
bool PatternArgument(int32_t argc, RValue* args, RValue* holder, KWObjectBase** regexp) {
  // The holder stays unset when argument 0 is already a RegExp; *regexp then points at the
  // caller's own object, and its "lastIndex" is the one that changes.
  JS_SetUnset(holder);
  const RValue* first = JS_ArgOrUndefined(argc, args, 0);
  if (JS_IsObjectOfClass(first, "RegExp")) {
    *regexp = first->obj;
    return true;
  }
  // At most one argument is passed on, so "aa".match("a", "g") builds a pattern without flags and
  // takes the non-global path.
  RValue pattern = *first;  // borrowed
  if (!BuildRegExp(holder, argc > 0 ? 1 : 0, &pattern)) return false;
  *regexp = JS_ObjectOf(holder);
  return *regexp != nullptr;
}

// exec of S on R, past the class test and the conversion.
void ExecOn(RValue& result, KWObjectBase* regexp, const RValue* subjectValue) {
  const char* subject = TextOrEmpty(subjectValue);
  const int32_t length = JS_TextLength(subjectValue);
  const int32_t lastIndex = ReadInt32(regexp, "lastIndex");
  const bool global = ReadBool(regexp, "global");
  // The stored position counts for a global pattern only; any other search begins at 0.
  const int32_t start = global ? lastIndex : 0;
  // Pair j occupies pairs[2 * j] (start) and pairs[2 * j + 1] (end); pair 0 is the whole match.
  int32_t pairs[kRegExpWidePairs * 2];
  const int32_t rc = JS_RegExpSearch(regexp, subject, length, start, pairs, kRegExpWidePairs, RegExpErrorTexts::kCommon);
  // Going back to 0 lets the next exec on a global pattern begin again from the front of a text.
  if (rc < 0) {
    PutLastIndex(regexp, 0, false);
    Result_Null(result);
    return;
  }
  // This is the number of groups in the pattern, which can exceed both rc and the capacity of
  // pairs.
  const int32_t captures = Regex_CaptureCount(JS_RegExpPattern(regexp));
  PutLastIndex(regexp, pairs[1], true);
  RValue arrayValue;
  KWObjectBase* array = JS_ResultArrayNew(&arrayValue);
  // The new array is so far held only by a local, so it stays guarded while its properties are
  // added.
  ContextStackGuard guard(array);
  array->SetPropertyReal("index", pairs[0], kAttrAll);
  array->SetPropertyValue("input", subjectValue, kAttrAll);
  // The array gets captures + 1 slots whatever the match filled. With 2 groups and rc 2, slots 0
  // and 1 hold text and slot 2 is undefined; with 40 groups, slots 33 to 40 are undefined because
  // pairs has no room for them.
  for (int32_t j = 0; j <= captures; ++j) {
    RValue element;
    if (j < rc && j < kRegExpWidePairs) {
      const int32_t from = pairs[2 * j];
      JS_SetTextOfLength(&element, from >= 0 ? subject + from : "", from >= 0 ? pairs[2 * j + 1] - from : 0);
    } else {
      JS_SetUndefined(&element);
    }
    JS_ResultArraySet(array, static_cast<uint32_t>(j), &element);
    Value_Free(&element);
  }
  // Ownership of the array moves to result by plain assignment, so arrayValue must not be freed as
  // well.
  Value_Free(&result);
  result = arrayValue;
}

// The subject of exec and test: false when the method must end.
bool SubjectOf(CInstance* self, int32_t argc, RValue* args, RValue* subject) {
  // The receiver is tested before the argument is converted, so a wrong receiver throws without
  // running any script conversion. On false the subject holds nothing for the caller to free.
  if (!IsRegExp(AsObject(self))) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  const int32_t code = F_JS_ToString(subject, JS_ArgOrUndefined(argc, args, 0));
  if (code == 1) JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
  return code == 0;
}

void ExecBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue subject;
  if (!SubjectOf(self, argc, args, &subject)) return;
  // The subject must outlive this call, since ExecOn cuts the match and groups out of its text by
  // pointer.
  ExecOn(result, AsObject(self), &subject);
  Value_Free(&subject);
}

void TestBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue subjectValue;
  if (!SubjectOf(self, argc, args, &subjectValue)) return;
  KWObjectBase* regexp = AsObject(self);
  const int32_t lastIndex = ReadInt32(regexp, "lastIndex");
  const bool global = ReadBool(regexp, "global");
  const char* subject = TextOrEmpty(&subjectValue);
  // Only the sign of rc is used, so the narrow array is enough: a match with more groups than it
  // can hold still returns 0 or more.
  int32_t pairs[kRegExpNarrowPairs * 2];
  const int32_t rc = JS_RegExpSearch(regexp, subject, JS_TextLength(&subjectValue), global ? lastIndex : 0,
                                     pairs, kRegExpNarrowPairs, RegExpErrorTexts::kCommon);
  Value_Free(&subjectValue);
  Result_BoolValue(result, rc >= 0);
}

// Rebuilds the literal form from the properties, with letters in the fixed order g, i, m: source
// "a+" with ignoreCase and global set gives "/a+/gi".
void ToStringBody(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* regexp = AsObject(self);
  if (!IsRegExp(regexp)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue source;
  JS_Get(regexp, &source, "source");
  std::string text = "/";
  const char* sourceText = Arg_GetString(&source, 0);
  text += sourceText != nullptr ? sourceText : "";
  Value_Free(&source);
  text += "/";
  if (ReadBool(regexp, "global")) text += "g";
  if (ReadBool(regexp, "ignoreCase")) text += "i";
  if (ReadBool(regexp, "multiline")) text += "m";
  Result_String(result, text.c_str());
}

void DefineMethod(KWObjectBase* owner, const char* name, JSNativeBody body, int32_t length) {
  owner->SetPropertyObject(name, CreateFunctionObject(body, length, false), kAttrConfigurableWritable);
}

}  // namespace

int32_t JS_RegExpSearch(KWObjectBase* regexp, const char* subject, int32_t length, int32_t start, int32_t* pairs,
                        int32_t capacity, RegExpErrorTexts texts) {
  // A start equal to length is allowed, so an empty match at the very end can be found. The test
  // must precede the casts below, where a negative start would become a huge size_t.
  if (start < 0 || start > length) return -1;
  const int32_t rc = Regex_Match(JS_RegExpPattern(regexp), subject, static_cast<size_t>(length),
                                 static_cast<size_t>(start), pairs, capacity);
  // Zero counts as a match too: it means the pattern has more groups than pairs can hold. An
  // ordinary miss is silent, and only real matcher errors are printed.
  if (rc >= 0) return rc;
  if (rc != kRegexNoMatch) DebugConsole.Output("%s", ErrorText(rc, texts));
  return -1;
}

void JS_RegExpConstructor(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue objectValue;
  KWObjectBase* regexp = JS_NewObjectValue(&objectValue);
  ContextStackGuard guard(regexp);
  regexp->m_className = "RegExp";
  regexp->m_prototype = g_JSPrototypes.regExp;
  // The object is handed over before the arguments are examined, so each early return below leaves
  // result holding a RegExp whose pattern and properties have not been set.
  Value_Free(&result);
  result = objectValue;

  const RValue* pattern = JS_ArgOrUndefined(argc, args, 0);
  const RValue* flags = JS_ArgOrUndefined(argc, args, 1);
  std::string source;
  std::string flagText;
  // Copying a RegExp reads its source and flags back and compiles them again, so each object owns
  // a separate compiled pattern and can free it independently.
  if (JS_IsObjectOfClass(pattern, "RegExp")) {
    if (flags->Kind() != VALUE_UNDEFINED) {
      JS_ThrowTypeError("flags is not undefined at RegExp construction");
      return;
    }
    RValue sourceValue;
    JS_Get(pattern->obj, &sourceValue, "source");
    const char* text = Arg_GetString(&sourceValue, 0);
    source = text != nullptr ? text : "";
    Value_Free(&sourceValue);
    if (ReadBool(pattern->obj, "global")) flagText += "g";
    if (ReadBool(pattern->obj, "ignoreCase")) flagText += "i";
    if (ReadBool(pattern->obj, "multiline")) flagText += "m";
  } else {
    // An undefined pattern leaves source empty, which compiles to a pattern matching the empty
    // text.
    if (pattern->Kind() != VALUE_UNDEFINED) {
      RValue text;
      const int32_t code = F_JS_ToString(&text, pattern);
      if (code == 2) return;
      if (code == 1) {
        JS_ThrowTypeError("Could not convert pattern argument to a string in new RegExp");
        return;
      }
      source = TextOrEmpty(&text);
      Value_Free(&text);
    }
    if (flags->Kind() != VALUE_UNDEFINED) {
      RValue text;
      const int32_t code = F_JS_ToString(&text, flags);
      if (code == 2) return;
      if (code == 1) {
        JS_ThrowTypeError("Could not convert flags argument to a string in new RegExp");
        return;
      }
      flagText = TextOrEmpty(&text);
      Value_Free(&text);
    }
  }
  bool global = false;
  bool ignoreCase = false;
  bool multiline = false;
  for (char c : flagText) {
    bool* flag = c == 'g' ? &global : c == 'i' ? &ignoreCase : c == 'm' ? &multiline : nullptr;
    // An unknown letter and a repeated one both end here: "gg" fails at its second letter, and
    // "gxi" stops at x with global set and ignoreCase still false.
    if (flag == nullptr || *flag) {
      // The object is still built, with the letters read so far, while the error is pending.
      JS_ThrowSyntaxError("malformed flags in RegExp");
      break;
    }
    *flag = true;
  }
  // The global flag is no compile option; it only decides where the methods start and whether they
  // repeat.
  uint32_t options = 0;
  if (ignoreCase) options |= kRegexCaseless;
  if (multiline) options |= kRegexMultiline;
  char message[256];
  RegexPattern* compiled = Regex_Compile(source.data(), source.size(), options, message, sizeof message);
  if (compiled == nullptr) {
    // The matcher's message is data, never a format.
    DebugConsole.Output("%s\n", message);
    JS_ThrowSyntaxError(message);
    return;
  }
  // From here the object owns the compiled pattern, which is released through JS_RegExpFreeData.
  regexp->m_regexData1 = compiled;
  regexp->SetPropertyString("source", source.c_str(), kAttrNone);
  regexp->SetPropertyBool("global", global, kAttrNone);
  regexp->SetPropertyBool("ignoreCase", ignoreCase, kAttrNone);
  regexp->SetPropertyBool("multiline", multiline, kAttrNone);
  // Unlike the four properties above, this one is writable, because the matching methods move it
  // with JS_Put.
  regexp->SetPropertyReal("lastIndex", 0, kValueFlagWritable);
}

void JS_StringMatch(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  const int32_t thisCode = JS_ThisToString(self, &s);
  if (thisCode != 0) {
    if (thisCode == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue holder;
  KWObjectBase* regexp = nullptr;
  if (!PatternArgument(argc, args, &holder, &regexp)) {
    Value_Free(&s);
    return;
  }
  // A pattern built from a string is held only by the local holder, so it is guarded while the
  // matches allocate.
  ContextStackGuard guardRegexp(regexp);
  if (!ReadBool(regexp, "global")) {
    ExecOn(result, regexp, &s);
    Value_Free(&s);
    return;
  }
  // ExecOn reads its start from "lastIndex" on each pass, so the property is this loop's cursor
  // and an old position must be cleared.
  PutLastIndex(regexp, 0, false);
  RValue arrayValue;
  KWObjectBase* array = JS_ResultArrayNew(&arrayValue);
  ContextStackGuard guardArray(array);
  int32_t previous = 0;
  uint32_t n = 0;
  for (;;) {
    RValue r;
    JS_SetUndefined(&r);
    ExecOn(r, regexp, &s);
    if (r.Kind() != VALUE_OBJECT) {
      Value_Free(&r);
      break;
    }
    RValue lastIndex;
    JS_Get(regexp, &lastIndex, "lastIndex");
    int32_t thisIndex = Value_GetInt32(&lastIndex);
    Value_Free(&lastIndex);
    // An end equal to the previous one means an empty match, which would repeat forever unless the
    // cursor moves by one. With a* on "baa": empty at 0, so go to 1; "aa" ends at 3; empty at 3,
    // so go to 4, past the end, which stops the loop with "", "aa", "".
    if (thisIndex == previous) {
      PutLastIndex(regexp, static_cast<double>(thisIndex) + 1, false);
      ++thisIndex;
    }
    // Element 0 is the whole match; the groups are dropped in the global form.
    RValue key;
    JS_SetReal(&key, 0);
    RValue element;
    JS_SetUndefined(&element);
    JS_GetElement(&r, &key, &element);
    JS_ResultArraySet(array, n++, &element);
    Value_Free(&element);
    previous = thisIndex;
  }
  Value_Free(&s);
  // No match at all gives null, not an empty array.
  if (n == 0) {
    Result_Null(result);
    return;
  }
  Value_Free(&result);
  result = arrayValue;
}

void JS_StringSearch(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  const int32_t thisCode = JS_ThisToString(self, &s);
  if (thisCode != 0) {
    if (thisCode == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue holder;
  KWObjectBase* regexp = nullptr;
  if (!PatternArgument(argc, args, &holder, &regexp)) {
    Value_Free(&s);
    return;
  }
  const char* subject = TextOrEmpty(&s);
  int32_t pairs[kRegExpNarrowPairs * 2];
  // The search starts at 0 whatever "global" and "lastIndex" say, and leaves "lastIndex" alone.
  // The answer is a byte offset: in "héllo" the first l is at 3, as é takes two bytes.
  const int32_t rc = JS_RegExpSearch(regexp, subject, JS_TextLength(&s), 0, pairs,
                                     kRegExpNarrowPairs, RegExpErrorTexts::kSearch);
  Value_Free(&s);
  Result_Real(result, rc >= 0 ? pairs[0] : -1);
}

// The pointer must be one that Regex_Compile returned, as stored in m_regexData1.
void JS_RegExpFreeData(void* data) { Regex_Free(static_cast<RegexPattern*>(data)); }

void JS_InitRegExpBuiltins(KWObjectBase* global) {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guardPrototype(prototype);
  prototype->m_className = "RegExp";
  g_JSPrototypes.regExp = prototype;
  DefineMethod(prototype, "toString", &ToStringBody, 0);
  DefineMethod(prototype, "exec", &ExecBody, 1);
  DefineMethod(prototype, "test", &TestBody, 1);

  CScriptRef* constructor = CreateFunctionObject(&JS_RegExpConstructor, 2, false);
  ContextStackGuard guardConstructor(constructor);
  // The same body serves the plain call and new, so both forms build a fresh object.
  constructor->m_construct = &JS_RegExpConstructor;
  JS_SetInternalSlotObject(constructor, 0, prototype, kAttrConfigurableWritable);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  if (global != nullptr) global->SetPropertyObject("RegExp", constructor, kAttrNone);
}
