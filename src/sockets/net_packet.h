// What goes over the wire: the 12-byte packet header, the TCP handshake records, the refusal and
// the start of a debugger packet. Both ends of a connection must agree on every value here.
#pragma once
#include <cstdint>

// Packet header: magic, header size, payload length, little-endian words.
constexpr uint32_t kNetPacketMagic = 0xDEADC0DEu;
constexpr uint32_t kNetHeaderSize = 12;
// Debugger packets: magic, header size, whole length.
constexpr uint32_t kNetDebugMagic = 0xBE11C0DEu;
constexpr uint32_t kNetDebugHeaderSize = 44;

// A framed length is believed only up to this: a larger (or negative) one reads as raw data, and no
// receive buffer grows past it.
constexpr int32_t kNetPacketCap = 16 * 1024 * 1024;

// The greeting a server sends on accepting: 17 characters and the terminating zero.
constexpr char kNetGreeting[] = "LUMENAR-NET-HELLO";
constexpr int32_t kNetGreetingSize = 18;
static_assert(sizeof kNetGreeting == kNetGreetingSize);

// Login record (client to server): two constants and 16.
constexpr uint32_t kNetLoginWord1 = 0x4C4D4E31u;
constexpr uint32_t kNetLoginWord2 = 0x0B5E55EDu;
constexpr int32_t kNetLoginSize = 16;
// Reply record (server to client): two constants and 12.
constexpr uint32_t kNetReplyWord1 = 0x52504C59u;
constexpr uint32_t kNetReplyWord2 = 0x0A11600Du;
constexpr int32_t kNetReplySize = 12;

// A full server's answer before it closes the connection: no terminating zero.
constexpr char kNetRefusal[] = "RZ:BYE";
constexpr int32_t kNetRefusalSize = 6;

inline uint32_t NetReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
inline void NetWriteU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
