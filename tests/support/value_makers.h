// Test support: short ways to make script values of every kind and to read their text.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>

#include "runtime/value.h"

namespace vm {

RValue OfKind(uint32_t kind, int64_t payload = 0);
RValue Num(double d);
RValue Bool(double d);
// The high word is not part of an int32: it is filled with garbage, which must not matter.
RValue I32(int32_t n);
RValue I64(int64_t n);
RValue Undef();
RValue Unset();
RValue Str(const char* text);
RValue Ptr(const void* p);
RValue Obj(const void* p);

// Makes *v the one-row array of the given numbers, owned by v.
void MakeRow(RValue* v, std::initializer_list<double> values);
// v[index] := x (a copy; x keeps its own reference).
void Put(RValue* v, int32_t index, RValue x);

// The text a script would print for the value.
std::string Text(const RValue& v);

}  // namespace vm
