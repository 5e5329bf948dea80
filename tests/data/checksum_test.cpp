/*
 * Checks CRC-32, MD5, SHA-1 and Base64 routines against published vectors, and the CRC also
 * against zlib. The digest helpers run a context through its required order: initialise, feed,
 * finish, then format as hex. Other tests drive the contexts or the CRC register directly, to show
 * that splitting the input leaves the result unchanged. The Base64 tests look at padding, the
 * optional terminator and the output capacity.
 */
#include "data/checksum.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Md5Hex(const std::string& text) {
  Md5Context c;
  Md5_Init(&c);
  Md5_Update(&c, text.data(), text.size());
  Md5_Final(&c);
  // 16 digest bytes make 32 hex digits, plus the terminator.
  char hex[33];
  Md5_DigestHex(&c, hex);
  return hex;
}

std::string Sha1Hex(const std::string& text) {
  Sha1Context c;
  Sha1_Reset(&c);
  Sha1_Input(&c, text.data(), text.size());
  // Sha1_Result finishes the digest and must come before the hex form; it returns 1 while the
  // context is sound. The 20 bytes need 41 characters below.
  EXPECT_EQ(Sha1_Result(&c), 1);
  char hex[41];
  Sha1_DigestHex(&c, hex);
  return hex;
}

std::string Encode(const std::string& bytes) {
  std::vector<char> out(Base64_EncodedSize(bytes.size()));
  Base64_Encode(bytes.data(), bytes.size(), out.data());
  // The buffer is read back as a C string, so the encoded size has to cover the terminator too.
  return out.data();
}

TEST(Crc32, StandardCheckValuesComplemented) {
  // The register is returned without the final inversion.
  EXPECT_EQ(Crc32("123456789", 9), ~0xCBF43926u);
  // The published values are for the inverted register, so they are complemented here; 0xCBF43926
  // becomes 0x340BC6D9.
  EXPECT_EQ(Crc32("The quick brown fox jumps over the lazy dog", 43), ~0x414FA339u);
  // With no bytes the register keeps its starting value, all ones, and a null pointer gives the
  // same.
  EXPECT_EQ(Crc32(nullptr, 0), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String(""), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String(nullptr), 0xFFFFFFFFu);
  EXPECT_EQ(Crc32_String("123456789"), ~0xCBF43926u);
}

TEST(Crc32, AgreesWithZlibAcrossLaneBoundaries) {
  // The fixed seed yields the same bytes on every run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::vector<uint8_t> data(70000);
  for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
  // Around the 16 KiB lane block, the 8-byte step and odd tails.
  for (size_t n : {0u, 1u, 7u, 8u, 9u, 255u, 16383u, 16384u, 16385u, 32768u + 13u, 65536u, 70000u}) {
    const uint32_t expected = static_cast<uint32_t>(crc32(0, data.data(), static_cast<uInt>(n)));
    // zlib inverts its result at the end, so its complement is the raw register.
    EXPECT_EQ(Crc32(data.data(), n), ~expected) << n;
  }
  // Updating piecewise gives the same register as one run, from any misaligned start.
  uint32_t c = 0xFFFFFFFFu;
  // Because the register is returned uninverted, it can be passed straight back in. The pieces
  // start at offsets 0, 5 and 40005.
  c = Crc32_Update(data.data(), 5, c);
  c = Crc32_Update(data.data() + 5, 40000, c);
  c = Crc32_Update(data.data() + 40005, data.size() - 40005, c);
  EXPECT_EQ(c, Crc32(data.data(), data.size()));
}

TEST(Md5, Rfc1321Suite) {
  // The last two texts cross MD5's 64-byte block. The 62-character one does so only through
  // padding: 62 + 1 marker + 8 length bytes = 71.
  const struct {
    const char* text;
    const char* digest;
  } kCases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : kCases) EXPECT_EQ(Md5Hex(c.text), c.digest) << c.text;
}

TEST(Md5, PiecewiseUpdatesMatchOneRun) {
  std::string text(1000, '\0');
  // The values include zero bytes, so the digest must follow the given length and not stop at a
  // terminator.
  for (size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(i * 7);
  Md5Context c;
  Md5_Init(&c);
  // The position advances by the old step before the step changes: steps 1, 4, 13, 40, 24 start at
  // 0, 1, 5, 18, 58. The piece at 58 straddles the first 64-byte boundary, and the min trims the
  // last piece.
  for (size_t at = 0, step = 1; at < text.size(); at += step, step = step * 3 % 97 + 1) {
    Md5_Update(&c, text.data() + at, std::min(step, text.size() - at));
  }
  Md5_Final(&c);
  char hex[33];
  Md5_DigestHex(&c, hex);
  EXPECT_EQ(hex, Md5Hex(text));
}

TEST(Sha1, Fips180Vectors) {
  EXPECT_EQ(Sha1Hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
  EXPECT_EQ(Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
  // These 56 characters leave no room for the 9 bytes of marker and length, so padding spills into
  // a second block.
  EXPECT_EQ(Sha1Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(Sha1Hex("The quick brown fox jumps over the lazy dog"), "2fd4e1c67a2d28fced849ee1bb76e7391b93eb12");
  // A million bytes is exactly 15625 blocks of 64, so the padding fills a block by itself.
  EXPECT_EQ(Sha1Hex(std::string(1000000, 'a')), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, InputAfterTheResultCorruptsTheContext) {
  Sha1Context c;
  Sha1_Reset(&c);
  Sha1_Input(&c, "abc", 3);
  ASSERT_EQ(Sha1_Result(&c), 1);
  EXPECT_EQ(Sha1_Result(&c), 1);  // asking again is fine
  // The digest is already finished, so more input marks the context as corrupted and the next
  // result is 0.
  Sha1_Input(&c, "d", 1);
  EXPECT_EQ(Sha1_Result(&c), 0);
}

TEST(Base64, Rfc4648Vectors) {
  const struct {
    const char* bytes;
    const char* text;
  } kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
  for (const auto& c : kCases) {
    EXPECT_EQ(Encode(c.bytes), c.text);
    uint8_t out[16];
    // The filler is nonzero, so the check for a terminator cannot pass by chance.
    std::memset(out, 0xAA, sizeof out);
    const size_t n = Base64_Decode(c.text, sizeof out, out, true);
    ASSERT_EQ(n, std::strlen(c.bytes)) << c.text;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), c.bytes);
    EXPECT_EQ(out[n], 0);  // the terminator
  }
  // Every byte value survives the round trip.
  std::string all;
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const std::string text = Encode(all);
  std::vector<uint8_t> back(all.size() + 1);
  // 256 is 85 groups of three plus one byte, so the text ends in a padded group. The length must
  // be compared, as the data itself contains zero bytes.
  ASSERT_EQ(Base64_Decode(text.c_str(), back.size(), back.data(), false), all.size());
  EXPECT_EQ(std::memcmp(back.data(), all.data(), all.size()), 0);
}

TEST(Base64, DecodingStopsAndRespectsTheCapacity) {
  uint8_t out[8] = {};
  // A line break ends the text: only the first group is read.
  EXPECT_EQ(Base64_Decode("Zm9v\nYmFy", sizeof out, out, true), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out)), "foo");
  // Capacity 4: at most three bytes, and the terminator is dropped when there is no room for it.
  uint8_t small[5];
  std::memset(small, 0xAA, sizeof small);
  // The second group would bring the output to 6 bytes, so none of it is written, although one
  // more byte would fit in the capacity.
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 4, small, true), 3u);
  EXPECT_EQ(small[3], 0xAA);
  EXPECT_EQ(Base64_Decode("Zm9vYmFy", 4, small, false), 3u);
  EXPECT_EQ(small[3], 0xAA);
  // A single trailing character carries no byte.
  EXPECT_EQ(Base64_Decode("Zm9vY", sizeof out, out, false), 3u);
}

}  // namespace
