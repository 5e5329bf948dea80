/*
 * Keeps an open file as a byte vector plus a position, so reads, writes and seeks touch memory and
 * the disk is used only at the two ends. Opening loads the whole file through the file layer,
 * which picks the save area or the program folder; closing a writable handle gives the whole
 * vector back to the layer. Nothing written reaches the disk before that close, so a handle that
 * is not closed loses its changes.
 */
#include "data/file_handles.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/file_layer.h"
#include "runtime/console.h"
#include "runtime/memory_manager.h"

struct LoadSaveFile {
  std::vector<uint8_t> content;
  // May lie beyond the end of content after a seek: reads then report the end, and a write first
  // fills the gap with zero bytes.
  int64_t position = 0;
  bool textMode = false;
  bool writable = false;
  // The name as the caller gave it, not a full path; it is mapped into the save area again at
  // close.
  std::string saveName;
};

namespace {

// A file handle holds its whole content in memory; larger files are not opened.
constexpr int64_t kMaxHandleBytes = 0x7FFFFFFF;

}  // namespace

// The letters only set flags, so their order does not matter. "r+" loads the file and stands at
// its start, or begins empty when none is found; "w" alone loads nothing.
LoadSaveFile* LoadSave_fopen(const char* name, const char* mode) {
  if (name == nullptr || mode == nullptr) return nullptr;
  bool text = false, read = false, writable = false, append = false;
  for (const char* m = mode; *m != '\0'; ++m) {
    switch (*m) {
      case 't':
        text = true;
        break;
      case 'r':
        read = true;
        break;
      case 'w':
        writable = true;
        break;
      case 'a':
        writable = true;
        read = true;
        append = true;
        break;
      case '+':
        writable = true;
        break;
      default:
        break;
    }
  }
  if (writable && LoadSave_SavePath(name).empty()) return nullptr;  // would be lost at close

  LoadSaveFile* file = nullptr;
  // Append comes here too, and the bytes it starts from may be those in the program folder; the
  // close then writes old and new bytes together to the save path.
  if (read) {
    int64_t size = 0;
    uint8_t* block = LoadSave_ReadFile(name, &size);
    if (block != nullptr) {
      file = new LoadSaveFile;
      file->content.assign(block, block + size);
      MemoryManager::Release(block);
      // The mark is stepped over, not removed: its three bytes still count in the size and are
      // saved again by a writable handle.
      if (text && size > 2 && file->content[0] == 0xEF && file->content[1] == 0xBB && file->content[2] == 0xBF) {
        file->position = 3;
      }
    }
  }
  if (writable) {
    if (file == nullptr) {
      file = new LoadSaveFile;
    } else if (append) {
      file->position = static_cast<int64_t>(file->content.size());
    }
    file->saveName = name;
    file->writable = true;
  }
  if (file != nullptr) file->textMode = text;
  return file;
}

// Null data or a size of zero or less gives an empty handle, not null. With no save name and
// writable false, closing it only frees it.
LoadSaveFile* LoadSave_OpenFromBytes(const void* data, int64_t size) {
  auto* file = new LoadSaveFile;
  if (data != nullptr && size > 0) {
    const auto* p = static_cast<const uint8_t*>(data);
    file->content.assign(p, p + size);
  }
  return file;
}

bool LoadSave_IsWritable(const LoadSaveFile* file) { return file != nullptr && file->writable; }

// The handle is freed even when the write fails, so the pointer is dead after this call whatever
// the result.
bool LoadSave_fclose(LoadSaveFile* file) {
  if (file == nullptr) return true;
  bool ok = true;
  if (file->writable && !file->saveName.empty()) {
    ok = LoadSave_WriteSaveFile(file->saveName.c_str(), file->content.data(),
                                static_cast<int64_t>(file->content.size()));
    if (!ok) DebugConsole.Output("Error! failed to write file '%s'\n", file->saveName.c_str());
  }
  delete file;
  return ok;
}

int64_t LoadSave_ftell(LoadSaveFile* file) { return file != nullptr ? file->position : 0; }

int64_t LoadSave_fsize(LoadSaveFile* file) { return file != nullptr ? static_cast<int64_t>(file->content.size()) : 0; }

int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int whence) {
  if (file == nullptr) return 0;
  const int64_t size = static_cast<int64_t>(file->content.size());
  switch (whence) {
    case 0:
      file->position = std::max<int64_t>(offset, 0);
      break;
    case 1:
      file->position = std::max<int64_t>(file->position + offset, 0);
      break;
    case 2:
      // The offset counts backwards and is held within 0 to size: with 10 bytes, 3 gives position
      // 7, 25 gives 0 and -4 gives 10.
      file->position = size - std::min<int64_t>(size, std::max<int64_t>(offset, 0));
      break;
    default:
      break;
  }
  return file->position;
}

bool LoadSave_feof(LoadSaveFile* file) {
  return file == nullptr || file->position >= static_cast<int64_t>(file->content.size());
}

bool LoadSave_feoln(LoadSaveFile* file) {
  // The end of the file counts as an end of line, which also keeps the index below inside the
  // content.
  if (LoadSave_feof(file)) return true;
  const uint8_t c = file->content[static_cast<size_t>(file->position)];
  return c == '\r' || c == '\n';
}

// 0xFF can also be a real byte, so a caller that must tell the two apart asks LoadSave_feof first.
int LoadSave_fgetc(LoadSaveFile* file) {
  if (file == nullptr) return 0xFF;
  const int64_t at = file->position++;
  if (at >= 0 && at < static_cast<int64_t>(file->content.size())) return file->content[static_cast<size_t>(at)];
  return 0xFF;
}

// From position 0 in "  12.5abc" two blanks are skipped, four characters are converted, the
// position ends at 6 and 4 is returned. Line breaks are white space as well, so a number on a
// later line is found. When no number follows, the blanks stay skipped.
int LoadSave_ReadReal(LoadSaveFile* file, double* out) {
  if (out != nullptr) *out = 0;
  if (file == nullptr) return 0;
  const int64_t size = static_cast<int64_t>(file->content.size());
  while (file->position < size && std::isspace(file->content[static_cast<size_t>(file->position)])) ++file->position;
  if (file->position >= size) return 0;
  // A number never needs more than this; copying keeps strtod inside the content.
  const size_t take = static_cast<size_t>(std::min<int64_t>(size - file->position, 512));
  const std::string text(reinterpret_cast<const char*>(file->content.data()) + file->position, take);
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  const int used = static_cast<int>(end - text.c_str());
  if (out != nullptr) *out = used > 0 ? value : 0;
  file->position += used;
  return used;
}

// The result counts bytes, not elements as in the C library. With 10 bytes and the position at 8,
// asking for 4 gives 2.
size_t LoadSave_fread(void* dest, size_t elementSize, size_t count, LoadSaveFile* file) {
  if (file == nullptr || dest == nullptr) return 0;
  const int64_t n = static_cast<int64_t>(elementSize * count);
  const int64_t size = static_cast<int64_t>(file->content.size());
  if (n <= 0 || file->position >= size) return 0;
  const int64_t take = std::min(n, size - file->position);
  std::memcpy(dest, file->content.data() + file->position, static_cast<size_t>(take));
  file->position += take;
  return static_cast<size_t>(take);
}

size_t LoadSave_fwrite(const void* src, size_t elementSize, size_t count, LoadSaveFile* file) {
  if (file == nullptr || src == nullptr) return 0;
  const int64_t n = static_cast<int64_t>(elementSize * count);
  if (n <= 0) return 0;
  const int64_t pos = std::max<int64_t>(file->position, 0);
  if (pos > kMaxHandleBytes - n) return 0;  // pos may be anything a seek gave; pos + n could overflow
  // Content grows only when the write passes its end: 4 bytes written at position 8 of 10
  // overwrite two, add two and leave size and position at 12.
  if (static_cast<int64_t>(file->content.size()) < pos + n) file->content.resize(static_cast<size_t>(pos + n));
  std::memcpy(file->content.data() + pos, src, static_cast<size_t>(n));
  file->position = pos + n;
  return static_cast<size_t>(n);
}

// "a", LF, "b" goes out as four bytes with a CR before the LF, and the result counts that CR. No
// line end is added after the text.
int LoadSave_fputs(LoadSaveFile* file, const char* text) {
  if (file == nullptr || text == nullptr || text[0] == '\0') return 0;
  std::string out;
  char previous = '\0';
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == '\n' && previous != '\r') out += '\r';
    out += *p;
    previous = *p;
  }
  return static_cast<int>(LoadSave_fwrite(out.data(), 1, out.size(), file));
}
