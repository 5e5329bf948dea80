/*
 * Turns texts and files into base64, MD5 and SHA-1 texts for scripts. The string hashes take the
 * text's bytes as they stand or first rewrite them as 16-bit units, then run through Md5Result or
 * Sha1Result. The file hashes set up their own context and let HashFile feed it piece by piece, so
 * a large file is never held in memory whole. Each hash must go through start, input, finish and
 * hex in that order. Contexts live on the stack for one call, so no hash state passes between
 * calls.
 */
#include "data/hash_builtins.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/checksum.h"
#include "data/data_install.h"
#include "data/file_layer.h"
#include "runtime/convert.h"
#include "runtime/utf8.h"

namespace hash_builtins {

namespace {
// The piece size does not affect the digest, since the context carries on from piece to piece: a
// 5000-byte file goes in as 2048, 2048 and 904 bytes.
constexpr size_t kHashPiece = 2048;
}  // namespace

RZL_BUILTIN(F_Base64Encode) {
  const char* text = Arg_GetString(args, 0);
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // The buffer is read back as a C string below, so the size must cover the terminator too, even
  // for an empty text.
  std::vector<char> out(Base64_EncodedSize(length));
  Base64_Encode(text, length, out.data());
  Result_String(result, out.data());
}
RZL_BUILTIN(F_Base64Decode) {
  const char* text = Arg_GetString(args, 0);
  const size_t length = text != nullptr ? std::strlen(text) : 0;
  // Four characters carry three bytes, and the extra four cover an incomplete last group and a
  // terminator: 10 characters get 10 bytes, of which at most 7 are data. The vector starts zeroed,
  // so the rest ends the string.
  std::vector<uint8_t> out(length / 4 * 3 + 4);
  Base64_Decode(text != nullptr ? text : "", out.size(), out.data(), true);
  // Passed on as a C string, so decoded data is cut at its first zero byte.
  Result_String(result, reinterpret_cast<const char*>(out.data()));
}

// 16-bit little-endian units, one a character (its code cut to 16 bits).
std::vector<uint8_t> Utf16Units(const char* text) {
  std::vector<uint8_t> units;
  if (text == nullptr) return units;
  const char* cursor = text;
  while (*cursor != '\0') {
    // Utf8_Decode moves the cursor, which is what ends the loop. Characters above 0xFFFF lose
    // their high bits instead of becoming a surrogate pair: 0x1F600 becomes 0xF600, stored as 00
    // F6.
    const uint32_t unit = static_cast<uint32_t>(Utf8_Decode(&cursor)) & 0xFFFF;
    units.push_back(static_cast<uint8_t>(unit));
    units.push_back(static_cast<uint8_t>(unit >> 8));
  }
  return units;
}

void Md5Result(RValue& result, const void* bytes, size_t length) {
  Md5Context c;
  Md5_Init(&c);
  Md5_Update(&c, bytes, length);
  Md5_Final(&c);
  // An MD5 digest is 16 bytes, so 32 hex digits and the terminator.
  char hex[33];
  Md5_DigestHex(&c, hex);
  Result_String(result, hex);
}
void Sha1Result(RValue& result, const void* bytes, size_t length) {
  Sha1Context c;
  Sha1_Reset(&c);
  Sha1_Input(&c, bytes, length);
  Sha1_Result(&c);
  // A SHA-1 digest is 20 bytes, so 40 hex digits and the terminator.
  char hex[41];
  Sha1_DigestHex(&c, hex);
  Result_String(result, hex);
}
RZL_BUILTIN(F_Md5StringUtf8) {
  const char* text = Arg_GetString(args, 0);
  Md5Result(result, text, text != nullptr ? std::strlen(text) : 0);
}
RZL_BUILTIN(F_Md5StringUnicode) {
  // The units hold zero bytes ("A" is 41 00), so their count goes along instead of being measured
  // with strlen. A null text gives no units and hashes as empty input.
  const std::vector<uint8_t> units = Utf16Units(Arg_GetString(args, 0));
  Md5Result(result, units.data(), units.size());
}
RZL_BUILTIN(F_Sha1StringUtf8) {
  const char* text = Arg_GetString(args, 0);
  Sha1Result(result, text, text != nullptr ? std::strlen(text) : 0);
}
RZL_BUILTIN(F_Sha1StringUnicode) {
  const std::vector<uint8_t> units = Utf16Units(Arg_GetString(args, 0));
  Sha1Result(result, units.data(), units.size());
}

// Feeds the file of the read rule (save area, then program folder) to the hash in pieces; false when
// neither place has a file that opens, which gives the empty string.
template <typename Feed>
bool HashFile(const char* name, Feed feed) {
  if (name == nullptr) return false;
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) return false;
  FILE* f = File_OpenUTF8(path.c_str(), "rb");
  if (f == nullptr) return false;
  uint8_t piece[kHashPiece];
  size_t n = 0;
  while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) feed(piece, n);
  std::fclose(f);
  return true;
}
RZL_BUILTIN(F_Md5File) {
  Md5Context c;
  Md5_Init(&c);
  // The context is captured by reference so that all pieces add to the same hash. An empty file
  // still counts as read and gives the digest of no bytes, not "".
  if (!HashFile(Arg_GetString(args, 0), [&c](const uint8_t* b, size_t n) { Md5_Update(&c, b, n); })) {
    Result_String(result, "");
    return;
  }
  Md5_Final(&c);
  char hex[33];
  Md5_DigestHex(&c, hex);
  Result_String(result, hex);
}
RZL_BUILTIN(F_Sha1File) {
  Sha1Context c;
  Sha1_Reset(&c);
  if (!HashFile(Arg_GetString(args, 0), [&c](const uint8_t* b, size_t n) { Sha1_Input(&c, b, n); })) {
    Result_String(result, "");
    return;
  }
  Sha1_Result(&c);
  char hex[41];
  Sha1_DigestHex(&c, hex);
  Result_String(result, hex);
}

}  // namespace hash_builtins

// The hashes' rows of the platform group; the runner keeps the group's order.
namespace {
using namespace hash_builtins;
const BuiltinRow kPlatformGroupRows[] = {
    {"base64_encode", &F_Base64Encode, 1, 0},
    {"base64_decode", &F_Base64Decode, 1, 0},
    {"md5_string_utf8", &F_Md5StringUtf8, 1, 0},
    {"md5_string_unicode", &F_Md5StringUnicode, 1, 0},
    {"md5_file", &F_Md5File, 1, 0},
    {"sha1_string_utf8", &F_Sha1StringUtf8, 1, 0},
    {"sha1_string_unicode", &F_Sha1StringUnicode, 1, 0},
    {"sha1_file", &F_Sha1File, 1, 0},
};
}  // namespace
const BuiltinRowSpan kDataPlatformRows = BuiltinRowSpan_Of(kPlatformGroupRows);
