// Workshop items.
#include "net/steam_binding.h"
#include "net/steam_callbacks.h"
#include "net/steam_services.h"
#include "runtime/console.h"

// Init and Shutdown have empty bodies, so neither changes any state.
void Steam_UGC_Init() {}
void Steam_UGC_Shutdown() {}
