/*
 * Implements the String library. A typical method body turns this into text, expands it to UTF-16
 * units where positions matter, and writes UTF-8 text or a number into the result. Conversions
 * answer 0 for success, 1 for a value that cannot be converted, where the caller throws, and 2 for
 * an exception already pending, where the caller only returns. JS_InitStringBuiltins ties the
 * bodies to their names, together with the pattern methods, replace and split, which are defined
 * elsewhere.
 */
#include "scriptobj/string_object.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/memory_manager.h"
#include "runtime/utf8.h"
#include "scriptobj/conversions.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"
#include "scriptobj/regexp_builtins.h"
#include "scriptobj/utf16_string.h"

namespace {

KWObjectBase* AsObject(CInstance* instance) { return reinterpret_cast<KWObjectBase*>(instance); }

// S, the text of this, for the methods below; false when the method must end (the TypeError is
// thrown here for a failed conversion).
bool ThisText(CInstance* self, RValue* out) {
  const int32_t code = JS_ThisToString(self, out);
  // Only status 1 throws here; with 2 an exception is already pending and must not be replaced. On
  // failure JS_ThisToString has already released the value, so callers just return.
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// ToString of a value: 1 throws TypeError "NoMessage"; false when the method must end.
bool TextOf(const RValue* value, RValue* out) {
  const int32_t code = F_JS_ToString(out, value);
  if (code == 1) JS_ThrowTypeError("NoMessage");
  return code == 0;
}

// The pointer is borrowed from the value, so callers finish with it or copy the text before they
// free the value.
const char* TextOrEmpty(const RValue* v) {
  const char* t = Value_GetText(v);
  return t != nullptr ? t : "";
}

// A unit position argument clamped, while still a real, to [low, high].
int32_t ClampedPosition(double position, int32_t low, int32_t high) {
  // NaN is replaced first because it compares false with both bounds. Clamping comes before the
  // cast, since casting a real outside the int32_t range is undefined: 1e10 with a high of 5 gives
  // 5.
  if (std::isnan(position)) position = 0;
  position = std::min(std::max(position, static_cast<double>(low)), static_cast<double>(high));
  return static_cast<int32_t>(position);
}

void ResultText(RValue& result, const std::string& text) {
  Value_Free(&result);
  JS_SetTextOfLength(&result, text.data(), static_cast<int32_t>(text.size()));
}

// Appends one code point in UTF-8; a lone surrogate takes the three bytes of its value.
void AppendCodePoint(std::string* out, int32_t c) {
  char bytes[8];
  char* cursor = bytes;
  Utf8_Encode(&cursor, c);
  out->append(bytes, static_cast<size_t>(cursor - bytes));
}

void ToStringBody(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = AsObject(self);
  // Unlike the other methods, this one does not convert this: an object of another class gets a
  // TypeError. It serves both toString and valueOf.
  if (o == nullptr || o->m_className == nullptr || std::strcmp(o->m_className, "String") != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  RValue value;
  JS_Get(o, &value, "[[PrimitiveValue]]");
  Result_String(result, Value_GetText(&value));
  Value_Free(&value);
}

void CharAtBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  C_UTF16String units(TextOrEmpty(&s));
  Value_Free(&s);
  const double position = JS_ToInteger(JS_ArgOrUndefined(argc, args, 0));
  // The range test is made on the real, so a huge or infinite position never reaches the cast.
  // Outside the text the unit is 0, which gives an empty text. For U+1F600, held as D83D DE00,
  // position 0 yields the lone D83D.
  const uint16_t u = position >= 0 && position < units.m_count ? units.m_units[static_cast<int32_t>(position)] : 0;
  std::string text;
  if (u != 0) AppendCodePoint(&text, u);
  ResultText(result, text);
}

void CharCodeAtBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  C_UTF16String units(TextOrEmpty(&s));
  Value_Free(&s);
  const double position = JS_ToInteger(JS_ArgOrUndefined(argc, args, 0));
  const uint16_t u = position >= 0 && position < units.m_count ? units.m_units[static_cast<int32_t>(position)] : 0;
  Result_Real(result, u);
}

void ConcatBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  std::string text = TextOrEmpty(&s);
  Value_Free(&s);
  // Arguments are converted from left to right and the first failure ends the method with the
  // result untouched. Joining needs no positions, so the bytes are appended directly.
  for (int32_t i = 0; i < argc; ++i) {
    RValue item;
    if (!TextOf(&args[i], &item)) return;
    text += TextOrEmpty(&item);
    Value_Free(&item);
  }
  ResultText(result, text);
}

// The units of S and of the search text of argument 0; false when the method must end.
bool UnitsAndSearch(CInstance* self, int32_t argc, RValue* args, C_UTF16String** units, C_UTF16String** search) {
  RValue s;
  if (!ThisText(self, &s)) return false;
  RValue v;
  // Both conversions come before either allocation, so a failure leaves nothing to delete. On
  // success the caller owns both unit strings and must delete them.
  if (!TextOf(JS_ArgOrUndefined(argc, args, 0), &v)) {
    Value_Free(&s);
    return false;
  }
  *units = new C_UTF16String(TextOrEmpty(&s));
  *search = new C_UTF16String(TextOrEmpty(&v));
  Value_Free(&s);
  Value_Free(&v);
  return true;
}

void IndexOfBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  C_UTF16String* u = nullptr;
  C_UTF16String* v = nullptr;
  if (!UnitsAndSearch(self, argc, args, &u, &v)) return;
  const double position = argc >= 2 ? JS_ToInteger(&args[1]) : 0;
  const int32_t start = ClampedPosition(position, 0, u->m_count);
  int32_t found;
  // An empty search text is found at the clamped start: in "abc" from position 10 the answer is 3.
  if (v->m_count == 0) {
    found = start;
  } else if (start == u->m_count) {
    // A start at the end leaves no room for a search text that is not empty.
    found = -1;
  } else {
    found = JS_UTF16IndexOf(u->m_units, u->m_count, v->m_units, v->m_count, start);
  }
  delete u;
  delete v;
  Result_Real(result, found);
}

void LastIndexOfBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  C_UTF16String* u = nullptr;
  C_UTF16String* v = nullptr;
  if (!UnitsAndSearch(self, argc, args, &u, &v)) return;
  const double position = argc >= 2 ? JS_ToInteger(&args[1]) : u->m_count;
  // Capped at the last place where the search text still fits, which keeps the comparison inside
  // the units. In "abcabc", "bc" starts at 6 - 2 = 4 and is found there at once. A search text
  // longer than the subject makes this negative, so the answer stays -1.
  const double start = std::min(position, static_cast<double>(u->m_count - v->m_count));
  int32_t found = -1;
  if (start >= 0) {
    const size_t bytes = static_cast<size_t>(v->m_count) * 2;
    for (auto k = static_cast<int32_t>(start); k >= 0; --k) {
      // An empty search text matches at the start position without any comparison: in "abc" that
      // is 3 by default.
      if (bytes == 0 || std::memcmp(u->m_units + k, v->m_units, bytes) == 0) {
        found = k;
        break;
      }
    }
  }
  delete u;
  delete v;
  Result_Real(result, found);
}

void LocaleCompareBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  RValue that;
  if (!TextOf(JS_ArgOrUndefined(argc, args, 0), &that)) {
    Value_Free(&s);
    return;
  }
  // The order is that of the UTF-8 bytes, with no locale rules: "Z" (0x5A) comes before "a"
  // (0x61).
  const int order = std::strcmp(TextOrEmpty(&s), TextOrEmpty(&that));  // unsigned bytes
  Value_Free(&s);
  Value_Free(&that);
  // strcmp promises only a sign, so the answer is reduced to -1, 0 or 1.
  Result_Real(result, order < 0 ? -1 : (order > 0 ? 1 : 0));
}

// The units [from, to) of S as a text.
void ResultUnits(RValue& result, const C_UTF16String& units, int32_t from, int32_t to) {
  Value_Free(&result);
  // The third argument is a count, not an end; a range that runs backwards becomes an empty text.
  JS_UTF16ToString(units.m_units, from, std::max(to - from, 0), &result);
}

void SliceBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  C_UTF16String units(TextOrEmpty(&s));
  Value_Free(&s);
  const double len = units.m_count;
  const RValue* end = JS_ArgOrUndefined(argc, args, 1);
  double from = JS_ToInteger(JS_ArgOrUndefined(argc, args, 0));
  double to = end->Kind() == VALUE_UNDEFINED ? len : JS_ToInteger(end);
  // Negative positions count from the end: on "abcdef", slice(-3, -1) becomes 3 and 5 and gives
  // "de". The work stays in reals so that infinities are clamped before the casts. Bounds that
  // cross are not swapped: slice(4, 2) is empty.
  from = from < 0 ? std::max(len + from, 0.0) : std::min(from, len);
  to = to < 0 ? std::max(len + to, 0.0) : std::min(to, len);
  ResultUnits(result, units, static_cast<int32_t>(from), static_cast<int32_t>(to));
}

void SubstringBody(RValue& result, CInstance* self, CInstance*, int32_t argc, RValue* args) {
  RValue s;
  if (!ThisText(self, &s)) return;
  C_UTF16String units(TextOrEmpty(&s));
  Value_Free(&s);
  const RValue* end = JS_ArgOrUndefined(argc, args, 1);
  int32_t from = ClampedPosition(JS_ToInteger(JS_ArgOrUndefined(argc, args, 0)), 0, units.m_count);
  int32_t to = end->Kind() == VALUE_UNDEFINED ? units.m_count : ClampedPosition(JS_ToInteger(end), 0, units.m_count);
  // Here crossed bounds are swapped, and negative ones were clamped to 0: on "abcdef",
  // substring(4, 1) reads [1, 4) and gives "bcd".
  if (from > to) std::swap(from, to);
  ResultUnits(result, units, from, to);
}

// One code point to one code point: no special casing, so a sharp s stays one character.
void ChangeCase(RValue& result, CInstance* self, bool upper) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const char* text = TextOrEmpty(&s);
  const auto length = static_cast<int32_t>(std::strlen(text));
  std::string out;
  // A code point takes at least one byte in and at most four out, so this reserve covers the whole
  // result.
  out.reserve(static_cast<size_t>(length) * 4);
  Utf8Reader reader{text, text, length};
  while (reader.cursor < text + length) {
    int32_t c = Utf8Reader_Next(&reader);
    // Newer case tables raise the sharp s to U+1E9E, which no simple mapping does: it stays.
    if (c <= 0x10FFFF && !(upper && c == 0xDF)) c = upper ? utf8proc_toupper(c) : utf8proc_tolower(c);
    // The text is rebuilt rather than edited in place because a mapping can change the byte count:
    // the dotless i, two bytes, rises to a one-byte "I".
    AppendCodePoint(&out, c);
  }
  Value_Free(&s);
  ResultText(result, out);
}

void ToLowerCaseBody(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) { ChangeCase(result, self, false); }
void ToUpperCaseBody(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) { ChangeCase(result, self, true); }

// The locale forms are registered but not implemented.
void UnimplementedBody(RValue&, CInstance*, CInstance*, int32_t, RValue*) {
  JS_ThrowReferenceError("unimplemented function");
}

// Takes decoded code points, not bytes: U+00A0, U+2028 and U+2029 each span several bytes in
// UTF-8.
bool IsTrimmedSpace(int32_t c) {
  return c == 9 || c == 10 || c == 12 || c == 13 || c == 32 || c == 0xA0 || c == 0x2028 || c == 0x2029;
}

void TrimBody(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  RValue s;
  if (!ThisText(self, &s)) return;
  const char* text = TextOrEmpty(&s);
  const auto length = static_cast<int32_t>(std::strlen(text));
  Utf8Reader reader{text, text, length};
  const char* first = nullptr;
  const char* last = text;  // end of the last code point that is not white space
  while (reader.cursor < text + length) {
    const char* at = reader.cursor;
    const int32_t c = Utf8Reader_Next(&reader);
    if (IsTrimmedSpace(c)) continue;
    if (first == nullptr) first = at;
    // Moves on with each character kept, so inner spaces survive and trailing ones fall outside.
    // For "  a b ", first is at byte 2 and last at byte 5, which gives "a b".
    last = reader.cursor;
  }
  Value_Free(&result);
  if (first == nullptr) {
    JS_SetTextOfLength(&result, "", 0);
  } else {
    JS_SetTextOfLength(&result, first, static_cast<int32_t>(last - first));
  }
  // Freed only now, because first and last point into its text.
  Value_Free(&s);
}

void FromCharCodeBody(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  std::string out;
  out.reserve(static_cast<size_t>(argc) * 4);
  // A high surrogate waits here until the next argument shows whether it forms a pair; -1 means
  // none is waiting.
  int32_t pendingHigh = -1;
  for (int32_t i = 0; i < argc; ++i) {
    RValue unit;
    const int32_t code = JS_ToUint16(&unit, &args[i]);
    if (code != 0) {
      if (code == 1) JS_ThrowTypeError("NoMessage");
      return;
    }
    const auto u = static_cast<int32_t>(unit.real);
    if (pendingHigh >= 0) {
      if (u >= 0xDC00 && u <= 0xDFFF) {
        // D83D and DE00 give 0x3D * 0x400 + 0x200 + 0x10000 = 0x1F600, written as one four-byte
        // character.
        AppendCodePoint(&out, (pendingHigh - 0xD800) * 0x400 + (u - 0xDC00) + 0x10000);
        pendingHigh = -1;
        continue;
      }
      // No low half followed, so the waiting one is written alone; the current unit is then
      // handled as usual and may itself start a pair.
      AppendCodePoint(&out, pendingHigh);
      pendingHigh = -1;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      pendingHigh = u;
    } else {
      AppendCodePoint(&out, u);
    }
  }
  // A high surrogate in the last argument has nothing to pair with and would be lost without this.
  if (pendingHigh >= 0) AppendCodePoint(&out, pendingHigh);
  ResultText(result, out);
}

struct MethodRow {
  const char* name;
  JSNativeBody body;
  int32_t length;
};

void DefineMethod(KWObjectBase* owner, const char* name, JSNativeBody body, int32_t length, uint32_t attributes) {
  CScriptRef* f = CreateFunctionObject(body, length, false);
  owner->SetPropertyObject(name, f, attributes);
}

}  // namespace

void JS_SetTextOfLength(RValue* result, const char* text, int32_t length) {
  if (length < 0) length = 0;
  // The old content of result is not released here, so a caller that holds a value in it frees it
  // first. The text is copied by length, so zero bytes inside it are kept.
  SharedString* s = SharedString_NewOfLength(length);
  if (s != nullptr && s->m_text != nullptr && length > 0) std::memcpy(s->m_text, text, static_cast<size_t>(length));
  result->v64 = 0;
  result->flags = 0;
  result->kind = VALUE_STRING;
  result->str = s;
}

int32_t JS_TextLength(const RValue* value) {
  if (value->Kind() != VALUE_STRING || value->str == nullptr || value->str->m_text == nullptr) return 0;
  return value->str->m_length;
}

const RValue* JS_ArgOrUndefined(int32_t argc, const RValue* args, int32_t i) {
  // One shared constant that outlives the calls; the returned pointer is borrowed and must not be
  // freed.
  static const RValue kUndefined{{0}, 0, VALUE_UNDEFINED};
  return i < argc && args != nullptr ? &args[i] : &kUndefined;
}

int32_t JS_ThisToString(CInstance* self, RValue* out) {
  JS_SetUnset(out);
  if (self == nullptr) return 1;
  RValue thisValue;
  JS_SetObject(&thisValue, AsObject(self));
  const int32_t code = F_JS_ToString(out, &thisValue);
  // A success status with something other than a string also counts as cannot convert. The output
  // is left unset on failure, so a caller has nothing to free.
  if (code != 0 || out->Kind() != VALUE_STRING) {
    Value_Free(out);
    JS_SetUnset(out);
    return code != 0 ? code : 1;
  }
  return 0;
}

bool JS_IsObjectOfClass(const RValue* value, const char* className) {
  const KWObjectBase* o = JS_ObjectOf(value);
  return o != nullptr && o->m_className != nullptr && std::strcmp(o->m_className, className) == 0;
}

int32_t JS_ToUint16(RValue* result, const RValue* value) {
  RValue n;
  JS_SetReal(&n, 0);
  const int32_t code = ScriptObj_ToNumber(&n, value);
  if (code != 0) return code;
  const double x = n.real;
  double u = 0;
  if (!std::isnan(x) && !std::isinf(x) && x != 0) {
    // The cast drops the fraction and the mask keeps the low 16 bits: 65537 gives 1, and -1 gives
    // 65535 through two's complement. A magnitude of 2^63 or more does not fit int64_t, so it is
    // taken as 0 instead of being cast.
    const int64_t whole = std::fabs(x) < 9223372036854775808.0 ? static_cast<int64_t>(x) : 0;
    u = static_cast<double>(static_cast<uint64_t>(whole) & 0xFFFFu);
  }
  JS_SetReal(result, u);
  return 0;
}

void JS_NewStringObject(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue text;
  if (argc > 0) {
    const int32_t code = F_JS_ToString(&text, &args[0]);
    if (code == 2) return;
    if (code == 1) {
      JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  } else {
    Value_CreateString(&text, "");
  }
  Value_Free(&result);
  JS_NewStringObjectOf(&result, TextOrEmpty(&text));
  Value_Free(&text);
}

void JS_StringCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  // An unset first argument is treated like a missing one.
  if (argc == 0 || args[0].Kind() == VALUE_UNSET) {
    Result_String(result, "");
    return;
  }
  RValue text;
  const int32_t code = F_JS_ToString(&text, &args[0]);
  if (code == 2) return;
  if (code == 1) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  Value_Free(&result);
  // The string passes to the result with this plain copy, so text must not be freed afterwards.
  result = text;
}

void JS_StringGetOwnProperty(KWObjectBase* object, RValue* result, const char* name) {
  // Stored properties come first; the name is tried as a character index only when this finds
  // nothing or undefined.
  JS_DefaultGetOwnProperty(object, result, name);
  if (result->Kind() != VALUE_UNSET && result->Kind() != VALUE_UNDEFINED) return;
  Value_Free(result);
  JS_SetUnset(result);
  // Only the canonical decimal names of non-negative integers name characters.
  RValue nameValue;
  Value_CreateString(&nameValue, name != nullptr ? name : "");
  const double index = JS_ToInteger(&nameValue);
  Value_Free(&nameValue);
  char canonical[40];
  // The index is written back as text and must equal the name: "1" passes, while "01" and "-1"
  // both come back as "1" and are refused, leaving the result unset.
  JS_NumberToText(canonical, std::fabs(index));
  if (name == nullptr || std::strcmp(canonical, name) != 0) return;
  const RValue* utf16 = object->FindPropertyByName("[[PrimitiveValue_UTF16]]");
  const auto* units =
      utf16 != nullptr && utf16->Kind() == VALUE_PTR ? static_cast<const C_UTF16String*>(utf16->ptr) : nullptr;
  // Compared as a real before the cast, so an index beyond int32_t is turned away here.
  if (units != nullptr && index < units->m_count) {
    std::string text;
    const uint16_t u = units->m_units[static_cast<int32_t>(index)];
    if (u != 0) AppendCodePoint(&text, u);
    JS_SetTextOfLength(result, text.data(), static_cast<int32_t>(text.size()));
    result->flags = kAttrEnumerable;
    return;
  }
  // A valid index past the end reads as undefined, not unset: on "abc", "3" ends here.
  JS_SetUndefined(result);
}

void JS_InitStringBuiltins(KWObjectBase* global) {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guardPrototype(prototype);
  prototype->m_className = "[[String]]";
  // Published early: the collector's root marker reads this field, so the prototype stays
  // reachable after the guard is gone.
  g_JSPrototypes.string = prototype;
  static const MethodRow kMethods[] = {
      {"toString", &ToStringBody, 0},
      {"valueOf", &ToStringBody, 0},
      {"charAt", &CharAtBody, 1},
      {"charCodeAt", &CharCodeAtBody, 1},
      {"concat", &ConcatBody, 1},
      {"indexOf", &IndexOfBody, 1},
      {"lastIndexOf", &LastIndexOfBody, 1},
      {"localeCompare", &LocaleCompareBody, 1},
      {"match", &JS_StringMatch, 1},
      {"replace", &JS_StringReplace, 2},
      {"search", &JS_StringSearch, 1},
      {"slice", &SliceBody, 2},
      {"split", &JS_StringSplit, 2},
      {"substring", &SubstringBody, 2},
      {"toLowerCase", &ToLowerCaseBody, 0},
      {"toLocaleLowerCase", &UnimplementedBody, 0},
      {"toUpperCase", &ToUpperCaseBody, 0},
      {"toLocaleUpperCase", &UnimplementedBody, 0},
      {"trim", &TrimBody, 0},
  };
  for (const MethodRow& row : kMethods) DefineMethod(prototype, row.name, row.body, row.length, kAttrConfigurableWritable);
  prototype->SetPropertyReal("length", 0, kAttrNone);
  prototype->SetPropertyString("[[PrimitiveValue]]", "", kAttrNone);

  CScriptRef* constructor = CreateFunctionObject(&JS_StringCall, 1, false);
  ContextStackGuard guardConstructor(constructor);
  // Separates the two uses: called as a function the constructor runs JS_StringCall and gives a
  // text, while new runs this one and gives an object.
  constructor->m_construct = &JS_NewStringObject;
  DefineMethod(constructor, "fromCharCode", &FromCharCodeBody, 1, kAttrNone);
  // Constructor and prototype are linked both ways, through internal slot 0 here and through the
  // "constructor" property below.
  JS_SetInternalSlotObject(constructor, 0, prototype, kAttrNone);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  if (global != nullptr) global->SetPropertyObject("String", constructor, kAttrNone);
}
