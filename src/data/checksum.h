// The checksums and encodings the runner shares: CRC-32 (map keys, packet checks), base64, MD5 and
// SHA-1 (buffers, the hashing builtins, secure map files).
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 over the reflected polynomial 0xEDB88320. The register starts at 0xFFFFFFFF and is returned
// without the final inversion: the complement of the usual CRC-32 of the bytes.
void Crc32_BuildTable();
// Runs the register over the bytes; no conditioning at either end.
uint32_t Crc32_Update(const void* bytes, size_t length, uint32_t value);
uint32_t Crc32(const void* bytes, size_t length);
// Up to the terminator; a null text gives 0xFFFFFFFF.
uint32_t Crc32_String(const char* text);

// Standard alphabet with "=" padding and no line breaks, then a terminating zero byte. The output
// must hold at least Base64_EncodedSize(length) bytes.
void Base64_Encode(const void* bytes, size_t length, char* output);
constexpr size_t Base64_EncodedSize(size_t length) { return (length + 2) / 3 * 4 + 1; }
// Decodes the leading run of alphabet characters (up to the first "=", any other character or the
// end) into output, writing at most capacity - 1 bytes; with terminate, a zero byte follows the data
// when it lies within that limit. Returns the number of data bytes written.
size_t Base64_Decode(const char* text, size_t capacity, uint8_t* output, bool terminate);

struct Sha1Context {
  uint32_t state[5];
  uint32_t lengthLow;  // message length in bits
  uint32_t lengthHigh;
  uint8_t block[64];
  int32_t blockIndex;
  uint8_t computed;
  uint8_t corrupted;
};
void Sha1_Reset(Sha1Context* context);
// Input after the result was taken, or past 2^64 bits, corrupts the context; it is then ignored.
void Sha1_Input(Sha1Context* context, const void* bytes, size_t length);
// 1 with the digest in the state words; 0 for a corrupted context.
int32_t Sha1_Result(Sha1Context* context);

struct Md5Context {
  uint32_t bits[2];  // message length in bits, low word first
  uint32_t state[4];
  uint8_t input[64];
  uint8_t digest[16];
};
void Md5_Init(Md5Context* context);
void Md5_Update(Md5Context* context, const void* bytes, size_t length);
// Leaves the 16-byte digest in the context.
void Md5_Final(Md5Context* context);

// Lowercase hexadecimal forms: 32 and 40 characters and a terminator.
void Md5_DigestHex(const Md5Context* context, char out[33]);
void Sha1_DigestHex(const Sha1Context* context, char out[41]);
