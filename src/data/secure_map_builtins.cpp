// The ds_map_secure builtins over the secure map texts.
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

// The result is 0 whether or not the file was written; a failure shows only as a console message.
// The map is encoded before the name is checked, and an id that names no map still saves the text
// of an empty one.
RZL_BUILTIN(F_DsMapSecureSave) {
  const int32_t id = Arg_GetInt32(args, 0);
  const char* name = Arg_GetString(args, 1);
  const std::string secure = SecureMap_Encode(id);
  if (name == nullptr || !LoadSave_WriteSaveFile(name, secure.data(), static_cast<int64_t>(secure.size()))) {
    DebugConsole.Output("Error! could not write secure map file '%s'\n", name != nullptr ? name : "");
  }
  Result_Real(result, 0);
}

RZL_BUILTIN(F_DsMapSecureSaveBuffer) {
  const int32_t id = Arg_GetInt32(args, 0);
  const int32_t buffer = Arg_GetInt32(args, 1);
  const std::string secure = SecureMap_Encode(id);
  RValue text;
  Value_Clear(&text);
  // The secure text is hexadecimal digits and base64, with no zero byte inside, so passing it as a
  // C string loses nothing.
  Value_SetString(&text, secure.c_str());
  const int32_t written = Buffer_WriteByIndex(buffer, kBufferText, &text);
  Value_Free(&text);
  Result_Real(result, written);
}

RZL_BUILTIN(F_DsMapSecureLoad) {
  // Set first, so each early return below leaves -1 as the result.
  Result_Real(result, -1);
  const char* name = Arg_GetString(args, 0);
  if (name == nullptr) return;
  const std::string path = LoadSave_SavePath(name);
  if (path.empty()) return;
  int64_t size = 0;
  uint8_t* bytes = LoadSave_ReadWholeFile(path.c_str(), &size);
  if (bytes == nullptr) return;
  // Decoding reads straight from the loaded bytes, so they are released only afterwards.
  Result_Real(result, SecureMap_Decode(reinterpret_cast<const char*>(bytes), size));
  MemoryManager::Release(bytes);
}

RZL_BUILTIN(F_DsMapSecureLoadBuffer) {
  Result_Real(result, -1);
  IBuffer* buffer = Buffer_Get(Arg_GetInt32(args, 0));
  if (buffer == nullptr) return;
  // The tag, then as many bytes as the size less 79 (reading stops at the buffer's end).
  std::vector<char> text(static_cast<size_t>(kMachineTagLength), '\0');
  // A short read means there is no whole tag to compare, and -1 stands.
  if (buffer->ReadRaw(text.data(), kMachineTagLength, 1) < kMachineTagLength) return;
  // With a size of 200 this asks for 121 bytes; if 120 arrive, the text is cut to 80 + 120 = 200.
  const int64_t rest = static_cast<int64_t>(buffer->size) - (kMachineTagLength - 1);
  if (rest > 0) {
    text.resize(static_cast<size_t>(kMachineTagLength + rest), '\0');
    const int64_t got = buffer->ReadRaw(text.data() + kMachineTagLength, rest, 1);
    // Drops the zero filler beyond the bytes received, since the decoder takes everything up to
    // the given length as encoded text.
    text.resize(static_cast<size_t>(kMachineTagLength + got));
  }
  Result_Real(result, SecureMap_Decode(text.data(), static_cast<int64_t>(text.size())));
}

}  // namespace

// The first number in each row matches the arguments its function reads: two for the savers, one
// for the loaders.
void SecureMap_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"ds_map_secure_save", F_DsMapSecureSave, 2, 1},
      {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2, 1},
      {"ds_map_secure_load", F_DsMapSecureLoad, 1, 1},
      {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1, 1},
  };
  Builtin_AddRows(kRows);
}
