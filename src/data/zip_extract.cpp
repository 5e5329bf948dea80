#include "data/zip_extract.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/checksum.h"
#include "data/file_builtins.h"
#include "data/file_layer.h"
#include "platform/shared_library.h"
#include "runtime/console.h"
#include "runtime/builtin_kit.h"
#include "runtime/convert.h"
#include "runtime/value.h"

namespace {

// libzip and the compression and crypto libraries under it are loaded with the first extraction,
// not with the program: linked in, they took several milliseconds of every start.
struct ZipCalls {
  decltype(&zip_open) open;
  decltype(&zip_close) close;
  decltype(&zip_get_num_entries) get_num_entries;
  decltype(&zip_get_name) get_name;
  decltype(&zip_stat_init) stat_init;
  decltype(&zip_stat_index) stat_index;
  decltype(&zip_fopen_index) fopen_index;
  decltype(&zip_fread) fread;
  decltype(&zip_fclose) fclose;
};

// Null, with the reason on the debug console, when the library cannot be had; tried once.
const ZipCalls* Zip() {
  static const ZipCalls* const calls = []() -> const ZipCalls* {
    static ZipCalls c{};
    void* library = SharedLibrary_Open("libzip.so.4");
    if (library == nullptr) {
      DebugConsole.Output("UNZIP: %s\n", SharedLibrary_LastErrorText());
      return nullptr;
    }
    const bool all = SharedLibrary_Bind(library, "zip_open", &c.open) &&
                     SharedLibrary_Bind(library, "zip_close", &c.close) &&
                     SharedLibrary_Bind(library, "zip_get_num_entries", &c.get_num_entries) &&
                     SharedLibrary_Bind(library, "zip_get_name", &c.get_name) &&
                     SharedLibrary_Bind(library, "zip_stat_init", &c.stat_init) &&
                     SharedLibrary_Bind(library, "zip_stat_index", &c.stat_index) &&
                     SharedLibrary_Bind(library, "zip_fopen_index", &c.fopen_index) &&
                     SharedLibrary_Bind(library, "zip_fread", &c.fread) &&
                     SharedLibrary_Bind(library, "zip_fclose", &c.fclose);
    if (!all) {
      DebugConsole.Output("UNZIP: libzip.so.4 lacks a function the extraction uses\n");
      SharedLibrary_Close(library);
      return nullptr;
    }
    return &c;  // the library stays loaded for the process
  }();
  return calls;
}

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
  const ZipCalls* zip = (zipPath != nullptr && zipPath[0] != '\0') ? Zip() : nullptr;
  zip_t* archive = zip != nullptr ? zip->open(zipPath, ZIP_RDONLY, &error) : nullptr;
  if (archive == nullptr) {
    DebugConsole.Output("Unable to open %s for decompression\n", zipPath != nullptr ? zipPath : "");
    return 0;
  }
  std::string base = folder != nullptr ? folder : "";
  if (base.empty()) {
    zip->close(archive);
    return 0;
  }
  if (base.back() != '/') base += '/';

  const zip_int64_t count = zip->get_num_entries(archive, 0);
  int32_t taken = 0;
  int64_t total = 0;
  std::vector<uint8_t> bytes;
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* raw = zip->get_name(archive, static_cast<zip_uint64_t>(i), 0);
    const std::string rel = SafeEntryName(raw);
    if (rel.empty()) {
      DebugConsole.Output("UNZIP: refusing entry '%s'\n", raw != nullptr ? raw : "");
      continue;
    }
    zip_stat_t st;
    zip->stat_init(&st);
    if (zip->stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0) {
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
    zip_file_t* entry = zip->fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
    if (entry == nullptr) continue;
    // The declared size is only a claim: the buffer grows with what arrives. The entry is read to
    // its end, one byte past the claim at most, so that data longer than declared is seen rather
    // than cut, and the library checks the header's CRC-32 where the data ends.
    bytes.clear();
    const zip_uint64_t limit = st.size + 1;
    zip_uint64_t got = 0;
    bool failed = false;
    while (got < limit) {
      const size_t want = static_cast<size_t>(std::min<zip_uint64_t>(kZipReadStep, limit - got));
      bytes.resize(static_cast<size_t>(got) + want);
      const zip_int64_t n = zip->fread(entry, bytes.data() + got, want);
      if (n < 0) failed = true;
      if (n <= 0) break;
      got += static_cast<zip_uint64_t>(n);
    }
    zip->fclose(entry);
    if (!failed && got < st.size) {
      DebugConsole.Output("read underflow detected\n");
      continue;
    }
    // Checked here too: what is written must be what the archive says it holds.
    if (failed || got != st.size ||
        ((st.valid & ZIP_STAT_CRC) != 0 && ~Crc32(bytes.data(), static_cast<size_t>(got)) != st.crc)) {
      DebugConsole.Output("UNZIP: entry '%s' is damaged and was not written\n", raw);
      continue;
    }
    total += static_cast<int64_t>(got);
    if (!LoadSave_WriteWholeFile(path.c_str(), bytes.data(), static_cast<int64_t>(got))) {
      DebugConsole.Output("UNZIP: Failed to write compressed file entry :o\n");
      continue;
    }
    if (names != nullptr) names->push_back(path);
    ++taken;
  }
  zip->close(archive);
  return taken;
}
