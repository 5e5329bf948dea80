// Binary and text file slots, the legacy single file, the directory listing, and the parameter, zip
// and CSV builtins.
#include "data/file_builtins.h"
#include "data/file_handlers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/csv.h"
#include "data/file_handles.h"
#include "data/file_layer.h"
#include "data/ini_builtins.h"
#include "data/parameters.h"
#include "data/zip_extract.h"
#include "platform/file_io.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/memory_manager.h"
#include "runtime/value.h"


namespace {

constexpr int kSlotCount = 32;  // ids 1 to 31; 0 is never handed out

// The name keeps the resolved path, which rewriting needs to open the file again. Mode 0 reads, 1
// writes, and any other number opens for both.
struct BinaryFileSlot {
  std::string name;
  int32_t mode = 0;
  LoadSaveFile* handle = nullptr;
  bool open = false;
};

// The state decides which builtins accept the slot: the read builtins require 1 and the write
// builtins require 2.
struct TextFileSlot {
  std::string name;
  LoadSaveFile* handle = nullptr;
  int32_t state = 0;  // 0 closed, 1 reading, 2 writing
};

// The legacy file: a stdio file. Writes go to a temporary file that replaces the target at close.
struct LegacyFile {
  // State is 0 when closed, 1 when reading and 2 when writing; closing uses it to choose between a
  // plain close and a commit of the temporary file.
  FILE* file = nullptr;
  std::string name;
  std::string target;
  std::string tempPath;
  int32_t state = 0;
};

// The names are collected once by the find-first builtin, so files created later do not show up
// while the script steps through them.
struct FindList {
  std::vector<std::string> names;
  size_t index = 0;
  bool active = false;
};

BinaryFileSlot g_bin[kSlotCount];
TextFileSlot g_text[kSlotCount];
LegacyFile g_legacy;
FindList g_find;
// The string is passed as a plain C string, so text read from a file ends at its first zero byte.
void SetText(RValue& r, const std::string& s) { Result_String(r, s.c_str()); }

void ReportAllSlotsTaken() { Error_Report("Cannot open another file (maximum exceeded).", false); }

// A free binary slot, or -1 with the error shown when all are taken.
int ClaimBinarySlot() {
  // Finding a slot does not reserve it. It counts as taken once the open builtin sets the open
  // flag, so a failed open costs no slot.
  for (int i = 1; i < kSlotCount; ++i) {
    if (!g_bin[i].open) return i;
  }
  ReportAllSlotsTaken();
  return -1;
}

// A free text slot with its name cleared, or -1 with the error shown when all are taken.
int ClaimTextSlot() {
  for (int i = 1; i < kSlotCount; ++i) {
    // State 0 marks a free slot, and it stays 0 until an open succeeds.
    if (g_text[i].state == 0) {
      g_text[i].name.clear();
      return i;
    }
  }
  ReportAllSlotsTaken();
  return -1;
}

// Writes to the debug console without raising a script error. A null name is printed as empty text
// because %s needs a valid pointer.
void ReportOpenFailure(const char* what) {
  DebugConsole.Output("ERROR!!! :: Failed to open file: %s\n", what != nullptr ? what : "");
}

// Turns the script's id in the first argument into a slot. The range is checked before the array
// is indexed, and on failure the caller's message is reported and null returned, so callers just
// stop.
BinaryFileSlot* OpenBinary(const RValue* args, const char* message) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < 1 || id >= kSlotCount || !g_bin[id].open || g_bin[id].handle == nullptr) {
    Error_Report(message, false);
    return nullptr;
  }
  return &g_bin[id];
}

// Works like OpenBinary but also demands the given state, so a file opened for writing is refused
// by the read builtins and the other way round.
TextFileSlot* TextSlot(const RValue* args, int32_t state, const char* message) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < 1 || id >= kSlotCount || g_text[id].state != state || g_text[id].handle == nullptr) {
    Error_Report(message, false);
    return nullptr;
  }
  return &g_text[id];
}

// Copes with a slot that holds no handle, which lets the open builtin use it to clear a slot
// before filling it.
void CloseBinary(BinaryFileSlot& slot) {
  if (slot.handle != nullptr) LoadSave_fclose(slot.handle);
  slot.handle = nullptr;
  slot.name.clear();
  slot.open = false;
}

void CloseText(TextFileSlot& slot) {
  if (slot.handle != nullptr) LoadSave_fclose(slot.handle);
  slot.handle = nullptr;
  slot.name.clear();
  slot.state = 0;
}

// Creates the save-area folder a written file will live in.
void CreateSaveFolderFor(const std::string& name) {
  const std::string save = LoadSave_SavePath(name.c_str());
  if (!save.empty()) File_CreateParentDirectory(save.c_str());
}

// ---- The legacy file ----

void LegacyClose() {
  // A written file reaches its target only here. The commit receives the open stream together with
  // both paths, so the stream is not closed separately in that branch. The reset at the end
  // happens whether or not the commit worked.
  if (g_legacy.file != nullptr) {
    if (g_legacy.state == 2) {
      if (!FileIO_CommitTemp(g_legacy.file, g_legacy.tempPath, g_legacy.target.c_str())) {
        DebugConsole.Output("Error! failed to write file '%s'\n", g_legacy.target.c_str());
      }
    } else {
      std::fclose(g_legacy.file);
    }
  }
  g_legacy = LegacyFile();
}

// Opens the legacy file for writing into the save area; with append, the existing bytes (save area,
// else program folder) come first.
void LegacyOpenForWriting(const char* name, bool append) {
  // A null name is refused before anything is closed, so a legacy file that is already open stays
  // open in that case.
  if (name == nullptr) {
    Error_Report(append ? "Error opening file for appending." : "Error opening file for writing.", false);
    return;
  }
  // Closing comes before the reading below: if the same file was still being written, its bytes
  // are committed first and an append then starts from them.
  LegacyClose();
  const std::string target = LoadSave_SavePath(name);
  // Without an allowed target nothing is opened, and the state stays 0, so later writes report
  // that the file is not open.
  if (target.empty() || !LoadSave_WriteStaysInSaveArea(target.c_str())) return;
  File_CreateParentDirectory(target.c_str());
  std::string temp;
  FILE* f = FileIO_CreateTempBeside(target.c_str(), &temp);
  if (f == nullptr) return;
  if (append) {
    int64_t size = 0;
    uint8_t* bytes = LoadSave_ReadFile(name, &size);
    if (bytes != nullptr) {
      // The old bytes are copied as they are; line ends are translated only for text written
      // afterwards.
      if (size > 0) std::fwrite(bytes, 1, static_cast<size_t>(size), f);
      MemoryManager::Release(bytes);
    }
  }
  g_legacy.file = f;
  g_legacy.name = name;
  g_legacy.target = target;
  g_legacy.tempPath = temp;
  g_legacy.state = 2;
}

// Reads like a text-mode stream of the original platform: CR LF comes back as one LF.
int LegacyGetc(FILE* f) {
  // Needs one character of look-ahead, which goes back into the stream if it is not LF. The bytes
  // a CR LF b are returned as a, LF, b, while a CR b keeps its CR.
  const int c = std::getc(f);
  if (c != '\r') return c;
  const int next = std::getc(f);
  if (next == '\n') return '\n';
  if (next != EOF) std::ungetc(next, f);
  return c;
}

// Writes like a text-mode stream: every LF goes out as CR LF.
void LegacyPuts(const char* text) {
  // The translation looks at each LF alone, so text that already contains CR LF goes out as CR CR
  // LF.
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n') std::fputc('\r', g_legacy.file);
    std::fputc(*p, g_legacy.file);
  }
}

bool LegacyReadable(const char* message) {
  if (g_legacy.state != 1 || g_legacy.file == nullptr) {
    Error_Report(message, false);
    return false;
  }
  return true;
}

bool LegacyWritable() {
  if (g_legacy.state != 2 || g_legacy.file == nullptr) {
    Error_Report("File not opened for writing.", false);
    return false;
  }
  return true;
}

// ---- Directory listing ----

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Wildcards as the original platform reads them: "*" any run, "?" one character, case ignored.
bool WildcardMatch(const char* pattern, const char* name) {
  // Remembers the latest star and where its run began. On a mismatch the star takes one more
  // character and matching resumes behind it. For "*.txt" and "a.b.txt", the first dot matches but
  // 'b' is not 't', so the star's run grows until the second dot fits. Going back to the latest
  // star is enough, because an earlier star gains nothing by taking more.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*name != '\0') {
    if (*pattern == '*') {
      star = pattern++;
      resume = name;
    } else if (*pattern == '?' || (*pattern != '\0' && FoldAscii(*pattern) == FoldAscii(*name))) {
      ++pattern;
      ++name;
    } else if (star != nullptr) {
      pattern = star + 1;
      name = ++resume;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  // Once the name is used up, only stars may be left in the pattern, since they also match an
  // empty run.
  return *pattern == '\0';
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*" || pattern == "*") return true;  // also names without a dot
  // "name.*" also takes "name" itself.
  if (pattern.size() > 2 && pattern.compare(pattern.size() - 2, 2, ".*") == 0 &&
      WildcardMatch(pattern.substr(0, pattern.size() - 2).c_str(), name.c_str())) {
    // "save.*" therefore accepts "save" through the shortened pattern and "save.dat" through the
    // full match below.
    return true;
  }
  return WildcardMatch(pattern.c_str(), name.c_str());
}

// Takes a full path whose last part is the pattern and appends the matching names, without their
// folder. Wildcards work in that last part alone; a path without a slash or with nothing behind it
// adds nothing.
void CollectMatches(const std::string& mappedPattern, int32_t wanted, std::vector<std::string>* names) {
  if (mappedPattern.empty()) return;
  const size_t slash = mappedPattern.rfind('/');
  if (slash == std::string::npos) return;
  const std::string folder = mappedPattern.substr(0, slash + 1);
  const std::string pattern = mappedPattern.substr(slash + 1);
  if (pattern.empty()) return;
  for (const std::string& name : File_ListFolder(folder.c_str())) {
    if (name == "." || name == ".." || !NameMatches(pattern, name)) continue;
    const int32_t bits = File_AttributeBits((folder + name).c_str());
    bool take;
    // Entries with bit 16 are taken only when wanted has that bit too. Others are taken when
    // wanted asks for nothing besides 16, or when they share one of the bits in 0x37 with it. So 0
    // takes all entries without bit 16, 16 adds those that have it, and 1 takes just the entries
    // with bit 1.
    if (bits & 16) {
      take = (wanted & 16) != 0;
    } else {
      take = (wanted & ~16) == 0 || (bits & 0x37 & wanted) != 0;
    }
    // The list may already hold names from an earlier folder, and a name found in both is kept
    // once. This comparison is exact, so names that differ in case are both listed.
    if (take && std::find(names->begin(), names->end(), name) == names->end()) names->push_back(name);
  }
}

}  // namespace

// Slots are overwritten without closing their handles, so this belongs at a point where no binary
// file is open.
void BinFile_InitSlots() {
  for (BinaryFileSlot& s : g_bin) s = BinaryFileSlot();
}

void TextFile_InitSlots() {
  for (TextFileSlot& s : g_text) s = TextFileSlot();
}

// Closing the legacy file also commits it, so text written by a script that never closed its file
// still reaches the target.
void File_CloseAll() {
  for (int i = 1; i < kSlotCount; ++i) {
    if (g_bin[i].open || g_bin[i].handle != nullptr) CloseBinary(g_bin[i]);
    if (g_text[i].state != 0 || g_text[i].handle != nullptr) CloseText(g_text[i]);
  }
  LegacyClose();
  g_find = FindList();
  Ini_CloseAll();
}

// ---- Binary files ----

RZL_BUILTIN(F_FileBinOpen) {
  // The answer is -1 from the start, so each early return below already gives the failure value.
  Result_Real(result, -1);
  const int slot = ClaimBinarySlot();
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t mode = Arg_GetInt32(args, 1);
  BinaryFileSlot& s = g_bin[slot];
  CloseBinary(s);
  if (name == nullptr) return;
  // A file that can be read is preferred; if no read path is found, the name is placed in the save
  // area.
  std::string path = LoadSave_ReadPath(name);
  if (path.empty()) path = LoadSave_SavePath(name);
  LoadSaveFile* handle = nullptr;
  if (!path.empty()) {
    if (mode != 0) CreateSaveFolderFor(path);
    handle = LoadSave_fopen(path.c_str(), mode == 0 ? "rb" : mode == 1 ? "wb" : "rw");
  }
  if (handle == nullptr) {
    DebugConsole.Output("Error opening binary file %s\n", name);
    return;
  }
  // The slot is filled only after the handle exists, which keeps it free when the open fails.
  s.name = path;
  s.mode = mode;
  s.handle = handle;
  s.open = true;
  Result_Real(result, slot);
}

// Empties the file by closing it and opening it again with "wb+" under the stored path. If that
// fails the slot is given up and the id becomes invalid. Afterwards the mode is 1, so reading a
// byte through this id reports an error.
RZL_BUILTIN(F_FileBinRewrite) {
  BinaryFileSlot* s = OpenBinary(args, "Trying to rewrite unopened file.");
  if (s == nullptr) return;
  LoadSave_fclose(s->handle);
  s->handle = LoadSave_fopen(s->name.c_str(), "wb+");
  if (s->handle == nullptr) {
    s->open = false;
    s->name.clear();
    return;
  }
  LoadSave_fseek(s->handle, 0, 0);
  s->mode = 1;
}

RZL_BUILTIN(F_FileBinClose) {
  BinaryFileSlot* s = OpenBinary(args, "Trying to close unopened file.");
  if (s != nullptr) CloseBinary(*s);
}

RZL_BUILTIN(F_FileBinPosition) {
  BinaryFileSlot* s = OpenBinary(args, "File is not opened.");
  if (s != nullptr) Result_Real(result, static_cast<double>(LoadSave_ftell(s->handle)));
}

RZL_BUILTIN(F_FileBinSize) {
  BinaryFileSlot* s = OpenBinary(args, "File is not opened.");
  if (s != nullptr) Result_Real(result, static_cast<double>(LoadSave_fsize(s->handle)));
}

RZL_BUILTIN(F_FileBinSeek) {
  BinaryFileSlot* s = OpenBinary(args, "File is not opened.");
  // The offset counts from the start of the file and is taken as 64 bits, so positions beyond 2 GB
  // fit.
  if (s != nullptr) LoadSave_fseek(s->handle, Arg_GetInt64(args, 1), 0);
}

// Reading at the end of the file reports an error and gives 0, so a script has to compare position
// and size to tell this from a zero byte.
RZL_BUILTIN(F_FileBinReadByte) {
  BinaryFileSlot* s = OpenBinary(args, "File is not opened.");
  if (s == nullptr) return;
  uint8_t byte = 0;
  // Every mode but write-only reads (other modes open readable and writable).
  if (s->mode == 1 || LoadSave_fread(&byte, 1, 1, s->handle) != 1) {
    Error_Report("Error reading byte.", false);
    Result_Real(result, 0);
    return;
  }
  Result_Real(result, byte);
}

// Files in a mode other than 1 or 2 ignore the write without an error. The value is cut to its low
// eight bits: 300 is written as 44 and -1 as 255.
RZL_BUILTIN(F_FileBinWriteByte) {
  BinaryFileSlot* s = OpenBinary(args, "File is not opened.");
  if (s == nullptr || (s->mode != 1 && s->mode != 2)) return;
  const uint8_t byte = static_cast<uint8_t>(Arg_GetInt32(args, 1) & 0xFF);
  LoadSave_fwrite(&byte, 1, 1, s->handle);
}

// ---- Text files ----

RZL_BUILTIN(F_FileTextOpenFromString) {
  Result_Real(result, -1);
  const int slot = ClaimTextSlot();
  if (slot < 0) return;
  // Requires a real string value: a number is refused rather than converted to text.
  if (args[0].Kind() != VALUE_STRING) {
    DebugConsole.Output("ERROR!!! :: wrong type for filename\n");
    return;
  }
  const char* text = Value_GetText(&args[0]);
  // The length is measured up to the first zero byte, and a null text counts as zero bytes.
  const int64_t n = text != nullptr ? static_cast<int64_t>(std::strlen(text)) : 0;
  g_text[slot].handle = LoadSave_OpenFromBytes(text, n);
  g_text[slot].name = "FileFromString";
  g_text[slot].state = 1;
  Result_Real(result, slot);
}

RZL_BUILTIN(F_FileTextOpenRead) {
  Result_Real(result, -1);
  const int slot = ClaimTextSlot();
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty()) {
    ReportOpenFailure(name);
    return;
  }
  LoadSaveFile* handle = LoadSave_fopen(path.c_str(), "rt");
  if (handle == nullptr) {
    ReportOpenFailure(path.c_str());
    return;
  }
  // Assigned in one step after the open has succeeded, so state 1 comes with a valid handle.
  g_text[slot] = TextFileSlot{path, handle, 1};
  Result_Real(result, slot);
}

namespace {

// Shared by the write and append builtins. Files are opened in the save area, and the result is -1
// unless the slot was filled.
void OpenTextForWriting(RValue& result, const RValue* args, bool append) {
  Result_Real(result, -1);
  const int slot = ClaimTextSlot();
  if (slot < 0) return;
  const char* name = Arg_GetString(args, 0);
  const std::string path = LoadSave_SavePath(name);
  if (path.empty()) {
    // A name that may not be written gets no handle, so nothing looks written that never will be.
    ReportOpenFailure(name);
    return;
  }
  if (append && !LoadSave_CanOpen(path.c_str())) {
    // Appending to a file of the program folder starts from a copy of it in the save area.
    const std::string bundle = LoadSave_BundlePath(name);
    int64_t size = 0;
    uint8_t* bytes = bundle.empty() ? nullptr : LoadSave_ReadWholeFile(bundle.c_str(), &size);
    if (bytes != nullptr) {
      // If the copy cannot be written this is only logged, and the open below goes ahead without
      // the earlier text.
      if (!LoadSave_WriteWholeFile(path.c_str(), bytes, size)) {
        DebugConsole.Output("Error! failed to write file '%s'\n", path.c_str());
      }
      MemoryManager::Release(bytes);
    }
  }
  File_CreateParentDirectory(path.c_str());
  LoadSaveFile* handle = LoadSave_fopen(path.c_str(), append ? "a+" : "w");
  if (handle == nullptr) {
    ReportOpenFailure(path.c_str());
    return;
  }
  g_text[slot] = TextFileSlot{path, handle, 2};
  Result_Real(result, slot);
}

}  // namespace

RZL_BUILTIN(F_FileTextOpenWrite) {
  OpenTextForWriting(result, args, false);
}

RZL_BUILTIN(F_FileTextOpenAppend) {
  OpenTextForWriting(result, args, true);
}

// An id outside 1 to 31 is reported, while closing a slot that is already closed does nothing.
RZL_BUILTIN(F_FileTextClose) {
  const int32_t id = Arg_GetInt32(args, 0);
  if (id < 1 || id >= kSlotCount) {
    Error_Report("Trying to close text file that has not been opened.", false);
    return;
  }
  if (g_text[id].state == 1 || g_text[id].state == 2) CloseText(g_text[id]);
}

// Reads the rest of the line and stops in front of its end. Calling it again there gives an empty
// string, so a script must use the readln builtin to reach the next line.
RZL_BUILTIN(F_FileTextReadString) {
  TextFileSlot* s = TextSlot(args, 1, "File is not opened for reading.");
  if (s == nullptr) return;
  std::string text;
  while (!LoadSave_feof(s->handle)) {
    const int c = LoadSave_fgetc(s->handle);
    if (c == '\r' || c == '\n') {
      LoadSave_fseek(s->handle, -1, 1);  // the line end stays unread
      break;
    }
    if (c == 0xFF) continue;
    text += static_cast<char>(c);
  }
  SetText(result, text);
}

RZL_BUILTIN(F_FileTextReadReal) {
  TextFileSlot* s = TextSlot(args, 1, "File is not opened for reading.");
  if (s == nullptr) return;
  double value = 0;
  LoadSave_ReadReal(s->handle, &value);
  Result_Real(result, value);
}

// Unlike the string read, this consumes the line end and keeps the LF in the returned text. A last
// line without an LF is returned as it is.
RZL_BUILTIN(F_FileTextReadln) {
  TextFileSlot* s = TextSlot(args, 1, "File is not opened for reading.");
  if (s == nullptr) return;
  std::string text;
  while (!LoadSave_feof(s->handle)) {
    const int c = LoadSave_fgetc(s->handle);
    text += static_cast<char>(c);
    if (c == '\n') break;
  }
  SetText(result, text);
}

RZL_BUILTIN(F_FileTextEof) {
  TextFileSlot* s = TextSlot(args, 1, "File is not opened for reading.");
  if (s != nullptr) Result_Real(result, LoadSave_feof(s->handle) ? 1 : 0);
}

RZL_BUILTIN(F_FileTextEoln) {
  TextFileSlot* s = TextSlot(args, 1, "File is not opened for reading.");
  if (s != nullptr) Result_Real(result, LoadSave_feoln(s->handle) ? 1 : 0);
}

RZL_BUILTIN(F_FileTextWriteString) {
  TextFileSlot* s = TextSlot(args, 2, "File not opened for writing.");
  if (s == nullptr) return;
  const char* text = Arg_GetString(args, 1);
  if (text != nullptr) LoadSave_fputs(s->handle, text);
}

RZL_BUILTIN(F_FileTextWriteReal) {
  TextFileSlot* s = TextSlot(args, 2, "File not opened for writing.");
  if (s == nullptr) return;
  char text[1024];
  // %g keeps six significant digits, so 3.14159265 is written as "3.14159 " and 1000000 as "1e+06
  // ". The trailing space separates numbers written one after another.
  std::snprintf(text, sizeof text, "%g ", Arg_GetReal(args, 1));
  LoadSave_fputs(s->handle, text);
}

RZL_BUILTIN(F_FileTextWriteln) {
  TextFileSlot* s = TextSlot(args, 2, "File not opened for writing.");
  if (s != nullptr) LoadSave_fputs(s->handle, "\n");
}

// ---- The legacy file ----

RZL_BUILTIN(F_FileOpenRead) {
  LegacyClose();
  const char* name = Arg_GetString(args, 0);
  const std::string path = LoadSave_ReadPath(name);
  if (path.empty() || !File_ExistsOnDisk(path.c_str())) return;
  // Opened in binary mode, because LegacyGetc does the line-end translation itself.
  FILE* f = File_OpenUTF8(path.c_str(), "rb");
  if (f == nullptr) return;
  g_legacy.file = f;
  g_legacy.name = name;
  g_legacy.target = path;
  g_legacy.state = 1;
}

RZL_BUILTIN(F_FileOpenWrite) {
  LegacyOpenForWriting(Arg_GetString(args, 0), false);
}

RZL_BUILTIN(F_FileOpenAppend) {
  LegacyOpenForWriting(Arg_GetString(args, 0), true);
}

// For a file being written this is the moment its target is replaced; until then the text is in
// the temporary file.
RZL_BUILTIN(F_FileClose) {
  LegacyClose();
}

RZL_BUILTIN(F_FileEof) {
  if (!LegacyReadable("File is not opened for reading.")) return;
  // feof turns true only after a read has run into the end, so it still gives 0 when the last
  // character has been read but nothing beyond it.
  Result_Real(result, std::feof(g_legacy.file) ? 1 : 0);
}

// Unlike the text-slot string read, this consumes the line end it stops at. The limit comes first,
// though: a line of exactly 1024 characters is returned whole with its end unread, and the next
// call gives an empty string.
RZL_BUILTIN(F_FileReadString) {
  if (!LegacyReadable("File not opened for reading.")) return;
  std::string text;
  while (text.size() < 1024) {
    const int c = LegacyGetc(g_legacy.file);
    if (c == EOF || c == '\r' || c == '\n') break;
    text += static_cast<char>(c);
  }
  SetText(result, text);
}

RZL_BUILTIN(F_FileReadReal) {
  if (!LegacyReadable("File not opened for reading.")) return;
  double value = 0;
  // fscanf skips leading blanks and line ends, so the number may be on a later line. Text that is
  // not a number gives 0.
  if (std::fscanf(g_legacy.file, "%lf", &value) != 1) value = 0;
  Result_Real(result, value);
}

// Returns the rest of the line with its LF. A longer line arrives in pieces of at most 1024
// characters.
RZL_BUILTIN(F_FileReadln) {
  if (!LegacyReadable("File not opened for reading.")) return;
  std::string text;
  while (text.size() < 1024) {
    const int c = LegacyGetc(g_legacy.file);
    if (c == EOF) break;
    text += static_cast<char>(c);
    if (c == '\n') break;
  }
  SetText(result, text);
}

RZL_BUILTIN(F_FileWriteString) {
  if (!LegacyWritable()) return;
  const char* text = Arg_GetString(args, 0);
  if (text != nullptr) LegacyPuts(text);
}

RZL_BUILTIN(F_FileWriteReal) {
  if (!LegacyWritable()) return;
  char text[512];
  // Pads to ten characters with four decimals: 3.14159 becomes four spaces and "3.1416". Larger
  // numbers take more room, and even the largest double, with 309 digits before the point, fits
  // the buffer.
  std::snprintf(text, sizeof text, "%10.4f", Arg_GetReal(args, 0));
  LegacyPuts(text);
}

RZL_BUILTIN(F_FileWriteln) {
  if (!LegacyWritable()) return;
  LegacyPuts("\n");
}

// ---- Directory listing ----

RZL_BUILTIN(F_FileFindFirst) {
  SetText(result, "");
  g_find = FindList();
  const char* mask = Arg_GetString(args, 0);
  const int32_t wanted = static_cast<int32_t>(Arg_GetReal(args, 1));
  if (mask == nullptr) return;
  std::vector<std::string> names;
  // The save area's names first, then the program folder's that are not listed yet; each folder
  // sorted byte-wise, since directory order differs from machine to machine.
  CollectMatches(LoadSave_SavePath(mask), wanted, &names);
  std::sort(names.begin(), names.end());
  // Marks where the save area's names end, so the second sort leaves them in front. With b and d
  // in the save area and a, b and c in the program folder, the order is b, d, a, c.
  const size_t saved = names.size();
  CollectMatches(LoadSave_BundlePath(mask), wanted, &names);
  std::sort(names.begin() + static_cast<std::ptrdiff_t>(saved), names.end());
  if (names.empty()) return;
  g_find.names = std::move(names);
  g_find.active = true;
  g_find.index = 0;
  SetText(result, g_find.names[0]);
}

RZL_BUILTIN(F_FileFindNext) {
  SetText(result, "");
  if (!g_find.active) return;
  // Written as index + 1 so that nothing is subtracted from an unsigned size. After the last name
  // the index moves to the size, and further calls keep giving an empty string.
  if (g_find.index + 1 < g_find.names.size()) {
    ++g_find.index;
    SetText(result, g_find.names[g_find.index]);
  } else {
    g_find.index = g_find.names.size();
  }
}

RZL_BUILTIN(F_FileFindClose) {
  g_find = FindList();
}

// ---------------------------------------------------------------------------------------------
// Parameters, zip archives, CSV files

RZL_BUILTIN(F_ParameterCount) {
  Result_Real(result, Parameters_Count());
}

RZL_BUILTIN(F_ParameterString) {
  // The characters are used within this one statement, so they remain valid even if the string is
  // a temporary.
  Result_String(result, Parameters_Get(Arg_GetInt32(args, 0)).c_str());
}

// The archive is looked for on the read path and then in the save area, but unpacking goes into
// the save area alone. Without an allowed folder the result stays 0.
RZL_BUILTIN(F_ZipUnzip) {
  Result_Real(result, 0);
  const char* zipName = Arg_GetString(args, 0);
  const char* folderName = Arg_GetString(args, 1);
  std::string zipPath = LoadSave_ReadPath(zipName);
  if (zipPath.empty()) zipPath = LoadSave_SavePath(zipName);
  const std::string folder = LoadSave_SavePath(folderName);
  if (folder.empty()) return;
  Result_Real(result, Zip_Unzip(zipPath.c_str(), folder.c_str()));
}

RZL_BUILTIN(F_LoadCsv) {
  Result_Real(result, -1);
  // A value that is not a string is reported and leaves the result at -1, without any conversion
  // to a file name.
  if (args[0].Kind() != VALUE_STRING) {
    Error_Report("load_csv - parameter should be a filename", false);
    return;
  }
  Result_Real(result, Csv_Load(Value_GetText(&args[0])));
}
