#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string FolderOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash == nullptr) return ".";
  if (slash == path) return "/";
  return std::string(path, static_cast<size_t>(slash - path));
}

// A rename is only durable once the folder entry is on disk too; failure here is not fatal.
void SyncFolder(const char* path) {
  const std::string folder = FolderOf(path);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

FILE* FileIO_CreateTempBeside(const char* path, std::string* tempPath) {
  if (path == nullptr || path[0] == '\0' || tempPath == nullptr) return nullptr;
  std::string pattern = std::string(path) + ".tmp-XXXXXX";
  const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Keep the permissions of the file being replaced; new files get the usual 0644.
  struct stat st;
  const mode_t mode = (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) ? (st.st_mode & 07777) : 0644;
  ::fchmod(fd, mode);
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    ::close(fd);
    ::unlink(pattern.c_str());
    return nullptr;
  }
  *tempPath = pattern;
  return file;
}

void FileIO_DiscardTemp(FILE* file, const std::string& tempPath) {
  if (file != nullptr) std::fclose(file);
  if (!tempPath.empty()) ::unlink(tempPath.c_str());
}

bool FileIO_CommitTemp(FILE* file, const std::string& tempPath, const char* path) {
  if (file == nullptr) return false;
  bool ok = std::fflush(file) == 0 && std::ferror(file) == 0;
  if (ok) ok = ::fsync(::fileno(file)) == 0;
  ok = (std::fclose(file) == 0) && ok;
  if (ok) {
    // Never replace a folder (rename would replace an empty one).
    struct stat st;
    if (::lstat(path, &st) == 0 && S_ISDIR(st.st_mode)) ok = false;
  }
  if (ok) ok = ::rename(tempPath.c_str(), path) == 0;
  if (!ok) {
    ::unlink(tempPath.c_str());
    return false;
  }
  SyncFolder(path);
  return true;
}

bool FileIO_WriteAtomic(const char* path, const void* data, int64_t size) {
  if (size < 0 || (size > 0 && data == nullptr)) return false;
  std::string temp;
  FILE* file = FileIO_CreateTempBeside(path, &temp);
  if (file == nullptr) return false;
  if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), file) != static_cast<size_t>(size)) {
    FileIO_DiscardTemp(file, temp);
    return false;
  }
  return FileIO_CommitTemp(file, temp, path);
}

bool FileIO_IsReadOnly(const char* path) {
  struct stat st;
  if (path == nullptr || ::stat(path, &st) != 0) return false;
  return (st.st_mode & S_IWUSR) == 0;
}

bool FileIO_MakeWritable(const char* path) {
  struct stat st;
  if (path == nullptr || ::lstat(path, &st) != 0 || S_ISLNK(st.st_mode)) return false;
  return ::chmod(path, (st.st_mode & 07777) | S_IWUSR) == 0;
}
