// Stands in for the platform's symbol lookup in this test program. ELF cannot export a name like
// "_f@16", so the decorated names below answer functions the fixture exports under other names;
// every other name is looked up as usual.
#include <dlfcn.h>

#include <cstring>

#include "platform/shared_library.h"

namespace {

struct DecoratedName {
  const char* asked;
  const char* exported;
};

constexpr DecoratedName kDecorated[] = {
    {"_dec_sum2@16", "decorated_target"},
    {"_dec_mixed@12", "decorated_mixed_target"},
};

}  // namespace

void* SharedLibrary_Symbol(void* library, const char* name) {
  if (library == nullptr || name == nullptr) return nullptr;
  for (const DecoratedName& d : kDecorated) {
    if (std::strcmp(name, d.asked) == 0) return dlsym(library, d.exported);
  }
  return dlsym(library, name);
}
