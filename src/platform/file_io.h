// Crash-safe file replacement: bytes go to a temporary file beside the target, reach the disk, and
// the temporary file is then renamed over the target, so the old file or the new one is there
// whatever happens in between.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

// Opens a new temporary file in the folder of `path` for writing; null when it cannot be made.
FILE* FileIO_CreateTempBeside(const char* path, std::string* tempPath);
// Flushes, syncs and closes the file, then renames it over `path`. On any failure the temporary
// file is removed and false returned.
bool FileIO_CommitTemp(FILE* file, const std::string& tempPath, const char* path);
// Closes and removes a temporary file that will not be used.
void FileIO_DiscardTemp(FILE* file, const std::string& tempPath);
// Writes the bytes through a temporary file; false when anything failed.
bool FileIO_WriteAtomic(const char* path, const void* data, int64_t size);
// Appends the bytes to the file, making it when missing; false when it cannot be opened or written.
// For logs: each call opens and closes the file, so a log that cannot be opened only loses the piece.
bool FileIO_Append(const char* path, const void* data, size_t size);
// Whether the owner may write the file (false for a missing file).
bool FileIO_IsReadOnly(const char* path);
// Gives the owner write permission; false when it cannot.
bool FileIO_MakeWritable(const char* path);

// Whether the folder that holds `path` lies inside `root` once every link on the way is resolved:
// the deepest existing folder of path's parent is resolved (realpath) and compared with the resolved
// root. A folder that does not exist yet cannot be a link, so it is judged by the part that does.
// The final component is not followed: writes replace it, deletes and renames act on it.
bool FileIO_FolderStaysWithin(const char* path, const char* root);
