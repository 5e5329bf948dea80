#include "data/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/file_builtins.h"
#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"

namespace {

constexpr size_t kZipMaxNameLength = 1023;
constexpr zip_uint64_t kZipReadStep = 64 * 1024;

// The entry name as a relative path below the folder, or empty when it would leave it.
std::string SafeEntryName(const char* raw) {
  if (raw == nullptr || raw[0] == '\0' || std::strlen(raw) > kZipMaxNameLength) return {};
  std::string name(raw);
  for (char& c : name) {
    if (c == '\\') c = '/';
  }
  if (name[0] == '/') return {};
  if (name.size() >= 2 && name[1] == ':') return {};  // a drive
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (part == "..") return {};
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  if (!out.empty() && name.back() == '/') out += '/';
  return out;
}

}  // namespace

int32_t Zip_Unzip(const char* zipPath, const char* folder, std::vector<std::string>* names) {
  int error = 0;
  zip_t* archive = (zipPath != nullptr && zipPath[0] != '\0') ? zip_open(zipPath, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    DebugConsole.Output("Unable to open %s for decompression\n", zipPath != nullptr ? zipPath : "");
    return 0;
  }
  std::string base = folder != nullptr ? folder : "";
  if (base.empty()) {
    zip_close(archive);
    return 0;
  }
  if (base.back() != '/') base += '/';

  const zip_int64_t count = zip_get_num_entries(archive, 0);
  int32_t taken = 0;
  int64_t total = 0;
  std::vector<uint8_t> bytes;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
    const std::string rel = SafeEntryName(raw);
    if (rel.empty()) {
      DebugConsole.Output("UNZIP: refusing entry '%s'\n", raw != nullptr ? raw : "");
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
      continue;
    }
    const std::string path = base + rel;
    if (rel.back() == '/' || st.size == 0) {
      if (rel.back() == '/') Directory_CreateAll(path.c_str());
      ++taken;
      continue;
    }
    if (st.size > static_cast<zip_uint64_t>(kZipMaxEntryBytes) ||
        total + static_cast<int64_t>(st.size) > kZipMaxTotalBytes) {
      DebugConsole.Output("UNZIP: entry '%s' is too large\n", raw);
      continue;
    }
    zip_file_t* entry = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (entry == nullptr) continue;
    // The declared size is only a claim: the buffer grows with what arrives.
    bytes.clear();
    zip_int64_t got = 0;
    while (static_cast<zip_uint64_t>(got) < st.size) {
      const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kZipReadStep, st.size - got));
      bytes.resize(static_cast<size_t>(got) + want);
      const zip_int64_t n = zip_fread(entry, bytes.data() + got, want);
      if (n <= 0) {
        if (n < 0) got = -1;
        break;
      }
      got += n;
    }
    zip_fclose(entry);
    if (got < 0 || static_cast<zip_uint64_t>(got) != st.size) {
      DebugConsole.Output("read underflow detected\n");
      continue;
    }
    total += got;
    if (!LoadSave_WriteWholeFile(path.c_str(), bytes.data(), got)) {
      DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    if (names != nullptr) names->push_back(path);
    ++taken;
  }
  zip_close(archive);
  return taken;
}
