/*
 * Computes CRC-32, base64, SHA-1 and MD5 over plain memory. The CRC functions share tables filled
 * on first use and pass a running register value in and out, so a long input can be fed in pieces.
 * Base64 keeps no state between calls. The two digests keep theirs in a caller-owned context:
 * reset or init first, then input in pieces, then the result or final step, then the hexadecimal
 * form. Input is gathered into 64-byte blocks, and each full block is folded into the state words.
 */
#include "data/checksum.h"

#include <cstdio>
#include <cstring>

namespace {

// ---------------------------------------------------------------------------------------------
// CRC-32

constexpr uint32_t kCrcPolynomial = 0xEDB88320u;
// Long inputs run as four interleaved lanes of this many bytes each, so that four independent
// register chains keep the load units busy; the lanes are joined by multiplying with x^(8 * lane).
constexpr size_t kCrcLaneBytes = 4096;

// Entry t[s][i] is the register after byte i followed by s zero bytes, which lets CrcStep8 look up
// eight bytes at once and XOR the results.
struct CrcTables {
  uint32_t t[8][256];
  uint32_t laneShift;  // x^(8 * kCrcLaneBytes) modulo the polynomial
};
CrcTables g_crc;

// a * b modulo the polynomial, in the reflected bit order of the register.
uint32_t CrcMultiply(uint32_t a, uint32_t b) {
  // Bit 31 stands for x^0, so the mask walks a from the lowest power upward while each right shift
  // multiplies b by x; a bit shifted out is reduced with the polynomial.
  uint32_t product = 0;
  for (uint32_t m = 1u << 31; m != 0; m >>= 1) {
    if ((a & m) != 0) product ^= b;
    b = (b & 1u) != 0 ? (b >> 1) ^ kCrcPolynomial : b >> 1;
  }
  return product;
}

// x^(8 * n) modulo the polynomial.
uint32_t CrcPowerOfBytes(size_t n) {
  uint32_t result = 1u << 31;  // x^0
  uint32_t square = 1u << 23;  // x^8
  // Square and multiply over the bits of n. For 4096, twelve passes only square, and the
  // thirteenth multiplies the result by x^(8 * 4096).
  while (n != 0) {
    if ((n & 1u) != 0) result = CrcMultiply(result, square);
    square = CrcMultiply(square, square);
    n >>= 1;
  }
  return result;
}

inline uint64_t Load64(const uint8_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);  // the host is little-endian
  return v;
}

inline uint32_t CrcStep8(const uint32_t (*t)[256], uint32_t c, uint64_t w) {
  // The register overlaps the first four bytes in memory. The lowest byte of w comes first and has
  // seven bytes after it, hence t[7]; the highest comes last and uses t[0].
  w ^= c;
  return t[7][w & 0xFF] ^ t[6][(w >> 8) & 0xFF] ^ t[5][(w >> 16) & 0xFF] ^ t[4][(w >> 24) & 0xFF] ^
         t[3][(w >> 32) & 0xFF] ^ t[2][(w >> 40) & 0xFF] ^ t[1][(w >> 48) & 0xFF] ^ t[0][w >> 56];
}

void BuildCrcTables() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? kCrcPolynomial ^ (c >> 1) : c >> 1;
    g_crc.t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i) {
    for (int s = 1; s < 8; ++s) g_crc.t[s][i] = (g_crc.t[s - 1][i] >> 8) ^ g_crc.t[0][g_crc.t[s - 1][i] & 0xFF];
  }
  g_crc.laneShift = CrcPowerOfBytes(kCrcLaneBytes);
}

// Built once, on first use from whichever thread comes first.
const CrcTables& CrcReady() {
  // Initialisation of a local static runs once and makes other threads wait for it, so readers
  // must get the tables through this function instead of touching g_crc.
  static const bool built = (BuildCrcTables(), true);
  (void)built;
  return g_crc;
}

}  // namespace

void Crc32_BuildTable() { CrcReady(); }

uint32_t Crc32_Update(const void* bytes, size_t length, uint32_t value) {
  const CrcTables& tb = CrcReady();
  const auto* p = static_cast<const uint8_t*>(bytes);
  uint32_t c = value;
  while (length >= 4 * kCrcLaneBytes) {
    // The register is linear: crc(A B) = crc(A) * x^(8|B|) + crc0(B), where crc0 starts from zero.
    uint32_t c0 = c, c1 = 0, c2 = 0, c3 = 0;
    const uint8_t* p1 = p + kCrcLaneBytes;
    const uint8_t* p2 = p1 + kCrcLaneBytes;
    const uint8_t* p3 = p2 + kCrcLaneBytes;
    for (size_t i = 0; i < kCrcLaneBytes; i += 8) {
      c0 = CrcStep8(tb.t, c0, Load64(p + i));
      c1 = CrcStep8(tb.t, c1, Load64(p1 + i));
      c2 = CrcStep8(tb.t, c2, Load64(p2 + i));
      c3 = CrcStep8(tb.t, c3, Load64(p3 + i));
    }
    // Each multiplication moves the joined value past one more lane of 4096 bytes, so the lanes
    // must be folded in memory order.
    c = CrcMultiply(tb.laneShift, c0) ^ c1;
    c = CrcMultiply(tb.laneShift, c) ^ c2;
    c = CrcMultiply(tb.laneShift, c) ^ c3;
    p += 4 * kCrcLaneBytes;
    length -= 4 * kCrcLaneBytes;
  }
  while (length >= 8) {
    c = CrcStep8(tb.t, c, Load64(p));
    p += 8;
    length -= 8;
  }
  while (length-- > 0) c = (c >> 8) ^ tb.t[0][(c ^ *p++) & 0xFF];
  return c;
}

// The result can be passed to Crc32_Update as its value to continue with more bytes: the outcome
// equals one call over both pieces joined.
uint32_t Crc32(const void* bytes, size_t length) { return Crc32_Update(bytes, length, 0xFFFFFFFFu); }

uint32_t Crc32_String(const char* text) {
  if (text == nullptr) return 0xFFFFFFFFu;
  return Crc32(text, std::strlen(text));
}

// ---------------------------------------------------------------------------------------------
// Base64

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// 0-63 for an alphabet character, -1 for anything else ("=" included).
int8_t Base64Value(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A');
  if (c >= 'a' && c <= 'z') return static_cast<int8_t>(c - 'a' + 26);
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0' + 52);
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

void Base64_Encode(const void* bytes, size_t length, char* output) {
  const auto* in = static_cast<const uint8_t*>(bytes);
  char* out = output;
  size_t i = 0;
  for (; i + 3 <= length; i += 3) {
    const uint32_t v = (static_cast<uint32_t>(in[i]) << 16) | (static_cast<uint32_t>(in[i + 1]) << 8) | in[i + 2];
    *out++ = kBase64Alphabet[(v >> 18) & 63];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = kBase64Alphabet[(v >> 6) & 63];
    *out++ = kBase64Alphabet[v & 63];
  }
  const size_t rest = length - i;
  if (rest > 0) {
    // The missing bytes count as zero bits. A single byte 0x41 gives v = 0x410000, whose top two
    // six-bit values are both 16, so the output is QQ==.
    uint32_t v = static_cast<uint32_t>(in[i]) << 16;
    if (rest == 2) v |= static_cast<uint32_t>(in[i + 1]) << 8;
    *out++ = kBase64Alphabet[(v >> 18) & 63];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    *out++ = rest == 2 ? kBase64Alphabet[(v >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

size_t Base64_Decode(const char* text, size_t capacity, uint8_t* output, bool terminate) {
  if (text == nullptr || output == nullptr || capacity == 0) return 0;
  // One byte of the capacity is held back even when no terminator is asked for, so a capacity of 1
  // stores nothing.
  const size_t limit = capacity - 1;
  size_t written = 0;
  uint32_t group = 0;
  int32_t held = 0;  // characters in the group
  auto put = [&](uint8_t b) {
    if (written < limit) output[written++] = b;
  };
  // No length is passed: the scan relies on the text's terminating zero, or an earlier character
  // outside the alphabet, to stop.
  for (const char* p = text;; ++p) {
    const int8_t v = Base64Value(*p);
    if (v < 0) break;
    group = (group << 6) | static_cast<uint32_t>(v);
    if (++held == 4) {
      put(static_cast<uint8_t>(group >> 16));
      put(static_cast<uint8_t>(group >> 8));
      put(static_cast<uint8_t>(group));
      group = 0;
      held = 0;
    }
  }
  // A closing group of two or three characters carries one or two bytes; a lone character none.
  if (held == 2) {
    // Two characters hold 12 bits, the low four of them filler: QQ gives 0x410, and shifting by 4
    // leaves 0x41.
    put(static_cast<uint8_t>(group >> 4));
  } else if (held == 3) {
    put(static_cast<uint8_t>(group >> 10));
    put(static_cast<uint8_t>(group >> 2));
  }
  if (terminate && written < limit) output[written] = 0;
  return written;
}

// ---------------------------------------------------------------------------------------------
// SHA-1

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Folds the 64 bytes in c->block into the state and empties the block by setting blockIndex to 0,
// which Sha1_Input and Sha1_Pad count on to start filling again.
void Sha1_ProcessBlock(Sha1Context* c) {
  uint32_t w[80];
  for (int t = 0; t < 16; ++t) {
    w[t] = (static_cast<uint32_t>(c->block[t * 4]) << 24) | (static_cast<uint32_t>(c->block[t * 4 + 1]) << 16) |
           (static_cast<uint32_t>(c->block[t * 4 + 2]) << 8) | c->block[t * 4 + 3];
  }
  for (int t = 16; t < 80; ++t) w[t] = Rotl(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
  uint32_t a = c->state[0], b = c->state[1], cc = c->state[2], d = c->state[3], e = c->state[4];
  // Four rounds of twenty steps, each with its own function and constant.
  auto step = [&](uint32_t f, uint32_t k, uint32_t word) {
    const uint32_t temp = Rotl(a, 5) + f + e + word + k;
    e = d;
    d = cc;
    cc = Rotl(b, 30);
    b = a;
    a = temp;
  };
#pragma GCC unroll 20
  for (int t = 0; t < 20; ++t) step((b & cc) | (~b & d), 0x5A827999u, w[t]);
#pragma GCC unroll 20
  for (int t = 20; t < 40; ++t) step(b ^ cc ^ d, 0x6ED9EBA1u, w[t]);
#pragma GCC unroll 20
  for (int t = 40; t < 60; ++t) step((b & cc) | (b & d) | (cc & d), 0x8F1BBCDCu, w[t]);
#pragma GCC unroll 20
  for (int t = 60; t < 80; ++t) step(b ^ cc ^ d, 0xCA62C1D6u, w[t]);
  c->state[0] += a;
  c->state[1] += b;
  c->state[2] += cc;
  c->state[3] += d;
  c->state[4] += e;
  c->blockIndex = 0;
}

// Runs once per message, from Sha1_Result. blockIndex is below 64 on entry because Sha1_Input
// processes a block as soon as it fills, so the 0x80 marker has room.
void Sha1_Pad(Sha1Context* c) {
  c->block[c->blockIndex++] = 0x80;
  // The last eight bytes are kept for the length. With 55 bytes waiting the marker makes 56 and
  // one block is enough; with 56 it makes 57, so this block is zero-filled and processed, and the
  // length goes into a second one.
  if (c->blockIndex > 56) {
    while (c->blockIndex < 64) c->block[c->blockIndex++] = 0;
    Sha1_ProcessBlock(c);
  }
  while (c->blockIndex < 56) c->block[c->blockIndex++] = 0;
  for (int i = 0; i < 4; ++i) c->block[56 + i] = static_cast<uint8_t>(c->lengthHigh >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) c->block[60 + i] = static_cast<uint8_t>(c->lengthLow >> (24 - 8 * i));
  Sha1_ProcessBlock(c);
}

}  // namespace

void Sha1_Reset(Sha1Context* c) {
  c->state[0] = 0x67452301u;
  c->state[1] = 0xEFCDAB89u;
  c->state[2] = 0x98BADCFEu;
  c->state[3] = 0x10325476u;
  c->state[4] = 0xC3D2E1F0u;
  c->lengthLow = 0;
  c->lengthHigh = 0;
  c->blockIndex = 0;
  c->computed = 0;
  c->corrupted = 0;
}

void Sha1_Input(Sha1Context* c, const void* bytes, size_t length) {
  // An empty input returns before the computed check, so it does not corrupt a context whose
  // result was taken.
  if (length == 0) return;
  if (c->computed != 0) c->corrupted = 1;
  if (c->corrupted != 0 || bytes == nullptr) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The bit count must stay below 2^64.
  const uint64_t before = (static_cast<uint64_t>(c->lengthHigh) << 32) | c->lengthLow;
  // The first test keeps the shift by 3 from losing bits, which makes the second one exact; both
  // come before the counters change.
  if (length > (UINT64_MAX >> 3) || (static_cast<uint64_t>(length) << 3) > UINT64_MAX - before) {
    c->corrupted = 1;
    return;
  }
  const uint64_t after = before + (static_cast<uint64_t>(length) << 3);
  c->lengthLow = static_cast<uint32_t>(after);
  c->lengthHigh = static_cast<uint32_t>(after >> 32);
  while (length > 0) {
    if (c->blockIndex == 0 && length >= 64) {
      std::memcpy(c->block, p, 64);
      c->blockIndex = 64;
      Sha1_ProcessBlock(c);
      p += 64;
      length -= 64;
      continue;
    }
    // Tops up the block. With 10 bytes waiting and 100 arriving, 54 complete a block, which is
    // processed, and the other 46 stay for the next call.
    size_t take = 64 - static_cast<size_t>(c->blockIndex);
    if (take > length) take = length;
    std::memcpy(c->block + c->blockIndex, p, take);
    c->blockIndex += static_cast<int32_t>(take);
    p += take;
    length -= take;
    if (c->blockIndex == 64) Sha1_ProcessBlock(c);
  }
}

int32_t Sha1_Result(Sha1Context* c) {
  if (c->corrupted != 0) return 0;
  if (c->computed == 0) {
    Sha1_Pad(c);
    std::memset(c->block, 0, sizeof c->block);
    c->lengthLow = 0;
    c->lengthHigh = 0;
    c->computed = 1;
  }
  return 1;
}

void Sha1_DigestHex(const Sha1Context* c, char out[41]) {
  // Each call writes eight digits and a terminator that the next call overwrites; the fifth ends
  // at out[40]. The zero-padded width keeps a word's leading zeros.
  for (int i = 0; i < 5; ++i) std::snprintf(out + 8 * i, 9, "%08x", c->state[i]);
}

// ---------------------------------------------------------------------------------------------
// MD5

namespace {

inline uint32_t Md5Word(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

constexpr uint32_t kMd5K[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
constexpr int kMd5Shift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void Md5_Transform(uint32_t state[4], const uint8_t block[64]) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i) x[i] = Md5Word(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  auto step = [&](uint32_t f, int i, int g, int shift) {
    const uint32_t next = b + Rotl(a + f + kMd5K[i] + x[g], shift);
    a = d;
    d = c;
    c = b;
    b = next;
  };
  for (int i = 0; i < 16; ++i) step((b & c) | (~b & d), i, i, kMd5Shift[0][i & 3]);
  // From here the words are read out of order: step 16 takes (5 * 16 + 1) & 15 = 1, step 17 takes
  // 6. The multipliers 5, 3 and 7 are odd, so each round still uses all sixteen words once.
  for (int i = 16; i < 32; ++i) step((d & b) | (~d & c), i, (5 * i + 1) & 15, kMd5Shift[1][i & 3]);
  for (int i = 32; i < 48; ++i) step(b ^ c ^ d, i, (3 * i + 5) & 15, kMd5Shift[2][i & 3]);
  for (int i = 48; i < 64; ++i) step(c ^ (b | ~d), i, (7 * i) & 15, kMd5Shift[3][i & 3]);
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

void Md5_Init(Md5Context* c) {
  c->bits[0] = 0;
  c->bits[1] = 0;
  c->state[0] = 0x67452301u;
  c->state[1] = 0xefcdab89u;
  c->state[2] = 0x98badcfeu;
  c->state[3] = 0x10325476u;
  std::memset(c->input, 0, sizeof c->input);
  std::memset(c->digest, 0, sizeof c->digest);
}

void Md5_Update(Md5Context* c, const void* bytes, size_t length) {
  if (bytes == nullptr || length == 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // The fill level of input isn't stored; it is derived from the bit count and must be read before
  // the count is raised below.
  size_t index = (c->bits[0] >> 3) & 63;
  // The bit count is kept modulo 2^64, as the padding wants it.
  const uint64_t before = (static_cast<uint64_t>(c->bits[1]) << 32) | c->bits[0];
  const uint64_t count = before + (static_cast<uint64_t>(length) << 3);
  c->bits[0] = static_cast<uint32_t>(count);
  c->bits[1] = static_cast<uint32_t>(count >> 32);
  if (index > 0) {
    size_t take = 64 - index;
    if (take > length) take = length;
    std::memcpy(c->input + index, p, take);
    p += take;
    length -= take;
    index += take;
    if (index < 64) return;
    Md5_Transform(c->state, c->input);
  }
  while (length >= 64) {
    Md5_Transform(c->state, p);
    p += 64;
    length -= 64;
  }
  std::memcpy(c->input, p, length);
}

void Md5_Final(Md5Context* c) {
  // The length is saved first, because padding goes through Md5_Update and raises the bit count.
  uint8_t lengthBytes[8];
  for (int i = 0; i < 4; ++i) {
    lengthBytes[i] = static_cast<uint8_t>(c->bits[0] >> (8 * i));
    lengthBytes[4 + i] = static_cast<uint8_t>(c->bits[1] >> (8 * i));
  }
  static const uint8_t kPadding[64] = {0x80};
  const size_t index = (c->bits[0] >> 3) & 63;
  // Brings the fill level to 56, leaving eight bytes for the length: 55 needs 1 byte, 56 needs 64,
  // 60 needs 60. The last Md5_Update then completes a block, so the state is final.
  const size_t padLength = index < 56 ? 56 - index : 120 - index;
  Md5_Update(c, kPadding, padLength);
  Md5_Update(c, lengthBytes, 8);
  for (int i = 0; i < 4; ++i) {
    for (int k = 0; k < 4; ++k) c->digest[4 * i + k] = static_cast<uint8_t>(c->state[i] >> (8 * k));
  }
}

void Md5_DigestHex(const Md5Context* c, char out[33]) {
  for (int i = 0; i < 16; ++i) std::snprintf(out + 2 * i, 3, "%02x", c->digest[i]);
}
