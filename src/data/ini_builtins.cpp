/*
 * Gives scripts and game code one open INI at a time, held in a global that the functions here
 * share. The builtins unpack their arguments and either work on that INI directly or call the
 * public functions below. Reads and changes first go through HaveIni, which reports when nothing
 * is open. Changes stay in memory until the INI is closed, replaced or dropped at game end, or
 * until the flush command that IniFile_SetValue knows is written. Only an INI with a file name
 * that has changed is written to disk.
 */
#include "data/ini_builtins.h"

#include <charconv>
#include <cstring>

#include "data/ini_file.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"

// Owned by this code: the old object is destroyed before the pointer is replaced, so an IniKey
// found earlier must not be kept across an open or close.
IniFile* IniOpenFile = nullptr;

namespace {

constexpr const char* kReadWithoutIni = "Trying to read from undefined INI file";
constexpr const char* kChangeWithoutIni = "Trying to change undefined INI file";

// The text Value_ToString gives a value (integral reals "%lld", others "%.2f", strings as they are),
// as a memory-manager block.
char* ValueText(const RValue* v) {
  char* block = nullptr;
  char* cursor = nullptr;
  size_t capacity = 0;
  Value_ToString(&cursor, &block, &capacity, v);
  // Callers read the block without a null test, so a conversion that produced none is replaced by
  // a one-byte block.
  if (block == nullptr) {
    block = static_cast<char*>(MemoryManager::Allocate(1, __FILE__, __LINE__, true));
  }
  return block;
}

bool HaveIni(const char* message) {
  if (IniOpenFile != nullptr) return true;
  Error_Report(message, false);
  return false;
}

RZL_BUILTIN(F_IniOpenFromString) {
  Ini_OpenFromString(Arg_GetString(args, 0));
}

RZL_BUILTIN(F_IniOpen) {
  Ini_Open(Arg_GetString(args, 0));
}

RZL_BUILTIN(F_IniClose) {
  // The text comes back even when nothing changed. For an INI opened from a string this is the
  // only way to get its changes out.
  char* text = Ini_Close();
  Result_String(result, text != nullptr ? text : "");
  MemoryManager::Release(text);
}

RZL_BUILTIN(F_IniReadString) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (!HaveIni(kReadWithoutIni)) return;
  // FindKey also gives null for a null section or key, so those fall through to the default.
  if (const IniKey* k = IniOpenFile->FindKey(section, key)) {
    Result_Text(result, k->value);
    return;
  }
  char* text = ValueText(&args[2]);
  Result_Text(result, text);
  MemoryManager::Release(text);
}

RZL_BUILTIN(F_IniReadReal) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  // Has no check of its own because Ini_ReadReal makes it. With no INI open the script gets its
  // default, while ini_read_string leaves the result unset.
  Result_Real(result, Ini_ReadReal(section, key, Arg_GetReal(args, 2)));
}

RZL_BUILTIN(F_IniWriteString) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (!HaveIni(kChangeWithoutIni)) return;
  // A number is stored in its text form, so 2.5 becomes "2.50" here but "2.500000" through
  // ini_write_real.
  char* value = ValueText(&args[2]);
  IniFile_SetValue(IniOpenFile, section, key, value);
  MemoryManager::Release(value);
}

RZL_BUILTIN(F_IniWriteReal) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  Ini_WriteReal(section, key, Arg_GetReal(args, 2));
}

RZL_BUILTIN(F_IniKeyExists) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (!HaveIni(kReadWithoutIni)) return;
  // 0 means that an INI is open and lacks the key; with none open, no result is set.
  Result_Real(result, IniOpenFile->FindKey(section, key) != nullptr ? 1 : 0);
}

RZL_BUILTIN(F_IniSectionExists) {
  const char* section = Arg_GetString(args, 0);
  if (!HaveIni(kReadWithoutIni)) return;
  Result_Real(result, IniOpenFile->FindSection(section) != nullptr ? 1 : 0);
}

RZL_BUILTIN(F_IniKeyDelete) {
  const char* section = Arg_GetString(args, 0);
  const char* key = Arg_GetString(args, 1);
  if (!HaveIni(kChangeWithoutIni)) return;
  // A missing key is passed over silently and does not mark the INI as changed.
  IniFile_DeleteKey(IniOpenFile, section, key);
}

RZL_BUILTIN(F_IniSectionDelete) {
  const char* section = Arg_GetString(args, 0);
  if (!HaveIni(kChangeWithoutIni)) return;
  IniFile_DeleteSection(IniOpenFile, section);
}

// Closes the open INI when its text is not wanted: written back only when it changed.
bool DropOpenIni() {
  bool written = true;
  if (IniOpenFile == nullptr) return written;
  // An INI opened from a string has no file name, so its changes are discarded here.
  if (IniOpenFile->changed != 0 && IniOpenFile->fileName != nullptr) {
    MemoryManager::Release(IniFile_Write(IniOpenFile, &written));
  }
  IniFile_Destroy(IniOpenFile);
  IniOpenFile = nullptr;
  return written;
}

}  // namespace

void Ini_Open(const char* name) {
  // Tested before the drop, so a null name leaves the current INI open.
  if (name == nullptr) return;
  DropOpenIni();
  // A missing file still gives an INI that knows its name, so the first change is enough for the
  // file to be created on write-back.
  IniOpenFile = IniFile_Open(name, true);
}

void Ini_OpenFromString(const char* text) {
  DropOpenIni();
  IniOpenFile = new IniFile();
  IniFile_OpenFromText(IniOpenFile, text != nullptr ? text : "");
}

char* Ini_Close(bool* written) {
  // Set before the early return, so the caller's flag has a value even when no INI is open.
  if (written != nullptr) *written = true;
  if (IniOpenFile == nullptr) return nullptr;
  char* text = IniFile_Write(IniOpenFile, written);
  IniFile_Destroy(IniOpenFile);
  IniOpenFile = nullptr;
  return text;
}

double Ini_ReadReal(const char* section, const char* key, double defaultValue) {
  if (!HaveIni(kReadWithoutIni)) return defaultValue;
  const IniKey* k = IniOpenFile->FindKey(section, key);
  // The default covers only a missing key. A key whose text is no number, such as "abc", reads as
  // 0.
  return k != nullptr ? Ini_TextToReal(k->value) : defaultValue;
}

void Ini_WriteReal(const char* section, const char* key, double value) {
  if (!HaveIni(kChangeWithoutIni)) return;
  // Room for "%f" of any double: up to 309 integer digits, sign, point and six decimals.
  char text[400];
  // Writes a point as the decimal sign in any locale: 0.1 gives "0.100000". It adds no terminator,
  // so one byte is held back for it.
  const std::to_chars_result r = std::to_chars(text, text + sizeof text - 1, value, std::chars_format::fixed, 6);
  *r.ptr = '\0';
  IniFile_SetValue(IniOpenFile, section, key, text);
}

bool Ini_CloseAll() { return DropOpenIni(); }

void Ini_RegisterFunctions() {
  static const BuiltinRow kRows[] = {
      {"ini_open_from_string", F_IniOpenFromString, 1, 0},
      {"ini_open", F_IniOpen, 1, 0},
      {"ini_close", F_IniClose, 0, 0},
      {"ini_read_string", F_IniReadString, 3, 0},
      {"ini_read_real", F_IniReadReal, 3, 0},
      {"ini_write_string", F_IniWriteString, 3, 0},
      {"ini_write_real", F_IniWriteReal, 3, 0},
      {"ini_key_exists", F_IniKeyExists, 2, 0},
      {"ini_section_exists", F_IniSectionExists, 1, 0},
      {"ini_key_delete", F_IniKeyDelete, 2, 0},
      {"ini_section_delete", F_IniSectionDelete, 1, 0},
  };
  Builtin_AddRows(kRows);
}
