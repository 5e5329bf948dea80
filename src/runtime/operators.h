// The out-of-line arithmetic of compiled code on values whose kind is not known where they are used.
// Number results keep the kind of the left operand; strings concatenate; anything else is a fatal
// type error.
#pragma once
#include <cstdint>

struct RValue;

// left op= right, in place.
void Value_AddAssign(RValue* left, RValue* right);
void Value_MulAssign(RValue* left, RValue* right);
void Value_DivAssign(RValue* left, RValue* right);

// The result must be empty (released or never set); it is written with the copy rules.
void Value_Add(RValue* result, RValue* left, RValue* right);
void Value_Sub(RValue* result, RValue* left, RValue* right);
void Value_Mul(RValue* result, RValue* left, RValue* right);
void Value_Div(RValue* result, RValue* left, RValue* right);

// Value and plain number. The Add forms pass kinds they cannot add through unchanged.
void Value_AddInt(RValue* result, RValue* left, int32_t n);
void Value_AddReal(RValue* result, RValue* left, double n);
void Value_AddFloat(RValue* result, RValue* left, float n);
void Value_SubInt(RValue* result, RValue* left, int32_t n);
void Value_SubReal(RValue* result, RValue* left, double n);
void Value_MulInt(RValue* result, RValue* left, int32_t n);
void Value_MulReal(RValue* result, RValue* left, double n);
void Value_DivReal(RValue* result, RValue* left, double n);

// Plain number and value; the result is always a number.
void Value_IntAdd(RValue* result, int32_t n, RValue* right);
void Value_RealAdd(RValue* result, double n, RValue* right);
void Value_IntSub(RValue* result, int32_t n, RValue* right);
void Value_RealSub(RValue* result, double n, RValue* right);
void Value_IntMul(RValue* result, int32_t n, RValue* right);
void Value_RealMul(RValue* result, double n, RValue* right);
void Value_RealDiv(RValue* result, double n, RValue* right);

// "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)".
void Value_OpTypeError(const char* op, const RValue* left, const RValue* right);

float Math_FmodFloat(float a, float b);
