// What the runner asks of the system about itself: the operating system's version and the local
// date and time.
#pragma once
#include <cstdint>
#include <string>

// Kernel release as major x 65536 + minor (from uname); -1 when it cannot be read.
int32_t Platform_OSVersion();

struct LocalDateTime {
  int32_t year;     // e.g. 2026
  int32_t month;    // 1..12
  int32_t day;      // 1..31
  int32_t weekday;  // 0 Sunday .. 6 Saturday
  int32_t hour;
  int32_t minute;
  int32_t second;
};
// The current date and time, local or UTC. False when the clock cannot be read (all fields 0).
bool Platform_Now(bool utc, LocalDateTime* out);

// The machine's identity (the first line of /etc/machine-id, trailing blanks cut); empty when it
// cannot be read.
std::string Platform_MachineId();
