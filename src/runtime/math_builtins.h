// The numeric, trigonometric and geometric builtins, the math epsilon, and the direct forms that
// compiled game code calls without going through the builtin table.
#pragma once
#include <cstdint>

struct RValue;

// Tolerance of the runtime's equality and ordering tests between reals; math_set_epsilon writes it.
extern double g_MathEpsilon;
constexpr double kMathEpsilonStart = 1e-10;

// Pi rounded to single precision and widened: every degree/radian conversion uses it.
constexpr double kMathPiF = 3.1415927410125732;

// Registration at start-up: numeric builtins, then trigonometry and geometry.
void Math_RegisterFunctions();
void Trig_RegisterFunctions();

// Direct forms.
double Math_Abs(double x);
double Math_Sign(double x);
// The value of least (greatest) number among count values, copied into result, whose old contents
// are released afterwards (result may be one of the values); no values give the number 0.
void Math_Min(RValue* result, int32_t count, RValue** values);
void Math_Max(RValue* result, int32_t count, RValue** values);
double Math_Cos(double x);
double Math_DegToRad(double x);
float Math_PointDirection(float x1, float y1, float x2, float y2);
float Math_LengthDirX(float length, float direction);
float Math_LengthDirY(float length, float direction);
