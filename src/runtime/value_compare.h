// The three-way comparison of script values that data-structure searches, sorts and look-ups and
// array_equals share.
#pragma once
#include <cstdint>

struct RValue;

// -1, 0 or 1. Reals and bools are equal within epsilon; integers compare exactly in their width;
// strings bytewise; arrays by identity; undefined equals undefined; objects and the vector, accessor,
// null and iterator kinds equal nothing. Kinds are the low 24 bits of each kind word.
int32_t Value_Compare(const RValue* a, const RValue* b, double epsilon);
