#include "platform/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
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

bool FileIO_Append(const char* path, const void* data, size_t size) {
  if (path == nullptr || path[0] == '\0' || (size > 0 && data == nullptr)) return false;
  FILE* f = std::fopen(path, "ab");
  if (f == nullptr) return false;
  const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && written;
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

namespace {

// The resolved form of the longest existing prefix of `path`; false when nothing of it resolves.
bool ResolveExisting(std::string path, std::string* resolved) {
  while (!path.empty()) {
    char buffer[PATH_MAX];
    if (::realpath(path.c_str(), buffer) != nullptr) {
      *resolved = buffer;
      return true;
    }
    if (errno != ENOENT && errno != ENOTDIR) return false;
    // Something there that does not resolve is a dangling link: it could lead anywhere later.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0) return false;
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    path.resize(slash == 0 ? 1 : slash);
    if (path == "/") {
      *resolved = "/";
      return true;
    }
  }
  return false;
}

}  // namespace

bool FileIO_FolderStaysWithin(const char* path, const char* root) {
  if (path == nullptr || root == nullptr || path[0] != '/' || root[0] != '/') return false;
  std::string rootText(root);
  while (rootText.size() > 1 && rootText.back() == '/') rootText.pop_back();
  const std::string folder = FolderOf(path);
  // The lexical part of the folder that lies at or below the root.
  const bool lexicallyInside =
      folder == rootText || (folder.size() > rootText.size() && folder.compare(0, rootText.size(), rootText) == 0 &&
                             folder[rootText.size()] == '/');
  if (!lexicallyInside) return false;
  char rootBuffer[PATH_MAX];
  if (::realpath(rootText.c_str(), rootBuffer) == nullptr) {
    // No root yet: nothing below it exists, so no link can lead out of it.
    return errno == ENOENT;
  }
  const std::string realRoot(rootBuffer);
  std::string realFolder;
  if (!ResolveExisting(folder, &realFolder)) return false;
  if (realFolder == realRoot) return true;
  const std::string prefix = realRoot == "/" ? realRoot : realRoot + "/";
  return realFolder.compare(0, prefix.size(), prefix) == 0;
}
