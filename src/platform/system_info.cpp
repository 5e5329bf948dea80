/*
 * Answers questions about the clock, calendar, locale, network, machine and heap with direct C
 * library and Linux calls. Calendar work passes through one pair of converters between
 * CalendarTime and the C library's tm, so both sides keep the same bases and ranges. Nothing is
 * cached: a call asks the system afresh, and those that can fail say so with false or an empty
 * string.
 */
#include "platform/system_info.h"

#include <ifaddrs.h>
#include <malloc.h>
#include <sys/random.h>
#include <locale.h>
#include <net/if.h>
#include <time.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/page_heap.h"
#include "platform/process.h"

namespace {

// Clears the whole struct first, so C library fields with no counterpart here, such as the zone
// offset, start at zero.
void ToTm(const CalendarTime& in, tm* out) {
  *out = tm{};
  out->tm_sec = in.second;
  out->tm_min = in.minute;
  out->tm_hour = in.hour;
  out->tm_mday = in.day;
  out->tm_mon = in.month;
  out->tm_year = in.year;
  out->tm_wday = in.weekday;
  out->tm_yday = in.yearDay;
  out->tm_isdst = in.daylight;
}

void FromTm(const tm& in, CalendarTime* out) {
  out->second = in.tm_sec;
  out->minute = in.tm_min;
  out->hour = in.tm_hour;
  out->day = in.tm_mday;
  out->month = in.tm_mon;
  out->year = in.tm_year;
  out->weekday = in.tm_wday;
  out->yearDay = in.tm_yday;
  out->daylight = in.tm_isdst;
}

// Reads at most 255 characters. A missing, unreadable or empty file gives an empty string, which
// Platform_ReadMachineId takes as the cue to try its second path.
std::string ReadFirstLine(const char* path) {
  FILE* f = std::fopen(path, "rb");
  if (f == nullptr) return std::string();
  char line[256] = {};
  const bool ok = std::fgets(line, sizeof line, f) != nullptr;
  std::fclose(f);
  if (!ok) return std::string();
  std::string text(line);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

int64_t Platform_NowSeconds() { return static_cast<int64_t>(time(nullptr)); }

bool Platform_SplitTime(int64_t seconds, bool local, CalendarTime* out) {
  const time_t t = static_cast<time_t>(seconds);
  tm parts{};
  // The _r forms write into the local struct, so threads do not share the library's static one.
  if ((local ? localtime_r(&t, &parts) : gmtime_r(&t, &parts)) == nullptr) return false;
  FromTm(parts, out);
  return true;
}

bool Platform_BuildTime(const CalendarTime& time, bool local, int64_t* seconds) {
  tm parts{};
  ToTm(time, &parts);
  // A result of -1 is also a real second (1969-12-31 23:59:59 UTC): the weekday the call fills in
  // tells success from failure.
  parts.tm_wday = -1;
  // The call also normalises parts, but that is a local copy: 32 January yields the second for 1
  // February while the caller's fields stay as they were.
  const time_t t = local ? mktime(&parts) : timegm(&parts);
  if (t == static_cast<time_t>(-1) && parts.tm_wday == -1) return false;
  *seconds = static_cast<int64_t>(t);
  return true;
}

bool Platform_FormatTime(const CalendarTime& time, const char* format, char* out, size_t capacity) {
  if (capacity == 0) return false;
  out[0] = '\0';
  tm parts{};
  ToTm(time, &parts);
  locale_t user = newlocale(LC_ALL_MASK, "", static_cast<locale_t>(0));
  // Reached when the environment names a locale that is not installed. If even "C" cannot be made,
  // the process's current locale serves.
  if (user == static_cast<locale_t>(0)) user = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (user == static_cast<locale_t>(0)) return strftime(out, capacity, format, &parts) != 0;
  const size_t n = strftime_l(out, capacity, format, &parts, user);
  freelocale(user);
  // Zero means that the text did not fit or that the format produced no characters, so an empty
  // result also counts as false.
  return n != 0;
}

std::string Platform_LocaleName() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && value[0] != '\0') return value;
  }
  return std::string();
}

bool Platform_NetworkInterfaceUp() {
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return false;
  bool up = false;
  for (const ifaddrs* a = list; a != nullptr && !up; a = a->ifa_next) {
    up = (a->ifa_flags & IFF_UP) != 0 && (a->ifa_flags & IFF_LOOPBACK) == 0;
  }
  freeifaddrs(list);
  return up;
}

std::string Platform_ReadMachineId() {
  std::string id = ReadFirstLine("/etc/machine-id");
  if (id.empty()) id = ReadFirstLine("/var/lib/dbus/machine-id");
  return id;
}

bool Platform_DesktopOpen(const std::string& url) {
  return Process_Spawn({"xdg-open", url}, std::string(), false, nullptr);
}

bool Platform_RandomBytes(void* out, size_t count) {
  auto* p = static_cast<unsigned char*>(out);
  size_t done = 0;
  while (done < count) {
    // A large request may be filled in parts or interrupted by a signal, so the loop goes on
    // behind the bytes already there.
    const ssize_t n = getrandom(p + done, count - done, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

uint64_t Platform_HeapBytesInUse() {
  const struct mallinfo2 info = mallinfo2();
  // hblkhd counts the blocks malloc took straight from mmap, which uordblks leaves out.
  return static_cast<uint64_t>(info.uordblks) + static_cast<uint64_t>(info.hblkhd) + PageHeap_BytesInUse();
}
