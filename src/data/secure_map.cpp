#include "data/secure_map.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "data/buffer.h"
#include "data/buffer_table.h"
#include "data/checksum.h"
#include "data/ds_handlers.h"
#include "data/file_layer.h"
#include "data/json.h"
#include "data/parameters.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

namespace {

// The identity with a three-digit code inserted, and the code: the code comes from the middle
// character of the identity, the place of insertion from the sum of its bytes.
void SaltedIdentity(const std::string& identity, std::string* salted, std::string* code) {
  const size_t n = identity.size();
  const auto middle = n > 0 ? static_cast<uint8_t>(identity[n / 2]) : 0u;
  char digits[4];
  snprintf(digits, sizeof digits, "%03u", 100u + (middle * 37u + 11u) % 900u);
  *code = digits;
  uint32_t sum = 0;
  for (const char c : identity) sum += static_cast<uint8_t>(c);
  const size_t at = sum % (n + 1);
  *salted = identity.substr(0, at) + *code + identity.substr(at);
}

void Sha1Of(const std::string& text, Sha1Context* context) {
  Sha1_Reset(context);
  // The terminating zero byte is part of the digest.
  Sha1_Input(context, text.c_str(), text.size() + 1);
  Sha1_Result(context);
}

}  // namespace

void DsMap_MachineTag(char out[kMachineTagLength + 1]) {
  std::string salted;
  std::string code;
  SaltedIdentity(SecureMap_MachineIdentity(), &salted, &code);
  Sha1Context first;
  Sha1Context second;
  Sha1Of(salted, &first);
  Sha1Of(code, &second);
  char* p = out;
  for (int i = 0; i < 5; ++i) {
    snprintf(p, 9, "%08x", first.state[i]);
    snprintf(p + 8, 9, "%08x", second.state[i]);
    p += 16;
  }
  out[kMachineTagLength] = '\0';
}

bool DsMap_CheckMachineTag(const char* text) {
  if (text == nullptr) return false;
  char tag[kMachineTagLength + 1];
  DsMap_MachineTag(tag);
  for (int group = 0; group < kMachineTagLength / 8; ++group) {
    if (strncmp(text + group * 8, tag + group * 8, 8) != 0) return false;
  }
  return true;
}

std::string SecureMap_Encode(int32_t mapId) {
  char tag[kMachineTagLength + 1];
  DsMap_MachineTag(tag);
  char* json = nullptr;
  size_t length = 3;
  if (Json_EncodeDsMapText(mapId, &json)) {
    length = strlen(json);
  } else {
    json = static_cast<char*>(MemoryManager::Allocate(4, __FILE__, __LINE__, false));
    memcpy(json, "{ }", 4);
  }
  // The JSON text travels with its terminating zero byte.
  std::string secure(tag, kMachineTagLength);
  std::vector<char> encoded(Base64_EncodedSize(length + 1));
  Base64_Encode(json, length + 1, encoded.data());
  secure.append(encoded.data());
  MemoryManager::Release(json);
  return secure;
}

int32_t SecureMap_Decode(const char* text, int64_t length) {
  if (text == nullptr || length < kMachineTagLength) return -1;
  if (!DsMap_CheckMachineTag(text)) return -1;
  // A terminated copy of the encoded part, so the decoder stops inside it.
  const auto encodedLength = static_cast<size_t>(length - kMachineTagLength);
  std::string encoded(text + kMachineTagLength, encodedLength);
  std::vector<uint8_t> decoded(encodedLength / 4 * 3 + 4, 0);
  Base64_Decode(encoded.c_str(), decoded.size(), decoded.data(), true);
  return Json_DecodeToDs(reinterpret_cast<const char*>(decoded.data()), -1);
}
