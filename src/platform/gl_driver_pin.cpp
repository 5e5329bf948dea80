// The GL driver's libraries kept loaded to the process's end in sanitizer builds.
#include "platform/gl_device.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace {

#if defined(__SANITIZE_ADDRESS__)
// The GL driver's libraries (Mesa's libglapi, libEGL_mesa and swrast_dri here) keep blocks that
// only their own data points at, and the window's end unloads them before the leak check runs:
// their blocks would then be reported, with no module left to name. Kept loaded to the process's
// end they stay reachable, so the check keeps looking at everything of ours in a window run.
int PinDriverLibrary(dl_phdr_info* info, size_t, void*) {
  const char* path = info->dlpi_name;
  if (path == nullptr || path[0] == '\0') return 0;
  static const char* const kDriverParts[] = {"libEGL_", "libGLX_", "libglapi", "_dri.so", "libgallium"};
  for (const char* part : kDriverParts) {
    if (std::strstr(path, part) != nullptr) {
      // Already loaded: this only marks it never to be unloaded.
      dlopen(path, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
      break;
    }
  }
  return 0;
}
#endif

}  // namespace

void GL_KeepDriverLoaded() {
#if defined(__SANITIZE_ADDRESS__)
  dl_iterate_phdr(&PinDriverLibrary, nullptr);
#endif
}
