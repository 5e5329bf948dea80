/*
 * Converts between time values and calendar fields, with the Gregorian leap rules applied to years
 * before 1970 too. Splitting a time finds its year first, then reads month and date from the day's
 * position within that year. In the other direction Date_MakeDay and Date_MakeTime turn fields
 * into a day number and milliseconds, which Date_Parse also builds on. An invalid time is NaN,
 * except that Date_MonthFromTime reports it as -1.
 */
#include "scriptobj/date_time.h"

#include <cmath>
#include <initializer_list>

#include "scriptobj/conversions.h"
#include "scriptobj/utf16_string.h"

namespace {

// Days before each month in a 365-day year; Date_MakeDay adds the leap day itself from March on.
constexpr double kMonthStartDays[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};

// Floor puts times before 1970 on the right day: -1 ms belongs to day -1, not day 0.
double Day(double t) { return std::floor(t / kMsPerDay); }
double Leap(double t) { return Date_DaysInYear(Date_YearFromTime(t)) == 366 ? 1 : 0; }
double DayWithinYear(double t) { return Day(t) - Date_DayFromYear(Date_YearFromTime(t)); }

bool AllFinite(std::initializer_list<double> values) {
  for (double v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

}  // namespace

double Date_DaysInYear(double y) {
  if (std::fmod(y, 4) != 0) return 365;
  if (std::fmod(y, 100) == 0 && std::fmod(y, 400) != 0) return 365;
  return 366;
}

double Date_DayFromYear(double y) {
  // The three floor terms count leap days and step in the year after one. For 2001: 11315 + 8 - 1
  // + 1 = 11323, which is 366 more than the 10957 of 2000.
  return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) + std::floor((y - 1601) / 400);
}

double Date_TimeFromYear(double y) { return Date_DayFromYear(std::floor(y)) * kMsPerDay; }

double Date_YearFromTime(double t) {
  // Beyond the valid range the estimate below loses whole years to rounding and the search never
  // ends: such a value is the invalid time.
  if (!Date_InRange(t)) return JS_NaN();
  // The mean year length gives a guess that can miss near a year's edge, so the loops move it
  // until t lies within year y. For t = 365 days the guess is 1970 and the second loop moves it to
  // 1971.
  double y = std::floor(t / (kMsPerDay * 365.2425)) + 1970;
  while (Date_TimeFromYear(y) > t) y -= 1;
  while (Date_TimeFromYear(y + 1) <= t) y += 1;
  return y;
}

double Date_MonthFromTime(double t) {
  const double d = DayWithinYear(t);
  const double leap = Leap(t);
  const double ends[12] = {31, 59 + leap, 90 + leap, 120 + leap, 151 + leap, 181 + leap,
                           212 + leap, 243 + leap, 273 + leap, 304 + leap, 334 + leap, 365 + leap};
  if (d < 0) return -1;
  for (int m = 0; m < 12; ++m) {
    if (d < ends[m]) return m;
  }
  // NaN ends up here, since its comparisons are all false; Date_DateFromTime checks for the -1
  // before indexing its table.
  return -1;
}

double Date_DateFromTime(double t) {
  const double d = DayWithinYear(t);
  const double leap = Leap(t);
  // Each offset is one less than the month's first day, counted from 0, so dates start at 1: day
  // 31 gives 31 - 30 = 1 February.
  const double offsets[12] = {-1, 30, 58 + leap, 89 + leap, 119 + leap, 150 + leap,
                              180 + leap, 211 + leap, 242 + leap, 272 + leap, 303 + leap, 333 + leap};
  const double m = Date_MonthFromTime(t);
  if (m < 0) return JS_NaN();
  return d - offsets[static_cast<int>(m)];
}

double Date_MakeTime(double h, double m, double s, double ms) {
  if (!AllFinite({h, m, s, ms})) return JS_NaN();
  return std::floor(h) * 3600000.0 + std::floor(m) * 60000.0 + std::floor(s) * 1000.0 + std::floor(ms);
}

double Date_MakeDay(double y, double m, double d) {
  if (!AllFinite({y, m, d})) return JS_NaN();
  const double ym = std::floor(y) + std::floor(std::floor(m) / 12);
  // fmod keeps the sign, so month -1 is moved to 11 while the line above has already taken a year
  // off; month 14 becomes month 2 of the next year.
  double mn = std::fmod(std::floor(m), 12);
  if (mn < 0) mn += 12;
  double day = Date_DayFromYear(ym) + kMonthStartDays[static_cast<int>(mn)];
  if (mn >= 2 && Date_DaysInYear(ym) == 366) day += 1;
  return day + std::floor(d) - 1;
}

double Date_MakeDate(double day, double time) {
  if (!AllFinite({day, time})) return JS_NaN();
  return day * kMsPerDay + time;
}

// NaN fails the comparison and so counts as out of range.
bool Date_InRange(double t) { return std::fabs(t) <= kMaxTimeValue; }

double Date_TimeClip(double t) {
  if (!Date_InRange(t)) return JS_NaN();
  return std::floor(t);
}

namespace {

struct DateReader {
  Utf8Reader reader;
  int32_t current;
  void Advance() { current = Utf8Reader_Next(&reader); }
  bool Take(int32_t c) {
    if (current != c) return false;
    Advance();
    return true;
  }
  // count decimal digits; false (nothing taken past what matched) when they are not there.
  bool Digits(int32_t count, double* out) {
    double v = 0;
    for (int32_t i = 0; i < count; ++i) {
      // A mismatch leaves *out untouched, which is how Date_Parse keeps its defaults.
      if (current < '0' || current > '9') return false;
      v = v * 10 + (current - '0');
      Advance();
    }
    *out = v;
    return true;
  }
};

}  // namespace

double Date_Parse(const char* text) {
  if (text == nullptr) text = "";
  int32_t length = 0;
  while (text[length] != '\0') ++length;
  DateReader r{Utf8Reader{text, text, length}, 0};
  r.Advance();
  double year = 1970, month = 1, day = 1, hours = 0, minutes = 0, seconds = 0, ms = 0;
  double sign = 1, offsetHours = 0, offsetMinutes = 0;
  // The chain stops at the first mismatch and later fields keep their defaults: "2024-05" gives 1
  // May 2024, 00:00.
  if (r.Digits(4, &year) && r.Take('-') && r.Digits(2, &month) && r.Take('-') && r.Digits(2, &day) && r.Take('T') &&
      r.Digits(2, &hours) && r.Take(':') && r.Digits(2, &minutes) && r.Take(':') && r.Digits(2, &seconds) &&
      r.Take('.') && r.Digits(3, &ms)) {
    if (r.current == '+' || r.current == '-') {
      sign = r.current == '-' ? -1 : 1;
      r.Advance();
      double h = 0;
      double m = 0;
      if (r.Digits(2, &h)) {
        offsetHours = h;
        if (r.Take(':') && r.Digits(2, &m)) offsetMinutes = m;
      }
    }
  }
  const double d = Date_MakeDay(year, month - 1, day);
  const double t = Date_MakeTime(hours, minutes, seconds, ms);
  if (!std::isfinite(d) || !std::isfinite(t)) return JS_NaN();
  // The fields are local to the offset, so it is taken off: 12:00 at +02:00 is 43200000 - 7200000
  // = 36000000 ms, or 10:00 UTC.
  return d * kMsPerDay + t - sign * Date_MakeTime(offsetHours, offsetMinutes, 0, 0);
}
