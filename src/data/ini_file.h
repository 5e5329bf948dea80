// INI texts held as lists of sections and keys: parsed leniently, looked up, changed and written
// back (into the save area when the INI has a file name and changed).
//
// Both lists are newest first: the parser and IniFile_SetValue push at the head, and lookups and the
// writer walk from the head, so a file read and written back has its sections (and the keys in each)
// in reverse order; a second round restores the order.
//
// Values are written in double quotes. A value holding a double quote, CR or LF is written with the
// quote as escape character ("" for a quote, "r for CR, "n for LF), which the reader undoes inside
// double quotes, so every value reads back as it was written.
#pragma once
#include <cstdint>

struct IniKey {
  IniKey* next;
  char* name;
  char* value;
};

struct IniSection {
  IniSection* next;
  IniKey* firstKey;
  char* name;
};

struct IniStore;

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // The first section of that name in list order, or null.
  IniSection* FindSection(const char* section) const;
  // The first key of that name in the first section of that name, or null.
  IniKey* FindKey(const char* section, const char* key) const;
  // atoi of the value, or the default when the key is missing.
  int32_t GetInt(const char* section, const char* key, int32_t defaultValue) const;
  // The value text (owned by the INI), or the default.
  const char* GetString(const char* section, const char* key, const char* defaultValue) const;

  char* fileName = nullptr;  // none for an INI opened from a text
  int32_t textLength = 0;
  IniSection* firstSection = nullptr;
  int32_t position = 0;
  char* text = nullptr;  // present only while parsing
  int32_t lineCounter = 0;
  int32_t changed = 0;

  IniStore* store;  // node and text storage, lookup index
};

// A new INI with a copy of the name, parsed from its file (save area first, then the program
// folder). readNow makes no difference.
IniFile* IniFile_Open(const char* name, bool readNow);
// Gives the INI a copy of the text and parses it.
void IniFile_OpenFromText(IniFile* ini, const char* text);
// False when there is neither text nor a readable file (the INI stays empty).
bool IniFile_Parse(IniFile* ini);
// False for a missing section or key name; the section "SYSTEM_COMMAND" stores nothing, and its key
// "INI_FILE_FLUSH" with the value "NOW" writes the file at once.
bool IniFile_SetValue(IniFile* ini, const char* section, const char* key, const char* value);
bool IniFile_DeleteKey(IniFile* ini, const char* section, const char* key);
bool IniFile_DeleteSection(IniFile* ini, const char* section);
// Bytes of the serialised text without its terminator.
int64_t IniFile_TextSize(const IniFile* ini);
// The serialised text (a memory-manager block the caller releases). When the INI changed and has a
// file name the text is written into the save area through a temporary file renamed over the old
// one; *written (optional) is false when that write failed, which is also reported on DebugConsole
// and leaves the INI marked as changed.
char* IniFile_Write(IniFile* ini, bool* written = nullptr);
void IniFile_Destroy(IniFile* ini);

// atof without the process locale: the leading decimal (or 0x hexadecimal) number, else 0.
double Ini_TextToReal(const char* text);
