// Dates: a date-time is a real count of days since 1899-12-30 00:00 (25569 is 1970-01-01 00:00 UTC),
// the fraction being the time of day. Calendar fields are read and written in the local zone or in
// UTC, one choice for the whole process (date_set_timezone).
#pragma once
#include <cstdint>

#include "platform/system_info.h"

// (seconds + 0.5) / 86400 + 25569.
double Date_ToDayCount(int64_t seconds);
// Splits a day count in the selected zone. False for a count that is not finite, a time outside the
// years 1969 to 3001, or one the calendar refuses.
bool Date_Split(double days, CalendarTime* out);
// The current time split in the selected zone; false when the clock cannot be split.
bool Date_Now(CalendarTime* out);

bool Date_TimezoneIsLocal();
void Date_SetTimezoneLocal(bool local);

// The date builtins, in their registration order (the Misc group's registrar calls it).
void Date_RegisterFunctions();
