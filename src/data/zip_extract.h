// Extracting zip archives into the save area.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Limits of one extraction, so that a small archive cannot fill the disk.
constexpr int64_t kZipMaxEntryBytes = 512LL * 1024 * 1024;
constexpr int64_t kZipMaxTotalBytes = 2LL * 1024 * 1024 * 1024;

// Extracts every entry of the zip file into the folder (a full path inside the save area). Entries
// whose names are absolute or climb out of the folder, and entries past the size limits, are
// refused and not counted. Returns the number of entries taken (0-byte entries count, as folders);
// 0 when the zip cannot be opened. names (optional) receives each written file's path.
int32_t Zip_Unzip(const char* zipPath, const char* folder, std::vector<std::string>* names = nullptr);
