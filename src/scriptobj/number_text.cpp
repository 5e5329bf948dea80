/*
 * Turns a double into decimal text in two steps: std::to_chars supplies correctly rounded digits
 * and an exponent, then the layout step places the point, pads with zeros or writes an exponent.
 * JS_DoubleToText settles NaN, infinities and zero itself, takes a short cut for shortest texts in
 * exponent form, and hands the rest to JS_FormatDecimal. Both return the end of an unterminated
 * text, or null when the buffer is too small, so callers must check for null and add the
 * terminator.
 */
#include "scriptobj/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

char* JS_FormatDecimal(char* buffer, const char* digits, const char* digitsEnd, int32_t decpt, bool negative,
                       int32_t bufferSize) {
  const auto n = static_cast<int32_t>(digitsEnd - digits);
  if (bufferSize < n + 6) return nullptr;
  char* out = buffer;
  char* const limit = buffer + bufferSize;
  // The room is counted after the sign has been written, in 64 bits so that sums with decpt do not
  // overflow.
  auto room = [&](int64_t more) { return limit - out >= more; };
  if (negative) *out++ = '-';
  // For the single digit 1, decpt 21 is still written out as 1 and twenty zeros, while decpt 22
  // gives "1e+21". At the small end decpt -5 gives "0.000001" and decpt -6 gives "1e-7".
  if (decpt <= -6 || decpt > n + 20) {
    if (!room(n + 1 + 2 + 11)) return nullptr;
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, static_cast<size_t>(n - 1));
      out += n - 1;
    }
    *out++ = 'e';
    const int32_t e = decpt - 1;
    *out++ = e < 0 ? '-' : '+';
    out = std::to_chars(out, limit, e < 0 ? -static_cast<int64_t>(e) : static_cast<int64_t>(e)).ptr;
    return out;
  }
  // Zeros go between the point and the digits: "5" with decpt -2 gives "0.005".
  if (decpt <= 0) {
    if (!room(2 + static_cast<int64_t>(-decpt) + n)) return nullptr;
    *out++ = '0';
    *out++ = '.';
    std::memset(out, '0', static_cast<size_t>(-decpt));
    out += -decpt;
    std::memcpy(out, digits, static_cast<size_t>(n));
    return out + n;
  }
  // The digits end before the point, so zeros fill up to it: "12" with decpt 4 gives "1200".
  if (decpt >= n) {
    if (!room(decpt)) return nullptr;
    std::memcpy(out, digits, static_cast<size_t>(n));
    out += n;
    std::memset(out, '0', static_cast<size_t>(decpt - n));
    return out + (decpt - n);
  }
  if (!room(n + 1)) return nullptr;
  std::memcpy(out, digits, static_cast<size_t>(decpt));
  out += decpt;
  *out++ = '.';
  std::memcpy(out, digits + decpt, static_cast<size_t>(n - decpt));
  return out + (n - decpt);
}

char* JS_DoubleToText(char* buffer, const double* value, int32_t digitCount, int32_t bufferSize) {
  if (digitCount < 0) digitCount = 0;
  // The cap of 760 digits keeps the scientific text, with its point and exponent, inside the
  // 800-byte scratch buffer.
  if (bufferSize < digitCount + 10 || digitCount > 760) return nullptr;
  const double d = *value;
  if (std::isnan(d)) {
    std::memcpy(buffer, "NaN", 3);
    return buffer + 3;
  }
  if (std::isinf(d)) {
    if (bufferSize <= 9) return nullptr;
    const char* text = d < 0 ? "-Infinity" : "Infinity";
    const size_t len = std::strlen(text);
    std::memcpy(buffer, text, len);
    return buffer + len;
  }
  if (d == 0) {
    char* out = buffer;
    if (std::signbit(d)) *out++ = '-';
    *out++ = '0';
    return out;
  }
  // The scientific form gives the digits and the exponent apart: d.ddd...e[+-]xx.
  char scratch[800];
  const double magnitude = std::fabs(d);
  std::to_chars_result r = digitCount == 0
                               ? std::to_chars(scratch, scratch + sizeof scratch, magnitude, std::chars_format::scientific)
                               : std::to_chars(scratch, scratch + sizeof scratch, magnitude,
                                               std::chars_format::scientific, digitCount - 1);
  if (r.ec != std::errc()) return nullptr;
  if (digitCount == 0) {
    // The shortest form has no trailing zeros; d[.ddd]e<sign><two or three digits>. Where the
    // answer is the exponent form this text is it, but for the exponent's leading zero.
    const char* e = r.ptr - 4;
    if (*e != 'e') --e;
    const int32_t n = e - scratch > 1 ? static_cast<int32_t>(e - scratch) - 1 : 1;
    int32_t exponent = 0;
    for (const char* q = e + 2; q < r.ptr; ++q) exponent = exponent * 10 + (*q - '0');
    if (e[1] == '-') exponent = -exponent;
    const int32_t decpt = exponent + 1;
    // These must stay the same limits as in JS_FormatDecimal, or the short cut and the general
    // path would print the same number differently.
    if (decpt <= -6 || decpt > n + 20) {
      const auto mantissa = static_cast<size_t>(e - scratch);
      // The general path's room checks, so that a short buffer fails alike.
      const int32_t sign = d < 0 ? 1 : 0;
      if (bufferSize < n + 6 || bufferSize - sign < n + 14) return nullptr;
      char* out = buffer;
      if (sign != 0) *out++ = '-';
      std::memcpy(out, scratch, mantissa);
      out += mantissa;
      *out++ = 'e';
      *out++ = e[1];
      // Skips the exponent's leading zero but keeps its last digit: 1e-07 becomes "1e-7".
      const char* q = e + 2;
      while (q + 1 < r.ptr && *q == '0') ++q;
      std::memcpy(out, q, static_cast<size_t>(r.ptr - q));
      return out + (r.ptr - q);
    }
  }
  char digits[800];
  int32_t n = 0;
  const char* p = scratch;
  for (; p < r.ptr && *p != 'e'; ++p) {
    if (*p != '.') digits[n++] = *p;
  }
  int32_t exponent = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  if (p < r.ptr) std::from_chars(p + 1 + (p[1] == '+' ? 1 : 0), r.ptr, exponent);
  while (n > 1 && digits[n - 1] == '0') --n;
  // The scientific form has one digit before the point and decpt counts from 0.d1d2, hence the 1
  // added: 1.5e+02 has digits "15" and decpt 3, giving "150".
  return JS_FormatDecimal(buffer, digits, digits + n, exponent + 1, d < 0, bufferSize);
}
