// Addresses as text, the debug dump and the texts of socket errors.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "sockets/socket.h"
#include "runtime/console.h"

namespace {

// Four decimal parts of 0 to 255 separated by dots, nothing else.
bool ParseDotted(const char* text, uint32_t* ip) {
  uint32_t value = 0;
  for (int32_t part = 0; part < 4; ++part) {
    if (!std::isdigit(static_cast<unsigned char>(*text))) return false;
    uint32_t n = 0;
    int32_t digits = 0;
    while (std::isdigit(static_cast<unsigned char>(*text))) {
      n = n * 10 + static_cast<uint32_t>(*text++ - '0');
      // Checking after each digit keeps n at 999 or less, so it can't overflow. Leading zeros
      // count as digits: "001" passes, "0001" does not.
      if (++digits > 3 || n > 255) return false;
    }
    value = value << 8 | n;
    if (part < 3 && *text++ != '.') return false;
  }
  if (*text != '\0') return false;
  *ip = value;
  return true;
}

struct ErrorText {
  int32_t code;
  const char* text;
};
// Each text carries its own newline, so it is printed as it stands.
constexpr ErrorText kErrorTexts[] = {
    {10004, "Error (WSAEINTR): interrupted system call\n"},
    {10009, "Error (WSAEBADF): bad file number\n"},
    {10013, "Error (WSAEACCES): permission denied\n"},
    {10014, "Error (WSAEFAULT): bad address\n"},
    {10022, "Error (WSAEINVAL): invalid argument\n"},
    {10024, "Error (WSAEMFILE): too many open files\n"},
    {10035, "Error (WSAEWOULDBLOCK): operation would block\n"},
    {10036, "Error (WSAEINPROGRESS): operation now in progress\n"},
    {10037, "Error (WSAEALREADY): operation already in progress\n"},
    {10038, "Error (WSAENOTSOCK): socket operation on non-socket\n"},
    {10039, "Error (WSAEDESTADDRREQ): destination address required\n"},
    {10040, "Error (WSAEDESTADDRREQ): message too long\n"},
    {10041, "Error (WSAEPROTOTYPE): protocol wrong type for socket\n"},
    {10042, "Error (WSAEPROTOTYPE): bad protocol option / protocol not available\n"},
    {10043, "Error (WSAEPROTONOSUPPORT): protocol not suppported\n"},
    {10045, "Error (WSAEOPNOTSUPP): operation not supported on socket\n"},
    {10060, "Error (WSAETIMEDOUT): Connection timed out.\n"},
    {10061, "Error (WSAECONNREFUSED): Connection refused.\n"},
    {10108, "Error (WSASERVICE_NOT_FOUND): (Winsock2)\n"},
};

}  // namespace

void Network_FormatAddress(uint32_t ip, char* out, int32_t size) {
  std::snprintf(out, static_cast<size_t>(size), "%d.%d.%d.%d", static_cast<int>(ip >> 24 & 0xFF),
                static_cast<int>(ip >> 16 & 0xFF), static_cast<int>(ip >> 8 & 0xFF), static_cast<int>(ip & 0xFF));
}

// Tries the cheapest way first: the fixed name, then dotted text, and a name lookup only when both
// fail. On failure out is left untouched.
bool Network_ResolveAddress(const char* host, SockAddress* out) {
  if (host == nullptr) return false;
  uint32_t ip = 0;
  if (std::strcmp(host, "localhost") == 0) {
    ip = 0x7F000001u;
  } else if (!ParseDotted(host, &ip) && !Sock_ResolveName(host, &ip)) {
    return false;
  }
  out->ip = ip;
  out->port = 0;
  return true;
}

// The buffer is written only on success, so a caller must test the result before reading it.
bool Network_ResolveToText(const char* host, char out[16]) {
  SockAddress address{};
  if (!Network_ResolveAddress(host, &address)) return false;
  Network_FormatAddress(address.ip, out, 16);
  return true;
}

void Network_HexDump(const uint8_t* data, int32_t length) {
  for (int32_t line = 0; line < length; line += 16) {
    // The last row may be short: 20 bytes give one row of 16 and one of 4.
    const int32_t end = line + 16 < length ? line + 16 : length;
    // A full row takes 12 characters of offset, 48 of hex, a tab and 32 of text, 93 in all, so 96
    // bytes leave room for the terminator.
    char text[16 * 3 + 16 * 2 + 16];
    int32_t at = std::snprintf(text, sizeof text, "%08x :: ", static_cast<unsigned>(line));
    for (int32_t k = line; k < end; ++k) at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %02x", data[k]);
    at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), "\t");
    for (int32_t k = line; k < end; ++k) {
      const char c = std::isalnum(data[k]) ? static_cast<char>(data[k]) : '.';
      at += std::snprintf(text + at, sizeof text - static_cast<size_t>(at), " %c", c);
    }
    DebugConsole.Output("%s\n", text);
  }
}

// Returns null for a code without a table entry; Network_PrintWinsockError then prints nothing.
const char* Network_WinsockErrorText(int32_t code) {
  for (const ErrorText& e : kErrorTexts) {
    if (e.code == code) return e.text;
  }
  return nullptr;
}

void Network_PrintWinsockError() {
  const char* text = Network_WinsockErrorText(Sock_LastError());
  if (text != nullptr) DebugConsole.Output("%s", text);
}
