// Number to text: the shortest digits that read back as the same double, laid out as the script
// runtime prints numbers (plain below 21 digits past the point, else an exponent).
#pragma once
#include <cstdint>

// digitCount 0 asks for the shortest round-trip digits, a positive count for that many significant
// digits, correctly rounded, trailing zeros dropped. Answers the end of the text (not terminated),
// or null when the buffer is too small.
char* JS_DoubleToText(char* buffer, const double* value, int32_t digitCount, int32_t bufferSize);
// Lays out digits [digits, digitsEnd) with the decimal exponent decpt (the value is 0.d1d2... x
// 10^decpt); null when the text does not fit.
char* JS_FormatDecimal(char* buffer, const char* digits, const char* digitsEnd, int32_t decpt, bool negative,
                       int32_t bufferSize);
