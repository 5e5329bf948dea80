// What the runner asks of the system about itself and the user: the clock and the calendar, the
// locale, the network, the machine's identifier, and handing a URL to the desktop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// ---- Clock and calendar ----

// A broken-down time: the fields of the C library's calendar time.
struct CalendarTime {
  int32_t second = 0;
  int32_t minute = 0;
  int32_t hour = 0;
  int32_t day = 1;        // 1..31
  int32_t month = 0;      // 0..11
  int32_t year = 70;      // years since 1900
  int32_t weekday = 0;    // 0 Sunday .. 6
  int32_t yearDay = 0;    // 0..365
  int32_t daylight = -1;  // -1 unknown
};

// Seconds since 1970-01-01 00:00 UTC.
int64_t Platform_NowSeconds();
// Splits seconds in the local zone or in UTC; false when the C library refuses them.
bool Platform_SplitTime(int64_t seconds, bool local, CalendarTime* out);
// Builds seconds from a broken-down time (fields out of range are carried over, daylight as given)
// in the local zone or in UTC; false when the C library cannot.
bool Platform_BuildTime(const CalendarTime& time, bool local, int64_t* seconds);
// strftime in the user's own locale (from the environment), for this call only: the process's locale
// and other threads are left alone. False when nothing could be written.
bool Platform_FormatTime(const CalendarTime& time, const char* format, char* out, size_t capacity);

// ---- The user and the machine ----

// The locale name the environment gives messages: LC_ALL, else LC_MESSAGES, else LANG (the first one
// set and not empty); "" when none is.
std::string Platform_LocaleName();
// Whether an interface other than loopback is up.
bool Platform_NetworkInterfaceUp();
// The machine identifier (/etc/machine-id, else /var/lib/dbus/machine-id) without its line end; ""
// when neither can be read.
std::string Platform_ReadMachineId();

// ---- The desktop ----

// Hands one URL to the desktop's opener (xdg-open, found on PATH) as a single argument, never through
// a shell. True when the opener started.
bool Platform_DesktopOpen(const std::string& url);

// ---- Process ----

// Fills the bytes from the kernel's random source; false when it cannot (nothing is then trusted).
bool Platform_RandomBytes(void* out, size_t count);
// Bytes of the C heap's blocks in use, page blocks (platform/page_heap.h) included.
uint64_t Platform_HeapBytesInUse();
