// The date builtins under TZ=UTC: building, validating, incrementing, reading fields, spans and the
// range of years a date may have.
#include "world/date_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "runtime/builtin.h"
#include "support/builtin_call.h"
#include "support/script_error_catcher.h"
#include "support/value_makers.h"

namespace {

using vm::RealOf;

// Each test starts with a builtin table holding just the date functions, the process zone at UTC
// and the builtins' own zone switch off local. All three are global to the process, so what SetUp
// changes, TearDown has to undo for the tests that run after.
class platform_Dates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The text is copied before setenv runs, because the pointer from getenv may go stale once the
    // variable changes.
    if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
    setenv("TZ", "UTC", 1);
    // The C library takes up a changed TZ at tzset, so every setenv in these tests is followed by
    // one before dates are built or read.
    tzset();
    // Rows left by an earlier test would upset the count of 49 and the fixed positions checked
    // below.
    BuiltinFunction_FreeAll();
    Date_RegisterFunctions();
    Date_SetTimezoneLocal(false);
  }
  void TearDown() override {
    BuiltinFunction_FreeAll();
    Date_SetTimezoneLocal(true);
    if (savedTz_) {
      setenv("TZ", savedTz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  // Months run from 1 to 12, and leaving out the time gives midnight. The result depends on the
  // zone switch, so the same arguments give another count once a test selects local time.
  static double Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return RealOf("date_create_datetime", {vm::Num(y), vm::Num(mo), vm::Num(d), vm::Num(h), vm::Num(mi), vm::Num(s)});
  }
  // Serves the builtins that take one date and return a number; those that return text are called
  // through vm::TextOf.
  static double Field(const char* fn, double date) { return RealOf(fn, {vm::Num(date)}); }
  // Empty when TZ was not set at all, which a plain string could not tell from a TZ set to
  // nothing. TearDown removes the variable in the first case and restores it in the second.
  std::optional<std::string> savedTz_;
};

TEST_F(platform_Dates, AllFortyNineAreRegisteredInOneBlock) {
  EXPECT_EQ(BuiltinFunctionTable.count, 49);
  for (int32_t i = 0; i < BuiltinFunctionTable.count; ++i) {
    // With a start of 0, rfind can match only at the front, so 0 means the name begins with date_,
    // and any other name gives npos.
    EXPECT_EQ(std::string(BuiltinFunctionTable.records[i].name).rfind("date_", 0), 0u)
        << BuiltinFunctionTable.records[i].name;
  }
  EXPECT_EQ(std::string(BuiltinFunctionTable.records[0].name), "date_current_datetime");
  EXPECT_EQ(std::string(BuiltinFunctionTable.records[48].name), "date_get_timezone");
}

// A date is a count of days, and a built one carries half a second on top: 0.5 / 86400 is about
// 0.00000578704, added to 25569 whole days. Reading the fields back must still give hour 0 and
// year 1970.
TEST_F(platform_Dates, TheEpochIsDay25569AndHalfASecond) {
  const double epoch = Make(1970, 1, 1);
  EXPECT_TRUE(vm::SameReal(epoch, 25569.00000578704)) << epoch;
  EXPECT_TRUE(vm::SameReal(epoch, 0.5 / 86400 + 25569));
  EXPECT_EQ(Field("date_get_hour", epoch), 0);
  EXPECT_EQ(Field("date_get_year", epoch), 1970);
  EXPECT_EQ(Field("date_get_weekday", epoch), 4);  // a Thursday
  EXPECT_TRUE(vm::SameReal(RealOf("date_create_date", {vm::Num(1970), vm::Num(1), vm::Num(1)}), epoch));
  // A time of day alone is the fraction the builders give it.
  EXPECT_TRUE(vm::SameReal(RealOf("date_create_time", {vm::Num(12), vm::Num(30), vm::Num(0)}), 45000.0 / 86400.0));
  // Exactly zero: date_create_time does not add the half second that a full date gets.
  EXPECT_TRUE(vm::SameReal(RealOf("date_create_time", {vm::Num(0), vm::Num(0), vm::Num(0)}), 0.0));
}

TEST_F(platform_Dates, FieldsOfADate) {
  const double feb1 = Make(2021, 2, 1, 13, 45, 30);
  struct Case {
    const char* fn;
    double date;
    double expected;
  };
  // The day of the year counts from 1, but its hours, minutes and seconds count from 0: 1 February
  // is day 32, and 13:45:30 on it is hour 31 * 24 + 13 = 757, minute 45465 and second 2727930. The
  // week steps up on day 7, not day 8, as the day divided by 7 and cut does. A century year is
  // leap only when 400 divides it, so 2000 has 366 days and 2100 has 365.
  const Case cases[] = {
      {"date_get_year", feb1, 2021},
      {"date_get_month", feb1, 2},
      {"date_get_day", feb1, 1},
      {"date_get_hour", feb1, 13},
      {"date_get_minute", feb1, 45},
      {"date_get_second", feb1, 30},
      {"date_get_day_of_year", feb1, 32},
      {"date_get_hour_of_year", feb1, 31 * 24 + 13},
      {"date_get_minute_of_year", feb1, (31 * 24 + 13) * 60 + 45},
      {"date_get_second_of_year", feb1, ((31 * 24 + 13) * 60 + 45) * 60 + 30},
      {"date_get_day_of_year", Make(2021, 1, 1), 1},
      {"date_get_week", Make(2021, 1, 7), 1},
      {"date_get_week", Make(2021, 1, 6), 0},
      {"date_days_in_month", Make(2020, 2, 10), 29},
      {"date_days_in_month", Make(2021, 2, 10), 28},
      {"date_days_in_year", Make(2000, 6, 1), 366},
      {"date_days_in_year", Make(2100, 6, 1), 365},
      {"date_leap_year", Make(2024, 6, 1), 1},
      {"date_leap_year", Make(1900 + 200, 6, 1), 0},
      {"date_date_of", 10.9, 10},
      {"date_date_of", -10.9, -10},
  };
  for (const Case& c : cases) EXPECT_EQ(Field(c.fn, c.date), c.expected) << c.fn << " of " << c.date;
  // Both parts are cut toward zero and keep the sign, so -10.75 has the time -0.75; rounding down
  // would give 0.25.
  EXPECT_TRUE(vm::SameReal(Field("date_time_of", -10.75), -0.75));
}

TEST_F(platform_Dates, Validation) {
  struct Case {
    int y, mo, d;
    double expected;
  };
  // The validator starts at 1970 and refuses 1969-12-31, although the builder accepts dates in
  // 1969. 2021-04-30 and 2021-04-31 sit on either side of a month's end.
  const Case dates[] = {
      {2000, 2, 29, 1}, {1900, 2, 29, 0}, {2023, 13, 1, 0}, {2021, 2, 29, 0},
      {1969, 12, 31, 0}, {2021, 4, 31, 0}, {2021, 4, 30, 1}, {-4, 1, 1, 0},
  };
  for (const Case& c : dates) {
    EXPECT_EQ(RealOf("date_valid_date", {vm::Num(c.y), vm::Num(c.mo), vm::Num(c.d)}), c.expected)
        << c.y << "-" << c.mo << "-" << c.d;
  }
  EXPECT_EQ(RealOf("date_valid_time", {vm::Num(23), vm::Num(59), vm::Num(59)}), 1);
  EXPECT_EQ(RealOf("date_valid_time", {vm::Num(24), vm::Num(0), vm::Num(0)}), 0);
  // The date is a valid leap day in each call, so only the time can decide the result.
  auto validDateTime = [](int h, int mi) {
    return RealOf("date_valid_datetime",
                  {vm::Num(2000), vm::Num(2), vm::Num(29), vm::Num(h), vm::Num(mi), vm::Num(0)});
  };
  EXPECT_EQ(validDateTime(12, 60), 0);
  EXPECT_EQ(validDateTime(12, 0), 1);
}

TEST_F(platform_Dates, IncrementsCarryOverInUtc) {
  // One month on is 31 February, and with 28 days in that month the surplus of 3 runs into March,
  // giving 3 March with the hour unchanged.
  const double jan31 = Make(2021, 1, 31, 10, 0, 0);
  const double march = RealOf("date_inc_month", {vm::Num(jan31), vm::Num(1)});
  EXPECT_EQ(Field("date_get_year", march), 2021);
  EXPECT_EQ(Field("date_get_month", march), 3);
  EXPECT_EQ(Field("date_get_day", march), 3);
  EXPECT_EQ(Field("date_get_hour", march), 10);

  EXPECT_TRUE(vm::SameReal(RealOf("date_inc_week", {vm::Num(jan31), vm::Num(2)}), Make(2021, 2, 14, 10, 0, 0)));
  // Minus 36000 seconds is ten hours back, from 10:00 to midnight. Matching a freshly built date
  // shows that the half second is neither lost nor added twice.
  EXPECT_TRUE(vm::SameReal(RealOf("date_inc_second", {vm::Num(jan31), vm::Num(-36000)}), Make(2021, 1, 31)));
  EXPECT_TRUE(vm::SameReal(RealOf("date_inc_year", {vm::Num(Make(2020, 2, 29)), vm::Num(1)}), Make(2021, 3, 1)));
  // Out of the years a date may have, or an amount no field can hold: the failure value.
  EXPECT_EQ(RealOf("date_inc_day", {vm::Num(Make(3001, 12, 31)), vm::Num(1)}), -1);
  // Added to 2021, this amount passes the largest 32-bit int, and the result must be -1 rather
  // than a wrapped year.
  EXPECT_EQ(RealOf("date_inc_year", {vm::Num(jan31), vm::Num(2147483647.0)}), -1);
  EXPECT_EQ(RealOf("date_inc_day", {vm::Num(0), vm::Num(1)}), -1);
}

TEST_F(platform_Dates, SpansAndComparisons) {
  // Spans ignore the order of their arguments: 3.5 and 1.25 are 2.25 days apart either way.
  // Comparing dates drops the fractions, so 10.9 and 10.1 are equal, while comparing times keeps
  // only the fractions, 0.9 against 0.1. The sign stays with the fraction, so -10.9 counts as -0.9
  // and comes before 0.1.
  std::vector<vm::RealCase> cases;
  cases.push_back({"date_day_span", {vm::Num(3.5), vm::Num(1.25)}, 2.25});
  cases.push_back({"date_day_span", {vm::Num(1.25), vm::Num(3.5)}, 2.25});
  cases.push_back({"date_hour_span", {vm::Num(1.0), vm::Num(1.5)}, 12});
  cases.push_back({"date_week_span", {vm::Num(14.0), vm::Num(0.0)}, 14 * 0.14285714285714285});
  cases.push_back({"date_year_span", {vm::Num(365.25), vm::Num(0.0)}, 365.25 * 0.0027378507871321013});
  cases.push_back({"date_compare_datetime", {vm::Num(2.0), vm::Num(1.0)}, 1});
  cases.push_back({"date_compare_datetime", {vm::Num(1.0), vm::Num(2.0)}, -1});
  cases.push_back({"date_compare_date", {vm::Num(10.9), vm::Num(10.1)}, 0});
  cases.push_back({"date_compare_time", {vm::Num(10.9), vm::Num(10.1)}, 1});
  cases.push_back({"date_compare_time", {vm::Num(-10.9), vm::Num(10.1)}, -1});
  // Beyond 32 bits both sides cut to the same indefinite value instead of overflowing.
  cases.push_back({"date_compare_date", {vm::Num(1e300), vm::Num(-1e300)}, 0});
  vm::RunRealCases(cases);
}

// For scripts 0 is local time and 1 is UTC, the reverse of the C++ flag. Any value read back is
// one of these two: setting 5 reads as 1.
TEST_F(platform_Dates, TimeZoneChoice) {
  EXPECT_EQ(RealOf("date_get_timezone", {}), 1);
  EXPECT_EQ(RealOf("date_set_timezone", {vm::Num(0)}), 0);
  EXPECT_EQ(RealOf("date_get_timezone", {}), 0);
  EXPECT_TRUE(Date_TimezoneIsLocal());
  RealOf("date_set_timezone", {vm::Num(5)});
  EXPECT_EQ(RealOf("date_get_timezone", {}), 1);
  EXPECT_FALSE(Date_TimezoneIsLocal());
}

// In the local zone fields are read and written in local time; increments always work in UTC.
TEST_F(platform_Dates, LocalZoneShiftsFieldsButNotCounts) {
  // POSIX zone strings count hours west of UTC as positive, hence the minus sign for a zone to the
  // east.
  setenv("TZ", "XYZ-2", 1);  // two hours east of UTC, no daylight time
  tzset();
  RealOf("date_set_timezone", {vm::Num(0)});
  // 02:00 in this zone is 00:00 UTC, so the count equals that of the epoch itself.
  const double epoch = Make(1970, 1, 1, 2, 0, 0);
  EXPECT_TRUE(vm::SameReal(epoch, 25569.00000578704)) << epoch;
  EXPECT_EQ(Field("date_get_hour", epoch), 2);
  const double later = RealOf("date_inc_hour", {vm::Num(epoch), vm::Num(1)});
  EXPECT_EQ(Field("date_get_hour", later), 3);
  // The count in later is not touched, only the way it is read: 3 o'clock local becomes 1 o'clock
  // UTC.
  RealOf("date_set_timezone", {vm::Num(1)});
  EXPECT_EQ(Field("date_get_hour", later), 1);
}

TEST_F(platform_Dates, CountsOutsideTheAcceptedYearsFailAlike) {
  // 400 days before the epoch falls in November 1968 and two days after 3001-12-31 falls in 3002,
  // so both lie just outside the range. The huge, infinite and NaN values must be refused in the
  // same way.
  const double bad[] = {0.0,
                        Make(1970, 1, 1) - 400,
                        Make(3001, 12, 31) + 2,
                        1e300,
                        -1e300,
                        std::numeric_limits<double>::infinity(),
                        std::numeric_limits<double>::quiet_NaN()};
  for (double d : bad) {
    EXPECT_EQ(Field("date_get_year", d), -1) << d;
    // Each builtin has its own answer for a date it cannot split: the year is -1, yet the length
    // of the year is 365, as for a common year.
    EXPECT_EQ(Field("date_days_in_year", d), 365) << d;
    EXPECT_EQ(Field("date_get_day_of_year", d), 0) << d;
    EXPECT_EQ(Field("date_leap_year", d), 0) << d;
    EXPECT_EQ(vm::TextOf("date_date_string", {vm::Num(d)}), "invalid time") << d;
  }
  // The first and last years a date may have split and build both ways.
  EXPECT_EQ(Field("date_get_year", Make(1969, 6, 1)), 1969);
  EXPECT_EQ(Field("date_get_day", Make(3001, 12, 31)), 31);
}

TEST_F(platform_Dates, BuildingBefore1969RaisesTheConversionError) {
  // The catcher has to exist before the first call. Taking the error after each call keeps the
  // last check, on a date in 2000, from seeing an earlier message.
  ScriptErrorCatcher errors;
  vm::Call("date_create_datetime",
           {vm::Num(1968), vm::Num(12), vm::Num(31), vm::Num(0), vm::Num(0), vm::Num(0)});
  EXPECT_EQ(errors.TakeOne(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  vm::Call("date_create_date", {vm::Num(1900), vm::Num(1), vm::Num(1)});
  EXPECT_EQ(errors.TakeOne(), "invalid date conversion - dates earlier than 1 Jan 1970 will be incorrect");
  vm::Call("date_create_date", {vm::Num(2000), vm::Num(1), vm::Num(1)});
  EXPECT_EQ(errors.TakeOne(), "");
}

TEST_F(platform_Dates, TextsAndToday) {
  // Every field has a different value, so 05 and 06 can only come from the hour and the minute.
  // Order, separators and seconds are left open.
  const double d = Make(2021, 3, 4, 5, 6, 7);
  const std::string time = vm::TextOf("date_time_string", {vm::Num(d)});
  EXPECT_NE(time.find("05"), std::string::npos) << time;
  EXPECT_NE(time.find("06"), std::string::npos) << time;
  EXPECT_FALSE(vm::TextOf("date_datetime_string", {vm::Num(d)}).empty());
  EXPECT_EQ(Field("date_is_today", d), 0);
  EXPECT_EQ(Field("date_is_today", RealOf("date_current_datetime", {})), 1);
  CalendarTime now;
  // Asserted, so that now is not read when the clock could not be split. Its year counts from
  // 1900, as in struct tm.
  ASSERT_TRUE(Date_Now(&now));
  EXPECT_GE(now.year + 1900, 2024);
}

}  // namespace
