/*
 * Implements the date functions on day counts: a double whose whole part counts days, with 25569
 * standing for the start of 1970 in UTC, and whose fraction is the time of day. Reading goes from
 * days to seconds since 1970 to a CalendarTime; building goes back through Build and
 * Date_ToDayCount. Both directions refuse years outside 1969 to 3001. One shared flag,
 * g_timezoneIsLocal, chooses local time or UTC for splitting and creating, while increments stay
 * in UTC and spans and comparisons work on the raw numbers. Date_RegisterFunctions ties the
 * functions to their script names.
 */
#include "world/date_builtins.h"

#include <cmath>
#include <cstdlib>

#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"

namespace {

bool g_timezoneIsLocal = true;

constexpr double kEpochDays = 25569.0;
constexpr int32_t kFirstYear = 1969;  // the years a broken-down time may have, on every system
constexpr int32_t kLastYear = 3001;

// Days from 1970-01-01 to the first of January of a year (proleptic Gregorian).
constexpr int64_t DaysToYear(int64_t year) {
  const int64_t y = year - 1;
  // Counts the leap days up to the year before and subtracts those up to 1969. For 1973 that is 3
  // * 365 + (478 - 477) = 1096 days.
  return 365 * (year - 1970) + (y / 4 - y / 100 + y / 400) - (1969 / 4 - 1969 / 100 + 1969 / 400);
}
// A day of slack on each side for any time zone; the split's year is checked exactly afterwards.
constexpr double kMinSeconds = static_cast<double>(DaysToYear(kFirstYear) - 1) * 86400.0;
// The bound lies after the last accepted year, hence kLastYear + 1, so that all of 3001 passes.
constexpr double kMaxSeconds = static_cast<double>(DaysToYear(kLastYear + 1) + 1) * 86400.0;
static_assert(DaysToYear(1970) == 0 && DaysToYear(1971) == 365 && DaysToYear(1973) == 365 * 3 + 1);

// Takes the year as CalendarTime stores it, counted from 1900: 69 is 1969 and 1101 is 3001.
bool YearAccepted(int64_t yearsSince1900) {
  return yearsSince1900 + 1900 >= kFirstYear && yearsSince1900 + 1900 <= kLastYear;
}

// Splits into a local copy first, so the caller's struct is left untouched when the split fails or
// the year is refused.
bool SplitSeconds(int64_t seconds, bool local, CalendarTime* out) {
  CalendarTime t;
  if (!Platform_SplitTime(seconds, local, &t) || !YearAccepted(t.year)) return false;
  *out = t;
  return true;
}

// Seconds of a day count: checked before the conversion so that no count reaches it out of range.
bool DaysToSeconds(double days, int64_t* seconds) {
  // Infinity and NaN are turned away here. The range check after the scaling then ensures the cast
  // to int64 is defined.
  if (!std::isfinite(days)) return false;
  const double s = (days - kEpochDays) * 86400.0;
  if (!(s >= kMinSeconds && s <= kMaxSeconds)) return false;
  *seconds = static_cast<int64_t>(s);  // toward zero
  return true;
}

bool SplitDays(double days, bool local, CalendarTime* out) {
  int64_t seconds = 0;
  return DaysToSeconds(days, &seconds) && SplitSeconds(seconds, local, out);
}

// Builds seconds with the daylight flag unknown. Years outside 1969 to 3001 fail, before and after
// the fields are carried over.
bool Build(CalendarTime t, bool local, int64_t* seconds) {
  // The year is checked as given and once more by splitting the result, because carrying fields
  // over can push a date across either limit: month 13 of 3001 would land in 3002.
  if (!YearAccepted(t.year)) return false;
  t.daylight = -1;
  int64_t s = 0;
  CalendarTime check;
  if (!Platform_BuildTime(t, local, &s) || !SplitSeconds(s, local, &check)) return false;
  *seconds = s;
  return true;
}

// 2000 is a leap year through the 400 rule, 1900 is not, and 2024 is one through the 4 rule.
bool IsLeapYear(int64_t year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int32_t MonthLength(int32_t month1to12, int64_t year) {
  static const int32_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // Guards the table index; the 0 also makes any day of such a month invalid.
  if (month1to12 < 1 || month1to12 > 12) return 0;
  return month1to12 == 2 && IsLeapYear(year) ? 29 : kLengths[month1to12 - 1];
}

bool IsValidDate(int32_t day, int32_t month, int32_t year) {
  if (year < 0) return false;
  // The lower limit is 1970, a year later than Build's, and there is no upper limit here, whereas
  // Build refuses years after 3001.
  return month >= 1 && month <= 12 && day >= 1 && day <= MonthLength(month, year) && year >= 1970;
}

bool IsValidTime(int32_t hour, int32_t minute, int32_t second) {
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// Takes month and day counted from 1. For 1 March 2023 at midnight, January and February give 59
// days and day - 1 adds none, so the result is 59 * 86400 = 5097600. The sum is kept in 64 bits.
int64_t SecondsIntoYear(int64_t year, int32_t month, int64_t day, int64_t hour, int64_t minute, int64_t second) {
  int64_t before = 0;
  if (year >= 0) {
    for (int32_t m = 1; m < month && m <= 12; ++m) before += MonthLength(m, year);
  }
  return ((before + day - 1) * 24 + hour) * 3600 + minute * 60 + second;
}
int64_t SecondsIntoYear(const CalendarTime& t) {
  // CalendarTime counts years from 1900 and months from 0, but days from 1, so the day needs no
  // shift.
  return SecondsIntoYear(t.year + 1900, t.month + 1, t.day, t.hour, t.minute, t.second);
}

// A real cut toward zero to 32 bits; NaN and values out of range give the integer indefinite value
// (-2^31), as the processor's own conversion does.
int32_t TruncInt32(double d) {
  // The limits are open and one beyond the int32 minimum, because cutting brings -2147483648.5
  // back into range. NaN fails both comparisons and takes the same exit as an overflow.
  if (!(d > -2147483649.0 && d < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(d);
}
// The sign is kept: -1.25 gives -0.25.
double Fraction(double d) { return d - std::trunc(d); }
// NaN on either side counts as equal, as both comparisons fail.
double Compare(double a, double b) { return a > b ? 1.0 : (a < b ? -1.0 : 0.0); }

// ---- Building and validating ----

RZL_BUILTIN(F_DateCurrent) { Result_Real(result, Date_ToDayCount(Platform_NowSeconds())); }

void CreateDate(RValue& result, int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute,
                int32_t second) {
  CalendarTime t;
  // Moves the script's values to CalendarTime's counting, the reverse of the shifts made when
  // fields are read.
  t.year = year - 1900;
  t.month = month - 1;
  t.day = day;
  t.hour = hour;
  t.minute = minute;
  t.second = second;
  int64_t seconds = 0;
  // On failure an error is raised and no result is written here.
  if (!Build(t, g_timezoneIsLocal, &seconds)) {
    Error_Raise("invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
    return;
  }
  Result_Real(result, Date_ToDayCount(seconds));
}
RZL_BUILTIN(F_DateCreateDateTime) {
  CreateDate(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), Arg_GetInt32(args, 3),
             Arg_GetInt32(args, 4), Arg_GetInt32(args, 5));
}
RZL_BUILTIN(F_DateCreateDate) {
  CreateDate(result, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), 0, 0, 0);
}
// The time of day alone, as the fraction the other builders give it.
RZL_BUILTIN(F_DateCreateTime) {
  // Added up as doubles, so large arguments cannot overflow 32 bits. Nothing is checked or
  // wrapped: 12 hours give 0.5 and 36 hours give 1.5.
  const double seconds = static_cast<double>(Arg_GetInt32(args, 0)) * 3600.0 +
                         static_cast<double>(Arg_GetInt32(args, 1)) * 60.0 + static_cast<double>(Arg_GetInt32(args, 2));
  Result_Real(result, seconds / 86400.0);
}

RZL_BUILTIN(F_DateValidDateTime) {
  Result_Bool(result, IsValidDate(Arg_GetInt32(args, 2), Arg_GetInt32(args, 1), Arg_GetInt32(args, 0)) &&
                          IsValidTime(Arg_GetInt32(args, 3), Arg_GetInt32(args, 4), Arg_GetInt32(args, 5)));
}
RZL_BUILTIN(F_DateValidDate) {
  Result_Bool(result, IsValidDate(Arg_GetInt32(args, 2), Arg_GetInt32(args, 1), Arg_GetInt32(args, 0)));
}
RZL_BUILTIN(F_DateValidTime) {
  Result_Bool(result, IsValidTime(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2)));
}

// ---- Incrementing: always in UTC ----

enum class Field { kYear, kMonth, kWeek, kDay, kHour, kMinute, kSecond };

// Splits the date, adds the amount to one field and lets Build carry any excess into the higher
// fields. In UTC a day is 24 hours long, so adding days or hours is not bent by daylight saving.
// Nothing is clamped: 31 January plus one month is handed to Build as 31 February. Fractions of a
// second in the argument are lost in the split.
template <Field F>
RZL_BUILTIN(F_DateInc) {
  const double date = Arg_GetReal(args, 0);
  // Widened to 64 bits so that the multiplication by 7 and the addition below cannot overflow;
  // 2000000000 weeks would be 14000000000 days.
  const int64_t amount = Arg_GetInt32(args, 1);
  CalendarTime t;
  if (!SplitDays(date, false, &t)) {
    Result_Real(result, -1);
    return;
  }
  int32_t* field = nullptr;
  int64_t step = amount;
  switch (F) {
    case Field::kYear: field = &t.year; break;
    case Field::kMonth: field = &t.month; break;
    case Field::kWeek: field = &t.day; step = amount * 7; break;
    case Field::kDay: field = &t.day; break;
    case Field::kHour: field = &t.hour; break;
    case Field::kMinute: field = &t.minute; break;
    case Field::kSecond: field = &t.second; break;
  }
  const int64_t moved = *field + step;
  int64_t seconds = 0;
  // Checked before the value is narrowed into the 32-bit field, where it would otherwise change
  // silently.
  if (moved < INT32_MIN || moved > INT32_MAX) {
    Result_Real(result, -1);
    return;
  }
  *field = static_cast<int32_t>(moved);
  // A result outside the years a date may have fails like a failed split.
  Result_Real(result, Build(t, false, &seconds) ? Date_ToDayCount(seconds) : -1.0);
}

// ---- Reading fields ----

template <int32_t CalendarTime::*F, int32_t Offset>
RZL_BUILTIN(F_DateGetField) {
  CalendarTime t;
  // Offset turns a stored field into the script's value: the month is registered with 1, so a
  // stored 0 reads as January's 1. A date that cannot be split gives -1.
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) ? t.*F + Offset : -1);
}
RZL_BUILTIN(F_DateGetYear) {
  CalendarTime t;
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) ? t.year + 1900 : -1);
}
RZL_BUILTIN(F_DateGetWeek) {
  CalendarTime t;
  // Integer division, so a yearDay of 5 gives 0, 6 gives 1 and 364 gives 52.
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) ? (t.yearDay + 1) / 7 : -1);
}
RZL_BUILTIN(F_DateGetDayOfYear) {
  CalendarTime t;
  if (!Date_Split(Arg_GetReal(args, 0), &t)) {
    Result_Real(result, 0);
    return;
  }
  // Passing day + 1 makes the count start at 1: 1 January yields one full day of seconds, hence 1.
  // The division drops the time of day.
  Result_Real(result, SecondsIntoYear(t.year + 1900, t.month + 1, t.day + 1, t.hour, t.minute, t.second) / 86400);
}
template <int64_t Unit>
RZL_BUILTIN(F_DateGetUnitOfYear) {
  CalendarTime t;
  // Whole units elapsed since the year began: 1 January 05:30 is 19800 seconds, or 5 with a Unit
  // of 3600. A failed split also gives 0, the same answer as the year's first unit.
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) ? SecondsIntoYear(t) / Unit : 0);
}

// ---- Spans and comparisons ----

template <int Kind>
RZL_BUILTIN(F_DateSpan) {
  const double a = Arg_GetReal(args, 0), b = Arg_GetReal(args, 1);
  // The order of the two dates does not matter and fractions are kept, so dates 10.5 days apart
  // give 1.5 weeks.
  const double d = std::fabs(a - b);
  switch (Kind) {
    // The factor is 1 / 365.25, an average year; the month factor in the next case is 12 / 365.25.
    // Neither looks at the calendar, so a span of 365 days comes out slightly below one year.
    case 0: Result_Real(result, d * 0.0027378507871321013); break;
    case 1: Result_Real(result, d * 0.03285420944558522); break;
    case 2: Result_Real(result, d * 0.14285714285714285); break;
    case 3: Result_Real(result, a > b ? a - b : b - a); break;
    case 4: Result_Real(result, d * 24.0); break;
    case 5: Result_Real(result, d * 1440.0); break;
    default: Result_Real(result, d * 86400.0); break;
  }
}

RZL_BUILTIN(F_DateCompareDateTime) { Result_Real(result, Compare(Arg_GetReal(args, 0), Arg_GetReal(args, 1))); }
RZL_BUILTIN(F_DateCompareDate) {
  // Compares whole day numbers, so 45000.1 and 45000.9 are equal. The day changes at midnight UTC
  // even when the local zone is set, since the counts are never split here.
  Result_Real(result, Compare(TruncInt32(Arg_GetReal(args, 0)), TruncInt32(Arg_GetReal(args, 1))));
}
RZL_BUILTIN(F_DateCompareTime) {
  Result_Real(result, Compare(Fraction(Arg_GetReal(args, 0)), Fraction(Arg_GetReal(args, 1))));
}
// 45000.75 becomes 45000; a value outside 32 bits becomes -2147483648.
RZL_BUILTIN(F_DateDateOf) { Result_Real(result, TruncInt32(Arg_GetReal(args, 0))); }
RZL_BUILTIN(F_DateTimeOf) { Result_Real(result, Fraction(Arg_GetReal(args, 0))); }

// ---- Texts ----

template <char Conversion>
RZL_BUILTIN(F_DateString) {
  CalendarTime t;
  // Builds a strftime-style format such as %c from the template argument.
  const char format[3] = {'%', Conversion, '\0'};
  char text[1024];
  // A date that cannot be split and a text that cannot be formatted both give the same fixed text
  // instead of an error.
  if (!Date_Split(Arg_GetReal(args, 0), &t) || !Platform_FormatTime(t, format, text, sizeof text)) {
    Result_String(result, "invalid time");
    return;
  }
  Result_String(result, text);
}

// ---- The year and today ----

RZL_BUILTIN(F_DateDaysInMonth) {
  CalendarTime t;
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) ? MonthLength(t.month + 1, t.year + 1900) : 0);
}
RZL_BUILTIN(F_DateDaysInYear) {
  CalendarTime t;
  // A date that cannot be split falls through to 365, unlike the month's length above, which
  // becomes 0.
  Result_Real(result, Date_Split(Arg_GetReal(args, 0), &t) && IsLeapYear(t.year + 1900) ? 366 : 365);
}
RZL_BUILTIN(F_DateLeapYear) {
  CalendarTime t;
  Result_Bool(result, Date_Split(Arg_GetReal(args, 0), &t) && IsLeapYear(t.year + 1900));
}
RZL_BUILTIN(F_DateIsToday) {
  CalendarTime t, now;
  // Both times are split under the same zone setting, so today begins at midnight in the zone the
  // script has chosen.
  Result_Bool(result, Date_Split(Arg_GetReal(args, 0), &t) && Date_Now(&now) && t.year == now.year &&
                          t.month == now.month && t.yearDay == now.yearDay);
}
RZL_BUILTIN(F_DateSetTimezone) {
  // 0 selects local time and any other value UTC, so a 5 set here reads back as 1.
  g_timezoneIsLocal = Arg_GetInt32(args, 0) == 0;
  Result_Real(result, 0);
}
RZL_BUILTIN(F_DateGetTimezone) { Result_Real(result, g_timezoneIsLocal ? 0 : 1); }

}  // namespace

// The half second keeps rounding in the division from losing a second when the count is cut back
// toward zero. From 1970 on, second n comes back as about n + 0.5 and is cut to n; without it, n
// might return as n - 0.0000001 and be cut to n - 1.
double Date_ToDayCount(int64_t seconds) { return (static_cast<double>(seconds) + 0.5) / 86400.0 + kEpochDays; }

bool Date_Split(double days, CalendarTime* out) { return SplitDays(days, g_timezoneIsLocal, out); }

bool Date_Now(CalendarTime* out) { return SplitSeconds(Platform_NowSeconds(), g_timezoneIsLocal, out); }

bool Date_TimezoneIsLocal() { return g_timezoneIsLocal; }
void Date_SetTimezoneLocal(bool local) { g_timezoneIsLocal = local; }

// The first number of each row matches how many arguments its function reads, so the two must
// change together. The three date_current names share one function and each return the day
// together with the time.
void Date_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"date_current_datetime", F_DateCurrent, 0, 0},
      {"date_current_date", F_DateCurrent, 0, 0},
      {"date_current_time", F_DateCurrent, 0, 0},
      {"date_create_datetime", F_DateCreateDateTime, 6, 0},
      {"date_create_date", F_DateCreateDate, 3, 0},
      {"date_create_time", F_DateCreateTime, 3, 0},
      {"date_valid_datetime", F_DateValidDateTime, 6, 0},
      {"date_valid_date", F_DateValidDate, 3, 0},
      {"date_valid_time", F_DateValidTime, 3, 0},
      {"date_inc_year", F_DateInc<Field::kYear>, 2, 0},
      {"date_inc_month", F_DateInc<Field::kMonth>, 2, 0},
      {"date_inc_week", F_DateInc<Field::kWeek>, 2, 0},
      {"date_inc_day", F_DateInc<Field::kDay>, 2, 0},
      {"date_inc_hour", F_DateInc<Field::kHour>, 2, 0},
      {"date_inc_minute", F_DateInc<Field::kMinute>, 2, 0},
      {"date_inc_second", F_DateInc<Field::kSecond>, 2, 0},
      {"date_get_year", F_DateGetYear, 1, 0},
      {"date_get_month", F_DateGetField<&CalendarTime::month, 1>, 1, 0},
      {"date_get_week", F_DateGetWeek, 1, 0},
      {"date_get_day", F_DateGetField<&CalendarTime::day, 0>, 1, 0},
      {"date_get_hour", F_DateGetField<&CalendarTime::hour, 0>, 1, 0},
      {"date_get_minute", F_DateGetField<&CalendarTime::minute, 0>, 1, 0},
      {"date_get_second", F_DateGetField<&CalendarTime::second, 0>, 1, 0},
      {"date_get_weekday", F_DateGetField<&CalendarTime::weekday, 0>, 1, 0},
      {"date_get_day_of_year", F_DateGetDayOfYear, 1, 0},
      {"date_get_hour_of_year", F_DateGetUnitOfYear<3600>, 1, 0},
      {"date_get_minute_of_year", F_DateGetUnitOfYear<60>, 1, 0},
      {"date_get_second_of_year", F_DateGetUnitOfYear<1>, 1, 0},
      {"date_year_span", F_DateSpan<0>, 2, 0},
      {"date_month_span", F_DateSpan<1>, 2, 0},
      {"date_week_span", F_DateSpan<2>, 2, 0},
      {"date_day_span", F_DateSpan<3>, 2, 0},
      {"date_hour_span", F_DateSpan<4>, 2, 0},
      {"date_minute_span", F_DateSpan<5>, 2, 0},
      {"date_second_span", F_DateSpan<6>, 2, 0},
      {"date_compare_datetime", F_DateCompareDateTime, 2, 0},
      {"date_compare_date", F_DateCompareDate, 2, 0},
      {"date_compare_time", F_DateCompareTime, 2, 0},
      {"date_date_of", F_DateDateOf, 1, 0},
      {"date_time_of", F_DateTimeOf, 1, 0},
      {"date_datetime_string", F_DateString<'c'>, 1, 0},
      {"date_date_string", F_DateString<'x'>, 1, 0},
      {"date_time_string", F_DateString<'X'>, 1, 0},
      {"date_days_in_month", F_DateDaysInMonth, 1, 0},
      {"date_days_in_year", F_DateDaysInYear, 1, 0},
      {"date_leap_year", F_DateLeapYear, 1, 0},
      {"date_is_today", F_DateIsToday, 1, 0},
      {"date_set_timezone", F_DateSetTimezone, 1, 0},
      {"date_get_timezone", F_DateGetTimezone, 0, 0},
  };
  Builtin_AddRows(kRows);
}
