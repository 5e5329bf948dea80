/*
 * Wraps dlopen and dlclose and keeps the reason of a failed open per thread. A successful open
 * leaves the earlier reason in place, so the readers count only after a null result.
 */
#include "platform/shared_library.h"

#include <dlfcn.h>

#include <cerrno>
#include <string>

namespace {

thread_local int t_lastCode = 0;
thread_local std::string t_lastText;

}  // namespace

void* SharedLibrary_Open(const char* path) {
  if (path == nullptr || path[0] == '\0') {
    t_lastCode = ENOENT;
    t_lastText = "no library named";
    return nullptr;
  }
  errno = 0;
  dlerror();
  void* library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // Taken before dlerror and the string copy, which may change errno.
    t_lastCode = errno;
    const char* text = dlerror();
    t_lastText = text != nullptr ? text : "";
  }
  return library;
}

void SharedLibrary_Close(void* library) {
  if (library != nullptr) dlclose(library);
}

int SharedLibrary_LastErrorCode() { return t_lastCode; }
const char* SharedLibrary_LastErrorText() { return t_lastText.c_str(); }
