// Cloud files and the older publish to the workshop built on them.
#include "net/steam_binding.h"
#include "net/steam_callbacks.h"
#include "net/steam_services.h"
#include "runtime/console.h"

void Steam_RemoteStorage_Init() {}
void Steam_RemoteStorage_Shutdown() {}
