#include "actions/actions_install.h"

#include "actions/action_builtins.h"
#include "actions/action_state.h"
#include "archive/archive.h"
#include "runtime/builtin_kit.h"

void Actions_Install() {
  RZLFunctions_AddRegistrar(kRZLAction, &Action_RegisterFunctions);
  // A new pass of the game starts without the actions' particle ids and relative flag.
  Archive_SetResetStep(kArchiveResetActions, &ActionState_Reset);
}
