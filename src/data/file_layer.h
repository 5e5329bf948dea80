// The file layer: every file a game names is mapped here onto one of two places.
//  - the bundle (program folder): read-only, the folder of the game file;
//  - the save area: $XDG_DATA_HOME/<game>/ (default ~/.local/share/<game>/), or $XDG_CONFIG_HOME/<game>/
//    (default ~/.config/<game>/) when the game asks for the roaming folder. The only place written to.
// Reads look in the save area, then in the bundle; writes, renames and deletes reach the save area
// only. Names may use "\" or "/". A name that has no exact match on disk takes a case-insensitive
// match in its folder, because games written for case-blind file systems mix cases freely.
// All texts are UTF-8. Memory blocks handed out are memory-manager blocks (MemoryManager::Release).
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Room for a mapped path; mapping refuses (empty text) any path that would not fit the destination.
constexpr int kLoadSavePathMax = 2048;

// ---- Settings the runner makes at start-up (each one drops the cached roots) ----
// The game's save name: the folder under the user's data folder.
void LoadSave_SetGameName(const char* name);
// The folder of the game file (a final separator is added when missing). Also `working_directory`.
void LoadSave_SetProgramFolder(const char* folder);
// true: the save area lives under the configuration folder instead of the data folder.
void LoadSave_SetRoamingSaveArea(bool roaming);

// The save root with its final "/", computed on first use and cached ("SavePrePend = %s\n" printed
// once); the game_save_id variable reads it.
const char* LoadSave_GetSaveRoot();
// The bundle root with its final "/" (GetProgramDirectory).
const char* LoadSave_GetProgramDirectory();
// The folder of the game file with its final "/", or null before the program folder is set.
const char* LoadSave_GetWorkingDirectory();

// ---- Mapping ----
// Full path in the save area for writing (and for reading the save-area copy); an empty text when
// the name may not be written ("Error! not allowing save with filename '%s'\n" on DebugConsole).
// Refused: null or empty names, ".." components, absolute paths outside the save area, the program
// folder and the current folder unless a file dialog put them on FileWriteWhitelist.
void LoadSave_GetSavePath(char* dest, int capacity, const char* name);
// Full path for reading from the bundle, or an empty text when the name may not be read.
void LoadSave_GetBundlePath(char* dest, int capacity, const char* name);
// The same as std::string (empty when refused).
std::string LoadSave_SavePath(const char* name);
std::string LoadSave_BundlePath(const char* name);
// The read rule: the save-area path when the file is there, else the bundle path when it is there,
// else an empty text.
std::string LoadSave_ReadPath(const char* name);
// Mapping for builtins that write a named file (PNG saves, legacy file builtins): the save-area path
// (empty when refused). Same rules as LoadSave_GetSavePath.
std::string LoadSave_MapWritePath(const char* name);

// ---- Whitelists of paths chosen in file dialogs ----
enum class FileWhitelistKind { Read, Write };
// Pushes an entry. A folder-prefix entry on the write list is refused (false) unless the folder
// lies inside the save area.
bool FileWhitelist_Add(FileWhitelistKind list, const char* path, bool prefix);
bool FileWhitelist_Matches(FileWhitelistKind list, const char* fullPath);
bool FileWhitelist_Contains(FileWhitelistKind list, const char* path);
void FileWhitelist_Clear();  // start-up and tests

// ---- Whole-file helpers ----
// The whole file in a cleared block of max(size, 1) bytes; null when it does not open (size untouched).
uint8_t* LoadSave_ReadWholeFile(const char* fullPath, int64_t* size);
uint8_t* LoadSave_ReadSaveFile(const char* name, int64_t* size);
uint8_t* LoadSave_ReadBundleFile(const char* name, int64_t* size);
// Save area first, then the bundle; null when neither has it.
uint8_t* LoadSave_ReadFile(const char* name, int64_t* size);
bool LoadSave_CanOpen(const char* fullPath);  // a regular file that opens for reading
bool LoadSave_SaveFileExists(const char* name);
bool LoadSave_BundleFileExists(const char* name);
// Maps into the save area, creates the folder and writes the bytes to a temporary file that is then
// renamed over the old one, so a crash never leaves a half-written file. false when anything failed.
bool LoadSave_WriteSaveFile(const char* name, const void* data, int64_t size);
// The same for an already mapped full path (inside the save area or write-whitelisted).
bool LoadSave_WriteWholeFile(const char* fullPath, const void* data, int64_t size);
bool LoadSave_DeleteSaveFile(const char* name);
// Whether a write, delete or rename of the full path keeps inside the save area when every folder
// on the way is resolved (a link in the save area may not lead out of it). Paths outside the save
// area (chosen in a dialog) pass. A refusal is logged.
bool LoadSave_WriteStaysInSaveArea(const char* fullPath);
// Whole-file saves write "<name>.tmp-" plus six letters or digits first; a process killed mid-write
// leaves that file behind. Opening the save area removes those below the root; the count removed.
bool LoadSave_IsStaleTemporaryName(const std::string& name);
int32_t LoadSave_RemoveStaleTemporaries(const char* root);
// A stdio file on a full path, no mapping.
FILE* File_OpenUTF8(const char* path, const char* mode);
// Writes the bytes to a path as given (no save-area rule), making its folders first; the buffer
// files' default writer where no save area is set up.
bool File_WritePlain(const char* path, const void* data, int64_t size);
// Renames a file, making the target's folder. An existing target of any kind (a link too) is never
// replaced, unless it is the source itself; false then and on any failure.
bool File_RenameNoReplace(const char* source, const char* target);

// ---- Folders, path texts, temporary folder, programs ----
bool File_ExistsOnDisk(const char* path);
bool Directory_Exists(const char* path);
std::string File_GetPath(const char* path);       // before the last "\" or "/"
std::string File_GetName(const char* path);       // after the last "\" or "/"
std::string File_GetExtension(const char* path);  // from the last ".", dot included
std::string File_GetDrive(const char* path);      // a leading drive such as "C:", else empty
// The path made absolute against the working folder and folded lexically ("." and ".." parts);
// the path as given when that fails.
std::string File_GetFullPath(const char* path);
// The canonical path of a regular file that lies inside the folder once every link and ".." is
// resolved; "" otherwise.
std::string File_CanonicalFileInside(const char* path, const char* folder);
// The names in a folder, in the order the system lists them; none when it cannot be read.
std::vector<std::string> File_ListFolder(const char* folder);
// The attribute bits the file-system builtins report on this platform: folder 16; read-only 1 when
// the owner may not write; hidden 2 for names starting with "."; archive 32 for every file. 0 when
// nothing is there.
int32_t File_AttributeBits(const char* fullPath);
// Moves each plain file of the folder whose name holds "@" to the path the "@"s spell as folders
// ("a@b@c.txt" to "a/b/c.txt"), making those folders. Skipped: hidden, read-only and non-regular
// files, names with an empty, "." or ".." part, targets that exist, and folders on the way that are
// not real folders (a link is never followed). Answers the count moved.
int32_t File_UnpackAtNames(const char* folder);
// Cuts one final backslash off a text of two or more characters, in place.
void Path_StripTrailingBackslash(char* text);
bool Directory_Create(const char* path);
bool Directory_CreateAll(const char* path);
void File_CreateParentDirectory(const char* path);
// Deletes a folder inside the save area with everything in it; never the save root itself and never
// through a link (a link is removed, not followed).
bool Directory_Delete(const char* path);
std::string File_GetCurrentDirectory();
void File_InitTempDirectory();
const char* File_GetTempDirectory();
// Starts a program with its arguments split into words (double quotes group), directly, never
// through a shell; waits for it when wait is set.
bool File_CreateProcess(const char* program, const char* arguments, const char* folder, bool wait);
// Opens a file or address with the desktop's opener; true when it started.
bool File_ShellExecute(const char* file, const char* parameters, const char* folder);

// The start-up and shutdown hooks of the layer (they do nothing here).
void LoadSave_StartUp();
void LoadSave_Shutdown();
