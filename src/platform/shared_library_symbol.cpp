/*
 * One dlsym lookup that answers null for a null library or name.
 */
#include <dlfcn.h>

#include "platform/shared_library.h"

void* SharedLibrary_Symbol(void* library, const char* name) {
  // In glibc a null handle is RTLD_DEFAULT, which would search the whole program.
  if (library == nullptr || name == nullptr) return nullptr;
  return dlsym(library, name);
}
