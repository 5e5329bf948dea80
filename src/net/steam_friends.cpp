// Screenshots, the overlay and persona names.
#include "net/steam_binding.h"
#include "net/steam_callbacks.h"
#include "net/steam_services.h"
#include "runtime/console.h"

void Steam_Screenshots_Init() {}
void Steam_Screenshots_Shutdown() {}
void Steam_Friends_Init() {}
void Steam_Friends_Shutdown() {}
