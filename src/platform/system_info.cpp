#include "platform/system_info.h"

#include <sys/utsname.h>
#include <time.h>

#include <cstdlib>
#include <fstream>

int32_t Platform_OSVersion() {
  utsname u{};
  if (uname(&u) != 0) return -1;
  char* end = nullptr;
  const long major = std::strtol(u.release, &end, 10);
  if (end == u.release || major < 0 || major > 32767) return -1;
  long minor = 0;
  if (*end == '.') {
    const char* start = end + 1;
    minor = std::strtol(start, &end, 10);
    if (end == start || minor < 0 || minor > 65535) minor = 0;
  }
  return static_cast<int32_t>(major * 65536 + minor);
}

bool Platform_Now(bool utc, LocalDateTime* out) {
  *out = LocalDateTime{};
  const time_t now = time(nullptr);
  tm parts{};
  if (now == static_cast<time_t>(-1)) return false;
  if ((utc ? gmtime_r(&now, &parts) : localtime_r(&now, &parts)) == nullptr) return false;
  out->year = parts.tm_year + 1900;
  out->month = parts.tm_mon + 1;
  out->day = parts.tm_mday;
  out->weekday = parts.tm_wday;
  out->hour = parts.tm_hour;
  out->minute = parts.tm_min;
  out->second = parts.tm_sec;
  return true;
}

std::string Platform_MachineId() {
  std::ifstream in("/etc/machine-id");
  std::string line;
  if (!in || !std::getline(in, line)) return {};
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
  return line;
}
