// Time values: milliseconds since 1970-01-01 00:00:00 UTC as doubles. There is no local time zone.
#pragma once
#include <cstdint>

constexpr double kMsPerDay = 86400000.0;
constexpr double kMaxTimeValue = 8.64e15;  // the largest magnitude a time value may have

double Date_DaysInYear(double y);
double Date_DayFromYear(double y);
double Date_TimeFromYear(double y);
double Date_YearFromTime(double t);
double Date_MonthFromTime(double t);
double Date_DateFromTime(double t);
double Date_MakeTime(double h, double m, double s, double ms);
double Date_MakeDay(double y, double m, double d);
double Date_MakeDate(double day, double time);
// Finite and at most kMaxTimeValue in magnitude.
bool Date_InRange(double t);
double Date_TimeClip(double t);
// The fixed date text "YYYY-MM-DDTHH:MM:SS.mmm+HH:MM", read as far as it matches.
double Date_Parse(const char* text);
