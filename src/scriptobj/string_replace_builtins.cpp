// String.prototype.replace and split with text patterns; a RegExp pattern goes to the RegExp code.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/containers.h"
#include "runtime/convert.h"
#include "runtime/gc.h"
#include "runtime/utf8.h"
#include "runtime/variables.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/result_array.h"
#include "scriptobj/string_object.h"

namespace {

const char* TextOrEmpty(const RValue* v) {
  const char* t = Value_GetText(v);
  return t != nullptr ? t : "";
}

// ToString where status 1 throws TypeError "NoMessage"; false when the method must end.
bool TextOf(const RValue* value, RValue* out) {
  const int32_t code = F_JS_ToString(out, value);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// A text's bytes: its recorded length, and never less than its text up to the first zero.
size_t BytesOf(const RValue* v) {
  return std::max(static_cast<size_t>(JS_TextLength(v)), std::strlen(TextOrEmpty(v)));
}

// The first place where the pattern's code points follow one another in the subject, with the
// subject's bytes they cover in *matchLength; both texts are read to their lengths (a zero byte is
// a character like any other, and each is terminated at its length, so no read passes its end).
// An empty subject contains nothing; an empty pattern matches at the start of any other.
const char* FindText(const char* subject, size_t subjectLength, const char* pattern, size_t patternLength,
                     size_t* matchLength) {
  const char* subjectEnd = subject + subjectLength;
  const char* patternEnd = pattern + patternLength;
  for (const char* start = subject; start < subjectEnd; Utf8_Decode(&start)) {
    const char* s = start;
    const char* p = pattern;
    bool same = true;
    while (same && p < patternEnd) same = s < subjectEnd && Utf8_Decode(&s) == Utf8_Decode(&p);
    if (same) {
      *matchLength = static_cast<size_t>(s - start);
      return start;
    }
  }
  return nullptr;
}

// The template of a text pattern: $$, $&, $` and $' expand, anything else stays as written.
void ExpandTemplate(std::string* out, const char* replacement, size_t replacementLength, const char* subject,
                    size_t subjectLength, size_t position, size_t matchLength) {
  for (const char* r = replacement; r < replacement + replacementLength; ++r) {
    if (*r != '$') {
      out->push_back(*r);
      continue;
    }
    const char next = r[1];
    switch (next) {
      case '$': out->push_back('$'); ++r; break;
      case '&': out->append(subject + position, matchLength); ++r; break;
      case '`': out->append(subject, position); ++r; break;
      case '\'': out->append(subject + position + matchLength, subjectLength - position - matchLength); ++r; break;
      case '\0': out->push_back('$'); break;
      default:
        out->push_back('$');
        out->push_back(next);
        ++r;
        break;
    }
  }
}

}  // namespace

void JS_StringReplace(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  const int32_t thisCode = JS_ThisToString(self, &s);
  if (thisCode != 0) {
    if (thisCode == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  const RValue* searchValue = JS_ArgOrUndefined(argc, args, 0);
  const RValue* replaceValue = JS_ArgOrUndefined(argc, args, 1);
  if (JS_IsObjectOfClass(searchValue, "RegExp")) {
    RValue out;
    JS_SetUnset(&out);
    JS_RegExpReplace(&out, searchValue->obj, &s, replaceValue);
    Value_Free(&s);
    if (out.Kind() == VALUE_UNSET) return;
    Value_Free(&result);
    result = out;
    return;
  }
  RValue p;
  if (!TextOf(searchValue, &p)) {
    Value_Free(&s);
    return;
  }
  const char* subject = TextOrEmpty(&s);
  const size_t subjectLength = BytesOf(&s);
  // The match covers the subject's own bytes, which may differ from the pattern's where a
  // malformed sequence reads as the same code point.
  size_t patternLength = 0;
  const char* found = FindText(subject, subjectLength, TextOrEmpty(&p), BytesOf(&p), &patternLength);
  if (found == nullptr) {
    Value_Free(&p);
    Value_Free(&result);
    result = s;
    return;
  }
  const auto position = static_cast<size_t>(found - subject);
  // Grown as needed: a long template or subject is never cut.
  std::string out(subject, position);
  if (CScriptRef* f = JS_FunctionOf(replaceValue)) {
    RValue callArgs[3] = {};
    Value_Copy(&callArgs[0], &p);
    JS_SetReal(&callArgs[1], static_cast<double>(position));
    Value_Copy(&callArgs[2], &s);
    RValue called;
    JS_SetUndefined(&called);
    const int32_t code = JS_CallFunction(g_GlobalObject, &called, f, 3, callArgs);
    for (RValue& a : callArgs) Value_Free(&a);
    if (code == 2) {
      Value_Free(&called);
      Value_Free(&p);
      Value_Free(&s);
      return;
    }
    StringBuilder text;
    StringBuilder_AppendValue(&text, &called);
    if (text.m_text != nullptr) out.append(text.m_text, static_cast<size_t>(text.m_length));
    StringBuilder_Free(&text);
    Value_Free(&called);
  } else {
    RValue r;
    const int32_t code = F_JS_ToString(&r, replaceValue);
    if (code != 0) {
      if (code == 1) JS_ThrowTypeError("NoMessage");
      Value_Free(&p);
      Value_Free(&s);
      return;
    }
    ExpandTemplate(&out, TextOrEmpty(&r), BytesOf(&r), subject, subjectLength, position, patternLength);
    Value_Free(&r);
  }
  out.append(subject + position + patternLength, subjectLength - position - patternLength);
  Value_Free(&p);
  Value_Free(&s);
  Value_Free(&result);
  JS_SetTextOfLength(&result, out.data(), static_cast<int32_t>(out.size()));
}

void JS_StringSplit(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  const int32_t thisCode = JS_ThisToString(self, &s);
  if (thisCode != 0) {
    if (thisCode == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue arrayValue;
  KWObjectBase* array = JS_ResultArrayNew(&arrayValue);
  ContextStackGuard guard(array);
  const RValue* separator = JS_ArgOrUndefined(argc, args, 0);
  uint32_t limit = 4294967295u;
  if (argc >= 2 && args[1].Kind() != VALUE_UNDEFINED) {
    RValue n;
    const int32_t code = F_JS_ToUint32(&n, &args[1]);
    if (code != 0) {
      if (code == 1) JS_ThrowTypeError("NoMessage");
      Value_Free(&s);
      return;
    }
    limit = static_cast<uint32_t>(n.real);
  }
  const char* subject = TextOrEmpty(&s);
  const int32_t size = JS_TextLength(&s);
  Value_Free(&result);
  result = arrayValue;
  if (separator->Kind() == VALUE_UNDEFINED) {
    JS_ResultArraySet(array, 0, &s);
    Value_Free(&s);
    return;
  }
  const bool pattern = JS_IsObjectOfClass(separator, "RegExp");
  RValue r;
  JS_SetUnset(&r);
  if (!pattern && !TextOf(separator, &r)) {
    Value_Free(&s);
    return;
  }
  if (limit == 0) {
    Value_Free(&r);
    Value_Free(&s);
    return;
  }
  if (pattern) {
    JS_RegExpSplit(array, separator->obj, subject, limit, size);
    Value_Free(&s);
    return;
  }
  const char* sep = TextOrEmpty(&r);
  const int32_t sepLength = JS_TextLength(&r);
  if (size == 0) {
    if (sepLength != 0) JS_ResultArraySet(array, 0, &s);
    Value_Free(&r);
    Value_Free(&s);
    return;
  }
  int32_t p = 0;
  int32_t q = 0;
  while (q != size) {
    const bool at = q + sepLength <= size && std::memcmp(subject + q, sep, static_cast<size_t>(sepLength)) == 0;
    const int32_t e = q + sepLength;
    if (!at || e == p) {
      ++q;
      continue;
    }
    JS_ResultArrayAppendText(array, subject + p, q - p);
    if (JS_ResultArrayLength(array) >= limit) {
      Value_Free(&r);
      Value_Free(&s);
      return;
    }
    p = e;
    q = e;
  }
  JS_ResultArrayAppendText(array, subject + p, size - p);
  Value_Free(&r);
  Value_Free(&s);
}
