// Date: the constructor and its statics over the time values, and the prototype, of which only
// toISOString is implemented.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/builtin_kit.h"
#include "runtime/gc.h"
#include "runtime/js_exception.h"
#include "runtime/variables.h"
#include "scriptobj/builtins_init.h"
#include "scriptobj/conversions.h"
#include "scriptobj/date_time.h"
#include "scriptobj/exceptions.h"
#include "scriptobj/functions.h"
#include "scriptobj/library_kit.h"
#include "scriptobj/object_model.h"
#include "scriptobj/property_access.h"

namespace {

// A number argument as it is: NaN and infinities must reach the time arithmetic, which the
// builtin reader would turn into 0.
double RealOf(RValue* args, int32_t i) {
  // Bools are read straight from real as well; other kinds go through Arg_GetReal.
  if (args[i].Kind() == VALUE_REAL || args[i].Kind() == VALUE_BOOL) return args[i].real;
  return Arg_GetReal(args, i);
}

// Milliseconds with one-second resolution: the last three digits are zero, and two calls within
// the same second give the same time.
double NowInWholeSeconds() { return static_cast<double>(std::time(nullptr)) * 1000.0; }

// Year, month, date, hours, minutes, seconds, ms from the arguments; a year 0 to 99 means 19xx.
double TimeOfParts(int32_t argc, RValue* args, double defaultYear) {
  // Arguments that aren't given keep these defaults. The date starts at 1 because days of the
  // month count from 1, while months count from 0.
  double parts[7] = {defaultYear, 0, 1, 0, 0, 0, 0};
  for (int32_t i = 0; i < argc && i < 7; ++i) parts[i] = RealOf(args, i);
  // 98 becomes 1998 and 100 stays the year 100. The test is on the raw number, so 99.5 is above
  // the limit and isn't shifted.
  if (!std::isnan(parts[0]) && parts[0] >= 0 && parts[0] <= 99) parts[0] += 1900;
  return Date_MakeDate(Date_MakeDay(parts[0], parts[1], parts[2]), Date_MakeTime(parts[3], parts[4], parts[5], parts[6]));
}

// The time is stored exactly as given, in the cell ToISOString reads back, so range checks are
// left to the callers and readers.
void NewDateObject(RValue* result, double time) {
  KWObjectBase* o = JS_NewObjectValue(result);
  ContextStackGuard guard(o);
  o->m_prototype = g_JSPrototypes.date;
  o->m_className = "Date";
  o->SetPropertyReal("[[PrimitiveValue]]", time, kAttrNone);
}

void DateConstruct(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  double time;
  if (argc == 0) {
    time = NowInWholeSeconds();
  } else if (argc == 1) {
    // One argument is a text to parse or a time in milliseconds, never a year: 2020 means 2.02
    // seconds after the epoch.
    time = args[0].Kind() == VALUE_STRING ? Date_Parse(Value_GetText(&args[0])) : RealOf(args, 0);
  } else {
    time = Date_TimeClip(TimeOfParts(argc, args, 0));
    // If reading the arguments left an exception unwinding, the computed time is replaced by 0; an
    // object is still made, so result holds a Date either way.
    if (JS_ExceptionPending != 0 && JS_Unwinding != 0) time = 0;
  }
  // The new object is built in a local cell and result's old value is freed only afterwards, so
  // result must be an initialised cell on entry.
  RValue made;
  NewDateObject(&made, time);
  Value_Free(&result);
  result = made;
}

void DateCall(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  RValue date;
  // DateConstruct frees what its result holds before writing, so the cell needs a valid value
  // first.
  JS_SetUndefined(&date);
  DateConstruct(date, nullptr, nullptr, argc, args);
  ContextStackGuard guard(date.obj);
  RValue text;
  JS_SetUnset(&text);
  // result is replaced only when the conversion succeeds; otherwise it keeps its value and any
  // pending exception is left to the caller.
  if (F_JS_ToString(&text, &date) == 0) {
    Value_Free(&result);
    result = text;
  } else {
    Value_Free(&text);
  }
  // The Date was only needed for its text, so it is released here once the conversion has finished
  // with it.
  KWObjectBase::Release(date.obj);
}

void DateNow(RValue& result, CInstance*, CInstance*, int32_t, RValue*) { Result_Real(result, NowInWholeSeconds()); }

void DateUTC(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const double t = TimeOfParts(argc, args, 0);
  // A time outside the range becomes NaN, the invalid time, instead of being returned as a number.
  Result_Real(result, Date_InRange(t) ? t : JS_NaN());
}

void DateParse(RValue& result, CInstance*, CInstance*, int32_t argc, RValue* args) {
  const char* text = argc > 0 ? Arg_GetString(args, 0) : "";
  Result_Real(result, Date_Parse(text));
}

void ToISOString(RValue& result, CInstance* self, CInstance*, int32_t, RValue*) {
  KWObjectBase* o = JS_This(self);
  RValue cell;
  // Starting unset lets a null this fail the same kind check as an object without a stored time,
  // so both throw the RangeError.
  JS_SetUnset(&cell);
  if (o != nullptr) JS_GetOwnProperty(o, &cell, "[[PrimitiveValue]]");
  if (cell.Kind() != VALUE_REAL) {
    Value_Free(&cell);
    JS_ThrowRangeError("NoMessage");
    return;
  }
  // A value kept unclipped (new Date(n) keeps n) but outside the range is the invalid time.
  const double t = Date_InRange(cell.real) ? cell.real : JS_NaN();
  // Casting a NaN, an infinity or a number too big for int is undefined in C++, so those print as
  // 0.
  auto part = [](double v) { return std::isfinite(v) && std::fabs(v) < 2147483648.0 ? static_cast<int>(v) : 0; };
  char text[1024];
  // Each field is the whole count of its unit, reduced by the next larger one. For t = 90061001,
  // 25 hours mod 24, 1501 minutes mod 60, 90061 seconds mod 60 and the remaining milliseconds each
  // give 1: 1970-01-02T01:01:01.001Z. The month gets 1 added because Date_MonthFromTime counts
  // from 0.
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", part(Date_YearFromTime(t)),
                part(Date_MonthFromTime(t) + 1), part(Date_DateFromTime(t)), part(std::fmod(std::floor(t / 3600000.0), 24)),
                part(std::fmod(std::floor(t / 60000.0), 60)), part(std::fmod(std::floor(t / 1000.0), 60)),
                part(std::fmod(t, 1000)));
  Result_String(result, text);
}

}  // namespace

// Needs the global object, and fills g_JSPrototypes.date, which NewDateObject reads for each new
// Date. Prototype and constructor are linked both ways: the constructor is created with the
// prototype, and the prototype then gets its "constructor" property.
void JS_SetupDatePrototype() {
  KWObjectBase* prototype = JS_NewObject();
  ContextStackGuard guard(prototype);
  prototype->m_className = "Date";
  g_JSPrototypes.date = prototype;
  static const char* const kMethods[] = {
      "toString",        "toDateString",       "toTimeString",      "toLocaleString",     "toLocaleDateString",
      "toLocaleTimeString", "valueOf",         "getTime",           "getFullYear",        "getUTCFullYear",
      "getMonth",        "getUTCMonth",        "getDate",           "getUTCDate",         "getDay",
      "getUTCDay",       "getHours",           "getUTCHours",       "getMinutes",         "getUTCMinutes",
      "getSeconds",      "getUTCSeconds",      "getMilliseconds",   "getUTCMilliseconds", "getTimezoneOffset",
      "setTime",         "setMilliseconds",    "setUTCMilliseconds", "setSeconds",        "setUTCSeconds",
      "setMinutes",      "setUTCMinutes",      "setHours",          "setUTCHours",        "setDate",
      "setUTCDate",      "setMonth",           "setUTCMonth",       "setFullYear",        "setUTCFullYear",
      "toUTCString",     "toISOString",        "toJSON"};
  // Stops the build if a name is added or lost without this count being changed as well.
  static_assert(sizeof kMethods / sizeof kMethods[0] == 43);
  for (const char* name : kMethods) {
    // Implementing another method means extending this choice as well; a name that is only in the
    // table gets the body that throws.
    const bool iso = std::strcmp(name, "toISOString") == 0;
    JS_DefineMethod(prototype, name, iso ? &ToISOString : &JS_Unimplemented, 0, kAttrConfigurableWritable);
  }
  // The two bodies differ in what they leave in result: DateCall a text, DateConstruct an object.
  CScriptRef* constructor = JS_NewConstructor(&DateCall, &DateConstruct, 7, prototype, kAttrConfigurableWritable);
  JS_DefineMethod(constructor, "now", &DateNow, 0, kAttrNone);
  JS_DefineMethod(constructor, "UTC", &DateUTC, 7, kAttrNone);
  JS_DefineMethod(constructor, "parse", &DateParse, 0, kAttrNone);
  prototype->SetPropertyObject("constructor", constructor, kAttrNone);
  g_GlobalObject->SetPropertyObject("Date", constructor, kAttrNone);
}
