// File handles: a file held in memory as a growing byte block and written back into the save area,
// in one piece, when it is closed.
#pragma once
#include <cstddef>
#include <cstdint>

struct LoadSaveFile;

// Mode letters: "r" read, "w" write (starts empty), "a" append (existing bytes, at their end), "+"
// writable, "t" text (a UTF-8 byte-order mark is skipped). Reads look in the save area, then the
// program folder. Null only for a read-only mode when the file is found nowhere, or a writable mode
// whose name may not be written.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode);
// Writes a writable handle back and frees it; false when the write-back failed (also printed on
// DebugConsole). A null handle gives true.
bool LoadSave_fclose(LoadSaveFile* file);
int64_t LoadSave_ftell(LoadSaveFile* file);
// whence 0 start, 1 current, 2 back from the end; any other leaves the position. The new position.
int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence);
int64_t LoadSave_fsize(LoadSaveFile* file);
bool LoadSave_feof(LoadSaveFile* file);
bool LoadSave_feoln(LoadSaveFile* file);
// The byte at the position, or 0xFF at the end (the position still advances).
int LoadSave_fgetc(LoadSaveFile* file);
// Skips white space and converts a decimal number; the characters the number took (0: none, out 0).
int LoadSave_ReadReal(LoadSaveFile* file, double* out);
size_t LoadSave_fread(void* dest, size_t elementSize, size_t count, LoadSaveFile* file);
size_t LoadSave_fwrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* file);
// Writes the text with each LF that does not follow a CR as CR LF; the bytes written.
int LoadSave_fputs(LoadSaveFile* file, const char* text);
// A read-only handle over a copy of the bytes.
LoadSaveFile* LoadSave_OpenFromBytes(const void* data, int64_t size);
bool LoadSave_IsWritable(const LoadSaveFile* file);
